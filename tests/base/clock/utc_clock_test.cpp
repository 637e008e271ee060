/*
 * Tests how UtcClock picks among offered times by quality, how it treats a system time from before
 * 2008, when it writes the host system time, how demo and manual set modes change that, and the
 * GPS-class and weather-class source times it keeps; the second half tests the calendar
 * conversions on their own. Each fixture test starts from a host system time in 2001 that the
 * clock has already read, with a host::ManualClock at 1000 ms that the test advances. TearDown
 * clears the three globals the tests set, so no mode carries over to the next test. As the steps
 * show, a lower quality number wins over a higher one.
 */
#include "base/clock/utc_clock.h"

#include "base/clock/calendar_time.h"
#include "base/clock/clock_settings.h"
#include "base/demo_mode.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Counted in whole seconds from 1970, the same scale that calendarToSeconds returns.
constexpr std::uint32_t k2020 = 1577836800;  // 2020-01-01 00:00:00

class UtcClockTest : public ::testing::Test {
protected:
    // Declared before clock, so the language constructs it first and destroys it last.
    host::ManualClock manual{1000};
    UtcClock clock;

    void SetUp() override
    {
        // A system time from before 2008, so that any trusted time below came from an offer.
        host::SystemTime t;
        t.year = 2001;
        ASSERT_TRUE(host::setSystemTime(t));
        // The clock reads the 2001 system time here; the first test shows this leaves its quality
        // at kTimeQualityNone.
        clock.syncFromSystem();
    }
    void TearDown() override
    {
        gDemoMode = 0;
        gClockSetMode = 0;
        gLocalTimeOffset = 0;
    }

    // Returns the clock's seconds and drops the flag that says whether they are trusted.
    std::uint32_t now()
    {
        std::uint32_t s = 0;
        clock.now(s);
        return s;
    }
    // Converts the host time (full year, months 1 to 12) into CalendarTime fields (years since
    // 1900, months 0 to 11). This lets the host time be compared in seconds with what the clock
    // reports.
    static std::uint32_t systemSeconds()
    {
        CalendarTime c;
        const host::SystemTime t = host::systemTime();
        c.yearsSince1900 = t.year - 1900;
        c.month = t.month - 1;
        c.dayOfMonth = t.day;
        c.hours = t.hour;
        c.minutes = t.minute;
        c.seconds = t.second;
        return calendarToSeconds(c);
    }
};

TEST_F(UtcClockTest, SystemTimeBefore2008IsNotTrusted)
{
    std::uint32_t s = 0;
    EXPECT_FALSE(clock.now(s));
    EXPECT_EQ(clock.quality(), kTimeQualityNone);
    clock.offerSeconds(0, k2020);
    EXPECT_TRUE(clock.now(s));
    EXPECT_EQ(s, k2020);
    // The clock counts whole seconds: 2999 ms past the offer gives k2020 + 2, not + 3.
    manual.advance(2999);
    EXPECT_EQ(now(), k2020 + 2);
}

