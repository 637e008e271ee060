/*
 * Works out which pixels lines, wide lines, polygons and ellipses cover, and writes them to a
 * Canvas as pixels or row spans. Each shape limits its rows or steps to the canvas clip before
 * walking. Thin lines and ellipse rows use exact integer arithmetic, widened to 128 bits where
 * products may grow. Wide lines and polygons sample each row at the pixel centre y + 0.5 in
 * floating point. The three ellipse routines all build on ellipseRow; the outline and the ring
 * subtract one row from another through spanWithout.
 */
#include "raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <vector>

namespace host::gdi {
namespace {

using Wide = __int128;

// C++ division truncates toward zero, so a negative quotient with a remainder is moved down one:
// -7 / 2 gives -3, then -4.
long floorDiv(Wide a, Wide b)  // b > 0
{
    Wide q = a / b;
    if (a % b != 0 && a < 0)
        --q;
    return static_cast<long>(q);
}

// The mirror of floorDiv: 7 / 2 gives 3, then 4, while -7 / 2 stays -3.
long ceilDiv(Wide a, Wide b)  // b > 0
{
    Wide q = a / b;
    if (a % b != 0 && a > 0)
        ++q;
    return static_cast<long>(q);
}

// The pixel columns whose centres x + 0.5 lie strictly between lo and hi, cut to [left, right).
bool centresBetween(double lo, double hi, long left, long right, long& x0, long& x1)
{
    if (!(lo < hi))
        return false;
    // Bounds are pulled to at most one column outside [left, right], so even infinite lo or hi
    // convert to long safely. With lo 2.3 and hi 5.0 this gives columns 2, 3 and 4.
    const double a = std::max(lo - 0.5, static_cast<double>(left) - 1.0);
    const double b = std::min(hi - 0.5, static_cast<double>(right) + 1.0);
    x0 = static_cast<long>(std::floor(a)) + 1;
    x1 = static_cast<long>(std::ceil(b));  // exclusive
    x0 = std::max(x0, left);
    x1 = std::min(x1, right);
    return x0 < x1;
}

// The range of X for which lo < alpha * X + beta < hi, intersected into [xlo, xhi].
void limitLinear(double alpha, double beta, double lo, double hi, double& xlo, double& xhi)
{
    // A flat function is the same for every X: either it always lies inside (no change) or it
    // never does, and then the range is emptied with xlo > xhi.
    if (std::fabs(alpha) < 1e-12) {
        if (!(beta > lo && beta < hi)) {
            xlo = 1;
            xhi = 0;
        }
        return;
    }
    double a = (lo - beta) / alpha;
    double b = (hi - beta) / alpha;
    // A negative alpha flips the order of the two bounds.
    if (a > b)
        std::swap(a, b);
    xlo = std::max(xlo, a);
    xhi = std::min(xhi, b);
}

}  // namespace

void drawThinLine(Canvas& canvas, Point a, Point b, const Paint& paint, bool dashed, const Paint* gap, int& phase)
{
    // The differences are taken in long, so points at opposite int extremes cannot overflow.
    const long dx = static_cast<long>(b.x) - a.x;
    const long dy = static_cast<long>(b.y) - a.y;
    if (dx == 0 && dy == 0)
        return;
    // Diagonals (|dy| == |dx|) are walked along x.
    const bool xMajor = std::labs(dy) <= std::labs(dx);
    const long bigD = xMajor ? std::labs(dx) : std::labs(dy);
    const long smallD = xMajor ? std::labs(dy) : std::labs(dx);
    const int sMaj = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const int sMin = (xMajor ? dy : dx) >= 0 ? 1 : -1;
    // Decides how an exact halfway error rounds. When both directions have the same sign the minor
    // step is taken at the tie; otherwise it is put off. This keeps the error in [-bigD, bigD) or
    // (-bigD, bigD] respectively.
    const bool sameSense = sMaj == sMin;
    const long maj0 = xMajor ? a.x : a.y;
    const long min0 = xMajor ? a.y : a.x;

    // Only the steps whose major coordinate lies inside the clip are walked.
    const Rect& k = canvas.clip();
    const long lo = xMajor ? k.left : k.top;
    const long hi = (xMajor ? k.right : k.bottom) - 1;
    long i0 = 0;
    // Step bigD would land on b, so the walk stops one step before it.
    long i1 = bigD - 1;
    if (sMaj > 0) {
        i0 = std::max(i0, lo - maj0);
        i1 = std::min(i1, hi - maj0);
    } else {
        i0 = std::max(i0, maj0 - hi);
        i1 = std::min(i1, maj0 - lo);
    }
    const int startPhase = phase;
    // The pattern advances by the whole line length even when the line is clipped, so the next
    // line carries on as if this one had been drawn in full.
    phase = static_cast<int>((static_cast<long>(phase) + bigD) % 24);
    if (i0 > i1)
        return;

    // The state of the walk after i0 steps: m minor steps taken and the error e.
    const Wide twoD = static_cast<Wide>(2) * bigD;
    // Closed forms for the walk's state give the same m and e the loop would reach after i0 steps,
    // computed in 128 bits. For example, with bigD 4, smallD 1, i0 2 and the same sense: m =
    // floor(8 / 8) = 1 and e = 2 - 4 = -2, exactly what two loop steps produce.
    const long m = sameSense ? floorDiv(static_cast<Wide>(2) * i0 * smallD + bigD, twoD)
                             : ceilDiv(static_cast<Wide>(2) * i0 * smallD - bigD, twoD);
    long e = static_cast<long>(static_cast<Wide>(i0) * smallD - static_cast<Wide>(m) * bigD);
    long maj = maj0 + sMaj * i0;
    long mnr = min0 + sMin * m;
    int ph = static_cast<int>((startPhase + i0) % 24);
    for (long i = i0; i <= i1; ++i) {
        const long x = xMajor ? maj : mnr;
        const long y = xMajor ? mnr : maj;
        // Pattern positions 0 .. 17 take the line paint; 18 .. 23 take the gap paint, or are left
        // untouched without one.
        if (!dashed || ph < 18)
            canvas.pixel(x, y, paint);
        else if (gap)
            canvas.pixel(x, y, *gap);
        if (++ph == 24)
            ph = 0;
        e += smallD;
        if (sameSense ? 2 * e >= bigD : 2 * e > bigD) {
            mnr += sMin;
            e -= bigD;
        }
        maj += sMaj;
    }
}

void drawWideLine(Canvas& canvas, Point a, Point b, int w, const Paint& paint)
{
    // Odd widths are centred on the pixel centres, even ones on the pixel corners, so that a
    // horizontal line at y covers rows y - w/2 .. y - w/2 + w - 1.
    const double off = (w & 1) ? 0.5 : 0.0;
    // With an odd width the ends move to pixel centres: a 3-wide horizontal line at y = 10 then
    // covers rows 9 .. 11.
    const double ax = a.x + off, ay = a.y + off, bx = b.x + off, by = b.y + off;
    const double r = w / 2.0;
    const double r2 = r * r;
    const Rect& k = canvas.clip();
    // Rows are limited to the clip and to the line's vertical reach r beyond its ends, with one
    // spare row on each side.
    const long top = std::max<long>(k.top, static_cast<long>(std::floor(std::min(ay, by) - r)) - 1);
    const long bottom = std::min<long>(k.bottom, static_cast<long>(std::ceil(std::max(ay, by) + r)) + 1);
    const double len = std::hypot(bx - ax, by - ay);
    const double ux = len > 0 ? (bx - ax) / len : 0;
    const double uy = len > 0 ? (by - ay) / len : 0;
    for (long py = top; py < bottom; ++py) {
        const double y = py + 0.5;
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        // The round ends: each end's disc adds its chord on this row.
        for (const auto& [cx, cy] : {std::pair{ax, ay}, std::pair{bx, by}}) {
            const double d = y - cy;
            if (d * d < r2) {
                const double h = std::sqrt(r2 - d * d);
                lo = std::min(lo, cx - h);
                hi = std::max(hi, cx + h);
            }
        }
        if (len > 0) {
            // Along the line 0 <= t <= len, across it |s| < r.
            double blo = -std::numeric_limits<double>::infinity();
            double bhi = -blo;
            // The position along the line, t = (x - ax) * ux + (y - ay) * uy, written as alpha * x
            // + beta; this keeps x within 0 < t < len.
            limitLinear(ux, (y - ay) * uy - ax * ux, 0.0, len, blo, bhi);
            // The distance across the line, s = -(x - ax) * uy + (y - ay) * ux, written the same
            // way; this keeps |s| < r.
            limitLinear(-uy, (y - ay) * ux + ax * uy, -r, r, blo, bhi);
            // The shape is convex, so its discs and band meet each row in one interval, and taking
            // the min and max merges them.
            if (blo < bhi) {
                lo = std::min(lo, blo);
                hi = std::max(hi, bhi);
            }
        }
        long x0, x1;
        if (centresBetween(lo, hi, k.left, k.right, x0, x1))
            canvas.span(x0, x1, py, paint);
    }
}

void fillPolygon(Canvas& canvas, std::span<const Point> points, const Paint& paint)
{
    // Fewer than three points enclose nothing.
    if (points.size() < 3)
        return;
    struct Edge {
        double x0, y0, x1, y1;
    };
    // Small polygons (every symbol of the flight display) keep their edges and crossings on the
    // stack; larger ones use the heap.
    constexpr std::size_t kInline = 32;
    std::array<Edge, kInline> inlineEdges;
    std::array<double, kInline> inlineXs;
    std::vector<Edge> heapEdges;
    std::vector<double> heapXs;
    std::span<Edge> edgeStore(inlineEdges);
    std::span<double> xStore(inlineXs);
    // There are at most one edge per point and at most one crossing per edge, so either store is
    // always big enough.
    if (points.size() > kInline) {
        heapEdges.resize(points.size());
        heapXs.resize(points.size());
        edgeStore = heapEdges;
        xStore = heapXs;
    }
    std::size_t edgeCount = 0;
    long ymin = std::numeric_limits<long>::max();
    long ymax = std::numeric_limits<long>::min();
    for (std::size_t i = 0; i < points.size(); ++i) {
        Point p = points[i];
        Point q = points[(i + 1) % points.size()];
        ymin = std::min<long>(ymin, p.y);
        ymax = std::max<long>(ymax, p.y);
        // Horizontal edges are dropped: they never cross a row centre, and their slope would
        // divide by zero.
        if (p.y == q.y)
            continue;
        // Each edge is kept running downward, so y0 < y1.
        if (p.y > q.y)
            std::swap(p, q);
        edgeStore[edgeCount++] = {static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(q.x),
                                  static_cast<double>(q.y)};
    }
    const Rect& k = canvas.clip();
    const long top = std::max<long>(ymin, k.top);
    // Row centres below ymax are the last that can be inside, so the loop stops before ymax.
    const long bottom = std::min<long>(ymax, k.bottom);
    const std::span<const Edge> edges = edgeStore.first(edgeCount);
    for (long py = top; py < bottom; ++py) {
        const double y = py + 0.5;
        std::size_t crossings = 0;
        for (const Edge& e : edges)
            if (e.y0 <= y && y < e.y1)
                xStore[crossings++] = e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
        const std::span<double> xs = xStore.first(crossings);
        // After sorting, crossings pair up first with second, third with fourth and so on, which
        // gives the even-odd rule.
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            // Centres on the left edge are inside, on the right edge outside.
            const double a = std::max(xs[i] - 0.5, static_cast<double>(k.left) - 1.0);
            const double b = std::min(xs[i + 1] - 0.5, static_cast<double>(k.right) + 1.0);
            const long x0 = std::max<long>(k.left, static_cast<long>(std::ceil(a)));
            const long x1 = std::min<long>(k.right, static_cast<long>(std::ceil(b)));
            if (x0 < x1)
                canvas.span(x0, x1, py, paint);
        }
    }
}

