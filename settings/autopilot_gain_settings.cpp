/*
 * Defines the four autopilot gains at 100 percent, their item pointers, and the control profile
 * and bank angle limit with their defaults.
 */
#include "settings/autopilot_gain_settings.h"

std::atomic<int> gRollRateGain{100};
std::atomic<int> gRollErrorGain{100};
std::atomic<int> gPitchRateGain{100};
std::atomic<int> gPitchErrorGain{100};

// These stay null until the maintenance page builder sets them.
IntegerItem* gRollRateGainItem = nullptr;
IntegerItem* gRollErrorGainItem = nullptr;
IntegerItem* gPitchRateGainItem = nullptr;
IntegerItem* gPitchErrorGainItem = nullptr;
std::atomic<int> gAutopilotControlProfile{0};
std::atomic<int> gBankAngleLimit{25};
