#pragma once
// The waypoint sequencing hold: 0 none, 1 hold requested, 2 the request went away (the route
// update ends it). The flight logic moves 0 -> 1 -> 2; the route update 2 -> 0.

#include <atomic>

extern std::atomic<int> gWaypointHoldState;
// The map's name of the same word: the map draws the GPS's leg while it is 0 and the course line
// through the held waypoint otherwise.
inline std::atomic<int>& gApproachState = gWaypointHoldState;
