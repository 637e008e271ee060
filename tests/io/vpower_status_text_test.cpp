// The VP-200 status text: the block grammar, the checksum, the record's lifetime and the pitch
// limit swap.
#include "io/vpower.h"
#include "settings/maintenance_settings.h"

#include "host/time.h"

#include "support/recording_port.h"
#include "vpower_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Vp200Text : public ::testing::Test {
protected:
    void SetUp() override
    {
        gVp200BadChecksums = 0;
        gVp200SwapPitchLimits = 0;
        unit.setPorts(&port, nullptr);
    }
    // Clearing the swap here as well as in SetUp keeps a test that fails partway through its swap
    // loop from leaving the pitch limits swapped for the next test.
    void TearDown() override { gVp200SwapPitchLimits = 0; }

    // The expected ticks below are all computed from clock.now(), so the unit's completion, expiry
    // and data ticks are read from this manual clock, which only moves when a test advances it.
    host::ManualClock clock;
    RecordingPort port;
    PortedVPower unit;
};

// "VA13.75" gives 137 tenths: the second decimal is dropped, not rounded, since 137.5 would round
// to 138. "AA2.0" gives 20, and the two names set presence bits 1 and 3.
TEST_F(Vp200Text, VoltsWithTwoDecimalsStoreTenthsAndSetTheirBit)
{
    feedText(unit, vp200Block({"VA13.75", "AA2.0"}));
    ASSERT_TRUE(unit.hasVoltAmpA());
    std::int32_t volts = 0, amps = 0;
    unit.getVoltAmpA(volts, amps);
    EXPECT_EQ(volts, 137);
    EXPECT_EQ(amps, 20);
    VPowerStatusRecord r{};
    unit.copyStatusRecord(r);
    EXPECT_EQ(r.presence, (1u << 1) | (1u << 3));
    EXPECT_EQ(r.completedTick, clock.now());
    // The record stays valid for 5000 ms after the block that completed it.
    EXPECT_EQ(r.expiryTick, clock.now() + 5000);
    EXPECT_EQ(port.lastDataTick.load(), clock.now());
    EXPECT_EQ(gVp200BadChecksums.load(), 0u);
}

// Drops the trailing ETX so that another byte can take its place and the block never closes.
std::string withoutEtx(std::string block)
{
    block.pop_back();
    return block;
}

struct BadBlock {
    const char* name;
    std::string block;
};

// Each parameter is a malformed block that must be thrown away whole, so the record published
// before it stays in front.
class Vp200DroppedBlock : public Vp200Text, public ::testing::WithParamInterface<BadBlock> {};

TEST_P(Vp200DroppedBlock, LeavesTheFrontRecordAndCountsNoChecksum)
{
    // The good block first gives the record to be kept: 12.5 volts stored as 125 tenths.
    feedText(unit, vp200Block({"VA12.5"}));
    const std::string& bad = GetParam().block;
    feedText(unit, bad);
    std::int32_t volts = 0, amps = 0;
    unit.getVoltAmpA(volts, amps);
    EXPECT_EQ(volts, 125);
    EXPECT_EQ(gVp200BadChecksums.load(), 0u);
    // The parser is back at the start: the next good block counts.
    feedText(unit, vp200Block({"VA14.0"}));
    unit.getVoltAmpA(volts, amps);
    EXPECT_EQ(volts, 140);
}

// Every case fails on grammar or framing before the checksum is judged. "Truncated" keeps only STX
// plus "VA13." and never reaches ETX. "LoneCarriageReturn" ends its first line with CR and no LF.
// "NoEtx" puts an X where the ETX should be.
INSTANTIATE_TEST_SUITE_P(
    Grammar, Vp200DroppedBlock,
    ::testing::Values(BadBlock{"NoDecimalPoint", vp200Block({"VA13"})},
                      BadBlock{"NoDecimalDigit", vp200Block({"VA13."})},
                      BadBlock{"NoWholeDigit", vp200Block({"VA.5"})},
                      BadBlock{"UnknownName", vp200Block({"QQ12"})},
                      BadBlock{"FlagNotTorF", vp200Block({"MWX"})},
                      BadBlock{"ByteWithoutDigits", vp200Block({"PU"})},
                      BadBlock{"LoneCarriageReturn", "\x02VA13.7\rVB1.0\r\nCS0\r\n\x03"},
                      BadBlock{"ControlCharInText", vp200Block({std::string("MDab\x01" "c")})},
                      BadBlock{"NoEtx", withoutEtx(vp200Block({"VA13.75"})) + "X"},
                      BadBlock{"CsWithoutDigits", "\x02VA13.7\r\nCS\r\n\x03"},
                      BadBlock{"Truncated", vp200Block({"VA13.75"}).substr(0, 6)}),
    [](const ::testing::TestParamInfo<BadBlock>& info) { return std::string(info.param.name); });

TEST_F(Vp200Text, PlainSumInPlaceOfItsComplementCountsOneBadChecksum)
{
    feedText(unit, vp200Block({"VA12.5"}));
    // With plainSum set, only the CS value is wrong, so this block alone raises the counter and
    // the earlier 125 stays.
    feedText(unit, vp200Block({"VA13.5"}, true));
    EXPECT_EQ(gVp200BadChecksums.load(), 1u);
    std::int32_t volts = 0, amps = 0;
    unit.getVoltAmpA(volts, amps);
    EXPECT_EQ(volts, 125);
}

