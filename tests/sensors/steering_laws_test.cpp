// The steering laws of the flight-data computation: the lateral target cases, the course-mode
// probe and its bound, S&L and the 180 degree turn, the turn-anticipation test; the vertical mode
// selection with the altitude capture, the ramp, the laws' limits and envelope protection, fed
// packet by packet on the manual clock; non-finite commands kept out of the outputs.

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/own_position.h"
#include "dulink/du_link.h"
#include "io/arinc.h"
#include "io/autopilot_gps_writer.h"
#include "pfd/servo_link.h"
#include "sensors/air_data_values.h"
#include "sensors/approach_steering_terms.h"
#include "sensors/course_deviation.h"
#include "sensors/flight_data.h"
#include "sensors/gps_receivers.h"
#include "sensors/lateral_steering.h"
#include "sensors/steering_outputs.h"
#include "sensors/vertical_steering.h"
#include "sensors/waypoint_hold.h"
#include "sensors/wind_estimate.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/autopilot_state.h"
#include "settings/general_setup_settings.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;

// Counts only calls whose mask is exactly 4 or exactly 8, so a combined mask such as 12 counts for
// neither; the tests read bit4 to see how often a heading-bug change was reported.
class CountingLink : public DULink {
public:
    void markDirty(unsigned bits) override
    {
        if (bits == 4) ++bit4;
        if (bits == 8) ++bit8;
    }
    int bit4 = 0;
    int bit8 = 0;
};

// Resets the words the laws read to a plain cruise: GPS1 with a valid position, NAV mode, no
// approach, 120 kt, 3000 ft, AUTO with the target at 3000 ft.
class SteeringLawsTest : public ::testing::Test {
protected:
    // Every test starts from reset lateral integrators and vertical law state, which is what
    // navigationLawFirstPacket assumes when it models one packet from integrators at 0.
    void SetUp() override
    {
        gDULink.store(&link);
        gLateralIntegrators = {};
        gVerticalLawState = {};
        // Profile index 1 is the "second profile"; navigationLawFirstPacket reads
        // kSteeringProfiles[1] too, so the two must stay the same.
        gSteeringProfile.store(&kSteeringProfiles[1]);
        gNavSource.store(kNavGps1);
        gLateralApMode.store(0);
        gApproachMode.store(kApproachOff);
        gApproachCaptured.store(0);
        gSapCaptured.store(0);
        gDestinationValid.store(0);
        gPositionValid.store(1);
        gWaypointHoldState.store(0);
        gMagneticVariation.store(0.0f);
        gHeadingHoldMode.store(0);
        gHoldModeFlags.store(2);
        gHeadingGain.store(100);
        gTrack.store(0.0f);
        gTrueHeading.store(0.0f);
        gGroundSpeed.store(120.0f);
        gTrueAirspeed.store(120.0f);
        gIndicatedAirspeed.store(120.0f);
        gBaroAltitudeUnfiltered.store(3000);
        gAutopilotTargetAltitude.store(3000);
        gVerticalHoldMode.store(1);
        gVerticalTargets[2].store(120);
        gVerticalTargets[3].store(500);
        gAltitudeCaptureState.store(1);
        gAltitudeCaptureResumeState.store(1);
        gAltitudeCaptureFlag.store(0);
        gGlideslopeCaptureState.store(0);
        gSyntheticGlideslopeState.store(0);
        gVsIntegral.store(0.0f);
        gLevelPitch.store(0.0f);
        gPitchAverage.store(0.0f);
        gPitchActivity.store(100);
        gClimbStartAltitude.store(kClimbStartUnset);
        gAutopilotModeChanged.store(0);
        // The course-probe vectors are built around this own position: 45N 7E.
        setOwnPosition(45.0f, 7.0f);
        ahrs.attitudeValid = true;
        ahrs.airspeedValid = true;
        ahrs.altitudeValid = true;
        ahrs.headingStatus = 1;
    }
    // The global link and servo pointers are cleared here because they point at this fixture's
    // members, which are destroyed with it.
    void TearDown() override
    {
        gDULink.store(nullptr);
        gServoLink.store(nullptr);
        gVerticalHoldMode.store(0);
        gAltitudeCaptureState.store(1);
    }

    // A servo link present through another display's reports (no ports, no thread); the pitch
    // servo engaged by its report when asked.
    void servoLinkPresent(bool pitchEngaged)
    {
        // A new call replaces any earlier ServoLink, and gServoLink is then pointed at the new
        // one.
        servo = std::make_unique<ServoLink>();
        servo->noteRemotePresence();
        if (pitchEngaged) {
            std::uint8_t report[8] = {4, 0, 0, 0, 0, 0, 0, 0};
            servo->acceptRemoteState(kServoPitch, report);
        }
        gServoLink.store(servo.get());
    }

