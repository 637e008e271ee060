// The set-up and calibration menus, the flight-plan page's menus and prompts, the object-details
// and frequency menus and the alarm menus, with the operations that install them.
#include "app/menus/main_menu.h"
#include "app/menus/menu_tables.h"
#include "app/menus/run_time_menus.h"
#include "engine/alarm_manager.h"
#include "engine/engine_menu_actions.h"
#include "map/frequency_lists.h"
#include "map/map_menu_actions.h"
#include "map/map_page.h"
#include "map/nearest_lists.h"
#include "map/object_details_page.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "menus/menu_table_builders.h"
#include "menus/page_keys.h"
#include "pfd/pfd_menu_actions.h"
#include "plan/flight_plan_page.h"
#include "plan/ident_entry.h"
#include "plan/import_page.h"
#include "plan/map_view_state.h"
#include "plan/plan_lists.h"
#include "plan/plan_menu_actions.h"
#include "plan/plan_store.h"
#include "plan/waypoint_editor.h"
#include "sensors/ahrs_menu_actions.h"
#include "settings/setup_soft_keys.h"
#include "setup_pages/altimeter_calibration_items.h"
#include "setup_pages/setup_menu_actions.h"

#include "host/memory_order.h"

#include <mutex>


namespace {

using Lock = std::lock_guard<host::Mutex>;
// Every operation below that installs menus takes E.mutex first. The mutex is recursive, so one
// operation may call another while holding it; for example, openFlightPlanListPage calls
// openFlightPlanPageHere with the lock still held.
MenuEngine& E = gMenuEngine;

using namespace menu_tables;


// ---- Flight-plan page. ----
int userWaypointsFromPlanKnob(int code)
{
    // Only the push acts. Turns and other codes fall through and return 0, the same as every knob
    // function here.
    if (isKnobPush(code)) returnToUserWaypointList(3);
    return 0;
}
int clearPlanKnob(int code)
{
    // Pushing only opens the prompt. The clear happens later, in clearPlanYes, when the prompt's
    // YES is pressed.
    if (isKnobPush(code)) showClearPlanPrompt();
    return 0;
}
int copyPlanKnob(int code)
{
    // Pushing only opens the prompt. The copy happens later, in confirmCopyPlan, when YES is
    // pressed.
    if (isKnobPush(code)) showCopyPlanPrompt();
    return 0;
}
int selectLegKnob(int code)
{
    // The step code itself goes to moveLegsCursor so it can tell the direction. Pushes are
    // ignored, so this default Select item never engages anything.
    if (code == kKnobStepOneWay || code == kKnobStepOtherWay) moveLegsCursor(code);
    return 0;
}
// A knob function that runs its operation on the push. The flight-plan page's knobs are in
// selection mode, where the push on a highlighted function arrives as its engagement (code 0).
template <int (*Operation)(int)>
int onPush(int code)
{
    // The operation always receives 0, not the code, so it cannot tell a knob push from a key
    // press.
    if (isKnobPush(code)) Operation(0);
    return 0;
}
}  // namespace

