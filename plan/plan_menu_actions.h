#pragma once
// The flight-plan page's state accessors and the prompts' YES actions. The Legs state's and the
// load and save lists' operations are in plan/flight_plan_page.h; the identifier entry in
// plan/ident_entry.h; the user waypoint list and the waypoint editor in plan/plan_lists.h and
// plan/waypoint_editor.h; the import page's keys in plan/import_page.h.

#include "plan/plan_lists.h"
#include "plan/waypoint_editor.h"

// The page's state, gFlightPlanPageState (plan/flight_plan_page.h).
int flightPlanPageState();
void setFlightPlanPageState(int state);

// Prompt actions: "DELETE: Are you sure?" YES frees the saved plan under the load list's cursor
// (rows 1 to 25); "CLEAR FLIGHT PLAN?" YES makes the active plan the last flight plan and empties it.
int deletePlan(int = 0);
int clearPlan(int = 0);
// Plans loaded from the unit's storage (true once Plan.dat has been read or found missing).
bool flightPlansLoaded();