    // Builds the speeds from the true airspeed alone. The steering speed has a floor of 25 kt, so
    // a true airspeed of 0 still steers at 25. Feet per minute and feet per second use 6076.115 ft
    // per nm: 120 kt gives 729133.8 / 60 ≈ 12152 ft/min and / 3600 ≈ 202.5 ft/s.
    VerticalSpeeds speeds() const
    {
        const float tas = gTrueAirspeed.load();
        VerticalSpeeds s;
        s.steeringKnots = std::max(tas, 25.0f);
        s.trueFpm = tas * 6076.115f / 60.0f;
        s.trueFps = tas * 6076.115f / 3600.0f;
        return s;
    }

    // One packet of a simple aircraft that flies the vertical-speed command: the altitude moves by
    // the vertical speed over 66 ms; the pitch follows the command.
    PitchSteering packet(bool followCommand = true)
    {
        // The clock moves first, so each packet's law call sees a new tick. updateLevelPitch runs
        // before computeVerticalSteering within the same packet.
        clock.advance(66);
        ahrs.packetTick = host::tick();
        updateLevelPitch(ahrs, speeds().trueFpm);
        const PitchSteering p = computeVerticalSteering(ahrs, speeds());
        if (followCommand) {
            // The altitude is integrated in double and only rounded into the integer word. At 500
            // ft/min one packet moves 500 × 0.066 / 60 = 0.55 ft, which would round away on every
            // packet if it were added to the stored word.
            altitudeFeet += ahrs.verticalSpeed * 0.066 / 60.0;
            gBaroAltitudeUnfiltered.store(static_cast<std::int32_t>(std::lround(altitudeFeet)));
        }
        return p;
    }

    // Time moves only through advance(), so tick values, and the 66 ms spacing between packets,
    // are the same on every run.
    host::ManualClock clock{100000};
    CountingLink link;
    std::unique_ptr<ServoLink> servo;
    AhrsData ahrs;
    // The simulated aircraft altitude; it starts equal to the 3000 ft stored in SetUp.
    double altitudeFeet = 3000.0;
};

// ---- lateral ------------------------------------------------------------------------------------

struct TargetCase {
    // The first six fields set the mode words; exists and radio are the expected outcome.
    // localizerInvalid sets isLocalizer and clears lateralValid together.
    std::string name;
    int navSource;
    int headingMode;
    int approachCaptured;
    int positionValid;
    int destinationValid;
    bool localizerInvalid;
    bool desiredTrack;
    bool exists;
    bool radio;
};

class LateralTargetCases : public SteeringLawsTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(LateralTargetCases, CaseByModeWords)
{
    // Each source gets its own course (GPS1 0.5, NAV1 0.7, NAV2 0.9) and the variation is 0.1, so
    // the expected course shows which source the target used. The branches below are checked in
    // order: heading or GPS without position first, then invalid localizer, radio, no destination,
    // and desired track last.
    const TargetCase& c = GetParam();
    gNavSource.store(c.navSource);
    gLateralApMode.store(c.headingMode);
    gApproachCaptured.store(c.approachCaptured);
    gPositionValid.store(c.positionValid);
    gDestinationValid.store(c.destinationValid);
    gMagneticVariation.store(0.1f);
    gHeadingBug.store(1.0f);
    gNavSourceCourses[kCourseSlotGps1].store(0.5f);
    gNavSourceCourses[kCourseSlotNav1].store(0.7f);
    gNavSourceCourses[kCourseSlotNav2].store(0.9f);
    gCdi.isLocalizer.store(c.localizerInvalid);
    gCdi.lateralValid.store(!c.localizerInvalid);
    gCdi.lateralDeviation.store(100);
    gLocReferenceHeading.store(2.0f);
    {
        GpsWaypoint w;
        w.crossTrackError = 0.3f;
        w.desiredTrackPresent = c.desiredTrack ? 1 : 0;
        w.desiredTrack = 45.0f;
        gGpsDestination = w;
    }

