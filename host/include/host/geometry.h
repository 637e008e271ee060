#pragma once
// Points, sizes, rectangles and colours of the drawing layer.
// Rectangles have exclusive right and bottom edges, as in the unit's drawing conventions.

#include <algorithm>
#include <cstdint>

namespace host {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    Rect intersect(const Rect& o) const
    {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A colour as the unit's colour references: 0x00BBGGRR.
using Colour = std::uint32_t;
constexpr Colour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return static_cast<Colour>(r) | (static_cast<Colour>(g) << 8) | (static_cast<Colour>(b) << 16);
}
constexpr std::uint8_t red(Colour c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t green(Colour c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t blue(Colour c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

// A 32-bit screen-format pixel: 0x00RRGGBB in a uint32_t (XRGB8888, as SDL and PNG writers take it).
using Pixel32 = std::uint32_t;
constexpr Pixel32 toPixel32(Colour c)
{
    return (static_cast<Pixel32>(red(c)) << 16) | (static_cast<Pixel32>(green(c)) << 8) | blue(c);
}
constexpr Colour fromPixel32(Pixel32 p)
{
    return rgb(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p));
}

// A read-only view of 32-bit screen-format pixels (what a frame hands to the window or a PNG).
struct FrameView {
    const Pixel32* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stridePixels = 0;  // pixels from one row to the next
    Pixel32 at(int x, int y) const { return pixels[static_cast<long>(y) * stridePixels + x]; }
};

}  // namespace host
