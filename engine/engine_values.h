#pragma once
// Engine values as the other subsystems show them: the tachometer in the pilot's unit, the
// auxiliary inputs' values in display units, the fuel totaliser and the percent power.

#include <cstdint>

// The record's RPM, or RPM x 100 / "100% RPM" (integer division) while "Tachometer Units" is 1
// (Percent RPM) and "100% RPM" is above 0.
std::int16_t getEngineRpm();
// A value of an auxiliary input with the given function code, in the unit the display shows it.
// Not built yet: the value unchanged.
std::int32_t convertEngineValueUnits(int functionCode, std::int32_t raw);
// The remaining fuel of the fuel totaliser (the saved totaliser value; no totaliser runs yet).
float getFuelRemaining();
// The fraction of rated power (1.0 = 100 %) and, when asked, the horsepower; false when no percent
// power can be computed. Not built yet: never.
bool computePercentPower(float& fraction, float* horsepower = nullptr);
