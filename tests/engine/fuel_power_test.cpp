/*
 * These tests check the linear interpolation helper and the percent-power calculation. Percent
 * power uses sea-level rows of engine speed with manifold pressure at 55 % and 75 %, plus altitude
 * rows of horsepower change, and is then corrected for air temperature. The tests also cover the
 * probe-to-quantity fuel tables, fuel remaining and the tank texts, and bus voltage. The fixture
 * installs an engine page whose manifold-pressure validity points at gEngineDataValid, then
 * restores the globals. setEngine carries the altitude in EngineData::extraScaled, which is where
 * these cases place it. A final test loads the sample's settings file and checks its table against
 * the simulated engine.
 */
#include "engine/fuel_power.h"

#include "base/frame_flags.h"
#include "engine/engine_page.h"
#include "engine/gauge_items.h"
#include "engine/interpolation.h"
#include "io/analog_input_board.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/engine_data.h"
#include "settings/engine_performance_settings.h"
#include "settings/engine_state_values.h"
#include "settings/general_settings.h"
#include "settings/navigation_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct InterpolationCase {
    // Points (x0,y0) and (x1,y1), the x to evaluate, and the expected y.
    float x0, x1, y0, y1, x, expected;
};

// One sea-level row: speed, MAP at 55 %, MAP at 75 %.
struct PowerRow {
    int speed;
    float map55;
    float map75;
};

// A case of computePercentPower: rows, engine speed, manifold pressure (tenths), altitude rows,
// expected fraction (NAN: no result).
struct PowerCase {
    const char* name;
    std::vector<PowerRow> rows;
    int rpm;
    int mapTenths;
    std::vector<std::pair<int, float>> altitudes;
    int altitudeFeet;
    int ratedHorsepower;
    float expected;
};

class FuelPowerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetEnginePerformanceSettings();
        page_.manifoldPressureValid.store(&gEngineDataValid);
        gEnginePage = &page_;
        gEngineDataValid.store(1);
        gAhrsCurrent.store(0);
        gOutsideAirTemperatureSource.store(1);
        gBaroAltitude.store(0);
        gTachometerUnit.store(0);
        gAhrsData.publish(AhrsData{});
    }
    void TearDown() override
    {
        gEnginePage = nullptr;
        resetEnginePerformanceSettings();
        gEngineDataValid.store(0);
        gEngineData.publish(EngineData{});
        gAhrsData.publish(AhrsData{});
        gOutsideAirTemperatureSource.store(0);
        gFuelRemaining.store(0.0f);
        gBusVoltage[0].store(0);
    }
    void setRows(const std::vector<PowerRow>& rows)
    {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            gPowerRpm[i].store(rows[i].speed);
            gPowerMap55[i].store(rows[i].map55);
            gPowerMap75[i].store(rows[i].map75);
        }
    }
    void setEngine(int rpm, int extraScaled = 0, int oat = 0)
    {
        EngineData data;
        data.rpm = static_cast<std::int16_t>(rpm);
        data.extraScaled = extraScaled;
        data.oat = static_cast<std::int16_t>(oat);
        gEngineData.publish(data);
    }
    static void setFuelTable(std::initializer_list<int> probes, std::initializer_list<int> actuals)
    {
        int i = 0;
        for (int p : probes) gFuelProbeLeft[i++].store(p);
        i = 0;
        for (int a : actuals) gFuelActualLeft[i++].store(a);
    }

    EnginePage page_;
    FuelTotalItem& total_ = *page_.fuelTotal;
    TankFuelItem& left_ = *page_.leftTank;
};

