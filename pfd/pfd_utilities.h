#pragma once
// Small helpers of the flight-display code: datalink weather availability and the integer
// roundings of the autopilot keys and the VRATE knob (the guarded read of the barometric altitude
// is getBaroAltitude, sensors/air_data.h; the rounding to tens roundToNearestTen,
// sensors/vertical_steering.h).

// True when the satellite weather receiver exists and has a read port, or when the ADS-B receiver
// exists and its read port is bound or it holds relayed data.
bool isDatalinkWeatherAvailable();
// True when a weather source as above also holds METAR reports.
bool isDatalinkMetarAvailable();

// To a multiple of 100 upward (150 -> 200, -150 -> -100) and downward (150 -> 100, -150 -> -200).
int roundUpToHundred(int value);
int roundDownToHundred(int value);
