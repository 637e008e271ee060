/*
 * Defines the autopilot function and display settings' words with their default values.
 */
#include "settings/autopilot_function_settings.h"

std::atomic<int> gLateralAutopilotFunctions{1};
std::atomic<int> gVerticalAutopilotFunctions{1};
std::atomic<int> gGMeterMode{0};
std::atomic<int> gShowLightningStormscope{1};
std::atomic<int> gPfdUpReference{0};
