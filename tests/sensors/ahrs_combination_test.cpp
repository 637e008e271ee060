/*
 * Tests how the records of two AHRS units become one published AhrsData: each unit's packet raises
 * its own agreement counter while it agrees with the other unit's latest record, and averaging
 * starts only once both counters reach 150. The same tests cover how a single disagreement ends
 * it, how the menu stores the source, which unit is selected when nothing is averaged, how a
 * missing outside air temperature is replaced, and the running averages. The fixture plays both
 * units by passing packets to processReceived on the manual clock. Every global the combination
 * keeps is reset in SetUp, because it outlives each test.
 */
#include "ahrs_test_support.h"

#include "base/frame_flags.h"
#include "sensors/ahrs_combination.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_menu_actions.h"
#include "settings/ahrs_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr double kWordsPerDegree = 32768.0 / 180.0;
int deg(double d) { return static_cast<int>(std::lround(std::remainder(d, 360.0) * kWordsPerDegree)); }
double toDeg(float rad) { return rad * 180.0 / 3.14159265358979323846; }

// The defaults (valid attitude, heading status 1, OAT 50, current) make a usable unit, and the
// `{}` cases below rely on them.
struct UnitSetup {
    double roll = 0, pitch = 0, heading = 0;
    bool attitudeValid = true;
    std::uint8_t headingStatus = 1;
    int oat = 50;
    bool current = true;  // the frame's current flag of the unit
};

class AhrsCombinationTest : public ::testing::Test {
protected:
    // gInterDisplayLinkId 1 is the Primary display in the selection table; publishing an empty
    // AhrsData drops any record left by an earlier test.
    void SetUp() override
    {
        createAhrsUnits();
        gAhrs1Current = 1;
        gAhrs2Current = 1;
        gAhrsSource = 0;
        gInterDisplayLinkId = 1;
        gAhrsAgreeCount[0] = 0;
        gAhrsAgreeCount[1] = 0;
        gAhrsCombined = 0;
        gAhrsSelectedUnit = 0;
        gAhrsData.publish(AhrsData{});
    }
    void TearDown() override
    {
        port1.release();
        destroyAhrsUnits();
        gAhrsSource = 0;
        gInterDisplayLinkId = 0;
    }

    // Binds unit 1's input to a port that never delivers (the test feeds the unit itself).
    void bindUnit1()
    {
        port1.holdReads();
        ASSERT_TRUE(bindAhrsInputCode(33, &port1));
    }

    // The status packet carries the OAT and heading status, so it goes before any attitude packet
    // that should see them; the setup is kept for packet() to reuse.
    void setUp(int k, const UnitSetup& u)
    {
        setup[k] = u;
        (k == 0 ? gAhrs1Current : gAhrs2Current) = u.current ? 1 : 0;
        const Bytes s = statusPacket({.oat = u.oat, .minor = 50, .headingStatus = u.headingStatus});
        gAhrsUnits[k]->processReceived(s.data(), s.size());
    }
    void packet(int k)
    {
        const UnitSetup& u = setup[k];
        AttitudeWords w;
        w.roll = deg(u.roll);
        w.pitch = deg(u.pitch);
        w.heading = deg(u.heading);
        // Setting bit 0x40 in the flags is how this test marks the attitude invalid.
        w.flags = u.attitudeValid ? 0 : 0x40;
        const Bytes p = attitudePacket(w);
        gAhrsUnits[k]->processReceived(p.data(), p.size());
    }
    // Gives unit 1 a first record, then starts the agreement count from 0.
    void prime()
    {
        packet(1);
        gAhrsAgreeCount[0] = 0;
        gAhrsAgreeCount[1] = 0;
    }
    void pairs(int n)
    {
        for (int i = 0; i < n; ++i) {
            packet(0);
            packet(1);
        }
    }

    host::ManualClock clock{5000};
    TestSerialPort port1;
    UnitSetup setup[2];
};

// After prime, each pair raises both counters, so after 149 pairs plus unit 0's packet the counts
// are 150 and 149, and averaging waits for unit 1's 150th.
TEST_F(AhrsCombinationTest, AverageAfter150AgreeingPacketsEachAlongTheShorterArc)
{
    bindUnit1();
    setUp(0, {.roll = 0, .pitch = 0, .heading = 359});
    setUp(1, {.roll = 5, .pitch = 4, .heading = 1});
    prime();
    pairs(149);
    packet(0);
    EXPECT_EQ(gAhrsAgreeCount[0].load(), 150u);
    EXPECT_EQ(gAhrsAgreeCount[1].load(), 149u);
    EXPECT_EQ(gAhrsCombined.load(), 0);
    packet(1);
    ASSERT_EQ(gAhrsCombined.load(), 1);
    EXPECT_EQ(gAhrsSelectedUnit.load(), 0);
    const AhrsData d = gAhrsData.snapshot();
    // The heading average follows the shorter arc, so 359 and 1 give 0 rather than 180; roll
    // (0+5)/2 is 2.5 and pitch (0+4)/2 is 2.
    EXPECT_NEAR(toDeg(d.headingRaw), 0.0, 0.01);  // 359 and 1 give 0
    EXPECT_NEAR(toDeg(d.rollRaw), 2.5, 0.01);
    EXPECT_NEAR(toDeg(d.pitchRaw), 2.0, 0.01);
    EXPECT_NEAR(std::remainder(toDeg(d.heading), 360.0), 0.0, 0.25);  // dead-banded inputs
    EXPECT_EQ(d.roll, d.rollFilterState);
    // Saturates at 150.
    pairs(3);
    EXPECT_EQ(gAhrsAgreeCount[0].load(), 150u);
    EXPECT_EQ(gAhrsCombined.load(), 1);
}

