// The set-up and calibration menus, the flight-plan page's menus and prompts, the object-details
// and frequency menus and the alarm menus, with the operations that install them.
#include "app/menus/main_menu.h"
#include "app/menus/menu_engine.h"
#include "app/menus/menu_table_builders.h"
#include "app/menus/menu_tables.h"
#include "app/menus/menu_services.h"
#include "app/menus/page_keys.h"
#include "app/menus/run_time_menus.h"
#include "engine/alarm_manager.h"
#include "engine/engine_menu_actions.h"
#include "map/frequency_lists.h"
#include "map/map_menu_actions.h"
#include "map/map_view.h"
#include "map/nearest_lists.h"
#include "map/object_details_page.h"
#include "map/map_page.h"
#include "pfd/pfd_menu_actions.h"
#include "plan/plan_menu_actions.h"
#include "plan/plan_store.h"
#include "sensors/ahrs_menu_actions.h"
#include "settings/setup_menu_actions.h"
#include "settings/setup_soft_keys.h"

#include "host/memory_order.h"

#include <mutex>


namespace {

using Lock = std::lock_guard<host::Mutex>;
MenuEngine& E = gMenuEngine;

using namespace menu_tables;


void clearEngaged() { E.engagedKnob1 = E.engagedKnob2 = E.engagedItem = -1; }

// ---- Set-up and calibration. ----
MenuItem gTrimCalMenu[] = {
    button(L"SET", &setTrimCalibrationPoint),
    button(L"MAIN", &closeSetupPage),
    button(L"PAGE", &nextTrimCalibrationPage),
    end(),
};
MenuItem gEditSetMenu[] = {
    button(L"SAVE", &setupSaveKey),
    button(L"CANCEL", &setupCancelKey),
    button(L"MAIN", &closeSetupPage),
    button(L"SET", &setupEditSetKey),
    end(),
};
MenuItem gAhrsSetupUnits[] = {button(L"AHRS-1", &selectAhrsSetupUnit1), button(L"AHRS-2", &selectAhrsSetupUnit2), end()};
MenuItem gAhrsSetupMenu[] = {
    button(L"SAVE", &setupSaveKey),
    button(L"CANCEL", &setupCancelKey),
    button(L"MAIN", &closeSetupPage),
    {kMenuImmediateChoice, L"AHRS", &getAhrsSetupUnitChoice, gAhrsSetupUnits},
    end(),
};
constexpr int kAhrsSetupKeyIndex = 3;
MenuItem gAhrsSetupKnobs[] = {
    knob(kMenuKnob1Default, L"SELECT", &setupPageKnob1),
    knob(kMenuKnob2Default, L"BARO", &onBaroKnob),
    knob(kMenuKnob1Function, L"CHANGE", &setupPageChangeKnob),
    end(),
};
MenuItem gTasCalMenu[] = {
    button(L"EDIT", &editTasCalibration),
    button(L"START CAL", &startTasCalibration),
    button(L"EXIT", &exitTasCalibration),
    button(L"DELETE", &showTasCalDeletePrompt),
    end(),
};
MenuItem gTasCalKnobs[] = {
    knob(kMenuKnob1Default, L"SELECT", &setupPageKnob1),
    knob(kMenuKnob2Default, L"SELECT", &setupPageKnob2),
    end(),
};
MenuItem gTasCalReadyMenu[] = {blank(), button(L"READY", &readyTasCalibration), button(L"EXIT", &exitTasCalibration), end()};
MenuItem gTasCalReadyKnobs[] = {knob(kMenuKnob1Default, L"HDG", &onHeadingKnob), end()};
MenuItem gTasCalRunningMenu[] = {blank(), blank(), button(L"EXIT", &exitTasCalibration), end()};
MenuItem gTasCalDoneMenu[] = {button(L"DONE", &finishTasCalibration), end()};
MenuItem gTasCalDeletePrompt[] = {
    button(L"YES", &deleteTasCalibration),
    blank(),
    blank(),
    button(L"NO", &showTasCalMenu),
    end(),
};

// ---- Flight-plan page. ----
MenuItem gFlightPlanMenu[] = {
    button(L"Insert Before", &showInsertFromNearestMenu),
    button(L"Clear FP", &showClearPlanPrompt),
    button(L"Direct Mode", &flightPlanKey),
    button(L"Goto Leg", &flightPlanKey),
    end(),
};
int userWaypointsFromPlanKnob(int code)
{
    if (code == kKnobEnter) returnToUserWaypointList(3);
    return 0;
}
int clearPlanKnob(int code)
{
    if (code == kKnobEnter) showClearPlanPrompt();
    return 0;
}
int copyPlanKnob(int code)
{
    if (code == kKnobEnter) showCopyPlanPrompt();
    return 0;
}
MenuItem gFlightPlanKnobs[] = {
    knob(kMenuKnob2Default, L"Select", &onFlightPlanKnob),
    knob(kMenuKnob2Function, L"Del WP", &onFlightPlanKnob),
    knob(kMenuKnob2Function, L"Sel FP", &onFlightPlanKnob),
    knob(kMenuKnob2Function, L"Rev FP", &onFlightPlanKnob),
    knob(kMenuKnob2Function, L"Save", &onFlightPlanKnob),
    knob(kMenuKnob2Function, L"User WP", &userWaypointsFromPlanKnob),
    knob(kMenuKnob1Function, L"Clr FP", &clearPlanKnob),
    knob(kMenuKnob2Function, L"Details", &onFlightPlanKnob),
    knob(kMenuKnob2Function, L"PFD On", &onFlightPlanKnob),
    knob(kMenuKnob2Function, L"Internal", &onFlightPlanKnob),
    knob(kMenuKnob2Function, L"Copy", &copyPlanKnob),
    knob(kMenuKnob2Function, L"Import", &onFlightPlanKnob),
    end(),
};
MenuItem gFlightPlanExit = button(L"Exit", &exitFlightPlanStep);
MenuItem gEmptyMenu[] = {end()};

MenuItem gInsertFromNearestMenu[] = {
    button(L"AIRPORT", &openNearestAirportsForPlan),
    button(L"NAVAID", &openNearestNavaidsForPlan),
    end(),
};
MenuItem gReturnFromNearestExit = button(L"Exit", &returnToFlightPlanFromNearest);
MenuItem gPlanNearestMenu[] = {button(L"Direct", &directToSelected), end()};
MenuItem gPlanNearestKnobs[] = {
    knob(kMenuKnob1Default, L"SELECT", &onNearestSelectKnob1),
    knob(kMenuKnob2Default, L"SELECT", &onNearestSelectKnob),
    end(),
};

MenuItem gPlanLoadListMenu[] = {
    button(L"Up", &planListKey),
    button(L"Down", &planListKey),
    button(L"Load", &planListKey),
    button(L"Edit Name", &showPlanNameEntryMenu),
    end(),
};
MenuItem gPlanSaveListMenu[] = {button(L"Up", &planListKey), button(L"Down", &planListKey), button(L"Save", &planListKey), end()};
int deletePlanKnob(int code)
{
    if (code == kKnobEnter) showDeletePlanPrompt();
    return 0;
}
MenuItem gPlanListKnobs[] = {
    knob(kMenuKnob1Default, L"CURSOR", &onPlanListKnob),
    knob(kMenuKnob1Function, L"CURSOR", &onPlanListKnob),
    knob(kMenuKnob2Default, L"CURSOR", &onPlanListKnob),
    knob(kMenuKnob2Function, L"DELETE", &deletePlanKnob),
    end(),
};
constexpr int kPlanListDeleteIndex = 3;

MenuItem gIdentEntryMenu[] = {
    chars(L"ABCDEFGH", &identEntryKey),
    chars(L"IJKLMNO", &identEntryKey),
    chars(L"PQRSTUV", &identEntryKey),
    chars(L"WXYZ012", &identEntryKey),
    chars(L"3456789 ", &identEntryKey),
    end(),
};
MenuItem gIdentEntryKnobs[] = {
    knob(kMenuKnob1Function, L"CLR", &onIdentEntryKnob),
    knob(kMenuKnob1Function, L"EXIT", &onIdentEntryKnob),
    knob(kMenuKnob2Function, L"NEXT", &onIdentEntryKnob),
    knob(kMenuKnob2Function, L"CREATE", &onIdentEntryKnob),
    knob(kMenuKnob2Function, L"K", &onIdentEntryKnob),
    knob(kMenuKnob2Function, L"LIST", &onIdentEntryKnob),
    knob(kMenuKnob2Function, L"USE MAP", &onIdentEntryKnob),
    end(),
};
MenuItem gIdentListMenu[] = {button(L"ENTER", &planListKey), end()};
MenuItem gIdentListKnobs[] = {knob(kMenuKnob2Default, L"SELECT", &onPlanListKnob), end()};

// The three middle coordinate keys are labelled by the entry as the cursor moves.
wchar_t gCoordinateLabels[3][12] = {L"0123456789", L"0123456789", L"0123456789"};
int saveEditedUserWaypointKnob(int code)
{
    if (code == kKnobEnter) saveEditedUserWaypoint(0);
    return 0;
}
int saveChangesPromptKnob(int code)
{
    if (code == kKnobEnter) showSaveChangesPrompt();
    return 0;
}
MenuItem gCoordinateEntryMenu[] = {
    chars(L"N", &coordinateEntryKey),
    chars(L"S", &coordinateEntryKey),
    chars(gCoordinateLabels[0], &coordinateEntryKey),
    chars(gCoordinateLabels[1], &coordinateEntryKey),
    chars(gCoordinateLabels[2], &coordinateEntryKey),
    end(),
};
MenuItem gCoordinateEntryKnobs[] = {
    knob(kMenuKnob1Default, L"CURSOR", &onCoordinateEntryKnob),
    knob(kMenuKnob2Function, L"NEXT", &onCoordinateEntryKnob),
    knob(kMenuKnob2Function, L"SAVE", &saveEditedUserWaypointKnob),
    knob(kMenuKnob2Function, L"EXIT", &saveChangesPromptKnob),
    knob(kMenuKnob2Function, L"USE PP", &onCoordinateEntryKnob),
    end(),
};
MenuItem gPlanNameEntryMenu[] = {
    chars(L"ABCDEFGH", &planNameEntryKey),
    chars(L"IJKLMNOP", &planNameEntryKey),
    chars(L"QRSTUVWX", &planNameEntryKey),
    chars(L"YZ012345", &planNameEntryKey),
    chars(L"6789 -./", &planNameEntryKey),
    end(),
};
MenuItem gPlanNameEntryKnobs[] = {
    knob(kMenuKnob1Default, L"CURSOR", &onPlanNameEntryKnob),
    knob(kMenuKnob2Function, L"NEXT", &onPlanNameEntryKnob),
    knob(kMenuKnob2Function, L"SAVE", &onPlanNameEntryKnob),
    knob(kMenuKnob2Function, L"EXIT", &saveChangesPromptKnob),
    knob(kMenuKnob2Function, L"CLEAR", &onPlanNameEntryKnob),
    end(),
};
MenuItem gUserWaypointMenu[] = {
    button(L"NEW", &userWaypointKey),
    button(L"EDIT", &userWaypointKey),
    button(L"DELETE", &showDeleteWaypointPrompt),
    button(L"Direct", &directToSelected),
    end(),
};
MenuItem gUserWaypointKnobs[] = {
    knob(kMenuKnob2Default, L"CURSOR", &onUserWaypointKnob),
    knob(kMenuKnob1Default, L"CURSOR", &onUserWaypointKnob),
    end(),
};
MenuItem gImportFileMenu[] = {button(L"Up", &importFileKey), button(L"Down", &importFileKey), button(L"Load", &importFileKey), end()};
MenuItem gImportFileKnobs[] = {knob(kMenuKnob1Default, L"SELECT", &onImportFileKnob), end()};

int deletePlanYes(int)
{
    deletePlan();
    return showPlanLoadListMenu();
}
int clearPlanYes(int)
{
    clearPlan();
    return showFlightPlanEditMenu();
}
int deleteWaypointYes(int)
{
    confirmDeleteUserWaypoint();
    return showUserWaypointListMenu();
}
int saveChangesYes(int) { return saveEditedUserWaypoint(3); }
MenuItem gDeletePlanPrompt[] = {blank(), blank(), button(L"NO", &showPlanLoadListMenu), button(L"YES", &deletePlanYes), end()};
MenuItem gDeletePlanExit = button(L"NO", &showPlanLoadListMenu);
MenuItem gClearPlanPrompt[] = {blank(), blank(), button(L"NO", &showFlightPlanEditMenu), button(L"YES", &clearPlanYes), end()};
MenuItem gClearPlanExit = button(L"NO", &showFlightPlanEditMenu);
MenuItem gCopyPlanPrompt[] = {blank(), blank(), button(L"NO", &cancelCopyPlan), button(L"YES", &confirmCopyPlan), end()};
MenuItem gCopyPlanExit = button(L"NO", &cancelCopyPlan);
MenuItem gSaveChangesPrompt[] = {blank(), blank(), button(L"NO", &exitFlightPlanStep), button(L"YES", &saveChangesYes), end()};
MenuItem gSaveChangesExit = button(L"Exit", &leaveSaveChangesPrompt);
MenuItem gDeleteWaypointPrompt[] = {button(L"YES", &deleteWaypointYes), button(L"NO", &showUserWaypointListMenu), end()};
MenuItem gDeleteWaypointExit = button(L"NO", &showUserWaypointListMenu);

void flightPlanKeys()
{
    install(gFlightPlanMenu, gFlightPlanKnobs, &gFlightPlanExit, false);
    E.selectionMode = true;
}

void planMenu(MenuItem* keys, MenuItem* knobs, bool selection)
{
    install(keys, knobs, &gFlightPlanExit, false);
    if (selection) {
        E.selectionMode = true;
        assignKnobs();
    }
}

// ---- Object details, frequencies, alarms. ----
MenuItem gObjectDetailsMenu[] = {button(L"FREQ", &showFrequencyMenu), button(L"TAF", &showTafPage), end()};
MenuItem gObjectDetailsKnobs[] = {knob(kMenuKnob2Default, L"SCROLL", &onDetailsScrollKnob), end()};
MenuItem gObjectDetailsExit = button(L"Exit", &openFlightPlanFromMap);
MenuItem gObjectDetailsPageMenu[] = {
    button(L"FREQ", &showFrequencyMenu),
    button(L"Direct", &directToSelection),
    button(L"TAF", &showTafPage),
    end(),
};
MenuItem gObjectDetailsEmptyMenu[] = {end()};
MenuItem gFrequencyMenu[] = {
    button(L"SEND LISTS", &showSendListsMenu),
    button(L"SET COM", &showSetComPage),
    button(L"SET NAV", &showSetNavPage),
    end(),
};
MenuItem gFrequencyExit = button(L"Exit", &returnToObjectDetails);

MenuItem gAlarmMenu[] = {
    {kMenuMomentary, L"SHOW", &onAlarmShowKey},
    {kMenuMomentary, L"HELP", &onAlarmHelpKey},
    button(L"ACK", &onAlarmAckKey),
    button(L"EXIT", &onAlarmExitKey),
    button(L"INHIBIT", &showInhibitMenu),
    end(),
};
MenuItem gAlarmInhibitMenu[] = {
    button(L"FLIGHT", &onInhibitFlightKey),
    button(L"15 MIN", &onInhibit15MinKey),
    button(L"1 MIN", &onInhibit1MinKey),
    blank(),
    button(L"NO INHIBIT", &leaveInhibitMenu),
    end(),
};

}  // namespace

