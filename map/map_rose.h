#pragma once
// The compass rose, title and data boxes of the map pages: the instrument overlay the page frame
// draws over the map picture on the UI thread (rose outline, ticks and labels, heading box and
// title, heading bug, course pointer, track and heading markers, lubber pointer and line, own
// aircraft, altitude range arc, the "NO NAV DATABASE" banner and the range, DME and ground-speed
// boxes). The shapes they share are computed with the layout by computeRoseGeometry.

#include <atomic>

namespace host { class DrawContext; }

// Screen y of the top of the range box last drawn on a full-screen map page (UI thread writes,
// the map render thread reads).
extern std::atomic<int> gRangeBoxTop;

// Computes the rose outline, the three text extents, the lubber pointer and line and the aircraft
// outline into gMapView (under the render mutex, with the layout).
void computeRoseGeometry(host::DrawContext& dc);
// The rose and its pointers for the map rotation (radians clockwise from true north).
void drawMapRose(host::DrawContext& dc, float rotation);
// The own-aircraft symbol with its shadow at (x, y); turned on north-up layouts.
void drawAircraftSymbol(host::DrawContext& dc, int x, int y);
// The line from the aircraft up to the heading box (not on HSI or north-up layouts).
void drawLubberLine(host::DrawContext& dc);
// The green arc where the selected altitude will be reached; nothing without a usable climb or
// descent towards it (a vertical speed of 0 included).
void drawAltitudeRangeArc(host::DrawContext& dc, float rotation);
void drawNoNavDatabaseBanner(host::DrawContext& dc);
// Draws the range box above lowerY; returns the y of its top (the next box stacks above it).
int drawRangeBox(host::DrawContext& dc, int lowerY);
void drawDmeBox(host::DrawContext& dc);
void drawGroundSpeedBox(host::DrawContext& dc);
// The selection marker and panel while the map cursor is shown.
void drawCursorReadouts(host::DrawContext& dc);
