#include "plan/plan_menu_actions.h"

#include "plan/flight_plan_page.h"
#include "plan/plan_store.h"

#include <atomic>


int onFlightPlanKnob(int) { return 0; }
int flightPlanPageState() { return gFlightPlanPageState.load(std::memory_order_relaxed); }
void setFlightPlanPageState(int state) { gFlightPlanPageState.store(state, std::memory_order_relaxed); }

int onPlanListKnob(int) { return 0; }
int planListKey(int) { return 0; }
int importFileKey(int) { return 0; }
int onImportFileKnob(int) { return 0; }
bool flightPlansLoaded() { return gPlansLoaded.load(std::memory_order_acquire) != 0; }
