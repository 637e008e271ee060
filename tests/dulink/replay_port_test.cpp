// The replay ports that demo playback feeds: the 128-byte ring across its wrap, feeding a port
// whose reader has not started (no waiting, overflows counted), the SerialPort operations of the
// port and the input codes the router gives a replay port.
#include "dulink/replay_port.h"

#include "dulink/demo_recorder.h"
#include "io/serial_device_drivers.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::uint8_t> readAll(ReplayPort& port)
{
    std::vector<std::uint8_t> out;
    std::uint8_t block[64];
    for (;;) {
        std::uint32_t n = 0;
        EXPECT_TRUE(port.read(block, sizeof block, n));
        if (n == 0) break;
        out.insert(out.end(), block, block + n);
    }
    return out;
}

TEST(ReplayPort, RingKeepsOrderAcrossItsWrap)
{
    host::ManualClock clock;
    ReplayPort port;
    ASSERT_TRUE(port.startInput());
    port.setReadTimeout(0);
    std::uint8_t next = 0;
    std::uint8_t expected = 0;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 100; ++i) port.feed(next++);
        const std::vector<std::uint8_t> got = readAll(port);
        ASSERT_EQ(got.size(), 100u) << round;
        for (std::uint8_t b : got) EXPECT_EQ(b, expected++);
    }
    EXPECT_EQ(port.overflowCount(), 0u);
    EXPECT_EQ(port.receivedCount(), 500u);
}

TEST(ReplayPort, PortNotStartedCostsNothingAndCountsOverflows)
{
    host::ManualClock clock;
    ReplayPort port;
    const host::Tick before = host::tick();
    for (int i = 0; i < 200; ++i) port.feed(static_cast<std::uint8_t>(i));
    EXPECT_EQ(host::tick(), before);  // no wait on the layer clock
    EXPECT_EQ(port.overflowCount(), 72u);
    EXPECT_EQ(port.receivedCount(), 200u);
    port.resetReceivedCount();
    EXPECT_EQ(port.receivedCount(), 0u);
    port.setReadTimeout(0);
    const std::vector<std::uint8_t> got = readAll(port);
    ASSERT_EQ(got.size(), 128u);
    EXPECT_EQ(got.front(), 0);
    EXPECT_EQ(got.back(), 127);
}

TEST(ReplayPort, OperationsOfThePort)
{
    host::ManualClock clock;
    ReplayPort port;
    EXPECT_TRUE(port.startInput());
    EXPECT_FALSE(port.startInput());
    EXPECT_EQ(port.readTimeout(), 1000u);
    EXPECT_TRUE(port.startOutput());
    EXPECT_FALSE(port.startOutput());
    EXPECT_TRUE(port.stopOutput());
    EXPECT_TRUE(port.startOutput());
    port.setBaud(9600);
    EXPECT_EQ(port.baud.load(), 9600u);

    // Writes are discarded and reported whole.
    const std::uint8_t bytes[3] = {1, 2, 3};
    std::uint32_t written = 0;
    EXPECT_TRUE(port.write(bytes, 3, written));
    EXPECT_EQ(written, 3u);

    // A flush drops what is held and keeps the read time-out; its count is the last read's.
    port.setReadTimeout(700);
    for (int i = 0; i < 60; ++i) port.feed(1);
    port.flush();
    EXPECT_EQ(port.lastFlushCount(), 60u);
    EXPECT_EQ(port.readTimeout(), 700u);
    port.setReadTimeout(0);
    EXPECT_TRUE(readAll(port).empty());

    port.dataTimeoutMs.store(5000);
    EXPECT_TRUE(port.stopInput());
    EXPECT_FALSE(port.inputStarted());
    EXPECT_EQ(port.dataTimeoutMs.load(), 0u);
    EXPECT_TRUE(port.stopInput());
}

TEST(ReplayPort, InputCodesOfTheReplayedChannels)
{
    struct Case {
        std::uint32_t code;
        int channel;
    };
    const Case cases[] = {
        {1, 1},   {2, 2},   {3, 3},   {11, 3},  {8, 4},   {15, 5},  {18, 6},  {20, 9},  {23, 10},
        {24, 11}, {26, 11}, {29, 12}, {33, 13}, {34, 14}, {35, 15}, {36, 16}, {39, 17}, {42, 17},
        {44, 17}, {45, 17}, {40, 18}, {41, 19}, {0, 0},   {4, 0},   {22, 0},  {43, 0},  {255, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(replayChannelOfInputCode(c.code), c.channel) << c.code;

    // The router's drivers hand out the recorder's port of the code's channel.
    EXPECT_EQ(serialDeviceDrivers().replayPort(1), nullptr);  // no ports without a recorder
    createReplayPorts();
    for (const Case& c : cases) {
        SerialPort* expected = c.channel ? gReplayPorts[replayPortIndex(c.channel)] : nullptr;
        EXPECT_EQ(serialDeviceDrivers().replayPort(c.code), expected) << c.code;
    }
    EXPECT_NE(serialDeviceDrivers().replayPort(41), nullptr);
    deleteReplayPorts();
}

}  // namespace
