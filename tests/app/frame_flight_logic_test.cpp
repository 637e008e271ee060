// The per-frame flight logic: in-flight detection with its hold and the demo window, the
// automatic navigation source from the discretes and from ARINC, the autopilot function limits,
// the track-up hysteresis, the g-meter reset, the waypoint hold; and that the synthetic approach
// and the glideslope capture do nothing while their inputs do not exist.
#include "app/frame_flags.h"
#include "app/frame_flight_logic.h"
#include "app/frame_flight_values.h"
#include "app/menus/main_menu.h"
#include "app/paint_frame.h"
#include "dulink/demo_mode.h"
#include "dulink/demo_playback_state.h"
#include "io/analog_nav_inputs.h"
#include "io/arinc_nav_mode.h"
#include "pfd/approach_inputs.h"
#include "pfd/autopilot_state.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_state_values.h"
#include "plan/flight_plan.h"
#include "plan/plan_state_values.h"
#include "plan/waypoint_hold.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/analog_input_settings.h"
#include "settings/autopilot_function_settings.h"
#include "settings/nav_source_settings.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void setAirspeed(bool valid, float airspeed)
{
    AhrsData data;
    data.airspeedValid = valid;
    data.airspeed = airspeed;
    gAhrsData.publish(data);
}

void setGroundSpeed(float knots)
{
    std::lock_guard lock(gGpsNavMutex);
    gGpsNav.groundSpeed = knots;
}

class FlightLogic : public ::testing::Test {
protected:
    host::ManualClock clock{100000};

    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        gInFlight.store(0);
        gFlightStartTick.store(0);
        gInFlightHoldTick.store(0);
        gDemoEndTick.store(0);
        gDemoMode.store(0);
        gAhrsCurrent.store(0);
        gPositionValid.store(0);
        gHeadingValid.store(0);
        gAnalogDataValid.store(0);
        gDestinationValid.store(0);
        setAirspeed(false, 0.0f);
        setGroundSpeed(0.0f);
        gGroundSpeed.store(0.0f);
        gNavModeSource.store(0);
        gNavSource.store(0);
        gAutoNavChoiceAnalog.store(-1);
        gAutoNavChoiceArinc.store(-1);
        gAnalogVorIlsInputs.store(0);
        gAnalogExt2NavMode.store(0);
        gAnalogVorIlsDevAssigned.store(0);
        gAnalogVorIlsDev2Assigned.store(0);
        gAnalogNavDiscretes.store(0);
        gArincGpsInput.store(0);
        gArincVorIlsInputs.store(0);
        gArincNavMode.store(0);
        gArincNavModeTick.store(0);
        gExternalNavSelection.store(1);
        gApproachCaptured.store(0);
        gLateralAutopilotFunctions.store(1);
        gVerticalAutopilotFunctions.store(1);
        gTrackUpActive.store(0);
        gPfdUpReference.store(0);
        gGMeterResetState.store(1);
        gWaypointHoldState.store(0);
        gGpsSequenceMode.store(0);
        gInternalPlanActive.store(0);
        gApproachMode.store(0);
        gLateralApMode.store(0);
        gGlideslopeCaptureState.store(0);
        gSyntheticGlideslopeState.store(0);
    }
};

// One step of a flight: what the sensors say, how long after the previous step, and the expected
// in-flight flag afterwards.
struct Step {
    std::uint32_t afterMs;
    bool ahrs;
    float airspeed;  // AHRS airspeed (valid) when ahrs, else the GPS ground speed
    int inFlight;
};

struct Flight {
    const char* name;
    std::vector<Step> steps;
};
// A case prints as its name (failure messages, --gtest_list_tests), not as its bytes.
void PrintTo(const Flight& c, std::ostream* os) { *os << c.name; }

class InFlightTable : public FlightLogic, public ::testing::WithParamInterface<Flight> {};

