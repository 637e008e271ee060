#pragma once
// Straight-line interpolation used by the engine gauges and the airspeed correction table.

// The value at x of the line through (x0, y0) and (x1, y1), extended beyond them; y1 when the
// two x or the two y are equal.
float interpolateLinear(float x0, float x1, float y0, float y1, float x);
