/*
 * Builds the shared drawing table gGdi and the two direct-to arrows, and draws the file-list
 * icons. createGdiResources measures text in the caller's context to choose the heavy font weight
 * and to size the arrows, and it ends with font 0 selected in that context. deleteGdiResources
 * clears every slot except font 0. fitTextToRoom switches fonts by table index, so it reads the
 * slots that createGdiResources filled.
 */
#include "base/gdi_resources.h"

#include "base/raster/palette_table.h"

GdiResources gGdi;
std::array<DirectToArrow, 2> gDirectToArrow{};

namespace {

constexpr unsigned kMeasureFlags = host::dt::kCalcRect | host::dt::kSingleLine | host::dt::kNoPrefix;

host::Size measure(host::DrawContext& dc, const wchar_t* text)
{
    host::Rect r{0, 0, 0, 0};
    dc.drawTextInRect(text, r, kMeasureFlags);
    return {r.width(), r.height()};
}

host::FontRef font(const wchar_t* face, int height, int width, int weight)
{
    host::FontSpec spec;
    spec.face = face;
    spec.height = height;
    spec.width = width;
    spec.weight = weight;
    return host::createFont(spec);
}

// Slots 2 to 4 are the stock hollow, black and white brushes, and slots 16 and 19 stay null.
void createBrushes()
{
    using host::rgb;
    auto solid = [](host::Colour c) { return host::Brush::solid(c); };
    auto& b = gGdi.brushes;
    b[0] = solid(rgb(127, 127, 0));
    b[1] = solid(rgb(0, 0, 128));
    b[2] = host::Brush::hollowBrush();
    b[3] = host::Brush::blackBrush();
    b[4] = host::Brush::whiteBrush();
    b[5] = solid(rgb(234, 19, 131));
    b[6] = solid(rgb(255, 0, 0));
    b[7] = solid(rgb(0, 255, 0));
    b[8] = solid(rgb(255, 255, 0));
    b[9] = solid(rgb(224, 128, 64));
    b[10] = solid(rgb(255, 0, 255));
    b[11] = solid(rgb(0, 255, 255));
    b[12] = solid(rgb(0, 0, 255));
    b[13] = solid(rgb(127, 127, 127));
    b[14] = solid(rgb(0, 128, 0));
    b[15] = solid(rgb(128, 128, 128));
    b[16] = nullptr;
    b[17] = solid(rgb(0, 51, 102));
    b[18] = solid(rgb(102, 102, 51));
    b[19] = nullptr;
    b[20] = solid(rgb(51, 51, 255));
    b[21] = solid(rgb(0, 0, 102));
}

void createPens()
{
    struct Entry {
        int width;
        std::uint8_t r, g, b;
    };
    // Pens 3 to 51 except the dashed 39: width and colour.
    static constexpr Entry kSolid[52] = {
        {}, {}, {},
        {2, 255, 255, 255}, {3, 255, 255, 255}, {4, 255, 255, 255}, {1, 234, 0, 122}, {6, 255, 255, 255},
        {2, 255, 0, 0}, {1, 0, 255, 0}, {3, 0, 255, 0}, {3, 255, 0, 0}, {1, 255, 0, 0},
        {3, 0, 0, 255}, {1, 255, 255, 0}, {3, 255, 255, 0}, {2, 255, 255, 0}, {1, 224, 128, 64},
        {1, 0, 0, 255}, {1, 255, 0, 255}, {2, 0, 0, 255}, {1, 127, 127, 127}, {3, 0, 0, 0},
        {3, 234, 0, 122}, {3, 127, 127, 127}, {9, 0, 0, 255}, {9, 255, 0, 255}, {2, 0, 128, 0},
        {2, 128, 0, 0}, {1, 126, 63, 20}, {4, 0, 255, 255}, {4, 0, 255, 0}, {2, 255, 0, 255},
        {1, 0, 255, 255}, {3, 0, 255, 255}, {3, 255, 0, 255}, {4, 0, 0, 0}, {5, 0, 0, 0},
        {1, 51, 51, 51}, {}, {1, 204, 204, 204}, {2, 0, 128, 0}, {2, 0, 255, 0},
        {1, 0, 51, 102}, {3, 102, 102, 51}, {1, 102, 102, 102}, {3, 51, 51, 0}, {1, 51, 51, 51},
        {3, 0, 102, 153}, {3, 102, 0, 153}, {1, 51, 51, 255}, {1, 153, 153, 153},
    };
    auto& p = gGdi.pens;
    p[0] = host::Pen::nullPen();
    p[1] = host::Pen::whitePen();
    p[2] = host::Pen::blackPen();
    // Pens 0 to 2 are stock pens and pen 39 is dashed. The empty rows of kSolid keep its index
    // equal to the pen number.
    for (int i = 3; i < 52; ++i) {
        if (i == 39) continue;
        const Entry& e = kSolid[i];
        p[i] = host::Pen::solid(e.width, host::rgb(e.r, e.g, e.b));
    }
    p[39] = host::Pen::make(host::PenStyle::Dashed, 1, host::rgb(128, 128, 128));
}

}  // namespace

