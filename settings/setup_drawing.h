#pragma once
// Drawing helpers shared by the set-up pages and the settings menu.

#include "host/brush.h"
#include "host/draw_context.h"
#include "host/font.h"
#include "host/pen.h"

#include <array>

// Selects font 0 of the drawing table, white text and a transparent background for the time of
// one drawing, and puts back what the context held before.
class SetupDrawingState {
public:
    explicit SetupDrawingState(host::DrawContext& dc);
    ~SetupDrawingState();
    SetupDrawingState(const SetupDrawingState&) = delete;
    SetupDrawingState& operator=(const SetupDrawingState&) = delete;

private:
    host::DrawContext& dc_;
    host::FontRef font_;
    host::PenRef pen_;
    host::BrushRef brush_;
    host::Colour text_;
    host::BackgroundMode mode_;
};

// A 1-pixel line with the selected pen (the last point left out).
void drawSetupLine(host::DrawContext& dc, host::Point from, host::Point to);
// A scroll mark: the triangle filled white when lit, else black.
void drawScrollMark(host::DrawContext& dc, const std::array<host::Point, 3>& triangle, bool lit);
// The cursor mark: a white triangle.
void drawCursorMark(host::DrawContext& dc, const std::array<host::Point, 3>& triangle);
// An unfilled rectangle drawn with a pen.
void drawFrame(host::DrawContext& dc, const host::Rect& box, const host::PenRef& pen);
