#pragma once
// The menu tree: the soft-key and knob menus each page installs by default (showPageMenu, in
// app/main_menu.h), the static menu tables, and the navigation operations that install them.
// Operations that serve as key handlers take an unused int and return 0. All of them take the
// menu engine's mutex (recursive) while they install.

#include "app/menu_item.h"
#include "app/page_id.h"

#include <atomic>

// The page to return to when the flight-plan page is left (the start-up page at first).
extern std::atomic<PageId> gFlightPlanReturnPage;

// Set-up pages: page 8 with "SAVE", "CANCEL" and the SELECT knobs; page 9 with "SAVE",
// "CANCEL", "MAIN" and the set-up knob menu (SELECT, SELECT, CHANGE, CHANGE). Both pinned,
// mode 4, nothing engaged.
int openSettingsMenu(int = 0);
int openSetupPage(int = 0);
// "CANCEL CHANGES": page 9 with "YES" (reload the settings) and "NO" (leave the page).
int showRestoreSettingsPrompt(int = 0);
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
int delayDatabaseLoad(int = 0);
// The database-load delay, seconds.
extern std::atomic<int> gDatabaseLoadDelaySec;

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
// The nearest pages' first-row word (the map's), cleared each time a nearest page opens.
extern std::atomic<int> gNearestStartIndex;

// The "NAV MODE" entries: the source becomes GPS1, GPS2, NAV1 or NAV2.
int selectNavSourceGps1Key(int = 0);
int selectNavSourceGps2Key(int = 0);
int selectNavSourceNav1Key(int = 0);
int selectNavSourceNav2Key(int = 0);

// A handler that only runs showPageMenu ("NO", "CANCEL" and exit items). Returns 0.
int showPageMenuKey(int = 0);
// "MAP" exit item of the object-details page.
int selectMapPageKey(int = 0);
// Exit item of the frequency pages and their radio lists: back through the page history (the
// object-details page when it is empty).
int returnFromFrequencyPage(int = 0);

// The page's knob menus of the flight display (BARO, ALT, VRATE, HDG ...) by page, the altitude
// knob menu and the autopilot menu; the map knob menu.
MenuItem* flightDisplayKnobMenu(PageId page);
MenuItem* altitudeKnobMenu();
MenuItem* autopilotMenu();
MenuItem* mapKnobMenu();
MenuItem* setupKnobMenu();
// The choice lists of "LAT A/P", "VERT A/P" and "SAP" (shared by the main menus).
MenuItem* lateralApChoices();
MenuItem* verticalApChoices();
MenuItem* sapChoices();
// The static menus the engine and the soft-key bar recognise, entered in gMenuServices.
void registerMenuTables();
