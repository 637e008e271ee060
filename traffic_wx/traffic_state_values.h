#pragma once
// The traffic and lightning state words that the state saver keeps in State.dat. The pages that
// change them are not built yet: each holds its start-up value.

#include <atomic>

// Key 56 (the WX-500 range step) is gWx500RangeIndex in map/map_state_values.h.

extern std::atomic<int> gLightningDisplayMode;  // key 55
// Key 94 (the map's traffic source) is gTrafficSourceFilter in map/map_traffic.h.
