/*
 * Defines the g-meter's two saved extremes, each starting at 1.0 g.
 */
#include "settings/g_meter_values.h"

std::atomic<float> gMaxG{1.0f};
std::atomic<float> gMinG{1.0f};
