#pragma once
// General set-up settings: the units shown on the screen. Written by the set-up pages, read
// everywhere a value is shown or entered.

#include <atomic>

// 0 nautical (nm, kt, heights in feet), 1 statute (mi, mph), 2 metric (km, km/h, heights in
// metres); any other value behaves as 0.
extern std::atomic<int> gDistanceUnit;
// 1 Celsius; any other value Fahrenheit.
extern std::atomic<int> gTemperatureUnit;
// 1 litres; any other value US gallons.
extern std::atomic<int> gVolumeUnit;
// "Pressure Units" (key 631): 0 Psi, 1 atm (kg/cm²). Default Psi.
extern std::atomic<int> gPressureUnits;
// "Tachometer Units" (key 628): 0 RPM, 1 Percent RPM. Default RPM.
extern std::atomic<int> gTachometerUnit;