// ---- Set-up and calibration. ----

int showTrimCalibrationMenu(int)
{
    Lock lock(E.mutex);
    install(gTrimCalMenu, setupKnobMenu(), nullptr, true);
    clearEngaged();
    return 0;
}

int showSetupEditSetMenu(int)
{
    Lock lock(E.mutex);
    install(gEditSetMenu, setupKnobMenu(), nullptr, true);
    clearEngaged();
    return 0;
}

int showAhrsSetupMenu(int)
{
    Lock lock(E.mutex);
    gAhrsSetupMenu[kAhrsSetupKeyIndex].kind = secondAhrsHasInputPort() ? kMenuImmediateChoice : kMenuBlank;
    setCurrentPage(PageId::SetupPage);
    install(gAhrsSetupMenu, gAhrsSetupKnobs, nullptr, true);
    clearEngaged();
    return 0;
}

int showTasCalMenu(int)
{
    Lock lock(E.mutex);
    install(gTasCalMenu, gTasCalKnobs, nullptr, true);
    return 0;
}

int showTasCalReadyMenu(int)
{
    Lock lock(E.mutex);
    install(gTasCalReadyMenu, gTasCalReadyKnobs, nullptr, true);
    return 0;
}

int showTasCalRunningMenu(int)
{
    Lock lock(E.mutex);
    install(gTasCalRunningMenu, nullptr, nullptr, true);
    return 0;
}

