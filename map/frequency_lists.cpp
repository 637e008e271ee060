/*
 * Builds and draws the two radio-frequency pages, turns knob codes into cursor moves and tuning
 * commands, and pushes an airport's frequency lists to a radio. showSetComPage clears
 * listedAirport, so the page's next draw calls buildListFor: it sorts the airport's non-empty
 * frequency groups into one of three orders and then restores the cursor remembered for that
 * airport. Each draw walks the rows, records the highlighted frequency in selectedKhz and in the
 * airport's memory slot, and stores the row count. The knob handlers clamp the cursor with that
 * count and tune selectedKhz on enter. Only the COM list keeps per-airport memory; the NAV page
 * rebuilds its rows from the runway ends on every draw.
 */
#include "map/frequency_lists.h"

#include "app/menus/main_menu.h"
#include "app/menus/run_time_menus.h"
#include "base/gdi_resources.h"
#include "base/geo/geodesy.h"
#include "base/page_id.h"
#include "dulink/du_link.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/mutex.h"
#include "io/radio_link.h"
#include "io/serial_ports.h"
#include "map/map_pages.h"
#include "map/map_view.h"
#include "menus/menu_engine.h"
#include "menus/page_keys.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/navaid_record.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "sensors/air_data_values.h"
#include "settings/autopilot_state.h"
#include "settings/port_settings.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <iterator>
#include <string_view>

// Shared with the key panel thread; the page functions below hold the only writes to the entry
// array and memory.
ComFrequencyList gComFrequencyList;
NavFrequencyList gNavFrequencyList;

