#pragma once
// Set while the demo being played arrives over the display-unit link from another display (the
// link's own flag). The link is not built yet: it stays 0.

#include <atomic>

extern std::atomic<int> gDemoFromLink;

// The demo's approach-executed marker: set when a played demo restores the approach-executed
// flag (the playback is not built yet: it stays 0).
extern std::atomic<int> gDemoExecutedMarker;
