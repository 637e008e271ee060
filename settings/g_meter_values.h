#pragma once
// The g-meter's saved extremes.

#include <atomic>

// The highest and lowest normal acceleration (g) the attitude packets have shown since the g-meter's
// last reset; 1.0 at start. Saved state.
extern std::atomic<float> gMaxG;
extern std::atomic<float> gMinG;
