#pragma once
// The pilot's request to reset a GPS receiver's configuration: 0 none, 1 GPS1, 2 GPS2. Written by
// the set-up SAVE key ("Reset GPS Config on SAVE"); the matching receiver's configuration thread
// sends "$PGRMO,,4\r\n" once and clears it with a compare-and-exchange, so one receiver's thread
// never clears the other's request.

#include <atomic>

extern std::atomic<int> gGpsFactoryResetRequest;
