// The servo commands of each attitude packet, the hold pitch taken at engage, the pitch trim
// sampler and indication, and the load figure with the adaptive torque limit. The link runs
// without ports or thread: servo replies go through the receive machine as bytes built here, the
// commands come out of the output ring, all on the manual clock.

#include "base/frame_flags.h"
#include "io/analog_input_board.h"
#include "pfd/servo_link.h"
#include "settings/autopilot_gain_settings.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/autopilot_state.h"
#include "settings/servo_direction_test.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Degrees to radians: pi divided by 180.
constexpr float kDeg = 0.017453292f;
constexpr int kReleased = 0x01;  // engage button not pressed
// Set on statuses that are followed by reply bytes. hear() sends a bare status without it.
constexpr int kReply = 0x08;

// A status byte has bit 7 set, the servo number in bits 5 and 6, and flags in the low bits. For
// example, servo 1 with flags 0x09 gives 0x80 | 0x20 | 0x09 = 0xA9.
std::uint8_t statusByte(int servo, int bits) { return static_cast<std::uint8_t>(0x80 | (servo << 5) | bits); }

// Only the low 7 bits of the byte sum are kept, so the sum byte has bit 7 clear and cannot be read
// as a status byte.
std::uint8_t sum7(const Bytes& bytes)
{
    int c = 0;
    for (std::uint8_t b : bytes) c += b;
    return static_cast<std::uint8_t>(c & 0x7F);
}

// The 10-bit word is split in two. Its top three bits go in bits 0 to 2 of the second byte, with
// bit 6 as the engaged flag, and its low seven bits go in the third byte. Word 500 (0x1F4) gives 3
// and 116, since 3 x 128 + 116 = 500.
Bytes dataReply(int servo, int word, bool reportsEngaged)
{
    Bytes m = {statusByte(servo, kReleased | kReply),
               static_cast<std::uint8_t>((reportsEngaged ? 0x40 : 0) | ((word >> 7) & 7)),
               static_cast<std::uint8_t>(word & 0x7F)};
    m.push_back(sum7(m));
    return m;
}

// 0x08 in the second byte, with the model in its low bits, marks a version reply. The third byte
// carries the version.
Bytes versionReply(int servo, int version, int model)
{
    Bytes m = {statusByte(servo, kReleased | kReply), static_cast<std::uint8_t>(0x08 | model),
               static_cast<std::uint8_t>(version)};
    m.push_back(sum7(m));
    return m;
}

// 0x10 in the second byte marks the echo of the torque the servo took. The third byte is that
// torque.
Bytes torqueEcho(int servo, int torque)
{
    return {statusByte(servo, kReleased | kReply), 0x10, static_cast<std::uint8_t>(torque)};
}

// 0x18 in the second byte marks a load reply, with the engaged flag in bit 6 as in dataReply.
Bytes loadReply(int servo, int load, bool reportsEngaged)
{
    Bytes m = {statusByte(servo, kReleased | kReply), static_cast<std::uint8_t>(0x18 | (reportsEngaged ? 0x40 : 0)),
               static_cast<std::uint8_t>(load)};
    m.push_back(sum7(m));
    return m;
}

// One command as it left the ring: its code and, for a Move, its steps.
struct Command {
    int code = 0;
    int steps = 0;
};

// The commands to one servo in the bytes (arguments and padding zeros have bit 7 clear).
std::vector<Command> commandsTo(const Bytes& out, int servo)
{
    std::vector<Command> list;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!(out[i] & 0x80) || ((out[i] >> 5) & 3) != servo) continue;
        Command c{out[i] & 0x1F, 0};
        if (c.code == kServoMove && i + 1 < out.size()) c.steps = (out[i + 1] & 0x40) ? out[i + 1] - 128 : out[i + 1];
        list.push_back(c);
    }
    return list;
}

// Makes gtest print a parameter as its name. The constraint limits it to case types that have a
// name member.
template <class Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