namespace {

// Used only by chooseOrder's bearing arithmetic.
constexpr double kFrequencyListsPi = 3.14159265358979323846;
constexpr host::Colour kWhite = host::rgb(255, 255, 255);
constexpr std::uint32_t kNavaidListWaitMs = 100;
// Caps each array sent by sendAirportLists and copyNearbyVors; extra frequencies, localizers or
// VORs are dropped.
constexpr int kListMax = RadioLink::kListMax;  // entries of a list sent to a radio
constexpr std::size_t kIdentMax = 8;           // characters kept of a navaid identifier, with the NUL
// Mode character passed with every tuning command from this file, to both the radio link and
// gDULink.
constexpr char kModeActive = '0';

int toKhz(float mhz) { return static_cast<int>(mhz * 1000.0f + 0.5f); }

bool isKind(const NavRecord* r, NavRecordKind kind) { return r && r->kind() == static_cast<std::uint32_t>(kind); }

// The selected database record with a reference of the caller's own, or null.
struct SelectedRecord {
    // Taken once, when the object is built; every accessor reads this copy, so a selection change
    // during the object's life is not seen.
    MapSelection selection = mapSelection();
    NavRecord* record() const { return selection.kind == kSelectionRecord ? selection.record : nullptr; }
    AirportRecord* airport() const
    {
        return isKind(record(), NavRecordKind::Airport) ? static_cast<AirportRecord*>(record()) : nullptr;
    }
    NavaidRecord* navaid() const
    {
        return isKind(record(), NavRecordKind::Navaid) ? static_cast<NavaidRecord*>(record()) : nullptr;
    }
};

bool databaseLoaded() { return gNavDatabase.load(std::memory_order_acquire) != nullptr; }

// An out-of-range radio does nothing. Otherwise each of the radio link and gDULink gets the
// command if it is present.
void tuneCom(int radio, int kHz)
{
    if (radio < 0 || radio >= kRadioCount) return;
    if (RadioLink* link = gRadioLinks[radio].load(std::memory_order_acquire)) link->setComFrequency(kHz, kModeActive);
    if (DULink* du = gDULink.load(std::memory_order_acquire)) du->sendComFrequency(radio, kHz, kModeActive);
}

void tuneNav(int radio, int kHz)
{
    // Only radios up to kRadioSl30Second take a NAV frequency; the SL40 and anything out of range
    // are ignored.
    if (radio < 0 || radio > kRadioSl30Second) return;
    if (RadioLink* link = gRadioLinks[radio].load(std::memory_order_acquire)) link->setNavFrequency(kHz, kModeActive);
    if (DULink* du = gDULink.load(std::memory_order_acquire)) du->sendNavFrequency(radio, kHz, kModeActive);
}

// Stores `airport` (its reference already taken) as the listed airport; releases what it replaced.
void replaceListedAirport(AirportRecord* airport)
{
    // Passing null just clears the slot and releases the old record.
    if (AirportRecord* old = gComFrequencyList.listedAirport.exchange(airport, std::memory_order_acq_rel)) old->release();
}

void freeEntries()
{
    ComFrequencyList& l = gComFrequencyList;
    delete[] l.entries;
    l.entries = nullptr;
    // The count is zeroed with the pointer, so readers of entryCount see no entries once the array
    // is gone.
    l.entryCount.store(0, kRelaxed);
}

// The departure (0), arrival (1) or untowered (2) order for a towered airport: arrival when it
// lies 4 nm or more away within 90 degrees either side of the track.
int chooseOrder(const AirportRecord& airport, bool towered)
{
    if (!towered) return 2;
    double angle = 0.0;
    const double d = computeGreatCircleFromOwnship(airport.latitude(), airport.longitude(), &angle);
    // Turns the returned angle into pi/2 minus angle; the extra 2 pi keeps fmod's argument
    // positive for angles up to 2.5 pi. Example: angle 0 gives bearing pi/2.
    const double bearing = std::fmod(2.5 * kFrequencyListsPi - angle, 2.0 * kFrequencyListsPi);
    double a = std::fabs(bearing - static_cast<double>(gTrack.load(kRelaxed)));
    a = std::fmod(a, 2.0 * kFrequencyListsPi);
    // Folds the difference into 0..pi. Example: bearing pi/2, track 0 gives a = pi/2, and 10 nm
    // away chooses arrival (1), since 1.5707964 is just above pi/2.
    if (a > kFrequencyListsPi) a = 2.0 * kFrequencyListsPi - a;
    return d >= 4.0 && a <= 1.5707964 ? 1 : 0;
}

// Makes the cursor row visible (the list opens scrolled to a remembered row beyond the tenth).
void scrollToCursor(std::atomic<int>& cursorRow, std::atomic<int>& firstVisibleRow)
{
    const int row = cursorRow.load(kRelaxed);
    const int first = firstVisibleRow.load(kRelaxed);
    // Example: with 10 rows, row 14 and first 0 set first to 5, so rows 5 to 14 show.
    if (row < first) firstVisibleRow.store(row, kRelaxed);
    else if (row >= first + kFrequencyListRows) firstVisibleRow.store(row - (kFrequencyListRows - 1), kRelaxed);
}

// Restores the remembered cursor of the listed airport, or gives it a memory slot.
void restoreCursor(AirportRecord* airport)
{
    ComFrequencyList& l = gComFrequencyList;
    l.cursorRow.store(0, kRelaxed);
    l.selectedKhz.store(0, kRelaxed);
    const int used = l.memoryCount.load(kRelaxed);
    // Linear search of the used slots for this airport; the first match decides.
    for (int i = 0; i < used; ++i) {
        if (l.memory[i].airport != airport) continue;
        l.memoryCurrent.store(i, kRelaxed);
        int row = 0;
        const int n = l.entryCount.load(kRelaxed);
        // Counts rows in display order, the same walk drawSetComPage makes, so the matched row
        // index is the one drawn.
        for (int e = 0; e < n; ++e) {
            const AirportFrequency* group = airport->frequency(static_cast<std::uint32_t>(l.entries[e].groupIndex));
            const int count = group ? group->count() : 0;
            for (int f = 0; f < count; ++f, ++row) {
                if (l.entries[e].groupIndex == l.memory[i].groupIndex && f == l.memory[i].frequencyIndex) {
                    l.cursorRow.store(row, kRelaxed);
                    scrollToCursor(l.cursorRow, l.firstVisibleRow);
                    return;
                }
            }
        }
        return;  // the pair no longer exists: row 0
    }
    // Until the memory holds kComListMemorySize airports, slots are appended. After that
    // memoryNext overwrites them in a ring, oldest first.
    int slot = 0;
    if (used < kComListMemorySize) {
        slot = used;
        l.memoryCount.store(used + 1, kRelaxed);
    } else {
        slot = l.memoryNext.load(kRelaxed);
        l.memoryNext.store((slot + 1) % kComListMemorySize, kRelaxed);
    }
    ComListMemory& m = l.memory[slot];
    // The slot keeps its own reference; the displaced airport's reference is released after the
    // new one is taken.
    airport->addRef();
    if (m.airport) m.airport->release();
    m.airport = airport;
    // entries holds at least one entry here, because buildListFor returns before calling this when
    // no group has a frequency.
    m.groupIndex = l.entries[0].groupIndex;
    m.frequencyIndex = 0;
    l.memoryCurrent.store(slot, kRelaxed);
}

// Builds the list for `airport` (the caller holds a reference on it; null: no list).
void buildListFor(AirportRecord* airport)
{
    ComFrequencyList& l = gComFrequencyList;
    // Clears first, so a return below leaves no entries and a null listedAirport. drawSetComPage
    // then calls this again on every draw.
    freeEntries();
    replaceListedAirport(nullptr);
    if (!airport || !databaseLoaded()) return;
    int groups = 0;
    bool towered = false;
    // First pass counts the non-empty groups to size the array. Any tower group makes the airport
    // towered.
    for (std::uint32_t i = 0; i < airport->frequencyCount(); ++i) {
        const AirportFrequency* f = airport->frequency(i);
        if (!f || f->count() == 0) continue;
        ++groups;
        if (f->type() == kFreqTwr) towered = true;
    }
    if (groups == 0) return;
    auto* entries = new (std::nothrow) ComListEntry[static_cast<std::size_t>(groups)];
    if (!entries) return;
    int n = 0;
    // Second pass fills the array with the same test, so n ends equal to groups.
    for (std::uint32_t i = 0; i < airport->frequencyCount(); ++i) {
        const AirportFrequency* f = airport->frequency(i);
        if (f && f->count() > 0) entries[n++] = {f->type(), static_cast<int>(i)};
    }
    const int order = chooseOrder(*airport, towered);
    // Passes over neighbouring pairs until none exchanges: equal values keep the airport's order.
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        for (int i = 0; i + 1 < n; ++i) {
            if (comFrequencyOrder(entries[i].type, order) > comFrequencyOrder(entries[i + 1].type, order)) {
                const ComListEntry t = entries[i];
                entries[i] = entries[i + 1];
                entries[i + 1] = t;
                exchanged = true;
            }
        }
    }
    l.entries = entries;
    l.entryCount.store(n, kRelaxed);
    // The listed slot takes a reference of its own; the caller's reference stays the caller's.
    airport->addRef();
    // Published after entries and entryCount are stored, then the cursor is restored against the
    // new entries.
    replaceListedAirport(airport);
    restoreCursor(airport);
}

