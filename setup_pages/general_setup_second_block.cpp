// unity: alone (its file-local names clash with its neighbours')
// The General Setup page's second block: the analog board's eight channels, the discrete outputs,
// the engine monitor's model and units, the altitude encoders, menus and pages, display units,
// navigation-source and radio options, the autopilot, ARINC and traffic options, and the
// "Discrete Outputs", "Page Selection" and "DEMO Settings" sub-pages.
#include "io/alt_enc_writer.h"
#include "menus/page_settings.h"
#include "settings/analog_input_settings.h"
#include "settings/auto_record_gps_settings.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_gain_settings.h"
#include "settings/autopilot_output_settings.h"
#include "settings/choice_item.h"
#include "settings/discrete_output_settings.h"
#include "settings/formatted_integer_item.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/maintenance_settings.h"
#include "settings/nav_source_settings.h"
#include "settings/navigation_settings.h"
#include "settings/option_list.h"
#include "settings/option_list_maker.h"
#include "settings/percent_rpm_item.h"
#include "settings/port_settings.h"
#include "settings/settings_store.h"
#include "settings/setup_build_context.h"
#include "settings/setup_list_page.h"
#include "settings/setup_predicates.h"
#include "settings/setup_tree.h"
#include "settings/submenu_item.h"
#include "setup_pages/device_predicates.h"
#include "setup_pages/general_setup_items.h"
#include "setup_pages/setup_page_builders.h"

#include <initializer_list>
#include <iterator>

