/*
 * Finds DEMO*.LOG recording files, lets the user pick one for playback, and supplies the RECORD
 * and STOP keys and the DEMO choice list. A search thread fills a shared file list, first from the
 * flash volume and then, once a USB drive is present, from the USB volume. Each call of
 * drawDemoSelectPage moves the search state machine on by one step, so the search only advances
 * while the page is drawn. The knob moves a selection within a window of kDemoVisibleLines
 * entries, and a press hands the chosen path to the recorder's openFile. listMutex guards the
 * list, USB count and notice, and threadMutex guards the search thread handle.
 */
#include "dulink/demo_select_page.h"

#include "app/menus/main_menu.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "dulink/demo_files.h"
#include "dulink/demo_playback_state.h"
#include "dulink/demo_recorder.h"
#include "host/files.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/thread.h"
#include "menus/menu_engine.h"
#include "menus/menu_table_builders.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// Height of the list window; the knob scrolls firstVisible so that the selection always stays
// inside it.
constexpr int kDemoVisibleLines = 10;
// The draw sleeps this long on each frame while a file is loading, which slows the redraw of the
// loading line.
constexpr std::uint32_t kDemoLoadingPauseMs = 250;
constexpr std::uint32_t kDemoUsbPollMs = 100;
constexpr std::uint32_t kDemoFlashJoinMs = 200;
constexpr std::uint32_t kDemoUsbJoinMs = 100;

// The page's state. The list is guarded by its mutex; the indexes and the state are the UI
// thread's (atomic for the read-outs).
struct DemoSelectState {
    std::mutex listMutex;
    std::vector<std::wstring> files;
    // Entries added by the USB search; when it is 0 at the end of the search, the page says none
    // were found on USB.
    std::size_t usbCount = 0;
    std::mutex threadMutex;
    host::Thread searchThread;
    std::atomic<int> state{kDemoSearchStart};
    std::atomic<int> selected{0};
    std::atomic<int> firstVisible{0};
    // The page to return to on cancel, taken when the page is opened from another page.
    std::atomic<PageId> rememberedPage{PageId::Pfd};
    std::wstring notice;  // under listMutex
};

// Function-local static, so it is built on first use by whichever thread calls first.
DemoSelectState& demoSelect()
{
    static DemoSelectState s;
    return s;
}

// Runs on the search thread. The lock is taken only after findFiles returns, so the draw is not
// blocked while the volume is searched; directories are skipped and full paths are stored.
void searchVolume(const wchar_t* folder, bool usb)
{
    const std::vector<host::FileInfo> found = host::findFiles(std::wstring(folder) + L"\\DEMO*.LOG");
    DemoSelectState& s = demoSelect();
    std::lock_guard lock(s.listMutex);
    for (const host::FileInfo& f : found) {
        if (f.directory) continue;
        s.files.push_back(std::wstring(folder) + L"\\" + f.name);
        if (usb) ++s.usbCount;
    }
}

// Joins a search thread that has ended within waitMs; false while one still runs.
bool joinSearchThread(std::uint32_t waitMs)
{
    DemoSelectState& s = demoSelect();
    std::lock_guard lock(s.threadMutex);
    if (!s.searchThread.started()) return true;
    if (!host::acquired(s.searchThread.wait(waitMs))) return false;
    s.searchThread.close();
    return true;
}

// False while a thread handle is still held, even one that has ended, until joinSearchThread
// closes it; false also when the start fails.
bool startSearchThread(bool usb)
{
    DemoSelectState& s = demoSelect();
    std::lock_guard lock(s.threadMutex);
    if (s.searchThread.started()) return false;
    return s.searchThread.start(usb ? "DemoSearchUSB" : "DemoSearchFlash",
                                [usb] { searchVolume(usb ? L"\\Hard Disk" : L"\\FlashFX Disk", usb); });
}

// Unlike joinSearchThread it leaves the handle open, so a later start still needs a join first.
bool searchThreadEnded(std::uint32_t waitMs)
{
    DemoSelectState& s = demoSelect();
    std::lock_guard lock(s.threadMutex);
    return !s.searchThread.started() || host::acquired(s.searchThread.wait(waitMs));
}

void clearList()
{
    DemoSelectState& s = demoSelect();
    std::lock_guard lock(s.listMutex);
    s.files.clear();
    // Releases the storage as well as the entries.
    s.files.shrink_to_fit();
    s.usbCount = 0;
}

std::size_t listCount()
{
    DemoSelectState& s = demoSelect();
    std::lock_guard lock(s.listMutex);
    return s.files.size();
}

