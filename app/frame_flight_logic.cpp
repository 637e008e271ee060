/*
 * Runs the per-frame flight logic, which turns sensor, ARINC, analog and link inputs into shared
 * flags. updateFlightLogic applies the autopilot function settings, may switch the navigation
 * source automatically, fills true heading from track, tracks in-flight state with its takeoff and
 * landing actions, resets the G meter and chooses track-up. updateTrackMarker sets the drift
 * marker. updateApproachAndNavigation runs the synthetic approach, waypoint hold, OBS
 * synchronisation, map centre and glideslope capture. All state lives in global atomics, so each
 * step sees what earlier steps in the same call stored.
 */
#include "app/frame_flight_logic.h"

#include "base/clock/takeoff_time.h"
#include "base/clock/utc_clock.h"
#include "base/demo_mode.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "dulink/analog_nav_inputs.h"
#include "dulink/demo_playback_state.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "dulink/logbook.h"
#include "host/memory_order.h"
#include "io/arinc_labels.h"
#include "io/radio_link.h"
#include "map/map_view.h"
#include "menus/menu_engine.h"
#include "pfd/approach_inputs.h"
#include "pfd/approach_runway.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_menu_actions.h"
#include "plan/desired_track.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/approach_geometry.h"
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

#include <cmath>
#include <cstdlib>
#include <mutex>


