/*
 * Drawing helpers for set-up pages. SetupDrawingState saves the context's font, pen, brush, text
 * colour and background mode when it is built and puts all five back when it is destroyed. Within
 * its scope, the helpers below can therefore select pens and brushes without restoring them.
 */
#include "settings/setup_drawing.h"

#include "base/gdi_resources.h"

SetupDrawingState::SetupDrawingState(host::DrawContext& dc)
    : dc_(dc),
      font_(dc.font()),
      pen_(dc.pen()),
      brush_(dc.brush()),
      text_(dc.textColour()),
      mode_(dc.backgroundMode())
{
    // Font 0 is selected only when it exists; otherwise the context keeps its current font.
    if (gGdi.fonts[0])
        dc.selectFont(gGdi.fonts[0]);
    dc.setTextColour(host::rgb(255, 255, 255));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
}

SetupDrawingState::~SetupDrawingState()
{
    dc_.selectFont(font_);
    dc_.selectPen(pen_);
    dc_.selectBrush(brush_);
    dc_.setTextColour(text_);
    dc_.setBackgroundMode(mode_);
}

void drawSetupLine(host::DrawContext& dc, host::Point from, host::Point to)
{
    dc.setPosition(from);
    dc.drawLineTo(to);
}

void drawScrollMark(host::DrawContext& dc, const std::array<host::Point, 3>& triangle, bool lit)
{
    // An unlit mark is drawn black rather than skipped, so it covers a mark that was lit in an
    // earlier frame.
    const host::Colour c = lit ? host::rgb(255, 255, 255) : host::rgb(0, 0, 0);
    dc.selectPen(host::Pen::solid(1, c));
    dc.selectBrush(host::Brush::solid(c));
    dc.drawPolygon(triangle);
}

void drawCursorMark(host::DrawContext& dc, const std::array<host::Point, 3>& triangle)
{
    dc.selectPen(host::Pen::whitePen());
    dc.selectBrush(host::Brush::solid(host::rgb(255, 255, 255)));
    dc.drawPolygon(triangle);
}

// The hollow brush leaves the inside of the box unpainted, so the value drawn in it stays visible.
void drawFrame(host::DrawContext& dc, const host::Rect& box, const host::PenRef& pen)
{
    dc.selectPen(pen);
    dc.selectBrush(host::Brush::hollowBrush());
    dc.drawRectangle(box);
}
