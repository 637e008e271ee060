#pragma once
// The rasteriser: which pixels lines, wide lines, polygons and ellipses cover (see
// host/draw_context.h for the conventions). Everything is cut to the canvas's clip before it is
// walked, so far-away coordinates cost nothing.

#include "canvas.h"

#include "host/geometry.h"

#include <span>

namespace host::gdi {

// A 1-pixel line from a to b without b. With a gap paint the line is dashed (18 on, 6 off) and
// the gaps get the gap paint unless it is null; phase counts the pixels into the pattern and
// goes on from line to line.
void drawThinLine(Canvas& canvas, Point a, Point b, const Paint& paint, bool dashed, const Paint* gap, int& phase);

// A line of width w > 1, centred on a-b, with round ends.
void drawWideLine(Canvas& canvas, Point a, Point b, int w, const Paint& paint);

// Fills a polygon even-odd: the pixels whose centres lie inside.
void fillPolygon(Canvas& canvas, std::span<const Point> points, const Paint& paint);

// The pixels whose centres lie in the ellipse inscribed in box (exclusive right and bottom).
void fillEllipse(Canvas& canvas, const Rect& box, const Paint& paint);
// The outer pixels of fillEllipse(box): those with a neighbour (left, right, up, down) outside.
void outlineEllipse(Canvas& canvas, const Rect& box, const Paint& paint);
// fillEllipse(outer) without fillEllipse(inner).
void fillEllipseRing(Canvas& canvas, const Rect& outer, const Rect& inner, const Paint& paint);

// Columns x0 .. x1 (inclusive) of row y of fillEllipse(box); false when the row has none.
bool ellipseRow(const Rect& box, long y, long& x0, long& x1);

}  // namespace host::gdi
