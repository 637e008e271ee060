/*
 * Evaluates the line through two points at x, guarding against a zero x span.
 */
#include "engine/interpolation.h"

float interpolateLinear(float x0, float x1, float y0, float y1, float x)
{
    if (x0 == x1 || y0 == y1) return y1;
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}
