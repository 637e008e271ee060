#pragma once
// A recursive mutex owned by a thread, with timed wait and try-lock.
//
// The owner may take it again; each take needs its own release. A release by a thread that does
// not own it fails and changes nothing. When the owning thread ends while holding it, the next
// taker gets WaitResult::Abandoned and owns it.
//
// A take made inside a guarded region (host/guard.h) is registered with the guard: when a fault
// cuts the body short, the guard's clean-ups give it back. Every take is also logged for the
// taking thread until released (host/held_locks.h).
//
// It also meets the standard Lockable requirements (lock, try_lock, unlock), so std::lock_guard
// and std::unique_lock work with it.

#include "host/wait.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace host {

class Mutex final : public Waitable {
public:
    Mutex() = default;
    // A mutex the creating thread owns from the start (once).
    explicit Mutex(bool initiallyOwned);
    ~Mutex() override;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Takes the mutex, waiting up to timeoutMs: Signalled, Abandoned (taken) or TimedOut.
    WaitResult wait(std::uint32_t timeoutMs = kInfinite) override;
    // Takes it only when that needs no waiting.
    bool tryLock();
    // Gives back one take. False, with nothing changed, when the caller does not own it.
    bool release();
    bool ownedByCurrentThread() const;
    // Threads waiting to take it now (for tests that must know a waiter has arrived).
    std::uint32_t waiting() const;

    // Standard Lockable.
    void lock() { wait(kInfinite); }
    bool try_lock() { return tryLock(); }
    void unlock() { release(); }

private:
    friend struct HeldLockAccess;
    friend void releaseLoggedTake(Mutex& m, bool abandoned);
    WaitResult takeLocked(std::unique_lock<std::mutex>& lock, std::uint32_t timeoutMs);
    void releaseTake(bool abandoned);  // one take of the caller; used by the ownership log

    mutable std::mutex m_;
    std::condition_variable_any cv_;
    std::uint32_t owner_ = 0;   // thread id of the owner, 0 when free
    std::uint32_t depth_ = 0;   // takes not yet released
    std::uint32_t waiters_ = 0;
    bool abandoned_ = false;
};

}  // namespace host
