// The set-up, calibration, flight-plan, map, alarm and run-time menus: each installer puts its
// unity: alone (its helpers share names with other tests of the folder)
// keys and knob functions up as listed, with the page mode, pin and exit item it owns.
#include "app/menus/main_menu.h"
#include "app/menus/menu_tables.h"
#include "app/menus/run_time_menus.h"
#include "base/page_id.h"
#include "dulink/logbook.h"
#include "engine/engine_menu_actions.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/servo_link.h"
#include "plan/plan_menu_actions.h"
#include "sensors/ahrs_menu_actions.h"
#include "sensors/angle_of_attack.h"
#include "settings/map_state_values.h"
#include "setup_pages/setup_page_menus.h"
#include "support/unit_root_fixture.h"

#include "base/page_id.h"
#include "sensors/mag_cal_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "LABEL" for a button, "LABEL/kind" otherwise; a blank key without label is "/13".
std::vector<std::wstring> describe(const MenuItem* menu)
{
    // Builds one string per entry of a menu, up to the length menuLength reports. A null label
    // counts as empty, and any kind other than kMenuButton is added after a slash. For example, a
    // knob entry "SELECT" of kind 7 becomes "SELECT/7", and an unlabelled entry of kind 13 becomes
    // "/13".
    std::vector<std::wstring> out;
    for (int i = 0, n = menuLength(menu); i < n; ++i) {
        std::wstring s = menu[i].label ? menu[i].label : L"";
        if (menu[i].kind != kMenuButton) s += L"/" + std::to_wstring(menu[i].kind);
        out.push_back(s);
    }
    return out;
}

using Strings = std::vector<std::wstring>;

// One case of the table test: the installer to call, the keys and knob entries it should leave in
// gMenuEngine as describe() renders them, and the page state expected afterwards.
struct Row {
    const char* name;
    // Always called with 0; the test ignores the return value.
    int (*install)(int);
    Strings keys;
    Strings knobs;         // empty: no knob menu
    // Compared with gMenuEngine.pinned after the install.
    bool pinned;
    // True when the installer should leave a non-null gMenuEngine.exitItem.
    bool hasExit;
    bool (*isShown)();     // the menu's own predicate, when it has one
};
// A case prints as its name (failure messages, --gtest_list_tests), not as its bytes.
void PrintTo(const Row& c, std::ostream* os) { *os << c.name; }

// Each case starts from a reset engine with the tables registered, the PFD as the current page,
// flight-plan page state 2 and no angle-of-attack calibration running.
class MenuTables : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        // The engine is reset before the tables are registered, so no menu from an earlier case is
        // left behind.
        resetMenuEngine();
        registerMenuTables();
        setCurrentPage(PageId::Pfd);
        setFlightPlanPageState(2);
        // The flight-plan keys of an empty internal plan.
        gPlanViewChoice.store(1);
        rebuildActiveLegsLocked();
        gPlanViewChoice.store(0);
        // A non-zero state here would replace the PFD's keys with the calibration keys, as
        // AoaCalibrationMenuFollowsTheState shows for state 2.
        gAoaCalibrationState.store(0);
    }
};

// Shared by the trim, edit-set, TAS-done and pitch-trim cases, which all expect these four knob
// entries.
const Strings kSetupKnobs = {L"SELECT/7", L"SELECT/8", L"CHANGE/5", L"CHANGE/6"};
// The Legs keys of an empty internal plan: "Add" at the empty row, no "Set Leg" without a node.
const Strings kFlightPlanKeys = {L"Add", L"Clear FP", L"Direct Mode", L"Set Leg/13"};
// Two unlabelled keys, then NO and YES; shared by the delete, clear, copy and save-changes plan
// prompts.
const Strings kYesNoBlank = {L"/13", L"/13", L"NO", L"YES"};
// Shared by every logbook case except the value edit, which has CHANGE knobs.
const Strings kLogbookKnobs = {L"SELECT/7", L"SELECT/8"};

