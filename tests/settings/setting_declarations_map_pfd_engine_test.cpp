// The declarations of the "Moving Map", "Built-in Data", "Primary Flight Display",
// unity: alone (its helpers share names with other tests of the folder)
// "Graphical Engine Display", "Engine Limits", "AHRS Maintenance" and "A/P Maintenance" pages,
// checked against the tree a fresh unit builds (no Settings.dat).
#include "support/setting_declarations.h"
#include "support/unit_root_fixture.h"

#include "settings/ahrs_settings.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_gain_settings.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/map_settings.h"
#include "settings/nav_source_settings.h"
#include "settings/pfd_settings.h"
#include "settings/setup_build_context.h"
#include "settings/setup_tree.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

using K = SettingKind;

SettingRow C(SettingKey key, const wchar_t* label, int def, const void* bound, std::vector<int> options)
{
    // Builds a Choice row from designated initializers, which C++ requires in SettingRow's
    // declaration order. Fields that are not named keep SettingRow's own defaults. The int default
    // is widened to double, and the options vector is moved in, so each call owns its list.
    return {.key = key, .label = label, .kind = K::Choice, .defaultValue = double(def), .bound = bound,
            .options = std::move(options)};
}
// Builds an Integer row. The int bounds, step and default are widened to double, and the step is 1
// unless given. For example, I(359, ..., 0, 60000, 18000, ..., 1000) yields min 0, max 60000, step
// 1000 and default 18000.
SettingRow I(SettingKey key, const wchar_t* label, int min, int max, int def, const void* bound, int step = 1)
{
    return {.key = key, .label = label, .kind = K::Integer, .min = double(min), .max = double(max),
            .step = double(step), .defaultValue = double(def), .bound = bound};
}
// Builds a Float row with a step of 0.1 unless given. The measured AOA rows pass 0 explicitly.
SettingRow F(SettingKey key, const wchar_t* label, double min, double max, double def, const void* bound,
             double step = 0.1)
{
    return {.key = key, .label = label, .kind = K::Float, .min = min, .max = max, .step = step,
            .defaultValue = def, .bound = bound};
}
// Builds a Scaled row, which carries no label. Its range is fixed at -32000..32000 and only the
// key, default and bound vary.
SettingRow S(SettingKey key, int def, const void* bound)
{
    // The range is written inline, so every row built by S shares exactly these limits.
    return {.key = key, .kind = K::Scaled, .min = -32000, .max = 32000, .defaultValue = double(def), .bound = bound};
}

// Shared option lists. Options are checked in the order listed, so a row reusing one of these
// lists must expect the same order.
const std::vector<int> kOffOn = {0, 1};
// Values offered by each "Max map range" choice. Each such default in movingMapRows, such as 20,
// 35 or 300, is one of these values.
const std::vector<int> kRanges = {0, 1, 2, 5, 10, 15, 20, 35, 50, 100, 150, 300, 500};
const std::vector<int> kLayers = {1, 2};
const std::vector<int> kOverlay = {0, 1, 2};

// Rows are listed in the page's table order, not key order; for example, 983 precedes 13.
// PageOrder compares keys position by position, so reordering a row here fails that test.
std::vector<SettingRow> movingMapRows()
{
    // Option orders are not always ascending: the Stormscope row lists {1, 0}. Because order is
    // checked, such lists must stay as written.
    return {
        C(157, L"Up reference", 1, &gMapUpReference, {0, 1}),
        C(256, L"Airport Symbol Size", 6, &gAirportSymbolSize, {6, 8}),
        C(257, L"Label Font Size", 0, &gLabelFontSize, {0, 1}),
        C(479, L"Plane Symbol", 0, &gPlaneSymbol, {0, 1}),
        C(542, L"Connect Bearing Pointers", 0, &gConnectBearingPointers, {0, 1}),
        C(983, L"Max map range: private airports", 20, &gMaxMapRangePrivateAirports, kRanges),
        C(13, L"Max map range: small airports", 35, &gMaxMapRangeSmallAirports, kRanges),
        C(14, L"Max map range: medium airports", 35, &gMaxMapRangeMediumAirports, kRanges),
        C(15, L"Max map range: large airports", 300, &gMaxMapRangeLargeAirports, kRanges),
        C(16, L"Max map range: VOR", 50, &gMaxMapRangeVor, kRanges),
        C(17, L"Max map range: NDB", 10, &gMaxMapRangeNdb, kRanges),
        C(153, L"Max map range: user waypoints", 50, &gMaxMapRangeUserWaypoints, kRanges),
        C(220, L"Max map range: airspaces", 50, &gMaxMapRangeAirspaces, kRanges),
        C(839, L"Max map range: high fix/intersect", 50, &gMaxMapRangeHighFixIntersect, kRanges),
        C(849, L"Max map range: low fix/intersect", 50, &gMaxMapRangeLowFixIntersect, kRanges),
        C(850, L"Max map range: term fix/intersect", 10, &gMaxMapRangeTermFixIntersect, kRanges),
        C(903, L"Max map range: lakes/streams", 50, &gMaxMapRangeLakesStreams, kRanges),
        C(904, L"Max map range: lake/stream labels", 35, &gMaxMapRangeLakeStreamLabels, kRanges),
        C(905, L"Min map range: state outlines", 100, &gMinMapRangeStateOutlines, kRanges),
        C(958, L"Max map range: roads", 35, &gMaxMapRangeRoads, kRanges),
        C(959, L"Max map range: railroads", 35, &gMaxMapRangeRailroads, kRanges),
        C(960, L"Max map range: populated places", 100, &gMaxMapRangePopulatedPlaces, kRanges),
        C(18, L"Max obstructions distance", 10, &gMaxObstructionsDistance, {0, 1, 2, 5, 10, 15, 20, 35, 50}),
        C(254, L"Obstacle alarm", 1, &gObstacleAlarm, kOffOn),
        C(546, L"Terrain", 0, &gTerrainEnabled, kOffOn),
        C(536, L"Terrain alarm", 1, &gTerrainAlarm, kOffOn),
        C(348, L"Auto Declutter", 1, &gAutoDeclutter, kOffOn),
        C(961, L"Traffic Alert Window", 1, &gTrafficAlertWindow, kOffOn),
        C(1246, L"Traffic Call Signs", 1, &gTrafficCallSigns, {0, 1, 2}),
        C(471, L"Show Lightning (XM)", 0, &gShowLightningXm, {0, 1}),
        C(909, L"Show Lightning (Stormscope)", 1, &gShowLightningStormscope, {1, 0}),
        C(472, L"Show AIRMET", 0, &gShowAirmet, kOverlay),
        C(768, L"Color airports using METARS", 0, &gColorAirportsUsingMetars, kOverlay),
        C(968, L"Show lakes/streams", 2, &gShowLakesStreams, kLayers),
        C(967, L"Show state outlines", 2, &gShowStateOutlines, kLayers),
        C(969, L"Show roads", 2, &gShowRoads, kLayers),
        C(970, L"Show railroads", 2, &gShowRailroads, kLayers),
        C(971, L"Show populated places", 2, &gShowPopulatedPlaces, kLayers),
        C(469, L"METAR Text", 0, &gMetarText, {0, 1}),
        C(769, L"TAF Text", 0, &gTafText, {0, 1}),
        I(1222, L"Alternate METAR/TAF Range", 0, 100, 30, &gAlternateMetarTafRange),
        C(972, L"Background color", 1, &gBackgroundColor, kOffOn),
    };
}

