/*
 * Tests layoutText, which splits a string into TextLines (text, position, width, underline) and a
 * bounds rectangle from a Font, a rectangle and dt flags. Every expected width comes from the
 * fixture font's own extent and advance, so the tests follow whatever that font measures instead
 * of fixed pixel counts. The cases cover & prefixes, line breaks and alignment, word wrapping,
 * measuring with kCalcRect followed by drawing into the measured rectangle, and empty text.
 */
#include "host/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace host {
namespace {

// Gathers only the line texts, so a whole layout can be compared in one expectation and printed
// when it fails.
std::vector<std::wstring> texts(const TextLayout& layout)
{
    std::vector<std::wstring> out;
    for (const TextLine& l : layout.lines) out.push_back(l.text);
    return out;
}

class TextLayoutTest : public ::testing::Test {
protected:
    // cell is declared after font and members initialise in declaration order, so font exists when
    // its height is read; swapping the two lines would read an empty FontRef.
    FontRef font = createFont({L"", -11, 0, 100});
    int cell = font->metrics().height;
    // Expected line widths and underline offsets all go through this one measure, the same one the
    // layout is checked against.
    int w(std::wstring_view s) const { return font->extent(s).cx; }
};

TEST_F(TextLayoutTest, PrefixesUnderlineUnlessSwitchedOff)
{
    struct Case {
        const wchar_t* in;
        unsigned flags;
        const wchar_t* drawn;
        const wchar_t* before;  // text before the underlined character; nullptr = no underline
        wchar_t underlined;
    };
    // "&&" stands for one literal '&', and a lone '&' at the end is dropped. In "A&&&B" the first
    // two make "&" and the third prefixes B, so the underline starts after the width of "A&".
    const Case cases[] = {
        {L"&File", 0, L"File", L"", L'F'},
        {L"S&L", 0, L"SL", L"S", L'L'},
        {L"S&L", dt::kNoPrefix, L"S&L", nullptr, 0},
        {L"A&&B", 0, L"A&B", nullptr, 0},
        {L"A&&&B", 0, L"A&B", L"A&", L'B'},
        {L"END&", 0, L"END", nullptr, 0},
        {L"&A&B", 0, L"AB", L"A", L'B'},  // the last prefixed character of a line is underlined
        {L"&", 0, L"", nullptr, 0},
    };
    for (const Case& c : cases) {
        // Wide strings don't print in the trace, so the input's length marks which case failed.
        SCOPED_TRACE(std::wstring(c.in).size());
        const TextLayout l = layoutText(*font, c.in, {0, 0, 200, 50}, c.flags | dt::kSingleLine);
        ASSERT_EQ(l.lines.size(), 1u);
        const TextLine& line = l.lines[0];
        EXPECT_EQ(line.text, c.drawn);
        EXPECT_EQ(line.width, w(c.drawn));
        if (c.before) {
            EXPECT_EQ(line.underlineX, w(c.before));
            EXPECT_EQ(line.underlineWidth, font->advance(c.underlined));
            // The underline sits at or below the baseline (ascent) and stays inside the line's
            // cell.
            EXPECT_GT(line.underlineY, font->metrics().ascent - 1);
            EXPECT_LT(line.underlineY, cell);
        } else {
            EXPECT_EQ(line.underlineWidth, 0);
        }
    }
}

TEST_F(TextLayoutTest, LineBreaksAndHorizontalAlignment)
{
    const Rect r{10, 20, 210, 120};
    const TextLayout centred = layoutText(*font, L"ATTITUDE FAIL\nPUSH STATUS", r, dt::kCenter);
    ASSERT_EQ(texts(centred), (std::vector<std::wstring>{L"ATTITUDE FAIL", L"PUSH STATUS"}));
    for (std::size_t i = 0; i < 2; ++i) {
        const TextLine& line = centred.lines[i];
        EXPECT_EQ(line.x, (r.left + r.right - w(line.text)) / 2);
        EXPECT_EQ(line.y, r.top + static_cast<int>(i) * cell);
    }
    // "\r\n", a lone "\r" and "\n" each end one line, "\n\n" leaves an empty line between, and the
    // trailing "\n" adds none, giving five lines.
    const TextLayout right = layoutText(*font, L"a\r\nbb\rccc\n\nd\n", r, dt::kRight);
    ASSERT_EQ(texts(right), (std::vector<std::wstring>{L"a", L"bb", L"ccc", L"", L"d"}));
    for (const TextLine& line : right.lines) EXPECT_EQ(line.x + line.width, r.right);
    // Empty lines still take a cell, so the bounds are five cells tall.
    EXPECT_EQ(right.bounds.bottom, r.top + 5 * cell);

    // Single line: breaks take no room; vertical centring and bottom placement.
    const TextLayout one = layoutText(*font, L"A\nB", r, dt::kSingleLine | dt::kVCenter);
    ASSERT_EQ(texts(one), (std::vector<std::wstring>{L"AB"}));
    EXPECT_EQ(one.lines[0].width, w(L"AB"));
    // With r.top 20, r.bottom 120 and a 13-pixel cell, y = (140 - 13) / 2 = 63.
    EXPECT_EQ(one.lines[0].y, (r.top + r.bottom - cell) / 2);
    EXPECT_EQ(layoutText(*font, L"A", r, dt::kSingleLine | dt::kBottom).lines[0].y, r.bottom - cell);
    // Without single line, vertical placement is always from the top.
    EXPECT_EQ(layoutText(*font, L"A", r, dt::kVCenter | dt::kBottom).lines[0].y, r.top);
}

TEST_F(TextLayoutTest, WordBreakWrapsAtSpacesAndKeepsLongWordsWhole)
{
    const std::wstring text = L"one two three four five";
    // The two extra pixels let "one two" fit while "one two three" cannot.
    const int width = w(L"one two") + 2;
    const TextLayout l = layoutText(*font, text, {0, 0, width, 100}, dt::kWordBreak);
    EXPECT_EQ(texts(l), (std::vector<std::wstring>{L"one two", L"three", L"four five"}));
    for (const TextLine& line : l.lines) EXPECT_LE(line.width, width);

    // A word wider than the rectangle stays whole on its own line.
    const TextLayout narrow = layoutText(*font, L"a CONFIGURATION b", {0, 0, w(L"CONF"), 100}, dt::kWordBreak);
    // Wrapping happens only at spaces, so a word wider than the rectangle is never split.
    EXPECT_EQ(texts(narrow), (std::vector<std::wstring>{L"a", L"CONFIGURATION", L"b"}));
    // "\n" still breaks, and spaces at a break belong to neither line.
    const TextLayout mixed = layoutText(*font, L"  ab   cd\nef", {0, 0, w(L"  ab  "), 100}, dt::kWordBreak);
    // The leading spaces stay because no break falls there; the spaces between "ab" and "cd" are
    // dropped at the wrap.
    EXPECT_EQ(texts(mixed), (std::vector<std::wstring>{L"  ab", L"cd", L"ef"}));
    // Without word break nothing wraps; with single line word break is ignored.
    EXPECT_EQ(layoutText(*font, text, {0, 0, width, 100}, 0).lines.size(), 1u);
    // Both calls keep the whole text on a single line.
    EXPECT_EQ(layoutText(*font, text, {0, 0, width, 100}, dt::kWordBreak | dt::kSingleLine).lines.size(), 1u);
}

TEST_F(TextLayoutTest, MeasuringGivesTheRectangleDrawingCovers)
{
    struct Case {
        const wchar_t* text;
        unsigned flags;
        Rect rect;
    };
    // Zero-width rectangles such as {5, 7, 5, 7} show measuring growing the rectangle from its
    // top-left; in the word-break cases the given right edge sets the wrap width.
    const Case cases[] = {
        {L"0", dt::kSingleLine | dt::kNoPrefix, {5, 7, 5, 7}},
        {L"W", dt::kSingleLine, {0, 0, 0, 0}},
        {L"ATTITUDE FAIL\nPUSH STATUS", dt::kCenter, {0, 0, 300, 100}},
        {L"the quick brown fox jumps over the lazy dog", dt::kWordBreak, {3, 4, 70, 4}},
        {L"the quick brown fox jumps\nover the lazy dog", dt::kWordBreak | dt::kRight, {3, 4, 90, 4}},
        {L"&Menu \u00B0", 0, {1, 1, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.text).size());
        const TextLayout measured = layoutText(*font, c.text, c.rect, c.flags | dt::kCalcRect);
        const Rect b = measured.bounds;
        EXPECT_EQ(b.left, c.rect.left);
        EXPECT_EQ(b.top, c.rect.top);
        // Measuring sets the height to one cell a line and the width to the widest line, e.g. two
        // cells for the two-line alert.
        EXPECT_EQ(b.height(), cell * static_cast<int>(measured.lines.size()));
        int widest = 0;
        for (const TextLine& line : measured.lines) widest = std::max(widest, line.width);
        EXPECT_EQ(b.width(), widest);

        // Drawing into the measured rectangle lays out the same lines, all inside it, and the
        // lines' ink reaches its edges.
        const TextLayout drawn = layoutText(*font, c.text, b, c.flags);
        EXPECT_EQ(texts(drawn), texts(measured));
        EXPECT_EQ(drawn.bounds, b);
        int inkLeft = INT_MAX, inkRight = INT_MIN, inkTop = INT_MAX, inkBottom = INT_MIN;
        for (const TextLine& line : drawn.lines) {
            EXPECT_GE(line.x, b.left);
            EXPECT_LE(line.x + line.width, b.right);
            font->render(line.text, line.x, line.y, [&](int x, int y, int length) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x + length);
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y + 1);
            });
        }
        EXPECT_GE(inkLeft, b.left);
        EXPECT_LE(inkRight, b.right);
        EXPECT_GE(inkTop, b.top);
        EXPECT_LE(inkBottom, b.bottom);
        // The ink may stop up to 2 pixels short of the right edge, leaving room for the last
        // glyph's side bearing.
        EXPECT_GE(inkRight, b.right - 2);
    }
}

TEST_F(TextLayoutTest, EmptyText)
{
    const Rect r{4, 6, 50, 60};
    // Empty multi-line text has no lines and a zero-size rectangle at the top-left, while
    // single-line mode still yields one empty line a cell tall.
    const TextLayout multi = layoutText(*font, L"", r, dt::kCalcRect);
    EXPECT_TRUE(multi.lines.empty());
    EXPECT_EQ(multi.bounds, (Rect{4, 6, 4, 6}));
    const TextLayout single = layoutText(*font, L"", r, dt::kCalcRect | dt::kSingleLine);
    ASSERT_EQ(single.lines.size(), 1u);
    EXPECT_EQ(single.bounds, (Rect{4, 6, 4, 6 + cell}));
}

}  // namespace
}  // namespace host