void setNotice(std::wstring text)
{
    DemoSelectState& s = demoSelect();
    std::lock_guard lock(s.listMutex);
    s.notice = std::move(text);
}

bool menuChanging()
{
    std::lock_guard lock(gMenuEngine.mutex);
    return gMenuEngine.changing;
}

}  // namespace

// Resetting the state to kDemoSearchStart makes the next draw begin a new search. The list is
// cleared here only if the old thread joined within 200 ms; otherwise the draw's start state joins
// it before clearing.
int openSelectDemoPage(int)
{
    // A save still waiting for the USB drive is cancelled.
    cancelWaitingDemoSave();
    DemoSelectState& s = demoSelect();
    setNotice(L"");
    if (joinSearchThread(kDemoFlashJoinMs)) clearList();
    s.state.store(kDemoSearchStart, kRelaxed);
    s.selected.store(0, kRelaxed);
    s.firstVisible.store(0, kRelaxed);
    // The indexes and state are already reset even when the page switch is skipped here.
    if (menuChanging()) return 0;
    // Reopening from the select page itself keeps the earlier remembered page, so cancel never
    // returns to this page.
    if (currentPage() != PageId::SelectDemo) {
        s.rememberedPage.store(currentPage(), kRelaxed);
        gCurrentPage.store(PageId::SelectDemo, kRelaxed);
        showPageMenu();
    }
    return 0;
}

int demoRecordKey(int)
{
    if (DemoRecorder* recorder = gDemoRecorder) {
        recorder->stopPlayback();
        if (gDemoSaveFailed.load(kRelaxed) != 0) {
            // The recording whose save failed is saved before a new one begins; while its save
            // fails it stays, with its STATUS line, and no recording starts.
            recorder->stopRecording();
            if (!recorder->saveHeldRecording()) return 0;
        }
        // Per the recorder, this does nothing while a save is under way.
        recorder->startRecording();
    }
    return 0;
}

int demoStopKey(int)
{
    DemoRecorder* recorder = gDemoRecorder;
    if (!recorder) return 0;
    // These flags are read before stopRecording, which ends the recording they test.
    const bool idle = gDemoSaving.load(kRelaxed) == 0;
    const bool recorded = gDemoRecording.load(kRelaxed) != 0 && idle;
    // A recording whose save failed is still held: STOP tries again.
    const bool held = gDemoSaveFailed.load(kRelaxed) != 0;
    // A retry needs a held recording that still has bytes and no save running.
    const bool retry = idle && held && recorder->recordedBytes() != 0;
    recorder->stopRecording();
    recorder->stopPlayback();
    // No save starts when another began meanwhile (a load or another display's playback saving the
    // held recording first): that one saves it.
    if (recorded || retry) startDemoSave(host::kPriorityNormal, held);
    return 0;
}

int cancelDemoSelect(int)
{
    gCurrentPage.store(demoSelect().rememberedPage.load(kRelaxed), kRelaxed);
    showPageMenu();
    return 0;
}

void returnFromSelectDemoPage()
{
    if (currentPage() == PageId::SelectDemo) cancelDemoSelect();
}

// Code 2 moves down, code 1 moves up and code 3 opens the selected file. Example moving down: with
// first 0 and selected 9, the new selection 10 reaches 0 + 10, so first becomes 10 - 9 = 1. Any
// other code stores the indexes unchanged.
int selectDemoKnob(int code)
{
    DemoSelectState& s = demoSelect();
    const int count = static_cast<int>(listCount());
    int selected = s.selected.load(kRelaxed);
    int first = s.firstVisible.load(kRelaxed);
    if (code == 2) {
        if (selected + 1 < count) {
            ++selected;
            if (selected >= first + kDemoVisibleLines) first = selected - (kDemoVisibleLines - 1);
        }
    } else if (code == 1) {
        if (selected > 0) {
            --selected;
            if (selected < first) first = selected;
        }
    } else if (code == 3) {
        std::wstring path;
        {
            // The path is copied under the lock because the search thread may be appending.
            std::lock_guard lock(s.listMutex);
            if (selected >= 0 && selected < static_cast<int>(s.files.size())) path = s.files[static_cast<std::size_t>(selected)];
        }
        if (!path.empty()) {
            setNotice(L"");
            refreshMenuChoice(&demoMenuChoice);
            if (DemoRecorder* recorder = gDemoRecorder) recorder->openFile(path);
        }
        // Opening returns before the store, so the selection is kept.
        return 0;
    }
    s.selected.store(selected, kRelaxed);
    s.firstVisible.store(first, kRelaxed);
    return 0;
}

