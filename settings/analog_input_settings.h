#pragma once
// The analog board's input settings: the eight channels of the General Setup page and the filter
// factors and discrete thresholds of the "Analog Inputs" maintenance page. Written by their set-up
// items, read by the analog board driver.

#include <atomic>

inline constexpr int kAnalogInputCount = 8;
// "Analog 1 Function" to "Analog 8 Function" (keys 376 to 383), default Off (0).
extern std::atomic<int> gAnalogFunction[kAnalogInputCount];
// "Analog 1 Aux Function" to "Analog 8 Aux Function" (keys 425 to 432), default None (0).
extern std::atomic<int> gAnalogAuxFunction[kAnalogInputCount];
// "Analog EXT2 NAV MODE" (key 545): 0 Off, 1 NAV1, 2 NAV2. Default Off.
extern std::atomic<int> gAnalogExt2NavMode;
// Per analog input: "Sensing" (0 Forward, 1 Reverse), default Forward; the auxiliary value's
// scale factor (default 10) and offset (default 0, a zigzag-coded signed number: 2k is k,
// 2k + 1 is -(k + 1)).
extern std::atomic<int> gAnalogSensing[kAnalogInputCount];
extern std::atomic<int> gAnalogScaleFactor[kAnalogInputCount];
extern std::atomic<int> gAnalogOffset[kAnalogInputCount];
// "Analog 1 Integer/Decimal" to "Analog 8 Integer/Decimal" (keys 417 to 424): 0 Integer, 1 Decimal.
extern std::atomic<int> gAnalogIntegerDecimal[kAnalogInputCount];
// Per analog input, the discrete thresholds in filtered counts (defaults 275 and 110) and the
// voltage that means "active" (0 low, 1 high; default 0).
extern std::atomic<int> gDiscreteHigh[kAnalogInputCount];
extern std::atomic<int> gDiscreteLow[kAnalogInputCount];
extern std::atomic<int> gDiscreteActiveVoltage[kAnalogInputCount];
// The board's sixteen channels' filter factors, 1 to 128 (default 1): Power Bus 3, 2, 1, the
// localizer and glideslope deviation and valid channels, the case temperature, Analog 1 to 8.
inline constexpr int kAnalogChannelCount = 16;
extern std::atomic<int> gAnalogFilterFactor[kAnalogChannelCount];

#include "settings/setting_name.h"

// "Analog 1 Aux Name" to "Analog 8 Aux Name" (keys 665 to 672): "EFIS Aux1" to "EFIS Aux8".
extern SettingName gAnalogAuxName[kAnalogInputCount];
