#pragma once
// A serial port the test feeds from its own thread while a reader thread reads it: each read hands
// out the front piece fed (at most the maximum asked; the rest stays for the next read), or nothing
// after a millisecond when nothing is queued, as a port's time-out would. Otherwise the silent
// counting port: takes every write, counts the starts and stops.

#include "support/counting_port.h"

#include "host/time.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class FeedPort : public CountingPort {
public:
    void feed(std::string_view bytes)
    {
        if (bytes.empty()) return;
        std::lock_guard lock(mutex_);
        queue_.emplace_back(bytes);
    }
    void feed(const std::vector<std::uint8_t>& bytes)
    {
        feed(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // Whether every piece fed was read.
    bool drained() const
    {
        std::lock_guard lock(mutex_);
        return queue_.empty();
    }

    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override
    {
        count = 0;
        while (hold.load()) host::sleep(1);
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty()) {
                std::string& front = queue_.front();
                count = static_cast<std::uint32_t>(std::min<std::size_t>(maximum, front.size()));
                std::copy_n(front.begin(), count, buffer);
                front.erase(0, count);
                if (front.empty()) queue_.pop_front();
            }
        }
        if (count == 0) host::sleep(1);
        return true;
    }

    // While set, a read waits without returning: a bound reader that never gets to its silence work.
    std::atomic<bool> hold{false};

private:
    mutable std::mutex mutex_;
    std::deque<std::string> queue_;
};
