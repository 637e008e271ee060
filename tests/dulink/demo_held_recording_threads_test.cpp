// test-label: threads
// A recording whose save failed is held in memory with "DEMO: Save Failed" in the STATUS window.
// Driven through the DEMO soft key of the engine page as a pilot does: the idle DEMO list offers
// STOP while it is held, and STOP saves it; RECORD, PLAY (a file chosen on the SELECT DEMO page),
// the automatic start and another display's playback save it first, and start nothing while
// that save fails again. Only that recording is ever saved by the retry, by one save at a time:
// the automatic start and PLAY meeting on their way to save it start one save between them.
#include "dulink/demo_files.h"

#include "app/menus/main_menu.h"
#include "app/paint_frame.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "base/test_hooks.h"
#include "dulink/demo_link.h"
#include "dulink/demo_recorder.h"
#include "dulink/demo_select_page.h"
#include "dulink/du_link.h"
#include "host/draw_context.h"
#include "host/files.h"
#include "host/picture.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "menus/status_window.h"
#include "settings/ahrs_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/navigation_settings.h"
#include "settings/state_saver.h"
#include "support/demo_records.h"
#include "support/manual_clock_until.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace demo_held_recording_test {

class DemoHeldRecordingTest : public UnitRootFixture {
public:
    std::unique_ptr<host::ManualClock> clock;
    std::unique_ptr<StateSaver> saver;
    std::unique_ptr<DULink> link;
    std::unique_ptr<host::DrawContext> dc;
    DemoRecorder* recorder = nullptr;
    std::uint8_t controlNumber = 0;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        clock = std::make_unique<host::ManualClock>(100000);
        std::filesystem::create_directories(usb());
        resetDemoRecordingSettings();
        saver = std::make_unique<StateSaver>(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
        gStateSaver = saver.get();
        gInterDisplayLinkId.store(2);
        link = std::make_unique<DULink>();
        gInterDisplayLinkId.store(0);
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        createDemoRecorder();
        recorder = gDemoRecorder;
        ASSERT_NE(recorder, nullptr);
        // The engine page with its keys hidden, as the unit runs.
        resetMenuEngine();
        setCurrentPage(PageId::Engine);
        setupMainMenu();
        showPageMenu();
        setMenuMode(kMenuHidden);
    }
    void TearDown() override
    {
        recorder->stopPlayback();
        recorder->stopRecording();
        // A playback's end sequence sleeps 3000 ms on the manual clock.
        EXPECT_TRUE(until([] { return gDemoMode.load() == 0; }, 4000));
        joinDemoSearchThread();
        destroyDemoRecorder();
        resetMenuEngine();
        setCurrentPage(PageId::Pfd);
        host::setWriteBudget(host::Volume::usb, std::nullopt);
        gUseDateTimeFilename.store(1);
        gAutomaticStartStop.store(0);
        gDemoSaveFailed.store(0);
        gDemoRemote.store(0);
        clearStatusMessages();
        deleteGdiResources();
        dc.reset();
        link.reset();
        gStateSaver = nullptr;
        saver.reset();
        clock.reset();
        UnitRootFixture::TearDown();
    }

