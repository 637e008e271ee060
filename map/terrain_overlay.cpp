#include "map/terrain_overlay.h"

void drawTerrainOverlay(host::DrawContext&, int, int, int, int) {}
void freeTerrainOverlayBuffers() {}