class ServoCommands : public ::testing::Test {
public:
    // Both servos are set to direction 1. The bank limit of 25 degrees caps the roll target in
    // ServoRollSlew. Calibration limits of 0 mean no trim indication, as the NoCalibration case
    // shows.
    void SetUp() override
    {
        gServoDirection[kServoPitch] = 1;
        gServoDirection[kServoRoll] = 1;
        gServoTestMode = 0;
        gServoUnderTest = 0;
        gBankAngleLimit = 25;
        gAutopilotControlProfile = 0;
        gPitchTrimCalMin = 0;
        gPitchTrimCalMax = 0;
        gAnalogDataValid = 0;
        for (auto& v : gBusVoltage) v = 0;
    }
    // TearDown resets every global these tests change, including the gains the accumulator cases
    // set, so later tests start from the same values.
    void TearDown() override
    {
        for (auto& d : gServoDirection) d = 0;
        gServoTestMode = 0;
        gServoUnderTest = 0;
        gBankAngleLimit = 25;
        gAutopilotControlProfile = 0;
        gRollRateGain = 100;
        gRollErrorGain = 100;
        gPitchRateGain = 100;
        gPitchErrorGain = 100;
        gPitchTrimCalMin = 0;
        gPitchTrimCalMax = 0;
        gAnalogDataValid = 0;
        for (auto& v : gBusVoltage) v = 0;
        gVerticalHoldMode = 0;
        gHeadingHoldMode = 0;
        gHoldModeFlags = 0;
    }

    // Each feed carries the manual clock's current tick, so a servo's silence is measured only by
    // how far a test advances the clock.
    void feed(const Bytes& bytes) { link.processReceived(bytes.data(), bytes.size(), host::tick()); }
    void hear(int servo) { feed({statusByte(servo, kReleased)}); }
    // Pitch data words from a released servo until the sampler has its average (of `word`).
    void settleTrim(int word = 500)
    {
        for (int i = 0; i < 30; ++i) feed(dataReply(kServoPitch, word, false));
        ASSERT_GE(link.pitchTrimSampleCount(), 30);
    }
    // The servo is heard first. The ASSERT ends the test if the engage did not take.
    void engage(int servo)
    {
        hear(servo);
        link.engageServo(servo, 1);
        ASSERT_TRUE(link.isEngaged(servo));
    }
    // Drains the output ring, up to 64 bytes.
    Bytes sent()
    {
        std::uint8_t out[64];
        const std::size_t n = link.takeOutput(out);
        return Bytes(out, out + n);
    }
    // One packet: roll steering to bankTarget, pitch steering to pitchTarget (radians).
    Bytes packet(float roll, float bankTarget, float pitch, float pitchTarget, bool rollActive = true,
                 bool pitchActive = true)
    {
        sent();
        link.computeServoCommands(rollActive, roll, bankTarget, pitchActive, pitch, pitchTarget);
        return sent();
    }

    // Time moves only when a test calls advance. This is how the silence timeouts are reached.
    host::ManualClock clock{10000};
    ServoLink link;
};

// ---- the step accumulator -----------------------------------------------------------------------

TEST(ServoSteps, AreLimitedToThreeEachWay)
{
    // Values within plus or minus 3 pass through with their fraction. Values outside are cut to
    // the bound.
    EXPECT_EQ(clampServoSteps(2.7f), 2.7f);
    EXPECT_EQ(clampServoSteps(-5.2f), -3.0f);
    EXPECT_EQ(clampServoSteps(3.5f), 3.0f);
}

struct AccumulatorCase {
    const char* name;
    // A negative error (pitch below target) gives positive steps, as the first case shows.
    float pitchError;  // pitch - target, radians
    int rateGain, errorGain;
    int steps;
    float remainder;
};

class ServoAccumulator : public ServoCommands, public ::testing::WithParamInterface<AccumulatorCase> {};

TEST_P(ServoAccumulator, MovesTheWholeStepsAndKeepsTheFraction)
{
    const AccumulatorCase& c = GetParam();
    gPitchRateGain = c.rateGain;
    gPitchErrorGain = c.errorGain;
    engage(kServoPitch);
    settleTrim();
    // Only pitch steering is active, so exactly one Move to the pitch servo is expected. It
    // carries the whole steps, and the fraction stays in the accumulator.
    const Bytes out = packet(0.0f, 0.0f, c.pitchError, 0.0f, false, true);
    const auto moves = commandsTo(out, kServoPitch);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].code, kServoMove);
    EXPECT_EQ(moves[0].steps, c.steps);
    EXPECT_NEAR(link.pitchStepAccumulator(), c.remainder, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Servo, ServoAccumulator,
    ::testing::Values(
        // 1000 % x 12 x 0.225 = 2.7 steps nose-up.
        AccumulatorCase{"TwoPointSevenMovesTwoAndKeepsPointSeven", -0.225f, 0, 1000, 2, 0.7f},
        // -5.28 limited to -3, plus -2.2 from the rate part: -5.2, limited to -3 again.
        AccumulatorCase{"MinusFivePointTwoMovesMinusThreeAndKeepsNothing", 0.44f, 2, 1000, -3, 0.0f},
        AccumulatorCase{"ZeroErrorMovesZero", 0.0f, 100, 100, 0, 0.0f}),
    caseName<AccumulatorCase>);

