#pragma once
// The air-data computation that runs on every attitude packet. Not built yet: it computes nothing,
// and the air-data globals keep their start values.

// Fills the air-data globals from gAhrsData; called by combineAhrsData on the AHRS reader thread.
void computeAirData();