TEST_F(UtcClockTest, Arbitration)
{
    // Each step's expectations are measured against the clock's reading taken just before that
    // step's offer, not against k2020.
    struct Step {
        const char* what;
        std::uint32_t advanceMs;
        unsigned quality;
        std::int64_t offset;        // offered time minus the clock's time
        std::uint8_t quality_after;
        std::int64_t clock_after;   // clock minus its time before the offer
        bool setsSystemTime;
    };
    // The clock starts owned by quality 1 at k2020 (see below); each step runs from there on.
    const Step steps[] = {
        {"equal quality, 1 s off: quality and hold refreshed, time kept", 0, 1, 1, 1, 0, false},
        {"better quality, 2 s off: re-based", 0, 0, 2, 0, 2, false},
        {"worse quality within 600 s: not taken", 599000, 3, 100, 0, 0, false},
        {"worse quality at 600 s: taken", 1000, 3, 5, 3, 5, false},
        {"10 s off sets the system time", 0, 3, 10, 3, 10, true},
        {"-10 s off sets it too", 0, 3, -10, 3, -10, true},
        {"9 s off does not", 0, 3, 9, 3, 9, false},
    };
    // Quality 1 at k2020 is the owner the first step arbitrates against.
    clock.offerSeconds(1, k2020);
    ASSERT_EQ(now(), k2020);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        manual.advance(s.advanceMs);
        const std::uint32_t before = now();
        const std::uint32_t systemBefore = systemSeconds();
        // The offered time is the clock's current reading plus the step's offset. In the third
        // step, 599000 ms after quality 0 took over, a worse quality 3 is refused. One more second
        // reaches 600 s and the same quality is taken.
        clock.offerSeconds(s.quality, static_cast<std::uint32_t>(before + s.offset));
        EXPECT_EQ(clock.quality(), s.quality_after);
        EXPECT_EQ(static_cast<std::int64_t>(now()) - before, s.clock_after);
        if (s.setsSystemTime) {
            // The host time should now equal the offered time, give or take one second for the
            // tick during the check. By the steps, offsets of 10 s or -10 s write it and 9 s does
            // not.
            EXPECT_LE(std::llabs(static_cast<std::int64_t>(systemSeconds()) - (before + s.offset)), 1);
        } else {
            // Without a write, the host time moves only by the real time the step took, which
            // stays under 2 s.
            EXPECT_LT(std::llabs(static_cast<std::int64_t>(systemSeconds()) - systemBefore), 2);
        }
    }
}

TEST_F(UtcClockTest, DemoPlaybackMovesTheClockButNeverTheSystemTime)
{
    gDemoMode = 1;
    const std::uint32_t systemBefore = systemSeconds();
    clock.offerSeconds(0, k2020);
    EXPECT_EQ(now(), k2020);
    host::SystemTime t;
    t.year = 2019;
    // In demo mode setTime leaves the host time alone, although the clock still took the offer.
    clock.setTime(t, true);
    EXPECT_LT(std::llabs(static_cast<std::int64_t>(systemSeconds()) - systemBefore), 2);
    gDemoMode = 0;
    // Outside demo mode the same call writes the host time. It also drops the clock's quality back
    // to none.
    clock.setTime(t, true);
    EXPECT_EQ(host::systemTime().year, 2019);
    EXPECT_EQ(clock.quality(), kTimeQualityNone);
}

TEST_F(UtcClockTest, ManualSetModeIgnoresOffersForTheClock)
{
    gClockSetMode = kClockSetModeManual;
    clock.offerSeconds(0, k2020);
    EXPECT_EQ(clock.quality(), kTimeQualityNone);
    std::uint32_t gps = 0;
    EXPECT_TRUE(clock.gpsSourceTime(gps));  // the GPS-class time is still kept
    EXPECT_EQ(gps, k2020);
}

TEST_F(UtcClockTest, SourceClassTimes)
{
    std::uint32_t s = 0;
    EXPECT_FALSE(clock.gpsSourceTime(s));
    EXPECT_FALSE(clock.weatherSourceTime(s));
    // As the expectations below show, quality 1 feeds the GPS-class time and quality 2 the
    // weather-class time.
    clock.offerTime(1, 2020, 1, 1, 0, 0, 0);
    clock.offerSeconds(2, k2020 + 100);
    clock.offerSeconds(4, k2020 + 50);  // worse GPS class within 600 s: ignored
    // 3500 ms adds 3 whole seconds to both source times.
    manual.advance(3500);
    EXPECT_TRUE(clock.gpsSourceTime(s));
    EXPECT_EQ(s, k2020 + 3);
    EXPECT_TRUE(clock.weatherSourceTime(s));
    EXPECT_EQ(s, k2020 + 103);
    host::SystemTime t;
    EXPECT_TRUE(clock.nowAsSystemTime(t));
    EXPECT_EQ(t.year, 2020);
    EXPECT_EQ(t.dayOfWeek, 3);  // a Wednesday
    EXPECT_EQ(t.second, 3);
}

// ---- Calendar ----

