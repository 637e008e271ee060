#pragma once
// Keeps a drawing context's pen, brush, font, text colour and background mode, and puts them back
// when the scope ends.

#include "host/draw_context.h"

namespace host {

class SavedDrawState {
public:
    explicit SavedDrawState(DrawContext& dc)
        : dc_(dc), pen_(dc.pen()), brush_(dc.brush()), font_(dc.font()), colour_(dc.textColour()),
          mode_(dc.backgroundMode())
    {
    }
    ~SavedDrawState()
    {
        dc_.selectPen(pen_);
        dc_.selectBrush(brush_);
        dc_.selectFont(font_);
        dc_.setTextColour(colour_);
        dc_.setBackgroundMode(mode_);
    }
    SavedDrawState(const SavedDrawState&) = delete;
    SavedDrawState& operator=(const SavedDrawState&) = delete;

private:
    DrawContext& dc_;
    PenRef pen_;
    BrushRef brush_;
    FontRef font_;
    Colour colour_;
    BackgroundMode mode_;
};

}  // namespace host
