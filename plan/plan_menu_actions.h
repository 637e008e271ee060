#pragma once
// The flight-plan page's keys and knob functions not built yet (each does nothing; knob functions
// return 0), the page state's accessors and the prompts' YES actions. The Legs state's and the
// load and save lists' operations are in plan/flight_plan_page.h.

// "Import" (the import page is not built yet).
int onFlightPlanKnob(int code);
// The page's state, gFlightPlanPageState (plan/flight_plan_page.h).
int flightPlanPageState();
void setFlightPlanPageState(int state);

// Plan lists, entry keyboards, user waypoints (the import page's keys: plan/import_page.h).
int onPlanListKnob(int code);
int planListKey(int = 0);
int identEntryKey(int index);
int onIdentEntryKnob(int code);
int coordinateEntryKey(int index);
int onCoordinateEntryKnob(int code);
int planNameEntryKey(int index);
int onPlanNameEntryKnob(int code);
int userWaypointKey(int = 0);
int onUserWaypointKnob(int code);
// Prompt actions: "DELETE: Are you sure?" YES frees the saved plan under the load list's cursor
// (rows 1 to 25); "CLEAR FLIGHT PLAN?" YES makes the active plan the last flight plan and empties it.
int deletePlan(int = 0);
int clearPlan(int = 0);
// The delete prompt's YES on the user waypoint list (not built yet: nothing happens).
int confirmDeleteUserWaypoint(int = 0);
int saveEditedUserWaypoint(int mode);
// The user-waypoint list with a state to return to (3 from the flight-plan menu).
int returnToUserWaypointList(int state);
// Plans loaded from the unit's storage (true once Plan.dat has been read or found missing).
bool flightPlansLoaded();
