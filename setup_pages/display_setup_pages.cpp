// The "Moving Map" page with its "Built-in Data" sub-page, and the "Primary Flight Display" page.
#include "settings/ahrs_settings.h"
#include "settings/autopilot_function_settings.h"
#include "settings/choice_item.h"
#include "settings/data_source_options.h"
#include "settings/float_item.h"
#include "settings/formatted_integer_item.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/map_settings.h"
#include "settings/nav_source_settings.h"
#include "settings/option_list_maker.h"
#include "settings/pfd_settings.h"
#include "settings/setup_build_context.h"
#include "settings/setup_list_page.h"
#include "settings/setup_predicates.h"
#include "settings/setup_tree.h"
#include "settings/submenu_item.h"
#include "setup_pages/device_predicates.h"
#include "setup_pages/pfd_setup_items.h"
#include "setup_pages/setup_page_builders.h"

namespace {

// The index of the item list that the setup tree holds for each page, passed to context.list or
// context.takeList.
constexpr int kMovingMapWord = 10;
constexpr int kBuiltInDataWord = 11;
constexpr int kPfdWord = 8;

// Sets the hide predicate and returns the same pointer, so the call can wrap an item directly
// inside add.
template <class Item>
Item* hidden(Item* item, HidePredicate predicate)
{
    item->setHidePredicate(predicate);
    return item;
}

}  // namespace

