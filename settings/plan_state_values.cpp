/*
 * Defines the two flight plan state words, both starting at zero.
 */
#include "settings/plan_state_values.h"

std::atomic<int> gGpsSequenceMode{0};
std::atomic<int> gPlanPageState{0};
