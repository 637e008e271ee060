/*
 * Unit tests for the 8-bit raster code: the Dib8 picture with its lines, brushes, copies, circles,
 * arcs, fills and outlines, and the helpers around it (CircleWalk, BitMask, PointQueue, PointList,
 * the no-data hatch and the palette lookup). Each test draws into small pictures and compares the
 * pixels holding a value, gathered in row order by setPixels, against hand-worked lists or counts.
 * Line tests go through walk, which records the pixels raster::walkLine visits in a 100 by 100
 * picture unless a size is given. Tests that change the globals gTerrainNoDataColour or
 * gPaletteTable save them first and put them back.
 */
#include "base/raster/bit_mask.h"
#include "base/raster/circle_walk.h"
#include "base/raster/dib8.h"
#include "base/raster/palette_table.h"
#include "base/raster/point_list.h"
#include "base/raster/point_queue.h"
#include "base/raster/raster_line.h"
#include "base/raster/terrain_colours.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

using Pixels = std::vector<std::pair<int, int>>;

// The pixels of a picture that hold a value, in row order.
Pixels setPixels(const Dib8& dib, std::uint8_t value = 1)
{
    Pixels out;
    // Row-major order with y outermost, so lists compare equal only if the same pixels are set.
    for (int y = 0; y < dib.height(); ++y)
        for (int x = 0; x < dib.width(); ++x)
            if (dib.getPixel(x, y) == value) out.emplace_back(x, y);
    return out;
}

Pixels walk(int x1, int y1, int x2, int y2, int w = 100, int h = 100)
{
    Pixels out;
    // The callback receives only pixels inside the w by h picture; clipped ones never reach the
    // list.
    raster::walkLine(x1, y1, x2, y2, w, h, [&](int x, int y) { out.emplace_back(x, y); });
    return out;
}

TEST(Dib8, LayoutIsBottomUpWithPaddedRows)
{
    Dib8 dib(10, 3);
    ASSERT_TRUE(dib.valid());
    // Rows are padded to a multiple of 4 bytes: width 10 gives a stride of 12.
    EXPECT_EQ(dib.stride(), 12);
    dib.setPixel(0, 0, 7);
    // Row y = 0 is stored last: with height 3 it starts at byte (3 - 1) * 12 = 24.
    EXPECT_EQ(dib.bits()[(3 - 1) * 12], 7);
    // Reads outside the picture return 0 rather than touching memory.
    EXPECT_EQ(dib.getPixel(-1, 0), 0);
    dib.setPixel(10, 0, 9);  // clipped
    EXPECT_EQ(setPixels(dib, 9).size(), 0u);
}

