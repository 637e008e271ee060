// The engine-limit alarms: each rule of their conditions as a table against one record, their
// unity: alone (its helpers share names with other tests of the folder)
// exact texts, and the words of gAlarmFlags they keep, on the manual clock.
#include "tests/engine/alarm_test_support.h"

#include "engine/alarm_flags.h"
#include "engine/alarm_table.h"
#include "engine/cylinder_bar_graph.h"
#include "engine/engine_limit_alarms.h"
#include "engine/engine_page.h"
#include "engine/fuel_power.h"
#include "sensors/engine_data.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "io/analog_input_board.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test starts with cleared alarm words, valid engine and analog data, raw units (RPM, psi,
// Fahrenheit), a 3000 RPM percent reference, four cylinders, Lim-RPM 0 and no frame flight time,
// with an empty record published; tests change further globals through guard.set.
class EngineLimitAlarmsTest : public ::testing::Test {
protected:
    // The manual clock starts at tick 100000 and moves only through advance(), so the interval
    // timer and the twelve-second CHT samples count from here.
    host::ManualClock clock{100000};
    RestoreGuard guard;
    // Tests edit this record, then call publish() before asking any condition.
    EngineData data;

    void SetUp() override
    {
        // Words left set by an earlier test would otherwise show in this test's flag checks.
        clearAlarmFlags();
        guard.set(gEngineDataValid, 1);
        guard.set(gAnalogDataValid, 1);
        guard.set(gTachometerUnit, 0);
        guard.set(gPercentRpmReference, 3000);
        guard.set(gPressureUnits, 0);
        guard.set(gTemperatureUnit, 0);
        guard.set(gNumberCylinders, 4);
        guard.set(gLimRpm, 0);
        guard.set(gFlightTime, 0);
        // The record is emptied and published so that no earlier test's values are read.
        data = EngineData{};
        publish();
    }
    void TearDown() override
    {
        // An empty record and cleared words are left behind for whatever test runs next.
        gEngineData.publish(EngineData{});
        clearAlarmFlags();
    }
    void publish() { gEngineData.publish(data); }
};

// Turns a null text into "(null)", so a missing text fails as a string mismatch instead of being
// compared as a pointer.
std::wstring text(const wchar_t* t) { return t ? t : L"(null)"; }

