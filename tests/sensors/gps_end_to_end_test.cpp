// test-label: threads
// A GPS receiver bound through the port router's code 3 to "COM1:" on an in-process line, with
// the simulated NMEA-0183 receiver at the far end: the reader thread fills the GPS1 records, the
// selection publishes them and the present position follows the simulated flight.

#include "base/geo/own_position.h"
#include "io/internal_serial_port.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "sim/gps_sim.h"
#include "support/route_probe.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(GpsEndToEnd, SimulatedReceiverFeedsThePresentPosition)
{
    const host::HostOptions saved = host::options();
    host::HostOptions o = saved;
    o.com[0] = "virtual";
    host::setOptions(o);
    gPositionSource = 0;
    initGps();
    {
        sim::GpsSimConfig config;
        config.fixPeriodMs = 100;
        config.timeScale = 20.0;  // the flight moves on quickly
        config.startSeconds = 120.0;
        sim::GpsSim gps(sim::endpointLink(host::serialFarEnd(L"COM1:")), config);
        gps.setRoute({{"KSEA", 47.45, -122.31}, {"KPAE", 47.91, -122.28}}, 1);
        InternalSerialPort port(L"COM1:");
        ASSERT_TRUE(bindGpsInputCode(3, &port));
        ASSERT_TRUE(gGpsReceivers[0]->hasReadPort());

        // Wait (at most 20 s) for two published fixes some distance apart.
        GpsNavRecord first{};
        GpsNavRecord last{};
        for (int i = 0; i < 400; ++i) {
            const GpsNavRecord nav = gpsNavSnapshot();
            if (nav.valid && first.tick == 0) first = nav;
            last = nav;
            if (first.tick != 0 && std::fabs(last.latitude - first.latitude) + std::fabs(last.longitude - first.longitude) > 0.001)
                break;
            host::sleep(50);
        }
        ASSERT_TRUE(last.valid);
        EXPECT_NE(first.latitude, last.latitude);
        EXPECT_GT(last.groundSpeed, 0.0f);
        // The present position is the simulator's position (within its 0.0001 minute resolution
        // and one fix period of flight).
        const sim::FlightState s = gps.lastFlightState();
        EXPECT_NEAR(gOwnLat.load(), s.latitudeDeg, 0.02);
        EXPECT_NEAR(gOwnLon.load(), s.longitudeDeg, 0.02);
        EXPECT_EQ(gNmeaChecksumErrors.load(), 0u);
        EXPECT_GE(copyGpsFix(&gGps1Fix).fixQuality, 1);
        EXPECT_STREQ(gpsDestinationSnapshot().destination.text, "KPAE");
        EXPECT_GT(routeLength(gGps1Route), 1);

        EXPECT_TRUE(bindGpsInputCode(3, nullptr));
        EXPECT_FALSE(gGpsReceivers[0]->hasReadPort());
    }
    shutdownGps();
    host::setOptions(saved);
}

}  // namespace
