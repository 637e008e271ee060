#pragma once
// The map cursor's selection marker and information panel. Not built yet: both draw nothing.

namespace host { class DrawContext; }

void drawSelectionMarker(host::DrawContext& dc);
// The panel above lowerLimit (the window bottom, or the soft-key bar's top while it is shown).
void drawSelectionPanel(host::DrawContext& dc, int lowerLimit);
