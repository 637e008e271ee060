#pragma once
// The flight-plan page's keys and knob functions not built yet (each does nothing; knob functions
// return 0), the page state's accessors and the prompts' YES actions. The Legs state's and the
// load and save lists' operations are in plan/flight_plan_page.h.
// The user waypoint list and the waypoint editor: plan/plan_lists.h, plan/waypoint_editor.h.

#include "plan/plan_lists.h"
#include "plan/waypoint_editor.h"

// "Import" (the import page is not built yet).
int onFlightPlanKnob(int code);
// The page's state, gFlightPlanPageState (plan/flight_plan_page.h).
int flightPlanPageState();
void setFlightPlanPageState(int state);

// Plan lists, import.
int onPlanListKnob(int code);
int planListKey(int = 0);
int importFileKey(int = 0);
int onImportFileKnob(int code);
// Prompt actions: "DELETE: Are you sure?" YES frees the saved plan under the load list's cursor
// (rows 1 to 25); "CLEAR FLIGHT PLAN?" YES makes the active plan the last flight plan and empties it.
int deletePlan(int = 0);
int clearPlan(int = 0);
// Plans loaded from the unit's storage (true once Plan.dat has been read or found missing).
bool flightPlansLoaded();