// Items appear on the page in the order they are added here. choice takes a setting key, a label,
// an option list, a default and the bound global. The default is an option value, not a position:
// for example, the 6 below picks "Small" from the values {6, 8}.
void buildMovingMapPage(SetupBuildContext& context)
{
    ItemList* map = context.list(kMovingMapWord);
    OptionList* offOn = gOffOnChoices;
    OptionList* noYes = context.noYesChoices;
    // Only the 0 entry has a text, "Off". The other twelve values have null labels.
    OptionList* ranges = makeSharedList(context, {0, 1, 2, 5, 10, 15, 20, 35, 50, 100, 150, 300, 500},
                                        {L"Off", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr});
    // Holds the first nine values of the map ranges, stopping at 50. This list is used only for
    // the obstructions distance.
    OptionList* obstacleRanges = makeSharedList(context, {0, 1, 2, 5, 10, 15, 20, 35, 50},
                                                {L"Off", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr});
    // Uses the values 1 and 2, so the layer defaults of 2 below select "On North Up MAP only".
    OptionList* layers = makeSharedList(context, {1, 2}, {L"On all MAP pages", L"On North Up MAP only"});
    OptionList* smallLarge = makeSharedList(context, {0, 1}, {L"Small", L"Large"});
    // Unlike the layer list, this one starts at 0, and its value 2 means "No". The AIRMET and
    // METAR-colouring rows default to 0, which is "On all MAP pages".
    OptionList* overlay = makeSharedList(context, {0, 1, 2}, {L"On all MAP pages", L"On North Up MAP only", L"No"});
    OptionList* textForm = makeSharedList(context, {0, 1}, {L"Translated", L"Raw"});

    map->add(choice(157, L"Up reference", context.headingTrackChoices, 1, &gMapUpReference));
    map->add(choice(256, L"Airport Symbol Size", makeSharedList(context, {6, 8}, {L"Small", L"Large"}), 6,
                    &gAirportSymbolSize));
    map->add(choice(257, L"Label Font Size", smallLarge, 0, &gLabelFontSize));
    map->add(choice(479, L"Plane Symbol", makeSharedList(context, {0, 1}, {L"Conventional", L"Canard"}), 0,
                    &gPlaneSymbol));
    map->add(choice(542, L"Connect Bearing Pointers", noYes, 0, &gConnectBearingPointers));
    // Each row becomes one choice over the shared ranges list. A row's default must be one of that
    // list's values, such as 300 for large airports.
    struct RangeRow {
        SettingKey key;
        const wchar_t* label;
        int defaultValue;
        std::atomic<int>* bound;
    };
    const RangeRow rangeRows[] = {
        {983, L"Max map range: private airports", 20, &gMaxMapRangePrivateAirports},
        {13, L"Max map range: small airports", 35, &gMaxMapRangeSmallAirports},
        {14, L"Max map range: medium airports", 35, &gMaxMapRangeMediumAirports},
        {15, L"Max map range: large airports", 300, &gMaxMapRangeLargeAirports},
        {16, L"Max map range: VOR", 50, &gMaxMapRangeVor},
        {17, L"Max map range: NDB", 10, &gMaxMapRangeNdb},
        {153, L"Max map range: user waypoints", 50, &gMaxMapRangeUserWaypoints},
        {220, L"Max map range: airspaces", 50, &gMaxMapRangeAirspaces},
        {839, L"Max map range: high fix/intersect", 50, &gMaxMapRangeHighFixIntersect},
        {849, L"Max map range: low fix/intersect", 50, &gMaxMapRangeLowFixIntersect},
        {850, L"Max map range: term fix/intersect", 10, &gMaxMapRangeTermFixIntersect},
        {903, L"Max map range: lakes/streams", 50, &gMaxMapRangeLakesStreams},
        {904, L"Max map range: lake/stream labels", 35, &gMaxMapRangeLakeStreamLabels},
        {905, L"Min map range: state outlines", 100, &gMinMapRangeStateOutlines},
        {958, L"Max map range: roads", 35, &gMaxMapRangeRoads},
        {959, L"Max map range: railroads", 35, &gMaxMapRangeRailroads},
        {960, L"Max map range: populated places", 100, &gMaxMapRangePopulatedPlaces},
    };
    // The rows are added in table order, so their key numbers do not set their position on the
    // page.
    for (const RangeRow& row : rangeRows)
        map->add(choice(row.key, row.label, ranges, row.defaultValue, row.bound));
    map->add(choice(18, L"Max obstructions distance", obstacleRanges, 10, &gMaxObstructionsDistance));
    // This item is built outside this function and is added here by pointer, at this position in
    // the list.
    map->add(context.obstacleAlarmItem);
    map->add(choice(546, L"Terrain", offOn, 0, &gTerrainEnabled));
    map->add(choice(536, L"Terrain alarm", offOn, 1, &gTerrainAlarm));
    map->add(choice(348, L"Auto Declutter", offOn, 1, &gAutoDeclutter));
    map->add(choice(961, L"Traffic Alert Window", offOn, 1, &gTrafficAlertWindow));
    map->add(choice(1246, L"Traffic Call Signs", makeSharedList(context, {0, 1, 2}, {L"Off", L"Small", L"Large"}), 1,
                    &gTrafficCallSigns));
    map->add(choice(471, L"Show Lightning (XM)",
                    makeSharedList(context, {0, 1}, {L"On all MAP pages", L"On North Up MAP only"}), 0,
                    &gShowLightningXm));
    // The value order is {1, 0}, so the default 1 selects "On all MAP pages". The row is hidden
    // whenever hideWithoutWx500 says so.
    map->add(hidden(choice(909, L"Show Lightning (Stormscope)",
                           makeSharedList(context, {1, 0}, {L"On all MAP pages", L"On WX-500 page only"}), 1,
                           &gShowLightningStormscope),
                    hideWithoutWx500));
    map->add(choice(472, L"Show AIRMET", overlay, 0, &gShowAirmet));
    map->add(choice(768, L"Color airports using METARS", overlay, 0, &gColorAirportsUsingMetars));
    map->add(choice(968, L"Show lakes/streams", layers, 2, &gShowLakesStreams));
    map->add(choice(967, L"Show state outlines", layers, 2, &gShowStateOutlines));
    map->add(choice(969, L"Show roads", layers, 2, &gShowRoads));
    map->add(choice(970, L"Show railroads", layers, 2, &gShowRailroads));
    map->add(choice(971, L"Show populated places", layers, 2, &gShowPopulatedPlaces));
    map->add(choice(469, L"METAR Text", textForm, 0, &gMetarText));
    map->add(choice(769, L"TAF Text", textForm, 0, &gTafText));
    // Runs from 0 to 100 and starts at 30.
    map->add(new IntegerItem(1222, L"Alternate METAR/TAF Range", 0, 100, 30, &gAlternateMetarTafRange));
    map->add(choice(972, L"Background color", offOn, 1, &gBackgroundColor));

    // The "Built-in Data" sub-page over the list the tree registered.
    ItemList* builtIn = context.takeList(kBuiltInDataWord);
    // The page is created before any of its items are added. It works on the same list through its
    // pointer, so the four items added below appear on it.
    SetupPage* builtInPage =
        context.keepPage(new SetupListPage(builtIn, context.left, context.top, context.right, context.bottom));
    // Added as the last row of the map page, after the background colour.
    map->add(new SubmenuItem(L"Built-in Data", builtInPage));
    builtIn->add(choice(1014, L"DC SFRA 60nmi Ring", offOn, 1, &gDcSfra60nmiRing));
    builtIn->add(choice(1015, L"DC SFRA 30nmi Ring", offOn, 1, &gDcSfra30nmiRing));
    builtIn->add(choice(1016, L"DC Leesburg TFR", offOn, 1, &gDcLeesburgTfr));
    builtIn->add(choice(1017, L"P-40 Expanded TFR", offOn, 1, &gP40ExpandedTfr));
}