// ---- the roll target ----------------------------------------------------------------------------

struct RollSlewCase {
    const char* name;
    int profile;
    // How far the roll target may move toward the commanded bank in one packet.
    float perPacketDeg;
};

class ServoRollSlew : public ServoCommands, public ::testing::WithParamInterface<RollSlewCase> {};

// 120 packets cover the slowest case: 25 / 0.25 = 100 packets to reach the limit. At 0.40 per
// packet the target reaches 25 at packet 63, since 62.5 is rounded up. Profile 3 uses the same
// rate as profile 0.
TEST_P(ServoRollSlew, FortyDegreesIsLimitedAndApproachedAtTheProfileRate)
{
    const RollSlewCase& c = GetParam();
    gAutopilotControlProfile = c.profile;
    engage(kServoRoll);
    for (int n = 1; n <= 120; ++n) {
        packet(0.0f, 40.0f * kDeg, 0.0f, 0.0f, true, false);
        // For example, profile 1 at packet 40 expects min(25, 40 x 0.25) = 10 degrees.
        const float expected = std::min(25.0f, n * c.perPacketDeg) * kDeg;
        ASSERT_NEAR(link.previousRollTarget(), expected, 1e-4) << "packet " << n;
    }
    // And back towards a left bank at the same rate.
    packet(0.0f, -40.0f * kDeg, 0.0f, 0.0f, true, false);
    EXPECT_NEAR(link.previousRollTarget(), (25.0f - c.perPacketDeg) * kDeg, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Servo, ServoRollSlew,
                         ::testing::Values(RollSlewCase{"Standard", 0, 0.40f},
                                           RollSlewCase{"OtherAutopilot", 1, 0.25f},
                                           RollSlewCase{"ServoEnhanced", 3, 0.40f}),
                         caseName<RollSlewCase>);

// The parameter is the roll servo direction: 1 or 2.
class ServoRollDirection : public ServoCommands, public ::testing::WithParamInterface<int> {};

TEST_P(ServoRollDirection, ErrorMovesTheServoTowardsTheTarget)
{
    gServoDirection[kServoRoll] = GetParam();
    engage(kServoRoll);
    // Banked 10 degrees left of a level target: the steps roll right, positive on the line for a
    // "Forward" servo and negative for a "Reverse" one.
    const auto moves = commandsTo(packet(-10.0f * kDeg, 0.0f, 0.0f, 0.0f, true, false), kServoRoll);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].code, kServoMove);
    if (GetParam() == 1) {
        EXPECT_GT(moves[0].steps, 0);
    } else {
        EXPECT_LT(moves[0].steps, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Servo, ServoRollDirection, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 1 ? "Forward" : "Reverse");
                         });

// ---- the bank inhibit of the pitch servo ---------------------------------------------------------

TEST_F(ServoCommands, PitchIsReleasedFromSixtyFiveDegreesOfBankUntilBelowSixty)
{
    // The inhibit uses the size of the bank, so -65 inhibits as 65 does. It holds at 62 and at 60
    // and lifts only below 60, at 59.9. An inhibited pitch servo is sent Release instead of Move.
    engage(kServoPitch);
    settleTrim();
    struct Step {
        float bankDeg;
        int code;
        bool inhibited;
    };
    for (const Step& s : {Step{64.0f, kServoMove, false}, Step{-65.0f, kServoRelease, true},
                          Step{62.0f, kServoRelease, true}, Step{60.0f, kServoRelease, true},
                          Step{59.9f, kServoMove, false}, Step{65.0f, kServoRelease, true}}) {
        // Roll steering is off, so only the pitch servo's command is checked.
        const auto commands = commandsTo(packet(s.bankDeg * kDeg, 0.0f, 0.0f, 0.0f, false, true), kServoPitch);
        ASSERT_EQ(commands.size(), 1u) << s.bankDeg;
        EXPECT_EQ(commands[0].code, s.code) << s.bankDeg;
        EXPECT_EQ(link.pitchInhibited(), s.inhibited) << s.bankDeg;
    }
    // Pitch steering off: the inhibit is cleared (and the servo released).
    packet(70.0f * kDeg, 0.0f, 0.0f, 0.0f, false, false);
    EXPECT_FALSE(link.pitchInhibited());
}