// ---- Drawing. ----

struct ListPainter {
    // h is the text line height measured by beginListPage; left and right bound the list.
    host::DrawContext& dc;
    int left, right, h;

    void triangle(host::Point a, host::Point b, host::Point c, bool filled)
    {
        const host::Point pts[3] = {a, b, c};
        dc.selectPen(gGdi.pens[1]);
        // Filled and hollow triangles differ only in the brush index.
        dc.selectBrush(gGdi.brushes[filled ? 4 : 2]);
        dc.drawPolygon(pts);
    }
    void highlight(int y)
    {
        // A right-pointing marker at the left edge, then a box from left + 8 to the right edge
        // around the row.
        triangle({left, y + 1}, {left + 6, y + h / 2}, {left, y + h - 1}, true);
        dc.selectBrush(gGdi.brushes[2]);
        dc.selectPen(gGdi.pens[1]);
        dc.drawRectangle({left + 8, y, right, y + h});
    }
};

// Font, colours, line height and the title bar.
ListPainter beginListPage(host::DrawContext& dc, int left, int top, int right, const wchar_t* title)
{
    dc.selectFont(gGdi.fonts[0]);
    dc.setTextColour(kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    host::Rect m{0, 0, 1000, 1000};
    // kCalcRect only measures "W" into m; its height becomes the line height of every row and of
    // the title bar.
    dc.drawTextInRect(L"W", m, host::dt::kCalcRect | host::dt::kNoPrefix);
    ListPainter p{dc, left, right, m.bottom - m.top};
    dc.selectBrush(gGdi.brushes[1]);
    dc.selectPen(gGdi.pens[18]);
    // One line high. right + 1 reaches the right edge because the drawn rectangle stops short of
    // its right bound.
    host::Rect bar{left, top, right + 1, top + p.h};
    dc.drawRectangle(bar);
    dc.drawTextInRect(title, bar, host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoClip | host::dt::kNoPrefix);
    return p;
}

// Walks the rows of a list in order: counts every row, draws the visible ones and highlights the
// cursor row.
struct RowWalk {
    ListPainter& p;
    int first, cursor;
    int y;
    int drawn = 0;
    int total = 0;
    int current = -1;
    // Counts the next row; true when it is to be drawn.
    bool next()
    {
        // total counts every row, visible or not, so it ends as the list's row count that the
        // knobs clamp against.
        current = total++;
        // A row shows from index first on, and at most kFrequencyListRows rows show.
        return current >= first && drawn < kFrequencyListRows;
    }
    // Draws the row counted last; true when it is the highlighted row.
    bool draw(std::wstring_view text)
    {
        p.dc.drawTextAt(p.left + 10, y, text);
        const bool highlighted = current == cursor;
        if (highlighted) p.highlight(y);
        y += p.h + 2;
        ++drawn;
        return highlighted;
    }
    void finish(const wchar_t* empty)
    {
        if (total == 0) {
            p.dc.drawTextAt(p.left + 10, y, empty);
            y += p.h + 2;
        }
        // The bottom marker is filled when rows remain below the window. Example: total 15, first
        // 0 and drawn 10 gives 10 < 15, filled.
        p.triangle({p.left + 4, y + 9}, {p.left, y}, {p.left + 8, y}, first + drawn < total);
    }
};

// The page's text buffer: a row's text, cut at its size.
using RowText = wchar_t[512];

std::wstring_view comRowText(RowText& out, const AirportFrequency& group, float mhz)
{
    const char* name = group.name();
    // A UNICOM or UNIC name is left out, giving "type - MHz" instead of "type - name - MHz".
    const bool named = name && *name && std::strcmp(name, "UNICOM") != 0 && std::strcmp(name, "UNIC") != 0;
    const int n = named ? host::formatTo(out, std::size(out), L"%hs - %hs - %.3f", group.typeName(), name, static_cast<double>(mhz))
                        : host::formatTo(out, std::size(out), L"%hs - %.3f", group.typeName(), static_cast<double>(mhz));
    // A negative formatTo result is treated as a full buffer, so the view covers all 512
    // characters.
    return {out, n < 0 ? std::size(out) : static_cast<std::size_t>(n)};
}

// ---- Knobs. ----

int chooseEnterRadio(bool com)
{
    // gNavSource 2 or 3 picks that SL30 directly, for COM and NAV alike.
    switch (gNavSource.load(kRelaxed)) {
    case 2: return kRadioSl30First;
    case 3: return kRadioSl30Second;
    default: break;
    }
    int usable = -1;
    int count = 0;
    // COM looks at every radio; NAV only at those below kRadioSl40. The result is -1 when no radio
    // or several are usable, and enter then tunes nothing.
    for (int radio = 0; radio < (com ? kRadioCount : kRadioSl40); ++radio) {
        if (isRadioUsableForTuning(radio)) {
            usable = radio;
            ++count;
        }
    }
    return count == 1 ? usable : -1;
}

template <class List>
int onListKnob(List& list, int code, PageId page, void (*tune)(int, int), bool com)
{
    switch (code) {
    case 1: {
        // Up: moves one row unless already at row 0, and scrolls the window so the row stays
        // visible.
        int row = list.cursorRow.load(kRelaxed);
        if (row > 0) list.cursorRow.store(--row, kRelaxed);
        if (row < list.firstVisibleRow.load(kRelaxed)) list.firstVisibleRow.store(row, kRelaxed);
        return 0;
    }
    case 2: {
        int row = list.cursorRow.load(kRelaxed);
        // Down: rowCount is the total from the page's last draw. The cursor may point past the
        // rows until the page is drawn once.
        if (row + 1 < list.rowCount.load(kRelaxed)) list.cursorRow.store(++row, kRelaxed);
        if (row >= list.firstVisibleRow.load(kRelaxed) + kFrequencyListRows)
            list.firstVisibleRow.store(row - (kFrequencyListRows - 1), kRelaxed);
        return 0;
    }
    case 3: {
        // selectedKhz comes from the highlighted row of the last draw. Enter leaves the page even
        // when nothing was tuned.
        const int kHz = list.selectedKhz.load(kRelaxed);
        if (kHz > 0) {
            const int radio = chooseEnterRadio(com);
            if (radio >= 0) tune(radio, kHz);
        }
        if (currentPage() == page) returnToObjectDetails();
        return 3;
    }
    case 4:
        if (currentPage() == page) returnToObjectDetails();
        return 0;
    default: return 0;
    }
}

// Swaps up and down for the first knob; codes 3, 4 and others pass through.
int exchangeUpDown(int code) { return code == 1 ? 2 : code == 2 ? 1 : code; }

// ---- Lists sent to a radio. ----

struct NearbyVors {
    int count = 0;
    // Zero-filled, and strncpy copies at most kIdentMax - 1 characters, so each identifier keeps
    // its terminating NUL.
    char idents[kListMax][kIdentMax] = {};
    // Filled after the mutex is released. It points into idents, so it is valid only while this
    // object lives.
    const char* identPointers[kListMax] = {};
    int kHz[kListMax] = {};
};

bool isVor(int navaidType) { return navaidType == 1 || navaidType == 2 || navaidType == 4; }

// Copies the VORs of the navaid layer's list under its mutex; false when the mutex cannot be had.
bool copyNearbyVors(NearbyVors& out)
{
    host::Mutex* m = gMapView.navaidListMutex.get();
    // Waits at most kNavaidListWaitMs; without the mutex nothing is copied and the caller sends no
    // VOR list.
    if (!m || !host::acquired(m->wait(kNavaidListWaitMs))) return false;
    const MapView& v = gMapView;
    // Stops after kListMax VORs; non-navaid records, non-VOR types and navaids without a frequency
    // are skipped.
    for (int i = 0; v.navaidRecords && i < v.navaidCount && out.count < kListMax; ++i) {
        const NavRecord* r = v.navaidRecords[i];
        if (!isKind(r, NavRecordKind::Navaid)) continue;
        const auto* n = static_cast<const NavaidRecord*>(r);
        float mhz = 0.0f;
        if (!isVor(n->navaidType()) || !n->frequency(mhz)) continue;
        const char* ident = n->ident() ? n->ident() : "";
        std::strncpy(out.idents[out.count], ident, kIdentMax - 1);
        out.kHz[out.count] = toKhz(mhz);
        ++out.count;
    }
    m->release();
    for (int i = 0; i < out.count; ++i) out.identPointers[i] = out.idents[i];
    return true;
}

void sendAirportLists(int radio, const AirportRecord& airport, RadioLink* link, DULink* du)
{
    const char* ident = airport.displayIdent() ? airport.displayIdent() : "";
    int frequencies[kListMax] = {};
    int kinds[kListMax] = {};
    int count = 0;
    // Flattens every group's frequencies in the airport's own group order, not in the page's
    // display order, up to kListMax in total.
    for (std::uint32_t g = 0; g < airport.frequencyCount() && count < kListMax; ++g) {
        const AirportFrequency* group = airport.frequency(g);
        for (std::uint32_t f = 0; group && f < group->count() && count < kListMax; ++f) {
            frequencies[count] = toKhz(group->frequency(f));
            kinds[count] = comFrequencyKind(group->type());
            ++count;
        }
    }
    if (link) link->sendComFrequencyList(0, ident, count, frequencies, kinds);
    if (du) du->sendAirportFrequencies(radio, 0, ident, count, frequencies, kinds);
    // The SL40 gets only the COM list; the SL30s also get the localizer list below.
    if (radio == kRadioSl40) return;
    const char* ends[kListMax] = {};
    int localizers[kListMax] = {};
    count = 0;
    for (std::uint32_t r = 0; r < airport.runwayCount() && count < kListMax; ++r) {
        const Runway* runway = airport.runway(r);
        // End 1 is taken before end 0 of each runway. The count check here is needed because the
        // outer loop tests it only once per runway.
        for (int e : {1, 0}) {
            const RunwayEnd* end = runway ? runway->end(e) : nullptr;
            float mhz = 0.0f;
            if (!end || !end->localizerFrequency(mhz) || count >= kListMax) continue;
            ends[count] = end->ident() ? end->ident() : "";
            localizers[count] = toKhz(mhz);
            ++count;
        }
    }
    if (link) link->sendAirportNavList(ident, count, ends, localizers);
    if (du) du->sendAirportNavaids(radio, ident, count, ends, localizers);
}

}  // namespace

