/*
 * Runs the flight-plan import page as a state machine that runFlightPlan drawing advances once per
 * call, holding gImportMutex for the step. Starting from kImportStart it waits for the USB volume,
 * lists the current folder into gImportFiles and then browses it. Key handlers move the cursor or
 * set kImportOpenEntry or kImportAnnounce, which the next frames carry out. kImportAnnounce draws
 * "Importing plan..." one frame before kImportRun opens the file, tries each importer and, on
 * success, replaces the active plan with the route. Error states show their message for
 * kImportMessageMs and then return to browsing.
 */
#include "plan/import_page.h"

#include "app/menus/menu_tables.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/file.h"
#include "host/files.h"
#include "host/memory_order.h"
#include "host/time.h"
#include "plan/flight_plan_page.h"
#include "plan/flight_plan_page_model.h"
#include "plan/plan_menu_actions.h"
#include "plan/plan_store.h"
#include "plan/route_import_sink.h"
#include "plan/user_waypoints.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

std::atomic<int> gImportState{kImportStart};
std::atomic<int> gImportInSubfolder{0};
std::atomic<int> gImportCursor{0};
std::atomic<int> gImportFirstRow{0};
std::atomic<std::uint32_t> gImportMessageTick{0};
std::wstring gImportPath;
ImportFileList* gImportFiles = nullptr;
host::Mutex gImportMutex;

namespace {

constexpr std::wstring_view kHardDisk = L"\\Hard Disk";
constexpr std::size_t kMaxNameChars = 127;
using Lock = std::lock_guard<host::Mutex>;

// The page's seven messages.
enum Message { kWaiting, kSearching, kEmpty, kImporting, kOpenFailed, kStartFailed, kNoWaypoints };
constexpr std::array<std::wstring_view, 7> kMessages = {
    L"Waiting for USB storage device...",
    L"Searching for files...",
    L"USB storage device is empty.",
    L"Importing plan...",
    L"Unable to open file.",
    L"Unable to start import.",
    L"No waypoints found.",
};
constexpr std::wstring_view kUpOneLevel = L"Up One Level";
constexpr std::wstring_view kTitle = L"SELECT FILE FOR IMPORT";

int rowCount()
{
    // In a subfolder the first row is "Up One Level", so the row count is one more than the file
    // count.
    return (gImportFiles ? gImportFiles->count() : 0) + gImportInSubfolder.load(kRelaxed);
}

wchar_t fold(wchar_t c)
{
    // Folds ASCII and Latin-1 capitals to lower case by adding 32, skipping 0xD7, which has no
    // lower-case pair.
    if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<wchar_t>(c + 32);
    return c;
}

bool foldedLess(const std::wstring& a, const std::wstring& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](wchar_t x, wchar_t y) { return fold(x) < fold(y); });
}

void freeList()
{
    delete gImportFiles;
    gImportFiles = nullptr;
}

// Caller holds gImportMutex.
void listFolder()
{
    // The old list is freed first, so an empty or failed listing leaves gImportFiles null and the
    // page shows no files.
    freeList();
    std::wstring pattern = gImportPath;
    pattern += L"\\*";
    std::vector<host::FileInfo> found = host::findFiles(pattern);
    if (found.empty()) return;
    auto* list = new (std::nothrow) ImportFileList;
    if (!list) return;
    list->entries.reserve(32);
    for (host::FileInfo& info : found) list->entries.push_back({std::move(info.name), info.directory});
    // Folders sort before files, and names compare case-folded; the stable sort keeps the order
    // findFiles gave for names that compare equal.
    std::stable_sort(list->entries.begin(), list->entries.end(), [](const ImportFileEntry& a, const ImportFileEntry& b) {
        if (a.isFolder != b.isFolder) return a.isFolder;
        return foldedLess(a.name, b.name);
    });
    gImportFiles = list;
}

// Caller holds gImportMutex. The entry under the cursor (null on "Up One Level" or past the list).
const ImportFileEntry* entryUnderCursor()
{
    // Example: in a subfolder, cursor row 1 is file entry 0, and row 0 maps to -1, which returns
    // null.
    const int i = gImportCursor.load(kRelaxed) - gImportInSubfolder.load(kRelaxed);
    if (!gImportFiles || i < 0 || i >= gImportFiles->count()) return nullptr;
    return &gImportFiles->entries[static_cast<std::size_t>(i)];
}

