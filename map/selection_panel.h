#pragma once
// What the map cursor draws: the marker at the selected object (a line from the map centre, a
// cross and, for an airport or a TFR vertex, a label box), the information panel at the lower
// left of the map window, and the SELECT OBJECT AT CURSOR page. All on the UI thread.

namespace host { class DrawContext; }

void drawSelectionMarker(host::DrawContext& dc);
// The panel above lowerLimit (the window bottom, or the soft-key bar's top while it is shown).
void drawSelectionPanel(host::DrawContext& dc, int lowerLimit);
// The page's bottom is not used (it shows at most ten rows).
void drawSelectObjectPage(host::DrawContext& dc, int left, int top, int right, int bottom);
