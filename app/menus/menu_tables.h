#pragma once
// The menu tree: the soft-key and knob menus each page installs by default (showPageMenu, in
// app/menus/main_menu.h), the static menu tables, and the navigation operations that install them.
// Operations that serve as key handlers take an unused int and return 0. All of them take the
// menu engine's mutex (recursive) while they install.

#include "base/page_id.h"
#include "menus/menu_item.h"
#include "plan/flight_plan_page.h"

#include <atomic>

// The page to return to when the flight-plan page is left (the start-up page at first).
extern std::atomic<PageId> gFlightPlanReturnPage;

// "ARE YOU SURE?": "YES" runs the waiting set-up action, "NO" (also the exit item) goes back to
// the page's keys.
int showConfirmPrompt(int = 0);
bool isConfirmPrompt();
// The upgrade page's "CANCEL" (back to the main page).
int showUpgradePageMenu(int = 0);

// The start-up page's "ACCEPT": the altitudes of State.dat keys 35 to 37 unset, the saved main
// page, its menus.
int acceptPowerUpStatus(int = 0);
// "DELAY LOAD": 5 s more of database-load delay while it is below 30 s, 30 s more from there,
// nothing once it has reached 300 s.
int extendPowerUpDelay(int = 0);
// The delay is the database manager's gDatabaseStartDelay (navdb/database_manager.h).

// Flight-plan page: open with a return page (27 itself is never stored), and its "Exit".
int openFlightPlanPage(PageId returnPage);
int openFlightPlanPageHere(int = 0);
int exitFlightPlanStep(int = 0);
// Nearest pages: open (the start word cleared) and leave.
int openNearestAirports(int = 0);
int openNearestWeatherFreqs(int = 0);
int openNearestNavaids(int = 0);
int openNearestMetars(int = 0);
int leaveNearestPage(int = 0);
// "NEAR" of the map cursor menus: the nearest choice with "CANCEL" as exit item.
int showNearestMenu(int = 0);
// Each clears gNearestState (map/nearest_lists.h), so the page loads its list anew.

// The "NAV MODE" entries: the source becomes GPS1, GPS2, NAV1 or NAV2.
int selectNavSourceGps1Key(int = 0);
int selectNavSourceGps2Key(int = 0);
int selectNavSourceNav1Key(int = 0);
int selectNavSourceNav2Key(int = 0);

// A handler that only runs showPageMenu ("NO", "CANCEL" and exit items). Returns 0.
int showPageMenuKey(int = 0);
// The power-up Status page's FEED BACK key acts from now on (a fault log was written while the
// page shows).
void enableStatusFeedbackKey();

// The page's knob menus of the flight display (BARO, ALT, VRATE, HDG ...) by page, the altitude
// knob menu and the autopilot menu; the map knob menu.
MenuItem* flightDisplayKnobMenu(PageId page);
MenuItem* altitudeKnobMenu();
MenuItem* autopilotMenu();
MenuItem* mapKnobMenu();
// The choice lists of "LAT A/P", "VERT A/P" and "SAP" (shared by the main menus).
// The static menus the engine and the soft-key bar recognise, entered in gMenuServices.
void registerMenuTables();

