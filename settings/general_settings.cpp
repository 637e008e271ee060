/*
 * Defines the unit words; 0 selects nautical, Fahrenheit, US gallons, RPM and Psi.
 */
#include "settings/general_settings.h"

std::atomic<int> gDistanceUnit{0};
std::atomic<int> gTemperatureUnit{0};
std::atomic<int> gVolumeUnit{0};
std::atomic<int> gTachometerUnit{0};
std::atomic<int> gPressureUnits{0};
