#pragma once
// The hidden autopilot gains (keys 986 to 989, 0..1000 percent, default 100). Their hidden items
// are declared by buildAutopilotMaintenancePage (settings/maintenance_setup_pages.cpp), which sets
// the item pointers; the servo gain lines step them.

#include <atomic>

class IntegerItem;

extern std::atomic<int> gRollRateGain;
extern std::atomic<int> gRollErrorGain;
extern std::atomic<int> gPitchRateGain;
extern std::atomic<int> gPitchErrorGain;

extern IntegerItem* gRollRateGainItem;
extern IntegerItem* gRollErrorGainItem;
extern IntegerItem* gPitchRateGainItem;
extern IntegerItem* gPitchErrorGainItem;

// Steering settings of the flight-data computation (each holds its default until Settings.dat or
// its set-up item changes it).
// "Autopilot Control Profile" (1034): 0 Auto, 1 Other Autopilot, 2 ZUV Servo Standard, 3 ZUV Servo
// Enhanced. Default Auto.
extern std::atomic<int> gAutopilotControlProfile;
// "Bank Angle Limit" (990): degrees 20 to 35. Default 25.
extern std::atomic<int> gBankAngleLimit;
