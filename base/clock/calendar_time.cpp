/*
 * Converts between UTC seconds since 1970 and calendar fields. It peels off whole 1461-day cycles,
 * then years, then months, using tables of seconds per year and per month. calendarToSeconds walks
 * the same tables forward to rebuild the seconds. secondsToLocalCalendar adds the local offset
 * before converting.
 */
#include "base/clock/calendar_time.h"

#include "base/clock/clock_settings.h"

namespace {

constexpr std::uint32_t kDay = kSecondsPerDay;
// Row 1 holds the leap year's months and is picked only when the year within the cycle equals
// kLeapYearOfCycle.
constexpr std::uint32_t kMonthSeconds[2][12] = {
    {31 * kDay, 28 * kDay, 31 * kDay, 30 * kDay, 31 * kDay, 30 * kDay, 31 * kDay, 31 * kDay, 30 * kDay, 31 * kDay,
     30 * kDay, 31 * kDay},
    {31 * kDay, 29 * kDay, 31 * kDay, 30 * kDay, 31 * kDay, 30 * kDay, 31 * kDay, 31 * kDay, 30 * kDay, 31 * kDay,
     30 * kDay, 31 * kDay},
};
// Years within a four-year cycle from 1970: the third (1972, 1976, ...) is the leap year.
constexpr std::uint32_t kYearSeconds[4] = {365 * kDay, 365 * kDay, 366 * kDay, 365 * kDay};
constexpr int kLeapYearOfCycle = 2;

}  // namespace

void secondsToCalendar(std::uint32_t s, CalendarTime& out)
{
    const std::uint32_t cycle = s / kSecondsPerFourYears;
    std::uint32_t r = s % kSecondsPerFourYears;
    int year = 0;
    while (year < 3 && r >= kYearSeconds[year]) r -= kYearSeconds[year++];
    out.dayOfYear = static_cast<int>(r / kDay);
    const std::uint32_t ofDay = r % kDay;
    const std::uint32_t* months = kMonthSeconds[year == kLeapYearOfCycle ? 1 : 0];
    int month = 0;
    while (month < 11 && r >= months[month]) r -= months[month++];
    out.month = month;
    out.dayOfMonth = static_cast<int>(r / kDay) + 1;
    out.seconds = static_cast<int>(ofDay % 60);
    out.minutes = static_cast<int>(ofDay / 60 % 60);
    out.hours = static_cast<int>(ofDay / 3600);
    // 1970-01-01 was a Thursday, hence the +4 with 0 as Sunday.
    out.dayOfWeek = static_cast<int>((s / kDay + 4) % 7);
    out.yearsSince1900 = 70 + 4 * static_cast<int>(cycle) + year;
    out.daylight = 0;
}

std::uint32_t calendarToSeconds(const CalendarTime& c)
{
    // Unsigned arithmetic throughout: a date outside the 32-bit range wraps as the unit's did.
    const auto y = static_cast<std::uint32_t>(c.yearsSince1900 - 70);
    std::uint32_t s = (y / 4) * kSecondsPerFourYears + (y % 4) * (365 * kDay);
    // A date in the fourth year of a cycle also counts the third year's extra day.
    if (y % 4 == 3) s += kDay;
    const std::uint32_t* months = kMonthSeconds[y % 4 == kLeapYearOfCycle ? 1 : 0];
    // The m < 12 bound keeps a month above 11 from reading past the table.
    for (int m = 0; m < c.month && m < 12; ++m) s += months[m];
    s += ((static_cast<std::uint32_t>(c.dayOfMonth - 1) * 24 + static_cast<std::uint32_t>(c.hours)) * 60 +
          static_cast<std::uint32_t>(c.minutes)) * 60 +
         static_cast<std::uint32_t>(c.seconds);
    return s;
}

void secondsToLocalCalendar(std::uint32_t seconds, CalendarTime& out)
{
    const int offsetMinutes = gLocalTimeOffset.load(std::memory_order_relaxed);
    // A negative offset converts to a large unsigned value and the sum wraps. E.g. -60 minutes
    // takes 3600 s off the seconds.
    secondsToCalendar(seconds + static_cast<std::uint32_t>(offsetMinutes * 60), out);
}
