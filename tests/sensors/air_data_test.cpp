// Air data: airspeed conversions against the standard atmosphere, the altimeter correction, the
// unity: alone (its helpers share names with other tests of the folder)
// outside air temperature sources, density altitude, the wind estimate of a known triangle, the
// per-packet computation and the 64-bit trip distance.

#include "sensors/air_data.h"
#include "sensors/air_data_values.h"
#include "sensors/airspeed_conversions.h"
#include "sensors/wind_estimate.h"

#include "base/frame_flags.h"
#include "base/geo/own_position.h"
#include "engine/engine_monitor_reader.h"
#include "host/time.h"
#include "sensors/ahrs_data.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/engine_statistics.h"
#include "settings/navigation_settings.h"
#include "settings/persisted_value.h"
#include "settings/pfd_state_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

class AirDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gAltimeterSetting.store(29.92f);
        gAhrsCurrent.store(0);
        gEngineDataValid.store(0);
        gOutsideAirTemperatureSource.store(0);
    }
    host::ManualClock clock{50000};
};

TEST_F(AirDataTest, TrueAirspeedAgainstTheStandardAtmosphere)
{
    // Without AHRS or engine temperature the standard atmosphere's temperature is used.
    EXPECT_NEAR(convertIasToTas(100.0f, 0), 100.0f, 0.05f);
    EXPECT_NEAR(gOutsideAirTemp.load(), 15.0f, 1e-4f);
    EXPECT_NEAR(convertIasToTas(100.0f, 10000), 116.2f, 0.1f);
    EXPECT_NEAR(gOutsideAirTemp.load(), -4.812f, 1e-3f);
    EXPECT_NEAR(convertIasToTas(150.0f, 20000), 204.0f, 0.5f);  // density ratio 0.533 at 20,000 ft, with compressibility
    for (const int altitude : {0, 5000, 10000, 18000}) {
        for (const float ias : {60.0f, 120.0f, 250.0f}) {
            EXPECT_NEAR(convertTasToIas(convertIasToTas(ias, altitude), altitude), ias, 0.05f) << altitude << " " << ias;
        }
    }
    EXPECT_NEAR(gMachNumber.load(), 0.0f, 1.0f);  // set by the last conversion
}

TEST_F(AirDataTest, AltimeterCorrectionLimits)
{
    EXPECT_EQ(altimeterCorrectionFeet(30.92f), 910);
    EXPECT_EQ(altimeterCorrectionFeet(28.92f), -945);
    EXPECT_EQ(altimeterCorrectionFeet(29.92f), 0);
    EXPECT_EQ(altimeterCorrectionFeet(34.0f), 3712);
    EXPECT_EQ(altimeterCorrectionFeet(26.0f), -3704);
}

TEST_F(AirDataTest, OutsideAirTemperatureSources)
{
    AhrsData ahrs;
    ahrs.outsideAirTemp = -41;  // degrees F
    gAhrsData.publish(ahrs);
    {
        EngineData engine;
        engine.oat = 50;
        gEngineData.publish(engine);
    }  // 10 C
    const float standard = 15.0f;

    struct Case { int source; int ahrsCurrent; int engineValid; int ahrsF; float expected; };
    const Case cases[] = {
        {0, 1, 1, -41, 10.0f},                       // Auto: AHRS below -40 F ignored, engine used
        {0, 1, 0, -41, standard},                    // ... and without the engine, the standard value
        {0, 1, 1, -40, -40.0f},                      // -40 F is used
        {0, 0, 1, 59, 10.0f},                        // AHRS not current
        {1, 1, 1, -41, (-41.0f - 32.0f) * 0.5555556f},  // AHRS: used without the -40 test
        {1, 0, 1, 59, standard},
        {2, 1, 1, 59, 10.0f},                        // OKU
        {2, 1, 0, 59, standard},
    };
    for (const Case& c : cases) {
        ahrs.outsideAirTemp = static_cast<std::int8_t>(c.ahrsF);
        gAhrsData.publish(ahrs);
        gAhrsCurrent.store(c.ahrsCurrent);
        gEngineDataValid.store(c.engineValid);
        gOutsideAirTemperatureSource.store(c.source);
        EXPECT_NEAR(selectOutsideAirTemp(0), c.expected, 1e-4f) << c.source << " " << c.ahrsCurrent << " " << c.engineValid;
    }
    gOutsideAirTemperatureSource.store(7);  // other values keep the last temperature
    gOutsideAirTemp.store(-3.0f);
    EXPECT_EQ(selectOutsideAirTemp(0), -3.0f);
    EXPECT_EQ(gOutsideAirTemp.load(), -3.0f);
}

