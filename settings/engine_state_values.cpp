#include "settings/engine_state_values.h"

#include "host/memory_order.h"

std::atomic<float> gFuelRemaining{0.0f};
std::atomic<int> gFuelPreviousTenths{200};
std::atomic<int> gEngineDisplayMode{0};

float getFuelRemaining() { return gFuelRemaining.load(kRelaxed); }

float enginePageFuelTotal() { return getFuelRemaining(); }
