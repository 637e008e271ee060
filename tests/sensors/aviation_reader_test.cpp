// The aviation-format reader: blocks of lettered records into GPS1's records, the self-test
// pattern, the packed route waypoints and kinds, the link groups of a block, and the records it
// must count and skip without changing anything.

#include "dulink/du_link.h"
#include "io/autopilot_gps_writer.h"
#include "sensors/aviation_reader.h"
#include "sensors/aviation_records.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/maintenance_settings.h"
#include "settings/navigation_settings.h"
#include "support/route_probe.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Hands out the text one byte per call and returns false once it is used up. readBlock treats that
// as the end of input, so a string cut mid-record acts as a read failure.
class StringSource final : public AviationByteSource {
public:
    explicit StringSource(std::string text) : text_(std::move(text)) {}
    bool next(std::uint8_t& byte) override
    {
        if (at_ >= text_.size()) return false;
        byte = static_cast<std::uint8_t>(text_[at_++]);
        return true;
    }

private:
    std::string text_;
    std::size_t at_ = 0;
};

// Keeps every group mask the reader passes to markGpsDirty, so a test can count the marks per
// block and see their groups.
class CountingLink final : public DULink {
public:
    void markGpsDirty(unsigned groups) override { marks.push_back(groups); }
    std::vector<unsigned> marks;
};

// STX, each record with its CR, ETX.
std::string block(std::initializer_list<std::string> records)
{
    std::string s = "\x02";
    for (const std::string& r : records) s += r + "\r";
    return s + "\x03";
}

// The bytes of a 'w' record (letter included, CR left out), packed as the format lays them out.
std::string waypoint(int position, int flags, const char* name, int latDeg, int latHundredths, bool south, int lonDeg,
                     int lonHundredths, bool west)
{
    // A 'w' record is built as follows. The position byte carries the flag bits. The identifier is
    // blank-padded to five bytes. Latitude is a degrees byte with 128 for south, followed by
    // hundredths of a minute split into two bytes (2700 becomes 27 and 0). Longitude is a byte
    // with 128 for west, then degrees, then the same two bytes. So 47 and 2700 decode to 47 +
    // 27.00 / 60 = 47.45.
    std::string s = "w00";
    // Positions stay below 32, so ORing in kActive (32) or kLast (64) never changes the position
    // part of the byte.
    s.push_back(static_cast<char>(position | flags));
    std::string id(name);
    id.resize(5, ' ');
    s += id;
    s.push_back(static_cast<char>(latDeg | (south ? 128 : 0)));
    s.push_back(static_cast<char>(latHundredths / 100));
    s.push_back(static_cast<char>(latHundredths % 100));
    s.push_back(static_cast<char>(west ? 128 : 0));
    s.push_back(static_cast<char>(lonDeg));
    s.push_back(static_cast<char>(lonHundredths / 100));
    s.push_back(static_cast<char>(lonHundredths % 100));
    return s + "00";
}

constexpr int kActive = 32;
constexpr int kLast = 64;

// Position source 0 keeps GPS1 selected, so the reader's records are published. The writer and the
// counting link are bound to the globals before the reader exists, and TearDown unbinds them
// before the GPS shuts down.
class Aviation : public ::testing::Test {
protected:
    void SetUp() override
    {
        gPositionSource = 0;
        gVirtualGps2 = 0;
        gDivideXte5Gx60 = 0;
        initGps();
        gAviationFormatErrors = 0;
        gAutopilotGpsWriter = &writer;
        gDULink = &link;
        receiver = gGpsReceivers[0];
        ASSERT_NE(receiver, nullptr);
        reader = std::make_unique<AviationReader>(*receiver);
    }
    void TearDown() override
    {
        gDULink = nullptr;
        gAutopilotGpsWriter = nullptr;
        gDivideXte5Gx60 = 0;
        reader.reset();
        shutdownGps();
    }
    void feed(const std::string& text)
    {
        StringSource source(text);
        // readBlock is called until the source is empty, so a string holding several blocks is
        // read in full.
        while (reader->readBlock(source)) {
        }
    }
    GpsNavRecord nav() { return copyGpsNav(&gGps1Nav); }
    GpsWaypoint leg() { return copyGpsWaypoint(&gGps1Waypoint); }

