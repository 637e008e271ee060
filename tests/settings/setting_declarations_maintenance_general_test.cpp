// The declaration tables of the "Display Unit Maintenance" pages and of the General Setup page's
// second block with its "Discrete Outputs", "Page Selection" and "DEMO Settings" sub-pages, checked
// against the tree a fresh unit builds (no Settings.dat).
#include "support/setting_declarations.h"
#include "support/unit_root_fixture.h"

#include "io/alt_enc_writer.h"
#include "menus/page_settings.h"
#include "settings/ahrs_settings.h"
#include "settings/analog_input_settings.h"
#include "settings/auto_record_gps_settings.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_gain_settings.h"
#include "settings/autopilot_output_settings.h"
#include "settings/discrete_output_settings.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/maintenance_settings.h"
#include "settings/nav_source_settings.h"
#include "settings/navigation_settings.h"
#include "settings/setup_build_context.h"
#include "settings/setup_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using K = SettingKind;

// Builds a Choice row. `options` lists the stored values in the order the table expects; for
// example Send Heading offers {2, 1, 0}, not ascending.
SettingRow choice(SettingKey key, const wchar_t* label, std::vector<int> options, int defaultValue,
                  const std::atomic<int>* bound)
{
    SettingRow row;
    row.key = key;
    row.label = label;
    row.kind = K::Choice;
    row.defaultValue = defaultValue;
    row.bound = bound;
    row.options = std::move(options);
    return row;
}

// Integer rows carry a range and step besides the default; the choice builder leaves those fields
// unset.
SettingRow integer(SettingKey key, const wchar_t* label, int min, int max, int step, int defaultValue,
                   const std::atomic<int>* bound)
{
    SettingRow row;
    row.key = key;
    row.label = label;
    row.kind = K::Integer;
    row.min = min;
    row.max = max;
    row.step = step;
    row.defaultValue = defaultValue;
    row.bound = bound;
    return row;
}

// A Text row has no bound atomic; only its default text is given.
SettingRow text(SettingKey key, const wchar_t* label, const char* defaultText)
{
    SettingRow row;
    row.key = key;
    row.label = label;
    row.kind = K::Text;
    row.defaultText = defaultText;
    return row;
}

// kOffOn and kNoYes hold the same values, 0 then 1; the tables use them as the options of two-way
// choices.
const std::vector<int> kOffOn = {0, 1};
const std::vector<int> kNoYes = {0, 1};

// "Display Unit Maintenance" (the keyed rows in page order).
std::vector<SettingRow> maintenancePageRows()
{
    // Key 237 is declared as an integer from 0 to 1 in steps of 1, not as a two-way choice.
    return {
        integer(237, L"Collect recent AHRS data", 0, 1, 1, 0, &gCollectRecentAhrsData),
        choice(548, L"Serial Alarms", kOffOn, 1, &gSerialAlarms),
        choice(1303, L"Low MFS", kNoYes, 0, &gLowMfs),
        choice(723, L"OKU software version 56", kNoYes, 0, &gOkuSoftwareVersion56),
        choice(838, L"Divide XTE by 5 (GX60)", kNoYes, 0, &gDivideXte5Gx60),
        choice(1315, L"APGPS NMEA0183 Passthru", kOffOn, 1, &gApgpsNmea0183Passthru),
        choice(733, L"PIC commands in triplicate", kOffOn, 0, &gPicCommandsTriplicate),
    };
}

std::vector<SettingRow> databasePageRows() { return {choice(1018, L"Enable User Database", kNoYes, 1, &gEnableUserDatabase)}; }