// These are only the starting labels, kinds and handlers of the Legs state. refreshFlightPlanKeys
// rewrites the entries in place, so keep four keys before end().
MenuItem gFlightPlanMenu[] = {
    button(L"Insert Before", &insertBeforeKey),
    button(L"Clear FP", &showClearPlanPrompt),
    button(L"Direct Mode", &directModeKey),
    button(L"Set Leg", &setLegKey),
    end(),
};
// Knob 1 carries the plan's edit and list functions (Del WP to Clr FP); knob 2 those of the view
// (details, the attitude overlay, internal or external), the copy of an external route and Import.
MenuItem gFlightPlanKnobs[] = {
    knob(kMenuKnob2Default, L"Select", &selectLegKnob),
    knob(kMenuKnob1Function, L"Del WP", &onPush<deleteLegWaypoint>),
    knob(kMenuKnob1Function, L"Sel FP", &onPush<openLoadList>),
    knob(kMenuKnob1Function, L"Rev FP", &onPush<reversePlan>),
    knob(kMenuKnob1Function, L"Save", &onPush<openSaveList>),
    knob(kMenuKnob1Function, L"User WP", &userWaypointsFromPlanKnob),
    knob(kMenuKnob1Function, L"Clr FP", &clearPlanKnob),
    knob(kMenuKnob2Function, L"Details", &onPush<showLegDetails>),
    knob(kMenuKnob2Function, L"PFD On", &onPush<togglePlanPfd>),
    knob(kMenuKnob2Function, L"Internal", &onPush<toggleInternalExternal>),
    knob(kMenuKnob2Function, L"Copy", &copyPlanKnob),
    knob(kMenuKnob2Function, L"Import", &importKnob),
    end(),
};
// This keeps the kPlanKnob* indices in step with the table: 12 functions plus the end entry make
// 13. Adding or removing a knob without updating kFlightPlanKnobCount stops the build.
static_assert(sizeof gFlightPlanKnobs / sizeof gFlightPlanKnobs[0] == kFlightPlanKnobCount + 1);
// "Save" must stay at index 2 (kPlanSaveListActionIndex), because the key refresh edits that entry
// by its index.
MenuItem gPlanSaveListMenu[] = {button(L"Up", &planListUp), button(L"Down", &planListDown), button(L"Save", &savePlanToList), end()};

