// The flight-data computation: its outputs without steering laws, non-finite values kept out of
// the outputs marked valid, and a packet of the unit that is not selected changing no output.

#include "sensors/flight_data.h"

#include "ahrs_test_support.h"
#include "base/frame_flags.h"
#include "io/arinc.h"
#include "io/autopilot_gps_writer.h"
#include "sensors/ahrs_combination.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"
#include "sensors/steering_outputs.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_gain_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A module object to receive the transmit block (no link bound).
class ArincBlockHolder {
public:
    ArincBlockHolder() { gArinc.store(arinc_.get()); }
    ~ArincBlockHolder() { gArinc.store(nullptr); }
    ArincTransmitBlock block() const { return arinc_->copyTransmitBlock(); }

private:
    std::unique_ptr<ARINC> arinc_ = std::make_unique<ARINC>();
};

class FlightDataTest : public ::testing::Test {
protected:
    // storeCouplerSteering writes into the writer through gAutopilotGpsWriter, so the writer is
    // bound for each test and unbound afterwards.
    void SetUp() override { gAutopilotGpsWriter.store(&writer); }
    void TearDown() override { gAutopilotGpsWriter.store(nullptr); }
    host::ManualClock clock{20000};
    ArincBlockHolder arinc;
    AutopilotGpsWriter writer;  // never attached: no thread
};

TEST_F(FlightDataTest, OutputsWithoutPitchCommand)
{
    gVerticalAutopilotFunctions.store(0);  // no pitch command (no pitch servo engaged)
    AhrsData ahrs;
    ahrs.attitudeValid = true;
    ahrs.airspeedValid = true;
    ahrs.altitudeValid = true;
    ahrs.headingStatus = 1;
    ahrs.rollRaw = 0.1f;
    ahrs.pitchRaw = 0.05f;
    ahrs.headingRaw = 1.0f;
    ahrs.pressureAltitudeRaw = 3000;
    gAhrsData.publish(ahrs);
    // A true airspeed of 10 falls below the steering floor, so the steering speed is 25. The
    // feet-per-minute value still uses the true 10: 10 × 6076.115 / 60 ≈ 1012.7.
    gTrueAirspeed.store(10.0f);
    computeFlightData();

    EXPECT_FLOAT_EQ(gSteeringSpeeds.steeringKnots.load(), 25.0f);  // floored
    EXPECT_NEAR(gSteeringSpeeds.trueFeetPerMinute.load(), 10.0f * 6076.115f / 60.0f, 0.01f);
    EXPECT_EQ(gRollSteeringValid.load(), 1);  // the heading bug (GPS source without position)
    EXPECT_EQ(gPitchSteeringValid.load(), 0);
    EXPECT_EQ(gVerticalSteeringMode.load(), kVerticalSteeringNone);
    const ArincTransmitBlock block = arinc.block();
    EXPECT_EQ(block.blockTick, host::tick());
    EXPECT_TRUE(block.headingValid);
    EXPECT_FLOAT_EQ(block.heading, 1.0f);
    EXPECT_TRUE(block.rollValid);
    EXPECT_TRUE(block.pitchValid);
    EXPECT_FLOAT_EQ(block.roll, 0.1f);
    EXPECT_FLOAT_EQ(block.pitch, 0.05f);
    EXPECT_TRUE(block.pressureAltitudeValid);
    EXPECT_TRUE(block.baroAltitudeValid);
    EXPECT_EQ(block.pressureAltitude, 3000);
    EXPECT_TRUE(block.rollSteeringValid);
    EXPECT_FALSE(block.label122Valid);
    // couplerTick is set to a nonzero value, so its reset to 0 shows that no lateral target was
    // produced.
    writer.couplerTick.store(1);
    ahrs.headingStatus = 0;  // no usable heading: no lateral target
    gAhrsData.publish(ahrs);
    computeFlightData();
    EXPECT_FALSE(arinc.block().rollSteeringValid);
    EXPECT_EQ(writer.couplerTick.load(), 0u);  // no lateral target

    gTrueAirspeed.store(120.0f);
    computeFlightData();
    EXPECT_FLOAT_EQ(gSteeringSpeeds.steeringKnots.load(), 120.0f);
    // The vertical-functions setting is restored for later tests.
    gVerticalAutopilotFunctions.store(1);
}

