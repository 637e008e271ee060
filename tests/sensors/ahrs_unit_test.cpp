#include "ahrs_test_support.h"

#include "base/frame_flags.h"
#include "sensors/ahrs_data.h"
#include "sensors/gps_receivers.h"
#include "settings/ahrs_settings.h"
#include "settings/g_meter_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kWord = kPi / 32768.0;
constexpr double kDeg = kPi / 180.0;

class AhrsUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gPitchLadderOffset = 0;
        gMaxG = 1.0f;
        gMinG = 1.0f;
        gPositionValid = 1;
        gPositionStale = 0;
        {
            std::lock_guard lock(gGpsNavMutex);
            gGpsNav = {};
        }
        createAhrsUnits();
        unit = gAhrsUnits[0];
    }
    void TearDown() override
    {
        destroyAhrsUnits();
        gPitchLadderOffset = 0;
    }

    void send(const Bytes& b) { unit->processReceived(b.data(), b.size()); }
    // An attitude packet that keeps the unit in step (maintenance-output echo set).
    void sendInStep(AttitudeWords w)
    {
        w.flags |= 0x04;
        send(attitudePacket(w));
    }

    host::ManualClock clock{1000};
    AhrsUnit* unit = nullptr;
};

TEST_F(AhrsUnitTest, RollDeadBandStaysThenTrails)
{
    const double band = 0.0017453293;
    struct Step {
        int word;
        double expected;
    };
    const Step steps[] = {
        {0, 0.0},
        {10, 0.0},                          // 0.05 degree: inside the band
        {100, 100 * kWord - band},          // out of the band: trails by the band
        {90, 100 * kWord - band},           // back within the band of the held value
        {-300, -300 * kWord + band},        // the other way
        {32767, 32767 * kWord + band - 2 * kPi},  // the shorter way from -0.03 rad is down past -pi
        {-32768, 32767 * kWord + band - 2 * kPi}, // -pi lies within the band of the held value
    };
    for (const Step& s : steps) {
        AttitudeWords w;
        w.roll = s.word;
        send(attitudePacket(w));
        const AhrsData d = unit->snapshot();
        EXPECT_NEAR(d.rollRaw, s.word * kWord, 1e-6) << s.word;
        EXPECT_NEAR(std::fabs(std::remainder(d.roll - s.expected, 2 * kPi)), 0.0, 2e-6) << s.word;
        EXPECT_EQ(d.roll, d.rollFilterState);
    }
}

TEST_F(AhrsUnitTest, HeadingHasTheWiderBand)
{
    AttitudeWords w;
    w.heading = 0;
    send(attitudePacket(w));
    w.heading = 30;  // 0.16 degree: inside the heading band, outside the roll band
    send(attitudePacket(w));
    EXPECT_FLOAT_EQ(unit->snapshot().heading, 0.0f);
    w.heading = 100;
    send(attitudePacket(w));
    EXPECT_NEAR(unit->snapshot().heading, 100 * kWord - 0.0034906587, 1e-6);
}

TEST_F(AhrsUnitTest, PitchLadderOffsetTurnsWithRoll)
{
    gPitchLadderOffset = 5;
    AttitudeWords w;
    w.roll = 5461;  // 30 degrees
    w.pitch = 0;
    w.heading = 0;
    send(attitudePacket(w));
    const AhrsData d = unit->snapshot();
    const double r = d.roll;
    EXPECT_NEAR(d.pitchRaw, 5 * kDeg * std::cos(r), 1e-6);
    EXPECT_NEAR(d.headingRaw, 5 * kDeg * std::sin(r), 1e-6);
    EXPECT_NEAR(d.pitchRaw, 4.33 * kDeg, 0.01 * kDeg);
    EXPECT_NEAR(d.headingRaw, 2.5 * kDeg, 0.01 * kDeg);
    // The dead band runs from the stored value with its offset term: the first packet moves from 0
    // by the input minus the band (the input 0 lies within the band of 0).
    EXPECT_NEAR(d.pitch, 5 * kDeg * std::cos(r), 1e-6);
}

