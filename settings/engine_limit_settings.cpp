/*
 * Defines the speed and fuel-flow limits, each starting at 0.
 */
#include "settings/engine_limit_settings.h"

std::atomic<int> gMinRpm{0};
std::atomic<int> gMaxRpm{0};
std::atomic<int> gMaxFuelFlow{0};
