// The AHRS units' STATUS lines and the field-strength check behind the interference lines.

#include "ahrs_test_support.h"

#include "base/frame_flags.h"
#include "menus/status_window.h"
#include "sensors/ahrs_status_messages.h"
#include "settings/maintenance_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The three coordinates go out as big-endian words, padded with zeros to 36 data bytes; the tests
// put the whole strength on x with y and z at zero, so the strength a check sees is the x value.
Bytes magnetometerPacket(int x, int y, int z)
{
    Bytes d;
    appendI16(d, x);
    appendI16(d, y);
    appendI16(d, z);
    d.resize(36, 0);
    return ahrsTestPacket(251, d);
}

class AhrsStatusMessages : public ::testing::Test {
protected:
    // Unit 1 is made current and unit 2 not, so lines() reports only AHRS-1 unless a test switches
    // the flags; TearDown puts the globals back and clears the message list so no line outlives
    // its test.
    void SetUp() override
    {
        gLowMfs = 0;
        gAhrs1Current = 1;
        gAhrs2Current = 0;
        createAhrsUnits();
        unit = gAhrsUnits[0];
    }
    void TearDown() override
    {
        destroyAhrsUnits();
        gAhrs1Current = 0;
        gLowMfs = 0;
        clearStatusMessages();
    }
    void send(const Bytes& b) { unit->processReceived(b.data(), b.size()); }
    // A valid attitude (not aligning, attitude and altitude valid) and a status packet.
    void healthy(std::uint8_t major, std::uint8_t minor)
    {
        send(attitudePacket(AttitudeWords{.flags = 0x04}));
        StatusBytes s;
        s.major = major;
        s.minor = minor;
        send(statusPacket(s));
    }
    // Fifteen magnetometer packets: one check.
    void check(int strength)
    {
        for (int i = 0; i < 15; ++i) send(magnetometerPacket(strength, 0, 0));
    }
    std::vector<std::wstring> lines()
    {
        // Cleared first, so the result holds only what this one call of addAhrsStatusMessages
        // adds.
        clearStatusMessages();
        addAhrsStatusMessages();
        return statusMessages();
    }

    host::ManualClock clock{1000};
    AhrsUnit* unit = nullptr;
};

TEST_F(AhrsStatusMessages, UnitNotCurrentAddsNothing)
{
    // These flags would give lines, so an empty result shows that a unit which is not current is
    // skipped entirely.
    send(attitudePacket(AttitudeWords{.flags = 0x41}));  // aligning, attitude invalid
    gAhrs1Current = 0;
    EXPECT_TRUE(lines().empty());
}

TEST_F(AhrsStatusMessages, UpgradeLineBelowSoftware017)
{
    struct Case {
        std::uint8_t major, minor;
        bool upgrade;
    };
    // The same unit is reused, and each healthy call sends a new status packet that replaces the
    // previous case's version; 0.16 still asks for an upgrade, while 0.17 and major 1 with minor 0
    // count as new enough.
    for (const Case c : {Case{0, 16, true}, Case{0, 17, false}, Case{1, 0, false}}) {
        healthy(c.major, c.minor);
        const auto l = lines();
        if (c.upgrade) {
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0], L"AHRS-1: AHRS SOFTWARE IS OLD.  UPGRADE TO 0.17");
        } else {
            EXPECT_TRUE(l.empty()) << int(c.major) << "." << int(c.minor);
        }
    }
}