int showTasCalDoneMenu(int)
{
    Lock lock(E.mutex);
    install(gTasCalDoneMenu, setupKnobMenu(), nullptr, true);
    return 0;
}

int showTasCalDeletePrompt(int)
{
    Lock lock(E.mutex);
    install(gTasCalDeletePrompt, nullptr, nullptr, true);
    return 0;
}

bool isTasCalDeletePrompt() { return isCurrentMenu(gTasCalDeletePrompt); }

// ---- Flight-plan page. ----

int showFlightPlanEditMenu(int)
{
    Lock lock(E.mutex);
    flightPlanKeys();
    return 0;
}

int openFlightPlanFromMap(int)
{
    Lock lock(E.mutex);
    setCurrentPage(PageId::FlightPlan);
    flightPlanKeys();
    return 0;
}

int openFlightPlanFromMapKey(int)
{
    gFlightPlanFromNearest.store(0, kRelaxed);
    return openFlightPlanListPage();
}

int openFlightPlanListPage(int)
{
    Lock lock(E.mutex);
    if (flightPlansLoaded()) return openFlightPlanPageHere();
    const PageId here = currentPage();
    if (here != PageId::FlightPlan) gFlightPlanReturnPage.store(here, kRelaxed);
    setCurrentPage(PageId::FlightPlan);
    setFlightPlanPageState(0);
    install(gEmptyMenu, nullptr, &gFlightPlanExit, false);
    return 0;
}

