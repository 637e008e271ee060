// test-label: threads
#include "host/semaphore.h"

#include "support.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Semaphore, ReleasePastMaximumFailsAndChangesNothing)
{
    struct Case {
        std::int32_t initial, maximum, release;
        bool ok;
        std::int32_t countAfter;
    };
    const Case cases[] = {
        {0, 1, 1, true, 1},
        {1, 1, 1, false, 1},  // a flag already set: the second signal collapses into it
        {2, 5, 3, true, 5},
        {2, 5, 4, false, 2},  // would pass the maximum: nothing added, not even part
        {0, 3, 0, false, 0},  // nothing to release
        {0, 3, -1, false, 0},
        {5, 3, 1, false, 3},  // initial above the maximum starts at the maximum
        {0, 0, 1, true, 1},   // maximum below 1 counts as 1
    };
    for (const auto& c : cases) {
        host::Semaphore s(c.initial, c.maximum);
        std::int32_t previous = -7;
        EXPECT_EQ(s.release(c.release, &previous), c.ok) << c.initial << "/" << c.maximum << " +" << c.release;
        EXPECT_EQ(s.count(), c.countAfter);
        if (c.ok) {
            EXPECT_EQ(previous, c.countAfter - c.release);
        } else {
            EXPECT_EQ(previous, -7);  // untouched on failure
        }
    }
}

TEST(Semaphore, WaitTakesOneUnit)
{
    host::Semaphore s(2, 2);
    EXPECT_EQ(s.wait(0), host::WaitResult::Signalled);
    EXPECT_EQ(s.wait(0), host::WaitResult::Signalled);
    EXPECT_EQ(s.wait(0), host::WaitResult::TimedOut);
    EXPECT_EQ(s.count(), 0);
}

TEST(Semaphore, WaiterWakesOnReleaseAndTimesOutOnTheLayerClock)
{
    host::ManualClock clock;
    host::Semaphore s(0, 1);
    host::WaitResult first{}, second{};
    std::thread waiter([&] {
        first = s.wait(host::kInfinite);
        second = s.wait(100);
    });
    synctest::until([&] { return s.waiting() == 1; });
    EXPECT_TRUE(s.release());
    synctest::until([&] { return s.waiting() == 1 && s.count() == 0; });  // now in the timed wait
    clock.advance(99);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(s.waiting(), 1u);  // 99 ms on the layer clock is not enough
    clock.advance(1);
    waiter.join();
    EXPECT_EQ(first, host::WaitResult::Signalled);
    EXPECT_EQ(second, host::WaitResult::TimedOut);
}

}  // namespace
