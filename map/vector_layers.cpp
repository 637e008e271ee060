#include "map/vector_layers.h"

void drawWaterLayer(host::DrawContext&) {}
void drawStateOutlineLayer(host::DrawContext&) {}
void drawRoadLayer(host::DrawContext&) {}
void drawRailroadLayer(host::DrawContext&) {}
void drawPlaceLayer(host::DrawContext&) {}