bool isRadioUsableForTuning(int radio)
{
    switch (radio) {
    // The SL30s are judged by the data path entries at index 1 and index 3.
    case kRadioSl30First: return gRadioDataPaths[1].load(kRelaxed) != -1;
    case kRadioSl30Second: return gRadioDataPaths[3].load(kRelaxed) != -1;
    case kRadioSl40: {
        const RadioLink* sl40 = gRadioLinks[kRadioSl40].load(std::memory_order_acquire);
        return (sl40 && sl40->hasWriter()) || gSendSl40Commands.load(kRelaxed) != 0;
    }
    default: return false;
    }
}

int comFrequencyKind(int type)
{
    switch (type) {
    case kFreqTwr: return 0;
    case kFreqGnd: return 1;
    case kFreqAtis: return 2;
    case kFreqCntr: return 3;
    // Approach and approach/departure share kind 4, and the three automated weather types share
    // kind 6. Kinds 11 and 13 are never returned here.
    case kFreqApp:
    case kFreqAppDep: return 4;
    case kFreqArr: return 5;
    case kFreqAwos:
    case kFreqAwib:
    case kFreqAwis: return 6;
    case kFreqCld: return 7;
    case kFreqCtaf: return 8;
    case kFreqDep: return 9;
    case kFreqFss: return 10;
    case kFreqUnicom: return 12;
    case 255: return 14;
    default: return 15;
    }
}

