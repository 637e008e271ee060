/*
 * Defines the terrain words: terrain drawing starts off, and the terrain and obstacle alarms start
 * on.
 */
#include "settings/map_settings.h"

std::atomic<int> gTerrainEnabled{0};
std::atomic<int> gTerrainAlarm{1};
std::atomic<int> gObstacleAlarm{1};