TEST_F(ServoCommands, PitchIsHeldReleasedUntilTheTrimSamplerHasItsAverage)
{
    engage(kServoPitch);
    // Twenty-nine words, one short of the 30 the sampler needs.
    for (int i = 0; i < 29; ++i) feed(dataReply(kServoPitch, 500, false));
    auto commands = commandsTo(packet(0.0f, 0.0f, 0.1f, 0.0f, false, true), kServoPitch);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].code, kServoRelease);
    // It said "not engaged" 29 times while settling: no disengage for that.
    EXPECT_TRUE(link.isEngaged(kServoPitch));
    // The thirtieth word completes the average, so the next packet moves the servo.
    feed(dataReply(kServoPitch, 500, false));
    commands = commandsTo(packet(0.0f, 0.0f, 0.1f, 0.0f, false, true), kServoPitch);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].code, kServoMove);
}

// ---- one command per responding servo ------------------------------------------------------------

struct PacketCase {
    const char* name;
    bool rollHeard, pitchHeard;
    bool rollEngaged, pitchEngaged;
    bool rollActive, pitchActive;
    float bankTarget, pitchTarget;
    int testMode, underTest;
    int rollCode, pitchCode;  // 0: nothing
    int rollSteps, pitchSteps;
};

class ServoPacket : public ServoCommands, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(ServoPacket, GivesEachRespondingServoOneCommand)
{
    const PacketCase& c = GetParam();
    // engage() hears the servo first, so an engaged servo is also heard.
    if (c.rollEngaged) engage(kServoRoll);
    else if (c.rollHeard) hear(kServoRoll);
    if (c.pitchEngaged) engage(kServoPitch);
    else if (c.pitchHeard) hear(kServoPitch);
    // settleTrim also makes the pitch servo heard. Cases where it must be silent then advance the
    // clock 3200 ms, past the 3100 ms timeout seen in the sampler test. The roll servo is then
    // heard again if its case needs it.
    settleTrim();
    if (!c.pitchHeard) clock.advance(3200);  // the pitch servo went silent (the roll servo too)
    if (c.rollHeard && !c.pitchHeard) hear(kServoRoll);
    gServoTestMode = c.testMode;
    gServoUnderTest = c.underTest;
    // Roll 2 degrees and pitch 1 degree, both off their targets, so an engaged active servo gets a
    // Move.
    const Bytes out = packet(2.0f * kDeg, c.bankTarget, 1.0f * kDeg, c.pitchTarget, c.rollActive, c.pitchActive);
    const auto roll = commandsTo(out, kServoRoll);
    const auto pitch = commandsTo(out, kServoPitch);
    ASSERT_EQ(roll.size(), c.rollCode ? 1u : 0u);
    ASSERT_EQ(pitch.size(), c.pitchCode ? 1u : 0u);
    if (c.rollCode) {
        EXPECT_EQ(roll[0].code, c.rollCode);
        // Step counts are checked only for the servo under test in direction-test mode 1, where
        // one step is expected.
        if (c.testMode == 1 && c.underTest == kServoRoll) {
            EXPECT_EQ(roll[0].steps, c.rollSteps);
        }
    }
    if (c.pitchCode) {
        EXPECT_EQ(pitch[0].code, c.pitchCode);
        if (c.testMode == 1 && c.underTest == kServoPitch) {
            EXPECT_EQ(pitch[0].steps, c.pitchSteps);
        }
    }
    // Throttle and yaw are never heard here and must get nothing.
    EXPECT_TRUE(commandsTo(out, kServoThrottle).empty());
    EXPECT_TRUE(commandsTo(out, kServoYaw).empty());
    EXPECT_EQ(link.queryPassCount(), 1);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Servo, ServoPacket,
    ::testing::Values(
        PacketCase{"BothEngagedBothMove", true, true, true, true, true, true, 0.1f, 0.0f, 0, 0, kServoMove, kServoMove, 0, 0},
        PacketCase{"HeardNotEngagedAreReleased", true, true, false, false, true, true, 0.1f, 0.0f, 0, 0, kServoRelease,
                   kServoRelease, 0, 0},
        PacketCase{"SteeringOffReleases", true, true, true, true, false, false, 0.1f, 0.0f, 0, 0, kServoRelease,
                   kServoRelease, 0, 0},
        PacketCase{"NaNTargetsRelease", true, true, true, true, true, true, kNaN, kNaN, 0, 0, kServoRelease,
                   kServoRelease, 0, 0},
        PacketCase{"InfiniteTargetsRelease", true, true, true, true, true, true, kInf, -kInf, 0, 0, kServoRelease,
                   kServoRelease, 0, 0},
        PacketCase{"SilentPitchGetsNothing", true, false, false, false, true, true, 0.1f, 0.0f, 0, 0, kServoRelease, 0, 0,
                   0},
        PacketCase{"DirectionTestMovesRollOneStep", true, true, false, false, false, false, 0.0f, 0.0f, 1, kServoRoll,
                   kServoMove, kServoRelease, 1, 0},
        PacketCase{"DirectionTestMovesPitchOneStep", true, true, true, false, true, false, 0.1f, 0.0f, 1, kServoPitch,
                   kServoMove, kServoMove, 0, 1},
        PacketCase{"TrimCalibrationHoldsRoll", true, true, false, false, false, false, 0.0f, 0.0f, 2, kServoRoll,
                   kServoHold, kServoRelease, 0, 0},
        PacketCase{"TrimCalibrationHoldsSettledPitch", true, true, false, false, false, false, 0.0f, 0.0f, 2,
                   kServoPitch, kServoRelease, kServoHold, 0, 0}),
    caseName<PacketCase>);

