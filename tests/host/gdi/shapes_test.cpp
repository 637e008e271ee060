// Which pixels lines, rectangles, ellipses and polygons cover.
// unity: alone (its helpers share names with other tests of the folder)
#include "art_support.h"

#include "host/draw_context.h"
#include "host/palette.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace {

using gdi_test::art;
using host::Brush;
using host::DrawContext;
using host::Pen;
using host::Picture;
using host::Point;
using host::Rect;
using host::rgb;

constexpr host::Colour kRed = rgb(255, 0, 0);
constexpr host::Colour kGreen = rgb(0, 255, 0);

// A white picture with the black pen and a red brush selected.
struct Scene {
    host::PictureRef picture;
    DrawContext dc;
    Scene(int w, int h) : picture(Picture::makeRgb32(w, h)), dc(picture)
    {
        dc.fillArea(picture->bounds(), host::AreaOp::White);
        dc.selectBrush(Brush::solid(kRed));
    }
};

// Joins the rows with newlines, the form the expected strings are compared in against art's
// output.
std::string lines(std::initializer_list<const char*> rows)
{
    std::string s;
    for (const char* r : rows) {
        if (!s.empty())
            s += '\n';
        s += r;
    }
    return s;
}

struct ShapeCase {
    const char* name;
    int width;
    int height;
    // draw runs on a Scene of width x height; expected is art of the result, '.' white, '#' black,
    // 'r' red, 'g' green.
    std::function<void(DrawContext&)> draw;
    std::string expected;
};

// drawLineTo starts at the current position and, as the first case shows, leaves out its end
// point.
void line(DrawContext& dc, Point a, Point b)
{
    dc.setPosition(a);
    dc.drawLineTo(b);
}

