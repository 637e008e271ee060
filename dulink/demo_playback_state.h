#pragma once
// What the flight logic reads of the flight recorder's playback and writes into recordings. The
// playback and the state recording are not built yet: no playback has ended, nothing is recorded.

#include "host/time.h"

#include <atomic>

// The tick at which the last playback ended (0: none), written by the playback thread.
extern std::atomic<host::Tick> gDemoEndTick;
// Records a change of one saved-state value into the recording being made (nothing yet).
void recordStateChange(int key);
// True while the playback is of the recording held in memory (never yet).
bool isPlayingMemoryRecording();
