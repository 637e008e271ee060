// The servo link flying the simulated aircraft step by step, on the manual clock and without
// threads: each packet the link's commands go to the simulated servos (ServoSim without a line),
// their answers come back through the link's receive machine, and the model moves on 50 ms. The
// roll servo law alone (a bank target given here, no steering laws) rolls the aircraft into the
// bank and holds it; the pitch servo law holds a pitch target once the trim sampler has settled.

#include "pfd/servo_link.h"
#include "settings/autopilot_servo_settings.h"
#include "sim/aircraft_model.h"
#include "sim/servo_sim.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr float kDeg = 0.017453292f;
constexpr std::uint32_t kPacketMs = 50;

class ServoModelLoop : public ::testing::Test {
public:
    void SetUp() override
    {
        gServoDirection[kServoRoll] = 1;
        gServoDirection[kServoPitch] = 1;
        sim::ServoSimConfig config;
        config.aircraft = model;
        servos = std::make_unique<sim::ServoSim>(nullptr, config);
    }
    void TearDown() override
    {
        for (auto& d : gServoDirection) d = 0;
    }

    // The link's queued bytes to the servos, their answers back.
    void exchange()
    {
        std::uint8_t out[64];
        const std::size_t n = link.takeOutput(out);
        const std::vector<std::uint8_t> answer = servos->respond(out, n);
        link.processReceived(answer.data(), answer.size(), host::tick());
    }
    // One attitude packet: commands, a query pass, the answers, the model 50 ms on.
    sim::FlightState packet(float bankTarget, float pitchTarget, bool rollActive, bool pitchActive)
    {
        const sim::FlightState s = model->state();
        link.computeServoCommands(rollActive, static_cast<float>(s.rollDeg) * kDeg, bankTarget, pitchActive,
                                  static_cast<float>(s.pitchDeg) * kDeg, pitchTarget);
        link.sendQueries(kServoPitch);
        link.sendQueries(kServoRoll);
        exchange();
        clock.advance(kPacketMs);
        seconds += kPacketMs / 1000.0;
        return model->advanceTo(seconds);
    }

    host::ManualClock clock{50000};
    std::shared_ptr<sim::AircraftModel> model = std::make_shared<sim::AircraftModel>();
    std::unique_ptr<sim::ServoSim> servos;
    ServoLink link;
    double seconds = 0.0;
};

TEST_F(ServoModelLoop, RollServoRollsIntoTheBankAndHoldsIt)
{
    // Heard and versions learned before the engage.
    for (int i = 0; i < 10; ++i) packet(0.0f, 0.0f, false, false);
    ASSERT_TRUE(link.isServoResponding(kServoRoll));
    link.engageServo(kServoRoll, 1);
    ASSERT_TRUE(link.isEngaged(kServoRoll));

    double worst = 0.0;
    sim::FlightState s;
    for (int n = 0; n < 600; ++n) {  // 30 s
        s = packet(20.0f * kDeg, 0.0f, true, false);
        if (n >= 300) worst = std::max(worst, std::fabs(s.rollDeg - 20.0));
    }
    EXPECT_LT(worst, 1.0) << "the bank held within 1 degree over the last 15 s";
    EXPECT_GT(s.turnRateDps, 1.0) << "turning right";
    EXPECT_TRUE(link.isEngaged(kServoRoll)) << "the servo reports itself engaged";

    // Disengaged: released every packet, the servo drifts back, the bank stays nearly as it was.
    link.disengageByMenu(kServoRoll);
    for (int n = 0; n < 100; ++n) s = packet(20.0f * kDeg, 0.0f, true, false);
    EXPECT_FALSE(model->servoEngaged(sim::AircraftModel::kRollServo));
    EXPECT_LT(std::fabs(model->servoPosition(sim::AircraftModel::kRollServo)), 0.5);
}

TEST_F(ServoModelLoop, PitchServoHoldsAPitchTargetOnceSettled)
{
    for (int i = 0; i < 10; ++i) packet(0.0f, 0.0f, false, false);
    link.engageServo(kServoPitch, 1);
    ASSERT_TRUE(link.isEngaged(kServoPitch));
    const float target = static_cast<float>(model->config().trimPitchDeg + 3.0) * kDeg;
    sim::FlightState s;
    double worst = 0.0;
    for (int n = 0; n < 1200; ++n) {  // 60 s
        s = packet(0.0f, target, false, true);
        if (n >= 900) worst = std::max(worst, std::fabs(s.pitchDeg * kDeg - target) / kDeg);
    }
    EXPECT_GE(link.pitchTrimSampleCount(), 30);
    EXPECT_LT(worst, 0.5) << "pitch held within half a degree over the last 15 s";
    EXPECT_GT(s.verticalSpeedFpm, 300.0) << "climbing";
    EXPECT_LT(s.indicatedKt, model->config().cruiseIndicatedKt - 5.0) << "and slower";
}

}  // namespace
