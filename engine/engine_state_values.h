#pragma once
// The engine page's state words that the state saver keeps in State.dat. The engine page's fuel
// totaliser and trend graphs are not built yet: each holds its start-up value.

#include <atomic>
#include <cstdint>

// Fuel remaining of the fuel totaliser, gallons (key 11).
extern std::atomic<float> gFuelRemaining;
// The time window of the trend graphs (key 19); setTrendSpan applies one to both graphs.
extern std::atomic<std::int16_t> gTrendSpan;
void setTrendSpan(std::int16_t span);
extern std::atomic<int> gFuelEntrySelection;  // 34
// The engine display mode (key 47; the documents call it EngineDisplayMode).
extern std::atomic<int> gEngineDisplayMode;
