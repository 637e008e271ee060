// The simulated aircraft: level cruise when left alone, a held roll step turns it, a released
// servo drifts back to the centre, a pitch step climbs with the speed settling lower, and the
// outputs agree with each other. Also the simulators' step-by-step byte helpers on the model.

#include "sim/ahrs_sim.h"
#include "sim/aircraft_model.h"
#include "sim/gps_sim.h"
#include "sim/servo_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using sim::AircraftModel;
using sim::AircraftModelConfig;
using sim::FlightState;

constexpr int kPitch = AircraftModel::kPitchServo;
constexpr int kRoll = AircraftModel::kRollServo;

double headingChange(double from, double to) { return std::remainder(to - from, 360.0); }

TEST(AircraftModel, StartsAndStaysInLevelCruise)
{
    AircraftModel model;
    const FlightState start = model.state();
    EXPECT_FALSE(start.onGround);
    EXPECT_EQ(start.rollDeg, 0.0);
    EXPECT_EQ(start.indicatedKt, model.config().cruiseIndicatedKt);
    const FlightState s = model.advanceTo(120.0);
    EXPECT_NEAR(s.seconds, 120.0, 1e-6);
    EXPECT_NEAR(s.altitudeFt, start.altitudeFt, 0.5);
    EXPECT_NEAR(s.headingDeg, start.headingDeg, 0.01);
    EXPECT_NEAR(s.indicatedKt, start.indicatedKt, 0.01);
    EXPECT_NEAR(s.verticalSpeedFpm, 0.0, 0.1);
    // Moved along its heading (340 true: north and west) at its ground speed.
    EXPECT_GT(s.latitudeDeg, start.latitudeDeg);
    EXPECT_LT(s.longitudeDeg, start.longitudeDeg);
    const double nm = std::hypot((s.latitudeDeg - start.latitudeDeg) * 60.0,
                                 (s.longitudeDeg - start.longitudeDeg) * 60.0 * std::cos(start.latitudeDeg * M_PI / 180));
    EXPECT_NEAR(nm, s.groundSpeedKt * 120.0 / 3600.0, 0.05);
}

TEST(AircraftModel, NeverRunsBackwards)
{
    AircraftModel model;
    model.advanceTo(10.0);
    const FlightState s = model.advanceTo(5.0);
    EXPECT_NEAR(s.seconds, 10.0, 1e-6);
}

struct RollStepCase {
    const char* name;
    bool reversed;
    int steps;
    double sign;  // of the bank it makes
};

class AircraftRollStep : public ::testing::TestWithParam<RollStepCase> {};

TEST_P(AircraftRollStep, HeldStepRollsAndTurnsThatWay)
{
    const RollStepCase& c = GetParam();
    AircraftModelConfig config;
    config.rollServoReversed = c.reversed;
    AircraftModel model(config);
    const double heading0 = model.state().headingDeg;
    model.servoMove(kRoll, c.steps);
    EXPECT_TRUE(model.servoEngaged(kRoll));
    FlightState s = model.advanceTo(3.0);
    EXPECT_GT(c.sign * s.rollDeg, 5.0);
    // Take the step out again: the bank stays (slowly levelling), the heading keeps turning.
    model.servoMove(kRoll, -c.steps);
    const double bank = s.rollDeg;
    s = model.advanceTo(13.0);
    EXPECT_GT(c.sign * s.rollDeg, 0.5 * std::fabs(bank));
    EXPECT_LT(c.sign * s.rollDeg, std::fabs(bank));
    EXPECT_GT(c.sign * headingChange(heading0, s.headingDeg), 5.0);
    // The turn rate is that of the bank at the true airspeed; the load factor 1 / cos(bank).
    const double tasFps = s.trueAirspeedKt * 6076.115 / 3600.0;
    EXPECT_NEAR(s.turnRateDps, 32.174 * std::tan(s.rollDeg * M_PI / 180) / tasFps * 180 / M_PI, 1e-9);
    EXPECT_NEAR(s.normalG, 1.0 / std::cos(s.rollDeg * M_PI / 180), 1e-9);
    EXPECT_EQ(s.trackDeg, s.headingDeg);
}

