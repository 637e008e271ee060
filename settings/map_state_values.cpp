/*
 * Defines the moving map's state words with their start-up values: range step 5, WX-500 range step
 * 3, no background layer, radar and lightning shown, CELL mode, and every traffic source.
 */
#include "settings/map_state_values.h"

std::atomic<int> gMapRangeIndex{5};
std::atomic<int> gWx500RangeIndex{3};
std::atomic<int> gMapBackground{0};
std::atomic<int> gFixFilter{0};
std::atomic<int> gMapOptionWord{0};
std::atomic<int> gMapRadarShown{1};
std::atomic<int> gMapLightningShown{1};
std::atomic<int> gWx500View{0};
std::atomic<int> gWx500DisplayMode{1};
std::atomic<int> gTrafficSourceFilter{0};