    // The manual clock gives the records a fixed tick, so tests can compare it with host::tick()
    // or advance it themselves.
    host::ManualClock clock{50000};
    AutopilotGpsWriter writer;
    CountingLink link;
    GpsReceiver* receiver = nullptr;
    std::unique_ptr<AviationReader> reader;
};

TEST_F(Aviation, PositionBlockPublishesThePosition)
{
    // Latitude N 47 27.00 gives 47.45, and longitude W 122 18.60 gives -122.31. QE152 is variation
    // 15.2 east, which is stored as -15.2 and added to the magnetic track. The dashed S and T
    // records leave the position valid.
    feed(block({"z01234", "QE152", "AN 47 2700", "BW 122 1860", "C090", "D120", "S-----", "T---------"}));
    const GpsNavRecord r = nav();
    EXPECT_TRUE(r.valid);
    EXPECT_NEAR(r.latitude, 47.45, 1e-5);
    EXPECT_NEAR(r.longitude, -122.31, 1e-5);
    EXPECT_FLOAT_EQ(r.groundSpeed, 120.0f);
    EXPECT_NEAR(r.track, 105.2, 1e-4) << "090 magnetic, 15.2 east";
    EXPECT_NEAR(r.magneticVariation, -15.2, 1e-5);
    EXPECT_EQ(r.day, 0);
    EXPECT_EQ(r.tick, host::tick());
    EXPECT_EQ(r.validUntil, 0u);
    EXPECT_EQ(gpsNavSnapshot().latitude, r.latitude) << "GPS1 selected: published";
    EXPECT_EQ(gAviationFormatErrors.load(), 0u);
    char held[AutopilotGpsWriter::kTextSize];
    EXPECT_GT(writer.copyHeldText('C', held), 0u) << "GPRMC composed for the autopilot";
}

TEST_F(Aviation, SelfTestPatternIsNotAValidPosition)
{
    // The self-test pattern is this exact set of values. It sets kSelfTestBit and marks the
    // position invalid. The second block differs only in C (and K), and its position is valid
    // again.
    feed(block({"AN 39 0405", "BW 094 5386", "C135", "D150", "E00100", "GR0250", "I1495", "KGARMN", "L1350", "QE000"}));
    EXPECT_FALSE(nav().valid);
    EXPECT_EQ(reader->receivedBits() & AviationReader::kSelfTestBit, AviationReader::kSelfTestBit);
    feed(block({"AN 39 0405", "BW 094 5386", "C136", "D150", "E00100", "GR0250", "I1495", "KAVIDN", "L1350", "QE000"}));
    EXPECT_TRUE(nav().valid) << "another 'C' breaks the pattern";
}

TEST_F(Aviation, WarningAndMissingPositionGiveAnInvalidPosition)
{
    // The 'A' in the T record makes the position invalid, and the next all-dash T record makes it
    // valid again.
    feed(block({"AN 47 2700", "BW 122 1860", "T---A-----"}));
    EXPECT_FALSE(nav().valid);
    feed(block({"AN 47 2700", "BW 122 1860", "T---------"}));
    EXPECT_TRUE(nav().valid);
    feed(block({"AN -- ----", "BW 122 1860"}));
    EXPECT_FALSE(nav().valid) << "a latitude of dashes";
}

TEST_F(Aviation, MagneticDirectionsAreMadeTrue)
{
    // QW100 is 10.0 west, so each magnetic direction loses 10: track 090 becomes 80, and I0900
    // (90.0) becomes 80. L0050 is 5.0, and 5.0 - 10 wraps to 355. E00125 gives a range of 12.5.
    feed(block({"QW100", "AN 47 2700", "BW 122 1860", "C090", "D100", "I0900", "L0050", "E00125", "KABC"}));
    EXPECT_NEAR(nav().track, 80.0, 1e-4);
    const GpsWaypoint w = leg();
    EXPECT_NEAR(w.desiredTrack, 80.0, 1e-4);
    EXPECT_EQ(w.desiredTrackPresent, 2u);
    EXPECT_NEAR(w.bearing, 355.0, 1e-4) << "5.0 magnetic with 10.0 west wraps";
    EXPECT_NEAR(w.range, 12.5, 1e-5);
    EXPECT_TRUE(w.valid) << "range and bearing both present";
    EXPECT_EQ(w.closingSpeedPresent, 1u);
}

