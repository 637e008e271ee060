// test-label: threads
// The Zaon detector's frame search and frame decoding, fed directly, and the simulated detector on
// an in-process line through the router's row for code 34.
#include "sim/zaon_sim.h"
#include "traffic_wx/zaon_link.h"

#include "io/internal_serial_port.h"
#include "io/serial_driver_table.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ZaonBytes = std::vector<std::uint8_t>;

// The frame of the worked example: target 0 1.5 nm, 500 ft above, 90 degrees, alert 1; target 1
// absent; target 2 3.0 nm, present at altitude 0 (255), 270 degrees, alert 0.
const ZaonBytes kZaonExample = {0x00, 0x79, 0x00, 0x73, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x68, 0x00,
                                0x89, 0x6D, 0x73, 0x7D, 0x77, 0x74, 0x75, 0x72, 0x76, 0x00, 0x01};

class ZaonReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::clock::useManual(400000);
        gZaonChecksumErrors = 0;
        gZaonLastFrameTick = 0;
        gZaonLink = &link;
    }
    void TearDown() override
    {
        gZaonLink = nullptr;
        host::clock::useReal();
    }
    void feed(const ZaonBytes& b) { link.receive(b.data(), b.size(), nullptr); }
    ZaonLink link;
};

void expectZaonExample(const ZaonLink& link, host::Tick now)
{
    RelativeTarget t[kZaonTargetSlots];
    ZaonTableCopy extra;
    copyZaonTargets(t, &extra);
    EXPECT_EQ(gZaonLastFrameTick.load(), now);
    EXPECT_EQ(extra.headerValue, 0);
    EXPECT_EQ(t[0].rawRange.load(), 15u);
    EXPECT_FLOAT_EQ(t[0].range.load(), 1.5f);
    EXPECT_EQ(t[0].relativeAltitude.load(), 500);
    EXPECT_FLOAT_EQ(t[0].bearing.load(), 90.0f);
    EXPECT_EQ(t[0].threatLevel.load(), 1u);
    EXPECT_EQ(t[0].updateTick.load(), now);
    EXPECT_EQ(t[1].updateTick.load(), 0u);
    EXPECT_EQ(t[1].relativeAltitude.load(), 0);
    EXPECT_EQ(t[1].threatLevel.load(), 2u);
    EXPECT_FLOAT_EQ(t[2].range.load(), 3.0f);
    EXPECT_EQ(t[2].updateTick.load(), now);
    EXPECT_EQ(t[2].relativeAltitude.load(), 0);
    EXPECT_FLOAT_EQ(t[2].bearing.load(), 270.0f);
    EXPECT_EQ(t[2].threatLevel.load(), 0u);
    for (int k = 0; k < kZaonTargetSlots; ++k) {
        EXPECT_EQ(t[k].rangeValid.load(), 1u);
        EXPECT_EQ(t[k].bearingValid.load(), 1u);
        EXPECT_EQ(t[k].altitudeValid.load(), 1u);
    }
    const std::uint8_t status[kZaonStatusBytes] = {1, 2, 3, 4, 0x76, 0};
    for (int i = 0; i < kZaonStatusBytes; ++i) {
        EXPECT_EQ(extra.status[i], status[i]) << i;
        EXPECT_EQ(link.statusByte(i), status[i]) << i;
    }
}

TEST_F(ZaonReader, WorkedFrameDecodesWhole)
{
    feed(kZaonExample);
    EXPECT_EQ(gZaonChecksumErrors.load(), 0u);
    expectZaonExample(link, host::tick());
    EXPECT_EQ(link.heldBytes(), 0u);
}