// In calibration mode the pitch servo is released until the sampler has its average, then held.
TEST_F(ServoCommands, TrimCalibrationReleasesPitchUntilSettled)
{
    hear(kServoPitch);
    gServoTestMode = 2;
    gServoUnderTest = kServoPitch;
    auto commands = commandsTo(packet(0.0f, 0.0f, 0.0f, 0.0f), kServoPitch);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].code, kServoRelease);
    settleTrim();
    commands = commandsTo(packet(0.0f, 0.0f, 0.0f, 0.0f), kServoPitch);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].code, kServoHold);
}

// A packet with non-finite values leaves both accumulators and the previous roll target as they
// were, so steering picks up again from the last finite packet.
TEST_F(ServoCommands, NonFiniteTargetLeavesTheSteeringMemoryAlone)
{
    engage(kServoRoll);
    engage(kServoPitch);
    settleTrim();
    packet(0.0f, 0.2f, 0.05f, 0.0f);
    const float roll = link.rollStepAccumulator();
    const float pitch = link.pitchStepAccumulator();
    const float target = link.previousRollTarget();
    packet(kNaN, kNaN, kNaN, kNaN);
    EXPECT_EQ(link.rollStepAccumulator(), roll);
    EXPECT_EQ(link.pitchStepAccumulator(), pitch);
    EXPECT_EQ(link.previousRollTarget(), target);
    // The next finite packet moves both again.
    const Bytes out = packet(0.0f, 0.2f, 0.05f, 0.0f);
    EXPECT_EQ(commandsTo(out, kServoRoll).at(0).code, kServoMove);
    EXPECT_EQ(commandsTo(out, kServoPitch).at(0).code, kServoMove);
}

// ---- the pitch to hold --------------------------------------------------------------------------

struct HoldPitchCase {
    const char* name;
    float rollDeg, pitchDeg, holdDeg;
};

class ServoHoldPitch : public ServoCommands, public ::testing::WithParamInterface<HoldPitchCase> {};

