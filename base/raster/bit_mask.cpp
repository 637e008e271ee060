/*
 * Keeps the mask as packed bytes sized once by the constructor. set() and test() check bounds on
 * every access, and both drawers send each pixel through set(), so drawing past the edges is
 * clipped. findSeed() reads the finished bits row by row.
 */
#include "base/raster/bit_mask.h"

#include "base/raster/circle_walk.h"
#include "base/raster/raster_line.h"

#include <algorithm>
#include <exception>

BitMask::BitMask(std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0) return;
    // Rows are padded to whole bytes, so width 10 gives (10 + 7) / 8 = 2; 64-bit math keeps stride
    // * height from overflowing before allocation.
    const std::int64_t stride = (static_cast<std::int64_t>(width) + 7) / 8;
    try {
        bits_.assign(static_cast<std::size_t>(stride * height), 0);
    } catch (const std::exception&) {
        return;  // no memory: an empty mask, and nothing is drawn with it
    }
    // The sizes are set only after allocation succeeds, so a failed mask stays 0 x 0 and set() and
    // test() reject every point.
    width_ = width;
    height_ = height;
    stride_ = static_cast<std::int32_t>(stride);
}

void BitMask::clear() { std::fill(bits_.begin(), bits_.end(), 0); }

void BitMask::set(std::int32_t x, std::int32_t y)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    bits_[static_cast<std::size_t>(y) * stride_ + x / 8] |= static_cast<std::uint8_t>(1u << (x % 8));
}

int BitMask::test(std::int32_t x, std::int32_t y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    // Returns the bit's own weight, not 1: x = 13 gives 32, so callers test for non-zero.
    return bits_[static_cast<std::size_t>(y) * stride_ + x / 8] & (1u << (x % 8));
}

void BitMask::drawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    raster::walkLine(x1, y1, x2, y2, width_, height_, [this](int x, int y) { set(x, y); });
}

void BitMask::drawArc(std::int32_t cx, std::int32_t cy, std::int32_t radius, std::uint32_t startAngle,
                      std::uint32_t endAngle, std::int32_t* startX, std::int32_t* startY, std::int32_t* endX,
                      std::int32_t* endY)
{
    *startX = *startY = *endX = *endY = 0;
    const CircleWalk walk(radius);
    const std::int64_t i0 = walk.indexOf(startAngle);
    const std::int64_t i1 = walk.indexOf(endAngle);
    if (i1 < i0) return;
    for (std::int64_t i = i0; i <= i1; ++i) {
        std::int32_t dx = 0, dy = 0;
        // pixel() reduces i modulo 4q, so i1 = 4q lands on the bottom point again.
        walk.pixel(i, &dx, &dy);
        set(cx + dx, cy + dy);
        if (i == i0) {
            *startX = cx + dx;
            *startY = cy + dy;
        }
        if (i == i1) {
            *endX = cx + dx;
            *endY = cy + dy;
        }
    }
}

bool BitMask::findSeed(std::int32_t* x, std::int32_t* y) const
{
    for (std::int32_t row = 0; row <= height_; ++row) {
        int count = 0;
        std::int32_t first = -1;
        // col runs up to width_, so a set bit in the last column counts as a change into the clear
        // outside; row bits 1100110 give changes at col 2 and col 6, count 2, seed x = 2.
        for (std::int32_t col = 1; col <= width_; ++col) {
            if (test(col - 1, row) && !test(col, row)) {
                if (count == 0) first = col;
                ++count;
            }
        }
        if (count >= 2 && count % 2 == 0) {
            *x = first;
            *y = row;
            return true;
        }
    }
    return false;
}
