// layoutText: the formatted text call's line breaking, alignment, prefixes and measuring.

#include "host/font.h"
#include "host/text_layout_reuse.h"

#include <algorithm>
#include <vector>

namespace host {
namespace {

// The text after prefix processing: the characters to draw and which of them is underlined.
struct Marked {
    std::wstring chars;
    std::vector<bool> underlined;
};

void removePrefixes(std::wstring_view text, bool prefixes, Marked& m)
{
    m.chars.clear();
    m.underlined.clear();
    m.chars.reserve(text.size());
    m.underlined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        bool underline = false;
        if (prefixes && c == L'&') {
            if (i + 1 >= text.size()) break;  // a trailing "&" draws nothing
            c = text[++i];
            // "&&" is a plain "&"; "&" before a line break only disappears.
            underline = c != L'&' && c != L'\n' && c != L'\r';
        }
        m.chars.push_back(c);
        m.underlined.push_back(underline);
    }
}

bool isBreak(wchar_t c) { return c == L'\n' || c == L'\r'; }
bool isSpace(wchar_t c) { return c == L' ' || c == L'\t'; }

// A half-open range of Marked::chars that forms one line.
struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
};

class Layouter {
public:
    Layouter(const Font& font, const Marked& marked, std::vector<int>& sums) : font_(font), m_(marked), sums_(sums)
    {
        // Running sums of advances, so that any range's width is one subtraction.
        sums_.assign(m_.chars.size() + 1, 0);
        for (std::size_t i = 0; i < m_.chars.size(); ++i) sums_[i + 1] = sums_[i] + font_.advance(m_.chars[i]);
    }

    int width(Range r) const { return sums_[r.end] - sums_[r.begin]; }

    void singleLine(std::vector<Range>& out) const { out.push_back(Range{0, m_.chars.size()}); }

    void lines(bool wordBreak, int maxWidth, std::vector<Range>& out) const
    {
        const std::size_t n = m_.chars.size();
        std::size_t start = 0;
        while (start < n) {
            std::size_t stop = start;
            while (stop < n && !isBreak(m_.chars[stop])) ++stop;
            if (wordBreak)
                wrap(Range{start, stop}, maxWidth, out);
            else
                out.push_back({start, stop});
            if (stop >= n) break;
            // "\r\n" is one break.
            start = stop + ((m_.chars[stop] == L'\r' && stop + 1 < n && m_.chars[stop + 1] == L'\n') ? 2 : 1);
        }
    }

    // Fills line (its text keeps its capacity).
    void line(Range r, int x, int y, TextLine& line) const
    {
        line.text.clear();
        line.underlineX = 0;
        line.underlineWidth = 0;
        line.x = x;
        line.y = y;
        line.width = width(r);
        const FontMetrics fm = font_.metrics();
        line.underlineY = std::clamp(fm.ascent + 1, 0, std::max(0, fm.height - 1));
        for (std::size_t i = r.begin; i < r.end; ++i) {
            const wchar_t c = m_.chars[i];
            if (isBreak(c)) continue;
            if (m_.underlined[i]) {
                line.underlineX = sums_[i] - sums_[r.begin];
                line.underlineWidth = sums_[i + 1] - sums_[i];
            }
            line.text.push_back(c);
        }
    }

private:
    // Breaks one paragraph at spaces so that lines fit maxWidth where words allow.
    void wrap(Range para, int maxWidth, std::vector<Range>& out) const
    {
        std::size_t start = para.begin;
        do {
            std::size_t end = start;  // end of what fits so far
            bool first = true;
            std::size_t i = start;
            while (i < para.end) {
                std::size_t wordEnd = i;
                while (wordEnd < para.end && isSpace(m_.chars[wordEnd])) ++wordEnd;
                while (wordEnd < para.end && !isSpace(m_.chars[wordEnd])) ++wordEnd;
                if (!first && width({start, wordEnd}) > maxWidth) break;
                end = wordEnd;
                i = wordEnd;
                first = false;
            }
            out.push_back({start, end});
            // The spaces where the line broke belong to neither line.
            start = end;
            while (start < para.end && isSpace(m_.chars[start])) ++start;
        } while (start < para.end);
    }

    const Font& font_;
    const Marked& m_;
    std::vector<int>& sums_;
};

// The buffers of one layout; lines[0, count) are the laid-out lines, those after them are kept
// only for their capacity.
struct LayoutBuffers {
    Marked marked;
    std::vector<int> sums;
    std::vector<Range> ranges;
    std::vector<TextLine> lines;
};

// Lays text out into buffers; returns the number of lines and sets bounds.
std::size_t layoutInto(const Font& font, std::wstring_view text, const Rect& rect, unsigned flags,
                       LayoutBuffers& buffers, Rect& bounds)
{
    Marked& marked = buffers.marked;
    removePrefixes(text, (flags & dt::kNoPrefix) == 0, marked);
    const Layouter layouter(font, marked, buffers.sums);
    const bool single = (flags & dt::kSingleLine) != 0;
    std::vector<Range>& ranges = buffers.ranges;
    ranges.clear();
    if (single)
        layouter.singleLine(ranges);
    else if (!marked.chars.empty())
        layouter.lines((flags & dt::kWordBreak) != 0, rect.width(), ranges);
    if (buffers.lines.size() < ranges.size()) buffers.lines.resize(ranges.size());

    const int cell = font.metrics().height;
    const int total = cell * static_cast<int>(ranges.size());
    int y = rect.top;
    if (single && (flags & dt::kVCenter)) y = (rect.top + rect.bottom - total) / 2;
    else if (single && (flags & dt::kBottom)) y = rect.bottom - total;

    int widest = 0;
    Rect box{rect.left, y, rect.left, y};
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const int w = layouter.width(ranges[i]);
        int x = rect.left;
        if (flags & dt::kCenter) x = (rect.left + rect.right - w) / 2;
        else if (flags & dt::kRight) x = rect.right - w;
        const int lineY = y + cell * static_cast<int>(i);
        layouter.line(ranges[i], x, lineY, buffers.lines[i]);
        widest = std::max(widest, w);
        if (i == 0) box = {x, lineY, x + w, lineY + cell};
        box = {std::min(box.left, x), box.top, std::max(box.right, x + w), lineY + cell};
    }
    if (flags & dt::kCalcRect)
        bounds = {rect.left, rect.top, rect.left + widest, rect.top + total};
    else
        bounds = box;
    return ranges.size();
}

}  // namespace

TextLayout layoutText(const Font& font, std::wstring_view text, const Rect& rect, unsigned flags)
{
    LayoutBuffers buffers;
    TextLayout layout;
    const std::size_t count = layoutInto(font, text, rect, flags, buffers, layout.bounds);
    buffers.lines.resize(count);
    layout.lines = std::move(buffers.lines);
    return layout;
}

std::span<const TextLine> layoutTextReused(const Font& font, std::wstring_view text, const Rect& rect, unsigned flags,
                                           Rect& bounds)
{
    thread_local LayoutBuffers buffers;
    const std::size_t count = layoutInto(font, text, rect, flags, buffers, bounds);
    return {buffers.lines.data(), count};
}

}  // namespace host