// The last constructor argument is a zero-based index shown one-based in the texts: index 2 gives
// RPM3, EgtHighAlarm index 8 gives EGT 9, TitLowAlarm index 1 gives TIT 2, and bus index 2 gives
// bus 3.
TEST_F(EngineLimitAlarmsTest, TextsAndSeverities)
{
    // In this table only the two plain oil-pressure alarms are warnings; the cruise oil-pressure
    // alarm is not.
    struct Case {
        std::unique_ptr<Alarm> alarm;
        const wchar_t* shortName;
        const wchar_t* title;
        const wchar_t* help;
        bool warning;
    };
    Case cases[] = {
        {std::make_unique<FlightTimeAlarm>(2, 3), L"FTIME", L"FLIGHT TIME LIMIT", L"The flight time limit has been reached.", false},
        {std::make_unique<IntervalTimerAlarm>(3, 4), L"Timer", L"INTERVAL ALARM", L"The timer interval has been reached.", false},
        {std::make_unique<OilPressureHighAlarm>(5, 6), L"OilP", L"OIL PRESSURE TOO HIGH",
         L"The upper limit on oil pressure has been reached.", true},
        {std::make_unique<OilPressureLowAlarm>(6, 7), L"OilP", L"OIL PRESSURE TOO LOW",
         L"The lower limit on oil pressure has been reached.", true},
        {std::make_unique<CruiseOilPressureLowAlarm>(7, 8), L"OilP", L"CRUISE: OIL PRESSURE TOO LOW",
         L"The lower limit on oil pressure during cruise has been reached.", false},
        {std::make_unique<SpeedLimitAlarm>(129, 15, 2, true), L"RPM3", L"RPM3 TOO HIGH",
         L"The upper limit on engine RPM3 has been reached.", false},
        {std::make_unique<SpeedLimitAlarm>(118, 18, 3, false), L"N1", L"N1 TOO LOW",
         L"The lower limit on N1 has been reached.", false},
        {std::make_unique<LowFuelAlarm>(12, 23), L"Fuel", L"LOW FUEL", L"The fuel totalizer has reached the lower limit.", false},
        {std::make_unique<MonitorVoltageLowAlarm>(28, 28), L"OKU Volt", L"OKU VOLTAGE TOO LOW",
         L"The lower limit on OKU voltage has been reached.", false},
        {std::make_unique<BusVoltageHighAlarm>(33, 33, 2), L"Volts3", L"EFIS VOLTAGE BUS 3 TOO HIGH",
         L"The upper limit on EFIS power bus 3 voltage has been reached.", false},
        {std::make_unique<CarbTempAlarm>(35, 35), L"Carb", L"CARB TEMP WARNING",
         L"The limits on carb temperature have been reached.", false},
        {std::make_unique<TitLowAlarm>(112, 36, 1), L"TIT2", L"TIT 2 TOO LOW", L"The lower limit on TIT 2 has been reached.", false},
        {std::make_unique<EgtHighAlarm>(44, 37, 8), L"EGT9", L"EGT 9 TOO HIGH", L"The upper limit on EGT 9 has been reached.", false},
        {std::make_unique<EgtSpanAlarm>(72, 38), L"EGT Span", L"EGT SPAN TOO LARGE",
         L"The limit on the maximum difference between highest and lowest EGT has been reached.", false},
        {std::make_unique<EgtLeanLowAlarm>(63, 39, 0), L"EGT1", L"EGT 1 LOW FROM LEAN",
         L"EGT 1 has dropped too far from the lean point.", false},
        {std::make_unique<ChtCoolingAlarm>(90, 41, 5), L"CHT6", L"CHT 6 COOLING TOO FAST",
         L"CHT 6 has reached the limit for cooling rate.", false},
    };
    for (Case& c : cases) {
        // Each failing row is named by its expected title.
        SCOPED_TRACE(text(c.title));
        EXPECT_EQ(text(c.alarm->shortName()), c.shortName);
        EXPECT_EQ(text(c.alarm->title()), c.title);
        EXPECT_EQ(text(c.alarm->helpText()), c.help);
        EXPECT_EQ(c.alarm->isWarning(), c.warning);
    }
}

// Every entry of the creation table must build an alarm with its own id and non-null texts.
TEST_F(EngineLimitAlarmsTest, EveryTableEntryIsCreatedWithItsIdAndTexts)
{
    int created = 0;
    for (const AlarmTableEntry& entry : alarmCreationTable()) {
        std::unique_ptr<Alarm> alarm(createTableAlarm(entry, entry.group));
        ASSERT_NE(alarm, nullptr);
        EXPECT_EQ(alarm->id(), entry.id);
        EXPECT_NE(alarm->shortName(), nullptr);
        EXPECT_NE(alarm->title(), nullptr);
        EXPECT_NE(alarm->helpText(), nullptr);
        ++created;
    }
    // Adding or removing a table entry changes this count.
    EXPECT_EQ(created, 144);
}

