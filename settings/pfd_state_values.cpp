/*
 * Defines the flight display's mode, target and preset words as atomics with their starting
 * values; the three altitude presets start as kAltitudePresetUnset and gSapTarget is
 * default-constructed.
 */
#include "settings/pfd_state_values.h"

std::atomic<int> gLateralApMode{0};
std::atomic<int> gAutopilotModeB{0};
std::atomic<int> gExternalNavSelection{1};
std::atomic<float> gHeadingBug{0.0f};
std::atomic<int> gMissedApproachState{0};
std::atomic<int> gAltitudePresets[3] = {kAltitudePresetUnset, kAltitudePresetUnset, kAltitudePresetUnset};
std::atomic<int> gFlightDirectorOn{0};
std::atomic<int> gVerticalRateSelection{1};
std::atomic<int> gVerticalHoldMode{0};
std::atomic<int> gApproachMode{0};
std::atomic<int> gApproachExecuted{0};
std::atomic<int> gPfdLock{0};
std::atomic<float> gAltimeterSetting{29.92f};
std::atomic<int> gVerticalTargets[4] = {0, 0, 0, 0};
std::atomic<int> gSapState{0};
SapTarget gSapTarget;
