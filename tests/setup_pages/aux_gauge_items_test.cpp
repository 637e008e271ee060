/*
 * Checks the engine-display lines for the aux gauge channels and for analog channels used as aux
 * inputs. Labels follow the channel's function, or the user's name for function 4. Some function
 * values hide all five lines of a channel, and with the decimal setting the stored integer is
 * drawn in tenths. Each test holds an AuxChannelsReset, which saves the aux functions and decimal
 * choices on entry and restores them on exit, zeroing the analog function arrays as well.
 */
#include "setup_pages/engine_display_items.h"

#include "settings/analog_input_settings.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/option_list.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace {

struct AuxChannelsReset {
    std::array<int, kAuxInputCount> functions{};
    std::array<int, kAuxInputCount> decimals{};
    AuxChannelsReset()
    {
        for (int i = 0; i < kAuxInputCount; ++i) {
            functions[i] = gAuxFunction[i];
            decimals[i] = gAuxIntegerDecimal[i];
        }
    }
    ~AuxChannelsReset()
    {
        for (int i = 0; i < kAuxInputCount; ++i) {
            gAuxFunction[i] = functions[i];
            gAuxIntegerDecimal[i] = decimals[i];
        }
        // The analog arrays are not saved on entry, so they are zeroed rather than restored.
        for (auto& f : gAnalogFunction) f = 0;
        for (auto& f : gAnalogAuxFunction) f = 0;
    }
};

}  // namespace

TEST(AuxGaugeItems, LabelsFollowTheFunctionOrTheUsersName)
{
    AuxChannelsReset reset;
    AuxGraphMinItem graph(78, 2, &gAuxGraphMinLevel[2]);
    AuxMinLimitItem min(131, 2, &gAuxMinLimit[2]);
    gAuxFunction[2] = 2;  // Fuel Pressure
    EXPECT_STREQ(graph.label(), L"Fuel Pressure Graph Min Level");
    // The channel index counts from zero while the label counts from one, so index 2 reads Aux3.
    EXPECT_STREQ(min.label(), L"Min Aux3 (Fuel Pressure)");

    AuxMaxLimitItem max(128, 1, &gAuxMaxLimit[1]);
    gAuxFunction[1] = 4;  // Aux: the user's name
    gAuxName[1].set("OIL T");
    EXPECT_STREQ(max.label(), L"Max Aux2 (OIL T)");
    // The name is put back by hand, since AuxChannelsReset does not save it.
    gAuxName[1].set("OKU Aux2");
}

TEST(AuxGaugeItems, ValuelessFunctionsHideAllFiveLinesOfTheChannel)
{
    AuxChannelsReset reset;
    auto* list = new OptionList(2, std::array<int, 2>{0, 1}.data(), std::array<const wchar_t*, 2>{L"Integer", L"Decimal"}.data());
    AuxDecimalItem decimal(71, 1, list, 0, &gAuxIntegerDecimal[1]);
    AuxGraphMinItem graphMin(72, 1, &gAuxGraphMinLevel[1]);
    AuxGraphMaxItem graphMax(73, 1, &gAuxGraphMaxLevel[1]);
    AuxMinLimitItem min(129, 1, &gAuxMinLimit[1]);
    AuxMaxLimitItem max(128, 1, &gAuxMaxLimit[1]);
    SetupItem* lines[] = {&decimal, &graphMin, &graphMax, &min, &max};
    // Each of these function values hides the decimal line, both graph levels and both limits;
    // function 17 shows them all.
    for (int function : {0, 11, 12, 18, 19, 20, 21}) {
        gAuxFunction[1] = function;
        for (SetupItem* line : lines) EXPECT_TRUE(line->isHidden()) << function;
    }
    gAuxFunction[1] = 17;  // Torque
    for (SetupItem* line : lines) EXPECT_FALSE(line->isHidden());
}

TEST(AuxGaugeItems, AnalogChannelsShowOnlyAsAuxInputsWithAFunction)
{
    AuxChannelsReset reset;
    AnalogGraphMinItem graph(437, 4, &gAnalogGraphMinLevel[4]);
    AnalogMinLimitItem min(453, 4, &gAnalogMinLimit[4]);
    gAnalogFunction[4] = 7;  // Flaps
    // Function 7 hides the analog lines, and so does 6 with aux function 0. Aux function 17 shows
    // them, labelled from index 4 as Analog 5.
    EXPECT_TRUE(graph.isHidden());
    gAnalogFunction[4] = 6;
    gAnalogAuxFunction[4] = 0;
    EXPECT_TRUE(min.isHidden());
    gAnalogAuxFunction[4] = 17;
    EXPECT_FALSE(graph.isHidden());
    EXPECT_FALSE(min.isHidden());
    EXPECT_STREQ(min.label(), L"Min Analog 5 (Torque)");
}

TEST(AuxGaugeItems, TheDecimalSettingShowsTenths)
{
    AuxChannelsReset reset;
    AuxGraphMaxItem graph(91, 4, &gAuxGraphMaxLevel[4]);
    AuxMaxLimitItem max(134, 4, &gAuxMaxLimit[4]);
    graph.setValue(125);
    max.setValue(125);
    gAuxIntegerDecimal[4] = 0;
    EXPECT_EQ(graph.displayText(), L"125");
    gAuxIntegerDecimal[4] = 1;
    EXPECT_EQ(graph.displayText(), L"12.5");
    EXPECT_EQ(max.displayText(), L"12.5");
    // The stored value stays the integer 125; only displayText inserts the decimal point, and only
    // while gAuxIntegerDecimal is 1.
    EXPECT_EQ(max.valueText(), "125");
    // These are reset by hand, since the levels and limits lie outside AuxChannelsReset.
    graph.setValue(0);
    max.setValue(0);
}
