/*
 * Defines the demo playback flag, 0 (not playing) at start.
 */
#include "base/demo_mode.h"

std::atomic<int> gDemoMode{0};
