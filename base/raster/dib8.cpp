/*
 * Wraps an 8-bit indexed picture that the drawing layer allocates bottom-up, caching its stride
 * and bits pointer so the private at() can reach pixel (x, y) directly, without any check. Each
 * public method clips first, through inside() or by clamping its range. Wide lines walk the major
 * axis with an error term and paint perpendicularRun() pieces on both sides; copies clip both
 * rectangles against both pictures before moving whole rows.
 */
#include "base/raster/dib8.h"

#include "base/raster/raster_line.h"
#include "base/raster/terrain_colours.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

Dib8::Dib8(std::int32_t width, std::int32_t height)
{
    // On failure every size stays 0 and bits_ stays null; drawing methods test bits_ or inside()
    // first, so they do nothing.
    picture_ = host::Picture::makeIndexed8(width, height, host::RowOrder::BottomUp);
    if (!picture_) return;
    width_ = width;
    height_ = height;
    stride_ = picture_->stride();
    bits_ = picture_->bits();
}

void Dib8::setPixel(std::int32_t x, std::int32_t y, std::uint8_t colour)
{
    if (inside(x, y)) at(x, y) = colour;
}

std::uint8_t Dib8::getPixel(std::int32_t x, std::int32_t y) const { return inside(x, y) ? at(x, y) : 0; }

void Dib8::drawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint8_t colour)
{
    if (!bits_) return;
    // at() is unchecked here, so every point walkLine reports must lie inside the width and height
    // passed to it.
    raster::walkLine(x1, y1, x2, y2, width_, height_, [&](int x, int y) { at(x, y) = colour; });
}

void Dib8::perpendicularRun(std::int64_t cx, std::int64_t cy, std::int64_t px, std::int64_t py, std::int64_t length,
                            std::uint8_t colour)
{
    // The run moves one pixel a step along the line's minor axis (the larger component of the
    // perpendicular) and steps along the other by its own error, with the line's tie rule.
    const bool yMajor = std::llabs(py) >= std::llabs(px);
    // D is the size of the major component and d the minor's: perpendicular (-3, 5) gives yMajor,
    // D = 5, d = 3, sMaj = 1, sMin = -1.
    const std::int64_t D = yMajor ? std::llabs(py) : std::llabs(px);
    const std::int64_t d = yMajor ? std::llabs(px) : std::llabs(py);
    const int sMaj = (yMajor ? py : px) >= 0 ? 1 : -1;
    const int sMin = (yMajor ? px : py) >= 0 ? 1 : -1;
    const bool same = sMaj == sMin;
    std::int64_t x = cx, y = cy, e = 0;
    for (std::int64_t k = 0; k < length; ++k) {
        if (inside(x, y)) at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) = colour;
        e += d;
        // A tie (2e == D) steps sideways only when both signs agree. With D = 5 and d = 3, the
        // first step gives e = 3 and 6 > 5, so x moves. With D = 0 the run never steps sideways.
        if (D > 0 && (same ? 2 * e >= D : 2 * e > D)) {
            (yMajor ? x : y) += sMin;
            e -= D;
        }
        (yMajor ? y : x) += sMaj;
    }
}

