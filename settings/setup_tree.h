#pragma once
// The set-up tree: every set-up item, the item lists and pages, the settings menu, the shared
// option lists and the settings store, built once at start-up; then Settings.dat is loaded over
// the defaults.

#include <atomic>

struct SetupBuildContext;
class ItemList;
class OptionList;
class SetupPage;

// Start-up: builds the tree over the screen rectangle and loads Settings.dat (the result is
// returned for tests; the start-up ignores it).
bool initSetup(int left, int top, int right, int bottom);
// Builds everything into a context that initSetup made.
void buildSetupTree(SetupBuildContext& context);
// Shut-down: deletes the store (after a running save), the menu with its pages, and the rest of
// the tree.
void shutdownSetup();

// The tree's context (null before initSetup and after shutdownSetup).
extern SetupBuildContext* gSetupBuildContext;

// Shared lists: Off/On; the limits that other displays compare; the differing limits.
extern OptionList* gOffOnChoices;
extern ItemList* gComparedLimitItems;
extern ItemList* gLimitsDifferItems;

// Pages other code opens (null before the tree is built).
extern SetupPage* gFlightIdPage;
extern SetupPage* gInterDisplayLinkPage;
extern SetupPage* gSpecialOptionsPage;
extern SetupPage* gDemoSettingsPage;
extern SetupPage* gPfdSetupPage;
extern SetupPage* gEngineDisplaySetupPage;
extern SetupPage* gMovingMapSetupPage;
extern SetupPage* gUnitMaintenancePage;
extern SetupPage* gAnalogInputsPage;
extern SetupPage* gPicCalibrationDataPage;
extern SetupPage* gAhrsMaintenancePage;
extern SetupPage* gServoSetupPage;
extern SetupPage* gPageSelectionPage;
extern SetupPage* gSettingsBackupPage;
extern SetupPage* gDiscreteOutputTestPage;
extern SetupPage* gUartTestPage;
extern SetupPage* gAviationStatusPage;
extern SetupPage* gSl30Status1Page;
extern SetupPage* gSl30Status2Page;
extern SetupPage* gArincStatusPage;
extern SetupPage* gWeatherStatusPage;
extern SetupPage* gCoGuardianStatusPage;
extern SetupPage* gSerialChecksumPage;
extern SetupPage* gAltimeterCalibrationPage;
extern SetupPage* gWx500StatusPage;
extern SetupPage* gAdsbStatusPage;
extern SetupPage* gLimitsDifferPage;
extern SetupPage* gEnginePerformancePage;
extern SetupPage* gFuelScaleTablesPage;
extern SetupPage* gFlapsTrimCalibrationPage;
extern SetupPage* gDimmerTablesPage;
extern SetupPage* gCancelChangesPage;
extern SetupPage* gClockSettingsPage;
extern SetupPage* gAuxNameEditorPage;
extern SetupPage* gColorTestPage;
extern SetupPage* gWx500SystemDataPage;
extern SetupPage* gPitchTrimCalibrationPage;
