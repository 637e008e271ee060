// Received ARINC 429 labels: the module's bit order and parity, every decoded label into
// gArincData and the traffic table, the time offer to the clock, and the fresh flags.

#include "io/arinc.h"
#include "io/arinc_labels.h"
#include "io/arinc_word.h"

#include "base/clock/calendar_time.h"
#include "base/clock/utc_clock.h"
#include "base/demo_mode.h"
#include "settings/nav_source_settings.h"
#include "tests/io/arinc_test_words.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

namespace {

using arinctest::Word;

// Every label this display decodes or transmits.
const unsigned kLabels[] = {034,  035,  075,  0100, 0116, 0117, 0121, 0122, 0125, 0130, 0131,
                            0132, 0173, 0174, 0202, 0222, 0260, 0274, 0275, 0326, 0327, 0235,
                            0320, 0325, 0324, 0204, 0203, 0213, 0206, 0210, 0312, 0317};

// Builds a word for each listed label, each of six data patterns in bits 9-29 and each SSM, then
// checks label extraction, the move to and from the module's layout, and odd parity.
TEST(ArincWord, PermutationAndParityRoundTripForEveryLabel)
{
    // 0x1FFFFF fills all 21 data bits; the alternating patterns and the lone lowest and highest
    // bits catch any bit moved to the wrong place.
    const std::uint32_t patterns[] = {0, 0x1FFFFFu, 0x155555u, 0x0AAAAAu, 0x000001u, 0x100000u};
    for (unsigned label : kLabels) {
        for (std::uint32_t data : patterns) {
            for (unsigned ssm = 0; ssm < 4; ++ssm) {
                const std::uint32_t w = Word(label, ssm).put(9, 29, data);
                SCOPED_TRACE(testing::Message() << "label " << std::oct << label << std::dec << " ssm " << ssm);
                EXPECT_EQ(arincLabelOf(w), label);
                // The module carries the label number as a plain byte, SSM in bits 9-10, data from 11.
                const std::uint32_t m = arincWordToModule(w);
                EXPECT_EQ(m & 0xFFu, label);
                EXPECT_EQ((m >> 9) & 1u, ssm & 1u);
                EXPECT_EQ((m >> 10) & 1u, ssm >> 1);
                EXPECT_EQ(m >> 11, data);
                EXPECT_EQ(arincWordFromModule(m), w);
                // By these checks setArincOddParity only touches the 0x80000000 bit: the rest
                // equals w and the count of ones comes out odd.
                const std::uint32_t odd = setArincOddParity(w);
                EXPECT_EQ(std::popcount(odd) % 2, 1);
                EXPECT_EQ(odd & 0x7FFFFFFFu, w);
                EXPECT_EQ(arincWordFromModule(arincWordToModule(odd)), odd);
                // On a received word the module's bit 8 is its parity-error flag.
                EXPECT_TRUE(arincParityOk(arincWordFromModule(m)));
                // Setting the module's bit 8 (0x100) must fail the parity check even though the
                // word's own bits are unchanged.
                EXPECT_FALSE(arincParityOk(arincWordFromModule(m | 0x100u)));
            }
        }
    }
}

// The decoder writes globals, so gArincData and gArincGpsInput are reset both before and after
// each test.
class ArincDecode : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetArincData();
        gArincGpsInput = 0;
    }
    void TearDown() override
    {
        resetArincData();
        gArincGpsInput = 0;
    }
    void decode(std::uint32_t w, int receiver = 0) { arinc.decodeWord(w, receiver); }

    // Starting the manual clock at 100000 keeps now() non-zero, so a tick of now can be told apart
    // from the 0 that several tests expect for a cleared tick.
    host::ManualClock clock{100000};
    ARINC arinc;
    ArincData& d = gArincData;
};

// Label 034: 100000 + 10000 u(27-29) + 1000 BCD(23-26) + 100 BCD(19-22) + 10 BCD(15-18) kHz.
Word navFrequency(unsigned ssm, int d27, int d23, int d19, int d15)
{
    // For example, digits 0, 8, 1, 0 give 100000 + 0 + 8000 + 100 + 0 = 108100 kHz, and digits 1,
    // 7, 9, 5 give 117950.
    return Word(034, ssm).put(27, 29, d27).put(23, 26, d23).put(19, 22, d19).put(15, 18, d15);
}

