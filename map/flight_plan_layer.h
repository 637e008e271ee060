#pragma once
// The flight plan on the moving map. Not built yet: nothing is drawn.


namespace host { class DrawContext; }

void drawFlightPlanWaypoints(host::DrawContext& dc, float rotation);
void drawRouteLegs(host::DrawContext& dc, float rotation);
