#include "settings/analog_input_settings.h"

std::atomic<int> gAnalogFunction[kAnalogInputCount] = {};
std::atomic<int> gAnalogAuxFunction[kAnalogInputCount] = {};
