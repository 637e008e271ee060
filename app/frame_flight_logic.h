#pragma once
// The per-frame flight logic of frame sections 7 and 9, on the UI thread: the autopilot
// functions the configuration allows, the automatic navigation source from an external
// navigator's discretes or ARINC signals, the heading reference's fall-back to the GPS track,
// in-flight detection with the takeoff and landing events, the g-meter's automatic reset, the
// track-up reference with its speed hysteresis, the heading-bug style, the heading-tape track
// marker; then the synthetic approach turn and glide path, the waypoint hold with the GPS course
// slots and the cross-track distance, the map centring and the glideslope capture.
//
// Inputs are read without locks (device threads write them; a value may be one update old).

#include "host/time.h"
#include "pfd/autopilot_state.h"
#include "sensors/steering_outputs.h"

#include <atomic>
#include <cstdint>

// In flight (gInFlight, app/paint_frame.h); the flight's start tick and its time so far (ms).
extern std::atomic<host::Tick> gFlightStartTick;
extern std::atomic<std::uint32_t> gFlightTime;
// The last tick at which the aircraft was seen moving.
extern std::atomic<host::Tick> gInFlightHoldTick;
// The last automatic navigation-source choices (-1 none yet).
extern std::atomic<int> gAutoNavChoiceAnalog;
extern std::atomic<int> gAutoNavChoiceArinc;
// G-meter reset: 0 done, 1 at start (decides on the first AHRS data), 2 waits for airspeed,
// 3 asked by "RESET GMETER".
extern std::atomic<int> gGMeterResetState;
inline std::atomic<int>& gGMeterResetRequest = gGMeterResetState;  // "RESET GMETER" sets 3
// The heading tape, the attitude indicator and the map show the track up.
extern std::atomic<int> gTrackUpActive;
// The heading bug is drawn in its idle style: the steering's gSteeringByCourse.
inline std::atomic<int>& gHeadingBugIdle = gSteeringByCourse;
// The heading-tape track marker: its limit (radians), the limited angle (radians), the limit
// flag and the excess beyond the limit (radians).
extern std::atomic<float> gHeadingMarkerLimit;
extern std::atomic<float> gTrackMarkerAngle;
extern std::atomic<int> gTrackMarkerLimited;
extern std::atomic<float> gTrackMarkerExcess;

// Section 9 state.
// The synthetic glideslope: 0 released, 1 captured. The vertical steering reads it as
// gSapGlidepathCoupled (1: the altitude-hold law follows the synthetic-approach altitude).
extern std::atomic<int> gSyntheticGlideslopeState;
inline std::atomic<int>& gSapGlidepathCoupled = gSyntheticGlideslopeState;
// The glideslope capture: 0 not captured, 1 captured, 2 captured with the vertical deviation
// invalid; and its timer tick (0 stopped). The vertical steering reads it as gGlidepathCoupled
// (1: the glide-path law; 2: the vertical-speed law).
extern std::atomic<int> gGlideslopeCaptureState;
inline std::atomic<int>& gGlidepathCoupled = gGlideslopeCaptureState;
extern std::atomic<host::Tick> gGlideslopeTimerTick;
// The hold's GPS side (0 GPS1, 1 GPS2) and its cross-track distance (nm).
extern std::atomic<int> gHoldSide;
extern std::atomic<float> gHoldCrossTrack;
// The synthetic approach's intercept angle (radians, 20 to 90 degrees), glide-path altitude and
// approach altitude (feet), for the steering computation.
extern std::atomic<float> gSapInterceptAngle;
extern std::atomic<std::int32_t> gGlidePathAltitude;
extern std::atomic<std::int32_t> gApproachAltitude;
// Start ticks of the flight display's timed messages (0: not shown).
extern std::atomic<host::Tick> gSapCapturedMessageTick;
extern std::atomic<host::Tick> gSapDisconnectMessageTick;

// Section 7 steps 2 to 11, before the navigation and steering update.
void updateFlightLogic();
// Section 7 step 14, after updateWindTriangle: the heading-tape track marker.
void updateTrackMarker();
// Section 9.
void updateApproachAndNavigation();

// "RESET GMETER": the extremes are reset at the next frame with AHRS data.
void requestGMeterReset();
