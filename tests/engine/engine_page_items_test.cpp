/*
 * Checks how EnginePage turns settings into gauge items and how update feeds them. Binding tests
 * set channel functions, decimals, graph levels and limits, rebuild the page with make() and read
 * each item's format, scale, limits, validity flag and value. Layout tests check positions, bar
 * counts and titles that depend on the cylinder count and display mode. Update tests drive a
 * manual clock and publish records to check trend sampling, fuel integration, endurance smoothing
 * and averages. The fixture zeroes every channel function, bar code and dial source, so a test
 * binds only what it reads, and each change goes through Restore.
 */
#include "engine/engine_page.h"
// unity: alone (its helpers share names with other tests of the folder)

#include "app/paint_frame.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "engine/alarm_flags.h"
#include "engine/bar_views.h"
#include "engine/cylinder_bar_graph.h"
#include "engine/dial_gauge.h"
#include "engine/flap_trim_positions.h"
#include "engine/fuel_power.h"
#include "engine/gauge_items.h"
#include "engine/trend_graph.h"
#include "engine/trim_flap_indicators.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "host/time.h"
#include "io/analog_input_board.h"
#include "sensors/engine_data.h"
#include "settings/analog_input_settings.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/engine_state_values.h"
#include "settings/engine_statistics.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "sim/engine_monitor_sim.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sets globals for one test and puts the old values back afterwards.
class Restore {
public:
    ~Restore()
    {
        // Newest first, so a global set twice ends at its value from before the test.
        for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
    }
    template <class T, class V>
    void set(std::atomic<T>& a, V v)
    {
        const T old = a.load();
        undo_.push_back([&a, old] { a.store(old); });
        a.store(static_cast<T>(v));
    }

private:
    std::vector<std::function<void()>> undo_;
};

// Formats an item's current value into a 32-character buffer and returns it as a string.
std::wstring text(const GaugeItem* item)
{
    wchar_t buffer[32];
    item->formatValue(buffer, 32);
    return buffer;
}

class EnginePageItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        // Every channel function, bar code and dial source starts at 0, so nothing is bound unless
        // a test binds it.
        r.set(gEngineDisplayMode, 0);
        r.set(gNumberCylinders, 4);
        for (auto& f : gAuxFunction) r.set(f, 0);
        for (auto& f : gAnalogFunction) r.set(f, 0);
        for (auto& f : gAnalogAuxFunction) r.set(f, 0);
        for (auto& b : gBarGraphA) r.set(b, 0);
        for (auto& b : gBarGraphB) r.set(b, 0);
        for (auto& d : gEngineDials) r.set(d.source, 0);
        r.set(gEngineDataValid, 1);
        r.set(gPressureUnits, 0);
        r.set(gTemperatureUnit, 0);
        r.set(gShowTitEgt, 1);
        // An empty record; each test publishes its own.
        gEngineData.publish(EngineData{});
    }
    void TearDown() override
    {
        destroyEnginePage();
        gEngineData.publish(EngineData{});
        clearAlarmFlags();
        deleteGdiResources();
    }
    // Destroys any page built earlier and builds one from the present settings. A reference from
    // an earlier make() points to the destroyed page afterwards, so it must be read before the
    // next call.
    EnginePage& make()
    {
        destroyEnginePage();
        createEnginePage();
        gEnginePage->layout(*dc);
        return *gEnginePage;
    }
    // Stamps the record with the current tick so update counts it fresh; a test that wants a stale
    // record publishes directly.
    void publish(EngineData d)
    {
        d.receiveTick = host::tick();
        gEngineData.publish(d);
    }

    Restore r;
    std::unique_ptr<host::DrawContext> dc;
};

// ---- Binding

