// test-label: threads
// test-cost: long
#include "boot_test_support.h"

#include "boot/heartbeat_monitor.h"
#include "host/msg_queue.h"

#include <signal.h>

namespace {

// The exact CRLF-ended record expected in FAULT.LOG; the tests compare the whole file, so a second
// record would fail them.
constexpr const char* kMonitorTimeoutRecord = "<watchdog>Kelvo:timeout</watchdog>\r\n";
constexpr const char* kMonitorBrokenPipeRecord = "<watchdog>Kelvo:broken pipe</watchdog>\r\n";

// The child is started from flash the way the boot program starts it, and monitorWatchdog runs on
// the boot thread; the test can send its own heartbeats on the same "watchdog" queue.
class HeartbeatMonitorTest : public BootUnitFixture {
protected:
    // Starts the heartbeat child in `mode` as the boot program would, and the monitor on it.
    void startWatched(const std::string& mode)
    {
        setChildMode(mode);
        put("FlashFX Disk/Riduzeru.exe", heartbeatChild());
        ASSERT_TRUE(kelvo::startProgramFromFile(L"\\FlashFX Disk\\Riduzeru.exe"));
        // The monitor's start-up deadline is measured from this tick, taken just after the program
        // was started.
        startTick = host::tick();
        runOnBootThread([] { kelvo::monitorWatchdog(); });
    }
    // The test's own writer, connected once the monitor's queue is there.
    void connectWriter()
    {
        writer = host::MessageQueueWriter::open("watchdog", host::MessageQueueOptions{2, 4});
        ASSERT_TRUE(writer);
        // Writes are retried in real time, the clock standing still, so the function returns only
        // once a heartbeat has gone through.
        ASSERT_TRUE(waitUntil([&] { return beat(); }));
    }
    bool beat()
    {
        const std::uint8_t heartbeat[4] = {9, 8, 7, 6};
        return writer->write(heartbeat);
    }
    bool faultLogged() const { return std::filesystem::exists(unitFile("FlashFX Disk/FAULT.LOG")); }
    std::string faultLog() const { return get("FlashFX Disk/FAULT.LOG"); }
    // Advances the clock by ms in steps.
    void advanceBy(std::uint32_t ms)
    {
        const host::Tick from = host::tick();
        // Steps of 50 ms, so the clock can pass ms by up to one step; the result of the wait is
        // ignored.
        advanceUntil([&] { return host::ageMs(host::tick(), from) >= ms; });
    }
    bool active() const { return kelvo::gBootState.load() == kelvo::BootState::WatchdogActive; }

