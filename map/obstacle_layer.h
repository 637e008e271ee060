#pragma once
// Obstacles on the moving map. Not built yet: nothing is drawn.


namespace host { class DrawContext; }

void drawObstacleLayer(host::DrawContext& dc, float north, float west, float south, float east);
