#pragma once
// What the map's course box reads of the navigation outputs beyond gCdi: whether an external
// course data source supplies the course. No rule of the flight display or autopilot sets it, so
// it stays 0 (none). The external-OBS synchronisation state (0 none, 1 synchronised, 2 waiting for
// the pilot) is gCdi.courseReminder.

#include <atomic>

extern std::atomic<int> gExternalCourseSource;