namespace {

// Same helper as in the first block, kept in this file's anonymous namespace. The labels list must
// have at least as many entries as the values list.
OptionList* makeList(std::initializer_list<int> values, std::initializer_list<const wchar_t*> labels)
{
    return new OptionList(static_cast<int>(values.size()), std::data(values), std::data(labels));
}

// Returns the item with its own type, so a caller can keep a ChoiceItem* for later use (654) or
// chain setHidePredicate (783, 785, 818).
template <class Item>
Item* add(ItemList* list, Item* item)
{
    list->add(item);
    return item;
}

// PageChoices: the screen layouts by PageId.
constexpr int kPageValues[11] = {1, 3, 2, 5, 38, 4, 6, 22, 7, 33, 51};
// Parallel to kPageValues, e.g. "PFD/HSI" is page id 38. The same pair feeds the "Default page"
// list (883) and the tail of the page-flip list.
const wchar_t* const kPageLabels[11] = {L"PFD",     L"MAP",     L"ENG",             L"PFD/MAP",
                                        L"PFD/HSI", L"PFD/ENG", L"MAP/ENG",         L"MAP Circle View",
                                        L"MAP/HSI", L"MAP/North-Up", L"WX-500"};

// Builds 15 entries: the four negative special choices come first, then the 11 layouts at
// positions 4..14, so position 5 is value 3, "MAP".
OptionList* makePageFlipChoices()
{
    // Only the first four entries are given here. The loop fills positions 4..14.
    int values[15] = {-1, -2, -3, -4};
    const wchar_t* labels[15] = {L"None", L"Last used PFD page", L"Last used MAP page", L"Last used ENG page"};
    for (int i = 0; i < 11; ++i) {
        values[4 + i] = kPageValues[i];
        labels[4 + i] = kPageLabels[i];
    }
    return new OptionList(15, values, labels);
}

// side 0 gives the EXT1 names and side 1 the EXT2 names; no other side is valid. Stored values
// equal positions 0..8.
OptionList* makeNavExtLabelChoices(int side)
{
    static const wchar_t* const labels[2][9] = {
        {L"EXT1", L"G430-1", L"G480-1", L"G530-1", L"G650-1", L"G750-1", L"440-1", L"540-1", L"550-1"},
        {L"EXT2", L"G430-2", L"G480-2", L"G530-2", L"G650-2", L"G750-2", L"440-2", L"540-2", L"550-2"},
    };
    static const int values[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    return new OptionList(9, values, labels[side]);
}

OptionList* makeTrafficAltitudeChoices()
{
    static const wchar_t* const labels[20] = {
        L"+/- 1000 ft", L"+/- 1500 ft", L"+/- 2000 ft", L"+/- 2500 ft", L"+/- 3000 ft",
        L"+/- 3500 ft", L"+/- 4000 ft", L"+/- 4500 ft", L"+/- 5000 ft", L"+/- 5500 ft",
        L"+/- 6000 ft", L"+/- 6500 ft", L"+/- 7000 ft", L"+/- 7500 ft", L"+/- 8000 ft",
        L"+/- 8500 ft", L"+/- 9000 ft", L"+/- 9500 ft", L"+/- 10000 ft", L"Unlimited"};
    // The value for entry i (i < 19) is 1000 + 500·i, so i = 3 gives 2500 for "+/- 2500 ft" and i
    // = 18 gives 10000. The last entry, "Unlimited", stores 0.
    int values[20];
    for (int i = 0; i < 19; ++i)
        values[i] = 1000 + 500 * i;
    values[19] = 0;
    return new OptionList(20, values, labels);
}

// For each channel it adds eight rows in this order: function, active voltage, scale, offset,
// sensing, integer/decimal, aux function, aux name. Each label table holds eight names, so
// kAnalogInputCount must not exceed 8.
void addAnalogChannels(SetupBuildContext& c, ItemList* general)
{
    static const wchar_t* const functionLabels[8] = {
        L"Analog 1 Function", L"Analog 2 Function", L"Analog 3 Function", L"Analog 4 Function",
        L"Analog 5 Function", L"Analog 6 Function", L"Analog 7 Function", L"Analog 8 Function"};
    static const wchar_t* const voltageLabels[8] = {
        L"Discrete 1 Active Voltage", L"Discrete 2 Active Voltage", L"Discrete 3 Active Voltage",
        L"Discrete 4 Active Voltage", L"Discrete 5 Active Voltage", L"Discrete 6 Active Voltage",
        L"Discrete 7 Active Voltage", L"Discrete 8 Active Voltage"};
    static const wchar_t* const scaleLabels[8] = {
        L"Analog 1 Scale Factor", L"Analog 2 Scale Factor", L"Analog 3 Scale Factor", L"Analog 4 Scale Factor",
        L"Analog 5 Scale Factor", L"Analog 6 Scale Factor", L"Analog 7 Scale Factor", L"Analog 8 Scale Factor"};
    static const wchar_t* const offsetLabels[8] = {L"Analog 1 Offset", L"Analog 2 Offset", L"Analog 3 Offset",
                                                   L"Analog 4 Offset", L"Analog 5 Offset", L"Analog 6 Offset",
                                                   L"Analog 7 Offset", L"Analog 8 Offset"};
    static const wchar_t* const sensingLabels[8] = {L"Analog 1 Sensing", L"Analog 2 Sensing", L"Analog 3 Sensing",
                                                    L"Analog 4 Sensing", L"Analog 5 Sensing", L"Analog 6 Sensing",
                                                    L"Analog 7 Sensing", L"Analog 8 Sensing"};
    static const wchar_t* const decimalLabels[8] = {
        L"Analog 1 Integer/Decimal", L"Analog 2 Integer/Decimal", L"Analog 3 Integer/Decimal",
        L"Analog 4 Integer/Decimal", L"Analog 5 Integer/Decimal", L"Analog 6 Integer/Decimal",
        L"Analog 7 Integer/Decimal", L"Analog 8 Integer/Decimal"};
    static const wchar_t* const auxFunctionLabels[8] = {
        L"Analog 1 Aux Function", L"Analog 2 Aux Function", L"Analog 3 Aux Function", L"Analog 4 Aux Function",
        L"Analog 5 Aux Function", L"Analog 6 Aux Function", L"Analog 7 Aux Function", L"Analog 8 Aux Function"};
    static const wchar_t* const auxNameLabels[8] = {
        L"Analog 1 Aux Name", L"Analog 2 Aux Name", L"Analog 3 Aux Name", L"Analog 4 Aux Name",
        L"Analog 5 Aux Name", L"Analog 6 Aux Name", L"Analog 7 Aux Name", L"Analog 8 Aux Name"};
    static const char* const auxNameDefaults[8] = {"EFIS Aux1", "EFIS Aux2", "EFIS Aux3", "EFIS Aux4",
                                                   "EFIS Aux5", "EFIS Aux6", "EFIS Aux7", "EFIS Aux8"};

    // One function list shared by every channel. Its rows store the values of
    // kAnalogFunctionValues, which the channel rows' hide rules compare.
    OptionList* functions = c.share(new OptionList(kAnalogFunctionCount, kAnalogFunctionValues, kAnalogFunctionLabels));
    OptionList* sensing = c.share(makeList({0, 1}, {L"Forward", L"Reverse"}));
    for (int i = 0; i < kAnalogInputCount; ++i) {
        // Each key is a base plus the channel number. Channel 2 gets 378, 339, 395, 403, 411, 419,
        // 427 and 667.
        const auto k = static_cast<SettingKey>(i);
        // The function row is kept so that the voltage row can set it back to Off when it loads
        // the older stored value 2.
        ChoiceItem* function = add(general, choice(376 + k, functionLabels[i], functions, 0, &gAnalogFunction[i]));
        add(general, new DiscreteActiveVoltageItem(337 + k, voltageLabels[i], 0, i, function));
        // Scale factor range 0..65535, default 10. The offset row below has the same range with
        // default 0.
        add(general, new AnalogAuxIntegerItem(393 + k, scaleLabels[i], 0, 65535, 10, &gAnalogScaleFactor[i], i));
        add(general, new AnalogAuxIntegerItem(401 + k, offsetLabels[i], 0, 65535, 0, &gAnalogOffset[i], i));
        add(general, new AnalogAuxChoiceItem(409 + k, sensingLabels[i], sensing, 0, &gAnalogSensing[i], i));
        add(general, new AnalogAuxChoiceItem(417 + k, decimalLabels[i], c.integerDecimalChoices, 0,
                                             &gAnalogIntegerDecimal[i], i));
        add(general, new AnalogAuxChoiceItem(425 + k, auxFunctionLabels[i], c.auxFunctionChoices, 0,
                                             &gAnalogAuxFunction[i], i));
        // Constructing this row sets gAnalogAuxName[i] to its default name straight away.
        add(general, new AnalogAuxNameItem(665 + k, auxNameLabels[i], auxNameDefaults[i], i));
    }
}

// The "Discrete Outputs" settings page: its own list and page, registered with the store.
void addDiscreteOutputsPage(SetupBuildContext& c, ItemList* general)
{
    // A separate list and page rather than a context list. The General Setup row only points at
    // the page.
    auto* list = new ItemList(true);
    SetupPage* page = c.keepPage(new SetupListPage(list, c.left, c.top, c.right, c.bottom));
    add(general, new SubmenuItem(L"Discrete Outputs", page));
    static const wchar_t* const functionLabels[3] = {L"Discrete Output 1 Function", L"Discrete Output 2 Function",
                                                     L"Discrete Output 3 Function"};
    static const wchar_t* const modeLabels[3] = {L"DO1 Active Mode", L"DO2 Active Mode", L"DO3 Active Mode"};
    OptionList* functions = makeList({0, 1, 2, 3}, {L"None", L"Any ZUV Servo Engaged", L"ZUV Roll Servo Engaged",
                                                   L"ZUV Pitch Servo Engaged"});
    OptionList* modes = makeList({0, 1}, {L"Ground", L"Open"});
    // Function keys are 1022..1024 and active mode keys are 1028..1030, one each for outputs 1 to
    // 3.
    for (int i = 0; i < 3; ++i)
        add(list, choice(1022 + static_cast<SettingKey>(i), functionLabels[i], functions, 0, &gDiscreteOutputFunction[i]));
    for (int i = 0; i < 3; ++i)
        add(list, choice(1028 + static_cast<SettingKey>(i), modeLabels[i], modes, 0, &gDoActiveMode[i]));
    // Registered here by hand because this list does not come from c.list. gSettingsStore must
    // already exist when this runs.
    gSettingsStore->addItemList(list);
}

void addEngineMonitorAndPageRows(SetupBuildContext& c, ItemList* general, OptionList* pages)
{
    add(general, choice(321, L"OKU Model",
                        makeList({0, 1, 2}, {L"Large models", L"Small model", L"Variant for other displays"}), 0,
                        &gOkuModel));
    add(general, choice(345, L"OKU Temperature Units",
                        makeList({0, 1, 2, 3, 4},
                                 {L"Degrees Fahrenheit (\u00b0F)", L"Degrees Celsius (\u00b0C)",
                                  L"Degrees Celsius (\u00b0C) except CHT", L"Degrees F (\u00b0F) except OAT",
                                  L"Degrees C (\u00b0C) except FADEC"}),
                        0, &gOkuTemperatureUnits));
    add(general, choice(346, L"OKU Fuel Flow Units",
                        makeList({0, 1, 2}, {L"Gallons", L"Liters", L"Liters with extra conversion"}), 0,
                        &gOkuFuelFlowUnits));
    add(general, choice(347, L"OKU Baroset Units", c.barosetUnitsChoices, 0, &gOkuBarosetUnits));
    // The stored values run 1, 2, 0, 3, so "UPS AT" stores 0 although it is listed third. Both
    // encoder rows share this list.
    OptionList* altEncFormats = makeList({1, 2, 0, 3}, {L"Garmin/Trimble [ALT 12345] (99900)",
                                                        L"Northstar [ALT 12345] (-2500)", L"UPS AT [#AL +12345T+25CK]",
                                                        L"Magellan [$MGL+12345T+25CK]"});
    add(general, choice(320, L"AltEnc1 Serial Format", altEncFormats, 1, &gAltEncSerialFormat[0]));
    add(general, choice(325, L"AltEnc2 Serial Format", altEncFormats, 1, &gAltEncSerialFormat[1]));
    add(general, choice(33, L"Page change", makeList({0, 1}, {L"Single click", L"Double click"}), 1, &gPageChange));
    // The 0.1 factor together with "%.1f" shows the stored integer as tenths of a second.
    add(general, new FormattedIntegerItem(815, L"Initial Menu Timeout (sec)", L"%.1f", 0.1f, 5, 30, 1200, 50,
                                          &gInitialMenuTimeoutSec));
    add(general, new FormattedIntegerItem(816, L"Used Menu Timeout (sec)", L"%.1f", 0.1f, 5, 10, 100, 25,
                                          &gUsedMenuTimeoutSec));
    // Uses the 11-layout list built in buildGeneralSetupSecondBlock, which has none of the
    // negative page-flip choices.
    add(general, choice(38, L"Default page", pages, 1, &gDefaultPage));
    add(general, new SubmenuItem(L"Page Selection", gPageSelectionPage));
}

void addUnitRows(ItemList* general)
{
    add(general, choice(39, L"Speed/Distance Units",
                        makeList({0, 1, 2}, {L"Knots, nautical miles", L"MPH, statute miles", L"KMH, kilometers"}), 0,
                        &gDistanceUnit));
    add(general, choice(160, L"Temperature Units",
                        makeList({0, 1}, {L"Degrees Fahrenheit (\u00b0F)", L"Degrees Celsius (\u00b0C)"}), 0,
                        &gTemperatureUnit));
    add(general, choice(319, L"Fuel Units", makeList({0, 1}, {L"Gallons", L"Liters"}), 0, &gVolumeUnit));
    add(general, choice(628, L"Tachometer Units", makeList({0, 1}, {L"RPM", L"Percent RPM"}), 0, &gTachometerUnit));
    add(general, new PercentRpmItem(629, L"100% RPM", 100, 9990, 3000, &gPercentRpmReference));
    add(general, choice(630, L"Manifold Pressure Units", makeList({0, 1}, {L"in Hg", L"100 mm Hg"}), 0,
                        &gManifoldPressureUnits));
    add(general, choice(631, L"Pressure Units", makeList({0, 1}, {L"Psi", L"atm (kg/cm\u00b2)"}), 0, &gPressureUnits));
    add(general, choice(255, L"Outside Air Temperature Source", makeList({0, 1, 2}, {L"Auto", L"AHRS", L"OKU"}), 0,
                        &gOutsideAirTemperatureSource));
}

void addNavigationRows(SetupBuildContext& c, ItemList* general)
{
    OptionList* navInputs = makeList({0, 1, 2}, {L"Off", L"NAV1", L"NAV2"});
    add(general, choice(324, L"Analog VOR/ILS Inputs", navInputs, 0, &gAnalogVorIlsInputs));
    add(general, choice(545, L"Analog EXT2 NAV MODE", navInputs, 0, &gAnalogExt2NavMode));
    add(general, choice(364, L"ARINC VOR/ILS Inputs", navInputs, 0, &gArincVorIlsInputs));
    add(general, choice(814, L"ARINC GPS Input", makeList({0, 1, 2}, {L"Off", L"GPS1", L"GPS2"}), 0, &gArincGpsInput));
    add(general, choice(349, L"SL30 OBS Source", makeList({0, 1}, {L"EFIS Course Knob", L"SL30 NAV Head"}), 1,
                        &gSl30ObsSource));
    // The stored values differ from the positions: "Never" stores 2, "When Selected" 0 and
    // "Always" 1.
    add(general, choice(857, L"Send SL30 OBS", makeList({2, 0, 1}, {L"Never", L"When Selected", L"Always"}), 1,
                        &gSendSl30Obs));
    // Both lists are shared by the SL30-1, SL30-2 and SL40 rows below.
    OptionList* slots = makeList({0, 1}, {L"Standby", L"Active"});
    OptionList* flips = makeList({0, 1, 2, 3},
                                 {L"Do not flip", L"Discrete Output 1", L"Discrete Output 2", L"Discrete Output 3"});
    add(general, choice(900, L"SL30-1 COM Frequency Slot", slots, 0, &gSl30ComFrequencySlot[0]));
    add(general, choice(844, L"SL30-1 COM Frequency Flip", flips, 0, &gSl30ComFrequencyFlip[0]));
    add(general, choice(847, L"SL30-1 NAV Frequency Slot", slots, 0, &gSl30NavFrequencySlot[0]));
    add(general, choice(901, L"SL30-2 COM Frequency Slot", slots, 0, &gSl30ComFrequencySlot[1]));
    add(general, choice(845, L"SL30-2 COM Frequency Flip", flips, 0, &gSl30ComFrequencyFlip[1]));
    add(general, choice(848, L"SL30-2 NAV Frequency Slot", slots, 0, &gSl30NavFrequencySlot[1]));
    add(general, choice(902, L"SL40 COM Frequency Slot", slots, 0, &gSl40ComFrequencySlot));
    add(general, choice(846, L"SL40 COM Frequency Flip", flips, 0, &gSl40ComFrequencyFlip));
    add(general, choice(326, L"NAV Mode Source", makeList({0, 1}, {L"Internal", L"External"}), 0, &gNavModeSource));
    // Each side gets its own nine-name list, built by makeNavExtLabelChoices.
    add(general, choice(327, L"NAV EXT1 Label", makeNavExtLabelChoices(0), 0, &gNavExtLabel[0]));
    add(general, choice(328, L"NAV EXT2 Label", makeNavExtLabelChoices(1), 0, &gNavExtLabel[1]));
    OptionList* navLabels = makeList({0, 1}, {L"VOR", L"TACAN"});
    add(general, choice(543, L"NAV1 Label", navLabels, 0, &gNavLabel[0]));
    add(general, choice(544, L"NAV2 Label", navLabels, 0, &gNavLabel[1]));
    OptionList* planSources = makeList({0, 1}, {L"External", L"Internal"});
    add(general, choice(386, L"GPS1 Flight Plan Source", planSources, 0, &gGps1PlanSource));
    add(general, choice(480, L"GPS2 Flight Plan Source", planSources, 0, &gGps2PlanSource));
    add(general, choice(481, L"Virtual GPS2", gOffOnChoices, 0, &gVirtualGps2));
    add(general, choice(965, L"Elevator Trim Orientation",
                        makeList({0, 1}, {L"Down trim (D) at the top", L"Up trim (U) at the top"}), 0,
                        &gElevatorTrimOrientation));
    // withVPowerPredicate attaches a hide rule to the row and returns it, and the result is then
    // added.
    add(general, withVPowerPredicate(choice(973, L"VP-200: Swap Pitch Limits", c.noYesChoices, 0,
                                            &gVp200SwapPitchLimits)));
    add(general, new SubmenuItem(L"Flaps and Trim Calibration", gFlapsTrimCalibrationPage));
    add(general, new SubmenuItem(L"External Dimmer Scale", gDimmerTablesPage));
    add(general, new SubmenuItem(L"Clock", gClockSettingsPage));
}

void addAutopilotRows(SetupBuildContext& c, ItemList* general)
{
    add(general, choice(743, L"Lateral Autopilot Functions", gOffOnChoices, 1, &gLateralAutopilotFunctions));
    add(general, choice(744, L"Vertical Autopilot Functions", gOffOnChoices, 1, &gVerticalAutopilotFunctions));
    add(general, new FormattedIntegerItem(539, L"Turn Anticipation Range", L"%.1f", 0.1f, 0, 50, 10,
                                          &gTurnAnticipationRange));
    add(general, choice(549, L"Autopilot Serial Output", makeList({0, 1}, {L"Normal", L"GPS Coupler"}), 0,
                        &gAutopilotSerialOutput));
    // "%.2f" with 0.01 shows hundredths, so a stored 100 reads "1.00". The row is hidden by
    // hideUnlessAutopilotOutput1.
    add(general, new FormattedIntegerItem(550, L"GPS Coupler Gain", L"%.2f", 0.01f, 5, 5, 2000, 100, &gGpsCouplerGain))
        ->setHidePredicate(hideUnlessAutopilotOutput1);
    // Uses the same rule as the gains, hideWithoutAutopilotInterface. Its int result works as the
    // hide predicate.
    add(general, choice(1034, L"Autopilot Control Profile",
                        makeList({0, 1, 2, 3},
                                 {L"Auto", L"Other Autopilot", L"ZUV Servo Standard", L"ZUV Servo Enhanced"}),
                        0, &gAutopilotControlProfile))
        ->setHidePredicate(hideWithoutAutopilotInterface);
    // One entry per gain row: key, label and bound global.
    struct Gain {
        SettingKey key;
        const wchar_t* label;
        std::atomic<int>* bound;
    };
    const Gain gains[] = {
        {534, L"Cross Track Gain (XTGain)", &gCrossTrackGainXTGain},
        {535, L"Roll Gain", &gRollGain},
        {529, L"Heading Gain", &gHeadingGain},
        {537, L"Localizer Gain", &gLocalizerGain},
        {538, L"VOR Gain", &gVorGain},
        {525, L"Altitude Hold Gain", &gAltitudeHoldGain},
        {526, L"Vertical Speed Gain", &gVerticalSpeedGain},
        {527, L"Airspeed Gain", &gAirspeedGain},
        {528, L"Glideslope Gain", &gGlideslopeGain},
        {957, L"Pitch Activity", &gPitchActivity},
    };
    // Each gain is shown as "%.0f%%" with factor 1, so a stored 100 reads "100%". Every gain hides
    // through isAutopilotGainHidden.
    for (const Gain& g : gains)
        add(general, new AutopilotGainItem(g.key, g.label, L"%.0f%%", 1.0f, 0, 1000, 100, g.bound));
    // withArincModulePredicate attaches the ARINC module hide rule to each of these two rows.
    add(general, withArincModulePredicate(choice(855, L"ARINC: Send Selected Course",
                                                 makeList({0, 1, 2, 3}, {L"No", L"Yes", L"GPS only", L"When Selected"}),
                                                 1, &gArincSendSelectedCourse)));
    add(general, withArincModulePredicate(choice(856, L"ARINC: Sel Crs Mode Filter", gOffOnChoices, 1,
                                                 &gArincSelCrsModeFilter)));
    add(general, choice(1233, L"ARINC: Send Baroset", c.noYesChoices, 0, &gArincSendBaroset));
    // The altitude list is built fresh here; its stored values are the ranges in feet, and 0 means
    // unlimited.
    add(general, choice(862, L"Traffic Altitude Filter", makeTrafficAltitudeChoices(), 0, &gTrafficAltitudeFilter));
    add(general, choice(1258, L"TIS-B File Ghost Filter", gOffOnChoices, 0, &gTisbFileGhostFilter));
    add(general, new SubmenuItem(L"DEMO Settings", gDemoSettingsPage));
    add(general, choice(954, L"Life Guardian Sensor #2", c.noYesChoices, 0, &gLifeGuardianSensor2))
        ->setHidePredicate(hideWithoutCoDetector);
}

// Fills list 30. First come 11 Off/On layout switches, all defaulting to 1, then one page-flip row
// for each of the kPageFlipSlots slots.
void buildPageSelection(ItemList* list)
{
    struct Layout {
        SettingKey key;
        const wchar_t* label;
        std::atomic<int>* bound;
    };
    const Layout layouts[] = {
        {773, L"Full screen: PFD", &gFullScreenPfd},
        {778, L"Full screen: MAP, arc view", &gFullScreenMapArcView},
        {779, L"Full screen: MAP, center view", &gFullScreenMapCenterView},
        {780, L"Full screen: MAP, north-up", &gFullScreenMapNorthUp},
        {907, L"Full screen: WX-500", &gFullScreenWx500},
        {781, L"Full screen: HSI", &gFullScreenHsi},
        {782, L"Full screen: ENG", &gFullScreenEng},
        {774, L"Split: PFD left/MAP right", &gSplitPfdLeftMapRight},
        {775, L"Split: PFD left/HSI right", &gSplitPfdLeftHsiRight},
        {776, L"Split: PFD left/ENG right", &gSplitPfdLeftEngRight},
        {783, L"Split: ENG left/MAP right", &gSplitEngLeftMapRight},
    };
    for (const Layout& l : layouts) {
        ChoiceItem* item = add(list, choice(l.key, l.label, gOffOnChoices, 1, l.bound));
        // Only the WX-500 layout, key 907, gets a hide rule.
        if (l.key == 907)
            item->setHidePredicate(hideWithoutWx500);
    }
    // 19 labels, one per page-flip slot.
    static const wchar_t* const flipLabels[kPageFlipSlots] = {
        L"Page Flip: Page #1",  L"Page Flip: Page #2",  L"Page Flip: Page #3",  L"Page Flip: Page #4",
        L"Page Flip: Page #5",  L"Page Flip: Page #6",  L"Page Flip: Page #7",  L"Page Flip: Page #8",
        L"Page Flip: Page #9",  L"Page Flip: Page #10", L"Page Flip: Page #11", L"Page Flip: Page #12",
        L"Page Flip: Page #13", L"Page Flip: Page #14", L"Page Flip: Page #15", L"Page Flip: Page #16",
        L"Page Flip: Page #17", L"Page Flip: Page #18", L"Page Flip: Page #19"};
    OptionList* flips = makePageFlipChoices();
    for (int i = 0; i < kPageFlipSlots; ++i) {
        // Slots 0, 1 and 2 default to -2, -3 and -4, the last used PFD, MAP and ENG pages. Every
        // later slot defaults to -1, "None".
        const int defaultValue = i < 3 ? -2 - i : -1;
        // Slot i has key 788 + i, so the last slot, 18, is key 806.
        add(list, choice(788 + static_cast<SettingKey>(i), flipLabels[i], flips, defaultValue, &gPageFlipPage[i]));
    }
}

// Fills list 31 with the DEMO recording options.
void buildDemoSettings(SetupBuildContext& c, ItemList* list)
{
    add(list, choice(886, L"Use Date/Time in Filename", c.noYesChoices, 1, &gUseDateTimeFilename));
    // Range 1..15 MB, default 6.
    add(list, new IntegerItem(875, L"Max File Size (MB)", 1, 15, 6, &gMaxFileSizeMb));
    // Range 0..120 minutes, default 0.
    add(list, new IntegerItem(876, L"Max File Time (Minutes)", 0, 120, 0, &gMaxFileTimeMinutes));
    add(list, choice(877, L"Automatic Start/Stop",
                     makeList({0, 1, 2, 3}, {L"Off", L"Start and Stop", L"Start only", L"Stop only"}), 0,
                     &gAutomaticStartStop));
    add(list, new IntegerItem(878, L"Auto Start RPM", 10, 0, 9990, 100, &gAutoStartRpm));
    add(list, new IntegerItem(879, L"Auto Start N1", 0, 9990, 0, &gAutoStartN1));
    add(list, new IntegerItem(880, L"Auto Start Airspeed", 0, 1000, 1, &gAutoStartAirspeed));
    add(list, new IntegerItem(881, L"Auto Start Ground Speed", 0, 1000, 0, &gAutoStartGroundSpeed));
    add(list, new IntegerItem(882, L"Auto Stop RPM", 10, 0, 9990, 100, &gAutoStopRpm));
    add(list, new IntegerItem(883, L"Auto Stop N1", 0, 9990, 0, &gAutoStopN1));
    add(list, new IntegerItem(884, L"Auto Stop Airspeed", 0, 1000, 1, &gAutoStopAirspeed));
    add(list, new IntegerItem(885, L"Auto Stop Ground Speed", 0, 1000, 0, &gAutoStopGroundSpeed));
}

}  // namespace

// The call order sets the row order in list 4: analog channels, the Discrete Outputs entry, engine
// monitor and page rows, units, navigation, then autopilot. The last two calls fill lists 30 and
// 31.
void buildGeneralSetupSecondBlock(SetupBuildContext& c)
{
    ItemList* general = c.list(4);
    // The 11-layout list used by the "Default page" row.
    OptionList* pages = c.share(new OptionList(11, kPageValues, kPageLabels));
    addAnalogChannels(c, general);
    addDiscreteOutputsPage(c, general);
    addEngineMonitorAndPageRows(c, general, pages);
    addUnitRows(general);
    addNavigationRows(c, general);
    addAutopilotRows(c, general);
    buildPageSelection(c.list(30));
    buildDemoSettings(c, c.list(31));
}
