#pragma once
// The raster library's own line walk, shared by the paletted pictures and the bit masks.
// Both end points are drawn. The major axis is x when |dy| <= |dx| (exact diagonals are
// x-major). The minor step is due when 2e >= D if both coordinates move the same way, and when
// 2e > D if they move opposite ways, so a line and its reverse can differ in tie pixels.
// Clipping never changes the walk: pixels outside are skipped, and the walk stops once the major
// coordinate has passed the last row or column in its direction. A start far outside the
// picture is stepped over in one jump that lands exactly where the walk would have been.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace raster {

// Minor steps taken after k major steps of a walk with deltas D (major) and d (minor).
inline std::int64_t minorStepsAfter(std::int64_t k, std::int64_t D, std::int64_t d, bool sameSense)
{
    // The error after k steps, e = k*d - m*D, stays in [-D/2, D/2) (same sense) or (-D/2, D/2].
    const std::int64_t num = 2 * k * d + D - (sameSense ? 0 : 1);
    return num / (2 * D);
}

// The steps of a sloped line (neither level nor upright): the major axis, its delta D and the
// minor delta d (both positive), the step signs, and whether both coordinates move the same way.
struct LineSteps {
    std::int64_t dx, dy, D, d;
    bool xMajor;
    int sMaj, sMin;
    bool same;
    LineSteps(int x1, int y1, int x2, int y2)
        : dx(static_cast<std::int64_t>(x2) - x1), dy(static_cast<std::int64_t>(y2) - y1)
    {
        xMajor = std::llabs(dy) <= std::llabs(dx);
        D = xMajor ? std::llabs(dx) : std::llabs(dy);
        d = xMajor ? std::llabs(dy) : std::llabs(dx);
        sMaj = (xMajor ? dx : dy) > 0 ? 1 : -1;
        sMin = (xMajor ? dy : dx) > 0 ? 1 : -1;
        same = sMaj == sMin;
    }
};

template <class Plot>
void walkLine(int x1, int y1, int x2, int y2, int width, int height, Plot plot)
{
    if (width <= 0 || height <= 0) return;
    if (x1 == x2) {
        if (x1 < 0 || x1 >= width) return;
        const int a = std::max(std::min(y1, y2), 0);
        const int b = std::min(std::max(y1, y2), height - 1);
        for (int y = a; y <= b; ++y) plot(x1, y);
        return;
    }
    if (y1 == y2) {
        if (y1 < 0 || y1 >= height) return;
        const int a = std::max(std::min(x1, x2), 0);
        const int b = std::min(std::max(x1, x2), width - 1);
        for (int x = a; x <= b; ++x) plot(x, y1);
        return;
    }
    const LineSteps steps(x1, y1, x2, y2);
    const bool xMajor = steps.xMajor;
    const std::int64_t D = steps.D, d = steps.d;
    const int sMaj = steps.sMaj, sMin = steps.sMin;
    const bool same = steps.same;
    const std::int64_t majorLimit = xMajor ? width : height;

    std::int64_t major = xMajor ? x1 : y1;
    std::int64_t minor = xMajor ? y1 : x1;
    const std::int64_t majorEnd = xMajor ? x2 : y2;
    std::int64_t e = 0;

    // Jump over the part before the picture (the walk's own arithmetic, in closed form).
    std::int64_t skip = 0;
    if (sMaj > 0 && major < 0) skip = -major;
    if (sMaj < 0 && major >= majorLimit) skip = major - (majorLimit - 1);
    if (skip > 0) {
        if (skip > D) return;  // the line ends before it reaches the picture
        const std::int64_t m = minorStepsAfter(skip, D, d, same);
        e = skip * d - m * D;
        minor += sMin * m;
        major += sMaj * skip;
    }
    for (;;) {
        const std::int64_t px = xMajor ? major : minor;
        const std::int64_t py = xMajor ? minor : major;
        if (px >= 0 && px < width && py >= 0 && py < height) plot(static_cast<int>(px), static_cast<int>(py));
        if (major == majorEnd) break;
        e += d;
        if (same ? 2 * e >= D : 2 * e > D) {
            minor += sMin;
            e -= D;
        }
        major += sMaj;
        if ((sMaj > 0 && major >= majorLimit) || (sMaj < 0 && major < 0)) break;
    }
}

}  // namespace raster