TEST_F(ArincDecode, NavFrequency)
{
    decode(navFrequency(0, 0, 8, 1, 0));  // 108.10 MHz
    EXPECT_EQ(d.navFrequencyKhz.load(), 108100u);
    EXPECT_EQ(d.navFrequencyValid.load(), 1u);
    EXPECT_EQ(d.navFrequencyIsIls.load(), 0u);
    EXPECT_EQ(d.navFrequencyTick.load(), clock.now());
    d.navFrequencyKhz = 0;
    // Bit 14 carries the ILS flag, and SSM 11 is accepted as well as 00.
    decode(navFrequency(3, 0, 8, 1, 0).set(14));  // SSM 11 too, with the ILS bit
    EXPECT_EQ(d.navFrequencyKhz.load(), 108100u);
    EXPECT_EQ(d.navFrequencyIsIls.load(), 1u);
    decode(navFrequency(3, 1, 7, 9, 5));  // 117.95 MHz
    EXPECT_EQ(d.navFrequencyKhz.load(), 117950u);
    clock.advance(10);
    // SSM 01 or 10 only clears the valid flag: the tick keeps the value from 10 ms before and the
    // frequency stays.
    decode(navFrequency(1, 0, 9, 0, 0));  // no computed data: invalid, nothing else changes
    EXPECT_EQ(d.navFrequencyValid.load(), 0u);
    EXPECT_EQ(d.navFrequencyKhz.load(), 117950u);
    EXPECT_EQ(d.navFrequencyTick.load(), clock.now() - 10);
    decode(navFrequency(2, 0, 9, 0, 0));
    EXPECT_EQ(d.navFrequencyValid.load(), 0u);
}

// The channel field in bits 11-13 guards against a retune: a change of the field to 2 (or to 3 in
// the next test) is dropped, sets dmeMultiChannel, and for 2000 ms blocks distance and bearing
// words, while a change to 1 is accepted.
TEST_F(ArincDecode, DmeFrequencyAndTheChannelRule)
{
    // 108.05 MHz ILS-paired DME on channel field 0.
    decode(Word(035, 0).put(11, 13, 0).set(14).put(23, 26, 8).put(19, 22, 0).set(18));
    // Bit 18 adds the 50 kHz, and bit 14 makes the kind 1.
    EXPECT_EQ(d.dmeFrequencyKhz.load(), 108050u);
    EXPECT_EQ(d.dmeKind.load(), 1);
    EXPECT_EQ(d.dmeFrequencyValid.load(), 1u);
    // The field changes from 0 to 2: dropped.
    decode(Word(035, 0).put(11, 13, 2).put(27, 29, 1).put(23, 26, 3));
    EXPECT_EQ(d.dmeMultiChannel.load(), 1u);
    EXPECT_EQ(d.dmeFrequencyKhz.load(), 108050u);
    // A distance or a bearing within 2000 ms of that change is dropped too.
    decode(Word(0202, 3).put(13, 29, 128 * 12));
    EXPECT_EQ(d.dmeDistanceValid.load(), 0u);
    EXPECT_EQ(d.dmeDistanceTick.load(), 0u);
    // The next word with field 2 no longer changed: accepted (MLS by bit 15).
    decode(Word(035, 0).put(11, 13, 2).set(15).put(27, 29, 1).put(23, 26, 3));
    EXPECT_EQ(d.dmeMultiChannel.load(), 0u);
    EXPECT_EQ(d.dmeKind.load(), 2);
    EXPECT_EQ(d.dmeFrequencyKhz.load(), 5000000u + 13000u);
    decode(Word(0202, 3).put(13, 29, 128 * 12 + 64));
    EXPECT_FLOAT_EQ(d.dmeDistance.load(), 12.5f);
    EXPECT_EQ(d.dmeDistanceValid.load(), 1u);
    // SSM 01: invalid, tick now, frequency kept.
    clock.advance(5);
    decode(Word(035, 1).put(11, 13, 2));
    EXPECT_EQ(d.dmeFrequencyValid.load(), 0u);
    // Unlike the nav frequency, the DME frequency's tick moves to now on an invalid word.
    EXPECT_EQ(d.dmeFrequencyTick.load(), clock.now());
    EXPECT_EQ(d.dmeFrequencyKhz.load(), 5013000u);
    // A change to field 1 is not dropped.
    decode(Word(035, 3).put(11, 13, 1).put(23, 26, 9));
    EXPECT_EQ(d.dmeFrequencyKhz.load(), 109000u);
    // Distance with another SSM: invalid, tick now.
    decode(Word(0202, 1).put(13, 29, 5));
    EXPECT_EQ(d.dmeDistanceValid.load(), 0u);
    EXPECT_EQ(d.dmeDistanceTick.load(), clock.now());
    EXPECT_FLOAT_EQ(d.dmeDistance.load(), 12.5f);
}