void Dib8::drawVariableWidthLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                 const WidthCallback& widthAt, std::uint8_t colour)
{
    if (!bits_) return;
    if (x1 == x2) {
        if (x1 < 0 || x1 >= width_) return;
        // The ends are clamped rather than clipped, so stepsLeft counts to the clamped end and the
        // callback sees only on-screen steps.
        const std::int32_t ya = std::clamp(y1, 0, height_ - 1), yb = std::clamp(y2, 0, height_ - 1);
        const int step = yb >= ya ? 1 : -1;
        int i = 0;
        for (std::int32_t y = ya;; y += step, ++i) {
            const int w = widthAt(i, std::abs(yb - y));
            // Centres the run on x1: w = 5 covers x1 - 2 .. x1 + 2 and w = 4 covers x1 - 2 .. x1 +
            // 1; a negative w puts from past the run's end, so nothing is drawn.
            const std::int64_t from = static_cast<std::int64_t>(x1) - (w >= 0 ? w / 2 : -((1 - w) / 2));
            for (std::int64_t x = std::max<std::int64_t>(from, 0); x <= std::min<std::int64_t>(from + w - 1, width_ - 1); ++x)
                at(static_cast<std::int32_t>(x), y) = colour;
            if (y == yb) break;
        }
        return;
    }
    if (y1 == y2) {
        if (y1 < 0 || y1 >= height_) return;
        const std::int32_t xa = std::clamp(x1, 0, width_ - 1), xb = std::clamp(x2, 0, width_ - 1);
        const int step = xb >= xa ? 1 : -1;
        int i = 0;
        for (std::int32_t x = xa;; x += step, ++i) {
            const int w = widthAt(i, std::abs(xb - x));
            const std::int64_t from = static_cast<std::int64_t>(y1) - (w >= 0 ? w / 2 : -((1 - w) / 2));
            for (std::int64_t y = std::max<std::int64_t>(from, 0); y <= std::min<std::int64_t>(from + w - 1, height_ - 1); ++y)
                at(x, static_cast<std::int32_t>(y)) = colour;
            if (x == xb) break;
        }
        return;
    }
    const raster::LineSteps steps(x1, y1, x2, y2);
    const std::int64_t dx = steps.dx, dy = steps.dy, D = steps.D, d = steps.d;
    const bool xMajor = steps.xMajor, same = steps.same;
    const int sMaj = steps.sMaj, sMin = steps.sMin;
    std::int64_t major = xMajor ? x1 : y1;
    std::int64_t minor = xMajor ? y1 : x1;
    // Only the far end is clamped. With x1 = 500 and x2 = 600 on a 400-wide picture, n = 399 - 500
    // = -101 and nothing is drawn; a start before the near edge is still walked, with the runs
    // clipped pixel by pixel.
    const std::int64_t cutEnd = std::clamp<std::int64_t>(xMajor ? x2 : y2, 0, (xMajor ? width_ : height_) - 1);
    const std::int64_t n = (cutEnd - major) * sMaj;
    if (n < 0) return;
    // The perpendicular that points down the screen, and its opposite.
    const std::int64_t px = dx > 0 ? -dy : dy;
    const std::int64_t py = dx > 0 ? dx : -dx;
    auto runs = [&](int w) {
        if (w < 0) return;
        const std::int64_t cx = xMajor ? major : minor, cy = xMajor ? minor : major;
        // The down run takes (w + 1) / 2 pixels and the up run w / 2 + 1, both starting at the
        // centre: w = 5 gives 3 + 3 sharing one, 5 pixels; w = 4 gives 4; w = 0 gives only the
        // centre.
        perpendicularRun(cx, cy, px, py, (static_cast<std::int64_t>(w) + 1) / 2, colour);
        perpendicularRun(cx, cy, -px, -py, static_cast<std::int64_t>(w) / 2 + 1, colour);
    };
    std::int64_t e = 0;
    for (std::int64_t i = 0;; ++i) {
        const int w = widthAt(static_cast<int>(i), static_cast<int>(n - i));
        runs(w);
        if (i == n) break;
        e += d;
        if (same ? 2 * e >= D : 2 * e > D) {
            minor += sMin;
            e -= D;
            // After a minor step the runs are drawn again from the new minor coordinate at the
            // same major one, so both positions of the step get covered.
            runs(w);
        }
        major += sMaj;
    }
}

