#include "host/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <utility>

namespace host {
namespace {

// The pixels a run sets, gathered from its spans.
struct Ink {
    std::set<std::pair<int, int>> pixels;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // right, bottom exclusive
    bool overlap = false;

    Ink(const Font& font, std::wstring_view text, int x, int y)
    {
        font.render(text, x, y, [this](int sx, int sy, int length) {
            EXPECT_GT(length, 0);
            for (int i = 0; i < length; ++i)
                if (!pixels.insert({sx + i, sy}).second) overlap = true;
            left = std::min(left, sx);
            right = std::max(right, sx + length);
            top = std::min(top, sy);
            bottom = std::max(bottom, sy + 1);
        });
    }
    bool empty() const { return pixels.empty(); }
};

// Plain pointers and numbers: GCC 12 at -O3 misreads a static table of strings as possibly
// uninitialised.
struct MeasureCase {
    const wchar_t* face;
    int height;
    int width;
    int weight;
    const wchar_t* text;

    FontSpec spec() const { return {face, height, width, weight}; }
};

// The drawing table's fonts (heavy = 900), the stock font and a cell-height font.
const MeasureCase kMeasureCases[] = {
    {L"", -12, 0, 700, L"Hello, World 0123456789 W"},
    {L"", -30, 12, 900, L"ALT 12,500 ft"},
    {L"", -11, 0, 100, L"gjpqy |ÉÅ"},
    {L"", 0, 0, 400, L"MENU \u00B0\u00B2\u2014"},
    {L"", -20, 0, 700, L"WWW mmm 888"},
    {L"Times", -11, 0, 100, L"Times text: fly"},
    {L"Tahoma", -16, 0, 900, L"NAV 1 COM 2"},
    {L"", -42, 16, 900, L"120\u00B0"},
    {L"Tahoma", -11, 0, 900, L"0"},
    {L"Tahoma", -10, 0, 100, L"abcdefghijklmnopqrstuvwxyz"},
    {L"Tahoma", -9, 0, 100, L"ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {L"Times", -20, 0, 700, L"Wx500 [gj]"},
    {L"", 16, 0, 400, L"10 20 30"},
};

TEST(Font, DrawnInkLiesInTheMeasuredExtentAndFillsIt)
{
    for (const MeasureCase& c : kMeasureCases) {
        const std::wstring text = c.text;
        SCOPED_TRACE(std::string(text.begin(), text.end()) + " height " + std::to_string(c.height));
        const FontRef font = createFont(c.spec());
        const FontMetrics m = font->metrics();
        EXPECT_EQ(m.height, m.ascent + m.descent);
        const Size size = font->extent(text);
        EXPECT_EQ(size.cy, m.height);
        int sum = 0;
        for (wchar_t ch : text) sum += font->advance(ch);
        EXPECT_EQ(size.cx, sum);

        const Ink ink(*font, text, 7, 5);
        ASSERT_FALSE(ink.empty());
        EXPECT_FALSE(ink.overlap);
        EXPECT_GE(ink.left, 7);
        EXPECT_LE(ink.right, 7 + size.cx);
        EXPECT_GE(ink.top, 5);
        EXPECT_LE(ink.bottom, 5 + size.cy);
        // The extent is no wider than the ink plus the side bearings of the end glyphs.
        EXPECT_GE(ink.right, 7 + size.cx - std::max(3, size.cy / 6));
    }
}

TEST(Font, HeightsFollowTheCreationConvention)
{
    // Negative: the em. Zero: 12 pixels em in the requested weight. Positive: the cell height.
    const FontRef zero = createFont({L"", 0, 0, 400});
    const FontRef em12 = createFont({L"", -12, 0, 400});
    EXPECT_EQ(zero->metrics().height, em12->metrics().height);
    EXPECT_EQ(zero->extent(L"Hello World 0123").cx, em12->extent(L"Hello World 0123").cx);
    const FontRef zeroBold = createFont({L"", 0, 0, 700});
    EXPECT_EQ(zeroBold->extent(L"Hello World 0123").cx, stockFont()->extent(L"Hello World 0123").cx);
    EXPECT_NE(zeroBold->extent(L"Hello World 0123").cx, zero->extent(L"Hello World 0123").cx);

    for (int cell : {8, 13, 16, 20, 33, 57}) {
        const FontRef f = createFont({L"", cell, 0, 400, 0});
        EXPECT_EQ(f->metrics().height, cell) << cell;
    }
    // The em grows with the request.
    EXPECT_LT(createFont({L"", -20, 0, 700})->extent(L"W").cx, createFont({L"", -42, 0, 700})->extent(L"W").cx);
}

TEST(Font, StockFontIsBoldTwelvePixelsEm)
{
    const FontRef stock = stockFont();
    EXPECT_EQ(stock, stockFont());
    const FontRef bold12 = createFont({L"", -12, 0, 700});
    EXPECT_EQ(stock->metrics().height, bold12->metrics().height);
    EXPECT_EQ(Ink(*stock, L"Stock 123", 0, 0).pixels, Ink(*bold12, L"Stock 123", 0, 0).pixels);
}

TEST(Font, FacesAndWeightsPickTheirFiles)
{
    const std::wstring text = L"Rapid 0123 fox";
    const auto pixels = [&](const FontSpec& s) { return Ink(*createFont(s), text, 0, 0).pixels; };
    // "Tahoma" and unknown faces draw the default face; "Times" draws a serif face.
    EXPECT_EQ(pixels({L"Tahoma", -16, 0, 400}), pixels({L"", -16, 0, 400}));
    EXPECT_EQ(pixels({L"tahoma", -16, 0, 400}), pixels({L"", -16, 0, 400}));
    EXPECT_EQ(pixels({L"No Such Face", -16, 0, 400}), pixels({L"", -16, 0, 400}));
    EXPECT_NE(pixels({L"Times", -16, 0, 400}), pixels({L"", -16, 0, 400}));
    // 600 and above is bold; 100 draws as regular.
    EXPECT_EQ(pixels({L"", -16, 0, 100}), pixels({L"", -16, 0, 400}));
    EXPECT_EQ(pixels({L"", -16, 0, 600}), pixels({L"", -16, 0, 900}));
    EXPECT_NE(pixels({L"", -16, 0, 599}), pixels({L"", -16, 0, 600}));
}

TEST(Font, EqualSpecsShareOneFont)
{
    const FontRef a = createFont({L"Tahoma", -16, 0, 900, 0});
    EXPECT_EQ(a, createFont({L"Tahoma", -16, 0, 900, 0}));
    EXPECT_NE(a, createFont({L"Tahoma", -16, 0, 900, 10}));
    EXPECT_EQ(a->spec().face, L"Tahoma");
    EXPECT_EQ(a->spec().weight, 900);
}

TEST(Font, TheZeroTestFontKeepsItsWeight)
{
    // The drawing table makes Tahoma -11/900 heavy only while "0" is at most 7 pixels wide.
    const FontRef f = createFont({L"Tahoma", -11, 0, 900});
    const TextLayout measured = layoutText(*f, L"0", {0, 0, 0, 0}, dt::kCalcRect | dt::kSingleLine | dt::kNoPrefix);
    EXPECT_EQ(measured.bounds.width(), 7);
    EXPECT_EQ(measured.bounds.height(), f->metrics().height);
}

TEST(Font, LogicalWidthNarrowsTheGlyphs)
{
    const std::wstring text = L"ALT 12500";
    for (const auto& [em, width] : {std::pair{-30, 12}, std::pair{-42, 16}}) {
        const FontRef natural = createFont({L"", em, 0, 900});
        const FontRef narrow = createFont({L"", em, width, 900});
        EXPECT_EQ(narrow->metrics().averageCharWidth, width);
        EXPECT_EQ(narrow->metrics().height, natural->metrics().height);
        EXPECT_LT(narrow->extent(text).cx * 10, natural->extent(text).cx * 9);
        const Ink a(*natural, text, 0, 0);
        const Ink b(*narrow, text, 0, 0);
        EXPECT_LT(b.right - b.left, a.right - a.left);
        EXPECT_NEAR(b.bottom - b.top, a.bottom - a.top, 1);  // same glyph height
    }
}

TEST(Font, SymbolsDraw)
{
    const FontRef f = createFont({L"", -11, 0, 100});
    for (const wchar_t* s : {L"\u00B0", L"\u00B2", L"\u2014"}) {
        EXPECT_FALSE(Ink(*f, s, 0, 0).empty()) << static_cast<int>(s[0]);
        EXPECT_GT(f->advance(s[0]), 0);
    }
    // The unit's 8-bit texts widened byte for byte carry the dash as 0x97.
    EXPECT_EQ(Ink(*f, L"\x97", 0, 0).pixels, Ink(*f, L"\u2014", 0, 0).pixels);
    // The degree sign sits high: all its ink is above the baseline.
    EXPECT_LT(Ink(*f, L"\u00B0", 0, 0).bottom, f->metrics().ascent);
}

TEST(Font, DotsAndBarsStayApartFromTheirStems)
{
    // The hinting of the bold face at 12 pixels joins the dot of "i" to its stem, which then reads "l".
    // (At 9 pixels the face's own outlines leave no gap to keep.)
    for (const MeasureCase& c : kMeasureCases) {
        if (c.height == -9) continue;
        const FontRef font = createFont(c.spec());
        for (const wchar_t* s : {L"i", L"j", L"!", L"?", L":", L";", L"="}) {
            SCOPED_TRACE(std::to_string(c.height) + " " + std::to_string(c.weight) + " " + std::string(1, char(s[0])));
            const Ink ink(*font, s, 0, 0);
            ASSERT_FALSE(ink.empty());
            std::set<int> rows;
            for (const auto& p : ink.pixels) rows.insert(p.second);
            EXPECT_LT(static_cast<int>(rows.size()), ink.bottom - ink.top);  // a row without ink between the parts
        }
    }
    const FontRef stock = stockFont();
    EXPECT_NE(Ink(*stock, L"i", 0, 0).pixels, Ink(*stock, L"l", 0, 0).pixels);
    // The stem keeps the height of the other short letters.
    EXPECT_EQ(Ink(*stock, L"ı", 0, 0).top, Ink(*stock, L"n", 0, 0).top);
    const Ink i(*stock, L"i", 0, 0);
    EXPECT_TRUE(i.pixels.count({i.left, Ink(*stock, L"n", 0, 0).top}));
}

TEST(Font, ControlCharactersTakeNoRoom)
{
    const FontRef f = stockFont();
    EXPECT_EQ(f->advance(L'\n'), 0);
    EXPECT_EQ(f->extent(L"AB\nC\r\t").cx, f->extent(L"ABC").cx);
    EXPECT_EQ(Ink(*f, L"AB\nC", 3, 4).pixels, Ink(*f, L"ABC", 3, 4).pixels);
    EXPECT_TRUE(Ink(*f, L"", 0, 0).empty());
}

TEST(Font, EscapementTurnsTheRunAboutItsStartPoint)
{
    const std::wstring text = L"+10 PITCH";
    const FontRef flat = createFont({L"", 16, 0, 400, 0});
    const Size size = flat->extent(text);
    const int x = 200, y = 200;
    {
        // 90 degrees: the run goes up from the start point, the glyphs' feet to the right.
        const FontRef up = createFont({L"", 16, 0, 400, 900});
        EXPECT_EQ(up->extent(text), size);  // measured along the run
        const Ink ink(*up, text, x, y);
        EXPECT_GE(ink.left, x);
        EXPECT_LE(ink.right, x + size.cy + 1);
        EXPECT_LE(ink.bottom, y + 1);
        EXPECT_GE(ink.top, y - size.cx - 1);
        EXPECT_GE(ink.bottom - ink.top, size.cx - 4);  // the width became the height
        EXPECT_LE(ink.right - ink.left, size.cy);
    }
    {
        // 180 degrees: upside down to the left of the start point, above it.
        const FontRef back = createFont({L"", 16, 0, 400, 1800});
        const Ink ink(*back, text, x, y);
        EXPECT_LE(ink.right, x + 1);
        EXPECT_GE(ink.left, x - size.cx - 1);
        EXPECT_LE(ink.bottom, y + 1);
        EXPECT_GE(ink.top, y - size.cy - 1);
    }
    {
        // A small roll: the run climbs to the right; the last glyph is higher than the first.
        const FontRef rolled = createFont({L"", 16, 0, 400, 150});
        const Ink first(*rolled, L"I", x, y);
        const Ink whole(*rolled, L"I        I", x, y);
        const Ink last = [&] {
            Ink all = whole;
            for (const auto& p : first.pixels) all.pixels.erase(p);
            return all;
        }();
        ASSERT_FALSE(last.pixels.empty());
        EXPECT_LT(last.pixels.begin()->second + 5, first.pixels.rbegin()->second + 0);
        EXPECT_GT(last.pixels.begin()->first, first.pixels.rbegin()->first);
    }
    // Escapements wrap around the full turn.
    EXPECT_EQ(Ink(*createFont({L"", 16, 0, 400, 3600 + 900}), text, x, y).pixels,
              Ink(*createFont({L"", 16, 0, 400, 900}), text, x, y).pixels);
    EXPECT_EQ(Ink(*createFont({L"", 16, 0, 400, -900}), text, x, y).pixels,
              Ink(*createFont({L"", 16, 0, 400, 2700}), text, x, y).pixels);
}

TEST(Font, OutOfRangeRequestsStayBounded)
{
    for (const FontSpec& s : {FontSpec{L"", INT_MIN, INT_MIN, INT_MIN, INT_MIN}, FontSpec{L"", INT_MAX, INT_MAX, INT_MAX, INT_MAX},
                              FontSpec{L"", -1, 1, 0, 0}}) {
        const FontRef f = createFont(s);
        ASSERT_TRUE(f);
        const FontMetrics m = f->metrics();
        EXPECT_GT(m.height, 0);
        EXPECT_LE(m.height, 2000);
        f->render(L"Ab", 0, 0, [](int, int, int) {});
        EXPECT_GE(f->extent(L"Ab").cx, 0);
    }
}

}  // namespace
}  // namespace host
