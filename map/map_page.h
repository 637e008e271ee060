#pragma once
// The map page frame: everything of a map page drawn over the render thread's picture, once per
// frame on the UI thread (up direction, rose, traffic, HSI, data boxes, warnings, clock), and the
// small functions of the map pages: draw bounds, layout flags, the RNG and details knobs.
//
// Threads: drawMapPage and the boxes run on the UI thread; the knob functions on the key panel's
// thread (they write atomics only). The traffic panel's relayout changes the view's regions, so it
// runs only while holding the render thread's render mutex (at most 100 ms; when the mutex cannot
// be had the old layout stays and the next frame tries again).

#include "host/time.h"

#include <atomic>

namespace host { class DrawContext; }

// gMapTrackUp (heading-up pages turn with the track): plan/map_view_state.h.
// When the RNG knob last acted, and 1 after a range step, 0 after a push (the range box reads
// both).
extern std::atomic<host::Tick> gRangeKnobTick;
extern std::atomic<int> gRangeKnobTurned;
// When the CRS knob last changed the course (0: not recently); the course box blinks for 2000 ms
// after it and then clears it.
extern std::atomic<host::Tick> gCourseChangeTick;

void drawMapPage(host::DrawContext& dc);
// drawLeft/drawRight and clipRegion by panActive (the window while panned, else the picture).
void selectMapDrawBounds();
// The layout flags of the current view for setMapLayout.
int getMapLayoutFlags();
// RNG (codes 1 clockwise, 2 counter-clockwise, 3 and 4 pushes); always 1.
int onRangeKnob(int code);
// DETAILS on the map pages and SCROLL on the details page shown from the flight plan.
int onDetailsKnob(int code);
int onDetailsScrollKnob(int code);

void drawMapClock(host::DrawContext& dc);
// Each returns the top edge of what it drew (drawWaypointBox: see its definition).
int drawSelectedHeadingBox(host::DrawContext& dc);
int drawWaypointBox(host::DrawContext& dc);
int drawCourseBox(host::DrawContext& dc);

// The time-to-go text of the waypoint box for a distance (nm) and ground speed (kt), both valid;
// stacked: the one-field-per-line form. Writes at most size characters with the terminator.
void formatWaypointEte(float distanceNm, float groundSpeedKt, bool stacked, wchar_t* out, int size);
