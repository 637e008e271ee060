// The scripted ARINC navigator against the display's label decoder, and the simulator's reading
// of the labels the display transmits against the display's transmit schedule.

#include "sim/arinc_navigator_sim.h"

#include "io/arinc.h"
#include "io/arinc_labels.h"
#include "settings/nav_source_settings.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A sink that decodes every word straight into the display (no link).
class DecodingSink : public sim::ArincWordSink {
public:
    // Every word is counted, parity errors included, but only words with good parity reach the
    // decoder.
    void sendReceivedWord(int receiver, std::uint32_t word, bool parityError) override
    {
        ++words;
        if (!parityError) arinc.decodeWord(word, receiver);
    }
    // The decoder writes into the global gArincData, which is where the tests read the results.
    ARINC arinc;
    int words = 0;
};

class ArincNavigatorSimTest : public ::testing::Test {
protected:
    // The global ARINC data is reset on both sides, so decoded values never carry from one test
    // into another.
    void SetUp() override { resetArincData(); }
    void TearDown() override { resetArincData(); }
    host::ManualClock clock{100000};
};

TEST_F(ArincNavigatorSimTest, OnTheCenterlineTheDisplayDecodesCentredNeedles)
{
    DecodingSink sink;
    sim::ArincNavigatorConfig config;
    config.periodMs = 0;  // rounds on request
    sim::ArincNavigatorSim navigator(sink, config);
    sim::FlightState s;
    // Multiplying -cos by -1 is the same as adding 3/60·cos(160°): 3 nm along 160 degrees from the
    // point. The east offset is divided by cos(latitude) to turn nautical miles into degrees of
    // longitude.
    s.latitudeDeg = 47.45 - 3.0 / 60.0 * std::cos(160.0 * M_PI / 180.0) * -1.0;  // 3 nm out along 160
    s.longitudeDeg = -122.31 + 3.0 / 60.0 * std::sin(160.0 * M_PI / 180.0) / std::cos(47.45 * M_PI / 180.0);
    // This places the aircraft on a 3-degree path over 430 ft: 3 nm is about 18228 ft, and tan 3°
    // gives about 955 ft, so about 1385 ft in all.
    s.altitudeFt = 430.0 + 3.0 * 6076.115 * std::tan(3.0 * M_PI / 180.0);
    // valuesFor is static and sends nothing; it checks the geometry before any word is decoded.
    const sim::ArincNavigatorValues v = sim::ArincNavigatorSim::valuesFor(s, config);
    EXPECT_NEAR(v.bearingFromStationDeg, 160.0, 0.5);
    EXPECT_NEAR(v.localizerDdm, 0.0, 0.01);
    EXPECT_NEAR(v.glideslopeDdm, 0.0, 0.01);
    EXPECT_NEAR(v.crossTrackNm, 0.0, 0.03);

    for (int i = 0; i < 10; ++i) navigator.sendRound(s);
    EXPECT_EQ(navigator.roundsSent(), 10u);
    const ArincData& d = gArincData;
    EXPECT_EQ(d.navFrequencyKhz.load(), 110300u);
    EXPECT_EQ(d.navFrequencyIsIls.load(), 1u);
    EXPECT_EQ(d.locValid.load(), 1u);
    EXPECT_LE(std::abs(d.locDeviation.load()), 5);
    EXPECT_EQ(d.gsValid.load(), 1u);
    EXPECT_LE(std::abs(d.gsDeviation.load()), 5);
    // Each decoded bearing moves the display's value one eighth of the way from 0, so after ten
    // rounds it reads 160·(1 − 0.875^10), about 117.9, not 160.
    EXPECT_NEAR(d.vorBearing.load(), 160.0 * (1.0 - std::pow(7.0 / 8.0, 10)), 0.5);  // smoothing up from 0
    EXPECT_EQ(gArincGpsChannel.load(), 0);
    EXPECT_EQ(d.gpsNavMode.load(), 1);
    EXPECT_FLOAT_EQ(d.lateralScale.load(), 1.0f);
    EXPECT_FLOAT_EQ(d.verticalScale.load(), 150.0f);
    EXPECT_EQ(d.gpsLabelMask.load(), 7u);
    EXPECT_EQ(d.dateYear.load(), 2021);
    EXPECT_EQ(d.timeHours.load(), 10);
    EXPECT_EQ(d.timeMinutes.load(), 20);
}

