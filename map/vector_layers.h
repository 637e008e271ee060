#pragma once
// The vector feature layers of the moving map (lakes and streams, state outlines, roads, railroads, populated places). Not built yet: nothing is queried or drawn.


namespace host { class DrawContext; }

void drawWaterLayer(host::DrawContext& dc);
void drawStateOutlineLayer(host::DrawContext& dc);
void drawRoadLayer(host::DrawContext& dc);
void drawRailroadLayer(host::DrawContext& dc);
void drawPlaceLayer(host::DrawContext& dc);