TEST(Dib8, LineWalkTieRulesAndClipping)
{
    // Tie rule, traced: dx = 2, dy = 1, so after one step 2 * e = 2 equals D = 2; with both steps
    // positive the tie moves the minor axis, giving (1,1).
    EXPECT_EQ(walk(0, 0, 2, 1), (Pixels{{0, 0}, {1, 1}, {2, 1}}));
    // Reversed, both steps are negative, so the signs still match and the tie again moves the
    // minor axis, now to (1,0): the line is not the same set of pixels in both directions.
    EXPECT_EQ(walk(2, 1, 0, 0), (Pixels{{2, 1}, {1, 0}, {0, 0}}));
    // Major step +1, minor step -1: the signs differ, so the tie needs 2 * e > D and (1,1) stays
    // on the start row.
    EXPECT_EQ(walk(0, 1, 2, 0), (Pixels{{0, 1}, {1, 1}, {2, 0}}));
    EXPECT_EQ(walk(-5, -5, 5, 5, 4, 4), (Pixels{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    // The pixels of this vertical line come out in increasing y even though it runs upward.
    EXPECT_EQ(walk(3, 1, 3, -4, 4, 4), (Pixels{{3, 0}, {3, 1}}));
    EXPECT_TRUE(walk(-10, -10, -5, -2, 4, 4).empty());
}

// The jump over the part of a line before the picture lands where a pixel-by-pixel walk would be.
TEST(Dib8, LineJumpMatchesAStepByStepWalk)
{
    // Reference walker: visits every pixel from start to end, keeping the ones inside w by h. The
    // error e grows by the minor extent d at each major step. The minor axis steps when 2 * e
    // reaches D, with the tie resolved as in the cases above.
    auto naive = [](int x1, int y1, int x2, int y2, int w, int h) {
        Pixels out;
        const long dx = x2 - x1, dy = y2 - y1;
        const bool xMajor = std::labs(dy) <= std::labs(dx);
        const long D = xMajor ? std::labs(dx) : std::labs(dy), d = xMajor ? std::labs(dy) : std::labs(dx);
        const int sMaj = (xMajor ? dx : dy) > 0 ? 1 : -1, sMin = (xMajor ? dy : dx) > 0 ? 1 : -1;
        long major = xMajor ? x1 : y1, minor = xMajor ? y1 : x1, e = 0;
        for (;;) {
            const long px = xMajor ? major : minor, py = xMajor ? minor : major;
            if (px >= 0 && px < w && py >= 0 && py < h) out.emplace_back(px, py);
            if (major == (xMajor ? x2 : y2)) break;
            e += d;
            if (sMaj == sMin ? 2 * e >= D : 2 * e > D) {
                minor += sMin;
                e -= D;
            }
            major += sMaj;
        }
        return out;
    };
    // A fixed seed makes a failing line reproducible; the message prints its end points.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> c(-300, 300);
    for (int i = 0; i < 3000; ++i) {
        const int x1 = c(rng), y1 = c(rng), x2 = c(rng), y2 = c(rng);
        // Axis-aligned lines are skipped because their pixel order need not follow the
        // start-to-end order the reference uses, as the vertical case above shows.
        if (x1 == x2 || y1 == y2) continue;
        ASSERT_EQ(walk(x1, y1, x2, y2, 40, 30), naive(x1, y1, x2, y2, 40, 30)) << x1 << "," << y1 << " " << x2 << "," << y2;
    }
    // A start two billion pixels away costs nothing.
    EXPECT_EQ(walk(-2000000000, -2000000000, 5, 5, 4, 4).size(), 4u);
}

TEST(Dib8, StampBrushDiameters)
{
    struct Case {
        int diameter;
        std::size_t pixels;
    };
    // Diameters 0 to 3 give 1 pixel, a 5-pixel plus for both 1 and 2, then 9 pixels.
    for (const Case c : {Case{0, 1}, Case{1, 5}, Case{2, 5}, Case{3, 9}}) {
        Dib8 dib(9, 9);
        dib.stampBrush(4, 4, {1, c.diameter, 0, 0});
        EXPECT_EQ(setPixels(dib).size(), c.pixels) << c.diameter;
    }
    Dib8 dib(9, 9);
    dib.setPixel(4, 3, 5);
    // Of the 9 pixels under the stamp, only (4,3) held 5, so only it becomes 1.
    dib.stampBrush(4, 4, {1, 3, 1, 5});  // only over pixels of value 5
    EXPECT_EQ(setPixels(dib), (Pixels{{4, 3}}));
}

TEST(Dib8, CopiesCutBothSides)
{
    Dib8 src(8, 2), dst(8, 2);
    for (int x = 0; x < 8; ++x) src.setPixel(x, 0, static_cast<std::uint8_t>(x));
    dst.setPixel(0, 0, 99);
    // Destination x -3 drops the first 3 source columns: source x 3 to 7 land on x 0 to 4,
    // overwriting the 99, and x 5 keeps its 0.
    dst.copyRectTransparent(src, 0, 0, 8, 1, -3, 0);
    EXPECT_EQ(dst.getPixel(0, 0), 3);  // from source x 3 on
    EXPECT_EQ(dst.getPixel(4, 0), 7);
    EXPECT_EQ(dst.getPixel(5, 0), 0);
    Dib8 dst2(8, 2);
    dst2.setPixel(3, 0, 42);
    // Source x -3 cuts the source instead, so source x 0 to 4 land on destination x 3 to 7.
    dst2.copyRectTransparent(src, -3, 0, 8, 1, 0, 0);  // source x -3: destination moves right
    EXPECT_EQ(dst2.getPixel(3, 0), 42);                // source 0 is transparent
    EXPECT_EQ(dst2.getPixel(4, 0), 1);
    // The plain copy also writes source zeros, so the 42 at x 3 becomes 0.
    dst2.copyRect(src, -3, 0, 8, 1, 0, 0);
    EXPECT_EQ(dst2.getPixel(3, 0), 0);
}

TEST(Dib8, CircleOctantsAndFill)
{
    Dib8 dib(20, 20);
    // The last argument is a mask of octants; 0x01 draws one octant, running from (6,13) round to
    // the bottom point (10,15).
    dib.drawCircleArc(10, 10, 5, 1, 0x01);
    EXPECT_EQ(setPixels(dib), (Pixels{{6, 13}, {7, 14}, {8, 15}, {9, 15}, {10, 15}}));
    Dib8 full(20, 20);
    // All eight octants must give the same pixels as walking CircleWalk's four quarters.
    full.drawCircleArc(10, 10, 5, 1, 0xFF);
    Dib8 walked(20, 20);
    const CircleWalk w(5);
    for (int i = 0; i < 4 * w.quarter(); ++i) {
        std::int32_t dx, dy;
        w.pixel(i, &dx, &dy);
        walked.setPixel(10 + dx, 10 + dy, 1);
    }
    EXPECT_EQ(setPixels(full), setPixels(walked));
    Dib8 disc(20, 20);
    disc.fillCircle(10, 10, 2, 1);
    // Radius 2 covers rows of 1, 3, 5, 3 and 1 pixels: 13 in all.
    EXPECT_EQ(setPixels(disc).size(), 13u);
}

TEST(Dib8, RecolourAndMark)
{
    Dib8 dib(8, 2);
    for (int x = 0; x < 4; ++x) dib.setPixel(x, 0, static_cast<std::uint8_t>(x));
    dib.setPixel(1, 1, 3);
    const std::uint8_t colours[3] = {10, 20, 30};
    const std::uint8_t pattern[8] = {0x08, 0x00, 0, 0, 0, 0, 0, 0};
    // Each pixel takes colours[value - 1]; value 0 stays 0. The pattern's byte for the row, bit x,
    // chooses the third colour for that pixel, as (3,0) shows, while the row-1 byte of 0 keeps the
    // normal mapping.
    dib.recolour(colours, pattern);
    EXPECT_EQ(dib.getPixel(0, 0), 0);
    EXPECT_EQ(dib.getPixel(1, 0), 10);
    EXPECT_EQ(dib.getPixel(2, 0), 20);
    EXPECT_EQ(dib.getPixel(3, 0), 30);  // bit 3 of row 0's byte
    EXPECT_EQ(dib.getPixel(1, 1), 10);  // row 1's byte is clear

    Dib8 m(6, 6);
    m.setPixel(2, 2, 4);
    // Non-zero pixels in the rectangle become 255, and the rectangle's edges get a dotted frame:
    // (1,1) and (3,4) are set, (2,1) is not.
    m.markNonZeroInRect(1, 1, 4, 4);
    EXPECT_EQ(m.getPixel(2, 2), 255);
    EXPECT_EQ(m.getPixel(1, 1), 255);  // frame: odd y on the column
    EXPECT_EQ(m.getPixel(2, 1), 0);
    EXPECT_EQ(m.getPixel(3, 4), 255);
}

TEST(Dib8, VariableWidthLineCoversTheWidth)
{
    Dib8 dib(40, 40);
    dib.drawVariableWidthLine(5, 20, 35, 20, [](int, int) { return 5; }, 1);
    // A horizontal run from x 5 to 35 is 31 columns, each 5 pixels wide: 155.
    EXPECT_EQ(setPixels(dib).size(), 31u * 5u);
    Dib8 diag(40, 40);
    diag.drawVariableWidthLine(5, 5, 30, 15, [](int, int) { return 0; }, 1);
    Dib8 thin(40, 40);
    thin.drawLine(5, 5, 30, 15, 1);
    // Width 0 draws the centre pixels only, and again after each minor step (the corners), so the
    // line is closed across its steps.
    for (auto [x, y] : setPixels(thin)) EXPECT_EQ(diag.getPixel(x, y), 1);
    // The line from (5,5) to (30,15) takes 10 minor steps, each adding one corner pixel.
    EXPECT_EQ(setPixels(diag).size(), setPixels(thin).size() + 10u);
    Dib8 wide(40, 40);
    std::vector<std::pair<int, int>> calls;
    wide.drawVariableWidthLine(5, 5, 30, 15, [&](int i, int left) {
        calls.emplace_back(i, left);
        return 3;
    }, 1);
    // The callback gets the step index and the steps left: 25 major steps, so it runs from (0,25)
    // to (25,0).
    EXPECT_EQ(calls.front(), std::make_pair(0, 25));
    EXPECT_EQ(calls.back(), std::make_pair(25, 0));
    // Every centre pixel and its neighbours across the line are covered, with no holes.
    for (auto [x, y] : setPixels(thin)) {
        EXPECT_EQ(wide.getPixel(x, y), 1);
        EXPECT_EQ(wide.getPixel(x, y - 1), 1);
        EXPECT_EQ(wide.getPixel(x, y + 1), 1);
    }
}

TEST(CircleWalk, RadiusFive)
{
    const CircleWalk w(5);
    // quarter() is 7 for radius 5, so indices 0 to 7 give the 8 points from (0,5) to (5,0).
    EXPECT_EQ(w.quarter(), 7);
    const std::pair<int, int> quarter[] = {{0, 5}, {1, 5}, {2, 5}, {3, 4}, {4, 3}, {5, 2}, {5, 1}, {5, 0}};
    for (int i = 0; i <= 7; ++i) {
        std::int32_t dx, dy;
        w.pixel(i, &dx, &dy);
        // dx is compared negated: the first quarter runs to the left.
        EXPECT_EQ(-dx, quarter[i].first);
        EXPECT_EQ(dy, quarter[i].second);
    }
    std::int32_t x, y;
    // Angles run clockwise on the screen from the bottom point, a quarter turn being 1 << 29: 1 <<
    // 29 is the left point (45,50) and 2 << 29 the top.
    circlePointAtAngle(50, 50, 5, 1u << 29, &x, &y);
    EXPECT_EQ(x, 45);
    EXPECT_EQ(y, 50);
    circlePointAtAngle(50, 50, 5, (1u << 31) | (1u << 30), &x, &y);  // bit 31 is ignored: top
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 45);
}

TEST(BitMask, ArcsAndSeeds)
{
    BitMask mask(11, 11);
    mask.clear();
    std::int32_t a = 1, b = 1, c = 1, d = 1;
    // An end angle below the start draws nothing, clears all four outputs and leaves no seed.
    mask.drawArc(5, 5, 5, 1u << 30, 1u << 29, &a, &b, &c, &d);
    EXPECT_EQ(a + b + c + d, 0);
    std::int32_t sx, sy;
    EXPECT_FALSE(mask.findSeed(&sx, &sy));
    mask.drawArc(5, 5, 5, 0, 0x7FFFFFFF, &a, &b, &c, &d);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 10);
    // After a full circle the seed is an unset pixel whose left neighbour is on the circle.
    ASSERT_TRUE(mask.findSeed(&sx, &sy));
    EXPECT_TRUE(mask.test(sx - 1, sy));
    EXPECT_FALSE(mask.test(sx, sy));
}

TEST(Dib8, ThickArcFillsTheBandOnly)
{
    Dib8 none(41, 41);
    // From the right point round to the left would pass the bottom, angle 0, so nothing is drawn.
    none.drawThickArc(20, 20, 20, 10, 3u << 29, 1u << 29, 1);  // an arc never wraps past the bottom
    EXPECT_TRUE(setPixels(none).empty());
    Dib8 dib(41, 41);
    // The upper half of a ring between radii 10 and 20: clockwise from the left point to the right.
    dib.drawThickArc(20, 20, 20, 10, 1u << 29, 3u << 29, 1);
    // Checked points by distance from (20,20): 15 below is outside the arc, 15 and 18 above and 17
    // to the left lie in the band, and 5 above is inside the inner radius.
    EXPECT_EQ(dib.getPixel(20, 35), 0) << "the band does not pass the bottom point";
    EXPECT_EQ(dib.getPixel(20, 5), 1) << "top of the band";
    EXPECT_EQ(dib.getPixel(20, 15), 0) << "inside the inner radius";
    EXPECT_EQ(dib.getPixel(20, 2), 1);
    EXPECT_EQ(dib.getPixel(3, 20), 1) << "left end of the band";
}

TEST(Dib8, FloodFill)
{
    Dib8 dib(10, 10);
    for (int i = 0; i < 10; ++i) {
        dib.setPixel(i, 4, 2);
        dib.setPixel(4, i, 2);
    }
    dib.floodFill(1, 1, 2);
    // The cross of row 4 and column 4 holds 19 pixels; filling the 4 by 4 corner at (1,1) adds 16,
    // and the fill stops at the cross, leaving (6,6) at 0.
    EXPECT_EQ(setPixels(dib, 2).size(), 19u + 16u);
    EXPECT_EQ(dib.getPixel(6, 6), 0);
    Dib8 all(4, 4);
    // Radius 10 paints all 16 pixels, so the next fill's start already holds the fill value; it
    // must still end and change nothing.
    all.fillCircle(2, 2, 10, 3);
    all.floodFill(0, 0, 3);
    EXPECT_EQ(setPixels(all, 3).size(), 16u);
    all.floodFill(-100, 0, 1);  // outside: nothing, and it ends
    EXPECT_EQ(setPixels(all, 1).size(), 0u);
}

TEST(Dib8, PolygonFill)
{
    Dib8 dib(8, 8);
    PointList square;
    for (auto [x, y] : Pixels{{0, 0}, {4, 0}, {4, 4}, {0, 4}}) square.add(x, y);
    square.close();
    dib.fillPolygon(square, 1);
    Pixels expected;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x <= 4; ++x) expected.emplace_back(x, y);
    // Rows 0 to 3 are filled from x 0 to 4: the right edge is kept, the bottom row y = 4 is not.
    EXPECT_EQ(setPixels(dib), expected);
    Dib8 flat(8, 8);
    PointList level;
    level.add(0, 2);
    level.add(5, 2);
    level.close();
    flat.fillPolygon(level, 1);
    // A polygon with no height fills nothing.
    EXPECT_TRUE(setPixels(flat).empty());
    // The edge x on each row is the first pixel the line puts there from the upper end.
    Dib8 tri(20, 20), line(20, 20);
    PointList t;
    for (auto [x, y] : Pixels{{2, 1}, {17, 6}, {2, 12}}) t.add(x, y);
    t.close();
    tri.fillPolygon(t, 1);
    line.drawLine(2, 1, 17, 6, 1);
    for (int y = 1; y < 6; ++y) {
        int first = -1;
        for (int x = 0; x < 20; ++x)
            if (line.getPixel(x, y) == 1 && first < 0) first = x;
        int rightmost = -1;
        for (int x = 0; x < 20; ++x)
            if (tri.getPixel(x, y) == 1) rightmost = x;
        EXPECT_EQ(rightmost, first) << y;
    }
}

