#pragma once
// Moving map settings read by the frame (their set-up items are not built yet; each holds its
// declared default).

#include <atomic>

// "Terrain" (key 546): 0 Off, 1 On. Default Off.
extern std::atomic<int> gTerrainEnabled;
// "Terrain alarm" (key 536): 0 Off, 1 On. Default On.
extern std::atomic<int> gTerrainAlarm;
// "Obstacle alarm" (key 254): 0 Off, 1 On. Default On.
extern std::atomic<int> gObstacleAlarm;