int comFrequencyOrder(int type, int order)
{
    struct Row {
        int type, departure, arrival, untowered;
    };
    // Lower values sort first in buildListFor. Example: in the arrival order, ATIS (0) comes
    // before approach (1), approach/departure (2), tower (3) and ground (4).
    static constexpr Row kRows[] = {
        {kFreqAtis, 0, 0, 1}, {kFreqCld, 1, 6, 4},    {kFreqGnd, 2, 4, 4}, {kFreqTwr, 3, 3, 4},  {kFreqDep, 4, 7, 4},
        {kFreqAppDep, 5, 2, 4}, {kFreqCtaf, 6, 5, 0}, {kFreqApp, 7, 1, 4}, {kFreqAwos, 7, 7, 2}, {kFreqAsos, 7, 7, 3},
    };
    for (const Row& r : kRows) {
        if (r.type == type) return order == 0 ? r.departure : order == 1 ? r.arrival : r.untowered;
    }
    // Types not in the table go last: 4 in the untowered order, 7 in the others, tied with the
    // table's 7s.
    return order == 2 ? 4 : 7;
}

int showSetComPage(int)
{
    const SelectedRecord s;
    if (!s.airport()) return 0;
    std::lock_guard lock(gMenuEngine.mutex);
    ComFrequencyList& l = gComFrequencyList;
    // Clearing listedAirport makes the page's next draw rebuild the list and restore the
    // remembered cursor. The reset also keeps selectedKhz at 0 until a row is highlighted.
    l.firstVisibleRow.store(0, kRelaxed);
    l.rowCount.store(0, kRelaxed);
    l.cursorRow.store(0, kRelaxed);
    l.selectedKhz.store(0, kRelaxed);
    replaceListedAirport(nullptr);
    pushPageHistory();
    setCurrentPage(PageId::SetComFreq);
    showPageMenu();
    return 0;
}

