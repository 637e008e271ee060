// unity: alone (its file-local names clash with its neighbours')
#include "app/menus/menu_tables.h"
#include "base/file_browser.h"

#include "app/menus/main_menu.h"
#include "app/menus/run_time_menus.h"
#include "base/demo_mode.h"
#include "common/fault_log.h"
#include "dulink/demo_menu_actions.h"
#include "dulink/demo_select_page.h"
#include "engine/engine_menu_actions.h"
#include "engine/fuel_entry.h"
#include "host/files.h"
#include "host/memory_order.h"
#include "io/backlight_knob.h"
#include "io/radio_link.h"
#include "io/serial_ports.h"
#include "map/frequency_lists.h"
#include "map/map_cursor.h"
#include "map/map_hsi.h"
#include "map/map_menu_actions.h"
#include "map/map_page.h"
#include "map/nearest_lists.h"
#include "menus/main_page.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "menus/menu_table_builders.h"
#include "menus/page_keys.h"
#include "menus/status_window.h"
#include "navdb/database_manager.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/runway_knob_menu.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "plan/plan_menu_actions.h"
#include "sensors/angle_of_attack.h"
#include "settings/pfd_state_values.h"
#include "settings/port_settings.h"
#include "settings/setup_soft_keys.h"
#include "setup_pages/cancel_changes_page.h"
#include "setup_pages/limits_differ_page.h"
#include "setup_pages/maintenance_pages.h"
#include "traffic_wx/wx500.h"

#include <mutex>

// Page that exitFlightPlanStep returns to from flight-plan states 0, 1, 2, 6 and 14.
// openFlightPlanPage skips the store when the caller is already on FlightPlan, so reopening from
// there keeps the earlier return page. It starts at Status.
std::atomic<PageId> gFlightPlanReturnPage{PageId::Status};

