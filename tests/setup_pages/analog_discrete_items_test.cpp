// test-label: threads
#include "support/coprocessor_link_support.h"

#include "host/time.h"
#include "io/analog_input_board.h"
#include "io/pic_controller.h"
#include "settings/analog_input_settings.h"
#include "settings/backlight_level.h"
#include "settings/choice_item.h"
#include "settings/maintenance_settings.h"
#include "settings/option_list.h"
#include "setup_pages/analog_input_items.h"
#include "setup_pages/discrete_output_items.h"
#include "setup_pages/general_setup_items.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Zeroes every analog function, every aux function and the detail switch on both construction and
// destruction, so each test starts from, and leaves behind, channels with no function and no
// detail.
struct AnalogInputsReset {
    AnalogInputsReset()
    {
        for (auto& f : gAnalogFunction) f = 0;
        for (auto& f : gAnalogAuxFunction) f = 0;
        gAnalogDetail = 0;
    }
    ~AnalogInputsReset()
    {
        for (auto& f : gAnalogFunction) f = 0;
        for (auto& f : gAnalogAuxFunction) f = 0;
        gAnalogDetail = 0;
    }
};

}  // namespace

TEST(AnalogInputItems, AuxInputLabelAndWhichLinesShow)
{
    AnalogInputsReset reset;
    AnalogFilterItem filter(248, L"Analog 3", 1, 10);
    DiscreteActiveVoltageItem active(339, L"Discrete 3 Active Voltage", 0, 2, nullptr);
    AnalogAuxIntegerItem scale(395, L"Analog 3 Scale Factor", 0, 65535, 10, &gAnalogScaleFactor[2], 2);
    AnalogAuxChoiceItem decimal(419, L"Analog 3 Integer/Decimal", nullptr, 0, &gAnalogIntegerDecimal[2], 2);

    // As an aux input with aux function 2, the label names that function, the scale and decimal
    // lines show, and the discrete active-voltage line hides. A plain function reverses all three.
    gAnalogFunction[2] = kAnalogFunctionAux;
    gAnalogAuxFunction[2] = 2;
    EXPECT_STREQ(filter.label(), L"Analog 3 (Aux: Fuel Pressure)");
    EXPECT_TRUE(active.isHidden());
    EXPECT_FALSE(scale.isHidden());
    EXPECT_FALSE(decimal.isHidden());

    gAnalogFunction[2] = 1;  // "ILS Tuned"
    EXPECT_STREQ(filter.label(), L"Analog 3 (ILS Tuned)");
    EXPECT_FALSE(active.isHidden());
    EXPECT_TRUE(scale.isHidden());
    EXPECT_TRUE(decimal.isHidden());
}

TEST(AnalogInputItems, FilterFactorDoublesAndHalvesWithinOneTo128)
{
    AnalogFilterItem filter(240, L"Power Bus 1", 1, 2);
    gAnalogFilterReset = 0;
    // The factor moves by halving and doubling within 1 to 128. A step down leaves 1 here and sets
    // gAnalogFilterReset, and of nine doublings from 1 only seven take effect, stopping at 128.
    filter.decrement();
    EXPECT_EQ(gAnalogFilterFactor[2].load(), 1);
    EXPECT_EQ(gAnalogFilterReset.load(), 1);
    for (int i = 0; i < 9; ++i)
        filter.increment();
    EXPECT_EQ(gAnalogFilterFactor[2].load(), 128);
    filter.parseValue("12");  // not a power of two: keeps its odd part
    // From 12, the three halvings give 6, then 3, then 1.
    filter.decrement();
    filter.decrement();
    filter.decrement();
    EXPECT_EQ(filter.value(), 1);
    filter.parseValue("3");
    // 3 doubles to 6; the two halvings after it give 3 and then 1.
    filter.increment();
    EXPECT_EQ(filter.value(), 6);
    filter.decrement();
    filter.decrement();
    EXPECT_EQ(filter.value(), 1);
}

TEST(AnalogInputItems, FilterValueTextsByChannelAndDetail)
{
    AnalogInputsReset reset;
    AnalogFilterItem analog(246, L"Analog 1", 1, 8);
    AnalogFilterItem bus(240, L"Power Bus 1", 4, 2);
    AnalogFilterItem loc(241, L"Localizer Deviation", 1, 3);
    AnalogFilterItem flag(244, L"Glideslope Valid Flag", 1, 6);
    // Channel 0 readings: 51234 shows as "05.12V" followed by the discrete state 1, a bus value of
    // 138000 shows as "13.80V", and a localizer raw value of -1234 shows as "-123mV".
    gAnalogInputLevel[0] = 51234;
    gDiscreteInputState[0] = 1;
    gBusVoltage[0] = 138000;
    gLocDeviationRaw = -1234;
    gGsValid = 1;
    gAnalogRaw[8] = 612;
    gAnalogFiltered[8] = 600;
    EXPECT_EQ(analog.valueTextNow(), L"05.12V 1");
    EXPECT_EQ(bus.valueTextNow(), L"13.80V");
    EXPECT_EQ(loc.valueTextNow(), L"-123mV");
    EXPECT_EQ(flag.valueTextNow(), L"1");
    // With detail on, the analog line starts with the raw and filtered readings of index 8 as four
    // digits (612 and 600) and ends with DF1.
    gAnalogDetail = 1;
    EXPECT_EQ(analog.valueTextNow(), L"0612 0600 05.12V 1 DF1");
    // AnalogInputsReset does not cover these inputs, so the test zeroes them itself.
    gAnalogInputLevel[0] = 0;
    gDiscreteInputState[0] = 0;
    gBusVoltage[0] = 0;
    gLocDeviationRaw = 0;
    gGsValid = 0;
}

