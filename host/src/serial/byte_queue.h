#pragma once
// A bounded byte queue with timed waits on the layer clock: one direction of an in-process line.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace host::detail {

class ByteQueue {
public:
    explicit ByteQueue(std::size_t capacity) : capacity_(capacity) {}

    // Takes what fits without waiting; returns the number taken.
    std::size_t put(std::span<const std::uint8_t> bytes);
    // Takes all bytes, waiting for room up to timeoutMs in total. Returns the number taken.
    std::size_t putAll(std::span<const std::uint8_t> bytes, std::uint64_t timeoutMs);
    // Returns at once with what is there; when empty waits up to waitMs for the first byte.
    // Returns 0 at once when stopped and empty.
    std::size_t take(std::span<std::uint8_t> out, std::uint32_t waitMs);
    void clear();
    // Ends a take that waits for its first byte at once (it returns what is there, possibly
    // nothing); when none waits, the next take does not wait.
    void wakeTaker();
    // Wakes every waiter; later waits return at once.
    void stop();
    bool stopped() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable_any cv_;
    std::deque<std::uint8_t> bytes_;
    std::size_t capacity_;
    bool stopped_ = false;
    bool wakeTaker_ = false;
};

}  // namespace host::detail