TEST_F(AirDataTest, DensityAltitude)
{
    EXPECT_NEAR(computeDensityAltitude(0, 15.0f), 0, 1);
    EXPECT_NEAR(computeDensityAltitude(5000, 15.0f - 5000 * 0.0019812f), 5000, 1);
    // A hot day: 5000 ft at 25 C (ISA + 20) is about 7,400 ft; a cold one lower than the pressure altitude.
    const std::int32_t hot = computeDensityAltitude(5000, 25.0f);
    EXPECT_GT(hot, 7200);
    EXPECT_LT(hot, 7700);
    EXPECT_LT(computeDensityAltitude(5000, -15.0f), 3000);
}

TEST_F(AirDataTest, PerPacketValues)
{
    AhrsData ahrs;
    ahrs.roll = 0.2f;
    ahrs.pitch = -0.05f;
    ahrs.heading = 0.1f;
    ahrs.airspeed = 168.78f;  // 100 kt in ft/s
    ahrs.airspeedValid = true;
    ahrs.pressureAltitude = 4000;
    ahrs.pressureAltitudeRaw = 4010;
    ahrs.verticalSpeed = 500;
    ahrs.packetTick = host::tick();
    gAhrsData.publish(ahrs);
    gMagneticVariation.store(0.2f);  // 0.2 rad west: true = magnetic - variation
    gAltimeterSetting.store(30.92f);
    computeAirData();
    EXPECT_FLOAT_EQ(gRoll.load(), 0.2f);
    EXPECT_FLOAT_EQ(gSinRoll.load(), std::sin(0.2f));
    EXPECT_NEAR(gTrueHeading.load(), 2.0 * kPi - 0.1, 1e-5);
    EXPECT_NEAR(gIndicatedAirspeed.load(), 100.0f, 0.01f);
    EXPECT_EQ(gBaroAltitude.load(), 4910);
    EXPECT_EQ(gBaroAltitudeUnfiltered.load(), 4920);
    EXPECT_GT(gTrueAirspeed.load(), 105.0f);
    EXPECT_NEAR(gStandardRateBank.load(), std::atan(gTrueAirspeed.load() * 0.002746732f), 1e-6f);
    gMagneticVariation.store(0.0f);
}

TEST_F(AirDataTest, WindEstimateOfAKnownTriangle)
{
    // Heading 0, 100 kt true; GPS track 5.71 degrees at 100.5 kt: a wind of 10 kt from 270 degrees.
    AhrsData ahrs;
    ahrs.airspeedValid = true;
    ahrs.attitudeValid = true;
    gAhrsData.publish(ahrs);
    gAhrsCurrent.store(1);
    gTrueAirspeed.store(100.0f);
    gTrueHeading.store(0.0f);
    gGpsGroundSpeed.store(100.5f);
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav.valid = true;
        gGpsNav.track = 5.71f;
        gGpsNav.tick = host::tick();
    }
    gSelectedGpsRecord.store(&gGpsNav);
    gWindX.store(0.0f);
    gWindY.store(0.0f);
    updateWindFromGps(&gGpsNav);
    EXPECT_NEAR(gWindSpeed.load(), 2.5f, 0.01f);  // a quarter of the way
    for (int i = 0; i < 60; ++i) updateWindFromGps(&gGpsNav);
    EXPECT_NEAR(gWindSpeed.load(), 10.0f, 0.01f);
    EXPECT_NEAR(gWindDirection.load() * 57.29578f, 270.0f, 0.05f);
    EXPECT_EQ(gWindTick.load(), gGpsNav.tick);
    const WindRecord w = getCurrentWindRecord();
    EXPECT_NEAR(w.newerSpeed, 10.0f, 0.01f);
    EXPECT_NEAR(w.olderSpeed, 10.0f, 0.01f);

    // Not the selected record, a bank of 30 degrees or an old fix: no estimate.
    const float before = gWindX.load();
    GpsNavRecord other;
    updateWindFromGps(&other);
    ahrs.roll = 0.5236f;
    gAhrsData.publish(ahrs);
    updateWindFromGps(&gGpsNav);
    ahrs.roll = 0.0f;
    gAhrsData.publish(ahrs);
    clock.advance(10000);
    updateWindFromGps(&gGpsNav);
    EXPECT_EQ(gWindX.load(), before);
    gSelectedGpsRecord.store(nullptr);
}

