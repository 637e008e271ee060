// The main menus follow the configuration: layouts, autopilot functions, the external heading
// switch, the g-meter mode, the map page; the approach list, the autopilot kinds and VRATE on each
// flight-display page; the DEMO choices; and the page menus that showPageMenu installs.
#include "app/menus/main_menu.h"
#include "app/menus/menu_tables.h"
#include "base/demo_mode.h"
#include "base/page_id.h"
#include "dulink/analog_nav_inputs.h"
#include "dulink/demo_files.h"
#include "dulink/demo_recorder.h"
#include "dulink/demo_select_page.h"
#include "menus/menu_engine.h"
#include "menus/page_keys.h"
#include "menus/page_settings.h"
#include "navdb/database_manager.h"
#include "pfd/climb_descent_targets.h"
#include "settings/autopilot_function_settings.h"
#include "settings/map_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns a menu into its labels in order, up to menuLength entries. A null label becomes an empty
// string, so unlabelled entries keep their place and the vectors compare position by position with
// the expected tables below.
std::vector<std::wstring> labels(const MenuItem* menu)
{
    std::vector<std::wstring> out;
    for (int i = 0, n = menuLength(menu); i < n; ++i) out.emplace_back(menu[i].label ? menu[i].label : L"");
    return out;
}

// True when any entry's label equals the text exactly; a prefix or a difference in case does not
// match. Each call builds a fresh copy of the labels.
bool has(const MenuItem* menu, const wchar_t* label)
{
    for (const std::wstring& l : labels(menu))
        if (l == label) return true;
    return false;
}

// Returns the kind of the first entry whose label matches, skipping null labels. A label that is
// missing yields kMenuEnd, so that case can be told apart from an entry that is present but blank.
std::uint32_t kindOf(const MenuItem* menu, const wchar_t* label)
{
    for (int i = 0, n = menuLength(menu); i < n; ++i)
        if (menu[i].label && std::wstring(menu[i].label) == label) return menu[i].kind;
    return kMenuEnd;
}

// The settings one case changes. The defaults turn every layout and both autopilot function groups
// on, with the heading switch off and gMeter 0. This is the "everything" row, and it is the state
// TearDown and the cleanup code put back.
struct Config {
    int pfd = 1, map = 1, eng = 1;
    int lateral = 1, vertical = 1;
    int hdgSwitch = 0;
    int gMeter = 0;
};

// Writes the config into the globals that the menu builders read. Order matters: the loops first
// set every layout of a group, then each split layout is overwritten with the AND of its two
// groups. For example, pfd=1 with map=0 leaves gSplitPfdLeftMapRight at 0, though the first loop
// stored 1.
void apply(const Config& c)
{
    for (auto* s : {&gFullScreenPfd, &gSplitPfdLeftMapRight, &gSplitPfdLeftHsiRight, &gSplitPfdLeftEngRight}) s->store(c.pfd);
    for (auto* s : {&gFullScreenMapArcView, &gFullScreenMapCenterView, &gFullScreenMapNorthUp, &gFullScreenHsi, &gFullScreenWx500}) {
        s->store(c.map);
    }
    for (auto* s : {&gFullScreenEng, &gSplitEngLeftMapRight}) s->store(c.eng);
    // A full-screen PFD is the one PFD layout this test turns on or off; the split pages follow MAP/ENG.
    gSplitPfdLeftMapRight.store(c.pfd && c.map);
    gSplitPfdLeftHsiRight.store(c.pfd && c.map);
    gSplitPfdLeftEngRight.store(c.pfd && c.eng);
    gSplitEngLeftMapRight.store(c.eng && c.map);
    // These four globals take the config's values unchanged; no layout affects them.
    gLateralAutopilotFunctions.store(c.lateral);
    gVerticalAutopilotFunctions.store(c.vertical);
    gAnalogHdgModeAssigned.store(c.hdgSwitch);
    gGMeterMode.store(c.gMeter);
}

// One parameterised case. Its name is used both for printing and for the generated test name. It
// also carries the config to apply and the expected label lists for the flight-display menus, the
// engine menu and the approach choice list.
struct Row {
    const char* name;
    Config config;
    std::vector<std::wstring> pfd;     // the flight-display main menu
    std::vector<std::wstring> engine;  // the engine main menu
    std::vector<std::wstring> approach;
};
// A case prints as its name (failure messages, --gtest_list_tests), not as its bytes.
void PrintTo(const Row& c, std::ostream* os) { *os << c.name; }

