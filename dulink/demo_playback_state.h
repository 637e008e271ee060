#pragma once
// What the flight logic reads of the flight recorder's playback (dulink/demo_playback.cpp writes
// it). State changes go into a recording through recordStateChange, settings/state_saver.h.

#include "host/time.h"

#include <atomic>

// The tick at which the last playback ended (0: none), written by the playback thread.
extern std::atomic<host::Tick> gDemoEndTick;
