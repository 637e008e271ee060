#pragma once
// The winds-aloft height keys of the map's WIND background. Not built yet: the keys do not change
// the choice, which stays "Auto".

#include <atomic>

// The pilot's level choice: 0 "Auto" (the level nearest the aircraft), 1 the surface, n = 2 to 15
// the level of 3 x (n - 1) thousand feet.
extern std::atomic<int> gWindsLevel;
// The level the render pass last drew (same numbering, without 0); 255 when it had no winds.
extern std::atomic<int> gWindsShownLevel;
