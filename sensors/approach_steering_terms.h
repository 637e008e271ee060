#pragma once
// Terms of the steering computation that the glideslope capture resets. The vertical steering is
// not built yet: the terms hold their start values.

#include <atomic>

// The vertical-speed and glide-path integrators.
extern std::atomic<float> gVsIntegral;
extern std::atomic<float> gGlidePathIntegral;
// The glide path's re-capture word (1 at start).
extern std::atomic<int> gGlidePathRecapture;
