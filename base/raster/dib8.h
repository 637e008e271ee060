#pragma once
// The program's own 8-bit paletted picture: pixels are system palette indexes, drawn by the
// program's raster code and shown or blitted through the drawing layer. Rows are stored bottom-up:
// pixel (x, y) (y down, (0, 0) top-left) is the byte at (height - 1 - y) * stride + x of bits().
// Every operation clips to the picture. A value of 0 is "empty" or "transparent" to several
// operations.

#include "host/picture.h"

#include <cstdint>
#include <functional>

class BitMask;
class PointList;
struct PointQueue;

struct StampBrush {
    std::uint8_t colour = 0;
    std::int32_t diameter = 0;
    std::uint8_t flags = 0;  // bit 0: paint only over pixels equal to matchColour
    std::uint8_t matchColour = 0;
};

class Dib8 {
public:
    // Width of the run at step i with `left` steps to the end.
    using WidthCallback = std::function<int(int step, int stepsLeft)>;

    // A picture whose storage could not be made is not valid(); callers delete it.
    Dib8(std::int32_t width, std::int32_t height);
    Dib8(const Dib8&) = delete;
    Dib8& operator=(const Dib8&) = delete;

    bool valid() const { return picture_ != nullptr; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t stride() const { return stride_; }
    std::int32_t size() const { return stride_ * height_; }
    std::uint8_t* bits() { return bits_; }
    const std::uint8_t* bits() const { return bits_; }
    // The drawing layer's picture (for blits and for drawing text into it).
    const host::PictureRef& picture() const { return picture_; }

    void setPixel(std::int32_t x, std::int32_t y, std::uint8_t colour);
    std::uint8_t getPixel(std::int32_t x, std::int32_t y) const;

    void drawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint8_t colour);
    void drawVariableWidthLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                               const WidthCallback& width, std::uint8_t colour);
    void stampBrush(std::int32_t x, std::int32_t y, const StampBrush& brush);
    void fillNoDataHatch();
    void copyRect(const Dib8& source, std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
                  std::int32_t dx, std::int32_t dy);
    void copyRectTransparent(const Dib8& source, std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
                             std::int32_t dx, std::int32_t dy);
    void drawCircleArc(std::int32_t cx, std::int32_t cy, std::int32_t radius, std::uint8_t colour,
                       std::uint8_t octants);
    void fillCircle(std::int32_t cx, std::int32_t cy, std::int32_t radius, std::uint8_t colour);
    void recolour(const std::uint8_t colours[3], const std::uint8_t pattern[8]);
    void markNonZeroInRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

    // Masks, fills and arcs.
    void drawThickArc(std::int32_t cx, std::int32_t cy, std::int32_t outerRadius, std::int32_t innerRadius,
                      std::uint32_t startAngle, std::uint32_t endAngle, std::uint8_t colour);
    void fillMaskRegion(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                        std::int32_t seedX, std::int32_t seedY, BitMask& mask, std::uint8_t colour);
    void floodFill(std::int32_t x, std::int32_t y, std::uint8_t colour);
    void fillPolygon(const PointList& list, std::uint8_t colour);
    void collectOutline(PointQueue& queue) const;
    void stampAlong(PointQueue& queue, const StampBrush& brush);

private:
    bool inside(std::int64_t x, std::int64_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    std::uint8_t& at(std::int32_t x, std::int32_t y)
    {
        return bits_[static_cast<std::size_t>(height_ - 1 - y) * stride_ + x];
    }
    std::uint8_t at(std::int32_t x, std::int32_t y) const
    {
        return bits_[static_cast<std::size_t>(height_ - 1 - y) * stride_ + x];
    }
    void copy(const Dib8& source, std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h, std::int32_t dx,
              std::int32_t dy, bool transparent);
    void perpendicularRun(std::int64_t cx, std::int64_t cy, std::int64_t px, std::int64_t py, std::int64_t length,
                          std::uint8_t colour);

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t stride_ = 0;
    host::PictureRef picture_;
    std::uint8_t* bits_ = nullptr;
};
