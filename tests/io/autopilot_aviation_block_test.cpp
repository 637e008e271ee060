// The aviation-format block of the autopilot GPS output: its records for the worked values, the
// guidance it follows, and the route listing.

#include "io/autopilot_gps_writer.h"

#include "autopilot_output_support.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace autopilot_test;

// Degrees-to-radians factor (π/180). The tests store angle globals such as gTrack in radians, so
// 90.0f * kDeg is a track of 90 degrees.
constexpr float kDeg = 0.017453292f;

// One route entry as parse() splits it. The number is the two decimal digits after 'w', then come
// the flag byte and the five-character identifier. All 19 bytes are kept so tests can check the
// position bytes and the fixed tail.
struct RouteRecord {
    unsigned number = 0;
    std::uint8_t flags = 0;
    std::string identifier;
    std::string bytes;  // the 19 bytes
};

// The block taken apart: the text records by letter (with the letter), and the route records.
struct ParsedBlock {
    // True only when the block has at least two bytes, starts with 0x02 and ends with 0x03.
    bool framed = false;
    // First letter of each text record in the order met, so a test can compare the whole sequence.
    // The map below keeps only the last record for each letter.
    std::vector<std::string> order;
    std::map<char, std::string> records;
    std::vector<RouteRecord> route;
    // Set when the route part is just the five-byte "w01" record ending right before the closing
    // byte, rather than any 19-byte records.
    bool shortRouteRecord = false;
};

// Walks from index 1, past the opening byte, up to the byte before the last. A 'w' starts a route
// record: either the fixed five-byte short record, or a 19-byte record sliced at fixed offsets.
// Any other byte starts a text record that runs to the next carriage return. A text record with no
// carriage return ends the walk.
ParsedBlock parse(const std::uint8_t* data, std::size_t size)
{
    ParsedBlock p;
    const std::string b(reinterpret_cast<const char*>(data), size);
    p.framed = size >= 2 && b.front() == '\x02' && b.back() == '\x03';
    std::size_t i = 1;
    // The bound keeps the final (closing) byte out of the walk.
    while (i + 1 < size) {
        if (b[i] == 'w') {
            // The short record is accepted only when it ends exactly one byte before the end.
            // Elsewhere a 'w' is read as a full 19-byte record.
            if (b.compare(i, 5, std::string("w01\x41\r", 5)) == 0 && i + 5 == size - 1) {
                p.shortRouteRecord = true;
                i += 5;
                continue;
            }
            RouteRecord r;
            r.bytes = b.substr(i, 19);
            // std::stoi throws if the two characters after 'w' are not digits, which fails the
            // test rather than misreading.
            r.number = static_cast<unsigned>(std::stoi(b.substr(i + 1, 2)));
            r.flags = static_cast<std::uint8_t>(b[i + 3]);
            r.identifier = b.substr(i + 4, 5);
            p.route.push_back(r);
            // Route records have a fixed length, so the next record starts 19 bytes on; substr
            // clips if fewer bytes remain.
            i += 19;
            continue;
        }
        const std::size_t cr = b.find('\r', i);
        if (cr == std::string::npos) break;
        const std::string record = b.substr(i, cr - i);
        p.records[record[0]] = record;
        p.order.push_back(record.substr(0, 1));
        i = cr + 1;
    }
    return p;
}

// Every test starts and ends with resetInputs(), so globals set by one test cannot reach the next.
class AviationBlock : public ::testing::Test {
protected:
    void SetUp() override { resetInputs(); }
    void TearDown() override { resetInputs(); }
    // The length check and the framing check are non-fatal, so the block is still parsed and
    // returned for the test's own checks.
    ParsedBlock block()
    {
        const std::size_t n = writer.composeAviationBlock(buffer);
        EXPECT_LE(n, sizeof buffer);
        ParsedBlock p = parse(buffer, n);
        EXPECT_TRUE(p.framed);
        return p;
    }
    // Marks the frame's destination valid and fills the GPS waypoint "KOSHKOSH" with the given
    // range and cross-track. The bearing is fixed at 10, and range and bearing are both marked
    // present.
    void gpsDestination(float range, float crossTrack)
    {
        gDestinationValid = 1;
        editDestination([&](GpsWaypoint& w) {
            w.valid = true;
            w.destination.assign("KOSHKOSH");
            w.range = range, w.rangePresent = 1;
            w.bearing = 10.0f, w.bearingPresent = 1;
            w.crossTrackError = crossTrack;
        });
    }

    host::ManualClock clock{500000};
    AutopilotGpsWriter writer;
    std::uint8_t buffer[AutopilotGpsWriter::kBlockSize];
};