TEST_F(Vp200Text, EveryPairReportsNoDataFiveSecondsAfterTheLastGoodBlock)
{
    // These 23 lines set every pair that the eight has* accessors below report on.
    feedText(unit, vp200Block({"MDALL OK", "VA13.7", "AA1.0", "VB13.6", "AB0.5", "VX12.0", "PU10", "PN20", "PP30",
                               "PD40", "RU1", "RD2", "RN3", "RP4", "YU5", "YD6", "YN7", "YP8", "FU9", "FD10", "F111",
                               "F212", "FP13"}));
    auto all = [&] {
        return std::vector<bool>{unit.hasStatus(),      unit.hasVoltAmpA(),     unit.hasVoltAmpB(),
                                 unit.hasVoltAux(),     unit.hasRudderTrim(),   unit.hasFlapPosition(),
                                 unit.hasElevatorTrim(), unit.hasAileronTrim()};
    };
    EXPECT_EQ(all(), std::vector<bool>(8, true));
    clock.advance(4999);
    EXPECT_EQ(all(), std::vector<bool>(8, true));
    clock.advance(1);
    // At 4999 ms every pair is still present, and at exactly 5000 ms all are gone, so a pair
    // counts only while now is before the expiry tick.
    EXPECT_EQ(all(), std::vector<bool>(8, false));
    // The values stay in the record.
    std::uint8_t flap[5] = {};
    unit.getFlapPosition(flap);
    EXPECT_EQ(flap[4], 0);  // no position block either: the fallback's (empty) data
    VPowerStatusRecord r{};
    unit.copyStatusRecord(r);
    // FP13 landed in flap[4] and is still in the copied record after expiry.
    EXPECT_EQ(r.flap[4], 13);
    EXPECT_STREQ(r.message, "ALL OK");
    EXPECT_FALSE(VPower::recordHasFlapPosition(r));
}

TEST_F(Vp200Text, ValuesFlagsTextAndLineEnds)
{
    // LF CR line ends; a 25-character text keeps its first 20; byte values modulo 256; T/F flags.
    feedText(unit, vp200Block({"MDABCDEFGHIJKLMNOPQRSTUVWXY", "PU300", "P%7", "MWT", "PAF", "FFT", "VX0.05"}, false,
                              "\n\r"));
    VPowerStatusRecord r{};
    unit.copyStatusRecord(r);
    EXPECT_STREQ(r.message, "ABCDEFGHIJKLMNOPQRST");
    // "PU300" is kept modulo 256, so it stores 44.
    EXPECT_EQ(r.pitch[0], 300 % 256);
    EXPECT_EQ(r.pitch[4], 7);
    // MWT sets bit 0 and FFT sets bit 8. PAF is F, so it leaves its flag clear.
    EXPECT_EQ(r.flags, (1u << 0) | (1u << 8));
    // "VX0.05" truncates to 0 tenths.
    EXPECT_EQ(r.voltAux, 0);
    EXPECT_EQ(r.presence, (1u << 0) | (1u << 6) | (1u << 10) | (1u << 5));
}

TEST_F(Vp200Text, BlockSplitAcrossReadsAndStxMidBlockRestarts)
{
    const std::string block = vp200Block({"VB27.45", "AB3.3"});
    const std::string stream = "noise\x02VA1" + block;  // a block cut short by the next STX
    // Feeding one byte per call checks that the parser keeps its state between reads. The STX of
    // the full block cuts "VA1" short, so VA is never stored.
    for (char c : stream) feedText(unit, std::string(1, c));
    std::int32_t volts = 0, amps = 0;
    ASSERT_TRUE(unit.hasVoltAmpB());
    unit.getVoltAmpB(volts, amps);
    EXPECT_EQ(volts, 274);
    EXPECT_EQ(amps, 33);
    EXPECT_FALSE(unit.hasVoltAmpA());
}

TEST_F(Vp200Text, PitchLimitsSwappedByTheSetting)
{
    // Both settings run on the same unit one after the other, and each new block replaces the
    // front record.
    for (int swap : {0, 1}) {
        gVp200SwapPitchLimits = swap;
        feedText(unit, vp200Block({"PU11", "PN22", "PP33", "PD44"}));
        std::uint8_t trim[4] = {};
        ASSERT_TRUE(unit.hasElevatorTrim());
        unit.getElevatorTrim(trim);
        // With the swap on, PU and PN trade places: 22 goes to index 0 and 11 to index 1.
        EXPECT_EQ(trim[0], swap ? 22 : 11);
        EXPECT_EQ(trim[1], swap ? 11 : 22);
        EXPECT_EQ(trim[2], 33);
    }
    // Only when both are present.
    feedText(unit, vp200Block({"PU11", "PD44"}));
    VPowerStatusRecord r{};
    unit.copyStatusRecord(r);
    // PN is missing here, so PU stays at index 0 even though the swap was left on by the loop.
    EXPECT_EQ(r.pitch[0], 11);
}

TEST_F(Vp200Text, PublishingTheBackRecordSwapsAndKeepsTheRemoteExpiry)
{
    // The back record is the only buffer publishStatusRecord accepts. Publishing makes it the
    // front record and hands out a different back buffer.
    VPowerStatusRecord* back = unit.backStatusRecord();
    // Zeroing the whole buffer clears whatever an earlier record left in it before the test fields
    // are set.
    std::memset(back, 0, sizeof *back);
    back->presence = 1u << 5;
    back->voltAux = 121;
    back->expiryTick = clock.now() + 3000;
    VPowerStatusRecord other{};
    unit.publishStatusRecord(&other);  // not the back record: ignored
    EXPECT_FALSE(unit.hasVoltAux());
    unit.publishStatusRecord(back);
    EXPECT_TRUE(unit.hasVoltAux());
    EXPECT_EQ(unit.getVoltAux(), 121);
    // The expiry comes from the published record's own expiryTick (3000 ms), not the 5000 ms a
    // parsed block would get.
    EXPECT_EQ(unit.remoteRecordExpiry(), clock.now() + 3000);
    EXPECT_NE(unit.backStatusRecord(), back);
}

}  // namespace
