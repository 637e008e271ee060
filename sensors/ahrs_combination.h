#pragma once
// The two-unit combination that rebuilds gAhrsData on every attitude packet, and the averages of
// both units for the airspeed calibration.

#include <cstdint>

// Rebuilds gAhrsData after an attitude packet of unit k (0 or 1), on that unit's reader thread:
// the average of both units once each has agreed with the other for 150 consecutive packets (and
// the source is DUAL), else the chosen unit's record. Then runs the air data, and for a packet of
// the unit gAhrsData stands for, the flight data and the "VSpeed" output.
void combineAhrsData(int k);

// Asks both units to restart their averaging sums (their next attitude packets clear them).
void restartAhrsAveraging();
// The averages over both units' samples: airspeed (ft/s), pressure altitude (ft) and heading
// (radians). Returns the sample count (0: all three are 0).
std::int32_t getAhrsAverages(float* airspeed, std::int32_t* altitude, float* heading);

// Whether a unit counts as current (the frame's per-unit flag).
bool isAhrsUnitCurrent(int k);
