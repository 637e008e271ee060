// Text through the drawing context: placement, measuring, breaks, prefixes, clipping, backgrounds.
// unity: alone (its helpers share names with other tests of the folder)
#include "art_support.h"

#include "host/draw_context.h"

#include <gtest/gtest.h>

namespace {

using gdi_test::inkBounds;
using host::DrawContext;
using host::Picture;
using host::Rect;
using host::rgb;
namespace dt = host::dt;

constexpr host::Colour kWhite = rgb(255, 255, 255);
constexpr host::Colour kGreen = rgb(0, 255, 0);

// The background is opaque green, so each character cell shows green. inkBounds, which skips
// white, then measures whole cells rather than glyph shapes.
struct TextScene {
    host::PictureRef picture = Picture::makeRgb32(200, 100);
    DrawContext dc{picture};
    TextScene()
    {
        dc.fillArea(picture->bounds(), host::AreaOp::White);
        dc.setBackgroundColour(kGreen);  // opaque: the cells show green
    }
    int cell() const { return dc.textMetrics().height; }
};

TEST(Text, MeasuredRectangleIsExactlyWhatIsDrawn)
{
    for (const wchar_t* text : {L"Hello", L"ATTITUDE FAIL\nPUSH STATUS", L"W"}) {
        TextScene s;
        Rect measured{5, 5, 195, 95};
        // With kCalcRect nothing is drawn: the rectangle is reduced to the text's size, and the
        // return value is its height. The second call then draws into a fresh rectangle, and its
        // ink must match the measured one exactly.
        const int h = s.dc.drawTextInRect(text, measured, dt::kCalcRect | dt::kNoPrefix);
        EXPECT_EQ(h, measured.height());
        Rect r{5, 5, 195, 95};
        s.dc.drawTextInRect(text, r, dt::kNoPrefix);
        EXPECT_EQ(inkBounds(*s.picture, kWhite), measured);
    }
}

TEST(Text, SingleLineHeightIsTheCellHeight)
{
    TextScene s;
    Rect r{0, 0, 100, 50};
    s.dc.drawTextInRect(L"W", r, dt::kCalcRect | dt::kSingleLine | dt::kNoPrefix);
    const host::FontMetrics m = s.dc.textMetrics();
    EXPECT_EQ(r.height(), m.height);
    // The cell height must be ascent plus descent, and textExtent must agree with the measured
    // rectangle.
    EXPECT_EQ(m.height, m.ascent + m.descent);
    EXPECT_EQ(s.dc.textExtent(L"W"), (host::Size{r.width(), m.height}));
}

// left and top compute where the ink of a w x h text should start in the rectangle {10, 10, 150,
// 70}.
struct Placement {
    const char* name;
    unsigned flags;
    // Expected top-left of the ink for text of size w x h in rect {10, 10, 150, 70}.
    int (*left)(int w);
    int (*top)(int h);
};
// A case prints as its name (failure messages, --gtest_list_tests), not as its bytes.
void PrintTo(const Placement& c, std::ostream* os) { *os << c.name; }

class Alignment : public testing::TestWithParam<Placement> {};

TEST_P(Alignment, PlacesTheLineInTheRectangle)
{
    const Placement& p = GetParam();
    TextScene s;
    const host::Size ext = s.dc.textExtent(L"Abc");
    Rect r{10, 10, 150, 70};
    const int result = s.dc.drawTextInRect(L"Abc", r, p.flags);
    const Rect ink = inkBounds(*s.picture, kWhite);
    EXPECT_EQ(ink, (Rect{p.left(ext.cx), p.top(ext.cy), p.left(ext.cx) + ext.cx, p.top(ext.cy) + ext.cy})) << p.name;
    // With vertical centring or bottom alignment the result is the distance from the rectangle's
    // top to the text's bottom. For example, with h = 16 and vcentre, top = (80 - 16) / 2 = 32, so
    // the result is 48 - 10 = 38. Otherwise the result is the text height.
    if (p.flags & (dt::kVCenter | dt::kBottom)) {
        EXPECT_EQ(result, ink.bottom - 10);
    } else {
        EXPECT_EQ(result, ext.cy);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gdi, Alignment,
    testing::Values(Placement{"left_top", dt::kSingleLine, [](int) { return 10; }, [](int) { return 10; }},
                    Placement{"centre", dt::kSingleLine | dt::kCenter, [](int w) { return (10 + 150 - w) / 2; },
                              [](int) { return 10; }},
                    Placement{"right", dt::kSingleLine | dt::kRight, [](int w) { return 150 - w; }, [](int) { return 10; }},
                    Placement{"vcentre", dt::kSingleLine | dt::kVCenter, [](int) { return 10; },
                              [](int h) { return (10 + 70 - h) / 2; }},
                    Placement{"bottom_right", dt::kSingleLine | dt::kBottom | dt::kRight, [](int w) { return 150 - w; },
                              [](int h) { return 70 - h; }},
                    Placement{"multi_line_centre", dt::kCenter, [](int w) { return (10 + 150 - w) / 2; },
                              [](int) { return 10; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Text, LineBreaksAndWordBreak)
{
    TextScene s;
    const int cell = s.cell();
    Rect r{0, 0, 200, 100};
    // A newline gives two cells of height; kSingleLine ignores it and gives one.
    EXPECT_EQ(s.dc.drawTextInRect(L"A\nB", r, dt::kCalcRect), 2 * cell);
    Rect one{0, 0, 200, 100};
    EXPECT_EQ(s.dc.drawTextInRect(L"A\nB", one, dt::kCalcRect | dt::kSingleLine), cell);

    // "aaa bbb" in a rectangle too narrow for both words: two lines, each within the width.
    const int narrow = s.dc.textExtent(L"aaa b").cx - 1;
    Rect w{0, 0, narrow, 100};
    s.dc.drawTextInRect(L"aaa bbb", w, dt::kWordBreak);
    const Rect ink = inkBounds(*s.picture, kWhite);
    EXPECT_EQ(ink.height(), 2 * cell);
    EXPECT_LE(ink.right, narrow);
}

// Draws text black on white (transparent) and returns the picture.
host::PictureRef inked(const wchar_t* text, unsigned flags)
{
    auto p = Picture::makeRgb32(80, 30);
    DrawContext dc(p);
    dc.fillArea(p->bounds(), host::AreaOp::White);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    Rect r{2, 2, 78, 28};
    dc.drawTextInRect(text, r, flags | dt::kSingleLine);
    return p;
}

TEST(Text, PrefixUnderlinesAndDoubledAmpersand)
{
    const auto plain = inked(L"x", 0);
    const auto prefixed = inked(L"&x", 0);
    // Everything of the plain "x" is there, plus an underline below it.
    int extra = 0;
    int underlineRow = -1;
    // Every pixel of the plain "x" must also be inked in "&x"; the pixels found only in "&x" are
    // the underline, and underlineRow ends as the lowest of them.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool a = plain->colourAt(x, y) != kWhite;
            const bool b = prefixed->colourAt(x, y) != kWhite;
            ASSERT_TRUE(!a || b);
            if (b && !a) {
                ++extra;
                underlineRow = y;
            }
        }
    EXPECT_GT(extra, 0);
    // bottom - 1 is the last inked row of the plain "x", so the underline must lie on that row or
    // below it.
    EXPECT_GT(underlineRow, inkBounds(*plain, kWhite).bottom - 1 - 1);

    // "&&" stands for one literal ampersand, so "a&&b" must draw exactly what "a&b" draws without
    // prefix processing.
    EXPECT_EQ(gdi_test::art(*inked(L"a&&b", 0)), gdi_test::art(*inked(L"a&b", dt::kNoPrefix)));
    // Without prefix processing the "&" is drawn.
    EXPECT_GT(inkBounds(*inked(L"&x", dt::kNoPrefix), kWhite).width(), inkBounds(*plain, kWhite).width());
}

TEST(Text, ClippedToTheRectangleUnlessNoClipAndAlwaysToTheClip)
{
    TextScene s;
    // The green cells fill the rectangle to its edges, so ink bounds equal to r show the text was
    // cut at all four sides.
    Rect r{10, 10, 20, 14};  // smaller than the text
    s.dc.drawTextInRect(L"WWWW", r, dt::kSingleLine);
    EXPECT_EQ(inkBounds(*s.picture, kWhite), r);

    TextScene t;
    Rect r2{10, 10, 20, 14};
    t.dc.drawTextInRect(L"WWWW", r2, dt::kSingleLine | dt::kNoClip);
    // kNoClip lets the text run its full extent from the rectangle's top-left.
    EXPECT_EQ(inkBounds(*t.picture, kWhite), (Rect{10, 10, 10 + t.dc.textExtent(L"WWWW").cx, 10 + t.cell()}));

    TextScene u;
    // The clip set on the context cuts off both the kNoClip rectangle text and drawTextAt at x =
    // 15.
    u.dc.setClip({0, 0, 15, 100});
    Rect r3{10, 10, 190, 90};
    u.dc.drawTextInRect(L"WWWW", r3, dt::kNoClip);
    EXPECT_EQ(inkBounds(*u.picture, kWhite).right, 15);
    u.dc.drawTextAt(10, 50, L"WWWW");
    EXPECT_EQ(inkBounds(*u.picture, kWhite).right, 15);
}

TEST(Text, DrawTextAtPutsTheCellTopLeftAtThePoint)
{
    TextScene s;
    // The cell's top-left goes at (-3, 20), so the first 3 columns fall off the left edge and the
    // ink ends at ext.cx - 3.
    s.dc.drawTextAt(-3, 20, L"Run 1");
    const host::Size ext = s.dc.textExtent(L"Run 1");
    EXPECT_EQ(inkBounds(*s.picture, kWhite), (Rect{0, 20, ext.cx - 3, 20 + ext.cy}));
}

TEST(Text, NoAntiAliasingInAnEightBitPicture)
{
    auto p = Picture::makeIndexed8(120, 40);
    DrawContext dc(p);
    dc.setTextColour(kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.selectFont(host::createFont({L"", -20, 0, 700, 0}));
    dc.drawTextAt(2, 2, L"Ag0°");
    int white = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            const auto v = p->valueAt(x, y);
            // Every pixel must be index 0 (the new picture's value) or 255 (the white text), with
            // no blended shades between them.
            ASSERT_TRUE(v == 0 || v == 255) << v;
            white += v == 255;
        }
    EXPECT_GT(white, 20);
}

TEST(Text, RotatedRunWithOpaqueBackground)
{
    TextScene s;
    // Per the comment, 900 turns the run 90 degrees. The ink must be taller than wide, stay at or
    // above y 80 plus one, and start no further left than one pixel before x 50.
    s.dc.selectFont(host::createFont({L"", 16, 0, 400, 900}));  // 90 degrees: reads upward
    s.dc.drawTextAt(50, 80, L"PITCH");
    const Rect ink = inkBounds(*s.picture, kWhite);
    EXPECT_GT(ink.height(), ink.width());
    EXPECT_LE(ink.bottom, 81);
    EXPECT_GE(ink.left, 49);
}

}  // namespace