    const LateralTarget t = findLateralTarget();
    EXPECT_EQ(t.exists, c.exists);
    EXPECT_EQ(t.radioNavigation, c.radio);
    // Without a target only the two flags are compared.
    if (!t.exists) return;
    float course = 0.0f;
    float crossTrack = 0.0f;
    if (!c.radio && (c.headingMode == 1 || (c.navSource == kNavGps1 && c.positionValid == 0))) {
        // The heading case is compared against computeHeadingToSteer itself rather than a fixed
        // number.
        course = computeHeadingToSteer();
    } else if (c.localizerInvalid) {
        // For an invalid localizer the course comes from the stored reference heading of 2.0.
        course = computeTrackForTrueHeading(2.0f);
    } else if (c.radio) {
        // The radio course is the source's course less the variation, e.g. NAV2 gives 0.9 − 0.1 =
        // 0.8. A deviation of 100 gives a cross track of −1000 / 6076.115 ≈ −0.1646.
        course = (c.navSource == kNavNav2 ? 0.9f : 0.7f) - 0.1f;
        crossTrack = -10.0f * 100.0f / 6076.115f;
    } else if (c.destinationValid == 0) {
        // With GPS1 and no destination the course is 0.5 − 0.1 = 0.4.
        course = 0.5f - 0.1f;
    } else {
        // A desired track of 45 degrees becomes 0.7854 rad with no variation applied, and the
        // cross track comes straight from the waypoint (0.3).
        course = 45.0f * kDeg;
        crossTrack = 0.3f;
    }
    EXPECT_NEAR(t.desiredCourse, course, 1e-5f);
    EXPECT_NEAR(t.crossTrack, crossTrack, 1e-6f);
}

// The lambda turns each case's name into the test name, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ModeWords, LateralTargetCases,
    ::testing::Values(TargetCase{"A2_ApproachCaptured", kNavNav1, 1, 1, 1, 0, false, false, true, true},
                      TargetCase{"A3_Heading", kNavGps1, 1, 0, 1, 1, false, true, true, false},
                      TargetCase{"A3_GpsWithoutPosition", kNavGps1, 0, 0, 0, 1, false, true, true, false},
                      TargetCase{"A4_Nav2", kNavNav2, 0, 0, 1, 0, false, false, true, true},
                      TargetCase{"A6_LocalizerInvalid", kNavNav1, 0, 0, 1, 0, true, false, true, true},
                      TargetCase{"A5_GpsWithoutDestination", kNavGps1, 0, 0, 1, 0, false, false, true, false},
                      TargetCase{"A8_DesiredTrack", kNavGps1, 0, 0, 1, 1, false, true, true, false},
                      TargetCase{"A8_NoDesiredTrack", kNavGps1, 0, 0, 1, 1, false, false, false, false}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return info.param.name; });

TEST_F(SteeringLawsTest, CourseProbeVectors)
{
    // Own position 45N 7E, course north; the waypoint on the course line.
    struct Case { const char* name; float waypointNm; float acceptedNm; };
    // Waypoints lie on the meridian through the aircraft, one nm being 1/60 degree of latitude; a
    // negative distance puts the waypoint behind. Each case also fixes the accepted value the
    // probe must report.
    const Case cases[] = {{"2 nm ahead", 2.0f, 12.0f}, {"5 nm behind", -5.0f, 25.0f}, {"at the aircraft", 0.0f, 10.0f}};
    for (const Case& c : cases) {
        float crossTrack = 99.0f;
        float accepted = 0.0f;
        ASSERT_TRUE(findCourseCrossTrack(45.0f + c.waypointNm / 60.0f, 7.0f, 0.0f, crossTrack, &accepted)) << c.name;
        EXPECT_NEAR(accepted, c.acceptedNm, 0.05f) << c.name;
        EXPECT_NEAR(crossTrack, 0.0f, 0.01f) << c.name;
    }
    // One nm east of the line through a waypoint 2 nm ahead: the aircraft is right of the course.
    float crossTrack = 0.0f;
    // One nm of longitude at 45N is 1 / (60 × cos 45°) ≈ 0.0236 degree. Subtracting it puts the
    // waypoint west, so the aircraft is east of a north course. Only the magnitude is checked, so
    // the sign convention is left open.
    ASSERT_TRUE(findCourseCrossTrack(45.0f + 2.0f / 60.0f, 7.0f - 1.0f / (60.0f * std::cos(45.0f * kDeg)), 0.0f,
                                     crossTrack));
    EXPECT_NEAR(std::fabs(crossTrack), 1.0f, 0.02f);
}

TEST_F(SteeringLawsTest, CourseProbeEndsOnNonFiniteInput)
{
    float crossTrack = 0.0f;
    // A NaN waypoint latitude or NaN course must make the probe fail.
    EXPECT_FALSE(findCourseCrossTrack(std::nanf(""), 7.0f, 0.0f, crossTrack));
    EXPECT_FALSE(findCourseCrossTrack(45.0f, 7.0f, std::nanf(""), crossTrack));
    // A NaN own position must fail too. It stays set for the rest of the test, which is what makes
    // the full computation below find no accepted probe.
    setOwnPosition(std::nanf(""), 7.0f);
    EXPECT_FALSE(findCourseCrossTrack(45.0f, 7.0f, 0.0f, crossTrack));
    // Through the whole computation: course mode with no accepted probe gives no lateral target.
    gDestinationValid.store(1);
    gWaypointHoldState.store(1);
    GpsWaypoint w;
    w.destinationLatPresent = w.destinationLonPresent = 1;
    w.destinationLat = 45.0f;
    w.destinationLon = 7.0f;
    gGpsDestination = w;
    EXPECT_FALSE(findLateralTarget().exists);
    // With no lateral target, computeLateralSteering reports no target either.
    EXPECT_FALSE(computeLateralSteering(ahrs, 120.0f, host::tick()).target);
}