const std::vector<ShapeCase>& shapeCases()
{
    // A function-local static, so the vector that ValuesIn refers to lives for the whole test run.
    static const std::vector<ShapeCase> cases = {
        {"horizontal line leaves out its end", 8, 3, [](DrawContext& dc) { line(dc, {1, 1}, {6, 1}); },
         lines({"........", ".#####..", "........"})},
        {"shallow line, half-way pixels round down the line", 7, 5, [](DrawContext& dc) { line(dc, {1, 1}, {5, 3}); },
         lines({".......", ".#.....", "..##...", "....#..", "......."})},
        {"the same line reversed", 7, 5, [](DrawContext& dc) { line(dc, {5, 3}, {1, 1}); },
         lines({".......", "..#....", "...##..", ".....#.", "......."})},
        {"vertical line upward", 4, 5, [](DrawContext& dc) { line(dc, {2, 4}, {2, 0}); },
         lines({"....", "..#.", "..#.", "..#.", "..#."})},
        {"zero-length line draws nothing", 3, 3, [](DrawContext& dc) { line(dc, {1, 1}, {1, 1}); },
         lines({"...", "...", "..."})},
        {"polyline leaves out only its last point", 6, 4,
         [](DrawContext& dc) {
             // Three points give two segments. Each segment leaves out its end point, but the next
             // segment starts there, so only (4, 3) is missing.
             const Point pts[] = {{1, 1}, {4, 1}, {4, 3}};
             dc.drawPolyline(pts);
         },
         lines({"......", ".####.", "....#.", "......"})},
        {"rectangle: right and bottom exclusive", 8, 6, [](DrawContext& dc) { dc.drawRectangle({1, 1, 6, 5}); },
         lines({"........", ".#####..", ".#rrr#..", ".#rrr#..", ".#####..", "........"})},
        {"rectangle with its corners given the other way round", 8, 6,
         [](DrawContext& dc) { dc.drawRectangle({6, 5, 1, 1}); },
         lines({"........", ".#####..", ".#rrr#..", ".#rrr#..", ".#####..", "........"})},
        {"null-pen rectangle fills one pixel less right and bottom", 8, 6,
         [](DrawContext& dc) {
             // With no pen, the fill stops one pixel short: x 1 to 4, y 1 to 3, where the penned
             // case fills 2 to 4 inside a border reaching 5 and 4.
             dc.selectPen(Pen::nullPen());
             dc.drawRectangle({1, 1, 6, 5});
         },
         lines({"........", ".rrrr...", ".rrrr...", ".rrrr...", "........", "........"})},
        {"hollow brush rectangle", 6, 5,
         [](DrawContext& dc) {
             // The hollow brush leaves the inside white; only the one-pixel border is drawn.
             dc.selectBrush(Brush::hollowBrush());
             dc.drawRectangle({1, 1, 5, 5});
         },
         lines({"......", ".####.", ".#..#.", ".#..#.", ".####."})},
        {"1 x 1 rectangle is one pixel", 3, 3, [](DrawContext& dc) { dc.drawRectangle({1, 1, 2, 2}); },
         lines({"...", ".#.", "..."})},
        {"ellipse fills its box", 7, 7, [](DrawContext& dc) { dc.drawEllipse({1, 1, 6, 6}); },
         lines({".......", "..###..", ".#rrr#.", ".#rrr#.", ".#rrr#.", "..###..", "......."})},
        {"null-pen ellipse one pixel less right and bottom", 7, 7,
         [](DrawContext& dc) {
             dc.selectPen(Pen::nullPen());
             dc.drawEllipse({1, 1, 6, 6});
         },
         lines({".......", "..rr...", ".rrrr..", ".rrrr..", "..rr...", ".......", "......."})},
        {"polygon fills pixels whose centres are inside (top-left edges in)", 5, 5,
         [](DrawContext& dc) {
             dc.selectPen(Pen::nullPen());
             // A pixel is filled when its centre (x + 0.5, y + 0.5) lies inside x + y < 4. Row 0
             // gives x 0 to 2; (3, 0) lies on the slanted edge and is left out; row 3 gives none.
             const Point pts[] = {{0, 0}, {4, 0}, {0, 4}};
             dc.drawPolygon(pts);
         },
         lines({"rrr..", "rr...", "r....", ".....", "....."})},
        {"polygon outline covers its vertices, the fill does not", 6, 5,
         [](DrawContext& dc) {
             // The outline closes back to (1, 1) and covers every vertex, including (4, 3). The
             // red fill covers only (2, 2) and (3, 2).
             const Point pts[] = {{1, 1}, {4, 1}, {4, 3}, {1, 3}};
             dc.drawPolygon(pts);
         },
         lines({"......", ".####.", ".#rr#.", ".####.", "......"})},
        {"wide pen 5: centred, round ends", 12, 10,
         [](DrawContext& dc) {
             dc.selectPen(Pen::solid(5, rgb(0, 0, 0)));
             // A 5-wide pen reaches 2 pixels beyond the centre line on each side and past each
             // end: rows 3 to 7 and x 1 to 10, so the end point 8 is covered. The outer rows lose
             // a pixel at each end, giving the round ends.
             line(dc, {3, 5}, {8, 5});
         },
         lines({"............", "............", "............", "..########..", ".##########.", ".##########.",
                ".##########.", "..########..", "............", "............"})},
        {"wide pen 2: rows y-1 and y", 8, 4,
         [](DrawContext& dc) {
             dc.selectPen(Pen::solid(2, rgb(0, 0, 0)));
             // An even width of 2 covers rows y - 1 and y, and x runs from 1 to 6, one pixel
             // before the start to the end point.
             line(dc, {2, 2}, {6, 2});
         },
         lines({"........", ".######.", ".######.", "........"})},
        {"wide pen 3 vertical covers its end", 5, 7,
         [](DrawContext& dc) {
             dc.selectPen(Pen::solid(3, rgb(0, 0, 0)));
             // Width 3 reaches one pixel on each side: x 1 to 3, and y 0 to 5, one pixel beyond
             // each of the ends 1 and 4.
             line(dc, {2, 1}, {2, 4});
         },
         lines({".###.", ".###.", ".###.", ".###.", ".###.", ".###.", "....."})},
        {"wide pen rectangle is centred on its outer pixels", 10, 9,
         [](DrawContext& dc) {
             dc.selectPen(Pen::solid(3, rgb(0, 0, 0)));
             dc.selectBrush(Brush::hollowBrush());
             // The outer pixels are x 2 to 7 and y 2 to 6. The 3-wide pen spreads them by one each
             // way, to x 1 to 8 and y 1 to 7, leaving only x 4 and 5 of row 4 white.
             dc.drawRectangle({2, 2, 8, 7});
         },
         lines({"..........", ".########.", ".########.", ".########.", ".###..###.", ".########.", ".########.",
                ".########.", ".........."})},
        {"clip applies to lines and fills", 8, 8,
         [](DrawContext& dc) {
             // The clip admits x 2 to 5 and y 2 to 4. The diagonal's pixel at (4, 4) is painted
             // over by the green fill drawn after it.
             dc.setClip({2, 2, 6, 5});
             line(dc, {0, 0}, {8, 8});
             dc.fillWithBrush({4, 0, 8, 8}, Brush::solid(kGreen));
         },
         lines({"........", "........", "..#.gg..", "...#gg..", "....gg..", "........", "........", "........"})},
        {"far-away line through the picture", 5, 5, [](DrawContext& dc) { line(dc, {-1000000, -1000000}, {1000000, 1000000}); },
         lines({"#....", ".#...", "..#..", "...#.", "....#"})},
    };
    return cases;
}

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class Shapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, CoverTheExpectedPixels)
{
    const ShapeCase& c = GetParam();
    Scene s(c.width, c.height);
    c.draw(s.dc);
    EXPECT_EQ(art(*s.picture), c.expected) << c.name;
}

