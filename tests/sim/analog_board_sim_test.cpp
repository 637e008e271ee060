// The simulated analog board's own frame encoder: sync bytes, big-endian words, the word sum,
// and a checksum one too high on demand.
#include "sim/analog_board_sim.h"

#include <gtest/gtest.h>

namespace {

TEST(AnalogBoardSim, EncodesTheFrameLayout)
{
    std::array<std::uint16_t, sim::kAnalogSimChannels> counts;
    counts.fill(0x0100);
    const std::vector<std::uint8_t> frame = sim::AnalogBoardSim::encodeFrame(counts);
    ASSERT_EQ(frame.size(), 37u);
    EXPECT_EQ(frame[0], 0xFE);
    EXPECT_EQ(frame[1], 0xFF);
    EXPECT_EQ(frame[2], 0xFE);
    EXPECT_EQ(frame[3], 0x01);
    EXPECT_EQ(frame[4], 0x00);
    EXPECT_EQ(frame[35], 0x10);
    EXPECT_EQ(frame[36], 0x00);
    const std::vector<std::uint8_t> broken = sim::AnalogBoardSim::encodeFrame(counts, true);
    EXPECT_EQ(broken[36], 0x01);

    counts.fill(0xFFFF);
    const std::vector<std::uint8_t> wrapped = sim::AnalogBoardSim::encodeFrame(counts);
    EXPECT_EQ(wrapped[35], 0xFF) << "sixteen 0xFFFF sum to 0xFFF0 modulo 65536";
    EXPECT_EQ(wrapped[36], 0xF0);
}

}  // namespace