// Heading hold mode 2 with the flags cleared. The roll is stepped from 30 down to 10 degrees over
// five packets; at each bank the roll command is 0, and the bug and link stay untouched.
TEST_F(SteeringLawsTest, StraightAndLevelFromThirtyDegreesOfBank)
{
    servoLinkPresent(false);
    gHeadingHoldMode.store(2);
    gHoldModeFlags.store(0);
    gMagneticVariation.store(0.1f);
    gTrueHeading.store(1.0f);
    gHeadingBug.store(3.0f);
    ahrs.rollRaw = 30.0f * kDeg;
    for (int i = 0; i < 5; ++i) {
        const LateralSteering s = computeLateralSteering(ahrs, 120.0f, host::tick());
        EXPECT_TRUE(s.target);
        EXPECT_EQ(s.rollCommand, 0.0f);
        ahrs.rollRaw -= 5.0f * kDeg;
    }
    EXPECT_FLOAT_EQ(gHeadingBug.load(), 3.0f);
    EXPECT_EQ(link.bit4, 0);
    ahrs.rollRaw = 4.0f * kDeg;
    // At 4 degrees of bank the bug is set to true heading plus variation, 1.0 + 0.1 = 1.1. Flag
    // bit 0 is set and the link is marked once with bit 4.
    computeLateralSteering(ahrs, 120.0f, host::tick());
    EXPECT_NEAR(gHeadingBug.load(), 1.1f, 1e-6f);
    EXPECT_EQ(gHoldModeFlags.load() & 1, 1);
    EXPECT_EQ(link.bit4, 1);
    gTrueHeading.store(1.2f);
    // Once flag bit 0 is set, a later heading change moves neither the bug nor the link count.
    for (int i = 0; i < 3; ++i) computeLateralSteering(ahrs, 120.0f, host::tick());
    EXPECT_NEAR(gHeadingBug.load(), 1.1f, 1e-6f) << "the bug jumps once";
    EXPECT_EQ(link.bit4, 1);
    EXPECT_EQ(gHeadingGain.load(), 200) << "a Heading Gain of 100 reads 200 with the servo link present";
}

TEST_F(SteeringLawsTest, HalfTurnNeverReverses)
{
    servoLinkPresent(false);
    // True heading and variation are 0, so the bug value is the heading error itself.
    gHeadingHoldMode.store(3);
    gLateralApMode.store(1);
    gWindValid.store(0);
    struct Case { float error; float sign; };
    // Errors of 175, 171 and −175 degrees all expect the same negative roll sign whichever side
    // they lie on, while 160 rolls positive.
    const Case cases[] = {{175.0f, -1.0f}, {171.0f, -1.0f}, {160.0f, 1.0f}, {-175.0f, -1.0f}};
    for (const Case& c : cases) {
        // A negative error is wrapped into 0…2π, so −175 degrees is stored as about 3.23 rad.
        gHeadingBug.store(c.error * kDeg + (c.error < 0 ? 2.0f * kPi : 0.0f));
        const LateralSteering s = computeLateralSteering(ahrs, 120.0f, host::tick());
        ASSERT_TRUE(s.target);
        EXPECT_EQ(s.rollCommand > 0.0f ? 1.0f : -1.0f, c.sign) << c.error;
        EXPECT_LE(std::fabs(s.rollCommand), s.bankLimit);
    }
}

