// The geomagnetic model: built-in tables against the published coefficient file, the Schmidt
// factors, declinations at known points, the staged calculator and the decimal-year rule.

#include "sensors/geomag_model.h"
#include "sensors/mag_var_calculator.h"

#include "base/clock/calendar_time.h"
#include "base/clock/utc_clock.h"
#include "base/frame_flags.h"
#include "host/time.h"
#include "sensors/gps_receivers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

namespace {

// Sets the UTC clock to a time it does not trust (before 2008, no source): no usable clock time.
void makeClockUntrusted()
{
    host::SystemTime t{};
    t.year = 2001;
    t.month = 1;
    t.day = 1;
    gUtcClock.setTime(t, false);
}

TEST(GeomagModel, BuiltInTablesEqualThePublishedFile)
{
    const std::string path = std::string(RZ_SOURCE_DIR) + "/../shared/data/igrf12/igrf12coeffs.txt";
    std::ifstream in(path);
    if (!in) GTEST_SKIP() << "IGRF-12 coefficient file not found at " << path << " (shared data not beside the clone)";

    // Every entry of the file: (kind, n, m) -> (2015.0 main field, secular variation).
    std::map<std::tuple<char, int, int>, std::pair<double, double>> file;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        char kind = 0;
        int n = 0, m = 0;
        if (!(fields >> kind >> n >> m) || (kind != 'g' && kind != 'h')) continue;
        std::vector<double> values;
        for (double v; fields >> v;) values.push_back(v);
        ASSERT_EQ(values.size(), 25u) << line;  // 1900 ... 2015 and the secular variation
        file[{kind, n, m}] = {values[23], values[24]};
    }
    ASSERT_EQ(file.size(), 195u);

    const GeomagModel& model = gGeomagModel;
    for (int n = 0; n < kIgrfTableSize; ++n) {
        for (int m = 0; m < kIgrfTableSize; ++m) {
            const auto gIt = file.find({'g', n, m});
            const auto hIt = file.find({'h', n, m});
            const double g = gIt == file.end() ? 0.0 : gIt->second.first;
            const double gDot = gIt == file.end() ? 0.0 : gIt->second.second;
            const double h = hIt == file.end() ? 0.0 : hIt->second.first;
            const double hDot = hIt == file.end() ? 0.0 : hIt->second.second;
            EXPECT_EQ(model.g[n][m], g) << n << "," << m;
            EXPECT_EQ(model.h[n][m], h) << n << "," << m;
            EXPECT_EQ(model.gDot[n][m], gDot) << n << "," << m;
            EXPECT_EQ(model.hDot[n][m], hDot) << n << "," << m;
        }
    }
}

TEST(GeomagModel, TellingEntriesAndSchmidtFactors)
{
    const GeomagModel& m = gGeomagModel;
    EXPECT_EQ(m.epochYear, 2015u);
    EXPECT_EQ(m.maxDegree, 13u);
    EXPECT_EQ(m.g[1][0], -29442.0);
    EXPECT_EQ(m.g[1][1], -1501.0);
    EXPECT_EQ(m.h[1][1], 4797.1);
    EXPECT_EQ(m.g[2][0], -2445.1);
    EXPECT_EQ(m.g[13][13], -0.3);
    EXPECT_EQ(m.h[13][13], -0.8);
    EXPECT_EQ(m.gDot[1][0], 10.3);
    EXPECT_EQ(m.gDot[1][1], 18.1);
    EXPECT_EQ(m.hDot[1][1], -26.6);
    EXPECT_EQ(m.gDot[8][8], 0.3);
    for (int n = 9; n <= 13; ++n)
        for (int k = 0; k <= n; ++k) EXPECT_EQ(m.gDot[n][k] + m.hDot[n][k], 0.0);

    EXPECT_DOUBLE_EQ(m.schmidt[1][0], 1.0);
    EXPECT_DOUBLE_EQ(m.schmidt[2][0], 1.5);
    EXPECT_DOUBLE_EQ(m.schmidt[2][1], std::sqrt(3.0));
    EXPECT_DOUBLE_EQ(m.schmidt[2][2], std::sqrt(3.0) / 2.0);
}

TEST(GeomagModel, DeclinationAtKnownPoints)
{
    struct Case { double year, lat, lon, feet, radians; };
    const Case cases[] = {
        {2015.0, 40.0, -105.0, 5000.0, 0.1494},
        {2015.0, 0.0, 0.0, 0.0, -0.0949},
        {2020.0, 40.0, -105.0, 5000.0, 0.1402},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(gGeomagModel.computeDeclination(c.year, c.lat, c.lon, c.feet), c.radians, 0.00051)
            << c.year << " " << c.lat << " " << c.lon;
}

class MagVarCalculatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::clock::useManual(1000000);
        gAhrsCurrent.store(0);
        makeClockUntrusted();
    }
    void TearDown() override { host::clock::useReal(); }
};

