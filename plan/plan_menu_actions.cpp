/*
 * Accessors over the page's state, read and written relaxed, and the loaded flag, read with
 * acquire ordering.
 */
#include "plan/plan_menu_actions.h"

#include "plan/flight_plan_page.h"
#include "plan/plan_store.h"

#include <atomic>

int flightPlanPageState() { return gFlightPlanPageState.load(std::memory_order_relaxed); }
void setFlightPlanPageState(int state) { gFlightPlanPageState.store(state, std::memory_order_relaxed); }

bool flightPlansLoaded() { return gPlansLoaded.load(std::memory_order_acquire) != 0; }