namespace {

// DataBoxChoices: values and labels in list order.
constexpr int kDataBoxValues[78] = {
    0,  1,  2,  3,  4,  5,  55, 74, 56, 57, 75, 6,  7,  61, 63, 65, 67, 69, 8,  9,
    10, 11, 12, 13, 46, 47, 48, 49, 50, 51, 52, 53, 14, 15, 16, 17, 18, 54, 35, 37,
    39, 41, 42, 43, 71, 19, 20, 21, 22, 23, 58, 76, 59, 60, 77, 24, 25, 62, 64, 66,
    68, 70, 26, 27, 28, 29, 73, 30, 45, 31, 32, 44, 33, 34, 36, 38, 40, 72,
};
// Entry i labels kDataBoxValues[i]. Moving a label without moving its value changes what a stored
// setting shows.
const wchar_t* const kDataBoxLabels[78] = {
    L"Off", L"Data: Dest Waypoint ID", L"Data: Dest Wpt Est Time Enroute", L"Data: Dest Waypoint Range",
    L"Data: Dest Waypoint Bearing", L"Data: RPM", L"Data: RPM2", L"Data: RPM3", L"Data: N1", L"Data: N2",
    L"Data: N3", L"Data: Oil Temperature", L"Data: Oil Pressure", L"Data: Coolant Temperature",
    L"Data: Carb Temperature", L"Data: Highest EGT", L"Data: Highest CHT", L"Data: Highest TIT",
    L"Data: Aux 1 (from OKU)", L"Data: Aux 2 (from OKU)", L"Data: Aux 3 (from OKU)", L"Data: Aux 4 (from OKU)",
    L"Data: Aux 5 (from OKU)", L"Data: Aux 6 (from OKU)", L"Data: Analog 1 Aux", L"Data: Analog 2 Aux",
    L"Data: Analog 3 Aux", L"Data: Analog 4 Aux", L"Data: Analog 5 Aux", L"Data: Analog 6 Aux",
    L"Data: Analog 7 Aux", L"Data: Analog 8 Aux", L"Data: Outside Air Temperature", L"Data: Density Altitude",
    L"Data: Volts (from OKU)", L"Data: Fuel Flow", L"Data: Fuel Remaining (from fuel flow)",
    L"Data: Fuel Range (from fuel flow)", L"Data: Ground Speed", L"Data: True Airspeed", L"Data: Percent Power",
    L"Data: Power Bus 1 Voltage", L"Data: Power Bus 2 Voltage", L"Data: Power Bus 3 Voltage",
    L"Data: Vertical Speed", L"Label: ETE", L"Label: RNG", L"Label: BEAR", L"Label: DEST", L"Label: RPM",
    L"Label: RPM2", L"Label: RPM3", L"Label: N1", L"Label: N2", L"Label: N3", L"Label: OilT", L"Label: OilP",
    L"Label: Cool", L"Label: Carb", L"Label: Hi EGT", L"Label: Hi CHT", L"Label: Hi TIT", L"Label: MAP",
    L"Label: FPrs", L"Label: L Fuel", L"Label: R Fuel", L"Label: Flow", L"Label: AMP", L"Label: Volts",
    L"Label: Volt1", L"Label: Volt2", L"Label: Volt3", L"Label: D Alt", L"Label: OAT", L"Label: GS", L"Label: TAS",
    L"Label: Power", L"Label: VS",
};

}  // namespace

