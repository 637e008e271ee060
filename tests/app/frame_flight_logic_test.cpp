// The per-frame flight logic: in-flight detection with its hold and the demo window, takeoff and
// landing, the automatic navigation source from the discretes and from ARINC, the autopilot
// function limits, the heading fall-back to the track, the track-up hysteresis, the g-meter reset,
// the waypoint hold with its request sources and cross-track, the GPS course slots, the glideslope
// capture read through gCdi; and that the synthetic approach does nothing without its runway.
#include "support/unit_root_fixture.h"

#include "app/frame_flight_logic.h"
#include "app/menus/main_menu.h"
#include "base/clock/takeoff_time.h"
#include "base/clock/utc_clock.h"
#include "base/demo_mode.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "dulink/analog_nav_inputs.h"
#include "dulink/demo_playback_state.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "dulink/link_sensor_messages.h"
#include "dulink/received_nav_data.h"
#include "dulink/relayed_nav_data.h"
#include "io/arinc_labels.h"
#include "menus/menu_engine.h"
#include "pfd/approach_inputs.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_menu_actions.h"
#include "plan/flight_plan.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/approach_steering_terms.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "sensors/waypoint_hold.h"
#include "settings/analog_input_settings.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_state.h"
#include "settings/engine_statistics.h"
#include "settings/g_meter_values.h"
#include "settings/nav_source_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/plan_state_values.h"
#include "settings/state_saver.h"
#include "settings/units.h"
#include "support/demo_records.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Publishes a whole new AhrsData with only the airspeed and its validity set. Every other field
// keeps its default, so each call replaces the entire AHRS sample rather than patching the speed.
void setAirspeed(bool valid, float airspeed)
{
    AhrsData data;
    data.airspeedValid = valid;
    data.airspeed = airspeed;
    gAhrsData.publish(data);
}

// Writes the GPS ground speed under gGpsNavMutex, the lock that guards gGpsNav. gGroundSpeed is a
// separate atomic, which the track-up test stores directly.
void setGroundSpeed(float knots)
{
    std::lock_guard lock(gGpsNavMutex);
    gGpsNav.groundSpeed = knots;
}

// Every input and output of the flight logic at its start value.
void resetFlightWorld()
{
    // The tick stores are cleared so that a hold window or a demo window from an earlier test
    // cannot carry into the next test's in-flight detection.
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
    // -1 lies outside the source numbers the tables use (0, 2, 3, 4), so no previous automatic
    // choice matches an approach's source at the start.
    gAutoNavChoiceAnalog.store(-1);
    gAutoNavChoiceArinc.store(-1);
    gAnalogVorIlsInputs.store(0);
    gAnalogExt2NavMode.store(0);
    gAnalogVorIlsDevAssigned.store(0);
    gAnalogVorIlsDev2Assigned.store(0);
    for (std::atomic<int>& d : gAnalogNavDiscretes) d.store(0);
    gArincGpsInput.store(0);
    gArincVorIlsInputs.store(0);
    gArincData.gpsNavMode.store(0);
    gArincData.gpsNavModeTick.store(0);
    // gExternalNavSelection starts at 1 and both autopilot-function flags start on. The tables
    // that expect a mode or source to survive rely on these start values.
    gExternalNavSelection.store(1);
    gApproachCaptured.store(0);
    gLateralAutopilotFunctions.store(1);
    gVerticalAutopilotFunctions.store(1);
    gTrackUpActive.store(0);
    gPfdUpReference.store(0);
    // The g-meter reset state starts at 1. GMeterResetsOnceFlyingAndOnRequest traces it to 2 on a
    // slow frame and to 0 once flying.
    gGMeterResetState.store(1);
    gWaypointHoldState.store(0);
    gGpsSequenceMode.store(0);
    gInternalPlanActive.store(0);
    gApproachMode.store(0);
    gLateralApMode.store(0);
    gGlideslopeCaptureState.store(0);
    gSyntheticGlideslopeState.store(0);
    gGlideslopeTimerTick.store(0);
    gVerticalRateSelection.store(1);
    gVerticalRatePreApproach.store(1);
    gVerticalSuppression.store(0);
    gVerticalTargets[3].store(0);
    gGlidePathIntegral.store(0.0f);
    gVsIntegral.store(0.0f);
    gGlidePathRecapture.store(0);
    // With found false, readCdiVertical reports no record until a Glideslope test writes one
    // through cdi().
    CdiOutput& c = gCdi;
    c.source.store(0);
    c.kind.store(0);
    c.isLocalizer.store(false);
    c.verticalDeviation.store(0);
    c.verticalValid.store(false);
    c.showOnPfdScales.store(false);
    c.found.store(false);
    gArincData.label075Fresh.store(0);
    gArincData.label075Flag.store(0);
    gAnalogHoldSequence.store(0);
    gPositionSource.store(0);
    gHoldSide.store(0);
    gHoldCrossTrack.store(0.0f);
    gMagneticVariation.store(0.0f);
    gMagneticVariationDeg.store(0.0f);
    gShowGpsCdiLocGs.store(0);
    gSelectedCourse.store(0.0f);
    for (std::atomic<float>& slot : gNavSourceCourses) slot.store(0.0f);
    gTrueHeading.store(0.0f);
    gTrack.store(0.0f);
    gSapCaptured.store(0);
    gTakeoffTime.store(0);
    {
        // The destination is replaced under its own mutex with a default GpsWaypoint, so it is no
        // longer valid and has no bearing, range or desired track.
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination = GpsWaypoint{};
    }
}

class FlightLogic : public ::testing::Test {
protected:
    // The manual clock drives the ticks the flight logic reads; tests move it with advance(). It
    // starts at 100000 rather than 0 because several checks treat a tick of 0 as unset (flight
    // start, glideslope timer).
    host::ManualClock clock{100000};

    // Resetting in both SetUp and TearDown means each test starts from the same globals and leaves
    // none changed for the next.
    void SetUp() override { resetFlightWorld(); }
    void TearDown() override
    {
        resetFlightWorld();
        // Glideslope tests install soft keys with setMenu, so the menu engine is reset here too.
        resetMenuEngine();
    }
};

