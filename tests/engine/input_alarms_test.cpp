// The auxiliary-channel and analog-input alarms: conditions by function, their texts, severity,
// the words of gAlarmFlags per channel and per function, and the unit conversion.
#include "tests/engine/alarm_test_support.h"

#include "engine/alarm_flags.h"
#include "engine/engine_page.h"
#include "engine/engine_values.h"
#include "engine/gauge_items.h"
#include "engine/input_alarms.h"
#include "sensors/engine_data.h"

#include "base/frame_flags.h"
#include "io/analog_input_board.h"
#include "settings/analog_input_settings.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test builds an EngineData copy and publishes it through setAux. RestoreGuard is used on
// each global before a test stores to it directly.
class InputAlarmsTest : public ::testing::Test {
protected:
    host::ManualClock clock{100000};
    RestoreGuard guard;
    EngineData data;

    // Starts every test with alarm flags cleared and both engine and analog data valid. All six
    // aux and eight analog channels get function 0 and limits 0, which is off, and the three unit
    // settings are set to 0.
    void SetUp() override
    {
        clearAlarmFlags();
        guard.set(gEngineDataValid, 1);
        guard.set(gAnalogDataValid, 1);
        for (int c = 0; c < 6; ++c) {
            guard.set(gAuxFunction[c], 0);
            guard.set(gAuxMinLimit[c], 0);
            guard.set(gAuxMaxLimit[c], 0);
            guard.set(gAuxIntegerDecimal[c], 0);
        }
        for (int c = 0; c < 8; ++c) {
            guard.set(gAnalogFunction[c], 0);
            guard.set(gAnalogAuxFunction[c], 0);
            guard.set(gAnalogMinLimit[c], 0);
            guard.set(gAnalogMaxLimit[c], 0);
            guard.set(gAnalogIntegerDecimal[c], 0);
            guard.set(gAnalogAuxValue[c], 0);
        }
        guard.set(gManifoldPressureUnits, 0);
        guard.set(gOkuTemperatureUnits, 0);
        guard.set(gTemperatureUnit, 0);
    }
    void TearDown() override
    {
        // Publishes empty engine data and restores the aux 3 name, which
        // AuxFunctionUsesTheChannelsName changes.
        gEngineData.publish(EngineData{});
        gAuxName[2].set("OKU Aux3");
        clearAlarmFlags();
    }
    // Changes only channel c in the fixture's copy, then publishes the whole struct, so earlier
    // channel values stay in place.
    void setAux(int c, std::int16_t raw)
    {
        data.aux[c] = raw;
        gEngineData.publish(data);
    }
};

// Turns a null text into "(null)", so a missing title fails the comparison instead of constructing
// a string from null.
std::wstring text(const wchar_t* t) { return t ? t : L"(null)"; }

// Function 2 on aux channel 2, with a raw value of 3 below the minimum of 5, raises the low alarm.
// Its condition sets the channel's low and either-alarm words and the fuel-pressure word.
// Acknowledge and reset write only the fuel-pressure acknowledge word.
TEST_F(InputAlarmsTest, FuelPressureOnAux2IsAWarningWithItsWords)
{
    AuxHighAlarm high(14, 24, 1);
    AuxLowAlarm low(20, 24, 1);
    guard.set(gAuxFunction[1], 2);
    guard.set(gAuxMinLimit[1], 5);
    guard.set(gAuxMaxLimit[1], 30);
    setAux(1, 3);
    EXPECT_FALSE(high.condition());
    EXPECT_TRUE(low.condition());
    EXPECT_EQ(text(low.title()), L"AUX2 (Fuel Pressure) TOO LOW");
    EXPECT_EQ(text(low.helpText()), L"The lower limit on AUX2 (Fuel Pressure) has been reached.");
    EXPECT_EQ(text(low.shortName()), L"FPrs");
    EXPECT_TRUE(low.isWarning());
    EXPECT_TRUE(high.isWarning());
    EXPECT_EQ(gAlarmFlags.auxLow[1].load(), 1u);
    EXPECT_EQ(gAlarmFlags.auxAlarm[1].load(), 1u);
    EXPECT_EQ(gAlarmFlags.fuelPressureAlarm.load(), 1u);
    low.acknowledge();
    EXPECT_EQ(gAlarmFlags.fuelPressureAck.load(), 1u);
    EXPECT_EQ(gAlarmFlags.auxAck[1].load(), 0u) << "the channel word only for the function Aux";
    low.reset();
    EXPECT_EQ(gAlarmFlags.fuelPressureAck.load(), 0u);
    // Another function: a caution with its own words.
    gAuxFunction[1].store(1);
    EXPECT_FALSE(low.isWarning());
    EXPECT_EQ(text(low.shortName()), L"MAP");
    EXPECT_EQ(text(high.title()), L"AUX2 (MAP) TOO HIGH");
}

