#pragma once
// The terrain colouring overlay. Not built yet: nothing is drawn or kept.

namespace host { class DrawContext; }

// Terrain colouring; with zero placement it only keeps the terrain data for the alarms current.
void drawTerrainOverlay(host::DrawContext& dc, int x, int y, int width, int height);
// Shut-down: frees the overlay's pictures and buffers (none yet).
void freeTerrainOverlayBuffers();
