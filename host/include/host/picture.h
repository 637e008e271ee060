#pragma once
// Pictures: the surfaces the drawing layer draws into.
//
// Two formats: 32-bit screen-format pictures (Pixel32, 0x00RRGGBB, rows top-down, the back buffer
// and the memory pictures made like it) and 8-bit indexed pictures (one byte a pixel, an index into
// the picture's colour table; rows top-down or bottom-up; the stride is the row size rounded up to
// 4 bytes). The colour table of an 8-bit picture is the system palette unless the picture was made
// with its own; pixel value i shows as entry i.
//
// The pixel memory is allocated once, when the picture is made, and never moves or changes size
// while the picture lives: code may keep a pointer to it. Pixels may be written and read by several
// threads at once (the drawing layer reads and writes them one by one, with relaxed atomic
// accesses); a reader may then see a half-drawn picture, never a fault.

#include "host/geometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {

enum class PixelFormat { Rgb32, Indexed8 };
enum class RowOrder { TopDown, BottomUp };

using ColourTable = std::array<Colour, 256>;

class Picture;
using PictureRef = std::shared_ptr<Picture>;

class Picture {
public:
    // The largest width or height a picture may have.
    static constexpr int kMaxSide = 16384;

    // A 32-bit picture, all black. Null when a side is not in 1 .. kMaxSide or memory runs out.
    static PictureRef makeRgb32(int width, int height);
    // An 8-bit picture, all index 0, with the system palette as its colour table (the default) or
    // the given one. Null on the same conditions.
    static PictureRef makeIndexed8(int width, int height, RowOrder order = RowOrder::BottomUp);
    static PictureRef makeIndexed8(int width, int height, RowOrder order, const ColourTable& colours);

    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture();

    int width() const { return width_; }
    int height() const { return height_; }
    Rect bounds() const { return {0, 0, width_, height_}; }
    PixelFormat format() const { return format_; }
    RowOrder rowOrder() const { return order_; }
    // Bytes from one stored row to the next (a multiple of 4).
    int stride() const { return stride_; }
    std::size_t sizeBytes() const { return static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_); }

    // The pixel memory, first stored row first (for a bottom-up picture that is the bottom row).
    std::uint8_t* bits() { return bits_; }
    const std::uint8_t* bits() const { return bits_; }
    // The first byte of screen row y (0 = top), whatever the row order.
    std::uint8_t* rowBytes(int y) { return bits_ + rowOffset(y); }
    const std::uint8_t* rowBytes(int y) const { return bits_ + rowOffset(y); }
    std::size_t rowOffset(int y) const
    {
        const int stored = order_ == RowOrder::TopDown ? y : height_ - 1 - y;
        return static_cast<std::size_t>(stored) * static_cast<std::size_t>(stride_);
    }

    // A read-only view of a 32-bit picture for the window and PNG writers (empty for 8-bit ones).
    FrameView view() const;

    // The colour table of an 8-bit picture (the system palette's copy for 32-bit ones, unused).
    const ColourTable& colours() const { return colours_; }
    bool usesSystemPalette() const { return systemColours_; }
    // The index of this picture's table that shows c best, by the system palette's nearest rule.
    std::uint8_t indexFor(Colour c) const;

    // The pixel's colour (0x00BBGGRR; an 8-bit pixel through the colour table); 0 outside.
    Colour colourAt(int x, int y) const;
    // The stored value: the Pixel32 of a 32-bit picture, the index of an 8-bit one; 0 outside.
    std::uint32_t valueAt(int x, int y) const;
    // The value that shows c in this picture (toPixel32(c), or indexFor(c)).
    std::uint32_t valueFor(Colour c) const;

private:
    Picture(int width, int height, PixelFormat format, RowOrder order, int stride);
    static PictureRef make(int width, int height, PixelFormat format, RowOrder order, const ColourTable* colours);

    int width_;
    int height_;
    PixelFormat format_;
    RowOrder order_;
    int stride_;
    std::uint8_t* bits_ = nullptr;  // owned, 16-byte aligned, fixed for the picture's life
    ColourTable colours_{};
    bool systemColours_ = true;
};

}  // namespace host