void Dib8::stampBrush(std::int32_t x, std::int32_t y, const StampBrush& brush)
{
    if (!bits_ || brush.diameter < 0) return;
    const std::int64_t d = brush.diameter;
    // h bounds the box and limit is d² / 4 rounded up: d = 5 gives h = 3 and limit 7, so offset
    // (2, 1) at 5 is painted and (2, 2) at 8 is not; d = 4 gives limit 4.
    const std::int64_t h = (d + 1) / 2;
    const std::int64_t limit = (d * d + 3) / 4;
    const std::int64_t y0 = std::max<std::int64_t>(y - h, 0), y1 = std::min<std::int64_t>(y + h, height_ - 1);
    const std::int64_t x0 = std::max<std::int64_t>(x - h, 0), x1 = std::min<std::int64_t>(x + h, width_ - 1);
    for (std::int64_t py = y0; py <= y1; ++py) {
        for (std::int64_t px = x0; px <= x1; ++px) {
            if ((px - x) * (px - x) + (py - y) * (py - y) > limit) continue;
            std::uint8_t& p = at(static_cast<std::int32_t>(px), static_cast<std::int32_t>(py));
            if ((brush.flags & 1) && p != brush.matchColour) continue;
            p = brush.colour;
        }
    }
}

void Dib8::fillNoDataHatch()
{
    if (!bits_) return;
    // Only the low byte of the global no-data colour is used; every other pixel becomes 0, so the
    // whole picture is replaced.
    const std::uint8_t dot = static_cast<std::uint8_t>(gTerrainNoDataColour.load(std::memory_order_relaxed) & 0xFF);
    // Dots where x and y (counted from the top) are both odd, as the overlay's final hatch puts them.
    for (std::int32_t y = 0; y < height_; ++y) {
        std::uint8_t* line = &at(0, y);
        for (std::int32_t x = 0; x < width_; ++x) line[x] = (y & 1) && (x & 1) ? dot : 0;
    }
}

void Dib8::copy(const Dib8& source, std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h, std::int32_t dx,
                std::int32_t dy, bool transparent)
{
    if (!bits_ || !source.bits_) return;
    std::int64_t sX = sx, sY = sy, W = w, H = h, dX = dx, dY = dy;
    // A negative destination moves the source start forward and shrinks the size: dx = -3, sx = 0
    // and w = 10 give dX = 0, sX = 3 and W = 7. A negative source is handled the same way, with
    // the roles swapped.
    if (dX < 0) { W += dX; sX -= dX; dX = 0; }
    if (dY < 0) { H += dY; sY -= dY; dY = 0; }
    if (sX < 0) { W += sX; dX -= sX; sX = 0; }
    if (sY < 0) { H += sY; dY -= sY; sY = 0; }
    // Next the size is cut to the room left in both pictures; if nothing is left, the copy
    // returns.
    W = std::min(W, width_ - dX);
    W = std::min(W, source.width_ - sX);
    H = std::min(H, height_ - dY);
    H = std::min(H, source.height_ - sY);
    if (W < 1 || H < 1) return;
    for (std::int64_t row = 0; row < H; ++row) {
        const std::uint8_t* from =
            source.bits_ + static_cast<std::size_t>(source.height_ - 1 - (sY + row)) * source.stride_ + sX;
        std::uint8_t* to = &at(static_cast<std::int32_t>(dX), static_cast<std::int32_t>(dY + row));
        if (!transparent) {
            std::copy(from, from + W, to);
        } else {
            for (std::int64_t i = 0; i < W; ++i)
                if (from[i] != 0) to[i] = from[i];
        }
    }
}

void Dib8::copyRect(const Dib8& source, std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
                    std::int32_t dx, std::int32_t dy)
{
    copy(source, sx, sy, w, h, dx, dy, false);
}

void Dib8::copyRectTransparent(const Dib8& source, std::int32_t sx, std::int32_t sy, std::int32_t w, std::int32_t h,
                               std::int32_t dx, std::int32_t dy)
{
    copy(source, sx, sy, w, h, dx, dy, true);
}