// Each case installs its menu and checks the keys, knob entries, mode, pin and exit item against
// its row.
TEST_P(MenuTables, InstallsItsKeys)
{
    const Row& row = GetParam();
    // Installs into the engine that SetUp has just reset.
    row.install(0);
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu), row.keys);
    // A row with empty knobs expects describe() to return nothing for the knob menu.
    EXPECT_EQ(describe(gMenuEngine.knobMenu), row.knobs);
    // Every row expects page mode, whatever else it sets.
    EXPECT_EQ(gMenuEngine.mode, kMenuPage);
    EXPECT_EQ(gMenuEngine.pinned, row.pinned);
    EXPECT_EQ(gMenuEngine.exitItem != nullptr, row.hasExit);
    // Only rows with a predicate check it; the check confirms that the predicate recognises its
    // own menu once it is installed.
    if (row.isShown) {
        EXPECT_TRUE(row.isShown());
    }
}

// The name generator turns each row's name into the case's suffix, for example
// Catalogue/MenuTables.InstallsItsKeys/trim_cal.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, MenuTables,
    ::testing::Values(
        Row{"trim_cal", &showTrimCalibrationMenu, {L"SET", L"MAIN", L"PAGE"}, kSetupKnobs, true, false, nullptr},
        Row{"edit_set", &showSetupEditSetMenu, {L"SAVE", L"CANCEL", L"MAIN", L"SET"}, kSetupKnobs, true, false, nullptr},
        Row{"ahrs_setup", &showAhrsSetupMenu, {L"SAVE", L"CANCEL", L"MAIN", L"AHRS/13"},
            {L"SELECT/7", L"BARO/8", L"CHANGE/5"}, true, false, nullptr},
        Row{"tas_cal", &showTasCalMenu, {L"EDIT", L"START CAL", L"EXIT", L"DELETE"}, {L"SELECT/7", L"SELECT/8"}, true, false,
            nullptr},
        Row{"tas_ready", &showTasCalReadyMenu, {L"/13", L"READY", L"EXIT"}, {L"HDG/7"}, true, false, nullptr},
        Row{"tas_running", &showTasCalRunningMenu, {L"/13", L"/13", L"EXIT"}, {}, true, false, nullptr},
        Row{"tas_done", &showTasCalDoneMenu, {L"DONE"}, kSetupKnobs, true, false, nullptr},
        Row{"tas_delete", &showTasCalDeletePrompt, {L"YES", L"/13", L"/13", L"NO"}, {}, true, false, &isTasCalDeletePrompt},
        Row{"flight_plan", &showFlightPlanEditMenu, kFlightPlanKeys,
            {L"Select/8", L"Del WP/5", L"Sel FP/5", L"Rev FP/5", L"Save/5", L"User WP/5", L"Clr FP/5", L"Details/6",
             L"PFD On/6", L"External/6", L"Copy/13", L"Import/6"},
            false, true, nullptr},
        Row{"plan_load_list", &showPlanLoadListMenu, {L"Up", L"Down", L"Load", L"Edit Name"},
            {L"CURSOR/7", L"CURSOR/5", L"CURSOR/8", L"DELETE/6"}, false, true, nullptr},
        Row{"plan_save_list", &showPlanSaveListMenu, {L"Up", L"Down", L"Save"},
            {L"CURSOR/7", L"CURSOR/5", L"CURSOR/8", L"DELETE/12"}, false, true, nullptr},
        Row{"ident_entry", &showWaypointIdentEntryMenu, {L"ABCDEFGH/4", L"IJKLMNO/4", L"PQRSTUV/4", L"WXYZ012/4", L"3456789 /4"},
            {L"CLR/5", L"EXIT/5", L"NEXT/6", L"CREATE/6", L"K/6", L"LIST/6", L"USE MAP/6"}, false, true, nullptr},
        Row{"ident_list", &showIdentListMenu, {L"ENTER"}, {L"SELECT/8"}, false, true, nullptr},
        Row{"name_entry", &showPlanNameEntryMenu, {L"ABCDEFGH/4", L"IJKLMNOP/4", L"QRSTUVWX/4", L"YZ012345/4", L"6789 -.//4"},
            {L"CURSOR/7", L"NEXT/6", L"SAVE/6", L"EXIT/6", L"CLEAR/6"}, false, true, nullptr},
        Row{"user_waypoints", &showUserWaypointListMenu, {L"NEW", L"EDIT", L"DELETE", L"Direct"}, {L"CURSOR/8", L"CURSOR/7"},
            false, true, nullptr},
        Row{"import", &showImportFileMenu, {L"Up", L"Down", L"Load"}, {L"SELECT/7"}, false, true, nullptr},
        Row{"delete_plan", &showDeletePlanPrompt, kYesNoBlank, {}, true, true, &isDeletePlanPrompt},
        Row{"clear_plan", &showClearPlanPrompt, kYesNoBlank, {}, true, true, &isClearPlanPrompt},
        Row{"copy_plan", &showCopyPlanPrompt, kYesNoBlank, {}, true, true, &isCopyPlanPrompt},
        Row{"save_changes", &showSaveChangesPrompt, kYesNoBlank, {}, true, true, &isSaveChangesPrompt},
        Row{"delete_waypoint", &showDeleteWaypointPrompt, {L"YES", L"NO"}, {}, true, true, &isDeleteWaypointPrompt},
        Row{"plan_nearest_airports", &openNearestAirportsForPlan, {L"Direct"}, {L"SELECT/7", L"SELECT/8"}, false, true, nullptr},
        Row{"object_details", &showObjectDetailsMenu, {L"FREQ", L"TAF"}, {L"SCROLL/8"}, false, true, nullptr},
        Row{"winds", &showWindsMenu, {L"/13", L"AUTO", L"UP", L"DOWN"}, {L"HEIGHT/8", L"HEIGHT/6", L"RNG/5", L"DIM/5"}, false,
            true, nullptr},
        Row{"servo_test", &showServoTestPrompt, {L"YES", L"NO"}, {}, true, true, &isServoTestPrompt},
        Row{"servo_direction", &confirmServoTest, {L"CONFIRM", L"REVERSE"}, {}, true, true, &isServoDirectionMenu},
        Row{"preset_altitude", &showPresetAltitudeMenu, {L"CANCEL", L"CLEAR"}, {L"SET/6"}, true, false, nullptr},
        Row{"pitch_trim", &showPitchTrimCalMenu, {L"EXIT", L"START CAL"}, kSetupKnobs, true, false, nullptr},
        Row{"aux_name", &showAuxNameEntryMenu, {L"ABCDEFGH/4", L"IJKLMNOP/4", L"QRSTUVWX/4", L"YZ012345/4", L"6789 -.//4"},
            {L"SELECT/7", L"NEXT/6", L"CASE/6", L"SAVE/6", L"EXIT/6"}, false, false, nullptr},
        Row{"keep_aux_name", &showKeepAuxNamePrompt, {L"YES", L"NO"}, {}, true, true, &isKeepAuxNamePrompt},
        Row{"flight_id", &showFlightIdEntryMenu, {L"ABCDEFGHI/4", L"JKLMNOPQR/4", L"STUVWXYZ/4", L"0123456789/4", L" /4"},
            {L"SELECT/7", L"NEXT/6", L"SAVE/6", L"EXIT/6"}, false, true, nullptr},
        Row{"keep_flight_id", &showKeepFlightIdPrompt, {L"YES", L"NO"}, {}, true, true, &isKeepFlightIdPrompt},
        Row{"mode_s", &showModeSAddressEntryMenu, {L"0123/4", L"456/4", L"789/4", L"ABC/4", L"DEF/4"},
            {L"SELECT/7", L"NEXT/6", L"SAVE/6", L"EXIT/6"}, false, true, nullptr},
        Row{"keep_mode_s", &showKeepModeSAddressPrompt, {L"YES", L"NO"}, {}, true, true, &isKeepModeSAddressPrompt},
        Row{"ahrs_load_source", &showAhrsLoadSourceMenu, {L"USB", L"LAST"}, {}, true, true, &isAhrsLoadSourceMenu},
        Row{"checklist_list", &showChecklistListMenu, {L"LOAD", L"IMPORT", L"EXPORT"}, {L"CURSOR/8", L"CURSOR/6"}, false, true,
            nullptr},
        Row{"checklist_import", &showChecklistImportPrompt, {L"YES", L"NO"}, {}, true, true, &isChecklistImportPrompt},
        Row{"checklist_export", &showChecklistExportPrompt, {L"YES", L"NO"}, {}, true, true, &isChecklistExportPrompt},
        Row{"checklist_transfer", &showChecklistTransferMenu, {L"CANCEL"}, {}, true, true, &isChecklistTransferMenu},
        Row{"logbook", &showLogbookMenu, {L"DOWN LOAD", L"EDIT"}, kLogbookKnobs, false, true, nullptr},
        Row{"logbook_download", &showLogbookDownloadMenu, {L"/13", L"NEW", L"ALL"}, kLogbookKnobs, false, true, nullptr},
        Row{"logbook_edit", &showLogbookEditMenu, {L"TYPE", L"PAS", L"FUEL ADDED", L"OIL ADDED"}, kLogbookKnobs, false, true,
            nullptr},
        Row{"logbook_type", &showLogbookTypeMenu, {L"VFR", L"IFR"}, kLogbookKnobs, false, true, nullptr},
        Row{"logbook_value", &showLogbookValueEditMenu, {L"SAVE", L"CANCEL"}, {L"CHANGE/7", L"CHANGE/8"}, false, true,
            &isLogbookEditMenu},
        Row{"mag_cal", &showMagCalMenu, {L"START", L"CLEAR", L"EXIT"}, {}, true, false, nullptr},
        Row{"mag_cal_prompt",
            [](int) {
                // Wraps showMagCalPrompt so that it fits the int(int) installer slot. Argument 3
                // gives the YES/NO prompt, and 0 does too later in this file, whereas 4 installs
                // nothing.
                showMagCalPrompt(3);
                return 0;
            },
            {L"YES", L"NO"}, {}, true, true, &isMagCalPrompt}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Like MenuTables but without the plan rebuild. Tests that need the plan set it up themselves.
class RunTimeMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetMenuEngine();
        registerMenuTables();
        setCurrentPage(PageId::Pfd);
        setFlightPlanPageState(2);
        gAoaCalibrationState.store(0);
    }
};

