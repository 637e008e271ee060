// test-label: threads
#include "host/event.h"
#include "host/thread.h"

#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using host::EventReset;
using host::WaitResult;

// Starts n threads that each wait on ev for ever and count their wake-ups.
std::vector<host::Thread> startWaiters(host::Event& ev, int n, std::atomic<int>& woke)
{
    std::vector<host::Thread> threads;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back("waiter", [&ev, &woke] {
            if (ev.wait() == WaitResult::Signalled) ++woke;
        });
    }
    synctest::until([&] { return ev.waiting() == static_cast<std::uint32_t>(n); });
    return threads;
}

TEST(Event, SetResetWithoutWaiters)
{
    host::Event autoEv(EventReset::Auto);
    autoEv.set();
    EXPECT_EQ(autoEv.wait(0), WaitResult::Signalled);
    EXPECT_EQ(autoEv.wait(0), WaitResult::TimedOut);  // the wait reset it

    host::Event manualEv(EventReset::Manual, true);
    EXPECT_EQ(manualEv.wait(0), WaitResult::Signalled);
    EXPECT_EQ(manualEv.wait(0), WaitResult::Signalled);  // stays set
    manualEv.reset();
    EXPECT_EQ(manualEv.wait(0), WaitResult::TimedOut);

    for (auto mode : {EventReset::Auto, EventReset::Manual}) {
        host::Event ev(mode, true);
        ev.pulse();  // no waiter: nothing released, left reset
        EXPECT_FALSE(ev.isSet());
        EXPECT_EQ(ev.wait(0), WaitResult::TimedOut);
    }
}

TEST(Event, PulseOnAutoResetWakesExactlyOneWaiter)
{
    host::Event ev(EventReset::Auto);
    std::atomic<int> woke{0};
    auto threads = startWaiters(ev, 3, woke);
    ev.pulse();
    EXPECT_EQ(ev.waiting(), 2u);  // one released, two still waiting
    EXPECT_FALSE(ev.isSet());
    synctest::until([&] { return woke == 1; });
    // A set with waiters releases one of them too and leaves the event reset.
    ev.set();
    EXPECT_EQ(ev.waiting(), 1u);
    EXPECT_FALSE(ev.isSet());
    ev.pulse();
    for (auto& t : threads) EXPECT_EQ(t.wait(), WaitResult::Signalled);
    EXPECT_EQ(woke, 3);
}

TEST(Event, PulseOnManualResetWakesAllCurrentWaitersThenStaysReset)
{
    host::ManualClock clock;
    host::Event ev(EventReset::Manual);
    std::atomic<int> woke{0};
    auto threads = startWaiters(ev, 3, woke);
    ev.pulse();
    EXPECT_EQ(ev.waiting(), 0u);
    for (auto& t : threads) EXPECT_EQ(t.wait(), WaitResult::Signalled);
    EXPECT_EQ(woke, 3);
    EXPECT_FALSE(ev.isSet());

    // A later waiter blocks until its time-out.
    WaitResult late{};
    host::Thread lateWaiter("late", [&] { late = ev.wait(50); });
    synctest::until([&] { return ev.waiting() == 1; });
    clock.advance(50);
    EXPECT_EQ(lateWaiter.wait(), WaitResult::Signalled);
    EXPECT_EQ(late, WaitResult::TimedOut);
}

}  // namespace
