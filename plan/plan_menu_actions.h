#pragma once
// The flight-plan page's keys and knob functions that its menus hold. The flight-plan page is not
// built yet: each action does nothing and each knob function returns 0; the page state is a plain
// word the navigation operations set and read (2, the plan list, at start).
// The user waypoint list and the waypoint editor: plan/plan_lists.h, plan/waypoint_editor.h.

#include "plan/plan_lists.h"
#include "plan/waypoint_editor.h"

int onFlightPlanKnob(int code);
int flightPlanKey(int = 0);
// The plan page's state (2 the plan list).
int flightPlanPageState();
void setFlightPlanPageState(int state);

// Plan lists, import.
int onPlanListKnob(int code);
int planListKey(int = 0);
int importFileKey(int = 0);
int onImportFileKnob(int code);
// Prompt actions.
int deletePlan(int = 0);
int clearPlan(int = 0);
// Plans loaded from the unit's storage (true once Plan.dat has been read or found missing).
bool flightPlansLoaded();
