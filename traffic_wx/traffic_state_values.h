#pragma once
// The traffic and lightning state words that the state saver keeps in State.dat. The pages that
// change them are not built yet: each holds its start-up value.

#include <atomic>

extern std::atomic<int> gLightningDisplayMode;  // key 55
extern std::atomic<int> gLightningRangeIndex;   // 56
extern std::atomic<int> gTrafficSource;         // 94
