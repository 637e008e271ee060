#pragma once
// The flight plan and user waypoint files as the database manager uses them. Not built yet:
// nothing is loaded or held; every call is safe on the nav worker's thread.

void initFlightPlanFiles();
// Called by the nav worker once nav.db and the user airports are in.
void loadUserWaypoints();
void loadFlightPlans();
void closeFlightPlanFiles();