// Example: a "0" 8 pixels wide gives 700, and a width of 7 or less keeps 900.
int heavyFontWeight(int zeroWidth) { return zeroWidth > 7 ? 700 : 900; }

// Draws a horizontal arrow centred on row h/2. Example: w 8 and h 20 give a shaft on rows 9 to 11
// from x -2 to 8, a head from row 6 to 14, the tip at (13, 10) and a width of 15. When h is below
// 20, h/20 is 0 and the shaft has no thickness.
DirectToArrow makeDirectToArrow(int w, int h)
{
    const int hm = h / 2;
    const int ht = h / 20;
    const int hf = 4 * h / 20;
    DirectToArrow a;
    a.points = {{{-2, hm - ht}, {w, hm - ht}, {w, hm - hf}, {w + w / 2 + 1, hm}, {w, hm + hf}, {w, hm + ht}, {-2, hm + ht}}};
    a.width = w + w / 2 + 3;
    a.height = h;
    return a;
}

void createGdiResources(host::DrawContext& dc)
{
    loadSystemPalette();

    // The heavy weight: "Tahoma" -11 at 900 must draw "0" at most 7 pixels wide.
    auto& f = gGdi.fonts;
    f[8] = font(L"Tahoma", -11, 0, 900);
    // The font this replaces is the context's own, and it is kept as font 0. A context without a
    // font gets the stock font.
    host::FontRef previous = dc.selectFont(f[8]);
    const int heavy = heavyFontWeight(measure(dc, L"0").cx);
    const bool remake8 = heavy != 900;
    // Font 8 is made first only so that "0" can be measured. When 900 is rejected, font 8 is made
    // again at 700 below.
    if (remake8) f[8] = nullptr;
    f[1] = font(L"", -30, 12, heavy);
    f[7] = font(L"", -42, 16, heavy);
    f[14] = font(L"", -42, 14, heavy);
    f[15] = font(L"", -30, 11, heavy);
    f[6] = font(L"Tahoma", -16, 0, heavy);
    if (remake8) f[8] = font(L"Tahoma", -11, 0, 700);
    f[9] = font(L"Tahoma", -10, 0, 100);
    f[10] = font(L"Tahoma", -9, 0, 100);
    f[11] = nullptr;
    f[12] = nullptr;
    f[2] = font(L"", -11, 0, 100);
    f[3] = font(L"", 0, 0, 400);
    f[4] = font(L"", -20, 0, 700);
    f[5] = font(L"Times", -11, 0, 100);
    f[13] = font(L"Times", -20, 0, 700);
    f[0] = previous ? previous : host::stockFont();
    gGdi.fontCount = 16;

    createBrushes();
    gGdi.brushCount = 22;
    createPens();
    gGdi.penCount = 52;

    // Slot 0 is sized from "D" in font 0 and slot 1 from "D" in font 6. Font 0 is selected again
    // afterwards.
    const host::FontRef arrowFonts[2] = {f[0], f[6]};
    for (int i = 0; i < 2; ++i) {
        dc.selectFont(arrowFonts[i]);
        const host::Size d = measure(dc, L"D");
        gDirectToArrow[i] = makeDirectToArrow(d.cx, d.cy);
    }
    dc.selectFont(f[0]);
}