TEST_F(AirDataTest, TheVirtualGps2FeedStandsForGps2)
{
    AhrsData ahrs;
    ahrs.airspeedValid = true;
    ahrs.attitudeValid = true;
    gAhrsData.publish(ahrs);
    gAhrsCurrent.store(1);
    gTrueAirspeed.store(100.0f);
    gTrueHeading.store(0.0f);
    gGpsGroundSpeed.store(100.5f);
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav.valid = true;
        gGpsNav.track = 5.71f;
        gGpsNav.tick = host::tick();
    }
    gSelectedGpsRecord.store(&gGps2Nav);
    gVirtualGps2Source.store(&gGps1Nav);
    gWindX.store(0.0f);
    gWindY.store(0.0f);
    gWindSpeed.store(0.0f);
    gNavSource.store(kNavGps2);
    updateWindFromGps(&gGps1Nav);  // Virtual GPS2 off: GPS1's record is not the selected one
    EXPECT_EQ(gWindSpeed.load(), 0.0f);
    gVirtualGps2.store(1);
    updateWindFromGps(&gGps1Nav);  // on: it feeds GPS2, which is selected
    EXPECT_NEAR(gWindSpeed.load(), 2.5f, 0.01f);
    gVirtualGps2.store(0);
    gVirtualGps2Source.store(nullptr);
    gNavSource.store(kNavGps1);
    gSelectedGpsRecord.store(nullptr);
}

TEST_F(AirDataTest, WindTriangleForAHeading)
{
    // 10 kt from 270 at 100 kt heading 000: ground speed 100.5, drift +5.71 degrees (to the right).
    const WindTriangle w = solveWindTriangle(0.0f, static_cast<float>(1.5 * kPi), 10.0f, 100.0f);
    EXPECT_NEAR(w.groundSpeed, 100.5f, 0.01f);
    EXPECT_NEAR(w.drift * 57.29578f, 5.71f, 0.01f);
    const WindTriangle calm = solveWindTriangle(1.0f, 0.0f, 0.0f, 100.0f);
    EXPECT_FLOAT_EQ(calm.groundSpeed, 100.0f);
    EXPECT_FLOAT_EQ(calm.drift, 0.0f);
}

TEST_F(AirDataTest, TripDistanceDoesNotWrap)
{
    // 1,193 units x 3,600,000 ms is past 2^32: the 64-bit sum keeps counting.
    gInFlight.store(1);
    gTripSums.tasSum = 0.0f;
    gTripSums.tasCount = 0;
    gTripSums.airDistance = 4294967295ull - 1000;
    AhrsData ahrs;
    ahrs.airspeed = 168.78f;
    ahrs.airspeedValid = true;
    ahrs.packetTick = host::tick();
    gTripSums.airDistanceTick = ahrs.packetTick - 1500;
    gAhrsData.publish(ahrs);
    computeAirData();
    EXPECT_GT(gEngineStatistics.airDistance.load(), 4294967295ull);  // the saved variable itself
    EXPECT_EQ(gTripSums.tasCount, 1u);
    gInFlight.store(0);


    // Saved as decimal text: the old 32-bit text loads, the wider value writes and reads back.
    SlowUInt64Value saved(40, &gEngineStatistics.airDistance);
    saved.fromString("4294967295", 0);
    EXPECT_EQ(gEngineStatistics.airDistance.load(), 4294967295ull);
    EXPECT_FALSE(saved.isChanged());
    gEngineStatistics.airDistance.store(5000000000ull);
    EXPECT_TRUE(saved.isChanged());
    char text[32] = {};
    saved.toString(text, sizeof text, 1);
    EXPECT_STREQ(text, "5000000000");
    saved.commitSaved();
    EXPECT_FALSE(saved.isChanged());
    saved.fromString("5000000000", 0);
    EXPECT_EQ(gEngineStatistics.airDistance.load(), 5000000000ull);
}

}  // namespace
