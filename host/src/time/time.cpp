/*
 * Keeps the program's millisecond tick and its wall-clock time. tick() returns steady-clock
 * milliseconds since static initialisation plus a settable base. After clock::useManual it instead
 * returns a value that moves only through clock::advance, and sleep and sleepUntil then poll that
 * value. Every mode switch or advance increments a generation counter that
 * detail::manualGeneration reads. Wall-clock time is the host system clock plus an offset set by
 * setSystemTime, converted to and from calendar fields by day-count arithmetic on years that start
 * in March.
 */
#include "host/time.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace host {
namespace {

using Steady = std::chrono::steady_clock;

// Captured once during static initialisation; realTick and setRealStart both measure elapsed time
// from it.
const Steady::time_point gStart = Steady::now();
// The tick value that corresponds to gStart. setRealStart moves it so the real clock can be made
// to read any chosen value.
std::atomic<Tick> gRealStart{kDefaultTickStart};
std::atomic<bool> gManual{false};
// Read by tick() only while gManual is set. useManual stores it before raising the flag.
std::atomic<Tick> gManualNow{kDefaultTickStart};
// Incremented by useManual, useReal and advance, so a reader can tell that the manual clock
// changed since it last looked.
std::atomic<std::uint64_t> gGeneration{0};
// Milliseconds added to the host wall clock by systemTime; it stays 0 until setSystemTime
// succeeds.
std::atomic<std::int64_t> gSystemOffsetMs{0};

Tick realTick()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - gStart).count();
    return static_cast<Tick>(gRealStart.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(ms));
}

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as months 11 and 12 of the previous year, so the leap day falls
    // at the end of the shifted year.
    y -= m <= 2;
    // Floor division for negative years: y = -1 gives era -1 rather than 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days before the month in the March-based year plus the day: for 1970-01-01 (shifted to 1969,
    // month 10 of the shifted year), (153*10+2)/5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. Worked through for 1970-01-01: era 4,
    // yoe 369, doe 135080, and 4*146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d)
{
    // Moves day 0 to 0000-03-01 so the era and year-of-era steps mirror daysFromCivil.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // A month of 1 or 2 belongs to the next calendar year, which undoes the shift in
    // daysFromCivil.
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12, because kDays is indexed by m - 1.
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

Tick tick()
{
    // The acquire load pairs with useManual's release store, so a thread that sees manual mode
    // also sees its start value.
    if (gManual.load(std::memory_order_acquire)) return gManualNow.load(std::memory_order_acquire);
    return realTick();
}

void sleep(std::uint32_t ms)
{
    // In real mode a zero wait only yields the thread; any other wait is a single host sleep.
    if (!clock::isManual()) {
        if (ms == 0) std::this_thread::yield();
        else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // In manual mode the wait polls every millisecond. It ends once advance() has moved the manual
    // clock by ms, or once useReal switches back to real time.
    const Tick start = tick();
    while (clock::isManual() && ageMs(tick(), start) < ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void sleepUntil(Tick deadline)
{
    if (!clock::isManual()) {
        const Tick now = tick();
        // The remaining time is slept in one call; a deadline that isAhead does not report is
        // returned at once.
        if (isAhead(now, deadline)) std::this_thread::sleep_for(std::chrono::milliseconds(deadline - now));
        return;
    }
    while (clock::isManual() && isAhead(tick(), deadline)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace clock {
void useManual(Tick start)
{
    // The start value is stored before the flag, so tick() never returns a stale manual value
    // right after the switch.
    gManualNow.store(start, std::memory_order_release);
    gManual.store(true, std::memory_order_release);
    gGeneration.fetch_add(1);
}
void useReal()
{
    gManual.store(false, std::memory_order_release);
    gGeneration.fetch_add(1);
}
bool isManual() { return gManual.load(std::memory_order_acquire); }
void advance(std::uint32_t ms)
{
    // The counter is added to atomically, so advances from several threads all count.
    gManualNow.fetch_add(ms, std::memory_order_acq_rel);
    gGeneration.fetch_add(1);
}
void setRealStart(Tick start)
{
    // Keep the real clock continuous from the chosen value: tick() == start now.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - gStart).count();
    // Subtracting the elapsed time makes realTick() equal start at this moment and keeps counting
    // up from it.
    gRealStart.store(static_cast<Tick>(start - static_cast<std::uint64_t>(ms)), std::memory_order_relaxed);
}
}  // namespace clock

namespace detail {
std::uint64_t manualGeneration() { return gGeneration.load(); }
}

std::int64_t toEpochMs(const SystemTime& t)
{
    const std::int64_t days = daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
    // No range check here: a field beyond its usual range simply carries over, so minute 60 equals
    // the next hour.
    return ((days * 24 + t.hour) * 60 + t.minute) * 60000LL + t.second * 1000LL + t.milliseconds;
}

SystemTime fromEpochMs(std::int64_t ms)
{
    // C++ division truncates toward zero, so a negative remainder is moved into the previous day:
    // ms = -1 gives day -1 and rest 86399999, that is 1969-12-31 23:59:59.999.
    std::int64_t days = ms / 86400000LL;
    std::int64_t rest = ms % 86400000LL;
    if (rest < 0) {
        rest += 86400000LL;
        --days;
    }
    SystemTime t;
    civilFromDays(days, t.year, t.month, t.day);
    // days % 7 can be -6..0 for dates before 1970, and adding 11 keeps the result non-negative.
    // Day 0 gives 4 and day -1 gives 3, with 0 as Sunday.
    t.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday (4)
    t.hour = static_cast<int>(rest / 3600000LL);
    t.minute = static_cast<int>(rest / 60000LL % 60);
    t.second = static_cast<int>(rest / 1000 % 60);
    t.milliseconds = static_cast<int>(rest % 1000);
    return t;
}

SystemTime systemTime()
{
    const auto hostMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The host clock keeps running and only the offset is added, so the reported time advances at
    // the host's rate.
    return fromEpochMs(hostMs + gSystemOffsetMs.load(std::memory_order_relaxed));
}

bool setSystemTime(const SystemTime& t)
{
    // month is checked before daysInMonth is reached, so the short-circuit keeps its table index
    // in range.
    if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > daysInMonth(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
        t.second < 0 || t.second > 59 || t.milliseconds < 0 || t.milliseconds > 999)
        return false;
    const auto hostMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The host clock itself is not changed. The offset makes later systemTime calls read t now and
    // run on from there.
    gSystemOffsetMs.store(toEpochMs(t) - hostMs, std::memory_order_relaxed);
    return true;
}

}  // namespace host