int openFlightPlanPageFromNearest(int)
{
    gFlightPlanFromNearest.store(1, kRelaxed);
    return openFlightPlanPage(gMapView.panActive.load(kRelaxed) ? PageId::MapCursor : gLastMapPage.load(kRelaxed));
}

int showSaveChangesPrompt(int)
{
    Lock lock(E.mutex);
    install(gSaveChangesPrompt, nullptr, &gSaveChangesExit, true);
    return 0;
}

bool isSaveChangesPrompt() { return isCurrentMenu(gSaveChangesPrompt); }

int leaveSaveChangesPrompt(int)
{
    switch (flightPlanPageState()) {
    case 9:
    case 10:
    case 13:
    case 15: return showCoordinateEntryMenu();
    case 16: return showPlanNameEntryMenu();
    default: return exitFlightPlanStep();
    }
}

int showPlanLoadListMenu(int)
{
    Lock lock(E.mutex);
    gPlanListKnobs[kPlanListDeleteIndex].kind = kMenuKnob2Function;
    planMenu(gPlanLoadListMenu, gPlanListKnobs, false);
    return 0;
}

int showPlanSaveListMenu(int)
{
    Lock lock(E.mutex);
    gPlanListKnobs[kPlanListDeleteIndex].kind = kMenuGreyedChoice;
    planMenu(gPlanSaveListMenu, gPlanListKnobs, false);
    return 0;
}

