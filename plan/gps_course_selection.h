#pragma once
// 1 while the pilot selected the GPS course by hand. No flight-planning rule sets it, so it stays 0
// and the GPS flies its own course (the map's course knob and CRS box read it).

#include <atomic>

extern std::atomic<int> gGpsCourseManuallySelected;
