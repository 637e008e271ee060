#include "plan/flight_plan.h"

std::atomic<int> gInternalPlanActive{0};

void drawFlightPlanPages(host::DrawContext&, int, int, int, int) {}
