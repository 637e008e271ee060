// Step 3 of the flight-data computation (estimate, sensor, another display's value) and the two
// calibration points taken from the AHRS unit's running sums.
#include "sensors/angle_of_attack.h"

#include "pfd/aoa_indicator.h"
#include "host/time.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/steering_outputs.h"
#include "settings/pfd_settings.h"
#include "aoa_calibration_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each test shares these global atomics, so SetUp puts them all in a known state, and TearDown
// calls it again so later tests start from the same values. With all three valid flags set,
// computeAngleOfAttack does its work; the last step of the source test shows that clearing
// airspeedValid leaves gAngleOfAttack as it was.
class AngleOfAttackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ahrs_.attitudeValid = ahrs_.altitudeValid = ahrs_.airspeedValid = true;
        ahrs_.packetTick = 100000;
        gAoaEstimate.store(0.0f);
        gMeasuredAoaAverage.store(0.0f);
        gAoaCalibrationState.store(0);
        // -151 is the value the offset test treats as unset. With it, a level call adds nothing to
        // the estimate, while -150 already moves it.
        gAoaPitchOffset.store(-151);
        gUseMeasuredAoa.store(0);
        gMeasuredAoaScale.store(0.0f);
        gMeasuredAoaOffset.store(0.0f);
        gLinkedAoaValidUntil.store(0);
    }
    void TearDown() override { SetUp(); }
    AhrsData ahrs_;
};

// The roll is 20 degrees converted to radians. Airspeed is set equal to the configured Vs1. The
// 400 calls let the filtered estimate settle within 0.01 of 15. gAoaMeasured stays 0 because SetUp
// turned the measured source off.
TEST_F(AngleOfAttackTest, SteepBankAtVs1TendsToFifteenDegrees)
{
    ahrs_.rollRaw = 20.0f * 0.017453292f;
    gCalibratedAirspeed.store(static_cast<float>(gStallSpeedCleanConfigVs1.load()));
    for (int i = 0; i < 400; ++i) computeAngleOfAttack(ahrs_, 8000.0f);
    EXPECT_NEAR(gAngleOfAttack.load(), 15.0f, 0.01f);
    EXPECT_EQ(gAoaMeasured.load(), 0);
}

TEST_F(AngleOfAttackTest, PitchOffsetNeverSetAddsNothing)
{
    struct Case { int offset; float estimate; };
    // The numbers show the offset entering at a tenth of its value before the 0.05 weight. -150
    // gives 0.05 × -15 = -0.75, and 100 gives 0.05 × 10 = 0.5. -151 gives exactly 0.
    for (const Case c : {Case{-151, 0.0f}, Case{-150, -0.75f}, Case{100, 0.5f}}) {
        // The estimate is reset for each case, so the result is one call's contribution and not a
        // sum over cases.
        gAoaEstimate.store(0.0f);
        gAoaPitchOffset.store(c.offset);
        computeAngleOfAttack(ahrs_, 8000.0f);  // level, no climb: the offset alone, weighted 0.05
        EXPECT_NEAR(gAoaEstimate.load(), c.estimate, 1e-5f) << c.offset;
    }
}

TEST_F(AngleOfAttackTest, SourcesFallBackFromSensorToLinkedDisplayToEstimate)
{
    // First step: the sensor is usable by status, but its scale of 0 is not. The linked display's
    // 4.0 is used while its expiry tick lies ahead, and this still counts as measured.
    ahrs_.aoaStatus = 1;
    ahrs_.aoaRatio = 2.0f;
    gUseMeasuredAoa.store(1);
    gMeasuredAoaScale.store(0.0f);  // unusable scale
    gLinkedAoa.store(4.0f);
    gLinkedAoaValidUntil.store(ahrs_.packetTick + 1000);
    EXPECT_TRUE(computeAngleOfAttack(ahrs_, 8000.0f));
    EXPECT_EQ(gAngleOfAttack.load(), 4.0f);
    EXPECT_EQ(gAoaMeasured.load(), 1);

    // With the linked value expired and the scale still 0, the function returns false and falls
    // back to the estimate. One level call decays 2.5 by the 0.95 weight, since the unset offset
    // adds nothing.
    gLinkedAoaValidUntil.store(0);
    gAoaEstimate.store(2.5f);
    EXPECT_FALSE(computeAngleOfAttack(ahrs_, 8000.0f));
    EXPECT_NEAR(gAngleOfAttack.load(), 2.5f * 0.95f, 1e-5f);
    EXPECT_EQ(gAoaMeasured.load(), 0);

    // Once the scale is usable, the sensor value is scale × ratio + offset = 3 × 2 + 1 = 7.
    gMeasuredAoaScale.store(3.0f);
    gMeasuredAoaOffset.store(1.0f);
    computeAngleOfAttack(ahrs_, 8000.0f);
    EXPECT_NEAR(gAngleOfAttack.load(), 3.5f, 1e-5f);  // (0 + 7) / 2
    EXPECT_EQ(gAoaMeasured.load(), 1);

    // The scale and sensor are still usable here, so only the calibration state decides the
    // source.
    gAoaCalibrationState.store(2);  // a calibration shows the estimate
    computeAngleOfAttack(ahrs_, 8000.0f);
    EXPECT_EQ(gAoaMeasured.load(), 0);

    ahrs_.airspeedValid = false;  // kept unchanged
    // A value no call would produce is stored first, so an untouched output can be detected.
    gAngleOfAttack.store(9.0f);
    computeAngleOfAttack(ahrs_, 8000.0f);
    EXPECT_EQ(gAngleOfAttack.load(), 9.0f);
}