// One rule each: the settings, the record and the result.
TEST_F(EngineLimitAlarmsTest, SpeedAlarms)
{
    // SpeedLimitAlarm takes an id, a group, a speed index (0 is RPM, 4 is N2) and whether it is
    // the high limit.
    SpeedLimitAlarm high(10, 11, 0, true), low(11, 12, 0, false), n2High(119, 19, 4, true);
    guard.set(gMaxRpm, 2700);
    guard.set(gMinRpm, 600);
    guard.set(gMaxN2, 100);
    // 2710 is above the 2700 "Max RPM".
    data.rpm = 2710;
    publish();
    EXPECT_TRUE(high.condition());
    EXPECT_EQ(gAlarmFlags.rpmHigh.load(), 1u);
    // The either word is set with the high word.
    EXPECT_EQ(gAlarmFlags.rpmAlarm.load(), 1u);
    EXPECT_FALSE(low.condition());
    // A low condition that does not hold leaves the either word the high alarm set.
    EXPECT_EQ(gAlarmFlags.rpmAlarm.load(), 1u) << "the high word still holds";
    data.rpm = 0;  // engine stopped: the low alarm stays quiet
    publish();
    EXPECT_FALSE(low.condition());
    EXPECT_FALSE(high.condition());
    // With both conditions false the either word clears.
    EXPECT_EQ(gAlarmFlags.rpmAlarm.load(), 0u);
    // 590 is below the 600 "Min RPM" and is not zero, so the low alarm holds.
    data.rpm = 590;
    publish();
    EXPECT_TRUE(low.condition());
    EXPECT_EQ(gAlarmFlags.rpmLow.load(), 1u);
    // Percent RPM: 2430 of 2700 is 90 against "Max RPM" 89.
    guard.set(gTachometerUnit, 1);
    guard.set(gPercentRpmReference, 2700);
    guard.set(gMaxRpm, 89);
    guard.set(gMinRpm, 0);
    data.rpm = 2430;
    publish();
    // engineSpeedValue turns raw RPM into percent of the reference: 2430 x 100 / 2700 = 90.
    EXPECT_EQ(engineSpeedValue(2430), 90);
    // With percent units the limit is compared with 90, not with 2430.
    EXPECT_TRUE(high.condition());
    guard.set(gMaxRpm, 90);
    EXPECT_FALSE(high.condition()) << "strictly above";
    EXPECT_FALSE(low.condition()) << "a limit of 0 is off";
    data.turbineN2 = 3100;  // 114 %
    publish();
    EXPECT_TRUE(n2High.condition());
    EXPECT_EQ(gAlarmFlags.n2High.load(), 1u);
    // Acknowledging the low alarm leaves the high acknowledged word alone.
    high.acknowledge();
    // Each alarm writes and clears only its own acknowledged word.
    EXPECT_EQ(gAlarmFlags.rpmHighAck.load(), 1u);
    low.acknowledge();
    low.reset();
    // Resetting the low alarm leaves the high alarm's acknowledgment in place.
    EXPECT_EQ(gAlarmFlags.rpmHighAck.load(), 1u);
    high.reset();
    EXPECT_EQ(gAlarmFlags.rpmHighAck.load(), 0u);
}

TEST_F(EngineLimitAlarmsTest, OilAlarms)
{
    OilPressureHighAlarm pHigh(5, 6);
    OilPressureLowAlarm pLow(6, 7);
    CruiseOilPressureLowAlarm cruise(7, 8);
    OilTempHighAlarm tHigh(8, 9);
    OilTempLowAlarm tLow(9, 10);
    guard.set(gMaxOilPressure, 90);
    guard.set(gMinOilPressure, 25);
    guard.set(gMinCruiseOilPressure, 40);
    guard.set(gLimRpm, 1500);
    data.oilPressure = 20;
    data.rpm = 0;
    publish();
    // 20 psi is below 25 with the engine stopped, and the plain low alarm still holds.
    EXPECT_TRUE(pLow.condition()) << "no engine-running test";
    // The cruise alarm needs RPM above the 1500 Lim-RPM.
    EXPECT_FALSE(cruise.condition()) << "not above Lim-RPM";
    data.oilPressure = 35;
    data.rpm = 2000;
    publish();
    EXPECT_FALSE(pLow.condition());
    // 35 psi at 2000 RPM is above the plain 25 minimum but below the 40 cruise minimum.
    EXPECT_TRUE(cruise.condition());
    data.oilPressure = 91;
    publish();
    // 91 is above the 90 psi maximum.
    EXPECT_TRUE(pHigh.condition());
    // 70 psi in atm: 70 x 1000000 / 14225778 = 4.92, truncated to 4.
    guard.set(gPressureUnits, 1);
    EXPECT_EQ(oilPressureValue(70), 4);
    // In atm the reading is 4, which is not above a maximum of 4.
    guard.set(gMaxOilPressure, 4);
    data.oilPressure = 70;
    publish();
    EXPECT_FALSE(pHigh.condition());
    guard.set(gMaxOilPressure, 3);
    // The comparison is strictly above: a maximum of 3 makes 4 alarm.
    EXPECT_TRUE(pHigh.condition());
    // Temperatures in the display's unit; the Min limits must be at least 1.
    guard.set(gMaxOilTemperature, 245);
    // A minimum of 0 keeps the low oil-temperature alarm off.
    guard.set(gMinOilTemperature, 0);
    data.oilTemp = 250;
    publish();
    EXPECT_TRUE(tHigh.condition());
    EXPECT_FALSE(tLow.condition());
    guard.set(gTemperatureUnit, 1);  // 250 F is 121 C
    guard.set(gMaxOilTemperature, 121);
    // 121 is not above a 121 maximum; a 120 maximum makes it hold.
    EXPECT_FALSE(tHigh.condition());
    guard.set(gMaxOilTemperature, 120);
    EXPECT_TRUE(tHigh.condition());
    guard.set(gMinOilTemperature, 122);
    // 121 below a 122 minimum holds.
    EXPECT_TRUE(tLow.condition());
}

