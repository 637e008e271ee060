/*
 * Builds the whole set-up tree at start-up and takes it apart at shut-down. initSetup publishes a
 * new SetupBuildContext holding the screen rectangle, then runs buildSetupTree. Its numbered steps
 * make the shared lists, the item lists of words 4 to 33, the store and its lists, and the menu
 * with its pages; the builders run last. Only after that does the store load. The menu, the
 * context and a few pages split ownership, so the globals defined here are aliases that
 * shutdownSetup clears.
 */
#include "settings/setup_tree.h"

#include "settings/choice_item.h"
#include "settings/item_list.h"
#include "settings/map_settings.h"
#include "settings/option_list.h"
#include "settings/port_settings.h"
#include "settings/settings_menu.h"
#include "settings/settings_store.h"
#include "settings/setup_build_context.h"
#include "settings/setup_list_page.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_page.h"
#include "settings/setup_predicates.h"
#include "settings/unit_maintenance_items.h"
#include "setup_pages/ahrs_maintenance_page.h"
#include "setup_pages/altimeter_calibration_page.h"
#include "setup_pages/aux_name_editor_page.h"
#include "setup_pages/cancel_changes_page.h"
#include "setup_pages/clock_settings_page.h"
#include "setup_pages/color_test_page.h"
#include "setup_pages/dimmer_tables_page.h"
#include "setup_pages/engine_performance_page.h"
#include "setup_pages/flaps_trim_calibration_page.h"
#include "setup_pages/fuel_scale_tables_page.h"
#include "setup_pages/pic_calibration_page.h"
#include "setup_pages/pitch_trim_calibration_page.h"
#include "setup_pages/setup_page_builders.h"
#include "setup_pages/tas_corrections_page.h"
#include "setup_pages/wx500_system_data_page.h"

#include <algorithm>
#include <array>
#include <iterator>

// Set by initSetup before the tree is built, and cleared by shutdownSetup before the context is
// deleted.
SetupBuildContext* gSetupBuildContext = nullptr;
OptionList* gOffOnChoices = nullptr;
// No page and not the context holds this list, so shutdownSetup deletes it directly.
ItemList* gComparedLimitItems = nullptr;
ItemList* gLimitsDifferItems = nullptr;

// Each of these aliases a page owned by the settings menu or by the context. shutdownSetup sets
// each one to null after the owners are deleted.
SetupPage* gFlightIdPage = nullptr;
SetupPage* gInterDisplayLinkPage = nullptr;
SetupPage* gSpecialOptionsPage = nullptr;
SetupPage* gDemoSettingsPage = nullptr;
SetupPage* gPfdSetupPage = nullptr;
SetupPage* gEngineDisplaySetupPage = nullptr;
SetupPage* gMovingMapSetupPage = nullptr;
SetupPage* gUnitMaintenancePage = nullptr;
SetupPage* gAnalogInputsPage = nullptr;
SetupPage* gPicCalibrationDataPage = nullptr;
SetupPage* gAhrsMaintenancePage = nullptr;
SetupPage* gServoSetupPage = nullptr;
SetupPage* gPageSelectionPage = nullptr;
SetupPage* gSettingsBackupPage = nullptr;
SetupPage* gDiscreteOutputTestPage = nullptr;
SetupPage* gUartTestPage = nullptr;
SetupPage* gAviationStatusPage = nullptr;
SetupPage* gSl30Status1Page = nullptr;
SetupPage* gSl30Status2Page = nullptr;
SetupPage* gArincStatusPage = nullptr;
SetupPage* gWeatherStatusPage = nullptr;
SetupPage* gCoGuardianStatusPage = nullptr;
SetupPage* gSerialChecksumPage = nullptr;
SetupPage* gAltimeterCalibrationPage = nullptr;
SetupPage* gWx500StatusPage = nullptr;
SetupPage* gAdsbStatusPage = nullptr;
SetupPage* gLimitsDifferPage = nullptr;
SetupPage* gEnginePerformancePage = nullptr;
SetupPage* gFuelScaleTablesPage = nullptr;
SetupPage* gFlapsTrimCalibrationPage = nullptr;
SetupPage* gDimmerTablesPage = nullptr;
SetupPage* gCancelChangesPage = nullptr;
SetupPage* gClockSettingsPage = nullptr;
SetupPage* gAuxNameEditorPage = nullptr;
SetupPage* gColorTestPage = nullptr;
SetupPage* gWx500SystemDataPage = nullptr;
SetupPage* gPitchTrimCalibrationPage = nullptr;

