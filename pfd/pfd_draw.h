#pragma once
// Small drawing helpers the flight-display pages share: the drawing table's objects by index and a
// straight segment.

#include "base/gdi_resources.h"
#include "host/draw_context.h"

#include <cstddef>

// White and black, as the pages draw their outlines and texts.
inline constexpr host::Colour kWhite = host::rgb(255, 255, 255);
inline constexpr host::Colour kBlack = host::rgb(0, 0, 0);

inline const host::PenRef& gdiPen(int i) { return gGdi.pens[static_cast<std::size_t>(i)]; }
inline const host::BrushRef& gdiBrush(int i) { return gGdi.brushes[static_cast<std::size_t>(i)]; }
inline const host::FontRef& gdiFont(int i) { return gGdi.fonts[static_cast<std::size_t>(i)]; }

inline void drawSegment(host::DrawContext& dc, host::Point a, host::Point b)
{
    dc.setPosition(a);
    dc.drawLineTo(b);
}
