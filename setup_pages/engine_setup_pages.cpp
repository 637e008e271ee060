// The "Graphical Engine Display" and "Engine Limits" pages.
#include "settings/choice_item.h"
#include "settings/colour_item.h"
#include "settings/data_source_options.h"
#include "settings/dependent_choice_item.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/float_item.h"
#include "settings/formatted_integer_item.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/option_list_maker.h"
#include "settings/setup_build_context.h"
#include "settings/setup_predicates.h"
#include "settings/setup_tree.h"
#include "settings/unit_maintenance_items.h"
#include "settings/unit_scaled_item.h"
#include "setup_pages/device_predicates.h"
#include "setup_pages/engine_display_items.h"
#include "setup_pages/setup_page_builders.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Indices passed to context.list to get the list that each builder fills.
constexpr int kEngineDisplayWord = 9;
constexpr int kEngineLimitsWord = 12;

// Labels built once for the whole run (the items keep pointers to them).
const wchar_t* keepLabel(std::wstring text)
{
    // Holding each string through unique_ptr keeps its address fixed as the vector grows. Equal
    // text returns the string already kept, so a label asked for twice shares one pointer. The
    // search is linear over every label kept so far.
    static std::vector<std::unique_ptr<std::wstring>> labels;
    for (const auto& label : labels)
        if (*label == text)
            return label->c_str();
    // Only text not seen before is stored.
    labels.push_back(std::make_unique<std::wstring>(std::move(text)));
    return labels.back()->c_str();
}

// Field f of a dial uses this name, column f of kDialDefaults, the f-th bound field in addDial and
// key first + f.
const wchar_t* const kDialFieldNames[13] = {L"Source", L"Scale", L"Units Label", L"Start", L"End",
                                            L"Label Increment", L"Tick Increment", L"Green Start",
                                            L"Green End", L"Yellow Start", L"Yellow End", L"Red Start",
                                            L"Red End"};
// Each dial takes 25 consecutive keys, 13 fields then 6 bug position/colour pairs, so dial 0 uses
// 573..597 and dial 1 starts at 598.
constexpr SettingKey kDialFirstKey[4] = {573, 598, 673, 698};
// Per dial, the defaults of the thirteen fields: MAP, RPM, percent power and fuel flow.
constexpr int kDialDefaults[4][13] = {{3, 3, 2, 100, 400, 50, 10, 0, 0, 0, 0, 0, 0},
                                      {1, 2, 1, 1000, 3000, 200, 100, 1300, 2700, 0, 0, 2700, 3000},
                                      {5, 0, 4, 0, 100, 10, 5, 0, 0, 0, 0, 0, 0},
                                      {4, 3, 0, 0, 360, 50, 10, 0, 0, 0, 0, 0, 0}};

// Entry i of the labels names the stored value at entry i, and both tables must hold the 54
// entries passed at build time. The list order is not value order: RPM3, at position 3, stores 52.
const int kDialSourceValues[54] = {0,  1,  2,  52, 3,  4,  5,  6,  7,  53, 8,  9,  10, 11, 12, 13, 14, 15,
                                   16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                   34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51};
const wchar_t* const kDialSourceLabels[54] = {
    L"Off", L"RPM", L"RPM2", L"RPM3", L"MAP", L"Fuel Flow", L"Percent Power", L"N1", L"N2", L"N3",
    L"Fuel Pressure", L"CHT1", L"CHT2", L"EGT1", L"EGT2", L"TIT1", L"TIT2", L"Highest CHT", L"Highest EGT",
    L"Highest TIT", L"Oil Temperature", L"Oil Pressure", L"Torque", L"Left Fuel", L"Center Fuel", L"Right Fuel",
    L"Fuel Flow Fuel Remaining", L"OKU Volts", L"EFIS Power Bus 1 Volts", L"EFIS Power Bus 2 Volts",
    L"EFIS Power Bus 3 Volts", L"Amp", L"Amp2", L"Coolant Temperature", L"Carb Temperature",
    L"Gear Box Temperature", L"Hydraulic Pressure 1", L"Hydraulic Pressure 2", L"Water Pressure",
    L"Air Pressure", L"OKU Aux1", L"OKU Aux2", L"OKU Aux3", L"OKU Aux4", L"OKU Aux5", L"OKU Aux6",
    L"Analog Input 1 Aux", L"Analog Input 2 Aux", L"Analog Input 3 Aux", L"Analog Input 4 Aux",
    L"Analog Input 5 Aux", L"Analog Input 6 Aux", L"Analog Input 7 Aux", L"Analog Input 8 Aux",
};
// Paired by index with kBarGraphLabels; both hold 44 entries, matching the count given to
// engineSourceList.
const int kBarGraphValues[44] = {0,  1,  2,  35, 3,  4,  5,  6,  7,  8,  9,  10, 30, 31, 32,
                                 41, 34, 33, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                 23, 24, 25, 26, 27, 28, 64, 65, 61, 36, 37, 40, 38, 39};