TEST_F(MagVarCalculatorTest, SeventeenCallsMakeOneEvaluation)
{
    MagVarCalculator calculator(gGeomagModel);
    GpsNavRecord nav;
    GpsFixRecord fix;
    fix.antennaAltitudePresent = 1;
    fix.antennaAltitude = 5000.0f;
    fix.altitudeUnit = 'F';
    for (int call = 1; call <= 34; ++call) {
        nav.latitude = 40.0f;
        nav.longitude = -105.0f;
        nav.magneticVariation = 123.0f;
        fix.tick = host::tick();
        calculator.update(nav, fix);
        if (call < 17) {
            EXPECT_EQ(nav.magneticVariation, 0.0f) << "call " << call;
        } else {
            EXPECT_NEAR(nav.magneticVariation, -8.56, 0.02) << "call " << call;
        }
    }
    EXPECT_DOUBLE_EQ(calculator.decimalYear, 2015.0);
    EXPECT_NEAR(calculator.altitude, 5000 * 0.3048 * 0.001, 1e-6);
}

TEST_F(MagVarCalculatorTest, AltitudeSources)
{
    MagVarCalculator calculator(gGeomagModel);
    GpsNavRecord nav;
    GpsFixRecord fix;
    fix.antennaAltitudePresent = 1;
    fix.antennaAltitude = 3280.84f;
    fix.altitudeUnit = 'F';
    fix.tick = host::tick();
    calculator.update(nav, fix);
    EXPECT_NEAR(calculator.altitude, 1.0, 1e-5);

    fix.altitudeUnit = 'M';
    fix.antennaAltitude = 2500.0f;
    host::clock::advance(9999);
    calculator.update(nav, fix);
    EXPECT_NEAR(calculator.altitude, 2.5, 1e-6);

    host::clock::advance(1);  // 10000 ms old: no longer used, and no barometric altitude
    calculator.update(nav, fix);
    EXPECT_EQ(calculator.altitude, 0.0);

    fix.tick = host::tick();
    fix.antennaAltitudePresent = 0;
    calculator.update(nav, fix);
    EXPECT_EQ(calculator.altitude, 0.0);
}

TEST(MagVarCalculator, NonFiniteDeclinationKeepsTheVariation)
{
    MagVarCalculator calculator(gGeomagModel);
    calculator.latitude = 0.7;
    calculator.longitude = -1.8;
    for (int i = 0; i < 17; ++i) calculator.step();
    const float before = calculator.variation();
    ASSERT_NE(before, 0.0f);
    calculator.latitude = std::nan("");
    for (int i = 0; i < 17; ++i) calculator.step();
    EXPECT_FALSE(std::isfinite(calculator.lastDeclination()));
    EXPECT_EQ(calculator.variation(), before);
    EXPECT_EQ(calculator.nextStep(), 0u);
}

TEST(DecimalYear, SinglePrecisionFractions)
{
    CalendarTime t{};
    t.dayOfMonth = 1;
    t.month = 6;
    t.yearsSince1900 = 116;
    EXPECT_EQ(decimalYearOf(t), static_cast<double>(2016.0f + 182.0f * 86400.0f / (366.0f * 86400.0f)));
    EXPECT_NEAR(decimalYearOf(t), 2016.4973, 0.0001);
    t.yearsSince1900 = 117;
    EXPECT_EQ(decimalYearOf(t), static_cast<double>(2017.0f + 181.0f * 86400.0f / (365.0f * 86400.0f)));
}

TEST(DecimalYear, UnusableNavDatesFallBackToTheEpoch)
{
    // The clock is set on a tick that has moved on from its start, as it has on the unit.
    host::ManualClock clock;
    clock.advance(1000);
    makeClockUntrusted();
    GpsNavRecord nav;
    nav.day = 1;
    nav.month = 7;
    nav.year = 16;
    EXPECT_NEAR(decimalYearForUpdate(nav, 2015), 2016.4973, 0.0001);
    for (const auto& [day, year] : {std::pair{0, 16}, std::pair{1, 9}, std::pair{1, 70}}) {
        nav.day = static_cast<std::uint8_t>(day);
        nav.year = static_cast<std::uint8_t>(year);
        EXPECT_EQ(decimalYearForUpdate(nav, 2015), 2015.0) << day << " " << year;
    }
    // A trusted clock time is used when the record has no date.
    host::SystemTime t{};
    t.year = 2017;
    t.month = 7;
    t.day = 1;
    gUtcClock.setTime(t, false);
    nav.day = 0;
    EXPECT_NEAR(decimalYearForUpdate(nav, 2015), 2017.0 + 181.0 / 365.0, 0.0001);
}

}  // namespace
