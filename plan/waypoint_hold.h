#pragma once
// The waypoint sequencing hold: 0 none, 1 hold requested, 2 the request went away (the route
// update ends it). The flight logic moves 0 -> 1 -> 2; the route update (not built yet) 2 -> 0.

#include <atomic>

extern std::atomic<int> gWaypointHoldState;