// In Between, 2300 RPM gives MAP 19.0 at 55 % and 23.0 at 75 %, so 21.0 inches reads 55 +
// 20·(21−19)/4 = 65 %. Rows with RPM 0 are skipped as gaps. Below or above the good rows the
// nearest two are extrapolated. In AltitudeChange, 7500 ft lies between −10 hp at 5000 and −20 hp
// at 10000, giving −15 from 130 hp. Below the first altitude row the change runs from 0 at sea
// level, and above the last rows it is extrapolated (−25 at 12500).
const PowerCase kPowerCases[] = {
    {"Between", {{2100, 18.0f, 22.0f}, {2500, 20.0f, 24.0f}}, 2300, 210, {}, 0, 200, 0.65f},
    {"BelowFirstRow", {{2100, 18.0f, 22.0f}, {2500, 20.0f, 24.0f}}, 1900, 190, {}, 0, 200, 0.65f},
    {"AboveLastTwoRows", {{2100, 18.0f, 22.0f}, {2300, 19.5f, 23.0f}, {2500, 20.0f, 24.0f}}, 2700, 228, {}, 0, 200,
     0.55f + 0.2f * (22.8f - 20.5f) / 4.5f},
    {"GapBetweenGoodRows", {{2100, 18.0f, 22.0f}, {0, 0.0f, 0.0f}, {2500, 20.0f, 24.0f}}, 2300, 210, {}, 0, 200, 0.65f},
    {"GapBelowExtrapolatesFromGoodRows", {{2100, 18.0f, 22.0f}, {0, 0.0f, 0.0f}, {2500, 20.0f, 24.0f}}, 1900, 190, {},
     0, 200, 0.65f},
    {"GapAboveExtrapolatesFromGoodRows", {{2100, 18.0f, 22.0f}, {0, 0.0f, 0.0f}, {2500, 20.0f, 24.0f}}, 2700, 230, {},
     0, 200, 0.65f},
    {"DecreasingAfterGapIsUnusable", {{2100, 18.0f, 22.0f}, {0, 0.0f, 0.0f}, {1900, 20.0f, 24.0f}}, 2000, 210, {}, 0,
     200, NAN},
    {"DecreasingIsUnusable", {{2100, 18.0f, 22.0f}, {1900, 20.0f, 24.0f}}, 2000, 210, {}, 0, 200, NAN},
    {"OneRowIsUnusable", {{2100, 18.0f, 22.0f}}, 2100, 210, {}, 0, 200, NAN},
    {"RatedHorsepowerZero", {{2100, 18.0f, 22.0f}, {2500, 20.0f, 24.0f}}, 2300, 210, {}, 0, 0, NAN},
    {"NoEngineSpeed", {{2100, 18.0f, 22.0f}, {2500, 20.0f, 24.0f}}, 0, 210, {}, 0, 200, NAN},
    {"AltitudeChange", {{2100, 18.0f, 22.0f}, {2500, 20.0f, 24.0f}}, 2300, 210, {{5000, -10.0f}, {10000, -20.0f}},
     7500, 200, (130.0f - 15.0f) / 200.0f},
    {"AltitudeBelowFirstRowFromZero", {{2100, 18.0f, 22.0f}, {2500, 20.0f, 24.0f}}, 2300, 210, {{5000, -10.0f}}, 2500,
     200, (130.0f - 5.0f) / 200.0f},
    {"AltitudeAboveLastRows", {{2100, 18.0f, 22.0f}, {2500, 20.0f, 24.0f}}, 2300, 210, {{5000, -10.0f}, {10000, -20.0f}},
     12500, 200, (130.0f - 25.0f) / 200.0f},
};

class PercentPowerCases : public FuelPowerTest, public ::testing::WithParamInterface<PowerCase> {};

std::string powerCaseName(const ::testing::TestParamInfo<PowerCase>& info) { return info.param.name; }

}  // namespace

TEST(Interpolation, VectorsOfTheComputations)
{
    // Equal x0 and x1 give y1 (9). A flat line gives 5 everywhere. x = 15 on a 0–10 line
    // extrapolates to 150. x = 3 between 2 and 4 gives 15.
    for (const InterpolationCase c : {InterpolationCase{1, 1, 5, 9, 3, 9}, InterpolationCase{0, 10, 5, 5, 3, 5},
                                      InterpolationCase{0, 10, 0, 100, 15, 150}, InterpolationCase{2, 4, 10, 20, 3, 15}}) {
        EXPECT_FLOAT_EQ(interpolateLinear(c.x0, c.x1, c.y0, c.y1, c.x), c.expected);
    }
}