// One step of a flight: what the sensors say, how long after the previous step, and the expected
// in-flight flag afterwards.
struct Step {
    // Milliseconds the clock advances before this step's frame runs.
    std::uint32_t afterMs;
    // Chooses the speed source: true makes only the AHRS current, false makes only the position
    // valid.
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

// Each step feeds exactly one speed source, because gAhrsCurrent and gPositionValid are set as
// opposites. Then it runs one frame and checks the flag, so the timing is cumulative across the
// steps of a case.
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

// The threshold is strictly greater than 50 kt airspeed or 25 kt ground speed. The hold counts
// from the last moving frame: 100 + 19899 = 19999 ms after it the flag is still 1, and at 20000 ms
// it drops. In the taxi case, 5 kt at +10000 ms is still inside the hold, and 30 kt at +5000 ms
// restarts it.
INSTANTIATE_TEST_SUITE_P(
    Flights, InFlightTable,
    ::testing::Values(
        Flight{"airspeed50IsNotMoving", {{100, true, 50.0f, 0}, {100, true, 50.1f, 1}}},
        Flight{"groundSpeed25IsNotMoving", {{100, false, 25.0f, 0}, {100, false, 25.1f, 1}}},
        Flight{"holdsFor20s", {{100, true, 80.0f, 1}, {100, true, 0.0f, 1}, {19899, true, 0.0f, 1}, {1, true, 0.0f, 0}}},
        Flight{"shortStopDuringTaxi", {{100, false, 30.0f, 1}, {10000, false, 5.0f, 1}, {5000, false, 30.0f, 1},
                                       {19999, false, 0.0f, 1}, {1, false, 0.0f, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// With neither the AHRS current nor the position valid, no speed is read at all. So even 60 s,
// well past the 20 s hold, leaves the flag as it was.
TEST_F(FlightLogic, NoDataChangesNothing)
{
    gInFlight.store(1);
    clock.advance(60000);
    updateFlightLogic();
    EXPECT_EQ(gInFlight.load(), 1);
}

// Flight time is now minus the start tick. The start tick is stamped on the first in-flight frame
// and not restamped while flying, so 3000 ms later the time reads exactly 3000.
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

// The end-of-demo window holds the flag at ground despite 100 kt. At 14999 ms after gDemoEndTick
// it is still 0; at exactly 15000 ms the window is over and the speed puts it back in flight.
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

// The navigation discretes a case sets, one bit each.
constexpr int kDiscreteVorIlsActive = 1 << kNavDiscreteVorIlsActive;
// Masks built from the discrete indices, so setNavDiscretes can spread them one bit per
// gAnalogNavDiscretes entry.
constexpr int kDiscreteGpsActive = 1 << kNavDiscreteGpsActive;
constexpr int kDiscreteVorIlsActive2 = 1 << kNavDiscreteVorIlsActive2;
constexpr int kDiscreteGpsActive2 = 1 << kNavDiscreteGpsActive2;

void setNavDiscretes(int bits)
{
    // Every entry is written, including those whose bit is clear, so a discrete from a previous
    // case cannot stay set.
    for (int d = 0; d < kAnalogNavDiscreteCount; ++d) gAnalogNavDiscretes[d].store((bits >> d) & 1);
}

// The automatic source from the discretes: "NAV Mode Source" External, analog data valid.
struct AnalogCase {
    // source is the gNavSource before the frame; navigator is gExternalNavSelection; dev1 and dev2
    // mark whether the VOR/ILS deviation inputs are assigned; expected is gNavSource after one
    // frame.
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
    // NAV Mode Source is set to 1 and the analog data is marked valid, so the discretes are the
    // input being tested.
    gNavModeSource.store(1);
    gAnalogDataValid.store(1);
    gNavSource.store(c.source);
    gExternalNavSelection.store(c.navigator);
    gAnalogVorIlsInputs.store(c.vorIlsInputs);
    gAnalogExt2NavMode.store(c.ext2);
    setNavDiscretes(c.discretes);
    gAnalogVorIlsDevAssigned.store(c.dev1);
    gAnalogVorIlsDev2Assigned.store(c.dev2);
    updateFlightLogic();
    EXPECT_EQ(gNavSource.load(), c.expected);
}

// Source numbers as the names use them: 0 GPS1, 2 NAV1, 3 NAV2, 4 GPS2. When both discretes are on
// with VOR/ILS inputs 2, NAV2 wins. Without the first deviation assigned, nothing switches.
// Navigator 2 acts only with ext2 non-zero. With VOR/ILS inputs 1, a NAV2 source is left alone. No
// discrete at all keeps the current source.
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

// With a captured approach on NAV1, a GPS discrete does not move the source while the remembered
// automatic choice (GPS1) differs from the approach's source. Once that choice equals the
// approach's source, the switch to GPS1 happens on the next frame.
TEST_F(FlightLogic, CapturedApproachKeepsItsSource)
{
    gNavModeSource.store(1);
    gAnalogDataValid.store(1);
    gAnalogVorIlsDevAssigned.store(1);
    gNavSource.store(2);
    gApproachCaptured.store(1);
    gApproachNavSource.store(2);
    gAutoNavChoiceAnalog.store(0);  // the previous choice was GPS1, not the approach's NAV1
    setNavDiscretes(kDiscreteGpsActive);
    updateFlightLogic();
    EXPECT_EQ(gNavSource.load(), 2);
    // The approach runs on the previous choice: the switch goes ahead.
    gAutoNavChoiceAnalog.store(2);
    updateFlightLogic();
    EXPECT_EQ(gNavSource.load(), 0);
    // resetFlightWorld does not clear gApproachNavSource, so this test puts it back itself.
    gApproachNavSource.store(0);
}

struct ArincCase {
    const char* name;
    // gpsInput is gArincGpsInput and mode is the ARINC GPS nav mode. From the cases, mode 2
    // selects a NAV source and mode 1 a GPS source.
    int source, navigator, gpsInput, vorIlsInputs, mode;
    // Age of the ARINC mode: its tick is stamped at the current time and then the clock advances
    // by this amount.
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
    gArincData.gpsNavMode.store(c.mode);
    gArincData.gpsNavModeTick.store(clock.now());
    clock.advance(c.ageMs);
    updateFlightLogic();
    EXPECT_EQ(gNavSource.load(), c.expected);
}

// The ARINC mode counts only while younger than 2000 ms: 1999 ms switches and 2000 ms is ignored.
// The GPS input must match the navigator: 1 with navigator 1, 2 with navigator 2. An input of 0
// disables the switch, and VOR/ILS inputs 2 send a NAV choice to NAV2.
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

// Lateral functions off clears the lateral mode, mode B and the approach mode, puts the vertical
// rate selection at 1 with companion 8, and marks altitude preset 1 unset. gAutopilotModeB and the
// preset are not in resetFlightWorld, so they are seeded here.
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
    // Hysteresis on ground speed: on only above 5.0 (5.0 stays off, 5.1 turns on), off only below
    // 3.0 (3.0 and 4.0 stay on, 2.9 turns off). 4.9 then stays off because it is not above 5.0.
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
    // Up reference 0 with a valid heading turns track-up off even at 10 kt, which is above the
    // turn-on speed.
    gPfdUpReference.store(0);
    gHeadingValid.store(1);
    updateFlightLogic();
    EXPECT_EQ(gTrackUpActive.load(), 0);
}

TEST_F(FlightLogic, GMeterResetsOnceFlyingAndOnRequest)
{
    // At 10 kt the aircraft is not in flight, and the reset state moves from 1 to 2 without
    // touching the extremes. At 60 kt the first in-flight frame resets gMaxG to 1.0 and the state
    // to 0. A later resetGMeter request resets again on the next frame.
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
    resetGMeter();
    updateFlightLogic();
    EXPECT_EQ(gMaxG.load(), 1.0f);
    EXPECT_EQ(gGMeterResetState.load(), 0);
}

TEST_F(FlightLogic, GpsSequenceHoldFollowsTheInternalPlan)
{
    // Only updateApproachAndNavigation runs here, so the in-flight logic plays no part. Sequence
    // mode with the internal plan gives hold state 1, and dropping sequence mode gives 2. Without
    // the internal plan, the frame clears sequence mode itself and no hold starts.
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

// No advised runway (the advisory is not built): no synthetic approach; no CDI record: no
// glideslope.
TEST_F(FlightLogic, NoSyntheticApproachWithoutARunwayNorGlideslopeWithoutARecord)
{
    gPositionValid.store(1);
    gApproachExecuted.store(1);
    gApproachMode.store(2);
    // Twenty frames 1 s apart give any timer in the approach logic 20 s to act. gApproachExecuted
    // is not in resetFlightWorld, so it is cleared after the checks.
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
    // Heading 0 with track 0.7 rad on the PFD page: the marker is limited to 0.5235988 rad (30
    // degrees). The excess is the rest, 0.7 - 0.5236 = 0.1764 rad. On PfdMap a small -0.1 rad
    // offset passes unlimited.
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

// The heading reference falls back to the GPS track only without a heading and with a position.
TEST_F(FlightLogic, HeadingFallsBackToTheTrack)
{
    // Each case restarts from heading 1.0 and track 2.0. The heading becomes the track only when
    // the heading is invalid and the position valid; otherwise it stays 1.0.
    const struct {
        int heading, position;
        float expected;
    } cases[] = {{0, 1, 2.0f}, {1, 1, 1.0f}, {0, 0, 1.0f}};
    for (const auto& c : cases) {
        gTrueHeading.store(1.0f);
        gTrack.store(2.0f);
        gHeadingValid.store(c.heading);
        gPositionValid.store(c.position);
        updateFlightLogic();
        EXPECT_EQ(gTrueHeading.load(), c.expected) << c.heading << " " << c.position;
    }
}

// Takeoff: the time of takeoff from the UTC clock (0 while it is not trusted); the flight's air
// and ground sums start again, and so do the engine page's averages and the fuel used.
TEST_F(FlightLogic, TakeoffStampsTheTimeAndClearsTheFlightSums)
{
    // The offered GPS time in seconds; a trusted takeoff stamps exactly this value.
    constexpr std::uint32_t k2020 = 1577836800;
    const host::SystemTime system = host::systemTime();
    host::SystemTime old;
    old.year = 2001;
    // Each pass first sets the system year to 2001 and resyncs, so the UTC clock starts untrusted.
    // Only the trusted pass then offers a GPS time.
    for (const bool trusted : {true, false}) {
        // A system time from before 2008 is not trusted; an offered GPS time is (and sets it).
        ASSERT_TRUE(host::setSystemTime(old));
        gUtcClock.syncFromSystem();
        if (trusted) gUtcClock.offerSeconds(0, k2020);
        gInFlight.store(0);
        // The takeoff time and every sum are preloaded with non-zero values so that the zeroing at
        // takeoff is visible.
        gTakeoffTime.store(7);
        gTripSums.airDistance.store(5000);
        gTripSums.tasAverage.store(95.0f);
        gTripSums.groundDistance.store(4000);
        gTripSums.gsAverage.store(101.0f);
        gTripSums.gsSum = 303.0f;
        gTripSums.gsCount = 3;
        gEngineStatistics.fuelUsed.store(12.5f);
        gEngineStatistics.fuelFlowAverageRestart.store(0);
        gEngineStatistics.speedPerFuelAverageRestart.store(0);
        {
            // These three trip fields are written under tripMutex and are read back under it
            // below.
            std::lock_guard lock(*tripMutex());
            gTripSums.airDistanceTick = 123;
            gTripSums.tasSum = 300.0f;
            gTripSums.tasCount = 3;
        }
        gAhrsCurrent.store(1);
        setAirspeed(true, 90.0f);
        updateFlightLogic();
        ASSERT_EQ(gInFlight.load(), 1);
        // Untrusted time gives 0, not the preloaded 7, so the takeoff always overwrites the stamp.
        EXPECT_EQ(gTakeoffTime.load(), trusted ? k2020 : 0u) << trusted;
        EXPECT_EQ(gTripSums.airDistance.load(), 0u);
        EXPECT_EQ(gTripSums.tasAverage.load(), 0.0f);
        EXPECT_EQ(gTripSums.groundDistance.load(), 0u);
        EXPECT_EQ(gTripSums.gsAverage.load(), 0.0f);
        EXPECT_EQ(gTripSums.gsSum, 0.0f);
        EXPECT_EQ(gTripSums.gsCount, 0u);
        EXPECT_EQ(gEngineStatistics.fuelUsed.load(), 0.0f);
        // Takeoff sets both restart flags from 0 to 1 for the engine page's averages.
        EXPECT_EQ(gEngineStatistics.fuelFlowAverageRestart.load(), 1);
        EXPECT_EQ(gEngineStatistics.speedPerFuelAverageRestart.load(), 1);
        std::lock_guard lock(*tripMutex());
        EXPECT_EQ(gTripSums.airDistanceTick, 0u);
        EXPECT_EQ(gTripSums.tasSum, 0.0f);
        EXPECT_EQ(gTripSums.tasCount, 0u);
    }
    gTripSums.groundDistance.store(0);
    // The real system time is restored and the UTC clock resynced, so later tests do not see 2001
    // or the offered time.
    ASSERT_TRUE(host::setSystemTime(system));
    gUtcClock.syncFromSystem();
}

// Landing asks the state saver for a full write: the next save writes even with no value changed.
class Landing : public UnitRootFixture {
protected:
    // The same manual clock as FlightLogic; the landing needs the 20 s hold to run out.
    host::ManualClock clock{100000};
    std::unique_ptr<StateSaver> saver;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        resetFlightWorld();
        // The saver writes a primary and a backup file inside the unit root. gStateSaver is the
        // global the flight logic reaches it through, so it is detached before the saver is
        // destroyed in TearDown.
        saver = std::make_unique<StateSaver>(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
        gStateSaver = saver.get();
    }
    void TearDown() override
    {
        gStateSaver = nullptr;
        saver.reset();
        resetFlightWorld();
        UnitRootFixture::TearDown();
    }
    // The update counter of the newer of the two files.
    unsigned lastUpdate() const
    {
        // Reads both files through the fixture, finds "UPDATE=" and parses the digits after its 7
        // characters. It keeps the larger counter, so the result does not depend on which file the
        // last save went to. If neither file has the key, the result is 0.
        unsigned newest = 0;
        for (const char* name : {"State.dat", "State.bak"}) {
            const std::string text = get(name);
            const auto at = text.find("UPDATE=");
            if (at != std::string::npos) newest = std::max(newest, static_cast<unsigned>(std::stoul(text.substr(at + 7))));
        }
        return newest;
    }
};

// A change of the lateral autopilot mode made by the flight logic goes into a running recording
// through the state saver's binding of key 25.
using RecordedFlightLogic = Landing;

TEST_F(RecordedFlightLogic, HeadingModeFromTheAnalogInputReachesTheRecording)
{
    // Recording starts and the chunks written so far are freed. The only state records left are
    // those the frame adds.
    DemoRecorder recorder;
    gDemoRecorder = &recorder;
    recorder.startRecording();
    recorder.freeChunks();  // only what the flight logic records
    // An assigned, unhandled analog heading-mode select with valid analog data makes the frame set
    // the lateral mode to 1. Exactly one "25=1" state record must result, not one per write.
    gAnalogHdgModeAssigned.store(1);
    gAnalogHdgModeHandled.store(0);
    gAnalogDataValid.store(1);
    gAnalogHdgModeSelect.store(1);
    updateFlightLogic();
    EXPECT_EQ(gLateralApMode.load(), 1);
    const std::vector<std::string> states = demoTextRecords(recorder, kDemoState);
    EXPECT_EQ(std::count(states.begin(), states.end(), "25=1"), 1) << ::testing::PrintToString(states);
    recorder.stopRecording();
    gDemoRecorder = nullptr;
    // The recorder pointer and the analog heading inputs are not in resetFlightWorld, so they are
    // undone here.
    gAnalogHdgModeAssigned.store(0);
    gAnalogHdgModeSelect.store(0);
}

TEST_F(Landing, AsksForAFullStateWrite)
{
    // Takeoff first; the marked save then writes and gives the reference counter, which must be
    // non-zero.
    gAhrsCurrent.store(1);
    setAirspeed(true, 90.0f);
    updateFlightLogic();
    ASSERT_EQ(gInFlight.load(), 1);
    saver->markDirty();
    saver->save(0, 0);
    const unsigned first = lastUpdate();
    ASSERT_NE(first, 0u);

    // Still flying: a save of changed values only writes nothing.
    setAirspeed(true, 0.0f);
    // 100 ms at 0 kt is inside the 20 s hold, so no landing occurs and the changed-only save
    // leaves the counter unchanged.
    clock.advance(100);
    updateFlightLogic();
    saver->markDirty();
    saver->save(0, 1);
    EXPECT_EQ(lastUpdate(), first);

    // 20 s without moving: the landing.
    clock.advance(20000);
    updateFlightLogic();
    ASSERT_EQ(gInFlight.load(), 0);
    EXPECT_TRUE(saver->writeWanted());
    EXPECT_TRUE(saver->isDirty());
    saver->save(0, 1);
    EXPECT_EQ(lastUpdate(), first + 1) << "the full write goes ahead with nothing changed";
}

// The glideslope capture, read through gCdi as updateNavigationAndSteering leaves it.
class Glideslope : public FlightLogic {
protected:
    // The soft keys holding the VERT A/P choice, set to a choice no getter gives (7).
    MenuItem keys[2] = {{kMenuDeferredChoice, L"VERT A/P", &getVerticalChoice}, {kMenuEnd}};

    // setMenu installs the VERT A/P key. Its cached choice is then forced to 7 so that any
    // re-evaluation of the key shows up as a change.
    void SetUp() override
    {
        FlightLogic::SetUp();
        setMenu(keys, nullptr);
        keys[0].cachedChoice = 7;
    }
    // Reports whether the key was re-evaluated since the last call, then re-arms the sentinel, so
    // each check covers only the frames since the previous one.
    bool refreshed()
    {
        const bool r = keys[0].cachedChoice != 7;
        keys[0].cachedChoice = 7;
        return r;
    }
    // The chosen record: a NAV1 localizer (ILS) or a GPS1 record, or none.
    static void ils(int deviation, bool valid = true, bool shown = true) { cdi(kNavNav1, kNavKindLocalizer, deviation, valid, shown); }
    static void gps(int deviation, bool valid = true, bool shown = true) { cdi(kNavGps1, kNavKindGps, deviation, valid, shown); }
    // isLocalizer is derived from kind, so a record can never claim to be a localizer with another
    // kind.
    static void cdi(int source, int kind, int deviation, bool valid, bool shown)
    {
        gCdi.found.store(true);
        gCdi.source.store(source);
        gCdi.kind.store(kind);
        gCdi.isLocalizer.store(kind == kNavKindLocalizer);
        gCdi.verticalDeviation.store(deviation);
        gCdi.verticalValid.store(valid);
        gCdi.showOnPfdScales.store(shown);
    }
    // Clears found and the vertical fields but leaves source and kind as they were. This is why
    // the "none" case still reads kind GPS after gps(5).
    static void none()
    {
        gCdi.found.store(false);
        gCdi.isLocalizer.store(false);
        gCdi.verticalDeviation.store(0);
        gCdi.verticalValid.store(false);
        gCdi.showOnPfdScales.store(false);
    }
    // Runs only the approach-and-navigation step, so gCdi stays exactly as the test wrote it.
    void frame(std::uint32_t advanceMs)
    {
        clock.advance(advanceMs);
        updateApproachAndNavigation();
    }
};

TEST_F(Glideslope, CdiOutputMapping)
{
    const struct {
        const char* name;
        void (*set)();
        bool radio, guidance;
        int kind;
    } cases[] = {
        {"ils", [] { ils(10); }, true, true, kNavKindLocalizer},
        {"ilsFlagged", [] { ils(10, false); }, true, true, kNavKindLocalizer},
        {"vor", [] { cdi(kNavNav2, kNavKindVor, 0, false, true); }, true, false, kNavKindVor},
        {"gpsVertical", [] { gps(-20); }, false, true, kNavKindGps},
        {"gpsLateralOnly", [] { gps(0, false); }, false, false, kNavKindGps},
        {"none", [] { gps(5); none(); }, false, false, kNavKindGps},
    };
    // radio holds for localizer and VOR records. guidance holds for a localizer (flagged or not)
    // and for a GPS record with valid vertical data. The deviation, valid and shown fields pass
    // through unchanged.
    for (const auto& c : cases) {
        c.set();
        const CdiVertical v = readCdiVertical();
        EXPECT_EQ(v.found, std::string(c.name) != "none") << c.name;
        EXPECT_EQ(v.radio, c.radio) << c.name;
        EXPECT_EQ(v.guidance, c.guidance) << c.name;
        EXPECT_EQ(v.kind, c.kind) << c.name;
        EXPECT_EQ(v.deviation, gCdi.verticalDeviation.load()) << c.name;
        EXPECT_EQ(v.valid, gCdi.verticalValid.load()) << c.name;
        EXPECT_EQ(v.shown, gCdi.showOnPfdScales.load()) << c.name;
    }
}

TEST_F(Glideslope, GpsVerticalGuidanceCapturesAfter1000Ms)
{
    // GPSV with the approach captured and a valid GPS vertical record. The timer starts on the
    // first frame, so it must be non-zero after 100 ms.
    gApproachMode.store(kApproachGpsv);
    gApproachCaptured.store(1);
    gGlidePathIntegral.store(5.0f);
    gps(-20);
    frame(100);
    EXPECT_NE(gGlideslopeTimerTick.load(), 0u);
    // 999 ms after the timer started there is no capture and no key refresh. At 1000 ms the
    // capture happens, the glide-path integral preloaded at 5.0 is zeroed, and the key is
    // refreshed.
    frame(999);
    EXPECT_EQ(gGlideslopeCaptureState.load(), 0) << "999 ms";
    EXPECT_FALSE(refreshed());
    frame(1);
    EXPECT_EQ(gGlideslopeCaptureState.load(), 1) << "1000 ms";
    EXPECT_EQ(gGlidePathIntegral.load(), 0.0f);
    EXPECT_TRUE(refreshed());
}

TEST_F(Glideslope, IlsNeeds10000MsAtOrBelowThePathWithTheApproachCaptured)
{
    gApproachMode.store(kApproachIls);
    gApproachCaptured.store(1);
    // The ILS timer starts on the first frame; 9999 ms later it has not reached its 10000 ms hold.
    ils(0);
    frame(100);
    frame(9999);
    EXPECT_EQ(gGlideslopeCaptureState.load(), 0) << "9999 ms";
    // Past the hold time: still above the path, or the approach not captured.
    ils(1);
    frame(1);
    EXPECT_EQ(gGlideslopeCaptureState.load(), 0) << "above the path";
    ils(-5);
    gApproachCaptured.store(0);
    frame(100);
    EXPECT_EQ(gGlideslopeCaptureState.load(), 0) << "approach not captured";
    gApproachCaptured.store(1);
    frame(100);
    EXPECT_EQ(gGlideslopeCaptureState.load(), 1);
    EXPECT_TRUE(refreshed());
}

TEST_F(Glideslope, TimerRunsOnlyWhileShownValidAndWithinFullScale)
{
    gApproachMode.store(kApproachIls);
    gApproachCaptured.store(1);
    const struct {
        const char* name;
        void (*set)();
    } stops[] = {
        {"not shown", [] { ils(0, true, false); }},
        {"not valid", [] { ils(0, false, true); }},
        {"full scale", [] { ils(-200); }},
    };
    // Each stop comes after 9000 ms of timing and zeroes the timer. The restart counts from the
    // frame it resumes on, so 1000 ms later the capture is still off.
    for (const auto& stop : stops) {
        ils(0);
        frame(100);
        ASSERT_NE(gGlideslopeTimerTick.load(), 0u) << stop.name;
        frame(9000);
        stop.set();
        frame(100);
        EXPECT_EQ(gGlideslopeTimerTick.load(), 0u) << stop.name;
        ils(0);
        frame(1000);  // 10100 ms since the first start, but the timer began again
        EXPECT_EQ(gGlideslopeCaptureState.load(), 0) << stop.name;
    }
}

TEST_F(Glideslope, GlideslopeModeCapturesAtOnce)
{
    // Vertical mode 5 (glideslope) with a radio record: no approach mode, no wait.
    gVerticalRateSelection.store(5);
    // Vertical mode 5 with a radio record captures on its first frame with no timer, even at
    // deviation 50. A GPS record with invalid vertical data gives neither a radio record nor
    // guidance, so nothing is captured.
    ils(50);
    frame(100);
    EXPECT_EQ(gGlideslopeCaptureState.load(), 1);
    // Without a radio record or GPS vertical guidance it does not run.
    resetFlightWorld();
    gVerticalRateSelection.store(5);
    cdi(kNavGps1, kNavKindGps, 50, false, true);
    frame(100);
    EXPECT_EQ(gGlideslopeCaptureState.load(), 0);
}

TEST_F(Glideslope, RecaptureAfterTheGlideslopeFlag)
{
    gApproachMode.store(kApproachIls);
    gVerticalRateSelection.store(5);
    ils(0);
    frame(100);
    ASSERT_EQ(gGlideslopeCaptureState.load(), 1);
    // The glideslope flagged: hold the present vertical speed.
    AhrsData data;
    data.verticalSpeed = -650;
    gAhrsData.publish(data);
    gVsIntegral.store(3.0f);
    // A flagged glideslope moves capture 1 to state 2. It copies the present vertical speed into
    // vertical target 3 and zeroes the VS integral. State 2 persists while the flag stays.
    ils(0, false);
    frame(100);
    EXPECT_EQ(gGlideslopeCaptureState.load(), 2);
    EXPECT_EQ(gVerticalTargets[3].load(), -650);
    EXPECT_EQ(gVsIntegral.load(), 0.0f);
    frame(100);
    EXPECT_EQ(gGlideslopeCaptureState.load(), 2);
    // Back: captured again, and the steering re-captures.
    ils(0);
    frame(100);
    EXPECT_EQ(gGlideslopeCaptureState.load(), 1);
    EXPECT_EQ(gGlidePathRecapture.load(), 1);
}

TEST_F(Glideslope, LosingTheGuidanceEndsTheCaptureWithoutARefresh)
{
    const struct {
        const char* name;
        void (*capture)();
        void (*lose)();
    } cases[] = {
        {"no record", [] { ils(0); }, [] { none(); }},
        {"a VOR record", [] { ils(0); }, [] { cdi(kNavNav1, kNavKindVor, 0, false, true); }},
        {"GPS vertical flagged", [] { gps(0); }, [] { gps(0, false); }},
    };
    // Each case captures through the ILS timer (100 + 10000 ms) and then loses the guidance. The
    // state and the timer drop to 0, but the VERT A/P key is not refreshed, unlike the releases in
    // the next-but-one test.
    for (const auto& c : cases) {
        resetFlightWorld();
        gApproachMode.store(kApproachIls);
        gApproachCaptured.store(1);
        c.capture();
        frame(100);
        frame(10000);
        ASSERT_EQ(gGlideslopeCaptureState.load(), 1) << c.name;
        refreshed();
        c.lose();
        frame(100);
        EXPECT_EQ(gGlideslopeCaptureState.load(), 0) << c.name;
        EXPECT_EQ(gGlideslopeTimerTick.load(), 0u) << c.name;
        EXPECT_FALSE(refreshed()) << c.name;
    }
}

TEST_F(Glideslope, GlideslopeModeWithoutASourceReturnsToThePreApproachMode)
{
    // The pre-approach mode is 3. Suppression stops every capture, so any key refresh here can
    // only come from the mode returning.
    gVerticalRatePreApproach.store(3);
    gVerticalSuppression.store(1);  // no capture runs: only the return of the mode refreshes
    const struct {
        const char* name;
        void (*set)();
        int expected;
    } cases[] = {
        {"no record", [] { none(); }, 3},
        {"GPS vertical guidance", [] { none(); gps(0); }, 5},
        {"any record", [] { cdi(kNavNav1, kNavKindVor, 0, false, false); }, 5},
    };
    // Mode 5 with no record returns to 3 and refreshes the key. GPS vertical guidance, or any
    // found record (even a hidden VOR), keeps mode 5 with no refresh.
    for (const auto& c : cases) {
        gVerticalRateSelection.store(5);
        refreshed();
        c.set();
        frame(100);
        EXPECT_EQ(gVerticalRateSelection.load(), c.expected) << c.name;
        EXPECT_EQ(refreshed(), c.expected == 3) << c.name;
    }
}

TEST_F(Glideslope, SuppressedOrWithoutAutopilotFunctionsReleases)
{
    const struct {
        const char* name;
        void (*set)();
    } cases[] = {
        {"vertical suppression", [] { gVerticalSuppression.store(1); }},
        {"lateral functions off", [] { gLateralAutopilotFunctions.store(0); }},
        {"vertical functions off", [] { gVerticalAutopilotFunctions.store(0); }},
        {"no approach and no glideslope mode", [] { gApproachMode.store(kApproachOff); }},
    };
    // Each case captures through GPSV in 1100 ms and then applies one condition. The capture ends,
    // the timer clears and the VERT A/P key is refreshed.
    for (const auto& c : cases) {
        resetFlightWorld();
        gApproachMode.store(kApproachGpsv);
        gApproachCaptured.store(1);
        gps(0);
        frame(100);
        frame(1000);
        ASSERT_EQ(gGlideslopeCaptureState.load(), 1) << c.name;
        refreshed();
        c.set();
        frame(100);
        EXPECT_EQ(gGlideslopeCaptureState.load(), 0) << c.name;
        EXPECT_EQ(gGlideslopeTimerTick.load(), 0u) << c.name;
        EXPECT_TRUE(refreshed()) << c.name;
    }
}

// From the ARINC localizer to the glideslope capture, through the navigation source and gCdi.
TEST_F(Glideslope, IlsFromTheReceiverToTheCapture)
{
    // Clears every navigation source record, so that nothing from earlier tests feeds the NAV1
    // source.
    for (NavSourceRecord& r : gNavSourceRecords) r = NavSourceRecord{};
    gArincVorIlsInputs.store(1);
    gNavSource.store(kNavNav1);
    // Each 100 ms frame restamps frequency, localizer and glideslope with the current tick and
    // marks them valid, so the receiver data never ages. The two updates run in order: navigation
    // and steering fill gCdi, then the approach step reads it.
    const auto fly = [&](std::uint32_t ms) {
        for (std::uint32_t t = 0; t < ms; t += 100) {
            clock.advance(100);
            const host::Tick now = host::tick();
            ArincData& d = gArincData;
            d.navFrequencyKhz.store(110300);
            d.locDeviation.store(20);
            d.gsDeviation.store(-10);
            d.navFrequencyValid.store(1);
            d.locValid.store(1);
            d.gsValid.store(1);
            d.navFrequencyTick.store(now);
            d.locTick.store(now);
            d.gsTick.store(now);
            updateNavigationAndSteering();
            updateApproachAndNavigation();
        }
    };
    fly(2000);  // the localizer is stable from the next frame
    // The approach mode is set only after 2000 ms of localizer, so the approach capture is timed
    // from a stable localizer.
    gApproachMode.store(kApproachIls);
    gApproachExecuted.store(1);
    fly(3100);
    EXPECT_EQ(gApproachCaptured.load(), 1);
    fly(6900);  // 9900 ms since the glideslope showed
    EXPECT_EQ(gGlideslopeCaptureState.load(), 0);
    // The 10000 ms glideslope hold ends within this last 100 ms frame.
    fly(100);
    EXPECT_EQ(gGlideslopeCaptureState.load(), 1);
    // The glideslope flagged, then back.
    gArincData.gsValid.store(0);
    updateNavigationAndSteering();
    updateApproachAndNavigation();
    EXPECT_EQ(gGlideslopeCaptureState.load(), 2);
    fly(100);
    EXPECT_EQ(gGlideslopeCaptureState.load(), 1);

    // The ARINC data, the VOR/ILS input setting, the approach flags and the records are left
    // changed by this test and are not all in resetFlightWorld.
    resetArincData();
    gArincVorIlsInputs.store(0);
    gApproachExecuted.store(0);
    gApproachNavSource.store(0);
    for (NavSourceRecord& r : gNavSourceRecords) r = NavSourceRecord{};
}

// The waypoint hold. The destination lies 10 nm away on a bearing of 080 true; the leg's desired
// track is 090 and the variation 0, so the GPS course slot is 090.
void destination(float bearing)
{
    // Builds a valid destination 10 nm away with a desired track of 90. The GPS's own cross-track
    // is 0.3, which is the value shown when no hold is active.
    std::lock_guard lock(gGpsDestinationMutex);
    gGpsDestination = GpsWaypoint{};
    gGpsDestination.valid = true;
    gGpsDestination.bearingPresent = 1;
    gGpsDestination.bearing = bearing;
    gGpsDestination.rangePresent = 1;
    gGpsDestination.range = 10.0f;
    gGpsDestination.desiredTrackPresent = 2;
    gGpsDestination.desiredTrack = 90.0f;
    gGpsDestination.crossTrackError = 0.3f;
}

// asin(sin(10 degrees) x sin(10 nm)) in nm.
constexpr float kCrossTrack10Degrees = 1.73645f;

struct HoldCase {
    const char* name;
    int positionSource;
    int arincGpsInput, label075Fresh, label075Flag;
    int analogValid, analogHold;
    int internalPlan, sequenceMode;
    int approachCaptured;
    bool held;
};

class HoldRequest : public FlightLogic, public ::testing::WithParamInterface<HoldCase> {};

// The frame checks the destination against its desired track. With a bearing of 80, the angle off
// the leg is 10 degrees.
TEST_P(HoldRequest, HoldsAndMeasuresTheCrossTrack)
{
    const HoldCase& c = GetParam();
    gPositionValid.store(1);
    gDestinationValid.store(1);
    destination(80.0f);
    gPositionSource.store(c.positionSource);
    gArincGpsInput.store(c.arincGpsInput);
    gArincData.label075Fresh.store(c.label075Fresh);
    gArincData.label075Flag.store(c.label075Flag);
    gAnalogDataValid.store(c.analogValid);
    gAnalogHoldSequence.store(c.analogHold);
    gInternalPlanActive.store(c.internalPlan);
    gGpsSequenceMode.store(c.sequenceMode);
    gApproachCaptured.store(c.approachCaptured);
    updateApproachAndNavigation();
    if (c.held) {
        EXPECT_EQ(gWaypointHoldState.load(), 1);
        // The hold side is 1 for a GPS2 position source and 0 otherwise, matching the side whose
        // request raised the hold.
        EXPECT_EQ(gHoldSide.load(), c.positionSource == kNavGps2 ? 1 : 0);
        // Worked: a nautical mile is one arc minute, so 10 nm is 1/6 degree, 0.0029089 rad. sin
        // 10° × sin 0.0029089 = 0.173648 × 0.0029089 = 0.00050513, and its asin, read back in arc
        // minutes, is 1.7365 nm.
        EXPECT_NEAR(gHoldCrossTrack.load(), kCrossTrack10Degrees, 1e-3);
        EXPECT_FLOAT_EQ(gCrossTrackDeviation.load(), convertDistanceToUser(gHoldCrossTrack.load()));
    } else {
        EXPECT_EQ(gWaypointHoldState.load(), 0);
        EXPECT_FLOAT_EQ(gCrossTrackDeviation.load(), convertDistanceToUser(0.3f)) << "the GPS's own cross-track";
    }
}

// Label 075 raises a hold only when fresh, flagged, and its GPS input matches the position side (1
// for GPS1, 2 for GPS2). The analog Hold/Sequence needs valid analog data and the GPS1 side. The
// internal plan's sequence mode holds, and an active internal plan in auto overrides an ARINC
// request. A captured approach clears every request.
INSTANTIATE_TEST_SUITE_P(
    Sources, HoldRequest,
    ::testing::Values(HoldCase{"arincLabel075Gps1", 0, 1, 1, 1, 0, 0, 0, 0, 0, true},
                      HoldCase{"arincLabel075Gps2", 4, 2, 1, 1, 0, 0, 0, 0, 0, true},
                      HoldCase{"arincLabel075ForTheOtherSide", 0, 2, 1, 1, 0, 0, 0, 0, 0, false},
                      HoldCase{"arincLabel075FlagClear", 0, 1, 1, 0, 0, 0, 0, 0, 0, false},
                      HoldCase{"arincLabel075NotFresh", 0, 1, 0, 1, 0, 0, 0, 0, 0, false},
                      HoldCase{"analogHoldSequenceGps1", 0, 0, 0, 0, 1, 1, 0, 0, 0, true},
                      HoldCase{"analogHoldSequenceNotForGps2", 4, 0, 0, 0, 1, 1, 0, 0, 0, false},
                      HoldCase{"analogHoldNeedsValidData", 0, 0, 0, 0, 0, 1, 0, 0, 0, false},
                      HoldCase{"internalPlanHold", 0, 0, 0, 0, 0, 0, 1, 1, 0, true},
                      HoldCase{"internalPlanAutoOverridesArinc", 0, 1, 1, 1, 0, 0, 1, 0, 0, false},
                      HoldCase{"approachCapturedClearsTheRequest", 0, 1, 1, 1, 1, 1, 0, 0, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The other display's hold state for the side, read after a fresh ARINC label 075 for that side;
// the link's second hold indication raises the request on the GPS1 side for 2000 ms.
TEST_F(FlightLogic, TheLinkHoldSourcesInTheirOrder)
{
    // The link object is owned by the test and published through gDULink, and it is unpublished at
    // the end.
    auto link = std::make_unique<DULink>();
    gDULink.store(link.get());
    gPositionValid.store(1);
    gDestinationValid.store(1);
    destination(80.0f);

    // The other display's state is read only when its presence flag for the side is set. A fresh
    // label 075 with its flag clear is checked first and ends the hold (state 2) even while the
    // other display reports 1.
    link->otherHoldPresent[0].store(true);
    link->otherHoldState[0].store(1);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 1) << "the other display holds the GPS1 side";
    gArincGpsInput.store(1);
    gArincData.label075Fresh.store(1);
    gArincData.label075Flag.store(0);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 2) << "a fresh label 075 for the side comes first";
    gArincData.label075Fresh.store(0);
    link->otherHoldState[0].store(0);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 2);
    link->otherHoldState[0].store(1);
    link->otherHoldPresent[0].store(false);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 2) << "a state without its presence flag is not read";

    // The second indication holds the GPS1 side while its tick is less than 2000 ms old: 1999 ms
    // holds, 2000 ms releases. A tick 500 ms in the future also holds.
    link->secondHoldIndication.store(true);
    link->secondHoldTick.store(host::tick());
    clock.advance(1999);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 1) << "the second indication within 2000 ms";
    clock.advance(1);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 2) << "and no longer";
    link->secondHoldTick.store(host::tick() + 500);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 1) << "a tick ahead of now counts";

    // The GPS2 side reads its own presence and state, never the second indication.
    gWaypointHoldState.store(0);
    // On the GPS2 side, the presence flag and state of slot 1 decide. Slot 1 starts absent, so the
    // GPS1 slot and the second indication have no effect.
    gPositionSource.store(kNavGps2);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 0);
    link->otherHoldPresent[1].store(true);
    link->otherHoldState[1].store(1);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 1);
    EXPECT_EQ(gHoldSide.load(), 1);
    gDULink.store(nullptr);
}

// Another display's analog Hold/Sequence input, as its analog data messages carry it, is the
// second hold indication: it holds the GPS1 side while it is on and for 2000 ms after its last
// message, never the GPS2 side.
TEST_F(FlightLogic, AnotherDisplaysHoldSequenceInputHoldsTheGps1Side)
{
    auto link = std::make_unique<DULink>();
    gDULink.store(link.get());
    gPositionValid.store(1);
    gDestinationValid.store(1);
    destination(80.0f);
    // Feeds one analog data message from the other display; hold sets one bit of the second
    // payload byte and false clears it.
    auto analog = [&](bool hold) {
        const std::uint8_t payload[] = {0, static_cast<std::uint8_t>(hold ? 0x40 : 0), 0, 0, 0, 0};
        receiveAnalogData(*link, 3, payload, sizeof payload);
    };

    // While the message keeps the input on, the hold stays; 2000 ms of silence ends it. A fresh on
    // message restores it, and an explicit off ends it at once.
    analog(true);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 1) << "the other display's input is on";
    clock.advance(1999);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 1);
    clock.advance(1);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 2) << "silent for 2000 ms";
    analog(true);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 1);
    analog(false);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 2) << "the input went off";

    gWaypointHoldState.store(0);
    gPositionSource.store(kNavGps2);
    analog(true);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 0) << "the GPS1 side only";
    gDULink.store(nullptr);
    // The relayed analog data is left valid by the messages and is not in resetFlightWorld, so it
    // is cleared here.
    gRelayedAnalogNav.valid.store(false);
}

