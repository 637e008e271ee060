#pragma once
// What the flight logic reads of the flight recorder's playback. The playback is not built yet: no
// playback has ended. (State changes go into a recording through recordStateChange, settings/state_saver.h.)

#include "host/time.h"

#include <atomic>

// The tick at which the last playback ended (0: none), written by the playback thread.
extern std::atomic<host::Tick> gDemoEndTick;
// True while the playback is of the recording held in memory (never yet).
bool isPlayingMemoryRecording();
