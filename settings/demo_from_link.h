#pragma once
// The playback's marker that the state bindings read. Whether the demo being played arrives over
// the link is the recorder's gDemoRemote (dulink/demo_recorder.h).

#include <atomic>

// The playback's marker of the approach-armed state (other texts call it gDemoExecutedMarker): -1
// from the start of each pass until the first device record after the recording's settings, then
// 0; 1 once a played state record set the approach-executed flag. The executed rule keeps the flag
// only while it is 1.
extern std::atomic<int> gDemoStateMarker;