namespace {

using Lock = std::lock_guard<host::Mutex>;
// The one menu engine all these tables feed. Every installer here changes its menus, exit item and
// engaged items only while holding E.mutex.
MenuEngine& E = gMenuEngine;

using namespace menu_tables;

// Start-up page.
MenuItem gStatusPageMenu[] = {
    button(L"ACCEPT", &acceptPowerUpStatus),
    {kMenuHiddenButton, L"DELAY LOAD", &extendPowerUpDelay},
    blank(),
    {kMenuBlank, L"FEED BACK", &showFeedbackPage},
    end(),
};
// Index of "FEED BACK" in gStatusPageMenu (ACCEPT 0, DELAY LOAD 1, blank 2, FEED BACK 3).
// showPageMenu and enableStatusFeedbackKey switch that entry's kind by this index, so reordering
// the table means changing it.
constexpr int kFeedbackKeyIndex = 3;
// The upgrade page's only key; CANCEL puts the main page menu back.
MenuItem gUpgradeMenu[] = {button(L"CANCEL", &restoreMainPageMenu), end()};

// Set-up pages.
MenuItem gConfirmPrompt[] = {button(L"YES", &confirmYesKey), button(L"NO", &showPageMenuKey), end()};
// Exit item of the confirm prompt; like NO, it reinstalls the current page's own menu.
MenuItem gConfirmExit = button(L"NO", &showPageMenuKey);

// Flight display.
MenuItem gPfdKnobs[] = {
    knob(kMenuKnob2Default, L"BARO", &onBaroKnob),
    knob(kMenuKnob2Function, L"ALT", &onAltitudeKnob),
    knob(kMenuKnob2Function, L"VRATE", &onVerticalRateKnob),
    knob(kMenuKnob1Default, L"HDG", &onHeadingKnob),
    knob(kMenuBothKnobs, L"HDG", &onHeadingKnob),
    knob(kMenuKnob1Function, L"DIM", &adjustBacklight),
    end(),
};
// gPfdKnobs with RNG added on knob 1's function slot ahead of DIM; flightDisplayKnobMenu picks it
// for PfdMap.
MenuItem gPfdMapKnobs[] = {
    knob(kMenuKnob2Default, L"BARO", &onBaroKnob),
    knob(kMenuKnob2Function, L"ALT", &onAltitudeKnob),
    knob(kMenuKnob2Function, L"VRATE", &onVerticalRateKnob),
    knob(kMenuKnob1Default, L"HDG", &onHeadingKnob),
    knob(kMenuBothKnobs, L"HDG", &onHeadingKnob),
    knob(kMenuKnob1Function, L"RNG", &onRangeKnob),
    knob(kMenuKnob1Function, L"DIM", &adjustBacklight),
    end(),
};
// HSI variant: knob 2's default turn becomes CRS and BARO moves to a function slot.
// flightDisplayKnobMenu returns it for PfdHsi and for page value 47.
MenuItem gPfdHsiKnobs[] = {
    knob(kMenuKnob2Default, L"CRS", &onCourseKnob),
    knob(kMenuKnob2Function, L"BARO", &onBaroKnob),
    knob(kMenuKnob2Function, L"ALT", &onAltitudeKnob),
    knob(kMenuKnob2Function, L"VRATE", &onVerticalRateKnob),
    knob(kMenuKnob1Default, L"HDG", &onHeadingKnob),
    knob(kMenuBothKnobs, L"HDG", &onHeadingKnob),
    knob(kMenuKnob1Function, L"RNG", &onRangeKnob),
    knob(kMenuKnob1Function, L"DIM", &adjustBacklight),
    end(),
};
// Published as the services' altitudeKnobMenu. It keeps ALT, VRATE and HDG but has no BARO or DIM
// entry.
MenuItem gAltitudeKnobs[] = {
    knob(kMenuKnob2Function, L"ALT", &onAltitudeKnob),
    knob(kMenuKnob2Function, L"VRATE", &onVerticalRateKnob),
    knob(kMenuKnob1Default, L"HDG", &onHeadingKnob),
    knob(kMenuBothKnobs, L"HDG", &onHeadingKnob),
    end(),
};
// Single BARO entry, published as baroKnobMenu.
MenuItem gBaroKnobs[] = {knob(kMenuKnob2Default, L"BARO", &onBaroKnob), end()};
// Published as verticalTargetMenu. The first two keys are blank, FLT DIR is a deferred choice
// built from flightDirectorChoices, and USE PRESET starts blank.
MenuItem gVerticalTargetMenu[] = {
    blank(),
    blank(),
    {kMenuDeferredChoice, L"FLT DIR", &getFlightDirectorChoice, nullptr, -1, &flightDirectorChoices},
    {kMenuBlank, L"USE PRESET", &usePresetAltitude},
    button(L"CANCEL", &cancelTargetEntry),
    end(),
};
// During vertical target entry, knob 2's default turn changes the rate and its function slot
// commits the entry.
MenuItem gVerticalRateKnobs[] = {
    knob(kMenuKnob2Default, L"VRATE", &onVerticalRateKnob),
    knob(kMenuKnob2Function, L"ENTER", &commitTargetEntry),
    end(),
};

// Map.
MenuItem gMapKnobs[] = {
    knob(kMenuKnob2Default, L"CRS", &onCourseKnob),
    knob(kMenuKnob2Function, L"SELECT", &onMapSelectKnob),
    knob(kMenuKnob2Function, L"DETAILS", &onDetailsKnob),
    knob(kMenuKnob1Default, L"HDG", &onHeadingKnob),
    knob(kMenuBothKnobs, L"HDG", &onHeadingKnob),
    knob(kMenuKnob1Function, L"RNG", &onRangeKnob),
    knob(kMenuKnob1Function, L"DIM", &adjustBacklight),
    end(),
};
// Index of DETAILS in gMapKnobs (CRS 0, SELECT 1, DETAILS 2). The ObjectDetails page engages it,
// and the map and cursor pages clear engagement when it is still on this item.
constexpr int kMapDetailsIndex = 2;
// Exit item of the object details page.
MenuItem gMapExitItem = button(L"MAP", &leaveObjectDetails);
// Pan keys of the MapCursor page, installed with gMapKnobs.
MenuItem gMapCursorMenu[] = {
    button(L"WEST", &panMapWest),
    button(L"EAST", &panMapEast),
    button(L"NORTH", &panMapNorth),
    button(L"SOUTH", &panMapSouth),
    end(),
};
// Exit item of MapCursor; it ends the pan.
MenuItem gMapCursorExit = button(L"Exit", &endMapPan);
// Installed by showNearestMenu over whatever knob menu is current. Each key opens one nearest page
// through openNearest.
MenuItem gNearestChoice[] = {
    button(L"AIRPORT", &openNearestAirports),
    button(L"WTHR FREQ", &openNearestWeatherFreqs),
    button(L"NAVAID", &openNearestNavaids),
    button(L"METAR", &openNearestMetars),
    end(),
};
// CANCEL drops the nearest choice and reinstalls the page's own menu.
MenuItem gNearestCancel = button(L"CANCEL", &showPageMenuKey);
// Both slots of knob 1 go to onNearestSelectKnob1 and both slots of knob 2 to onNearestSelectKnob,
// so the function press makes no difference here.
MenuItem gNearestKnobs[] = {
    knob(kMenuKnob1Default, L"SELECT", &onNearestSelectKnob1),
    knob(kMenuKnob1Function, L"SELECT", &onNearestSelectKnob1),
    knob(kMenuKnob2Default, L"SELECT", &onNearestSelectKnob),
    knob(kMenuKnob2Function, L"SELECT", &onNearestSelectKnob),
    end(),
};
// Exit of every nearest page. leaveNearestPage goes back to the cursor page while panning,
// otherwise to a map page.
MenuItem gNearestExit = button(L"MAP", &leaveNearestPage);
// Exit of the SetComFreq and SetNavFreq pages, going back to the object details.
MenuItem gFrequencyExit = button(L"Exit", &returnToObjectDetails);
// The frequency lists' knobs: SELECT on both, the first knob turning the other way.
MenuItem gSetComListKnobs[] = {
    knob(kMenuKnob2Default, L"SELECT", &onSetComListKnob),
    knob(kMenuKnob2Function, L"SELECT", &onSetComListKnob),
    knob(kMenuKnob1Default, L"SELECT", &onSetComListKnob1),
    knob(kMenuKnob1Function, L"SELECT", &onSetComListKnob1),
    end(),
};
// NAV twin of gSetComListKnobs, with the same slot layout.
MenuItem gSetNavListKnobs[] = {
    knob(kMenuKnob2Default, L"SELECT", &onSetNavListKnob),
    knob(kMenuKnob2Function, L"SELECT", &onSetNavListKnob),
    knob(kMenuKnob1Default, L"SELECT", &onSetNavListKnob1),
    knob(kMenuKnob1Function, L"SELECT", &onSetNavListKnob1),
    end(),
};

// Demo selection, flight plan, checklists, file browser, GPS status, limits.
MenuItem gSelectDemoMenu[] = {button(L"CANCEL", &cancelDemoSelect), end()};
// Both slots of knob 2 select a demo. showPageMenu engages item 1 when the SelectDemo page opens.
MenuItem gSelectDemoKnobs[] = {
    knob(kMenuKnob2Default, L"SELECT", &selectDemoKnob),
    knob(kMenuKnob2Function, L"SELECT", &selectDemoKnob),
    end(),
};
// Key menu of the Checklists page, installed with gChecklistKnobs and gChecklistExit.
MenuItem gChecklistMenu[] = {
    button(L"UP", &checklistUp),
    button(L"DOWN", &checklistDown),
    button(L"SELECT LIST", &checklistSelectList),
    end(),
};
// Knob 2 moves the checklist cursor in both slots; knob 1 has no entry.
MenuItem gChecklistKnobs[] = {
    knob(kMenuKnob2Default, L"CURSOR", &onChecklistCursor),
    knob(kMenuKnob2Function, L"CURSOR", &onChecklistCursor),
    end(),
};
MenuItem gChecklistExit = button(L"Exit", &exitChecklists);
// Key menu of the FileBrowser page.
MenuItem gFileBrowserMenu[] = {button(L"LOAD", &onFileBrowserLoad), end()};
// Knob 2 slots go to onFileBrowserKnob2 and knob 1 slots to onFileBrowserKnob1.
MenuItem gFileBrowserKnobs[] = {
    knob(kMenuKnob2Default, L"SELECT", &onFileBrowserKnob2),
    knob(kMenuKnob2Function, L"SELECT", &onFileBrowserKnob2),
    knob(kMenuKnob1Default, L"SELECT", &onFileBrowserKnob1),
    knob(kMenuKnob1Function, L"SELECT", &onFileBrowserKnob1),
    end(),
};
// Leaving the file browser opens the setup page.
MenuItem gFileBrowserExit = button(L"Exit", &openSetupPage);
// Installed without a knob menu on GpsStatus. NAV MODE and DEMO are deferred choices whose lists
// are built when pressed.
MenuItem gGpsStatusMenu[] = {
    button(L"SET MENU", &openSettingsMenu),
    {kMenuDeferredChoice, L"NAV MODE", &getNavSourceChoice, nullptr, -1, &buildNavSourceMenu},
    button(L"STATUS", &openStatusWindow),
    {kMenuDeferredChoice, L"DEMO", &demoMenuChoice, nullptr, -1, &buildDemoMenu},
    end(),
};
// Keys of the LimitsDiffer page; ACCEPT restores the main page menu.
MenuItem gLimitsDifferMenu[] = {
    button(L"ACCEPT", &restoreMainPageMenu),
    button(L"SEND LIMITS", &sendLimitsToOthers),
    button(L"SET MENU", &openSettingsMenu),
    end(),
};

// The autopilot menu pushed when a knob cycle starts on the flight display; kinds set by
// setupMainMenu.
MenuItem gAutopilotMenu[] = {
    {kMenuDeferredChoice, L"LAT A/P", &getLateralChoice, nullptr, -1, &buildLateralMenu},
    {kMenuDeferredChoice, L"VERT A/P", &getVerticalChoice, nullptr, -1, &buildVerticalMenu},
    {kMenuDeferredChoice, L"ARM (CAPT)", &getApproachChoice, nullptr, -1, &buildApproachMenu},
    {kMenuDeferredChoice, L"SAP", &getSapChoice, nullptr, -1, &buildSapMenu},
    end(),
};


// Pages that get map main menu 2 with gMapKnobs in showPageMenu; Wx500 counts as one. Any other
// page not handled by a case falls through to the flight-display menu.
bool isMapPage(PageId page)
{
    switch (page) {
    case PageId::Map:
    case PageId::MapEngine:
    case PageId::MapHsi:
    case PageId::MapCircle:
    case PageId::MapNorthUp:
    case PageId::Wx500: return true;
    default: return false;
    }
}

// A radio key: the menu engine calls every key with 0, so the radio is bound in the entry.
template <int (*Tune)(int), int Radio>
int tuneNearestKey(int)
{
    // Radio is a template argument so each (function, radio) pair is its own plain int(int)
    // handler. Example: tuneNearestKey<&tuneNearestCtaf, 2> ignores its argument and calls
    // tuneNearestCtaf(2).
    return Tune(Radio);
}

// The radio keys of the SET COM and SET NAV pages, for the usable radios. Rebuilt each time.
MenuItem gComRadioKeys[kRadioCount + 1];
// One slot per radio plus the end entry, the most fillRadioList can write.
MenuItem gNavRadioKeys[kRadioCount + 1];
// Indexed by radio number, the same index fillRadioList uses to pick its label.
constexpr MenuHandler kComRadioHandlers[kRadioCount] = {&tuneNearestKey<&tuneSelectedComFrequency, 0>,
                                                        &tuneNearestKey<&tuneSelectedComFrequency, 1>,
                                                        &tuneNearestKey<&tuneSelectedComFrequency, 2>};
// The third entry is null, so fillRadioList never offers a NAV key for that radio.
constexpr MenuHandler kNavRadioHandlers[kRadioCount] = {&tuneNearestKey<&tuneSelectedNavFrequency, 0>,
                                                        &tuneNearestKey<&tuneSelectedNavFrequency, 1>, nullptr};

// The nearest pages' keys: one entry per radio with the page's tuning, then "Direct". The SL40
// key stands when the radio is usable, and never on NearestNavaids.
MenuItem gNearestKeys[5];
// The page picks the handler set: NearestAirports uses CTAF, NearestNavaids uses navaid (third
// radio null), and any other page uses weather frequency. fillRadioList's end entry at [n] is
// overwritten by Direct. Example: radios 0 and 2 usable on airports gives n = 2, Direct at [2] and
// end at [3], which fits the five slots.
MenuItem* buildNearestKeys(PageId page)
{
    using Handlers = MenuHandler[3];
    static constexpr Handlers kCtaf = {&tuneNearestKey<&tuneNearestCtaf, 0>, &tuneNearestKey<&tuneNearestCtaf, 1>,
                                       &tuneNearestKey<&tuneNearestCtaf, 2>};
    static constexpr Handlers kWeather = {&tuneNearestKey<&tuneNearestWeatherFrequency, 0>,
                                          &tuneNearestKey<&tuneNearestWeatherFrequency, 1>,
                                          &tuneNearestKey<&tuneNearestWeatherFrequency, 2>};
    static constexpr Handlers kNavaid = {&tuneNearestKey<&tuneNearestNavaid, 0>, &tuneNearestKey<&tuneNearestNavaid, 1>,
                                         nullptr};
    const Handlers& h = page == PageId::NearestAirports ? kCtaf : page == PageId::NearestNavaids ? kNavaid : kWeather;
    int n = fillRadioList(gNearestKeys, h);
    gNearestKeys[n++] = button(L"Direct", &directToNearest);
    gNearestKeys[n] = end();
    return gNearestKeys;
}

// The synthetic approach's runway advisory is up (its owner reports state 1 while it offers
// runways): its knob menu replaces the page's.
bool runwayAdvisoryUp()
{
    // Each service is checked before it is called, so any service that is not installed reads as
    // "not up".
    const MenuServices& s = gMenuServices;
    return s.showRunwayKnobMenu && s.sapActive && s.sapActive() && s.runwayAdvisoryState && s.runwayAdvisoryState() == 1;
}

// Checked in this order: AOA calibration, then runway advisory, then baro edit; the first that
// holds owns the menu. Page history is cleared in every case.
void showFlightDisplayMenu(PageId page)
{
    clearPageHistory();
    if (gAoaCalibrationState.load(kRelaxed) != 0) {
        showAoaCalibrationMenu();
        return;
    }
    if (runwayAdvisoryUp()) {
        gMenuServices.showRunwayKnobMenu();
        return;
    }
    if (gBaroEditActive.load(kRelaxed)) {
        showBaroEditMenu(page);
        return;
    }
    // HSI pages get main menu 1 and every other flight-display page gets 0. The knob menu comes
    // from flightDisplayKnobMenu, which uses the same HSI test.
    const bool hsi = page == PageId::PfdHsi || static_cast<int>(page) == 47;
    setMenu(mainMenu(hsi ? 1 : 0), flightDisplayKnobMenu(page));
    E.knobSubMenu = gAutopilotMenu;
}

}  // namespace