bool ellipseRow(const Rect& box, long y, long& x0, long& x1)
{
    const long a2 = static_cast<long>(box.right) - box.left;   // twice the half-width
    const long b2 = static_cast<long>(box.bottom) - box.top;   // twice the half-height
    // An empty box, or a row outside it, has no pixels.
    if (a2 <= 0 || b2 <= 0 || y < box.top || y >= box.bottom)
        return false;
    // With X = 2x + 1 - (left + right) and Y = 2y + 1 - (top + bottom) a pixel is inside when
    // X^2 * b2^2 <= a2^2 * (b2^2 - Y^2). K is the largest |X| allowed.
    const long yy = 2 * y + 1 - (static_cast<long>(box.top) + box.bottom);
    // A floating-point estimate of K. The block below corrects it exactly when the sides are small
    // enough that the 128-bit products cannot overflow.
    const double limit = static_cast<double>(a2) * std::sqrt(1.0 - (static_cast<double>(yy) / b2) * (static_cast<double>(yy) / b2));
    long kk = static_cast<long>(std::floor(limit));
    if (a2 < (1L << 28) && b2 < (1L << 28)) {
        const Wide rhs = static_cast<Wide>(a2) * a2 * (static_cast<Wide>(b2) * b2 - static_cast<Wide>(yy) * yy);
        const Wide bb = static_cast<Wide>(b2) * b2;
        // These loops move kk to the largest value with kk^2 * b2^2 <= rhs, undoing any rounding
        // in the square root.
        while (static_cast<Wide>(kk + 1) * (kk + 1) * bb <= rhs)
            ++kk;
        while (kk >= 0 && static_cast<Wide>(kk) * kk * bb > rhs)
            --kk;
    }
    if (kk < 0)
        return false;
    // For a box 0, 0, 4, 4 and row 0: yy = -3, rhs = 16 * 7 = 112, kk = 2, c = 3, so x0 = ceil(1 /
    // 2) = 1 and x1 = floor(5 / 2) = 2.
    const long c = static_cast<long>(box.left) + box.right - 1;  // X = 2x - c
    x0 = ceilDiv(static_cast<Wide>(c) - kk, 2);
    x1 = floorDiv(static_cast<Wide>(c) + kk, 2);
    // X = 2x - c has the parity of c, so with kk = 0 and an odd c no column fits, and x0 ends up
    // greater than x1.
    return x0 <= x1;
}

