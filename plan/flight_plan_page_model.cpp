// Least form until the flight-plan page and its legs table are built.
#include "plan/flight_plan_page_model.h"

#include "plan/route.h"

int gPlanShowsInternal = 1;
PlanWaypoint* gShownPlanHead = nullptr;
PlanWaypoint* gShownPlanTail = nullptr;
PlanWaypoint* gShownActiveNode = nullptr;
std::atomic<int> gPlanViewChoice{0};

void rebuildActiveLegs() {}
void rebuildActiveLegsLocked() {}
Route* getExternalRoute() { return &gReceivedRoute; }