TEST_F(EnginePageItemsTest, AnAuxChannelInTenthsTakesItsScaleLimitsAndFormat)
{
    // Function 4 on the third aux channel in tenths: levels 0..150 scale to 0.0..15.0, limits 20
    // and 120 to 2.0 and 12.0, and a raw 57 reads "5.7".
    r.set(gAuxFunction[2], 4);
    r.set(gAuxIntegerDecimal[2], 1);
    r.set(gAuxGraphMinLevel[2], 0);
    r.set(gAuxGraphMaxLevel[2], 150);
    r.set(gAuxMinLimit[2], 20);
    r.set(gAuxMaxLimit[2], 120);
    EnginePage& page = make();
    RangeGaugeItem& aux = *page.auxItems[2];
    EXPECT_EQ(std::wstring(aux.format()), L"%.1f");
    EXPECT_EQ(aux.tenths(), 1);
    EXPECT_FLOAT_EQ(aux.minimum(), 0.0f);
    EXPECT_FLOAT_EQ(aux.maximum(), 15.0f);
    EXPECT_FLOAT_EQ(aux.lowLimit(), 2.0f);
    EXPECT_FLOAT_EQ(aux.highLimit(), 12.0f);
    EngineData d;
    d.aux[2] = 57;
    publish(d);
    page.update();
    EXPECT_EQ(text(&aux), L"5.7");
}

TEST_F(EnginePageItemsTest, EqualLevelsKeepTheDefaultScaleAndZeroLimitsNeverAlarm)
{
    r.set(gAuxFunction[0], 4);
    r.set(gAuxIntegerDecimal[0], 0);
    // Equal graph levels (30 and 30) keep the default 0..16 scale instead of a zero-width range.
    r.set(gAuxGraphMinLevel[0], 30);
    r.set(gAuxGraphMaxLevel[0], 30);
    r.set(gAuxMinLimit[0], 0);
    r.set(gAuxMaxLimit[0], 0);
    EnginePage& page = make();
    RangeGaugeItem& aux = *page.auxItems[0];
    EXPECT_FLOAT_EQ(aux.minimum(), 0.0f);
    EXPECT_FLOAT_EQ(aux.maximum(), 16.0f);
    EXPECT_EQ(std::wstring(aux.format()), L"%.0f");
    // Raw values below, at, inside and far above the scale; with both limits 0 none of them
    // alarms.
    for (int raw : {-5, 0, 9, 500}) {
        EngineData d;
        d.aux[0] = static_cast<std::int16_t>(raw);
        publish(d);
        page.update();
        EXPECT_FALSE(aux.isInAlarm()) << raw;
    }
}

TEST_F(EnginePageItemsTest, OilPressureScaleWidensAbove99UnlessItsGraphIsSet)
{
    // A maximum oil pressure of 100 with no graph range widens the scale to 150; a graph maximum
    // of 120 then replaces it.
    r.set(gMaxOilPressure, 100);
    r.set(gOilPressureGraphMin, 0);
    r.set(gOilPressureGraphMax, 0);
    EnginePage& page = make();
    EXPECT_FLOAT_EQ(page.oilPressure->maximum(), 150.0f);
    r.set(gOilPressureGraphMax, 120);
    // layout rebinds the items from the settings, so each change needs it before the read.
    page.layout(*dc);
    EXPECT_FLOAT_EQ(page.oilPressure->maximum(), 120.0f);
    // In pressure unit 1 both pressure labels read atm and the oil scale ends at 10.
    r.set(gPressureUnits, 1);
    r.set(gOilPressureGraphMax, 0);
    r.set(gMaxOilPressure, 90);
    page.layout(*dc);
    EXPECT_EQ(std::wstring(page.oilPressure->label()), L"Oil atm");
    EXPECT_FLOAT_EQ(page.oilPressure->maximum(), 10.0f);
    EXPECT_EQ(std::wstring(page.fuelPressure->label()), L"Fuel atm");
}

TEST_F(EnginePageItemsTest, TwoTankChannelsCountAndSum)
{
    // Functions 6 and 7 make the fourth and fifth aux channels the left and right tanks.
    r.set(gAuxFunction[3], 6);
    r.set(gAuxFunction[4], 7);
    EnginePage& page = make();
    EXPECT_EQ(gTankChannelCount.load(), 2);
    EXPECT_EQ(page.leftTankPresent.load(), 1);
    EXPECT_EQ(page.rightTankPresent.load(), 1);
    EXPECT_EQ(page.centerTankPresent.load(), 0);
    EngineData d;
    d.aux[3] = 12;
    d.aux[4] = 9;
    publish(d);
    page.update();
    // The sum is checked against the two items' quantities rather than a conversion of the raw 12
    // and 9.
    EXPECT_FLOAT_EQ(gTankFuelSum.load(), page.leftTank->quantity() + page.rightTank->quantity());
    EXPECT_GT(gTankFuelSum.load(), 0.0f);
}

