/*
 * Keeps the unit's UTC time as an anchor seconds value plus the ticks elapsed since its anchor
 * tick. Sources call offerTime or offerSeconds, which take the mutex and seed the clock from the
 * system time on first use. Both then call arbitrate, which may move the anchor. arbitrate also
 * records the latest GPS-class and weather offers for gpsSourceTime and weatherSourceTime. Every
 * public method takes the same mutex, and startLocked, setTimeLocked and arbitrate expect it held.
 */
#include "base/clock/utc_clock.h"

#include "base/clock/calendar_time.h"
#include "base/clock/clock_settings.h"
#include "base/demo_mode.h"

#include <cstdlib>
#include <mutex>

UtcClock gUtcClock;

namespace {

CalendarTime toCalendar(const host::SystemTime& t)
{
    CalendarTime c;
    c.yearsSince1900 = t.year - 1900;
    c.month = t.month - 1;
    c.dayOfMonth = t.day;
    c.hours = t.hour;
    c.minutes = t.minute;
    c.seconds = t.second;
    return c;
}

// With withDayOfWeek false the day of week is 0; arbitrate passes false when it sets the system
// time.
host::SystemTime toSystemTime(std::uint32_t seconds, bool withDayOfWeek)
{
    CalendarTime c;
    secondsToCalendar(seconds, c);
    host::SystemTime t;
    t.year = c.yearsSince1900 + 1900;
    t.month = c.month + 1;
    t.dayOfWeek = withDayOfWeek ? c.dayOfWeek : 0;
    t.day = c.dayOfMonth;
    t.hour = c.hours;
    t.minute = c.minutes;
    t.second = c.seconds;
    t.milliseconds = 0;
    return t;
}

bool isGpsClass(unsigned q) { return q == 0 || q == 1 || q == 4 || q == 5; }
constexpr unsigned kWeatherQuality = 2;

}  // namespace

UtcClock::UtcClock() = default;

void UtcClock::startLocked()
{
    // Only the first call reads the system time; later calls keep the anchor that the offers have
    // moved.
    if (started_) return;
    started_ = true;
    setTimeLocked(host::systemTime(), false);
}

void UtcClock::syncFromSystem()
{
    std::lock_guard lock(mutex_);
    started_ = true;
    setTimeLocked(host::systemTime(), false);
}

void UtcClock::setTime(const host::SystemTime& t, bool setSystemClock)
{
    std::lock_guard lock(mutex_);
    started_ = true;
    setTimeLocked(t, setSystemClock);
}

void UtcClock::setTimeLocked(const host::SystemTime& t, bool setSystemClock)
{
    // Quality none (255) lets arbitrate take the next offer below 255 at once, with no hold.
    quality_ = kTimeQualityNone;
    seconds_ = calendarToSeconds(toCalendar(t));
    baseTick_ = host::tick();
    if (setSystemClock && gDemoMode.load(std::memory_order_relaxed) == 0) host::setSystemTime(t);
}

void UtcClock::offerTime(unsigned quality, int year, int month, int day, int hour, int minute, int second)
{
    // The tick is read before locking, so time spent waiting for the mutex does not age the offer.
    const host::Tick tick = host::tick();
    std::lock_guard lock(mutex_);
    startLocked();
    CalendarTime c;
    c.yearsSince1900 = year - 1900;
    c.month = month - 1;
    c.dayOfMonth = day;
    c.hours = hour;
    c.minutes = minute;
    c.seconds = second;
    arbitrate(quality, calendarToSeconds(c), tick);
}

void UtcClock::offerSeconds(unsigned quality, std::uint32_t seconds)
{
    const host::Tick tick = host::tick();
    std::lock_guard lock(mutex_);
    startLocked();
    arbitrate(quality, seconds, tick);
}

void UtcClock::arbitrate(unsigned q, std::uint32_t s, host::Tick t)
{
    if (gClockSetMode.load(std::memory_order_relaxed) != kClockSetModeManual) {
        // A source worse than the current one is refused until 600 s after the last accepted
        // offer. E.g. quality 2 against current 0 is refused 300 s later and taken 700 s later.
        const bool held = q > quality_ && host::ageMs(t, lastOfferTick_) < kSourceHoldMs;
        if (!held) {
            // This is the clock's own reading at the offer's tick, which d is measured against.
            const std::uint32_t estimate = seconds_ + host::ageMs(t, baseTick_) / 1000;
            const std::int64_t d = std::llabs(static_cast<std::int64_t>(s) - static_cast<std::int64_t>(estimate));
            if (d >= 10 && gDemoMode.load(std::memory_order_relaxed) == 0) host::setSystemTime(toSystemTime(s, false));
            lastOfferTick_ = t;
            // Within 1 s the anchor stays put, yet lastOfferTick_ and quality_ still update, so
            // the source still counts as accepted.
            if (d > 1) {
                seconds_ = s;
                baseTick_ = t;
            }
            quality_ = static_cast<std::uint8_t>(q);
        }
    }
    // This bookkeeping runs in Manual mode too, so the per-source times stay current.
    if (isGpsClass(q)) {
        if (!(q > gpsQuality_ && host::ageMs(t, gpsTick_) < kSourceHoldMs)) {
            gpsQuality_ = static_cast<std::uint8_t>(q);
            gpsSeconds_ = s;
            gpsTick_ = t;
        }
    } else if (q == kWeatherQuality) {
        weatherSeconds_ = s;
        weatherTick_ = t;
    }
}

bool UtcClock::now(std::uint32_t& seconds)
{
    std::lock_guard lock(mutex_);
    startLocked();
    seconds = seconds_ + host::ageMs(host::tick(), baseTick_) / 1000;
    // The reading counts as valid only if the clock has an anchor and either a source was accepted
    // or the anchored seconds are at 2008 or later.
    return baseTick_ != 0 && (quality_ < kTimeQualityNone || seconds_ >= kTrustedSystemTimeFrom);
}

bool UtcClock::nowAsSystemTime(host::SystemTime& out)
{
    std::uint32_t seconds = 0;
    const bool valid = now(seconds);
    out = toSystemTime(seconds, true);
    return valid;
}

bool UtcClock::gpsSourceTime(std::uint32_t& seconds)
{
    std::lock_guard lock(mutex_);
    // Until a GPS-class offer arrives, gpsTick_ is 0 and the false result tells the caller to
    // ignore seconds.
    seconds = gpsSeconds_ + host::ageMs(host::tick(), gpsTick_) / 1000;
    return gpsTick_ != 0;
}

bool UtcClock::weatherSourceTime(std::uint32_t& seconds)
{
    std::lock_guard lock(mutex_);
    seconds = weatherSeconds_ + host::ageMs(host::tick(), weatherTick_) / 1000;
    return weatherTick_ != 0;
}

std::uint8_t UtcClock::quality()
{
    std::lock_guard lock(mutex_);
    return quality_;
}