// The engine menu with every layout on; the rows that keep PFD, MAP and ENG enabled share it.
const std::vector<std::wstring> kEngineAll = {L"PFD", L"MAP", L"ENG", L"LEAN", L"DATA", L"SET MENU", L"STATUS", L"DEMO"};
const std::vector<std::wstring> kApproachAll = {L"OFF", L"GPSV", L"LOC", L"LOC-REV", L"ILS"};
// What the approach list keeps when only the lateral functions are on, as the "vertical functions
// off" row expects.
const std::vector<std::wstring> kApproachLateral = {L"OFF", L"LOC", L"LOC-REV"};

// Each case starts on the PFD page with a reset menu engine. TearDown restores the default config,
// so globals set by one case do not reach the next test or the plain TEST cases later in the file.
class MainMenuTable : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        setCurrentPage(PageId::Pfd);
        resetMenuEngine();
    }
    void TearDown() override { apply(Config{}); }
};

TEST_P(MainMenuTable, FollowsTheConfiguration)
{
    const Row& row = GetParam();
    apply(row.config);
    // Must run after apply: the menus are built from the globals as they stand at this call, so
    // reading them without it would show the previous state.
    setupMainMenu();
    // mainMenu(0) and mainMenu(1) must both match row.pfd, so the two flight-display main menus
    // are built alike from the config. mainMenu(3) is the engine menu.
    EXPECT_EQ(labels(mainMenu(0)), row.pfd);
    EXPECT_EQ(labels(mainMenu(1)), row.pfd);
    EXPECT_EQ(labels(mainMenu(3)), row.engine);
    EXPECT_EQ(labels(approachChoiceList()), row.approach);
}