int showSetNavPage(int)
{
    const SelectedRecord s;
    // An airport opens the NAV page with a reset cursor and no selected frequency.
    if (s.airport()) {
        std::lock_guard lock(gMenuEngine.mutex);
        NavFrequencyList& l = gNavFrequencyList;
        l.selectedKhz.store(0, kRelaxed);
        l.rowCount.store(0, kRelaxed);
        l.cursorRow.store(0, kRelaxed);
        l.firstVisibleRow.store(0, kRelaxed);
        pushPageHistory();
        setCurrentPage(PageId::SetNavFreq);
        showPageMenu();
        return 0;
    }
    float mhz = 0.0f;
    if (!s.navaid() || !s.navaid()->frequency(mhz)) return 0;
    const bool first = isRadioUsableForTuning(kRadioSl30First);
    const bool second = isRadioUsableForTuning(kRadioSl30Second);
    // Exactly one usable SL30 is tuned directly. When both or neither are usable, the radio choice
    // menu asks instead.
    if (first != second) {
        tuneNav(second ? kRadioSl30Second : kRadioSl30First, toKhz(mhz));
        return 0;
    }
    showNavRadioChoiceMenu();
    return 0;
}

int tuneNavaidToRadio(int radio)
{
    {
        const SelectedRecord s;
        float mhz = 0.0f;
        if (s.navaid() && s.navaid()->frequency(mhz)) tuneNav(radio, toKhz(mhz));
    }
    popPageHistory(currentPage());
    return 0;
}

