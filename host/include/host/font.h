#pragma once
// Fonts and text layout: FreeType glyphs (monochrome, hinted, never anti-aliased), the face table,
// a glyph cache, metrics, rendering of a run into pixel spans, and the layout of the formatted
// text call (alignment, single line, word break, "\n" breaks, prefix underlines, measure only).
//
// Font objects are immutable once made and safe to use from several threads at once.

#include "host/geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// What a drawing-table entry asks for. height < 0: the em in pixels; height > 0: the cell height;
// 0: the default (12 pixels em). width > 0: the average character width (narrows the glyphs).
// escapement: the run's angle in tenths of a degree, counter-clockwise.
struct FontSpec {
    std::wstring face;  // "" = default face; "Tahoma"; "Times"
    int height = 0;
    int width = 0;
    int weight = 400;
    int escapement = 0;
};

struct FontMetrics {
    int ascent = 0;
    int descent = 0;
    int height = 0;  // cell height = ascent + descent
    int averageCharWidth = 0;
    int maxCharWidth = 0;
};

// Flags of the formatted text call (the values the unit's programs pass).
namespace dt {
inline constexpr unsigned kTop = 0x0000;
inline constexpr unsigned kLeft = 0x0000;
inline constexpr unsigned kCenter = 0x0001;
inline constexpr unsigned kRight = 0x0002;
inline constexpr unsigned kVCenter = 0x0004;
inline constexpr unsigned kBottom = 0x0008;
inline constexpr unsigned kWordBreak = 0x0010;
inline constexpr unsigned kSingleLine = 0x0020;
inline constexpr unsigned kExpandTabs = 0x0040;
inline constexpr unsigned kNoClip = 0x0100;
inline constexpr unsigned kCalcRect = 0x0400;
inline constexpr unsigned kNoPrefix = 0x0800;
}  // namespace dt

class Font {
public:
    virtual ~Font() = default;
    const FontSpec& spec() const { return spec_; }
    virtual FontMetrics metrics() const = 0;
    // Advance width of one character in pixels.
    virtual int advance(wchar_t ch) const = 0;
    // Width (sum of advances) and cell height of a run on one line.
    virtual Size extent(std::wstring_view text) const = 0;
    // Draws a run with the top-left of its cell at (x, y); with an escapement the run turns about
    // that point. Calls span(x, y, length) for each horizontal run of set pixels.
    virtual void render(std::wstring_view text, int x, int y,
                        const std::function<void(int x, int y, int length)>& span) const = 0;

protected:
    explicit Font(FontSpec spec) : spec_(std::move(spec)) {}
    FontSpec spec_;
};

using FontRef = std::shared_ptr<const Font>;

// Makes (or shares) the font for a spec. Never null: an unknown face falls back to the default face.
FontRef createFont(const FontSpec& spec);
// The stock font of a new drawing context (bold, 12 pixels em, default face).
FontRef stockFont();

// One line of laid-out text: the characters to draw (prefix marks removed) with the top-left of
// its cell, and the underline of a prefixed character, if any.
struct TextLine {
    std::wstring text;
    int x = 0;
    int y = 0;
    int width = 0;
    int underlineX = 0;      // relative to x
    int underlineWidth = 0;  // 0 = no underline
    int underlineY = 0;      // the underline's row (one pixel thick), relative to y
};

struct TextLayout {
    std::vector<TextLine> lines;
    Rect bounds;  // what the measure-only call returns: the rectangle the text covers
};

// Lays out text in rect with the formatted text call's flags (dt::...).
//  - Without kSingleLine the text breaks at "\n", "\r\n" and "\r" (a break at the very end adds no
//    line); with kWordBreak also at spaces where the next word would pass rect's right edge (a word
//    wider than rect stays whole on its own line). kSingleLine ignores breaks ("\n" takes no room).
//  - Each line is placed left, centred ((left + right - width) / 2) or right in rect; lines stack
//    from rect.top one cell height apart; with kSingleLine, kVCenter and kBottom place the line
//    vertically ((top + bottom - height) / 2, bottom - height).
//  - Unless kNoPrefix: "&x" draws x underlined (the last such character of a line is the one
//    underlined), "&&" draws "&", a trailing "&" is dropped.
//  - bounds: with kCalcRect {left, top, left + widest line, top + lines x cell height}, which is
//    exactly what drawing the same text with the same flags into that rectangle covers; without
//    it, the box of the placed lines. Empty text has no line (one empty line with kSingleLine).
//  - Tabs and other control characters take no room (kExpandTabs is not used by the unit).
// Clipping to rect (unless kNoClip) is the drawing call's business.
TextLayout layoutText(const Font& font, std::wstring_view text, const Rect& rect, unsigned flags);

}  // namespace host
