#include "plan/flight_plan.h"

std::atomic<int> gInternalPlanActive{0};

void navigateActiveLeg() {}
void drawFlightPlanPages(host::DrawContext&, int, int, int, int) {}
GpsWaypoint gPlanActiveWaypoint;
