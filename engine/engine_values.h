#pragma once
// Engine values as the other subsystems show them: the tachometer in the pilot's unit, the
// auxiliary inputs' values in display units (the fuel totaliser and the percent power are
// engine/fuel_power.h's).

#include "engine/fuel_power.h"

#include <cstdint>

// The record's RPM, or RPM x 100 / "100% RPM" (integer division) while "Tachometer Units" is 1
// (Percent RPM) and "100% RPM" is above 0.
std::int16_t getEngineRpm();
// A value of an auxiliary input with the given function code, in the unit the display shows it
// (divisions truncate toward zero): MAP (1) x 254 / 1000 while "Manifold Pressure Units" is 100 mm
// Hg; TIT 1 and TIT 2 (11, 12) from the monitor's temperature unit to the display's; every other
// code unchanged.
std::int32_t convertEngineValueUnits(int functionCode, std::int32_t raw);
