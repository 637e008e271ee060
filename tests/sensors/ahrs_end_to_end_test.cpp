// test-label: threads
// unity: alone (its helpers share names with other tests of the folder)
// The AHRS reader against the simulated unit: unit 1 on a pseudo-terminal (the simulator on the
// other side of it, as the sim tool runs it), unit 2 on an in-process simulated line.

#include "app/validity_flags.h"
#include "base/frame_flags.h"
#include "io/internal_serial_port.h"
#include "sensors/ahrs_combination.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"
#include "settings/ahrs_settings.h"
#include "sim/ahrs_sim.h"

#include "host/options.h"
#include "host/serial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

// Polls a condition on the real clock; the limit is only a safety net against a hang.
bool eventually(const std::function<bool()>& condition, int limitMs = 20000)
{
    for (int waited = 0; waited < limitMs; waited += 10) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

sim::AhrsSimConfig cruiseConfig()
{
    sim::AhrsSimConfig c;
    c.packetsPerSecond = 50;
    c.alignSeconds = 0.2;
    c.startSeconds = 450;  // level cruise
    return c;
}

class AhrsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = (std::filesystem::temp_directory_path() / "ahrs_e2e_XXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        root_ = t;
        std::filesystem::create_directories(root_ + "/host");
        options_.unitRoot = root_;
        options_.com[0] = "pty";
        options_.com[1] = "none";
        options_.com[2] = "none";
        host::setOptions(options_);
        gAhrsSource = 0;
        gInterDisplayLinkId = 1;
        gAhrsData.publish(AhrsData{});
        createAhrsUnits();
    }
    void TearDown() override
    {
        sim1_.reset();
        destroyAhrsUnits();
        port1_.reset();
        port3_.reset();
        host::registerSimulatedDevice("ahrs-e2e", nullptr);
        host::setOptions(host::HostOptions{});
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // Unit 1 (device codes 1 and 6) on COM1's pseudo-terminal; the simulator opens its other side
    // as COM2.
    void startUnit1(sim::AhrsSimConfig config)
    {
        port1_ = std::make_unique<InternalSerialPort>(L"COM1:");
        ASSERT_TRUE(bindAhrsInputCode(1, port1_.get()));
        ASSERT_TRUE(bindAhrsOutputCode(6, port1_.get()));
        std::ifstream f(root_ + "/host/COM1.pty");
        std::string path;
        std::getline(f, path);
        ASSERT_FALSE(path.empty());
        options_.com[1] = "tty:" + path;
        host::setOptions(options_);
        auto device = host::SerialDevice::open(L"COM2:");
        ASSERT_NE(device, nullptr);
        sim1_ = std::make_unique<sim::AhrsSim>(sim::deviceLink(std::move(device)), config);
    }

    // Unit 2 (code 33) on COM3, a simulated device in the process.
    void startUnit2(sim::AhrsSimConfig config)
    {
        host::registerSimulatedDevice("ahrs-e2e", [config](std::shared_ptr<host::SerialEndpoint> end) {
            struct Device : host::SimulatedDevice {
                Device(std::shared_ptr<host::SerialEndpoint> e, sim::AhrsSimConfig c)
                    : sim(sim::endpointLink(std::move(e)), c)
                {
                }
                sim::AhrsSim sim;
            };
            return std::make_unique<Device>(std::move(end), config);
        });
        options_.com[2] = "sim:ahrs-e2e";
        host::setOptions(options_);
        port3_ = std::make_unique<InternalSerialPort>(L"COM3:");
        ASSERT_TRUE(bindAhrsInputCode(33, port3_.get()));
        ASSERT_TRUE(bindAhrsOutputCode(33, port3_.get()));
    }

    // What the frame does every frame.
    void frame() { updateFreshnessFlags(host::tick()), updateValidityFlags(host::tick()); }

    std::string root_;
    host::HostOptions options_;
    std::unique_ptr<InternalSerialPort> port1_, port3_;
    std::unique_ptr<sim::AhrsSim> sim1_;
};

TEST_F(AhrsEndToEnd, FollowsTheFlightGoesStaleWhenSilentAndRecovers)
{
    startUnit1(cruiseConfig());
    AhrsUnit* unit = gAhrsUnits[0];

    // Live data that follows the flight path.
    ASSERT_TRUE(eventually([&] {
        frame();
        const AhrsData d = gAhrsData.snapshot();
        const sim::FlightState s = sim1_->lastFlightState();
        return gAhrsCurrent.load() && d.attitudeValid && d.altitudeValid && d.airspeedValid &&
               std::fabs(d.airspeed - s.indicatedKt * 6076.115 / 3600.0) < 1.0;
    }));
    {
        const AhrsData d = gAhrsData.snapshot();
        const sim::FlightState s = sim1_->lastFlightState();
        EXPECT_NEAR(d.pressureAltitudeRaw, s.altitudeFt, 5.0);
        EXPECT_NEAR(d.pressureAltitude, s.altitudeFt, 20.0);
        EXPECT_NEAR(std::remainder(d.heading * kRadToDeg - s.magneticHeadingDeg(), 360.0), 0.0, 0.5);
        EXPECT_NEAR(d.roll * kRadToDeg, s.rollDeg, 0.5);
        EXPECT_NEAR(d.pitch * kRadToDeg, s.pitchDeg, 0.5);
        EXPECT_NEAR(d.outsideAirTemp, s.outsideAirTempF, 1.0);
        EXPECT_NEAR(d.normalAcceleration, s.normalG, 0.01);
        EXPECT_EQ(d.headingStatus & 1, 1);
        EXPECT_EQ(d.softwareMinor, 70);
        EXPECT_EQ(gAhrsSelectedUnit.load(), 0);
    }
    // The other direction: the identification words were read, the state packets arrive and the
    // unit echoes the maintenance-output request.
    ASSERT_TRUE(eventually([&] { return unit->calibrationStamp.load() == 0x1F03; }));
    EXPECT_EQ(unit->unitIdentification.load(), 0x2A17);
    EXPECT_EQ(unit->magnetometerIdentification.load(), 0x0B55);
    EXPECT_EQ(unit->calibrationValidByte.load(), 128);
    EXPECT_GE(sim1_->lastStateReport().count, 1u);
    EXPECT_EQ(sim1_->lastStateReport().flags & 0x04, 0x04);
    EXPECT_EQ(gAhrsData.snapshot().checksumErrorCount, 0u);

    // Silence: the data goes stale and the identification is forgotten.
    sim1_->setSilent(true);
    ASSERT_TRUE(eventually([&] {
        frame();
        return !gAhrsCurrent.load() && !gAhrs1Current.load() && unit->unitIdentification.load() == -1;
    }));

    // Garbage: counted, never current.
    sim1_->setSilent(false);
    sim1_->setGarbage(true);
    ASSERT_TRUE(eventually([&] { return unit->snapshot().checksumErrorCount > 20; }));

    // Back to packets: current again.
    sim1_->setGarbage(false);
    ASSERT_TRUE(eventually([&] {
        frame();
        return gAhrsCurrent.load() && unit->unitIdentification.load() == 0x2A17;
    }));
}

TEST_F(AhrsEndToEnd, TwoUnitsCombineAfterTheirCount)
{
    startUnit1(cruiseConfig());
    sim::AhrsSimConfig second = cruiseConfig();
    second.headingBiasDeg = 20.0;  // the heading is not compared
    second.rollBiasDeg = 1.0;
    startUnit2(second);
    ASSERT_TRUE(eventually([&] {
        frame();
        return gAhrs1Current.load() && gAhrs2Current.load();
    }));
    // Both current, agreeing: the average after 150 agreeing packets of each.
    ASSERT_TRUE(eventually([&] {
        frame();
        return gAhrsCombined.load() == 1;
    }));
    EXPECT_EQ(gAhrsAgreeCount[0].load(), 150u);
    EXPECT_EQ(gAhrsAgreeCount[1].load(), 150u);
    const AhrsData a = gAhrsUnits[0]->snapshot();
    const AhrsData b = gAhrsUnits[1]->snapshot();
    const AhrsData d = gAhrsData.snapshot();
    // Halfway between the units (the packets are a few milliseconds apart in a steady cruise).
    EXPECT_NEAR(std::remainder((d.headingRaw - a.headingRaw) * kRadToDeg, 360.0), 10.0, 0.5);
    EXPECT_NEAR((d.rollRaw - a.rollRaw) * kRadToDeg, 0.5, 0.2);
    EXPECT_NEAR(std::remainder((b.headingRaw - a.headingRaw) * kRadToDeg, 360.0), 20.0, 0.5);
}

}  // namespace
