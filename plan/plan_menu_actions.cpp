#include "plan/plan_menu_actions.h"

#include "plan/flight_plan_page.h"
#include "plan/plan_store.h"

#include <atomic>


int onFlightPlanKnob(int) { return 0; }
int flightPlanPageState() { return gFlightPlanPageState.load(std::memory_order_relaxed); }
void setFlightPlanPageState(int state) { gFlightPlanPageState.store(state, std::memory_order_relaxed); }

int onPlanListKnob(int) { return 0; }
int planListKey(int) { return 0; }
int identEntryKey(int) { return 0; }
int onIdentEntryKnob(int) { return 0; }
int coordinateEntryKey(int) { return 0; }
int onCoordinateEntryKnob(int) { return 0; }
int planNameEntryKey(int) { return 0; }
int onPlanNameEntryKnob(int) { return 0; }
int userWaypointKey(int) { return 0; }
int onUserWaypointKnob(int) { return 0; }
int confirmDeleteUserWaypoint(int) { return 0; }
int saveEditedUserWaypoint(int) { return 0; }
int returnToUserWaypointList(int) { return 0; }
bool flightPlansLoaded() { return gPlansLoaded.load(std::memory_order_acquire) != 0; }