std::vector<SettingRow> analogInputsPageRows()
{
    // The Power Bus keys run against the filter index: 240 is index 2, 239 is index 1 and 238 is
    // index 0.
    std::vector<SettingRow> rows = {
        integer(240, L"Power Bus 1", 1, 128, 1, 1, &gAnalogFilterFactor[2]),
        integer(239, L"Power Bus 2", 1, 128, 1, 1, &gAnalogFilterFactor[1]),
        integer(238, L"Power Bus 3", 1, 128, 1, 1, &gAnalogFilterFactor[0]),
        integer(241, L"Localizer Deviation", 1, 128, 1, 1, &gAnalogFilterFactor[3]),
        integer(242, L"Localizer Valid Flag", 1, 128, 1, 1, &gAnalogFilterFactor[4]),
        integer(243, L"Glideslope Deviation", 1, 128, 1, 1, &gAnalogFilterFactor[5]),
        integer(244, L"Glideslope Valid Flag", 1, 128, 1, 1, &gAnalogFilterFactor[6]),
        integer(245, L"Internal Case Temperature", 1, 128, 1, 1, &gAnalogFilterFactor[7]),
    };
    // Analog 1 to 8 show their function beside the number: "Off" on a fresh unit.
    static const wchar_t* const analog[8] = {L"Analog 1 (Off)", L"Analog 2 (Off)", L"Analog 3 (Off)",
                                             L"Analog 4 (Off)", L"Analog 5 (Off)", L"Analog 6 (Off)",
                                             L"Analog 7 (Off)", L"Analog 8 (Off)"};
    static const wchar_t* const high[8] = {L"Discrete 1 High", L"Discrete 2 High", L"Discrete 3 High",
                                           L"Discrete 4 High", L"Discrete 5 High", L"Discrete 6 High",
                                           L"Discrete 7 High", L"Discrete 8 High"};
    static const wchar_t* const low[8] = {L"Discrete 1 Low", L"Discrete 2 Low", L"Discrete 3 Low",
                                          L"Discrete 4 Low", L"Discrete 5 Low", L"Discrete 6 Low",
                                          L"Discrete 7 Low", L"Discrete 8 Low"};
    // The analog rows channel by channel, each followed by its discrete High and Low thresholds.
    for (int i = 0; i < 8; ++i) {
        // Per channel i: the filter key is 246 + i at index 8 + i, High is 221 + 2i and Low is 222
        // + 2i. For example i = 2 gives keys 248, 225 and 226.
        rows.push_back(integer(246 + static_cast<SettingKey>(i), analog[i], 1, 128, 1, 1, &gAnalogFilterFactor[8 + i]));
        // Thresholds range from 0 to 1023; High defaults to 275 and Low to 110.
        rows.push_back(integer(221 + 2 * static_cast<SettingKey>(i), high[i], 0, 1023, 1, 275, &gDiscreteHigh[i]));
        rows.push_back(integer(222 + 2 * static_cast<SettingKey>(i), low[i], 0, 1023, 1, 110, &gDiscreteLow[i]));
    }
    return rows;
}

// The single keyed row of list 32. Its default of 2 is what the first-save test finds on the
// file's last line.
std::vector<SettingRow> wx500StatusRows() { return {choice(908, L"Send Heading", {2, 1, 0}, 2, &gSendHeading)}; }

// Analog function values in their option order, which is not ascending: 10, 11 and 12 sit between
// 3 and 4.
const std::vector<int> kAnalogFunctions = {0, 1, 2, 3, 10, 11, 12, 4, 14, 5, 6, 7, 8, 9, 17, 13, 15, 16};
// The page values offered by Default page, which also end the page-flip options.
const std::vector<int> kPages = {1, 3, 2, 5, 38, 4, 6, 22, 7, 33, 51};

// Four negative values come before the eleven pages, giving 15 options: -1, -2, -3, -4, 1, 3, 2
// and so on up to 51.
std::vector<int> pageFlipOptions()
{
    std::vector<int> values = {-1, -2, -3, -4};
    values.insert(values.end(), kPages.begin(), kPages.end());
    return values;
}

// Values 1000 to 10000 in steps of 500 give 19 options; 0 is appended as the 20th. The table's
// default of 0 is therefore the last option.
std::vector<int> trafficAltitudeOptions()
{
    std::vector<int> values;
    for (int v = 1000; v <= 10000; v += 500)
        values.push_back(v);
    values.push_back(0);
    return values;
}

// Replaces the first '#' with the number, so ("Analog # Function", 3) gives "Analog 3 Function". A
// format without '#' would make find return npos and replace throw std::out_of_range.
std::wstring numbered(const wchar_t* format, int n)
{
    std::wstring s = format;
    s.replace(s.find(L'#'), 1, std::to_wstring(n));
    return s;
}

// Labels that outlive the rows (the rows keep pointers).
const wchar_t* keep(std::wstring s)
{
    // Each label lives in its own heap string held by unique_ptr, so its c_str() pointer does not
    // move when the vector grows. Labels are never removed, so each call to a table builder adds
    // more for the life of the process.
    static std::vector<std::unique_ptr<std::wstring>> texts;
    texts.push_back(std::make_unique<std::wstring>(std::move(s)));
    return texts.back()->c_str();
}