// Writes a key for each radio whose handler is non-null and usable for tuning, packed in radio
// order, then an end entry at list[n]. It returns n, the key count without the end. The list needs
// kRadioCount + 1 slots.
int fillRadioList(MenuItem* list, const MenuHandler* handlers)
{
    static constexpr const wchar_t* kLabels[kRadioCount] = {L"SL30-1", L"SL30-2", L"SL40"};
    int n = 0;
    for (int radio = 0; radio < kRadioCount; ++radio) {
        if (handlers[radio] && isRadioUsableForTuning(radio)) list[n++] = button(kLabels[radio], handlers[radio]);
    }
    list[n] = end();
    return n;
}

int showConfirmPrompt(int)
{
    Lock lock(E.mutex);
    // Installs YES/NO with gConfirmExit as the exit item.
    installMenu(gConfirmPrompt, nullptr, &gConfirmExit, kMenuPage, true);
    return 0;
}

// True only while gConfirmPrompt is the installed menu.
bool isConfirmPrompt() { return isCurrentMenu(gConfirmPrompt); }

int showUpgradePageMenu(int)
{
    Lock lock(E.mutex);
    // The frame starts the upgrade on this page (and moves on to the console page).
    setCurrentPage(PageId::Upgrade);
    // No knob menu and no exit item, so CANCEL is the only way back from this page.
    installMenu(gUpgradeMenu, nullptr, nullptr, -1, true);
    return 0;
}