// gtest test names may hold only letters, digits and '_', so every other character of the case
// name becomes '_'. The cast keeps std::isalnum away from negative char values.
INSTANTIATE_TEST_SUITE_P(Gdi, Shapes, testing::ValuesIn(shapeCases()), [](const auto& info) {
    std::string n;
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST(Shapes, SelfCrossingStarFillsEvenOdd)
{
    Scene s(21, 21);
    s.dc.selectPen(Pen::nullPen());
    // A pentagram: the centre pentagon is crossed twice and stays empty.
    const Point star[] = {{10, 0}, {16, 20}, {0, 7}, {20, 7}, {4, 20}};
    s.dc.drawPolygon(star);
    // Even-odd filling: the centre pentagon is crossed by two edges on each side, so it counts as
    // outside.
    EXPECT_EQ(s.picture->colourAt(10, 10), rgb(255, 255, 255));  // centre: inside twice
    EXPECT_EQ(s.picture->colourAt(10, 3), kRed);                  // top point
    EXPECT_EQ(s.picture->colourAt(2, 7), kRed);                   // left point
    EXPECT_EQ(s.picture->colourAt(5, 18), kRed);                  // lower left point
    EXPECT_EQ(s.picture->colourAt(10, 19), rgb(255, 255, 255));   // between the lower points
}

TEST(Shapes, CircleOutlineIsSymmetricAndTouchesItsBox)
{
    Scene s(15, 15);
    s.dc.selectBrush(Brush::hollowBrush());
    const int x = 7, y = 7, r = 5;
    // Right and bottom are exclusive, so the box covers x and y 2 to 12: 11 pixels, a diameter of
    // 2r + 1 centred on 7.
    s.dc.drawEllipse({x - r, y - r, x + r + 1, y + r + 1});
    for (const Point p : {Point{7, 2}, Point{2, 7}, Point{12, 7}, Point{7, 12}})
        EXPECT_EQ(s.picture->colourAt(p.x, p.y), rgb(0, 0, 0)) << p.x << "," << p.y;
    EXPECT_EQ(s.picture->colourAt(7, 1), rgb(255, 255, 255));
    EXPECT_EQ(s.picture->colourAt(7, 7), rgb(255, 255, 255));
    // Every pixel must equal its mirror images left to right, top to bottom and across the main
    // diagonal.
    for (int yy = 0; yy < 15; ++yy)
        for (int xx = 0; xx < 15; ++xx) {
            const host::Colour c = s.picture->colourAt(xx, yy);
            ASSERT_EQ(c, s.picture->colourAt(14 - xx, yy));
            ASSERT_EQ(c, s.picture->colourAt(xx, 14 - yy));
            ASSERT_EQ(c, s.picture->colourAt(yy, xx));
        }
}

TEST(Shapes, WideEllipsePenIsCentredOnTheOuterPixels)
{
    Scene s(15, 15);
    s.dc.selectBrush(Brush::hollowBrush());
    s.dc.selectPen(Pen::solid(3, rgb(0, 0, 0)));
    // The outer pixels in column 7 are rows 2 and 12; a 3-wide pen centred on them covers rows 1
    // to 3 and 11 to 13.
    s.dc.drawEllipse({2, 2, 13, 13});
    std::string column;
    for (int y = 0; y < 15; ++y)
        column += s.picture->colourAt(7, y) == rgb(0, 0, 0) ? '#' : '.';
    EXPECT_EQ(column, ".###.......###.");
}

TEST(Shapes, DashedPenDrawsEighteenOnSixOffAndFillsGapsWhenOpaque)
{
    Scene s(32, 1);
    // The opaque background is the default, so the 6-pixel gaps take the background colour. The
    // line draws x 0 to 30 (31 pixels): 18 on, 6 off, then 7 on; x 31 is the left-out end.
    s.dc.selectPen(Pen::make(host::PenStyle::Dashed, 1, rgb(0, 0, 0)));
    s.dc.setBackgroundColour(kGreen);
    line(s.dc, {0, 0}, {31, 0});
    EXPECT_EQ(art(*s.picture), std::string(18, '#') + std::string(6, 'g') + std::string(7, '#') + ".");

    Scene t(32, 1);
    t.dc.selectPen(Pen::make(host::PenStyle::Dashed, 1, rgb(0, 0, 0)));
    // Transparent: the gaps keep the white underneath.
    t.dc.setBackgroundMode(host::BackgroundMode::Transparent);
    // Two segments: the pattern goes on from the first into the second.
    line(t.dc, {0, 0}, {10, 0});
    // The first segment draws x 0 to 9, and the dash goes on at x 10 with 8 pixels still to run,
    // so the result equals the single line above, gaps aside.
    t.dc.drawLineTo({31, 0});
    EXPECT_EQ(art(*t.picture), std::string(18, '#') + std::string(6, '.') + std::string(7, '#') + ".");
}

TEST(Shapes, PatternBrushIsAlignedToThePictureOrigin)
{
    // Tile pixel (0, 0) is black and (1, 0) red; everything else is white.
    auto tile = Picture::makeRgb32(8, 8);
    DrawContext tdc(tile);
    tdc.fillArea(tile->bounds(), host::AreaOp::White);
    tdc.plot({0, 0}, rgb(0, 0, 0));
    tdc.plot({1, 0}, kRed);

    Scene s(24, 24);
    // The pattern repeats from the picture's origin, so black lands where x and y are multiples of
    // 8. The rectangle's own corner (3, 3) takes tile pixel (3, 3), which is white.
    s.dc.fillWithBrush({3, 3, 20, 20}, Brush::pattern(*tile));
    EXPECT_EQ(s.picture->colourAt(3, 3), rgb(255, 255, 255));  // the shape's corner is not the pattern's
    for (const Point p : {Point{8, 8}, Point{16, 8}, Point{8, 16}, Point{16, 16}}) {
        EXPECT_EQ(s.picture->colourAt(p.x, p.y), rgb(0, 0, 0));
        EXPECT_EQ(s.picture->colourAt(p.x + 1, p.y), kRed);
    }
    EXPECT_EQ(s.picture->colourAt(0, 0), rgb(255, 255, 255));  // outside the rectangle
    // x = 23 lies beyond the rectangle's exclusive right edge of 20.
    EXPECT_EQ(s.picture->colourAt(24 - 1, 16), rgb(255, 255, 255));

    // The same in an 8-bit picture, through the palette; and with a polygon.
    auto p8 = Picture::makeIndexed8(24, 24);
    DrawContext dc8(p8);
    dc8.selectBrush(Brush::pattern(*tile));
    dc8.selectPen(Pen::nullPen());
    // The triangle covers the pixels with x at least y. (16, 8) sits on tile pixel (0, 0), black;
    // (17, 8) on (1, 0), red; (18, 8) on (2, 0), white.
    const Point tri[] = {{5, 5}, {23, 5}, {23, 23}};
    dc8.drawPolygon(tri);
    EXPECT_EQ(p8->colourAt(16, 8), rgb(0, 0, 0));
    EXPECT_EQ(p8->colourAt(17, 8), kRed);
    EXPECT_EQ(p8->colourAt(18, 8), rgb(255, 255, 255));
}

TEST(Shapes, AreaOperations)
{
    auto p = Picture::makeRgb32(4, 1);
    DrawContext dc(p);
    dc.fillSolid({0, 0, 4, 1}, rgb(0x12, 0x34, 0x56));
    dc.fillArea({0, 0, 1, 1}, host::AreaOp::Black);
    dc.fillArea({1, 0, 2, 1}, host::AreaOp::White);
    // Invert complements each channel: 0x12, 0x34, 0x56 become 0xED, 0xCB, 0xA9.
    dc.fillArea({2, 0, 3, 1}, host::AreaOp::Invert);
    dc.selectBrush(Brush::solid(kRed));
    // Pattern paints with the selected brush.
    dc.fillArea({3, 0, 4, 1}, host::AreaOp::Pattern);
    EXPECT_EQ(p->colourAt(0, 0), rgb(0, 0, 0));
    EXPECT_EQ(p->colourAt(1, 0), rgb(255, 255, 255));
    EXPECT_EQ(p->colourAt(2, 0), rgb(0xED, 0xCB, 0xA9));
    EXPECT_EQ(p->colourAt(3, 0), kRed);

    auto p8 = Picture::makeIndexed8(2, 1);
    DrawContext dc8(p8);
    // In an 8-bit picture Invert works on the index, and only pixel 0 is in the rectangle.
    dc8.fillArea({0, 0, 1, 1}, host::AreaOp::Invert);  // index 0 becomes 255
    EXPECT_EQ(p8->valueAt(0, 0), 255u);
    EXPECT_EQ(p8->valueAt(1, 0), 0u);
}

TEST(Shapes, DrawingIntoAnEightBitPictureUsesTheNearestPaletteIndex)
{
    auto p = Picture::makeIndexed8(6, 6);
    DrawContext dc(p);
    dc.selectBrush(Brush::solid(rgb(250, 5, 5)));
    dc.selectPen(Pen::solid(1, rgb(255, 255, 255)));
    dc.drawRectangle({0, 0, 6, 6});
    // The white pen's border takes index 255, and the brush colour takes its nearest index. That
    // index is expected to read back as pure red.
    EXPECT_EQ(p->valueAt(0, 0), 255u);
    EXPECT_EQ(p->valueAt(2, 2), host::nearestPaletteIndex(rgb(250, 5, 5)));
    EXPECT_EQ(p->colourAt(2, 2), kRed);
}

}  // namespace