int leaveObjectDetails(int)
{
    // Returns to the cursor page while the map is panned, otherwise to the last map page.
    popPageHistory(gMapView.panActive.load(kRelaxed) ? PageId::MapCursor : gLastMapPage.load(kRelaxed));
    return 0;
}

int returnToObjectDetails(int)
{
    popPageHistory(PageId::ObjectDetails);
    return 0;
}

int tuneSelectedComFrequency(int radio)
{
    const int kHz = gComFrequencyList.selectedKhz.load(kRelaxed);
    // 0 means no highlighted row has been drawn yet, so nothing is tuned.
    if (kHz >= 1) tuneCom(radio, kHz);
    return 0;
}

int tuneSelectedNavFrequency(int radio)
{
    const int kHz = gNavFrequencyList.selectedKhz.load(kRelaxed);
    if (kHz >= 1) tuneNav(radio, kHz);
    return 0;
}

int onSetComListKnob(int code) { return onListKnob(gComFrequencyList, code, PageId::SetComFreq, &tuneCom, true); }
int onSetNavListKnob(int code) { return onListKnob(gNavFrequencyList, code, PageId::SetNavFreq, &tuneNav, false); }
// The first knob's codes are swapped and then handled like the other knob's.
int onSetComListKnob1(int code) { return onSetComListKnob(exchangeUpDown(code)); }
int onSetNavListKnob1(int code) { return onSetNavListKnob(exchangeUpDown(code)); }

void buildComFrequencyList()
{
    const SelectedRecord s;
    buildListFor(s.airport());
}

void drawSetComPage(host::DrawContext& dc, int left, int top, int right, int)
{
    ListPainter p = beginListPage(dc, left, top, right, L"SET COMM FREQUENCY");
    const SelectedRecord s;
    AirportRecord* airport = s.airport();
    if (!airport || !databaseLoaded()) return;
    ComFrequencyList& l = gComFrequencyList;
    // Builds when the selection differs from the listed airport, so a changed selection rebuilds
    // on the next draw.
    if (l.listedAirport.load(std::memory_order_acquire) != airport) buildListFor(airport);
    const int first = l.firstVisibleRow.load(kRelaxed);
    // The top marker is filled when rows lie above the window.
    p.triangle({left + 4, top + p.h + 2}, {left, top + p.h + 11}, {left + 8, top + p.h + 11}, first > 0);
    RowWalk walk{p, first, l.cursorRow.load(kRelaxed), top + p.h + 13};
    const int n = l.entries ? l.entryCount.load(kRelaxed) : 0;
    RowText text;
    for (int e = 0; e < n; ++e) {
        const AirportFrequency* group = airport->frequency(static_cast<std::uint32_t>(l.entries[e].groupIndex));
        for (int f = 0; group && f < group->count(); ++f) {
            if (!walk.next()) continue;
            const float mhz = group->frequency(static_cast<std::uint32_t>(f));
            if (!walk.draw(comRowText(text, *group, mhz))) continue;
            // The highlighted row sets the frequency that enter tunes. It is also saved in the
            // current memory slot, so reopening this airport restores it.
            l.selectedKhz.store(toKhz(mhz), kRelaxed);
            ComListMemory& m = l.memory[l.memoryCurrent.load(kRelaxed)];
            m.groupIndex = l.entries[e].groupIndex;
            m.frequencyIndex = f;
        }
    }
    walk.finish(L"No COMM frequencies available.");
    // Stored after the walk so the knob handlers clamp against the rows just counted.
    l.rowCount.store(walk.total, kRelaxed);
}