namespace {
// This one exit item is shared by the Legs menu, the wait menu and every sub-menu installed
// through planMenu, so leaving any of them goes through exitFlightPlanStep.
MenuItem gFlightPlanExit = button(L"Exit", &exitFlightPlanStep);
// This has only the end entry. It is installed during the database wait so that no soft keys show
// but the Exit item still works.
MenuItem gEmptyMenu[] = {end()};

// Installed by showInsertFromNearestMenu, which keeps whatever knob menu is current.
MenuItem gInsertFromNearestMenu[] = {
    button(L"AIRPORT", &openNearestAirportsForPlan),
    button(L"NAVAID", &openNearestNavaidsForPlan),
    end(),
};
// Shared by the insert choice and by the nearest pages opened for the plan, so Exit from any of
// them comes back to the Legs keys.
MenuItem gReturnFromNearestExit = button(L"Exit", &returnToFlightPlanFromNearest);
MenuItem gPlanNearestMenu[] = {button(L"Direct", &directToSelected), end()};
MenuItem gPlanNearestKnobs[] = {
    knob(kMenuKnob1Default, L"SELECT", &onNearestSelectKnob1),
    knob(kMenuKnob2Default, L"SELECT", &onNearestSelectKnob),
    end(),
};

// Its knobs are gPlanListKnobs, the same table the save list uses.
MenuItem gPlanLoadListMenu[] = {
    button(L"Up", &planListUp),
    button(L"Down", &planListDown),
    button(L"Load", &loadPlanFromList),
    button(L"Edit Name", &editLoadListName),
    end(),
};
// Only kKnobEnter acts here. This differs from the onPush functions, which test isKnobPush.
int deletePlanKnob(int code)
{
    // Row 0 (the last flight plan) cannot be deleted.
    if (code == kKnobEnter && gListCursor >= 1) showDeletePlanPrompt();
    return 0;
}
// The list cursor: event 1 up, 2 down; the second knob's default item the other way round.
int planListKnob(int code)
{
    if (code == kKnobStepOneWay) planListUp();
    if (code == kKnobStepOtherWay) planListDown();
    return 0;
}
int planListKnobReversed(int code)
{
    if (code == kKnobStepOneWay) planListDown();
    if (code == kKnobStepOtherWay) planListUp();
    return 0;
}
// The load list and the save list share this table. Each show function sets the kind of the DELETE
// entry before installing it.
MenuItem gPlanListKnobs[] = {
    knob(kMenuKnob1Default, L"CURSOR", &planListKnob),
    knob(kMenuKnob1Function, L"CURSOR", &planListKnob),
    knob(kMenuKnob2Default, L"CURSOR", &planListKnobReversed),
    knob(kMenuKnob2Function, L"DELETE", &deletePlanKnob),
    end(),
};
// This must match DELETE's position in gPlanListKnobs. No static_assert checks it.
constexpr int kPlanListDeleteIndex = 3;

// The five groups cover A–Z, 0–9 and space. Key N of every entry menu in this file uses
// charGroupKeyN, so the handler is the same and only the labels differ.
MenuItem gIdentEntryMenu[] = {
    chars(L"ABCDEFGH", &charGroupKey1),
    chars(L"IJKLMNO", &charGroupKey2),
    chars(L"PQRSTUV", &charGroupKey3),
    chars(L"WXYZ012", &charGroupKey4),
    chars(L"3456789 ", &charGroupKey5),
    end(),
};
MenuItem gIdentEntryKnobs[] = {
    knob(kMenuKnob1Function, L"CLR", &identClearKnob),
    knob(kMenuKnob1Function, L"EXIT", &identExitKnob),
    knob(kMenuKnob2Function, L"NEXT", &identNextKnob),
    knob(kMenuKnob2Function, L"CREATE", &identConfirmKnob),
    knob(kMenuKnob2Function, L"K", &identKKnob),
    knob(kMenuKnob2Function, L"LIST", &identListKnob),
    knob(kMenuKnob2Function, L"USE MAP", &identUseMapKnob),
    end(),
};
// The match list: the knob steps through the matches and ENTER takes the highlighted one.
MenuItem gIdentListMenu[] = {button(L"ENTER", &chooseIdentMatch), end()};
MenuItem gIdentListKnobs[] = {knob(kMenuKnob2Default, L"SELECT", &stepIdentMatch), end()};

// The three middle coordinate keys are labelled by the entry as the cursor moves.
wchar_t gCoordinateLabels[3][12] = {L"0123456789", L"0123456789", L"0123456789"};
// Used as EXIT by both the coordinate and the name entry, so leaving an edit always goes through
// the save-changes prompt first.
int saveChangesPromptKnob(int code)
{
    if (isKnobPush(code)) showSaveChangesPrompt();
    return 0;
}
// The last three labels point into gCoordinateLabels rather than into string literals, so
// rewriting those buffers relabels the keys without touching the items. Each buffer holds 11 wide
// characters plus the terminator.
MenuItem gCoordinateEntryMenu[] = {
    chars(L"N", &charGroupKey1),
    chars(L"S", &charGroupKey2),
    chars(gCoordinateLabels[0], &charGroupKey3),
    chars(gCoordinateLabels[1], &charGroupKey4),
    chars(gCoordinateLabels[2], &charGroupKey5),
    end(),
};
MenuItem gCoordinateEntryKnobs[] = {
    knob(kMenuKnob1Default, L"CURSOR", &stepEditField),
    knob(kMenuKnob2Function, L"NEXT", &editNextKnob),
    knob(kMenuKnob2Function, L"SAVE", &editSaveKnob),
    knob(kMenuKnob2Function, L"EXIT", &saveChangesPromptKnob),
    knob(kMenuKnob2Function, L"USE PP", &editUsePresentPositionKnob),
    end(),
};
// Eight characters per key here, with "-./" added, unlike the waypoint ident keys.
MenuItem gPlanNameEntryMenu[] = {
    chars(L"ABCDEFGH", &charGroupKey1),
    chars(L"IJKLMNOP", &charGroupKey2),
    chars(L"QRSTUVWX", &charGroupKey3),
    chars(L"YZ012345", &charGroupKey4),
    chars(L"6789 -./", &charGroupKey5),
    end(),
};
MenuItem gPlanNameEntryKnobs[] = {
    knob(kMenuKnob1Default, L"CURSOR", &stepNameCursor),
    knob(kMenuKnob2Function, L"NEXT", &nameNextKnob),
    knob(kMenuKnob2Function, L"SAVE", &nameSaveKnob),
    knob(kMenuKnob2Function, L"EXIT", &saveChangesPromptKnob),
    knob(kMenuKnob2Function, L"CLEAR", &nameClearKnob),
    end(),
};
// DELETE only opens gDeleteWaypointPrompt. The deletion itself runs in deleteWaypointYes.
MenuItem gUserWaypointMenu[] = {
    button(L"NEW", &newUserWaypoint),
    button(L"EDIT", &editUserWaypoint),
    button(L"DELETE", &showDeleteWaypointPrompt),
    button(L"Direct", &directToUserWaypoint),
    end(),
};
// Knob 2's CURSOR moves down on code 2, knob 1's the other way round.
int userWaypointCursorKnob1(int code) { return stepUserWaypointCursor(code == 1 ? 2 : code == 2 ? 1 : code); }
// Knob 1's entry goes through userWaypointCursorKnob1. It swaps codes 1 and 2 (1 becomes 2) and
// passes every other code, such as a push, through unchanged.
MenuItem gUserWaypointKnobs[] = {
    knob(kMenuKnob2Default, L"CURSOR", &stepUserWaypointCursor),
    knob(kMenuKnob1Default, L"CURSOR", &userWaypointCursorKnob1),
    end(),
};
MenuItem gImportFileMenu[] = {button(L"Up", &importUpKey), button(L"Down", &importDownKey), button(L"Load", &importLoadKey), end()};
MenuItem gImportFileKnobs[] = {knob(kMenuKnob1Default, L"SELECT", &onImportSelectKnob), end()};

// The plan is deleted first, then the load list is shown again. The handler returns that call's 0.
int deletePlanYes(int)
{
    deletePlan();
    return showPlanLoadListMenu();
}
// After the clear, the Legs keys come back.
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
// States 16 and 18 are the states in which leaveSaveChangesPrompt goes back to the name entry, so
// YES saves the name there. Any other state saves the user waypoint.
int saveChangesYes(int)
{
    const int state = flightPlanPageState();
    return state == 16 || state == 18 ? saveEditedPlanName() : saveEditedUserWaypoint();
}
// Each prompt has an exit item that repeats its NO, so the exit key answers NO. The last install
// argument is true for every prompt and false for every other menu.
MenuItem gDeletePlanPrompt[] = {blank(), blank(), button(L"NO", &showPlanLoadListMenu), button(L"YES", &deletePlanYes), end()};
MenuItem gDeletePlanExit = button(L"NO", &showPlanLoadListMenu);
MenuItem gClearPlanPrompt[] = {blank(), blank(), button(L"NO", &showFlightPlanEditMenu), button(L"YES", &clearPlanYes), end()};
MenuItem gClearPlanExit = button(L"NO", &showFlightPlanEditMenu);
MenuItem gCopyPlanPrompt[] = {blank(), blank(), button(L"NO", &cancelCopyPlan), button(L"YES", &confirmCopyPlan), end()};
MenuItem gCopyPlanExit = button(L"NO", &cancelCopyPlan);
// NO leaves the edit without saving, through exitFlightPlanStep. The exit item instead returns to
// the editor the prompt came from (see leaveSaveChangesPrompt).
MenuItem gSaveChangesPrompt[] = {blank(), blank(), button(L"NO", &exitFlightPlanStep), button(L"YES", &saveChangesYes), end()};
MenuItem gSaveChangesExit = button(L"Exit", &leaveSaveChangesPrompt);
// Unlike the other prompts, this one has no blanks and YES comes before NO.
MenuItem gDeleteWaypointPrompt[] = {button(L"YES", &deleteWaypointYes), button(L"NO", &showUserWaypointListMenu), end()};
MenuItem gDeleteWaypointExit = button(L"NO", &showUserWaypointListMenu);

// Callers hold E.mutex. Selection mode is set after install, and assignKnobs is not called, unlike
// planMenu's selection path.
void flightPlanKeys()
{
    install(gFlightPlanMenu, gFlightPlanKnobs, &gFlightPlanExit, false);
    E.selectionMode = true;
}

// Every plan sub-menu gets gFlightPlanExit. Only the entry menus pass selection = true and so have
// their knobs assigned.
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
// Exit from object details goes to the flight-plan page's Legs keys.
MenuItem gObjectDetailsExit = button(L"Exit", &openFlightPlanFromMap);
MenuItem gObjectDetailsPageMenu[] = {
    button(L"FREQ", &showFrequencyMenu),
    button(L"Direct", &directToSelection),
    button(L"TAF", &showTafPage),
    end(),
};
// The page menu for object kinds 2 and 3, which get no keys.
MenuItem gObjectDetailsEmptyMenu[] = {end()};
MenuItem gFrequencyMenu[] = {
    button(L"SEND LISTS", &showSendListsMenu),
    button(L"SET COM", &showSetComPage),
    button(L"SET NAV", &showSetNavPage),
    end(),
};
// Also entered in gMenuServices as the frequency menu's exit item.
MenuItem gFrequencyExit = button(L"Exit", &returnToObjectDetails);

// SHOW and HELP are built directly with kind kMenuMomentary instead of through button().
MenuItem gAlarmMenu[] = {
    {kMenuMomentary, L"SHOW", &onAlarmShowKey},
    {kMenuMomentary, L"HELP", &onAlarmHelpKey},
    button(L"ACK", &onAlarmAckKey),
    button(L"EXIT", &onAlarmExitKey),
    button(L"INHIBIT", &showInhibitMenu),
    end(),
};
// The blank keeps NO INHIBIT on the fifth key.
MenuItem gAlarmInhibitMenu[] = {
    button(L"FLIGHT", &onInhibitFlightKey),
    button(L"15 MIN", &onInhibit15MinKey),
    button(L"1 MIN", &onInhibit1MinKey),
    blank(),
    button(L"NO INHIBIT", &leaveInhibitMenu),
    end(),
};

}  // namespace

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
    // The page is switched without storing gFlightPlanReturnPage, unlike the list and wait
    // openings.
    setCurrentPage(PageId::FlightPlan);
    flightPlanKeys();
    return 0;
}

