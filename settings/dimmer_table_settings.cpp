/*
 * Defines the dimmer table's words with their starting points, brightnesses and minimum input.
 */
#include "settings/dimmer_table_settings.h"

std::atomic<int> gDimmerVolts[kDimmerPointCount] = {0, 1200, -1, -1, -1, -1, -1, -1, -1, -1};
std::atomic<int> gDimmerBrightness[kDimmerPointCount] = {0, 100, 100, 100, 100, 100, 100, 100, 100, 100};
std::atomic<int> gDimmerMinVolts{0};
