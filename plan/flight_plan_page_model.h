#pragma once
// Least form until the flight-plan page and its legs table are built: the page model words the
// plan operations keep consistent, at their start values, and the calls they make into the page.
// The page shows the internal plan; nothing is rebuilt; the external route is gReceivedRoute.
// The words are guarded by gPlanMutex, like the store.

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

// Rebuild the shown chain; the Locked form takes gPlanMutex. Nothing to rebuild yet.
void rebuildActiveLegs();
void rebuildActiveLegsLocked();
// The external route the page shows.
Route* getExternalRoute();