void Dib8::drawCircleArc(std::int32_t cx, std::int32_t cy, std::int32_t radius, std::uint8_t colour,
                         std::uint8_t octants)
{
    if (!bits_ || radius < 0) return;
    const std::int64_t r = radius;
    // k and the loop below match CircleWalk's tangent run, which goes to t = k + 1, just beyond r
    // / √2, so neighbouring octants overlap there.
    const std::int64_t k = static_cast<std::int64_t>(static_cast<double>(r) / std::sqrt(2.0));
    // Per octant: where the tangent step t and the radial distance b put the pixel.
    struct Octant {
        std::uint8_t bit;
        int tx, ty, bx, by;  // pixel = centre + t * (tx, ty) + b * (bx, by)
    };
    static const Octant kOctants[] = {
        {0x01, -1, 0, 0, 1},  // bottom, toward the left
        {0x02, 0, 1, -1, 0},  // left, downward
        {0x04, 0, -1, -1, 0}, // left, upward
        {0x08, -1, 0, 0, -1}, // top, toward the left
        {0x10, 1, 0, 0, -1},  // top, toward the right
        {0x20, 0, -1, 1, 0},  // right, upward
        {0x40, 0, 1, 1, 0},   // right, downward
        {0x80, 1, 0, 0, 1},   // bottom, toward the right
    };
    for (const Octant& o : kOctants) {
        if (!(octants & o.bit)) continue;
        std::int64_t b = r, e = -r;
        auto plot = [&](std::int64_t t) {
            // Octant 0x02, for example, puts the pixel at (cx - b, cy + t), starting at the left
            // point and moving down.
            const std::int64_t x = cx + t * o.tx + b * o.bx, y = cy + t * o.ty + b * o.by;
            if (inside(x, y)) at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) = colour;
        };
        // t = 0 is the axis point, so each of the four axis points is drawn by two octants.
        plot(0);
        for (std::int64_t j = 1; j <= k + 1; ++j) {
            e += 2 * j - 1;
            if (e >= 0) {
                --b;
                e -= 2 * b;
            }
            plot(j);
        }
    }
}

void Dib8::fillCircle(std::int32_t cx, std::int32_t cy, std::int32_t radius, std::uint8_t colour)
{
    if (!bits_ || radius < 0) return;
    const std::int64_t r = radius;
    const std::int64_t y0 = std::max<std::int64_t>(cy - r, 0), y1 = std::min<std::int64_t>(cy + r, height_ - 1);
    const std::int64_t x0 = std::max<std::int64_t>(cx - r, 0), x1 = std::min<std::int64_t>(cx + r, width_ - 1);
    // The bounding box is clipped first, then each pixel within distance r is kept; r = 0 fills
    // only the centre.
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t x = x0; x <= x1; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) = colour;
}

void Dib8::recolour(const std::uint8_t colours[3], const std::uint8_t pattern[8])
{
    if (!bits_) return;
    for (std::int32_t y = 0; y < height_; ++y) {
        for (std::int32_t x = 0; x < width_; ++x) {
            std::uint8_t& p = at(x, y);
            // Index 3 takes colours[2] where bit x % 8 of pattern[y % 8] is set (y counted
            // top-down), else colours[0], so (10, 3) reads bit 2 of pattern[3]. Indexes other than
            // 1 to 3 stay unchanged.
            if (p == 1) p = colours[0];
            else if (p == 2) p = colours[1];
            else if (p == 3) p = (pattern[y % 8] >> (x % 8)) & 1 ? colours[2] : colours[0];
        }
    }
}

void Dib8::markNonZeroInRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    if (!bits_) return;
    x1 = std::clamp(x1, 0, width_ - 1);
    x2 = std::clamp(x2, 0, width_ - 1);
    y1 = std::clamp(y1, 0, height_ - 1);
    y2 = std::clamp(y2, 0, height_ - 1);
    // Every non-zero pixel in the rectangle becomes 255; column x2 is left to the border pass.
    for (std::int32_t y = y1; y <= y2; ++y)
        for (std::int32_t x = x1; x < x2; ++x)
            if (at(x, y) != 0) at(x, y) = 255;
    // The border is drawn after the fill as dots, 255 on odd coordinates and 0 on even, replacing
    // what the fill left. The vertical edges go last, so the corners follow the parity of y.
    for (std::int32_t x = x1; x <= x2; ++x) {
        at(x, y1) = (x & 1) ? 255 : 0;
        at(x, y2) = (x & 1) ? 255 : 0;
    }
    for (std::int32_t y = y1; y <= y2; ++y) {
        at(x1, y) = (y & 1) ? 255 : 0;
        at(x2, y) = (y & 1) ? 255 : 0;
    }
}
