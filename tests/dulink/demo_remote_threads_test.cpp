// test-label: threads
// A unit receiving another display's demo over the link: control 1 starts a remote playback (on a
// worker, so that the link's reader goes on relaying even while a save waits for the USB drive:
// that save is cancelled), demo data is replayed into the replay ports without waiting for its
// ticks, and control 0 ends the playback with the unit's own state loaded back.
#include "dulink/demo_link.h"

#include "dulink/demo_playback_state.h"
#include "dulink/demo_recorder.h"
#include "dulink/demo_select_page.h"
#include "dulink/du_link.h"
#include "dulink/replay_port.h"
#include "host/time.h"
#include "settings/ahrs_settings.h"
#include "settings/autopilot_state.h"
#include "settings/state_saver.h"
#include "support/demo_records.h"
#include "support/manual_clock_until.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes demoData(std::uint16_t number, int channel, std::uint32_t tick, const std::string& data)
{
    Bytes record = {static_cast<std::uint8_t>(channel)};
    for (int s = 24; s >= 0; s -= 8) record.push_back(static_cast<std::uint8_t>(tick >> s));
    const auto n = static_cast<std::uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) record.push_back(static_cast<std::uint8_t>(n >> s));
    record.insert(record.end(), data.begin(), data.end());
    const std::uint8_t head[] = {1, 0xFF, 10, 0x0C, 1, static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number),
                                 static_cast<std::uint8_t>(record.size() >> 8), static_cast<std::uint8_t>(record.size())};
    // Sized whole, then the head and the record copied in.
    Bytes m(std::size(head) + record.size());
    std::copy(std::begin(head), std::end(head), m.begin());
    std::copy(record.begin(), record.end(), m.begin() + static_cast<std::ptrdiff_t>(std::size(head)));
    return m;
}