// G records: R is positive and L is negative, in tenths (0250 is 2.5). divideBy5 sets
// gDivideXte5Gx60, which divides by 5. Dashes give 0.
struct CrossTrackCase {
    const char* name;
    const char* record;
    int divideBy5;
    float expected;
};

class AviationCrossTrack : public Aviation, public ::testing::WithParamInterface<CrossTrackCase> {};

TEST_P(AviationCrossTrack, Scaled)
{
    gDivideXte5Gx60 = GetParam().divideBy5;
    feed(block({GetParam().record}));
    EXPECT_NEAR(leg().crossTrackError, GetParam().expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Records, AviationCrossTrack,
                         ::testing::Values(CrossTrackCase{"Right", "GR0250", 0, 2.5f},
                                           CrossTrackCase{"RightDividedBy5", "GR0250", 1, 0.5f},
                                           CrossTrackCase{"Left", "GL0100", 0, -1.0f},
                                           CrossTrackCase{"Dashes", "G-----", 0, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// KOLD is fed first, so a refused identifier leaves "OLD" in place and adds one error. Identifiers
// of three to five characters are taken, with leading blanks dropped and the text cut at the first
// blank. Two or six characters are refused.
struct IdentCase {
    const char* name;
    const char* record;
    const char* identifier;
    std::uint32_t errors;
};

class AviationIdent : public Aviation, public ::testing::WithParamInterface<IdentCase> {};

TEST_P(AviationIdent, Trimmed)
{
    feed(block({"KOLD", GetParam().record}));
    EXPECT_STREQ(leg().destination.text, GetParam().identifier);
    EXPECT_EQ(gAviationFormatErrors.load(), GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(Records, AviationIdent,
                         ::testing::Values(IdentCase{"Five", "KKPAE1", "KPAE1", 0},
                                           IdentCase{"EndsAfterThree", "KSEA", "SEA", 0},
                                           IdentCase{"EndsAfterFour", "KKSEA", "KSEA", 0},
                                           IdentCase{"LeadingBlanks", "K  ABC", "ABC", 0},
                                           IdentCase{"CutAtBlank", "KAB CD", "AB", 0},
                                           IdentCase{"Dashes", "K-----", "", 0},
                                           IdentCase{"EndsAfterTwo", "KAB", "OLD", 1},
                                           IdentCase{"SixCharacters", "KABCDEF", "OLD", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Aviation, ActiveWaypointMakesThePreviousOneTheOrigin)
{
    // Waypoint 2 is flagged active, so it becomes the destination and waypoint 1 becomes the
    // origin. Latitude 2610 hundredths gives 47.435, and 5460 gives 47.91. The kinds record
    // carries one letter more than there are waypoints.
    feed(block({"AN 47 2700", "BW 122 1860", "KSEA",
                waypoint(1, 0, "KSEA", 47, 2700, false, 122, 1860, true),
                waypoint(2, kActive, "SEA", 47, 2610, false, 122, 1860, true),
                waypoint(3, kLast, "KPAE", 47, 5460, false, 122, 1680, true), "tavMa"}));
    const GpsWaypoint w = leg();
    EXPECT_STREQ(w.origin.text, "KSEA");
    EXPECT_EQ(w.originLatPresent, 1u);
    EXPECT_NEAR(w.originLat, 47.45, 1e-5);
    EXPECT_EQ(w.destinationLatPresent, 1u);
    EXPECT_NEAR(w.destinationLat, 47.435, 1e-5);
    EXPECT_NEAR(w.destinationLon, -122.31, 1e-5);
    EXPECT_TRUE(w.valid) << "the destination position is present";
    Route route;
    copyGpsRoute(&gGps1Route, route);
    ASSERT_EQ(routeLength(route), 3);
    // activeIndex counts from zero, so position 2 is index 1.
    EXPECT_EQ(route.activeIndex(), 1);
    EXPECT_EQ(routeWaypointAt(route, 2).name, "KPAE");
    EXPECT_NEAR(routeWaypointAt(route, 2).lat, 47.91, 1e-5);
    EXPECT_EQ(routeWaypointAt(route, 0).kind, 1);
    EXPECT_EQ(routeWaypointAt(route, 1).kind, 2);
    EXPECT_EQ(routeWaypointAt(route, 2).kind, 5);
    EXPECT_EQ(gAviationFormatErrors.load(), 0u) << "the fourth kind has no waypoint and is let go";

    // The short record: no route.
    feed(block({"w00" + std::string(1, '\x41')}));
    EXPECT_EQ(routeLength(gGps1Route), 0);
    EXPECT_STREQ(leg().origin.text, "");
    EXPECT_EQ(leg().destinationLatPresent, 0u);
}

TEST_F(Aviation, PackedPositionsSouthWestAndBinaryBytes)
{
    // Waypoint 13 has the flags byte of a CR, and 3 hundredths the byte of an ETX: both are data.
    feed(block({waypoint(13, 0, "ZZ", 33, 1503, true, 70, 4503, true)}));
    Route route;
    copyGpsRoute(&gGps1Route, route);
    ASSERT_EQ(routeLength(route), 13);
    EXPECT_EQ(routeWaypointAt(route, 12).name, "ZZ");
    EXPECT_NEAR(routeWaypointAt(route, 12).lat, -(33 + 1503 / 6000.0), 1e-5);
    EXPECT_NEAR(routeWaypointAt(route, 12).lon, -(70 + 4503 / 6000.0), 1e-5);
    EXPECT_EQ(gAviationFormatErrors.load(), 0u);
}

TEST_F(Aviation, AltitudeRecordPublishesAFix)
{
    // z02500 publishes an altitude of 2500 feet, together with quality 1, four satellites and an
    // HDOP of 2.
    feed(block({"AN 47 2700", "BW 122 1860", "z02500"}));
    GpsFixRecord f = copyGpsFix(&gGps1Fix);
    EXPECT_EQ(f.fixQuality, 1);
    EXPECT_EQ(f.satellites, 4);
    EXPECT_EQ(f.antennaAltitudePresent, 1u);
    EXPECT_FLOAT_EQ(f.antennaAltitude, 2500.0f);
    EXPECT_EQ(f.altitudeUnit, 'F');
    EXPECT_FLOAT_EQ(f.hdop, 2.0f);
    EXPECT_EQ(f.geoidSeparationPresent, 0u);
    EXPECT_EQ(gpsFixSnapshot().antennaAltitude, 2500.0f);
    const host::Tick first = f.tick;
    // The clock is advanced so that a rewritten record would carry a new tick.
    clock.advance(1000);
    feed(block({"AN 47 2700", "BW 122 1860", "z-----"}));
    f = copyGpsFix(&gGps1Fix);
    EXPECT_EQ(f.tick, first) << "a block without an altitude leaves the fix";
    EXPECT_FLOAT_EQ(f.antennaAltitude, 2500.0f);
}

TEST_F(Aviation, AnnunciatorsAndDeviations)
{
    // The nine annunciator states come from the 'a' record's letters. cvL123 sets the lateral
    // deviation: left, value 123, valid. viU045 sets the vertical one: up, value 45, but not
    // valid.
    feed(block({"aOB-OBT", "cvL123", "viU045"}));
    const AviationNavigatorFields a = receiver->copyAviationNavigator();
    const std::uint32_t expected[9] = {1, 1, 1, 0, 0, 1, 1, 1, 2};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a.annunciators[i], expected[i]) << "state " << i + 1;
    EXPECT_EQ(a.annunciatorTick, host::tick());
    EXPECT_EQ(a.lateral.valid, 1u);
    EXPECT_EQ(a.lateral.direction, 2u);
    EXPECT_EQ(a.lateral.value, 123);
    EXPECT_EQ(a.vertical.valid, 0u);
    EXPECT_EQ(a.vertical.direction, 1u);
    EXPECT_EQ(a.vertical.value, 45);
    feed(block({"cvR---"}));
    EXPECT_EQ(receiver->copyAviationNavigator().lateral.value, 123) << "dashes change nothing";
}

struct MalformedCase {
    const char* name;
    std::string record;
};

class AviationMalformed : public Aviation, public ::testing::WithParamInterface<MalformedCase> {};

// Each bad record counts once, changes nothing, and the record after it is read.
TEST_P(AviationMalformed, CountedOnceAndSkippedToItsCr)
{
    // This baseline block sets a groundspeed of 100 and destination OLD. The bad record that
    // follows must leave both unchanged, and the D120 after it must still be read.
    feed(block({"AN 47 2700", "BW 122 1860", "D100", "KOLD"}));
    const GpsNavRecord before = nav();
    feed("\x02" + GetParam().record + "\rD120\r\x03");
    EXPECT_EQ(gAviationFormatErrors.load(), 1u);
    const GpsNavRecord after = nav();
    EXPECT_FLOAT_EQ(after.groundSpeed, 120.0f) << "the next record is read";
    EXPECT_EQ(after.latitude, before.latitude);
    EXPECT_EQ(after.longitude, before.longitude);
    EXPECT_EQ(after.track, before.track);
    EXPECT_STREQ(leg().destination.text, "OLD");
}

INSTANTIATE_TEST_SUITE_P(
    Records, AviationMalformed,
    ::testing::Values(MalformedCase{"UnknownLetter", "X12345"}, MalformedCase{"MissingCr", "C0901"},
                      MalformedCase{"EarlyCr", "C09"}, MalformedCase{"WrongSeparator", "AN-47 2700"},
                      MalformedCase{"WrongSecondSeparator", "BW 122-1860"},
                      MalformedCase{"NotANumber", "C0x0"}, MalformedCase{"LatitudeBeyond90", "AN 95 0000"},
                      MalformedCase{"MinutesBeyond60", "AN 47 6000"},
                      MalformedCase{"KindsWithoutCr", "t" + std::string(22, 'a') + "nnn"},
                      MalformedCase{"IdentifierTooLong", "KABCDEFG"},
                      MalformedCase{"WaypointWithoutCr", waypoint(1, 0, "A", 1, 0, false, 1, 0, false) + "x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Aviation, KindsOfTwentyTwoWithCrAreTaken)
{
    std::string b = "\x02";
    // 22 waypoints followed by a kinds record of 22 letters with its CR are accepted. The first
    // and last kinds come out as 2 and 4.
    for (int i = 1; i <= 22; ++i) b += waypoint(i, i == 22 ? kLast : 0, "W", 10, 0, false, 10, 0, false) + "\r";
    b += "t" + std::string(21, 'n') + "F\r\x03";
    feed(b);
    Route route;
    copyGpsRoute(&gGps1Route, route);
    ASSERT_EQ(routeLength(route), 22);
    EXPECT_EQ(routeWaypointAt(route, 0).kind, 2);
    EXPECT_EQ(routeWaypointAt(route, 21).kind, 4);
    EXPECT_EQ(gAviationFormatErrors.load(), 0u);
}

TEST_F(Aviation, LineFeedsBetweenRecordsAreSkipped)
{
    // The LF after each CR and after STX is skipped without counting an error.
    feed("\x02\nAN 47 2700\r\nBW 122 1860\r\nD090\r\n\x03");
    EXPECT_TRUE(nav().valid);
    EXPECT_FLOAT_EQ(nav().groundSpeed, 90.0f);
    EXPECT_EQ(gAviationFormatErrors.load(), 0u);
}

TEST_F(Aviation, ReadFailureInTheMiddlePublishesWhatTheBlockGathered)
{
    // The input stops inside "D1", so readBlock fails. The latitude and longitude already read are
    // still published, and the groundspeed stays 0.
    feed("\x02" "AN 47 2700\rBW 122 1860\rD1");
    EXPECT_TRUE(nav().valid);
    EXPECT_NEAR(gpsNavSnapshot().latitude, 47.45, 1e-5);
    EXPECT_EQ(nav().groundSpeed, 0.0f) << "the record cut short changes nothing";
}

TEST_F(Aviation, OneLinkMarkPerBlockWithAllItsGroups)
{
    // The whole block gives one mark, which ORs the groups of every record that changed something.
    // A block with only a dashed S changes nothing and gives no mark. A lone altitude record marks
    // group 32.
    feed(block({"AN 47 2700", "BW 122 1860", "D100", "E00100", "L0100", "KSEA",
                waypoint(1, kActive | kLast, "SEA", 47, 2610, false, 122, 1860, true), "z01000"}));
    ASSERT_EQ(link.marks.size(), 1u);
    EXPECT_EQ(link.marks[0], 1u | 2u | 4u | 32u);
    link.marks.clear();
    feed(block({"S-----"}));
    EXPECT_TRUE(link.marks.empty()) << "nothing changed: no mark";
    feed(block({"z01100"}));
    ASSERT_EQ(link.marks.size(), 1u);
    EXPECT_EQ(link.marks[0], 32u);
}

TEST_F(Aviation, OtherReceiverMarksNothingWhileGps1IsSelected)
{
    feed(block({"AN 47 2700", "BW 122 1860"}));
    // A reader on receiver 1 fills gGps2Nav. While GPS1 is selected, that reader neither publishes
    // a position nor marks the link.
    AviationReader second(*gGpsReceivers[1]);
    link.marks.clear();
    StringSource source(block({"AN 48 0000", "BW 122 0000", "KSEA", "z01000"}));
    while (second.readBlock(source)) {
    }
    EXPECT_TRUE(link.marks.empty());
    EXPECT_NEAR(gpsNavSnapshot().latitude, 47.45, 1e-5) << "GPS1 keeps the position";
    EXPECT_NEAR(copyGpsNav(&gGps2Nav).latitude, 48.0, 1e-5);
}

TEST(AviationRecords, KeepFirstWord)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"ABC", "ABC"}, {"  ABC", "ABC"}, {"AB CD", "AB"}, {"   ", ""}, {"", ""}, {" A B ", "A"}};
    for (const Case& c : cases) {
        char text[16];
        std::snprintf(text, sizeof text, "%s", c.in);
        keepFirstWord(text);
        EXPECT_STREQ(text, c.out) << '"' << c.in << '"';
    }
}

TEST(AviationRecords, WaypointDecodingRefusesWrongLengthsAndPositions)
{
    AviationRouteWaypoint w;
    w.index = 7;
    // substr(1) drops the 'w', because the decoder starts after the letter. A latitude of 91 is
    // refused and w.index keeps its earlier 7, so a refused decode leaves the record untouched.
    const std::string full = waypoint(2, kActive, "AB", 91, 0, false, 10, 0, false).substr(1);
    EXPECT_EQ(decodeAviationRouteWaypoint(reinterpret_cast<const std::uint8_t*>(full.data()), full.size(), w),
              AviationWaypointStatus::Malformed)
        << "latitude beyond 90";
    EXPECT_EQ(w.index, 7) << "unchanged";
    // 16 bytes is two short of the full 18-byte record.
    EXPECT_EQ(decodeAviationRouteWaypoint(reinterpret_cast<const std::uint8_t*>(full.data()), 16, w),
              AviationWaypointStatus::Malformed);
    const std::string ok = waypoint(2, kActive | kLast, " AB C", 10, 30, false, 20, 45, false).substr(1);
    ASSERT_EQ(decodeAviationRouteWaypoint(reinterpret_cast<const std::uint8_t*>(ok.data()), ok.size(), w),
              AviationWaypointStatus::Waypoint);
    // Position 2 becomes index 1. 10 degrees with 30 hundredths gives 10 + 0.30 / 60 = 10.005, and
    // 20 with 45 gives 20.0075.
    EXPECT_EQ(w.index, 1);
    EXPECT_TRUE(w.active);
    EXPECT_TRUE(w.last);
    EXPECT_STREQ(w.identifier, "AB");
    EXPECT_NEAR(w.latitude, 10.005, 1e-5);
    EXPECT_NEAR(w.longitude, 20.0075, 1e-5);
}

}  // namespace