TEST_F(AhrsUnitTest, AltitudeWordZeroKeepsTheValueAndSmoothingIsIntegral)
{
    struct Step {
        unsigned word;
        bool valid;
        int raw;
        int smoothed;
    };
    const Step steps[] = {
        {6000, true, 1000, 1000},  // first packet: taken as is
        {6100, true, 1100, 1005},  // 1100 + (-100 * 95 / 100)
        {6100, true, 1100, 1010},  // 1100 + (-95 * 95 / 100 = -90)
        {0, false, 1100, 1015},    // invalid: the raw value stays and smoothing goes on
        {6100, true, 1100, 1020},
        {3000, true, -2000, 869},   // -2000 + 3020 * 95 / 100
    };
    for (const Step& s : steps) {
        AttitudeWords w;
        w.altitude = s.word;
        send(attitudePacket(w));
        const AhrsData d = unit->snapshot();
        EXPECT_EQ(d.altitudeValid, s.valid) << s.word;
        EXPECT_EQ(d.pressureAltitudeRaw, s.raw) << s.word;
        EXPECT_EQ(d.pressureAltitude, s.smoothed) << s.word;
    }
    // Within 2 ft: unchanged.
    AttitudeWords w;
    w.altitude = 5000 + 868;
    send(attitudePacket(w));
    EXPECT_EQ(unit->snapshot().pressureAltitude, 869);
}

TEST_F(AhrsUnitTest, AirspeedStartsAtTheFirstReadingThenSmooths)
{
    AttitudeWords w;
    w.airspeed = 2025;  // 202.5 ft/s, 120 kt: a unit started in cruise shows it at once
    w.g = 1500;
    send(attitudePacket(w));
    EXPECT_NEAR(unit->snapshot().airspeed, 202.5, 1e-4);
    EXPECT_FLOAT_EQ(gMaxG.load(), 1.5f);
    EXPECT_FLOAT_EQ(gMinG.load(), 1.0f);
    // Afterwards 5 % of each new reading.
    w.airspeed = 1000;
    w.g = -500;
    send(attitudePacket(w));
    EXPECT_NEAR(unit->snapshot().airspeed, 5.0 + 202.5 * 0.95, 1e-4);
    send(attitudePacket(w));
    EXPECT_NEAR(unit->snapshot().airspeed, 5.0 + (5.0 + 202.5 * 0.95) * 0.95, 1e-4);
    EXPECT_FLOAT_EQ(gMinG.load(), -0.5f);
    w.g = 1200;
    w.verticalSpeed = -700;
    w.trend = 50;
    send(attitudePacket(w));
    const AhrsData d = unit->snapshot();
    EXPECT_FLOAT_EQ(gMaxG.load(), 1.5f);
    EXPECT_FLOAT_EQ(gMinG.load(), -0.5f);
    EXPECT_NEAR(d.normalAcceleration, 1.2, 1e-6);
    EXPECT_EQ(d.verticalSpeed, -700);
    EXPECT_NEAR(d.airspeedTrend, 1.0, 1e-6);
}

TEST_F(AhrsUnitTest, YawFromExtensionOrHeadingByVersion)
{
    // Below 0.64: the yaw angle follows the heading.
    send(statusPacket({.minor = 60}));
    AttitudeWords w;
    w.heading = 2000;
    send(attitudePacket(w));
    EXPECT_NEAR(unit->snapshot().yawAngle, 2000 * kWord, 1e-6);
    EXPECT_NEAR(unit->snapshot().yawRate, 2000 * kWord * 15, 1e-4);

    // From 0.64: from the extension; a bad extension leaves both unchanged.
    send(statusPacket({.minor = 64}));
    send(attitudePacket(w, true, 3000));
    EXPECT_NEAR(unit->snapshot().yawAngle, 3000 * kWord, 1e-6);
    EXPECT_NEAR(unit->snapshot().yawRate, 1000 * kWord * 15, 1e-4);
    send(attitudePacket(w, true, 9000, true));
    EXPECT_NEAR(unit->snapshot().yawAngle, 3000 * kWord, 1e-6);
    EXPECT_EQ(unit->snapshot().packetTick, clock.now());
}

