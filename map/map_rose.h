#pragma once
// The compass rose, title and data boxes of the map pages. Not built yet: computeRoseGeometry
// measures the view's three text extents (the north-up layout reads the title height) and leaves
// the rose outline and shapes empty; the drawing calls draw nothing.

namespace host { class DrawContext; }

// Measures "888" in font 0, "888" in the rose label font (font 6 on HSI layouts, else font 4) and
// "NORTH-UP (WWW 888)" in font 0 into gMapView.
void computeRoseGeometry(host::DrawContext& dc);
void drawMapRose(host::DrawContext& dc, float rotation);
void drawAircraftSymbol(host::DrawContext& dc, int x, int y);
void drawLubberLine(host::DrawContext& dc);
void drawAltitudeRangeArc(host::DrawContext& dc, float rotation);
void drawNoNavDatabaseBanner(host::DrawContext& dc);
// Returns the y of the box's top (here: lowerY, nothing drawn).
int drawRangeBox(host::DrawContext& dc, int lowerY);
void drawDmeBox(host::DrawContext& dc);
void drawGroundSpeedBox(host::DrawContext& dc);
void drawCursorReadouts(host::DrawContext& dc);