TEST_F(FlightLogic, HoldStatesAndTheCrossTrackBehindTheWaypoint)
{
    gPositionValid.store(1);
    gDestinationValid.store(1);
    gArincGpsInput.store(1);
    gArincData.label075Fresh.store(1);
    gArincData.label075Flag.store(1);
    destination(80.0f);
    updateApproachAndNavigation();
    ASSERT_EQ(gWaypointHoldState.load(), 1);
    // Past the waypoint (bearing 260 against the course 090): the other branch of the formula.
    destination(260.0f);
    updateApproachAndNavigation();
    EXPECT_NEAR(gHoldCrossTrack.load(), -kCrossTrack10Degrees, 1e-3);
    // The request goes: 2 (the route update ends it); it comes back: 1.
    gArincData.label075Flag.store(0);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 2);
    EXPECT_NEAR(gHoldCrossTrack.load(), -kCrossTrack10Degrees, 1e-3) << "still measured while held";
    gArincData.label075Flag.store(1);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 1);
    // The position source changes side: the hold ends.
    gPositionSource.store(kNavGps2);
    gArincData.label075Flag.store(0);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 0);
    // An approach capture ends a hold at once.
    gPositionSource.store(kNavGps1);
    gArincData.label075Flag.store(1);
    updateApproachAndNavigation();
    ASSERT_EQ(gWaypointHoldState.load(), 1);
    // An approach capture takes the state from 1 to 0 in the same frame.
    gApproachCaptured.store(1);
    updateApproachAndNavigation();
    EXPECT_EQ(gWaypointHoldState.load(), 0);
}

