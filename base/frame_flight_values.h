#pragma once
// Values the frame's per-frame flight logic (app/frame_flight_logic.cpp) keeps for the flight
// display; each holds its start value (no drift, no synthetic approach, no cross-track) until the
// logic's first frame.

#include "host/time.h"

#include <atomic>
#include <cstdint>

// Track - heading wrapped to +-180 degrees and limited to +-30 (full page) or +-10 (split pages);
// 0 while the heading tape shows the track. Degrees. The flag is set while the limit applies.
extern std::atomic<float> gDisplayDrift;
extern std::atomic<int> gDisplayDriftLimited;
// The heading tape shows the track instead of the heading.
extern std::atomic<int> gHeadingTapeShowsTrack;
// A synthetic approach is captured.
extern std::atomic<int> gSapCaptured;
// Cross-track deviation of the synthetic approach while it is active, else of the GPS route, in
// the user's distance unit. The CDI full scale (gCdiFullScale, hundredths of a nautical mile) is
// the active route's (plan/route.h).
extern std::atomic<float> gCrossTrackDeviation;
// The bearing to the advised runway and the runway course (degrees) of the synthetic approach.
extern std::atomic<float> gAdvisedRunwayBearing;
extern std::atomic<float> gAdvisedRunwayCourse;

// In flight (gInFlight, base/frame_flags.h); the flight's start tick and its time so far (ms).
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