TEST_F(AhrsUnitTest, HeadingRateOverAtLeast250ms)
{
    AttitudeWords w;
    send(attitudePacket(w));  // first step (rate tick 0 is long ago)
    clock.advance(100);
    w.heading = 1000;
    send(attitudePacket(w));
    EXPECT_FLOAT_EQ(unit->snapshot().headingRate, 0.0f);
    clock.advance(150);
    send(attitudePacket(w));
    EXPECT_NEAR(unit->snapshot().headingRate, 1000 * kWord / 250 * 1000, 1e-4);
}

TEST_F(AhrsUnitTest, StatusPacketFieldsAndVersionGates)
{
    send(statusPacket({.oat = -45, .d7 = 0x81, .d8 = 0x40, .d9 = 0x10 | 0x40, .minor = 42, .b13 = 7, .headingStatus = 3}));
    AhrsData d = unit->snapshot();
    EXPECT_EQ(d.outsideAirTemp, -45);
    EXPECT_TRUE(d.invalidCoarseMagCal);
    EXPECT_TRUE(d.yawGyroOverRate);
    EXPECT_TRUE(d.gyroZNotAligned);
    EXPECT_FALSE(d.airspeedValid);  // d9 bit 4 set
    EXPECT_TRUE(d.badOrientationData);
    EXPECT_EQ(d.statusByte13, 0);       // below 0.43
    EXPECT_EQ(d.headingStatus, 21);     // below 0.45
    EXPECT_EQ(d.internalTemperature, 100);
    EXPECT_NEAR(d.supplyVoltage[0], 12.0, 1e-5);
    EXPECT_EQ(unit->versionBytes[1].load(), 42);

    send(statusPacket({.minor = 45, .b13 = 7, .headingStatus = 3}));
    d = unit->snapshot();
    EXPECT_TRUE(d.airspeedValid);
    EXPECT_EQ(d.statusByte13, 7);
    EXPECT_EQ(d.headingStatus, 3);
    EXPECT_EQ(d.statusTick, clock.now());
}

TEST_F(AhrsUnitTest, BadChecksumIsCountedAndTheNextPacketDecoded)
{
    Bytes s = attitudePacket({});
    s.back() ^= 1;
    AttitudeWords w;
    w.roll = 1000;
    append(s, attitudePacket(w));
    send(s);
    const AhrsData d = unit->snapshot();
    EXPECT_EQ(d.checksumErrorCount, 1u);
    EXPECT_EQ(d.lastChecksumErrorTick, clock.now());
    EXPECT_NEAR(d.rollRaw, 1000 * kWord, 1e-6);
}

TEST_F(AhrsUnitTest, OverLongParameterReplyStoresThirty)
{
    Bytes payload(30, 0);
    for (int i = 0; i < 30; ++i) payload[i] = static_cast<std::uint8_t>(i + 1);
    Bytes d;
    appendI16(d, 0x1234);
    d.push_back(200);
    append(d, payload);
    send(ahrsTestPacket(250, d));  // checksum after 30 bytes: framed as 30
    const AhrsUnit::ParameterReply r = unit->parameterReply();
    EXPECT_EQ(r.address, 0x1234);
    EXPECT_EQ(r.countReceived, 200);
    EXPECT_EQ(r.count, 30);
    EXPECT_EQ(r.bytes[29], 30);
}

TEST_F(AhrsUnitTest, AlignmentPhasesAndDuration)
{
    AttitudeWords w;
    w.flags = 0x01;
    send(attitudePacket(w));
    AhrsData d = unit->snapshot();
    EXPECT_EQ(d.alignPhase, 1);
    EXPECT_EQ(d.alignDurationSec, 50);
    EXPECT_EQ(d.alignStartTick, clock.now());
    clock.advance(1000);
    w.flags = 0x03;  // an air alignment starts during it
    send(attitudePacket(w));
    d = unit->snapshot();
    EXPECT_EQ(d.alignDurationSec, 140);
    EXPECT_EQ(d.lastAlignPacketTick, clock.now());
    w.flags = 0x00;
    send(attitudePacket(w));
    EXPECT_EQ(unit->snapshot().alignPhase, 2);
    w.flags = 0x41;  // re-alignment, attitude invalid
    send(attitudePacket(w));
    d = unit->snapshot();
    EXPECT_EQ(d.alignPhase, 3);
    EXPECT_FALSE(d.attitudeValid);
}

