/*
 * Computes the autopilot pitch command and the flight-director pitch for one AHRS packet.
 * computeVerticalSteering first checks that steering may run and clears the law state when the
 * autopilot mode has changed. It then forms the altitude error and picks one law (vertical speed,
 * altitude hold, airspeed or glide path) from the hold mode and the altitude-capture state, and
 * may start a capture. Next it evaluates that law and applies the pitch-change limits, envelope
 * protection, a ±20° clamp and an optional lead term. State carried between calls lives in
 * gVerticalLawState and the atomic globals. updateLevelPitch supplies gLevelPitch, which each call
 * copies into the pitch reference that every law adds.
 */
#include "sensors/vertical_steering.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "pfd/servo_link.h"
#include "sensors/air_data_values.h"
#include "sensors/approach_geometry.h"
#include "sensors/approach_steering_terms.h"
#include "sensors/course_deviation.h"
#include "sensors/steering_outputs.h"
#include "sensors/steering_profile.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/autopilot_state.h"
#include "settings/general_setup_settings.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/units.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

// Capture state saved when a capture (state 3) begins. It is restored if the target altitude
// changes mid-capture, and a value of 2 caps the capture vertical speed at 300 ft/min.
std::atomic<std::int32_t> gAltitudeCaptureResumeState{1};
// Target altitude in force when the current capture began; any other target ends the capture.
std::atomic<std::int32_t> gAltitudeCaptureTarget{0};
// Reference altitude of the vertical-speed ramp; kClimbStartUnset until applyRamp places it, and
// set back to that on a mode change.
std::atomic<std::int32_t> gClimbStartAltitude{kClimbStartUnset};
// Slow average of raw pitch, kept by updateLevelPitch.
std::atomic<float> gPitchAverage{0.0f};
VerticalLawState gVerticalLawState;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kOneDegree = 0.017453292f;
// Bound of the final pitch command, in radians.
constexpr float kTwentyDegrees = 0.34906587f;
// The true airspeed floor of the divisions: 25 kt in ft/min and ft/s.
constexpr float kFloorFpm = 25.0f * 6076.115f / 60.0f;
constexpr float kFloorFps = 25.0f * 6076.115f / 3600.0f;
// Marks the link's pitchToHold as not yet taken; hold mode 9 then latches the current attitude.
constexpr float kUnsetPitch = 360.0f;
// Marks the link's verticalSpeedToHold as not yet taken; hold mode 7 swaps in the current vertical
// speed exactly once.
constexpr int kUnsetVerticalSpeed = 0x20000;

template <class T>
T get(const std::atomic<T>& a) { return a.load(kRelaxed); }

// Gains below scale a steering-profile entry by a fixed power of ten, so entries are stored as
// integers.
float entry(int n) { return static_cast<float>(gSteeringProfile.load(kRelaxed)->entries[static_cast<std::size_t>(n)]); }
// Setting in percent as a fraction: 80 gives 0.8.
float percent(const std::atomic<int>& setting) { return static_cast<float>(get(setting)) * 0.01f; }
// The missed-approach state (0 none, 1 climbing at the missed-approach vertical speed, 2 climbing
// to the missed-approach altitude).
std::atomic<int>& missedApproachState() { return gAltitudeCaptureFlag; }
// A zero error counts as negative.
int signOf(std::int32_t error) { return error > 0 ? 1 : -1; }

// The per-packet values the laws share.
struct Packet {
    const AhrsData* ahrs = nullptr;
    float v = 25.0f;        // steering speed, kt
    float tasFpm = 0.0f;    // true airspeed, ft/min (for products)
    float tasFps = 0.0f;
    float fpmDivisor = kFloorFpm;  // floored, for divisions
    float fpsDivisor = kFloorFps;
    std::int32_t error = 0;  // altitude error, ft
    // False only when a servo link is present but pitch is not engaged; the integrals are then
    // frozen rather than cleared.
    bool integrate = false;
    // Copy of gVerticalHoldMode after step 3 may have forced it to 8.
    int holdMode = 0;
};

// Target from gVerticalTargets[2], converted from the user's speed unit for comparison with
// gIndicatedAirspeed.
float airspeedTargetKnots() { return convertSpeedFromUser(static_cast<float>(get(gVerticalTargets[2]))); }