TEST_F(SteeringLawsTest, TurnAnticipationTest)
{
    struct Case { const char* name; int profile; float groundSpeed; float crossTrack; int expected; };
    const Case cases[] = {
        {"first, 150 kt", 0, 150.0f, -0.3f, 1},   // 0.729 > 0.5
        {"first, 300 kt", 0, 300.0f, -0.3f, 0},   // divided by the speed scale 2
        {"second, 150 kt", 1, 150.0f, -0.3f, 1},  // limit 0.5
        {"second, 750 kt", 1, 750.0f, -0.3f, 0},  // limit 0.5 x 5
        {"nothing", 1, 150.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        gSteeringProfile.store(&kSteeringProfiles[c.profile]);
        gGroundSpeed.store(c.groundSpeed);
        EXPECT_EQ(isTurnAnticipationReached(c.crossTrack, 0.0f, 0.5f), c.expected) << c.name;
    }
    // With zero cross track no limit, small or large, reports the anticipation as reached.
    for (float limit : {0.01f, 0.5f, 1.5f}) EXPECT_EQ(isTurnAnticipationReached(0.0f, 0.0f, limit), 0);
}

TEST_F(SteeringLawsTest, RollCommandWithinTheBankLimitAndNoneWithoutAttitude)
{
    gLateralApMode.store(1);
    gHeadingBug.store(2.5f);
    LateralSteering s = computeLateralSteering(ahrs, 120.0f, host::tick());
    EXPECT_TRUE(s.target);
    // 0.52359879 rad is 30 degrees. The heading error of 2.5 rad saturates the command at exactly
    // that limit.
    EXPECT_FLOAT_EQ(s.bankLimit, 0.52359879f);
    EXPECT_FLOAT_EQ(s.rollCommand, s.bankLimit);
    // Losing attitude validity removes the target and zeroes the roll command.
    ahrs.attitudeValid = false;
    s = computeLateralSteering(ahrs, 120.0f, host::tick());
    EXPECT_FALSE(s.target);
    EXPECT_EQ(s.rollCommand, 0.0f);
}

// The navigation law of one packet from integrators at 0 (second profile, no yaw rate, 120 kt on
// a valid position, intercept limit 45 degrees), as the law reads: the approach gain G is
// profile[5], else profile[4].
float navigationLawFirstPacket(double e, float crossTrack, bool radio, bool approachGain)
{
    // k(n) reads entry n of the second profile as float; the entries the law uses are 0, 2, 4 to 7
    // and 9.
    const SteeringProfile& p = kSteeringProfiles[1];
    const auto k = [&](int n) { return static_cast<float>(p.entries[static_cast<std::size_t>(n)]); };
    const float speed = 120.0f;
    // At 120 kt, s = 120 × 0.0066666668 = 0.8, so the clamp below is 0.7854 × 0.8 ≈ 0.628.
    const float s = speed * 0.0066666668f;
    const float g = static_cast<float>(gCrossTrackGainXTGain.load()) * 0.01f;
    // The cross track is turned into feet by 6076.115 and scaled by the cross-track gain
    // percentage g. Radio targets are scaled again by the VOR gain percentage before the sin(e)
    // term is added.
    float intercept = crossTrack * 6076.115f * -k(0) * g * 0.0001f;
    if (radio) intercept *= static_cast<float>(gVorGain.load()) * 0.01f;
    intercept += static_cast<float>(std::sin(e)) * speed * k(2) * 0.0001f * g;
    const float limit = 0.785398185f * s;
    intercept = std::clamp(intercept, -limit, limit);
    const float ki = radio ? k(7) : 0.0f;
    // On a first packet from zero, the integral equals this packet's intercept; only radio targets
    // use k(7), so GPS targets add no integral term.
    const float crossTrackIntegral = ki != 0.0f ? intercept : 0.0f;  // well inside its limit here
    const float c = k(9) * 0.00001f * static_cast<float>(e) + ki * 0.00001f * crossTrackIntegral +
                    static_cast<float>(e) * s + intercept;
    const float gain = approachGain ? k(5) : k(4);
    // The result is scaled by the roll gain percentage; G is entry 5 with the approach gain and
    // entry 4 without it.
    return (k(6) * 0.00001f * c + gain * c * 0.1f) * static_cast<float>(gRollGain.load()) * 0.01f;
}

// The heading law without the servo link, at 120 kt.
float headingLaw(double e)
{
    // At a Heading Gain of 100 the first factor is 1; the speed is fixed at 120 kt.
    return static_cast<float>(gHeadingGain.load()) * 0.01f * static_cast<float>(e) * 0.7f * 120.0f * 0.00359618594f;
}

// A synthetic approach that has captured, with no radio approach selected, flies the navigation
// law with the approach gain whatever the navigation source: NAV MODE moved to NAV1 keeps it
// (with NAV1's own target). Its intercept limit and its own course stay with a GPS source.
TEST_F(SteeringLawsTest, CapturedSyntheticApproachOffGpsKeepsTheNavigationLawAndApproachGain)
{
    struct Case {
        const char* name;
        int sapCaptured;
        int approachMode;
        int headingMode;
        enum { Navigation, ApproachNavigation, Heading } law;
    };
    const Case cases[] = {
        {"SAP captured, HDG", 1, kApproachOff, 1, Case::ApproachNavigation},
        {"SAP captured, NAV", 1, kApproachOff, 0, Case::ApproachNavigation},
        {"SAP captured under a LOC selection, HDG", 1, kApproachLoc, 1, Case::Heading},
        {"no SAP, HDG", 0, kApproachOff, 1, Case::Heading},
        {"no SAP, NAV", 0, kApproachOff, 0, Case::Navigation},
    };
    // The bug and the NAV1 course are both 0.05, so the heading and navigation cases see the same
    // error and differ only in their law.
    gNavSource.store(kNavNav1);
    gHeadingBug.store(0.05f);
    gNavSourceCourses[kCourseSlotNav1].store(0.05f);
    gCdi.isLocalizer.store(false);
    gCdi.lateralValid.store(true);
    gCdi.lateralDeviation.store(20);
    // The source here is NAV1, so this angle must not change the limit; the helper's fixed
    // 45-degree clamp is what the expectation uses.
    gSapInterceptAngle.store(0.35f);  // the synthetic approach's own limit, for a GPS source only
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The integrators are reset inside the loop so each case is a first packet, which is what
        // the helper models.
        gLateralIntegrators = {};
        gSapCaptured.store(c.sapCaptured);
        gApproachMode.store(c.approachMode);
        gLateralApMode.store(c.headingMode);
        const LateralTarget t = findLateralTarget();
        ASSERT_TRUE(t.exists);
        EXPECT_EQ(t.radioNavigation, c.headingMode == 0) << "NAV1's own target, not the synthetic approach's";
        // Wraps the course minus heading 0 into −π…π; a course of 0.05 gives fmod(0.05 + 3π, 2π) −
        // π = 0.05.
        const double e = std::fmod(static_cast<double>(t.desiredCourse) - 0.0 + 3.0 * kPi, 2.0 * kPi) - kPi;
        const float expected = c.law == Case::Heading ? headingLaw(e)
                                                      : navigationLawFirstPacket(e, t.crossTrack, t.radioNavigation,
                                                                                 c.law == Case::ApproachNavigation);
        const LateralSteering s = computeLateralSteering(ahrs, 120.0f, host::tick());
        EXPECT_NEAR(s.rollCommand, expected, 1e-4f);
    }
    // These two words are not reset in SetUp, so they are put back here.
    gSapCaptured.store(0);
    gSapInterceptAngle.store(0.0f);
}