std::vector<SettingRow> generalSecondBlockRows()
{
    std::vector<SettingRow> rows;
    std::vector<int> auxFunctions;
    // Aux function options run from 0 to 21.
    for (int v = 0; v < 22; ++v)
        auxFunctions.push_back(v);
    // Eight rows per channel, in page order: function, active voltage, scale, offset, sensing,
    // integer/decimal, aux function and name. For example i = 2 gives keys 378, 339, 395, 403,
    // 411, 419, 427 and 667, the keys the hide-rule cases use for Analog 3.
    for (int i = 0; i < 8; ++i) {
        const auto k = static_cast<SettingKey>(i);
        const int n = i + 1;
        rows.push_back(choice(376 + k, keep(numbered(L"Analog # Function", n)), kAnalogFunctions, 0, &gAnalogFunction[i]));
        rows.push_back(integer(337 + k, keep(numbered(L"Discrete # Active Voltage", n)), 0, 1, 1, 0,
                               &gDiscreteActiveVoltage[i]));
        rows.push_back(integer(393 + k, keep(numbered(L"Analog # Scale Factor", n)), 0, 65535, 1, 10,
                               &gAnalogScaleFactor[i]));
        rows.push_back(integer(401 + k, keep(numbered(L"Analog # Offset", n)), 0, 65535, 1, 0, &gAnalogOffset[i]));
        rows.push_back(choice(409 + k, keep(numbered(L"Analog # Sensing", n)), {0, 1}, 0, &gAnalogSensing[i]));
        rows.push_back(choice(417 + k, keep(numbered(L"Analog # Integer/Decimal", n)), {0, 1}, 0,
                              &gAnalogIntegerDecimal[i]));
        rows.push_back(choice(425 + k, keep(numbered(L"Analog # Aux Function", n)), auxFunctions, 0,
                              &gAnalogAuxFunction[i]));
        // A function-local static, so the default names are set up once, not on every pass through
        // the loop.
        static const char* const names[8] = {"EFIS Aux1", "EFIS Aux2", "EFIS Aux3", "EFIS Aux4",
                                             "EFIS Aux5", "EFIS Aux6", "EFIS Aux7", "EFIS Aux8"};
        rows.push_back(text(665 + k, keep(numbered(L"Analog # Aux Name", n)), names[i]));
    }
    // These 64 rows follow the 64 channel rows, so the second block has 128 keys. Their order here
    // is the order the General Setup page is expected to hold.
    const std::vector<SettingRow> rest = {
        choice(321, L"OKU Model", {0, 1, 2}, 0, &gOkuModel),
        choice(345, L"OKU Temperature Units", {0, 1, 2, 3, 4}, 0, &gOkuTemperatureUnits),
        choice(346, L"OKU Fuel Flow Units", {0, 1, 2}, 0, &gOkuFuelFlowUnits),
        choice(347, L"OKU Baroset Units", {0, 1}, 0, &gOkuBarosetUnits),
        choice(320, L"AltEnc1 Serial Format", {1, 2, 0, 3}, 1, &gAltEncSerialFormat[0]),
        choice(325, L"AltEnc2 Serial Format", {1, 2, 0, 3}, 1, &gAltEncSerialFormat[1]),
        choice(33, L"Page change", {0, 1}, 1, &gPageChange),
        integer(815, L"Initial Menu Timeout (sec)", 30, 1200, 5, 50, &gInitialMenuTimeoutSec),
        integer(816, L"Used Menu Timeout (sec)", 10, 100, 5, 25, &gUsedMenuTimeoutSec),
        choice(38, L"Default page", kPages, 1, &gDefaultPage),
        choice(39, L"Speed/Distance Units", {0, 1, 2}, 0, &gDistanceUnit),
        choice(160, L"Temperature Units", {0, 1}, 0, &gTemperatureUnit),
        choice(319, L"Fuel Units", {0, 1}, 0, &gVolumeUnit),
        choice(628, L"Tachometer Units", {0, 1}, 0, &gTachometerUnit),
        integer(629, L"100% RPM", 100, 9990, 1, 3000, &gPercentRpmReference),
        choice(630, L"Manifold Pressure Units", {0, 1}, 0, &gManifoldPressureUnits),
        choice(631, L"Pressure Units", {0, 1}, 0, &gPressureUnits),
        choice(255, L"Outside Air Temperature Source", {0, 1, 2}, 0, &gOutsideAirTemperatureSource),
        choice(324, L"Analog VOR/ILS Inputs", {0, 1, 2}, 0, &gAnalogVorIlsInputs),
        choice(545, L"Analog EXT2 NAV MODE", {0, 1, 2}, 0, &gAnalogExt2NavMode),
        choice(364, L"ARINC VOR/ILS Inputs", {0, 1, 2}, 0, &gArincVorIlsInputs),
        choice(814, L"ARINC GPS Input", {0, 1, 2}, 0, &gArincGpsInput),
        choice(349, L"SL30 OBS Source", {0, 1}, 1, &gSl30ObsSource),
        choice(857, L"Send SL30 OBS", {2, 0, 1}, 1, &gSendSl30Obs),
        choice(900, L"SL30-1 COM Frequency Slot", {0, 1}, 0, &gSl30ComFrequencySlot[0]),
        choice(844, L"SL30-1 COM Frequency Flip", {0, 1, 2, 3}, 0, &gSl30ComFrequencyFlip[0]),
        choice(847, L"SL30-1 NAV Frequency Slot", {0, 1}, 0, &gSl30NavFrequencySlot[0]),
        choice(901, L"SL30-2 COM Frequency Slot", {0, 1}, 0, &gSl30ComFrequencySlot[1]),
        choice(845, L"SL30-2 COM Frequency Flip", {0, 1, 2, 3}, 0, &gSl30ComFrequencyFlip[1]),
        choice(848, L"SL30-2 NAV Frequency Slot", {0, 1}, 0, &gSl30NavFrequencySlot[1]),
        choice(902, L"SL40 COM Frequency Slot", {0, 1}, 0, &gSl40ComFrequencySlot),
        choice(846, L"SL40 COM Frequency Flip", {0, 1, 2, 3}, 0, &gSl40ComFrequencyFlip),
        choice(326, L"NAV Mode Source", {0, 1}, 0, &gNavModeSource),
        choice(327, L"NAV EXT1 Label", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0, &gNavExtLabel[0]),
        choice(328, L"NAV EXT2 Label", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0, &gNavExtLabel[1]),
        choice(543, L"NAV1 Label", {0, 1}, 0, &gNavLabel[0]),
        choice(544, L"NAV2 Label", {0, 1}, 0, &gNavLabel[1]),
        choice(386, L"GPS1 Flight Plan Source", {0, 1}, 0, &gGps1PlanSource),
        choice(480, L"GPS2 Flight Plan Source", {0, 1}, 0, &gGps2PlanSource),
        choice(481, L"Virtual GPS2", kOffOn, 0, &gVirtualGps2),
        choice(965, L"Elevator Trim Orientation", {0, 1}, 0, &gElevatorTrimOrientation),
        choice(973, L"VP-200: Swap Pitch Limits", kNoYes, 0, &gVp200SwapPitchLimits),
        choice(743, L"Lateral Autopilot Functions", kOffOn, 1, &gLateralAutopilotFunctions),
        choice(744, L"Vertical Autopilot Functions", kOffOn, 1, &gVerticalAutopilotFunctions),
        integer(539, L"Turn Anticipation Range", 0, 50, 1, 10, &gTurnAnticipationRange),
        choice(549, L"Autopilot Serial Output", {0, 1}, 0, &gAutopilotSerialOutput),
        integer(550, L"GPS Coupler Gain", 5, 2000, 5, 100, &gGpsCouplerGain),
        choice(1034, L"Autopilot Control Profile", {0, 1, 2, 3}, 0, &gAutopilotControlProfile),
        integer(534, L"Cross Track Gain (XTGain)", 0, 1000, 1, 100, &gCrossTrackGainXTGain),
        integer(535, L"Roll Gain", 0, 1000, 1, 100, &gRollGain),
        integer(529, L"Heading Gain", 0, 1000, 1, 100, &gHeadingGain),
        integer(537, L"Localizer Gain", 0, 1000, 1, 100, &gLocalizerGain),
        integer(538, L"VOR Gain", 0, 1000, 1, 100, &gVorGain),
        integer(525, L"Altitude Hold Gain", 0, 1000, 1, 100, &gAltitudeHoldGain),
        integer(526, L"Vertical Speed Gain", 0, 1000, 1, 100, &gVerticalSpeedGain),
        integer(527, L"Airspeed Gain", 0, 1000, 1, 100, &gAirspeedGain),
        integer(528, L"Glideslope Gain", 0, 1000, 1, 100, &gGlideslopeGain),
        integer(957, L"Pitch Activity", 0, 1000, 1, 100, &gPitchActivity),
        choice(855, L"ARINC: Send Selected Course", {0, 1, 2, 3}, 1, &gArincSendSelectedCourse),
        choice(856, L"ARINC: Sel Crs Mode Filter", kOffOn, 1, &gArincSelCrsModeFilter),
        choice(1233, L"ARINC: Send Baroset", kNoYes, 0, &gArincSendBaroset),
        choice(862, L"Traffic Altitude Filter", trafficAltitudeOptions(), 0, &gTrafficAltitudeFilter),
        choice(1258, L"TIS-B File Ghost Filter", kOffOn, 0, &gTisbFileGhostFilter),
        choice(954, L"Life Guardian Sensor #2", kNoYes, 0, &gLifeGuardianSensor2),
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

std::vector<SettingRow> discreteOutputsRows()
{
    const std::vector<int> functions = {0, 1, 2, 3};
    return {
        choice(1022, L"Discrete Output 1 Function", functions, 0, &gDiscreteOutputFunction[0]),
        choice(1023, L"Discrete Output 2 Function", functions, 0, &gDiscreteOutputFunction[1]),
        choice(1024, L"Discrete Output 3 Function", functions, 0, &gDiscreteOutputFunction[2]),
        choice(1028, L"DO1 Active Mode", {0, 1}, 0, &gDoActiveMode[0]),
        choice(1029, L"DO2 Active Mode", {0, 1}, 0, &gDoActiveMode[1]),
        choice(1030, L"DO3 Active Mode", {0, 1}, 0, &gDoActiveMode[2]),
    };
}

// Eleven full-screen and split choices come first, then 19 flip rows with keys 788 to 806.
std::vector<SettingRow> pageSelectionRows()
{
    std::vector<SettingRow> rows = {
        choice(773, L"Full screen: PFD", kOffOn, 1, &gFullScreenPfd),
        choice(778, L"Full screen: MAP, arc view", kOffOn, 1, &gFullScreenMapArcView),
        choice(779, L"Full screen: MAP, center view", kOffOn, 1, &gFullScreenMapCenterView),
        choice(780, L"Full screen: MAP, north-up", kOffOn, 1, &gFullScreenMapNorthUp),
        choice(907, L"Full screen: WX-500", kOffOn, 1, &gFullScreenWx500),
        choice(781, L"Full screen: HSI", kOffOn, 1, &gFullScreenHsi),
        choice(782, L"Full screen: ENG", kOffOn, 1, &gFullScreenEng),
        choice(774, L"Split: PFD left/MAP right", kOffOn, 1, &gSplitPfdLeftMapRight),
        choice(775, L"Split: PFD left/HSI right", kOffOn, 1, &gSplitPfdLeftHsiRight),
        choice(776, L"Split: PFD left/ENG right", kOffOn, 1, &gSplitPfdLeftEngRight),
        choice(783, L"Split: ENG left/MAP right", kOffOn, 1, &gSplitEngLeftMapRight),
    };
    for (int i = 0; i < 19; ++i) {
        // Page 1 defaults to -2, page 2 to -3, page 3 to -4, and pages 4 to 19 to -1. For example
        // i = 3 gives key 791, "Page Flip: Page 4", default -1.
        const int defaultValue = i == 0 ? -2 : i == 1 ? -3 : i == 2 ? -4 : -1;
        rows.push_back(choice(788 + static_cast<SettingKey>(i), keep(L"Page Flip: Page #" + std::to_wstring(i + 1)),
                              pageFlipOptions(), defaultValue, &gPageFlipPage[i]));
    }
    return rows;
}

// Both RPM limits step by 10, while the N1, airspeed and ground speed limits step by 1.
std::vector<SettingRow> demoSettingsRows()
{
    return {
        choice(886, L"Use Date/Time in Filename", kNoYes, 1, &gUseDateTimeFilename),
        integer(875, L"Max File Size (MB)", 1, 15, 1, 6, &gMaxFileSizeMb),
        integer(876, L"Max File Time (Minutes)", 0, 120, 1, 0, &gMaxFileTimeMinutes),
        choice(877, L"Automatic Start/Stop", {0, 1, 2, 3}, 0, &gAutomaticStartStop),
        integer(878, L"Auto Start RPM", 0, 9990, 10, 100, &gAutoStartRpm),
        integer(879, L"Auto Start N1", 0, 9990, 1, 0, &gAutoStartN1),
        integer(880, L"Auto Start Airspeed", 0, 1000, 1, 1, &gAutoStartAirspeed),
        integer(881, L"Auto Start Ground Speed", 0, 1000, 1, 0, &gAutoStartGroundSpeed),
        integer(882, L"Auto Stop RPM", 0, 9990, 10, 100, &gAutoStopRpm),
        integer(883, L"Auto Stop N1", 0, 9990, 1, 0, &gAutoStopN1),
        integer(884, L"Auto Stop Airspeed", 0, 1000, 1, 1, &gAutoStopAirspeed),
        integer(885, L"Auto Stop Ground Speed", 0, 1000, 1, 0, &gAutoStopGroundSpeed),
    };
}

// The same fresh-unit setup as the dimmer and flaps fixture: a returned true fails SetUp before
// any table is checked.
class MaintenanceGeneralDeclarations : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        ASSERT_FALSE(initSetup(0, 0, 399, 239)) << "a fresh unit: no Settings.dat";
    }
    void TearDown() override
    {
        shutdownSetup();
        UnitRootFixture::TearDown();
    }
};

