#include "settings/analog_input_settings.h"

std::atomic<int> gAnalogFunction[kAnalogInputCount] = {};
std::atomic<int> gAnalogAuxFunction[kAnalogInputCount] = {};
std::atomic<int> gAnalogExt2NavMode{0};
