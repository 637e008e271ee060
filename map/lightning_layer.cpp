#include "map/lightning_layer.h"

void drawLightningLayer(host::DrawContext&) {}
