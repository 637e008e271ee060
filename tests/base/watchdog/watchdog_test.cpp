// test-label: threads
#include "base/watchdog/watchdog.h"

#include "base/watchdog/fault_capture.h"
#include "host/msg_queue.h"
#include "host/record.h"
#include "host/thread.h"
#include "host/time.h"
#include "support/unit_root_fixture.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Sets gWatchdogClock to 1000 before and after every test, so a clock value left by one test never
// carries into the next.
class WatchdogTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        gWatchdogClock = 1000;
    }
    void TearDown() override
    {
        gWatchdogClock = 1000;
        UnitRootFixture::TearDown();
    }
};

// Clients made while no gWatchdog exists, registered with a watchdog of the test's own.
struct Registered {
    // The clients register with this watchdog, not with gWatchdog.
    Watchdog& watchdog;
    // Each client sits behind a unique_ptr, so its address stays fixed when the vector grows; the
    // watchdog keeps the raw pointer passed to registerClient.
    std::vector<std::unique_ptr<WatchdogClient>> clients;
    WatchdogClient& add(const char* name, host::ThreadId id)
    {
        clients.push_back(std::make_unique<WatchdogClient>(name, id, host::kCurrentThreadPseudoHandle));
        watchdog.registerClient(clients.back().get());
        return *clients.back();
    }
    // Runs before the unique_ptrs free the clients, so the watchdog never holds a pointer to a
    // freed client. Each test declares r after its watchdog, so r is destroyed first, while the
    // watchdog is still alive.
    ~Registered()
    {
        for (auto& c : clients) watchdog.unregisterClient(c.get());
    }
};

TEST_F(WatchdogTest, ExactlyTheTimeOutIsAliveOneMillisecondMoreIsReportedOnce)
{
    Watchdog watchdog(WatchdogThreads::none);
    Registered r{watchdog, {}};
    WatchdogClient& gps = r.add("GPS(NMEA0183)", 0x1A2B);
    WatchdogClient& panel = r.add("Panel", 0x33);
    gWatchdogClock = 100000;
    panel.kick(30000, 60000);
    gps.kick(15000, 0);
    // The heartbeat is set directly so the age is exact: 100000 - 85000 = 15000, equal to the
    // timeout, which still counts as alive.
    gps.heartbeat = 100000 - 15000;
    EXPECT_EQ(watchdog.checkClients(), Watchdog::CheckOutcome::allAlive);
    // Now 100000 - 84999 = 15001, one past the timeout. The log line shows that as "over 1", and
    // the report lists the alive Panel client too, with "over 0".
    gps.heartbeat = 100000 - 15001;
    EXPECT_EQ(watchdog.checkClients(), Watchdog::CheckOutcome::reported);
    EXPECT_EQ(gps.reported.load(), 1);
    EXPECT_EQ(get("FAULT.LOG"),
              "<watchdog>ver 36.00\r\n"
              "GPS(NMEA0183)/00001A2B/00000041 start 84999 dead 15000 crit 0 check 100000 over 1\r\n"
              "Panel/00000033/00000041 start 100000 dead 30000 crit 60000 check 100000 over 0\r\n"
              "</watchdog>\r\n");
    // Still dead, or alive and dead again later: never reported a second time.
    EXPECT_EQ(watchdog.checkClients(), Watchdog::CheckOutcome::allAlive);
    // Kicked at 100000 with a 15000 timeout and then checked at 200000, GPS is dead again by
    // 85000, yet the outcome stays allAlive and the count stays 1.
    gps.kick(15000, 0);
    gWatchdogClock = 200000;
    panel.kick(30000, 60000);
    EXPECT_EQ(watchdog.checkClients(), Watchdog::CheckOutcome::allAlive);
    EXPECT_EQ(watchdog.reportCount(), 1);
}

TEST_F(WatchdogTest, UnwatchedClientsAndHeartbeatsAheadAreAlive)
{
    Watchdog watchdog(WatchdogThreads::none);
    Registered r{watchdog, {}};
    WatchdogClient& idle = r.add("WX500::writer", 1);
    WatchdogClient& noTimeout = r.add("B", 2);
    WatchdogClient& ahead = r.add("C", 3);
    gWatchdogClock = 100000;
    idle.kick(15000, 0);
    // After unwatch, a client kicked with a timeout is not checked, even though the clock later
    // moves past its timeout.
    idle.unwatch();
    // B is never kicked, so no timeout is set through kick; its heartbeat, 99000 old, does not
    // make it dead.
    noTimeout.heartbeat = 1000;
    // A heartbeat later than the clock counts as alive, even with a timeout of 1 ms.
    ahead.heartbeat = 200000;
    ahead.timeout = 1;
    EXPECT_EQ(watchdog.checkClients(), Watchdog::CheckOutcome::allAlive);
    // No report file is written when every client is alive.
    EXPECT_FALSE(std::filesystem::exists(flash("FAULT.LOG")));
}

