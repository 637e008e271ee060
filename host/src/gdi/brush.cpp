/*
 * Brushes are immutable shared values of three styles: a solid colour, a pattern of colours
 * sampled from a picture, or hollow. colourAt gives the colour a brush puts at any picture
 * coordinate, tiling a pattern from the origin.
 */
#include "host/brush.h"

#include <algorithm>

namespace host {

// The colour keeps only its low 24 bits, so any high byte passed in is dropped.
Brush::Brush(BrushStyle style, Colour colour, int patternWidth, int patternHeight, std::vector<Colour> pattern)
    : style_(style), colour_(colour & 0xFFFFFF), patternWidth_(patternWidth), patternHeight_(patternHeight),
      pattern_(std::move(pattern))
{
}

BrushRef Brush::solid(Colour colour)
{
    return std::make_shared<const Brush>(BrushStyle::Solid, colour, 0, 0, std::vector<Colour>{});
}

BrushRef Brush::pattern(const Picture& picture)
{
    // Only the picture's top-left corner, at most 64 by 64 pixels, becomes the pattern, stored row
    // by row.
    const int w = std::min(picture.width(), 64);
    const int h = std::min(picture.height(), 64);
    std::vector<Colour> colours;
    colours.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            colours.push_back(picture.colourAt(x, y));
    return std::make_shared<const Brush>(BrushStyle::Pattern, 0, w, h, std::move(colours));
}

BrushRef Brush::hollowBrush()
{
    static const BrushRef brush = std::make_shared<const Brush>(BrushStyle::Hollow, 0, 0, 0, std::vector<Colour>{});
    return brush;
}

BrushRef Brush::blackBrush()
{
    static const BrushRef brush = solid(rgb(0, 0, 0));
    return brush;
}

BrushRef Brush::whiteBrush()
{
    static const BrushRef brush = solid(rgb(255, 255, 255));
    return brush;
}

Colour Brush::colourAt(int x, int y) const
{
    switch (style_) {
    case BrushStyle::Solid:
        return colour_;
    case BrushStyle::Pattern: {
        if (patternWidth_ < 1 || patternHeight_ < 1)
            return 0;
        // The double modulo keeps negative coordinates in range: x = -1 with width 8 gives (-1 +
        // 8) % 8 = 7, the pattern's last column.
        const int px = ((x % patternWidth_) + patternWidth_) % patternWidth_;
        const int py = ((y % patternHeight_) + patternHeight_) % patternHeight_;
        return pattern_[static_cast<std::size_t>(py) * static_cast<std::size_t>(patternWidth_) + static_cast<std::size_t>(px)];
    }
    case BrushStyle::Hollow:
        break;
    }
    return 0;
}

}  // namespace host
