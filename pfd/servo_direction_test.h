#pragma once
// The servo under test of the autopilot maintenance page's direction test and pitch trim
// calibration: the direction setting's end of edit names it, the prompt's YES starts the test
// (gServoTestMode), and the servo link moves that servo.

#include <atomic>

// The servo in the direction test: 0 Throttle, 1 Yaw, 2 Pitch, 3 Roll.
extern std::atomic<int> gServoUnderTest;
// The servos' names by index.
extern const wchar_t* const ServoNames[4];