TEST_F(EngineLimitAlarmsTest, FuelCoolantAndVoltages)
{
    FuelFlowHighAlarm flow(4, 5);
    LowFuelAlarm lowFuel(12, 23);
    CoolantHighAlarm cHigh(25, 25);
    CoolantLowAlarm cLow(26, 26);
    MonitorVoltageHighAlarm vHigh(27, 27);
    MonitorVoltageLowAlarm vLow(28, 28);
    guard.set(gMaxFuelFlow, 15);
    guard.set(gMinFuel, 10);
    guard.set(gMaxCoolantTemperature, 230);
    guard.set(gMinCoolantTemperature, 100);
    guard.set(gMaxOkuVoltage, 14.8f);
    guard.set(gMinOkuVoltage, 12.0f);
    // 15.5 is above the 15 "Max Fuel Flow"; coolant 90 is below 100 and 11.9 V below 12.0.
    data.fuelFlow = 15.5f;
    data.coolantTemp = 90;
    data.volts = 11.9f;
    publish();
    EXPECT_TRUE(flow.condition());
    EXPECT_EQ(gAlarmFlags.fuelFlowHigh.load(), 1u);
    // The fuel remaining is a shared value, so it is saved here and put back before the test goes
    // on.
    const float remaining = getFuelRemaining();
    setFuelRemaining(9.5f);
    EXPECT_TRUE(lowFuel.condition());
    EXPECT_EQ(gAlarmFlags.lowFuel.load(), 1u);
    // 10.0 equals the minimum and is not below it.
    setFuelRemaining(10.0f);
    EXPECT_FALSE(lowFuel.condition());
    setFuelRemaining(remaining);
    EXPECT_TRUE(cLow.condition());
    EXPECT_FALSE(cHigh.condition());
    EXPECT_EQ(gAlarmFlags.coolantAlarm.load(), 1u) << "the low word keeps the either word";
    EXPECT_TRUE(vLow.condition());
    EXPECT_FALSE(vHigh.condition());
    EXPECT_EQ(gAlarmFlags.monitorVoltageAlarm.load(), 1u);
    // One acknowledged word written by both alarms of the channel.
    cLow.acknowledge();
    EXPECT_EQ(gAlarmFlags.coolantAck.load(), 1u);
    // Resetting the high alarm clears the word the low alarm acknowledged: the two alarms share
    // one word.
    cHigh.reset();
    EXPECT_EQ(gAlarmFlags.coolantAck.load(), 0u);
    guard.set(gMinOkuVoltage, 0.0f);
    // The monitor's either word clears with it.
    EXPECT_FALSE(vLow.condition()) << "a limit of 0.0 is off";
    EXPECT_EQ(gAlarmFlags.monitorVoltageAlarm.load(), 0u);
}

TEST_F(EngineLimitAlarmsTest, BusVoltagesFollowTheAnalogBoardNotTheEngineData)
{
    BusVoltageHighAlarm high(31, 31, 1);
    BusVoltageLowAlarm low(32, 32, 1);
    guard.set(gMaxEfisVoltageBus[1], 14.5f);
    guard.set(gMinEfisVoltageBus[1], 12.5f);
    // gBusVoltage counts ten-thousandths of a volt: 146000 is 14.6 V, above 14.5, and 124000 later
    // is 12.4 V, below 12.5.
    guard.set(gBusVoltage[1], 146000u);  // 14.6 V
    // Engine data is marked invalid, yet the bus alarms still hold.
    guard.set(gEngineDataValid, 0);
    EXPECT_TRUE(high.condition());
    EXPECT_EQ(gAlarmFlags.busHigh[1].load(), 1u);
    EXPECT_EQ(gAlarmFlags.busAlarm[1].load(), 1u);
    gBusVoltage[1].store(124000u);
    EXPECT_FALSE(high.condition());
    EXPECT_TRUE(low.condition());
    // Losing the analog board's data quiets the bus alarm and clears its either word.
    gAnalogDataValid.store(0);
    EXPECT_FALSE(low.condition());
    EXPECT_EQ(gAlarmFlags.busAlarm[1].load(), 0u);
}

