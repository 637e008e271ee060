#include "map/navaid_layer.h"

void createNavaidSymbols(host::DrawContext&) {}
void drawNavaidLayer(host::DrawContext&, float) {}
void drawFixLayer(host::DrawContext&, float) {}
