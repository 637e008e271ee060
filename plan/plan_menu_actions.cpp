#include "plan/plan_menu_actions.h"

int onFlightPlanKnob(int) { return 0; }
int flightPlanKey(int) { return 0; }
int flightPlanPageState() { return 2; }
