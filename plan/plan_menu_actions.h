#pragma once
// The flight-plan page's keys and knob functions that its menus hold. The flight-plan page is not
// built yet: each action does nothing and each knob function returns 0; the page state is a plain
// word the navigation operations set and read (2, the plan list, at start).

int onFlightPlanKnob(int code);
int flightPlanKey(int = 0);
// The plan page's state (2 the plan list).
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
// Prompt actions.
int deletePlan(int = 0);
int clearPlan(int = 0);
// The delete prompt's YES on the user waypoint list (not built yet: nothing happens).
int confirmDeleteUserWaypoint(int = 0);
int saveEditedUserWaypoint(int mode);
// The user-waypoint list with a state to return to (3 from the flight-plan menu).
int returnToUserWaypointList(int state);
// Plans loaded from the unit's storage (true once Plan.dat has been read or found missing).
bool flightPlansLoaded();
