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

#include "base/frame_flight_values.h"
#include "host/time.h"
#include "sensors/steering_outputs.h"
#include "settings/autopilot_state.h"

#include <atomic>
#include <cstdint>

// The heading bug is drawn in its idle style: the steering's gSteeringByCourse.
inline std::atomic<int>& gHeadingBugIdle = gSteeringByCourse;

// Section 7 steps 2 to 11, before the navigation and steering update.
void updateFlightLogic();
// Section 7 step 14, after updateWindTriangle: the heading-tape track marker.
void updateTrackMarker();
// Section 9.
void updateApproachAndNavigation();

// "RESET GMETER": the extremes are reset at the next frame with AHRS data.
void requestGMeterReset();
