/*
 * A counting semaphore under a std::mutex: wait takes one unit, blocking up to timeoutMs while
 * none are left, and release adds units up to the maximum and wakes waiters.
 */
#include "host/semaphore.h"

#include <algorithm>

namespace host {

// A maximum below 1 becomes 1 and initial is clamped into it: (5, 3) starts at 3, and (-2, 0) at
// 0.
Semaphore::Semaphore(std::int32_t initial, std::int32_t maximum)
    : count_(std::clamp(initial, 0, std::max(maximum, 1))), maximum_(std::max(maximum, 1))
{
}

WaitResult Semaphore::wait(std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_);
    if (count_ == 0) {
        if (timeoutMs == 0) return WaitResult::TimedOut;
        ++waiters_;
        const bool available = waitFor(cv_, lock, timeoutMs, [this] { return count_ > 0; });
        --waiters_;
        if (!available) return WaitResult::TimedOut;
    }
    --count_;
    return WaitResult::Signalled;
}

bool Semaphore::release(std::int32_t count, std::int32_t* previous)
{
    std::lock_guard<std::mutex> lock(m_);
    // At count 2 of maximum 3, a release of 1 passes and a release of 2 is refused.
    if (count < 1 || count > maximum_ - count_) return false;
    if (previous) *previous = count_;
    count_ += count;
    if (waiters_ != 0) {
        // Several units can serve several waiters, so all wake and recheck.
        if (count == 1) cv_.notify_one();
        else cv_.notify_all();
    }
    return true;
}

std::int32_t Semaphore::count() const
{
    std::lock_guard<std::mutex> lock(m_);
    return count_;
}

std::uint32_t Semaphore::waiting() const
{
    std::lock_guard<std::mutex> lock(m_);
    return waiters_;
}
}  // namespace host
