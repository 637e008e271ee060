#include "plan/flight_plan_files.h"

#include "app/test_hooks.h"

void initFlightPlanFiles() { traceCall("initFlightPlanFiles"); }
void loadUserWaypoints() { traceCall("loadUserWaypoints"); }
void loadFlightPlans() { traceCall("loadFlightPlans"); }
void closeFlightPlanFiles() { traceCall("closeFlightPlanFiles"); }