TEST(Dib8, OutlineOrderAndStamping)
{
    Dib8 dib(10, 10);
    dib.setPixel(5, 5, 1);
    PointQueue q;
    // keep leaves popped points in the queue, so resetting the read position at readBlock and
    // readIndex replays them for stampAlong.
    q.keep = true;
    dib.collectOutline(q);
    Pixels got;
    std::int32_t x, y;
    while (q.pop(&x, &y)) got.emplace_back(x, y);
    // The outline of one pixel is its four neighbours, in the order above, left, right, below.
    EXPECT_EQ(got, (Pixels{{5, 4}, {4, 5}, {6, 5}, {5, 6}}));
    q.readBlock = q.first;  // read again
    q.readIndex = 0;
    // Diameter 0 stamps a single pixel of value 2 at each queued point.
    dib.stampAlong(q, {2, 0, 0, 0});
    EXPECT_EQ(setPixels(dib, 2), (Pixels{{5, 4}, {4, 5}, {6, 5}, {5, 6}}));
}

TEST(PointQueue, CrossesBlocksAndFreesThem)
{
    PointQueue q;
    // 1300 points are more than one block holds, so pushes and pops cross block ends.
    for (int i = 0; i < 1300; ++i) q.push(i, -i);
    std::int32_t x, y;
    for (int i = 0; i < 1300; ++i) {
        ASSERT_TRUE(q.pop(&x, &y));
        ASSERT_EQ(x, i);
        ASSERT_EQ(y, -i);
    }
    EXPECT_FALSE(q.pop(&x, &y));
    // Draining frees every block; the next push must start a fresh one.
    EXPECT_EQ(q.first, nullptr);
    q.push(7, 8);
    ASSERT_TRUE(q.pop(&x, &y));
    EXPECT_EQ(x, 7);
}