void fillEllipse(Canvas& canvas, const Rect& box, const Paint& paint)
{
    const Rect& k = canvas.clip();
    const long top = std::max(box.top, k.top);
    const long bottom = std::min(box.bottom, k.bottom);
    for (long y = top; y < bottom; ++y) {
        long x0, x1;
        if (ellipseRow(box, y, x0, x1))
            canvas.span(x0, x1 + 1, y, paint);
    }
}

namespace {

// Draws span [x0, x1] without the part covered by [t0, t1] (when has is true).
void spanWithout(Canvas& canvas, long y, long x0, long x1, bool has, long t0, long t1, const Paint& paint)
{
    // With no overlap, or no cut-out at all, the whole row is drawn.
    if (!has || t1 < x0 || t0 > x1) {
        canvas.span(x0, x1 + 1, y, paint);
        return;
    }
    // The part left of the cut-out is [x0, t0), and the part right of it is (t1, x1].
    if (t0 > x0)
        canvas.span(x0, t0, y, paint);
    if (t1 < x1)
        canvas.span(t1 + 1, x1 + 1, y, paint);
}

}  // namespace

void outlineEllipse(Canvas& canvas, const Rect& box, const Paint& paint)
{
    const Rect& k = canvas.clip();
    const long top = std::max(box.top, k.top);
    const long bottom = std::min(box.bottom, k.bottom);
    for (long y = top; y < bottom; ++y) {
        long x0, x1;
        if (!ellipseRow(box, y, x0, x1))
            continue;
        // A row's two end pixels always have an outside neighbour to their left or right.
        canvas.pixel(x0, y, paint);
        canvas.pixel(x1, y, paint);
        // Against each vertical neighbour, the pixels of this row that the neighbour row lacks are
        // on the boundary. A pixel may be painted several times.
        for (long ny : {y - 1, y + 1}) {
            // The neighbour starts as an empty range, so when it has no pixels the whole row
            // counts.
            long n0 = 0, n1 = -1;
            const bool has = ellipseRow(box, ny, n0, n1);
            spanWithout(canvas, y, x0, x1, has, n0, n1, paint);
        }
    }
}

void fillEllipseRing(Canvas& canvas, const Rect& outer, const Rect& inner, const Paint& paint)
{
    const Rect& k = canvas.clip();
    const long top = std::max(outer.top, k.top);
    const long bottom = std::min(outer.bottom, k.bottom);
    for (long y = top; y < bottom; ++y) {
        long x0, x1;
        if (!ellipseRow(outer, y, x0, x1))
            continue;
        long n0 = 0, n1 = -1;
        const bool has = ellipseRow(inner, y, n0, n1);
        // Rows the inner ellipse does not reach get the whole outer row.
        spanWithout(canvas, y, x0, x1, has, n0, n1, paint);
    }
}

}  // namespace host::gdi