TEST_F(ZaonReader, FrameSplitAtEveryPositionIsFoundOnce)
{
    for (std::size_t cut = 0; cut <= kZaonExample.size(); ++cut) {
        SCOPED_TRACE(cut);
        gZaonLastFrameTick = 0;
        host::clock::advance(10);
        feed(ZaonBytes(kZaonExample.begin(), kZaonExample.begin() + static_cast<long>(cut)));
        EXPECT_EQ(gZaonLastFrameTick.load(), cut == kZaonExample.size() ? host::tick() : 0u);
        feed(ZaonBytes(kZaonExample.begin() + static_cast<long>(cut), kZaonExample.end()));
        expectZaonExample(link, host::tick());
    }
    EXPECT_EQ(gZaonChecksumErrors.load(), 0u);
}

TEST_F(ZaonReader, GarbageInFrontCostsOneErrorPerWrongWindowThenTheFrameIsFound)
{
    // n garbage bytes in front: each of the first n candidate check bytes closes a wrong window.
    // The bytes are chosen so that no shifted window happens to sum up right.
    for (std::size_t n : {1u, 5u, 30u, 200u}) {
        SCOPED_TRACE(n);
        link.resetSearch();
        gZaonChecksumErrors = 0;
        gZaonLastFrameTick = 0;
        ZaonBytes stream(n, 0x13);
        stream.insert(stream.end(), kZaonExample.begin(), kZaonExample.end());
        // Fed in chunks of 7 so that the search also runs over chunk edges and buffer moves.
        for (std::size_t i = 0; i < stream.size(); i += 7)
            feed(ZaonBytes(stream.begin() + static_cast<long>(i),
                           stream.begin() + static_cast<long>(std::min(stream.size(), i + 7))));
        EXPECT_EQ(gZaonChecksumErrors.load(), n);
        expectZaonExample(link, host::tick());
        EXPECT_LE(link.heldBytes(), kZaonFrameBytes);
    }
}

TEST_F(ZaonReader, CheckByteIsComparedAsReceivedAndABadOneIsSkipped)
{
    // Plain data whose wire sum is 0x76: the check byte travels unchanged and is compared as is.
    std::array<std::uint8_t, 21> plain{};
    plain[1] = 20;  // target 0: 2.0 nm
    plain[3] = 3;
    plain[4] = 9;
    ZaonBytes wire = sim::ZaonSim::wireFrame(plain);
    // Adjust the last status byte so that the wire sum becomes 0x76: its wire form adds to the sum.
    for (int v = 0; v < 256; ++v) {
        plain[20] = static_cast<std::uint8_t>(v);
        wire = sim::ZaonSim::wireFrame(plain);
        if (wire.back() == 0x76) break;
    }
    ASSERT_EQ(wire.back(), 0x76);
    feed(wire);
    EXPECT_EQ(gZaonChecksumErrors.load(), 0u);
    RelativeTarget t[kZaonTargetSlots];
    copyZaonTargets(t);
    EXPECT_FLOAT_EQ(t[0].range.load(), 2.0f);
    EXPECT_EQ(t[0].relativeAltitude.load(), -300);  // sign bit clear: below
    EXPECT_EQ(link.statusByte(5), plain[20]);

    // A frame with a wrong check byte changes nothing, however it is followed.
    host::clock::advance(100);
    const host::Tick before = gZaonLastFrameTick.load();
    ZaonBytes bad(kZaonExample.begin(), kZaonExample.end() - 1);
    bad.push_back(0x02);
    feed(bad);
    EXPECT_EQ(gZaonLastFrameTick.load(), before);
    EXPECT_GE(gZaonChecksumErrors.load(), 1u);
    copyZaonTargets(t);
    EXPECT_FLOAT_EQ(t[0].range.load(), 2.0f);
}

