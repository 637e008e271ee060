#pragma once
// The air-data computation that runs on every attitude packet: attitude and true heading,
// indicated, calibrated and true airspeed, barometric and density altitude, standard-rate bank,
// AHRS turn rate, steady flight, the air trip values and the automatic recording counters. The
// values are in sensors/air_data_values.h; the conversions in sensors/airspeed_conversions.h; the
// wind estimate and per-frame wind triangle in sensors/wind_estimate.h.

// Fills the air-data values from gAhrsData; called by combineAhrsData on the AHRS reader thread.
void computeAirData();

// The barometric altitude (feet) when the AHRS data are current and the altitude is valid; false
// (altitudeFeet untouched) otherwise.
bool getBaroAltitude(int& altitudeFeet);
