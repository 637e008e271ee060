// The paletted picture's operations that need working storage: thick arcs, mask and flood fills,
// the scanline polygon fill, and outlines thickened with the round brush.
#include "base/raster/bit_mask.h"
#include "base/raster/dib8.h"
#include "base/raster/point_list.h"
#include "base/raster/point_queue.h"

#include <algorithm>
#include <new>
#include <vector>

void Dib8::drawThickArc(std::int32_t cx, std::int32_t cy, std::int32_t outerRadius, std::int32_t innerRadius,
                        std::uint32_t startAngle, std::uint32_t endAngle, std::uint8_t colour)
{
    if (!bits_ || outerRadius < 0) return;
    const std::int64_t side = 2 * static_cast<std::int64_t>(outerRadius) + 1;
    if (side > host::Picture::kMaxSide) return;
    BitMask mask(static_cast<std::int32_t>(side), static_cast<std::int32_t>(side));
    if (mask.width() == 0) return;
    mask.clear();
    const std::int32_t R = outerRadius;
    std::int32_t os[2], oe[2], is[2], ie[2];
    mask.drawArc(R, R, R, startAngle, endAngle, &os[0], &os[1], &oe[0], &oe[1]);
    mask.drawArc(R, R, innerRadius, startAngle, endAngle, &is[0], &is[1], &ie[0], &ie[1]);
    mask.drawLine(os[0], os[1], is[0], is[1]);
    mask.drawLine(oe[0], oe[1], ie[0], ie[1]);
    std::int32_t sx = 0, sy = 0;
    if (!mask.findSeed(&sx, &sy)) return;
    fillMaskRegion(cx - R, cy - R, cx + R, cy + R, sx + cx - R, sy + cy - R, mask, colour);
}

void Dib8::fillMaskRegion(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                          std::int32_t seedX, std::int32_t seedY, BitMask& mask, std::uint8_t colour)
{
    if (!bits_) return;
    auto bit = [&](std::int64_t x, std::int64_t y) {
        return mask.test(static_cast<std::int32_t>(x - left), static_cast<std::int32_t>(y - top)) != 0;
    };
    auto mark = [&](std::int64_t x, std::int64_t y) {
        mask.set(static_cast<std::int32_t>(x - left), static_cast<std::int32_t>(y - top));
        if (inside(x, y)) at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) = colour;
    };
    for (std::int64_t y = top; y <= bottom; ++y)
        for (std::int64_t x = left; x <= right; ++x)
            if (bit(x, y) && inside(x, y)) at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) = colour;

    // A seed outside the mask could never be marked as filled: there is nothing to fill.
    if (seedX < left || seedX > right || seedY < top || seedY > bottom || seedX - left >= mask.width() ||
        seedY - top >= mask.height())
        return;
    PointQueue queue;
    auto pushAboveBelow = [&](std::int32_t x, std::int32_t y) {
        if (y > top && !bit(x, y - 1)) queue.push(x, y - 1);
        if (y < bottom && !bit(x, y + 1)) queue.push(x, y + 1);
    };
    queue.push(seedX, seedY);
    std::int32_t x = 0, y = 0;
    bool seed = true;
    while (queue.pop(&x, &y)) {
        // A point pushed again after it was filled has nothing left to do: its neighbours were
        // looked at when it was filled. Skipping it keeps the fill linear in the area.
        if (!seed && bit(x, y)) continue;
        seed = false;
        mark(x, y);
        pushAboveBelow(x, y);
        for (std::int32_t sx = x + 1; sx <= right && !bit(sx, y); ++sx) {
            mark(sx, y);
            pushAboveBelow(sx, y);
        }
        for (std::int32_t sx = x - 1; sx >= left && !bit(sx, y); --sx) {
            mark(sx, y);
            pushAboveBelow(sx, y);
        }
    }
}

void Dib8::floodFill(std::int32_t x, std::int32_t y, std::uint8_t colour)
{
    // A seed outside the picture has nothing to fill (and would never stop: painting there changes
    // nothing).
    if (!bits_ || !inside(x, y)) return;
    PointQueue queue;
    auto pushAboveBelow = [&](std::int32_t px, std::int32_t py) {
        if (py > 0 && at(px, py - 1) != colour) queue.push(px, py - 1);
        if (py < height_ - 1 && at(px, py + 1) != colour) queue.push(px, py + 1);
    };
    queue.push(x, y);
    std::int32_t px = 0, py = 0;
    bool seed = true;
    while (queue.pop(&px, &py)) {
        // As in the mask fill: a point already painted when it comes out again adds nothing (the
        // seed itself is taken even when it has the fill colour).
        if (!seed && at(px, py) == colour) continue;
        seed = false;
        at(px, py) = colour;
        pushAboveBelow(px, py);
        for (std::int32_t sx = px + 1; sx < width_ && at(sx, py) != colour; ++sx) {
            at(sx, py) = colour;
            pushAboveBelow(sx, py);
        }
        for (std::int32_t sx = px - 1; sx >= 0 && at(sx, py) != colour; --sx) {
            at(sx, py) = colour;
            pushAboveBelow(sx, py);
        }
    }
}

