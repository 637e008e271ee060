#pragma once
// The flap and trim position widgets: the flight display places them along its side, the engine
// page in its corner. Each draws its frame, its takeoff-trim marks and neutral line whether or not
// a position is known, and a pointer (or the flap bar) from the first source that has a position
// (engine/flap_trim_positions.h). Monochrome widgets draw in white and black; the others draw the
// frame and mark band grey and the pointer green. Drawn on the UI thread.

#include "host/geometry.h"

namespace host { class DrawContext; }

// The rectangle (left, top, right, bottom; right and bottom drawn on) and the monochrome flag that
// the four widgets share.
class FlapTrimWidgetFrame {
public:
    FlapTrimWidgetFrame(int left, int top, int right, int bottom, int monochrome)
        : left_(left), top_(top), right_(right), bottom_(bottom), monochrome_(monochrome)
    {
    }
    // Moves the widget; the monochrome flag stays.
    void setRect(int left, int top, int right, int bottom)
    {
        left_ = left;
        top_ = top;
        right_ = right;
        bottom_ = bottom;
    }
    host::Rect area() const { return {left_, top_, right_, bottom_}; }
    bool monochrome() const { return monochrome_ != 0; }

protected:
    int left_, top_, right_, bottom_;
    int monochrome_;
};

class FlapIndicator : public FlapTrimWidgetFrame {
public:
    using FlapTrimWidgetFrame::FlapTrimWidgetFrame;
    void draw(host::DrawContext& dc) const;
};

class ElevatorTrimIndicator : public FlapTrimWidgetFrame {
public:
    using FlapTrimWidgetFrame::FlapTrimWidgetFrame;
    void draw(host::DrawContext& dc) const;
};

class AileronTrimIndicator : public FlapTrimWidgetFrame {
public:
    using FlapTrimWidgetFrame::FlapTrimWidgetFrame;
    void draw(host::DrawContext& dc) const;
};

// Drawn like the aileron widget; while an aileron trim position exists it sits right under that
// widget and leaves out the letters.
class RudderTrimIndicator : public FlapTrimWidgetFrame {
public:
    using FlapTrimWidgetFrame::FlapTrimWidgetFrame;
    void draw(host::DrawContext& dc) const;
};
