#pragma once
// A 1-bit mask, rows top-down, bit (x mod 8) (lowest first) of byte y * stride + x / 8.
// Outside the mask a bit reads as clear and is not written.

#include <cstdint>
#include <vector>

class BitMask {
public:
    // A mask whose storage could not be had has width and height 0 (see valid()).
    BitMask(std::int32_t width, std::int32_t height);

    bool valid() const { return !bits_.empty() || width_ == 0 || height_ == 0; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t stride() const { return stride_; }

    void clear();
    void set(std::int32_t x, std::int32_t y);
    int test(std::int32_t x, std::int32_t y) const;
    void drawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    // Sets the circle walk's pixels from the start angle's index to the end angle's (binary
    // angles) and gives those two pixels; all four outputs are 0 when the end comes first.
    void drawArc(std::int32_t cx, std::int32_t cy, std::int32_t radius, std::uint32_t startAngle,
                 std::uint32_t endAngle, std::int32_t* startX, std::int32_t* startY, std::int32_t* endX,
                 std::int32_t* endY);
    // The first row (0 .. height) with an even number, at least 2, of set-to-clear changes gives
    // the x of its first clear bit after a set one.
    bool findSeed(std::int32_t* x, std::int32_t* y) const;

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t stride_ = 0;
    std::vector<std::uint8_t> bits_;
};
