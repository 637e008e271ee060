#include "dulink/demo_playback_state.h"

std::atomic<host::Tick> gDemoEndTick{0};

void recordStateChange(int) {}

bool isPlayingMemoryRecording() { return false; }