// ---- vertical -----------------------------------------------------------------------------------

TEST_F(SteeringLawsTest, CaptureBeforeATargetAboveThenAltitudeHold)
{
    // The target is 1000 ft above and the indicated speed is 140 against the 120 target, so the
    // climb runs on the airspeed law until capture.
    gAutopilotTargetAltitude.store(4000);
    gIndicatedAirspeed.store(140.0f);  // faster than the target: the airspeed law climbs
    setAutopilotModeChanged();
    // The vertical speed stays at 500 ft/min throughout this loop; packet() moves the altitude by
    // it but never changes it. The cap of 20000 packets is 1320 s of clock.
    ahrs.verticalSpeed = 500;
    int captureError = 0;
    for (int i = 0; i < 20000 && gAltitudeCaptureState.load() != 3; ++i) {
        packet();
        if (gAltitudeCaptureState.load() != 3) {
            EXPECT_EQ(gVerticalSteeringMode.load(), kVerticalSteeringAirspeed);
        }
        // Updated after each packet, so when the loop exits it holds the error at the packet where
        // capture began. With 0.55 ft steps, that error lands in the 52–54 ft window checked
        // below.
        captureError = gAutopilotTargetAltitude.load() - gBaroAltitudeUnfiltered.load();
    }
    ASSERT_EQ(gAltitudeCaptureState.load(), 3);
    EXPECT_GE(captureError, 52);
    EXPECT_LE(captureError, 54);
    // The capture flies the profile down to 100 ft/min, then altitude hold.
    for (int i = 0; i < 5000 && gAltitudeCaptureState.load() == 3; ++i) {
        packet();
        // The aircraft now takes the commanded vertical speed, which applies from the next packet
        // on.
        ahrs.verticalSpeed = static_cast<std::int16_t>(gVerticalSpeedCommand.load());
    }
    // Capture ends in state 1, the resume state stored by SetUp.
    EXPECT_EQ(gAltitudeCaptureState.load(), 1);
    packet();
    EXPECT_EQ(gVerticalSteeringMode.load(), kVerticalSteeringAltitudeHold);
    EXPECT_LE(std::abs(4000 - gBaroAltitudeUnfiltered.load()), 20);
}

TEST_F(SteeringLawsTest, TargetChangeDuringCaptureReturnsToResumeState)
{
    gAutopilotTargetAltitude.store(3040);
    gIndicatedAirspeed.store(140.0f);  // the airspeed law would climb harder: the capture stays
    gAltitudeCaptureState.store(3);
    // Capture is entered directly with a target 40 ft above; packet(false) keeps the altitude at
    // 3000, so the command must equal the profile value for a 40 ft error.
    gAltitudeCaptureTarget.store(3040);
    gAltitudeCaptureResumeState.store(0);
    packet(false);
    EXPECT_EQ(gAltitudeCaptureState.load(), 3);
    EXPECT_EQ(gVerticalSpeedCommand.load(), captureProfileVs(40));
    gAutopilotTargetAltitude.store(5000);
    // Moving the target away from the capture target drops the state out of 3; only that is
    // checked, not the resume value 0.
    packet(false);
    EXPECT_NE(gAltitudeCaptureState.load(), 3);
}

