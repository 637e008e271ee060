#pragma once
// The pixel walk of a circle that turns a binary angle into a pixel. Binary angles count a full
// turn as 2^31 in their low 31 bits (bit 31 is ignored): 0 is the bottom point on the screen and
// the angle grows clockwise as seen on the screen (2^29 left, 2^30 top, 3 x 2^29 right).

#include <cstdint>
#include <vector>

class CircleWalk {
public:
    explicit CircleWalk(std::int32_t radius);
    // Pixels in a quarter (q); the whole circle has 4q, index 4q is the bottom point again.
    std::int32_t quarter() const { return q_; }
    // The pixel of a walk index 0 .. 4q, relative to the centre.
    void pixel(std::int64_t index, std::int32_t* dx, std::int32_t* dy) const;
    // The walk index a binary angle selects.
    std::int64_t indexOf(std::uint32_t angle) const;

private:
    std::int32_t q_ = 0;
    // The first quarter (bottom to left) as (t, b): t along the tangent, b along the radius.
    std::vector<std::int32_t> t_, b_;
};

// The pixel of the circle of the radius around (cx, cy) at the binary angle.
void circlePointAtAngle(std::int32_t cx, std::int32_t cy, std::int32_t radius, std::uint32_t angle,
                        std::int32_t* x, std::int32_t* y);