// Holds a function, not the rows, so each table is built only inside its own trace scope.
struct PageTable {
    const char* name;
    std::vector<SettingRow> (*rows)();
};

TEST_F(MaintenanceGeneralDeclarations, EveryRowMatchesItsItemAndHoldsItsDefault)
{
    // Each page's rows are checked under a trace that names the page. The pages are listed in a
    // fixed order, and tables built with keep() add to its stored labels on every run.
    for (const PageTable& page : {PageTable{"Display Unit Maintenance", maintenancePageRows},
                                  PageTable{"Database Maintenance", databasePageRows},
                                  PageTable{"Analog Inputs", analogInputsPageRows},
                                  PageTable{"WX-500 Status", wx500StatusRows},
                                  PageTable{"General Setup, second block", generalSecondBlockRows},
                                  PageTable{"Discrete Outputs", discreteOutputsRows},
                                  PageTable{"Page Selection", pageSelectionRows},
                                  PageTable{"DEMO Settings", demoSettingsRows}}) {
        SCOPED_TRACE(page.name);
        checkSettingRows(page.rows());
    }
}

// The keyed items of each page are the table's rows, in table order.
TEST_F(MaintenanceGeneralDeclarations, PagesHoldTheirKeysInTableOrder)
{
    SetupBuildContext& c = *gSetupBuildContext;
    // These are ordered comparisons, so both the set of keyed items and their page order must
    // match the table.
    EXPECT_EQ(keyedItemKeys(c.list(13)), rowKeys(maintenancePageRows()));
    EXPECT_EQ(keyedItemKeys(c.list(15)), rowKeys(databasePageRows()));
    EXPECT_EQ(keyedItemKeys(c.list(16)), rowKeys(analogInputsPageRows()));
    EXPECT_EQ(keyedItemKeys(c.list(32)), rowKeys(wx500StatusRows()));
    EXPECT_EQ(keyedItemKeys(c.list(30)), rowKeys(pageSelectionRows()));
    EXPECT_EQ(keyedItemKeys(c.list(31)), rowKeys(demoSettingsRows()));
    const std::vector<SettingKey> general = keyedItemKeys(c.list(4));
    const std::vector<SettingKey> second = rowKeys(generalSecondBlockRows());
    // This guard keeps the subtraction below from stepping before general.begin().
    ASSERT_GE(general.size(), second.size());
    // Only the last 128 keys of list 4 are compared. The first block's keys before them are not
    // checked here.
    EXPECT_EQ(std::vector<SettingKey>(general.end() - static_cast<std::ptrdiff_t>(second.size()), general.end()), second)
        << "the second block follows the first on the General Setup page";
    // Status and test pages must hold no keyed item at all.
    for (int word : {14, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 33})
        EXPECT_TRUE(keyedItemKeys(c.list(word)).empty()) << "status and test page " << word << " has no setting";
}

}  // namespace
