/*
 * Pens hold a style, a width clamped to 1 .. kMaxWidth and a colour cut to its low 24 bits. make
 * builds shared immutable pens, and each stock pen is built once on first use and then handed out
 * again.
 */
#include "host/pen.h"

#include <algorithm>

namespace host {

// A width of 0 becomes 1, and a colour 0xFF123456 keeps only 0x123456.
Pen::Pen(PenStyle style, int width, Colour colour)
    : style_(style), width_(std::clamp(width, 1, kMaxWidth)), colour_(colour & 0xFFFFFF)
{
}

PenRef Pen::make(PenStyle style, int width, Colour colour)
{
    // A dashed pen is always 1 pixel wide.
    return std::make_shared<const Pen>(style, style == PenStyle::Dashed ? 1 : width, colour);
}

PenRef Pen::nullPen()
{
    // A function-local static is initialised once, on the first call, even with several threads,
    // so every caller gets the same pen.
    static const PenRef pen = make(PenStyle::Null, 1, 0);
    return pen;
}

PenRef Pen::blackPen()
{
    static const PenRef pen = make(PenStyle::Solid, 1, rgb(0, 0, 0));
    return pen;
}

PenRef Pen::whitePen()
{
    static const PenRef pen = make(PenStyle::Solid, 1, rgb(255, 255, 255));
    return pen;
}

}  // namespace host