TEST_F(ZaonReader, SignAndAlertBitsAsTheTableSays)
{
    std::array<sim::ZaonSimTarget, 3> targets{};
    targets[0] = {.rangeTenths = 5, .further = -3, .altitudeHundreds = 2, .above = true, .bearingTens = 1, .alert = 1};
    targets[1] = {.rangeTenths = 7, .further = 4, .altitudeHundreds = 12, .above = false, .bearingTens = 35, .alert = 2};
    targets[2] = {.rangeTenths = 9, .further = 0, .altitudeHundreds = 1, .above = true, .bearingTens = 18, .alert = 0};
    const std::array<std::uint8_t, 21> plain = sim::ZaonSim::plainData(-2, targets, {9, 8, 7, 6, 5, 4});
    EXPECT_EQ(plain[13], 0x05);
    EXPECT_EQ(plain[14], 0x09);
    feed(sim::ZaonSim::wireFrame(plain));
    RelativeTarget t[kZaonTargetSlots];
    ZaonTableCopy extra;
    copyZaonTargets(t, &extra);
    EXPECT_EQ(extra.headerValue, -200);
    EXPECT_EQ(t[0].relativeAltitude.load(), 200);
    EXPECT_EQ(t[0].altitude.load(), -300);
    EXPECT_EQ(t[1].relativeAltitude.load(), -1200);
    EXPECT_EQ(t[1].altitude.load(), 400);
    EXPECT_FLOAT_EQ(t[1].bearing.load(), 350.0f);
    EXPECT_EQ(t[2].relativeAltitude.load(), 100);
    EXPECT_EQ(t[0].threatLevel.load(), 1u);
    EXPECT_EQ(t[1].threatLevel.load(), 2u);
    EXPECT_EQ(t[2].threatLevel.load(), 0u);

    // Both alert bits set: bit 2k is tested first.
    std::array<std::uint8_t, 21> both = plain;
    both[14] = 0x0B;
    feed(sim::ZaonSim::wireFrame(both));
    copyZaonTargets(t);
    EXPECT_EQ(t[0].threatLevel.load(), 1u);
    EXPECT_EQ(t[1].threatLevel.load(), 2u);
    EXPECT_EQ(t[2].threatLevel.load(), 0u);
}

// The simulated detector on an in-process line behind the router's row for code 34: its three
// nearest scene targets arrive, split writes and garbage cost only checksum errors.
TEST(ZaonEndToEnd, SimulatedDetectorFillsTheTargets)
{
    const host::HostOptions saved = host::options();
    host::HostOptions o = saved;
    o.com[1] = "virtual";
    host::setOptions(o);
    gZaonChecksumErrors = 0;
    gZaonLastFrameTick = 0;
    {
        InternalSerialPort port(L"COM2:");
        ZaonLink zaon;
        gZaonLink = &zaon;
        const SerialDriverRow* row = findSerialDriverRow(34);
        ASSERT_TRUE(row && row->attachInput && row->attachOutput);
        row->attachInput(34, &port);
        ASSERT_TRUE(zaon.hasReader());
        EXPECT_EQ(port.dataTimeoutMs.load(), ZaonLink::kDataTimeoutMs);
        sim::ZaonSimConfig c;
        c.periodMs = 50;
        c.startSeconds = 900.0;
        sim::ZaonSim detector(sim::endpointLink(host::serialFarEnd(L"COM2:")), c);
        detector.injectFault(sim::ZaonSimFault::SplitWrites);
        detector.injectFault(sim::ZaonSimFault::BadCheck);
        bool matched = false;
        for (int i = 0; i < 200 && !matched; ++i) {
            host::sleep(20);
            if (detector.framesSent() < 4 || gZaonLastFrameTick.load() == 0) continue;
            const auto expected = detector.lastTargets();
            RelativeTarget t[kZaonTargetSlots];
            copyZaonTargets(t);
            matched = true;
            for (int k = 0; k < kZaonTargetSlots; ++k) {
                matched = matched && t[k].rawRange.load() == expected[k].rangeTenths &&
                          t[k].rawBearing.load() == expected[k].bearingTens &&
                          t[k].threatLevel.load() == expected[k].alert;
            }
        }
        EXPECT_TRUE(matched);
        EXPECT_GE(gZaonChecksumErrors.load(), 1u);
        EXPECT_EQ(zaon.statusByte(0), 1);
        row->detachInput(34);
        EXPECT_FALSE(zaon.hasReader());
        gZaonLink = nullptr;
    }
    host::setOptions(saved);
}

}  // namespace