TEST_F(SteeringLawsTest, VerticalSpeedRampWithTheServoLink)
{
    // VS mode 4 at 1500 ft/min with the pitch servo engaged; the first packet commands 250 ft/min
    // and arms the ramp.
    servoLinkPresent(true);
    gVerticalHoldMode.store(4);
    gVerticalTargets[3].store(1500);
    gAutopilotTargetAltitude.store(9000);
    setAutopilotModeChanged();
    packet();
    EXPECT_EQ(gVerticalSpeedCommand.load(), 250);
    EXPECT_EQ(gVsRampActive.load(), 1);
    int previous = 250;
    int i = 0;
    for (; i < 5000 && gVsRampActive.load() == 1; ++i) {
        ahrs.verticalSpeed = static_cast<std::int16_t>(gVerticalSpeedCommand.load());
        // The presence and the pitch report are renewed before every packet, as they were in
        // servoLinkPresent.
        servo->noteRemotePresence();
        std::uint8_t report[8] = {4, 0, 0, 0, 0, 0, 0, 0};
        servo->acceptRemoteState(kServoPitch, report);
        packet();
        EXPECT_GE(gVerticalSpeedCommand.load(), previous);
        previous = gVerticalSpeedCommand.load();
    }
    EXPECT_EQ(gVsRampActive.load(), 0);
    EXPECT_EQ(gVerticalSpeedCommand.load(), 1500);
    // The command never drops, ends at exactly 1500 and takes more than 10 packets, so the change
    // is a ramp rather than a single step.
    EXPECT_GT(i, 10);
}

TEST_F(SteeringLawsTest, AutoLawsByTargetAndOpposedVerticalSpeedTarget)
{
    struct Case { const char* name; int mode; int target; int vsTarget; int law; };
    const Case cases[] = {
        {"AUTO target below", 1, 2000, -500, kVerticalSteeringVerticalSpeed},
        {"AUTO target above", 1, 4000, 500, kVerticalSteeringAirspeed},
        {"VS descent target, target above", 4, 5000, -500, kVerticalSteeringAltitudeHold},
        {"ASPD target below", 3, 2000, -500, kVerticalSteeringAirspeed},
    };
    // Each case resets the altitude to 3000 and signals a mode change before its single packet, so
    // no case inherits the previous one's law.
    for (const Case& c : cases) {
        gVerticalHoldMode.store(c.mode);
        gAutopilotTargetAltitude.store(c.target);
        gVerticalTargets[3].store(c.vsTarget);
        gBaroAltitudeUnfiltered.store(3000);
        setAutopilotModeChanged();
        packet(false);
        EXPECT_EQ(gVerticalSteeringMode.load(), c.law) << c.name;
    }
}

TEST_F(SteeringLawsTest, EnvelopeMinimumBelowVsoIsReplacedByVs1)
{
    servoLinkPresent(true);
    // An envelope minimum of 40 lies below Vso 50, so Vs1 60 applies instead. At 58 kt the limit
    // is −1; at 62 kt it is 0.
    gStallSpeedLandingConfigVso.store(50);
    gStallSpeedCleanConfigVs1.store(60);
    gEnvelopeMinimumSpeed.store(40);
    gVerticalTargets[2].store(58);
    gIndicatedAirspeed.store(58.0f);  // above Vso, below Vs1
    packet(false);
    EXPECT_EQ(gEnvelopeLimit.load(), -1);
    gIndicatedAirspeed.store(62.0f);
    gVerticalTargets[2].store(62);
    packet(false);
    EXPECT_EQ(gEnvelopeLimit.load(), 0);
    // Not reset in SetUp, so it is cleared here.
    gEnvelopeMinimumSpeed.store(0);
}

TEST_F(SteeringLawsTest, AirspeedFloorWithoutIntegralWindUp)
{
    // ASPD mode with a target 2000 ft above and an airspeed target of 130 at 120 kt flown; pitch
    // activity 0 takes the lead term out of the command.
    gVerticalHoldMode.store(3);
    gAutopilotTargetAltitude.store(5000);
    gVerticalTargets[2].store(130);  // slower than the target: the law would descend
    gPitchActivity.store(0);
    setAutopilotModeChanged();
    for (int i = 0; i < 50; ++i) {
        const PitchSteering p = packet(false);
        ASSERT_EQ(gVerticalSteeringMode.load(), kVerticalSteeringAirspeed);
        // The expected command is a 50 ft/min floor turned into pitch: 50 / 12152 ≈ 0.00411 rad
        // above level pitch. The integral staying at 0 shows there is no wind-up at the floor.
        EXPECT_NEAR(p.command, 50.0f / (120.0f * 6076.115f / 60.0f) + gLevelPitch.load(), 1e-4f);
    }
    EXPECT_EQ(gVerticalLawState.airspeedIntegral, 0.0f);
}