TEST_F(EnginePageItemsTest, AnalogFlapsFunctionSetsNoFlapChannelButAuxFlapsDoes)
{
    // Function 18 as the analog board's aux function binds no flap channel; the same 18 on aux
    // channel 5 then sets the flap channel to that index, 5.
    r.set(gAnalogFunction[1], 6);
    r.set(gAnalogAuxFunction[1], 18);
    EnginePage& page = make();
    EXPECT_EQ(gEngineTrimChannel[kFlapSurface].load(), -1);
    r.set(gAuxFunction[5], 18);
    page.layout(*dc);
    EXPECT_EQ(gEngineTrimChannel[kFlapSurface].load(), 5);
}

TEST_F(EnginePageItemsTest, AnAnalogAuxChannelIsValidByTheAnalogBoard)
{
    // Analog function 6 with analog aux function 2 puts fuel pressure on the analog board: its
    // validity follows gAnalogDataValid and gFuelPressureOnAux is raised.
    r.set(gAnalogFunction[0], 6);
    r.set(gAnalogAuxFunction[0], 2);
    r.set(gAnalogAuxValue[0], 31);
    EnginePage& page = make();
    EXPECT_EQ(page.fuelPressure->validityFlag(), &gAnalogDataValid);
    EXPECT_EQ(gFuelPressureOnAux.load(), 1);
    // refreshAnalogGauges reads gAnalogAuxValue, not the engine record.
    page.refreshAnalogGauges();
    EXPECT_FLOAT_EQ(page.fuelPressure->value(), 31.0f);
}

// A channel given another function leaves its item as it was built: no stale reading shows as
// live.
TEST_F(EnginePageItemsTest, AnItemThatLostItsChannelReturnsToItsConstructionState)
{
    // Fuel pressure on the analog board in tenths with limits 50 and 300: a value of 12 reads 1.2,
    // below the 5.0 low limit, so it alarms. Function 1 on aux channel 1 also moves the MAP
    // binding.
    r.set(gAnalogFunction[0], 6);
    r.set(gAnalogAuxFunction[0], 2);
    r.set(gAnalogIntegerDecimal[0], 1);
    r.set(gAnalogGraphMinLevel[0], 0);
    r.set(gAnalogGraphMaxLevel[0], 400);
    r.set(gAnalogMinLimit[0], 50);
    r.set(gAnalogMaxLimit[0], 300);
    r.set(gAnalogAuxValue[0], 12);
    r.set(gAnalogDataValid, 1);
    r.set(gAuxFunction[1], 1);
    EnginePage& page = make();
    page.refreshAnalogGauges();
    RangeGaugeItem& fuel = *page.fuelPressure;
    EXPECT_FLOAT_EQ(fuel.value(), 1.2f);
    EXPECT_TRUE(fuel.isInAlarm());

    // Unbinding both channels and running layout must return every field checked below to its
    // built state, including the MAP's validity flag and decimals.
    r.set(gAnalogAuxFunction[0], 0);
    r.set(gAuxFunction[1], 0);
    page.layout(*dc);
    EXPECT_EQ(fuel.validityFlag(), &gEngineDataValid);
    EXPECT_FLOAT_EQ(fuel.value(), 0.0f);
    EXPECT_EQ(std::wstring(fuel.format()), L"%.0f");
    EXPECT_EQ(fuel.tenths(), 0);
    EXPECT_FLOAT_EQ(fuel.minimum(), 2.0f);
    EXPECT_FLOAT_EQ(fuel.maximum(), 10.0f);
    EXPECT_FALSE(fuel.hasAlarmLimit());
    EXPECT_EQ(gFuelPressureOnAux.load(), 0);
    EXPECT_EQ(page.manifoldPressureValid.load(), &gEngineDataValid);
    EXPECT_EQ(page.manifoldPressureDecimal.load(), 1);
}