// The GPS course slots: the destination's desired track, else its bearing, plus the variation;
// gSelectedCourse follows for a GPS source unless an approach other than GPSV runs with the GPS
// CDI kept off the scales.
struct CourseCase {
    const char* name;
    int positionSource, navSource;
    // desiredTrack and bearing choose which destination fields are present; holdState and the
    // matching hold side are preset before the frame.
    bool desiredTrack, bearing;
    int approach, showGps, holdState;
    int slot;
    float slotDegrees;      // expected in the slot (the slots start at 33)
    float selectedDegrees;  // expected (it starts at 44)
};

class GpsCourse : public FlightLogic, public ::testing::WithParamInterface<CourseCase> {};

TEST_P(GpsCourse, Slots)
{
    // The slots and the selected course hold radians, so the degrees are converted both ways with
    // this factor.
    constexpr float kDeg = 0.017453292f;
    const CourseCase& c = GetParam();
    gPositionValid.store(1);
    gDestinationValid.store(1);
    gMagneticVariationDeg.store(5.0f);
    {
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination = GpsWaypoint{};
        gGpsDestination.desiredTrackPresent = c.desiredTrack ? 1 : 0;
        gGpsDestination.desiredTrack = 358.0f;
        gGpsDestination.bearingPresent = c.bearing ? 1 : 0;
        gGpsDestination.bearing = 200.0f;
    }
    // Both slots start at 33 and the selected course at 44. Any value the frame leaves alone shows
    // up unchanged.
    for (std::atomic<float>& slot : gNavSourceCourses) slot.store(33.0f * kDeg);
    gSelectedCourse.store(44.0f * kDeg);
    gPositionSource.store(c.positionSource);
    gNavSource.store(c.navSource);
    gApproachMode.store(c.approach);
    gShowGpsCdiLocGs.store(c.showGps);
    gWaypointHoldState.store(c.holdState);
    gHoldSide.store(c.positionSource == kNavGps2 ? 1 : 0);
    updateApproachAndNavigation();
    EXPECT_NEAR(gNavSourceCourses[c.slot].load() / kDeg, c.slotDegrees, 1e-3);
    const int other = c.slot == kCourseSlotGps1 ? kCourseSlotGps2 : kCourseSlotGps1;
    // The frame writes only the slot for the position source's side; the other GPS slot must still
    // read 33.
    EXPECT_NEAR(gNavSourceCourses[other].load() / kDeg, 33.0f, 1e-3) << "the other GPS's slot";
    EXPECT_NEAR(gSelectedCourse.load() / kDeg, c.selectedDegrees, 1e-3);
}