TEST_F(EngineLimitAlarmsTest, CarburettorBandHoldsAtItsEdgesAndIsOffWithAZeroEdge)
{
    CarbTempAlarm carb(35, 35);
    guard.set(gMinCarbTemperature, -5);
    guard.set(gMaxCarbTemperature, 40);
    struct Case {
        int temperature;
        bool holds;
    } cases[] = {{-6, false}, {-5, true}, {20, true}, {40, true}, {41, false}};
    for (const Case& c : cases) {
        // The record keeps carburettor temperature in a signed byte, so negative values fit.
        data.carbTemp = static_cast<std::int8_t>(c.temperature);
        publish();
        EXPECT_EQ(carb.condition(), c.holds) << c.temperature;
        EXPECT_EQ(gAlarmFlags.carbTemp.load(), c.holds ? 1u : 0u);
    }
    data.carbTemp = 20;
    publish();
    // A zero minimum turns the alarm off even with 20 inside the band; so does a zero maximum
    // below.
    guard.set(gMinCarbTemperature, 0);
    EXPECT_FALSE(carb.condition());
    guard.set(gMinCarbTemperature, -5);
    guard.set(gMaxCarbTemperature, 0);
    EXPECT_FALSE(carb.condition());
}

TEST_F(EngineLimitAlarmsTest, FlightTimePrefersTheMonitorsTimer)
{
    FlightTimeAlarm alarm(2, 3);
    guard.set(gMaxFlightTime, 90);
    // 95 minutes of frame flight time reaches the 90-minute limit while the monitor's time is
    // zero.
    gFlightTime.store(95u * 60000u);
    EXPECT_TRUE(alarm.condition()) << "the frame's flight time while the monitor shows none";
    data.flightHours = 1;
    data.flightMinutes = 29;
    publish();
    // 1:29 is 89 minutes, short of 90; 1:30 reaches it, so the limit is met at, not only above.
    EXPECT_FALSE(alarm.condition()) << "the monitor's 1:29";
    data.flightMinutes = 30;
    publish();
    EXPECT_TRUE(alarm.condition());
    EXPECT_EQ(gAlarmFlags.flightTime.load(), 1u);
    gEngineDataValid.store(0);
    gFlightTime.store(89u * 60000u + 59999u);
    // 89 x 60000 + 59999 ms truncates to 89 minutes, below 90.
    EXPECT_FALSE(alarm.condition()) << "without engine data: the frame's 89 minutes";
    guard.set(gMaxFlightTime, 0);
    gFlightTime.store(500u * 60000u);
    // A limit of 0 is off even at 500 minutes.
    EXPECT_FALSE(alarm.condition());
}

TEST_F(EngineLimitAlarmsTest, IntervalTimerRestartsWhenAcknowledged)
{
    IntervalTimerAlarm timer(3, 4);
    guard.set(gInterval, 30);
    // One millisecond short of 30 minutes; the next millisecond makes it hold.
    clock.advance(30 * 60000 - 1);
    EXPECT_FALSE(timer.condition());
    clock.advance(1);
    EXPECT_TRUE(timer.condition());
    timer.acknowledge();
    // Acknowledgment silences the condition until reset() restarts the count.
    EXPECT_FALSE(timer.condition()) << "acknowledged";
    timer.reset();  // what the next poll does
    // reset() restarts the interval at the clock's current tick.
    EXPECT_EQ(timer.startTick(), clock.now());
    clock.advance(29 * 60000);
    EXPECT_FALSE(timer.condition());
    clock.advance(60000);
    // 29 minutes after the restart is quiet; 30 holds again.
    EXPECT_TRUE(timer.condition()) << "every interval again";
    guard.set(gInterval, 0);
    EXPECT_FALSE(timer.condition());
}