namespace {

// Words of the context whose pages the tree itself does not make.
constexpr int kBuiltInDataWord = 11;
constexpr int kDatabaseMaintenanceWord = 15;
// Word 32 is left out of kRegisteredWords because step 9 registers it after the builders.
constexpr int kWx500StatusWord = 32;

// The lists registered before the builders run, in the order of the lines in Settings.dat. The
// General Setup builder registers its "Discrete Outputs" list after them, and the tree registers
// the WX-500 Status list last.
constexpr std::array<int, 17> kRegisteredWords = {4, 5, 6, 7, 31, 8, 9, 10, 11, 12, 13, 15, 16, 19, 27, 29, 30};

// Builds an OptionList sized by the number of values, passing both brace lists as pointers to
// their first elements. Callers give the labels in the same order as the values.
OptionList* makeList(std::initializer_list<int> values, std::initializer_list<const wchar_t*> labels)
{
    return new OptionList(static_cast<int>(values.size()), std::data(values), std::data(labels));
}

// A null list holds nothing; otherwise this is a linear search of the list's item pointers by
// identity.
bool listHolds(const ItemList* list, const SetupItem* item)
{
    if (list == nullptr)
        return false;
    const auto& items = list->items();
    return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

void buildSetupTree(SetupBuildContext& c)
{
    const int l = c.left, t = c.top, r = c.right, b = c.bottom;

    // 1. The two shared lists of every page.
    gOffOnChoices = c.share(makeList({0, 1}, {L"Off", L"On"}));
    // The context keeps the No/Yes list for the builders; the Off/On list also gets a global
    // alias.
    c.noYesChoices = c.share(makeList({0, 1}, {L"No", L"Yes"}));

    // 2. The item lists.
    for (int word = 4; word <= 33; ++word)
        c.lists[static_cast<std::size_t>(word)] = new ItemList(true);
    // Words 0 to 3 get no list. Both limit lists stay outside the numbered lists and are never
    // registered with the store.
    gComparedLimitItems = new ItemList(false);
    gLimitsDifferItems = new ItemList(false);
    // Until a builder makes their pages, the context owns the lists of words 11 and 15.
    c.keepList(c.list(kBuiltInDataWord));
    // No page made in this function takes words 11 and 15, so the context keeps their lists
    // itself.
    c.keepList(c.list(kDatabaseMaintenanceWord));

    // 3. The store and 4. its lists.
    gSettingsStore = new SettingsStore(L"\\FlashFX Disk\\Settings.dat", L"\\FlashFX Disk\\Settings.bak");
    // These lists are registered before any builder runs, so a list registered later, such as word
    // 32, comes after all of them.
    for (int word : kRegisteredWords)
        gSettingsStore->addItemList(c.list(word));

    // 5. The menu and the pages.
    gSettingsMenu = new SettingsMenu(l, t, r, b);
    // Adds the page to the settings menu under its title, which makes the menu the page's deleter,
    // and returns the page for a global alias.
    auto menuPage = [&](SetupPage* page, const wchar_t* title) {
        gSettingsMenu->addPage(page, title);
        return page;
    };
    // Makes a SetupListPage on the given word's list. The context keeps it rather than the menu,
    // so it is not a menu entry.
    auto subPage = [&](int word) { return c.keepPage(new SetupListPage(c.list(word), l, t, r, b)); };

    menuPage(new SetupPage(c.list(4), l, t, r, b), L"General Setup");
    gPfdSetupPage = menuPage(new SetupPage(c.list(8), l, t, r, b), L"Primary Flight Display");
    gMovingMapSetupPage = menuPage(new SetupPage(c.list(10), l, t, r, b), L"Moving Map");
    gEngineDisplaySetupPage = menuPage(new SetupPage(c.list(9), l, t, r, b), L"Graphical Engine Display");
    menuPage(new SetupPage(c.list(12), l, t, r, b), L"Engine Limits");
    gUnitMaintenancePage = menuPage(new SetupPage(c.list(13), l, t, r, b), L"Display Unit Maintenance");
    gInterDisplayLinkPage = subPage(6);
    gSpecialOptionsPage = subPage(7);
    // A plain SetupPage over gLimitsDifferItems instead of a numbered list. The context keeps the
    // page, and the page takes the list with it when deleted.
    gLimitsDifferPage = c.keepPage(new SetupPage(gLimitsDifferItems, l, t, r, b));
    gLimitsDifferPage->setTitle(L"LIMITS DIFFER FROM OTHER DISPLAYS");
    gSettingsBackupPage = subPage(14);
    gAnalogInputsPage = subPage(16);
    gDiscreteOutputTestPage = subPage(17);
    gUartTestPage = subPage(18);
    // The only page kept by the context here that is built on a numbered list but is not a
    // SetupListPage.
    gPicCalibrationDataPage = c.keepPage(new PicCalibrationPage(c.list(19), l, t, r, b));
    gAviationStatusPage = subPage(20);
    gSl30Status1Page = subPage(21);
    gSl30Status2Page = subPage(22);
    gArincStatusPage = subPage(23);
    gWeatherStatusPage = subPage(24);
    gSerialChecksumPage = subPage(26);
    gAhrsMaintenancePage = menuPage(new AhrsMaintenancePage(c.list(27), l, t, r, b), L"AHRS Maintenance");
    gAltimeterCalibrationPage =
        menuPage(new AltimeterCalibrationPage(c.list(28), l, t, r, b), L"Altimeter Calibration");
    gServoSetupPage = menuPage(new SetupPage(c.list(29), l, t, r, b), L"A/P Maintenance");
    gEnginePerformancePage = c.keepPage(new EnginePerformancePage(l, t, r, b));
    gFuelScaleTablesPage = c.keepPage(new FuelScaleTablesPage(l, t, r, b));
    gFlapsTrimCalibrationPage = c.keepPage(new FlapsTrimCalibrationPage(l, t, r, b));
    gDimmerTablesPage = c.keepPage(new DimmerTablesPage(l, t, r, b));
    gCancelChangesPage = c.keepPage(new CancelChangesPage(l, t, r, b));
    gClockSettingsPage = c.keepPage(new ClockSettingsPage(l, t, r, b));
    gTasCorrectionsPage = c.keepPage(new TasCorrectionsPage(l, t, r, b));
    gAuxNameEditorPage = c.keepPage(new AuxNameEditorPage(l, t, r, b));
    // keepPage hands back a SetupPage pointer; the cast only restores the type the object was
    // created with.
    gFlightIdEditorPage = static_cast<FlightIdEditorPage*>(c.keepPage(new FlightIdEditorPage(l, t, r, b)));
    gModeSAddressEditorPage = static_cast<ModeSAddressEditorPage*>(c.keepPage(new ModeSAddressEditorPage(l, t, r, b)));
    gPageSelectionPage = subPage(30);
    gColorTestPage = c.keepPage(new ColorTestPage(l, t, r, b));
    gDemoSettingsPage = subPage(31);
    gWx500StatusPage = subPage(32);
    gWx500SystemDataPage = c.keepPage(new Wx500SystemDataPage(l, t, r, b));
    gAdsbStatusPage = subPage(33);
    gCoGuardianStatusPage = subPage(25);
    gPitchTrimCalibrationPage = c.keepPage(new PitchTrimCalibrationPage(l, t, r, b));
    gFlightIdPage = subPage(5);

    // 6. The lists that several pages share.
    c.auxFunctionChoices = c.share(new OptionList(22, [] {
        // The array is static so it outlives the lambda that fills it. After the fill, index i
        // holds value i, matching AuxFunctionNames[i] for all 22 entries.
        static int values[22];
        for (int i = 0; i < 22; ++i)
            values[i] = i;
        return values;
    }(), AuxFunctionNames));
    c.integerDecimalChoices = c.share(makeList({0, 1}, {L"Integer", L"Decimal"}));
    c.barosetUnitsChoices = c.share(makeList({0, 1}, {L"inches Hg", L"millibars"}));
    c.headingTrackChoices = c.share(makeList({0, 1}, {L"Heading", L"Track"}));

    // 7. "Obstacle alarm", placed on the Moving Map page by its builder.
    c.obstacleAlarmItem = new ChoiceItem(254, L"Obstacle alarm", gOffOnChoices, 1, &gObstacleAlarm);

    // 8. The page builders.
    buildGeneralSetupPages(c);
    // The builders run only after every page, every shared list and the obstacle alarm item are in
    // the context. Whether obstacleAlarmItem ends up in list 10 decides who deletes it at
    // shut-down.
    buildMovingMapPage(c);
    buildPfdPage(c);
    buildEngineDisplayPages(c);
    buildEngineLimitsPage(c);
    buildUnitMaintenancePages(c);
    buildAhrsMaintenancePage(c);
    buildAltimeterCalibrationPage(c);
    buildAutopilotMaintenancePage(c);

    // 9. The WX-500 Status list last, after every list the builders and pages registered, so
    // that "Send Heading" is saved.
    gSettingsStore->addItemList(c.list(kWx500StatusWord));
}

bool initSetup(int left, int top, int right, int bottom)
{
    // Stays on the heap until shutdownSetup; the sub-pages and shared lists it keeps live exactly
    // as long as it does.
    auto* context = new SetupBuildContext;
    context->left = left;
    context->top = top;
    context->right = right;
    context->bottom = bottom;
    gSetupBuildContext = context;
    buildSetupTree(*context);
    // The load runs after the whole tree is built, so it sees every registered list. The tree
    // stays built even when the load returns false.
    return gSettingsStore->load();
}

void shutdownSetup()
{
    delete gSettingsStore;  // waits for a running save
    gSettingsStore = nullptr;

    // The global is cleared before the context is deleted below, so it never points at a freed
    // context.
    SetupBuildContext* context = gSetupBuildContext;
    gSetupBuildContext = nullptr;
    SetupItem* obstacleAlarm = nullptr;
    // This check runs before any deletion. If list 10 does not hold the alarm item, no page
    // deletes it, so it is deleted separately after the context.
    if (context != nullptr && !listHolds(context->list(10), context->obstacleAlarmItem))
        obstacleAlarm = context->obstacleAlarmItem;

    // Cleared before any page is deleted, so a handler that loads it with acquire finds null
    // instead of a freed page.
    gCurrentSetupPage.store(nullptr, std::memory_order_release);
    delete gSettingsMenu;  // the top-level pages, their lists and items
    gSettingsMenu = nullptr;
    delete context;  // the sub-pages and their lists, the shared option lists
    delete obstacleAlarm;
    forgetBuiltItems();
    delete gComparedLimitItems;
    gComparedLimitItems = nullptr;
    gLimitsDifferItems = nullptr;  // owned by the limits page
    gOffOnChoices = nullptr;
    gResetClearSettingsItem = nullptr;  // deleted with their pages
    gResetGpsConfigOnSaveItem = nullptr;
    gResetOilHoursOnNextSaveItem = nullptr;

    // Each alias is nulled through its address, so one loop covers all 38 page globals of type
    // SetupPage*.
    for (SetupPage** page : {&gFlightIdPage, &gInterDisplayLinkPage, &gSpecialOptionsPage, &gDemoSettingsPage,
                             &gPfdSetupPage, &gEngineDisplaySetupPage, &gMovingMapSetupPage, &gUnitMaintenancePage,
                             &gAnalogInputsPage, &gPicCalibrationDataPage, &gAhrsMaintenancePage, &gServoSetupPage,
                             &gPageSelectionPage, &gSettingsBackupPage, &gDiscreteOutputTestPage, &gUartTestPage,
                             &gAviationStatusPage, &gSl30Status1Page, &gSl30Status2Page, &gArincStatusPage,
                             &gWeatherStatusPage, &gCoGuardianStatusPage, &gSerialChecksumPage,
                             &gAltimeterCalibrationPage, &gWx500StatusPage, &gAdsbStatusPage, &gLimitsDifferPage,
                             &gEnginePerformancePage, &gFuelScaleTablesPage, &gFlapsTrimCalibrationPage,
                             &gDimmerTablesPage, &gCancelChangesPage, &gClockSettingsPage, &gTasCorrectionsPage,
                             &gAuxNameEditorPage, &gColorTestPage, &gWx500SystemDataPage,
                             &gPitchTrimCalibrationPage})
        *page = nullptr;
    // These two are typed as their own page classes, so they cannot join the SetupPage** list
    // above.
    gFlightIdEditorPage = nullptr;
    gModeSAddressEditorPage = nullptr;
}