// Walks showAoaCalibrationMenu through several states, then checks that the calibration takes over
// the PFD's page menu and that an unknown state ends it.
TEST_F(RunTimeMenus, AoaCalibrationMenuFollowsTheState)
{
    struct Case {
        int state;
        Strings keys;
        Strings knobs;
    };
    // States 2 and 5 give the same START keys. State 4 gives no keys and no knobs, yet it still
    // has an exit item, as the loop checks.
    const Case cases[] = {
        {1, {L"/13", L"/13", L"SAVE"}, {L"ADJUST/8", L"ADJUST/6"}},
        {2, {L"/13", L"START"}, {}},
        {5, {L"/13", L"START"}, {}},
        {4, {}, {}},
        {9, {L"/13", L"ACK"}, {}},
    };
    for (const Case& c : cases) {
        gAoaCalibrationState.store(c.state);
        showAoaCalibrationMenu();
        EXPECT_EQ(describe(gMenuEngine.softKeyMenu), c.keys) << c.state;
        EXPECT_EQ(describe(gMenuEngine.knobMenu), c.knobs) << c.state;
        // Every listed state leaves an exit item, even when the menu has no keys.
        EXPECT_NE(gMenuEngine.exitItem, nullptr) << c.state;
        EXPECT_EQ(gMenuEngine.mode, kMenuPage) << c.state;
    }
    // While the calibration runs the flight display's keys are its menu.
    gAoaCalibrationState.store(2);
    setCurrentPage(PageId::Pfd);
    // With state 2, showPageMenu on the PFD installs the calibration keys in place of the PFD's
    // own.
    showPageMenu();
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu), (Strings{L"/13", L"START"}));
    // Any other state ends the calibration and puts the page's keys back.
    gAoaCalibrationState.store(11);
    showAoaCalibrationMenu();
    // State 11 resets the state to 0 and installs mainMenu(0), the menu of the PFD, which SetUp
    // made the current page.
    EXPECT_EQ(gAoaCalibrationState.load(), 0);
    EXPECT_TRUE(isCurrentMenu(mainMenu(0)));
}

