#pragma once
// The rasteriser's target: a picture with a clip rectangle, written in horizontal spans.
// Every pixel access is a relaxed atomic load or store, so that a picture drawn on one thread may
// be copied on another (the copy may show a half-drawn picture, never a fault or a data race).

#include "host/brush.h"
#include "host/picture.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace host::gdi {

// What a span writes: one stored value, a pattern of stored values aligned to the picture's
// origin, or the inversion of what is there.
struct Paint {
    enum class Kind { Solid, Pattern, Invert };
    Kind kind = Kind::Solid;
    std::uint32_t value = 0;
    std::vector<std::uint32_t> pattern;
    int patternWidth = 0;
    int patternHeight = 0;

    static Paint solid(std::uint32_t value) { return Paint{Kind::Solid, value, {}, 0, 0}; }
    static Paint invert() { return Paint{Kind::Invert, 0, {}, 0, 0}; }
    // The paint of a brush in a picture (a hollow brush gives a solid paint that callers skip).
    static Paint of(const Brush& brush, const Picture& picture);
};

template <typename T>
inline void storePixel(T* p, T v)
{
    std::atomic_ref<T>(*p).store(v, std::memory_order_relaxed);
}
template <typename T>
inline T loadPixel(const T* p)
{
    return std::atomic_ref<T>(*const_cast<T*>(p)).load(std::memory_order_relaxed);
}

class Canvas {
public:
    // clip must lie within the picture's bounds.
    Canvas(Picture& picture, const Rect& clip) : picture_(picture), clip_(clip) {}

    const Rect& clip() const { return clip_; }
    Picture& picture() const { return picture_; }

    // Columns x0 .. x1 - 1 of row y, cut to the clip.
    void span(long x0, long x1, long y, const Paint& paint);
    void pixel(long x, long y, const Paint& paint)
    {
        if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom)
            return;
        if (paint.kind != Paint::Kind::Solid) {
            span(x, x + 1, y, paint);
            return;
        }
        std::uint8_t* row = picture_.rowBytes(static_cast<int>(y));
        if (picture_.format() == PixelFormat::Rgb32)
            storePixel(reinterpret_cast<Pixel32*>(row) + x, static_cast<Pixel32>(paint.value));
        else
            storePixel(row + x, static_cast<std::uint8_t>(paint.value));
    }
    void fill(const Rect& r, const Paint& paint);

private:
    Picture& picture_;
    Rect clip_;
};

}  // namespace host::gdi
