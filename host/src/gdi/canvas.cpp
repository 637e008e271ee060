/*
 * Every drawing call reaches pixels through span or fill. span cuts one row segment to the clip
 * and writes it according to the paint's kind. fill intersects a rectangle with the clip and sends
 * each of its rows to span. Paint::of turns a brush's colours into the picture's stored values
 * before any span runs.
 */
#include "canvas.h"

#include <algorithm>

namespace host::gdi {

Paint Paint::of(const Brush& brush, const Picture& picture)
{
    switch (brush.style()) {
    case BrushStyle::Solid:
        return solid(picture.valueFor(brush.colour()));
    case BrushStyle::Pattern: {
        Paint p;
        p.kind = Kind::Pattern;
        p.patternWidth = brush.patternWidth();
        p.patternHeight = brush.patternHeight();
        p.pattern.reserve(brush.patternColours().size());
        for (Colour c : brush.patternColours())
            p.pattern.push_back(picture.valueFor(c));
        return p;
    }
    case BrushStyle::Hollow:
        break;
    }
    return solid(0);
}

namespace {

// Stores v in [first, last), eight bytes at a time where it can.
template <typename T>
void fillValues(T* first, T* last, T v)
{
    // wide repeats v across all eight bytes: a one-byte 0xAB doubles to 0xABAB, then 0xABABABAB,
    // then 0xABABABABABABABAB, and a four-byte value needs one step.
    std::uint64_t wide = v;
    for (std::size_t filled = sizeof(T); filled < 8; filled *= 2)
        wide |= wide << (8 * filled);
    // Single values are written until first sits on an eight-byte boundary, then whole words, then
    // the remainder.
    while (first < last && (reinterpret_cast<std::uintptr_t>(first) & 7) != 0)
        storePixel(first++, v);
    constexpr std::size_t perWord = 8 / sizeof(T);
    while (static_cast<std::size_t>(last - first) >= perWord) {
        storePixel(reinterpret_cast<std::uint64_t*>(first), wide);
        first += perWord;
    }
    while (first < last)
        storePixel(first++, v);
}

template <typename T>
void writeSpan(T* row, int x0, int x1, int y, const Paint& paint, T invertMask)
{
    switch (paint.kind) {
    case Paint::Kind::Solid:
        fillValues(row + x0, row + x1, static_cast<T>(paint.value));
        break;
    case Paint::Kind::Pattern: {
        const int pw = paint.patternWidth;
        const int ph = paint.patternHeight;
        // Both are at least 1 and the coordinates are non-negative here.
        const std::uint32_t* prow = paint.pattern.data() + static_cast<std::size_t>(y % ph) * static_cast<std::size_t>(pw);
        // Pattern rows and columns count from the picture's origin, so neighbouring spans line up;
        // px wraps to 0 at the pattern's width.
        int px = x0 % pw;
        for (int x = x0; x < x1; ++x) {
            storePixel(row + x, static_cast<T>(prow[px]));
            if (++px == pw)
                px = 0;
        }
        break;
    }
    case Paint::Kind::Invert:
        for (int x = x0; x < x1; ++x)
            storePixel(row + x, static_cast<T>(loadPixel(row + x) ^ invertMask));
        break;
    }
}

}  // namespace

void Canvas::span(long x0, long x1, long y, const Paint& paint)
{
    if (y < clip_.top || y >= clip_.bottom)
        return;
    x0 = std::max<long>(x0, clip_.left);
    x1 = std::min<long>(x1, clip_.right);
    if (x0 >= x1)
        return;
    // A pattern with no columns or rows would make the modulo in writeSpan divide by zero, so it
    // writes nothing.
    if (paint.kind == Paint::Kind::Pattern && (paint.patternWidth < 1 || paint.patternHeight < 1))
        return;
    std::uint8_t* row = picture_.rowBytes(static_cast<int>(y));
    // The invert mask flips the three colour bytes of a 32-bit pixel and leaves its top byte, or
    // flips all eight bits of an indexed pixel.
    if (picture_.format() == PixelFormat::Rgb32)
        writeSpan(reinterpret_cast<Pixel32*>(row), static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y),
                  paint, Pixel32{0x00FFFFFF});
    else
        writeSpan(row, static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y), paint, std::uint8_t{0xFF});
}

void Canvas::fill(const Rect& r, const Paint& paint)
{
    const Rect a = r.intersect(clip_);
    if (a.empty())
        return;
    for (int y = a.top; y < a.bottom; ++y)
        span(a.left, a.right, y, paint);
}

}  // namespace host::gdi
