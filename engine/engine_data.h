#pragma once
// acceptEngineData, which decides whether a record from the local engine monitor or one received
// from another display becomes the current record gEngineData (sensors/engine_data.h).
//
// Threads: acceptEngineData runs on the "OKU" reader thread (with gLocalEngineData) and on the
// display link's reader thread (with a record of its own). The take, the copy and the engine-time
// step run under gEngineDataMutex (settings/engine_statistics.h); the engine page's update and the
// save request run after it is released.

#include "sensors/engine_data.h"

#include <atomic>

// The record the local reader decodes into (the "OKU" thread's own; others never read it).
extern EngineData gLocalEngineData;
// The record acceptEngineData took last (gLocalEngineData or a link handler's record); only its
// address is compared.
extern std::atomic<const EngineData*> gEngineDataSource;

// Takes `record` as the current record when it is the local one, the one taken last, or when the
// current record is at least 5000 ms old; then counts the engine time, updates the engine page,
// asks for a full save when the engine (or the flow) has just stopped, and counts the automatic
// recording conditions.
void acceptEngineData(const EngineData& record);