// Law 1.3 without the floors, from a working copy of the integral.
float airspeedCommand(const AhrsData& ahrs, float integral)
{
    // Too fast gives a positive error and nose up. With a gain of 100%, an error of 10 kt, zero
    // trend and zero integral, the result is 0.075 rad above the pitch reference.
    const float a = percent(gAirspeedGain);
    const float err = get(gIndicatedAirspeed) - airspeedTargetKnots();
    return (entry(11) * 0.0001f * ahrs.airspeedTrend + integral * 0.00001f + err * 0.0075f) * a +
           gVerticalLawState.pitchReference;
}

float airspeedIntegralLimit()
{
    const float a = percent(gAirspeedGain);
    // Makes the integral term (a × 1e-5 × integral) reach at most 0.4363 rad (25°). A zero gain
    // gives limit 0, so the clamp holds the integral at 0.
    return a != 0.0f ? 0.436332345f / (a * 0.00001f) : 0.0f;
}

// Law 1.4 from the given integral and previous error; the f term and the c term.
void verticalSpeedLaw(const AhrsData& ahrs, float command, float fpmDivisor, float integral, float previousError,
                      float& f, float& c)
{
    const VerticalLawState& st = gVerticalLawState;
    // Unfloored true airspeed; gamma is the flight-path angle of the commanded rate, e.g. 500
    // ft/min at 10127 ft/min (100 kt) gives about 0.049 rad.
    const float tasFpm = get(gTrueAirspeed) * 6076.115f / 60.0f;
    const auto gamma = static_cast<float>(std::atan2(static_cast<double>(command), static_cast<double>(tasFpm)));
    const float err = command - static_cast<float>(ahrs.verticalSpeed);
    const float s = percent(gVerticalSpeedGain);
    const float k = s / fpmDivisor;
    // Treats successive calls as 1/15 s apart.
    const float derivative = (err - previousError) * 15.0f;
    f = (entry(14) * 0.000001f * derivative + entry(12) * 0.001f * err) * k + gamma + st.pitchReference;
    // f, without the integral, feeds the flight director; c adds the integral term.
    c = f + entry(13) * 0.0000001f * integral * k;
}

float vsIntegralLimit()
{
    // Bounds the integral so that entry 13 × 1e-7 × gain × integral is at most 0.4363.
    const float d = entry(13) * 0.0000001f * percent(gVerticalSpeedGain);
    return d != 0.0f ? 0.436332345f / d : 0.0f;
}

// Ramp of a vertical-speed climb or descent (servo link present): the command and whether the
// ramp limited it.
bool applyRamp(const Packet& p, std::int32_t altitude, std::int32_t vsTarget, std::int32_t& command)
{
    const VerticalLawState& st = gVerticalLawState;
    const int sign = signOf(p.error);
    if (get(gClimbStartAltitude) == kClimbStartUnset) {
        // Current climb rate in ft/s, estimated from pitch above the reference. The ramp gives d =
        // 0.621118·w² (1/1.61), so the start is placed where the ramp already equals that rate: w
        // = 10 ft/s puts it 62 ft behind, and the ramp there is 60·√(1.61·62) ≈ 600 ft/min.
        const double w = std::sin(static_cast<double>(p.ahrs->pitchRaw - st.pitchReference)) * p.tasFps;
        const auto start = static_cast<std::int32_t>(w * w * 0.621118);
        gClimbStartAltitude.store(altitude - sign * std::max(1, start), kRelaxed);
    }
    std::int32_t d = altitude - get(gClimbStartAltitude);
    // Altitude has moved back past the start (or onto it); the start is pulled to one foot behind
    // so the ramp restarts at its floor.
    if (sign * d <= 0) {
        gClimbStartAltitude.store(altitude - sign, kRelaxed);
        d = 1;
    }
    // Floor 250 ft/min; 1000 ft past the start gives 60·√1610 ≈ 2407 ft/min. The ramp limits the
    // command only while it is below the target's magnitude, and it keeps the target's sign.
    const int ramp = std::max(250, static_cast<int>(60.0 * std::sqrt(1.61 * std::abs(d))));
    if (ramp < std::abs(vsTarget)) {
        command = vsTarget < 0 ? -ramp : ramp;
        return true;
    }
    return false;
}

}  // namespace

std::int32_t captureExcess(std::int32_t altitudeError)
{
    // Widened to 64 bits so the magnitude of INT_MIN fits. A 10 ft dead band is subtracted: −500
    // gives 490, and an error of 10 or less gives 0.
    const std::int64_t a = std::llabs(static_cast<std::int64_t>(altitudeError));
    return a >= 11 ? static_cast<std::int32_t>(std::min<std::int64_t>(a - 10, INT_MAX)) : 0;
}

