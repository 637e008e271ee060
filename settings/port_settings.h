#pragma once
// Communication and serial port settings read by the frame (their set-up items are not built
// yet; each holds its declared default).

#include <atomic>

// "GPS from ADS-B Receiver" (key 1238): 0 No / Not Independent, 1 GPS1, 2 GPS2. Default 0.
extern std::atomic<int> gAdsbGpsAssignment;