int acceptPowerUpStatus(int)
{
    // The damaged-file notices the page showed were before the pilot's eyes.
    acceptPowerUpStatusNotices();
    // The main page goes back before the presets are reset and before the limits check may install
    // its own page.
    restoreMainPage();
    // The decision, missed-approach and preset altitudes are unset at every start.
    for (std::atomic<int>& preset : gAltitudePresets) preset.store(kAltitudePresetUnset, kRelaxed);
    // Limits that differ from another display's are listed before the page's keys go in.
    if (!gDemoMode.load(kRelaxed)) showLimitsDifferPage();
    showPageMenu();
    return 0;
}

// On failure compare_exchange_weak reloads delay with the manager's current value, and the loop
// checks the bound again. Steps are 5 below 30 and 30 from there: 25 becomes 30, 30 becomes 60,
// 290 becomes 320. At 300 or above nothing changes.
int extendPowerUpDelay(int)
{
    // The manager thread lowers the delay meanwhile: raise it only from the value read.
    int delay = gDatabaseStartDelay.load(kRelaxed);
    while (delay < 300) {
        if (gDatabaseStartDelay.compare_exchange_weak(delay, delay < 30 ? delay + 5 : delay + 30, kRelaxed)) break;
    }
    return 0;
}

// Sets flight-plan state 2 and rebuilds the legs under gPlanMutex before taking E.mutex. Taking
// E.mutex first would reverse the lock order set for these two mutexes.
int openFlightPlanPage(PageId returnPage)
{
    if (returnPage != PageId::FlightPlan) gFlightPlanReturnPage.store(returnPage, kRelaxed);
    setFlightPlanPageState(2);
    // gPlanMutex comes before the menu engine's mutex: rebuild (and relabel) first.
    rebuildActiveLegsLocked();
    Lock lock(E.mutex);
    setCurrentPage(PageId::FlightPlan);
    showPageMenu();
    return 0;
}