int openFlightPlanFromMapKey(int)
{
    // gFlightPlanFromNearest is the page's view choice under another name, so this also resets the
    // view choice to 0.
    gFlightPlanFromNearest.store(0, kRelaxed);
    return openFlightPlanListPage();
}

int openFlightPlanListPage(int)
{
    Lock lock(E.mutex);
    // If the plans are already loaded, the page opens at once. Otherwise it waits in state 0 with
    // an empty key menu.
    if (flightPlansLoaded()) return openFlightPlanPageHere();
    const PageId here = currentPage();
    // The return page is not overwritten when the page is already FlightPlan, so Exit never leads
    // back to the page itself.
    if (here != PageId::FlightPlan) gFlightPlanReturnPage.store(here, kRelaxed);
    setCurrentPage(PageId::FlightPlan);
    setFlightPlanPageState(0);
    install(gEmptyMenu, nullptr, &gFlightPlanExit, false);
    return 0;
}

// Same as the wait branch of openFlightPlanListPage, except the caller chooses the state (0 or 1).
int openFlightPlanWait(int state)
{
    Lock lock(E.mutex);
    const PageId here = currentPage();
    if (here != PageId::FlightPlan) gFlightPlanReturnPage.store(here, kRelaxed);
    setCurrentPage(PageId::FlightPlan);
    setFlightPlanPageState(state);
    install(gEmptyMenu, nullptr, &gFlightPlanExit, false);
    return 0;
}

