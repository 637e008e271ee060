#include "base/raster/point_list.h"

#include <cstdlib>
#include <new>

void PointList::add(std::int32_t x, std::int32_t y)
{
    if (points_.size() == points_.capacity()) {
        try {
            points_.reserve(points_.empty() ? 256 : points_.capacity() * 2);
        } catch (const std::exception&) {
            return;
        }
    }
    points_.push_back({x, y});
}

void PointList::close()
{
    if (points_.empty()) return;
    const Point first = points_.front();
    const Point last = points_.back();
    if (last.x != first.x || last.y != first.y) add(first.x, first.y);
}

void PointList::translate(std::int32_t dx, std::int32_t dy)
{
    for (auto& p : points_) {
        p.x += dx;
        p.y += dy;
    }
}

namespace {

struct ArcWalker {
    std::int64_t cx, cy, r2;
    bool clockwise;

    std::int64_t error(std::int64_t x, std::int64_t y) const
    {
        return std::llabs((x - cx) * (x - cx) + (y - cy) * (y - cy) - r2);
    }

    void step(std::int64_t& x, std::int64_t& y) const
    {
        std::int64_t nx, ny;
        if (!clockwise) {
            nx = y >= cy ? x + 1 : x - 1;
            ny = x >= cx ? y - 1 : y + 1;
        } else {
            nx = y >= cy ? x - 1 : x + 1;
            ny = x < cx ? y - 1 : y + 1;
        }
        const std::int64_t e1 = error(nx, ny), e2 = error(nx, y), e3 = error(x, ny);
        if (e1 <= e2 && e1 <= e3) {
            x = nx;
            y = ny;
        } else if (e2 <= e3) {
            x = nx;
        } else {
            y = ny;
        }
    }
};

}  // namespace

void PointList::addArc(std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t x0, std::int32_t y0,
                       std::int32_t x1, std::int32_t y1, bool clockwise)
{
    const ArcWalker walker{cx, cy, static_cast<std::int64_t>(r) * r, clockwise};
    // The walk crosses the two centre lines twice a turn, so five crossings take under three
    // turns of about 6r steps; a start far off the circle may never cross, so the walk is bounded.
    const std::int64_t maxSteps = 32 * (std::llabs(static_cast<std::int64_t>(r)) + 2);

    // First pass: find the step at which the walk comes nearest the end point.
    std::int64_t x = x0, y = y0;
    auto distanceToEnd = [&](std::int64_t px, std::int64_t py) {
        return (px - x1) * (px - x1) + (py - y1) * (py - y1);
    };
    std::int64_t bestDistance = distanceToEnd(x, y);
    std::int64_t bestStep = 0;
    int crossings = 0;
    for (std::int64_t stepNo = 1; crossings < 5 && stepNo <= maxSteps; ++stepNo) {
        const std::int64_t px = x, py = y;
        walker.step(x, y);
        if (px < cx && x >= cx) ++crossings;
        if (py < cy && y >= cy) ++crossings;
        const std::int64_t d = distanceToEnd(x, y);
        if (d < bestDistance) {
            bestDistance = d;
            bestStep = stepNo;
        }
    }
    // Second pass: the same walk, appending each new point up to the one kept.
    x = x0;
    y = y0;
    for (std::int64_t stepNo = 1; stepNo <= bestStep; ++stepNo) {
        walker.step(x, y);
        add(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    }
}
