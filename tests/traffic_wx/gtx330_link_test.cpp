// The GTX 330 traffic reader's framing and message 140, fed directly.
#include "sim/gtx330_sim.h"
#include "traffic_wx/gtx330_link.h"

#include "support/counting_port.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds one simulated target for message 140. Its first three raw bytes are b0, 2 and 3, so a
// test can check that byte0 comes through. Distance is given in eighths, so 0x10 eighths reads
// back as 2.0, and altitude is given in hundreds, so -5 reads back as -500.
sim::Gtx330SimTarget gtxTarget(std::uint8_t eighths, std::uint16_t bearing, std::int16_t hundreds, std::uint8_t b0 = 1)
{
    sim::Gtx330SimTarget t;
    t.bytes[0] = b0;
    t.bytes[1] = 2;
    t.bytes[2] = 3;
    t.distanceEighths = eighths;
    t.bearingDeg = bearing;
    t.altitudeHundreds = hundreds;
    return t;
}

class Gtx330Reader : public ::testing::Test {
protected:
    // The manual clock starts at 300000 so every stamped tick is non-zero and known, which lets a
    // test tell a filled slot (tick equals host::tick()) from a cleared one (0). The bad-checksum
    // counter is global and accumulates across frames, so it is zeroed for each test.
    void SetUp() override
    {
        host::clock::useManual(300000);
        gGtx330BadChecksums = 0;
    }
    // Puts the real clock back so later tests in the same binary do not run on the manual one.
    void TearDown() override { host::clock::useReal(); }
    // The port is handed through to receive unchanged; with the default null no port is stamped.
    void feed(const Bytes& b, SerialPort* port = nullptr) { link.receive(b.data(), b.size(), port); }
    Gtx330Link link;
};

TEST_F(Gtx330Reader, StuffedDleIsOneByteSummedOnceAndTheTableIsFilled)
{
    // Distance 0x10 (2 nm) is stuffed on the wire.
    const Bytes f = sim::Gtx330Sim::frame(140, sim::Gtx330Sim::trafficData(4, 5, {gtxTarget(0x10, 300, -5), gtxTarget(3, 10, -32768)}));
    feed({0x55, 0x03, 0x8C});  // bytes before the first DLE are ignored
    feed(f);
    EXPECT_EQ(gGtx330BadChecksums.load(), 0u);
    Gtx330TargetValues v[kGtx330TargetSlots];
    copyGtx330Targets(v);
    EXPECT_EQ(v[0].rawDistance, 0x10u);
    EXPECT_FLOAT_EQ(v[0].distance, 2.0f);
    EXPECT_FLOAT_EQ(v[0].bearing, 300.0f);
    EXPECT_EQ(v[0].relativeAltitude, -500);
    EXPECT_EQ(v[0].altitudeValid, 1u);
    EXPECT_EQ(v[0].valid, 1u);
    EXPECT_EQ(v[0].usable, 1u);
    EXPECT_EQ(v[0].byte0, 1u);
    EXPECT_EQ(v[0].receivedTick, host::tick());
    // An altitude of -32768 hundreds leaves the second target's altitude marked invalid. Slot 2
    // was never written, so its tick is still 0.
    EXPECT_EQ(v[1].altitudeValid, 0u);
    EXPECT_EQ(v[2].receivedTick, 0u);
    EXPECT_EQ(gGtx330TargetCount.load(), 2);
    EXPECT_EQ(gGtx330Operating.load(), 1);
    EXPECT_EQ(gGtx330Standby.load(), 0);
    // The data age of 5 is the second argument given to trafficData.
    EXPECT_EQ(gGtx330DataAge.load(), 5);
    EXPECT_EQ(gGtx330LastMessageTick.load(), host::tick());
}

TEST_F(Gtx330Reader, CountsZeroThirtyAndThirtyOne)
{
    std::vector<sim::Gtx330SimTarget> thirty(30, gtxTarget(8, 90, 10));
    // A frame of 32 - 2 = 30 targets fills slots 0 to 29 and leaves slots 30 and 31 unstamped.
    feed(sim::Gtx330Sim::frame(140, sim::Gtx330Sim::trafficData(3, 0, std::vector<sim::Gtx330SimTarget>(32 - 2, gtxTarget(8, 90, 10)))));
    Gtx330TargetValues v[kGtx330TargetSlots];
    copyGtx330Targets(v);
    EXPECT_NE(v[29].receivedTick, 0u);
    EXPECT_EQ(v[30].receivedTick, 0u);
    EXPECT_EQ(v[31].receivedTick, 0u);
    EXPECT_EQ(gGtx330ShowAge.load(), 1);
    // 31: abandoned, its end counted bad, the table as it was.
    Bytes d(8 + 31 * 8, 1);
    const std::uint8_t head[8] = {0, 4, 0, 31, 0, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), d.begin());
    // The clock moves 1000 ticks before the rejected frame, so the check below proves slot 29
    // still carries the tick of the earlier accepted frame.
    host::clock::advance(1000);
    feed(sim::Gtx330Sim::frame(140, d));
    EXPECT_EQ(gGtx330BadChecksums.load(), 1u);
    copyGtx330Targets(v);
    EXPECT_EQ(v[29].receivedTick, host::tick() - 1000);
    // 0: every received tick cleared, status set.
    feed(sim::Gtx330Sim::frame(140, sim::Gtx330Sim::trafficData(0, 0, {})));
    copyGtx330Targets(v);
    for (const Gtx330TargetValues& e : v) EXPECT_EQ(e.receivedTick, 0u);
    EXPECT_EQ(gGtx330Standby.load(), 1);
    EXPECT_EQ(gGtx330TargetCount.load(), 0);
}

TEST_F(Gtx330Reader, BadSumAndOtherIds)
{
    CountingPort port;
    // lastDataTick is preset to 1 so the test can see whether a frame stamped the port; a failed
    // checksum leaves it at 1.
    port.lastDataTick = 1;
    Bytes bad = sim::Gtx330Sim::frame(140, sim::Gtx330Sim::trafficData(4, 0, {gtxTarget(9, 1, 1)}));
    // Flipping the low bit of the third byte from the end breaks the sum without touching the last
    // two bytes.
    bad[bad.size() - 3] ^= 0x01;
    feed(bad, &port);
    EXPECT_EQ(gGtx330BadChecksums.load(), 1u);
    EXPECT_EQ(port.lastDataTick.load(), 1u);
    const host::Tick before = gGtx330LastMessageTick.load();
    host::clock::advance(500);
    // A well-formed frame with another id stamps the port with the current tick but leaves the
    // last-message tick as it was. Only message 140 moves the last-message tick.
    feed(sim::Gtx330Sim::frame(0x41, {1, 2, 3}), &port);
    EXPECT_EQ(gGtx330BadChecksums.load(), 1u);
    EXPECT_EQ(port.lastDataTick.load(), host::tick());
    EXPECT_EQ(gGtx330LastMessageTick.load(), before);
    // A DLE ETX outside a frame counts bad.
    feed({0x10, 0x03});
    EXPECT_EQ(gGtx330BadChecksums.load(), 2u);
}

}  // namespace
