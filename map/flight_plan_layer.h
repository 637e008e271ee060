#pragma once
// The route on the moving map: the waypoint symbols with their identifiers, the user waypoints,
// the legs of the internal flight plan or of the route the selected GPS reports, and the GPS's
// active leg (or, while the GPS holds its waypoint, the course line through it).
//
// Threads: everything runs on the map render thread. The GPS destination's mutex, the user
// waypoint table's mutex and gPlanMutex are taken one at a time, never two together, and each is
// held only while the guarded data are copied and projected; the drawing happens after release.
// gActiveRoute locks itself inside its operations. The airport, navaid and fix lists of the view
// are read without their mutexes: only the render thread replaces them.

#include "host/time.h"

#include <atomic>

namespace host { class DrawContext; }

// The user waypoint whose relative position is recomputed next, and the tick of the last
// recompute. One relative waypoint is recomputed per frame; a new pass through the table starts
// at most every 30 s.
extern std::atomic<int> gUserWaypointRefreshIndex;
extern std::atomic<host::Tick> gUserWaypointRefreshTick;
inline constexpr std::uint32_t kUserWaypointRefreshPeriodMs = 30000;

// Waypoint kinds of the symbols: 1 airport (a circle), anything else a triangle.
inline constexpr int kFlightPlanSymbolAirport = 1;

// One symbol at (x, y) with its 8-bit label centred below it: an airport as a grey circle with a
// white fill, any other kind as a blue triangle; both magenta when highlighted (the GPS's active
// waypoint), the label too.
void drawFlightPlanWaypoint(host::DrawContext& dc, int x, int y, const char* label, int kind, bool highlighted);
// Every waypoint symbol of the route being flown and the user waypoints (rotation: the map's,
// radians). Airports on the route are marked for the airport layer; a waypoint that the airport,
// navaid or fix layer draws this frame gets no symbol of its own.
void drawFlightPlanWaypoints(host::DrawContext& dc, float rotation);
// The legs of the route being flown, then the GPS's active leg in magenta, or the course line and
// bar through the GPS waypoint while the waypoint is held.
void drawRouteLegs(host::DrawContext& dc, float rotation);