void drawSetNavPage(host::DrawContext& dc, int left, int top, int right, int)
{
    ListPainter p = beginListPage(dc, left, top, right, L"SET NAV FREQUENCY");
    const SelectedRecord s;
    const AirportRecord* airport = s.airport();
    if (!airport || !databaseLoaded()) return;
    NavFrequencyList& l = gNavFrequencyList;
    const int first = l.firstVisibleRow.load(kRelaxed);
    p.triangle({left + 4, top + p.h + 2}, {left, top + p.h + 11}, {left + 8, top + p.h + 11}, first > 0);
    RowWalk walk{p, first, l.cursorRow.load(kRelaxed), top + p.h + 13};
    RowText text;
    // No memory or stored entries: the rows are the localizer frequencies of the runway ends, end
    // 1 before end 0, rebuilt on each draw.
    for (std::uint32_t r = 0; r < airport->runwayCount(); ++r) {
        const Runway* runway = airport->runway(r);
        for (int e : {1, 0}) {
            const RunwayEnd* end = runway ? runway->end(e) : nullptr;
            float mhz = 0.0f;
            if (!end || !end->localizerFrequency(mhz) || !walk.next()) continue;
            const char* ident = end->ident() ? end->ident() : "";
            const int len = host::formatTo(text, std::size(text), L"%hs - %.3f", ident, static_cast<double>(mhz));
            if (walk.draw({text, len < 0 ? std::size(text) : static_cast<std::size_t>(len)}))
                l.selectedKhz.store(toKhz(mhz), kRelaxed);
        }
    }
    walk.finish(L"No NAV frequencies available.");
    l.rowCount.store(walk.total, kRelaxed);
}

void sendFrequencyLists(int radio)
{
    // Does nothing for an out-of-range radio or when no database is loaded.
    if (radio < 0 || radio >= kRadioCount || !databaseLoaded()) return;
    RadioLink* link = gRadioLinks[radio].load(std::memory_order_acquire);
    DULink* du = gDULink.load(std::memory_order_acquire);
    {
        const SelectedRecord s;
        if (const AirportRecord* airport = s.airport()) sendAirportLists(radio, *airport, link, du);
    }
    if (radio == kRadioSl40) return;
    NearbyVors vors;
    // The VOR list is sent to the two SL30s only, and only when copyNearbyVors gets the navaid
    // layer's mutex.
    if (!copyNearbyVors(vors)) return;  // the render thread holds the list: not sent this time
    if (link) link->sendNavaidList(vors.count, vors.identPointers, vors.kHz);
    if (du) du->sendNearbyNavaids(radio, vors.count, vors.identPointers, vors.kHz);
}

void freeFrequencyLists()
{
    ComFrequencyList& l = gComFrequencyList;
    freeEntries();
    replaceListedAirport(nullptr);
    // Releases every memory slot's reference and zeroes the slot. Counters and cursors return to
    // their start values, the same state as before any page was opened.
    for (ComListMemory& m : l.memory) {
        if (m.airport) m.airport->release();
        m = {};
    }
    l.memoryCount.store(0, kRelaxed);
    l.memoryNext.store(0, kRelaxed);
    l.memoryCurrent.store(0, kRelaxed);
    l.rowCount.store(0, kRelaxed);
    l.cursorRow.store(0, kRelaxed);
    l.firstVisibleRow.store(0, kRelaxed);
    l.selectedKhz.store(0, kRelaxed);
    NavFrequencyList& n = gNavFrequencyList;
    n.selectedKhz.store(0, kRelaxed);
    n.rowCount.store(0, kRelaxed);
    n.cursorRow.store(0, kRelaxed);
    n.firstVisibleRow.store(0, kRelaxed);
}