namespace {

// The GPS that feeds the position is GPS2 when the selected record is GPS2's own, or the link's
// copy of another display's GPS standing for GPS2.
bool selectedGpsIsGps2()
{
    const GpsNavRecord* record = gSelectedGpsRecord.load(kRelaxed);
    return record == &gGps2Nav || (record == &gLinkGps.nav && gLinkGps.standsFor.load(kRelaxed) == 2);
}

constexpr double kPi = 3.14159265358979323846;
constexpr float kDegToRad = 0.017453292f;

// Source numbers as stored in gNavSource; selectNavSource ignores any value outside these four.
constexpr int kGps1 = 0;
constexpr int kNav1 = 2;
constexpr int kNav2 = 3;
constexpr int kGps2 = 4;

int get(const std::atomic<int>& a) { return a.load(kRelaxed); }
bool on(const std::atomic<int>& a) { return a.load(kRelaxed) != 0; }

// A signed angle in -pi..pi; fmod keeps the sign of its first operand.
double wrap(double x) { return std::fmod(x + 3.0 * kPi, 2.0 * kPi) - kPi; }
// The same wrap in degrees: 190 gives fmod(730, 360) = 10, minus 180 = -170.
double wrap180(double x) { return std::fmod(x + 540.0, 360.0) - 180.0; }

// Zero means unset in the tick fields, so a stamp taken at tick 0 is stored as 1.
host::Tick nonZero(host::Tick t) { return t ? t : 1; }

bool isGps(int source) { return source == kGps1 || source == kGps2; }

void markLinkDirty(unsigned bits)
{
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markDirty(bits);
}

void releaseServoEngageRequest()
{
    // Acts only while a request is set, so the servo-changed flag and the autopilot dirty mark are
    // raised once per release.
    if (gServoEngageRequest.load(kRelaxed)) {
        gServoEngageRequest.store(0, kRelaxed);
        gServoChanged.store(1, kRelaxed);
        if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markAutopilotDirty(1);
    }
}

void refreshVerticalModeChoice() { refreshMenuChoice(&getVerticalChoice); }

void selectNavSource(int source)
{
    switch (source) {
    case kGps1: selectNavSourceGps1(); break;
    case kNav1: selectNavSourceNav1(); break;
    case kNav2: selectNavSourceNav2(); break;
    case kGps2: selectNavSourceGps2(); break;
    default: break;
    }
}

// Stores an automatic choice and switches to it when it differs from the current source; with an
// approach captured only when the approach runs on the previous choice and the new one differs.
void applyAutomaticChoice(std::atomic<int>& stored, int choice)
{
    // Stored before any early return, so the next call's previous value is this choice even when
    // no switch happens.
    const int previous = stored.exchange(choice, kRelaxed);
    // A negative choice means none, and choosing the current source does nothing.
    if (choice < 0 || choice == get(gNavSource)) return;
    // Example: an approach captured on NAV1 (2) with previous choice 2 and new choice 0 switches
    // to GPS1; with previous choice 3 it keeps the source.
    if (on(gApproachCaptured)) {
        const int approachSource = get(gApproachNavSource);
        if (!(approachSource == previous && approachSource != choice)) return;
    }
    selectNavSource(choice);
}

// Step 2.
void lateralAutopilotFunctions()
{
    if (!on(gLateralAutopilotFunctions)) {
        gLateralApMode.store(0, kRelaxed);
        gAutopilotModeB.store(0, kRelaxed);
        return;
    }
    // Acts only while the analog heading-mode input is assigned, not already handled and the
    // analog data is valid.
    if (!on(gAnalogHdgModeAssigned) || on(gAnalogHdgModeHandled) || !on(gAnalogDataValid)) return;
    bool changed = false;
    if (on(gAnalogHdgModeSelect)) {
        if (get(gLateralApMode) == 0) {
            gLateralApMode.store(1, kRelaxed);
            changed = true;
        }
    } else if (get(gLateralApMode) != 0) {
        gLateralApMode.store(0, kRelaxed);
        releaseServoEngageRequest();
        changed = true;
    }
    if (changed) {
        if (on(gDemoRecording)) recordStateChange(25);
        markLinkDirty(0x80);
    }
}

// Step 3.
void verticalAutopilotFunctions()
{
    const bool lateral = on(gLateralAutopilotFunctions);
    // With both functions on there is nothing to reset. Otherwise the rate selection, its
    // companion value and two altitude presets go back to their defaults every frame. The approach
    // mode is reset too, unless lateral functions are on and the mode is off or a localizer mode.
    if (lateral && on(gVerticalAutopilotFunctions)) return;
    gVerticalRateSelection.store(1, kRelaxed);
    gVerticalRateCompanion.store(8, kRelaxed);
    const int mode = get(gApproachMode);
    if (!(lateral && (mode == kApproachOff || mode == kApproachLoc || mode == kApproachLocReverse))) {
        gApproachMode.store(kApproachOff, kRelaxed);
    }
    gAltitudePresets[1].store(kAltitudePresetUnset, kRelaxed);
    gAltitudePresets[2].store(kAltitudePresetUnset, kRelaxed);
}

// Step 4: the external navigator's deviation discretes.
void analogNavigationSource()
{
    const int source = get(gNavSource);
    const int vorIls = get(gAnalogVorIlsInputs);
    const int ext2 = get(gAnalogExt2NavMode);
    // Applies only when the current source is one these inputs are wired to. GPS1 always
    // qualifies; NAV1 or NAV2 qualifies according to the VOR/ILS input setting; with a second
    // navigator, GPS2 or the NAV it feeds.
    const bool applies = source == kGps1 || (source == kNav1 && (vorIls == 0 || vorIls == 1)) ||
                         (source == kNav2 && vorIls == 2) ||
                         (ext2 != 0 && (source == kGps2 || (source == kNav1 && ext2 == 1) || (source == kNav2 && ext2 == 2)));
    if (!applies) return;
    const int navigator = get(gExternalNavSelection);
    // Starts from the last stored choice, so with neither discrete active the previous choice is
    // applied again.
    int choice = get(gAutoNavChoiceAnalog);
    if (navigator == 1 && on(gAnalogVorIlsDevAssigned)) {
        if (on(gAnalogNavDiscretes[kNavDiscreteVorIlsActive])) choice = vorIls == 2 ? kNav2 : kNav1;
        else if (on(gAnalogNavDiscretes[kNavDiscreteGpsActive])) choice = kGps1;
    } else if (navigator == 2 && on(gAnalogVorIlsDev2Assigned)) {
        if (on(gAnalogNavDiscretes[kNavDiscreteVorIlsActive2])) choice = ext2 == 2 ? kNav2 : kNav1;
        else if (on(gAnalogNavDiscretes[kNavDiscreteGpsActive2])) choice = kGps2;
    } else {
        // The selected navigator has no assigned deviation input, so the stored choice is left
        // untouched.
        return;
    }
    applyAutomaticChoice(gAutoNavChoiceAnalog, choice);
}

// Step 5: the navigation-mode byte received over ARINC.
void arincNavigationSource(host::Tick now)
{
    const int gpsInput = get(gArincGpsInput);
    if (gpsInput == 0) return;
    const int source = get(gNavSource);
    const int vorIls = get(gArincVorIlsInputs);
    const bool applies = (source == kGps1 && gpsInput == 1) || (source == kGps2 && gpsInput == 2) ||
                         (source == kNav1 && vorIls == 1) || (source == kNav2 && vorIls == 2);
    if (!applies) return;
    const int mode = gArincData.gpsNavMode.load(kRelaxed);
    // The mode byte counts only when it is nonzero and was received within the last 2000 ms.
    if (mode == 0 || !receivedWithin(now, gArincData.gpsNavModeTick.load(std::memory_order_acquire), 2000)) return;
    const int navigator = get(gExternalNavSelection);
    int choice = get(gAutoNavChoiceArinc);
    if ((navigator == 2 && gpsInput == 2) || (navigator == 1 && gpsInput == 1)) {
        // Mode 2 picks the NAV receiver given by the VOR/ILS setting, and mode 1 picks the
        // selected navigator's GPS. Any other mode keeps the stored choice.
        if (mode == 2) choice = vorIls == 2 ? kNav2 : kNav1;
        else if (mode == 1) choice = navigator == 2 ? kGps2 : kGps1;
    }
    applyAutomaticChoice(gAutoNavChoiceArinc, choice);
}

bool demoConditionAllowsLogbook(host::Tick now)
{
    const host::Tick end = gDemoEndTick.load(kRelaxed);
    // Logbook events are skipped in demo mode and for 15000 ms after a demo ends.
    return !on(gDemoMode) && (end == 0 || host::ageMs(now, end) >= 15000);
}

void onTakeoff(host::Tick now)
{
    std::uint32_t seconds = 0;
    // Stores 0 when the clock has no valid time.
    gTakeoffTime.store(gUtcClock.now(seconds) ? seconds : 0, kRelaxed);
    // The engine page's flight statistics restart (its update clears the averages it keeps).
    gEngineStatistics.fuelFlowAverageRestart.store(1, kRelaxed);
    gEngineStatistics.speedPerFuelAverageRestart.store(1, kRelaxed);
    gEngineStatistics.fuelUsed.store(0.0f, kRelaxed);
    // The flight's sums of the air-data computation start again (the air ones under their mutex;
    // the ground ones are this thread's own).
    if (host::Mutex* mutex = tripMutex()) {
        std::lock_guard lock(*mutex);
        gTripSums.airDistance = 0;
        gTripSums.airDistanceTick = 0;
        gTripSums.tasSum = 0.0f;
        gTripSums.tasCount = 0;
        gTripSums.tasAverage = 0.0f;
    }
    gTripSums.groundDistance = 0;
    gTripSums.groundDistanceTick = 0;
    gTripSums.gsSum = 0.0f;
    gTripSums.gsCount = 0;
    gTripSums.gsAverage = 0.0f;
    if (demoConditionAllowsLogbook(now)) {
        if (Logbook* logbook = gLogbook) logbook->signalTakeoff();
    }
}

void onLanding(host::Tick now)
{
    if (StateSaver* saver = gStateSaver) {
        // A landing requests a full write of the saved state and marks it changed.
        saver->requestFullWrite();
        saver->markDirty();
    }
    if (demoConditionAllowsLogbook(now)) {
        if (Logbook* logbook = gLogbook) logbook->signalLanding();
    }
}

// Steps 7 and 8.
void inFlightDetection(host::Tick now, const AhrsData& ahrs)
{
    const int was = get(gInFlight);
    const host::Tick demoEnd = gDemoEndTick.load(kRelaxed);
    // Within 15000 ms of the demo's end the unit is forced onto the ground, which can itself
    // trigger the landing actions below.
    if (demoEnd != 0 && host::isWithin(now, demoEnd, 15000)) {
        gInFlight.store(0, kRelaxed);
    } else if (on(gAhrsCurrent) || on(gPositionValid)) {
        const bool ahrsCurrent = on(gAhrsCurrent);
        float groundSpeed = 0.0f;
        if (!ahrsCurrent) {
            std::lock_guard lock(gGpsNavMutex);
            groundSpeed = gGpsNav.groundSpeed;
        }
        // Uses airspeed above 50 when the AHRS is current, otherwise GPS ground speed above 25, in
        // the units of the stored values.
        const bool moving = (ahrsCurrent && ahrs.airspeedValid && ahrs.airspeed > 50.0f) ||
                            (!ahrsCurrent && groundSpeed > 25.0f);
        if (moving) {
            gInFlightHoldTick.store(now, kRelaxed);
            gInFlight.store(1, kRelaxed);
        } else if (was && host::ageMs(now, gInFlightHoldTick.load(kRelaxed)) >= 20000) {
            gInFlight.store(0, kRelaxed);
        }
        if (on(gInFlight)) {
            // The start tick is taken on the first in-flight frame and then kept; flight time is
            // its age in ms.
            if (gFlightStartTick.load(kRelaxed) == 0) gFlightStartTick.store(nonZero(now), kRelaxed);
            gFlightTime.store(host::ageMs(now, gFlightStartTick.load(kRelaxed)), kRelaxed);
        } else {
            gFlightStartTick.store(0, kRelaxed);
        }
    }
    const int is = get(gInFlight);
    // Compares the flag before and after this frame, so each takeoff or landing runs its actions
    // only once.
    if (!was && is) onTakeoff(now);
    if (was && !is) onLanding(now);
}

// Step 9.
void gMeterReset(const AhrsData& ahrs)
{
    const int state = get(gGMeterResetState);
    if (!on(gAhrsCurrent) || state == 0) return;
    const bool flying = ahrs.airspeedValid && ahrs.airspeed > 50.0f;
    bool reset = false;
    // State 1 returns to 0 at once if already flying; otherwise it waits in state 2 until airspeed
    // passes 50. State 3, set by requestGMeterReset, resets at once. Each reset sets max and min
    // to 1.0 and returns the state to 0.
    if (state == 1) {
        gGMeterResetState.store(flying ? 0 : 2, kRelaxed);
    } else if (state == 2) {
        reset = flying;
    } else if (state == 3) {
        reset = true;
    }
    if (reset) {
        gMaxG.store(1.0f, kRelaxed);
        gMinG.store(1.0f, kRelaxed);
        gGMeterResetState.store(0, kRelaxed);
    }
}

// Step 10.
void trackUpReference()
{
    const bool trackUpSetting = on(gPfdUpReference);
    const bool heading = on(gHeadingValid);
    const bool position = on(gPositionValid);
    const float speed = gGroundSpeed.load(kRelaxed);
    // Hysteresis: track-up turns off below 3 of ground speed and turns on only above 5, so a speed
    // near one limit does not toggle the display.
    if (on(gTrackUpActive)) {
        if ((!trackUpSetting && heading) || !position || speed < 3.0f) gTrackUpActive.store(0, kRelaxed);
    } else if ((trackUpSetting || !heading) && position && speed > 5.0f) {
        gTrackUpActive.store(1, kRelaxed);
    }
    gHeadingTapeShowsTrack.store(get(gTrackUpActive), kRelaxed);
}

// Step 11.
void headingBugStyle()
{
    // The bug is idle with no lateral mode, with an approach captured, or while a synthetic
    // capture steers a GPS source with no approach mode.
    const bool idle = get(gLateralApMode) == 0 || on(gApproachCaptured) ||
                      (on(gSapCaptured) && get(gApproachMode) == kApproachOff && isGps(get(gNavSource)));
    gHeadingBugIdle.store(idle ? 1 : 0, kRelaxed);
}

// The course slot of a GPS side and the selected course, from degrees true.
float magneticRadians(float degreesTrue)
{
    // Adds the variation and 360 so fmod gets a positive value: 350 true with a variation of +15
    // gives fmod(725, 360) = 5 degrees, then radians.
    return static_cast<float>(std::fmod(degreesTrue + gMagneticVariationDeg.load(kRelaxed) + 360.0f, 360.0f)) * kDegToRad;
}

void releaseSyntheticGlideslope(host::Tick now)
{
    if (get(gSyntheticGlideslopeState) == 0) return;
    gSyntheticGlideslopeState.store(0, kRelaxed);
    refreshVerticalModeChoice();
    if (get(gVerticalSuppression) == 0) gSapDisconnectMessageTick.store(nonZero(now), kRelaxed);
}

bool bothAutopilotFunctions() { return on(gLateralAutopilotFunctions) && on(gVerticalAutopilotFunctions); }

// Section 9 steps 1 and 2.
void syntheticApproach(host::Tick now)
{
    // Any failed precondition drops the capture, the glideslope and the capture message time on
    // every frame.
    const bool preconditions = on(gSapState) && get(gRunwayAdvisoryError) == 0 && on(gPositionValid) && !on(gPositionStale);
    if (!preconditions) {
        gSapCaptured.store(0, kRelaxed);
        releaseSyntheticGlideslope(now);
        gSapCapturedMessageTick.store(0, kRelaxed);
        return;
    }
    AdvisedRunwayGeometry g;
    if (!updateAdvisedRunwayGeometry(g)) return;  // frozen for this frame

    if (!on(gSapCaptured) && on(gApproachExecuted) && on(gSapEnable) && g.referenceDistance <= 20.0f) {
        const double e = wrap(g.finalCourse * kDegToRad - gTrack.load(kRelaxed));
        // The intercept angle is the track error clamped to 0.349..1.571 rad (20..90 degrees), so
        // an error of 0.1 rad is stored as 0.349.
        const float intercept = static_cast<float>(std::clamp(std::fabs(e), 0.3490659, 1.5707964));
        gSapInterceptAngle.store(intercept, kRelaxed);
        const double b = std::fabs(wrap180(g.referenceBearing - g.finalCourse));
        // Captures when the bearing to the reference is within 2.5 degrees of the final course, or
        // within 45 degrees while turn anticipation is not yet reached.
        const bool turn = b <= 2.5 || (!isTurnAnticipationReached(g.crossTrack, static_cast<float>(e), intercept) && b <= 45.0);
        if (turn) {
            gSapCaptured.store(1, kRelaxed);
            gApproachAltitude.store(gBaroAltitude.load(kRelaxed), kRelaxed);
            releaseServoEngageRequest();
            if (get(gApproachMode) == kApproachOff) gSapCapturedMessageTick.store(nonZero(now), kRelaxed);
        }
    }
    const bool gpsSource = isGps(get(gNavSource));
    if (on(gSapCaptured)) {
        gCrossTrackDeviation.store(convertDistanceToUser(g.crossTrack), kRelaxed);
        if (gpsSource && get(gApproachMode) == kApproachOff) {
            const float course = magneticRadians(g.finalCourse);
            // The course goes into the slot of whichever GPS feeds the position and also becomes
            // the selected course.
            gNavSourceCourses[selectedGpsIsGps2() ? kCourseSlotGps2 : kCourseSlotGps1].store(course, kRelaxed);
            gSelectedCourse.store(course, kRelaxed);
        }
    }

    // Step 2: the synthetic glide path.
    if (on(gSapCaptured) && gpsSource && get(gApproachMode) == kApproachOff && bothAutopilotFunctions()) {
        // Starts from the reference distance. It is replaced by the ownship's great-circle
        // distance to the glideslope transmitter, or, without one, to the runway end when a
        // localizer exists.
        double d = g.referenceDistance;
        if (g.hasGlideSlopeTransmitter) {
            d = computeGreatCircleFromOwnship(g.glideSlopeLat, g.glideSlopeLon, nullptr);
        } else if (g.hasLocalizer) {
            d = computeGreatCircleFromOwnship(g.runwayEndLat, g.runwayEndLon, nullptr);
        }
        // 6076.115 is feet per nautical mile. For example, 5 nm on a 3 degree path gives 30381 x
        // 0.0524, about 1592 ft above the runway-end elevation.
        const auto altitude = static_cast<std::int32_t>(d * 6076.115 * std::tan(g.glidePathAngle * kDegToRad) + g.runwayEndElevation);
        gGlidePathAltitude.store(altitude, kRelaxed);
        // The synthetic glideslope arms once baro altitude is no more than 20 below the path
        // altitude, so it engages from at or above the path.
        if (get(gSyntheticGlideslopeState) == 0 && gBaroAltitude.load(kRelaxed) >= altitude - 20) {
            gSyntheticGlideslopeState.store(1, kRelaxed);
            refreshVerticalModeChoice();
        }
    } else {
        releaseSyntheticGlideslope(now);
    }
}

// Section 9 step 3.
void waypointHold(host::Tick now)
{
    const bool approachCaptured = on(gApproachCaptured);
    // Any captured approach cancels a running hold before anything else runs.
    if (get(gWaypointHoldState) != 0 && (on(gSapCaptured) || approachCaptured)) gWaypointHoldState.store(0, kRelaxed);
    if (on(gSapCaptured) || !on(gPositionValid)) return;
    // Set before the destination check, so without a destination the desired track still follows
    // true heading plus variation, wrapped to 0..2 pi.
    gDesiredTrack.store(static_cast<float>(std::fmod(gMagneticVariation.load(kRelaxed) + gTrueHeading.load(kRelaxed) + 2.0 * kPi, 2.0 * kPi)),
                           kRelaxed);
    if (!on(gDestinationValid)) return;

    GpsWaypoint destination;
    {
        std::lock_guard lock(gGpsDestinationMutex);
        destination = gGpsDestination;
    }
    // Side 1 when GPS2 is the position source, otherwise side 0. A hold started on the other side
    // is cancelled.
    const int side = get(gPositionSource) == kGps2 ? 1 : 0;
    if (get(gWaypointHoldState) != 0 && get(gHoldSide) != side) gWaypointHoldState.store(0, kRelaxed);
    const bool held = get(gWaypointHoldState) != 0;
    std::atomic<float>& slot = gNavSourceCourses[side == 1 ? kCourseSlotGps2 : kCourseSlotGps1];
    // While held, the slot keeps its course. Otherwise the destination's desired track sets it, or
    // its bearing when the desired track is absent.
    if (!held) {
        if (destination.desiredTrackPresent) slot.store(magneticRadians(destination.desiredTrack), kRelaxed);
        else if (destination.bearingPresent) slot.store(magneticRadians(destination.bearing), kRelaxed);
    }
    const float c = slot.load(kRelaxed);
    const int approach = get(gApproachMode);
    if (!held && (on(gShowGpsCdiLocGs) || approach == kApproachOff || approach == kApproachGpsv) && isGps(get(gNavSource))) {
        gSelectedCourse.store(c, kRelaxed);
    }

    bool request = false;
    const int gpsInput = get(gArincGpsInput);
    DULink* link = gDULink.load(kAcquire);
    // A hold request comes from a fresh ARINC label on the matching GPS input, or else from the
    // other display's hold state over the link. For side 0, an analog hold input or a link
    // indication within 2000 ms also requests one.
    if (gArincData.label075Fresh.load(kRelaxed) && ((side == 0 && gpsInput == 1) || (side == 1 && gpsInput == 2))) {
        request = gArincData.label075Flag.load(kRelaxed) != 0;
    } else if (link != nullptr && link->otherHoldPresent[side].load(kRelaxed)) {
        request = link->otherHoldState[side].load(kRelaxed) != 0;
    }
    if (side == 0) {
        if (on(gAnalogDataValid) && on(gAnalogHoldSequence)) {
            request = true;
        } else if (link != nullptr && link->secondHoldIndication.load(kRelaxed) &&
                   host::isWithin(now, link->secondHoldTick.load(kRelaxed), 2000)) {
            request = true;
        }
    }
    // With the internal plan active, only its sequence mode 1 requests a hold, overriding every
    // input above. Without the plan, a leftover mode 1 is cleared.
    if (on(gInternalPlanActive)) {
        request = get(gGpsSequenceMode) == 1;
    } else if (get(gGpsSequenceMode) == 1) {
        gGpsSequenceMode.store(0, kRelaxed);
    }
    if (approachCaptured) request = false;

    // State 1 is holding. State 2 is a released hold that still computes cross track, and only a
    // new request returns it to 1.
    if (request && get(gWaypointHoldState) != 1) {
        gHoldCrossTrack.store(0.0f, kRelaxed);
        gWaypointHoldState.store(1, kRelaxed);
        gHoldSide.store(side, kRelaxed);
    } else if (!request && get(gWaypointHoldState) == 1) {
        gWaypointHoldState.store(2, kRelaxed);
    }

    float x = destination.crossTrackError;
    if (get(gWaypointHoldState) != 0) {
        const double b = std::fmod(destination.bearing * kDegToRad + gMagneticVariation.load(kRelaxed) + 2.0 * kPi, 2.0 * kPi);
        const double r = destination.range;
        constexpr double kNmToRad = 0.0002908882086657216;
        constexpr double kRadToNm = 3437.7467707849396;
        // Spherical cross track: asin(sin(angle) x sin(range in radians)), converted to nautical
        // miles. A destination behind uses the reversed course. Example: 10 nm at 0.1 rad off
        // course gives about 0.998 nm.
        if (std::fabs(wrap(b - c)) < kPi / 2.0) {
            x = static_cast<float>(std::asin(std::sin(c - b) * std::sin(r * kNmToRad)) * kRadToNm);
        } else {
            x = static_cast<float>(std::asin(std::sin(b + kPi - c) * std::sin(r * kNmToRad)) * kRadToNm);
        }
        gHoldCrossTrack.store(x, kRelaxed);
    }
    gCrossTrackDeviation.store(convertDistanceToUser(x), kRelaxed);
    (void)now;
}

// Section 9 step 6.
// With "SL30 NAV Head" as OBS source, the OBS set on each SL30 becomes its NAV receiver's course,
// unless a course or altitude knob moved in the last 5000 ms or an approach runs on that receiver.
void obsSynchronisation(host::Tick now)
{
    // Only value 1 runs this step.
    if (get(gSl30ObsSource) != 1) return;
    if (!host::isOlderThan(now, gLastCourseKnobTick.load(kRelaxed), 5000)) return;
    const int mode = get(gApproachMode);
    const int approachSource = get(gApproachNavSource);
    for (int radio = 0; radio < 2; ++radio) {
        const int source = radio == 0 ? kNav1 : kNav2;
        if (mode != 0 && approachSource == source) continue;
        RadioLink* link = gRadioLinks[radio].load(std::memory_order_acquire);
        int obs = 0;
        // A missing link or an unread OBS leaves that receiver's course unchanged.
        if (!link || !link->getObs(obs)) continue;
        const float course = static_cast<float>(obs) * kDegToRad;
        gNavSourceCourses[radio == 0 ? kCourseSlotNav1 : kCourseSlotNav2].store(course, kRelaxed);
        if (get(gNavSource) == source) gSelectedCourse.store(course, kRelaxed);
    }
}

void glideslopeCapture(host::Tick now)
{
    const CdiVertical cdi = readCdiVertical();
    const bool gpsGuidance = cdi.guidance && cdi.kind == 2;
    // Selection 5 falls back to the pre-approach selection when no vertical CDI is found and there
    // is no GPS guidance.
    if (get(gVerticalRateSelection) == 5 && !cdi.found && !gpsGuidance) {
        gVerticalRateSelection.store(get(gVerticalRatePreApproach), kRelaxed);
        refreshVerticalModeChoice();
    }
    const int approach = get(gApproachMode);
    // Capture runs for ILS or GPSV approaches, or for selection 5 with radio or GPS guidance, and
    // only with vertical suppression off and both autopilot functions on. Otherwise the state and
    // timer are reset.
    const bool runs = (approach == kApproachIls || approach == kApproachGpsv ||
                       ((cdi.radio || gpsGuidance) && get(gVerticalRateSelection) == 5)) &&
                      get(gVerticalSuppression) == 0 && bothAutopilotFunctions();
    if (!runs) {
        const int was = gGlideslopeCaptureState.exchange(0, kRelaxed);
        gGlideslopeTimerTick.store(0, kRelaxed);
        if (was != 0) refreshVerticalModeChoice();
        return;
    }
    int state = get(gGlideslopeCaptureState);
    if (state == 0) {
        if (cdi.radio || gpsGuidance) {
            // The timer starts when a valid, shown deviation is under 200 and goes back to zero
            // whenever the deviation leaves that band.
            if (cdi.shown && cdi.valid && std::abs(cdi.deviation) < 200) {
                if (gGlideslopeTimerTick.load(kRelaxed) == 0) gGlideslopeTimerTick.store(nonZero(now), kRelaxed);
            } else {
                gGlideslopeTimerTick.store(0, kRelaxed);
            }
            const host::Tick timer = gGlideslopeTimerTick.load(kRelaxed);
            // Capture needs 1000 ms in band with GPS guidance or 10000 ms with radio, a deviation
            // at or below 0 and the approach captured. Selection 5 captures as soon as the timer
            // runs.
            const std::uint32_t hold = gpsGuidance ? 1000 : 10000;
            if (timer != 0 && ((host::ageMs(now, timer) >= hold && cdi.deviation <= 0 && on(gApproachCaptured)) ||
                               get(gVerticalRateSelection) == 5)) {
                gGlidePathIntegral.store(0.0f, kRelaxed);
                state = 1;
                gGlideslopeCaptureState.store(1, kRelaxed);
                refreshVerticalModeChoice();
            }
        }
    } else if (state == 1 && !cdi.valid) {
        gVerticalTargets[3].store(gAhrsData.snapshot().verticalSpeed, kRelaxed);
        gVsIntegral.store(0.0f, kRelaxed);
        state = 2;
    } else if (state == 2 && cdi.valid) {
        state = 1;
        gGlidePathRecapture.store(1, kRelaxed);
    }
    if (state != 0 && !(cdi.guidance && (cdi.radio || cdi.kind == 2))) {
        state = 0;
        gGlideslopeTimerTick.store(0, kRelaxed);
    }
    gGlideslopeCaptureState.store(state, kRelaxed);
}

// updateApproachAndNavigation skips updateMapCentre on these pages.
bool keepsOwnMapCentre(PageId page)
{
    switch (page) {
    case PageId::Map:
    case PageId::MapCircle:
    case PageId::MapHsi:
    case PageId::MapNorthUp:
    case PageId::MapCursor:
    case PageId::PfdMap:
    case PageId::MapEngine:
    case PageId::PfdHsi:
    case PageId::Wx500: return true;
    default: return false;
    }
}

}  // namespace

