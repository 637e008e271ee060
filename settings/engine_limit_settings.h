#pragma once
// Engine limit settings that other code reads now (their items are not built yet; each holds
// its declared default).

#include <atomic>

// "Min RPM" (key 124) and "Max RPM" (key 123), 0..9990, default 0.
extern std::atomic<int> gMinRpm;
extern std::atomic<int> gMaxRpm;
// "Max Fuel Flow" (key 117), 0..500, default 0.
extern std::atomic<int> gMaxFuelFlow;