TEST_F(ArincDecode, ChannelRuleEndsAfter2000Ms)
{
    // Field 0 then 3 opens the window; a bearing word 1999 ms later is dropped, and one at exactly
    // 2000 ms is accepted.
    decode(Word(035, 3).put(11, 13, 0));
    decode(Word(035, 3).put(11, 13, 3));  // changed to 3: multi-channel
    clock.advance(1999);
    decode(Word(0222, 3).put(17, 29, 1024));
    EXPECT_EQ(d.vorBearingValid.load(), 0u);
    clock.advance(1);
    decode(Word(0222, 3).put(17, 29, 1024));
    EXPECT_EQ(d.vorBearingValid.load(), 1u);
}

TEST(ArincRounding, FilteredDeviations)
{
    struct Case { float filtered; std::int32_t rounded; };
    // The results match floor(x + 0.5): halves go up, so -0.5 gives 0 and 0.5 gives 1, while -1.6
    // gives -2.
    const Case cases[] = {{-0.5f, 0}, {-0.6f, -1}, {0.5f, 1}, {0.49f, 0}, {-1.4f, -1}, {-1.6f, -2}, {199.5f, 200}};
    for (const Case& c : cases) EXPECT_EQ(roundArincDeviation(c.filtered), c.rounded) << c.filtered;
}

TEST_F(ArincDecode, LocalizerFilterStepsTowardFullScale)
{
    // 1587/10240 DDM (0.155 less a hair) samples as 199.98: the filter closes an eighth of the gap
    // with each word.
    const std::uint32_t w = Word(0173, 3).put(17, 29, 1587);
    // The sample is the counts over 10240 per DDM, times 1290.3225: 1587 counts is just under 200,
    // and the filter's rounded value reaches 200 within the 60 words.
    const float sample = 1587.0f / 10240.0f * 1290.3225f;
    float expected = 0.0f;
    for (int i = 0; i < 60; ++i) {
        decode(w);
        // This is the same recurrence as the decoder's: each word moves the filtered value an
        // eighth of the way to the sample, starting from 0.
        expected = (sample + 7.0f * expected) / 8.0f;
        ASSERT_NEAR(d.locDeviationFiltered.load(), expected, 1e-3f) << i;
        ASSERT_EQ(d.locDeviation.load(), roundArincDeviation(expected)) << i;
    }
    EXPECT_EQ(d.locDeviation.load(), 200);
    EXPECT_EQ(d.locValid.load(), 1u);
    // A word without computed data flags the localizer and keeps the value.
    decode(Word(0173, 1).put(17, 29, -1000));
    EXPECT_EQ(d.locValid.load(), 0u);
    EXPECT_EQ(d.locDeviation.load(), 200);
    // Negative samples: the first step of -1290.3225 x 0.1 DDM is -16.13 -> -16.
    resetArincData();
    // -1024 counts is -0.1 DDM, a sample of -129.03; an eighth of the way from 0 is -16.13, which
    // rounds to -16.
    decode(Word(0173, 3).put(17, 29, -1024));
    EXPECT_EQ(d.locDeviation.load(), -16);
}

TEST_F(ArincDecode, GlideslopeSenseIsReversed)
{
    // The sign is flipped before filtering: a first filtered value of -25 is -200 / 8.
    decode(Word(0174, 3).put(17, 29, 896));  // 0.175 DDM: sample 200, filtered -25
    EXPECT_EQ(d.gsDeviation.load(), -25);
    EXPECT_EQ(d.gsValid.load(), 1u);
    // SSM 00 flags the glideslope invalid and keeps its deviation.
    decode(Word(0174, 0).put(17, 29, 896));
    EXPECT_EQ(d.gsValid.load(), 0u);
    EXPECT_EQ(d.gsDeviation.load(), -25);
}

