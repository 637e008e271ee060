#pragma once
// 1 while the pilot selected the GPS course by hand (flight planning; not built yet: never).

#include <atomic>

extern std::atomic<int> gGpsCourseManuallySelected;
