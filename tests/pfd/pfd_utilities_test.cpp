// Flight-display utility functions: the integer roundings and the guarded barometric altitude.

#include "pfd/pfd_utilities.h"
#include "sensors/air_data.h"
#include "sensors/vertical_steering.h"

#include "base/frame_flags.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"

#include <gtest/gtest.h>

namespace {

// Nearest-ten rounds a half upwards (15 to 20, -15 to -10, -5 to 0). The hundred roundings are
// ceiling and floor (-150 gives -100 and -200). Exact multiples and 0 are unchanged.
TEST(PfdUtilities, Roundings)
{
    struct Case { int value, ten, up, down; };
    const Case cases[] = {
        {15, 20, 100, 0},   {14, 10, 100, 0},    {-15, -10, 0, -100}, {-16, -20, 0, -100},
        {5, 10, 100, 0},    {-5, 0, 0, -100},    {-6, -10, 0, -100},  {150, 150, 200, 100},
        {-150, -150, -100, -200}, {-100, -100, -100, -100}, {0, 0, 0, 0}, {100, 100, 100, 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundToNearestTen(c.value), c.ten) << c.value;
        EXPECT_EQ(roundUpToHundred(c.value), c.up) << c.value;
        EXPECT_EQ(roundDownToHundred(c.value), c.down) << c.value;
    }
}

// The call returns true only when AHRS data is current and its altitude is valid. On either
// failure the out value keeps its -1; on success it is the stored 4500.
TEST(PfdUtilities, BaroAltitudeOnlyWhileCurrentAndValid)
{
    gBaroAltitude.store(4500);
    AhrsData data;
    data.altitudeValid = true;
    gAhrsData.publish(data);
    int feet = -1;
    gAhrsCurrent.store(0);
    EXPECT_FALSE(getBaroAltitude(feet));
    EXPECT_EQ(feet, -1);
    gAhrsCurrent.store(1);
    data.altitudeValid = false;
    gAhrsData.publish(data);
    EXPECT_FALSE(getBaroAltitude(feet));
    EXPECT_EQ(feet, -1);
    data.altitudeValid = true;
    gAhrsData.publish(data);
    EXPECT_TRUE(getBaroAltitude(feet));
    EXPECT_EQ(feet, 4500);
}

TEST(PfdUtilities, NoDatalinkWeatherWithoutReceivers)
{
    EXPECT_FALSE(isDatalinkWeatherAvailable());
    EXPECT_FALSE(isDatalinkMetarAvailable());
}

}  // namespace