// Four on/off rows, each defaulting to 1.
std::vector<SettingRow> builtInDataRows()
{
    return {
        C(1014, L"DC SFRA 60nmi Ring", 1, &gDcSfra60nmiRing, kOffOn),
        C(1015, L"DC SFRA 30nmi Ring", 1, &gDcSfra30nmiRing, kOffOn),
        C(1016, L"DC Leesburg TFR", 1, &gDcLeesburgTfr, kOffOn),
        C(1017, L"P-40 Expanded TFR", 1, &gP40ExpandedTfr, kOffOn),
    };
}

// The entry choices for the eight PFD data boxes. The sequence is deliberately unsorted, and the
// options are compared in this order, so no entry may be moved.
const std::vector<int> kDataBoxValues = {
    0,  1,  2,  3,  4,  5,  55, 74, 56, 57, 75, 6,  7,  61, 63, 65, 67, 69, 8,  9,
    10, 11, 12, 13, 46, 47, 48, 49, 50, 51, 52, 53, 14, 15, 16, 17, 18, 54, 35, 37,
    39, 41, 42, 43, 71, 19, 20, 21, 22, 23, 58, 76, 59, 60, 77, 24, 25, 62, 64, 66,
    68, 70, 26, 27, 28, 29, 73, 30, 45, 31, 32, 44, 33, 34, 36, 38, 40, 72,
};