const wchar_t* const kBarGraphLabels[44] = {
    L"Off", L"Oil Pressure", L"Oil Temperature", L"Carb Temperature", L"Coolant Temperature",
    L"Hydraulic Pressure 1", L"Hydraulic Pressure 2", L"Water Pressure", L"Air Pressure", L"OKU Volt", L"Amp",
    L"Amp2", L"Left Fuel", L"Center Fuel", L"Right Fuel", L"Fuel Remaining from Fuel Flow", L"Fuel Flow",
    L"Fuel Pressure", L"OKU Aux1", L"OKU Aux2", L"OKU Aux3", L"OKU Aux4", L"OKU Aux5", L"OKU Aux6",
    L"Analog Input 1 Aux", L"Analog Input 2 Aux", L"Analog Input 3 Aux", L"Analog Input 4 Aux",
    L"Analog Input 5 Aux", L"Analog Input 6 Aux", L"Analog Input 7 Aux", L"Analog Input 8 Aux",
    L"EFIS Power Bus 1 Volt", L"EFIS Power Bus 2 Volt", L"EFIS Power Bus 3 Volt", L"Gear Box Temperature",
    L"TIT1", L"TIT2", L"Highest TIT", L"VP-200 Bus A Volt", L"VP-200 Bus B Volt", L"VP-200 Aux Batt Volt",
    L"VP-200 Bus A Amp", L"VP-200 Bus B Amp",
};
// Paired by index with kSplitBoxLabels; both hold 40 entries, matching the count given to
// engineSourceList.
const int kSplitBoxValues[40] = {0,  1,  2,  39, 3,  4,  40, 5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37};
const wchar_t* const kSplitBoxLabels[40] = {
    L"Off", L"RPM", L"RPM2", L"RPM3", L"N1", L"N2", L"N3", L"MAP", L"Oil Temperature", L"Oil Pressure",
    L"Coolant Temperature", L"Hyd Pressure 1", L"Hyd Pressure 2", L"Water Pressure", L"Air Pressure", L"OKU Volt",
    L"Amp", L"Amp 2", L"OKU Aux1", L"OKU Aux2", L"OKU Aux3", L"OKU Aux4", L"OKU Aux5", L"OKU Aux6",
    L"Analog Input 1 Aux", L"Analog Input 2 Aux", L"Analog Input 3 Aux", L"Analog Input 4 Aux",
    L"Analog Input 5 Aux", L"Analog Input 6 Aux", L"Analog Input 7 Aux", L"Analog Input 8 Aux",
    L"EFIS Power Bus 1 Volt", L"EFIS Power Bus 2 Volt", L"EFIS Power Bus 3 Volt", L"Gear Box Temperature",
    L"Highest CHT", L"Highest EGT", L"Highest TIT", L"Percent Power",
};

template <int Base>
OptionList* engineSourceList(SetupBuildContext& context, int count, const int* values, const wchar_t* const* labels)
{
    // The same Base picks both the label callback and the disabled predicate, so an option's shown
    // text and its availability come from one instantiation; the list goes through context.share
    // and its result is returned.
    auto* list = new OptionList(count, values, labels);
    list->setLabelCallback(auxInputOptionLabel<Base>);
    list->setDisabledPredicate(isAuxInputOptionUnavailable<Base>);
    return context.share(list);
}

