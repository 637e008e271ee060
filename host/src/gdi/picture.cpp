/*
 * Owns a zeroed pixel buffer, either 32-bit pixels or 8-bit indices, together with a colour table.
 * The table is either the system palette or a copy of the caller's. make checks the size, works
 * out the row stride and allocates aligned storage. valueFor turns a colour into what the format
 * stores, and valueAt and colourAt read pixels back, giving 0 outside the picture.
 */
#include "host/picture.h"

#include "canvas.h"

#include "host/palette.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace host {

namespace {

// The nearest entry of a table by the system palette's rule: an exact match first (lowest index);
// otherwise the least squared distance, entry 255 first and then 0 .. 254 where equal distances
// go to the later entry.
std::uint8_t nearestInTable(const ColourTable& table, Colour c)
{
    // Only red, green and blue take part; the top byte of both the colour and the entries is
    // ignored.
    c &= 0xFFFFFF;
    for (int i = 0; i < 256; ++i)
        if ((table[static_cast<std::size_t>(i)] & 0xFFFFFF) == c)
            return static_cast<std::uint8_t>(i);
    auto distance = [c](Colour e) {
        const int dr = red(e) - red(c);
        const int dg = green(e) - green(c);
        const int db = blue(e) - blue(c);
        return dr * dr + dg * dg + db * db;
    };
    // Entry 255 is only the starting candidate. Any entry 0 .. 254 at an equal or smaller distance
    // replaces it, and among ties the higher index wins. For example, if entries 10, 20 and 255
    // are all at distance 5, the result is 20.
    int best = 255;
    int bestDistance = distance(table[255]);
    for (int i = 0; i < 255; ++i) {
        const int d = distance(table[static_cast<std::size_t>(i)]);
        if (d <= bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return static_cast<std::uint8_t>(best);
}

}  // namespace

Picture::Picture(int width, int height, PixelFormat format, RowOrder order, int stride)
    : width_(width), height_(height), format_(format), order_(order), stride_(stride)
{
}

Picture::~Picture() { std::free(bits_); }

PictureRef Picture::make(int width, int height, PixelFormat format, RowOrder order, const ColourTable* colours)
{
    // Sides are limited to 1 .. kMaxSide, so the stride and size computed below stay bounded.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    // Rgb32 rows take 4 bytes per pixel. Indexed rows are rounded up to a multiple of 4 bytes, so
    // a width of 5 gives a stride of 8.
    const int stride = format == PixelFormat::Rgb32 ? width * 4 : (width + 3) & ~3;
    // The nothrow new yields null instead of throwing, so running out of memory is reported as a
    // null picture.
    PictureRef p(new (std::nothrow) Picture(width, height, format, order, stride));
    if (!p)
        return nullptr;
    const std::size_t size = p->sizeBytes();
    // aligned_alloc needs a size that is a multiple of the alignment, so 37 bytes becomes 48.
    const std::size_t alloc = (size + 15) & ~static_cast<std::size_t>(15);
    p->bits_ = static_cast<std::uint8_t*>(std::aligned_alloc(16, alloc));
    // Returning here destroys p, and its destructor frees a null bits_, which does nothing.
    if (!p->bits_)
        return nullptr;
    // The whole allocation, row padding included, is cleared, so a new picture reads as value 0
    // everywhere.
    std::memset(p->bits_, 0, alloc);
    // A caller's table clears systemColours_, so indexFor searches this copy rather than the
    // system palette.
    if (colours) {
        p->colours_ = *colours;
        p->systemColours_ = false;
    } else {
        p->colours_ = systemPalette();
    }
    return p;
}

PictureRef Picture::makeRgb32(int width, int height)
{
    return make(width, height, PixelFormat::Rgb32, RowOrder::TopDown, nullptr);
}

PictureRef Picture::makeIndexed8(int width, int height, RowOrder order)
{
    return make(width, height, PixelFormat::Indexed8, order, nullptr);
}

PictureRef Picture::makeIndexed8(int width, int height, RowOrder order, const ColourTable& colours)
{
    return make(width, height, PixelFormat::Indexed8, order, &colours);
}

FrameView Picture::view() const
{
    if (format_ != PixelFormat::Rgb32)
        return {};
    // The view's stride counts pixels, not bytes, hence stride_ / 4.
    return FrameView{reinterpret_cast<const Pixel32*>(bits_), width_, height_, stride_ / 4};
}

std::uint8_t Picture::indexFor(Colour c) const
{
    return systemColours_ ? nearestPaletteIndex(c & 0xFFFFFF) : nearestInTable(colours_, c);
}

std::uint32_t Picture::valueFor(Colour c) const
{
    // An Rgb32 picture stores the packed pixel, and an indexed one stores the nearest table index.
    return format_ == PixelFormat::Rgb32 ? toPixel32(c) : indexFor(c);
}

std::uint32_t Picture::valueAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const std::uint8_t* row = rowBytes(y);
    if (format_ == PixelFormat::Rgb32)
        return gdi::loadPixel(reinterpret_cast<const Pixel32*>(row) + x);
    return gdi::loadPixel(row + x);
}

Colour Picture::colourAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const std::uint32_t v = valueAt(x, y);
    // An indexed value is looked up in the table through its low byte.
    return format_ == PixelFormat::Rgb32 ? fromPixel32(v) : colours_[v & 0xFF];
}

}  // namespace host