// Rows in PFD table order. Several rows bind an element of a bound array, e.g. &gClimbIasPreset[1]
// for key 737, so the index chooses the variable the row writes.
std::vector<SettingRow> pfdRows()
{
    // The step arguments matter to the check: flight level altitude steps by 1000 and max altitude
    // deviation by 50. Each default is a multiple of its step: 18000 and 200.
    return {
        C(156, L"Up reference", 0, &gPfdUpReference, {0, 1}),
        C(1010, L"Nav/A/P Status Style", 0, &gNavApStatusStyle, {0, 1, 2}),
        I(888, L"Stall speed, landing config (Vso)", 0, 1000, 0, &gStallSpeedLandingConfigVso),
        I(19, L"Stall speed, clean config (Vs1)", 0, 1000, 43, &gStallSpeedCleanConfigVs1),
        I(20, L"Max flap extension speed (Vfe)", 0, 1000, 86, &gMaxFlapExtensionSpeedVfe),
        I(21, L"Max structural cruise spd (Vno)", 0, 1000, 109, &gMaxStructuralCruiseSpdVno),
        I(22, L"Never exceed speed (Vne)", 0, 1000, 191, &gNeverExceedSpeedVne),
        C(889, L"Convert Vne from TAS to IAS", 0, &gConvertVneTasIas, {0, 1}),
        I(23, L"Speed bug 1 (X)", 0, 1000, 0, &gSpeedBug1X),
        I(24, L"Speed bug 2 (Y)", 0, 1000, 0, &gSpeedBug2Y),
        I(25, L"Speed bug 3 (G)", 0, 1000, 0, &gSpeedBug3G),
        C(27, L"Below stall", 0, &gBelowStall, {0, 1}),
        C(26, L"HITS frame color", 0, &gHitsFrameColor, {0, 1, 2}),
        C(323, L"Riduzeru Reference Index", 1, &gAttitudeReferenceIndex, {0, 1}),
        C(28, L"GPS CDI", 0, &gGpsCdi, kOffOn),
        C(29, L"Slip indicator", 0, &gSlipIndicator, kOffOn),
        C(30, L"Turn rate indicator", 0, &gTurnRateIndicator, kOffOn),
        C(31, L"Wind indicator mode", 1, &gWindIndicatorMode, {0, 1, 2}),
        C(365, L"Digital Head/Cross Wind Display", 0, &gDigitalHeadCrossWindDisplay, kOffOn),
        C(32, L"Baroset units", 0, &gBarosetUnits, {0, 1}),
        C(34, L"Artificial runways", 1, &gArtificialRunways, kOffOn),
        C(159, L"Flight path marker", 1, &gFlightPathMarker, kOffOn),
        C(35, L"Airspeed display size", 0, &gAirspeedDisplaySize, {0, 1}),
        C(36, L"Altimeter display size", 0, &gAltimeterDisplaySize, {0, 1}),
        C(37, L"Track/Heading display size", 0, &gTrackHeadingDisplaySize, {0, 1}),
        C(40, L"Airspeed resolution", 10, &gAirspeedResolution, {5, 10}),
        C(41, L"Max indicator vertical speed", 3000, &gMaxIndicatorVerticalSpeed, {1000, 2000, 3000, 5000}),
        I(42, L"Pitch ladder offset", -35, 35, 0, &gPitchLadderOffset),
        I(359, L"Flight level altitude", 0, 60000, 18000, &gFlightLevelAltitude, 1000),
        C(513, L"Altitude Alerting", 1, &gAltitudeAlerting, kOffOn),
        I(375, L"Max Altitude Deviation", 0, 10000, 200, &gMaxAltitudeDeviation, 50),
        I(44, L"Climb IAS Preset #1", 40, 600, 200, &gClimbIasPreset[0]),
        I(737, L"Climb IAS Preset #2", 40, 600, 200, &gClimbIasPreset[1]),
        I(738, L"Climb VS Preset #1", 0, 5000, 500, &gClimbVsPreset[0]),
        I(739, L"Climb VS Preset #2", 0, 5000, 500, &gClimbVsPreset[1]),
        I(740, L"Descent IAS Preset #1", 40, 600, 200, &gDescentIasPreset[0]),
        I(741, L"Descent IAS Preset #2", 40, 600, 200, &gDescentIasPreset[1]),
        I(43, L"Descent VS Preset #1", 0, 5000, 1000, &gDescentVsPreset[0]),
        I(742, L"Descent VS Preset #2", 0, 5000, 1000, &gDescentVsPreset[1]),
        C(470, L"Upper Left Corner Box", 0, &gUpperLeftCornerBox, {0, 1}),
        C(745, L"Data Boxes", 1, &gDataBoxes, kOffOn),
        C(45, L"Left Box, Upper Left Entry", 1, &gLeftBoxUpperLeftEntry, kDataBoxValues),
        C(46, L"Left Box, Upper Right Entry", 2, &gLeftBoxUpperRightEntry, kDataBoxValues),
        C(47, L"Left Box, Lower Left Entry", 3, &gLeftBoxLowerLeftEntry, kDataBoxValues),
        C(48, L"Left Box, Lower Right Entry", 4, &gLeftBoxLowerRightEntry, kDataBoxValues),
        C(49, L"Right Box, Upper Left Entry", 5, &gRightBoxUpperLeftEntry, kDataBoxValues),
        C(50, L"Right Box, Upper Right Entry", 8, &gRightBoxUpperRightEntry, kDataBoxValues),
        C(51, L"Right Box, Lower Left Entry", 23, &gRightBoxLowerLeftEntry, kDataBoxValues),
        C(52, L"Right Box, Lower Right Entry", 26, &gRightBoxLowerRightEntry, kDataBoxValues),
        C(1198, L"Require EXECUTE for Approach", 1, &gRequireExecuteApproach, {0, 1}),
        F(154, L"Approach Glideslope Angle", 2, 8, 3, &gApproachGlideslopeAngle),
        I(155, L"Approach Height Intercept", 500, 5000, 1000, &gApproachHeightIntercept, 100),
        C(218, L"ILS Type", 0, &gIlsType, {0, 1, 2}),
        C(350, L"Show VOR CDI on Localizer", 0, &gShowVorCdiLocalizer, {0, 1}),
        C(360, L"Show GPS CDI on Loc/GS", 0, &gShowGpsCdiLocGs, {0, 1}),
        C(219, L"ILS Inhibit of HITS", 0, &gIlsInhibitHits, {0, 1}),
        I(158, L"Default Decision Height", 0, 10000, 300, &gDefaultDecisionHeight),
        C(746, L"G-Meter Mode", 0, &gGMeterMode, {3, 0, 1, 2}),
        F(329, L"G-Meter Maximum", 2, 8, 8, &gGMeterMaximum),
        F(330, L"G-Meter Minimum", -8, 0.5, -8, &gGMeterMinimum),
        F(331, L"G-Meter Caution Max", 2, 8, 6, &gGMeterCautionMax),
        F(332, L"G-Meter Caution Min", -8, 0.5, -5, &gGMeterCautionMin),
        F(333, L"Auto G-Meter High Threshold", 1.2, 8, 2.8, &gAutoGMeterHighThreshold),
        F(334, L"Auto G-Meter Low Threshold", -8, 0.8, 0.5, &gAutoGMeterLowThreshold),
        C(840, L"Angle of Attack (AOA)", 0, &gAngleAttackAoa, kOffOn),
        C(843, L"Pitch Limit Indicator", 0, &gPitchLimitIndicator, kOffOn),
        I(841, L"AOA Pitch Offset", -151, 150, -151, &gAoaPitchOffset),
        I(842, L"Optimal AOA Multiplier", 125, 150, 140, &gOptimalAoaMultiplier),
        C(1264, L"Use Measured AOA", 0, &gUseMeasuredAoa, {0, 1}),
        F(1254, L"Measured AOA Scale", -1000, 1000, 0, &gMeasuredAoaScale, 0),
        F(1255, L"Measured AOA Offset", -90, 90, 0, &gMeasuredAoaOffset, 0),
        C(1269, L"Measured AOA Source", 0, &gMeasuredAoaSource, {0, 1, 2, 3, 4}),
    };
}

