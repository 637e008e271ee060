/*
 * Holds the flag, 0 at start, whose nonzero value makes the internal plan the navigation source.
 */
#include "plan/flight_plan.h"

std::atomic<int> gInternalPlanActive{0};