    std::vector<std::string> usbFiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(usb())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void recordSome(const std::string& bytes)
    {
        recorder->record(3, reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
    }
    std::string held() const
    {
        const std::vector<std::uint8_t> b = recorder->copyRecordedBytes();
        return {b.begin(), b.end()};
    }
    // Polls in real time (bounded, about 20 s); advanceMs > 0 moves the manual clock on in steps of
    // 100 ms meanwhile.
    bool until(const std::function<bool()>& condition, std::uint32_t advanceMs = 0)
    {
        return untilOnManualClock(*clock, condition, advanceMs);
    }
    // The STATUS window's line about the held recording.
    static bool saveFailedShown()
    {
        refreshStatusMessages();
        const std::vector<std::wstring> lines = statusMessages();
        return std::find(lines.begin(), lines.end(), L"DEMO: Save Failed") != lines.end();
    }
    void saveDone()
    {
        ASSERT_TRUE(until([] { return gDemoSaving.load() == 0; })) << "the save never ended";
        joinDemoSaveThread();
    }

    static void events(std::initializer_list<int> list)
    {
        for (int e : list) handlePanelEvent(e, 18);
    }
    static std::vector<std::wstring> demoChoices()
    {
        std::vector<std::wstring> out;
        for (const MenuItem* item = buildDemoMenu(); item->kind != kMenuEnd; ++item) out.emplace_back(item->label);
        return out;
    }
    // The DEMO key as the pilot uses it: a press shows the keys, soft key 5 pages on to DEMO, each
    // press of DEMO steps its choice until `label` is shown, and soft key 5 leaves the keys, which
    // applies the choice. False when the list never shows the label.
    static bool chooseDemo(const wchar_t* label)
    {
        // The keys left on screen by a page change time out first.
        if (menuMode() != kMenuHidden) setMenuMode(kMenuHidden);
        events({4, 5});
        const MenuItem* menu = gMenuEngine.softKeyMenu;
        int index = -1;
        for (int i = 0; menu && menu[i].kind != kMenuEnd; ++i)
            if (menu[i].label && std::wstring(menu[i].label) == L"DEMO") index = i;
        if (index < 0) return false;
        while (index >= gMenuEngine.firstVisible + 4) events({12, 13});
        const int key = 4 + 2 * (index - gMenuEngine.firstVisible);
        bool shown = false;
        for (int step = 0; step < 6 && !shown; ++step) {
            events({key, key + 1});
            const int chosen = gMenuEngine.softKeyMenu[index].cachedChoice;
            const std::vector<std::wstring> choices = demoChoices();
            shown = chosen >= 0 && chosen < static_cast<int>(choices.size()) && choices[static_cast<std::size_t>(chosen)] == label;
        }
        events({12, 13});
        return shown;
    }
    // PLAY, and the SELECT DEMO page's search for files done: the page is drawn frame after frame
    // until its search threads have ended, however long they take.
    bool playListsFiles()
    {
        if (!chooseDemo(L"PLAY") || currentPage() != PageId::SelectDemo) return false;
        return until([this] {
            drawDemoSelectPage(*dc, 0, 0, 399, 239);
            return demoSearchState() == kDemoSearchDone;
        });
    }
    // PLAY, then the first file the SELECT DEMO page lists (the one on the flash volume) chosen with
    // a push of knob 2; returns once the load has ended.
    bool playFirstFile()
    {
        if (!playListsFiles()) return false;
        events({16, 17});
        recorder->joinLoadThread();
        return true;
    }
    // Another display's control: its playback runs. Returns once this unit's start has ended.
    void remotePlaybackStarts()
    {
        ++controlNumber;
        std::uint8_t control[] = {1, 0xFF, 10, 0x0C, 0, 0, controlNumber, 1};
        link->handleMessage(control, sizeof control);
        joinRemotePlaybackWorker();
    }
    void automaticStart()
    {
        for (int i = 0; i < 15; ++i) recorder->countEngineStart(true);
        recorder->autoRecord();
        saveDone();
        recorder->autoRecord();
    }

    // A recording stopped with the DEMO key whose save fails: the drive takes 100 bytes only.
    std::string failedRecording()
    {
        EXPECT_TRUE(chooseDemo(L"RECORD"));
        EXPECT_EQ(gDemoRecording.load(), 1);
        recordSome(std::string(400, 'x'));
        const std::string recorded = held();
        host::setWriteBudget(host::Volume::usb, 100);
        EXPECT_TRUE(chooseDemo(L"STOP"));
        saveDone();
        EXPECT_TRUE(saveFailedShown());
        EXPECT_EQ(held(), recorded);
        return recorded;
    }
};

TEST_F(DemoHeldRecordingTest, StopInTheIdleListSavesTheHeldRecording)
{
    const std::string recorded = failedRecording();
    // Idle, with the recording held: OFF is shown, STOP is offered after it.
    EXPECT_EQ(demoChoices(), (std::vector<std::wstring>{L"PLAY", L"RECORD", L"OFF", L"STOP"}));
    EXPECT_EQ(demoMenuChoice(), 2);
    // OFF chosen again does nothing; STOP tries the save again: still failing, it keeps everything.
    EXPECT_TRUE(chooseDemo(L"OFF"));
    saveDone();
    EXPECT_TRUE(usbFiles().empty());
    ASSERT_TRUE(chooseDemo(L"STOP"));
    saveDone();
    EXPECT_TRUE(saveFailedShown());
    EXPECT_EQ(held(), recorded);
    EXPECT_TRUE(usbFiles().empty());
    // The drive takes files again: STOP saves it and the STATUS line goes.
    host::setWriteBudget(host::Volume::usb, std::nullopt);
    ASSERT_TRUE(chooseDemo(L"STOP"));
    saveDone();
    EXPECT_FALSE(saveFailedShown());
    EXPECT_EQ(usbFiles(), (std::vector<std::string>{"DEMO0000.LOG"}));
    EXPECT_EQ(usbFile("DEMO0000.LOG"), recorded);
    EXPECT_EQ(held(), "");
    EXPECT_EQ(demoChoices(), (std::vector<std::wstring>{L"PLAY", L"RECORD", L"OFF"}));
}

// One way a new recording or playback begins, as the pilot or the other display starts it, and
// what shows that it began.
struct Way {
    const char* name;
    void (*act)(DemoHeldRecordingTest&);
    bool (*started)();  // what it began runs (a playback sets its playing flag, then the demo mode)
};
void PrintTo(const Way& way, std::ostream* os) { *os << way.name; }

const Way kWays[] = {
    {"Record", [](DemoHeldRecordingTest& t) { EXPECT_TRUE(t.chooseDemo(L"RECORD")); },
     [] { return gDemoRecording.load() == 1; }},
    {"Play", [](DemoHeldRecordingTest& t) { EXPECT_TRUE(t.playFirstFile()); },
     [] { return gDemoPlaying.load() == 1 && gDemoRemote.load() == 0 && gDemoMode.load() == 1; }},
    {"AutomaticStart", [](DemoHeldRecordingTest& t) { t.automaticStart(); },
     [] { return gDemoRecording.load() == 1; }},
    {"OtherDisplaysPlayback", [](DemoHeldRecordingTest& t) { t.remotePlaybackStarts(); },
     [] { return gDemoPlaying.load() == 1 && gDemoRemote.load() == 1 && gDemoMode.load() == 1; }},
};

class DemoHeldRecordingWays : public DemoHeldRecordingTest, public ::testing::WithParamInterface<Way> {};

// Each way saves the held recording first. While that save fails again nothing new starts and the
// recording and its STATUS line stay; once it succeeds the recording is on the drive under its own
// name and the new one runs. A playback's chunks are never saved as a recording.
TEST_P(DemoHeldRecordingWays, SaveTheHeldRecordingFirst)
{
    const Way& way = GetParam();
    put("DEMO0100.LOG", demoRecordBytes(1, 1000, "AB") + demoRecordBytes(1, 2000, "CD"));
    gAutomaticStartStop.store(std::string(way.name) == "AutomaticStart" ? kAutoRecordStartOnly : 0);
    const std::string recorded = failedRecording();
    // The failed save's wait before the next automatic attempt is over.
    clock->advance(DemoRecorder::kSaveRetryLongestMs);

    way.act(*this);
    saveDone();
    ASSERT_FALSE(way.started());
    EXPECT_EQ(gDemoRecording.load(), 0);
    EXPECT_EQ(gDemoPlaying.load(), 0);
    EXPECT_TRUE(saveFailedShown());
    EXPECT_EQ(held(), recorded);
    EXPECT_TRUE(usbFiles().empty());
    EXPECT_EQ(currentPage(), PageId::Engine);

    host::setWriteBudget(host::Volume::usb, std::nullopt);
    clock->advance(DemoRecorder::kSaveRetryLongestMs);
    way.act(*this);
    saveDone();
    ASSERT_TRUE(until(way.started));
    EXPECT_FALSE(saveFailedShown());
    EXPECT_EQ(usbFiles(), (std::vector<std::string>{"DEMO0000.LOG"}));
    EXPECT_EQ(usbFile("DEMO0000.LOG"), recorded);
    EXPECT_EQ(currentPage(), PageId::Engine);

    // STOP ends what began: a new recording is saved beside the first, a playback saves nothing.
    const bool recording = gDemoRecording.load() == 1;
    ASSERT_TRUE(chooseDemo(L"STOP"));
    saveDone();
    ASSERT_TRUE(until([] { return gDemoMode.load() == 0; }, 4000));
    EXPECT_FALSE(saveFailedShown());
    EXPECT_EQ(usbFiles().size(), recording ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Ways, DemoHeldRecordingWays, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

// Where the automatic start and PLAY's load meet, steered through the call trace (a plain
// function): the automatic start has looked at the save and the held recording and is about to ask
// for its save; PLAY's load, held on the recorder until then, saves the held recording first. With
// `playSaveRuns` that save stops once it has claimed the save, until the test lets it go on;
// otherwise the whole load has ended before the automatic start asks. Waits are bounded only so
// that a broken save cannot hang the run; the test asserts on the state.
struct Meeting {
    std::mutex m;
    std::condition_variable cv;
    bool playSaveRuns = false;
    bool recorderHeld = false;
    bool releaseRecorder = false;
    bool met = false;
    bool playSaveClaimed = false;
    bool playSaveGoesOn = false;

    template <class Condition>
    bool waitFor(std::unique_lock<std::mutex>& lock, Condition condition)
    {
        return cv.wait_for(lock, std::chrono::seconds(20), condition);
    }
    void set(bool Meeting::*flag)
    {
        std::lock_guard lock(m);
        this->*flag = true;
        cv.notify_all();
    }
};
Meeting gMeeting;

void meet(std::string_view name)
{
    Meeting& g = gMeeting;
    std::unique_lock lock(g.m);
    if (name == "startDemoSave" && !g.met) {
        g.met = true;
        // PLAY's load gets the recorder now.
        g.releaseRecorder = true;
        g.cv.notify_all();
        if (g.playSaveRuns) {
            g.waitFor(lock, [&] { return g.playSaveClaimed; });
        } else {
            lock.unlock();
            gDemoRecorder->joinLoadThread();
        }
    } else if (name == "DemoRecorder::saveHeldRecording" && g.playSaveRuns && !g.playSaveClaimed) {
        g.playSaveClaimed = true;
        g.cv.notify_all();
        g.waitFor(lock, [&] { return g.playSaveGoesOn; });
    }
}

struct MeetingCase {
    const char* name;
    bool playSaveRuns;
};
void PrintTo(const MeetingCase& c, std::ostream* os) { *os << c.name; }

class DemoAutomaticStartMeetsPlay : public DemoHeldRecordingTest, public ::testing::WithParamInterface<MeetingCase> {
public:
    // Holds the recorder until the meeting lets it go; a thread of its own, so that the test's
    // thread presses keys with no recorder lock held, as the UI thread does.
    std::thread holder;

    void SetUp() override
    {
        DemoHeldRecordingTest::SetUp();
        std::lock_guard lock(gMeeting.m);
        gMeeting.playSaveRuns = GetParam().playSaveRuns;
        gMeeting.recorderHeld = gMeeting.releaseRecorder = false;
        gMeeting.met = gMeeting.playSaveClaimed = gMeeting.playSaveGoesOn = false;
    }
    void TearDown() override
    {
        letGo();
        setCallTraceHook(nullptr);
        DemoHeldRecordingTest::TearDown();
    }
    bool holdRecorder()
    {
        holder = std::thread([this] {
            recorder->mutex().wait(host::kInfinite);
            {
                std::unique_lock lock(gMeeting.m);
                gMeeting.recorderHeld = true;
                gMeeting.cv.notify_all();
                gMeeting.waitFor(lock, [] { return gMeeting.releaseRecorder; });
            }
            recorder->mutex().release();
        });
        std::unique_lock lock(gMeeting.m);
        return gMeeting.waitFor(lock, [] { return gMeeting.recorderHeld; });
    }
    void letGo()
    {
        gMeeting.set(&Meeting::releaseRecorder);
        gMeeting.set(&Meeting::playSaveGoesOn);
        if (holder.joinable()) holder.join();
    }
};

// A failed save holds a recording; the drive takes files again. The automatic start (its retry
// of that save) and PLAY (whose load saves it first) meet: only PLAY's save runs, the recording is
// saved once under its own name and the STATUS line goes, and the file chosen plays whole, its
// chunks neither written as a recording nor freed under the playback.
TEST_P(DemoAutomaticStartMeetsPlay, OneSaveWritesTheHeldRecordingAndTheFilePlays)
{
    put("DEMO0100.LOG", demoRecordBytes(1, 1000, "AB") + demoRecordBytes(1, 2000, "CD"));
    gAutomaticStartStop.store(kAutoRecordStartOnly);
    const std::string recorded = failedRecording();
    host::setWriteBudget(host::Volume::usb, std::nullopt);
    clock->advance(DemoRecorder::kSaveRetryLongestMs);
    for (int i = 0; i < 15; ++i) recorder->countEngineStart(true);

    ASSERT_TRUE(playListsFiles());
    ASSERT_TRUE(holdRecorder());
    events({16, 17});  // the file is chosen: its load waits for the recorder
    setCallTraceHook(&meet);
    recorder->autoRecord();
    {
        std::lock_guard lock(gMeeting.m);
        ASSERT_TRUE(gMeeting.met) << "the automatic start asked for no save";
        if (GetParam().playSaveRuns) {
            EXPECT_TRUE(gMeeting.playSaveClaimed);
        }
    }
    if (GetParam().playSaveRuns) {
        EXPECT_EQ(gDemoSaving.load(), 2) << "PLAY's save goes on alone";
    }
    letGo();
    recorder->joinLoadThread();
    saveDone();
    setCallTraceHook(nullptr);

    EXPECT_EQ(usbFiles(), (std::vector<std::string>{"DEMO0000.LOG"}));
    EXPECT_EQ(usbFile("DEMO0000.LOG"), recorded);
    EXPECT_FALSE(saveFailedShown());
    EXPECT_EQ(gDemoRecording.load(), 0);
    EXPECT_EQ(gDemoPlaying.load(), 1);
    EXPECT_EQ(gDemoRemote.load(), 0);
    EXPECT_EQ(currentPage(), PageId::Engine);
    // The playback reaches the file's second record.
    EXPECT_TRUE(until([this] { return recorder->playbackPosition() == 2000; }, 100));
    // The next frame's automatic start leaves the playback alone.
    recorder->autoRecord();
    EXPECT_EQ(gDemoSaving.load(), 0);
    EXPECT_EQ(gDemoRecording.load(), 0);
    EXPECT_EQ(usbFiles().size(), 1u);
}

const MeetingCase kMeetings[] = {
    {"WhilePlaysSaveRuns", true},
    {"AfterPlaysSaveEnded", false},
};
INSTANTIATE_TEST_SUITE_P(Meetings, DemoAutomaticStartMeetsPlay, ::testing::ValuesIn(kMeetings),
                         [](const ::testing::TestParamInfo<MeetingCase>& info) { return std::string(info.param.name); });

}  // namespace demo_held_recording_test