TEST_F(AhrsUnitTest, GarbageAndTruncatedPacketsThroughTheDecoders)
{
    // Random bytes rich in sync bytes and packet types, then every prefix of each packet kind, then
    // good packets: nothing is read out of bounds (the sanitizers watch) and the unit still decodes.
    std::uint32_t x = 99;
    Bytes junk;
    const std::uint8_t types[] = {254, 253, 252, 251, 250, 246, 0};
    for (int i = 0; i < 30000; ++i) {
        x = x * 1664525u + 1013904223u;
        const auto r = static_cast<std::uint8_t>(x >> 24);
        junk.push_back(r < 60 ? 0x7F : r < 120 ? 0xFF : r < 160 ? types[r % 7] : r);
    }
    send(statusPacket({.minor = 70}));
    send(junk);
    const Bytes kinds[] = {attitudePacket({}, true, 5), statusPacket({}), parameterReply(1993, 2, {1, 2}),
                           ahrsTestPacket(246, Bytes(11, 0x80)), ahrsTestPacket(251, Bytes(36, 0x7F)),
                           ahrsTestPacket(252, Bytes(21, 0xFF))};
    for (const Bytes& k : kinds) {
        for (std::size_t cut = 1; cut < k.size(); ++cut) send(Bytes(k.begin(), k.begin() + static_cast<long>(cut)));
    }
    send(statusPacket({.minor = 70}));
    AttitudeWords w;
    w.roll = 777;
    send(attitudePacket(w, true, 0));
    EXPECT_NEAR(unit->snapshot().rollRaw, 777 * kWord, 1e-6);
}

// ---- the link service: state packets and identification reads ----

class AhrsLinkTest : public AhrsUnitTest {
protected:
    void SetUp() override
    {
        AhrsUnitTest::SetUp();
        ASSERT_TRUE(unit->attachWriter(&port));
    }
    void TearDown() override
    {
        unit->detachWriter();
        AhrsUnitTest::TearDown();
    }
    TestSerialPort port;
};

TEST_F(AhrsLinkTest, StatePacketExactBytes)
{
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav.valid = true;
        gGpsNav.groundSpeed = 120.0f;
        gGpsNav.track = 90.0f;
        gGpsNav.magneticVariation = 10.0f;
        gGpsNav.tick = 900;
    }
    unit->restartRequest = 1;
    unit->calibrationReportRequest = 1;
    send(attitudePacket({}));
    // flags: restart, maintenance output, report request; aiding present; 120 kt = 2025 (0x07E9)
    // tenths of ft/s; magnetic track 100 degrees = 18204 (0x471C) angle words; sequence 0.
    Bytes expected{0x7F, 0xFF, 0xFD, 0x45, 0x00, 0x07, 0xE9, 0x47, 0x1C, 0x00};
    unsigned sum = 0;
    for (std::size_t i = 2; i < expected.size(); ++i) sum += expected[i];
    expected.push_back(static_cast<std::uint8_t>(~sum));
    EXPECT_EQ(port.takeWritten(), expected);

    // No GPS aiding: both bits of byte 4; a west track folds below -180 + ...
    gPositionStale = 1;
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav.track = 350.0f;
        gGpsNav.magneticVariation = -20.0f;  // east
        gGpsNav.groundSpeed = 0.0f;
    }
    clock.advance(467);
    send(attitudePacket({}));
    const Bytes second = port.takeWritten();
    ASSERT_EQ(second.size(), 11u);
    EXPECT_EQ(second[4], 0x03);
    EXPECT_EQ(second[5], 0x00);
    EXPECT_EQ(second[6], 0x00);
    // (350 - 20 + 540) mod 360 - 180 = -30 degrees = -5461 words (truncated).
    EXPECT_EQ(static_cast<std::int16_t>((second[7] << 8) | second[8]), -5461);
    EXPECT_EQ(second[9], 1);
}

