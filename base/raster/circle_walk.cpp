/*
 * Builds the bottom-to-left quarter of a circle as (t, b) pairs, and pixel() rotates them to give
 * the other three quarters. The quarter comes from two error-driven runs: the tangent run steps t
 * and lowers b when its error turns non-negative, and the radial run steps b down to 0 and raises
 * t when its error goes negative. indexOf() scales a binary angle onto indexes 0 .. 4q.
 */
#include "base/raster/circle_walk.h"

#include <cmath>

CircleWalk::CircleWalk(std::int32_t radius)
{
    const std::int64_t r = radius < 0 ? 0 : radius;
    const std::int64_t k = static_cast<std::int64_t>(static_cast<double>(r) / std::sqrt(2.0));
    t_.push_back(0);
    b_.push_back(static_cast<std::int32_t>(r));
    // Tangent part.
    std::int64_t e = -r, b = r;
    // For r = 10, k = 7 and this run ends at t = 8, b = 6; the radial run then adds 6 steps, so q
    // = 14.
    for (std::int64_t j = 1; j <= k + 1; ++j) {
        e += 2 * j - 1;
        if (e >= 0) {
            --b;
            e -= 2 * b;
        }
        t_.push_back(static_cast<std::int32_t>(j));
        b_.push_back(static_cast<std::int32_t>(b));
    }
    // Radial part.
    const std::int64_t left = b;
    e = (k + 1) * (k + 2) + b * b - r * r;
    std::int64_t d = 2 * b + 1, t = k + 1;
    for (std::int64_t i = 0; i < left; ++i) {
        d -= 2;
        e -= d;
        --b;
        if (e < 0) {
            ++t;
            e += 2 * t;
        }
        t_.push_back(static_cast<std::int32_t>(t));
        b_.push_back(static_cast<std::int32_t>(b));
    }
    q_ = static_cast<std::int32_t>(k + 1 + (left > 0 ? left : 0));
    // With r = 0 the tangent run drives b to -1 and would leave q at 1.
    if (r == 0) q_ = 0;
}

void CircleWalk::pixel(std::int64_t index, std::int32_t* dx, std::int32_t* dy) const
{
    if (q_ == 0) {
        *dx = 0;
        *dy = 0;
        return;
    }
    index %= 4 * static_cast<std::int64_t>(q_);
    if (index < 0) index += 4 * static_cast<std::int64_t>(q_);
    const std::int64_t quarter = index / q_;
    const std::size_t l = static_cast<std::size_t>(index % q_);
    const std::int32_t t = t_[l], b = b_[l];
    switch (quarter) {
    case 0: *dx = -t; *dy = b; break;   // bottom to left
    case 1: *dx = -b; *dy = -t; break;  // left to top
    case 2: *dx = t; *dy = -b; break;   // top to right
    default: *dx = b; *dy = t; break;   // right to bottom
    }
}

std::int64_t CircleWalk::indexOf(std::uint32_t angle) const
{
    const std::int64_t a = angle & 0x7FFFFFFFu;
    // Computes twice the index, adds 1 and halves, rounding to the nearest: q = 14 and angle 2^29
    // give 28, then 14, the left point.
    return (((4 * static_cast<std::int64_t>(q_) * a) >> 30) + 1) >> 1;
}

void circlePointAtAngle(std::int32_t cx, std::int32_t cy, std::int32_t radius, std::uint32_t angle,
                        std::int32_t* x, std::int32_t* y)
{
    const CircleWalk walk(radius);
    std::int32_t dx = 0, dy = 0;
    walk.pixel(walk.indexOf(angle), &dx, &dy);
    *x = cx + dx;
    *y = cy + dy;
}
