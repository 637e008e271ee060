#pragma once
// The autopilot servo settings the servo link reads. The two direction items ("Roll Servo
// Direction" 975, "Pitch Servo Direction" 976) are registered set-up items; the others hold their
// declared defaults until their items are built.

#include <atomic>

struct SetupBuildContext;

// Per servo (0 Throttle, 1 Yaw, 2 Pitch, 3 Roll): 0 "NOT SET", 1 "Forward", 2 "Reverse". A servo
// whose direction is NOT SET is never engaged or moved; NOT SET is the default and stays so until
// the installer sets it.
extern std::atomic<int> gServoDirection[4];
// "Roll Torque" (981), "Pitch Torque" (982): 0..15, default 0.
extern std::atomic<int> gRollTorque;
extern std::atomic<int> gPitchTorque;
// "Extra Serial Noise Filtering" (1245): 0 Off, 1 On. Default Off.
extern std::atomic<int> gExtraSerialNoiseFiltering;
// "Engage Switch Config" (1007): 1 Single Roll and Pitch, 2 Separate Roll and Pitch. Default 2.
extern std::atomic<int> gEngageSwitchConfig;
// "Envelope Minimum Speed" (992, default 0) and "Envelope Maximum Speed" (993, default 300):
// 0..1000.
extern std::atomic<int> gEnvelopeMinimumSpeed;
extern std::atomic<int> gEnvelopeMaximumSpeed;
// The "Pitch Torque" item, which the pitch trim calibration sets (null before the tree is built).
class IntegerItem;
extern IntegerItem* gPitchTorqueItem;
// The maintenance test in progress: 0 none, 1 direction test, 2 pitch trim calibration.
extern std::atomic<int> gServoTestMode;
// The torque the servo link sends the servo under test during the pitch trim calibration (mode 2):
// "Pitch Torque" x 7 / 10 while it runs, "Pitch Torque" again when the page is left.
extern std::atomic<int> gServoTestTorque;
// "Servo Pitch Trim Min" (1009) and "Servo Pitch Trim Max" (1008): the pitch servo's data word at
// full nose-down and nose-up trim as the pitch trim calibration stores them, 0..1023, default 0
// (the items are the calibration page's, setup_pages/pitch_trim_calibration_page.h). With 0 and 0
// the average never lies between them, so the trim indication stays 0.
extern std::atomic<int> gPitchTrimCalMin;
extern std::atomic<int> gPitchTrimCalMax;
// The calibration page's names for the same two words.
inline std::atomic<int>& gPitchTrimMin = gPitchTrimCalMin;
inline std::atomic<int>& gPitchTrimMax = gPitchTrimCalMax;

// The torque setting of a servo (pitch or roll; 0 for the others).
int servoTorqueSetting(int servo);

// Adds the two servo direction items to the A/P Maintenance list (word 29).
void buildServoDirectionItems(SetupBuildContext& context);
