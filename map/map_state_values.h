#pragma once
// The moving map's state words that the state saver keeps in State.dat. The map view that uses
// them is not built yet: each holds its start-up value.

#include <atomic>

// The map range step index (key 15); setMapRangeIndex applies a new one.
extern std::atomic<int> gMapRangeIndex;
void setMapRangeIndex(int index);
// The two floats of the map view state (keys 16 and 17).
extern std::atomic<float> gMapViewState[2];
// The map background layer (key 33; the documents call it MapBackground): 0 NONE.
extern std::atomic<int> gMapBackground;
extern std::atomic<int> gFixFilter;      // 53
extern std::atomic<int> gMapOptionWord;  // 57
