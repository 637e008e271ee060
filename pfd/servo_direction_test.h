#pragma once
// The servo direction test of the autopilot maintenance page. Not built yet: no test runs; the
// servo under test stays 0.

#include <atomic>

// The servo in the direction test: 0 Throttle, 1 Yaw, 2 Pitch, 3 Roll.
extern std::atomic<int> gServoUnderTest;
// The servos' names by index.
extern const wchar_t* const ServoNames[4];