// State 3 makes the next gMeterReset clear the extremes regardless of airspeed, provided the AHRS
// data is current.
void requestGMeterReset() { gGMeterResetState.store(3, kRelaxed); }

void updateFlightLogic()
{
    const host::Tick now = host::tick();
    const AhrsData ahrs = gAhrsData.snapshot();
    lateralAutopilotFunctions();
    verticalAutopilotFunctions();
    // Automatic source selection runs only with mode source 1, and the analog inputs take
    // precedence while their data is valid.
    if (get(gNavModeSource) == 1) {
        if (on(gAnalogDataValid)) analogNavigationSource();
        else arincNavigationSource(now);
    }
    // Without a valid heading, track stands in for true heading so the later steps have a value.
    if (!on(gHeadingValid) && on(gPositionValid)) gTrueHeading.store(gTrack.load(kRelaxed), kRelaxed);
    inFlightDetection(now, ahrs);
    gMeterReset(ahrs);
    trackUpReference();
    headingBugStyle();
}

void updateTrackMarker()
{
    const PageId page = currentPage();
    const bool split = page == PageId::PfdEngine || page == PageId::PfdMap || page == PageId::PfdHsi;
    // The limit is 10 degrees on the split PFD pages and 30 degrees otherwise.
    const float limit = split ? 0.1745329f : 0.5235988f;
    gHeadingMarkerLimit.store(limit, kRelaxed);
    double d = 0.0;
    // The offset is track minus heading. It is zero in track-up or without valid airspeed.
    if (!on(gTrackUpActive) && gAhrsData.snapshot().airspeedValid) {
        d = wrap(static_cast<double>(gTrack.load(kRelaxed)) - gTrueHeading.load(kRelaxed));
    }
    float angle = static_cast<float>(d);
    float excess = 0.0f;
    int limited = 0;
    // Beyond the limit the marker is pinned and the remainder is kept: 0.6 rad against a 0.5236
    // limit gives angle 0.5236 and excess 0.0764.
    if (d >= limit) {
        angle = limit;
        excess = static_cast<float>(d - limit);
        limited = 1;
    } else if (d <= -limit) {
        angle = -limit;
        excess = static_cast<float>(d + limit);
        limited = 1;
    }
    gTrackMarkerAngle.store(angle, kRelaxed);
    gTrackMarkerExcess.store(excess, kRelaxed);
    gTrackMarkerLimited.store(limited, kRelaxed);
    gDisplayDrift.store(angle * 57.29578f, kRelaxed);
    gDisplayDriftLimited.store(limited, kRelaxed);
}

void updateApproachAndNavigation()
{
    const host::Tick now = host::tick();
    updateApproachRunwayData();
    syntheticApproach(now);
    waypointHold(now);
    obsSynchronisation(now);
    if (!keepsOwnMapCentre(currentPage())) updateMapCentre();
    glideslopeCapture(now);
}
