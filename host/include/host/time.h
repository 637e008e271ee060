#pragma once
// Time: the 32-bit millisecond tick, sleeping and timed waits, and the system (UTC) time.
//
// The tick wraps like the unit's: use unsigned differences (ageMs) and the freshness helpers,
// never comparisons of raw ticks. Tests can switch the whole layer to a manual clock; every
// wait and sleep in the layer then follows it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace host {

using Tick = std::uint32_t;

// Wait for ever (as a time-out argument).
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// Where the tick stands when the layer starts, unless the tick start option says otherwise. The
// unit's tick counts from boot and the program starts well after it, so the tick is never 0 in
// its first moments: code that takes a stamp of 0 for "never" relies on that.
inline constexpr Tick kDefaultTickStart = 60000;

// Milliseconds since the layer started, plus the tick start (kDefaultTickStart unless the option
// sets it); wraps at 2^32.
Tick tick();

// Milliseconds from stamp to now, wrap-safe.
constexpr std::uint32_t ageMs(Tick now, Tick stamp) { return now - stamp; }

// True when the stamp lies ahead of now (within half the tick range).
constexpr bool isAhead(Tick now, Tick stamp) { return static_cast<std::int32_t>(stamp - now) > 0; }

// A stamp counts as within maxAge when now - stamp is below maxAge, or when it lies ahead of now
// (a stamp from the future counts as fresh).
constexpr bool isWithin(Tick now, Tick stamp, std::uint32_t maxAge)
{
    return isAhead(now, stamp) || ageMs(now, stamp) < maxAge;
}
// The opposite: at least maxAge old and not ahead of now.
constexpr bool isOlderThan(Tick now, Tick stamp, std::uint32_t maxAge) { return !isWithin(now, stamp, maxAge); }

// Sleeps for ms on the layer clock (0 yields).
void sleep(std::uint32_t ms);
// Sleeps until the layer clock reaches `deadline` (at once when it has): a sleep in slices towards
// a fixed time ends there however late each slice began.
void sleepUntil(Tick deadline);

// The clock of the whole layer: real (default) or manual for tests.
namespace clock {
// Switches to a manual clock that stands at `start` until advanced.
void useManual(Tick start = kDefaultTickStart);
// Back to the real clock (continuing from the real count).
void useReal();
bool isManual();
// Moves the manual clock forward; waiters and sleepers whose time has come wake up.
void advance(std::uint32_t ms);
// Sets the tick value the real clock starts from (host option --host-tick-start).
void setRealStart(Tick start);
}  // namespace clock

// RAII: the manual clock for the life of the object; it starts where the real one does unless
// the test says otherwise.
class ManualClock {
public:
    explicit ManualClock(Tick start = kDefaultTickStart) { clock::useManual(start); }
    ~ManualClock() { clock::useReal(); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    void advance(std::uint32_t ms) { clock::advance(ms); }
    Tick now() const { return tick(); }
};

namespace detail {
// Generation counter bumped by every manual advance; timed waits poll it.
std::uint64_t manualGeneration();
}

// Waits on cv (with lock held) until pred() is true or timeoutMs passes on the layer clock.
// Returns pred(). kInfinite waits for ever. Under the manual clock the wait re-checks the
// clock in short real-time slices, so a test that advances the clock wakes it.
template <class Lock, class Pred>
bool waitFor(std::condition_variable_any& cv, Lock& lock, std::uint32_t timeoutMs, Pred pred)
{
    if (pred()) return true;
    if (timeoutMs == kInfinite) {
        cv.wait(lock, pred);
        return true;
    }
    const Tick start = tick();
    for (;;) {
        if (pred()) return true;
        const std::uint32_t elapsed = ageMs(tick(), start);
        if (elapsed >= timeoutMs) return pred();
        if (clock::isManual()) {
            cv.wait_for(lock, std::chrono::milliseconds(1));
        } else {
            cv.wait_for(lock, std::chrono::milliseconds(timeoutMs - elapsed));
        }
    }
}

// Broken-down UTC time, as the unit's system time record.
struct SystemTime {
    int year = 1970;
    int month = 1;       // 1..12
    int dayOfWeek = 4;   // 0 = Sunday
    int day = 1;         // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

// The unit's clock: host UTC plus an offset the layer keeps. Setting it never changes the host clock.
SystemTime systemTime();
// Returns false (and changes nothing) for a record that is not a valid date and time.
bool setSystemTime(const SystemTime& t);
// Milliseconds since 1970-01-01 of a record (no validation) and back.
std::int64_t toEpochMs(const SystemTime& t);
SystemTime fromEpochMs(std::int64_t ms);

}  // namespace host
