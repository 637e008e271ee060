/*
 * Implements the bounded byte queue as a deque guarded by one mutex, with one condition variable
 * shared by writers waiting for room and readers waiting for data. Every change that matters to
 * either side therefore notifies all waiters. stop and wakeTaker set flags that the wait
 * predicates check, which is how blocked calls end early.
 */
#include "byte_queue.h"

#include "host/time.h"

#include <algorithm>

namespace host::detail {

std::size_t ByteQueue::put(std::span<const std::uint8_t> bytes)
{
    std::size_t n = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the free room is taken; e.g. with capacity 65536 and 65000 bytes queued, a put of
        // 1000 bytes stores 536 and returns 536.
        n = std::min(bytes.size(), capacity_ - bytes_.size());
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (n) cv_.notify_all();
    return n;
}

std::size_t ByteQueue::putAll(std::span<const std::uint8_t> bytes, std::uint64_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const Tick start = tick();
    std::size_t done = 0;
    // A stop ends the loop with a partial count; bytes already stored stay queued.
    while (done < bytes.size() && !stopped_) {
        const std::size_t n = std::min(bytes.size() - done, capacity_ - bytes_.size());
        if (n) {
            bytes_.insert(bytes_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(done),
                          bytes.begin() + static_cast<std::ptrdiff_t>(done + n));
            done += n;
            cv_.notify_all();
            continue;
        }
        const std::uint64_t elapsed = ageMs(tick(), start);
        if (elapsed >= timeoutMs) break;
        const std::uint64_t left = timeoutMs - elapsed;
        // A remaining time at or above kInfinite is clamped below it, so a long finite time-out is
        // never passed on as an endless wait.
        const std::uint32_t wait = left >= kInfinite ? kInfinite - 1 : static_cast<std::uint32_t>(left);
        waitFor(cv_, lock, wait, [&] { return stopped_ || bytes_.size() < capacity_; });
    }
    return done;
}

std::size_t ByteQueue::take(std::span<std::uint8_t> out, std::uint32_t waitMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (bytes_.empty() && waitMs > 0 && !out.empty())
        waitFor(cv_, lock, waitMs, [&] { return stopped_ || wakeTaker_ || !bytes_.empty(); });
    // Cleared on every take, so one wakeTaker ends at most one wait, and a wake sent while nobody
    // waits makes only the next take return at once.
    wakeTaker_ = false;
    const std::size_t n = std::min(out.size(), bytes_.size());
    std::copy_n(bytes_.begin(), n, out.begin());
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
    lock.unlock();
    if (n) cv_.notify_all();  // room for a writer waiting in putAll
    return n;
}

void ByteQueue::clear()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Notify so that a writer blocked in putAll sees the freed room.
        bytes_.clear();
    }
    cv_.notify_all();
}

void ByteQueue::wakeTaker()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wakeTaker_ = true;
    }
    cv_.notify_all();
}

void ByteQueue::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    cv_.notify_all();
}

bool ByteQueue::stopped() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

}  // namespace host::detail