// Opens the plan page with the current page as the page to return to.
int openFlightPlanPageHere(int) { return openFlightPlanPage(currentPage()); }

int exitFlightPlanStep(int)
{
    // Each installer takes the menu engine's mutex itself: the Legs menu's relabelling takes
    // gPlanMutex first, which must not be taken inside the menu engine's mutex.
    switch (flightPlanPageState()) {
    // These states leave the plan page: selectionMode is cleared, the stored return page comes
    // back, and its menu is installed.
    case 0:
    case 1:
    case 2:
    case 6:
    case 14: {
        Lock lock(E.mutex);
        E.selectionMode = false;
        setCurrentPage(gFlightPlanReturnPage.load(kRelaxed));
        showPageMenu();
        return 0;
    }
    // State 7 steps back to 5 and states 8 and 10 step back to 6, each reopening ident entry; 12,
    // 13 and 15 return to the user waypoint list.
    case 7:
        setFlightPlanPageState(5);
        return showWaypointIdentEntryMenu();
    case 8:
    case 10:
        setFlightPlanPageState(6);
        return showWaypointIdentEntryMenu();
    case 12:
    case 13:
    case 15: return returnToUserWaypointList(3);
    // State 16 steps back to 3 with the load list, and 18 steps back to 17 with the save list.
    case 16:
        setFlightPlanPageState(3);
        return showPlanLoadListMenu();
    case 18:
        setFlightPlanPageState(17);
        return showPlanSaveListMenu();
    // Any other state resets to 2 and refreshes the plan keys before the edit menu is shown.
    default:
        setFlightPlanPageState(2);
        refreshFlightPlanKeys();
        return showFlightPlanEditMenu();
    }
}

