#pragma once
// The desired track of the active leg (radians, magnetic), kept by flight planning.

#include <atomic>

extern std::atomic<float> gDesiredTrack;