// Source options shared by the Source field of all four dials, in the order the page offers them.
const std::vector<int> kDialSources = {0,  1,  2,  52, 3,  4,  5,  6,  7,  53, 8,  9,  10, 11, 12, 13, 14, 15,
                                       16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                       34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51};
// Options for the seventeen bar graph rows (A1..A6 and B1..B11), in page order.
const std::vector<int> kBarGraphs = {0,  1,  2,  35, 3,  4,  5,  6,  7,  8,  9,  10, 30, 31, 32,
                                     41, 34, 33, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                     23, 24, 25, 26, 27, 28, 64, 65, 61, 36, 37, 40, 38, 39};
// Options for the eleven split box rows, in page order.
const std::vector<int> kSplitBoxes = {0,  1,  2,  39, 3,  4,  40, 5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                      18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37};

// The dial rows: the defaults of the four dials by field, as the page declares them.
std::vector<SettingRow> dialRows()
{
    // The rows hold raw wchar_t pointers from c_str(), so the strings must outlive the returned
    // vector. The storage is therefore static, and a later call clears it, so labels from an
    // earlier call must not be read after another call.
    static std::vector<std::wstring> labels;  // the rows keep pointers into it
    labels.clear();
    // Each call adds 4 dials × (13 fields + 6 bugs × 2) = 100 labels. Reserving exactly that means
    // push_back never reallocates. Reallocation could move the strings and invalidate the pointers
    // already handed out.
    labels.reserve(100);
    // Base key of each dial. Each dial uses 25 consecutive keys (+0..+24), e.g. dial 1 spans
    // 573..597 and dial 2 starts at 598 = 573 + 25.
    const SettingKey first[4] = {573, 598, 673, 698};
    // defaults[d][f] is the default of field f of dial d. Columns line up with names[f] and
    // fields[f]. For example, dial 2's Green Start (f = 7) defaults to 1300.
    const int defaults[4][13] = {{3, 3, 2, 100, 400, 50, 10, 0, 0, 0, 0, 0, 0},
                                 {1, 2, 1, 1000, 3000, 200, 100, 1300, 2700, 0, 0, 2700, 3000},
                                 {5, 0, 4, 0, 100, 10, 5, 0, 0, 0, 0, 0, 0},
                                 {4, 3, 0, 0, 360, 50, 10, 0, 0, 0, 0, 0, 0}};
    const wchar_t* names[13] = {L"Source", L"Scale", L"Units Label", L"Start", L"End", L"Label Increment",
                                L"Tick Increment", L"Green Start", L"Green End", L"Yellow Start", L"Yellow End",
                                L"Red Start", L"Red End"};
    std::vector<SettingRow> rows;
    for (int d = 0; d < 4; ++d) {
        EngineDialSettings& dial = gEngineDials[d];
        // The atomic fields of this dial in the same column order as names. Their addresses
        // convert implicitly to the const void* bound.
        const std::atomic<std::int32_t>* fields[13] = {&dial.source, &dial.scale, &dial.unitsLabel, &dial.start,
                                                       &dial.end, &dial.labelIncrement, &dial.tickIncrement,
                                                       &dial.greenStart, &dial.greenEnd, &dial.yellowStart,
                                                       &dial.yellowEnd, &dial.redStart, &dial.redEnd};
        // Stores "Dial #<d+1> <field>" and returns a pointer into the stored copy, e.g. d = 0 with
        // "Source" gives "Dial #1 Source". It captures d by reference, so it labels the dial
        // currently being built.
        auto label = [&](const std::wstring& field) {
            labels.push_back(L"Dial #" + std::to_wstring(d + 1) + L" " + field);
            return labels.back().c_str();
        };
        // The first three fields are choices with their own option lists. The remaining ten are
        // integers.
        rows.push_back(C(first[d], label(names[0]), defaults[d][0], fields[0], kDialSources));
        rows.push_back(C(first[d] + 1, label(names[1]), defaults[d][1], fields[1], {0, 1, 2, 3, 4}));
        rows.push_back(C(first[d] + 2, label(names[2]), defaults[d][2], fields[2], {0, 1, 2, 3, 4, 5, 6}));
        // Fields 3..12 map to keys first+3..first+12, all ranged 0..100000. For example, dial 2's
        // Red End (f = 12) is key 610 with default 3000.
        for (int f = 3; f < 13; ++f)
            rows.push_back(I(first[d] + SettingKey(f), label(names[f]), 0, 100000, defaults[d][f], fields[f]));
        // Bug b takes two keys, position at first+13+2b and colour at first+14+2b. For b = 5 on
        // dial 1 that is 596 and 597, the last key of the dial's 25-key block.
        for (int b = 0; b < 6; ++b) {
            const std::wstring bug = L"Bug #" + std::to_wstring(b + 1);
            rows.push_back(I(first[d] + 13 + SettingKey(2 * b), label(bug + L" Position"), 0, 100000, 0,
                             &dial.bugPosition[b]));
            // Colour rows have no helper, so they are written inline with only the kind, a zero
            // default and the bound colour slot.
            rows.push_back({.key = first[d] + 14 + SettingKey(2 * b), .label = label(bug + L" Color"),
                            .kind = K::Colour, .defaultValue = 0, .bound = &dial.bugColor[b]});
        }
    }
    return rows;
}