void addDial(ItemList* page, int dial, OptionList* sources, OptionList* scales, OptionList* units)
{
    // items is this dial's slot array: 0..12 the fields, 13..18 the bug positions, 19..24 the bug
    // colours.
    EngineDialSettings& d = gEngineDials[dial];
    SetupItem** items = gEngineDialItems[dial];
    const SettingKey first = kDialFirstKey[dial];
    // Builds e.g. "Dial #2 Green Start" for dial 1; keepLabel is needed because the items keep the
    // pointer, which a temporary string would leave dangling.
    auto label = [dial](const std::wstring& field) {
        return keepLabel(L"Dial #" + std::to_wstring(dial + 1) + L" " + field);
    };
    const int* defaults = kDialDefaults[dial];
    std::atomic<std::int32_t>* fields[13] = {&d.source, &d.scale, &d.unitsLabel, &d.start, &d.end,
                                             &d.labelIncrement, &d.tickIncrement, &d.greenStart, &d.greenEnd,
                                             &d.yellowStart, &d.yellowEnd, &d.redStart, &d.redEnd};
    items[0] = choice(first, label(kDialFieldNames[0]), sources, defaults[0], fields[0]);
    // Scale and units depend on the dial's source, and their defaults are values turned into
    // indices. E.g. the RPM dial's scale value 2 becomes index 2, label "100", and dial 0's units
    // value 2 gives "in Hg".
    items[1] = new DependentChoiceItem(first + 1, label(kDialFieldNames[1]), &d.source, scales,
                                       scales->indexOfValue(defaults[1]), fields[1]);
    items[2] = new DependentChoiceItem(first + 2, label(kDialFieldNames[2]), &d.source, units,
                                       units->indexOfValue(defaults[2]), fields[2]);
    // Fields 3..12 scale with the dial's source and scale, range 0..100000, keys first + 3 to
    // first + 12.
    for (int f = 3; f < 13; ++f)
        items[f] = new UnitScaledItem(first + static_cast<SettingKey>(f), label(kDialFieldNames[f]), &d.source,
                                      &d.scale, 0, 100000, defaults[f], fields[f]);
    for (int b = 0; b < 6; ++b) {
        const std::wstring bug = L"Bug #" + std::to_wstring(b + 1);
        // Bug b's position takes key first + 13 + 2b and its colour the key after, e.g. dial 0 bug
        // 3 uses 590 and 591; the colour item also reads the bug's position.
        items[13 + b] = new UnitScaledItem(first + 13 + static_cast<SettingKey>(2 * b), label(bug + L" Position"),
                                           &d.source, &d.scale, 0, 100000, 0, &d.bugPosition[b]);
        items[19 + b] = new ColourItem(first + 14 + static_cast<SettingKey>(2 * b), label(bug + L" Color"), &d.source,
                                       &d.bugPosition[b], 0, &d.bugColor[b]);
    }
    // Page order: the thirteen fields, then each bug's position and colour.
    for (int f = 0; f < 13; ++f)
        page->add(items[f]);
    // Positions and colours are added in pairs, so page order differs from slot order in items.
    for (int b = 0; b < 6; ++b) {
        page->add(items[13 + b]);
        page->add(items[19 + b]);
    }
}

FormattedIntegerItem* tenths(SettingKey key, const wchar_t* label, int max, int defaultValue, std::atomic<int>* bound)
{
    // Stored as an integer shown with "%.1f" and factor 0.1; each such item stays hidden unless
    // hideUnlessVPowerPort allows it.
    auto* item = new FormattedIntegerItem(key, label, L"%.1f", 0.1f, 0, max, defaultValue, bound);
    item->setHidePredicate(hideUnlessVPowerPort);
    return item;
}

}  // namespace