TEST_F(RunTimeMenus, KeyboardCaseAndPitchTrimLabelsAreRewritten)
{
    showAuxNameEntryMenu();
    // Lowercase rewrites every key that has letters. The last key, which has digits and
    // punctuation only, reads the same in both cases.
    setKeyboardLowerCase();
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu),
              (Strings{L"abcdefgh/4", L"ijklmnop/4", L"qrstuvwx/4", L"yz012345/4", L"6789 -.//4"}));
    showAuxNameEntryMenu();  // opens in upper case every time
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu)[0], L"ABCDEFGH/4");

    showPitchTrimCalMenu();
    setPitchTrimCalStoreLabels();
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu), (Strings{L"STORE TRIM CAL", L"RE START"}));
    showPitchTrimCalMenu();
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu), (Strings{L"EXIT", L"START CAL"}));
}

TEST_F(RunTimeMenus, DigitEntryAndLevelModeKnob)
{
    showDigitEntryMenu();
    EXPECT_TRUE(isDigitEntryMenu());
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu), (Strings{L"01234/4", L"56789/4", L"PREV DIGIT", L"NEXT DIGIT"}));
    // The digit entry menu pins itself.
    EXPECT_TRUE(gMenuEngine.pinned);

    EXPECT_EQ(describe(levelModeMenu()), (Strings{L"HDG ALT", L"NAV ALT", L"S&L", L"180\u00b0 ALT HLD"}));
    // With true, two "A/P Menu" entries of kinds 8 and 6 follow SEL HDG; with false, only SEL HDG
    // is left.
    EXPECT_EQ(describe(levelModeKnobMenu(true)), (Strings{L"SEL HDG/7", L"A/P Menu/8", L"A/P Menu/6"}));
    EXPECT_EQ(describe(levelModeKnobMenu(false)), (Strings{L"SEL HDG/7"}));
    // The services table points at the same static menu that levelModeMenu() returns.
    EXPECT_EQ(gMenuServices.levelModeMenu, levelModeMenu());
    gAutopilotEngageState.store(0);
    // Enter returns 1 and moves the engage state from 0 to 3; exit returns 0.
    EXPECT_EQ(onApMenuKnob(kKnobEnter), 1);
    EXPECT_EQ(gAutopilotEngageState.load(), 3);
    EXPECT_EQ(onApMenuKnob(kKnobExit), 0);
    gValuePopupState.store(1);
    // Leaving the level-mode menu clears a value popup that is open (state 1 goes to 0).
    leaveLevelModeMenu();
    EXPECT_EQ(gValuePopupState.load(), 0);
}

