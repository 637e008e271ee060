/*
 * Draws grid set-up pages from shared pieces: a centred title with a rule under it, centred text,
 * cells framed in white with the item's value inset one pixel, and a cursor frame drawn one pixel
 * inside the cell's own frame.
 */
#include "setup_pages/setup_grid.h"

#include "host/brush.h"
#include "host/font.h"
#include "host/pen.h"
#include "settings/setup_drawing.h"
#include "settings/setup_item.h"

// The height of "0" in the selected font serves as the line height.
int gridLineHeight(host::DrawContext& dc) { return dc.textExtent(L"0").cy; }

int drawGridTitle(host::DrawContext& dc, std::wstring_view title, int centreX, int top, int left, int right)
{
    const host::Size s = dc.textExtent(title);
    dc.drawTextAt(centreX - s.cx / 2, top, title);
    // The rule sits one pixel below the text, and the next line starts two pixels lower. For
    // example, top 10 with text height 16 puts the rule at y 27 and returns 29.
    const int y = top + s.cy + 1;
    dc.selectPen(host::Pen::whitePen());
    drawSetupLine(dc, {left, y}, {right + 1, y});
    return y + 2;
}

void drawCentredText(host::DrawContext& dc, std::wstring_view text, int x0, int x1, int y, int height)
{
    host::Rect r{x0, y, x1, y + height};
    dc.drawTextInRect(text, r, host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoPrefix | host::dt::kNoClip);
}

void drawGridCell(host::DrawContext& dc, SetupItem& item, const host::Rect& cell)
{
    drawFrame(dc, cell, host::Pen::whitePen());
    // The value is drawn one pixel inside so it does not paint over the frame.
    item.drawValue(dc, {cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1});
}

void drawGridCursor(host::DrawContext& dc, const host::Rect& cell, bool editing)
{
    drawFrame(dc, {cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1},
              editing ? host::Pen::whitePen() : host::Pen::solid(1, host::rgb(127, 127, 127)));
}