namespace {
// Resets gNearestState to 0 on every open, so a nearest page never keeps the previous page's
// state.
int openNearest(PageId page)
{
    Lock lock(E.mutex);
    gNearestState.store(0, kRelaxed);
    setCurrentPage(page);
    showPageMenu();
    return 0;
}
}  // namespace

int openNearestAirports(int) { return openNearest(PageId::NearestAirports); }
int openNearestWeatherFreqs(int) { return openNearest(PageId::NearestWeatherFreq); }
int openNearestNavaids(int) { return openNearest(PageId::NearestNavaids); }
int openNearestMetars(int) { return openNearest(PageId::NearestMetar); }

int leaveNearestPage(int)
{
    // While a pan is active, leaving goes back to the cursor page rather than the map page.
    if (gMapView.panActive.load(kRelaxed)) {
        Lock lock(E.mutex);
        setCurrentPage(PageId::MapCursor);
        showPageMenu();
        return 0;
    }
    return selectMapPage();
}

int showNearestMenu(int)
{
    Lock lock(E.mutex);
    // Keeps the current knob menu and has no knob exit, so knobs act as before while the choice is
    // shown.
    installMenu(gNearestChoice, E.knobMenu, &gNearestCancel, kMenuPage, false);
    return 0;
}

// Adapters to the engine's int(int) handler form; the argument is ignored.
int selectNavSourceGps1Key(int) { return selectNavSourceGps1(); }
int selectNavSourceGps2Key(int) { return selectNavSourceGps2(); }
int selectNavSourceNav1Key(int) { return selectNavSourceNav1(); }
int selectNavSourceNav2Key(int) { return selectNavSourceNav2(); }

