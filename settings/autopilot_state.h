#pragma once
// Pilot-set values and autopilot words that the start-up and the frame read and write. The
// selected and target altitudes are set by the ALT, SET and VRATE handlers (pfd/pilot_set_values.h,
// pfd/climb_descent_targets.h); the navigation-source words by pfd/navigation_source.h, which
// also rebuilds the navigation-source records every frame (updateNavigationAndSteering).

#include <atomic>

// Values of gNavSource (and of gPositionSource for the two GPSs). -1 means none where a function
// returns a source.
enum NavSource : int { kNavGps1 = 0, kNavNav1 = 2, kNavNav2 = 3, kNavGps2 = 4 };
extern std::atomic<int> gNavSource;
// The selected course (radians, magnetic) and the course kept per source: GPS1, GPS2, NAV1, NAV2.
extern std::atomic<float> gSelectedCourse;
extern std::atomic<float> gNavSourceCourses[4];
// Index of each source in gNavSourceCourses.
inline constexpr int kCourseSlotGps1 = 0;
inline constexpr int kCourseSlotGps2 = 1;
inline constexpr int kCourseSlotNav1 = 2;
inline constexpr int kCourseSlotNav2 = 3;
// The position source: 0 (GPS1) or 4 (GPS2).
extern std::atomic<int> gPositionSource;
// The selected altitude (feet, turned with ALT) and the confirmed target altitude that the
// autopilot and the flight-data computation fly to (set from the selected altitude at start-up).
extern std::atomic<int> gSelectedAltitude;
extern std::atomic<int> gTargetAltitude;
inline std::atomic<int>& gAutopilotTargetAltitude = gTargetAltitude;
// 1 while the roll axis steers the course (the heading bug is idle): NAV mode, a captured approach,
// or a captured synthetic approach on a GPS source. The frame computes it once per frame (1 at
// start); the heading tape and the map read it. gHeadingBugIdle and gCourseSteering name it too.
extern std::atomic<int> gSteeringByCourse;
inline std::atomic<int>& gCourseSteering = gSteeringByCourse;
// The lateral hold mode of the autopilot mode logic (its vertical companion is gVerticalHoldMode,
// settings/pfd_state_values.h); the servo link writes it on a button engage.
extern std::atomic<int> gHeadingHoldMode;
// Bit 0: S&L has levelled the wings and set the heading bug; bit 1: S&L has set the target
// altitude. 2 at start; the S&L and 180 degree keys and a servo button engage clear it.
extern std::atomic<int> gHoldModeFlags;
