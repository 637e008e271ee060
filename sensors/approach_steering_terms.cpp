/*
 * Defines the two vertical-steering integrators, both starting at zero.
 */
#include "sensors/approach_steering_terms.h"

std::atomic<float> gVsIntegral{0.0f};
std::atomic<float> gGlidePathIntegral{0.0f};
