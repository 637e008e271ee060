#pragma once
// The flight-plan page's model words that the plan operations keep consistent, and the calls they
// make into the page (plan/flight_plan_page.cpp). The words are guarded by gPlanMutex, like the
// store.

#include <atomic>

class PlanWaypoint;
class Route;

// 1: the page shows the internal flight plan (or direct-to); 0: the external route.
extern int gPlanShowsInternal;
// The chain the page shows and its active node (the active plan's own nodes while it shows it).
extern PlanWaypoint* gShownPlanHead;
extern PlanWaypoint* gShownPlanTail;
extern PlanWaypoint* gShownActiveNode;
// What the page shows: 0 follows the navigation source, 1 the internal plan, 2 the external route.
// The FLIGHT PLAN key sets 0, the nearest pages 1.
extern std::atomic<int> gPlanViewChoice;

// Rebuild the shown chain and its legs window; the Locked form takes gPlanMutex.
void rebuildActiveLegs();
void rebuildActiveLegsLocked();
// The external route the page shows: the selected GPS's route, else the first side with a
// positioned waypoint, else gReceivedRoute.
Route* getExternalRoute();
