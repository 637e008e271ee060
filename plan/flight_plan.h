#pragma once
// Flight planning as the frame uses it.

#include <atomic>

namespace host { class DrawContext; }

// Once per frame while the internal plan is the navigation source: computes the active leg into
// gPlanDestination and sequences the legs. Returns the record's valid flag.
bool navigateActiveLeg();
void updateActiveRoute();
void drawFlightPlanPages(host::DrawContext& dc, int left, int top, int right, int bottom);

#include "sensors/gps_receivers.h"

// The internal plan's destination record, copied into gGpsDestination (UI thread) while the
// internal plan is the source.
extern GpsWaypoint gPlanDestination;
