// The simulated navigator's packed route waypoint, checked against the record's published layout.

#include "sim/aviation_gps_sim.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(AviationGpsSim, WaypointRecordLayout)
{
    // 33 deg 15.03 min south, 70 deg 45.03 min west, position 13, active and last.
    const std::string w = sim::AviationGpsSim::encodeWaypoint(13, true, true, "SCEL", -(33 + 1503 / 6000.0),
                                                             -(70 + 4503 / 6000.0));
    ASSERT_EQ(w.size(), 17u);
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(w[i]); };
    EXPECT_EQ(byte(2), 13 | 32 | 64);
    EXPECT_EQ(w.substr(3, 5), "SCEL ");
    EXPECT_EQ(byte(8), 33 | 128);
    EXPECT_EQ(byte(9), 15);
    EXPECT_EQ(byte(10), 3);
    EXPECT_EQ(byte(11), 128);
    EXPECT_EQ(byte(12), 70);
    EXPECT_EQ(byte(13), 45);
    EXPECT_EQ(byte(14), 3);
    // North and east: no sign bits; a name over 5 characters is cut.
    const std::string n = sim::AviationGpsSim::encodeWaypoint(1, false, false, "LONGNAME", 10.5, 20.25);
    EXPECT_EQ(n.substr(3, 5), "LONGN");
    EXPECT_EQ(static_cast<std::uint8_t>(n[2]), 1);
    EXPECT_EQ(static_cast<std::uint8_t>(n[8]), 10);
    EXPECT_EQ(static_cast<std::uint8_t>(n[9]), 30);
    EXPECT_EQ(static_cast<std::uint8_t>(n[11]), 0);
    EXPECT_EQ(static_cast<std::uint8_t>(n[13]), 15);
}

}  // namespace