TEST(PointList, CloseAndArc)
{
    PointList empty;
    // Closing an empty list adds nothing.
    empty.close();
    EXPECT_EQ(empty.count(), 0u);
    PointList l;
    l.add(1, 1);
    l.add(2, 2);
    l.add(1, 1);
    l.close();
    // The last point already equals the first, so close adds no copy: the count stays 3.
    EXPECT_EQ(l.count(), 3u);

    // A quarter clockwise on the screen from the bottom point to the left point of radius 10.
    PointList arc;
    arc.addArc(50, 50, 10, 50, 60, 40, 50, true);
    ASSERT_GT(arc.count(), 10u);
    EXPECT_EQ(arc[arc.count() - 1].x, 40);
    EXPECT_EQ(arc[arc.count() - 1].y, 50);
    for (std::size_t i = 0; i < arc.count(); ++i) {
        const int dx = arc[i].x - 50, dy = arc[i].y - 50;
        // Each point lies within 0.75 of radius 10 and on the left half, ending exactly at the
        // left point (40,50).
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 10.0, 0.75);
        EXPECT_LE(arc[i].x, 50);
    }
    // A start far from the circle ends (the walk is bounded).
    PointList far;
    far.addArc(0, 0, 5, 1000000, 1000000, 5, 0, false);
    // The count is bounded even when the start is far from the circle.
    EXPECT_LE(far.count(), 32u * 7u);
}