TEST_F(AhrsCombinationTest, DisagreementCases)
{
    struct Case {
        std::string name;
        UnitSetup u1;
        bool unit2Current;
    };
    // Unit 0 stays at zero, so each value is the difference itself: roll 7.4 and pitch 4.9 agree
    // while 7.6 and 5.1 do not, and invalid attitude, heading status 0 or a unit that is not
    // current also count as disagreement.
    const Case cases[] = {
        {"roll 7.6 degrees apart", {.roll = 7.6}, true},
        {"pitch 5.1 degrees apart", {.pitch = 5.1}, true},
        {"attitude invalid", {.attitudeValid = false}, true},
        {"heading status 0", {.headingStatus = 0}, true},
        {"unit 2 not current", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gAhrs2Current = 1;
        gAhrsAgreeCount[0] = 0;
        gAhrsAgreeCount[1] = 0;
        setUp(0, {});
        setUp(1, {.roll = 7.4, .pitch = 4.9});  // just within the limits
        prime();
        pairs(10);
        EXPECT_EQ(gAhrsAgreeCount[0].load(), 10u);
        EXPECT_EQ(gAhrsAgreeCount[1].load(), 10u);
        setUp(1, c.u1);
        gAhrs2Current = c.unit2Current ? 1 : 0;
        packet(1);  // one disagreeing look resets both counters
        EXPECT_EQ(gAhrsAgreeCount[0].load(), 0u);
        EXPECT_EQ(gAhrsAgreeCount[1].load(), 0u);
    }
}

// After 150 agreeing pairs, a roll of 10 against 0 ends averaging, zeroes the counter and falls
// back to unit 0, since link id 1 is the Primary display.
TEST_F(AhrsCombinationTest, SingleDisagreementEndsTheAverage)
{
    bindUnit1();
    setUp(0, {});
    setUp(1, {.roll = 2});
    prime();
    pairs(150);
    ASSERT_EQ(gAhrsCombined.load(), 1);
    setUp(1, {.roll = 10});
    packet(1);
    EXPECT_EQ(gAhrsCombined.load(), 0);
    EXPECT_EQ(gAhrsAgreeCount[0].load(), 0u);
    EXPECT_EQ(gAhrsSelectedUnit.load(), 0);  // the Primary display's unit
}

TEST_F(AhrsCombinationTest, TheAhrsMenuChoosesTheSource)
{
    struct Step {
        int (*select)(int);
        int source;
    };
    // Each select function returns 0 when called with 0 and stores 1, 2 or 0 for DUAL in
    // gAhrsSource, which getAhrsChoice reads back.
    for (const Step& s : {Step{&selectAhrs2, 2}, Step{&selectAhrs1, 1}, Step{&selectAhrsDual, 0}}) {
        EXPECT_EQ(s.select(0), 0);
        EXPECT_EQ(gAhrsSource.load(), s.source);
        EXPECT_EQ(getAhrsChoice(), s.source);
    }
    gAhrsSource = 7;  // any other stored value reads as DUAL
    EXPECT_EQ(getAhrsChoice(), 0);
}

// No bindUnit1 here, so unit 1's input is unbound: source 2 still gives unit 0, and unit 0's OAT
// of -50 is kept.
TEST_F(AhrsCombinationTest, UnitTwoUnboundAlwaysGivesUnitOne)
{
    gAhrsSource = 2;
    setUp(0, {.roll = 10, .oat = -50});
    setUp(1, {.roll = 20, .oat = 30});
    pairs(1);
    const AhrsData d = gAhrsData.snapshot();
    EXPECT_NEAR(toDeg(d.rollRaw), 10.0, 0.01);
    EXPECT_EQ(d.outsideAirTemp, -50);  // no substitution without unit 2's input
    EXPECT_EQ(gAhrsSelectedUnit.load(), 0);
    EXPECT_EQ(gAhrsCombined.load(), 0);
}

TEST_F(AhrsCombinationTest, SelectionAndTemperatureTable)
{
    bindUnit1();
    struct Case {
        std::string name;
        int source;
        int linkId;
        UnitSetup u0, u1;
        int selected;
        int oat;
    };
    // The OAT rows put the limit between -41, which is replaced by the other unit's value, and
    // -40, which is kept. In DUAL, one usable unit is chosen; with both or neither usable, link id
    // 1 takes unit 0 and link id 0 takes unit 1. The 30-degree roll gap prevents averaging and
    // shows in rollRaw which unit was picked.
    const Case cases[] = {
        {"AHRS-1 chosen", 1, 1, {.roll = 30, .oat = 40}, {.oat = 60}, 0, 40},
        {"AHRS-2 chosen", 2, 1, {.roll = 30}, {.oat = 61}, 1, 61},
        {"AHRS-1 without OAT takes AHRS-2's", 1, 1, {.roll = 30, .oat = -41}, {.oat = 70}, 0, 70},
        {"OAT of -40 counts as available", 1, 1, {.roll = 30, .oat = -40}, {.oat = 70}, 0, -40},
        {"DUAL, Primary, both usable", 0, 1, {.roll = 30}, {}, 0, 50},
        {"DUAL, other display, both usable", 0, 0, {.roll = 30}, {}, 1, 50},
        {"DUAL, only AHRS-2 usable", 0, 1, {.roll = 30, .headingStatus = 0}, {}, 1, 50},
        {"DUAL, only AHRS-1 usable", 0, 0, {.roll = 30}, {.attitudeValid = false}, 0, 50},
        {"DUAL, none usable, Primary", 0, 1, {.attitudeValid = false}, {.attitudeValid = false}, 0, 50},
        {"DUAL, none usable, other display", 0, 0, {.attitudeValid = false}, {.attitudeValid = false}, 1, 50},
        {"DUAL, AHRS-1 not current", 0, 1, {.roll = 30, .current = false}, {}, 1, 50},
        {"stored source outside 0..2 acts as DUAL", 7, 0, {.roll = 30}, {}, 1, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gAhrsSource = c.source;
        gInterDisplayLinkId = c.linkId;
        setUp(0, c.u0);
        setUp(1, c.u1);
        pairs(2);
        EXPECT_EQ(gAhrsSelectedUnit.load(), c.selected);
        EXPECT_EQ(gAhrsCombined.load(), 0);
        const AhrsData d = gAhrsData.snapshot();
        EXPECT_EQ(d.outsideAirTemp, c.oat);
        EXPECT_NEAR(toDeg(d.rollRaw), c.selected == 0 ? c.u0.roll : c.u1.roll, 0.01);
    }
}

// Unit 0's -60 is below the -40 limit, so the averaged record takes unit 1's 33.
TEST_F(AhrsCombinationTest, CombinedRecordTakesUnitTwoTemperatureWhenUnitOneHasNone)
{
    bindUnit1();
    setUp(0, {.oat = -60});
    setUp(1, {.oat = 33});
    prime();
    pairs(150);
    ASSERT_EQ(gAhrsCombined.load(), 1);
    EXPECT_EQ(gAhrsData.snapshot().outsideAirTemp, 33);
}

TEST_F(AhrsCombinationTest, AveragesOverBothUnits)
{
    float airspeed = -1, heading = -1;
    std::int32_t altitude = -1;
    // Before any packet it returns a count of 0 and sets airspeed and altitude to 0.
    EXPECT_EQ(getAhrsAverages(&airspeed, &altitude, &heading), 0);
    EXPECT_EQ(airspeed, 0.0f);
    EXPECT_EQ(altitude, 0);

    restartAhrsAveraging();
    AttitudeWords w;
    w.airspeed = 1000;
    w.altitude = 8000;
    w.heading = deg(350);
    Bytes p = attitudePacket(w);
    gAhrsUnits[0]->processReceived(p.data(), p.size());
    w.heading = deg(10);  // across north: unwrapped, +20 degrees
    p = attitudePacket(w);
    gAhrsUnits[0]->processReceived(p.data(), p.size());
    // Unit 0 only: its start heading, average offset +10 degrees: 0 degrees.
    EXPECT_EQ(getAhrsAverages(&airspeed, &altitude, &heading), 2);
    EXPECT_NEAR(airspeed, 100.0, 1e-4);
    EXPECT_EQ(altitude, 3000);
    EXPECT_NEAR(std::remainder(toDeg(heading), 360.0), 0.0, 0.01);

    w.heading = deg(20);
    w.airspeed = 1100;
    w.altitude = 8100;
    p = attitudePacket(w);
    gAhrsUnits[1]->processReceived(p.data(), p.size());  // unit 1 starts at 20 degrees
    EXPECT_EQ(getAhrsAverages(&airspeed, &altitude, &heading), 3);
    // Airspeeds 100, 100 and 110 give 310/3; altitudes 3000, 3000 and 3100 give 3033 after
    // truncation.
    EXPECT_NEAR(airspeed, 310.0 / 3.0 * 10 / 10, 1e-3);
    EXPECT_EQ(altitude, 3033);
    // Base: 350 moved by half of (20 - 350 = +30) = 5 degrees; sum of offsets 0 + 20 + 0 over 3.
    EXPECT_NEAR(std::remainder(toDeg(heading), 360.0), 5.0 + 20.0 / 3.0, 0.02);
}

}  // namespace
