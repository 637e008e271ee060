#pragma once
// Calendar conversions of UTC seconds since 1970-01-01 00:00:00.
//
// The unit's rule: every fourth year from 1972 is a leap year, 2100 included (the seconds are
// 32-bit, so the rule holds up to 2106-02-07).

#include <cstdint>

struct CalendarTime {
    int seconds = 0;         // 0-59
    int minutes = 0;         // 0-59
    int hours = 0;           // 0-23
    int dayOfMonth = 1;      // 1-31
    int month = 0;           // 0-11
    int yearsSince1900 = 70;
    int dayOfWeek = 4;       // 0 = Sunday
    int dayOfYear = 0;       // 0-365
    int daylight = 0;        // always 0
};

inline constexpr std::uint32_t kSecondsPerDay = 86400;
inline constexpr std::uint32_t kSecondsPerFourYears = 126230400;  // 1461 days

void secondsToCalendar(std::uint32_t seconds, CalendarTime& out);
// Reads years, month, day of month, hours, minutes and seconds (not the day of week or year).
std::uint32_t calendarToSeconds(const CalendarTime& c);
// secondsToCalendar of seconds + gLocalTimeOffset minutes.
void secondsToLocalCalendar(std::uint32_t seconds, CalendarTime& out);
