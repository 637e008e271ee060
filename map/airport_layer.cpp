#include "map/airport_layer.h"

void queryMapAirports(float, float, float, float, NavRecord**&, int&) {}
void drawAirportLayer(host::DrawContext&, float) {}