TEST_P(PercentPowerCases, Computes)
{
    const PowerCase& c = GetParam();
    setRows(c.rows);
    for (std::size_t i = 0; i < c.altitudes.size(); ++i) {
        gPowerAltitude[i].store(c.altitudes[i].first);
        gPowerDeltaHp[i].store(c.altitudes[i].second);
    }
    gRatedHorsepower.store(c.ratedHorsepower);
    setEngine(c.rpm, c.altitudeFeet);
    page_.manifoldPressure.store(c.mapTenths);
    float fraction = -1.0f;
    float hp = -1.0f;
    const bool ok = computePercentPower(fraction, &hp);
    // When there is no result, both outputs keep their −1 sentinels, so a refusing call must not
    // write them.
    if (std::isnan(c.expected)) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(fraction, -1.0f);
        EXPECT_EQ(hp, -1.0f);
    } else {
        ASSERT_TRUE(ok);
        EXPECT_NEAR(fraction, c.expected, 1e-5f);
        // The horsepower output is the fraction times the rated horsepower.
        EXPECT_NEAR(hp, c.expected * static_cast<float>(c.ratedHorsepower), 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PercentPowerCases, ::testing::ValuesIn(kPowerCases), powerCaseName);

TEST_F(FuelPowerTest, PowerTableValidity)
{
    // All rows are empty at first, so the table is invalid.
    EXPECT_FALSE(isPowerTableValid());
    setRows({{2100, 18.0f, 22.0f}, {0, 0.0f, 0.0f}, {2500, 20.0f, 24.0f}});
    // Speed rows with a gap are not enough: at least one altitude row is needed.
    EXPECT_FALSE(isPowerTableValid());  // no altitude row
    gPowerAltitude[0].store(5000);
    EXPECT_TRUE(isPowerTableValid());
    // Altitude rows must increase, so 4000 after 5000 is refused.
    gPowerAltitude[2].store(4000);
    EXPECT_FALSE(isPowerTableValid());
    gPowerAltitude[2].store(0);
    setRows({{2100, 18.0f, 22.0f}, {0, 0.0f, 0.0f}, {1900, 20.0f, 24.0f}});
    EXPECT_FALSE(isPowerTableValid());
    // A used speed row with a zero 55 % pressure makes the table invalid.
    setRows({{2100, 18.0f, 22.0f}, {2200, 0.0f, 24.0f}});
    EXPECT_FALSE(isPowerTableValid());
}

TEST_F(FuelPowerTest, TemperatureCorrection)
{
    setRows({{2100, 18.0f, 22.0f}, {2500, 20.0f, 24.0f}});
    gRatedHorsepower.store(200);
    page_.manifoldPressure.store(210);
    float fraction = 0.0f;

    // Without a temperature source the standard temperature at the present altitude: close to 1.
    AhrsData ahrs;
    ahrs.pressureAltitude = 8000;
    gAhrsData.publish(ahrs);
    gBaroAltitude.store(8050);
    setEngine(2300, 8000);
    ASSERT_TRUE(computePercentPower(fraction));
    // With no source, the standard temperature at the present altitude is used, so the correction
    // is about 1.
    EXPECT_NEAR(fraction, 0.65f, 0.001f);

    // The engine monitor's 100 F at sea level.
    gAhrsData.publish(AhrsData{});
    gBaroAltitude.store(0);
    gOutsideAirTemperatureSource.store(2);
    setEngine(2300, 0, 100);
    ASSERT_TRUE(computePercentPower(fraction));
    // Power is scaled by the square root of standard temperature over actual temperature, in
    // Rankine: 59 °F + 460 = 519 and 100 °F + 460 = 560.
    EXPECT_NEAR(fraction, 0.65f * static_cast<float>(std::sqrt(519.0 / 560.0)), 1e-5f);

    // Automatic: the AHRS temperature while current and -40 or above, else the monitor's.
    gOutsideAirTemperatureSource.store(0);
    gAhrsCurrent.store(1);
    ahrs = AhrsData{};
    ahrs.outsideAirTemp = 59;
    gAhrsData.publish(ahrs);
    ASSERT_TRUE(computePercentPower(fraction));
    // 59 °F from a current AHRS at sea level is the standard temperature, so the fraction stays
    // 0.65.
    EXPECT_NEAR(fraction, 0.65f, 1e-5f);
    ahrs.outsideAirTemp = -41;
    gAhrsData.publish(ahrs);
    ASSERT_TRUE(computePercentPower(fraction));
    // An AHRS reading below −40 is passed over for the engine monitor's 100 °F, so this matches
    // the source-2 result.
    EXPECT_NEAR(fraction, 0.65f * static_cast<float>(std::sqrt(519.0 / 560.0)), 1e-5f);
    gAhrsCurrent.store(0);

    // No manifold-pressure source: no result.
    page_.manifoldPressureValid.store(nullptr);
    // Without a pointer to manifold-pressure validity there is no pressure, and so no power.
    EXPECT_FALSE(computePercentPower(fraction));
}

TEST_F(FuelPowerTest, FuelLevelTables)
{
    float value = 7.5f;
    EXPECT_FALSE(isFuelLevelTableValid(0));
    EXPECT_FALSE(convertFuelLevel(0, value));
    // A tank with no table refuses and leaves the value untouched.
    EXPECT_EQ(value, 7.5f);

    setFuelTable({0}, {0});  // one used row: the reading stays
    EXPECT_FALSE(convertFuelLevel(0, value));
    EXPECT_EQ(value, 7.5f);

    setFuelTable({0, 50, 100}, {0, 80, 200});
    EXPECT_TRUE(isFuelLevelTableValid(0));
    EXPECT_TRUE(convertFuelLevel(0, value));
    // Readings are compared in tenths. 7.5 is 75, between probes 50 and 100, so 80 + 120·25/50 =
    // 140, which is 14.0.
    EXPECT_FLOAT_EQ(value, 14.0f);
    value = 12.0f;  // above the last row: the last two rows
    EXPECT_TRUE(convertFuelLevel(0, value));
    // 12.0 is 120, above the last probe, so it follows the last two rows: 200 + 120·20/50 = 248,
    // which is 24.8.
    EXPECT_FLOAT_EQ(value, 24.8f);

    setFuelTable({0, -1, 100}, {0, 55, 200});  // a gap is skipped
    value = 5.0f;
    EXPECT_TRUE(convertFuelLevel(0, value));
    // The −1 row is skipped, leaving 0→0 and 100→200: 50 gives 100 (10.0) and 150 gives 300
    // (30.0).
    EXPECT_FLOAT_EQ(value, 10.0f);
    value = 15.0f;
    EXPECT_TRUE(convertFuelLevel(0, value));
    EXPECT_FLOAT_EQ(value, 30.0f);

    setFuelTable({50, -1, 20}, {10, -1, 30});  // decreasing after the gap
    EXPECT_FALSE(isFuelLevelTableValid(0));
    setFuelTable({0, 50}, {0, -5});  // a negative quantity
    EXPECT_FALSE(isFuelLevelTableValid(0));
    // Tank indexes 3 and −1 report no valid table.
    EXPECT_FALSE(isFuelLevelTableValid(3));
    EXPECT_FALSE(isFuelLevelTableValid(-1));

    setFuelTable({0, 50, 100}, {0, 80, 200});
    left_.setRawLevel(7.5f);
    // The tank keeps the raw reading and reports the converted quantity through the same table.
    EXPECT_FLOAT_EQ(left_.quantity(), 14.0f);
    EXPECT_FLOAT_EQ(left_.rawLevel(), 7.5f);
}

TEST_F(FuelPowerTest, RemainingFuelAndTankTexts)
{
    total_.setCapacity(32.0f);
    setFuelRemaining(40.0f);
    // Setting remaining fuel above the gauge's capacity raises the capacity to match. A lower
    // value, as next, leaves the capacity alone.
    EXPECT_EQ(total_.capacity(), 40.0f);
    EXPECT_EQ(getFuelRemaining(), 40.0f);
    EXPECT_EQ(getFuelRemainingForEntry(), 40.0f);
    setFuelRemaining(12.5f);
    EXPECT_EQ(total_.capacity(), 40.0f);
    EXPECT_EQ(total_.remaining(), 12.5f);

    left_.setQuantity(9.0f);
    wchar_t text[8];
    formatLeftTankFuel(text, 8);
    EXPECT_STREQ(text, L"9");
    formatRightTankFuel(text, 8);  // the page owns all three tanks
    EXPECT_STREQ(text, L"0");
    gEnginePage = nullptr;
    formatCenterTankFuel(text, 2);
    // With no page the text is dashes, as many as fit: a two-character buffer holds one dash and
    // the terminator.
    EXPECT_STREQ(text, L"-");
    gEnginePage = &page_;
    gEnginePage = nullptr;
    formatLeftTankFuel(text, 8);
    EXPECT_STREQ(text, L"---");
    // With no page, setting fuel remaining still stores the value, and getFuelRemaining reads it
    // back.
    setFuelRemaining(3.0f);  // no page: the word alone
    EXPECT_EQ(getFuelRemaining(), 3.0f);

    gBusVoltage[0].store(138000);
    // The raw bus word is in ten-thousandths of a volt: 138000 gives 13.8. Index 3 reads 0.
    EXPECT_FLOAT_EQ(busVoltageVolts(0), 13.8f);
    EXPECT_EQ(busVoltageVolts(3), 0.0f);
    // Runs the gauge update with no engine page installed.
    updateBusVoltageGauges();
}

// The sample's performance table (its Settings.dat) fits the simulated engine it flies: that
// engine at power p turns 700 + 2000 p RPM at 10 + 19 p inches of manifold pressure
// (sim/engine_monitor_sim.cpp), and at the simulated cruise altitude of 4500 ft on a standard day
// the table reads p back, from 55 % to 95 %.
TEST_F(FuelPowerTest, TheSamplesTableFitsTheSimulatedEngine)
{
    std::map<int, double> keys;
    std::ifstream in(std::string(RZ_SOURCE_DIR) + "/sample/fs/FlashFX Disk/Settings.dat");
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        // Only lines that start with a digit and have a key before '=' are kept, so headers and
        // other lines are skipped.
        if (eq != std::string::npos && eq > 0 && std::isdigit(static_cast<unsigned char>(line[0])))
            keys[std::stoi(line.substr(0, eq))] = std::stod(line.substr(eq + 1));
    }
    ASSERT_TRUE(keys.count(167));
    gRatedHorsepower.store(static_cast<int>(keys[167]));
    // Each table column is a block of keys indexed by row, starting at 168, 178, 188, 198 and 208.
    // std::map::operator[] yields 0 for a missing key, which the table treats as an unused row.
    for (int i = 0; i < kPowerTableRows; ++i) {
        gPowerRpm[i].store(static_cast<int>(keys[168 + i]));
        gPowerMap55[i].store(static_cast<float>(keys[178 + i]));
        gPowerMap75[i].store(static_cast<float>(keys[188 + i]));
        gPowerAltitude[i].store(static_cast<int>(keys[198 + i]));
        gPowerDeltaHp[i].store(static_cast<float>(keys[208 + i]));
    }
    EXPECT_TRUE(isPowerTableValid());
    for (const double p : {0.55, 0.65, 0.75, 0.85, 0.95}) {
        setEngine(static_cast<int>(std::lround(700.0 + 2000.0 * p)), 4500);
        // Manifold pressure is stored in tenths: (10 + 19p) inches × 10 = 100 + 190p. The altitude
        // of 4500 ft reaches the calculation through setEngine.
        page_.manifoldPressure.store(static_cast<std::int32_t>(std::lround(100.0 + 190.0 * p)));
        float fraction = -1.0f;
        ASSERT_TRUE(computePercentPower(fraction)) << p;
        EXPECT_NEAR(fraction, p, 0.01) << p;
    }
}