// Adds the AHRS units, because feedAoaCalibrationPoint feeds gAhrsUnits[0] and the capture reads
// the selected unit's sums. TearDown destroys the units before the base resets the globals.
class AoaCalibrationPointsTest : public AngleOfAttackTest {
protected:
    void SetUp() override
    {
        AngleOfAttackTest::SetUp();
        createAhrsUnits();
        gAhrsSelectedUnit.store(0);
    }
    void TearDown() override
    {
        destroyAhrsUnits();
        AngleOfAttackTest::TearDown();
    }
    host::ManualClock clock_{500000};
};

TEST_F(AoaCalibrationPointsTest, TwoPointsGiveScaleAndOffsetAndDegeneratePointsFail)
{
    // State 3 asks for the first point. Success moves it to 4, and state 6 asks for the second
    // point, with success moving it to 7.
    gAoaCalibrationState.store(3);
    captureAoaCalibrationPoint();  // no samples yet: waits
    EXPECT_EQ(gAoaCalibrationState.load(), 3);

    // The state goes back to 0 while samples are fed, and is set to 3 or 6 again only for the
    // capture.
    gAoaCalibrationState.store(0);
    feedAoaCalibrationPoint(2730, 80000);  // about 15 degrees of pitch
    gAoaCalibrationState.store(3);
    captureAoaCalibrationPoint();
    ASSERT_EQ(gAoaCalibrationState.load(), 4);
    gAoaCalibrationState.store(0);
    feedAoaCalibrationPoint(910, 40000);  // about 5 degrees
    gAoaCalibrationState.store(6);
    captureAoaCalibrationPoint();
    ASSERT_EQ(gAoaCalibrationState.load(), 7) << aoaCalibrationPoint(0).angle << " " << aoaCalibrationPoint(0).raw << " " << aoaCalibrationPoint(1).angle << " " << aoaCalibrationPoint(1).raw;
    const AoaCalibrationPoint p1 = aoaCalibrationPoint(0), p2 = aoaCalibrationPoint(1);
    // The captured angle is the pitch word times 0.005493164 degrees, so 2730 gives about 14.996.
    EXPECT_NEAR(p1.angle, 2730 * 0.005493164f, 0.01f);
    // The scale is the slope of angle over raw between the two points. The offset then puts p2 on
    // that line.
    const float scale = (p1.angle - p2.angle) / (p1.raw - p2.raw);
    EXPECT_NEAR(gMeasuredAoaScale.load(), scale, std::fabs(scale) * 1e-4f);
    EXPECT_NEAR(gMeasuredAoaOffset.load(), p2.angle - scale * p2.raw, 1e-3f);
    EXPECT_EQ(gUseMeasuredAoa.load(), 1);

    // The same raw value twice: failed, the sensor switched off.
    gAoaCalibrationState.store(0);
    // One feed, then both captures read the same sums. The two raws are equal, so the slope's
    // denominator is zero, and the calibration ends in state 9 with the scale cleared and the
    // sensor off.
    feedAoaCalibrationPoint(2730, 60000);
    gAoaCalibrationState.store(3);
    captureAoaCalibrationPoint();
    gAoaCalibrationState.store(6);
    captureAoaCalibrationPoint();
    EXPECT_EQ(gAoaCalibrationState.load(), 9);
    EXPECT_EQ(gMeasuredAoaScale.load(), 0.0f);
    EXPECT_EQ(gUseMeasuredAoa.load(), 0);
}

TEST_F(AoaCalibrationPointsTest, DataCollectionCountsDownFromTenSecondsToZero)
{
    restartAhrsAveraging();
    AttitudeWords w;
    w.airspeed = 1500;
    const Bytes attitude = attitudePacket(w);
    // The payload follows the layout feedAoaCalibrationPoint builds: a status byte, then two
    // 24-bit values, most significant byte first, padded to 11 bytes.
    const Bytes aoa{1, 0x01, 0x86, 0xA0, 0x00, 0x9C, 0x40, 0, 0, 0, 0};
    const Bytes sensor = ahrsTestPacket(kAhrsAoa, aoa);
    // 15 samples a second of each kind; seconds round up.
    struct Step { int attitudes, sensors, secondsLeft; };
    // 150 samples of each kind make up the 10 seconds, and the count follows the kind with fewer
    // samples. {150, 74} leaves 76 sensor samples, and 76 / 15 = 5.07 rounds up to 6. {1, 1}
    // leaves 149 / 15 = 9.93, giving 10. Extra samples past 150 hold the count at 0.
    const Step steps[] = {{0, 0, 10}, {1, 1, 10}, {15, 15, 9}, {150, 74, 6}, {150, 149, 1}, {150, 150, 0},
                          {160, 160, 0}};
    int fedAttitudes = 0, fedSensors = 0;
    for (const Step& s : steps) {
        for (; fedAttitudes < s.attitudes; ++fedAttitudes) gAhrsUnits[0]->processReceived(attitude.data(), attitude.size());
        for (; fedSensors < s.sensors; ++fedSensors) gAhrsUnits[0]->processReceived(sensor.data(), sensor.size());
        EXPECT_EQ(aoaCalibrationSecondsLeft(), s.secondsLeft) << s.attitudes << " " << s.sensors;
    }
    // START restarts the sums at the unit's next packet: the count starts again from 10.
    restartAhrsAveraging();
    gAhrsUnits[0]->processReceived(attitude.data(), attitude.size());
    gAhrsUnits[0]->processReceived(sensor.data(), sensor.size());
    EXPECT_EQ(aoaCalibrationSecondsLeft(), 10);
}

}  // namespace