TEST_F(SteeringLawsTest, ServoSlewPerPacket)
{
    servoLinkPresent(true);
    gAutopilotTargetAltitude.store(3140);  // altitude hold far from the target
    // 1.61 / 202.5 ft/s ≈ 0.00795, divided by 15 gives ≈ 0.00053 rad as the largest change allowed
    // per packet.
    const float step = (1.61f / (120.0f * 6076.115f / 3600.0f)) / 15.0f;
    PitchSteering previous = packet(false);
    for (int i = 0; i < 10; ++i) {
        const PitchSteering p = packet(false);
        EXPECT_LE(std::fabs(p.command - previous.command), step * 1.0001f);
        previous = p;
    }
}

// With activity 0 the lead tick stays at the 0 left by SetUp; at 100 it records this packet's
// tick.
TEST_F(SteeringLawsTest, PitchActivityZeroLeavesTheLeadAlone)
{
    gPitchActivity.store(0);
    packet(false);
    EXPECT_EQ(gVerticalLawState.leadPreviousTick, 0u);
    gPitchActivity.store(100);
    packet(false);
    EXPECT_EQ(gVerticalLawState.leadPreviousTick, host::tick());
}

TEST_F(SteeringLawsTest, NeverBeyondTwentyDegrees)
{
    gPitchActivity.store(1000);
    gAutopilotTargetAltitude.store(3140);
    for (int i = 0; i < 30; ++i) {
        // The pitch alternates ±0.5 rad, about 28.6 degrees, each packet at an activity of 1000.
        // The command must still stay within 0.34906587 rad, which is 20 degrees.
        ahrs.pitchRaw = (i % 2 ? 1.0f : -1.0f) * 0.5f;
        const PitchSteering p = packet(false);
        ASSERT_TRUE(p.valid);
        EXPECT_LE(std::fabs(p.command), 0.34906587f);
    }
}

TEST_F(SteeringLawsTest, PitchHoldStoresFeetPerMinute)
{
    servoLinkPresent(true);
    gVerticalHoldMode.store(9);
    servo->pitchToHold.store(0.05f);
    packet(false);
    // Mode 9 turns the pitch to hold into feet per minute at 120 kt. With a reference of 0,
    // sin(0.05) × 12152 ≈ 607 ft/min; the tolerance of 1 allows for storing a whole number.
    const float expected = std::sin(0.05f - gVerticalLawState.pitchReference) * 120.0f * 6076.115f / 60.0f;
    EXPECT_NEAR(gVerticalSpeedCommand.load(), expected, 1.0f);
}

TEST_F(SteeringLawsTest, ZeroTrueAirspeedPutsNoNonFiniteValueOut)
{
    // The ARINC block is owned here and its global pointer is cleared before it is destroyed.
    auto arinc = std::make_unique<ARINC>();
    gArinc.store(arinc.get());
    // A true airspeed of 0 makes the feet-per-minute and feet-per-second speeds 0, while the
    // steering speed keeps its 25 kt floor.
    gTrueAirspeed.store(0.0f);
    gAutopilotTargetAltitude.store(3500);
    gFlightDirectorPitch.store(0.0f);
    // Modes 1, 3 and 4 each get five packets through the whole computation, fed from the published
    // AHRS data; both ARINC outputs and both flight-director values must stay finite, with pitch
    // steering valid.
    for (int law : {1, 3, 4}) {
        gVerticalHoldMode.store(law);
        setAutopilotModeChanged();
        ahrs.verticalSpeed = 300;
        gAhrsData.publish(ahrs);
        for (int i = 0; i < 5; ++i) {
            clock.advance(66);
            computeFlightData();
            const ArincTransmitBlock block = arinc->copyTransmitBlock();
            EXPECT_TRUE(std::isfinite(block.label122Command)) << law;
            EXPECT_TRUE(std::isfinite(gFlightDirectorPitch.load())) << law;
            EXPECT_TRUE(std::isfinite(gFlightDirectorRoll.load())) << law;
            EXPECT_TRUE(std::isfinite(block.rollSteering)) << law;
            EXPECT_EQ(gPitchSteeringValid.load(), 1) << law;
        }
    }
    gArinc.store(nullptr);
}

}  // namespace