TEST_F(AhrsLinkTest, StatePacketsOnlyWhileOutOfStepAndAtMostEvery467ms)
{
    send(attitudePacket({}));  // echo missing: out of step
    EXPECT_EQ(port.takeWritten().size(), 11u);
    clock.advance(466);
    send(attitudePacket({}));  // still out of step, but too early: the identification read goes out
    Bytes w = port.takeWritten();
    ASSERT_EQ(w.size(), 7u);
    EXPECT_EQ(w[2], 250);
    clock.advance(1);
    send(attitudePacket({}));
    EXPECT_EQ(port.takeWritten().size(), 11u);
    send(parameterReply(1993, 2, {0, 1}));

    // In step, nothing left to read (software 0.00): nothing is sent.
    clock.advance(1000);
    sendInStep({});
    EXPECT_TRUE(port.takeWritten().empty());

    // A new GPS fix puts the unit out of step again, once.
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav.tick = 12345;
    }
    sendInStep({});
    w = port.takeWritten();
    ASSERT_EQ(w.size(), 11u);
    EXPECT_EQ(w[2], 253);
    clock.advance(500);
    sendInStep({});
    EXPECT_TRUE(port.takeWritten().empty());
}

TEST_F(AhrsLinkTest, IdentificationReadsInOrderAfterSilence)
{
    send(statusPacket({.minor = 60}));
    struct Read {
        std::uint16_t address;
        std::uint8_t count;
        Bytes reply;
    };
    const Read reads[] = {{1993, 2, {0x01, 0x02}}, {0xFFF9, 2, {0x03, 0x04}}, {443, 1, {0x80}}, {0xFFF7, 2, {0x05, 0x06}}};
    for (int round = 0; round < 2; ++round) {
        for (const Read& r : reads) {
            sendInStep({});
            const Bytes w = port.takeWritten();
            ASSERT_EQ(w.size(), 7u) << r.address;
            Bytes cmd{0x7F, 0xFF, 0xFA, static_cast<std::uint8_t>(r.address >> 8), static_cast<std::uint8_t>(r.address),
                      r.count};
            cmd.push_back(static_cast<std::uint8_t>(~(0xFA + cmd[3] + cmd[4] + cmd[5])));
            EXPECT_EQ(w, cmd);
            EXPECT_TRUE(unit->parameterRequestPending());
            send(parameterReply(r.address, r.count, r.reply));
            EXPECT_FALSE(unit->parameterRequestPending());
        }
        EXPECT_EQ(unit->unitIdentification.load(), 0x0102);
        EXPECT_EQ(unit->magnetometerIdentification.load(), 0x0304);
        EXPECT_EQ(unit->calibrationValidByte.load(), 0x80);
        EXPECT_EQ(unit->calibrationStamp.load(), 0x0506);
        sendInStep({});
        EXPECT_TRUE(port.takeWritten().empty());  // all known: nothing to ask
        unit->processSilence();                   // a read time-out
        EXPECT_EQ(unit->unitIdentification.load(), -1);
        EXPECT_EQ(unit->calibrationStamp.load(), -1);
    }
}

TEST_F(AhrsLinkTest, OldSoftwareOnlyReadsTheUnitIdentification)
{
    send(statusPacket({.minor = 41}));
    sendInStep({});
    port.takeWritten();
    send(parameterReply(1993, 2, {0, 9}));
    sendInStep({});
    EXPECT_TRUE(port.takeWritten().empty());
}

TEST_F(AhrsLinkTest, SilentUnitReleasesItsPendingRequest)
{
    sendInStep({});
    ASSERT_EQ(port.takeWritten().size(), 7u);
    ASSERT_TRUE(unit->parameterRequestPending());
    // The unit falls silent: no attitude packet ever comes, only read time-outs.
    clock.advance(1999);
    unit->processSilence();
    EXPECT_TRUE(unit->parameterRequestPending());
    clock.advance(1);
    unit->processSilence();
    EXPECT_FALSE(unit->parameterRequestPending());
    // The parameter mutex is free: another thread's exchange can take it.
    EXPECT_TRUE(unit->requestParameterRead(1993, 2) == false);  // quiet for 10 s
    clock.advance(10000);
    unit->processSilence();
    EXPECT_TRUE(unit->requestParameterRead(1993, 2));
}

}  // namespace
