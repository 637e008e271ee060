#pragma once
// Flight planning as the frame uses it. Not built yet: no route, nothing to navigate.

#include <atomic>

namespace host { class DrawContext; }

// 1 while the display navigates its own flight plan (written by the frame).
extern std::atomic<int> gInternalPlanActive;

void navigateActiveLeg();
void updateActiveRoute();
void drawFlightPlanPages(host::DrawContext& dc, int left, int top, int right, int bottom);

#include "sensors/gps_receivers.h"

// The display's own active waypoint, copied into gGpsDestination while it navigates its plan.
extern GpsWaypoint gPlanActiveWaypoint;