// In these cases a bank steeper than 45 degrees either way holds 5 degrees up. Otherwise the pitch
// is held, limited to plus or minus 20 degrees.
TEST_P(ServoHoldPitch, FromTheAttitude)
{
    const HoldPitchCase& c = GetParam();
    link.setPitchCommand(c.rollDeg * kDeg, c.pitchDeg * kDeg);
    EXPECT_NEAR(link.pitchToHold.load(), c.holdDeg * kDeg, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Servo, ServoHoldPitch,
                         ::testing::Values(HoldPitchCase{"SteepBankHoldsFiveUp", 50.0f, -10.0f, 5.0f},
                                           HoldPitchCase{"SteepLeftBankHoldsFiveUp", -50.0f, 15.0f, 5.0f},
                                           HoldPitchCase{"HighPitchHoldsTwentyUp", 10.0f, 25.0f, 20.0f},
                                           HoldPitchCase{"LowPitchHoldsTwentyDown", 10.0f, -25.0f, -20.0f},
                                           HoldPitchCase{"FortyFiveDegreesIsNotSteep", 44.9f, 3.0f, 3.0f},
                                           HoldPitchCase{"OtherwiseThePitch", 0.0f, -4.0f, -4.0f}),
                         caseName<HoldPitchCase>);

// ---- the pitch trim sampler ---------------------------------------------------------------------

TEST_F(ServoCommands, SamplerDiscardsTwentyWordsAndAveragesTheNextTen)
{
    // The first 20 words only settle the sampler. They raise the count but are not averaged.
    for (int i = 1; i <= 20; ++i) feed(dataReply(kServoPitch, 900, false));
    EXPECT_EQ(link.pitchTrimSampleCount(), 20);
    // Words 501 to 509, the first nine of the ten that are averaged.
    for (int i = 21; i <= 29; ++i) feed(dataReply(kServoPitch, 480 + i, false));
    EXPECT_EQ(link.pitchTrimAverage(), 0) << "no average before the 30th word";
    feed(dataReply(kServoPitch, 510, false));
    // Words 501..509 and 510: 5055 / 10, truncated.
    EXPECT_EQ(link.pitchTrimAverage(), 505);
    EXPECT_EQ(link.pitchTrimSampleCount(), 50);

    // Renewed every ten words while released.
    for (int i = 0; i < 9; ++i) feed(dataReply(kServoPitch, 600, false));
    EXPECT_EQ(link.pitchTrimAverage(), 505);
    feed(dataReply(kServoPitch, 600, false));
    EXPECT_EQ(link.pitchTrimAverage(), 600);

    // Engaged: the count drops to 30 and the average stays.
    feed(dataReply(kServoPitch, 700, true));
    EXPECT_EQ(link.pitchTrimSampleCount(), 30);
    EXPECT_EQ(link.pitchTrimAverage(), 600);
    // Released again: the sampler counts on from 30, so twenty words settle first (the average
    // stays) and the ten after them make the new average.
    for (int i = 0; i < 20; ++i) feed(dataReply(kServoPitch, 900, false));
    EXPECT_EQ(link.pitchTrimSampleCount(), 50);
    EXPECT_EQ(link.pitchTrimAverage(), 600) << "the words right after the release only settle";
    for (int i = 0; i < 10; ++i) feed(dataReply(kServoPitch, 520, false));
    EXPECT_EQ(link.pitchTrimAverage(), 520);

    // Silent for 3100 ms: the sampler starts again from 0.
    clock.advance(3099);
    feed(dataReply(kServoPitch, 520, false));
    EXPECT_GE(link.pitchTrimSampleCount(), 50);
    clock.advance(3100);
    feed(dataReply(kServoPitch, 520, false));
    EXPECT_EQ(link.pitchTrimSampleCount(), 1);
}

TEST_F(ServoCommands, SamplerKeepsTheRangeOfWordsOnceSettled)
{
    // Range tracking starts only after the sampler has its average, so this settling word is not
    // in the range.
    feed(dataReply(kServoPitch, 100, false));  // settling: not recorded
    settleTrim(500);
    EXPECT_EQ(link.pitchTrimRangeMin(), 500);
    EXPECT_EQ(link.pitchTrimRangeMax(), 500);
    feed(dataReply(kServoPitch, 450, false));
    feed(dataReply(kServoPitch, 610, false));
    EXPECT_EQ(link.pitchTrimRangeMin(), 450);
    EXPECT_EQ(link.pitchTrimRangeMax(), 610);
    // After a reset, the next word starts both ends of the range.
    link.resetPitchTrimRange();
    feed(dataReply(kServoPitch, 530, false));
    EXPECT_EQ(link.pitchTrimRangeMin(), 530);
    EXPECT_EQ(link.pitchTrimRangeMax(), 530);
}

struct TrimCase {
    const char* name;
    int low, high;
    int word;
    int forward, reverse;  // indication for a "Forward" and a "Reverse" pitch servo
};

class ServoTrimIndication : public ServoCommands, public ::testing::WithParamInterface<TrimCase> {};

// The cases fit ten times the word's distance from the average, divided by the distance from the
// average to the calibration limit on that side. The result is negated for direction 1, kept for
// direction 2, and limited to plus or minus 127. For example, (650 - 500) / (800 - 500) x 10 = 5
// gives -5 forward. A limit equal to the average, or no calibration, gives 0.
TEST_P(ServoTrimIndication, AgainstTheAverageAndTheLimits)
{
    const TrimCase& c = GetParam();
    gPitchTrimCalMin = c.low;
    gPitchTrimCalMax = c.high;
    settleTrim(500);
    ASSERT_EQ(link.pitchTrimAverage(), 500);
    gServoDirection[kServoPitch] = 1;
    link.updatePitchTrim(c.word);
    EXPECT_EQ(link.pitchTrimIndication(), c.forward);
    // Byte 4 of the pitch servo's state report carries the indication as a signed byte. The roll
    // report leaves it 0.
    EXPECT_EQ(static_cast<std::int8_t>(link.buildStateReport(kServoPitch).bytes[4]), c.forward);
    EXPECT_EQ(link.buildStateReport(kServoRoll).bytes[4], 0);
    gServoDirection[kServoPitch] = 2;
    link.updatePitchTrim(c.word);
    EXPECT_EQ(link.pitchTrimIndication(), c.reverse);
}

INSTANTIATE_TEST_SUITE_P(Servo, ServoTrimIndication,
                         ::testing::Values(TrimCase{"AboveTheAverage", 300, 800, 650, -5, 5},
                                           TrimCase{"BelowTheAverage", 300, 800, 100, 20, -20},
                                           TrimCase{"AtTheAverage", 300, 800, 500, 0, 0},
                                           TrimCase{"HighLimitAtTheAverage", 300, 500, 650, 0, 0},
                                           TrimCase{"LowLimitAtTheAverage", 500, 800, 100, 0, 0},
                                           TrimCase{"NoCalibration", 0, 0, 650, 0, 0},
                                           TrimCase{"LimitedTo127", 499, 501, 1023, -127, 127}),
                         caseName<TrimCase>);

TEST_F(ServoCommands, TrimIndicationIsZeroWhileSettling)
{
    gPitchTrimCalMin = 300;
    gPitchTrimCalMax = 800;
    // Twenty-nine words leave the sampler without an average, so there is nothing to compare
    // against.
    for (int i = 0; i < 29; ++i) feed(dataReply(kServoPitch, 650, false));
    EXPECT_EQ(link.pitchTrimIndication(), 0);
}

TEST_F(ServoCommands, TrimIndicationFollowsTheOtherDisplayWithoutThePitchServo)
{
    // With no pitch servo heard here, the indication comes from byte 4 of another display's
    // report, here -7.
    std::uint8_t report[8] = {0x02, 0, 0, 0, static_cast<std::uint8_t>(-7), 0, 0, 0};
    link.acceptRemoteState(kServoPitch, report);
    EXPECT_EQ(link.pitchTrimIndication(), -7);
    clock.advance(3100);
    EXPECT_EQ(link.pitchTrimIndication(), 0) << "an expired report shows nothing";
}

// ---- load and torque ----------------------------------------------------------------------------

class ServoTorque : public ServoCommands {
public:
    // Three version replies give version 8, model 2. The echo acknowledges torque 12. Valid analog
    // data with 140000 on bus 1 stands for 14 V, the highest bus voltage, which the load figure
    // uses.
    void SetUp() override
    {
        ServoCommands::SetUp();
        for (int i = 0; i < 3; ++i) feed(versionReply(kServoRoll, 8, 2));
        ASSERT_EQ(link.version(kServoRoll), 8);
        feed(torqueEcho(kServoRoll, 12));
        ASSERT_EQ(link.acknowledgedTorque(kServoRoll), 12);
        gAnalogDataValid = 1;
        gBusVoltage[1] = 140000;  // 14 V on the second bus, the largest
        gBusVoltage[0] = 120000;
    }
};

TEST_F(ServoTorque, LoadFigureFromTheBusVoltageAndTheTorqueScale)
{
    // That works out to about 10.21 - 0.7 = 9.51.
    feed(loadReply(kServoRoll, 100, true));
    // 14 V x 100 / (94 x 0.011764706 x 124) - 0.7.
    EXPECT_NEAR(link.loadFigure(kServoRoll), 14.0 * 100 / (94 * 0.011764706 * 124) - 0.7, 1e-3);
    gAnalogDataValid = 0;
    feed(loadReply(kServoRoll, 100, true));
    // -1 marks a load figure taken without valid analog data.
    EXPECT_EQ(link.loadFigure(kServoRoll), -1.0f) << "no analog data";
}

TEST_F(ServoTorque, SixtyHighLoadsLowerTheLimitBelowTheAcknowledgedTorque)
{
    // The limit starts at 15. The sixtieth high load lowers it to 11, one below the acknowledged
    // torque of 12, and resets the above count.
    for (int i = 0; i < 59; ++i) feed(loadReply(kServoRoll, 127, true));
    EXPECT_EQ(link.adaptiveTorqueLimit(kServoRoll), 15);
    feed(loadReply(kServoRoll, 127, true));
    EXPECT_EQ(link.adaptiveTorqueLimit(kServoRoll), 11);
    EXPECT_EQ(link.loadCountAbove(kServoRoll), 0);
    // The lower limit reaches the servo with the next query pass.
    gRollTorque = 15;
    link.sendQueries(kServoRoll);
    std::uint8_t out[64];
    const std::size_t n = link.takeOutput(out);
    ASSERT_GE(n, 2u);
    EXPECT_EQ(out[0], 0x80 | (kServoRoll << 5) | kServoSetTorque);
    EXPECT_EQ(out[1], 11);
    gRollTorque = 0;
}

TEST_F(ServoTorque, AlternatingLoadsKeepBothCountsNearZero)
{
    // Alternating high and low loads keep each count at most 1, so neither reaches the 60 that
    // changes the limit.
    for (int i = 0; i < 200; ++i) feed(loadReply(kServoRoll, i % 2 ? 127 : 0, true));
    EXPECT_LE(link.loadCountAbove(kServoRoll), 1);
    EXPECT_LE(link.loadCountBelow(kServoRoll), 1);
    EXPECT_EQ(link.adaptiveTorqueLimit(kServoRoll), 15);
}

TEST_F(ServoTorque, SixtyLowLoadsRaiseTheLimitByOne)
{
    for (int i = 0; i < 60; ++i) feed(loadReply(kServoRoll, 127, true));
    ASSERT_EQ(link.adaptiveTorqueLimit(kServoRoll), 11);
    gAnalogDataValid = 0;  // no data counts as below both thresholds
    // These high loads count as low because the analog data is invalid. Sixty of them raise the
    // limit from 11 to 12.
    for (int i = 0; i < 60; ++i) feed(loadReply(kServoRoll, 127, true));
    EXPECT_EQ(link.adaptiveTorqueLimit(kServoRoll), 12);
}

TEST_F(ServoTorque, ServoReportingNotEngagedDoesNotAdapt)
{
    // Loads from a servo that reports itself not engaged are not counted.
    for (int i = 0; i < 60; ++i) feed(loadReply(kServoRoll, 127, false));
    EXPECT_EQ(link.adaptiveTorqueLimit(kServoRoll), 15);
    EXPECT_EQ(link.loadCountAbove(kServoRoll), 0);
}

// ---- the discrete outputs' engage flags --------------------------------------------------------

TEST_F(ServoCommands, DiscreteOutputsReadTheEngageFlags)
{
    // Without an installed link both engage checks read false.
    EXPECT_FALSE(rollServoEngagedHere()) << "no servo link";
    // The test's link is swapped in, and the previous pointer is put back at the end.
    ServoLink* saved = gServoLink.exchange(&link);
    engage(kServoRoll);
    EXPECT_TRUE(rollServoEngagedHere());
    EXPECT_FALSE(pitchServoEngagedHere());
    link.disengageByMenu(kServoRoll);
    EXPECT_FALSE(rollServoEngagedHere());
    gServoLink.store(saved);
}

}  // namespace