void buildEngineDisplayPages(SetupBuildContext& context)
{
    // The three source lists and the scale and units lists are built once and shared by all dials.
    ItemList* page = context.list(kEngineDisplayWord);
    OptionList* offOn = gOffOnChoices;
    OptionList* noYes = context.noYesChoices;
    // Each source list gets its own Base argument, table and count.
    OptionList* sources = engineSourceList<38>(context, 54, kDialSourceValues, kDialSourceLabels);
    OptionList* barGraphs = engineSourceList<11>(context, 44, kBarGraphValues, kBarGraphLabels);
    OptionList* splitBoxes = engineSourceList<16>(context, 40, kSplitBoxValues, kSplitBoxLabels);
    OptionList* scales = makeSharedList(context, {0, 1, 2, 3, 4}, {L"1", L"10", L"100", L"0.1", L"0.01"});
    OptionList* units = makeSharedList(context, {0, 1, 2, 3, 4, 5, 6},
                                       {L"No label", L"x100", L"in Hg", L"100 mm Hg", L"%", L"\u00b0F", L"\u00b0C"});

    // Each dial adds 25 items to the page.
    for (int dial = 0; dial < kEngineDialCount; ++dial)
        addDial(page, dial, sources, scales, units);

    page->add(choice(734, L"Performance/Fuel Box 2", makeSharedList(context, {0, 1, 2, 3}, {L"Off", L"Carb", L"TAS", L"MPG/KPL"}),
                     1, &gPerformanceFuelBox2));
    page->add(choice(735, L"Fuel Flow Data", offOn, 1, &gFuelFlowData));
    page->add(choice(58, L"Number of cylinders", makeSharedList(context, {2, 4, 6, 9}, {}), 4, &gNumberCylinders));
    page->add(new IntegerItem(59, L"EGT Vertical Graph Min", 0, 1000, 1000, &gEgtVerticalGraphMin));
    page->add(new IntegerItem(60, L"EGT Vertical Graph Max", 0, 2000, 1800, &gEgtVerticalGraphMax));
    page->add(new IntegerItem(623, L"EGT Vertical Graph Increment", 0, 2000, 200, &gEgtVerticalGraphIncrement));
    page->add(new IntegerItem(624, L"EGT Vertical Graph Ticks", 0, 2000, 100, &gEgtVerticalGraphTicks));
    page->add(choice(1247, L"Show TIT with EGT", noYes, 1, &gShowTitEgt));
    page->add(new IntegerItem(61, L"CHT Vertical Graph Min", 0, 200, 100, &gChtVerticalGraphMin));
    page->add(new IntegerItem(625, L"CHT Vertical Graph Max", 0, 2000, 500, &gChtVerticalGraphMax));
    page->add(new IntegerItem(626, L"CHT Vertical Graph Increment", 0, 2000, 100, &gChtVerticalGraphIncrement));
    page->add(new IntegerItem(627, L"CHT Vertical Graph Ticks", 0, 2000, 100, &gChtVerticalGraphTicks));
    page->add(new IntegerItem(366, L"OKU Volt Graph Min", 0, 35, 0, &gOkuVoltGraphMin));
    page->add(new IntegerItem(367, L"OKU Volt Graph Max", 0, 35, 35, &gOkuVoltGraphMax));
    // Bus n uses key 368 + 2n for its minimum and the next key for its maximum, so bus 2 gets 372
    // and 373.
    const wchar_t* const voltMin[3] = {L"EFIS Volt1 Graph Min", L"EFIS Volt2 Graph Min", L"EFIS Volt3 Graph Min"};
    const wchar_t* const voltMax[3] = {L"EFIS Volt1 Graph Max", L"EFIS Volt2 Graph Max", L"EFIS Volt3 Graph Max"};
    for (int bus = 0; bus < 3; ++bus) {
        page->add(new IntegerItem(368 + 2 * static_cast<SettingKey>(bus), voltMin[bus], 0, 35, 0, &gEfisVoltGraphMin[bus]));
        page->add(new IntegerItem(369 + 2 * static_cast<SettingKey>(bus), voltMax[bus], 0, 35, 35, &gEfisVoltGraphMax[bus]));
    }
    page->add(choice(1256, L"Use OKU Fuel Total", makeSharedList(context, {2, 0}, {L"Auto", L"No"}), 2, &gUseOkuFuelTotal));
    page->add(new FormattedIntegerItem(547, L"Fuel Flow MAX FUEL", L"%.1f", 0.1f, 0, 25000, 200, &gFuelFlowMaxFuel));
    page->add(new IntegerItem(56, L"Flow Rate Bar Graph Max", 2, 500, 36, &gFlowRateBarGraphMax));
    page->add(choice(736, L"Prompt for Fuel Added", noYes, 0, &gPromptFuelAdded));

    // The six aux inputs, aux by aux.
    const wchar_t* const functionLabels[6] = {L"Aux1 Function", L"Aux2 Function", L"Aux3 Function",
                                              L"Aux4 Function", L"Aux5 Function", L"Aux6 Function"};
    const wchar_t* const nameLabels[6] = {L"Aux1 Name", L"Aux2 Name", L"Aux3 Name",
                                          L"Aux4 Name", L"Aux5 Name", L"Aux6 Name"};
    const char* const defaultNames[6] = {"OKU Aux1", "OKU Aux2", "OKU Aux3", "OKU Aux4", "OKU Aux5", "OKU Aux6"};
    // Aux 1 to 3 default to functions 1, 2 and 3 and the rest to 0; only aux 1 defaults to
    // decimal.
    constexpr int defaultFunctions[6] = {1, 2, 3, 0, 0, 0};
    constexpr int defaultDecimal[6] = {1, 0, 0, 0, 0, 0};
    for (int aux = 0; aux < kAuxInputCount; ++aux) {
        // Each aux owns six keys from 64: aux 2 puts its function at 76, Integer/Decimal at 77 and
        // its graph levels at 78 and 79. Its name takes 661 from the separate block starting at
        // 659.
        const SettingKey base = 64 + 6 * static_cast<SettingKey>(aux);
        page->add(choice(base, functionLabels[aux], context.auxFunctionChoices, defaultFunctions[aux], &gAuxFunction[aux]));
        page->add(new AuxNameItem(659 + static_cast<SettingKey>(aux), nameLabels[aux], aux, defaultNames[aux]));
        // The default is a value turned into an index, since AuxDecimalItem passes it on as
        // ChoiceItem's default index.
        page->add(new AuxDecimalItem(base + 1, aux, context.integerDecimalChoices,
                                     context.integerDecimalChoices->indexOfValue(defaultDecimal[aux]),
                                     &gAuxIntegerDecimal[aux]));
        page->add(new AuxGraphMinItem(base + 2, aux, &gAuxGraphMinLevel[aux]));
        page->add(new AuxGraphMaxItem(base + 3, aux, &gAuxGraphMaxLevel[aux]));
    }
    // Analog channel n uses 433 + n for its graph minimum and 441 + n for its maximum, so the two
    // blocks abut.
    for (int channel = 0; channel < 8; ++channel) {
        page->add(new AnalogGraphMinItem(433 + static_cast<SettingKey>(channel), channel, &gAnalogGraphMinLevel[channel]));
        page->add(new AnalogGraphMaxItem(441 + static_cast<SettingKey>(channel), channel, &gAnalogGraphMaxLevel[channel]));
    }
    // Keys 100 and 101 keep their values in their items (readers use SettingsStore::findItem).
    page->add(new IntegerItem(100, L"Typical Cruise Fuel Flow", 0, 500, 0, nullptr));
    page->add(choice(101, L"Reserve Fuel Display at Airports", offOn, 0, nullptr));
    page->add(new IntegerItem(863, L"Oil Pressure Graph Min", 0, 300, 0, &gOilPressureGraphMin));
    page->add(new IntegerItem(864, L"Oil Pressure Graph Max", 0, 300, 0, &gOilPressureGraphMax));
    page->add(new IntegerItem(865, L"Oil Temperature Graph Min", -100, 400, 0, &gOilTemperatureGraphMin));
    page->add(new IntegerItem(866, L"Oil Temperature Graph Max", -100, 400, 0, &gOilTemperatureGraphMax));
    page->add(new IntegerItem(867, L"Carb Temperature Graph Min", -100, 400, 0, &gCarbTemperatureGraphMin));
    page->add(new IntegerItem(868, L"Carb Temperature Graph Max", -100, 400, 0, &gCarbTemperatureGraphMax));
    page->add(new IntegerItem(869, L"Coolant Temperature Graph Min", -100, 400, 0, &gCoolantTemperatureGraphMin));
    page->add(new IntegerItem(870, L"Coolant Temperature Graph Max", -100, 400, 0, &gCoolantTemperatureGraphMax));
    // Volt items run to 320 and amp items to 1000 in the stored integer, each minimum defaulting
    // to 0 and each maximum to its top.
    page->add(tenths(890, L"VP-200 Volt A Graph Min", 320, 0, &gVp200VoltGraphMin));
    page->add(tenths(891, L"VP-200 Volt A Graph Max", 320, 320, &gVp200VoltGraphMax));
    page->add(tenths(892, L"VP-200 Volt B Graph Min", 320, 0, &gVp200VoltBGraphMin));
    page->add(tenths(893, L"VP-200 Volt B Graph Max", 320, 320, &gVp200VoltBGraphMax));
    page->add(tenths(894, L"VP-200 Volt Aux Graph Min", 320, 0, &gVp200VoltAuxGraphMin));
    page->add(tenths(895, L"VP-200 Volt Aux Graph Max", 320, 320, &gVp200VoltAuxGraphMax));
    page->add(tenths(896, L"VP-200 Amp A Graph Min", 1000, 0, &gVp200AmpGraphMin));
    page->add(tenths(897, L"VP-200 Amp A Graph Max", 1000, 1000, &gVp200AmpGraphMax));
    page->add(tenths(898, L"VP-200 Amp B Graph Min", 1000, 0, &gVp200AmpBGraphMin));
    page->add(tenths(899, L"VP-200 Amp B Graph Max", 1000, 1000, &gVp200AmpBGraphMax));
    // Bar Graph A1..A6 take keys 642..647 and slots 0..5 of gBarGraphItems; B1..B11 follow at
    // 648..658 and slots 6..16.
    constexpr int barDefaults[6] = {1, 2, 8, 25, 9, 0};
    for (int i = 0; i < 6; ++i) {
        // keepLabel holds the built label for the whole run, since the item keeps only the
        // pointer.
        gBarGraphItems[i] = choice(642 + static_cast<SettingKey>(i), keepLabel(L"Bar Graph A" + std::to_wstring(i + 1)),
                                   barGraphs, barDefaults[i], &gBarGraphA[i]);
        page->add(gBarGraphItems[i]);
    }
    for (int i = 0; i < 11; ++i) {
        gBarGraphItems[6 + i] = choice(648 + static_cast<SettingKey>(i),
                                       keepLabel(L"Bar Graph B" + std::to_wstring(i + 1)), barGraphs, 0, &gBarGraphB[i]);
        page->add(gBarGraphItems[6 + i]);
    }
    // The first eight boxes use consecutive keys; boxes 9 to 11 continue at 730.
    constexpr SettingKey splitKeys[11] = {634, 635, 636, 637, 638, 639, 640, 641, 730, 731, 732};
    constexpr int splitDefaults[11] = {1, 5, 6, 0, 0, 7, 0, 0, 0, 0, 0};
    for (int i = 0; i < 11; ++i)
        page->add(choice(splitKeys[i], keepLabel(L"Split: Box " + std::to_wstring(i + 1)), splitBoxes,
                         splitDefaults[i], &gSplitBox[i]));
    // Key 0 and no bound variable; the item is kept in gResetOilHoursOnNextSaveItem as well as
    // added to the page.
    gResetOilHoursOnNextSaveItem = choice(0, L"Reset Oil Hours on next SAVE", noYes, 0, nullptr);
    page->add(gResetOilHoursOnNextSaveItem);
}

