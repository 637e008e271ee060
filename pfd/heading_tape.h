#pragma once
// The heading tape along the top of the attitude area: the moving scale of magnetic heading (or
// track), heading bug, course pointer, centre index, track or heading marker, the digital readout
// with "HDG" or "TRK", and for 2 s after the heading bug was turned the "Heading select" box.

#include "host/time.h"
#include "pfd/heading_select_tick.h"
#include "pfd/pfd_geometry.h"

#include <atomic>

namespace host { class DrawContext; }


// Draws the tape with one heading-tape record (gHeadingTapeGeometry or gHeadingTapeGeometrySplit).
// Leaves an opaque background, black text and font 0 selected.
void drawHeadingTape(host::DrawContext& dc, const HeadingTapeGeometry& g);
// What the digital readout takes at the present "Track/Heading display size": its black box, its
// digits (down to their baseline: the Large digits reach beyond the box) and the "HDG" or "TRK"
// label right of it. Readouts drawn later keep clear of it.
host::Rect headingReadoutArea(host::DrawContext& dc, const HeadingTapeGeometry& g);