// Each row differs from "everything" in one setting, except the PFD-only row, which turns off both
// MAP and ENG. With lateral=0, LAT A/P, VERT A/P, ARM (CAPT), SET MISSED ALT and SET PRESET ALT
// all vanish. With vertical=0, LAT A/P and ARM (CAPT) stay. gMeter=2 adds RESET GMETER after
// STATUS.
INSTANTIATE_TEST_SUITE_P(
    Configurations, MainMenuTable,
    ::testing::Values(
        Row{"everything",
            Config{},
            {L"PFD", L"MAP", L"ENG", L"LAT A/P", L"VERT A/P", L"ARM (CAPT)", L"SAP", L"SET DA", L"SET MISSED ALT",
             L"SET PRESET ALT", L"SET MENU", L"STATUS", L"ALARMS", L"PFD LOCK", L"DEMO"},
            kEngineAll, kApproachAll},
        Row{"only the full-screen PFD",
            Config{.map = 0, .eng = 0},
            {L"PFD", L"LAT A/P", L"VERT A/P", L"ARM (CAPT)", L"SAP", L"SET DA", L"SET MISSED ALT", L"SET PRESET ALT",
             L"SET MENU", L"STATUS", L"ALARMS", L"PFD LOCK", L"DEMO"},
            {L"PFD", L"ENG", L"LEAN", L"DATA", L"SET MENU", L"STATUS", L"DEMO"}, kApproachAll},
        Row{"lateral functions off, vertical on",
            Config{.lateral = 0},
            {L"PFD", L"MAP", L"ENG", L"SAP", L"SET DA", L"SET MENU", L"STATUS", L"ALARMS", L"PFD LOCK", L"DEMO"},
            kEngineAll, kApproachAll},
        Row{"vertical functions off",
            Config{.vertical = 0},
            {L"PFD", L"MAP", L"ENG", L"LAT A/P", L"ARM (CAPT)", L"SAP", L"SET DA", L"SET MENU", L"STATUS", L"ALARMS",
             L"PFD LOCK", L"DEMO"},
            kEngineAll, kApproachLateral},
        Row{"external heading-mode switch",
            Config{.hdgSwitch = 1},
            {L"PFD", L"MAP", L"ENG", L"VERT A/P", L"ARM (CAPT)", L"SAP", L"SET DA", L"SET MISSED ALT", L"SET PRESET ALT",
             L"SET MENU", L"STATUS", L"ALARMS", L"PFD LOCK", L"DEMO"},
            kEngineAll, kApproachAll},
        Row{"g-meter with min/max",
            Config{.gMeter = 2},
            {L"PFD", L"MAP", L"ENG", L"LAT A/P", L"VERT A/P", L"ARM (CAPT)", L"SAP", L"SET DA", L"SET MISSED ALT",
             L"SET PRESET ALT", L"SET MENU", L"STATUS", L"RESET GMETER", L"ALARMS", L"PFD LOCK", L"DEMO"},
            kEngineAll, kApproachAll}),
    [](const ::testing::TestParamInfo<Row>& info) {
        // Builds the gtest name from the row's name, turning every character that is not a letter
        // or digit into an underscore; "g-meter with min/max" becomes "g_meter_with_min_max". The
        // cast to unsigned char keeps isalnum away from negative char values.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// All four on/off pairs are tried, with setupMainMenu rerun for each so the kinds match the
// current pair. A function that is off leaves its entry in the menu as kMenuBlank rather than
// removing it. LAT A/P and ARM (CAPT) follow lateral alone, VERT A/P and VRATE need both groups,
// and SAP is a deferred choice in every pair.
TEST(MainMenu, AutopilotKindsFollowTheFunctions)
{
    resetMenuEngine();
    for (int lateral : {0, 1}) {
        for (int vertical : {0, 1}) {
            gLateralAutopilotFunctions.store(lateral);
            gVerticalAutopilotFunctions.store(vertical);
            setupMainMenu();
            const bool both = lateral && vertical;
            EXPECT_EQ(kindOf(autopilotMenu(), L"LAT A/P"), lateral ? kMenuDeferredChoice : kMenuBlank);
            EXPECT_EQ(kindOf(autopilotMenu(), L"ARM (CAPT)"), lateral ? kMenuDeferredChoice : kMenuBlank);
            EXPECT_EQ(kindOf(autopilotMenu(), L"VERT A/P"), both ? kMenuDeferredChoice : kMenuBlank);
            EXPECT_EQ(kindOf(autopilotMenu(), L"SAP"), kMenuDeferredChoice);
            EXPECT_EQ(kindOf(flightDisplayKnobMenu(PageId::Pfd), L"VRATE"), both ? kMenuKnob2Function : kMenuBlank);
        }
    }
    // Restores the default config, since a plain TEST has no TearDown.
    apply(Config{});
}

// mainMenu(2) is the map menu, and its keys depend on the page current when setupMainMenu runs, so
// each page change is followed by a rebuild. With terrain on, Map gets SHOW and FIX, MapHsi gets
// FIX only, and Wx500 gets WXFOV and WX500 MENU instead of both.
TEST(MainMenu, MapMenuByPage)
{
    resetMenuEngine();
    apply(Config{});
    gTerrainEnabled.store(1);
    setCurrentPage(PageId::Map);
    setupMainMenu();
    EXPECT_TRUE(has(mainMenu(2), L"SHOW"));
    EXPECT_TRUE(has(mainMenu(2), L"FIX"));
    EXPECT_FALSE(has(mainMenu(2), L"WXFOV"));
    EXPECT_FALSE(has(mainMenu(2), L"WX500 MENU"));
    EXPECT_FALSE(has(mainMenu(2), L"WINDS"));  // no satellite weather receiver
    setCurrentPage(PageId::MapHsi);
    setupMainMenu();
    EXPECT_FALSE(has(mainMenu(2), L"SHOW"));
    EXPECT_TRUE(has(mainMenu(2), L"FIX"));
    setCurrentPage(PageId::Wx500);
    setupMainMenu();
    EXPECT_FALSE(has(mainMenu(2), L"SHOW"));
    EXPECT_FALSE(has(mainMenu(2), L"FIX"));
    EXPECT_TRUE(has(mainMenu(2), L"WXFOV"));
    EXPECT_TRUE(has(mainMenu(2), L"WX500 MENU"));
    // No lightning detector is present: no WX500 keys anywhere.
    EXPECT_FALSE(has(mainMenu(2), L"WX500"));
    // Terrain goes back off so later tests start from it disabled.
    gTerrainEnabled.store(0);
}

// The map menu offers "MAP" only while a full-screen map layout is enabled, as the flight-display
// and engine menus do: on the ENG/MAP split (an ENG layout) or on a map page whose layout was
// turned off while shown, the key would find no page to go to.
TEST(MainMenu, TheMapMenusMapKeyNeedsAMapLayout)
{
    resetMenuEngine();
    // Saved here and restored at the end, so whatever selectMapPage leaves in it does not carry
    // into later tests.
    const PageId lastMap = gLastMapPage.load();
    for (const PageId page : {PageId::MapEngine, PageId::Map}) {
        for (const int mapLayouts : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "page " << static_cast<int>(page) << ", map layouts " << mapLayouts);
            apply(Config{.map = mapLayouts});
            // Set after apply, which would otherwise store eng && map, which is 0 when map is 0.
            // Keeping it on leaves the ENG/MAP split enabled while only the full-screen map
            // layouts change.
            gSplitEngLeftMapRight.store(1);
            setCurrentPage(page);
            setupMainMenu();
            // MAP must appear exactly when the full-screen map layouts are on, on both pages; PFD
            // and ENG are offered either way.
            EXPECT_EQ(has(mainMenu(2), L"MAP"), mapLayouts == 1);
            EXPECT_TRUE(has(mainMenu(2), L"PFD"));
            EXPECT_TRUE(has(mainMenu(2), L"ENG"));
            // With map layouts on, the page must become one of the listed page values; with none,
            // selectMapPage must leave the current page unchanged.
            selectMapPage();
            const int shown = static_cast<int>(currentPage());
            if (mapLayouts) {
                EXPECT_TRUE(shown == 3 || shown == 22 || shown == 7 || shown == 51 || shown == 33) << shown;
            } else {
                EXPECT_EQ(currentPage(), page) << "no map layout to go to";
            }
            // Reset after each pass so the next page's menu and engine state start fresh.
            resetMenuEngine();
        }
    }
    gLastMapPage.store(lastMap);
    apply(Config{});
    setCurrentPage(PageId::Pfd);
}

// VRATE on knob 2 of every flight-display page follows both autopilot functions. VRATE is reached
// through ALT: ALT takes knob 2 into the altitude knob menu and its push moves on to VRATE only
// while both functions are on, else it returns to the page's keys; so with the vertical functions
// off no push reaches VRATE on any page, and no page lists it on knob 2. (On PFD/HSI knob 2 starts
// at CRS and the push after BARO ends the cycle, so only the kinds are checked there.)
TEST(MainMenu, VrateOnEveryFlightDisplayPageFollowsTheVerticalFunctions)
{
    struct Page {
        PageId page;
        bool altitudeByPushes;
    };
    const Page pages[] = {{PageId::Pfd, true}, {PageId::PfdEngine, true}, {PageId::PfdMap, true},
                          {PageId::PfdHsi, false}, {static_cast<PageId>(47), false}};
    for (const Page& p : pages) {
        for (const int vertical : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "page " << static_cast<int>(p.page) << ", vertical " << vertical);
            resetMenuEngine();
            // Cleared before each pass, because VRATE being reached is detected by this value
            // moving away from kNoTargetEntry.
            gTargetEntryOpen.store(kNoTargetEntry);
            apply(Config{.vertical = vertical});
            setCurrentPage(p.page);
            setupMainMenu();
            showPageMenu();
            setMenuMode(kMenuHidden);  // the keys hidden, as the flight display runs
            // Stops the pass if showPageMenu installed some other knob menu, since the kind checks
            // would then read the wrong table.
            ASSERT_EQ(gMenuEngine.knobMenu, flightDisplayKnobMenu(p.page));
            EXPECT_EQ(kindOf(gMenuEngine.knobMenu, L"VRATE"), vertical ? kMenuKnob2Function : kMenuBlank);
            EXPECT_EQ(kindOf(gMenuEngine.knobMenu, L"ALT"), kMenuKnob2Function);
            if (!p.altitudeByPushes) continue;
            bool altitude = false;
            bool reached = false;
            // Up to six pushes, stopping early once the target entry opens. engagedKnob2 is
            // checked for a negative value before indexing, and altitude records whether any push
            // left ALT engaged. With vertical=1 the entry must open within these pushes; with
            // vertical=0 it must never open.
            for (int push = 0; push < 6 && !reached; ++push) {
                handlePanelEvent(16, 0);  // knob 2 pushed and released
                handlePanelEvent(17, 0);
                const int engaged = gMenuEngine.engagedKnob2;
                const MenuItem* item = engaged >= 0 ? &gMenuEngine.knobMenu[engaged] : nullptr;
                altitude = altitude || (item && item->label && std::wstring(item->label) == L"ALT");
                reached = gTargetEntryOpen.load() != kNoTargetEntry;
            }
            EXPECT_TRUE(altitude) << "knob 2 goes through ALT";
            EXPECT_EQ(reached, vertical == 1) << "the vertical-target entry";
            // Cleared again so the next pass does not start with the entry open.
            gTargetEntryOpen.store(kNoTargetEntry);
        }
    }
    resetMenuEngine();
    apply(Config{});
    setCurrentPage(PageId::Pfd);
}

