// test-label: threads
// A u-blox receiver as GPS2 on "Serial Port 1", bound by the port router through input code 24 and
// configuration output code 25, the simulated receiver at the far end of the in-process line: the
// configuration thread switches it to UBX at four solutions a second, then its position follows
// the flight in GPS2's record, the UTC clock is offered its time and the satellite table fills.
#include "base/clock/utc_clock.h"
#include "io/serial_ports.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/navigation_settings.h"
#include "sim/ublox_sim.h"

#include "host/serial.h"

#include "support/com1_device_binding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

std::atomic<sim::UbloxSim*> receiver{nullptr};

class ReachableUblox final : public host::SimulatedDevice {
public:
    explicit ReachableUblox(std::shared_ptr<host::SerialEndpoint> farEnd)
        : sim_(sim::endpointLink(std::move(farEnd)), config())
    {
        receiver = &sim_;
    }
    ~ReachableUblox() override { receiver = nullptr; }

private:
    static sim::UbloxSimConfig config()
    {
        sim::UbloxSimConfig c;
        c.startSeconds = 300.0;  // airborne
        c.timeScale = 4.0;
        return c;
    }
    sim::UbloxSim sim_;
};

using test::within;

TEST(UbloxEndToEnd, ConfiguredReceiverFeedsGps2)
{
    test::Com1DeviceBinding binding("ublox-e2e", [](std::shared_ptr<host::SerialEndpoint> farEnd) {
        return std::make_unique<ReachableUblox>(std::move(farEnd));
    }, 38400, 24, 25);
    test::StandInPorts ports;
    gPositionSource = 0;
    gVirtualGps2 = 0;
    initGps();
    GpsReceiver* gps2 = gGpsReceivers[1];
    ASSERT_NE(gps2, nullptr);

    bindSerialDrivers();
    ASSERT_TRUE(gps2->hasReadPort());
    ASSERT_TRUE(gps2->hasWritePort());
    ASSERT_TRUE(within([] { return receiver.load() != nullptr; }));

    // Configured: UBX at 250 ms, no NMEA, nothing more needed.
    EXPECT_TRUE(within([&] {
        const sim::UbloxSimSettings s = receiver.load()->settings();
        return gps2->configurationNeeded() == 0 && s.measurementPeriodMs == 250 &&
               s.ratesOf(0xF0, 0x04)[1] == 0 && s.ratesOf(0x01, 0x12)[1] == 1;
    }, 30000));

    // The position follows the flight (from the UBX reports).
    EXPECT_TRUE(within([&] { return gps2->positionReportTick() != 0 && gps2->velocityReportTick() != 0; }));
    GpsNavRecord first{};
    EXPECT_TRUE(within([&] {
        const GpsNavRecord nav = copyGpsNav(&gGps2Nav);
        if (!nav.valid) return false;
        if (first.tick == 0) first = nav;
        return std::fabs(nav.latitude - first.latitude) + std::fabs(nav.longitude - first.longitude) > 0.0005;
    }));
    const GpsNavRecord nav = copyGpsNav(&gGps2Nav);
    const sim::FlightState s = receiver.load()->lastFlightState();
    EXPECT_TRUE(nav.valid);
    EXPECT_NEAR(nav.latitude, s.latitudeDeg, 0.01);
    EXPECT_NEAR(nav.longitude, s.longitudeDeg, 0.01);
    EXPECT_NEAR(nav.groundSpeed, s.groundSpeedKt, 10.0);

    // Time offered (GPS2's quality 1), satellites in the table.
    EXPECT_TRUE(within([] {
        std::uint32_t seconds = 0;
        return gUtcClock.gpsSourceTime(seconds) && gUtcClock.quality() <= 1;
    }));
    EXPECT_TRUE(within([] {
        std::lock_guard lock(gGps2RecordMutex);
        return gGps2Satellites.inView >= 5 && gGps2Satellites.tick != 0;
    }));
    EXPECT_TRUE(within([&] { return gps2->ubxMonitor().versionTick != 0; }));
    EXPECT_STREQ(gps2->ubxMonitor().version, "6.02/00040007");

    detachAllActiveCodes();
    EXPECT_FALSE(gps2->hasReadPort());
    EXPECT_FALSE(gps2->hasWritePort());
    shutdownGps();
}

}  // namespace