TEST_F(AhrsStatusMessages, EveryFlagsLineInOrder)
{
    // Ground alignment, factory mode, bias averaging, fine calibration, attitude invalid; altitude 0.
    send(attitudePacket(AttitudeWords{.flags = 0x01 | 0x08 | 0x10 | 0x20 | 0x40, .altitude = 0}));
    // Status byte 7 gives eight lines, byte 8 seven and byte 9 six; with the six from the flags
    // and the altitude word that makes the 27 expected lines, in the order flags, altitude, then
    // bytes 7, 8 and 9. The default version 0.70 adds no upgrade line.
    StatusBytes s;
    s.d7 = 0xFF;
    s.d8 = 0x7F;
    s.d9 = 0x7F;  // bit 4 (airspeed invalid) gives no line
    send(statusPacket(s));
    const std::vector<std::wstring> expected = {
        L"AHRS-1: Ground align in progress",
        L"AHRS-1: Factory calibration mode",
        L"AHRS-1: Gyro bias being averaged",
        L"AHRS-1: Fine magnetometer calibration in progress",
        L"AHRS-1: Riduzeru invalid",
        L"AHRS-1: Altitude invalid",
        L"AHRS-1: Invalid coarse magnetometer calibration data",
        L"AHRS-1: Invalid fine magnetometer calibration data",
        L"AHRS-1: Fine magnetometer calibration failed",
        L"AHRS-1: Magnetometer failed",
        L"AHRS-1: Bit voltage failed",
        L"AHRS-1: Pitch gyro exceeded maximum rate",
        L"AHRS-1: Roll gyro exceeded maximum rate",
        L"AHRS-1: Yaw gyro exceeded maximum rate",
        L"AHRS-1: Movement during alignment -- restarted",
        L"AHRS-1: Magnetometer X-axis failed",
        L"AHRS-1: Magnetometer Y-axis failed",
        L"AHRS-1: Magnetometer Z-axis failed",
        L"AHRS-1: X-axis gyro not aligned",
        L"AHRS-1: Y-axis gyro not aligned",
        L"AHRS-1: Z-axis gyro not aligned",
        L"AHRS-1: X-axis accelerometer failed",
        L"AHRS-1: Y-axis accelerometer failed",
        L"AHRS-1: Z-axis accelerometer failed",
        L"AHRS-1: Altimeter sensor failed",
        L"AHRS-1: Internal temperature sensor failed",
        L"AHRS-1: Bad orientation data",
    };
    EXPECT_EQ(lines(), expected);

    // Air alignment, on the second unit.
    gAhrs2Current = 1;
    gAhrs1Current = 0;
    // The status packet goes to the second unit first, and only the first line is checked,
    // carrying that unit's number.
    const Bytes air = attitudePacket(AttitudeWords{.flags = 0x03 | 0x04}, true);
    const Bytes status = statusPacket(StatusBytes{});
    gAhrsUnits[1]->processReceived(status.data(), status.size());
    gAhrsUnits[1]->processReceived(air.data(), air.size());
    const auto l = lines();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0], L"AHRS-2: Air align in progress");
}

struct StrengthCase {
    const char* name;
    std::uint8_t minor;
    bool lowMfs;
    int strength;
    bool interference;
};

class FieldStrength : public AhrsStatusMessages, public ::testing::WithParamInterface<StrengthCase> {};

TEST_P(FieldStrength, LimitsAndVersions)
{
    // The limits are inclusive: 1800 and 4200 pass while 1799 and 4201 are flagged, and gLowMfs
    // lowers the bottom limit to 1000. Version 0.49 still checks, while 0.50 never does, even at
    // 9000.
    const StrengthCase& c = GetParam();
    gLowMfs = c.lowMfs ? 1 : 0;
    healthy(0, c.minor);
    check(c.strength);
    // A nonzero counter means detection, and the strength of the failing check is kept for the
    // message line.
    EXPECT_EQ(unit->interferenceCounter() != 0, c.interference);
    if (c.interference) {
        EXPECT_EQ(unit->lastOutOfRangeStrength(), c.strength);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldStrength,
    ::testing::Values(StrengthCase{"Upper4200Within", 30, false, 4200, false},
                      StrengthCase{"Above4200", 30, false, 4201, true},
                      StrengthCase{"Lower1800Within", 30, false, 1800, false},
                      StrengthCase{"Below1800", 30, false, 1799, true},
                      StrengthCase{"LowMfs1000Within", 30, true, 1000, false},
                      StrengthCase{"LowMfsBelow1000", 30, true, 999, true},
                      StrengthCase{"Software050NeverChecks", 50, false, 9000, false},
                      StrengthCase{"Software049Checks", 49, false, 9000, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AhrsStatusMessages, InterferenceLinesComeAndGo)
{
    healthy(0, 30);
    // Fourteen packets are no check yet.
    for (int i = 0; i < 14; ++i) send(magnetometerPacket(5000, 0, 0));
    EXPECT_TRUE(lines().empty());
    send(magnetometerPacket(5000, 0, 0));
    // The last line reports the strength of the failing check, here 5000.
    const std::vector<std::wstring> four = {
        L"AHRS-1: Magnetic interference detected at magnetometer",
        L"AHRS-1: Bad magnetometer location",
        L"AHRS-1: Wind display inhibited",
        L"AHRS-1: Field strength = 5000.  Normal range 2200-3800.",
    };
    EXPECT_EQ(lines(), four);
    // One out-of-range check: one in-range check clears it.
    check(3000);
    EXPECT_TRUE(lines().empty());

    // Repeated out-of-range checks keep the lines for 20 in-range checks.
    check(900);
    // A second out-of-range check in a row raises the counter to 20, so the four lines stay
    // through nineteen in-range checks and go only on the twentieth.
    check(900);
    EXPECT_EQ(unit->interferenceCounter(), 20);
    for (int i = 0; i < 19; ++i) check(3000);
    EXPECT_EQ(lines().size(), 4u);
    check(3000);
    EXPECT_TRUE(lines().empty());
}

}  // namespace
