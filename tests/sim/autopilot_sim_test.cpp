// The simulated autopilot's checks, fed bytes directly (no line, no thread): the three NMEA
// sentences it takes and the faults it refuses, any split of the bytes, and the aviation-format
// block whose binary route records carry CR and ETX bytes. Last, a block the display composes
// decodes whole.

#include "sim/autopilot_sim.h"

#include "io/autopilot_gps_writer.h"

#include "io/autopilot_output_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using autopilot_test::sentence;

// Passes the whole string in one call. The size comes from the string rather than from a
// terminating zero, so zero bytes inside a route record reach the decoder as well.
void feed(sim::AutopilotSim& ap, const std::string& bytes)
{
    ap.received(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// 3330.0000,S is 33 degrees 30 minutes, which is 33 + 30/60 = 33.5, negative for south.
// 09000.0000,W gives -90. The test below expects the east variation 010.5 to read as -10.5.
const std::string kRmc = sentence("GPRMC,123456,A,3330.0000,S,09000.0000,W,120.0,045.0,140624,010.5,E");
// The R after 0.25 is expected to make the cross-track negative. The destination latitude
// 4510.0000,N reads as 45 + 10/60 degrees.
const std::string kRmb =
    sentence("GPRMB,A,0.25,R,000,001,4510.0000,N,09000.0000,W,10.0,000.0,120.0,V");
// The altitude 304.8 carries the unit M. The separation value before the second M is empty, so the
// test expects it to be absent rather than zero.
const std::string kGga = sentence("GPGGA,123456,4500.0000,N,09000.0000,W,1,08,0.9,304.8,M,,M,,");

TEST(AutopilotSim, DecodesTheThreeSentences)
{
    sim::AutopilotSim ap(nullptr);
    feed(ap, kRmc + kRmb + kGga);
    // All three sentences arrive in one call, and each is counted once.
    EXPECT_EQ(ap.goodSentences(), 3u);
    EXPECT_EQ(ap.badSentences(), 0u) << ap.lastFault();
    const auto rmc = ap.lastRmc();
    ASSERT_TRUE(rmc);
    EXPECT_EQ(rmc->time, "123456");
    EXPECT_EQ(rmc->status, 'A');
    EXPECT_DOUBLE_EQ(rmc->latitudeDeg, -33.5);
    EXPECT_DOUBLE_EQ(rmc->longitudeDeg, -90.0);
    EXPECT_DOUBLE_EQ(rmc->variationDeg, -10.5);
    EXPECT_EQ(rmc->date, "140624");
    const auto rmb = ap.lastRmb();
    ASSERT_TRUE(rmb);
    EXPECT_DOUBLE_EQ(rmb->crossTrackNm, -0.25) << "R: steer right";
    EXPECT_EQ(rmb->origin, "000");
    EXPECT_EQ(rmb->destination, "001");
    EXPECT_NEAR(rmb->latitudeDeg, 45.0 + 10.0 / 60.0, 1e-9);
    EXPECT_DOUBLE_EQ(rmb->rangeNm, 10.0);
    EXPECT_EQ(rmb->arrivalFlag, 'V');
    const auto gga = ap.lastGga();
    ASSERT_TRUE(gga);
    EXPECT_EQ(gga->quality, 1);
    EXPECT_EQ(gga->satellites, 8);
    ASSERT_TRUE(gga->altitudeM);
    EXPECT_DOUBLE_EQ(*gga->altitudeM, 304.8);
    // An empty field leaves the optional value unset instead of giving 0.
    EXPECT_FALSE(gga->separationM);
    EXPECT_EQ(ap.count("RMC"), 1u);
    EXPECT_EQ(ap.count("RMB"), 1u);
    EXPECT_EQ(ap.count("GGA"), 1u);
}

// The name becomes the test's suffix. The fault is compared only as a prefix of lastFault().
struct BadCase {
    const char* name;
    std::string bytes;
    const char* fault;  // the start of the reason
};

// Overwrites the two characters just before the last two, which the checksum cases take as the
// checksum digits ahead of CR LF. Only the checksum changes; the body stays as it was.
std::string withChecksum(std::string s, const char* digits)
{
    s.replace(s.size() - 4, 2, digits);
    return s;
}

// Erases the second-to-last character, the CR, so the sentence ends in a bare LF.
std::string withoutCr(std::string s)
{
    s.erase(s.size() - 2, 1);
    return s;
}

class AutopilotSimBad : public ::testing::TestWithParam<BadCase> {};

// A good GPRMC is fed before the bad bytes and a good GPGGA after them. This shows that a refusal
// neither clears the decoded state nor stops the next sentence from decoding.
TEST_P(AutopilotSimBad, RefusesTheSentenceAndKeepsWhatItHad)
{
    sim::AutopilotSim ap(nullptr);
    feed(ap, kRmc);
    feed(ap, GetParam().bytes);
    feed(ap, kGga);
    EXPECT_EQ(ap.badSentences(), 1u);
    // rfind with position 0 only looks at the start, so comparing its result with 0 is a
    // starts-with check against the case's fault text.
    EXPECT_EQ(ap.lastFault().rfind(GetParam().fault, 0), 0u) << ap.lastFault();
    EXPECT_EQ(ap.lastRmc()->latitudeDeg, -33.5) << "the last good GPRMC stays";
    // The two good sentences are kRmc from before and kGga from after.
    EXPECT_EQ(ap.goodSentences(), 2u) << "the next sentence decodes";
}

// RmcFieldMissing drops the last field, giving 10 fields. RmbFieldExtra adds a trailing comma,
// giving 14. RmcLatitudeMinutes uses minutes of 60. CutByTheNextDollar keeps 20 characters of
// kRmb, so the cut only shows when the following kGga's dollar arrives; that case depends on the
// feed order in the test above.
INSTANTIATE_TEST_SUITE_P(
    Faults, AutopilotSimBad,
    ::testing::Values(
        BadCase{"WrongChecksum", withChecksum(kRmc, "00"), "checksum"},
        BadCase{"LowerCaseChecksum", withChecksum(kRmb, "ab"), "checksum digits"},
        BadCase{"GnTalker", sentence("GNRMC,123456,A,3330.0000,S,09000.0000,W,120.0,045.0,140624,010.5,E"),
                "talker GN"},
        BadCase{"RmcFieldMissing", sentence("GPRMC,123456,A,3330.0000,S,09000.0000,W,120.0,045.0,140624,010.5"),
                "GPRMC field count 10"},
        BadCase{"RmbFieldExtra", sentence("GPRMB,A,0.25,R,000,001,4510.0000,N,09000.0000,W,10.0,000.0,120.0,V,"),
                "GPRMB field count 14"},
        BadCase{"GgaUnitNotMetres", sentence("GPGGA,123456,4500.0000,N,09000.0000,W,1,08,0.9,1000.0,F,,M,,"),
                "GPGGA field"},
        BadCase{"RmcLatitudeMinutes", sentence("GPRMC,123456,A,3360.0000,S,09000.0000,W,120.0,045.0,140624,010.5,E"),
                "GPRMC field"},
        BadCase{"RmbWithoutDestination", sentence("GPRMB,A,0.25,R,000,,4510.0000,N,09000.0000,W,10.0,000.0,120.0,V"),
                "GPRMB field"},
        BadCase{"SentenceNotTaken", sentence("GPGSA,A,3,04,05,,,,,,,,,,,1.8,0.9,1.5"), "sentence GPGSA"},
        BadCase{"LineEndWithoutCr", withoutCr(kRmb), "line end"},
        BadCase{"CutByTheNextDollar", kRmb.substr(0, 20), "cut short"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// Feeding pieces of 1, 2, 7 and 64 bytes splits sentences at many places, including between CR and
// LF. Each split must give the same counts as a single call.
TEST(AutopilotSim, AnySplitOfTheBytesDecodesTheSame)
{
    const std::string all = kRmc + kRmb + kGga;
    for (std::size_t chunk : {1u, 2u, 7u, 64u}) {
        sim::AutopilotSim ap(nullptr);
        // substr shortens the last piece when fewer than chunk bytes remain.
        for (std::size_t i = 0; i < all.size(); i += chunk) feed(ap, all.substr(i, chunk));
        EXPECT_EQ(ap.goodSentences(), 3u) << chunk;
        EXPECT_EQ(ap.badSentences(), 0u) << chunk << ": " << ap.lastFault();
        // No byte may be left over outside a sentence, whatever the split.
        EXPECT_EQ(ap.strayBytes(), 0u) << chunk;
    }
}

// A route record: number, flags, identifier, latitude and longitude as the packed bytes.
std::string routeRecord(int number, int flags, const char* id, std::initializer_list<int> position)
{
    // Layout: 'w', the number as two ASCII digits, then one byte holding the number ORed with the
    // flags, the identifier padded or cut to 5 characters, the position bytes, and finally 0x7F,
    // 0x00 and CR. Record 1 with flags 0 starts "w01" followed by byte 0x01.
    std::string r = "w";
    r += static_cast<char>('0' + number / 10);
    r += static_cast<char>('0' + number % 10);
    r += static_cast<char>(number | flags);
    std::string name = id;
    name.resize(5, ' ');
    r += name;
    for (int b : position) r += static_cast<char>(b);
    // The explicit length of 3 keeps the zero byte. Built from the literal alone, the string would
    // end before it.
    r += std::string("\x7F\x00\r", 3);
    return r;
}

// Worked readings that the next test expects: z01000 gives 1000 ft. A N 45 3000 gives 45 +
// 30.00/60 = 45.5. B W 090 0000 gives -90. GL0050 gives -50. QE105 gives -105. KABC is padded with
// spaces and reads "ABC". l000500 gives 500.
const std::string kRecords = "z01000\rAN 45 3000\rBW 090 0000\rC045\rD120\rE00123\rGL0050\rI0450\rKABC  \r"
                             "L0440\rQE105\rS-----\rT---------\rl000500\r";

// The route bytes hold 0x0D (CR) and 0x03 (ETX). The decoder must therefore take route records by
// their layout rather than split on CR or end the block at the first 0x03. In record 2, 0x80 marks
// west and 100, 59, 99 give -(100 + 59.99/60).
TEST(AutopilotSim, DecodesABlockWhoseRouteBytesLookLikeCrAndEtx)
{
    // 3 degrees 13.00 minutes south (0x83, 0x0D: a CR), 3 degrees 0.03 minutes east (0x03: an ETX).
    const std::string route = routeRecord(1, 0, "ONE", {0x83, 13, 0, 0x00, 3, 0, 3}) +
                              routeRecord(2, 0x20 | 0x40, "TWO", {0x02, 0, 0, 0x80, 100, 59, 99});
    sim::AutopilotSim ap(nullptr);
    // The block is framed by STX 0x02 and ETX 0x03, and a sentence follows it in the same call.
    feed(ap, "\x02" + kRecords + route + "\x03" + kRmc);
    // ASSERT stops the test here, so blocks().at(0) is never reached on an empty list.
    ASSERT_EQ(ap.goodBlocks(), 1u) << ap.lastFault();
    EXPECT_EQ(ap.badBlocks(), 0u);
    EXPECT_EQ(ap.goodSentences(), 1u) << "a sentence after the block still decodes";
    const sim::AutopilotBlock b = ap.blocks().at(0);
    EXPECT_EQ(b.altitudeFt, 1000);
    EXPECT_DOUBLE_EQ(b.latitudeDeg, 45.5);
    EXPECT_DOUBLE_EQ(b.longitudeDeg, -90.0);
    EXPECT_EQ(b.magneticTrackDeg, 45);
    EXPECT_EQ(b.groundSpeedKt, 120);
    EXPECT_EQ(b.rangeTenths, 123);
    EXPECT_EQ(b.crossTrackHundredths, -50);
    EXPECT_EQ(b.desiredTrackTenths, 450);
    EXPECT_EQ(b.identifier, "ABC");
    EXPECT_EQ(b.bearingTenths, 440);
    EXPECT_EQ(b.variationTenths, -105);
    EXPECT_EQ(b.navigationFlag, '-');
    EXPECT_EQ(b.positionFlag, '-');
    EXPECT_EQ(b.distanceTenths, 500);
    ASSERT_EQ(b.route.size(), 2u);
    EXPECT_EQ(b.route[0].identifier, "ONE");
    EXPECT_NEAR(b.route[0].latitudeDeg, -(3 + 13.0 / 60.0), 1e-9);
    EXPECT_NEAR(b.route[0].longitudeDeg, 3 + 0.03 / 60.0, 1e-9);
    EXPECT_FALSE(b.route[0].active);
    EXPECT_TRUE(b.route[1].active);
    EXPECT_TRUE(b.route[1].last);
    EXPECT_NEAR(b.route[1].longitudeDeg, -(100 + 59.99 / 60.0), 1e-9);
}

// A dash field is expected to leave its value unset. The route record "w01" with byte 0x41 (1 with
// flag 0x40) has no identifier or position; it sets shortRoute and adds no route entry. Bytes are
// fed one at a time.
TEST(AutopilotSim, DashesAndTheShortRouteRecord)
{
    const std::string records = "AS 33 3000\rBE 000 0000\rC000\rD---\rE-----\rG-----\rI----\rK-----\rL----\r"
                                "QW000\rS----N\rT---A-----\rl------\r";
    sim::AutopilotSim ap(nullptr);
    const std::string block = "\x02" + records + "w01\x41\r\x03";
    for (char c : block) feed(ap, std::string(1, c));
    ASSERT_EQ(ap.goodBlocks(), 1u) << ap.lastFault();
    const sim::AutopilotBlock b = ap.blocks().at(0);
    EXPECT_FALSE(b.altitudeFt);
    EXPECT_DOUBLE_EQ(b.latitudeDeg, -33.5);
    EXPECT_FALSE(b.groundSpeedKt);
    EXPECT_FALSE(b.rangeTenths);
    EXPECT_FALSE(b.crossTrackHundredths);
    EXPECT_FALSE(b.desiredTrackTenths);
    EXPECT_TRUE(b.identifier.empty());
    EXPECT_FALSE(b.bearingTenths);
    EXPECT_FALSE(b.distanceTenths);
    EXPECT_EQ(b.navigationFlag, 'N');
    EXPECT_EQ(b.positionFlag, 'A');
    EXPECT_TRUE(b.shortRoute);
    EXPECT_TRUE(b.route.empty());
}

// Unlike BadCase, the fault here must equal the whole text after "block: ".
struct BadBlockCase {
    const char* name;
    std::string block;
    const char* fault;
};

class AutopilotSimBadBlock : public ::testing::TestWithParam<BadBlockCase> {};

TEST_P(AutopilotSimBadBlock, RefusesTheBlockAndReadsOn)
{
    sim::AutopilotSim ap(nullptr);
    // The GPRMC after the refused block shows that decoding resumes.
    feed(ap, GetParam().block + kRmc);
    EXPECT_EQ(ap.goodBlocks(), 0u);
    EXPECT_EQ(ap.badBlocks(), 1u);
    EXPECT_EQ(ap.lastFault(), std::string("block: ") + GetParam().fault);
    EXPECT_EQ(ap.goodSentences(), 1u);
}

// Erases the first occurrence only. The record must be present: find returning npos would make
// erase throw. For example, removing "0" turns z01000 into z1000, a field too short.
std::string without(std::string s, const std::string& record)
{
    return s.erase(s.find(record), record.size());
}

// RouteOutOfOrder starts at record 2. RouteMinutesOver59 puts 60 in the latitude minutes byte.
// NoEtx ends the block with 'x' where the 0x03 belongs.
INSTANTIATE_TEST_SUITE_P(
    Faults, AutopilotSimBadBlock,
    ::testing::Values(
        BadBlockCase{"RecordMissing", std::string("\x02").append(without(kRecords, "C045\r")) + "w01\x41\r\x03", "expected the C record"},
        BadBlockCase{"FieldTooShort", std::string("\x02").append(without(kRecords, "0")) + "w01\x41\r\x03", "z record"},
        BadBlockCase{"NoRoute", "\x02" + kRecords + "\x03", "no route record"},
        BadBlockCase{"RouteOutOfOrder",
                     "\x02" + kRecords + routeRecord(2, 0x40, "TWO", {1, 0, 0, 0, 1, 0, 0}) + "\x03",
                     "route record number"},
        BadBlockCase{"RouteMinutesOver59",
                     "\x02" + kRecords + routeRecord(1, 0x40, "ONE", {1, 60, 0, 0, 1, 0, 0}) + "\x03",
                     "route record position"},
        BadBlockCase{"NoEtx", "\x02" + kRecords + "w01\x41\rx", "no ETX after the route"}),
    [](const ::testing::TestParamInfo<BadBlockCase>& info) { return std::string(info.param.name); });

// The display's own block with 31 route records, decoded by the autopilot written apart from it.
TEST(AutopilotSim, DecodesTheDisplaysBlockWithThirtyOneRouteRecords)
{
    // The test writes the shared destination and route globals, so it resets them first and again
    // at the end to keep other tests from seeing them.
    autopilot_test::resetInputs();
    gDestinationValid = 1;
    autopilot_test::editDestination([](GpsWaypoint& w) {
        w.valid = true;
        w.destination.assign("WP20");
        w.rangePresent = true;
        w.range = 5.0f;
        w.bearingPresent = true;
        w.bearing = 10.0f;
    });
    {
        // gActiveRoute is held for the whole loop of writes.
        std::lock_guard lock(gActiveRoute);
        // Writes 40 waypoints, WP1 to WP40, with the latitude stepping by -0.25 and the longitude
        // by 0.5. Index i is WP(i+1).
        for (int i = 0; i < 40; ++i) {
            const std::string name = std::string("WP").append(std::to_string(i + 1));
            gActiveRoute.setWaypoint(i, name.c_str(), -3.0f - i * 0.25f, 3.0f + i * 0.5f);
        }
        // Index 19 is WP20, the same name as the destination set above.
        gActiveRoute.setActiveIndex(19);
    }
    AutopilotGpsWriter writer;
    std::uint8_t block[AutopilotGpsWriter::kBlockSize];
    // Only the first n bytes of the buffer are fed to the simulator.
    const std::size_t n = writer.composeAviationBlock(block);
    sim::AutopilotSim ap(nullptr);
    ap.received(block, n);
    ASSERT_EQ(ap.goodBlocks(), 1u) << ap.lastFault();
    EXPECT_EQ(ap.strayBytes(), 0u);
    const sim::AutopilotBlock b = ap.blocks().at(0);
    // 1/6000 degree is one hundredth of a minute, the finest step the minutes and hundredths bytes
    // can hold.
    EXPECT_NEAR(b.latitudeDeg, 45.0, 1.0 / 6000);
    EXPECT_NEAR(b.longitudeDeg, -90.0, 1.0 / 6000);
    // 31 records cover indices 9 through 39 (39 - 9 + 1), running from WP10 to the last waypoint.
    ASSERT_EQ(b.route.size(), 31u);
    for (std::size_t k = 0; k < b.route.size(); ++k) {
        const int i = static_cast<int>(k) + 9;  // from the 10th waypoint
        EXPECT_EQ(b.route[k].identifier, std::string("WP").append(std::to_string(i + 1)));
        EXPECT_NEAR(b.route[k].latitudeDeg, -3.0 - i * 0.25, 1.0 / 6000) << k;
        EXPECT_NEAR(b.route[k].longitudeDeg, 3.0 + i * 0.5, 1.0 / 6000) << k;
        // Only WP20 is expected to be active, and only WP40 to be last.
        EXPECT_EQ(b.route[k].active, i == 19) << k;
        EXPECT_EQ(b.route[k].last, i == 39) << k;
    }
    autopilot_test::resetInputs();
}

}  // namespace