void drawDemoSelectPage(host::DrawContext& dc, int left, int top, int right, int bottom)
{
    (void)bottom;
    DemoSelectState& s = demoSelect();
    // Font 8 is selected only when it exists, and restore puts back whatever was replaced.
    const host::FontRef oldFont = gGdi.fonts[8] ? dc.selectFont(gGdi.fonts[8]) : nullptr;
    const host::Colour oldColour = dc.setTextColour(host::rgb(255, 255, 255));
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    auto restore = [&] {
        dc.setBackgroundMode(oldMode);
        dc.setTextColour(oldColour);
        if (oldFont) dc.selectFont(oldFont);
    };
    // While a load runs, only the loading line is drawn and the search does not advance.
    if (gDemoLoading.load(kRelaxed)) {
        const DemoRecorder* recorder = gDemoRecorder;
        const std::wstring name = recorder ? recorder->loadingName() : std::wstring();
        dc.drawTextAt(left, top, host::format(L"Loading Demo %s ...", name.c_str()));
        restore();
        host::sleep(kDemoLoadingPauseMs);
        return;
    }
    const int h = dc.textExtent(L"W").cy;
    {
        SelectedPenBrush pb(dc, gGdi.pens[18], gGdi.brushes[1]);
        dc.drawRectangle({left, top, right + 1, top + h});
        host::Rect title{left, top, right + 1, top + h};
        dc.drawTextInRect(L"SELECT DEMO", title,
                          host::dt::kCenter | host::dt::kVCenter | host::dt::kSingleLine | host::dt::kNoPrefix);
    }
    const int first = s.firstVisible.load(kRelaxed);
    const int selected = s.selected.load(kRelaxed);
    // The upper arrow is passed first > 0, meaning entries lie above the window.
    drawListTriangle(dc, {left + 4, top + h + 2}, {left, top + h + 11}, {left + 8, top + h + 11}, first > 0);
    int y = top + h + 13;
    const int step = h + 2;
    auto line = [&](const wchar_t* text) {
        dc.drawTextAt(left + 10, y, text);
        y += step;
    };

    // The visible part of the list, copied under its mutex.
    auto drawList = [&] {
        std::vector<std::wstring> shown;
        std::size_t count = 0;
        {
            std::lock_guard lock(s.listMutex);
            count = s.files.size();
            for (int i = first; i < static_cast<int>(count) && i < first + kDemoVisibleLines; ++i)
                shown.push_back(s.files[static_cast<std::size_t>(i)]);
        }
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const int index = first + static_cast<int>(k);
            const std::size_t slash = shown[k].find_last_of(L'\\');
            // Only the part after the last backslash is shown.
            const std::wstring name = slash == std::wstring::npos ? shown[k] : shown[k].substr(slash + 1);
            if (index == selected) {
                const std::array<host::Point, 3> arrow{{{left, y + 1}, {left + 6, y + h / 2}, {left, y + h - 1}}};
                {
                    SelectedPenBrush pb(dc, gGdi.pens[1], gGdi.brushes[4]);
                    dc.drawPolygon(arrow);
                }
                SelectedPenBrush frame(dc, gGdi.pens[1], gGdi.brushes[2]);
                dc.drawRectangle({left + 8, y, right, y + h});
            }
            line(name.c_str());
        }
        // Returns the full list size, which the lower arrow uses.
        return count;
    };

    std::size_t count = 0;
    switch (s.state.load(kRelaxed)) {
    case kDemoSearchStart:
        line(L"Searching for Demo files...");
        // The older search thread ends before the list it fills is emptied.
        if (!joinSearchThread(kDemoFlashJoinMs)) break;
        clearList();
        if (startSearchThread(false)) s.state.store(kDemoSearchFlash, kRelaxed);
        break;
    case kDemoSearchFlash:
        line(L"Searching for Demo files...");
        if (searchThreadEnded(0)) s.state.store(kDemoSearchFlashDone, kRelaxed);
        break;
    // Draws the flash results once and then waits for USB.
    case kDemoSearchFlashDone:
        count = drawList();
        line(L"Waiting for USB storage device...");
        s.state.store(kDemoSearchWaitUsb, kRelaxed);
        break;
    // This state does not time out; it polls on each frame and sleeps 100 ms while no USB volume
    // is present.
    case kDemoSearchWaitUsb:
        count = drawList();
        if (host::volumePresent(host::Volume::usb)) {
            line(L"Searching for Demo files...");
            // The ended flash thread must be joined first, because startSearchThread refuses while
            // its handle is held.
            if (joinSearchThread(kDemoUsbJoinMs) && startSearchThread(true)) s.state.store(kDemoSearchUsb, kRelaxed);
        } else {
            line(L"Waiting for USB storage device...");
            host::sleep(kDemoUsbPollMs);
        }
        break;
    case kDemoSearchUsb:
        line(L"Searching for Demo files...");
        if (searchThreadEnded(kDemoUsbJoinMs)) s.state.store(kDemoSearchDone, kRelaxed);
        break;
    default: {
        count = drawList();
        std::size_t usb = 0;
        {
            std::lock_guard lock(s.listMutex);
            usb = s.usbCount;
        }
        if (usb == 0) line(L"No Demo files found on USB storage device.");
        break;
    }
    }
    if (const std::wstring notice = demoSelectNotice(); !notice.empty()) line(notice.c_str());
    // The lower arrow is active when entries follow the window; for example, 12 files with first 0
    // gives 0 + 10 < 12, so it is true.
    drawListTriangle(dc, {left + 4, y + 9}, {left, y}, {left + 8, y},
                     first + kDemoVisibleLines < static_cast<int>(count));
    restore();
}