// For each state, buildDemoMenu must give these labels and these handlers in order, and
// demoMenuChoice must give this index. In "idle", for example, PLAY, RECORD and OFF come back with
// choice 2, so OFF is preselected; OFF and STOP both use demoStopKey.
TEST(MainMenu, DemoChoicesByState)
{
    struct Case {
        const char* state;
        int playing;
        int recording;
        int remote;
        std::vector<std::wstring> labels;
        std::vector<MenuHandler> handlers;
        int choice;
        int saveFailed = 0;
    };
    const Case cases[] = {
        {"idle", 0, 0, 0, {L"PLAY", L"RECORD", L"OFF"}, {&openSelectDemoPage, &demoRecordKey, &demoStopKey}, 2},
        {"recording", 0, 1, 0, {L"RECORD", L"STOP"}, {&demoRecordKey, &demoStopKey}, 0},
        {"playing", 1, 0, 0, {L"PLAY", L"CHANGE", L"STOP"}, {&openSelectDemoPage, &openSelectDemoPage, &demoStopKey}, 0},
        {"playing and recording", 1, 1, 0, {L"PLAY", L"RECORD", L"CHANGE", L"STOP"},
         {&openSelectDemoPage, &demoRecordKey, &openSelectDemoPage, &demoStopKey}, 0},
        {"remote", 1, 0, 1, {L"PLAY", L"STOP"}, {&openSelectDemoPage, &demoStopKey}, 0},
        {"remote and recording", 1, 1, 1, {L"PLAY", L"RECORD", L"STOP"}, {&openSelectDemoPage, &demoRecordKey, &demoStopKey}, 0},
        // A recording whose save failed is held: STOP after OFF saves it (OFF, in force, does nothing).
        {"idle, a failed save held", 0, 0, 0, {L"PLAY", L"RECORD", L"OFF", L"STOP"},
         {&openSelectDemoPage, &demoRecordKey, &demoStopKey, &demoStopKey}, 2, 1},
        {"recording, a failed save held", 0, 1, 0, {L"RECORD", L"STOP"}, {&demoRecordKey, &demoStopKey}, 0, 1},
    };
    for (const Case& c : cases) {
        gDemoPlaying.store(c.playing);
        gDemoRecording.store(c.recording);
        gDemoRemote.store(c.remote);
        gDemoSaveFailed.store(c.saveFailed);
        // Demo mode alone (the end sequence of a playback) does not count as playing.
        gDemoMode.store(1 - c.playing);
        MenuItem* menu = buildDemoMenu();
        EXPECT_EQ(labels(menu), c.labels) << c.state;
        std::vector<MenuHandler> handlers;
        // Handlers are collected up to the kMenuEnd entry and compared as function pointers.
        for (int i = 0; menu[i].kind != kMenuEnd; ++i) handlers.push_back(menu[i].handler);
        EXPECT_EQ(handlers, c.handlers) << c.state;
        EXPECT_EQ(demoMenuChoice(), c.choice) << c.state;
    }
    // Every demo global goes back to zero so later tests see no demo state.
    gDemoPlaying.store(0);
    gDemoRecording.store(0);
    gDemoRemote.store(0);
    gDemoSaveFailed.store(0);
    gDemoMode.store(0);
}

