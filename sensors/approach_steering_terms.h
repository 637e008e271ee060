#pragma once
// Terms of the vertical steering that the frame's glideslope capture resets.

#include "sensors/steering_outputs.h"

#include <atomic>

// The vertical-speed integrator ((ft/min)-packets) and the glide-path integrator
// (deviation-packets).
extern std::atomic<float> gVsIntegral;
extern std::atomic<float> gGlidePathIntegral;
// The frame's re-capture word (1 at start, set to 1 when the glideslope becomes valid again) is
// the altitude capture state.
inline std::atomic<std::int32_t>& gGlidePathRecapture = gAltitudeCaptureState;