TEST(CalendarTime, Vectors)
{
    CalendarTime c;
    // Second 0 is Thursday 1970-01-01, so dayOfWeek 4 means days are counted from Sunday as 0.
    secondsToCalendar(0, c);
    EXPECT_EQ(c.yearsSince1900, 70);
    EXPECT_EQ(c.month, 0);
    EXPECT_EQ(c.dayOfMonth, 1);
    EXPECT_EQ(c.dayOfWeek, 4);

    CalendarTime newYear2008;
    newYear2008.yearsSince1900 = 108;
    EXPECT_EQ(calendarToSeconds(newYear2008), 1199145600u);

    CalendarTime leap;
    leap.yearsSince1900 = 72;
    leap.month = 1;
    leap.dayOfMonth = 29;
    leap.hours = 12;
    const std::uint32_t s = calendarToSeconds(leap);
    // 1972-02-29 12:00: 730 days for 1970 and 1971, plus 31 + 28 days, gives 789 days × 86400 =
    // 68169600, plus 43200 = 68212800. dayOfYear is zero-based, so 31 + 28 = 59.
    EXPECT_EQ(s, 68212800u);
    secondsToCalendar(s, c);
    EXPECT_EQ(c.yearsSince1900, 72);
    EXPECT_EQ(c.month, 1);
    EXPECT_EQ(c.dayOfMonth, 29);
    EXPECT_EQ(c.hours, 12);
    EXPECT_EQ(c.dayOfYear, 59);

    // The offset is in minutes: -300 moves 1970-01-02 03:00 UTC back five hours, to 22:00 on
    // January 1.
    gLocalTimeOffset = -300;
    secondsToLocalCalendar(86400 + 3 * 3600, c);  // 1970-01-02 03:00:00 UTC
    // Cleared before the checks because a plain TEST has no TearDown to reset the global.
    gLocalTimeOffset = 0;
    EXPECT_EQ(c.dayOfMonth, 1);
    EXPECT_EQ(c.hours, 22);
    EXPECT_EQ(c.yearsSince1900, 70);
}

TEST(CalendarTime, EveryDayFrom1970To2105RoundTrips)
{
    // The unit's own rule: every fourth year a leap year, 2100 included. Up to 2100-02-28 it agrees
    // with the Gregorian calendar of the host layer; after that it runs one day apart.
    int year = 1970, month = 0, day = 1, weekday = 4;
    const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Host epoch seconds for the first moment after which the two calendars differ; dates from
    // there on are checked only against the unit's own rule.
    const std::int64_t gregorianUntil = host::toEpochMs({2100, 3, 0, 1}) / 1000;
    for (std::uint32_t days = 0; year <= 2105; ++days) {
        // days × 86400 still fits in 32 bits up to the end of 2105, since the limit falls in early
        // 2106.
        const std::uint32_t s = days * kSecondsPerDay + 45296;  // 12:34:56
        CalendarTime c;
        secondsToCalendar(s, c);
        ASSERT_EQ(c.yearsSince1900 + 1900, year) << days;
        ASSERT_EQ(c.month, month) << days;
        ASSERT_EQ(c.dayOfMonth, day) << days;
        ASSERT_EQ(c.dayOfWeek, weekday) << days;
        ASSERT_EQ(c.hours * 3600 + c.minutes * 60 + c.seconds, 45296);
        ASSERT_EQ(calendarToSeconds(c), s) << days;
        if (static_cast<std::int64_t>(s) < gregorianUntil) {
            const host::SystemTime t = host::fromEpochMs(static_cast<std::int64_t>(s) * 1000);
            ASSERT_EQ(t.year, year);
            ASSERT_EQ(t.month, month + 1);
            ASSERT_EQ(t.day, day);
        }
        weekday = (weekday + 1) % 7;
        // Uses the same every-fourth-year leap rule as the unit, so the reference date moves
        // exactly as the unit's calendar should.
        const int length = lengths[month] + (month == 1 && year % 4 == 0 ? 1 : 0);
        if (++day > length) {
            day = 1;
            if (++month == 12) {
                month = 0;
                ++year;
            }
        }
    }
}

}  // namespace
