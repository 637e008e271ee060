#pragma once
// Waiting on a synchronisation object or a thread: one result type and one interface, so code
// that waits on "some object" (a mutex, a semaphore, an event, a thread) needs no knowledge of
// which kind it holds. Every time-out is in milliseconds on the layer clock (host/time.h);
// kInfinite waits for ever.

#include "host/time.h"

#include <cstdint>

namespace host {

enum class WaitResult {
    Signalled,  // the object was signalled (a mutex: now owned by the caller)
    TimedOut,   // the time-out passed first
    Abandoned,  // a mutex whose owner ended while holding it: now owned by the caller
    Failed,     // nothing to wait on (a thread object that holds no thread)
};

// True for the results after which the caller holds what it waited for.
constexpr bool acquired(WaitResult r) { return r == WaitResult::Signalled || r == WaitResult::Abandoned; }

class Waitable {
public:
    virtual ~Waitable() = default;
    virtual WaitResult wait(std::uint32_t timeoutMs = kInfinite) = 0;
};

}  // namespace host