TEST_F(AviationBlock, RecordsInOrderWithoutAltitude)
{
    setOwnPosition(-33.5f, -151.25f);
    gTrack = 90.0f * kDeg;
    gMagneticVariationDeg = 12.34f;
    gGroundSpeed = 123.9f;
    const ParsedBlock p = block();
    ASSERT_FALSE(p.order.empty());
    EXPECT_EQ(p.order.front(), "A") << "no altitude record";
    const std::vector<std::string> order = {"A", "B", "C", "D", "E", "G", "I", "K", "L", "Q", "S", "T", "l"};
    EXPECT_EQ(p.order, order);
    EXPECT_EQ(p.records.at('A'), "AS 33 3000");
    EXPECT_EQ(p.records.at('B'), "BW 151 1500");
    EXPECT_EQ(p.records.at('C'), "C102");
    EXPECT_EQ(p.records.at('D'), "D123");
    EXPECT_EQ(p.records.at('Q'), "QW123");
    EXPECT_EQ(p.records.at('T'), "T---------");

    // Adding an altitude puts the 'z' record first. 1000 m becomes "z03281", in feet.
    editFix([](GpsFixRecord& f) {
        f.antennaAltitudePresent = 1, f.antennaAltitude = 1000.0f, f.altitudeUnit = 'M';
    });
    // With speed 999 and no valid position, D shows dashes. Variation -1.25 shows as east,
    // "QE012". The fifth character of T becomes 'A'.
    gGroundSpeed = 999.0f;
    gMagneticVariationDeg = -1.25f;
    gPositionValid = 0;
    const ParsedBlock q = block();
    EXPECT_EQ(q.order.front(), "z");
    EXPECT_EQ(q.records.at('z'), "z03281");
    EXPECT_EQ(q.records.at('D'), "D---");
    EXPECT_EQ(q.records.at('Q'), "QE012");
    EXPECT_EQ(q.records.at('T'), "T---A-----");
}

// GPS1 as nav source with a position but no destination takes course guidance. The block shows the
// invented waypoint "001" and only the short route record. The course of 45 degrees prints as
// I0450, in tenths. The cross-track is zero: GR0000.
TEST_F(AviationBlock, CourseGuidanceInventsTheWaypoint)
{
    gNavSource = kNavGps1;
    gPositionValid = 1;
    gDestinationValid = 0;
    gNavSourceCourses[kCourseSlotGps1] = 45.0f * kDeg;
    const ParsedBlock p = block();
    EXPECT_EQ(p.records.at('K'), "K001  ");
    EXPECT_TRUE(p.shortRouteRecord);
    EXPECT_TRUE(p.route.empty());
    EXPECT_EQ(p.records.at('E').substr(0, 4), "E000");  // ten miles: 99 or 100 tenths
    EXPECT_NEAR(std::stoi(p.records.at('E').substr(1)), 100, 1);
    EXPECT_EQ(p.records.at('G'), "GR0000");
    EXPECT_EQ(p.records.at('I'), "I0450");
    EXPECT_EQ(p.records.at('L').substr(0, 3), "L04");
    // The l record carries E's digits behind one more leading zero, so the two agree on the
    // distance.
    EXPECT_EQ(p.records.at('l'), "l0" + p.records.at('E').substr(1));
    EXPECT_EQ(p.records.at('S'), "S-----");
}

// A range of 12345.6 nm is 123456 tenths. That overflows E's five digits, so E pins at 99999,
// while l holds all six. A cross-track of -0.5 gives GL0050 and +0.5 gives GR0050, in hundredths.
// K takes the first five characters of "KOSHKOSH".
TEST_F(AviationBlock, GpsDestinationValues)
{
    gpsDestination(12345.6f, -0.5f);
    ParsedBlock p = block();
    EXPECT_EQ(p.records.at('E'), "E99999");
    EXPECT_EQ(p.records.at('G'), "GL0050");
    EXPECT_EQ(p.records.at('K'), "KKOSHK");
    EXPECT_EQ(p.records.at('L'), "L0100");
    EXPECT_EQ(p.records.at('I'), "I0100") << "the bearing stands in for the desired track";
    EXPECT_EQ(p.records.at('l'), "l123456");
    gpsDestination(1.0f, 0.5f);
    p = block();
    EXPECT_EQ(p.records.at('G'), "GR0050");

    // A GPS source without a position: the heading guidance invents the waypoint.
    gPositionValid = 0;
    p = block();
    EXPECT_EQ(p.records.at('K'), "K001  ");
    // Matches the T record of the first test's positionless block.
    EXPECT_EQ(p.records.at('T'), "T---A-----");
}