TEST_F(EngineLimitAlarmsTest, EgtAlarmsPerCylinderAndSpan)
{
    // Index 2 is cylinder 3 and index 4 is cylinder 5.
    EgtHighAlarm high3(38, 37, 2);
    EgtLowAlarm low3(47, 37, 2);
    EgtHighAlarm high5(40, 37, 4);
    EgtSpanAlarm span(72, 38);
    guard.set(gMaxEgt, 1600);
    guard.set(gMinEgt, 1000);
    guard.set(gLimRpm, 1800);
    guard.set(gMaxEgtSpan, 100);
    // Only the first four of nine EGTs count with four cylinders: cylinder 3 at 1650 is above
    // 1600, while cylinder 5's 1700 is ignored.
    const std::int16_t egts[9] = {1400, 1450, 1650, 1420, 1700, 0, 0, 0, 0};
    std::copy(std::begin(egts), std::end(egts), data.egt);
    data.rpm = 2400;
    publish();
    EXPECT_TRUE(high3.condition());
    EXPECT_EQ(gAlarmFlags.egtHigh[2].load(), 1u);
    EXPECT_EQ(gAlarmFlags.egtAlarm[2].load(), 1u);
    EXPECT_FALSE(high5.condition()) << "cylinder 5 of 4";
    EXPECT_EQ(gAlarmFlags.egtHigh[4].load(), 0u);
    EXPECT_TRUE(span.condition()) << "1650 - 1400 over the first four";
    guard.set(gMaxEgtSpan, 250);
    // A 250 span equals a limit of 250 and is not above it.
    EXPECT_FALSE(span.condition());
    guard.set(gNumberCylinders, 1);
    guard.set(gMaxEgtSpan, 1);
    // With one cylinder the span alarm stays off even at a limit of 1.
    EXPECT_FALSE(span.condition()) << "one cylinder never alarms";
    guard.set(gNumberCylinders, 4);
    data.egt[2] = 900;
    // 900 is below the 1000 minimum, but 1800 RPM only equals Lim-RPM; 1810 passes it.
    data.rpm = 1800;
    publish();
    EXPECT_FALSE(low3.condition()) << "not above Lim-RPM";
    data.rpm = 1810;
    publish();
    EXPECT_TRUE(low3.condition());
    // The three acknowledged words of a cylinder.
    low3.acknowledge();
    EXPECT_EQ(gAlarmFlags.egtLowAck[2].load(), 1u);
    EXPECT_EQ(gAlarmFlags.egtAck[2].load(), 1u);
    high3.acknowledge();
    // The either word for cylinder 3 stays acknowledged while either alarm still is.
    low3.reset();
    EXPECT_EQ(gAlarmFlags.egtAck[2].load(), 1u) << "the high one is still acknowledged";
    high3.reset();
    EXPECT_EQ(gAlarmFlags.egtAck[2].load(), 0u);
}

TEST_F(EngineLimitAlarmsTest, LeanAlarmsOnlyInNormAndAcrossACylinderChange)
{
    // The lean alarms read the bar graph mode of gEnginePage, so the test points it at a local
    // page and puts the old pointer back at the end.
    EnginePage page;
    EnginePage* saved = gEnginePage;
    gEnginePage = &page;
    EgtLeanHighAlarm high(54, 39, 0);
    EgtLeanLowAlarm low(71, 39, 8);
    // Cylinder 1 at 1460 is 60 above its 1400 reference and cylinder 9 at 1340 is 60 below, both
    // past the 50 limits.
    guard.set(gMaxEgtIncrease, 50);
    guard.set(gMaxEgtDecrease, 50);
    gEgtNormReference[0].store(1400);
    gEgtNormReference[8].store(1400);
    data.egt[0] = 1460;
    data.egt[8] = 1340;
    publish();
    // A new page's bar graph is not in NORM, so nothing holds yet.
    EXPECT_FALSE(high.condition()) << "lean finding off";
    page.egtBars->setMode(CylinderBarGraph::kModeNorm);
    EXPECT_TRUE(high.condition());
    EXPECT_FALSE(low.condition()) << "cylinder 9 of 4";
    // The cylinder count changes to nine after NORM stored its references: the fixed array of nine
    // references stays in bounds.
    guard.set(gNumberCylinders, 9);
    EXPECT_TRUE(low.condition());
    // In LEAN mode both alarms are quiet.
    page.egtBars->setMode(CylinderBarGraph::kModeLean);
    EXPECT_FALSE(high.condition());
    EXPECT_FALSE(low.condition());
    gEnginePage = saved;
    // Clears the references stored directly above.
    clearEgtNormReference();
}

