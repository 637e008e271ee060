#pragma once
// The servo direction test of the autopilot maintenance page: the servo under test, set by its
// direction line before the "Run Servo Direction Test?" prompt (the test's keys are the run-time
// menus', app/menus/run_time_menus.h).

#include <atomic>

// The servo in the direction test: 0 Throttle, 1 Yaw, 2 Pitch, 3 Roll.
extern std::atomic<int> gServoUnderTest;
// The maintenance pages call it gServoTestAxis: the same word.
inline std::atomic<int>& gServoTestAxis = gServoUnderTest;
// The servos' names by index.
extern const wchar_t* const ServoNames[4];
