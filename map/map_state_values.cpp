/*
 * Defines the map state words, each starting at zero, and the relaxed store that sets the range
 * index.
 */
#include "map/map_state_values.h"

std::atomic<int> gMapRangeIndex{0};
std::atomic<float> gMapViewState[2] = {0.0f, 0.0f};
std::atomic<int> gMapBackground{0};
std::atomic<int> gFixFilter{0};
std::atomic<int> gMapOptionWord{0};

void setMapRangeIndex(int index) { gMapRangeIndex.store(index, std::memory_order_relaxed); }
