/*
 * Defines the three discrete outputs' words, each starting at None and Ground.
 */
#include "settings/discrete_output_settings.h"

std::atomic<int> gDiscreteOutputFunction[3] = {0, 0, 0};
std::atomic<int> gDoActiveMode[3] = {0, 0, 0};