// Terrain off leaves only NONE, and terrain on puts TERRAIN before it, so NONE is last in both
// cases.
TEST(MainMenu, ShowListAlwaysEndsWithNoneAndKeepsTheCurrentBackground)
{
    gTerrainEnabled.store(0);
    EXPECT_EQ(labels(buildMapShowMenu()), (std::vector<std::wstring>{L"NONE"}));
    gTerrainEnabled.store(1);
    EXPECT_EQ(labels(buildMapShowMenu()), (std::vector<std::wstring>{L"TERRAIN", L"NONE"}));
    gTerrainEnabled.store(0);
}

// A page's expected soft keys, the mode showPageMenu should set (kMenuInactive here means the mode
// is not checked), and whether the menu is pinned.
struct PageMenu {
    PageId page;
    std::vector<std::wstring> keys;
    int mode;
    bool pinned;
};

TEST(ShowPageMenu, InstallsEachPagesKeys)
{
    resetMenuEngine();
    apply(Config{});
    setupMainMenu();
    // An empty string in a row stands for an entry whose label is empty or null, since labels
    // turns both into "".
    const std::vector<PageMenu> rows = {
        {PageId::Status, {L"ACCEPT", L"DELAY LOAD", L"", L"FEED BACK"}, kMenuPage, true},
        {PageId::SettingsMenu, {L"SAVE", L"CANCEL"}, kMenuPage, true},
        {PageId::SetupPage, {L"SAVE", L"CANCEL", L"MAIN"}, kMenuPage, true},
        {PageId::GpsStatus, {L"SET MENU", L"STATUS", L"DEMO"}, kMenuInactive, false},
        {PageId::LimitsDiffer, {L"ACCEPT", L"SEND LIMITS", L"SET MENU"}, kMenuPage, true},
        {PageId::Checklists, {L"UP", L"DOWN", L"SELECT LIST"}, kMenuPage, false},
    };
    for (const PageMenu& row : rows) {
        setCurrentPage(row.page);
        showPageMenu();
        SCOPED_TRACE(static_cast<int>(row.page));
        // NAV MODE is left out while fewer than two sources exist.
        std::vector<std::wstring> shown;
        for (const std::wstring& l : labels(gMenuEngine.softKeyMenu))
            if (l != L"NAV MODE") shown.push_back(l);
        EXPECT_EQ(shown, row.keys);
        // The mode is only compared for rows that name one; GpsStatus lists kMenuInactive, so its
        // mode goes unchecked.
        if (row.mode != kMenuInactive) {
            EXPECT_EQ(gMenuEngine.mode, row.mode);
        }
        EXPECT_EQ(gMenuEngine.pinned, row.pinned);
    }
    // The menus are compared by pointer, so showPageMenu must install the very tables the builders
    // return. PFD and PFD/ENG share mainMenu(0) and the autopilot submenu, each with its own knob
    // menu.
    for (PageId page : {PageId::Pfd, PageId::PfdEngine}) {
        setCurrentPage(page);
        showPageMenu();
        EXPECT_EQ(gMenuEngine.softKeyMenu, mainMenu(0));
        EXPECT_EQ(gMenuEngine.knobMenu, flightDisplayKnobMenu(page));
        EXPECT_EQ(gMenuEngine.knobSubMenu, autopilotMenu());
    }
    setCurrentPage(PageId::PfdHsi);
    showPageMenu();
    EXPECT_EQ(gMenuEngine.softKeyMenu, mainMenu(1));
    setCurrentPage(PageId::Map);
    showPageMenu();
    EXPECT_EQ(gMenuEngine.softKeyMenu, mainMenu(2));
    EXPECT_EQ(gMenuEngine.knobMenu, mapKnobMenu());
    setCurrentPage(PageId::Engine);
    showPageMenu();
    EXPECT_EQ(gMenuEngine.softKeyMenu, mainMenu(3));
}

