#pragma once
// Analog input settings that other code reads now (their items are not built yet; each holds
// its declared default).

#include <atomic>

inline constexpr int kAnalogInputCount = 8;
// "Analog 1 Function" to "Analog 8 Function" (keys 376 to 383), default Off (0).
extern std::atomic<int> gAnalogFunction[kAnalogInputCount];
// "Analog 1 Aux Function" to "Analog 8 Aux Function" (keys 425 to 432), default None (0).
extern std::atomic<int> gAnalogAuxFunction[kAnalogInputCount];
// "Analog EXT2 NAV MODE" (key 545): 0 Off, 1 NAV1, 2 NAV2. Default Off.
extern std::atomic<int> gAnalogExt2NavMode;