TEST_F(ArincDecode, OmnibearingSmoothedAcrossNorth)
{
    struct Case { float stored; std::int32_t field; float expected; };
    // Bearing = field x 180/4096, plus 360 when negative.
    const Case cases[] = {
        {1.0f, -23, (7.0f * 361.0f + (360.0f - 23.0f * 180.0f / 4096.0f)) / 8.0f - 360.0f},  // 359 after 1
        {359.0f, 23, (7.0f * 359.0f + 360.0f + 23.0f * 180.0f / 4096.0f) / 8.0f},           // 1 after 359
        {90.0f, 2048, 90.0f},
        {80.0f, 2048, (7.0f * 80.0f + 90.0f) / 8.0f},
    };
    for (const Case& c : cases) {
        d.vorBearing = c.stored;
        decode(Word(0222, 3).put(17, 29, c.field));
        EXPECT_NEAR(d.vorBearing.load(), c.expected, 1e-3f) << c.stored << " " << c.field;
        EXPECT_GE(d.vorBearing.load(), 0.0f);
        EXPECT_LT(d.vorBearing.load(), 360.0f);
        EXPECT_EQ(d.vorBearingValid.load(), 1u);
    }
    decode(Word(0222, 2).put(17, 29, 0));
    EXPECT_EQ(d.vorBearingValid.load(), 0u);
}

TEST_F(ArincDecode, GpsGuidanceScalesAndFlags)
{
    // The GPS guidance labels are decoded here with gArincGpsInput set to 1.
    gArincGpsInput = 1;
    // Cross-track counts 2048 per unit, so -3072 gives -1.5.
    decode(Word(0116, 3).put(11, 29, -2048 * 3 / 2));
    EXPECT_FLOAT_EQ(d.crossTrack.load(), -1.5f);
    EXPECT_EQ(d.crossTrackTick.load(), clock.now());
    // Labels 117, 121 and 275 each set their own bit of gpsLabelMask here, 2, 4 and 1, so the mask
    // reads 2, then 6, then 7.
    decode(Word(0117, 1).put(15, 29, -120));  // no computed data: tick cleared, mask bit set
    EXPECT_EQ(d.verticalDeviationTick.load(), 0u);
    EXPECT_EQ(d.gpsLabelMask.load(), 2u);
    decode(Word(0117, 3).put(15, 29, -120));
    EXPECT_EQ(d.verticalDeviation.load(), -120);
    EXPECT_EQ(d.verticalDeviationTick.load(), clock.now());
    decode(Word(0121, 0).put(15, 29, 4096));
    EXPECT_EQ(d.gpsLabelMask.load(), 6u);
    EXPECT_EQ(d.rollSteeringTick.load(), 0u);
    // Roll steering is -pi/4 at -4096 counts, while label 122 reaches pi/4 at 1024 counts.
    decode(Word(0121, 3).put(15, 29, -4096));  // -pi/4
    EXPECT_NEAR(d.rollSteering.load(), -0.7853982f, 1e-6f);
    EXPECT_EQ(d.rollSteeringTick.load(), clock.now());
    decode(Word(0122, 3).put(17, 29, 1024));  // pi/4
    EXPECT_NEAR(d.label122Command.load(), 0.7853982f, 1e-6f);
    // Before any scale word after the reset, lateral reads 1.0 and vertical reads 500.
    EXPECT_FLOAT_EQ(d.lateralScale.load(), 1.0f);
    EXPECT_FLOAT_EQ(d.verticalScale.load(), 500.0f);
    // Lateral scale counts 256 per unit (576 gives 2.25) and vertical scale 16 per unit (2400
    // gives 150); SSM 10 clears the vertical tick and keeps the value.
    decode(Word(0326, 3).put(14, 29, 256 * 2 + 64));
    EXPECT_FLOAT_EQ(d.lateralScale.load(), 2.25f);
    decode(Word(0327, 3).put(14, 29, 16 * 150));
    EXPECT_FLOAT_EQ(d.verticalScale.load(), 150.0f);
    decode(Word(0327, 2).put(14, 29, 1));
    EXPECT_EQ(d.verticalScaleTick.load(), 0u);
    EXPECT_FLOAT_EQ(d.verticalScale.load(), 150.0f);
    // Label 275 names the GPS navigator's receiver with SSM 01 or 11 only.
    decode(Word(0275, 0), 1);
    EXPECT_EQ(gArincGpsChannel.load(), -1);
    EXPECT_EQ(d.gpsLabelMask.load(), 7u);
    decode(Word(0275, 1), 1);
    EXPECT_EQ(gArincGpsChannel.load(), 1);
    decode(Word(0275, 2), 0);
    EXPECT_EQ(gArincGpsChannel.load(), 1);
}

