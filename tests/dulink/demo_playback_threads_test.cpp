// test-label: threads
// Playback of a recording file on the manual clock: records played at their recorded times, a
// STOP seen at once even in the middle of a long gap (the unit's own state back 3000 ms after the
// end), later passes skipping the settings but applying the state again, and a gap of 60000 ms
// ending the playback.
#include "dulink/demo_recorder.h"

#include "dulink/demo_playback_state.h"
#include "dulink/demo_select_page.h"
#include "dulink/replay_port.h"
#include "host/time.h"
#include "settings/autopilot_state.h"
#include "settings/setup_menu_state.h"
#include "settings/state_saver.h"
#include "sim/sat_weather_sim.h"
#include "support/demo_records.h"
#include "support/manual_clock_until.h"
#include "support/unit_root_fixture.h"
#include "traffic_wx/tfr_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

class DemoPlaybackTest : public UnitRootFixture {
protected:
    std::unique_ptr<host::ManualClock> clock;
    std::unique_ptr<StateSaver> saver;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        clock = std::make_unique<host::ManualClock>(100000);
        std::filesystem::create_directories(root / "fs" / "Hard Disk");
        saver = std::make_unique<StateSaver>(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
        gStateSaver = saver.get();
        gSelectedAltitude.store(3000);
        gDemoEndTick.store(0);
        createDemoRecorder();
        ASSERT_NE(gDemoRecorder, nullptr);
    }
    void TearDown() override
    {
        if (gDemoRecorder) {
            gDemoRecorder->stopPlayback();
            // The end sequence sleeps 3000 ms on the manual clock.
            EXPECT_TRUE(until([] { return gDemoMode.load() == 0; }, 3000));  // cleanup goes on either way
        }
        destroyDemoRecorder();
        gStateSaver = nullptr;
        saver.reset();
        clock.reset();
        UnitRootFixture::TearDown();
    }
    void writeRecording(const std::string& bytes) const
    {
        std::ofstream(root / "fs" / "Hard Disk" / "DEMO0000.LOG", std::ios::binary) << bytes;
    }
    // Polls (real time, bounded) until the condition holds; advanceMs > 0 moves the manual clock
    // on in steps of 100 ms while waiting (at least that much is expected to be needed).
    bool until(const std::function<bool()>& condition, std::uint32_t advanceMs = 0)
    {
        return untilOnManualClock(*clock, condition, advanceMs);
    }
    static std::string portBytes(int channel)
    {
        ReplayPort* port = gReplayPorts[replayPortIndex(channel)];
        port->setReadTimeout(0);
        std::string out;
        std::uint8_t b[64];
        std::uint32_t n = 0;
        while (port->read(b, sizeof b, n) && n > 0) out.append(reinterpret_cast<char*>(b), n);
        return out;
    }
    static bool sleeping() { return gDemoRecorder->playbackSleeping(); }
};

TEST_F(DemoPlaybackTest, RecordsPlayAtTheirTimesAndStopIsSeenAtOnce)
{
    writeRecording(demoRecordBytes(8, 1000, "4=9000") + demoRecordBytes(1, 1000, "AB") +
                   demoRecordBytes(1, 60999, "CD") + demoRecordBytes(1, 120998, "EF"));
    // A TFR received before the playback: the recording's weather replaces it.
    sim::SatTfr tfr;
    tfr.id = 4;
    tfr.identifier = "FDC 6/4";
    tfr.name = "AREA";
    const std::vector<std::uint8_t> tfrBytes = sim::SatWeatherSim::tfrPayload(1000, 1, 0, tfr);
    gTfrStore.beginUpdate();
    gTfrStore.feed(tfrBytes.data(), tfrBytes.size());
    gTfrStore.commit();
    ASSERT_EQ(gTfrStore.count(), 1u);
    gDemoRecorder->openFile(L"\\Hard Disk\\DEMO0000.LOG");
    std::string got;
    ASSERT_TRUE(until([&] { return (got += portBytes(1)) == "AB" && sleeping(); }));
    EXPECT_EQ(gTfrStore.count(), 0u);
    EXPECT_EQ(gDemoPlaying.load(), 1);
    EXPECT_EQ(gDemoMode.load(), 1);
    EXPECT_EQ(gSelectedAltitude.load(), 9000);
    EXPECT_EQ(gDemoRecorder->loadingName(), L"DEMO0000.LOG");
    EXPECT_EQ(demoSelectNotice(), L"") << "a good recording is not called damaged";
    // 59999 ms later, not before.
    clock->advance(59998);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    got += portBytes(1);
    EXPECT_EQ(got, "AB");
    clock->advance(1);
    ASSERT_TRUE(until([&] { return (got += portBytes(1)) == "ABCD" && sleeping(); }));
    EXPECT_EQ(gDemoRecorder->playbackPosition(), 60999u);

    // STOP in the middle of the next 59999 ms gap: the playback ends without the clock moving.
    gDemoRecorder->stopPlayback();
    ASSERT_TRUE(until([] { return gDemoEndTick.load() != 0; }));
    EXPECT_EQ(gDemoMode.load(), 1);  // the end sequence waits 3000 ms
    ASSERT_TRUE(until([] { return gDemoMode.load() == 0; }, 3000));
    EXPECT_EQ(gSelectedAltitude.load(), 3000);  // the unit's own state is back
    EXPECT_EQ(portBytes(1), "");
}