TEST_F(RunTimeMenus, ServoReverseFlipsBetweenOneAndTwo)
{
    // Each reverse swaps 1 and 2, so two calls bring the direction back to where it started.
    gServoTestDirection.store(1);
    reverseServoDirection();
    EXPECT_EQ(gServoTestDirection.load(), 2);
    reverseServoDirection();
    EXPECT_EQ(gServoTestDirection.load(), 1);
    // Confirm installs the direction menu, and leaving it makes isServoDirectionMenu false again.
    confirmServoTest();
    leaveServoDirectionMenu();
    EXPECT_FALSE(isServoDirectionMenu());
}

TEST_F(RunTimeMenus, MapCursorNextAlternatesTheTwoMenus)
{
    // Starts from cursor menu 0, so the first Next goes to menu 1 and the second goes back to 0.
    setMenu(mapCursorMenu(0), mapKnobMenu());
    EXPECT_EQ(describe(mapCursorMenu(0)), (Strings{L"WPT DETAILS", L"Direct", L"NEAR", L"Next"}));
    EXPECT_EQ(describe(mapCursorMenu(1)), (Strings{L"CREATE WP", L"GPS SEQ/2", L"/13", L"Next"}));
    showMapCursorNextMenu();
    EXPECT_TRUE(isCurrentMenu(mapCursorMenu(1)));
    showMapCursorNextMenu();
    EXPECT_TRUE(isCurrentMenu(mapCursorMenu(0)));
}

TEST_F(RunTimeMenus, WindsMenuRestoresTheBackground)
{
    // On the map page, the winds menu keeps the background it found (2). Leaving restores it even
    // after it changed to 3, then installs mainMenu(2), the map's menu.
    setCurrentPage(PageId::Map);
    gMapBackground.store(2);
    showWindsMenu();
    gMapBackground.store(3);
    leaveWindsMenu();
    EXPECT_EQ(gMapBackground.load(), 2);
    EXPECT_TRUE(isCurrentMenu(mainMenu(2)));
}

