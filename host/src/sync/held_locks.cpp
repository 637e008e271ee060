#include "host/held_locks.h"

#include "held_lock_log.h"
#include "host/mutex.h"

#include <algorithm>
#include <vector>

namespace host {

// Gives back one take without going through the log again.
void releaseLoggedTake(Mutex& m, bool abandoned);

namespace {

// Set once the thread's log is gone. Thread-local objects destroyed after it (constructed before
// it), and on the main thread the static destructors that run after the thread-local ones, may
// still take and release mutexes: those takes are no longer logged. A plain flag stays readable
// until the thread is gone, unlike the log's vector.
thread_local bool tLogEnded = false;

struct Log {
    std::vector<Mutex*> takes;
    ~Log()
    {
        releaseDownTo(0, true);
        tLogEnded = true;
    }

    std::size_t releaseDownTo(std::size_t mark, bool abandoned)
    {
        std::size_t released = 0;
        while (takes.size() > mark) {
            Mutex* m = takes.back();
            takes.pop_back();
            releaseLoggedTake(*m, abandoned);
            ++released;
        }
        return released;
    }
};

thread_local Log tLog;

}  // namespace

LockMark heldLockMark() { return tLogEnded ? 0 : tLog.takes.size(); }

std::size_t releaseLocksSince(LockMark mark) { return tLogEnded ? 0 : tLog.releaseDownTo(mark, false); }

std::size_t heldLockCount() { return tLogEnded ? 0 : tLog.takes.size(); }

namespace detail {

void noteTaken(Mutex* m)
{
    if (!tLogEnded) tLog.takes.push_back(m);
}

void noteReleased(Mutex* m)
{
    if (tLogEnded) return;
    auto& t = tLog.takes;
    const auto it = std::find(t.rbegin(), t.rend(), m);
    if (it != t.rend()) t.erase(std::next(it).base());
}

void forgetMutex(Mutex* m)
{
    if (tLogEnded) return;
    auto& t = tLog.takes;
    t.erase(std::remove(t.begin(), t.end(), m), t.end());
}

void abandonHeldLocks()
{
    if (!tLogEnded) tLog.releaseDownTo(0, true);
}

}  // namespace detail
}  // namespace host