// These return the tables themselves, not copies, so the flight-plan key refresh can edit them in
// place.
MenuItem* identEntryKeyMenu() { return gIdentEntryMenu; }
MenuItem* identEntryKnobMenu() { return gIdentEntryKnobs; }
MenuItem* coordinateEntryKeyMenu() { return gCoordinateEntryMenu; }
MenuItem* coordinateEntryKnobMenu() { return gCoordinateEntryKnobs; }

int openFlightPlanPageFromNearest(int)
{
    gFlightPlanFromNearest.store(1, kRelaxed);
    // The flag is stored before the page opens. The return page is MapCursor while panning is
    // active, otherwise the last map page.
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
    // This takes no lock itself. Each shown menu takes E.mutex on its own.
    switch (flightPlanPageState()) {
    case 9:
    case 10:
    case 13:
    case 14:
    case 15:
        showCoordinateEntryMenu();
        // The keys are refreshed after the coordinate menu is installed, so the freshly shown keys
        // get the entry's current labels.
        refreshFlightPlanKeys();
        return 0;
    case 16:
    case 18: return showPlanNameEntryMenu();
    default: return exitFlightPlanStep();
    }
}

int showPlanLoadListMenu(int)
{
    Lock lock(E.mutex);
    // The load list enables DELETE. The shared table may still be greyed from the save list, so
    // the kind is set on every show.
    gPlanListKnobs[kPlanListDeleteIndex].kind = kMenuKnob2Function;
    planMenu(gPlanLoadListMenu, gPlanListKnobs, false);
    return 0;
}