    std::unique_ptr<host::MessageQueueWriter> writer;
    host::Tick startTick = 0;
};

TEST_F(HeartbeatMonitorTest, HeartbeatsKeepStateElevenThenSilenceIsATimeoutAndTheUnitRestartsEveryTenSeconds)
{
    // The child stays silent, so only the test's own heartbeats, one every 5 s, keep the monitor
    // from timing out.
    startWatched("silent");
    connectWriter();
    ASSERT_TRUE(advanceUntil([&] { return active(); }, 5));
    for (int i = 0; i < 30; ++i) {  // 150 s of heartbeats every 5 s
        advanceBy(5000);
        beat();
    }
    EXPECT_TRUE(active());
    EXPECT_FALSE(faultLogged());
    EXPECT_FALSE(kelvo::gStartedProgram.hasEnded());

    const host::Tick lastBeat = host::tick();
    ASSERT_TRUE(advanceUntil([&] { return recordsStartingWith("boot: watchdog fault") >= 1; }));
    // The timeout must not come sooner than 60 s of manual time after the last heartbeat.
    EXPECT_GE(host::ageMs(host::tick(), lastBeat), 60000u);
    EXPECT_TRUE(waitUntil([] { return kelvo::gStartedProgram.hasEnded(); }));
    // The restart program, every 10 s, the program ended again each time.
    const host::Tick faultAt = host::tick();
    ASSERT_TRUE(advanceUntil([&] { return recordsStartingWith("restart: ") >= 3; }));
    // With a restart every 10 s, three restart records bracket roughly three periods; the bounds
    // accept 24 900 ms up to 35 000 ms after the fault.
    EXPECT_GE(host::ageMs(host::tick(), faultAt), 25000u - 100u);
    EXPECT_LT(host::ageMs(host::tick(), faultAt), 35000u);
    EXPECT_EQ(faultLog(), kMonitorTimeoutRecord);  // one record only
}

enum class MonitorEnd { writerClosed, childKilled, childExitsBeforeFirstBeat };

struct MonitorEndCase {
    const char* name;
    MonitorEnd how;
};

void PrintTo(const MonitorEndCase& c, std::ostream* os) { *os << c.name; }

class HeartbeatMonitorEndTest : public HeartbeatMonitorTest, public ::testing::WithParamInterface<MonitorEndCase> {};

TEST_P(HeartbeatMonitorEndTest, IsABrokenPipeAndTheRestartLoop)
{
    switch (GetParam().how) {
    case MonitorEnd::writerClosed:
        startWatched("silent");
        connectWriter();
        ASSERT_TRUE(advanceUntil([&] { return active(); }, 5));
        writer->close();
        break;
    case MonitorEnd::childKilled:
        startWatched("beat");
        ASSERT_TRUE(advanceUntil([&] { return active(); }, 5));
        ::kill(kelvo::gStartedProgram.id(), SIGKILL);
        break;
    // The child ends with code 3 before sending anything; this still counts as a broken pipe, not
    // a timeout, long before the two-minute deadline.
    case MonitorEnd::childExitsBeforeFirstBeat: startWatched("exit 3"); break;
    }
    ASSERT_TRUE(advanceUntil([&] { return recordsStartingWith("restart: ") >= 1; }));
    EXPECT_EQ(faultLog(), kMonitorBrokenPipeRecord);
}

INSTANTIATE_TEST_SUITE_P(Ends, HeartbeatMonitorEndTest,
                         ::testing::Values(MonitorEndCase{"WriterClosed", MonitorEnd::writerClosed},
                                           MonitorEndCase{"ChildKilled", MonitorEnd::childKilled},
                                           MonitorEndCase{"ChildExitsBeforeFirstBeat", MonitorEnd::childExitsBeforeFirstBeat}),
                         [](const ::testing::TestParamInfo<MonitorEndCase>& info) { return std::string(info.param.name); });

TEST_F(HeartbeatMonitorTest, NoHeartbeatWithinTwoMinutesOfTheStartIsATimeout)
{
    startWatched("silent");
    ASSERT_TRUE(advanceUntil([&] { return recordsStartingWith("boot: watchdog fault") >= 1; }));
    // The fault must come between 120 s and 125 s of manual time after the start, with no
    // heartbeat sent at all.
    const std::uint32_t after = host::ageMs(host::tick(), startTick);
    EXPECT_GE(after, 120000u);
    EXPECT_LT(after, 125000u);
    ASSERT_TRUE(advanceUntil([&] { return recordsStartingWith("restart: ") >= 1; }));
    EXPECT_EQ(faultLog(), kMonitorTimeoutRecord);
    EXPECT_TRUE(waitUntil([] { return kelvo::gStartedProgram.hasEnded(); }));
    // Once the program has ended, the state has left WatchdogActive.
    EXPECT_NE(kelvo::gBootState.load(), kelvo::BootState::WatchdogActive);
}

TEST_F(HeartbeatMonitorTest, AFirstHeartbeatAt119SecondsIsNoFault)
{
    startWatched("silent");
    // The writer is opened at once, but its first heartbeat is sent only after 119 s of manual
    // time, just inside the start-up deadline.
    writer = host::MessageQueueWriter::open("watchdog", host::MessageQueueOptions{2, 4});
    ASSERT_TRUE(advanceUntil([&] { return host::ageMs(host::tick(), startTick) >= 119000; }));
    ASSERT_TRUE(waitUntil([&] { return beat(); }));
    // Steps of 5 ms, with at most 3000 ms of manual time for the first heartbeat to make the state
    // WatchdogActive.
    ASSERT_TRUE(advanceUntil([&] { return active(); }, 5, 3000));
    for (int i = 0; i < 10; ++i) {
        advanceBy(5000);
        beat();
    }
    EXPECT_TRUE(active());
    EXPECT_FALSE(faultLogged());
    EXPECT_FALSE(kelvo::gStartedProgram.hasEnded());
}

struct FaultLogSizeCase {
    std::size_t size;
    bool appended;
};

void PrintTo(const FaultLogSizeCase& c, std::ostream* os) { *os << c.size << " bytes"; }

class HeartbeatMonitorFaultLogTest : public HeartbeatMonitorTest, public ::testing::WithParamInterface<FaultLogSizeCase> {};

TEST_P(HeartbeatMonitorFaultLogTest, AppendsBelow128KiBAndWritesFromTheStartAtIt)
{
    const std::string old(GetParam().size, 'o');
    put("FlashFX Disk/FAULT.LOG", old);
    // "exit 0" ends the child at once, which gives a broken pipe record in the log.
    startWatched("exit 0");
    const std::string record = kMonitorBrokenPipeRecord;
    // The record is written before the first restart.
    ASSERT_TRUE(advanceUntil([&] { return recordsStartingWith("restart: ") >= 1; }));
    const std::string now = faultLog();
    if (GetParam().appended) {
        EXPECT_TRUE(now == old + record);
    } else {
        // At 0x20000 bytes the record overwrites the start of the file and the rest is kept, so
        // the length stays 0x20000; at 0x1FFFF it is added at the end.
        EXPECT_TRUE(now == record + old.substr(record.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, HeartbeatMonitorFaultLogTest,
                         ::testing::Values(FaultLogSizeCase{0x1FFFF, true}, FaultLogSizeCase{0x20000, false}),
                         [](const ::testing::TestParamInfo<FaultLogSizeCase>& info) {
                             return "Bytes" + std::to_string(info.param.size);
                         });

}  // namespace