TEST_F(InputAlarmsTest, LimitsAreSignedAndZeroIsOff)
{
    AuxHighAlarm high(15, 24, 2);
    AuxLowAlarm low(21, 24, 2);
    guard.set(gAuxFunction[2], 17);  // Torque
    guard.set(gAuxMinLimit[2], -10);
    setAux(2, -10);
    EXPECT_FALSE(low.condition()) << "strictly below";
    setAux(2, -11);
    EXPECT_TRUE(low.condition());
    EXPECT_EQ(gAlarmFlags.torqueAlarm.load(), 1u);
    EXPECT_FALSE(high.condition()) << "a high limit of 0 never alarms";
    EXPECT_EQ(gAlarmFlags.torqueAlarm.load(), 1u) << "the channel's either word";
    // With engine data invalid, the condition is false and it clears the channel and function
    // words it set before.
    gEngineDataValid.store(0);
    EXPECT_FALSE(low.condition());
    EXPECT_EQ(gAlarmFlags.auxLow[2].load(), 0u);
    EXPECT_EQ(gAlarmFlags.auxAlarm[2].load(), 0u);
    EXPECT_EQ(gAlarmFlags.torqueAlarm.load(), 0u);
}

// Manifold unit 1 converts MAP, and functions 11 and 12 convert between monitor and display
// temperature units. For example, monitor F to display C maps 212 to 100. -40 is the same in both
// scales. Function 2 is not converted.
TEST_F(InputAlarmsTest, ConvertEngineValueUnits)
{
    struct Case {
        int function, manifold, monitor, display;
        std::int32_t raw, expected;
    } cases[] = {
        {1, 1, 0, 0, 2992, 759},   // MAP in 100 mm Hg
        {1, 0, 0, 0, 2992, 2992},
        {11, 0, 1, 0, 100, 212},   // monitor C, display F
        {12, 0, 4, 0, -40, -40},
        {11, 0, 2, 1, 100, 100},   // both Celsius
        {12, 0, 0, 1, 212, 100},   // monitor F, display C
        {11, 0, 0, 1, 33, 0},      // (33 - 32) x 5 / 9 truncates
        {11, 0, 3, 1, 500, 500},
        {2, 1, 1, 0, 57, 57},
    };
    for (const Case& c : cases) {
        gManifoldPressureUnits.store(c.manifold);
        gOkuTemperatureUnits.store(c.monitor);
        gTemperatureUnit.store(c.display);
        EXPECT_EQ(convertEngineValueUnits(c.function, c.raw), c.expected) << c.function << " " << c.raw;
    }
    // A MAP alarm compares the converted value.
    gManifoldPressureUnits.store(1);
    gOkuTemperatureUnits.store(0);
    gTemperatureUnit.store(0);
    AuxHighAlarm map(13, 24, 0);
    guard.set(gAuxFunction[0], 1);
    guard.set(gAuxMaxLimit[0], 759);
    setAux(0, 2992);
    EXPECT_FALSE(map.condition());
    gAuxMaxLimit[0].store(758);
    EXPECT_TRUE(map.condition());
    EXPECT_EQ(gAlarmFlags.mapAlarm.load(), 1u);
}