int showDeletePlanPrompt(int)
{
    Lock lock(E.mutex);
    install(gDeletePlanPrompt, nullptr, &gDeletePlanExit, true);
    return 0;
}

bool isDeletePlanPrompt() { return isCurrentMenu(gDeletePlanPrompt); }

int showWaypointIdentEntryMenu(int)
{
    Lock lock(E.mutex);
    planMenu(gIdentEntryMenu, gIdentEntryKnobs, true);
    return 0;
}

int showCoordinateEntryMenu(int)
{
    Lock lock(E.mutex);
    planMenu(gCoordinateEntryMenu, gCoordinateEntryKnobs, true);
    return 0;
}

int showPlanNameEntryMenu(int)
{
    Lock lock(E.mutex);
    planMenu(gPlanNameEntryMenu, gPlanNameEntryKnobs, true);
    return 0;
}

int showIdentListMenu(int)
{
    Lock lock(E.mutex);
    planMenu(gIdentListMenu, gIdentListKnobs, false);
    return 0;
}

int showUserWaypointListMenu(int)
{
    Lock lock(E.mutex);
    planMenu(gUserWaypointMenu, gUserWaypointKnobs, false);
    E.selectionMode = true;
    return 0;
}

int showImportFileMenu(int)
{
    Lock lock(E.mutex);
    planMenu(gImportFileMenu, gImportFileKnobs, false);
    return 0;
}

