/*
 * Defines the flight-display values with their start values: no drift, no limit, heading on the
 * tape, no capture, zero deviation and bearings.
 */
#include "app/frame_flight_values.h"

std::atomic<float> gDisplayDrift{0.0f};
std::atomic<int> gDisplayDriftLimited{0};
std::atomic<int> gHeadingTapeShowsTrack{0};
std::atomic<int> gSapCaptured{0};
std::atomic<float> gCrossTrackDeviation{0.0f};
std::atomic<float> gAdvisedRunwayBearing{0.0f};
std::atomic<float> gAdvisedRunwayCourse{0.0f};
