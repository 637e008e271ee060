#pragma once
// The outputs of the per-packet flight-data computation: the steering commands with their
// validity, the flight-director cues and the vertical steering state. Written only by that
// computation (on the selected AHRS unit's reader thread); read without a lock by the UI thread
// and the output threads. All zero at start.

#include <atomic>
#include <cstdint>

extern std::atomic<int> gRollSteeringValid;
extern std::atomic<float> gFlightDirectorRoll;   // radians, smoothed, sense of the AHRS roll
extern std::atomic<int> gPitchSteeringValid;
extern std::atomic<float> gFlightDirectorPitch;  // radians, smoothed, sense of the AHRS pitch

// 0 none, 2 altitude hold, 3 airspeed, 4 vertical speed, 6 glide path.
enum VerticalSteeringMode : std::int32_t {
    kVerticalSteeringNone = 0,
    kVerticalSteeringAltitudeHold = 2,
    kVerticalSteeringAirspeed = 3,
    kVerticalSteeringVerticalSpeed = 4,
    kVerticalSteeringGlidePath = 6,
};
extern std::atomic<std::int32_t> gVerticalSteeringMode;
extern std::atomic<std::int32_t> gVerticalSpeedCommand;  // ft/min
extern std::atomic<int> gVsRampActive;
// -1 the low-speed limit holds the pitch command, 1 the high-speed limit, 0 none.
extern std::atomic<std::int32_t> gEnvelopeLimit;
// 0 climb or descent towards the target, 1 at the target (altitude hold; 1 at start), 2 far from
// the target and re-capturing at 300 ft/min, 3 capture in progress.
extern std::atomic<std::int32_t> gAltitudeCaptureState;
extern std::atomic<float> gLevelPitch;     // radians
extern std::atomic<float> gAngleOfAttack;  // degrees
extern std::atomic<int> gAoaMeasured;

// Raised whenever the autopilot's vertical situation changes; the vertical steering consumes it.
extern std::atomic<int> gAutopilotModeChanged;
void setAutopilotModeChanged();