INSTANTIATE_TEST_SUITE_P(Sim, AircraftRollStep,
                         ::testing::Values(RollStepCase{"ForwardPositiveRollsRight", false, 10, 1.0},
                                           RollStepCase{"ForwardNegativeRollsLeft", false, -10, -1.0},
                                           RollStepCase{"ReversedPositiveRollsLeft", true, 10, -1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AircraftModel, ReleasedServoDriftsBackToTheCentre)
{
    AircraftModel model;
    model.servoMove(kRoll, 20);
    model.advanceTo(1.0);
    EXPECT_EQ(model.servoPosition(kRoll), 20.0) << "held while engaged";
    model.servoRelease(kRoll);
    EXPECT_FALSE(model.servoEngaged(kRoll));
    model.advanceTo(2.0);
    EXPECT_LT(model.servoPosition(kRoll), 20.0 * 0.4);
    const FlightState s = model.advanceTo(6.0);
    EXPECT_LT(model.servoPosition(kRoll), 0.2);
    // The roll rate is gone; what is left of the bank levels slowly.
    const FlightState later = model.advanceTo(16.0);
    EXPECT_LT(std::fabs(later.rollDeg), std::fabs(s.rollDeg));
}

TEST(AircraftModel, ServoTravelIsLimited)
{
    AircraftModel model;
    for (int i = 0; i < 40; ++i) model.servoMove(kPitch, 63);
    EXPECT_EQ(model.servoPosition(kPitch), model.config().servoLimitSteps);
    model.servoMove(kPitch, -64);
    EXPECT_EQ(model.servoPosition(kPitch), model.config().servoLimitSteps - 64);
    model.servoMove(1, 10);  // yaw: not modelled
    EXPECT_EQ(model.servoPosition(1), 0.0);
}

TEST(AircraftModel, PitchStepClimbsAndTheSpeedSettlesLower)
{
    AircraftModel model;
    const FlightState start = model.state();
    model.servoMove(kPitch, 8);  // nose up at 2 degrees per second
    model.advanceTo(2.0);
    // One step of position left holds the nose 5 degrees above the trim against the pitch
    // stability (0.25 degree per second per step against 0.05 per second).
    model.servoMove(kPitch, -7);
    FlightState s = model.advanceTo(3.0);
    EXPECT_GT(s.pitchDeg, start.pitchDeg + 3.0);
    EXPECT_GT(s.verticalSpeedFpm, 400.0);
    s = model.advanceTo(120.0);
    EXPECT_NEAR(s.pitchDeg, start.pitchDeg + 5.0, 0.1);
    EXPECT_GT(s.verticalSpeedFpm, 500.0);
    EXPECT_GT(s.altitudeFt, start.altitudeFt + 500.0);
    const double settled = model.config().cruiseIndicatedKt - model.config().climbPenaltyKtPerFpm * s.verticalSpeedFpm;
    EXPECT_NEAR(s.indicatedKt, settled, 1.5);
    EXPECT_LT(s.indicatedKt, start.indicatedKt - 8.0);
    // The vertical speed is the flight-path angle at the true airspeed.
    const double tasFps = s.trueAirspeedKt * 6076.115 / 3600.0;
    const double gamma = (s.pitchDeg - model.config().trimPitchDeg) * M_PI / 180;
    EXPECT_NEAR(s.verticalSpeedFpm, tasFps * std::sin(gamma) * 60.0, 30.0);
    EXPECT_NEAR(s.groundSpeedKt, s.trueAirspeedKt * std::cos(gamma), 0.5);
    EXPECT_GT(s.trueAirspeedKt, s.indicatedKt);
    EXPECT_LT(s.outsideAirTempF, start.outsideAirTempF);
}

// ---- the simulators on the model -----------------------------------------------------------------

std::uint8_t sum7(std::initializer_list<std::uint8_t> bytes)
{
    unsigned s = 0;
    for (std::uint8_t b : bytes) s += b;
    return static_cast<std::uint8_t>(s & 0x7F);
}

TEST(AircraftModelServos, ServoSimHandsTheModelEveryCommandItAccepts)
{
    auto model = std::make_shared<AircraftModel>();
    sim::ServoSimConfig config;
    config.aircraft = model;
    sim::ServoSim servos(nullptr, config);  // no line: driven step by step
    const std::uint8_t move = 0x80 | (kRoll << 5) | 0x0E;
    const std::uint8_t steps = 5;
    std::vector<std::uint8_t> line = {move, steps, sum7({move, steps}), 0};
    std::vector<std::uint8_t> answer = servos.respond(line.data(), line.size());
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0] & 0xE0, 0x80 | (kRoll << 5)) << "a status from the roll servo";
    EXPECT_EQ(model->servoPosition(kRoll), 5.0);
    EXPECT_TRUE(model->servoEngaged(kRoll));

    // Negative steps (7-bit two's complement), and a Move with a bad checksum is not accepted.
    const std::uint8_t back = static_cast<std::uint8_t>(-3 & 0x7F);
    line = {move, back, sum7({move, back}), 0, move, 9, static_cast<std::uint8_t>(sum7({move, 9}) ^ 1), 0};
    servos.respond(line.data(), line.size());
    EXPECT_EQ(model->servoPosition(kRoll), 2.0);
    EXPECT_EQ(servos.badChecksums(), 1u);

    const std::uint8_t release = 0x80 | (kRoll << 5) | 0x10;
    const std::uint8_t hold = 0x80 | (kPitch << 5) | 0x1E;
    line = {release, 0, hold, 0};
    answer = servos.respond(line.data(), line.size());
    EXPECT_EQ(answer.size(), 2u);
    EXPECT_FALSE(model->servoEngaged(kRoll));
    EXPECT_TRUE(model->servoEngaged(kPitch));
}

