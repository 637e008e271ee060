#pragma once
// The airspace layer of the moving map. Not built yet: nothing is drawn.


namespace host { class DrawContext; }

// Draws the airspace of the box (the caller holds the airspace list mutex).
void drawAirspaceLayer(host::DrawContext& dc, float north, float west, float south, float east);
