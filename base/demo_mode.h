#pragma once
// Demo playback mode: set while a flight recording is played back (the device readers are fed
// from the recording). The playback sets and clears it; everybody reads it without a lock.

#include <atomic>

extern std::atomic<int> gDemoMode;

// True while a recording is played back.
inline bool inDemoPlayback() { return gDemoMode.load(std::memory_order_relaxed) != 0; }