TEST_F(EngineLimitAlarmsTest, ChtAlarmsUseThreeCylindersOnLargeEngines)
{
    guard.set(gMaxCht, 400);
    // Only six CHT values are set.
    for (int c = 0; c < 6; ++c) data.cht[c] = 420;
    publish();
    for (int cylinders : {6, 9}) {
        guard.set(gNumberCylinders, cylinders);
        for (int c = 0; c < 6; ++c) {
            ChtHighAlarm alarm(static_cast<std::uint32_t>(73 + c), 40, c);
            // With nine cylinders only the first three CHTs alarm; with six, all six do.
            EXPECT_EQ(alarm.condition(), cylinders == 6 || c < 3) << cylinders << " cylinders, CHT " << c + 1;
            EXPECT_EQ(gAlarmFlags.chtHigh[c].load(), (cylinders == 6 || c < 3) ? 1u : 0u);
        }
    }
    ChtLowAlarm low(79, 40, 0);
    guard.set(gMinCht, 450);
    // 420 is below the 450 minimum, and the either word for CHT 1 is set.
    EXPECT_TRUE(low.condition());
    EXPECT_EQ(gAlarmFlags.chtAlarm[0].load(), 1u);
}

TEST_F(EngineLimitAlarmsTest, ChtCoolingRateSampledEveryTwelveSeconds)
{
    ChtCoolingAlarm cooling(85, 41, 0);
    guard.set(gMaxChtCoolingRate, 300);
    data.cht[0] = 400;
    publish();
    // Before the first twelve-second sample the alarm returns its last result, false at first.
    clock.advance(11999);
    EXPECT_FALSE(cooling.condition()) << "before the first sample: the last result";
    clock.advance(1);
    // The first sample compares 400 with a starting value of 0, a rise rather than cooling.
    EXPECT_FALSE(cooling.condition()) << "the first sample compares against 0";
    data.cht[0] = 340;  // 60 degrees in 12 s: 300 per minute
    publish();
    clock.advance(6000);
    EXPECT_FALSE(cooling.condition()) << "6 s: not sampled";
    clock.advance(6000);
    // Twelve seconds after the first sample, 400 to 340 is 300 per minute, which equals the 300
    // limit and holds.
    EXPECT_TRUE(cooling.condition());
    data.cht[0] = 340;
    publish();
    clock.advance(5000);
    EXPECT_TRUE(cooling.condition()) << "the last result stands between samples";
    clock.advance(7000);
    // A second sample at 340 shows no cooling.
    EXPECT_FALSE(cooling.condition()) << "steady";
    guard.set(gMaxChtCoolingRate, 0);
    // A cooling-rate limit of 0 is off.
    EXPECT_FALSE(cooling.condition());
}

TEST_F(EngineLimitAlarmsTest, TitAlarmsReadTheEnginePagesChannels)
{
    EnginePage page;
    EnginePage* saved = gEnginePage;
    gEnginePage = &page;
    TitHighAlarm high1(109, 36, 0), high2(110, 36, 1);
    TitLowAlarm low1(111, 36, 0);
    guard.set(gMaxTit, 1600);
    guard.set(gMinTit, 1000);
    guard.set(gLimRpm, 1000);
    // With one TIT channel only the first channel's alarms hold.
    page.titCount.store(1);
    page.tit1Raw.store(1650);
    page.tit2Raw.store(1650);
    EXPECT_TRUE(high1.condition());
    EXPECT_EQ(gAlarmFlags.titHigh[0].load(), 1u);
    EXPECT_FALSE(high2.condition()) << "one TIT channel";
    // The monitor sends Celsius, the display shows Fahrenheit: 880 C is 1616 F.
    guard.set(gOkuTemperatureUnits, 1);
    page.tit1Raw.store(880);
    EXPECT_TRUE(high1.condition());
    page.tit1Raw.store(500);  // 932 F
    // 932 F is below the 1000 minimum, but the low alarm waits for RPM above the 1000 Lim-RPM.
    data.rpm = 900;
    publish();
    EXPECT_FALSE(low1.condition()) << "not above Lim-RPM";
    data.rpm = 1100;
    publish();
    EXPECT_TRUE(low1.condition());
    gEnginePage = saved;
}

