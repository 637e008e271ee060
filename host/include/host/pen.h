#pragma once
// Pens: how lines and outlines are drawn. Immutable once made; one pen may be selected into any
// number of drawing contexts on any number of threads at once.
//
// A pen of width 0 or 1 draws 1-pixel lines that leave out their last point. A wider pen draws
// lines centred on the path with round ends (a line of width w covers the pixels whose centres lie
// within w/2 of it). A dashed pen draws 1-pixel lines, 18 pixels on and 6 off, the gaps in the
// background colour when the background mode is opaque. The null pen draws nothing.

#include "host/geometry.h"

#include <memory>

namespace host {

enum class PenStyle { Solid, Dashed, Null };

class Pen;
using PenRef = std::shared_ptr<const Pen>;

class Pen {
public:
    // Widths are kept within 1 .. kMaxWidth.
    static constexpr int kMaxWidth = 4096;
    static PenRef make(PenStyle style, int width, Colour colour);
    static PenRef solid(int width, Colour colour) { return make(PenStyle::Solid, width, colour); }

    // Stock pens (each one object for the whole program).
    static PenRef nullPen();
    static PenRef blackPen();
    static PenRef whitePen();

    PenStyle style() const { return style_; }
    // Width in pixels; 0 counts as 1.
    int width() const { return width_; }
    Colour colour() const { return colour_; }
    bool isNull() const { return style_ == PenStyle::Null; }

    Pen(PenStyle style, int width, Colour colour);

private:
    PenStyle style_;
    int width_;
    Colour colour_;
};

}  // namespace host