int showPlanSaveListMenu(int)
{
    Lock lock(E.mutex);
    // The save list greys DELETE. planMenu installs the table only after this, so the change shows
    // right away.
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
    // Selection mode is set here without assignKnobs, because planMenu was called with selection =
    // false.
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
    // The current knob menu stays; only the soft keys and the exit item change.
    install(gInsertFromNearestMenu, E.knobMenu, &gReturnFromNearestExit, false);
    return 0;
}

namespace {
int openNearestForPlan(PageId page)
{
    Lock lock(E.mutex);
    // The nearest state is cleared before the page changes, so the page loads its list anew.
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
    // The page switches back only if it is still a nearest page. Otherwise only the Legs keys are
    // reinstalled.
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

// The copy is skipped and the Legs keys come back.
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
    // The page is switched before the details keys and SCROLL knob are installed.
    setCurrentPage(PageId::ObjectDetails);
    install(gObjectDetailsMenu, gObjectDetailsKnobs, &gObjectDetailsExit, false);
    return 0;
}

int showFrequencyMenu(int)
{
    Lock lock(E.mutex);
    // The page history is pushed before the keys change, so gFrequencyExit's return can go back.
    // Only the soft keys are replaced; the knob menu stays.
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
    // The open flag is set under the menu lock, before the inhibit keys are installed.
    gInhibitMenuOpen.store(1, std::memory_order_relaxed);
    setMenuNoKnobExit(gAlarmInhibitMenu, nullptr);
    setMenuMode(kMenuPage);
    return 0;
}

int leaveInhibitMenu(int)
{
    Lock lock(E.mutex);
    // The alarm keys are restored before the flag is cleared, the reverse order of
    // showInhibitMenu.
    setMenuNoKnobExit(gAlarmMenu, nullptr);
    setMenuMode(kMenuPage);
    gInhibitMenuOpen.store(0, std::memory_order_relaxed);
    return 0;
}

MenuItem* alarmMenu() { return gAlarmMenu; }
MenuItem* alarmInhibitMenu() { return gAlarmInhibitMenu; }

MenuItem* objectDetailsPageMenu(int objectKind)
{
    // For example, kind 2 gets no keys, while kind 1 gets FREQ, Direct and TAF.
    return objectKind == 2 || objectKind == 3 ? gObjectDetailsEmptyMenu : gObjectDetailsPageMenu;
}

void registerMoreMenuTables()
{
    // The tables are stored by pointer, not copied, so the engine sees the same items this file
    // edits.
    MenuServices& s = gMenuServices;
    s.alarmMenu = gAlarmMenu;
    s.alarmInhibitMenu = gAlarmInhibitMenu;
    s.showAlarmTitle = &showAlarmTitle;
    s.objectDetailsMenu = gObjectDetailsMenu;
    s.frequencyMenu = gFrequencyMenu;
    s.frequencyMenuExitItem = &gFrequencyExit;
    // The lambda fits showObjectDetailsMenu's int(int) form to the service's no-argument call and
    // drops the returned 0.
    s.showObjectDetailsMenu = [] { showObjectDetailsMenu(); };
}
