#pragma once
// The flight plan's state words that the state saver keeps in State.dat. The plan pages and the
// sequencing are not built yet: each holds its start-up value.

#include <atomic>

extern std::atomic<int> gGpsSequenceMode;  // key 54: AUTO or HOLD
extern std::atomic<int> gPlanPageState;    // 102
