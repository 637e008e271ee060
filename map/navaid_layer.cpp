#include "map/navaid_layer.h"

void createNavaidSymbols(host::DrawContext&) {}
void drawNavaidLayer(host::DrawContext&, float, float, float, float) {}
void drawFixLayer(host::DrawContext&, float, float, float, float) {}