TEST_F(ArincDecode, NavigationModeOnlyFromTheGpsReceiver)
{
    // Before label 275 no receiver is the navigator's.
    decode(Word(0100, 3).put(12, 13, 1), 0);
    EXPECT_EQ(d.gpsNavMode.load(), 0);
    decode(Word(0275, 3), 0);
    decode(Word(0100, 3).put(12, 13, 2), 1);  // the other receiver: nothing changes
    EXPECT_EQ(d.gpsNavMode.load(), 0);
    EXPECT_EQ(d.gpsNavModeTick.load(), 0u);
    decode(Word(0100, 1).put(12, 13, 2), 0);  // any SSM
    EXPECT_EQ(d.gpsNavMode.load(), 2);
    EXPECT_EQ(d.gpsNavModeTick.load(), clock.now());
    decode(Word(0100, 3).put(12, 13, 3), 0);  // neither 1 nor 2: none
    EXPECT_EQ(d.gpsNavMode.load(), 0);
    EXPECT_EQ(d.gpsNavModeTick.load(), 0u);
}

TEST_F(ArincDecode, Label075)
{
    // Bit 9 sets the flag under SSM 11; SSM 00 clears only the tick and leaves the flag.
    decode(Word(075, 3).set(9));
    EXPECT_EQ(d.label075Flag.load(), 1u);
    EXPECT_EQ(d.label075Tick.load(), clock.now());
    decode(Word(075, 0).set(9));
    EXPECT_EQ(d.label075Tick.load(), 0u);
    EXPECT_EQ(d.label075Flag.load(), 1u);
}

TEST_F(ArincDecode, DateYearsAndFields)
{
    struct Case { int tens, units; int year; };
    // Two-digit years 70 to 99 fall in the 1900s and 00 to 69 in the 2000s. Bit 23 with bits 19-22
    // gives month 12, and bits 28-29 with 24-27 give day 31. SSM 00 is accepted here.
    for (const Case& c : {Case{6, 9, 2069}, Case{7, 0, 1970}, Case{0, 9, 2009}, Case{9, 9, 1999}}) {
        decode(Word(0260, 0).put(15, 18, c.tens).put(11, 14, c.units).set(23).put(19, 22, 2).put(28, 29, 3).put(24, 27, 1));
        EXPECT_EQ(d.dateYear.load(), c.year);
        EXPECT_EQ(d.dateMonth.load(), 12);
        EXPECT_EQ(d.dateDay.load(), 31);
        EXPECT_EQ(d.dateTick.load(), clock.now());
    }
    decode(Word(0260, 1).put(15, 18, 1).put(11, 14, 5));  // no computed data: ignored
    EXPECT_EQ(d.dateYear.load(), 1999);
}

// A time word: hours 10 u(27-29) + BCD(23-26), minutes 10 BCD(19-22) + BCD(15-18), seconds 6 BCD(11-14).
Word timeWord(unsigned ssm, int hours, int minutes, int seconds)
{
    // Seconds travel in 6 s steps (seconds / 6), so the tests use multiples of 6: 30 and 36 are
    // fields 5 and 6.
    return Word(0125, ssm).put(27, 29, hours / 10).put(23, 26, hours % 10).put(19, 22, minutes / 10)
        .put(15, 18, minutes % 10).put(11, 14, seconds / 6);
}

Word dateWord(int year, int month, int day)
{
    return Word(0260, 0).put(15, 18, year % 100 / 10).put(11, 14, year % 10).put(23, 23, month / 10)
        .put(19, 22, month % 10).put(28, 29, day / 10).put(24, 27, day % 10);
}

// gUtcClock hands back its seconds through the out parameter.
std::uint32_t clockSeconds()
{
    std::uint32_t s = 0;
    gUtcClock.now(s);
    return s;
}

// 2021-06-15 hh:mm:ss as UTC seconds.
std::uint32_t at(int hours, int minutes, int seconds)
{
    return 1623715200u + static_cast<std::uint32_t>(hours * 3600 + minutes * 60 + seconds);
}

