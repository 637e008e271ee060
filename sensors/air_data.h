#pragma once
// The air-data computation that runs on every attitude packet: attitude and true heading,
// indicated, calibrated and true airspeed, barometric and density altitude, standard-rate bank,
// AHRS turn rate, steady flight, the air trip values and the automatic recording counters. The
// values are in sensors/air_data_values.h; the conversions in sensors/airspeed_conversions.h; the
// wind estimate and per-frame wind triangle in sensors/wind_estimate.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Fills the air-data values from gAhrsData; called by combineAhrsData on the AHRS reader thread.
void computeAirData();

// The saved text of a trip distance (State.dat keys 39 and 40: decimal, as before, but with the
// 64-bit value), and its reading: any decimal up to 2^64 - 1, so that the old 32-bit values and
// the wider ones both load. Nothing for text that is not a plain decimal number.
std::string formatTripDistance(std::uint64_t distance);
std::optional<std::uint64_t> parseTripDistance(std::string_view text);
