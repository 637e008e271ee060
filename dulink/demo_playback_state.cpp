/*
 * Holds the single definition of the last playback's end tick, starting at 0 (no playback ended
 * yet).
 */
#include "dulink/demo_playback_state.h"

std::atomic<host::Tick> gDemoEndTick{0};