TEST_F(EnginePageItemsTest, EqualMonitorVoltScaleGivesFractionZero)
{
    // Equal graph ends (14 and 14) give a zero-width range; valueFraction must return 0 rather
    // than the NaN of dividing by it.
    r.set(gOkuVoltGraphMin, 14);
    r.set(gOkuVoltGraphMax, 14);
    EnginePage& page = make();
    EngineData d;
    d.volts = 13.8f;
    publish(d);
    page.update();
    const float f = page.monitorVolts->valueFraction();
    EXPECT_FALSE(std::isnan(f));
    EXPECT_EQ(f, 0.0f);
}

// The sample unit's ammeter: its third aux channel as the sample's Settings.dat binds it, fed the
// simulated engine monitor's reading, reads an alternator's load on an alternator's scale.
TEST_F(EnginePageItemsTest, TheSamplesAmmeterReadsTheSimulatedAlternatorLoad)
{
    // Reads the sample unit's settings file as numbered keys: only lines starting with a digit
    // count, split at '=', values rounded to int.
    std::map<int, int> keys;
    std::ifstream in(std::string(RZ_SOURCE_DIR) + "/sample/fs/FlashFX Disk/Settings.dat");
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0 && std::isdigit(static_cast<unsigned char>(line[0])))
            keys[std::stoi(line.substr(0, eq))] = static_cast<int>(std::lround(std::stod(line.substr(eq + 1))));
    }
    // A key absent from the file, or a missing file, falls back to the given value.
    const auto key = [&keys](int k, int otherwise) { return keys.count(k) ? keys[k] : otherwise; };
    // "Aux3 Function", "Integer/Decimal", "Graph Min Level", "Graph Max Level"; "Max Aux3", "Min Aux3".
    r.set(gAuxFunction[2], key(76, 3));
    r.set(gAuxIntegerDecimal[2], key(77, 0));
    r.set(gAuxGraphMinLevel[2], key(78, 0));
    r.set(gAuxGraphMaxLevel[2], key(79, 0));
    r.set(gAuxMaxLimit[2], key(130, 0));
    r.set(gAuxMinLimit[2], key(131, 0));
    ASSERT_EQ(gAuxFunction[2].load(), 3) << "Amp";

    sim::EngineMonitorSimConfig config;
    // A period of 0 and a start at 600 s; values() is read once and only its third aux reading is
    // published.
    config.periodMs = 0;
    config.startSeconds = 600.0;  // the scripted flight's cruise
    const sim::EngineMonitorSim monitor(nullptr, config);
    EnginePage& page = make();
    EngineData d;
    d.aux[2] = monitor.values().aux[2];
    publish(d);
    page.update();
    const RangeGaugeItem& amps = *page.amps;
    // 18.5 on the 0..60 scale gives a fraction of 18.5 / 60, about 0.308, with no alarm.
    EXPECT_EQ(text(&amps), L"18.5");
    EXPECT_FLOAT_EQ(amps.minimum(), 0.0f);
    EXPECT_FLOAT_EQ(amps.maximum(), 60.0f);
    EXPECT_NEAR(amps.valueFraction(), 18.5f / 60.0f, 1e-5f);
    EXPECT_FALSE(amps.isInAlarm());
}

TEST_F(EnginePageItemsTest, BarCodesNameTheirItems)
{
    EnginePage& page = make();
    struct Case {
        int code;
        const GaugeItem* item;
    };
    const Case cases[] = {{1, page.oilPressure},    {11, page.auxItems[0]},     {24, page.analogItems[7]},
                          {27, page.busVoltageItems[2]}, {31, page.centerTank}, {34, page.fuelFlowItem},
                          {35, page.carbTemperature}, {40, page.vpxVoltsAux},  {41, page.fuelTotal},
                          {61, page.highestTit},     {65, page.tit2}};
    for (const Case& c : cases) {
        // createBarFactory returns an owned factory or null; each known code's factory names the
        // item it draws.
        std::unique_ptr<BarViewFactory> factory(page.createBarFactory(c.code));
        ASSERT_NE(factory, nullptr) << c.code;
        EXPECT_EQ(factory->item(), c.item) << c.code;
    }
    // Codes with no bar give null.
    for (int code : {0, 42, 60, 62, 63, 66})
        EXPECT_EQ(std::unique_ptr<BarViewFactory>(page.createBarFactory(code)), nullptr) << code;
}