TEST_F(WatchdogTest, FiveReportsARunButACriticalClientAlwaysRestarts)
{
    Watchdog watchdog(WatchdogThreads::none);
    Registered r{watchdog, {}};
    gWatchdogClock = 100000;
    for (int i = 0; i < 6; ++i) r.add("T", static_cast<host::ThreadId>(i + 1)).kick(15000, 0);
    WatchdogClient& main = r.add("Main", 99);
    main.kick(30000, 60000);
    // At 120000 each T client is 20000 old, 5000 past its timeout, but only five of the six are
    // reported in the run.
    gWatchdogClock = 120000;
    EXPECT_EQ(watchdog.checkClients(), Watchdog::CheckOutcome::reported);
    EXPECT_EQ(watchdog.reportCount(), 5);
    // clients[5] is the sixth T client; it is still unreported here and also at the next check.
    EXPECT_EQ(r.clients[5]->reported.load(), 0);
    EXPECT_EQ(watchdog.checkClients(), Watchdog::CheckOutcome::allAlive);

    // Main is now 60001 old, past its crit of 60000. Its line shows over 30001 = 60001 - 30000,
    // and the critical report leaves reportCount at 5.
    gWatchdogClock = 100000 + 60001;
    EXPECT_EQ(watchdog.checkClients(), Watchdog::CheckOutcome::critical);
    const std::string log = get("FAULT.LOG");
    // rfind finds the last report in the log, which must begin with Main's line.
    const std::string lastReport = log.substr(log.rfind("<watchdog>"));
    EXPECT_EQ(lastReport.find("<watchdog>ver 36.00\r\nMain/00000063/00000041 start 100000 dead 30000 crit 60000 check "
                              "160001 over 30001\r\n"),
              0u)
        << lastReport;
    EXPECT_EQ(watchdog.reportCount(), 5);
}

TEST_F(WatchdogTest, FortyClientsAreWatchedTheFortyFirstIsNot)
{
    Watchdog watchdog(WatchdogThreads::none);
    Registered r{watchdog, {}};
    for (int i = 0; i < 41; ++i) r.add("T", static_cast<host::ThreadId>(i + 1));
    gWatchdogClock = 100000;
    // Only the 41st client is kicked. At 200000 it is 100000 past its 15000 timeout and still
    // counts as alive.
    r.clients[40]->kick(15000, 0);
    gWatchdogClock = 200000;
    EXPECT_EQ(watchdog.checkClients(), Watchdog::CheckOutcome::allAlive);
}

TEST_F(WatchdogTest, ClientsRegisterWithTheProgramsWatchdog)
{
    host::ManualClock clock(5000);
    createWatchdog();
    ASSERT_NE(gWatchdog.load(), nullptr);
    EXPECT_TRUE(gWatchdog.load()->threadsStarted());
    {
        // The client is never passed to registerClient, yet it is reported, so constructing it
        // while gWatchdog exists registers it there. Its scope ends before destroyWatchdog.
        WatchdogClient client("Main", host::currentThreadId(), host::kCurrentThreadPseudoHandle);
        client.kick(1, 0);
        // This puts the client 2000 past its 1 ms timeout.
        gWatchdogClock = gWatchdogClock + 2000;
        // The check thread looks every 5 s of the layer clock.
        for (int i = 0; i < 200 && !std::filesystem::exists(flash("FAULT.LOG")); ++i) {
            clock.advance(1000);
            // The sleep gives the check thread time to run. The loop gives up after 200 passes,
            // which is 200 s of the manual clock.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    destroyWatchdog();
    EXPECT_EQ(gWatchdog.load(), nullptr);
    EXPECT_EQ(get("FAULT.LOG").rfind("<watchdog>ver 36.00\r\nMain/", 0), 0u);
}

TEST_F(WatchdogTest, HeartbeatsReachTheQueueAndACriticalClientRestartsTheUnit)
{
    host::ManualClock clock(5000);
    auto reader = host::MessageQueueReader::create("watchdog", {2, 4});
    ASSERT_TRUE(reader);
    std::atomic<int> restarts{0};
    host::setRecordHook([&](const std::string& line) {
        // Counts only record lines that mention both "restart" and "RESTART.EXE".
        if (line.find("restart") != std::string::npos && line.find("RESTART.EXE") != std::string::npos) ++restarts;
    });
    createWatchdog();
    // The check thread sends its first heartbeat as it starts (once its writer has connected).
    std::uint8_t message[4] = {};
    std::optional<std::size_t> got;
    for (int i = 0; i < 2000 && !got; ++i) {
        got = reader->read(message, 0);
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 4u);
    // The tick is read little-endian. message[3] is cast before the 24-bit shift because a uint8_t
    // is promoted to int, and shifting a value of 128 or more by 24 would overflow int.
    const std::uint32_t tick = message[0] | message[1] << 8 | message[2] << 16 | static_cast<std::uint32_t>(message[3]) << 24;
    // The tick must be no lower than the manual clock's starting value of 5000.
    EXPECT_GE(tick, 5000u);

    {
        WatchdogClient client("AHRS", host::currentThreadId(), host::kCurrentThreadPseudoHandle);
        client.kick(30000, 60000);
        // The clock thread advances gWatchdogClock with the layer clock; past 60 s the check thread
        // writes the report and runs the restart program 5 s later.
        for (int i = 0; i < 2000 && restarts.load() == 0; ++i) {
            clock.advance(500);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::uint8_t drain[4];
            // Reads one queued message each pass, so heartbeats sent while the clock moves do not
            // pile up unread.
            reader->read(drain, 0);
        }
        EXPECT_EQ(restarts.load(), 1);
        // The check thread waits another 5 s after the restart program before it ends.
        std::atomic<bool> destroyed{false};
        // destroyWatchdog runs on its own thread because it waits for the check thread, which ends
        // only after 5 s more of the manual clock. This thread keeps advancing the clock until the
        // destroyer finishes.
        host::Thread destroyer("destroyer", [&] {
            destroyWatchdog();
            destroyed = true;
        });
        while (!destroyed.load()) {
            clock.advance(500);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        destroyer.wait();
    }
    // The hook is cleared so records written after this test never call a lambda that refers to
    // this test's locals.
    host::setRecordHook(nullptr);
    const std::string log = get("FAULT.LOG");
    EXPECT_EQ(log.rfind("<watchdog>ver 36.00\r\nAHRS/", 0), 0u) << log;
    EXPECT_NE(log.find("crit 60000"), std::string::npos);
}

}  // namespace