// Caller holds gImportMutex. "Up One Level" or into the folder under the cursor; a folder whose
// path (with the "\*" that lists it) would not fit is not entered.
void openEntry()
{
    const bool up = gImportInSubfolder.load(kRelaxed) && gImportCursor.load(kRelaxed) == 0;
    if (up) {
        // Going up cuts the last path component, never the leading separator, and the path is a
        // subfolder while it is longer than "\Hard Disk".
        const std::size_t cut = gImportPath.rfind(L'\\');
        if (cut != std::wstring::npos && cut > 0) gImportPath.resize(cut);
        gImportInSubfolder.store(gImportPath.size() > kHardDisk.size() ? 1 : 0, kRelaxed);
    } else {
        const ImportFileEntry* entry = entryUnderCursor();
        // The +2 counts the "\*" that listFolder appends, so a folder is entered only if its
        // listing pattern fits kImportPathLimit; otherwise the page simply returns to browsing.
        if (!entry || !entry->isFolder || gImportPath.size() + 1 + entry->name.size() + 2 >= kImportPathLimit) {
            gImportState.store(kImportBrowse, kRelaxed);
            return;
        }
        gImportPath += L'\\';
        gImportPath += entry->name;
        gImportInSubfolder.store(1, kRelaxed);
    }
    gImportCursor.store(0, kRelaxed);
    gImportFirstRow.store(0, kRelaxed);
    // After a change of folder the drive is checked again, then the new folder is listed.
    gImportState.store(kImportWaitDrive, kRelaxed);
}

void showError(int state)
{
    // A zero tick tells messageState to start timing the message on its next frame.
    gImportMessageTick.store(0, kRelaxed);
    gImportState.store(state, kRelaxed);
}

// The importers in the order they are tried; each runs only while nothing positioned was found.
void runImporters(RouteImportSink& sink)
{
    using Importer = void (*)(RouteImportSink&);
    static constexpr Importer kImporters[] = {&importGpxRoute, &importXmlFlightPlan, &importNmeaLogRoute,
                                              &importAviationRoute, &importPlanTextFile};
    bool first = true;
    for (Importer importer : kImporters) {
        // Stops at the first importer that finds a positioned waypoint. Each later one starts from
        // a rewound file, and a failed rewind ends the attempts.
        if (sink.route->positionedCount() > 0) break;
        if (!first && !sink.rewind()) break;
        first = false;
        importer(sink);
    }
}

// The Import state: opens the file under the cursor and runs the importers on it.
void importEntry()
{
    std::wstring path;
    {
        Lock lock(gImportMutex);
        const ImportFileEntry* entry = entryUnderCursor();
        if (!entry) {
            gImportState.store(kImportBrowse, kRelaxed);
            return;
        }
        // The length is checked before building the path, sending an over-long name to the
        // open-failed message.
        if (gImportPath.size() + 1 + entry->name.size() >= kImportPathLimit) {
            showError(kImportOpenFailed);
            return;
        }
        // The path is copied so the file is opened without holding gImportMutex.
        path = gImportPath + L'\\' + entry->name;
    }
    host::File file = host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
    if (!file) {
        showError(kImportOpenFailed);
        return;
    }
    std::unique_ptr<RouteImportSink> sink(new (std::nothrow) RouteImportSink(file));
    if (!sink) {
        file.close();
        showError(kImportStartFailed);
        return;
    }
    runImporters(*sink);
    file.close();
    // The route replaces the active plan only while the flight-plan page is still in its import
    // state; otherwise, or with nothing positioned, the no-waypoints message is shown.
    if (sink->route->positionedCount() > 0 && currentPage() == PageId::FlightPlan &&
        flightPlanPageState() == kPlanPageImport) {
        replaceActivePlanWithRoute(*sink->route);
        exitFlightPlanStep();
    } else {
        showError(kImportNoWaypoints);
    }
}

// ---- Drawing ----

using Selected = SelectedPenBrush;

void drawMessage(host::DrawContext& dc, int top, int h, Message m)
{
    dc.drawTextAt(40, top + h + 2, kMessages[static_cast<std::size_t>(m)]);
}