class ArincTimeOffer : public ArincDecode {
protected:
    void SetUp() override
    {
        ArincDecode::SetUp();
        gDemoMode = 1;  // the offers set the clock, never the unit's system time
        // Syncing from the system on both sides keeps one test's offer from carrying into the
        // next.
        gUtcClock.syncFromSystem();
    }
    void TearDown() override
    {
        gUtcClock.syncFromSystem();
        gDemoMode = 0;
        ArincDecode::TearDown();
    }
};

// A time word is offered only when the previous one came about a second earlier with different
// seconds; the offer takes the date word just decoded and sets quality 3.
TEST_F(ArincTimeOffer, OfferedOnceWhenTheSecondsStep)
{
    decode(dateWord(2021, 6, 15));
    decode(timeWord(3, 10, 20, 30));
    EXPECT_EQ(d.timeHours.load(), 10);
    EXPECT_EQ(d.timeMinutes.load(), 20);
    EXPECT_EQ(d.timeSeconds.load(), 30);
    EXPECT_EQ(gUtcClock.quality(), kTimeQualityNone);  // no previous word
    clock.advance(1000);
    decode(dateWord(2021, 6, 15));
    decode(timeWord(3, 10, 20, 30));  // same seconds 1 s later: nothing
    EXPECT_EQ(gUtcClock.quality(), kTimeQualityNone);
    clock.advance(1000);
    decode(dateWord(2021, 6, 15));
    // The seconds went from 30 to 36 one second after the last word, so the clock takes 10:20:36
    // on 2021-06-15.
    decode(timeWord(3, 10, 20, 36));  // the seconds step: offered
    EXPECT_EQ(gUtcClock.quality(), 3);
    EXPECT_EQ(clockSeconds(), at(10, 20, 36));
    clock.advance(1000);
    decode(dateWord(2021, 6, 15));
    decode(timeWord(3, 12, 0, 36));  // same seconds: not offered again (the clock keeps running)
    // No offer was made, yet the clock moved with the manual clock by 1000 ms, to 10:20:37.
    EXPECT_EQ(clockSeconds(), at(10, 20, 37));
}

TEST_F(ArincTimeOffer, NothingAfterAGapOrWithoutComputedData)
{
    decode(timeWord(3, 10, 20, 30));
    clock.advance(1500);
    decode(dateWord(2021, 6, 15));
    // A 1500 ms gap is too long; the word at 48 further down comes 1400 ms after the one at 36 and
    // is offered.
    decode(timeWord(3, 10, 20, 36));  // the previous word is 1500 ms old
    EXPECT_EQ(gUtcClock.quality(), kTimeQualityNone);
    clock.advance(1000);
    decode(timeWord(1, 10, 20, 42));  // SSM 01: ignored, the previous word stays
    EXPECT_EQ(d.timeSeconds.load(), 36);
    EXPECT_EQ(gUtcClock.quality(), kTimeQualityNone);
    clock.advance(400);
    decode(dateWord(2021, 6, 15));
    decode(timeWord(0, 10, 20, 48));  // SSM 00 counts: offered
    EXPECT_EQ(gUtcClock.quality(), 3);
}

TEST_F(ArincTimeOffer, ImpossibleTimeIsNotOffered)
{
    decode(timeWord(3, 10, 20, 30));
    clock.advance(1000);
    decode(dateWord(2021, 6, 15));
    // BCD digit 15 in bits 23-26 is added as it stands, 70 + 15 = 85; the value is stored, but a
    // time that cannot exist is not offered.
    decode(Word(0125, 3).put(27, 29, 7).put(23, 26, 15).put(11, 14, 1));  // hour 85
    EXPECT_EQ(d.timeHours.load(), 85);
    EXPECT_EQ(gUtcClock.quality(), kTimeQualityNone);
}

