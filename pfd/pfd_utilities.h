#pragma once
// Small helpers of the flight-display code: datalink weather availability, the guarded read of
// the barometric altitude, and the integer roundings of the autopilot keys and the VRATE knob.

// True when the satellite weather receiver exists and has a read port, or when the ADS-B receiver
// exists and its read port is bound or it holds relayed data.
bool isDatalinkWeatherAvailable();
// True when a weather source as above also holds METAR reports.
bool isDatalinkMetarAvailable();

// The barometric altitude (feet) when the AHRS data are current and the altitude is valid; false
// (altitudeFeet untouched) otherwise.
bool getBaroAltitude(int& altitudeFeet);

// To the nearest multiple of 10, a half away from zero for positive values and toward zero for
// negative ones: 15 -> 20, 14 -> 10, -15 -> -10, -16 -> -20.
int roundToNearestTen(int value);
// To a multiple of 100 upward (150 -> 200, -150 -> -100) and downward (150 -> 100, -150 -> -200).
int roundUpToHundred(int value);
int roundDownToHundred(int value);
