#pragma once
// Lateral steering, steps 4 and 5 of the flight-data computation: what the aircraft should fly
// laterally (a course with a cross-track distance, or a heading) and the roll command that flies
// it, limited to the bank limit. Runs on the selected AHRS unit's reader thread; reads the mode
// words, the navigation records and the settings without locks (single words), the GPS
// destination and the advised runway geometry as snapshots.

#include "host/time.h"
#include "sensors/ahrs_data.h"

#include <atomic>

// The lateral target of one packet (step 4), before the special modes and the laws.
struct LateralTarget {
    bool exists = false;
    bool radioNavigation = false;
    float desiredCourse = 0.0f;  // radians, true, 0 to 2 pi
    float crossTrack = 0.0f;     // nm, the sign as the source gives it
};

// The result of steps 4 and 5.
struct LateralSteering {
    bool target = false;     // a lateral target exists
    float rollCommand = 0;   // radians, within +-bankLimit (0 without a target)
    float bankLimit = 0;     // radians
};

// The four integrators of the laws (radians; 0 at start, live for the whole run). Owned by the
// reader thread of the selected AHRS unit.
struct LateralSteeringIntegrators {
    float crossTrack = 0.0f;
    float trackError = 0.0f;
    float command = 0.0f;
    float heading = 0.0f;
};
extern LateralSteeringIntegrators gLateralIntegrators;

// Steps 4 and 5 for the packet's AHRS data; steeringKnots is the steering speed of step 2.
LateralSteering computeLateralSteering(const AhrsData& ahrs, float steeringKnots, host::Tick now);

// Step 4 alone (the lateral target of cases A1 to A8).
LateralTarget findLateralTarget();

// Case A7's probe: the cross-track distance (nm) of the own position from the line of the true
// course (radians) through the waypoint. The probe starts at the waypoint and walks along the
// course by 10, 20, 30 ... nm until it is more than 9 nm away and within 45 degrees of the course
// direction; it gives up after kCourseProbeMaxSteps steps (a non-finite position or course never
// satisfies the test). False when no probe was accepted.
inline constexpr int kCourseProbeMaxSteps = 40;
bool findCourseCrossTrack(float waypointLat, float waypointLon, float desiredCourse, float& crossTrack,
                          float* acceptedDistance = nullptr);

// 1 when the navigation law's bank command for the cross-track (nm) and track error (radians)
// lies outside +-bankLimit (radians), else 0. The leg sequencing and the frame's synthetic
// approach turn call it.
int isTurnAnticipationReached(float crossTrack, float trackError, float bankLimit);
