#include "host/held_locks.h"

#include "held_lock_log.h"
#include "host/mutex.h"

#include <algorithm>
#include <vector>

namespace host {

// Gives back one take without going through the log again.
void releaseLoggedTake(Mutex& m, bool abandoned);

namespace {

struct Log {
    std::vector<Mutex*> takes;
    ~Log() { releaseDownTo(0, true); }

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

LockMark heldLockMark() { return tLog.takes.size(); }

std::size_t releaseLocksSince(LockMark mark) { return tLog.releaseDownTo(mark, false); }

std::size_t heldLockCount() { return tLog.takes.size(); }

namespace detail {

void noteTaken(Mutex* m) { tLog.takes.push_back(m); }

void noteReleased(Mutex* m)
{
    auto& t = tLog.takes;
    const auto it = std::find(t.rbegin(), t.rend(), m);
    if (it != t.rend()) t.erase(std::next(it).base());
}

void forgetMutex(Mutex* m)
{
    auto& t = tLog.takes;
    t.erase(std::remove(t.begin(), t.end(), m), t.end());
}

void abandonHeldLocks() { tLog.releaseDownTo(0, true); }

}  // namespace detail
}  // namespace host
