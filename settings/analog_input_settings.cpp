/*
 * Defines the analog input settings' storage, each with its default: the per-input words sized
 * kAnalogInputCount, the filter factors sized kAnalogChannelCount, and the eight auxiliary names.
 */
#include "settings/analog_input_settings.h"

std::atomic<int> gAnalogFunction[kAnalogInputCount] = {};
std::atomic<int> gAnalogAuxFunction[kAnalogInputCount] = {};
std::atomic<int> gAnalogExt2NavMode{0};
std::atomic<int> gAnalogSensing[kAnalogInputCount] = {};
// Each initialiser list gives one value per input. Arrays initialised with {} start every element
// at 0.
std::atomic<int> gAnalogScaleFactor[kAnalogInputCount] = {10, 10, 10, 10, 10, 10, 10, 10};
std::atomic<int> gAnalogOffset[kAnalogInputCount] = {};
std::atomic<int> gAnalogIntegerDecimal[kAnalogInputCount] = {};
std::atomic<int> gDiscreteHigh[kAnalogInputCount] = {275, 275, 275, 275, 275, 275, 275, 275};
std::atomic<int> gDiscreteLow[kAnalogInputCount] = {110, 110, 110, 110, 110, 110, 110, 110};
std::atomic<int> gDiscreteActiveVoltage[kAnalogInputCount] = {};
// Sixteen ones, one per board channel, so that every filter factor starts at 1.
std::atomic<int> gAnalogFilterFactor[kAnalogChannelCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

SettingName gAnalogAuxName[kAnalogInputCount] = {
    SettingName("EFIS Aux1"), SettingName("EFIS Aux2"), SettingName("EFIS Aux3"), SettingName("EFIS Aux4"),
    SettingName("EFIS Aux5"), SettingName("EFIS Aux6"), SettingName("EFIS Aux7"), SettingName("EFIS Aux8"),
};
