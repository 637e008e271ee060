#pragma once
// Vertical steering, steps 6 and 7 of the flight-data computation: the level-flight pitch
// estimate, the choice of the vertical law with the altitude capture, then the law itself, the
// pitch change limits, the envelope protection and the "Pitch Activity" lead. Runs on the selected
// AHRS unit's reader thread.
//
// Divisions by the true airspeed use the airspeed floored at 25 kt (as the steering speed is), so
// a valid airspeed of 0 never gives a non-finite command; a command that is not finite anyway is
// reported invalid.

#include "host/time.h"
#include "sensors/ahrs_data.h"

#include <atomic>
#include <cstdint>

// Capture words: the state to return to when the target changes during a capture (1 at start),
// the target the capture started for (feet), the altitude from which a vertical-speed climb or
// descent ramps up (-5000: unset), and the slow average of the pitch (radians).
extern std::atomic<std::int32_t> gAltitudeCaptureResumeState;
extern std::atomic<std::int32_t> gAltitudeCaptureTarget;
extern std::atomic<std::int32_t> gClimbStartAltitude;
extern std::atomic<float> gPitchAverage;
inline constexpr std::int32_t kClimbStartUnset = -5000;

// The speeds of the packet (Part of step 2 of the computation).
struct VerticalSpeeds {
    float steeringKnots = 25.0f;  // V: true airspeed floored at 25 kt
    float trueFpm = 0.0f;         // true airspeed, ft/min, whatever its validity
    float trueFps = 0.0f;         // true airspeed, ft/s
};

// The pitch command of the packet.
struct PitchSteering {
    bool valid = false;
    float command = 0.0f;         // servo and ARINC pitch command, radians
    float flightDirector = 0.0f;  // flight-director pitch command, radians
};

// Controller state of the laws (0 at start; owned by the reader thread of the selected unit).
struct VerticalLawState {
    float pitchReference = 0.0f;         // gLevelPitch at the start of the vertical step
    int captureCheckArmed = 0;
    std::int32_t previousLaw = 0;
    std::int32_t altitudeIntegral = 0;   // foot-packets
    float airspeedIntegral = 0.0f;       // knot-packets
    float lastAirspeedCommand = 0.0f;    // radians
    float lowSpeedIntegral = 0.0f;
    float highSpeedIntegral = 0.0f;
    float previousVsError = 0.0f;
    float leadPreviousDifference = 0.0f;  // radians
    host::Tick leadPreviousTick = 0;
    float slewPreviousCommand = 0.0f;     // radians
    bool slewPreviousEngaged = false;
};
extern VerticalLawState gVerticalLawState;

// Step 6: the level-flight pitch estimate (gLevelPitch).
void updateLevelPitch(const AhrsData& ahrs, float trueFpm);
// Step 7: the vertical steering of the packet.
PitchSteering computeVerticalSteering(const AhrsData& ahrs, const VerticalSpeeds& speeds);

// The airspeed law's pitch command for the airspeed target, from a working copy of the integral
// (integrate adds this packet's error to the copy). Radians. Stores nothing.
float computeAirspeedPitchCommand(const AhrsData& ahrs, bool integrate);
// The capture profile's vertical speed for the altitude error (0 within 10 ft, or when the profile
// gives 100 ft/min or less), signed as the error, flown by the vertical-speed law. Stores nothing.
float computeAltitudeCapturePitchCommand(const AhrsData& ahrs, bool integrate, std::int32_t altitudeError,
                                         float trueAirspeedFpm);
// The vertical-speed law for the target (ft/min) with the present integral and previous error.
// Stores nothing.
float computeVerticalSpeedPitchCommand(const AhrsData& ahrs, bool integrate, std::int32_t verticalSpeedTarget,
                                       float trueAirspeedFpm);

// The capture profile: e+(x) = |x| - 10 when |x| >= 11, else 0; profileVs(x) = 60 sqrt(1.61 e+).
std::int32_t captureExcess(std::int32_t altitudeError);
std::int32_t captureProfileVs(std::int32_t altitudeError);

// To the nearest multiple of 10, a half away from zero for positive values and toward zero for
// negative ones: 15 -> 20, 14 -> 10, -15 -> -10, -16 -> -20.
int roundToNearestTen(int value);