int showPageMenuKey(int)
{
    showPageMenu();
    return 0;
}


// Same HSI test as showFlightDisplayMenu; any other page gets gPfdKnobs.
MenuItem* flightDisplayKnobMenu(PageId page)
{
    if (page == PageId::PfdMap) return gPfdMapKnobs;
    if (page == PageId::PfdHsi || static_cast<int>(page) == 47) return gPfdHsiKnobs;
    return gPfdKnobs;
}

MenuItem* altitudeKnobMenu() { return gAltitudeKnobs; }
MenuItem* autopilotMenu() { return gAutopilotMenu; }
MenuItem* mapKnobMenu() { return gMapKnobs; }

// Publishes the tables to gMenuServices under E.mutex. Slots 0 to 2 of autopilotChoices are
// lateral, approach and SAP; vertical is not among them.
void registerMenuTables()
{
    Lock lock(E.mutex);
    MenuServices& s = gMenuServices;
    s.statusMenu = statusWindowMenu();
    s.statusScrollKnobMenu = statusWindowKnobMenu();
    s.altitudeKnobMenu = gAltitudeKnobs;
    s.autopilotMenu = gAutopilotMenu;
    s.verticalTargetMenu = gVerticalTargetMenu;
    s.verticalRateKnobMenu = gVerticalRateKnobs;
    s.baroKnobMenu = gBaroKnobs;
    s.altitudeKnob = &onAltitudeKnob;
    s.verticalRateKnob = &onVerticalRateKnob;
    s.autopilotChoices[0] = &getLateralChoice;
    s.autopilotChoices[1] = &getApproachChoice;
    s.autopilotChoices[2] = &getSapChoice;
    s.pfdLockOn = [] { return gPfdLock.load(std::memory_order_relaxed) != 0; };
    // The lightning detector is present while a WX-500 reader port is bound.
    s.wx500Present = [] {
        const WX500* wx = gWX500;
        return wx != nullptr && wx->hasReader();
    };
    registerAutopilotMenuServices();
    // Main menus 0 to 3 are published; showPageMenu uses 3 for Engine, 2 for map pages, and 0 or 1
    // for the flight display.
    for (int i = 0; i < 4; ++i) s.mainMenus[i] = mainMenu(i);
    // These arrays are refilled on each entry to SetComFreq or SetNavFreq; the services keep the
    // array addresses, not a copy of the contents.
    s.radioListMenus[0] = gComRadioKeys;
    s.radioListMenus[1] = gNavRadioKeys;
    registerMoreMenuTables();
    registerRunTimeMenus();
    registerPilotSetServices();
    registerRunwayKnobServices();
    registerFuelEntryServices();
}

// On the Status page showPageMenu recomputes this entry from the fault log's presence, so the
// forced button holds only until the next reinstall there.
void enableStatusFeedbackKey()
{
    Lock lock(E.mutex);
    gStatusPageMenu[kFeedbackKeyIndex].kind = kMenuButton;
}