TEST_F(RunTimeMenus, AlarmInhibitMenuAndBack)
{
    // Installs the alarm menu with no knob menu before the inhibit menu is opened from it.
    setMenuNoKnobExit(alarmMenu(), nullptr);
    EXPECT_EQ(describe(alarmMenu()), (Strings{L"SHOW/1", L"HELP/1", L"ACK", L"EXIT", L"INHIBIT"}));
    showInhibitMenu();
    EXPECT_TRUE(isCurrentMenu(alarmInhibitMenu()));
    EXPECT_EQ(describe(alarmInhibitMenu()), (Strings{L"FLIGHT", L"15 MIN", L"1 MIN", L"/13", L"NO INHIBIT"}));
    // Leaving the inhibit menu goes back to the alarm menu it came from.
    leaveInhibitMenu();
    EXPECT_TRUE(isCurrentMenu(alarmMenu()));
}

TEST_F(RunTimeMenus, ObjectDetailsOfKindTwoOrThreeHasNoKeys)
{
    // Kind 0 has Direct between FREQ and TAF, whereas the object_details row installs FREQ and TAF
    // only.
    EXPECT_EQ(describe(objectDetailsPageMenu(0)), (Strings{L"FREQ", L"Direct", L"TAF"}));
    EXPECT_TRUE(describe(objectDetailsPageMenu(2)).empty());
    EXPECT_TRUE(describe(objectDetailsPageMenu(3)).empty());
}

TEST_F(RunTimeMenus, InsertFromNearestAndBack)
{
    // The plan page opens with view choice 1, which is then set back to 0 before the insert menu
    // is shown.
    gPlanViewChoice.store(1);
    openFlightPlanPage(PageId::Map);
    gPlanViewChoice.store(0);
    showInsertFromNearestMenu();
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu), (Strings{L"AIRPORT", L"NAVAID"}));
    openNearestNavaidsForPlan();
    EXPECT_EQ(currentPage(), PageId::NearestNavaids);
    // The navaids page's exit item returns to the flight-plan page with the same keys as the empty
    // plan in MenuTables.
    gMenuEngine.exitItem->handler(0);
    EXPECT_EQ(currentPage(), PageId::FlightPlan);
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu), kFlightPlanKeys);
}

TEST_F(RunTimeMenus, FlightPlanExitStepsBackByState)
{
    openFlightPlanPage(PageId::Map);
    // State 16 steps back to state 3 with the load-list keys, and state 8 steps back to 6 with the
    // name keyboard. State 2 leaves to the page the plan was opened from (Map).
    setFlightPlanPageState(16);
    exitFlightPlanStep();
    EXPECT_EQ(flightPlanPageState(), 3);
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu), (Strings{L"Up", L"Down", L"Load", L"Edit Name"}));
    setFlightPlanPageState(8);
    exitFlightPlanStep();
    EXPECT_EQ(flightPlanPageState(), 6);
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu)[0], L"ABCDEFGH/4");
    setFlightPlanPageState(2);
    exitFlightPlanStep();
    EXPECT_EQ(currentPage(), PageId::Map);
}

TEST_F(RunTimeMenus, NavRadioChoiceWithoutRadiosIsEmpty)
{
    // With no radios, there is no knob menu but still an exit item.
    showNavRadioChoiceMenu();
    EXPECT_EQ(gMenuEngine.knobMenu, nullptr);
    EXPECT_NE(gMenuEngine.exitItem, nullptr);
    // SEND LISTS with no radio does nothing.
    MenuItem* before = gMenuEngine.softKeyMenu;
    showSendListsMenu();
    EXPECT_EQ(gMenuEngine.softKeyMenu, before);
}

// Uses the unit-root fixture so that flash() names a real file the page menu can look for.
class FeedbackKey : public UnitRootFixture {};

TEST_F(FeedbackKey, ActsOnlyWhileAFaultLogExists)
{
    resetMenuEngine();
    setCurrentPage(PageId::Status);
    showPageMenu();
    // Without a fault log, FEED BACK carries kind 13, the same as the unlabelled keys.
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu), (Strings{L"ACCEPT", L"DELAY LOAD/14", L"/13", L"FEED BACK/13"}));
    // Writing any FAULT.LOG and rebuilding the menu turns FEED BACK into a plain button whose
    // handler opens the feedback report page.
    std::ofstream(flash("FAULT.LOG")) << "fault\n";
    showPageMenu();
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu)[3], L"FEED BACK");
    gMenuEngine.softKeyMenu[3].handler(0);
    EXPECT_EQ(currentPage(), PageId::FeedbackReport);
}

}  // namespace

