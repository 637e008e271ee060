#pragma once
// A test's view of one route waypoint, copied out through the route's own getters.

#include "plan/route.h"

#include <string>

struct RouteWaypointView {
    bool present = false;
    std::string name;
    bool hasPosition = false;
    float lat = 0.0f;
    float lon = 0.0f;
    int kind = 0;
};

inline RouteWaypointView routeWaypointAt(const Route& route, int index)
{
    RouteWaypoint w;
    RouteWaypointView v;
    if (!route.getWaypoint(index, w)) return v;
    v.present = true;
    v.name = w.name.c_str();
    v.hasPosition = w.hasPosition != 0;
    v.lat = w.lat;
    v.lon = w.lon;
    v.kind = static_cast<int>(w.kind);
    return v;
}

// Waypoints 0..last index.
inline int routeLength(const Route& route) { return route.lastIndex() + 1; }
