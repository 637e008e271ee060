/*
 * Checks the unit conversions, label strings, heading rounding and COM frequency check against the
 * global unit settings that each test sets directly. The fixture's destructor puts every such
 * global back to zero, so a test that changes a setting cannot leak it into a later one.
 */
#include "base/geo/own_position.h"
#include "settings/general_settings.h"
#include "settings/units.h"

#include <limits>
#include <gtest/gtest.h>

namespace {

struct UnitsFixture : ::testing::Test {
    ~UnitsFixture() override
    {
        // Zero is the default for each setting, and an unknown value such as 7 behaves like it.
        gDistanceUnit = 0;
        gTemperatureUnit = 0;
        gVolumeUnit = 0;
        gMagneticVariationDeg = 0.0f;
    }
};

TEST_F(UnitsFixture, ConversionsFollowTheSettings)
{
    struct Case {
        int unit;
        float speed;
        std::int32_t range10, range500;
        const char* label;
    };
    // Speed factors are 1.1507795 for miles and 1.852 for kilometres, and user ranges convert back
    // truncating: 500 / 1.1507795 = 434.5 gives 434, and 10 / 1.852 = 5.4 gives 5.
    const Case cases[] = {
        {0, 100.0f, 10, 500, "KTS"},
        {1, 115.07795f, 8, 434, "MPH"},
        {2, 185.2f, 5, 269, "KMH"},
        {7, 100.0f, 10, 500, "KTS"},  // an unknown setting behaves as nautical
    };
    for (const auto& c : cases) {
        gDistanceUnit = c.unit;
        EXPECT_FLOAT_EQ(convertSpeedToUser(100.0f), c.speed) << c.unit;
        // Distance uses the same factor as speed, so one expected value serves both.
        EXPECT_FLOAT_EQ(convertDistanceToUser(100.0f), c.speed) << c.unit;
        EXPECT_NEAR(convertSpeedFromUser(convertSpeedToUser(100.0f)), 100.0f, 1e-3f);
        EXPECT_EQ(convertUserRangeToNm(10), c.range10);
        EXPECT_EQ(convertUserRangeToNm(500), c.range500);
        EXPECT_STREQ(getSpeedUnitLabel(), c.label);
    }
    gDistanceUnit = 2;
    // 1000 m × 3.28084 = 3280.84 truncates to 3280, and -10 m gives -32.8, truncated toward zero
    // to -32.
    EXPECT_EQ(convertUserHeightToFeet(1000), 3280);
    EXPECT_EQ(convertUserHeightToFeet(-10), -32);
    EXPECT_STREQ(getSpeedUnitLabelLower(), "kmh");

    // Setting 1 shows Celsius from stored Fahrenheit: (23 - 32) × 5 / 9 = -5.
    gTemperatureUnit = 1;
    EXPECT_EQ(convertTempToUserInt(31), 0);  // -5/9 truncates toward zero
    EXPECT_EQ(convertTempToUserInt(23), -5);
    // The exact comparison pins the float result, which lands just above 100.
    EXPECT_EQ(convertTempToUser(212.0f), 100.00001f);
    gTemperatureUnit = 0;
    EXPECT_EQ(convertTempToUserInt(31), 31);

    gVolumeUnit = 1;
    // 10 gallons at 3.7854118 litres each.
    EXPECT_FLOAT_EQ(convertVolumeToUser(10.0f), 37.854118f);
    EXPECT_FLOAT_EQ(convertVolumeFromUser(37.854118f), 10.0f);
}

TEST_F(UnitsFixture, HeadingRounding)
{
    // A heading that rounds to zero is reported as 360: 0.0087 rad is 0.498° and rounds to 0,
    // while 0.0088 rad is 0.504° and rounds to 1.
    EXPECT_EQ(roundHeadingRad(0.0f), 360);
    EXPECT_EQ(roundHeadingRad(6.2831853f), 360);
    EXPECT_EQ(roundHeadingRad(0.0087f), 360);
    EXPECT_EQ(roundHeadingRad(0.0088f), 1);
    EXPECT_EQ(roundHeadingDeg(359.5f), 360);
    EXPECT_EQ(roundHeadingDeg(0.4f), 360);
    EXPECT_EQ(roundHeadingDeg(-0.7f), 360);
    EXPECT_EQ(roundHeadingDeg(-2.0f), -1);
    gMagneticVariationDeg = 10.0f;
    // The variation is added and the sum wraps: 355 + 10 = 365 gives 5, and 0 - 10 gives 350.
    EXPECT_EQ(roundMagHeadingDeg(355.0f), 5);
    gMagneticVariationDeg = -10.0f;
    EXPECT_EQ(roundMagHeadingDeg(5.0f), 355);
    EXPECT_EQ(roundMagHeadingRad(0.0f), 350);
}

TEST_F(UnitsFixture, HeadingRoundingOfALostOrWildValueIsDefined)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(roundHeadingRad(nan), 360);
    EXPECT_EQ(roundHeadingDeg(inf), 360);
    EXPECT_EQ(roundHeadingDeg(-inf), 360);
    EXPECT_EQ(roundMagHeadingDeg(nan), 360);
    EXPECT_EQ(roundMagHeadingRad(nan), 360);
    // A finite value far outside one turn still has to land in this span.
    const std::int32_t wild = roundHeadingDeg(3.0e10f);
    EXPECT_TRUE(wild >= -359 && wild <= 360) << wild;
}

TEST(Units, ComFrequencies)
{
    // Frequencies are in kHz; the rejected set has values just below 118000, at 137000, off the
    // channel step, at 161500 and negative.
    for (int f : {118000, 121500, 136975, 162000, 162025}) EXPECT_EQ(isValidComFrequency(f), 1) << f;
    for (int f : {117975, 137000, 121510, 161500, -118000}) EXPECT_EQ(isValidComFrequency(f), 0) << f;
}

}  // namespace
