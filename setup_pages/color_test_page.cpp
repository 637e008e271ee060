/*
 * Draws four colour ramps (red, green, blue and gray), putting a square for each of the 256 levels
 * whose colour has an exact entry in the palette according to findPaletteIndex. Squares run left
 * to right and wrap onto new rows at the page's right edge. colorTestSquares counts the squares
 * for one ramp with the same test, so its result matches what draw puts on screen for that ramp.
 */
#include "setup_pages/color_test_page.h"

#include "base/raster/palette_table.h"
#include "host/brush.h"
#include "settings/setup_drawing.h"

#include <cstdint>

namespace {

// The ramp's colour at a level, as 0x00BBGGRR for the palette and as a colour for the brush.
std::uint32_t colorTestPaletteColour(int ramp, int level)
{
    // The level goes into the byte of the chosen channel: ramp 1 at level 200 gives 0x00C800, and
    // ramp 3 puts it in all three bytes.
    const std::uint32_t v = static_cast<std::uint32_t>(level);
    switch (ramp) {
    case 0: return v;
    case 1: return v << 8;
    case 2: return v << 16;
    default: return v | v << 8 | v << 16;
    }
}

host::Colour colorTestColour(std::uint32_t bgr)
{
    // The low byte is red, matching the 0x00BBGGRR layout.
    return host::rgb(static_cast<std::uint8_t>(bgr), static_cast<std::uint8_t>(bgr >> 8), static_cast<std::uint8_t>(bgr >> 16));
}

}  // namespace

int colorTestSquares(int ramp)
{
    int n = 0;
    std::uint8_t index = 0;
    for (int level = 0; level < 256; ++level)
        if (findPaletteIndex(colorTestPaletteColour(ramp, level), &index)) ++n;
    return n;
}

void ColorTestPage::draw(host::DrawContext& dc)
{
    SetupDrawingState saved(dc);
    const host::Rect r = rect();
    const int d = (r.left + r.right) / 2 - 5;
    const wchar_t* const title = L"Color Test";
    const host::Size s = dc.textExtent(title);
    dc.drawTextAt(d - s.cx / 2, r.top, title);
    int y = r.top + s.cy + 1;
    dc.selectPen(host::Pen::whitePen());
    drawSetupLine(dc, {r.left, y}, {r.right + 1, y});
    y += 1;

    const int h = s.cy;
    static const wchar_t* const kRampNames[4] = {L"Red", L"Green", L"Blue", L"Gray"};
    for (int ramp = 0; ramp < 4; ++ramp) {
        host::Rect nameRow{r.left, y, r.right, y + h};
        dc.drawTextInRect(kRampNames[ramp], nameRow, host::dt::kSingleLine | host::dt::kVCenter | host::dt::kNoPrefix);
        y += h + 1;
        int x = r.left;
        std::uint8_t index = 0;
        for (int level = 0; level < 256; ++level) {
            const std::uint32_t bgr = colorTestPaletteColour(ramp, level);
            // Levels with no exact palette entry are skipped and leave no gap in the row.
            if (!findPaletteIndex(bgr, &index)) continue;
            // With h = 12, r.left = 0 and r.right = 99, squares start at 0, 12 and so on up to 84;
            // the next one, at 96, would end at 108, which is past 100, so it wraps to a new row.
            if (x + h > r.right + 1) {
                x = r.left;
                y += h + 1;
            }
            dc.fillWithBrush({x, y, x + h, y + h}, host::Brush::solid(colorTestColour(bgr)));
            x += h;
        }
        // The next ramp's name starts one row below the last row of squares.
        y += h + 1;
    }
}
