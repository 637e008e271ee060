/*
 * Defines the autopilot GPS output settings' words with their default values.
 */
#include "settings/autopilot_output_settings.h"

std::atomic<int> gApgpsNmea0183Passthru{1};
std::atomic<int> gAutopilotSerialOutput{0};
std::atomic<int> gGpsCouplerGain{100};
