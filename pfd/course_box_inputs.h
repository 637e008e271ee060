#pragma once
// The navigation outputs the map's course box reads that the autopilot logic does not keep yet:
// whether an external navigator supplies the course (no). The external-OBS synchronisation state
// (0 none, 1 synchronised, 2 waiting for the pilot) is gCdi.courseReminder.

#include <atomic>

extern std::atomic<int> gExternalCourseSource;