// The notice is drawn under the list until it is cleared or the page is reopened.
void noteDamagedRecording(const std::wstring& fileName) { setNotice(fileName + L" damaged"); }

void clearDemoSelectNotice() { setNotice(L""); }

std::wstring demoSelectNotice()
{
    DemoSelectState& s = demoSelect();
    std::lock_guard lock(s.listMutex);
    return s.notice;
}

int demoSearchState() { return demoSelect().state.load(kRelaxed); }
int demoSelectedIndex() { return demoSelect().selected.load(kRelaxed); }
int demoFirstVisibleIndex() { return demoSelect().firstVisible.load(kRelaxed); }

std::vector<std::wstring> demoFileListCopy()
{
    DemoSelectState& s = demoSelect();
    std::lock_guard lock(s.listMutex);
    return s.files;
}

std::size_t demoUsbFileCount()
{
    DemoSelectState& s = demoSelect();
    std::lock_guard lock(s.listMutex);
    return s.usbCount;
}

// Waits with no time limit.
void joinDemoSearchThread() { joinSearchThread(host::kInfinite); }

namespace {

// The DEMO choice list, rebuilt by buildDemoMenu.
MenuItem gDemoList[5];

}  // namespace

// Three lists are built: idle, recording, and playing. The largest, idle with a held failed save
// or playing while recording, holds four buttons and the end marker, which fills all 5 slots of
// gDemoList.
MenuItem* buildDemoMenu()
{
    const bool playing = gDemoPlaying.load(kRelaxed) != 0;
    const bool recording = gDemoRecording.load(kRelaxed) != 0;
    const bool remote = gDemoRemote.load(kRelaxed) != 0;
    int n = 0;
    if (!playing && !recording) {
        gDemoList[n++] = menu_tables::button(L"PLAY", &openSelectDemoPage);
        gDemoList[n++] = menu_tables::button(L"RECORD", &demoRecordKey);
        gDemoList[n++] = menu_tables::button(L"OFF", &demoStopKey);
        // OFF is the choice in force, so choosing it again does nothing: while a recording whose
        // save failed is held, STOP follows it and saves that recording.
        if (gDemoSaveFailed.load(kRelaxed) != 0) gDemoList[n++] = menu_tables::button(L"STOP", &demoStopKey);
    } else if (!playing) {
        gDemoList[n++] = menu_tables::button(L"RECORD", &demoRecordKey);
        gDemoList[n++] = menu_tables::button(L"STOP", &demoStopKey);
    } else {
        gDemoList[n++] = menu_tables::button(L"PLAY", &openSelectDemoPage);
        if (recording) gDemoList[n++] = menu_tables::button(L"RECORD", &demoRecordKey);
        if (!remote) gDemoList[n++] = menu_tables::button(L"CHANGE", &openSelectDemoPage);
        gDemoList[n++] = menu_tables::button(L"STOP", &demoStopKey);
    }
    gDemoList[n] = menu_tables::end();
    return gDemoList;
}

// Index 2 is OFF in the idle list; index 0 is RECORD while recording and PLAY while playing.
int demoMenuChoice(int) { return gDemoPlaying.load(kRelaxed) != 0 || gDemoRecording.load(kRelaxed) != 0 ? 0 : 2; }
