#pragma once
// The engine page's state words that the state saver keeps in State.dat.

#include <atomic>
#include <cstdint>

// Fuel remaining of the fuel totaliser, volume units (key 11): the "Fuel Total" item's remaining
// fuel, one word that the item, the fuel entry and the computations read and write.
extern std::atomic<float> gFuelRemaining;
// The time window of the trend graphs (key 19): the EGT graph's span (the new graph's 480 samples
// while there is no page); setTrendSpan applies one to both graphs of the page.
std::int16_t trendSpan();
void setTrendSpan(std::int16_t span);
// The quantity the fuel entry set last, tenths (key 34); 200 (20.0) before any state is loaded.
extern std::atomic<int> gFuelPreviousTenths;
// The engine display mode (key 47; the documents call it EngineDisplayMode).
extern std::atomic<int> gEngineDisplayMode;