namespace {

struct PolygonEdge {
    std::int64_t x, y, endX, endY, dx, dy, steep, shallow;
};

// One scanline down the edge: x becomes the first pixel the raster line puts on the next row when
// it draws the edge from its upper end.
void advanceEdge(PolygonEdge& e)
{
    if (e.dx == 0) {
        e.y += 1;
    } else if (e.dx > 0 && e.dy <= e.dx) {
        e.shallow += e.dy;
        while (2 * e.shallow < e.dx) {
            e.x += 1;
            e.shallow += e.dy;
        }
        e.y += 1;
        e.shallow -= e.dx;
        e.x += 1;
    } else if (e.dx > 0) {
        e.steep += e.dx;
        if (2 * e.steep >= e.dy) {
            e.x += 1;
            e.steep -= e.dy;
        }
        e.y += 1;
    } else if (e.dy <= -e.dx) {
        e.shallow -= e.dy;
        while (2 * e.shallow >= e.dx) {
            e.x -= 1;
            e.shallow -= e.dy;
        }
        e.y += 1;
        e.shallow -= e.dx;
        e.x -= 1;
    } else {
        e.steep += e.dx;
        if (2 * e.steep < -e.dy) {
            e.x -= 1;
            e.steep += e.dy;
        }
        e.y += 1;
    }
}

}  // namespace

void Dib8::fillPolygon(const PointList& list, std::uint8_t colour)
{
    if (!bits_ || list.count() < 3) return;
    std::vector<PolygonEdge> waiting;
    try {
        waiting.reserve(list.count());
    } catch (const std::exception&) {
        return;
    }
    for (std::size_t i = 0; i + 1 < list.count(); ++i) {
        std::int64_t x0 = list[i].x, y0 = list[i].y, x1 = list[i + 1].x, y1 = list[i + 1].y;
        if (y0 == y1) continue;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        waiting.push_back({x0, y0, x1, y1, x1 - x0, y1 - y0, 0, 0});
    }
    if (waiting.empty()) return;
    std::stable_sort(waiting.begin(), waiting.end(), [](const PolygonEdge& a, const PolygonEdge& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    std::vector<PolygonEdge> active;
    std::size_t next = 0;
    std::int64_t y = waiting.front().y;
    // Rows below the picture can draw nothing more.
    while ((next < waiting.size() || !active.empty()) && y < height_) {
        while (next < waiting.size() && waiting[next].y == y) active.push_back(waiting[next++]);
        if (!active.empty()) {
            // A stable bubble sort by the current x.
            for (std::size_t pass = 0; pass + 1 < active.size(); ++pass)
                for (std::size_t j = 0; j + 1 < active.size() - pass; ++j)
                    if (active[j + 1].x < active[j].x) std::swap(active[j], active[j + 1]);
            if (y >= 0) {
                for (std::size_t j = 0; j + 1 < active.size(); j += 2) {
                    const std::int64_t from = std::max<std::int64_t>(active[j].x, 0);
                    const std::int64_t to = std::min<std::int64_t>(active[j + 1].x, width_ - 1);
                    for (std::int64_t x = from; x <= to; ++x)
                        at(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)) = colour;
                }
            }
            for (auto& e : active) advanceEdge(e);
            active.erase(std::remove_if(active.begin(), active.end(), [](const PolygonEdge& e) { return e.y >= e.endY; }),
                         active.end());
        }
        ++y;
    }
}

void Dib8::collectOutline(PointQueue& queue) const
{
    if (!bits_) return;
    auto visit = [&](std::int32_t y) {
        for (std::int32_t x = 0; x < width_; ++x) {
            if (at(x, y) != 0) continue;
            bool added = false;
            if (x > 0 && at(x - 1, y) != 0) {
                queue.push(x, y);
                added = true;
            }
            if (x < width_ - 1 && at(x + 1, y) != 0) {
                queue.push(x, y);
                added = true;
            }
            if (!added && ((y > 0 && at(x, y - 1) != 0) || (y < height_ - 1 && at(x, y + 1) != 0))) queue.push(x, y);
        }
    };
    visit(0);
    if (height_ > 1) visit(height_ - 1);
    for (std::int32_t y = 1; y < height_ - 1; ++y) visit(y);
}

void Dib8::stampAlong(PointQueue& queue, const StampBrush& brush)
{
    std::int32_t x = 0, y = 0;
    while (queue.pop(&x, &y)) stampBrush(x, y, brush);
}
