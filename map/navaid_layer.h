#pragma once
// The navaid and fix layers of the moving map. Not built yet: no symbols are made, no list is
// kept and nothing is drawn.

namespace host { class DrawContext; }

// Start-up: the nine navaid symbols of gMapView (none yet).
void createNavaidSymbols(host::DrawContext& dc);
// Each draws its list of the view box (the caller holds the list's mutex).
void drawNavaidLayer(host::DrawContext& dc, float north, float west, float south, float east);
void drawFixLayer(host::DrawContext& dc, float north, float west, float south, float east);
