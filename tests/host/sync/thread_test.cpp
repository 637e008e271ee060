// test-label: threads
#include "host/event.h"
#include "host/thread.h"

#include "support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

using host::WaitResult;

// On Linux, getpriority with PRIO_PROCESS and a thread id reports that one thread's nice value, so
// a thread id from the host layer can be passed as the process id. errno is cleared first because
// -1 is both a valid nice value and the failure return; only errno tells them apart, and this
// helper hands back the raw value either way.
int niceOf(host::ThreadId tid)
{
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

// The worker blocks on a manual-reset event, so it cannot end until go is set, and a zero time-out
// join must report TimedOut straight away.
TEST(Thread, JoinWithTimeOutFollowsTheLayerClock)
{
    host::ManualClock clock;
    host::Event go(host::EventReset::Manual);
    host::Thread worker("worker", [&] { go.wait(); });
    ASSERT_TRUE(worker.started());
    EXPECT_EQ(worker.wait(0), WaitResult::TimedOut);

    std::atomic<bool> done{false};
    WaitResult joined{};
    host::Thread joiner("joiner", [&] {
        joined = worker.wait(200);
        done = true;
    });
    const host::Tick start = clock.now();
    // Each 1 ms sleep gives the joiner a chance to see the 10 ms step before the next one. The
    // loop ends only when the joiner's wait(200) returns, so at least 20 steps must have happened,
    // which the ageMs check below confirms.
    while (!done) {  // the joiner times out only once 200 ms have passed on the layer clock
        clock.advance(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The joiner sets done as its last step, so an untimed join on it can only return once it has
    // ended.
    EXPECT_EQ(joiner.wait(), WaitResult::Signalled);
    EXPECT_EQ(joined, WaitResult::TimedOut);
    EXPECT_GE(host::ageMs(clock.now(), start), 200u);

    go.set();
    EXPECT_EQ(worker.wait(200), WaitResult::Signalled);
    EXPECT_TRUE(worker.finished());
    EXPECT_EQ(worker.wait(0), WaitResult::Signalled);  // stays signalled

    // A default-constructed Thread was never started, so waiting on it gives Failed rather than
    // TimedOut.
    host::Thread none;
    EXPECT_EQ(none.wait(0), WaitResult::Failed);
}

TEST(Thread, WaitForLetGoThreadsWaitsOnlyForThreadsClosedWhileRunning)
{
    host::ManualClock clock(0);  // never advanced: only the threads' ends can end the waits below
    // With no thread closed while running, even an infinite wait returns true at once.
    EXPECT_TRUE(host::waitForLetGoThreads(host::kInfinite)) << "none let go yet";

    host::Event go(host::EventReset::Manual);
    host::Thread kept("kept", [&] { go.wait(); });
    host::Thread letGo("let go", [&] { go.wait(); });
    ASSERT_TRUE(kept.started() && letGo.started());
    EXPECT_TRUE(host::waitForLetGoThreads(0)) << "an open thread object is its owner's to join";
    // letGo is still blocked on go when closed, so it joins the let-go set and a zero time-out
    // wait now fails; kept stays open and is never counted.
    letGo.close();
    EXPECT_FALSE(host::waitForLetGoThreads(0));

    std::atomic<bool> ended{false};
    host::Thread waiter("waiter", [&] { ended = host::waitForLetGoThreads(host::kInfinite); });
    // The 5 ms gives the waiter time to enter its wait; ended must still be false because letGo
    // cannot end before go is set.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(ended);
    go.set();
    EXPECT_EQ(waiter.wait(host::kInfinite), WaitResult::Signalled);
    EXPECT_TRUE(ended);
    EXPECT_EQ(kept.wait(host::kInfinite), WaitResult::Signalled);
    // The clock still reads 0, so no time-out ended any of the waits above; only the threads' ends
    // did.
    EXPECT_EQ(clock.now(), 0u);
}

// The object and the thread itself keep the whole name, while the system name keeps only the first
// 15 characters: "InternalSerialPort(COM1:)" becomes "InternalSerialP", a 15-byte name is
// unchanged and a 16-byte one loses its last character.
TEST(Thread, FullNameKeptSystemNameShortened)
{
    const std::string full = "InternalSerialPort(COM1:)";
    std::string seenName, seenSystem;
    host::ThreadId seenId = 0;
    host::Thread t(full, [&] {
        seenName = host::currentThreadName();
        seenSystem = host::currentThreadSystemName();
        seenId = host::currentThreadId();
    });
    ASSERT_EQ(t.wait(), WaitResult::Signalled);
    EXPECT_EQ(t.name(), full);
    EXPECT_EQ(seenName, full);
    EXPECT_EQ(seenSystem, "InternalSerialP");
    EXPECT_EQ(seenId, t.id());
    // The id seen inside differs from the test thread's, showing the body ran on a thread of its
    // own.
    EXPECT_NE(seenId, host::currentThreadId());

    EXPECT_EQ(host::systemThreadName("SPC"), "SPC");
    EXPECT_EQ(host::systemThreadName("exactly15bytes!"), "exactly15bytes!");
    EXPECT_EQ(host::systemThreadName("VPower::reader+x"), "VPower::reader+");

    std::string named, namedSystem;
    host::Thread plain("x", [&] {
        // Renaming from inside the body also changes what the owning object reports through
        // name().
        host::setCurrentThreadName("WatchdogCheckThread");
        named = host::currentThreadName();
        namedSystem = host::currentThreadSystemName();
    });
    plain.wait();
    EXPECT_EQ(named, "WatchdogCheckThread");
    EXPECT_EQ(namedSystem, "WatchdogCheckTh");
    EXPECT_EQ(plain.name(), "WatchdogCheckThread");
}

TEST(Thread, PrioritiesAreRecordedAndBelowNormalIsNicer)
{
    const int baseNice = niceOf(host::currentThreadId());
    // looked lets the test read the start-up values before it changes anything; go holds the
    // thread until the outside changes have been checked.
    host::Event go(host::EventReset::Manual), looked(host::EventReset::Manual);
    int seenPriority = -1, niceAtFour = 0, niceAfterPseudo = 0, priorityAfterPseudo = -1;
    bool pseudoOk = false;
    host::Thread map("MapRender", [&] {
        seenPriority = host::currentThreadPriority();
        niceAtFour = niceOf(host::currentThreadId());
        looked.set();
        go.wait();
        // The current-thread pseudo handle acts on the caller.
        pseudoOk = host::setThreadPriority(host::currentThreadPseudoHandle(), host::kPriorityIdle);
        priorityAfterPseudo = host::currentThreadPriority();
        niceAfterPseudo = niceOf(host::currentThreadId());
    }, host::kPriorityBelowNormal);
    ASSERT_TRUE(map.started());
    EXPECT_NE(map.handle(), 0u);
    EXPECT_NE(map.handle(), host::kCurrentThreadPseudoHandle);
    looked.wait();

    // Set through the handle from outside while it runs.
    EXPECT_TRUE(host::setThreadPriority(map.handle(), host::kPriorityLowest));
    EXPECT_EQ(map.priority(), host::kPriorityLowest);
    // The nice value is capped at 19, the highest Linux allows.
    EXPECT_GE(niceOf(map.id()), std::min(19, baseNice + host::niceOffsetForPriority(host::kPriorityLowest)));
    // Both 8 and -1 are refused, whether through the handle or the object, and a refusal leaves
    // the recorded priority at Lowest.
    EXPECT_FALSE(host::setThreadPriority(map.handle(), 8));
    EXPECT_FALSE(map.setPriority(-1));
    EXPECT_EQ(map.priority(), host::kPriorityLowest);
    go.set();
    ASSERT_EQ(map.wait(), WaitResult::Signalled);

    EXPECT_EQ(seenPriority, host::kPriorityBelowNormal);
    EXPECT_EQ(niceAtFour, std::min(19, baseNice + host::niceOffsetForPriority(host::kPriorityBelowNormal)));
    EXPECT_GT(niceAtFour, baseNice);
    EXPECT_TRUE(pseudoOk);
    EXPECT_EQ(priorityAfterPseudo, host::kPriorityIdle);
    EXPECT_EQ(niceAfterPseudo, 19);
    EXPECT_EQ(map.priority(), host::kPriorityIdle);
    EXPECT_EQ(host::currentThreadPriority(), host::kPriorityNormal);  // the caller was not touched

    // The handle value is kept so it can be tried again after close.
    const host::ThreadHandle closed = map.handle();
    map.close();
    EXPECT_FALSE(host::setThreadPriority(closed, 2));  // a closed handle is unknown

    host::Thread bad;
    // Starting with a refused priority fails and leaves the object unstarted.
    EXPECT_FALSE(bad.start("bad", [] {}, 8));
    EXPECT_FALSE(bad.started());
}

}  // namespace