std::vector<SettingRow> engineDisplayRows()
{
    // The dial rows lead the page, so their 100 keys come first in the order checked by PageOrder.
    std::vector<SettingRow> rows = dialRows();
    const std::vector<SettingRow> rest = {
        C(734, L"Performance/Fuel Box 2", 1, &gPerformanceFuelBox2, {0, 1, 2, 3}),
        C(735, L"Fuel Flow Data", 1, &gFuelFlowData, kOffOn),
        C(58, L"Number of cylinders", 4, &gNumberCylinders, {2, 4, 6, 9}),
        I(59, L"EGT Vertical Graph Min", 0, 1000, 1000, &gEgtVerticalGraphMin),
        I(60, L"EGT Vertical Graph Max", 0, 2000, 1800, &gEgtVerticalGraphMax),
        I(623, L"EGT Vertical Graph Increment", 0, 2000, 200, &gEgtVerticalGraphIncrement),
        I(624, L"EGT Vertical Graph Ticks", 0, 2000, 100, &gEgtVerticalGraphTicks),
        C(1247, L"Show TIT with EGT", 1, &gShowTitEgt, {0, 1}),
        I(61, L"CHT Vertical Graph Min", 0, 200, 100, &gChtVerticalGraphMin),
        I(625, L"CHT Vertical Graph Max", 0, 2000, 500, &gChtVerticalGraphMax),
        I(626, L"CHT Vertical Graph Increment", 0, 2000, 100, &gChtVerticalGraphIncrement),
        I(627, L"CHT Vertical Graph Ticks", 0, 2000, 100, &gChtVerticalGraphTicks),
        I(366, L"OKU Volt Graph Min", 0, 35, 0, &gOkuVoltGraphMin),
        I(367, L"OKU Volt Graph Max", 0, 35, 35, &gOkuVoltGraphMax),
        I(368, L"EFIS Volt1 Graph Min", 0, 35, 0, &gEfisVoltGraphMin[0]),
        I(369, L"EFIS Volt1 Graph Max", 0, 35, 35, &gEfisVoltGraphMax[0]),
        I(370, L"EFIS Volt2 Graph Min", 0, 35, 0, &gEfisVoltGraphMin[1]),
        I(371, L"EFIS Volt2 Graph Max", 0, 35, 35, &gEfisVoltGraphMax[1]),
        I(372, L"EFIS Volt3 Graph Min", 0, 35, 0, &gEfisVoltGraphMin[2]),
        I(373, L"EFIS Volt3 Graph Max", 0, 35, 35, &gEfisVoltGraphMax[2]),
        C(1256, L"Use OKU Fuel Total", 2, &gUseOkuFuelTotal, {2, 0}),
        I(547, L"Fuel Flow MAX FUEL", 0, 25000, 200, &gFuelFlowMaxFuel),
        I(56, L"Flow Rate Bar Graph Max", 2, 500, 36, &gFlowRateBarGraphMax),
        C(736, L"Prompt for Fuel Added", 0, &gPromptFuelAdded, {0, 1}),
    };
    // The remaining sections are appended in page order: fixed rows, aux blocks, analog levels,
    // graph ranges, bar graphs, then split boxes.
    rows.insert(rows.end(), rest.begin(), rest.end());
    const wchar_t* functions[6] = {L"Aux1 Function", L"Aux2 Function", L"Aux3 Function",
                                   L"Aux4 Function", L"Aux5 Function", L"Aux6 Function"};
    const wchar_t* names[6] = {L"Aux1 Name", L"Aux2 Name", L"Aux3 Name", L"Aux4 Name", L"Aux5 Name", L"Aux6 Name"};
    const char* defaultNames[6] = {"OKU Aux1", "OKU Aux2", "OKU Aux3", "OKU Aux4", "OKU Aux5", "OKU Aux6"};
    const int defaultFunctions[6] = {1, 2, 3, 0, 0, 0};
    // Choice values 0..21 shared by all six Aux Function rows.
    std::vector<int> auxFunctions;
    for (int f = 0; f < 22; ++f)
        auxFunctions.push_back(f);
    for (int a = 0; a < 6; ++a) {
        // Each aux channel starts a block of six keys. Here it uses base..base+3: a = 2 gives 76,
        // 77, 78 and 79, with its name at key 661.
        const SettingKey base = 64 + 6 * SettingKey(a);
        // Only the first three aux functions default to nonzero values: 1, 2 and 3.
        rows.push_back(C(base, functions[a], defaultFunctions[a], &gAuxFunction[a], auxFunctions));
        // The name row is Text with a narrow-string default and no bound. The keys for the six
        // names (659..664) sit apart from the aux blocks, right after the last B bar graph key,
        // 658.
        rows.push_back({.key = 659 + SettingKey(a), .label = names[a], .kind = K::Text, .defaultText = defaultNames[a]});
        // Unlabeled 0/1 choice whose default is 1 only for the first aux channel and 0 for the
        // rest.
        rows.push_back({.key = base + 1, .kind = K::Choice, .defaultValue = a == 0 ? 1.0 : 0.0,
                        .bound = &gAuxIntegerDecimal[a], .options = {0, 1}});
        rows.push_back(S(base + 2, 0, &gAuxGraphMinLevel[a]));
        rows.push_back(S(base + 3, 0, &gAuxGraphMaxLevel[a]));
    }
    // The min and max rows are interleaved by channel, so the checked order is 433, 441, 434, 442,
    // … ending with 440, 448.
    for (int k = 0; k < 8; ++k) {
        rows.push_back(S(433 + SettingKey(k), 0, &gAnalogGraphMinLevel[k]));
        rows.push_back(S(441 + SettingKey(k), 0, &gAnalogGraphMaxLevel[k]));
    }
    // Keys 100 and 101 are declared with a null bound, so they name no variable to compare or
    // write.
    const std::vector<SettingRow> graphs = {
        I(100, L"Typical Cruise Fuel Flow", 0, 500, 0, nullptr),
        C(101, L"Reserve Fuel Display at Airports", 0, nullptr, kOffOn),
        I(863, L"Oil Pressure Graph Min", 0, 300, 0, &gOilPressureGraphMin),
        I(864, L"Oil Pressure Graph Max", 0, 300, 0, &gOilPressureGraphMax),
        I(865, L"Oil Temperature Graph Min", -100, 400, 0, &gOilTemperatureGraphMin),
        I(866, L"Oil Temperature Graph Max", -100, 400, 0, &gOilTemperatureGraphMax),
        I(867, L"Carb Temperature Graph Min", -100, 400, 0, &gCarbTemperatureGraphMin),
        I(868, L"Carb Temperature Graph Max", -100, 400, 0, &gCarbTemperatureGraphMax),
        I(869, L"Coolant Temperature Graph Min", -100, 400, 0, &gCoolantTemperatureGraphMin),
        I(870, L"Coolant Temperature Graph Max", -100, 400, 0, &gCoolantTemperatureGraphMax),
        I(890, L"VP-200 Volt A Graph Min", 0, 320, 0, &gVp200VoltGraphMin),
        I(891, L"VP-200 Volt A Graph Max", 0, 320, 320, &gVp200VoltGraphMax),
        I(892, L"VP-200 Volt B Graph Min", 0, 320, 0, &gVp200VoltBGraphMin),
        I(893, L"VP-200 Volt B Graph Max", 0, 320, 320, &gVp200VoltBGraphMax),
        I(894, L"VP-200 Volt Aux Graph Min", 0, 320, 0, &gVp200VoltAuxGraphMin),
        I(895, L"VP-200 Volt Aux Graph Max", 0, 320, 320, &gVp200VoltAuxGraphMax),
        I(896, L"VP-200 Amp A Graph Min", 0, 1000, 0, &gVp200AmpGraphMin),
        I(897, L"VP-200 Amp A Graph Max", 0, 1000, 1000, &gVp200AmpGraphMax),
        I(898, L"VP-200 Amp B Graph Min", 0, 1000, 0, &gVp200AmpBGraphMin),
        I(899, L"VP-200 Amp B Graph Max", 0, 1000, 1000, &gVp200AmpBGraphMax),
    };
    rows.insert(rows.end(), graphs.begin(), graphs.end());
    // The first six labels belong to the A graphs and the last eleven to the B graphs, indexed as
    // 6 + i below.
    static const wchar_t* barLabels[17] = {
        L"Bar Graph A1", L"Bar Graph A2", L"Bar Graph A3", L"Bar Graph A4", L"Bar Graph A5", L"Bar Graph A6",
        L"Bar Graph B1", L"Bar Graph B2", L"Bar Graph B3", L"Bar Graph B4", L"Bar Graph B5", L"Bar Graph B6",
        L"Bar Graph B7", L"Bar Graph B8", L"Bar Graph B9", L"Bar Graph B10", L"Bar Graph B11"};
    // A1..A6 take these defaults. Every B graph defaults to 0.
    const int barDefaults[6] = {1, 2, 8, 25, 9, 0};
    for (int i = 0; i < 6; ++i)
        rows.push_back(C(642 + SettingKey(i), barLabels[i], barDefaults[i], &gBarGraphA[i], kBarGraphs));
    // The B graphs take keys 648..658.
    for (int i = 0; i < 11; ++i)
        rows.push_back(C(648 + SettingKey(i), barLabels[6 + i], 0, &gBarGraphB[i], kBarGraphs));
    static const wchar_t* splitLabels[11] = {L"Split: Box 1", L"Split: Box 2", L"Split: Box 3", L"Split: Box 4",
                                             L"Split: Box 5", L"Split: Box 6", L"Split: Box 7", L"Split: Box 8",
                                             L"Split: Box 9", L"Split: Box 10", L"Split: Box 11"};
    // The split keys are not contiguous: boxes 1..8 use 634..641 and boxes 9..11 use 730..732. The
    // key of each box is taken from this table rather than computed.
    const SettingKey splitKeys[11] = {634, 635, 636, 637, 638, 639, 640, 641, 730, 731, 732};
    const int splitDefaults[11] = {1, 5, 6, 0, 0, 7, 0, 0, 0, 0, 0};
    for (int i = 0; i < 11; ++i)
        rows.push_back(C(splitKeys[i], splitLabels[i], splitDefaults[i], &gSplitBox[i], kSplitBoxes));
    return rows;
}

