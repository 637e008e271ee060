// The simulated GTX 330's target bytes: byte 0 the threat level (an advisory within 2 nm and
// 1000 ft, none otherwise), byte 1 the address's low byte, byte 2 the vertical trend.

#include "sim/gtx330_sim.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Gtx330SimTargets, ThreatLevelAndTrendBytes)
{
    const sim::SceneTarget nearTarget{.address = 0xA00006};
    const sim::SceneTarget farTarget{.address = 0xA00003};
    const sim::SceneTarget highTarget{.address = 0xA00004};
    sim::FlightState own;
    own.latitudeDeg = 47.0;
    own.longitudeDeg = -122.0;
    own.altitudeFt = 3000.0;
    own.headingDeg = 0.0;
    std::vector<sim::SceneTargetState> scene(3);
    scene[0] = {&nearTarget, 47.01, -122.0, 3300.0, 0.0, 100.0, 0.0, false};     // 0.6 nm, +300 ft, level
    scene[1] = {&farTarget, 47.1, -122.0, 2500.0, 0.0, 100.0, 800.0, false};      // 6 nm, climbing
    scene[2] = {&highTarget, 47.02, -122.0, 4500.0, 0.0, 100.0, -900.0, false};   // 1.2 nm, +1500 ft, descending
    const std::vector<sim::Gtx330SimTarget> t = sim::Gtx330Sim::relativeTargets(scene, own, 0xACE123);
    ASSERT_EQ(t.size(), 3u);  // nearest first
    EXPECT_EQ(t[0].bytes[0], 1);
    EXPECT_EQ(t[0].bytes[1], 0x06);
    EXPECT_EQ(t[0].bytes[2], 0);
    EXPECT_EQ(t[1].bytes[0], 0);
    EXPECT_EQ(t[1].bytes[1], 0x04);
    EXPECT_EQ(t[1].bytes[2], 2);
    EXPECT_EQ(t[2].bytes[0], 0);
    EXPECT_EQ(t[2].bytes[1], 0x03);
    EXPECT_EQ(t[2].bytes[2], 1);
}

}  // namespace
