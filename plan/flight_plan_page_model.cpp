// The flight-plan page's model words.
#include "plan/flight_plan_page.h"

#include "plan/route.h"

std::atomic<int> gFlightPlanPageState{0};
// Starts on the internal plan.
int gPlanShowsInternal = 1;
PlanWaypoint* gShownPlanHead = nullptr;
PlanWaypoint* gShownPlanTail = nullptr;
PlanWaypoint* gShownActiveNode = nullptr;
std::atomic<int> gPlanViewChoice{0};
PlanWaypoint* gLegsCursor = nullptr;
PlanWaypoint* gLegsFirstRow = nullptr;
PlanWaypoint* gLegsRowEnd = nullptr;
// Starts at 1 with a null cursor and index -1: an empty chain shows only the empty row after the
// last node.
int gLegsRowCount = 1;
int gLegsFirstRowIndex = -1;
std::atomic<int> gPlanPfdShown{0};
int gListCursor = 0;
int gListFirstRow = 0;
// Zero-filled, so the name editor's text starts empty and terminated.
char gPlanNameEntry[17] = {};
PlanWaypoint gIdentMatch;
int gIdentMatchIsUser = 0;