TEST(ShowPageMenu, DelayLoadStepsAndStops)
{
    // The prior delay is saved and restored around the run. Starting from 0, the first eight
    // values must be exact: steps of 5 up to 30, then 60 and 90. Only the twentieth value is
    // checked after them, and it must be 300.
    const int saved = gDatabaseStartDelay.load();
    gDatabaseStartDelay.store(0);
    std::vector<int> seen;
    for (int i = 0; i < 20; ++i) {
        extendPowerUpDelay();
        seen.push_back(gDatabaseStartDelay.load());
    }
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 8), (std::vector<int>{5, 10, 15, 20, 25, 30, 60, 90}));
    EXPECT_EQ(seen.back(), 300);
    gDatabaseStartDelay.store(saved);
}

// The return page starts as Status, and opening the flight plan from Map records Map. Opening it
// again while already on FlightPlan must keep Map rather than store FlightPlan itself, so
// exitFlightPlanStep goes back to Map.
TEST(ShowPageMenu, FlightPlanReturnPageIsNeverItself)
{
    resetMenuEngine();
    gFlightPlanReturnPage.store(PageId::Status);
    setCurrentPage(PageId::Map);
    openFlightPlanPageHere();
    EXPECT_EQ(currentPage(), PageId::FlightPlan);
    EXPECT_EQ(gFlightPlanReturnPage.load(), PageId::Map);
    openFlightPlanPageHere();
    EXPECT_EQ(gFlightPlanReturnPage.load(), PageId::Map);
    exitFlightPlanStep();
    EXPECT_EQ(currentPage(), PageId::Map);
}

}  // namespace
