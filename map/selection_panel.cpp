#include "map/selection_panel.h"

void drawSelectionMarker(host::DrawContext&) {}
void drawSelectionPanel(host::DrawContext&, int) {}
