// test-label: threads
#include "host/guard.h"
#include "host/held_locks.h"
#include "host/mutex.h"
#include "host/thread.h"

#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using host::WaitResult;

// Runs f on another thread and waits for it.
template <class F>
void onOtherThread(F f)
{
    host::Thread t("other", f);
    ASSERT_TRUE(t.started());
    ASSERT_EQ(t.wait(), WaitResult::Signalled);
}

TEST(Mutex, RecursiveTakesNeedAsManyReleases)
{
    host::Mutex m;
    ASSERT_EQ(m.wait(), WaitResult::Signalled);
    ASSERT_TRUE(m.tryLock());
    {
        std::lock_guard<host::Mutex> again(m);
        EXPECT_EQ(host::heldLockCount(), 3u);
    }
    EXPECT_TRUE(m.release());
    bool otherGotIt = true;
    onOtherThread([&] { otherGotIt = m.tryLock(); });
    EXPECT_FALSE(otherGotIt);  // still held once
    EXPECT_TRUE(m.release());
    EXPECT_FALSE(m.release());  // no longer the owner
    EXPECT_EQ(host::heldLockCount(), 0u);
    onOtherThread([&] {
        otherGotIt = m.tryLock();
        m.release();
    });
    EXPECT_TRUE(otherGotIt);
}

TEST(Mutex, ReleaseByNonOwnerFailsAndChangesNothing)
{
    host::Mutex m(true);  // owned by this thread
    bool released = true, stillHeld = false;
    onOtherThread([&] {
        released = m.release();
        stillHeld = !m.tryLock();
    });
    EXPECT_FALSE(released);
    EXPECT_TRUE(stillHeld);
    EXPECT_TRUE(m.ownedByCurrentThread());
    EXPECT_TRUE(m.release());
}

TEST(Mutex, TimedWaitTimesOutOnTheLayerClockAndWakesOnRelease)
{
    host::ManualClock clock;
    host::Mutex m;
    m.lock();
    std::atomic<WaitResult> timed{};
    WaitResult untimed{};
    host::Thread waiter("waiter", [&] {
        timed = m.wait(100);
        untimed = m.wait(host::kInfinite);
        m.release();
    });
    synctest::until([&] { return m.waiting() == 1; });
    clock.advance(99);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(m.waiting(), 1u);  // 99 ms on the layer clock is not enough
    clock.advance(1);
    synctest::until([&] { return timed == WaitResult::TimedOut && m.waiting() == 1; });
    m.unlock();
    EXPECT_EQ(waiter.wait(), WaitResult::Signalled);
    EXPECT_EQ(timed, WaitResult::TimedOut);
    EXPECT_EQ(untimed, WaitResult::Signalled);
}

TEST(Mutex, OwnerEndingWhileHoldingAbandonsIt)
{
    host::Mutex m;
    onOtherThread([&] {
        m.lock();
        m.lock();
    });
    EXPECT_EQ(m.wait(0), WaitResult::Abandoned);  // taken, with the warning
    EXPECT_TRUE(m.release());
    EXPECT_EQ(m.wait(0), WaitResult::Signalled);
    m.unlock();
}

TEST(HeldLocks, ReleaseSinceMarkGivesBackOnlyLaterTakes)
{
    host::Mutex before, inner, innermost;
    before.lock();
    const host::LockMark mark = host::heldLockMark();
    inner.lock();
    innermost.lock();
    inner.lock();
    EXPECT_EQ(host::releaseLocksSince(mark), 3u);
    EXPECT_EQ(host::heldLockCount(), 1u);
    EXPECT_TRUE(before.ownedByCurrentThread());
    bool innerFree = false, innermostFree = false;
    onOtherThread([&] {
        innerFree = inner.tryLock();
        innermostFree = innermost.tryLock();
        inner.unlock();
        innermost.unlock();
    });
    EXPECT_TRUE(innerFree);
    EXPECT_TRUE(innermostFree);
    EXPECT_EQ(host::releaseLocksSince(mark), 0u);
    before.unlock();
}

// A thread-local object made before the thread's first take is destroyed after the thread's log
// of takes (as the main thread's static objects are at exit): its destructor may still take and
// release a mutex.
TEST(HeldLocks, TakesAfterTheThreadsLogWasDestroyed)
{
    struct LateLocker {
        host::Mutex* m;
        std::atomic<int>* takes;
        ~LateLocker()
        {
            if (m->wait(0) == WaitResult::Signalled) {
                takes->fetch_add(1);
                m->release();
            }
        }
    };
    host::Mutex shared;
    std::atomic<int> lateTakes{0};
    // A plain thread: nothing takes a mutex on it before `late` is made.
    std::thread plain([&] {
        thread_local LateLocker late{&shared, &lateTakes};
        (void)late;
        host::Mutex first;  // the thread's first take: its log comes into being after `late`
        first.lock();
        first.unlock();
    });
    plain.join();
    EXPECT_EQ(lateTakes.load(), 1);
    EXPECT_EQ(shared.wait(0), WaitResult::Signalled) << "released again, not abandoned";
    shared.unlock();
}

}  // namespace

namespace {

// Writes to an unmapped address the compiler cannot see.
volatile std::uintptr_t gUnmapped = 16;
void fault() { *reinterpret_cast<volatile int*>(gUnmapped) = 1; }

TEST(Mutex, FaultInGuardReleasesTakesMadeInsideOnly)
{
    host::Mutex outer, inner;
    outer.lock();
    bool handled = false;
    const bool normal = host::guarded(
        [&] {
            outer.lock();  // again, inside
            inner.lock();
            inner.lock();
            fault();
            inner.unlock();  // skipped
        },
        [&](const host::FaultRecord&) { handled = true; });
    EXPECT_FALSE(normal);
    EXPECT_TRUE(handled);
    EXPECT_EQ(host::heldLockCount(), 1u);
    EXPECT_TRUE(outer.ownedByCurrentThread());
    EXPECT_FALSE(inner.ownedByCurrentThread());
    bool innerFree = false, outerFree = true;
    onOtherThread([&] {
        innerFree = inner.tryLock();
        outerFree = outer.tryLock();
        inner.unlock();
    });
    EXPECT_TRUE(innerFree);
    EXPECT_FALSE(outerFree);
    EXPECT_TRUE(outer.release());
    EXPECT_FALSE(outer.release());

    // Released normally inside the guard: nothing left for a later fault to give back twice.
    host::guarded([&] {
        std::lock_guard<host::Mutex> l(inner);
    }, [](const host::FaultRecord&) {});
    inner.lock();
    host::guarded([&] { fault(); }, [](const host::FaultRecord&) {});
    EXPECT_TRUE(inner.ownedByCurrentThread());
    inner.unlock();
}

}  // namespace