// The loop starts at 1, so font 0, which this module did not create, is kept. Fonts 1 to 15 are
// cleared.
void deleteGdiResources()
{
    for (std::size_t i = 1; i < gGdi.fonts.size(); ++i) gGdi.fonts[i] = nullptr;
    for (auto& b : gGdi.brushes) b = nullptr;
    for (auto& p : gGdi.pens) p = nullptr;
}

// Pen 1 draws the outline. Brush 4 fills the triangle when filled is set, and brush 3 fills it
// otherwise. The guard restores the context's pen and brush on return.
void drawListTriangle(host::DrawContext& dc, host::Point apex, host::Point baseLeft, host::Point baseRight, bool filled)
{
    SelectedPenBrush s(dc, gGdi.pens[1], gGdi.brushes[filled ? 4 : 3]);
    const std::array<host::Point, 3> points{apex, baseLeft, baseRight};
    dc.drawPolygon(points);
}

// The last point repeats the first, so the outline is closed. It is drawn with the current pen: a
// bent bar that ends in a left-pointing head with its tip at (40, y + 7).
void drawUpOneLevelIcon(host::DrawContext& dc, int y, int h)
{
    const std::array<host::Point, 10> points{{{43, y + 2},
                                               {43, y + 5},
                                               {h + 36, y + 5},
                                               {h + 36, y + h - 4},
                                               {h + 31, y + h - 4},
                                               {h + 31, y + 10},
                                               {43, y + 10},
                                               {43, y + 13},
                                               {40, y + 7},
                                               {43, y + 2}}};
    dc.drawPolyline(points);
}

// Draws a tab from x 40 to 45 above a body that reaches x h + 36. The outline is closed the same
// way as the arrow.
void drawFolderIcon(host::DrawContext& dc, int y, int h)
{
    const std::array<host::Point, 7> points{{{40, y + 2},
                                              {45, y + 2},
                                              {45, y + 5},
                                              {h + 36, y + 5},
                                              {h + 36, y + h - 2},
                                              {40, y + h - 2},
                                              {40, y + 2}}};
    dc.drawPolyline(points);
}

// The ascent is read before any font switch, so baselineShift compares each candidate font with
// the original one.
int fitTextToRoom(host::DrawContext& dc, std::wstring_view text, int room, int& baselineShift,
                  std::span<const int> fonts)
{
    baselineShift = 0;
    int width = dc.textExtent(text).cx;
    const host::FontRef own = dc.font();
    if (width <= room || !own) return width;
    std::size_t next = 0;
    // next is the position after the last entry equal to the context's font, or 0 when that font
    // is not in the list. Example: with font 1 selected and kDigitFittingFonts, the fonts tried
    // are 15, 2, 9 and 10.
    for (std::size_t i = 0; i < fonts.size(); ++i)
        if (gGdi.fonts[fonts[i]] == own) next = i + 1;
    const int ascent = dc.textMetrics().ascent;
    for (std::size_t i = next; i < fonts.size(); ++i) {
        const host::FontRef& smaller = gGdi.fonts[fonts[i]];
        // A null slot stops the search and leaves the previous candidate selected.
        if (!smaller) break;
        dc.selectFont(smaller);
        width = dc.textExtent(text).cx;
        // Example: an original ascent of 11 and a candidate ascent of 8 give a shift of 3. If no
        // candidate fits, the last one tried stays selected and its width, still too wide, is
        // returned.
        baselineShift = ascent - dc.textMetrics().ascent;
        if (width <= room) break;
    }
    return width;
}
