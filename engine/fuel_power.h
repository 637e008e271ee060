#pragma once
// Fuel and power computations: the fuel totaliser's remaining fuel, the tanks' quantities through
// their fuel-level tables, the percent of rated power and the horsepower from the engine
// performance tables, and the display-bus voltage gauges.
//
// Tables: a row is empty when its speed (power), altitude or probe value (fuel) is 0 or less
// (negative for probes). "Increasing" is tested against the last good row and the bracketing rows
// of a reading are good rows, so an empty row between good rows is skipped, never used.

#include "settings/engine_state_values.h"

#include <cstddef>

// getFuelRemaining, the fuel totaliser's remaining fuel, is settings/engine_state_values.h's.
// The same, for the fuel entry's display and knob.
float getFuelRemainingForEntry();
// Sets the remaining fuel, raising the "Fuel Total" item's capacity when the quantity exceeds it,
// and has the endurance start again from it. Takes the engine page's mutex (waits while an update
// runs); may be called with the menu engine's mutex held.
void setFuelRemaining(float quantity);

// True when the sea-level rows hold at least two good rows and no bad one, and the altitude rows
// at least one altitude above 0, each increasing.
bool isPowerTableValid();
// The fraction of rated power (0.75 is 75 %) and, when asked, the horsepower, corrected for the
// outside air temperature. False, outputs untouched, without engine data, without a manifold
// pressure, with an unusable table, or with a rated horsepower of 0 or less.
bool computePercentPower(float& fraction, float* horsepower = nullptr);

// Tank 0 left, 1 centre, 2 right; any other tank has no table.
bool isFuelLevelTableValid(int tank);
// Converts a reading (volume units) through the tank's table; false, value untouched, when the
// table is not usable.
bool convertFuelLevel(int tank, float& value);

// The value texts of the engine page's "L Fuel", "C Fuel" and "R Fuel" items (the flight display's
// fuel fields), terminated within `size` characters; "---" while there is no such item.
void formatLeftTankFuel(wchar_t* buffer, std::size_t size);
void formatCenterTankFuel(wchar_t* buffer, std::size_t size);
void formatRightTankFuel(wchar_t* buffer, std::size_t size);

// The analog input board's thread after each frame: the engine page's three display-bus voltage
// items take the measured voltages (busVoltageVolts).
void updateBusVoltageGauges();
// Display bus 0..2's measured voltage in volts (gBusVoltage is in units of 0.1 mV); 0 for any other.
float busVoltageVolts(int bus);