// Function 11 never alarms on an aux channel. On analog input 0 it alarms only while
// gAnalogFunction is 6, not 5. It is cleared when the analog board's data goes invalid.
TEST_F(InputAlarmsTest, TitAlarmsOnAnalogInputsOnlyAndTheOkuCompatibleRule)
{
    AuxHighAlarm aux(13, 24, 0);
    AnalogHighAlarm analog(93, 24, 0);
    guard.set(gAuxFunction[0], 11);
    guard.set(gAuxMaxLimit[0], 1500);
    setAux(0, 1600);
    EXPECT_FALSE(aux.condition()) << "TIT on an AUX channel never alarms";
    EXPECT_EQ(gAlarmFlags.auxAlarm[0].load(), 0u);
    guard.set(gAnalogAuxFunction[0], 11);
    guard.set(gAnalogMaxLimit[0], 1500);
    gAnalogAuxValue[0].store(1600);
    guard.set(gAnalogFunction[0], 5);
    EXPECT_FALSE(analog.condition()) << "not \"Aux (OKU compatible)\"";
    EXPECT_FALSE(analog.isWarning());
    gAnalogFunction[0].store(6);
    EXPECT_TRUE(analog.condition());
    EXPECT_EQ(gAlarmFlags.analogHigh[0].load(), 1u);
    EXPECT_EQ(gAlarmFlags.analogAlarm[0].load(), 1u);
    EXPECT_EQ(text(analog.title()), L"Analog 1 (TIT 1) TOO HIGH");
    EXPECT_EQ(text(analog.shortName()), L"None");
    gAnalogDataValid.store(0);
    EXPECT_FALSE(analog.condition()) << "the board's data not current";
    EXPECT_EQ(gAlarmFlags.analogAlarm[0].load(), 0u);
    // Fuel pressure on an analog input is a warning only while the input is an aux channel.
    gAnalogAuxFunction[0].store(2);
    EXPECT_TRUE(analog.isWarning());
    gAnalogFunction[0].store(0);
    EXPECT_FALSE(analog.isWarning());
}

// Function 4 takes its short name and title from gAuxName, and acknowledge writes the channel's
// own auxAck word. An empty name gives the short name "Aux" and empty brackets in the title.
// Function numbers outside the table, 22 and -1, give "None".
TEST_F(InputAlarmsTest, AuxFunctionUsesTheChannelsName)
{
    AuxHighAlarm high(15, 24, 2);
    guard.set(gAuxFunction[2], 4);
    guard.set(gAuxMaxLimit[2], 10);
    gAuxName[2].set("OIL QTY");
    setAux(2, 11);
    EXPECT_TRUE(high.condition());
    EXPECT_EQ(text(high.shortName()), L"OIL QTY");
    EXPECT_EQ(text(high.title()), L"AUX3 (OIL QTY) TOO HIGH");
    high.acknowledge();
    EXPECT_EQ(gAlarmFlags.auxAck[2].load(), 1u);
    high.reset();
    EXPECT_EQ(gAlarmFlags.auxAck[2].load(), 0u);
    gAuxName[2].set("");
    EXPECT_EQ(text(high.shortName()), L"Aux");
    EXPECT_EQ(text(high.title()), L"AUX3 () TOO HIGH");
    wchar_t buffer[16];
    EXPECT_EQ(text(inputFunctionShortName(13, 0, gAuxName, buffer, 16)), L"Hyd Prs1");
    EXPECT_EQ(text(inputFunctionShortName(22, 0, gAuxName, buffer, 16)), L"None");
    EXPECT_EQ(text(inputFunctionShortName(-1, 0, gAuxName, buffer, 16)), L"None");
}

// gEnginePage is pointed at a local page for the test and restored at the end; only EXPECT checks
// run in between, so the restore always happens. Integer-decimal 1 compares tenths: 12.34 becomes
// 123, so a minimum of 124 alarms and 123 does not.
TEST_F(InputAlarmsTest, TankFunctionsCompareTheEnginePagesQuantity)
{
    EnginePage page;
    EnginePage* saved = gEnginePage;
    gEnginePage = &page;
    AnalogHighAlarm high(96, 24, 3);
    AnalogLowAlarm low(104, 24, 3);
    guard.set(gAnalogFunction[3], 6);
    guard.set(gAnalogAuxFunction[3], 6);  // Left Fuel
    guard.set(gAnalogIntegerDecimal[3], 1);
    guard.set(gAnalogMinLimit[3], 124);
    page.leftTank->setQuantity(12.34f);  // 123 tenths
    EXPECT_TRUE(low.condition());
    EXPECT_EQ(gAlarmFlags.leftFuelAlarm.load(), 1u);
    gAnalogMinLimit[3].store(123);
    EXPECT_FALSE(low.condition());
    EXPECT_EQ(gAlarmFlags.leftFuelAlarm.load(), 0u);
    // Two channels with one function: the last evaluated writes the function word.
    AuxLowAlarm aux(24, 24, 5);
    guard.set(gAuxFunction[5], 6);
    guard.set(gAuxMinLimit[5], 13);
    EXPECT_TRUE(aux.condition()) << "integer format: 12.34 is 12";
    EXPECT_EQ(gAlarmFlags.leftFuelAlarm.load(), 1u);
    EXPECT_FALSE(high.condition());
    EXPECT_EQ(gAlarmFlags.leftFuelAlarm.load(), 0u);
    gEnginePage = saved;
}

}  // namespace
