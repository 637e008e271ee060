#include "map/flight_plan_layer.h"

void drawFlightPlanWaypoints(host::DrawContext&, float) {}
void drawRouteLegs(host::DrawContext&, float) {}