std::vector<SettingRow> engineLimitRows()
{
    // The lambda named L does not disturb the L"..." literals below, since the wide prefix is part
    // of the literal token. Every limit built through L defaults to 0 with step 1.
    auto L = [](SettingKey key, const wchar_t* label, int min, int max, const void* bound) {
        return I(key, label, min, max, 0, bound);
    };
    // Voltage limits are floats from 0 to 35 with default 0 and the default step of 0.1.
    auto V = [](SettingKey key, const wchar_t* label, const void* bound) { return F(key, label, 0, 35, 0, bound); };
    // The table order is not key order: a min often precedes its max even when the max has the
    // lower key, e.g. 119 before 118.
    std::vector<SettingRow> rows = {
        L(115, L"Max Flight Time", 0, 500, &gMaxFlightTime),
        L(116, L"Interval", 0, 500, &gInterval),
        V(353, L"Min EFIS Voltage Bus 1", &gMinEfisVoltageBus[0]),
        V(355, L"Min EFIS Voltage Bus 2", &gMinEfisVoltageBus[1]),
        V(357, L"Min EFIS Voltage Bus 3", &gMinEfisVoltageBus[2]),
        V(354, L"Max EFIS Voltage Bus 1", &gMaxEfisVoltageBus[0]),
        V(356, L"Max EFIS Voltage Bus 2", &gMaxEfisVoltageBus[1]),
        V(358, L"Max EFIS Voltage Bus 3", &gMaxEfisVoltageBus[2]),
        L(117, L"Max Fuel Flow", 0, 500, &gMaxFuelFlow),
        L(119, L"Min Oil Pressure", 0, 150, &gMinOilPressure),
        L(118, L"Max Oil Pressure", 0, 150, &gMaxOilPressure),
        L(120, L"Min Cruise Oil Pressure", 0, 99, &gMinCruiseOilPressure),
        L(122, L"Min Oil Temperature", 0, 300, &gMinOilTemperature),
        L(121, L"Max Oil Temperature", 0, 300, &gMaxOilTemperature),
        L(124, L"Min RPM", 0, 9990, &gMinRpm),
        L(123, L"Max RPM", 0, 9990, &gMaxRpm),
        L(725, L"Min RPM2", 0, 9990, &gMinRpm2),
        L(1040, L"Min RPM3", 0, 9990, &gMinRpm3),
        L(724, L"Max RPM2", 0, 9990, &gMaxRpm2),
        L(1039, L"Max RPM3", 0, 9990, &gMaxRpm3),
        L(727, L"Min N1", 0, 9990, &gMinN1),
        L(729, L"Min N2", 0, 9990, &gMinN2),
        L(1042, L"Min N3", 0, 9990, &gMinN3),
        L(726, L"Max N1", 0, 9990, &gMaxN1),
        L(728, L"Max N2", 0, 9990, &gMaxN2),
        L(1041, L"Max N3", 0, 9990, &gMaxN3),
        L(125, L"Min Fuel", 0, 500, &gMinFuel),
    };
    // For aux channel a, the min row (127+2a) is pushed before the max row (126+2a). a = 0 gives
    // 127 then 126, and a = 5 gives 137 then 136, just before the coolant key 138 that follows.
    for (int a = 0; a < 6; ++a) {
        rows.push_back(S(127 + 2 * SettingKey(a), 0, &gAuxMinLimit[a]));
        rows.push_back(S(126 + 2 * SettingKey(a), 0, &gAuxMaxLimit[a]));
    }
    // Analog limits interleave by channel, 449+k then 457+k, ending at 456 and 464 for k = 7.
    for (int k = 0; k < 8; ++k) {
        rows.push_back(S(449 + SettingKey(k), 0, &gAnalogMinLimit[k]));
        rows.push_back(S(457 + SettingKey(k), 0, &gAnalogMaxLimit[k]));
    }
    const std::vector<SettingRow> rest = {
        L(139, L"Min Coolant Temperature", 0, 300, &gMinCoolantTemperature),
        L(138, L"Max Coolant Temperature", 0, 300, &gMaxCoolantTemperature),
        V(141, L"Min OKU Voltage", &gMinOkuVoltage),
        V(140, L"Max OKU Voltage", &gMaxOkuVoltage),
        L(143, L"Min Carb Temperature", -35, 120, &gMinCarbTemperature),
        L(142, L"Max Carb Temperature", -35, 120, &gMaxCarbTemperature),
        L(145, L"Min EGT", 0, 1900, &gMinEgt),
        L(144, L"Max EGT", 0, 1900, &gMaxEgt),
        L(520, L"Min TIT", 0, 1900, &gMinTit),
        L(521, L"Max TIT", 0, 1900, &gMaxTit),
        L(146, L"Lim-RPM", 0, 9990, &gLimRpm),
        L(147, L"Max EGT Span", 0, 1900, &gMaxEgtSpan),
        L(148, L"Max EGT Increase", 0, 1900, &gMaxEgtIncrease),
        L(149, L"Max EGT Decrease", 0, 1900, &gMaxEgtDecrease),
        L(150, L"Max CHT Cooling Rate", 0, 1900, &gMaxChtCoolingRate),
        L(152, L"Min CHT", 0, 700, &gMinCht),
        L(151, L"Max CHT", 0, 700, &gMaxCht),
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

// A single on/off choice with values 0 and 1.
std::vector<SettingRow> ahrsRows()
{
    return {C(318, L"Airspeed Sensor Hardware", 0, &gAirspeedSensorHardware, {0, 1})};
}

std::vector<SettingRow> autopilotRows()
{
    // The roll direction binds gServoDirection[3] and the pitch direction binds
    // gServoDirection[2], so the index decides which variable each row writes. The two servo gain
    // rows have a null bound and no variable.
    return {
        C(975, L"Roll Servo Direction", 0, &gServoDirection[3], {0, 1, 2}),
        C(976, L"Pitch Servo Direction", 0, &gServoDirection[2], {0, 1, 2}),
        I(981, L"Roll Torque", 0, 15, 0, &gRollTorque),
        I(982, L"Pitch Torque", 0, 15, 0, &gPitchTorque),
        I(986, L"Roll Rate Gain", 0, 1000, 100, &gRollRateGain),
        I(987, L"Roll Error Gain", 0, 1000, 100, &gRollErrorGain),
        I(988, L"Pitch Rate Gain", 0, 1000, 100, &gPitchRateGain),
        I(989, L"Pitch Error Gain", 0, 1000, 100, &gPitchErrorGain),
        I(1000, L"Roll Servo Gain", -19, 14, 0, nullptr),
        I(1001, L"Pitch Servo Gain", -19, 14, 0, nullptr),
        I(990, L"Bank Angle Limit", 20, 35, 25, &gBankAngleLimit),
        I(992, L"Envelope Minimum Speed", 0, 1000, 0, &gEnvelopeMinimumSpeed),
        I(993, L"Envelope Maximum Speed", 0, 1000, 300, &gEnvelopeMaximumSpeed),
        C(1007, L"Engage Switch Config", 2, &gEngageSwitchConfig, {1, 2}),
        C(1245, L"Extra Serial Noise Filtering", 0, &gExtraSerialNoiseFiltering, kOffOn),
    };
}

// One page under test. It is passed by value as a gtest parameter and copied per instance.
struct PageCase {
    // Used both as the printed parameter and as the generated test name suffix, so it must be
    // unique and consist only of letters, digits and underscores.
    const char* name;
    // The page number handed to gSetupBuildContext->list() to fetch that page's built item list.
    int word;
    // Called afresh by each test, so every test gets its own rows. For the dial page, calling it
    // rebuilds the shared label storage.
    std::vector<SettingRow> (*rows)();
};

// Gives gtest a readable form of the parameter in failure messages instead of a byte dump.
void PrintTo(const PageCase& page, std::ostream* os) { *os << page.name; }

// Each entry instantiates both tests once. The word values are not consecutive; each must match
// the page the rows describe.
const PageCase kPages[] = {
    {"MovingMap", 10, movingMapRows},          {"BuiltInData", 11, builtInDataRows},
    {"PrimaryFlightDisplay", 8, pfdRows},      {"GraphicalEngineDisplay", 9, engineDisplayRows},
    {"EngineLimits", 12, engineLimitRows},     {"AhrsMaintenance", 27, ahrsRows},
    {"ApMaintenance", 29, autopilotRows},
};

// The unit root fixture runs first, and then the setup tree is built. Teardown runs in the reverse
// order.
class DeclarationTest : public UnitRootFixture, public ::testing::WithParamInterface<PageCase> {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        // ASSERT inside SetUp ends the test before its body if the call reports an error. The
        // expectation is that no Settings.dat exists yet, so every default comes from the
        // declarations.
        ASSERT_FALSE(initSetup(0, 0, 399, 239)) << "a fresh unit: no Settings.dat";
    }
    void TearDown() override
    {
        // The setup tree is shut down before the base fixture tears down the unit root it was
        // built on.
        shutdownSetup();
        UnitRootFixture::TearDown();
    }
};

// Every row: the registered item of its key (used once), its label, range, step, options in
// order, its default in the item and in its bound variable, and the variable it writes.
TEST_P(DeclarationTest, RowsMatchTheBuiltTree)
{
    // All the per-row checks live in checkSettingRows. A row with a null bound still has its key,
    // label and range checked as that helper defines.
    checkSettingRows(GetParam().rows());
}

// The page lists its keyed items in table order.
TEST_P(DeclarationTest, PageOrder)
{
    // Compares, in order, the keys of the page's keyed items with the keys of the rows. A missing,
    // extra or misplaced row makes the two sequences differ at that position.
    EXPECT_EQ(keyedItemKeys(gSetupBuildContext->list(GetParam().word)), rowKeys(GetParam().rows()));
}

// The generator turns each name into the test suffix, e.g.
// Pages/DeclarationTest.PageOrder/MovingMap.
INSTANTIATE_TEST_SUITE_P(Pages, DeclarationTest, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

}  // namespace
