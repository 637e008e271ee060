/*
 * Holds one replaceable hook that is told of folder syncs, moves and replaces. A mutex guards the
 * hook itself, and an atomic flag lets callers skip the call entirely when no hook is set.
 */
#include "host/sync_record.h"

#include <atomic>
#include <mutex>

namespace host {
namespace {

std::mutex& hookMutex()
{
    static std::mutex m;
    return m;
}
SyncRecordHook& hookSlot()
{
    static SyncRecordHook hook;
    return hook;
}
std::atomic<bool> gActive{false};

}  // namespace

SyncRecordHook setSyncRecordHookForTest(SyncRecordHook hook)
{
    std::lock_guard lock(hookMutex());
    SyncRecordHook previous = std::move(hookSlot());
    hookSlot() = std::move(hook);
    // The flag follows whether the new hook is empty.
    gActive.store(static_cast<bool>(hookSlot()), std::memory_order_release);
    return previous;
}

namespace sync_record_detail {

bool active() { return gActive.load(std::memory_order_acquire); }

void note(SyncCall call, const std::string& path, const std::string& to)
{
    SyncRecordHook hook;
    {
        std::lock_guard lock(hookMutex());
        // The hook is copied under the lock and called without it, so replacing it meanwhile does
        // not affect this call.
        hook = hookSlot();
    }
    if (hook) hook(call, path, to);
}

}  // namespace sync_record_detail
}  // namespace host