// Comma, star and carriage return are dropped before the cut to five: "A,*B\rCDEFGH" becomes
// "ABCDEFGH", then "ABCDE". An empty identifier prints five dashes.
TEST_F(AviationBlock, IdentifierIsCutAndCleaned)
{
    gpsDestination(1.0f, 0.0f);
    editDestination([](GpsWaypoint& w) { w.destination.assign("A,*B\rCDEFGH"); });
    EXPECT_EQ(block().records.at('K'), "KABCDE");
    editDestination([](GpsWaypoint& w) { w.destination.assign(""); });
    EXPECT_EQ(block().records.at('K'), "K-----");
}

// With 40 waypoints and index 19 (WP20) active, the listing starts at WP10 and holds 31 records,
// WP10 through WP40. The flag byte's low five bits repeat the record number. 0x20 marks the active
// waypoint and 0x40 the route's last. Identifiers are space-padded to five characters, and every
// record ends in the same three bytes.
TEST_F(AviationBlock, FortyWaypointsWithTheTwentiethActiveListThirtyOneFromTheTenth)
{
    gpsDestination(5.0f, 0.0f);
    {
        std::lock_guard lock(gActiveRoute);
        for (int i = 0; i < 40; ++i) {
            const std::string name = std::string("WP").append(std::to_string(i + 1));
            gActiveRoute.setWaypoint(i, name.c_str(), 10.0f + i * 0.5f, -(20.0f + i * 0.25f));
        }
        gActiveRoute.setActiveIndex(19);
    }
    const ParsedBlock p = block();
    ASSERT_EQ(p.route.size(), 31u);
    EXPECT_FALSE(p.shortRouteRecord);
    for (std::size_t k = 0; k < p.route.size(); ++k) {
        const RouteRecord& r = p.route[k];
        // Record k lists waypoint k + 10, because the listing begins at WP10.
        const int waypoint = static_cast<int>(k) + 10;
        EXPECT_EQ(r.number, k + 1);
        EXPECT_EQ(r.flags & 0x1F, static_cast<int>(k + 1));
        EXPECT_EQ((r.flags & 0x20) != 0, waypoint == 20) << k;
        EXPECT_EQ((r.flags & 0x40) != 0, waypoint == 40) << k;
        std::string name = std::string("WP").append(std::to_string(waypoint));
        name.resize(5, ' ');
        EXPECT_EQ(r.identifier, name);
        EXPECT_EQ(r.bytes.substr(16), std::string("\x7F\x00\r", 3));
    }
    // WP10: 14.5 N, 22.25 W.
    const std::string& first = p.route[0].bytes;
    // WP10 is index 9: 10 + 9 × 0.5 = 14.5 and -(20 + 9 × 0.25) = -22.25. So byte 9 holds 14
    // degrees, byte 10 holds 30 minutes and byte 11 holds 0. Byte 12 is 0x80 for west, and bytes
    // 13–15 hold 22, 15 and 0.
    EXPECT_EQ(static_cast<std::uint8_t>(first[9]), 14);
    EXPECT_EQ(static_cast<std::uint8_t>(first[10]), 30);  // 3000 hundredths of a minute
    EXPECT_EQ(static_cast<std::uint8_t>(first[11]), 0);
    EXPECT_EQ(static_cast<std::uint8_t>(first[12]), 0x80);
    EXPECT_EQ(static_cast<std::uint8_t>(first[13]), 22);
    EXPECT_EQ(static_cast<std::uint8_t>(first[14]), 15);
    EXPECT_EQ(static_cast<std::uint8_t>(first[15]), 0);
}

// When the route is short, the listing starts from the first waypoint. NOPOS has a name but no
// position and is skipped. Numbering stays consecutive, so THREE is record 2. THREE is both active
// and last, so it gets 0x20 and 0x40. ONE at -1.5 has byte 9 = 1 degree with the south bit 0x80.
TEST_F(AviationBlock, ShortRouteListsFromTheStartWithoutPositionlessWaypoints)
{
    gpsDestination(5.0f, 0.0f);
    {
        std::lock_guard lock(gActiveRoute);
        gActiveRoute.setWaypoint(0, "ONE", -1.5f, 2.0f);
        gActiveRoute.setWaypointName(1, "NOPOS");
        gActiveRoute.setWaypoint(2, "THREE", 3.0f, 4.0f);
        gActiveRoute.setActiveIndex(2);
    }
    const ParsedBlock p = block();
    ASSERT_EQ(p.route.size(), 2u);
    EXPECT_EQ(p.route[0].identifier, "ONE  ");
    EXPECT_EQ(p.route[0].flags, 0x01);
    EXPECT_EQ(static_cast<std::uint8_t>(p.route[0].bytes[9]), 0x81) << "south";
    EXPECT_EQ(p.route[1].identifier, "THREE");
    EXPECT_EQ(p.route[1].flags, 0x02 | 0x20 | 0x40);
}

}  // namespace