TEST_F(FlightDataTest, NonFiniteValuesNeverGoOutValid)
{
    AhrsData ahrs;
    ahrs.attitudeValid = true;
    ahrs.airspeedValid = true;
    ahrs.headingStatus = 1;
    // Each field is checked on its own. The NaN roll and infinite heading go out invalid, while
    // the finite pitch stays valid. The NaN true airspeed yields the 25 floor and not a NaN
    // steering speed.
    ahrs.rollRaw = kNaN;
    ahrs.pitchRaw = 0.0f;
    ahrs.headingRaw = std::numeric_limits<float>::infinity();
    gAhrsData.publish(ahrs);
    gTrueAirspeed.store(kNaN);
    gFlightDirectorRoll.store(0.25f);
    gFlightDirectorPitch.store(0.125f);
    computeFlightData();
    const ArincTransmitBlock block = arinc.block();
    EXPECT_FALSE(block.rollValid);  // roll not finite
    EXPECT_TRUE(block.pitchValid);  // pitch finite
    EXPECT_FALSE(block.headingValid);
    EXPECT_EQ(block.blockTick, host::tick());

    // An airspeed that is not finite goes out invalid.
    gIndicatedAirspeed.store(kNaN);
    computeFlightData();
    EXPECT_FALSE(arinc.block().airspeedValid);
    gIndicatedAirspeed.store(100.0f);
    computeFlightData();
    EXPECT_TRUE(arinc.block().airspeedValid);
    EXPECT_TRUE(std::isfinite(gFlightDirectorRoll.load()));
    EXPECT_TRUE(std::isfinite(gFlightDirectorPitch.load()));
    EXPECT_FLOAT_EQ(gSteeringSpeeds.steeringKnots.load(), 25.0f);

    // The external-autopilot output: a non-finite command is stored as no command.
    storeCouplerSteering(kNaN, 12345);
    EXPECT_EQ(writer.couplerTick.load(), 0u);
    EXPECT_EQ(writer.couplerSteering.load(), 0.0f);
    storeCouplerSteering(0.3f, 12345);
    EXPECT_EQ(writer.couplerTick.load(), 12345u);
    EXPECT_FLOAT_EQ(writer.couplerSteering.load(), 0.3f);
}

TEST_F(FlightDataTest, SteeringProfileChoice)
{
    struct Case { int setting; const SteeringProfile* expected; };
    // The profile starts at index 1, so each case shows a change. Settings 1 and 2 pick index 0
    // and 1, 3 or more picks index 2, and Auto (0) picks index 0 when no servos are present.
    gSteeringProfile.store(&kSteeringProfiles[1]);
    const Case cases[] = {{1, &kSteeringProfiles[0]}, {3, &kSteeringProfiles[2]}, {9, &kSteeringProfiles[2]},
                          {2, &kSteeringProfiles[1]}, {0, &kSteeringProfiles[0]}};  // Auto without servos: first
    for (const Case& c : cases) {
        gAutopilotControlProfile.store(c.setting);
        selectSteeringProfile();
        EXPECT_EQ(gSteeringProfile.load(), c.expected) << c.setting;
    }
    gAutopilotControlProfile.store(0);
    EXPECT_EQ(kSteeringProfiles[2].entries[21], 54);
    EXPECT_EQ(kSteeringProfiles[0].entries[12], 256);
}

// Two units, AHRS-1 chosen: a packet of AHRS-2 rewrites its own record but no output of the
// flight-data computation.
class FlightDataUnitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        createAhrsUnits();
        // Source 1 here still results in unit 0 being selected after its first packet, as the test
        // asserts. TearDown sets the source back to 0.
        gAhrsSource.store(1);
    }
    void TearDown() override
    {
        destroyAhrsUnits();
        gAhrsSource.store(0);
    }
    host::ManualClock clock{5000};
    ArincBlockHolder arinc;
};

TEST_F(FlightDataUnitsTest, PacketOfTheOtherUnitChangesNoOutput)
{
    AttitudeWords w;
    w.roll = 1000;
    w.airspeed = 1000;
    const Bytes packet = attitudePacket(w);
    gAhrsUnits[0]->processReceived(packet.data(), packet.size());
    ASSERT_EQ(gAhrsSelectedUnit.load(), 0);
    const ArincTransmitBlock first = arinc.block();
    EXPECT_EQ(first.blockTick, host::tick());

    // The clock is advanced, so any new transmit block would carry a different tick. The
    // flight-director roll is set so that an overwrite would show.
    clock.advance(70);
    gFlightDirectorRoll.store(0.5f);
    w.roll = 9000;
    const Bytes other = attitudePacket(w);
    gAhrsUnits[1]->processReceived(other.data(), other.size());
    const ArincTransmitBlock after = arinc.block();
    EXPECT_EQ(after.blockTick, first.blockTick);
    EXPECT_EQ(after.roll, first.roll);
    EXPECT_EQ(gFlightDirectorRoll.load(), 0.5f);
}

}  // namespace
