#pragma once
// Drawing shared by the set-up pages that lay their cells out as a grid (engine performance, fuel
// scale tables): a centred title with a rule under it, centred headings, framed cells and the
// cursor frame.

#include "host/draw_context.h"
#include "host/geometry.h"

#include <string_view>

class SetupItem;

// The title centred on x = centreX at top, a rule across left..right under it; returns the y of
// the first line under the rule.
int drawGridTitle(host::DrawContext& dc, std::wstring_view title, int centreX, int top, int left, int right);
// One line of text centred between x0 and x1 (single line, no prefix).
void drawCentredText(host::DrawContext& dc, std::wstring_view text, int x0, int x1, int y, int height);
// A white frame, then the item's value inside it.
void drawGridCell(host::DrawContext& dc, SetupItem& item, const host::Rect& cell);
// The frame of the current cell, just inside its own: white while editing, grey otherwise.
void drawGridCursor(host::DrawContext& dc, const host::Rect& cell, bool editing);
// The height of one line of the selected font.
int gridLineHeight(host::DrawContext& dc);
