/*
 * A recursive mutex that records which thread owns it, built on a std::mutex and a condition
 * variable. takeLocked decides ownership under m_. wait then does the bookkeeping outside m_: each
 * successful take is noted in the calling thread's held-lock log and pushed as a guard clean-up,
 * and release undoes both. When releaseTake gives a mutex back as abandoned, that is reported only
 * to the next thread that takes it.
 */
#include "host/mutex.h"

#include "held_lock_log.h"
#include "host/guard.h"
#include "host/thread.h"

namespace host {

// A take made inside a guarded region is registered with the guard, so that a fault that cuts
// the body short gives it back (newest first, with the guard's other clean-ups).
struct HeldLockAccess {
    // Gives back one take and drops the newest log entry for this mutex, without calling
    // guardCleanupPop as release does.
    static void releaseFromGuard(void* mutex)
    {
        auto* m = static_cast<Mutex*>(mutex);
        m->releaseTake(false);
        detail::noteReleased(m);
    }
};

Mutex::Mutex(bool initiallyOwned)
{
    // On a new mutex a zero-timeout take by the constructing thread succeeds, and it is logged
    // like any other take.
    if (initiallyOwned) wait(0);
}

Mutex::~Mutex()
{
    // A mutex destroyed by its owner while held leaves the owner's log.
    std::uint32_t held = 0;
    {
        std::lock_guard<std::mutex> lock(m_);
        // held counts recursive takes, so a mutex taken three times pops three guard clean-ups.
        if (owner_ != 0 && owner_ == currentThreadId()) held = depth_;
    }
    if (held == 0) return;
    detail::forgetMutex(this);
    for (std::uint32_t i = 0; i < held; ++i) guardCleanupPop(this);
}

WaitResult Mutex::takeLocked(std::unique_lock<std::mutex>& lock, std::uint32_t timeoutMs)
{
    const ThreadId me = currentThreadId();
    // The owner taking again only deepens the count; depth 3 needs three releases.
    if (owner_ == me) {
        ++depth_;
        return WaitResult::Signalled;
    }
    if (owner_ != 0) {
        // A zero timeout is a poll: a mutex held by another thread fails at once.
        if (timeoutMs == 0) return WaitResult::TimedOut;
        ++waiters_;
        const bool free = waitFor(cv_, lock, timeoutMs, [this] { return owner_ == 0; });
        --waiters_;
        if (!free) return WaitResult::TimedOut;
    }
    owner_ = me;
    depth_ = 1;
    // Read and cleared together, so only the first taker after an abandonment sees Abandoned.
    const bool abandoned = abandoned_;
    abandoned_ = false;
    return abandoned ? WaitResult::Abandoned : WaitResult::Signalled;
}

WaitResult Mutex::wait(std::uint32_t timeoutMs)
{
    WaitResult r;
    {
        std::unique_lock<std::mutex> lock(m_);
        r = takeLocked(lock, timeoutMs);
    }
    // Logging happens after m_ is dropped and only for a successful take, keeping one log entry
    // and one guard clean-up per depth level.
    if (acquired(r)) {
        detail::noteTaken(this);
        guardCleanupPush(&HeldLockAccess::releaseFromGuard, this);
    }
    return r;
}

bool Mutex::tryLock() { return acquired(wait(0)); }

bool Mutex::release()
{
    {
        std::lock_guard<std::mutex> lock(m_);
        if (owner_ == 0 || owner_ != currentThreadId()) return false;
        if (--depth_ == 0) {
            owner_ = 0;
            // Only the final release frees the mutex, so one waiter is enough to wake.
            if (waiters_ != 0) cv_.notify_one();
        }
    }
    detail::noteReleased(this);
    guardCleanupPop(this);
    return true;
}

void Mutex::releaseTake(bool abandoned)
{
    std::lock_guard<std::mutex> lock(m_);
    // A non-owner's call changes nothing; the log and guard are left to the caller.
    if (owner_ == 0 || owner_ != currentThreadId()) return;
    if (--depth_ == 0) {
        owner_ = 0;
        abandoned_ = abandoned;
        if (waiters_ != 0) cv_.notify_one();
    }
}

void releaseLoggedTake(Mutex& m, bool abandoned)
{
    m.releaseTake(abandoned);
    guardCleanupPop(&m);
}

bool Mutex::ownedByCurrentThread() const
{
    std::lock_guard<std::mutex> lock(m_);
    return owner_ != 0 && owner_ == currentThreadId();
}

std::uint32_t Mutex::waiting() const
{
    std::lock_guard<std::mutex> lock(m_);
    return waiters_;
}
}  // namespace host