TEST(AnalogInputItems, ThresholdsShowOnlyWithDetailAndAnOldTwoLoadsAsHighWithFunctionOff)
{
    AnalogInputsReset reset;
    DiscreteThresholdItem high(227, L"Discrete 4 High", 275, &gDiscreteHigh[3]);
    // Threshold lines show only while gAnalogDetail is set.
    EXPECT_TRUE(high.isHidden());
    gAnalogDetail = 1;
    EXPECT_FALSE(high.isHidden());

    // The list deletes itself with its last user.
    auto* functions = new OptionList(kAnalogFunctionCount, kAnalogFunctionValues, kAnalogFunctionLabels);
    ChoiceItem function(379, L"Analog 4 Function", functions, 1, &gAnalogFunction[3]);
    DiscreteActiveVoltageItem active(340, L"Discrete 4 Active Voltage", 0, 3, &function);
    // A stored 2 loads as 1, and loading it also sets the linked function item to 0; a 0 then
    // loads as 0.
    active.parseValue("2");
    EXPECT_EQ(active.value(), 1);
    EXPECT_EQ(gDiscreteActiveVoltage[3].load(), 1);
    EXPECT_EQ(gAnalogFunction[3].load(), 0);
    active.parseValue("0");
    EXPECT_EQ(active.value(), 0);
}

TEST(DiscreteOutputItems, WarningOnReachesTheCoprocessorAtOnce)
{
    CoprocessorLink link;
    // The controller is created here and destroyed at the end, with the discrete words cleared, so
    // later tests see neither.
    createPicController();
    // The command channel's writer alone: the item only sends.
    gPicController.load()->attachWriter(&link.channel(6));
    DiscreteOutputItem warning(L"Discrete Output: Warning", discreteOutputWord(0));
    warning.increment();
    EXPECT_EQ(gPicDiscreteBlock.Warning.load(), 1u);
    // Waits up to 5000 ms for the latest discrete record to carry the bit checked here.
    EXPECT_TRUE(link.coprocessor->waitUntil(
        [](const sim::CoprocessorRecord& r) {
            return !r.discrete.empty() && (r.discrete.back()[0] & 0x40) != 0;
        },
        5000));
    warning.decrement();
    EXPECT_EQ(gPicDiscreteBlock.Warning.load(), 0u);
    destroyPicController();
    gPicDiscreteBlock.clear();
}

TEST(DiscreteOutputItems, FourteenWordsInPageOrder)
{
    // The words follow page order, from Warning at 0 to User3 at 13; index 14 gives nullptr.
    EXPECT_EQ(discreteOutputWord(0), &gPicDiscreteBlock.Warning);
    EXPECT_EQ(discreteOutputWord(3), &gPicDiscreteBlock.A4);
    EXPECT_EQ(discreteOutputWord(10), &gPicDiscreteBlock.D4);
    EXPECT_EQ(discreteOutputWord(13), &gPicDiscreteBlock.User3);
    EXPECT_EQ(discreteOutputWord(14), nullptr);
}

TEST(DiscreteOutputItems, OutputTestShowsDoneForFiveSeconds)
{
    host::ManualClock clock;
    DiscreteOutputTestItem test(L"Discrete Output Test");
    EXPECT_STREQ(test.valueTextNow(), L"(Change to activate)");
    // Any step starts the walk and shows Done. The text stays for 5000 ms on the manual clock; the
    // first drawing at 5000 still shows Done and clears it, so the next drawing reads the prompt
    // again.
    test.decrement();  // no controller: the walk has nothing to send
    EXPECT_STREQ(test.valueTextNow(), L"Done");
    host::clock::advance(4999);
    EXPECT_STREQ(test.valueTextNow(), L"Done");
    host::clock::advance(1);
    EXPECT_STREQ(test.valueTextNow(), L"Done");  // this drawing clears it
    EXPECT_STREQ(test.valueTextNow(), L"(Change to activate)");
}

TEST(DiscreteOutputItems, DimmerStopsAt0And255)
{
    DimmerItem dimmer(L"Dimmer");
    gBacklightLevel = 254;
    // The level clamps: two steps up from 254 stop at 255, and two down from 1 stop at 0. The
    // level is set back to 255 afterwards.
    dimmer.increment();
    dimmer.increment();
    EXPECT_EQ(gBacklightLevel.load(), 255);
    gBacklightLevel = 1;
    dimmer.decrement();
    dimmer.decrement();
    EXPECT_EQ(gBacklightLevel.load(), 0);
    gBacklightLevel = 255;
}
