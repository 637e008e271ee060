#pragma once
// The configuration-reset request of the GPS receivers: 0 none, 1 GPS1, 2 GPS2. Written by the
// set-up SAVE key; the receivers' configuration sequence that reads it is not built yet.

#include <atomic>

extern std::atomic<int> gGpsConfigRequest;