TEST_F(ArincTimeOffer, StaleOrEarlyNavigatorDateFallsBackToTheClock)
{
    // A navigator date before 2009 is not used: the clock's own date goes with the time.
    decode(dateWord(2005, 3, 3));
    // With 2005 rejected, the offered 10:20:36 lands on the clock's own date.
    decode(timeWord(3, 10, 20, 30));
    clock.advance(1000);
    decode(timeWord(3, 10, 20, 36));
    ASSERT_EQ(gUtcClock.quality(), 3);
    CalendarTime c;
    secondsToCalendar(clockSeconds(), c);
    EXPECT_NE(c.yearsSince1900 + 1900, 2005);
    EXPECT_EQ(c.hours, 10);
    // A date word older than 2000 ms is not used either.
    decode(dateWord(2021, 6, 15));
    clock.advance(2000);
    decode(timeWord(3, 11, 0, 0));
    clock.advance(1000);
    decode(timeWord(3, 11, 0, 6));
    secondsToCalendar(clockSeconds(), c);
    EXPECT_FALSE(c.yearsSince1900 == 121 && c.month == 5 && c.dayOfMonth == 15 && c.hours == 11);
}

TEST_F(ArincDecode, TrafficTargets)
{
    // Range on track 31: 40/16 nm, first status field 5.
    decode(Word(0130, 3).put(11, 15, 31).put(16, 18, 5).put(19, 29, 40));
    RelativeTarget& t = gArincTargets[31];
    EXPECT_FLOAT_EQ(t.range.load(), 2.5f);
    EXPECT_EQ(t.rawRange.load(), 40u);
    EXPECT_EQ(t.rangeValid.load(), 1u);
    EXPECT_EQ(t.threatLevel.load(), 5u);
    EXPECT_EQ(t.updateTick.load(), clock.now());
    EXPECT_EQ(d.targetsTick.load(), clock.now());
    // Altitude -500 ft, second status 2.
    decode(Word(0131, 3).put(11, 15, 31).put(20, 21, 2).put(22, 29, -5));
    EXPECT_EQ(t.relativeAltitude.load(), -500);
    EXPECT_EQ(t.altitudeValid.load(), 1u);
    EXPECT_EQ(t.status2.load(), 2u);
    // A negative bearing field stores bearing + 360; a change is noted with its tick.
    clock.advance(20);
    // Bearing counts 180/1024 degrees, so -512 is -90 and is stored as 270; the raw value keeps
    // the 11-bit field unsigned, 2048 - 512 = 1536. A changed bearing snapshots bearing, range and
    // altitude together with changeTick.
    decode(Word(0132, 3).put(11, 15, 31).put(16, 18, 1).put(19, 29, -512));
    EXPECT_FLOAT_EQ(t.bearing.load(), 270.0f);
    EXPECT_EQ(t.rawBearing.load(), 1536u);
    EXPECT_EQ(t.bearingValid.load(), 1u);
    EXPECT_EQ(t.verticalTrend.load(), 1u);
    EXPECT_FLOAT_EQ(t.changeBearing.load(), 270.0f);
    EXPECT_FLOAT_EQ(t.changeRange.load(), 2.5f);
    EXPECT_EQ(t.changeAltitude.load(), -500);
    const host::Tick changed = clock.now();
    EXPECT_EQ(t.changeTick.load(), changed);
    clock.advance(20);
    // With the same bearing, updateTick moves but changeTick stays.
    decode(Word(0132, 3).put(11, 15, 31).put(19, 29, -512));  // nothing changed
    EXPECT_EQ(t.changeTick.load(), changed);
    EXPECT_EQ(t.updateTick.load(), clock.now());
    // Other SSMs flag the value off and keep it.
    decode(Word(0130, 0).put(11, 15, 31).put(19, 29, 99));
    decode(Word(0131, 1).put(11, 15, 31).put(22, 29, 9));
    decode(Word(0132, 2).put(11, 15, 31).put(19, 29, 9));
    EXPECT_EQ(t.rangeValid.load(), 0u);
    EXPECT_EQ(t.altitudeValid.load(), 0u);
    EXPECT_EQ(t.bearingValid.load(), 0u);
    EXPECT_FLOAT_EQ(t.range.load(), 2.5f);
    EXPECT_EQ(t.relativeAltitude.load(), -500);
    EXPECT_FLOAT_EQ(t.bearing.load(), 270.0f);
    // Entries other than the word's track are left untouched.
    EXPECT_EQ(gArincTargets[0].updateTick.load(), 0u);
}