TEST(Dib8, NoDataHatchDotsWhereXAndYAreOddFromTheTop)
{
    // An even height, so that counting rows from the bottom would put the dots on even y.
    Dib8 dib(6, 4);
    const std::uint32_t saved = gTerrainNoDataColour.load();
    // The pixel takes the colour's low byte, 0xA7. The global is restored before any check, so a
    // failure cannot leave it changed.
    gTerrainNoDataColour = 0x1234A7;
    dib.fillNoDataHatch();
    gTerrainNoDataColour = saved;
    // With height 4, odd rows from the top are 1 and 3; the remaining 18 pixels stay 0.
    EXPECT_EQ(setPixels(dib, 0xA7), (Pixels{{1, 1}, {3, 1}, {5, 1}, {1, 3}, {3, 3}, {5, 3}}));
    EXPECT_EQ(setPixels(dib, 0).size(), 24u - 6u);
}

TEST(Palette, NearestTieAndEntry255)
{
    const auto saved = gPaletteTable;
    for (auto& e : gPaletteTable) e = {0, 0, 0, 0};
    gPaletteTable[10] = {100, 0, 0, 0};
    gPaletteTable[20] = {120, 0, 0, 0};
    gPaletteTable[255] = {255, 255, 255, 0};
    // Entry 255 is left white; all others but 10 and 20 get a distant colour.
    for (int i = 0; i < 255; ++i)
        if (i != 10 && i != 20) gPaletteTable[static_cast<std::size_t>(i)] = {0, 0, 200, 0};
    // 110 lies 10 from both 100 and 120, and the tie goes to the higher index, 20.
    EXPECT_EQ(findNearestPaletteIndex(110), 20);  // equally near 10 and 20: the higher index
    EXPECT_EQ(findNearestPaletteIndex(100), 10);  // exact
    EXPECT_EQ(findNearestPaletteIndex(0xFFFFFF), 255);
    gPaletteTable[30] = {255, 255, 255, 0};
    // Entries 30 and 255 are now equally near; 255 wins only when strictly nearer, so the answer
    // is 30.
    EXPECT_EQ(findNearestPaletteIndex(0xFEFFFF), 30);  // 255 only when strictly nearest
    std::uint8_t idx = 0;
    // Exact lookup fails for a colour no entry holds.
    EXPECT_FALSE(findPaletteIndex(0x123456, &idx));
    // Only non-fatal checks come before this, so the table is always restored.
    gPaletteTable = saved;
}

}  // namespace