TEST_F(ArincNavigatorSimTest, RightOfCourseGivesTheSignsTheDisplayExpects)
{
    DecodingSink sink;
    sim::ArincNavigatorConfig config;
    config.periodMs = 0;
    sim::ArincNavigatorSim navigator(sink, config);
    sim::FlightState s;
    // 3 nm out along 170 (right of the 160 course), high.
    s.latitudeDeg = 47.45 + 3.0 / 60.0 * std::cos(170.0 * M_PI / 180.0);
    s.longitudeDeg = -122.31 + 3.0 / 60.0 * std::sin(170.0 * M_PI / 180.0) / std::cos(47.45 * M_PI / 180.0);
    // At 3000 ft the aircraft is well above the path, so the vertical deviation is positive.
    s.altitudeFt = 3000.0;
    const sim::ArincNavigatorValues v = sim::ArincNavigatorSim::valuesFor(s, config);
    EXPECT_GT(v.localizerDdm, 0.0);
    EXPECT_GT(v.crossTrackNm, 0.0);
    EXPECT_LT(v.rollSteeringRad, 0.0);
    EXPECT_GT(v.verticalDeviationFt, 0);
    // Forty rounds let the smoothed bearing reach about 170·(1 − 0.875^40), about 169.2, which is
    // within the 1-degree tolerance.
    for (int i = 0; i < 40; ++i) navigator.sendRound(s);
    EXPECT_GT(gArincData.locDeviation.load(), 100);
    EXPECT_GT(gArincData.crossTrack.load(), 0.0f);
    EXPECT_LT(gArincData.rollSteering.load(), 0.0f);
    EXPECT_NEAR(gArincData.vorBearing.load(), 170.0f, 1.0f);
}

TEST(ArincDisplayLabels, TheSimulatorReadsWhatTheDisplaySends)
{
    host::ManualClock clock{100000};
    // With this flag set, the due words include the altimeter setting that r.altimeter checks. It
    // is cleared again before the expectations, so the global is restored whatever they find.
    gArincSendBaroset = 1;
    ArincTransmitBlock b;
    b.headingValid = b.rollValid = b.pitchValid = b.baroAltitudeValid = b.pressureAltitudeValid = 1;
    b.airspeedValid = 1;
    // The block carries angles in radians; the simulator's readings come back in degrees.
    b.heading = static_cast<float>(250.0 * M_PI / 180.0);
    b.roll = static_cast<float>(-12.0 * M_PI / 180.0);
    b.pitch = static_cast<float>(4.5 * M_PI / 180.0);
    b.baroAltitude = 5520;
    b.pressureAltitude = 5400;
    b.indicatedAirspeed = 118.25f;
    // The block is stamped with the same tick the words are built at, so it counts as current.
    b.blockTick = clock.now();
    ArincLabelState state;
    ArincDueWords due;
    buildDueArincWords(state, b, clock.now(), due);
    sim::DisplayArincReadings r;
    // Every word the display schedules must be one the simulator can read.
    for (int i = 0; i < due.count; ++i) EXPECT_TRUE(sim::readDisplayArincWord(due.words[i], r));
    gArincSendBaroset = 0;
    EXPECT_TRUE(r.heading && r.roll && r.pitch && r.baroAltitude && r.pressureAltitude && r.airspeed && r.altimeter);
    EXPECT_NEAR(r.headingDeg, 250.0, 0.01);
    EXPECT_NEAR(r.rollDeg, -12.0, 0.02);
    EXPECT_NEAR(r.pitchDeg, 4.5, 0.02);
    EXPECT_EQ(r.baroAltitudeFt, 5520);
    EXPECT_EQ(r.pressureAltitudeFt, 5400);
    EXPECT_DOUBLE_EQ(r.indicatedKt, 118.25);
    EXPECT_NEAR(r.altimeterInHg, 29.92, 1e-9);
    EXPECT_EQ(r.ssm121, 1u);  // no roll-steering command
}

}  // namespace
