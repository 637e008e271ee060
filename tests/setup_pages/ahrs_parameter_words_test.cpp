// The angle words of the AHRS parameter memory and the version gates of the AHRS set-up lines.

#include "setup_pages/ahrs_item_support.h"

#include "base/frame_flags.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"

#include <gtest/gtest.h>

namespace {

TEST(AhrsAngleWords, ReadTable)
{
    struct Case { std::uint16_t word; int tenths; };
    const Case cases[] = {
        {0x8000, -1800}, {0x7FFF, 1800}, {0x0000, 0}, {0x4000, 900}, {0xC000, -900},
        // 0.05493164 x 1 = 0.055 -> 0.1 degree: half away from zero on both sides.
        {0x0001, 0}, {0xFFFF, 0}, {0x0009, 0}, {0x000A, 1}, {0xFFF6, -1},
        {0x0064, 5},  // 5.49 -> 5
        {0xFF9C, -5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ahrsAngleWordToTenths(static_cast<std::int16_t>(c.word)), c.tenths) << std::hex << c.word;
}

TEST(AhrsAngleWords, WriteTable)
{
    struct Case { int tenths; std::uint16_t word; };
    const Case cases[] = {
        {-1800, 0x8000}, {1799, 0x7FEE}, {0, 0}, {900, 0x4000}, {-900, 0xC000},
        {1, 18}, {-1, 0xFFEE},  // 18.2 -> 18 either way
        {3, 55}, {-3, static_cast<std::uint16_t>(-55)},  // 54.61 -> 55, half away from zero
        {1800, 0x7FFF}, {-1900, 0x8000},  // held at the word's ends
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<std::uint16_t>(ahrsTenthsToAngleWord(c.tenths)), c.word) << c.tenths;
    // Every tenth of the items' range comes back unchanged.
    for (int t = -1800; t <= 1799; ++t) ASSERT_EQ(ahrsAngleWordToTenths(ahrsTenthsToAngleWord(t)), t);
}

TEST(AhrsVersionGates, UnitAndCombinedVersions)
{
    createAhrsUnits();
    gAhrsUnits[1]->versionBytes[0] = 1;
    gAhrsUnits[1]->versionBytes[1] = 0;
    gAhrsUnits[0]->versionBytes[0] = 0;
    gAhrsUnits[0]->versionBytes[1] = 54;
    EXPECT_FALSE(ahrsUnitVersionBelow(0, 0, 54));
    EXPECT_TRUE(ahrsUnitVersionBelow(0, 0, 55));
    // Any version with a non-zero major byte passes 0.54 (and 0.99).
    EXPECT_FALSE(ahrsUnitVersionBelow(1, 0, 54));
    EXPECT_FALSE(ahrsUnitVersionBelow(1, 0, 99));
    // -1 follows the unit gAhrsData stands for.
    gAhrsSelectedUnit = 1;
    EXPECT_EQ(ahrsUnitVersion(-1), ahrsVersion(1, 0));
    gAhrsSelectedUnit = 0;
    EXPECT_EQ(ahrsUnitVersion(-1), ahrsVersion(0, 54));

    AhrsData d;
    d.softwareMajor = 0;
    d.softwareMinor = 49;
    gAhrsData.publish(d);
    EXPECT_TRUE(ahrsDataVersionBelow(0, 50));
    EXPECT_FALSE(ahrsDataVersionBelow(0, 49));
    gAhrsData.publish(AhrsData{});
    destroyAhrsUnits();
}

TEST(AhrsFreshness, UnitReferences)
{
    gAhrs1Current = 1;
    gAhrs2Current = 0;
    gAhrsCurrent = 0;
    gAhrs1AuxCurrent = 0;
    gAhrs2AuxCurrent = 1;
    EXPECT_TRUE(ahrsUnitCurrent(0));
    EXPECT_FALSE(ahrsUnitCurrent(1));
    EXPECT_FALSE(ahrsUnitCurrent(-1));
    EXPECT_FALSE(ahrsSensorCurrent(0));
    EXPECT_TRUE(ahrsSensorCurrent(1));
    gAhrsSelectedUnit = 1;
    EXPECT_TRUE(ahrsSensorCurrent(-1));
    gAhrsSelectedUnit = 0;
    EXPECT_FALSE(ahrsSensorCurrent(-1));
    gAhrs1Current = gAhrs2AuxCurrent = 0;
}

}  // namespace