TEST_F(ArincDecode, TrafficStatusNeedsSsm00)
{
    // Word numbers bits from 1, so bit 28 shows up as 1 << 27 in trafficOperating; bits 9-14 carry
    // the data age, 7.
    const Word status = Word(0274, 0).put(9, 14, 7).set(25).set(26).set(28);
    // Bits 30-31 carry the SSM; 11 is refused here, and only 00 is taken.
    decode(Word(status).put(30, 31, 3));  // SSM 11: invalid
    EXPECT_EQ(d.trafficStatusValid.load(), 0u);
    EXPECT_EQ(d.trafficStatusTick.load(), 0u);
    decode(status);
    EXPECT_EQ(d.trafficStatusValid.load(), 1u);
    EXPECT_EQ(d.trafficDataAge.load(), 7);
    EXPECT_NE(d.trafficStandby.load(), 0u);
    EXPECT_NE(d.trafficDataAged.load(), 0u);
    EXPECT_EQ(d.trafficOperating.load(), 1u << 27);
    // The status word keeps bits 9-29: the word shifted right by 8 and masked to 21 bits.
    EXPECT_EQ(d.trafficStatusWord.load(), (static_cast<std::uint32_t>(status) >> 8) & 0x1FFFFFu);
    EXPECT_EQ(d.trafficStatusTick.load(), clock.now());
}

TEST_F(ArincDecode, UnlistedLabelsChangeNothing)
{
    // 0320 and 0235 are in kLabels, yet, like 0, 0377 and 0101 with every data bit set, they leave
    // these fields and the GPS channel untouched.
    for (unsigned label : {0u, 0377u, 0320u, 0235u, 0101u}) decode(Word(label, 3).put(9, 29, 0x1FFFFF));
    EXPECT_EQ(d.gpsLabelMask.load(), 0u);
    EXPECT_EQ(d.locTick.load(), 0u);
    EXPECT_EQ(d.navFrequencyTick.load(), 0u);
    EXPECT_EQ(gArincGpsChannel.load(), -1);
}

struct FreshCase {
    const char* name;
    std::uint32_t ageMs;
    std::uint32_t expectTwoSecond, expectTraffic, expect075;
};

class ArincFreshness : public ArincDecode, public ::testing::WithParamInterface<FreshCase> {};

// Every tick is stamped now and then aged by ageMs: the two-second group is fresh below 2000 ms,
// label 075 below 10000 ms and the traffic pair below 15000 ms.
TEST_P(ArincFreshness, Limits)
{
    const FreshCase& c = GetParam();
    const host::Tick stamp = clock.now();
    for (auto* t : {&d.locTick, &d.gsTick, &d.vorBearingTick, &d.navFrequencyTick, &d.dmeFrequencyTick,
                    &d.dmeDistanceTick, &d.targetsTick, &d.trafficStatusTick, &d.label075Tick})
        t->store(stamp);
    clock.advance(c.ageMs);
    updateArincFreshness();
    for (auto* f : {&d.locFresh, &d.gsFresh, &d.vorBearingFresh, &d.navFrequencyFresh, &d.dmeFrequencyFresh,
                    &d.dmeDistanceFresh})
        EXPECT_EQ(f->load(), c.expectTwoSecond);
    EXPECT_EQ(d.targetsFresh.load(), c.expectTraffic);
    EXPECT_EQ(d.trafficStatusFresh.load(), c.expectTraffic);
    EXPECT_EQ(d.label075Fresh.load(), c.expect075);
}

INSTANTIATE_TEST_SUITE_P(Ages, ArincFreshness,
                         ::testing::Values(FreshCase{"now", 0, 1, 1, 1}, FreshCase{"age1999", 1999, 1, 1, 1},
                                           FreshCase{"age2000", 2000, 0, 1, 1}, FreshCase{"age9999", 9999, 0, 1, 1},
                                           FreshCase{"age10000", 10000, 0, 1, 0},
                                           FreshCase{"age14999", 14999, 0, 1, 0},
                                           FreshCase{"age15000", 15000, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArincDecode, FreshnessOfAStampAheadAndOfLabel075Never)
{
    // A stamp 500 ms ahead of now still counts as fresh, while a zero label-075 tick, 100000 ms
    // behind the clock here, does not.
    d.locTick = clock.now() + 500;  // ahead of the tick count: fresh
    d.label075Tick = 0;
    updateArincFreshness();
    EXPECT_EQ(d.locFresh.load(), 1u);
    EXPECT_EQ(d.label075Fresh.load(), 0u);
}

}  // namespace