// Chooses the menu from currentPage() while holding E.mutex. Explicit cases come first; any other
// page ends up in the map or flight-display branch.
void showPageMenu()
{
    Lock lock(E.mutex);
    const PageId page = currentPage();
    switch (page) {
    case PageId::Status:
        // "FEED BACK" acts while a fault log waits to be reported.
        gStatusPageMenu[kFeedbackKeyIndex].kind = host::fileInfo(kFaultLogPath) ? kMenuButton : kMenuBlank;
        installMenu(gStatusPageMenu, nullptr, nullptr, kMenuPage, true);
        return;
    case PageId::Engine:
        clearPageHistory();
        setMenu(mainMenu(3), engineKnobMenu());
        updateEngineKnobMenu();
        return;
    case PageId::SettingsMenu:
        openSettingsMenu();
        return;
    case PageId::SetupPage:
        openSetupPage();
        return;
    case PageId::FeedbackReport:
        showFeedbackPage();
        return;
    case PageId::Upgrade:
        showUpgradePageMenu();
        return;
    case PageId::ObjectDetails:
        installMenu(objectDetailsPageMenu(mapSelectionKind()), gMapKnobs, &gMapExitItem, kMenuPage, false);
        // Engages the DETAILS knob so knob 2 acts on it from the start.
        E.engagedKnob2 = E.engagedItem = kMapDetailsIndex;
        return;
    case PageId::SetComFreq:
    case PageId::SetNavFreq:
        if (page == PageId::SetComFreq) {
            fillRadioList(gComRadioKeys, kComRadioHandlers);
            setMenuNoKnobExit(gComRadioKeys, gSetComListKnobs);
        } else {
            fillRadioList(gNavRadioKeys, kNavRadioHandlers);
            setMenuNoKnobExit(gNavRadioKeys, gSetNavListKnobs);
        }
        // These pages set the exit item and mode directly, because setMenuNoKnobExit installs the
        // keys and knobs without one.
        E.exitItem = &gFrequencyExit;
        setMenuMode(kMenuPage);
        return;
    case PageId::SelectDemo:
        installMenu(gSelectDemoMenu, gSelectDemoKnobs, nullptr, kMenuPage, true);
        E.engagedKnob2 = E.engagedItem = 1;
        return;
    case PageId::FlightPlan:
        showFlightPlanEditMenu();
        return;
    case PageId::NearestAirports:
    case PageId::NearestWeatherFreq:
    case PageId::NearestMetar:
    case PageId::NearestNavaids:
        installMenu(buildNearestKeys(page), gNearestKnobs, &gNearestExit, kMenuPage, false);
        return;
    case PageId::GpsStatus:
        setMenu(gGpsStatusMenu, nullptr);
        return;
    case PageId::LimitsDiffer:
        installMenu(gLimitsDifferMenu, setupKnobMenu(), nullptr, kMenuPage, true);
        // The limits page starts with nothing engaged on the setup knob menu.
        clearEngaged();
        return;
    case PageId::MapCursor:
        clearPageHistory();
        installMenu(gMapCursorMenu, gMapKnobs, &gMapCursorExit, kMenuPage, false);
        // Clears engagement only when it was left on DETAILS from the details page.
        if (E.engagedItem == kMapDetailsIndex) clearEngaged();
        return;
    case PageId::Checklists:
        installMenu(gChecklistMenu, gChecklistKnobs, &gChecklistExit, kMenuPage, false);
        return;
    case PageId::FileBrowser:
        installMenu(gFileBrowserMenu, gFileBrowserKnobs, &gFileBrowserExit, kMenuPage, false);
        return;
    case PageId::SelectObjectAtCursor:
        return;  // the select page keeps the cursor keys and knobs that opened it
    default:
        break;
    }
    // Runs setupMainMenu before the runway advisory check. DETAILS engagement is read before
    // setMenu replaces the menus and cleared only after.
    if (isMapPage(page)) {
        clearPageHistory();
        setupMainMenu();
        if (runwayAdvisoryUp()) {
            gMenuServices.showRunwayKnobMenu();
            return;
        }
        const bool detailsEngaged = E.knobMenu == gMapKnobs && E.engagedItem == kMapDetailsIndex;
        setMenu(mainMenu(2), gMapKnobs);
        if (detailsEngaged) clearEngaged();
        return;
    }
    // Every other page, the flight-display pages included, takes its menu from
    // showFlightDisplayMenu.
    showFlightDisplayMenu(page);
}