TEST_F(RunTimeMenus, BaroEditKeysComeAfterAoaCalibrationAndRunway)
{
    const Strings baroKeys = {L"/13", L"/13", L"/13", L"CANCEL"};
    // SetUp does not reset this flag. Tests that set it clear it again, through cancelBaroEdit or
    // directly.
    gBaroEditActive.store(true);
    setCurrentPage(PageId::Pfd);
    showPageMenu();
    // During the edit, the PFD shows three unlabelled keys and CANCEL, with BARO as its only knob
    // entry, pinned in page mode.
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu), baroKeys);
    EXPECT_EQ(describe(gMenuEngine.knobMenu), (Strings{L"BARO/8"}));
    EXPECT_TRUE(gMenuEngine.pinned);
    EXPECT_EQ(gMenuEngine.mode, kMenuPage);
    EXPECT_TRUE(isBaroEditMenu());

    // A running angle-of-attack calibration wins over the BARO edit.
    gAoaCalibrationState.store(2);
    showPageMenu();
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu), (Strings{L"/13", L"START"}));
    // Cleared again so that the CANCEL step below starts from the BARO edit and not from the
    // calibration.
    gAoaCalibrationState.store(0);

    // CANCEL ends the edit and puts the page's keys back.
    cancelBaroEdit();
    EXPECT_FALSE(gBaroEditActive.load());
    EXPECT_TRUE(isCurrentMenu(mainMenu(0)));
}

TEST_F(RunTimeMenus, BaroEditOnTheHsiPageKeepsTheKnobMenu)
{
    // The HSI page's own knob menu is read first so it can be compared once the edit is active.
    gBaroEditActive.store(false);
    setCurrentPage(PageId::PfdHsi);
    showPageMenu();
    const Strings hsiKnobs = describe(gMenuEngine.knobMenu);
    ASSERT_FALSE(hsiKnobs.empty());
    EXPECT_EQ(hsiKnobs[0], L"CRS/8");
    gBaroEditActive.store(true);
    showPageMenu();
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu), (Strings{L"/13", L"/13", L"/13", L"CANCEL"}));
    // On the HSI page, the edit replaces only the keys and keeps the page's knob menu.
    EXPECT_EQ(describe(gMenuEngine.knobMenu), hsiKnobs);
    EXPECT_TRUE(gMenuEngine.pinned);
    // Cleared so the flag does not leak into later tests, because SetUp leaves it as it is.
    gBaroEditActive.store(false);
}

TEST_F(RunTimeMenus, LogbookAndMagCalAnswersReturnToTheirKeys)
{
    // The logbook's SAVE/CANCEL menu is its edit menu; CANCEL goes back to the logbook page's keys.
    const PageId before = currentPage();
    showLogbookEditMenu();
    // The four-key logbook edit menu is not what isLogbookEditMenu recognises; only the
    // SAVE/CANCEL menu is.
    EXPECT_FALSE(isLogbookEditMenu());
    gMenuEngine.softKeyMenu[2].handler(0);  // "FUEL ADDED"
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu), (Strings{L"SAVE", L"CANCEL"}));
    EXPECT_TRUE(isLogbookEditMenu());
    // CANCEL brings back the logbook keys and leaves Logbook as the current page.
    gMenuEngine.softKeyMenu[1].handler(0);  // "CANCEL"
    EXPECT_FALSE(isLogbookEditMenu());
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu), (Strings{L"DOWN LOAD", L"EDIT"}));
    EXPECT_EQ(currentPage(), PageId::Logbook);
    // The page is restored directly so the mag-cal part starts from the page the test began on.
    gCurrentPage.store(before);

    // The calibration page installs the keys that follow an answer.
    const PageId page = currentPage();
    // The page must be open before the prompt for NO to install the calibration keys.
    openMagCalPage(0);
    showMagCalPrompt(0);
    // NO (index 1) installs the START, CLEAR and EXIT keys of the calibration page.
    gMenuEngine.softKeyMenu[1].handler(0);  // "NO"
    EXPECT_EQ(describe(gMenuEngine.softKeyMenu), (Strings{L"START", L"CLEAR", L"EXIT"}));
    closeMagCalPage();
    gCurrentPage.store(page);
    showMagCalPrompt(4);  // no such prompt: the keys stay
    EXPECT_FALSE(isMagCalPrompt());
}