std::int32_t captureProfileVs(std::int32_t altitudeError)
{
    // Vertical speed in ft/min of the capture profile, never negative: an error of 110 ft (excess
    // 100) gives 60·√161 ≈ 761.
    return static_cast<std::int32_t>(60.0 * std::sqrt(1.61 * captureExcess(altitudeError)));
}

void updateLevelPitch(const AhrsData& ahrs, float trueFpm)
{
    // Lost attitude resets the level pitch; lost airspeed or altitude only freezes it.
    if (!ahrs.attitudeValid) {
        gLevelPitch.store(0.0f, kRelaxed);
        return;
    }
    if (!ahrs.airspeedValid || !ahrs.altitudeValid) return;
    // Non-finite results are not stored, so one bad packet cannot poison either filter.
    const float average = 0.985f * get(gPitchAverage) + 0.015f * ahrs.pitchRaw;
    if (std::isfinite(average)) gPitchAverage.store(average, kRelaxed);
    const auto gamma =
        static_cast<float>(std::atan2(static_cast<double>(ahrs.verticalSpeed), static_cast<double>(trueFpm)));
    // Level pitch slowly tracks average pitch minus flight-path angle, i.e. the pitch that gives
    // level flight.
    const float level = 0.03f * (get(gPitchAverage) - gamma) + 0.97f * get(gLevelPitch);
    if (std::isfinite(level)) gLevelPitch.store(level, kRelaxed);
}

// Evaluates the airspeed law on a copy of the integral and writes nothing back, so it can serve as
// a comparison.
float computeAirspeedPitchCommand(const AhrsData& ahrs, bool integrate)
{
    float integral = gVerticalLawState.airspeedIntegral;
    if (integrate) {
        const float limit = airspeedIntegralLimit();
        integral = std::clamp(integral + get(gIndicatedAirspeed) - airspeedTargetKnots(), -limit, limit);
    }
    return airspeedCommand(ahrs, integral);
}

// Reads gVsIntegral and the previous error without updating either; the bool is ignored.
float computeVerticalSpeedPitchCommand(const AhrsData& ahrs, bool, std::int32_t verticalSpeedTarget,
                                       float trueAirspeedFpm)
{
    float f = 0.0f;
    float c = 0.0f;
    verticalSpeedLaw(ahrs, static_cast<float>(verticalSpeedTarget), std::max(trueAirspeedFpm, kFloorFpm),
                     get(gVsIntegral), gVerticalLawState.previousVsError, f, c);
    return c;
}

float computeAltitudeCapturePitchCommand(const AhrsData& ahrs, bool integrate, std::int32_t altitudeError,
                                         float trueAirspeedFpm)
{
    std::int32_t target = 0;
    const std::int32_t profile = captureProfileVs(altitudeError);
    // Zero target once within the dead band or when the profile is at most 100 ft/min.
    if (captureExcess(altitudeError) != 0 && profile > 100) target = altitudeError > 0 ? profile : -profile;
    return computeVerticalSpeedPitchCommand(ahrs, integrate, target, trueAirspeedFpm);
}

