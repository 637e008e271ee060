#pragma once
// The flight plan's state words that the state saver keeps in State.dat. gGpsSequenceMode is the
// "GPS SEQ" choice of the flight display's menu, read by the frame's hold request; gPlanPageState
// is only kept in the file.

#include <atomic>

extern std::atomic<int> gGpsSequenceMode;  // key 54: AUTO or HOLD
extern std::atomic<int> gPlanPageState;    // 102