void buildEngineLimitsPage(SetupBuildContext& context)
{
    ItemList* page = context.list(kEngineLimitsWord);
    // Every integer limit made here defaults to 0.
    auto integer = [page](SettingKey key, const wchar_t* label, int min, int max, std::atomic<int>* bound) {
        page->add(new IntegerItem(key, label, min, max, 0, bound));
    };
    auto volts = [page](SettingKey key, const wchar_t* label, std::atomic<float>* bound) {
        // Voltage limits run 0.0 to 35.0 in steps of 0.1 and default to 0.0.
        page->add(new FloatItem(key, label, L"%.1f", 0.1f, 0.0f, 35.0f, 0.0f, bound));
    };

    integer(115, L"Max Flight Time", 0, 500, &gMaxFlightTime);
    integer(116, L"Interval", 0, 500, &gInterval);
    // Bus n's minimum uses key 353 + 2n and its maximum 354 + 2n; all minimums are added before
    // the maximums.
    volts(353, L"Min EFIS Voltage Bus 1", &gMinEfisVoltageBus[0]);
    volts(355, L"Min EFIS Voltage Bus 2", &gMinEfisVoltageBus[1]);
    volts(357, L"Min EFIS Voltage Bus 3", &gMinEfisVoltageBus[2]);
    volts(354, L"Max EFIS Voltage Bus 1", &gMaxEfisVoltageBus[0]);
    volts(356, L"Max EFIS Voltage Bus 2", &gMaxEfisVoltageBus[1]);
    volts(358, L"Max EFIS Voltage Bus 3", &gMaxEfisVoltageBus[2]);
    integer(117, L"Max Fuel Flow", 0, 500, &gMaxFuelFlow);
    integer(119, L"Min Oil Pressure", 0, 150, &gMinOilPressure);
    integer(118, L"Max Oil Pressure", 0, 150, &gMaxOilPressure);
    integer(120, L"Min Cruise Oil Pressure", 0, 99, &gMinCruiseOilPressure);
    integer(122, L"Min Oil Temperature", 0, 300, &gMinOilTemperature);
    integer(121, L"Max Oil Temperature", 0, 300, &gMaxOilTemperature);
    integer(124, L"Min RPM", 0, 9990, &gMinRpm);
    integer(123, L"Max RPM", 0, 9990, &gMaxRpm);
    integer(725, L"Min RPM2", 0, 9990, &gMinRpm2);
    integer(1040, L"Min RPM3", 0, 9990, &gMinRpm3);
    integer(724, L"Max RPM2", 0, 9990, &gMaxRpm2);
    integer(1039, L"Max RPM3", 0, 9990, &gMaxRpm3);
    integer(727, L"Min N1", 0, 9990, &gMinN1);
    integer(729, L"Min N2", 0, 9990, &gMinN2);
    integer(1042, L"Min N3", 0, 9990, &gMinN3);
    integer(726, L"Max N1", 0, 9990, &gMaxN1);
    integer(728, L"Max N2", 0, 9990, &gMaxN2);
    integer(1041, L"Max N3", 0, 9990, &gMaxN3);
    integer(125, L"Min Fuel", 0, 500, &gMinFuel);
    for (int aux = 0; aux < 6; ++aux) {
        // Each aux's maximum key sits just below its minimum: aux 0 uses 127 for the minimum and
        // 126 for the maximum, aux 5 uses 137 and 136.
        page->add(new AuxMinLimitItem(127 + 2 * static_cast<SettingKey>(aux), aux, &gAuxMinLimit[aux]));
        page->add(new AuxMaxLimitItem(126 + 2 * static_cast<SettingKey>(aux), aux, &gAuxMaxLimit[aux]));
    }
    for (int channel = 0; channel < 8; ++channel) {
        // Analog minimums take 449..456 and maximums 457..464.
        page->add(new AnalogMinLimitItem(449 + static_cast<SettingKey>(channel), channel, &gAnalogMinLimit[channel]));
        page->add(new AnalogMaxLimitItem(457 + static_cast<SettingKey>(channel), channel, &gAnalogMaxLimit[channel]));
    }
    integer(139, L"Min Coolant Temperature", 0, 300, &gMinCoolantTemperature);
    integer(138, L"Max Coolant Temperature", 0, 300, &gMaxCoolantTemperature);
    volts(141, L"Min OKU Voltage", &gMinOkuVoltage);
    volts(140, L"Max OKU Voltage", &gMaxOkuVoltage);
    integer(143, L"Min Carb Temperature", -35, 120, &gMinCarbTemperature);
    integer(142, L"Max Carb Temperature", -35, 120, &gMaxCarbTemperature);
    integer(145, L"Min EGT", 0, 1900, &gMinEgt);
    integer(144, L"Max EGT", 0, 1900, &gMaxEgt);
    integer(520, L"Min TIT", 0, 1900, &gMinTit);
    integer(521, L"Max TIT", 0, 1900, &gMaxTit);
    integer(146, L"Lim-RPM", 0, 9990, &gLimRpm);
    integer(147, L"Max EGT Span", 0, 1900, &gMaxEgtSpan);
    integer(148, L"Max EGT Increase", 0, 1900, &gMaxEgtIncrease);
    integer(149, L"Max EGT Decrease", 0, 1900, &gMaxEgtDecrease);
    integer(150, L"Max CHT Cooling Rate", 0, 1900, &gMaxChtCoolingRate);
    integer(152, L"Min CHT", 0, 700, &gMinCht);
    integer(151, L"Max CHT", 0, 700, &gMaxCht);

    // Every limit on the page, hidden ones included, is compared with the other displays.
    if (gComparedLimitItems != nullptr) {
        // The walk sees only items added so far, so it must stay before the two status items added
        // below, which are therefore left out of the compared set.
        auto walk = page->iterate(false);
        // startAt(0) gives the first item and next() returns null after the last, ending the loop.
        for (SetupItem* item = walk->startAt(0); item != nullptr; item = walk->next())
            gComparedLimitItems->add(item);
    }
    page->add(new EnginePerformanceItem(L"Engine Performance"));
    page->add(new FuelScaleStatusItem(L"Fuel Data Scale"));
}
