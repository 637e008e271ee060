#include "engine/engine_state_values.h"

std::atomic<float> gFuelRemaining{0.0f};
std::atomic<std::int16_t> gTrendSpan{0};
std::atomic<int> gFuelPreviousTenths{200};
std::atomic<int> gEngineDisplayMode{0};

void setTrendSpan(std::int16_t span) { gTrendSpan.store(span, std::memory_order_relaxed); }