// ---- Layout

struct LayoutCase {
    const char* name;
    int cylinders;
    int mode;
    int dial4;
    int aux0;
    // The expected cornerPanel value; the flap and elevator-trim left edges are checked against
    // it.
    int cornerPanel;
};

class EnginePageLayout : public EnginePageItemsTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(EnginePageLayout, PlacesTheWidgetsByTheCornerPanelRule)
{
    const LayoutCase& c = GetParam();
    r.set(gNumberCylinders, c.cylinders);
    r.set(gEngineDisplayMode, c.mode);
    r.set(gEngineDials[3].source, c.dial4);
    r.set(gAuxFunction[0], c.aux0);
    EnginePage& page = make();
    EXPECT_EQ(page.cornerPanel.load(), c.cornerPanel);
    // With a corner panel the flap sits at x 384 and the elevator trim at 361; without one at 263
    // and 125.
    EXPECT_EQ(page.flap->area().left, c.cornerPanel ? 384 : 263);
    EXPECT_EQ(page.elevatorTrim->area().left, c.cornerPanel ? 361 : 125);
}

// Among these cases only four cylinders, no function on aux channel 0, and either the temperature
// mode or dials without a fourth dial source get the corner panel.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnginePageLayout,
    ::testing::Values(LayoutCase{"FourTemps", 4, kEngineTemps, 0, 0, 1}, LayoutCase{"FourEgt", 4, kEngineEgt, 0, 0, 0},
                      LayoutCase{"FourDialsWithFourth", 4, kEngineDials, 18, 0, 0},
                      LayoutCase{"FourDialsWithoutFourth", 4, kEngineDials, 0, 0, 1},
                      LayoutCase{"FourWithTit", 4, kEngineTemps, 0, 11, 0}, LayoutCase{"Six", 6, kEngineTemps, 0, 0, 0}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(EnginePageItemsTest, NineCylindersNarrowTheGraphs)
{
    r.set(gNumberCylinders, 6);
    // six is read only before the next make(), which destroys the page it refers to.
    EnginePage& six = make();
    const int sixLeft = six.egtBars->rect().left;
    r.set(gNumberCylinders, 9);
    EnginePage& page = make();
    EXPECT_EQ(page.chtBars->barCount(), 3);
    EXPECT_EQ(page.chtTrend->traceCount(), 3);
    EXPECT_EQ(page.egtTrend->traceCount(), 9);
    EXPECT_EQ(std::wstring(page.chtBars->title()), L"C");
    EXPECT_EQ(std::wstring(page.egtBars->title()), L"E");
    // With nine cylinders the EGT bars start at the CHT bars' required width plus 138 - 5, which
    // differs from the six-cylinder position.
    EXPECT_EQ(page.egtBars->rect().left, page.chtBars->requiredWidth() + 138 - 5);
    EXPECT_NE(page.egtBars->rect().left, sixLeft);

    r.set(gNumberCylinders, 6);
    // Six cylinders with function 11 on aux channel 0 keep the short title; with it removed the
    // title is "EGT" again.
    r.set(gAuxFunction[0], 11);
    page.layout(*dc);
    EXPECT_EQ(std::wstring(page.egtBars->title()), L"E");
    r.set(gAuxFunction[0], 0);
    page.layout(*dc);
    EXPECT_EQ(std::wstring(page.egtBars->title()), L"EGT");
}

TEST_F(EnginePageItemsTest, TitBarsFollowShowTitWithEgt)
{
    // Functions 11 and 12 count two TITs; shown with the EGTs they add two bars to the four
    // cylinders' four, and hiding them keeps the count.
    r.set(gAuxFunction[1], 11);
    r.set(gAuxFunction[2], 12);
    EnginePage& page = make();
    EXPECT_EQ(page.titCount.load(), 2);
    EXPECT_EQ(page.egtBars->barCount(), 6);
    r.set(gShowTitEgt, 0);
    page.layout(*dc);
    EXPECT_EQ(page.egtBars->barCount(), 4);
    EXPECT_EQ(page.titCount.load(), 2);
}

TEST_F(EnginePageItemsTest, ThreeAndElevenBarCodesGiveCellWidth24)
{
    // Row A holds 1, 2, 3 and 50 between zeros; only three views result, so 50 gives none, like 0.
    // Both rows space views 24 apart.
    const int a[] = {1, 2, 3, 0, 50, 0};
    for (int i = 0; i < 6; ++i) r.set(gBarGraphA[i], a[i]);
    for (int i = 0; i < 11; ++i) r.set(gBarGraphB[i], i + 1);
    EnginePage& page = make();
    ASSERT_EQ(page.barRowA->count(), 3);
    ASSERT_EQ(page.barRowB->count(), 11);
    EXPECT_EQ(page.barRowA->view(1)->left() - page.barRowA->view(0)->left(), 24);
    EXPECT_EQ(page.barRowB->view(1)->left() - page.barRowB->view(0)->left(), 24);
}

TEST_F(EnginePageItemsTest, AScaleChangeKeepsTheTrendHistoryAndACylinderChangeClearsTheNormReference)
{
    EnginePage& page = make();
    EngineData d;
    d.egt[0] = 1333;
    publish(d);
    page.update();
    TrendGraph* egt = page.egtTrend;
    // A new EGT scale maximum and a layout keep the same TrendGraph object and its samples.
    r.set(gEgtVerticalGraphMax, 1700);
    page.layout(*dc);
    EXPECT_EQ(page.egtTrend, egt);
    EXPECT_EQ(page.egtTrend->sampleAt(0, 0), 1333);
    EXPECT_EQ(page.egtTrend->scaleMaximum(), 1700);

    // NORM with four cylinders, then nine: the references are zeroed and every index the
    // EGT-from-lean alarms read (up to the new count) stays inside the array.
    selectLeanNorm(*page.egtBars);
    EXPECT_EQ(gEgtNormReference[0].load(), 1333);
    r.set(gNumberCylinders, 9);
    // Read between the count change and the rebuild, while the references still come from the
    // four-cylinder layout.
    for (int c = 0; c < gNumberCylinders.load(); ++c) EXPECT_GE(gEgtNormReference[c].load(), 0);
    page.layout(*dc);
    EXPECT_NE(page.egtTrend, nullptr);
    EXPECT_EQ(page.egtTrend->traceCount(), 9);
    // layout with the new count zeroes all nine references.
    for (int c = 0; c < 9; ++c) EXPECT_EQ(gEgtNormReference[c].load(), 0) << c;
}

// ---- Update

class EnginePageUpdateTest : public EnginePageItemsTest {
protected:
    // Each advance is the gap update sees between records.
    host::ManualClock clock{1000000};

    // A page in gallons with 40 on board, taking the monitor's fuel total as `useMonitorTotal`
    // sets gUseOkuFuelTotal.
    EnginePage& makeOnFortyGallons(int useMonitorTotal)
    {
        r.set(gUseOkuFuelTotal, useMonitorTotal);
        r.set(gVolumeUnit, 0);
        r.set(gFuelRemaining, 40.0f);
        return make();
    }
    // A frame of 10 per hour whose monitor total is 30 after `count` plausible frames.
    static EngineData monitorFuelFrame(std::uint8_t count)
    {
        EngineData d;
        d.fuelFlow = 10.0f;
        d.fuelRemaining = 30.0f;
        d.fuelRemainingCount = count;
        return d;
    }
};

TEST_F(EnginePageUpdateTest, AGapAdvancesBothGraphsByTheClock)
{
    EnginePage& page = make();
    EngineData d;
    d.egt[0] = 1400;
    d.cht[0] = 350;
    publish(d);
    page.update();
    // 2000 ms moves the history 8 places, one per 250 ms: 1450 at age 0, 1400 repeated at ages 1
    // to 7 and the first sample at age 8, nothing at age 9.
    clock.advance(2000);
    d.egt[0] = 1450;
    d.cht[0] = 360;
    publish(d);
    page.update();
    EXPECT_EQ(page.egtTrend->sampleAt(0, 0), 1450);
    for (int age = 1; age <= 8; ++age) EXPECT_EQ(page.egtTrend->sampleAt(0, age), 1400) << age;
    EXPECT_EQ(page.egtTrend->sampleAt(0, 9), 0);
    EXPECT_EQ(page.chtTrend->sampleAt(0, 8), 350);
    EXPECT_EQ(page.chtTrend->sampleAt(0, 9), 0);

    // A stale record (5 s old) only moves the clock on.
    d.oilTemp = 200;
    // 5000 ms old: the 500 ms advance still moves the graphs two places (1450 goes to age 2), but
    // no value is taken, so the oil temperature stays 0.
    d.receiveTick = host::tick() - 5000;
    gEngineData.publish(d);
    clock.advance(500);
    page.update();
    EXPECT_EQ(page.egtTrend->sampleAt(0, 2), 1450);
    EXPECT_FLOAT_EQ(page.oilTemperature->value(), 0.0f);
}

TEST_F(EnginePageUpdateTest, FixedItemsInTheirUnitsAndNineCylindersSampleThreeChts)
{
    // Pressure unit 1 shows the oil pressure of 100 as 7.0; nine cylinders give three CHT bars and
    // traces and nine EGT bars.
    r.set(gPressureUnits, 1);
    r.set(gNumberCylinders, 9);
    EnginePage& page = make();
    EngineData d;
    d.oilPressure = 100;
    for (int i = 0; i < 6; ++i) d.cht[i] = static_cast<std::int16_t>(300 + i);
    for (int i = 0; i < 9; ++i) d.egt[i] = static_cast<std::int16_t>(1300 + i);
    publish(d);
    page.update();
    EXPECT_FLOAT_EQ(page.oilPressure->value(), 7.0f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(page.chtBars->value(i), 300 + i);
    EXPECT_EQ(page.chtTrend->traceCount(), 3);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(page.egtBars->value(i), 1300 + i);
}

TEST_F(EnginePageUpdateTest, MonitorFuelTotalOnlyAfter36PlausibleFrames)
{
    EnginePage& page = makeOnFortyGallons(1);
    // 35 plausible frames is one short, so the page integrates: 40 - 10 per hour x 0.1 h = 39.
    EngineData d = monitorFuelFrame(35);
    publish(d);
    page.update();
    clock.advance(360000);  // 0.1 h at 10 per hour: 1.0 used
    publish(d);
    page.update();
    EXPECT_NEAR(getFuelRemaining(), 39.0f, 0.01f);
    // The 36th frame makes the monitor's 30 the remaining fuel.
    d.fuelRemainingCount = 36;
    clock.advance(360000);
    publish(d);
    page.update();
    EXPECT_FLOAT_EQ(getFuelRemaining(), 30.0f);
}

TEST_F(EnginePageUpdateTest, IntegratedFuelStopsAtZeroWhileFuelUsedGoesOn)
{
    r.set(gUseOkuFuelTotal, 0);
    r.set(gVolumeUnit, 0);
    r.set(gFuelRemaining, 0.5f);
    EnginePage& page = make();
    gEngineStatistics.fuelUsed.store(0.0f);
    EngineData d;
    d.fuelFlow = 10.0f;
    publish(d);
    page.update();
    // 0.1 h at 10 per hour uses 1.0: 0.5 remaining would become -0.5 and stops at 0, while fuel
    // used counts the whole 1.0.
    clock.advance(360000);
    publish(d);
    page.update();
    EXPECT_EQ(getFuelRemaining(), 0.0f);
    EXPECT_NEAR(gEngineStatistics.fuelUsed.load(), 1.0f, 0.01f);
}

TEST_F(EnginePageUpdateTest, FlowZeroShowsNoEnduranceAndTheSmoothingResumes)
{
    r.set(gVolumeUnit, 0);
    r.set(gFuelRemaining, 20.0f);
    EnginePage& page = make();
    EngineData d;
    d.fuelFlow = 10.0f;
    // Four half-second steps at 10 per hour build up a smoothed endurance.
    for (int i = 0; i < 4; ++i) {
        clock.advance(500);
        publish(d);
        page.update();
    }
    const float smoothed = page.smoothedEndurance.load();
    EXPECT_GT(smoothed, 0.0f);
    // The shown minutes are the smoothed value cut to an integer.
    EXPECT_EQ(page.endurance->minutes(), static_cast<std::int16_t>(smoothed));
    d.fuelFlow = 0.0f;
    clock.advance(500);
    publish(d);
    page.update();
    // Flow 0 shows no endurance but keeps the smoothed value for when flow returns.
    EXPECT_EQ(page.endurance->minutes(), 0);
    EXPECT_EQ(page.smoothedEndurance.load(), smoothed);
    // The fuel drops by itself meanwhile (not set by the pilot nor by the monitor): the average
    // resumes from where it stood rather than starting again.
    gFuelRemaining.store(10.0f);
    d.fuelFlow = 10.0f;
    clock.advance(500);
    publish(d);
    page.update();
    // 10 left at 10 per hour is 60 minutes now; 2 % of that is 1.2, added to 98 % of the kept
    // average.
    EXPECT_NEAR(page.smoothedEndurance.load(), 1.2f + 0.98f * smoothed, 0.05f);
}

// The endurance starts at the present endurance (60 x remaining / flow) on the first step, and
// again when the remaining fuel is set: by the fuel entry (FUEL knob), or by the monitor's own
// fuel total first taken. In between it smooths 2 % a step.
TEST_F(EnginePageUpdateTest, EnduranceStartsAtTheFuelOnBoardAndAgainWhenTheFuelIsSet)
{
    EnginePage& page = makeOnFortyGallons(2);
    // Count 0 keeps the monitor's total from being taken, so the page's 40 gallons are the fuel on
    // board.
    EngineData d = monitorFuelFrame(0);
    auto halfSecond = [&] {
        clock.advance(500);
        publish(d);
        page.update();
        return static_cast<int>(page.endurance->minutes());
    };
    // 40 gallons at 10 per hour: 4:00 from the first step, not 0:03.
    EXPECT_NEAR(halfSecond(), 240, 1);
    const float before = page.smoothedEndurance.load();
    halfSecond();
    // The 2 % step: remaining / 10 x 60 x 0.02 = remaining / 10 x 1.2.
    const float expected = getFuelRemaining() / 10.0f * 1.2f + 0.98f * before;
    EXPECT_NEAR(page.smoothedEndurance.load(), expected, 0.01f);

    // The pilot enters 15 gallons with the FUEL knob: 1:30 at once.
    setFuelRemaining(15.0f);
    EXPECT_NEAR(halfSecond(), 90, 1);
    EXPECT_NEAR(halfSecond(), 90, 1);

    // The monitor's own total (30 gallons) is taken: 3:00 at once.
    d.fuelRemainingCount = 36;
    // With 36 frames the monitor's 30 is taken: 30 / 10 x 60 = 180 minutes at once.
    EXPECT_NEAR(halfSecond(), 180, 1);
    // Taken again on later frames: smoothing, no new start (the monitor's total stays 30).
    d.fuelRemaining = 20.0f;
    halfSecond();
    // A later monitor total of 20 only enters through the smoothing, so the value stays near 180
    // rather than dropping to 120.
    EXPECT_GT(page.smoothedEndurance.load(), 170.0f);
}

TEST_F(EnginePageUpdateTest, TheRestartFlagsClearTheAverages)
{
    r.set(gVolumeUnit, 0);
    EnginePage& page = make();
    // The raised flag makes the next sample begin a new average: 8 and 12 then average 10 over 2
    // samples.
    gEngineStatistics.fuelFlowAverageRestart.store(1);
    EngineData d;
    d.fuelFlow = 8.0f;
    publish(d);
    page.update();
    d.fuelFlow = 12.0f;
    publish(d);
    page.update();
    EXPECT_FLOAT_EQ(gEngineStatistics.fuelFlowAverage.load(), 10.0f);
    EXPECT_EQ(gEngineStatistics.fuelFlowCount.load(), 2);
    // Raised again: the next 12 alone becomes the average, and update clears the flag.
    gEngineStatistics.fuelFlowAverageRestart.store(1);
    publish(d);
    page.update();
    EXPECT_FLOAT_EQ(gEngineStatistics.fuelFlowAverage.load(), 12.0f);
    EXPECT_EQ(gEngineStatistics.fuelFlowAverageRestart.load(), 0);
}

}  // namespace