class DemoRemoteTest : public UnitRootFixture {
protected:
    std::unique_ptr<host::ManualClock> clock;
    std::unique_ptr<StateSaver> saver;
    std::unique_ptr<DULink> link;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        clock = std::make_unique<host::ManualClock>(100000);
        saver = std::make_unique<StateSaver>(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
        gStateSaver = saver.get();
        gSelectedAltitude.store(2500);
        gInterDisplayLinkId.store(2);
        link = std::make_unique<DULink>();
        gInterDisplayLinkId.store(0);
        createDemoRecorder();
    }
    void TearDown() override
    {
        gDemoRecorder->stopPlayback();
        until([] { return gDemoMode.load() == 0; }, 4000);
        destroyDemoRecorder();
        gDemoRemote.store(0);
        link.reset();
        gStateSaver = nullptr;
        saver.reset();
        clock.reset();
        UnitRootFixture::TearDown();
    }
    bool until(const std::function<bool()>& condition, std::uint32_t advanceMs = 0)
    {
        return untilOnManualClock(*clock, condition, advanceMs);
    }
    void receive(Bytes m) { link->handleMessage(m.data(), m.size()); }
    // The worker has started the remote playback: it sets the playing flag and then the demo
    // mode, so both are waited for.
    static bool remotePlaybackStarted()
    {
        return gDemoPlaying.load() == 1 && gDemoRemote.load() == 1 && gDemoMode.load() == 1;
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
};

TEST_F(DemoRemoteTest, ControlStartsAndEndsARemotePlaybackWhileTheReaderRelays)
{
    // A recording stopped and its save waiting for a USB drive that is not there.
    gDemoRecorder->startRecording();
    demoStopKey();
    ASSERT_EQ(gDemoSaving.load(), 1);

    const std::uint32_t queuedBefore = link->queuedBytes();
    receive({1, 0xFF, 10, 0x0C, 0, 0, 1, 1});
    // The reader did not wait: the message is relayed at once.
    EXPECT_GT(link->queuedBytes(), queuedBefore);
    ASSERT_TRUE(until(remotePlaybackStarted, 2000));
    EXPECT_EQ(gDemoSaving.load(), 0);  // the waiting save was cancelled
    EXPECT_EQ(gDemoRecorder->loadingName(), L"DEMO");

    // Records are played as they come, their ticks ignored.
    receive(demoData(1, 8, 5000, "4=8000"));
    receive(demoData(0, 1, 900000, "AB"));
    std::string got;
    ASSERT_TRUE(until([&] { return (got += portBytes(1)) == "AB"; }, 1000));
    EXPECT_EQ(gSelectedAltitude.load(), 8000);

    receive({1, 0xFF, 10, 0x0C, 0, 0, 2, 0});
    ASSERT_TRUE(until([] { return gDemoMode.load() == 0; }, 5000));
    EXPECT_EQ(gDemoPlaying.load(), 0);
    EXPECT_EQ(gSelectedAltitude.load(), 2500);  // the unit's own state is back
}

// The sender's first records follow its control at once, while this unit's start still waits (here
// for the recorder's mutex, as behind a playback's end sequence or its own saves): they are held
// for the playback, not discarded, so the settings and state records that must arrive are applied.
TEST_F(DemoRemoteTest, RecordsThatFollowTheControlAtOnceArePlayed)
{
    ASSERT_EQ(gDemoRecorder->mutex().wait(host::kInfinite), host::WaitResult::Signalled);
    receive({1, 0xFF, 10, 0x0C, 0, 0, 1, 1});
    receive(demoData(1, 8, 5000, "4=8000"));
    receive(demoData(0, 1, 900000, "AB"));
    EXPECT_EQ(gDemoPlaying.load(), 0);
    gDemoRecorder->mutex().release();

    ASSERT_TRUE(until(remotePlaybackStarted, 2000));
    std::string got;
    ASSERT_TRUE(until([&] { return (got += portBytes(1)) == "AB"; }, 1000));
    EXPECT_EQ(gSelectedAltitude.load(), 8000);

    // A stop before the start has its playback drops what was held: nothing of it is played later.
    receive({1, 0xFF, 10, 0x0C, 0, 0, 2, 0});
    ASSERT_TRUE(until([] { return gDemoMode.load() == 0; }, 5000));
    ASSERT_EQ(gDemoRecorder->mutex().wait(host::kInfinite), host::WaitResult::Signalled);
    receive({1, 0xFF, 10, 0x0C, 0, 0, 3, 1});
    receive(demoData(0, 1, 900000, "CD"));
    receive({1, 0xFF, 10, 0x0C, 0, 0, 4, 0});
    gDemoRecorder->mutex().release();
    joinRemotePlaybackWorker();
    ASSERT_TRUE(until([] { return gDemoMode.load() == 0; }, 5000));
    EXPECT_EQ(portBytes(1), "");
    EXPECT_EQ(gSelectedAltitude.load(), 2500);
}

// A remote playback that ended leaves the unit taking the other display's data until a file is
// loaded. Data that keeps arriving while the SELECT DEMO page loads a file never joins the chunk
// list the load frees and rebuilds: the file plays alone, and nothing received is played with it.
TEST_F(DemoRemoteTest, AFileLoadedWhileAnotherDisplaysDataArrivesPlaysAlone)
{
    receive({1, 0xFF, 10, 0x0C, 0, 0, 1, 1});
    ASSERT_TRUE(until(remotePlaybackStarted, 2000));
    receive({1, 0xFF, 10, 0x0C, 0, 0, 2, 0});
    ASSERT_TRUE(until([] { return gDemoMode.load() == 0; }, 5000));
    joinRemotePlaybackWorker();
    ASSERT_EQ(gDemoRemote.load(), 1);  // until the next load

    std::filesystem::create_directories(root / "fs" / "Hard Disk");
    const Bytes file = demoData(0, 1, 1000, "AB");
    {
        std::ofstream out(root / "fs" / "Hard Disk" / "DEMO0000.LOG", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()) + 9, static_cast<std::streamsize>(file.size() - 9));
    }
    // The other display's records (engine data) handed over by the link's reader as the pilot
    // chooses the file: nothing orders the reader's appends with the load but the list's own lock.
    // (The relaying is left out: it takes locks the load also takes, and the reader stops after a
    // few records, so that the race checker still holds its history when the load runs.)
    std::atomic<int> handed{0};
    std::thread reader([&] {
        const Bytes m = demoData(0, 2, 1000, "EN");
        for (int i = 0; i < 50; ++i) {
            gDemoRecorder->queueRemoteData(m.data() + 9, static_cast<std::uint32_t>(m.size() - 9));
            // Counted without ordering: the race checker must see no order between the two sides.
            handed.store(i + 1, std::memory_order_relaxed);
        }
    });
    for (int i = 0; i < 20000 && handed.load(std::memory_order_relaxed) < 50; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gDemoRecorder->openFile(L"\\Hard Disk\\DEMO0000.LOG");
    gDemoRecorder->joinLoadThread();
    reader.join();
    EXPECT_EQ(gDemoRemote.load(), 0);
    std::string got;
    ASSERT_TRUE(until([&] { return (got += portBytes(1)) == "AB" && gDemoRecorder->playbackSleeping(); }));
    // The end of the pass and the pause before the next: only the file was played.
    EXPECT_EQ(gDemoPlaying.load(), 1);
    EXPECT_EQ(portBytes(2), "");
}

// Data the other display still sends after its playback ended is not taken into a recording that
// this unit begins then: the recording holds its own records only, and so does its file.
TEST_F(DemoRemoteTest, ARecordingBegunAfterARemotePlaybackTakesNoneOfTheOtherDisplaysData)
{
    receive({1, 0xFF, 10, 0x0C, 0, 0, 1, 1});
    ASSERT_TRUE(until(remotePlaybackStarted, 2000));
    receive({1, 0xFF, 10, 0x0C, 0, 0, 2, 0});
    ASSERT_TRUE(until([] { return gDemoMode.load() == 0; }, 5000));
    joinRemotePlaybackWorker();

    gDemoRecorder->startRecording();
    receive(demoData(0, 2, 1000, "EN"));
    const std::uint8_t own[] = {'$', 'G', 'P'};
    gDemoRecorder->record(3, own, sizeof own);
    gDemoRecorder->stopRecording();
    std::vector<int> channels;
    for (const DemoRecordView& r : parseDemoRecords(gDemoRecorder->copyRecordedBytes())) {
        if (r.channel != kDemoSettings && r.channel != kDemoState) channels.push_back(r.channel);
    }
    EXPECT_EQ(channels, std::vector<int>{3});
    EXPECT_EQ(gDemoRemote.load(), 0);
}

}  // namespace