int showInsertFromNearestMenu(int)
{
    Lock lock(E.mutex);
    install(gInsertFromNearestMenu, E.knobMenu, &gReturnFromNearestExit, false);
    return 0;
}

namespace {
int openNearestForPlan(PageId page)
{
    Lock lock(E.mutex);
    gNearestState.store(0, kRelaxed);
    setCurrentPage(page);
    install(gPlanNearestMenu, gPlanNearestKnobs, &gReturnFromNearestExit, false);
    return 0;
}
}  // namespace

int openNearestAirportsForPlan(int) { return openNearestForPlan(PageId::NearestAirports); }
int openNearestNavaidsForPlan(int) { return openNearestForPlan(PageId::NearestNavaids); }

int returnToFlightPlanFromNearest(int)
{
    Lock lock(E.mutex);
    const PageId page = currentPage();
    if (page == PageId::NearestAirports || page == PageId::NearestNavaids) setCurrentPage(PageId::FlightPlan);
    flightPlanKeys();
    return 0;
}

int showClearPlanPrompt(int)
{
    Lock lock(E.mutex);
    install(gClearPlanPrompt, nullptr, &gClearPlanExit, true);
    return 0;
}

int showCopyPlanPrompt(int)
{
    Lock lock(E.mutex);
    install(gCopyPlanPrompt, nullptr, &gCopyPlanExit, true);
    return 0;
}

int showDeleteWaypointPrompt(int)
{
    Lock lock(E.mutex);
    install(gDeleteWaypointPrompt, nullptr, &gDeleteWaypointExit, true);
    return 0;
}

bool isClearPlanPrompt() { return isCurrentMenu(gClearPlanPrompt); }
bool isCopyPlanPrompt() { return isCurrentMenu(gCopyPlanPrompt); }
bool isDeleteWaypointPrompt() { return isCurrentMenu(gDeleteWaypointPrompt); }

int cancelCopyPlan(int) { return showFlightPlanEditMenu(); }

int confirmCopyPlan(int)
{
    copyExternalRouteToPlan();
    return showFlightPlanEditMenu();
}

// ---- Object details, frequencies, alarms. ----

int showObjectDetailsMenu(int)
{
    Lock lock(E.mutex);
    setCurrentPage(PageId::ObjectDetails);
    install(gObjectDetailsMenu, gObjectDetailsKnobs, &gObjectDetailsExit, false);
    return 0;
}

int showFrequencyMenu(int)
{
    Lock lock(E.mutex);
    pushPageHistory();
    replaceMenu(gFrequencyMenu);
    E.exitItem = &gFrequencyExit;
    setMenuMode(kMenuPage);
    return 0;
}

int showInhibitMenu(int)
{
    // Asked before the menu lock is taken: the alarm manager's mutex is never taken inside it.
    if (inhibitCurrentAlarmAtOnce() != 0) return 0;
    Lock lock(E.mutex);
    gInhibitMenuOpen.store(1, std::memory_order_relaxed);
    setMenuNoKnobExit(gAlarmInhibitMenu, nullptr);
    setMenuMode(kMenuPage);
    return 0;
}

int leaveInhibitMenu(int)
{
    Lock lock(E.mutex);
    setMenuNoKnobExit(gAlarmMenu, nullptr);
    setMenuMode(kMenuPage);
    gInhibitMenuOpen.store(0, std::memory_order_relaxed);
    return 0;
}

MenuItem* alarmMenu() { return gAlarmMenu; }
MenuItem* alarmInhibitMenu() { return gAlarmInhibitMenu; }

MenuItem* objectDetailsPageMenu(int objectKind)
{
    return objectKind == 2 || objectKind == 3 ? gObjectDetailsEmptyMenu : gObjectDetailsPageMenu;
}

void registerMoreMenuTables()
{
    MenuServices& s = gMenuServices;
    s.alarmMenu = gAlarmMenu;
    s.alarmInhibitMenu = gAlarmInhibitMenu;
    s.showAlarmTitle = &showAlarmTitle;
    s.objectDetailsMenu = gObjectDetailsMenu;
    s.frequencyMenu = gFrequencyMenu;
    s.frequencyMenuExitItem = &gFrequencyExit;
    s.showObjectDetailsMenu = [] { showObjectDetailsMenu(); };
}
