// The NMEA-0183 sentences of the autopilot GPS output: their fields for the worked values, the
// guidance choice of GPRMB (one row per rule), the geometry of the invented waypoints, the bounded
// walks, the GN talker rewrite, and identifiers that must not break a sentence.

#include "io/autopilot_gps_writer.h"

#include "base/clock/utc_clock.h"

#include "autopilot_output_support.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace autopilot_test;

// Degrees-to-radians factor (π/180); the angle globals are in radians.
constexpr float kNmeaDeg = 0.017453292f;

// Tests call the compose functions directly on a writer that is never attached, so no thread runs.
// resetInputs() gives each test the same published records.
class AutopilotSentences : public ::testing::Test {
protected:
    void SetUp() override { resetInputs(); }
    void TearDown() override { resetInputs(); }

    std::string rmc() { return text(writer.composeRmc(buffer)); }
    std::string gga() { return text(writer.composeGga(buffer)); }
    std::string destinationRmb() { return text(writer.composeDestinationRmb(buffer)); }
    std::string headingRmb() { return text(writer.composeHeadingRmb(buffer)); }
    std::string courseRmb() { return text(writer.composeCourseRmb(buffer)); }
    std::string navRmb() { return text(writer.composeNavRmb(buffer)); }
    // Each composed text must be 1 to 256 bytes and well formed. A non-positive length builds an
    // empty string, so later field checks fail instead of reading past the buffer.
    std::string text(int length)
    {
        EXPECT_GT(length, 0);
        EXPECT_LE(length, 256);
        const std::string s(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
        EXPECT_TRUE(wellFormed(s)) << s;
        return s;
    }

    host::ManualClock clock{500000};
    AutopilotGpsWriter writer;  // never attached
    char buffer[AutopilotGpsWriter::kTextSize];
};

// -33.5 gives 3330.0000,S (0.5 degree is 30 minutes), and 151.25 gives 15115.0000,E. Track 90
// prints as 090.0. Variation prints as a magnitude with a letter: negative is east and positive is
// west, so -10.5 gives 010.5,E and 3.25 gives 003.2,W.
TEST_F(AutopilotSentences, GprmcCarriesTheWorkedValues)
{
    setOwnPosition(-33.5f, 151.25f);
    gGroundSpeed = 123.4f;
    gTrack = 90.0f * kNmeaDeg;
    gMagneticVariationDeg = -10.5f;
    EXPECT_EQ(rmc(), sentence("GPRMC,123456,A,3330.0000,S,15115.0000,E,123.4,090.0,140624,010.5,E"));

    struct Case {
        float variation;
        const char* value;
        const char* letter;
    };
    for (const Case& c : {Case{0.0f, "000.0", "E"}, Case{3.25f, "003.2", "W"}, Case{-10.5f, "010.5", "E"}}) {
        gMagneticVariationDeg = c.variation;
        const auto f = fields(rmc());
        ASSERT_EQ(f.size(), 12u);
        EXPECT_EQ(f[10], c.value);
        EXPECT_EQ(f[11], c.letter);
    }
}

TEST_F(AutopilotSentences, GprmcStatusKeepsDeadReckoningActive)
{
    // An invalid nav record alone gives status V.
    editNav([](GpsNavRecord& n) { n.valid = false; });
    EXPECT_EQ(fields(rmc())[2], "V");
    gPositionStale = 1;  // dead-reckoned: kept "A" so that the autopilot stays coupled
    EXPECT_EQ(fields(rmc())[2], "A");
}

TEST_F(AutopilotSentences, ClockTimeWhenTheGpsGivesNoDate)
{
    // When the GPS record has day 0, the time and date come from gUtcClock. 2025-03-07 08:09:10
    // gives "080910" and "070325".
    gUtcClock.offerTime(0, 2025, 3, 7, 8, 9, 10);
    editNav([](GpsNavRecord& n) { n.day = 0; });
    const auto r = fields(rmc());
    EXPECT_EQ(r[1], "080910");
    EXPECT_EQ(r[9], "070325");
    // GPGGA keeps the fix's time whenever any of its bytes is set.
    editFix([](GpsFixRecord& f) { f.hour = 0, f.minute = 0, f.second = 5; });
    EXPECT_EQ(fields(gga())[1], "000005");
    // Only when hour, minute and second are all zero does GPGGA fall back to the clock time.
    editFix([](GpsFixRecord& f) { f.second = 0; });
    EXPECT_EQ(fields(gga())[1], "080910");
}

TEST_F(AutopilotSentences, GpggaAltitudeByUnit)
{
    struct Case {
        char unit;
        float altitude;
        const char* expected;
    };
    // Altitude is always sent in metres. 1000 ft is 304.8 m, 250.25 m prints as 250.2, and an
    // unknown unit 'X' leaves the field empty. A geoid separation of -100 ft gives -30.5 m.
    for (const Case& c : {Case{'F', 1000.0f, "304.8"}, Case{'M', 250.25f, "250.2"}, Case{'X', 1000.0f, ""}}) {
        editFix([&](GpsFixRecord& f) {
            f.hour = 1, f.minute = 2, f.second = 3;
            f.fixQuality = 1, f.satellites = 7, f.hdop = 0.9f;
            f.antennaAltitudePresent = 1, f.antennaAltitude = c.altitude, f.altitudeUnit = c.unit;
            f.geoidSeparationPresent = 1, f.geoidSeparation = -100.0f, f.geoidUnit = 'F';
        });
        const auto f = fields(gga());
        ASSERT_EQ(f.size(), 15u);
        EXPECT_EQ(f[0], "GPGGA");
        EXPECT_EQ(f[1], "010203");
        EXPECT_EQ(f[6], "1");
        EXPECT_EQ(f[7], "07");
        EXPECT_EQ(f[8], "0.9");
        EXPECT_EQ(f[9], c.expected) << c.unit;
        EXPECT_EQ(f[10], "M");
        EXPECT_EQ(f[11], "-30.5");
        EXPECT_EQ(f[12], "M");
        EXPECT_EQ(f[13], "");
        EXPECT_EQ(f[14], "");
    }
    // Absent values leave fields 9 and 11 empty while the unit letter M stays in field 10.
    editFix([](GpsFixRecord& f) { f.antennaAltitudePresent = 0, f.geoidSeparationPresent = 0; });
    const auto f = fields(gga());
    EXPECT_EQ(f[9], "");
    EXPECT_EQ(f[10], "M");
    EXPECT_EQ(f[11], "");
}

TEST_F(AutopilotSentences, DestinationFromTheGps)
{
    editDestination([](GpsWaypoint& w) {
        w.valid = true;
        w.crossTrackError = -0.25f;
        w.destination.assign("KOSH");
        w.destinationLatPresent = w.destinationLonPresent = 1;
        w.destinationLat = 43.75f, w.destinationLon = -88.5f;
        w.range = 12.34f, w.bearing = 45.0f, w.closingSpeed = 99.94f, w.arrival = 1;
    });
    // A cross-track of -0.25 prints as "0.25,R": the sign becomes the letter. An unset origin
    // prints "000", 99.94 becomes 99.9, and arrival 1 becomes A.
    EXPECT_EQ(destinationRmb(),
              sentence("GPRMB,A,0.25,R,000,KOSH,4345.0000,N,08830.0000,W,12.3,045.0,99.9,A"));
    editDestination([](GpsWaypoint& w) {
        w.valid = false;
        w.crossTrackError = 0.0f;
        w.origin.assign("KMSN");
        w.destination.assign("");
    });
    // An invalid waypoint gives status V. An empty destination falls back to "001". Zero
    // cross-track is "0.00" with L.
    const auto f = fields(destinationRmb());
    EXPECT_EQ(f[1], "V");
    EXPECT_EQ(f[2], "0.00");
    EXPECT_EQ(f[3], "L");
    EXPECT_EQ(f[4], "KMSN");
    EXPECT_EQ(f[5], "001");
}

// With no destination position, the point is placed from own position by range and bearing. 60 nm
// due east on the equator is one degree of longitude: 00100.0000,E.
TEST_F(AutopilotSentences, DestinationWithoutPositionIsPlacedByRangeAndBearing)
{
    setOwnPosition(0.0f, 0.0f);
    editDestination([](GpsWaypoint& w) {
        w.valid = true;
        w.destination.assign("EAST");
        w.range = 60.0f, w.bearing = 90.0f;
    });
    const auto f = fields(destinationRmb());
    EXPECT_EQ(f[6], "0000.0000");
    EXPECT_EQ(f[8], "00100.0000");  // 60 nm east on the equator is one degree
    EXPECT_EQ(f[9], "E");
}

// Comma, star and dollar are stripped from the origin, so "A,B*C$D" becomes "ABCD". The
// 40-character destination is kept to 31 by the record. Fourteen fields show nothing was shifted
// or cut short.
TEST_F(AutopilotSentences, IdentifiersCannotShiftOrEndTheSentence)
{
    editDestination([](GpsWaypoint& w) {
        w.valid = true;
        w.origin.assign("A,B*C$D");
        w.destination.assign("0123456789012345678901234567890123456789");  // 40: the record keeps 31
        w.destinationLatPresent = w.destinationLonPresent = 1;
    });
    const std::string s = destinationRmb();
    const auto f = fields(s);
    ASSERT_EQ(f.size(), 14u) << s;
    EXPECT_EQ(f[4], "ABCD");
    EXPECT_EQ(f[5], "0123456789012345678901234567890");
}

// With serial output on, the coupler's steering takes the cross-track field in all four kinds of
// GPRMB, but only while fresh. At age 999 it is used; at age 1000 it is not. With a tick of 0 it
// is never used.
TEST_F(AutopilotSentences, CouplerReplacesTheCrossTrack)
{
    gAutopilotSerialOutput = 1;
    writer.couplerSteering = 0.01f;
    struct Case {
        host::Tick age;
        bool valid;
        const char* xte;
        const char* letter;
    };
    for (const Case& c : {Case{999, true, "0.45", "R"}, Case{1000, true, "0.00", "L"}, Case{0, false, "0.00", "L"}}) {
        writer.couplerTick = c.valid ? host::tick() - c.age : 0;
        for (const std::string& s : {courseRmb(), destinationRmb(), navRmb(), headingRmb()}) {
            const auto f = fields(s);
            EXPECT_EQ(f[2], c.xte) << "age " << c.age << ": " << s;
            EXPECT_EQ(f[3], c.letter) << s;
        }
    }
}

// ---- guidance choice --------------------------------------------------------------------------

struct ChoiceCase {
    // The nine inputs the choice reads, in the order of the row comment below, and the guidance
    // expected.
    const char* name;
    int approachCaptured, lateral, sap, source, positionValid, destinationValid, internal, hold, serialOutput;
    RmbGuidance expected;
};

class GuidanceChoice : public AutopilotSentences, public ::testing::WithParamInterface<ChoiceCase> {};

// Each row sets all nine globals, so no value left by another row affects the choice.
TEST_P(GuidanceChoice, FirstMatchingRuleWins)
{
    const ChoiceCase& c = GetParam();
    gApproachCaptured = c.approachCaptured;
    gLateralApMode = c.lateral;
    gSapCaptured = c.sap;
    gNavSource = c.source;
    gPositionValid = c.positionValid;
    gDestinationValid = c.destinationValid;
    gInternalPlanActive = c.internal;
    gWaypointHoldState = c.hold;
    gAutopilotSerialOutput = c.serialOutput;
    EXPECT_EQ(writer.chooseRmbGuidance(), c.expected);
}

// approach, lateral, sap, source, position, destination, internal, hold, coupler
INSTANTIATE_TEST_SUITE_P(
    Rules, GuidanceChoice,
    ::testing::Values(
        ChoiceCase{"ApproachCapturedFliesTheNavLine", 1, 1, 1, 0, 1, 1, 1, 1, 1, RmbGuidance::Nav},
        ChoiceCase{"HeadingModeFliesTheHeading", 0, 1, 0, 2, 1, 1, 1, 0, 0, RmbGuidance::Heading},
        ChoiceCase{"SyntheticApproachWithGpsFliesTheRunway", 0, 0, 1, 4, 1, 1, 1, 0, 0, RmbGuidance::Heading},
        ChoiceCase{"SyntheticApproachWithNavFliesTheNavLine", 0, 0, 1, 3, 1, 1, 1, 0, 0, RmbGuidance::Nav},
        ChoiceCase{"GpsWithoutPositionFliesTheHeading", 0, 0, 0, 0, 0, 1, 1, 0, 0, RmbGuidance::Heading},
        ChoiceCase{"Nav1FliesTheNavLine", 0, 0, 0, 2, 0, 1, 0, 0, 0, RmbGuidance::Nav},
        ChoiceCase{"Nav2FliesTheNavLine", 0, 0, 0, 3, 1, 0, 0, 0, 0, RmbGuidance::Nav},
        ChoiceCase{"InternalPlanComposesTheDestination", 0, 0, 0, 0, 1, 1, 1, 0, 0, RmbGuidance::Destination},
        ChoiceCase{"HoldComposesTheDestination", 0, 0, 0, 4, 1, 1, 0, 2, 0, RmbGuidance::Destination},
        ChoiceCase{"CouplerComposesTheDestination", 0, 0, 0, 0, 1, 1, 0, 0, 1, RmbGuidance::Destination},
        ChoiceCase{"GpsDestinationIsSentAsHeld", 0, 0, 0, 0, 1, 1, 0, 0, 0, RmbGuidance::Held},
        ChoiceCase{"NoDestinationFliesTheSelectedCourse", 0, 0, 0, 4, 1, 0, 1, 1, 1, RmbGuidance::Course}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// ---- geometry of the invented waypoints -------------------------------------------------------

TEST_F(AutopilotSentences, InventedWaypointsPrintFixedIdentifiers)
{
    // Course, nav and heading guidance all invent a leg from "000" to "001", not arrived (V).
    // Heading guidance turns status to V when there is no position.
    for (const std::string& s : {courseRmb(), navRmb(), headingRmb()}) {
        const auto f = fields(s);
        ASSERT_EQ(f.size(), 14u);
        EXPECT_EQ(f[1], "A");
        EXPECT_EQ(f[4], "000");
        EXPECT_EQ(f[5], "001");
        EXPECT_EQ(f[13], "V");
    }
    gPositionValid = 0;
    EXPECT_EQ(fields(headingRmb())[1], "V");
}

// The GPS2 slot's course, 100 magnetic, is used; the GPS1 slot's 300 is ignored. True course is
// 90, so the point lies 10.0 nm at 090.0. Ground speed 100 along track 90, straight at it, gives
// closing speed 100.0.
TEST_F(AutopilotSentences, CourseGuidanceTenMilesAlongTheTrueCourse)
{
    setOwnPosition(0.0f, 0.0f);
    gNavSource = kNavGps2;
    gNavSourceCourses[kCourseSlotGps2] = 100.0f * kNmeaDeg;
    gNavSourceCourses[kCourseSlotGps1] = 300.0f * kNmeaDeg;
    gMagneticVariation = 10.0f * kNmeaDeg;  // west: true = magnetic - 10
    gTrack = 90.0f * kNmeaDeg;
    gGroundSpeed = 100.0f;
    const auto f = fields(courseRmb());
    EXPECT_EQ(f[2], "0.00");
    EXPECT_EQ(f[10], "10.0");
    EXPECT_EQ(f[11], "090.0");
    EXPECT_EQ(f[12], "100.0");
}

// A lateral deviation of -600 gives an offset of 600 × 10 / 6076.115 ≈ 0.987 nm, printed "0.99" L.
// The point lies 10 nm east and 0.987 nm north. Its bearing is 90 − atan(0.0987) ≈ 84.4 degrees
// and its range is about 10.05 nm.
TEST_F(AutopilotSentences, NavGuidanceLiesOnTheCourseLineTenMilesAhead)
{
    setOwnPosition(0.0f, 0.0f);
    gNavSource = kNavNav1;
    gNavSourceCourses[kCourseSlotNav1] = 90.0f * kNmeaDeg;
    gCdi.lateralDeviation = -600;
    const double offset = 600.0 * 10.0 / 6076.115;  // nm
    const double angle = std::atan2(offset, 10.0);
    const auto f = fields(navRmb());
    EXPECT_EQ(f[2], "0.99");
    EXPECT_EQ(f[3], "L");
    char bearing[16];
    std::snprintf(bearing, sizeof bearing, "%05.1f", 90.0 - angle * 180.0 / 3.141592653589793);
    EXPECT_EQ(f[11], bearing);
    // The point: 10 nm east along the course, offset nm to the north of the aircraft.
    const double lat = std::stod(f[6].substr(0, 2)) + std::stod(f[6].substr(2)) / 60.0;
    const double lon = std::stod(f[8].substr(0, 3)) + std::stod(f[8].substr(3)) / 60.0;
    EXPECT_NEAR(lat * 60.0, offset, 0.01);
    EXPECT_NEAR(lon * 60.0, 10.0, 0.01);
    EXPECT_NEAR(std::stod(f[10]), std::hypot(10.0, offset), 0.051);
}

// In hold, the waypoint is moved 10 nm further along the selected course. The aircraft sits 2 nm
// east of the line. The range is hypot(15, 2) ≈ 15.13. The bearing is 360 − atan(2/15) ≈ 352.4,
// left of north.
TEST_F(AutopilotSentences, HoldPushesTheWaypointAheadAlongTheCourse)
{
    // The aircraft 2 nm east of a course line to the north through a waypoint 5 nm ahead.
    setOwnPosition(0.0f, 2.0f / 60.0f);
    gWaypointHoldState = 1;
    gSelectedCourse = 0.0f;
    editDestination([](GpsWaypoint& w) {
        w.valid = true;
        w.destination.assign("HOLD");
        w.destinationLatPresent = w.destinationLonPresent = 1;
        w.destinationLat = 5.0f / 60.0f, w.destinationLon = 0.0f;
    });
    const auto f = fields(destinationRmb());
    // Moved 10 nm beyond the waypoint: 15 nm north on the course line.
    const double lat = std::stod(f[6].substr(0, 2)) + std::stod(f[6].substr(2)) / 60.0;
    EXPECT_NEAR(lat * 60.0, 15.0, 0.01);
    EXPECT_EQ(f[8], "00000.0000");
    // The cross-track distance of a point 2 nm right of the line, steering left.
    EXPECT_EQ(f[2], "2.00");
    EXPECT_EQ(f[3], "L");
    EXPECT_EQ(f[5], "HOLD");
    EXPECT_EQ(f[13], "V");
    const double range = std::hypot(15.0, 2.0);
    EXPECT_NEAR(std::stod(f[10]), range, 0.051);
    EXPECT_NEAR(std::stod(f[11]), 360.0 - std::atan2(2.0, 15.0) * 180.0 / 3.141592653589793, 0.051);
}

// The point lies on the extended centreline, 10 nm before the runway end. The end is 30 nm east,
// so the point is 20 nm ahead at 090.0. The runway cross-track of -0.3 prints "0.30" R.
TEST_F(AutopilotSentences, RunwayCaseFliesTheExtendedCentreline)
{
    gSapCaptured = 1;
    setOwnPosition(0.0f, 0.0f);
    AdvisedRunwayGeometry runway;
    runway.finalCourse = 90.0f;
    runway.crossTrack = -0.3f;
    runway.runwayEndLat = 0.0f;
    runway.runwayEndLon = 30.0f / 60.0f;  // 30 nm east, landing east
    storeAdvisedRunwayGeometry(runway);
    const auto f = fields(headingRmb());
    EXPECT_EQ(f[2], "0.30");
    EXPECT_EQ(f[3], "R");
    EXPECT_EQ(f[8], "00020.0000");  // 10 nm out from the runway end: 20 nm ahead
    EXPECT_EQ(f[10], "20.0");
    EXPECT_EQ(f[11], "090.0");
}

// Each case must still return a sentence, which shows the walk stops. A runway end only 5 nm away,
// a NaN latitude and an infinite course are each tried.
TEST_F(AutopilotSentences, RunwayWalkEndsCloseToTheRunwayAndOnBadNumbers)
{
    gSapCaptured = 1;
    setOwnPosition(0.0f, 0.0f);
    AdvisedRunwayGeometry runway;
    runway.finalCourse = 90.0f;
    runway.runwayEndLon = 5.0f / 60.0f;  // 5 nm from the runway end: every point out there lies behind
    storeAdvisedRunwayGeometry(runway);
    EXPECT_GT(writer.composeHeadingRmb(buffer), 0);
    runway.runwayEndLat = std::numeric_limits<float>::quiet_NaN();
    storeAdvisedRunwayGeometry(runway);
    EXPECT_GT(writer.composeHeadingRmb(buffer), 0);
    runway.runwayEndLat = 0.0f;
    runway.finalCourse = std::numeric_limits<float>::infinity();
    storeAdvisedRunwayGeometry(runway);
    EXPECT_GT(writer.composeHeadingRmb(buffer), 0);
}

// A NaN course and an infinite waypoint latitude must each still give a sentence, so the hold walk
// has to stop on them.
TEST_F(AutopilotSentences, HoldWalkEndsOnBadNumbers)
{
    gWaypointHoldState = 1;
    gSelectedCourse = std::numeric_limits<float>::quiet_NaN();
    editDestination([](GpsWaypoint& w) {
        w.destinationLatPresent = w.destinationLonPresent = 1;
        w.destinationLat = 45.01f, w.destinationLon = -90.0f;
    });
    EXPECT_GT(writer.composeDestinationRmb(buffer), 0);
    gSelectedCourse = 0.0f;
    editDestination([](GpsWaypoint& w) { w.destinationLat = std::numeric_limits<float>::infinity(); });
    EXPECT_GT(writer.composeDestinationRmb(buffer), 0);
}

// Angles are in radians. By default the desired track 2.0 less variation 0.1 gives 1.9. In lateral
// mode 1, or with NAV2 as source, the heading bug is used instead: 1.0 − 0.1 = 0.9.
TEST_F(AutopilotSentences, HeadingToSteerIsTheTrackOfTheBugOrTheDesiredTrack)
{
    gHeadingBug = 1.0f;
    gDesiredTrack = 2.0f;
    gMagneticVariation = 0.1f;  // no wind: the track is the true heading
    EXPECT_NEAR(computeHeadingToSteer(), 1.9f, 1e-5f);
    gLateralApMode = 1;
    EXPECT_NEAR(computeHeadingToSteer(), 0.9f, 1e-5f);
    gLateralApMode = 0;
    gNavSource = kNavNav2;
    EXPECT_NEAR(computeHeadingToSteer(), 0.9f, 1e-5f);
}

// ---- GN talker --------------------------------------------------------------------------------

TEST(RewriteGnTalker, TurnsGnIntoGpWithTheChecksumChanged)
{
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const std::string gn = sentence("GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    const std::string gp = sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    // Only a full "$GN" sentence with a star and two hex digits is changed. Any text that is too
    // short, lacks a star, has the star too near the end or has non-hex digits is left as it was.
    const Case cases[] = {
        {"with line end", gn, gp},
        {"without line end", gn.substr(0, gn.size() - 2), gp.substr(0, gp.size() - 2)},
        {"GP stays", gp, gp},
        {"no star", "$GNRMC,1,2,3\r\n", "$GNRMC,1,2,3\r\n"},
        {"short", "$GN", "$GN"},
        {"shorter", "$G", "$G"},
        {"star too close to the end", "$GNRMC,1*4", "$GNRMC,1*4"},
        {"digits not hexadecimal", "$GNRMC,1*ZZ\r\n", "$GNRMC,1*ZZ\r\n"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        rewriteGnTalker(s.data(), s.size());
        EXPECT_EQ(s, c.out) << c.name;
    }
    // The old checksum XOR 0x1E.
    std::string s = "$GNGGA,*00";
    rewriteGnTalker(s.data(), s.size());
    EXPECT_EQ(s, "$GPGGA,*1E");
    // Hex digits are read in either case and -1 marks a non-hex character. hexDigitChar writes
    // upper case.
    EXPECT_EQ(hexDigitValue('a'), 10);
    EXPECT_EQ(hexDigitValue('F'), 15);
    EXPECT_EQ(hexDigitValue('G'), -1);
    EXPECT_EQ(hexDigitChar(0x1E), 'E');
}

}  // namespace
