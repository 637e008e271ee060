#pragma once
// The drawing table shared by all drawing code: 22 brushes, 52 pens and 16 fonts addressed by
// index, made once at start-up and read-only afterwards (each drawing routine selects what it
// needs into its own drawing context). Entries 11 and 12 (fonts) and 16 and 19 (brushes) stay
// null; font 0 is the stock font the back buffer's context held before the table was made. Fonts
// 14 and 15 are narrower forms of the digit fonts 7 and 1, for digits too wide for their box.

#include "host/brush.h"
#include "host/draw_context.h"
#include "host/font.h"
#include "host/geometry.h"
#include "host/pen.h"

#include <array>
#include <span>
#include <string_view>

struct GdiResources {
    std::array<host::BrushRef, 22> brushes{};
    int brushCount = 22;
    std::array<host::PenRef, 52> pens{};
    int penCount = 52;
    std::array<host::FontRef, 16> fonts{};
    int fontCount = 16;
};

// Selects a drawing-table pen and brush into a context (a null one is left as it is) and puts the
// old ones back when it goes.
class SelectedPenBrush {
public:
    SelectedPenBrush(host::DrawContext& dc, const host::PenRef& pen, const host::BrushRef& brush)
        : dc_(dc), oldPen_(pen ? dc.selectPen(pen) : nullptr), oldBrush_(brush ? dc.selectBrush(brush) : nullptr)
    {
    }
    ~SelectedPenBrush()
    {
        if (oldPen_) dc_.selectPen(oldPen_);
        if (oldBrush_) dc_.selectBrush(oldBrush_);
    }
    SelectedPenBrush(const SelectedPenBrush&) = delete;
    SelectedPenBrush& operator=(const SelectedPenBrush&) = delete;

private:
    host::DrawContext& dc_;
    host::PenRef oldPen_;
    host::BrushRef oldBrush_;
};

// The file lists' pictures (the USB drive's browser and the flight-plan import page), on a row
// from y of height h: the scroll triangle (filled when there is more that way), the "up one
// level" arrow and the folder outline.
void drawListTriangle(host::DrawContext& dc, host::Point apex, host::Point baseLeft, host::Point baseRight, bool filled);
void drawUpOneLevelIcon(host::DrawContext& dc, int y, int h);
void drawFolderIcon(host::DrawContext& dc, int y, int h);

// The direct-to symbol's arrow (the letter "D" followed by an arrow) for one font: the outline's
// seven points, its total width and the text height.
struct DirectToArrow {
    std::array<host::Point, 7> points{};
    int width = 0;
    int height = 0;
};

extern GdiResources gGdi;

// The smaller fonts a text that does not fit its room takes, largest first.
inline constexpr std::array<int, 3> kFittingFonts{2, 9, 10};
// The same for the big digits of the fonts 7 and 1: their narrower forms of the same height (14
// and 15), font 1 between them, then the small fonts.
inline constexpr std::array<int, 6> kDigitFittingFonts{14, 1, 15, 2, 9, 10};

// A text wider than its room in the context's font takes the first of the fonts (by default the
// smaller fonts 2, 9 and 10; those after the context's font when it is one of them) in which it
// fits, or the last of them when none does; a text that fits keeps the font. Returns the width
// in the font left selected and puts in baselineShift how many rows lower the text's top must
// stand to keep the baseline of the font it was measured in. The caller selects its own font again.
int fitTextToRoom(host::DrawContext& dc, std::wstring_view text, int room, int& baselineShift,
                  std::span<const int> fonts = kFittingFonts);
// For font 0 and for font 6.
extern std::array<DirectToArrow, 2> gDirectToArrow;

// The weight of the heavy fonts (1, 6, 7 and 8) for the width of "0" in "Tahoma" -11 at weight
// 900: 900, or 700 when that "0" is wider than 7 pixels.
int heavyFontWeight(int zeroWidth);

// Loads the system palette, makes the fonts, brushes and pens and the direct-to arrows. Leaves
// the context's previous font (font 0) selected.
void createGdiResources(host::DrawContext& dc);
// Shut-down: drops fonts 1 to 13 (not font 0), then the brushes, then the pens.
void deleteGdiResources();
// Computes one arrow from the measured width and height of "D".
DirectToArrow makeDirectToArrow(int width, int height);