TEST_F(DemoPlaybackTest, LaterPassesSkipTheSettingsAndApplyTheStateAgain)
{
    writeRecording(demoRecordBytes(7, 1000, "875=3") + demoRecordBytes(8, 1000, "4=7000") +
                   demoRecordBytes(1, 1000, "AB") + demoRecordBytes(1, 2000, "CD"));
    gDemoRecorder->openFile(L"\\Hard Disk\\DEMO0000.LOG");
    std::string got;
    ASSERT_TRUE(until([&] { return (got += portBytes(1)) == "AB" && sleeping(); }));
    EXPECT_EQ(gSettingsModified.load(), 1);  // the settings records were applied
    clock->advance(1000);
    ASSERT_TRUE(until([&] { return (got += portBytes(1)) == "ABCD" && sleeping(); }));
    // The pause between passes.
    gSettingsModified.store(0);
    gSelectedAltitude.store(0);
    clock->advance(5000);
    ASSERT_TRUE(until([&] { return (got += portBytes(1)) == "ABCDAB" && sleeping(); }));
    EXPECT_EQ(gSelectedAltitude.load(), 7000);
    EXPECT_EQ(gSettingsModified.load(), 0);
    EXPECT_EQ(gDemoPlaying.load(), 1);
}

// A file chosen while another plays: the playback lets go at the next record boundary, the load
// replaces the chunks (freeing the ones being played) and the next pass plays the new file. The
// pass that ended there reads nothing more of the chunks it was on.
TEST_F(DemoPlaybackTest, AFileLoadedDuringAPlaybackIsPlayedInItsPlace)
{
    writeRecording(demoRecordBytes(1, 1000, "AB") + demoRecordBytes(1, 2000, "CD") + demoRecordBytes(1, 3000, "EF"));
    gDemoRecorder->openFile(L"\\Hard Disk\\DEMO0000.LOG");
    std::string got;
    ASSERT_TRUE(until([&] { return (got += portBytes(1)) == "AB" && sleeping(); }));
    std::ofstream(root / "fs" / "Hard Disk" / "DEMO0001.LOG", std::ios::binary)
        << demoRecordBytes(1, 5000, "XY") + demoRecordBytes(1, 6000, "ZW");
    gDemoRecorder->openFile(L"\\Hard Disk\\DEMO0001.LOG");
    // The load waits for the record boundary after CD (the clock moves the playback on).
    ASSERT_TRUE(until([&] { return (got += portBytes(1)).find("XY") != std::string::npos; }, 1000));
    gDemoRecorder->joinLoadThread();
    EXPECT_EQ(got.substr(0, 4), "ABCD");
    EXPECT_EQ(gDemoRecorder->loadingName(), L"DEMO0001.LOG");
    EXPECT_EQ(gDemoPlaying.load(), 1);
}

TEST_F(DemoPlaybackTest, AGapOfAMinuteEndsThePlayback)
{
    writeRecording(demoRecordBytes(1, 1000, "AB") + demoRecordBytes(1, 61000, "CD"));
    gDemoRecorder->openFile(L"\\Hard Disk\\DEMO0000.LOG");
    ASSERT_TRUE(until([] { return gDemoEndTick.load() != 0; }));
    EXPECT_EQ(gDemoPlaying.load(), 0);
    EXPECT_EQ(portBytes(1), "AB");
    ASSERT_TRUE(until([] { return gDemoMode.load() == 0; }, 3000));
}

TEST_F(DemoPlaybackTest, AnEmptyFileLeavesEverythingAsItWas)
{
    writeRecording("");
    gDemoRecorder->openFile(L"\\Hard Disk\\DEMO0000.LOG");
    gDemoRecorder->joinLoadThread();
    EXPECT_EQ(gDemoPlaying.load(), 0);
    EXPECT_EQ(gDemoMode.load(), 0);
    gDemoRecorder->openFile(L"\\Hard Disk\\MISSING.LOG");
    gDemoRecorder->joinLoadThread();
    EXPECT_EQ(gDemoPlaying.load(), 0);
}

// Bytes that are no recording are not played: no DEMO mode, and the SELECT DEMO page says which
// file is damaged.
TEST_F(DemoPlaybackTest, AGarbageFileIsSaidDamagedAndNotPlayed)
{
    std::string garbage;
    for (int i = 0; i < 3000; ++i) garbage.push_back(static_cast<char>((i * 7919 + 13) >> 3));
    writeRecording(garbage);
    gDemoRecorder->openFile(L"\\Hard Disk\\DEMO0000.LOG");
    gDemoRecorder->joinLoadThread();
    EXPECT_EQ(gDemoPlaying.load(), 0);
    EXPECT_EQ(gDemoMode.load(), 0);
    EXPECT_EQ(gDemoRecorder->firstChunk(), nullptr);
    EXPECT_EQ(demoSelectNotice(), L"DEMO0000.LOG damaged");
    // The same file made good plays.
    writeRecording(demoRecordBytes(1, 1000, "AB") + demoRecordBytes(1, 2000, "CD"));
    gDemoRecorder->openFile(L"\\Hard Disk\\DEMO0000.LOG");
    ASSERT_TRUE(until([] { return gDemoPlaying.load() == 1; }));
}

}  // namespace
