#pragma once
// The list states of the flight-plan page: the USER WAYPOINTS list (state 11) with its keys and
// the "Import" knob function; the drawing of the entry, editor and list states (identifier entry,
// match list, waypoint editor, user waypoint list, flight-plan lists, name editor) is in
// plan/plan_entry_pages.cpp.
//
// Threads: the keys run on the key panel's thread, the drawing on the UI thread; the user
// waypoint list is read and changed under the table mutex, the rest under gPlanMutex.

// "User WP" of the legs page and the exits of states 12, 13 and 15: the table sorted, state 11,
// the list keys. The argument is not used.
int returnToUserWaypointList(int = 0);
// "NEW": an empty identifier entry for a new user waypoint (state 12).
int newUserWaypoint(int = 0);
// "YES" of the delete prompt: the entry under the cursor is removed, WP.dat written and the other
// displays told.
int confirmDeleteUserWaypoint(int = 0);
// "Direct": a direct-to to the entry under the cursor, then back to the legs.
int directToUserWaypoint(int = 0);
// "CURSOR": 2 one entry down, 1 one up (the first row follows, 6 rows shown).
int stepUserWaypointCursor(int code);
// "Import" of the legs page: the import page (state 19) from the root of the USB drive.
int openImportPage(int = 0);
int importKnob(int code);

// The drawing of the states (drawIdentEntry, drawIdentMatchList, drawWaypointEditor,
// drawUserWaypointList, drawPlanLists, drawPlanNameEditor) is declared with the page:
// plan/flight_plan_page.h.
