#pragma once
// Values the frame's per-frame flight logic (app/frame_flight_logic.cpp) keeps for the flight
// display; each holds its start value (no drift, no synthetic approach, no cross-track) until the
// logic's first frame.

#include "plan/route.h"

#include <atomic>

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
