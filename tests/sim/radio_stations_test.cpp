// The simulated NAV radio's stations: the radial a receiver reads at a place, by the station's own
// variation; nothing on an unknown frequency or beyond the station's range.
#include "sim/radio_stations.h"

#include <gtest/gtest.h>

namespace {

TEST(RadioStations, TheRadialIsTheTrueCourseFromTheStationLessItsVariation)
{
    const sim::RadioStation* sea = sim::findRadioStation(116800);
    ASSERT_NE(sea, nullptr);
    EXPECT_STREQ(sea->ident, "SEA");
    struct Case {
        double lat, lon;
        int tenths;
    };
    // Due north, east, south and west of the station (19.0 E: radials 341, 071, 161, 251).
    for (const Case& c : {Case{47.6354, sea->longitudeDeg, 3410}, Case{sea->latitudeDeg, -122.0, 709},
                          Case{47.2354, sea->longitudeDeg, 1610}, Case{sea->latitudeDeg, -122.6, 2511}}) {
        const std::optional<int> r = sim::stationRadialTenths(*sea, c.lat, c.lon);
        ASSERT_TRUE(r.has_value());
        EXPECT_NEAR(*r, c.tenths, 2) << c.lat << " " << c.lon;
    }
    EXPECT_FALSE(sim::stationRadialTenths(*sea, 50.0, sea->longitudeDeg).has_value()) << "150 nm away";
    EXPECT_EQ(sim::findRadioStation(109300), nullptr) << "a localizer frequency";
}

}  // namespace