// Caller holds gImportMutex.
void drawList(host::DrawContext& dc, int top, int h)
{
    const int sub = gImportInSubfolder.load(kRelaxed);
    const int rows = rowCount();
    if (rows == 0) {
        drawMessage(dc, top, h, kEmpty);
        return;
    }
    const int first = gImportFirstRow.load(kRelaxed);
    const int cursor = gImportCursor.load(kRelaxed);
    const int a = (h - 4) / 2;
    const int y0 = top + h;
    // The upper triangle's flag is whether rows lie above the window; the lower one's, drawn after
    // the rows, whether rows lie below.
    drawListTriangle(dc, {a + 40, y0 + 2}, {a + 36, y0 + 11}, {a + 44, y0 + 11}, first > 0);
    int y = y0 + 12;
    for (int row = first; row < rows && row < first + kImportVisibleRows; ++row, y += h + 1) {
        std::wstring_view name;
        {
            // Icons are drawn with pen 41 when present, else pen 1.
            Selected s(dc, gGdi.pens[41] ? gGdi.pens[41] : gGdi.pens[1], nullptr);
            if (sub && row == 0) {
                name = kUpOneLevel;
                drawUpOneLevelIcon(dc, y, h);
            } else {
                const ImportFileEntry& e = gImportFiles->entries[static_cast<std::size_t>(row - sub)];
                name = e.name;
                if (e.isFolder) drawFolderIcon(dc, y, h);
            }
        }
        // Names longer than 127 characters are cut before drawing and before measuring the cursor
        // box.
        if (name.size() > kMaxNameChars) name = name.substr(0, kMaxNameChars);
        dc.drawTextAt(h + 40, y, name);
        if (row == cursor) {
            // The cursor row is boxed by a rectangle two pixels wider than the drawn text on each
            // side.
            const int width = dc.textExtent(name).cx;
            Selected s(dc, gGdi.pens[1], gGdi.brushes[2]);
            dc.drawRectangle({h + 40 - 2, y, h + 40 + width + 2, y + h});
        }
    }
    drawListTriangle(dc, {a + 40, y + 11}, {a + 36, y + 2}, {a + 44, y + 2}, first + kImportVisibleRows < rows);
}

// An error message: shown for kImportMessageMs from its first frame, then the list again.
void messageState(host::DrawContext& dc, int top, int h, Message m)
{
    drawMessage(dc, top, h, m);
    const host::Tick now = host::tick();
    std::uint32_t since = gImportMessageTick.load(kRelaxed);
    if (since == 0) {
        // A tick of 0 means "not started", so a current tick of 0 is stored as 1.
        since = now ? now : 1;
        gImportMessageTick.store(since, kRelaxed);
    }
    if (now - since >= kImportMessageMs) gImportState.store(kImportBrowse, kRelaxed);
}

}  // namespace

void resetImportPage()
{
    Lock lock(gImportMutex);
    gImportFirstRow.store(0, kRelaxed);
    gImportState.store(kImportStart, kRelaxed);
    gImportCursor.store(0, kRelaxed);
    gImportPath.assign(kHardDisk);
    gImportInSubfolder.store(0, kRelaxed);
    gImportMessageTick.store(0, kRelaxed);
}

void runImportPage(host::DrawContext& dc, int left, int top, int right, int /*bottom*/)
{
    // Font, text colour and background mode are saved here and restored after the step, leaving
    // the context as it was found.
    const host::FontRef oldFont = gGdi.fonts[6] ? dc.selectFont(gGdi.fonts[6]) : nullptr;
    const host::Colour oldColour = dc.setTextColour(host::rgb(255, 255, 255));
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    // The height of "W" serves as the row height for the whole page.
    const int h = dc.textExtent(L"W").cy;
    drawPlanTitle(dc, left, top, right, std::wstring(kTitle));

    bool import = false;
    {
        Lock lock(gImportMutex);
        switch (gImportState.load(kRelaxed)) {
        case kImportStart:
            drawMessage(dc, top, h, kWaiting);
            gImportState.store(kImportWaitDrive, kRelaxed);
            break;
        case kImportWaitDrive:
            if (host::volumePresent(host::Volume::usb)) {
                drawMessage(dc, top, h, kSearching);
                gImportState.store(kImportListFolder, kRelaxed);
            } else {
                drawMessage(dc, top, h, kWaiting);
            }
            break;
        case kImportListFolder:
            listFolder();
            gImportState.store(kImportBrowse, kRelaxed);
            break;
        case kImportBrowse: drawList(dc, top, h); break;
        case kImportOpenEntry: openEntry(); break;
        case kImportAnnounce:
            drawMessage(dc, top, h, kImporting);
            gImportState.store(kImportRun, kRelaxed);
            break;
        case kImportRun: import = true; break;
        case kImportOpenFailed: messageState(dc, top, h, kOpenFailed); break;
        case kImportStartFailed: messageState(dc, top, h, kStartFailed); break;
        case kImportNoWaypoints: messageState(dc, top, h, kNoWaypoints); break;
        // An unknown state restarts the page from the beginning.
        default: gImportState.store(kImportStart, kRelaxed); break;
        }
    }
    // The import locks the plan store and may leave the page through the menu engine: it runs
    // without gImportMutex.
    if (import) importEntry();

    dc.setBackgroundMode(oldMode);
    dc.setTextColour(oldColour);
    if (oldFont) dc.selectFont(oldFont);
}