// With variation 5, desired track 358 gives 363, wrapped to 3; bearing 200 alone gives 205.
// Neither keeps 33. The selected course follows only a GPS nav source, and during ILS only with
// the GPS CDI shown. GPSV takes it, and a finished hold (state 2) keeps both the slot and the
// course.
INSTANTIATE_TEST_SUITE_P(
    Cases, GpsCourse,
    ::testing::Values(CourseCase{"desiredTrackWrapsPast360", 0, 0, true, true, 0, 0, 0, kCourseSlotGps1, 3.0f, 3.0f},
                      CourseCase{"bearingWithoutADesiredTrack", 0, 0, false, true, 0, 0, 0, kCourseSlotGps1, 205.0f, 205.0f},
                      CourseCase{"neitherKeepsTheSlot", 0, 0, false, false, 0, 0, 0, kCourseSlotGps1, 33.0f, 33.0f},
                      CourseCase{"gps2Side", 4, 4, true, true, 0, 0, 0, kCourseSlotGps2, 3.0f, 3.0f},
                      CourseCase{"navSourceKeepsItsCourse", 0, 2, true, true, 0, 0, 0, kCourseSlotGps1, 3.0f, 44.0f},
                      CourseCase{"ilsKeepsTheCourse", 0, 0, true, true, 2, 0, 0, kCourseSlotGps1, 3.0f, 44.0f},
                      CourseCase{"ilsWithTheGpsCdiShown", 0, 0, true, true, 2, 1, 0, kCourseSlotGps1, 3.0f, 3.0f},
                      CourseCase{"gpsvTakesIt", 0, 4, true, true, 4, 0, 0, kCourseSlotGps1, 3.0f, 3.0f},
                      CourseCase{"heldKeepsSlotAndCourse", 0, 0, true, true, 0, 0, 2, kCourseSlotGps1, 33.0f, 44.0f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
