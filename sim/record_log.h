#pragma once
// The decoded records of a simulated receiver, for tests and the sim tool: appended by the
// receiver's thread, copied whole by any other thread, with a wait for a condition and an optional
// listener called (on the receiver's thread) for every record.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace sim {

template <class Record>
class RecordLog {
public:
    void add(const Record& record)
    {
        std::function<void(const Record&)> listener;
        {
            std::lock_guard lock(mutex_);
            records_.push_back(record);
            listener = listener_;
        }
        changed_.notify_all();
        if (listener) listener(record);
    }
    std::vector<Record> records() const
    {
        std::lock_guard lock(mutex_);
        return records_;
    }
    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return records_.size();
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        records_.clear();
    }
    // Waits (real time) until pred holds for the records; false on time-out.
    bool waitUntil(const std::function<bool(const std::vector<Record>&)>& pred, std::uint32_t timeoutMs) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(records_); });
    }
    void setListener(std::function<void(const Record&)> listener)
    {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Record> records_;
    std::function<void(const Record&)> listener_;
};

}  // namespace sim