// Returns a new list that the caller must take over; buildPfdPage passes it straight to
// context.share.
OptionList* makeDataBoxChoices()
{
    auto* list = new OptionList(78, kDataBoxValues, kDataBoxLabels);
    // The label callback and the disabled predicate are attached to every entry of this list, not
    // to a single entry.
    list->setLabelCallback(pfdDataSourceLabel);
    list->setDisabledPredicate(isPfdDataSourceUnavailable);
    return list;
}

// Items appear on the page in the order they are added here, and choice defaults are option
// values, as on the map page.
void buildPfdPage(SetupBuildContext& context)
{
    ItemList* pfd = context.list(kPfdWord);
    OptionList* offOn = gOffOnChoices;
    OptionList* noYes = context.noYesChoices;
    OptionList* normalLarge = makeSharedList(context, {0, 1}, {L"Normal", L"Large"});
    OptionList* dataBoxes = context.share(makeDataBoxChoices());
    // Both helpers capture pfd by reference. addHidden sets the predicate before adding, just as
    // the hidden helper does on the map page.
    auto add = [&](SetupItem* item) { pfd->add(item); };
    auto addHidden = [&](SetupItem* item, HidePredicate predicate) {
        item->setHidePredicate(predicate);
        pfd->add(item);
    };

    add(choice(156, L"Up reference", context.headingTrackChoices, 0, &gPfdUpReference));
    // Defaults to 0, which is "Auto".
    add(choice(1010, L"Nav/A/P Status Style", makeSharedList(context, {0, 1, 2}, {L"Auto", L"Version 1", L"Version 2"}),
               0, &gNavApStatusStyle));
    // The V-speed items each run from 0 to 1000. Vso starts at 0 and the others start at their own
    // defaults.
    add(new IntegerItem(888, L"Stall speed, landing config (Vso)", 0, 1000, 0, &gStallSpeedLandingConfigVso));
    add(new IntegerItem(19, L"Stall speed, clean config (Vs1)", 0, 1000, 43, &gStallSpeedCleanConfigVs1));
    add(new IntegerItem(20, L"Max flap extension speed (Vfe)", 0, 1000, 86, &gMaxFlapExtensionSpeedVfe));
    add(new IntegerItem(21, L"Max structural cruise spd (Vno)", 0, 1000, 109, &gMaxStructuralCruiseSpdVno));
    add(new IntegerItem(22, L"Never exceed speed (Vne)", 0, 1000, 191, &gNeverExceedSpeedVne));
    add(choice(889, L"Convert Vne from TAS to IAS", noYes, 0, &gConvertVneTasIas));
    add(new IntegerItem(23, L"Speed bug 1 (X)", 0, 1000, 0, &gSpeedBug1X));
    add(new IntegerItem(24, L"Speed bug 2 (Y)", 0, 1000, 0, &gSpeedBug2Y));
    add(new IntegerItem(25, L"Speed bug 3 (G)", 0, 1000, 0, &gSpeedBug3G));
    add(choice(27, L"Below stall", makeSharedList(context, {0, 1}, {L"Red", L"None"}), 0, &gBelowStall));
    add(choice(26, L"HITS frame color", makeSharedList(context, {0, 1, 2}, {L"Magenta", L"Green", L"White"}), 0,
               &gHitsFrameColor));
    // Defaults to 1, which is "Bars".
    add(choice(323, L"Riduzeru Reference Index", makeSharedList(context, {0, 1}, {L"Nose", L"Bars"}), 1,
               &gAttitudeReferenceIndex));
    add(choice(28, L"GPS CDI", offOn, 0, &gGpsCdi));
    add(choice(29, L"Slip indicator", offOn, 0, &gSlipIndicator));
    add(choice(30, L"Turn rate indicator", offOn, 0, &gTurnRateIndicator));
    add(choice(31, L"Wind indicator mode",
               makeSharedList(context, {0, 1, 2},
                              {L"Off", L"Vector and Digital Speed", L"Vector and Digital Speed/Direction"}),
               1, &gWindIndicatorMode));
    add(choice(365, L"Digital Head/Cross Wind Display", offOn, 0, &gDigitalHeadCrossWindDisplay));
    add(choice(32, L"Baroset units", context.barosetUnitsChoices, 0, &gBarosetUnits));
    add(choice(34, L"Artificial runways", offOn, 1, &gArtificialRunways));
    add(choice(159, L"Flight path marker", offOn, 1, &gFlightPathMarker));
    add(choice(35, L"Airspeed display size", normalLarge, 0, &gAirspeedDisplaySize));
    add(choice(36, L"Altimeter display size", normalLarge, 0, &gAltimeterDisplaySize));
    add(choice(37, L"Track/Heading display size", normalLarge, 0, &gTrackHeadingDisplaySize));
    // Defaults to 10, which is "Coarse".
    add(choice(40, L"Airspeed resolution", makeSharedList(context, {5, 10}, {L"Fine", L"Coarse"}), 10,
               &gAirspeedResolution));
    // An empty label list is passed for the four values, and the default of 3000 is one of them.
    add(choice(41, L"Max indicator vertical speed", makeSharedList(context, {1000, 2000, 3000, 5000}, {}), 3000,
               &gMaxIndicatorVerticalSpeed));
    // The only signed range on this page's integer items: -35 to 35.
    add(new IntegerItem(42, L"Pitch ladder offset", -35, 35, 0, &gPitchLadderOffset));
    // This call has an extra leading number, 1000, before the 0 to 60000 range and the 18000
    // default. Max Altitude Deviation below has the same form, with 50 in that place.
    add(new IntegerItem(359, L"Flight level altitude", 1000, 0, 60000, 18000, &gFlightLevelAltitude));
    add(choice(513, L"Altitude Alerting", offOn, 1, &gAltitudeAlerting));
    add(new IntegerItem(375, L"Max Altitude Deviation", 50, 0, 10000, 200, &gMaxAltitudeDeviation));
    // The eight presets are shown only when hideUnlessFullAutopilot allows it. Element [0] and
    // element [1] of each array have unrelated keys, such as 44 and 737.
    addHidden(new IntegerItem(44, L"Climb IAS Preset #1", 40, 600, 200, &gClimbIasPreset[0]), hideUnlessFullAutopilot);
    addHidden(new IntegerItem(737, L"Climb IAS Preset #2", 40, 600, 200, &gClimbIasPreset[1]), hideUnlessFullAutopilot);
    addHidden(new IntegerItem(738, L"Climb VS Preset #1", 0, 5000, 500, &gClimbVsPreset[0]), hideUnlessFullAutopilot);
    addHidden(new IntegerItem(739, L"Climb VS Preset #2", 0, 5000, 500, &gClimbVsPreset[1]), hideUnlessFullAutopilot);
    addHidden(new IntegerItem(740, L"Descent IAS Preset #1", 40, 600, 200, &gDescentIasPreset[0]),
              hideUnlessFullAutopilot);
    addHidden(new IntegerItem(741, L"Descent IAS Preset #2", 40, 600, 200, &gDescentIasPreset[1]),
              hideUnlessFullAutopilot);
    addHidden(new IntegerItem(43, L"Descent VS Preset #1", 0, 5000, 1000, &gDescentVsPreset[0]),
              hideUnlessFullAutopilot);
    addHidden(new IntegerItem(742, L"Descent VS Preset #2", 0, 5000, 1000, &gDescentVsPreset[1]),
              hideUnlessFullAutopilot);
    add(choice(470, L"Upper Left Corner Box",
               makeSharedList(context, {0, 1}, {L"Ground Speed (GS)", L"True Airspeed (TAS)"}), 0,
               &gUpperLeftCornerBox));
    add(choice(745, L"Data Boxes", offOn, 1, &gDataBoxes));
    // The eight boxes default to the values 1, 2, 3, 4, 5, 8, 23 and 26. For example, 5 is "Data:
    // RPM" and 8 is "Data: Aux 1 (from OKU)", because the table is looked up by value.
    add(choice(45, L"Left Box, Upper Left Entry", dataBoxes, 1, &gLeftBoxUpperLeftEntry));
    add(choice(46, L"Left Box, Upper Right Entry", dataBoxes, 2, &gLeftBoxUpperRightEntry));
    add(choice(47, L"Left Box, Lower Left Entry", dataBoxes, 3, &gLeftBoxLowerLeftEntry));
    add(choice(48, L"Left Box, Lower Right Entry", dataBoxes, 4, &gLeftBoxLowerRightEntry));
    add(choice(49, L"Right Box, Upper Left Entry", dataBoxes, 5, &gRightBoxUpperLeftEntry));
    add(choice(50, L"Right Box, Upper Right Entry", dataBoxes, 8, &gRightBoxUpperRightEntry));
    add(choice(51, L"Right Box, Lower Left Entry", dataBoxes, 23, &gRightBoxLowerLeftEntry));
    add(choice(52, L"Right Box, Lower Right Entry", dataBoxes, 26, &gRightBoxLowerRightEntry));
    add(choice(1198, L"Require EXECUTE for Approach", noYes, 1, &gRequireExecuteApproach));
    // Steps of 0.1 from 2.0 to 8.0, starting at 3.0 and shown with one decimal place.
    add(new FloatItem(154, L"Approach Glideslope Angle", L"%.1f", 0.1f, 2.0f, 8.0f, 3.0f, &gApproachGlideslopeAngle));
    add(new IntegerItem(155, L"Approach Height Intercept", 100, 500, 5000, 1000, &gApproachHeightIntercept));
    add(choice(218, L"ILS Type", makeSharedList(context, {0, 1, 2}, {L"Off", L"Needles", L"Scales"}), 0, &gIlsType));
    add(choice(350, L"Show VOR CDI on Localizer", noYes, 0, &gShowVorCdiLocalizer));
    add(choice(360, L"Show GPS CDI on Loc/GS", noYes, 0, &gShowGpsCdiLocGs));
    add(choice(219, L"ILS Inhibit of HITS", makeSharedList(context, {0, 1}, {L"Inhibit HITS", L"No inhibit of HITS"}),
               0, &gIlsInhibitHits));
    add(new IntegerItem(158, L"Default Decision Height", 0, 10000, 300, &gDefaultDecisionHeight));
    // The value order is {3, 0, 1, 2}, so the default 0 selects "Auto", not "Off".
    add(choice(746, L"G-Meter Mode", makeSharedList(context, {3, 0, 1, 2}, {L"Off", L"Auto", L"On", L"On with Min/Max"}),
               0, &gGMeterMode));
    // The maximum starts at the top of its range, 8.0, and the minimum at the bottom of its range,
    // -8.0.
    add(new FloatItem(329, L"G-Meter Maximum", L"%.1f", 0.1f, 2.0f, 8.0f, 8.0f, &gGMeterMaximum));
    add(new FloatItem(330, L"G-Meter Minimum", L"%.1f", 0.1f, -8.0f, 0.5f, -8.0f, &gGMeterMinimum));
    add(new FloatItem(331, L"G-Meter Caution Max", L"%.1f", 0.1f, 2.0f, 8.0f, 6.0f, &gGMeterCautionMax));
    add(new FloatItem(332, L"G-Meter Caution Min", L"%.1f", 0.1f, -8.0f, 0.5f, -5.0f, &gGMeterCautionMin));
    add(new FloatItem(333, L"Auto G-Meter High Threshold", L"%.1f", 0.1f, 1.2f, 8.0f, 2.8f,
                      &gAutoGMeterHighThreshold));
    add(new FloatItem(334, L"Auto G-Meter Low Threshold", L"%.1f", 0.1f, -8.0f, 0.8f, 0.5f, &gAutoGMeterLowThreshold));
    add(choice(840, L"Angle of Attack (AOA)", offOn, 0, &gAngleAttackAoa));
    addHidden(choice(843, L"Pitch Limit Indicator", offOn, 0, &gPitchLimitIndicator), hideWithoutAoa);
    // The AOA rows appear only when their predicates allow it. Pitch Limit, Pitch Offset and the
    // multiplier use hideWithoutAoa; the measured AOA rows use hideWithoutLiveAoa.
    auto* pitchOffset = new AoaCalibrationItem(841, L"AOA Pitch Offset", &gAoaPitchOffset);
    addHidden(pitchOffset, hideWithoutAoa);
    // Stored in hundredths from 125 to 150 and shown as "%.2f", so the default 140 reads 1.40.
    auto* multiplier =
        new FormattedIntegerItem(842, L"Optimal AOA Multiplier", L"%.2f", 0.01f, 125, 150, 140, &gOptimalAoaMultiplier);
    addHidden(multiplier, hideWithoutAoa);
    auto* useMeasured = choice(1264, L"Use Measured AOA", noYes, 0, &gUseMeasuredAoa);
    addHidden(useMeasured, hideWithoutLiveAoa);
    // Unlike the other float items, this one and the offset below pass 0.0f as the first number
    // after the format, and they use a plain "%f".
    auto* scale = new FloatItem(1254, L"Measured AOA Scale", L"%f", 0.0f, -1000.0f, 1000.0f, 0.0f, &gMeasuredAoaScale);
    addHidden(scale, hideWithoutLiveAoa);
    auto* offset = new FloatItem(1255, L"Measured AOA Offset", L"%f", 0.0f, -90.0f, 90.0f, 0.0f, &gMeasuredAoaOffset);
    addHidden(offset, hideWithoutLiveAoa);
    // Only value 0 has a text, "Not set". Values 1 to 4 have null labels.
    auto* source = choice(1269, L"Measured AOA Source",
                          makeSharedList(context, {0, 1, 2, 3, 4}, {L"Not set", nullptr, nullptr, nullptr, nullptr}), 0,
                          &gMeasuredAoaSource);
    source->setHelpText("If the AOA calibration data should be synchronized with other display units, set them to "
                        "the same Measured AOA Source number.");
    addHidden(source, hideWithoutLiveAoa);
    auto* send = new AoaSendItem(L"Send AOA Calibration");
    send->setHelpText("Send the current AOA calibration data from this display to other displays with the same "
                      "Measured AOA Source number.");
    addHidden(send, hideWithoutLiveAoa);

    // The same objects that were just added to the pfd list become reachable through these five
    // globals. Calling buildPfdPage again would point them at the newly built items.
    gAoaPitchOffsetItem = pitchOffset;
    gOptimalAoaMultiplierItem = multiplier;
    gUseMeasuredAoaItem = useMeasured;
    gMeasuredAoaScaleItem = scale;
    gMeasuredAoaOffsetItem = offset;
}