// ---- Flight-plan page. ----
// The Legs state's soft keys (4) and knob functions, and the save list's keys, which
// refreshFlightPlanKeys edits in place (labels, kinds, handlers) under the menu engine's mutex.
extern MenuItem gFlightPlanMenu[];
extern MenuItem gFlightPlanKnobs[];
extern MenuItem gPlanSaveListMenu[];
inline constexpr int kPlanKnobSelect = 0;
inline constexpr int kPlanKnobDelete = 1;
inline constexpr int kPlanKnobSelectPlan = 2;
inline constexpr int kPlanKnobReverse = 3;
inline constexpr int kPlanKnobSave = 4;
inline constexpr int kPlanKnobUserWaypoints = 5;
inline constexpr int kPlanKnobClear = 6;
inline constexpr int kPlanKnobDetails = 7;
inline constexpr int kPlanKnobPfd = 8;
inline constexpr int kPlanKnobView = 9;
inline constexpr int kPlanKnobCopy = 10;
inline constexpr int kPlanKnobImport = 11;
inline constexpr int kFlightPlanKnobCount = 12;
inline constexpr int kPlanSaveListActionIndex = 2;
// Flight-plan keys: the flight-plan menu and knob menu, selection mode, exit item "Exit", mode 4.
int showFlightPlanEditMenu(int = 0);
int openFlightPlanFromMap(int = 0);
int openFlightPlanFromMapKey(int = 0);
int openFlightPlanListPage(int = 0);
int openFlightPlanPageFromNearest(int = 0);
// The database wait of the flight-plan page (state 0 or 1): the page remembered, an empty key
// menu with the "Exit" item.
int openFlightPlanWait(int state);
// The entry menus that the flight-plan page's key refresh edits in place.
MenuItem* identEntryKeyMenu();
MenuItem* identEntryKnobMenu();
MenuItem* coordinateEntryKeyMenu();
MenuItem* coordinateEntryKnobMenu();
// The flight-plan page was opened from a nearest page (1) or by the FLIGHT PLAN key (0): the
// flight-plan page's view choice.
inline std::atomic<int>& gFlightPlanFromNearest = gPlanViewChoice;
int showSaveChangesPrompt(int = 0);
bool isSaveChangesPrompt();
int leaveSaveChangesPrompt(int = 0);
int showPlanLoadListMenu(int = 0);
int showPlanSaveListMenu(int = 0);
int showDeletePlanPrompt(int = 0);
bool isDeletePlanPrompt();
int showWaypointIdentEntryMenu(int = 0);
int showCoordinateEntryMenu(int = 0);
int showPlanNameEntryMenu(int = 0);
int showIdentListMenu(int = 0);
int showUserWaypointListMenu(int = 0);
int showImportFileMenu(int = 0);
int showInsertFromNearestMenu(int = 0);
int openNearestAirportsForPlan(int = 0);
int openNearestNavaidsForPlan(int = 0);
int returnToFlightPlanFromNearest(int = 0);
int showClearPlanPrompt(int = 0);
int showCopyPlanPrompt(int = 0);
int showDeleteWaypointPrompt(int = 0);
bool isClearPlanPrompt();
bool isCopyPlanPrompt();
bool isDeleteWaypointPrompt();
int cancelCopyPlan(int = 0);
int confirmCopyPlan(int = 0);

// ---- Map object details, alarms. ----
// Page 16: "FREQ", "TAF" with the knob menu "SCROLL" (8); exit item "Exit" (openFlightPlanFromMap).
int showObjectDetailsMenu(int = 0);
// "FREQ": the page history pushed, the frequency menu ("SEND LISTS", "SET COM", "SET NAV"),
// exit item back through the page history (16 when it is empty), mode 4.
int showFrequencyMenu(int = 0);
// "INHIBIT" of the alarm menu and "NO INHIBIT" of the inhibit menu.
int showInhibitMenu(int = 0);
int leaveInhibitMenu(int = 0);
MenuItem* alarmMenu();
MenuItem* alarmInhibitMenu();
// The menus of the object-details page by the selected object's kind: kinds 2 and 3 get the
// empty menu.
MenuItem* objectDetailsPageMenu(int objectKind);
// Enters the alarm, object-details and frequency menus in gMenuServices (registerMenuTables
// calls it).
void registerMoreMenuTables();
// Fills the radio keys "SL30-1", "SL30-2", "SL40" of the radios usable for tuning
// (isRadioUsableForTuning, map/frequency_lists.h) whose handler (handlers[radio]) is not null, and
// the end entry, into list (room for 4 items); returns the keys.
int fillRadioList(MenuItem* list, const MenuHandler* handlers);

// ---- BARO edit (mode 4). ----
// The BARO edit keys (blank, blank, blank, "CANCEL") pinned, with the knob menu "BARO" (8); on
// the HSI pages (38, 47) only the soft keys are replaced and the knob menu stays.
void showBaroEditMenu(PageId page);
bool isBaroEditMenu();
