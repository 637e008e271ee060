/*
 * Defines the waypoint sequencing hold word, starting at 0 (no hold).
 */
#include "sensors/waypoint_hold.h"

std::atomic<int> gWaypointHoldState{0};