TEST_P(InFlightTable, Detects)
{
    for (const Step& s : GetParam().steps) {
        clock.advance(s.afterMs);
        gAhrsCurrent.store(s.ahrs ? 1 : 0);
        gPositionValid.store(s.ahrs ? 0 : 1);
        if (s.ahrs) {
            setAirspeed(true, s.airspeed);
        } else {
            setGroundSpeed(s.airspeed);
        }
        updateFlightLogic();
        EXPECT_EQ(gInFlight.load(), s.inFlight) << "at +" << s.afterMs << " airspeed " << s.airspeed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flights, InFlightTable,
    ::testing::Values(
        Flight{"airspeed50IsNotMoving", {{100, true, 50.0f, 0}, {100, true, 50.1f, 1}}},
        Flight{"groundSpeed25IsNotMoving", {{100, false, 25.0f, 0}, {100, false, 25.1f, 1}}},
        Flight{"holdsFor20s", {{100, true, 80.0f, 1}, {100, true, 0.0f, 1}, {19899, true, 0.0f, 1}, {1, true, 0.0f, 0}}},
        Flight{"shortStopDuringTaxi", {{100, false, 30.0f, 1}, {10000, false, 5.0f, 1}, {5000, false, 30.0f, 1},
                                       {19999, false, 0.0f, 1}, {1, false, 0.0f, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlightLogic, NoDataChangesNothing)
{
    gInFlight.store(1);
    clock.advance(60000);
    updateFlightLogic();
    EXPECT_EQ(gInFlight.load(), 1);
}

TEST_F(FlightLogic, FlightTimeRunsWhileInFlight)
{
    gAhrsCurrent.store(1);
    setAirspeed(true, 100.0f);
    updateFlightLogic();
    const host::Tick start = gFlightStartTick.load();
    EXPECT_NE(start, 0u);
    clock.advance(3000);
    updateFlightLogic();
    EXPECT_EQ(gFlightTime.load(), 3000u);
    EXPECT_EQ(gFlightStartTick.load(), start);
}

TEST_F(FlightLogic, DemoEndForcesGroundFor15s)
{
    gAhrsCurrent.store(1);
    setAirspeed(true, 100.0f);
    updateFlightLogic();
    ASSERT_EQ(gInFlight.load(), 1);
    gDemoEndTick.store(clock.now());
    clock.advance(14999);
    updateFlightLogic();
    EXPECT_EQ(gInFlight.load(), 0);
    clock.advance(1);
    updateFlightLogic();
    EXPECT_EQ(gInFlight.load(), 1);
}

// The automatic source from the discretes: "NAV Mode Source" External, analog data valid.
struct AnalogCase {
    const char* name;
    int source, navigator, vorIlsInputs, ext2, discretes;
    bool dev1, dev2;
    int expected;
};
// A case prints as its name (failure messages, --gtest_list_tests), not as its bytes.
void PrintTo(const AnalogCase& c, std::ostream* os) { *os << c.name; }

class AnalogSourceTable : public FlightLogic, public ::testing::WithParamInterface<AnalogCase> {};

TEST_P(AnalogSourceTable, Selects)
{
    const AnalogCase& c = GetParam();
    gNavModeSource.store(1);
    gAnalogDataValid.store(1);
    gNavSource.store(c.source);
    gExternalNavSelection.store(c.navigator);
    gAnalogVorIlsInputs.store(c.vorIlsInputs);
    gAnalogExt2NavMode.store(c.ext2);
    gAnalogNavDiscretes.store(c.discretes);
    gAnalogVorIlsDevAssigned.store(c.dev1);
    gAnalogVorIlsDev2Assigned.store(c.dev2);
    updateFlightLogic();
    EXPECT_EQ(gNavSource.load(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalogSourceTable,
    ::testing::Values(
        AnalogCase{"nav1ToGps1", 2, 1, 0, 0, kDiscreteGpsActive, true, false, 0},
        AnalogCase{"gps1ToNav1", 0, 1, 0, 0, kDiscreteVorIlsActive, true, false, 2},
        AnalogCase{"gps1ToNav2", 0, 1, 2, 0, kDiscreteVorIlsActive | kDiscreteGpsActive, true, false, 3},
        AnalogCase{"notAssignedStays", 0, 1, 0, 0, kDiscreteVorIlsActive, false, false, 0},
        AnalogCase{"gps2NeedsExt2", 4, 2, 0, 0, kDiscreteVorIlsActive2, false, true, 4},
        AnalogCase{"ext2Gps2ToNav2", 4, 2, 0, 2, kDiscreteVorIlsActive2, false, true, 3},
        AnalogCase{"ext2Nav1ToGps2", 2, 2, 0, 1, kDiscreteGpsActive2, false, true, 4},
        AnalogCase{"nav2NotOnAnalogSide", 3, 1, 1, 0, kDiscreteGpsActive, true, false, 3},
        AnalogCase{"noDiscreteStays", 2, 1, 0, 0, 0, true, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlightLogic, CapturedApproachKeepsItsSource)
{
    gNavModeSource.store(1);
    gAnalogDataValid.store(1);
    gAnalogVorIlsDevAssigned.store(1);
    gNavSource.store(2);
    gApproachCaptured.store(1);
    gApproachNavSource.store(2);
    gAutoNavChoiceAnalog.store(0);  // the previous choice was GPS1, not the approach's NAV1
    gAnalogNavDiscretes.store(kDiscreteGpsActive);
    updateFlightLogic();
    EXPECT_EQ(gNavSource.load(), 2);
    // The approach runs on the previous choice: the switch goes ahead.
    gAutoNavChoiceAnalog.store(2);
    updateFlightLogic();
    EXPECT_EQ(gNavSource.load(), 0);
    gApproachNavSource.store(0);
}

struct ArincCase {
    const char* name;
    int source, navigator, gpsInput, vorIlsInputs, mode;
    std::uint32_t ageMs;
    int expected;
};
// A case prints as its name (failure messages, --gtest_list_tests), not as its bytes.
void PrintTo(const ArincCase& c, std::ostream* os) { *os << c.name; }

class ArincSourceTable : public FlightLogic, public ::testing::WithParamInterface<ArincCase> {};

TEST_P(ArincSourceTable, Selects)
{
    const ArincCase& c = GetParam();
    gNavModeSource.store(1);
    gNavSource.store(c.source);
    gExternalNavSelection.store(c.navigator);
    gArincGpsInput.store(c.gpsInput);
    gArincVorIlsInputs.store(c.vorIlsInputs);
    gArincNavMode.store(c.mode);
    gArincNavModeTick.store(clock.now());
    clock.advance(c.ageMs);
    updateFlightLogic();
    EXPECT_EQ(gNavSource.load(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArincSourceTable,
    ::testing::Values(ArincCase{"gps1ToNav1", 0, 1, 1, 0, 2, 100, 2},
                      ArincCase{"gps1ToNav2", 0, 1, 1, 2, 2, 100, 3},
                      ArincCase{"nav1ToGps1", 2, 1, 1, 1, 1, 100, 0},
                      ArincCase{"staleIgnored", 0, 1, 1, 0, 2, 2000, 0},
                      ArincCase{"freshAt1999", 0, 1, 1, 0, 2, 1999, 2},
                      ArincCase{"gps2OnExt2", 4, 2, 2, 0, 2, 100, 2},
                      ArincCase{"navigatorMismatchStays", 0, 2, 1, 0, 2, 100, 0},
                      ArincCase{"inputOff", 0, 1, 0, 0, 2, 100, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlightLogic, AutopilotFunctionsOffClearTheModes)
{
    gLateralAutopilotFunctions.store(0);
    gLateralApMode.store(1);
    gAutopilotModeB.store(1);
    gApproachMode.store(2);
    gAltitudePresets[1].store(5000);
    updateFlightLogic();
    EXPECT_EQ(gLateralApMode.load(), 0);
    EXPECT_EQ(gAutopilotModeB.load(), 0);
    EXPECT_EQ(gApproachMode.load(), 0);
    EXPECT_EQ(gVerticalRateSelection.load(), 1);
    EXPECT_EQ(gVerticalRateCompanion.load(), 8);
    EXPECT_EQ(gAltitudePresets[1].load(), kAltitudePresetUnset);
    // Lateral on, vertical off: LOC-REV stays, ILS goes.
    gLateralAutopilotFunctions.store(1);
    gVerticalAutopilotFunctions.store(0);
    gApproachMode.store(3);
    updateFlightLogic();
    EXPECT_EQ(gApproachMode.load(), 3);
    gApproachMode.store(2);
    updateFlightLogic();
    EXPECT_EQ(gApproachMode.load(), 0);
}

TEST_F(FlightLogic, TrackUpHysteresis)
{
    gPfdUpReference.store(1);
    gPositionValid.store(1);
    const std::vector<std::pair<float, int>> steps = {{5.0f, 0}, {5.1f, 1}, {3.0f, 1}, {4.0f, 1}, {2.9f, 0}, {4.9f, 0}};
    for (auto [speed, expected] : steps) {
        gGroundSpeed.store(speed);
        updateFlightLogic();
        EXPECT_EQ(gTrackUpActive.load(), expected) << speed;
    }
    // With the heading reference and a valid heading the track is not up.
    gGroundSpeed.store(10.0f);
    updateFlightLogic();
    ASSERT_EQ(gTrackUpActive.load(), 1);
    gPfdUpReference.store(0);
    gHeadingValid.store(1);
    updateFlightLogic();
    EXPECT_EQ(gTrackUpActive.load(), 0);
}

TEST_F(FlightLogic, GMeterResetsOnceFlyingAndOnRequest)
{
    gAhrsCurrent.store(1);
    setAirspeed(true, 10.0f);
    gMaxG.store(3.0f);
    gMinG.store(-1.0f);
    updateFlightLogic();
    EXPECT_EQ(gGMeterResetState.load(), 2);
    setAirspeed(true, 60.0f);
    updateFlightLogic();
    EXPECT_EQ(gGMeterResetState.load(), 0);
    EXPECT_EQ(gMaxG.load(), 1.0f);
    gMaxG.store(2.5f);
    resetGMeterKey();
    updateFlightLogic();
    EXPECT_EQ(gMaxG.load(), 1.0f);
    EXPECT_EQ(gGMeterResetState.load(), 0);
}

TEST_F(FlightLogic, GpsSequenceHoldFollowsTheInternalPlan)
{
    gPositionValid.store(1);
    gDestinationValid.store(1);
    gGpsSequenceMode.store(1);
    gInternalPlanActive.store(1);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 1);
    gGpsSequenceMode.store(0);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 2);
    gWaypointHoldState.store(0);
    gGpsSequenceMode.store(1);
    gInternalPlanActive.store(0);
    updateApproachAndNavigation();
    EXPECT_EQ(gGpsSequenceMode.load(), 0);
    EXPECT_EQ(gWaypointHoldState.load(), 0);
}

TEST_F(FlightLogic, NoSyntheticApproachOrGlideslopeWithoutTheirInputs)
{
    gPositionValid.store(1);
    gApproachExecuted.store(1);
    gApproachMode.store(2);
    for (int i = 0; i < 20; ++i) {
        clock.advance(1000);
        updateApproachAndNavigation();
    }
    EXPECT_EQ(gSapCaptured.load(), 0);
    EXPECT_EQ(gSyntheticGlideslopeState.load(), 0);
    EXPECT_EQ(gGlideslopeCaptureState.load(), 0);
    EXPECT_EQ(gSapCapturedMessageTick.load(), 0u);
    gApproachExecuted.store(0);
}

TEST_F(FlightLogic, TrackMarkerLimits)
{
    setAirspeed(true, 100.0f);
    gTrueHeading.store(0.0f);
    gTrack.store(0.7f);  // 40 degrees right
    setCurrentPage(PageId::Pfd);
    updateTrackMarker();
    EXPECT_FLOAT_EQ(gTrackMarkerAngle.load(), 0.5235988f);
    EXPECT_EQ(gTrackMarkerLimited.load(), 1);
    EXPECT_NEAR(gTrackMarkerExcess.load(), 0.7f - 0.5235988f, 1e-5);
    setCurrentPage(PageId::PfdMap);
    gTrack.store(-0.1f);
    updateTrackMarker();
    EXPECT_NEAR(gTrackMarkerAngle.load(), -0.1f, 1e-6);
    EXPECT_EQ(gTrackMarkerLimited.load(), 0);
    gTrack.store(0.0f);
}

}  // namespace
