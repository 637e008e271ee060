#pragma once
// The flight recorder's ground-speed start and stop settings ("DEMO Settings", keys 881 and 885).
// Each holds its declared default until Settings.dat or its set-up item changes it.

#include <atomic>

// "Auto Start Ground Speed" (881), "Auto Stop Ground Speed" (885): 0 never, 1 above (at or below)
// 25 kt, else a speed in the user's unit. Default 0.
extern std::atomic<int> gAutoStartGroundSpeed;
extern std::atomic<int> gAutoStopGroundSpeed;