int importUpKey(int)
{
    Lock lock(gImportMutex);
    const int cursor = gImportCursor.load(kRelaxed);
    if (cursor > 0) {
        // Moving up from the first visible row scrolls the window up by one row.
        if (cursor == gImportFirstRow.load(kRelaxed)) gImportFirstRow.store(cursor - 1, kRelaxed);
        gImportCursor.store(cursor - 1, kRelaxed);
    }
    return 0;
}

int importDownKey(int)
{
    Lock lock(gImportMutex);
    // Down works only while browsing a listed folder.
    if (gImportState.load(kRelaxed) != kImportBrowse || !gImportFiles) return 0;
    const int cursor = gImportCursor.load(kRelaxed);
    if (cursor + 1 < rowCount()) {
        gImportCursor.store(cursor + 1, kRelaxed);
        const int first = gImportFirstRow.load(kRelaxed);
        // Reaching one row past the window scrolls it down by one.
        if (cursor + 1 - first == kImportVisibleRows) gImportFirstRow.store(first + 1, kRelaxed);
    }
    return 0;
}

int importLoadKey(int)
{
    Lock lock(gImportMutex);
    // "Up One Level" is accepted in any state, while other rows need the browse state.
    if (gImportInSubfolder.load(kRelaxed) && gImportCursor.load(kRelaxed) == 0) {
        gImportState.store(kImportOpenEntry, kRelaxed);
        return 0;
    }
    if (gImportState.load(kRelaxed) != kImportBrowse) return 0;
    const ImportFileEntry* entry = entryUnderCursor();
    if (!entry) return 0;
    // A folder opens on the next frame, and a file is announced first and imported on the frame
    // after.
    gImportState.store(entry->isFolder ? kImportOpenEntry : kImportAnnounce, kRelaxed);
    return 0;
}

int onImportSelectKnob(int code)
{
    // Code 1 moves down and code 2 up.
    if (code == 1) importDownKey();
    else if (code == 2) importUpKey();
    return 0;
}

void replaceActivePlanWithRoute(Route& route)
{
    {
        Lock lock(gPlanMutex);
        // The previous last plan is freed and the active chain becomes the last plan, so one
        // earlier plan is kept.
        freePlanChain(gLastFlightPlan);
        gLastFlightPlan = gActivePlanHead;
        // The page may show its own copy (direct-to history, external route): free it, not
        // only forget it.
        releaseShownChain();
        gActivePlanHead = nullptr;
        gActivePlanTail = nullptr;
        gActivePlanWaypoint = nullptr;

        int activeIndex = -1;
        route.getActiveIndex(activeIndex);
        RouteWaypoint w;
        // Only positioned waypoints are copied; a node whose allocation fails is skipped and the
        // chain links the rest.
        for (int i = -1; route.nextPositioned(i, w);) {
            auto* node = new (std::nothrow) PlanWaypoint;
            if (!node) continue;
            node->setNavRecord(w.navRecord());
            node->valid = 1;
            node->setIdent(w.name.c_str());
            node->setDescription("");
            node->lat = w.lat;
            node->lon = w.lon;
            node->kind = static_cast<std::int32_t>(w.kind);
            node->previous = gActivePlanTail;
            if (gActivePlanTail) gActivePlanTail->next = node;
            else gActivePlanHead = node;
            gActivePlanTail = node;
            // The node built from the route's active index becomes the active waypoint; with none,
            // the first node.
            if (i == activeIndex) gActivePlanWaypoint = node;
        }
        if (!gActivePlanWaypoint) gActivePlanWaypoint = gActivePlanHead;
        gArrivalTarget = nullptr;
        applyUserWaypointPosition(gActivePlanWaypoint);
        updatePlanRoute();
        rebuildActiveLegs();
    }
    // Runs after gPlanMutex is released, like the other plan changes here.
    finishPlanChange();
}