TEST(AircraftModelServos, ButtonClickEngagesTheModelServo)
{
    auto model = std::make_shared<AircraftModel>();
    sim::ServoSimConfig config;
    config.aircraft = model;
    sim::ServoSim servos(nullptr, config);
    servos.setButton(kPitch, true);
    servos.setButton(kPitch, false);
    const std::uint8_t query = 0x80 | (kPitch << 5) | 0x12;
    const std::uint8_t line[] = {query, 0, 0, 0, 0};
    servos.respond(line, sizeof line);
    EXPECT_TRUE(servos.engaged(kPitch));
    EXPECT_TRUE(model->servoEngaged(kPitch));
}

// The AHRS packet for a state: header, type 254, the roll word (32768 = 180 degrees) and the
// checksums as the unit sends them.
TEST(AircraftModelSensors, AttitudePacketCarriesTheModelsState)
{
    AircraftModel model;
    model.servoMove(kRoll, 10);
    const FlightState s = model.advanceTo(2.0);
    sim::AhrsSimConfig config;
    const std::vector<std::uint8_t> p = sim::AhrsSim::attitudePacket(s, config);
    ASSERT_EQ(p.size(), 3u + 19u + 1u + 4u + 1u);
    EXPECT_EQ(p[0], 0x7F);
    EXPECT_EQ(p[1], 0xFF);
    EXPECT_EQ(p[2], 254);
    const auto roll = static_cast<std::int16_t>((p[4] << 8) | p[5]);
    EXPECT_NEAR(roll * 180.0 / 32768.0, s.rollDeg, 0.01);
    unsigned sum = 0;
    for (std::size_t i = 2; i < 22; ++i) sum += p[i];
    EXPECT_EQ(p[22], static_cast<std::uint8_t>(~sum));
    // An old unit (before 0.64) sends no extension.
    config.versionMinor = 60;
    EXPECT_EQ(sim::AhrsSim::attitudePacket(s, config).size(), 23u);
    EXPECT_EQ(sim::AhrsSim::statusPacket(s, config)[2], 253);
}

TEST(AircraftModelSensors, FixSentencesCarryTheModelsTrack)
{
    AircraftModel model;
    model.servoMove(kRoll, 10);
    const FlightState s = model.advanceTo(10.0);
    const std::string text = sim::GpsSim::fixSentencesFor(s, sim::GpsSimConfig{});
    char track[16];
    std::snprintf(track, sizeof track, ",%.1f,", s.trackDeg);
    const auto rmc = text.find("$GPRMC,");
    ASSERT_NE(rmc, std::string::npos);
    EXPECT_NE(text.find(track, rmc), std::string::npos) << text;
    EXPECT_NE(text.find("$GPGGA,"), std::string::npos);
}

}  // namespace
