// test-label: threads
#include "host/time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(Tick, FreshnessIsWrapSafe)
{
    struct Case {
        host::Tick now, stamp;
        std::uint32_t maxAge;
        bool within;
    };
    const Case cases[] = {
        {1000, 900, 200, true},                  // 100 ms old
        {1000, 800, 200, false},                 // exactly maxAge: no longer within
        {5, 0xFFFFFFF0u, 100, true},             // across the wrap: 21 ms old
        {5, 0xFFFFFF00u, 100, false},            // across the wrap: 261 ms old
        {1000, 1500, 10, true},                  // a stamp from the future counts as fresh
        {0xFFFFFFF0u, 4, 10, true},              // ahead across the wrap
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::isWithin(c.now, c.stamp, c.maxAge), c.within) << c.now << " " << c.stamp;
        EXPECT_EQ(host::isOlderThan(c.now, c.stamp, c.maxAge), !c.within);
    }
    EXPECT_EQ(host::ageMs(5, 0xFFFFFFFBu), 10u);
}

TEST(Tick, RealClockStartsWhereAskedAndWraps)
{
    host::clock::setRealStart(0xFFFFFFFFu - 5);
    const host::Tick t0 = host::tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const host::Tick t1 = host::tick();
    EXPECT_GE(host::ageMs(t1, t0), 20u);
    EXPECT_LT(t1, 1000u);  // wrapped past zero
    host::clock::setRealStart(host::kDefaultTickStart);
}

TEST(ManualClock, SleepAndTimedWaitFollowIt)
{
    host::ManualClock clock(0xFFFFFFF0u);
    std::atomic<bool> woke{false};
    std::atomic<int> started{0};
    std::thread sleeper([&] {
        ++started;
        host::sleep(100);
        woke = true;
    });
    std::mutex m;
    std::condition_variable_any cv;
    std::atomic<bool> timedOut{false};
    std::thread waiter([&] {
        std::unique_lock<std::mutex> lock(m);
        ++started;
        timedOut = !host::waitFor(cv, lock, 50, [] { return false; });
    });
    // Both must have read their start tick before the clock moves: a thread that starts late
    // would count from after the advance and wait for ever.
    while (started.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(woke);
    EXPECT_FALSE(timedOut);
    clock.advance(60);  // the waiter's time-out passes, the sleeper's not yet
    waiter.join();
    EXPECT_TRUE(timedOut);
    EXPECT_FALSE(woke);
    clock.advance(40);
    sleeper.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(clock.now(), 0xFFFFFFF0u + 100u);
}

// A sleep until a fixed time ends there whenever it begins: at once when the time has passed
// (across the wrap too), and on a manual clock that moved before the sleeper got to it, exactly
// when the clock reaches the deadline.
TEST(ManualClock, SleepUntilEndsAtItsDeadlineHoweverLateItBegins)
{
    {
        host::ManualClock clock(0xFFFFFFF0u);
        host::sleepUntil(0xFFFFFFF0u - 5);
        host::sleepUntil(0xFFFFFFF0u);
        const host::Tick deadline = 0xFFFFFFF0u + 30;  // across the wrap
        clock.advance(20);  // before the sleeper begins
        std::atomic<bool> woke{false};
        std::thread sleeper([&] {
            host::sleepUntil(deadline);
            woke = true;
        });
        clock.advance(9);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(woke);
        clock.advance(1);
        sleeper.join();
        EXPECT_EQ(clock.now(), deadline);
    }
    const auto start = std::chrono::steady_clock::now();
    host::sleepUntil(host::tick() + 20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19));
}

TEST(SystemTime, SetKeepsAnOffsetAndRejectsBadDates)
{
    host::SystemTime t{2024, 2, 0, 29, 23, 59, 58, 500};
    ASSERT_TRUE(host::setSystemTime(t));
    const host::SystemTime now = host::systemTime();
    EXPECT_EQ(now.year, 2024);
    EXPECT_EQ(now.month, 2);
    EXPECT_EQ(now.day, 29);
    EXPECT_EQ(now.dayOfWeek, 4);  // a Thursday
    EXPECT_NEAR(static_cast<double>(host::toEpochMs(now) - host::toEpochMs(t)), 0.0, 2000.0);

    host::SystemTime bad = t;
    bad.year = 2023;  // no 29 February
    EXPECT_FALSE(host::setSystemTime(bad));
    bad = t;
    bad.hour = 24;
    EXPECT_FALSE(host::setSystemTime(bad));
    EXPECT_EQ(host::systemTime().year, 2024);

    const auto rt = host::fromEpochMs(host::toEpochMs({1969, 12, 0, 31, 23, 0, 0, 0}));
    EXPECT_EQ(rt.year, 1969);
    EXPECT_EQ(rt.day, 31);
    EXPECT_EQ(rt.hour, 23);
    EXPECT_EQ(rt.dayOfWeek, 3);
}

}  // namespace
