/*
 * Defines the servo under test, starting at Throttle, and the servos' names.
 */
#include "settings/servo_direction_test.h"

std::atomic<int> gServoUnderTest{0};
const wchar_t* const ServoNames[4] = {L"Throttle", L"Yaw", L"Pitch", L"Roll"};
