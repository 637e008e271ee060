#pragma once
// The playback's markers that the state bindings read. Whether the demo being played arrives over
// the link is the recorder's gDemoRemote (dulink/demo_recorder.h).

#include <atomic>

// The demo's approach-executed marker: set when a played demo restores the approach-executed
// flag (the playback is not built yet: it stays 0).
extern std::atomic<int> gDemoExecutedMarker;