TEST_F(EngineLimitAlarmsTest, DataLossZeroesEveryConditionAndEitherWord)
{
    // Every limit exceeded, every engine alarm holding...
    guard.set(gMaxRpm, 1), guard.set(gMaxRpm2, 1), guard.set(gMaxRpm3, 1), guard.set(gMaxN1, 1);
    guard.set(gMaxN2, 1), guard.set(gMaxN3, 1), guard.set(gMaxFuelFlow, 1), guard.set(gMinFuel, 1000);
    guard.set(gMaxCoolantTemperature, 1), guard.set(gMaxOkuVoltage, 1.0f), guard.set(gMinCarbTemperature, -30);
    guard.set(gMaxCarbTemperature, 100), guard.set(gMaxEgt, 1), guard.set(gMaxCht, 1);
    // Nine cylinders put every EGT index in play; five monitor minutes pass the one-minute limit.
    guard.set(gMaxFlightTime, 1), guard.set(gNumberCylinders, 9);
    data.rpm = data.rpm2 = data.rpm3 = data.turbineN1 = data.turbineN2 = data.turbineN3 = 2000;
    data.fuelFlow = 10, data.coolantTemp = 200, data.volts = 14, data.carbTemp = 10, data.flightMinutes = 5;
    for (auto& e : data.egt) e = 1500;
    for (auto& c : data.cht) c = 350;
    publish();
    // Bus-voltage alarms are left out because they follow the analog board, not the engine data.
    std::vector<std::unique_ptr<Alarm>> alarms;
    for (const AlarmTableEntry& entry : alarmCreationTable())
        if (entry.kind != AlarmKind::BusVoltageHigh && entry.kind != AlarmKind::BusVoltageLow)
            alarms.emplace_back(createTableAlarm(entry, entry.group));
    // Running every condition once sets the words that are checked next.
    for (auto& a : alarms) a->condition();
    const AlarmFlags& f = gAlarmFlags;
    // These make sure the alarms really held before the data goes.
    ASSERT_EQ(f.rpmAlarm.load(), 1u);
    ASSERT_EQ(f.egtHigh[8].load(), 1u);
    ASSERT_EQ(f.chtAlarm[2].load(), 1u);
    ASSERT_EQ(f.flightTime.load(), 1u);
    // ...then the data is lost.
    gEngineDataValid.store(0);
    // Without engine data the flight-time alarm uses the frame's time, so that is zeroed too.
    gFlightTime.store(0);
    // Each failure is named by the alarm's id.
    for (auto& a : alarms) EXPECT_FALSE(a->condition()) << a->id();
    const AlarmWord* words[] = {&f.rpmLow, &f.rpmHigh, &f.rpmAlarm, &f.rpm2High, &f.rpm2Alarm, &f.rpm3Alarm,
                                &f.n1Alarm, &f.n2Alarm, &f.n3Alarm, &f.fuelFlowHigh, &f.lowFuel, &f.flightTime,
                                &f.carbTemp, &f.coolantHigh, &f.coolantAlarm, &f.monitorVoltageHigh,
                                &f.monitorVoltageAlarm};
    for (const AlarmWord* w : words) EXPECT_EQ(w->load(), 0u);
    // Summing a high word with its either word fails the check if either one stays set.
    for (int c = 0; c < 9; ++c) EXPECT_EQ(f.egtHigh[c].load() + f.egtAlarm[c].load(), 0u) << c;
    for (int c = 0; c < 6; ++c) EXPECT_EQ(f.chtHigh[c].load() + f.chtAlarm[c].load(), 0u) << c;
}

}  // namespace