PitchSteering computeVerticalSteering(const AhrsData& ahrs, const VerticalSpeeds& speeds)
{
    PitchSteering out;
    VerticalLawState& st = gVerticalLawState;
    // Acquire pairs with the publication of the link pointer.
    ServoLink* link = gServoLink.load(std::memory_order_acquire);
    const bool present = link && link->isPresent();
    // Pitch also counts as engaged when bit 2 of the remote report flags is set.
    const bool pitchEngaged =
        link && (link->isEngaged(kServoPitch) || (link->remoteReportFlags(kServoPitch) & 4u) != 0);
    const bool verticalFunctions = get(gVerticalAutopilotFunctions) != 0;

    // 1. Gate.
    Packet p;
    p.ahrs = &ahrs;
    p.integrate = !(present && !pitchEngaged);
    // Needs lateral and vertical functions together, or an engaged pitch servo, plus valid
    // airspeed and altitude.
    const bool runs = ((get(gLateralAutopilotFunctions) != 0 && verticalFunctions) || pitchEngaged) &&
                      ahrs.airspeedValid && ahrs.altitudeValid;
    if (!runs) {
        gVerticalSteeringMode.store(kVerticalSteeringNone, kRelaxed);
        gEnvelopeLimit.store(0, kRelaxed);
        gVsRampActive.store(0, kRelaxed);
        return out;
    }
    st.pitchReference = get(gLevelPitch);
    // exchange clears the flag, so the reset runs once per mode change.
    if (gAutopilotModeChanged.exchange(0, kRelaxed) != 0) {
        st.altitudeIntegral = 0;
        gVerticalSteeringMode.store(kVerticalSteeringNone, kRelaxed);
        gClimbStartAltitude.store(kClimbStartUnset, kRelaxed);
        gAltitudeCaptureState.store(0, kRelaxed);
        st.captureCheckArmed = 1;
        st.airspeedIntegral = 0.0f;
        gVsIntegral.store(0.0f, kRelaxed);
        st.previousVsError = 0.0f;
        gGlidePathIntegral.store(0.0f, kRelaxed);
    }
    p.v = speeds.steeringKnots;
    p.tasFpm = speeds.trueFpm;
    p.tasFps = speeds.trueFps;
    // Floors keep the divisions finite at low or zero airspeed.
    p.fpmDivisor = std::max(speeds.trueFpm, kFloorFpm);
    p.fpsDivisor = std::max(speeds.trueFps, kFloorFps);

    // 2. Altitude error.
    const int sapCoupled = get(gSapGlidepathCoupled);
    const int glidepathCoupled = get(gGlidepathCoupled);
    const std::int32_t altitude = get(gBaroAltitudeUnfiltered);
    const std::int32_t target = sapCoupled != 0 ? get(gGlidePathAltitude) : get(gAutopilotTargetAltitude);
    // Positive means the target is above the aircraft. Computed in 64 bits before narrowing.
    p.error = static_cast<std::int32_t>(static_cast<std::int64_t>(target) - altitude);
    const std::int32_t vsTarget = get(gVerticalTargets[3]);
    // Defaults: the vertical-speed law at the selected rate.
    std::int32_t command = vsTarget;
    std::int32_t law = kVerticalSteeringVerticalSpeed;
    bool ramped = false;
    bool pitchHold = false;
    float pitchToHold = 0.0f;

    // 3. Law selection.
    if (!verticalFunctions) gVerticalHoldMode.store(8, kRelaxed);
    p.holdMode = get(gVerticalHoldMode);
    bool general = true;
    // Mode 8 moves capture state 0 to 1. While flag bit 2 is clear it commands 0 ft/min. Once
    // below 500 ft/min it takes the altitude rounded to 10 ft as the target, sets the bit, and
    // later calls go on to the general selection.
    if (p.holdMode == 8) {
        int capture = 0;
        gAltitudeCaptureState.compare_exchange_strong(capture, 1, kRelaxed);
        if ((get(gHoldModeFlags) & 2) == 0) {
            general = false;
            if (std::abs(ahrs.verticalSpeed) < 500) {
                const int level = roundToNearestTen(altitude);
                gAutopilotTargetAltitude.store(level, kRelaxed);
                gSelectedAltitude.store(level, kRelaxed);
                gHoldModeFlags.fetch_or(2, kRelaxed);
                if (DULink* du = gDULink.load(std::memory_order_acquire)) du->markDirty(8);
            }
            law = kVerticalSteeringVerticalSpeed;
            command = 0;
        }
    } else if (p.holdMode == 7) {
        general = false;
        law = kVerticalSteeringVerticalSpeed;
        if (link) {
            int none = kUnsetVerticalSpeed;
            link->verticalSpeedToHold.compare_exchange_strong(none, ahrs.verticalSpeed, kRelaxed);
            command = link->verticalSpeedToHold.load(kRelaxed);
        } else {
            command = ahrs.verticalSpeed;
        }
    } else if (p.holdMode == 9) {
        general = false;
        law = kVerticalSteeringVerticalSpeed;
        pitchHold = true;
        if (link) {
            if (link->pitchToHold.load(kRelaxed) == kUnsetPitch) link->setPitchCommand(ahrs.rollRaw, ahrs.pitchRaw);
            pitchToHold = link->pitchToHold.load(kRelaxed);
        } else {
            pitchToHold = ahrs.pitchRaw;
        }
        // Stored in ft/min as every reader takes it.
        const double fps = std::sin(static_cast<double>(pitchToHold - st.pitchReference)) * p.tasFps;
        command = static_cast<std::int32_t>(fps * 60.0);
    }
    // Read before selection; branches a and f and the capture check may clear it for later calls.
    const int missed = get(missedApproachState());
    if (general) {
        const int capture = get(gAltitudeCaptureState);
        if (capture == 3 && sapCoupled == 0 && glidepathCoupled == 0) {  // a. capture in progress
            // A new target ends the capture from the next call; this call still follows the
            // profile.
            if (get(gAutopilotTargetAltitude) != get(gAltitudeCaptureTarget))
                gAltitudeCaptureState.store(get(gAltitudeCaptureResumeState), kRelaxed);
            law = kVerticalSteeringVerticalSpeed;
            command = captureProfileVs(p.error);
            if (!verticalFunctions || get(gAltitudeCaptureResumeState) == 2) {
                command = std::min(command, 300);
            } else if (p.holdMode == 4 || (p.holdMode == 1 && p.error < 0)) {
                command = std::min(command, std::abs(vsTarget));
            }
            // At most 11 ft off, or a profile of 100 ft/min or less: the capture is done and
            // altitude hold takes over.
            if (captureExcess(p.error) == 0 || command <= 100) {
                law = kVerticalSteeringAltitudeHold;
                gAltitudeCaptureState.store(1, kRelaxed);
                missedApproachState().store(0, kRelaxed);
            }
            command = p.error > 0 ? command : -command;
        } else if (missed != 0) {  // b. missed approach
            law = kVerticalSteeringVerticalSpeed;
            command = 500;
            // Arms the capture check only in state 2 with preset 1 set.
            if (missed == 2 && get(gAltitudePresets[1]) != kAltitudePresetUnset) st.captureCheckArmed = 1;
        } else if (glidepathCoupled != 0) {  // c. approach glide path
            int three = 3;
            gAltitudeCaptureState.compare_exchange_strong(three, 2, kRelaxed);
            law = glidepathCoupled == 1 ? kVerticalSteeringGlidePath : kVerticalSteeringVerticalSpeed;
        } else if (sapCoupled != 0) {  // d. synthetic glide path
            if (!verticalFunctions) {
                law = kVerticalSteeringAltitudeHold;
            } else {
                int three = 3;
                gAltitudeCaptureState.compare_exchange_strong(three, 2, kRelaxed);
                law = sapCoupled == 1 ? kVerticalSteeringAltitudeHold : kVerticalSteeringVerticalSpeed;
            }
        } else if (capture == 2 || (capture != 0 && std::abs(p.error) > 150)) {  // e. re-capture
            gAltitudeCaptureState.store(2, kRelaxed);
            law = kVerticalSteeringVerticalSpeed;
            command = p.error > 0 ? 300 : -300;
            st.captureCheckArmed = 1;
        } else if (capture == 1) {  // f. at the target
            law = kVerticalSteeringAltitudeHold;
        } else if (capture == 0) {  // g. climb or descent
            // Within 100 ft with the check disarmed, the altitude is held. Otherwise mode 3 flies
            // airspeed. Mode 4 or a target at or below uses vertical speed, falling back to
            // altitude hold when the selected rate points away from the target and ramping when a
            // link is present. Other climbs fly airspeed.
            if (std::abs(p.error) < 100 && st.captureCheckArmed == 0) {
                law = kVerticalSteeringAltitudeHold;
            } else {
                st.captureCheckArmed = 1;
                if (p.holdMode == 3) {
                    law = kVerticalSteeringAirspeed;
                } else if (p.holdMode == 4 || p.error < 1) {
                    law = kVerticalSteeringVerticalSpeed;
                    if ((vsTarget < 0 && p.error > 0) || (vsTarget > 0 && p.error < 0)) {
                        law = kVerticalSteeringAltitudeHold;
                    } else if (present) {
                        ramped = applyRamp(p, altitude, vsTarget, command);
                    }
                } else {
                    law = kVerticalSteeringAirspeed;
                }
            }
        }
    }

    // 4. Capture check.
    if (st.captureCheckArmed != 0 && get(gAltitudeCaptureState) != 3) {
        const double w = law == kVerticalSteeringAirspeed
                             ? ahrs.verticalSpeed / 60.0
                             : std::sin(static_cast<double>(ahrs.pitchRaw - st.pitchReference)) * p.tasFps;
        const std::int32_t excess = captureExcess(p.error);
        if (excess == 0 || captureProfileVs(p.error) <= 100) {
            law = kVerticalSteeringAltitudeHold;
            gAltitudeCaptureState.store(1, kRelaxed);
            missedApproachState().store(0, kRelaxed);
            st.captureCheckArmed = 0;
        } else if (excess <= 0.621118 * w * w && ((w > 0 && p.error > 0) || (w < 0 && p.error < 0))) {
            bool refused = false;
            if (law == kVerticalSteeringAirspeed) {
                const float capture = computeAltitudeCapturePitchCommand(ahrs, p.integrate, p.error, p.tasFpm);
                // Under the airspeed law the capture is refused if its pitch would be steeper
                // toward the target than the last airspeed command.
                refused = p.error < 0 ? capture < st.lastAirspeedCommand : capture > st.lastAirspeedCommand;
            }
            if (!refused) {
                // Saves the target and state that step 3a later compares with and restores.
                gAltitudeCaptureTarget.store(get(gAutopilotTargetAltitude), kRelaxed);
                gAltitudeCaptureResumeState.store(get(gAltitudeCaptureState), kRelaxed);
                gAltitudeCaptureState.store(3, kRelaxed);
            }
        }
    }

    // 5. Outputs of the selection.
    gVerticalSpeedCommand.store(command, kRelaxed);
    gVsRampActive.store(ramped ? 1 : 0, kRelaxed);
    // A change of law suppresses the lead term for this call.
    const bool lawChanged = law != st.previousLaw;
    st.previousLaw = law;
    gVerticalSteeringMode.store(law, kRelaxed);

    // Laws.
    const float reference = st.pitchReference;
    float c = 0.0f;
    float f = 0.0f;
    if (pitchHold) {
        c = f = pitchToHold;
    } else if (law == kVerticalSteeringAltitudeHold) {
        gAltitudeCaptureState.store(1, kRelaxed);
        // Sums feet of error once per call, saturating in 64 bits.
        if (p.integrate) st.altitudeIntegral = static_cast<std::int32_t>(
                             std::clamp<std::int64_t>(static_cast<std::int64_t>(st.altitudeIntegral) + p.error, INT_MIN, INT_MAX));
        // Gain falls with speed; at 139 kt k equals the setting's fraction.
        const float k = (139.036194f / p.v) * percent(gAltitudeHoldGain);
        if (k > 0.0f) {
            // Limits the integral term (1.2e-8 × k × integral) to 1°, capped at 2e9 so it fits an
            // int32.
            const double limit = std::min(0.0174532924 / (static_cast<double>(k) * 0.000000012), 2.0e9);
            const auto l = static_cast<std::int32_t>(limit);
            st.altitudeIntegral = std::clamp(st.altitudeIntegral, -l, l);
        }
        float v = 0.0f;
        // Feed-forward rate of the synthetic glide path: a 3° path, aligned track and 100 kt give
        // about −530 ft/min.
        if (get(gSapCaptured) != 0 && sapCoupled != 0) {
            const AdvisedRunwayGeometry g = advisedRunwayGeometrySnapshot();
            const double angle = -g.glidePathAngle * kPi / 180.0;
            const double bearing = g.referenceBearing * kPi / 180.0;
            v = static_cast<float>(std::sin(angle) * std::cos(get(gTrack) - bearing) * get(gGroundSpeed) * 6076.115 / 60.0);
        }
        // Vertical-speed and altitude errors scaled by k, plus the feed-forward as a small-angle
        // flight-path angle and the reference.
        f = ((v - static_cast<float>(ahrs.verticalSpeed)) * 0.0000012f + static_cast<float>(p.error) * 0.00048f) * k +
            v / p.fpmDivisor + reference;
        c = f + static_cast<float>(st.altitudeIntegral) * 0.000000012f * k;
    } else if (law == kVerticalSteeringAirspeed) {
        // Restored when a bound applies, so the integral does not wind up against it.
        const float before = st.airspeedIntegral;
        if (p.integrate) {
            const float limit = airspeedIntegralLimit();
            st.airspeedIntegral =
                std::clamp(st.airspeedIntegral + get(gIndicatedAirspeed) - airspeedTargetKnots(), -limit, limit);
        }
        c = airspeedCommand(ahrs, st.airspeedIntegral);
        // Keeps a climb at least 50 ft/min of flight-path angle above the reference, and a descent
        // at least as far below it.
        const float floor = 50.0f / p.fpmDivisor + reference;
        const float ceiling = -50.0f / p.fpmDivisor + reference;
        if (p.error > 0 && c < floor) {
            c = floor;
            st.airspeedIntegral = before;
        } else if (p.error < 0 && c > ceiling) {
            c = ceiling;
            st.airspeedIntegral = before;
        }
        // Compared by the capture check's refusal test.
        st.lastAirspeedCommand = c;
        f = c;
    } else if (law == kVerticalSteeringVerticalSpeed) {
        const float err = static_cast<float>(command) - static_cast<float>(ahrs.verticalSpeed);
        if (p.integrate) {
            const float limit = vsIntegralLimit();
            gVsIntegral.store(std::clamp(get(gVsIntegral) + err, -limit, limit), kRelaxed);
        }
        verticalSpeedLaw(ahrs, static_cast<float>(command), p.fpmDivisor, get(gVsIntegral), st.previousVsError, f, c);
        st.previousVsError = err;
        // During a capture in airspeed-type modes, a vertical-speed pitch more than 1° beyond the
        // airspeed law toward the target gives way to the airspeed command. Capture state 0 then
        // sends the next call to branch g.
        if (get(gAltitudeCaptureState) == 3 && verticalFunctions && get(gAltitudeCaptureResumeState) != 2 &&
            (p.holdMode == 3 || (p.holdMode == 1 && p.error > 0))) {
            const float a = computeAirspeedPitchCommand(ahrs, p.integrate);
            if ((p.error > 0 && c > a + kOneDegree) || (p.error <= 0 && c < a - kOneDegree)) {
                gVsIntegral.store(0.0f, kRelaxed);
                gAltitudeCaptureState.store(0, kRelaxed);
                c = a;
                st.lastAirspeedCommand = a;
            }
        }
    } else if (law == kVerticalSteeringGlidePath) {
        const float k = (139.036194f / p.v) * percent(gGlideslopeGain);
        // Ground speed in ft/s when position is valid, else true airspeed.
        const float u = get(gPositionValid) ? get(gGroundSpeed) * 6076.115f / 3600.0f : p.tasFps;
        const int d = (gCdi.verticalDeviation.load(kRelaxed) * 23) / 100;
        // Default path of −3° in radians, replaced by the approach or synthetic path angle when
        // known.
        float theta = -0.05235988f;
        if (glidepathCoupled != 0 && get(gApproachGlidePathKnown) != 0) {
            theta = -get(gApproachGlidePathAngle) * static_cast<float>(kPi / 180.0);
        } else if (get(gSapCaptured) != 0) {
            theta = -advisedRunwayGeometrySnapshot().glidePathAngle * static_cast<float>(kPi / 180.0);
        }
        float integral = get(gGlidePathIntegral);
        if (p.integrate) integral += static_cast<float>(d);
        const float denominator = entry(22) * 0.0000001f * k;
        if (denominator > 0.0f) {
            // Bounds the integral term to 1°, truncated to a whole count.
            const auto l = static_cast<float>(static_cast<std::int32_t>(std::min(0.0174532924 / denominator, 2.0e9)));
            integral = std::clamp(integral, -l, l);
        }
        gGlidePathIntegral.store(integral, kRelaxed);
        // Desired descent rate (sin θ × u × 60, about −530 ft/min at 169 ft/s on 3°) minus the
        // measured rate, plus the scaled deviation, all times k, plus θ and the reference.
        f = ((static_cast<float>(std::sin(static_cast<double>(theta))) * u * 60.0f - static_cast<float>(ahrs.verticalSpeed)) *
                 entry(23) * 0.00001f +
             entry(21) * 0.0001f * static_cast<float>(d)) *
                k +
            theta + reference;
        c = f + entry(22) * 0.0000001f * integral * k;
    }

    // 2. Pitch change limits.
    if (!present) {
        // Without a link, both outputs stay within a band about current pitch: 6.44/fpsDivisor is
        // about 0.038 rad at 100 kt. The band doubles for glide path, synthetic path or missed
        // approach.
        float band = 2.0f * 3.22f / p.fpsDivisor;
        if ((verticalFunctions && law == kVerticalSteeringGlidePath) || sapCoupled != 0 || missed != 0) band *= 2.0f;
        c = std::clamp(c, ahrs.pitchRaw - band, ahrs.pitchRaw + band);
        f = std::clamp(f, ahrs.pitchRaw - band, ahrs.pitchRaw + band);
    } else {
        // With a link the command slews at most 1.61/fpsDivisor/15 per call. The limit applies
        // only when engaged on this call and the previous one, so engagement starts unlimited.
        const float step = (1.61f / p.fpsDivisor) * 0.0666667f;
        if (pitchEngaged && st.slewPreviousEngaged)
            c = std::clamp(c, st.slewPreviousCommand - step, st.slewPreviousCommand + step);
        st.slewPreviousCommand = c;
        st.slewPreviousEngaged = pitchEngaged;
    }

    // 3. Envelope protection.
    gEnvelopeLimit.store(0, kRelaxed);
    if (pitchEngaged) {
        const float a = percent(gAirspeedGain);
        const float limit = airspeedIntegralLimit();
        const int vso = get(gStallSpeedLandingConfigVso);
        const int vs1 = get(gStallSpeedCleanConfigVs1);
        const int vne = get(gNeverExceedSpeedVne);
        // The minimum falls back to Vs1 when below the stall reference (Vso, else Vs1). The
        // maximum falls back to Vne when below the minimum or above Vne.
        const int stallReference = vso != 0 ? vso : vs1;
        int minimum = get(gEnvelopeMinimumSpeed);
        if (minimum < stallReference) minimum = vs1;
        int maximum = get(gEnvelopeMaximumSpeed);
        if (maximum < minimum || maximum > vne) maximum = vne;
        const float ias = get(gIndicatedAirspeed);
        const float trend = ahrs.airspeedTrend;

        const float eLow = ias - convertSpeedFromUser(static_cast<float>(minimum));
        const float mLow = (entry(17) * 0.01f * entry(11) * 0.0001f * trend + entry(15) * 0.01f * eLow * 0.0075f +
                            entry(16) * 0.01f * st.lowSpeedIntegral * 0.00001f) * a + st.pitchReference;
        // Too slow: the command is held no higher than the pitch that regains the minimum speed.
        // The integral grows only while limiting and resets otherwise.
        if (c > mLow) {
            c = mLow;
            gEnvelopeLimit.store(-1, kRelaxed);
            st.lowSpeedIntegral = std::clamp(st.lowSpeedIntegral + eLow, -limit, limit);
        } else {
            st.lowSpeedIntegral = 0.0f;
        }
        const float eHigh = ias - convertSpeedFromUser(static_cast<float>(maximum));
        const float mHigh = (entry(20) * 0.01f * entry(11) * 0.0001f * trend + entry(18) * 0.01f * eHigh * 0.0075f +
                             entry(19) * 0.01f * st.highSpeedIntegral * 0.00001f) * a + st.pitchReference;
        // Checked after the low limit, so the high-speed bound wins when both apply.
        if (c < mHigh) {
            c = mHigh;
            gEnvelopeLimit.store(1, kRelaxed);
            st.highSpeedIntegral = std::clamp(st.highSpeedIntegral + eHigh, -limit, limit);
        } else {
            st.highSpeedIntegral = 0.0f;
        }
    }

    // 4. Final command and the lead term.
    c = std::clamp(c, -kTwentyDegrees, kTwentyDegrees);
    const int activity = get(gPitchActivity);
    // Without a link, adds activity percent of the per-second change of (command − pitch). Ticks
    // are taken as milliseconds, and a zero interval counts as 66.
    if (!present && activity != 0) {
        host::Tick dt = ahrs.packetTick - st.leadPreviousTick;
        if (dt == 0) dt = 66;
        const float difference = c - ahrs.pitchRaw;
        if (!lawChanged)
            c += (difference - st.leadPreviousDifference) * static_cast<float>(activity) * 0.01f /
                 (static_cast<float>(dt) * 0.001f);
        st.leadPreviousDifference = difference;
        st.leadPreviousTick = ahrs.packetTick;
        c = std::clamp(c, -kTwentyDegrees, kTwentyDegrees);
    }
    // A non-finite command is reported invalid with 0; the flight director is passed through
    // unclamped.
    out.valid = std::isfinite(c);
    out.command = out.valid ? c : 0.0f;
    out.flightDirector = f;
    return out;
}

int roundToNearestTen(int value)
{
    // Halves round upward: 1235→1240, −1235→−1230, −1236→−1240.
    const int r = value % 10;
    if (r == 0) return value;
    if (r >= 5) return value - r + 10;
    if (r <= -6) return value - r - 10;
    return value - r;
}
