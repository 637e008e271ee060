#include "map/airspace_layer.h"

void drawAirspaceLayer(host::DrawContext&, float, float, float, float) {}
