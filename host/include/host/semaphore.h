#pragma once
// A counting semaphore with a maximum count. A wait takes one unit; a release adds units and
// fails, changing nothing, when the count would pass the maximum. With maximum 1 it is a flag:
// signals that arrive while it is already set collapse into one.

#include "host/wait.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace host {

class Semaphore final : public Waitable {
public:
    // maximum below 1 counts as 1; initial is clamped to 0..maximum.
    Semaphore(std::int32_t initial, std::int32_t maximum);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Takes one unit, waiting up to timeoutMs: Signalled or TimedOut.
    WaitResult wait(std::uint32_t timeoutMs = kInfinite) override;
    // Adds count units (count >= 1). False, with the count unchanged, when count is below 1 or
    // the result would pass the maximum. previous (optional) receives the count before a
    // successful release.
    bool release(std::int32_t count = 1, std::int32_t* previous = nullptr);

    std::int32_t count() const;
    std::int32_t maximum() const { return maximum_; }
    // Threads waiting now (for tests that must know a waiter has arrived).
    std::uint32_t waiting() const;

private:
    mutable std::mutex m_;
    std::condition_variable_any cv_;
    std::int32_t count_;
    const std::int32_t maximum_;
    std::uint32_t waiters_ = 0;
};

}  // namespace host
