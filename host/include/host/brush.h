#pragma once
// Brushes: how areas are filled. Immutable once made; one brush may be selected into any number of
// drawing contexts on any number of threads at once.
//
// A solid brush fills with one colour, the hollow brush fills nothing, and a pattern brush repeats
// a small picture (8 x 8 on the unit) aligned to the origin of the picture drawn into: pixel (x, y)
// gets the pattern's pixel (x mod w, y mod h), whatever the shape.

#include "host/geometry.h"
#include "host/picture.h"

#include <memory>
#include <vector>

namespace host {

enum class BrushStyle { Solid, Hollow, Pattern };

class Brush;
using BrushRef = std::shared_ptr<const Brush>;

class Brush {
public:
    static BrushRef solid(Colour colour);
    // A pattern brush holding a copy of the picture's colours (so later changes to the picture do
    // not change the brush). Patterns larger than 64 x 64 use the top-left 64 x 64.
    static BrushRef pattern(const Picture& picture);

    // Stock brushes (each one object for the whole program).
    static BrushRef hollowBrush();
    static BrushRef blackBrush();
    static BrushRef whiteBrush();

    BrushStyle style() const { return style_; }
    bool isHollow() const { return style_ == BrushStyle::Hollow; }
    // The colour of a solid brush (0 for the others).
    Colour colour() const { return colour_; }
    // The pattern of a pattern brush: width x height colours, row by row.
    int patternWidth() const { return patternWidth_; }
    int patternHeight() const { return patternHeight_; }
    const std::vector<Colour>& patternColours() const { return pattern_; }
    // The colour the brush gives pixel (x, y) of a picture.
    Colour colourAt(int x, int y) const;

    Brush(BrushStyle style, Colour colour, int patternWidth, int patternHeight, std::vector<Colour> pattern);

private:
    BrushStyle style_;
    Colour colour_;
    int patternWidth_;
    int patternHeight_;
    std::vector<Colour> pattern_;
};

}  // namespace host
