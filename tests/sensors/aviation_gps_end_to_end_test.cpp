// test-label: threads
// A GPS receiver bound through the port router's code 11 (GPS1, aviation format) to "COM1:" on an
// in-process line, with the simulated panel navigator at the far end: the "GPS(Aviation)" reader
// thread fills GPS1's records from its blocks, the selection publishes them, the present position
// follows the simulated flight, and the destination and route follow the navigator's route. Then
// the navigator's faults: malformed records are counted and skipped, the self-test pattern gives
// an invalid position.

#include "base/geo/own_position.h"
#include "io/internal_serial_port.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/navigation_settings.h"
#include "sim/aviation_gps_sim.h"
#include "support/route_probe.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Waits (at most 20 s, in 50 ms steps) for the condition.
bool waitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 400; ++i) {
        if (condition()) return true;
        host::sleep(50);
    }
    return condition();
}

TEST(AviationGpsEndToEnd, NavigatorFeedsPositionDestinationAndRoute)
{
    const host::HostOptions saved = host::options();
    host::HostOptions o = saved;
    o.com[0] = "virtual";
    host::setOptions(o);
    gPositionSource = 0;
    gVirtualGps2 = 0;
    initGps();
    gAviationFormatErrors = 0;
    {
        sim::AviationGpsSimConfig config;
        config.blockPeriodMs = 100;
        config.timeScale = 20.0;  // the flight moves on quickly
        config.startSeconds = 120.0;
        sim::AviationGpsSim gps(sim::endpointLink(host::serialFarEnd(L"COM1:")), config);
        gps.setRoute({{"KSEA", 47.45, -122.31, 'a'}, {"SEA", 47.435, -122.31, 'v'}, {"KPAE", 47.91, -122.28, 'a'}}, 2);
        gps.setLineFeeds(true);
        InternalSerialPort port(L"COM1:");
        ASSERT_TRUE(bindGpsInputCode(11, &port));
        ASSERT_EQ(gGpsReceivers[0]->getProtocol(), 1);
        gGpsReceivers[0]->setCaptureEnabled(true);  // the reader hands over each byte it reads

        GpsNavRecord first{};
        GpsNavRecord last{};
        ASSERT_TRUE(waitFor([&] {
            const GpsNavRecord nav = gpsNavSnapshot();
            if (nav.valid && first.tick == 0) first = nav;
            last = nav;
            return first.tick != 0 &&
                   std::fabs(last.latitude - first.latitude) + std::fabs(last.longitude - first.longitude) > 0.001;
        })) << "the position follows the flight";
        EXPECT_TRUE(last.valid);
        EXPECT_GT(last.groundSpeed, 0.0f);
        const sim::FlightState s = gps.lastFlightState();
        EXPECT_NEAR(gOwnLat.load(), s.latitudeDeg, 0.02);
        EXPECT_NEAR(gOwnLon.load(), s.longitudeDeg, 0.02);
        EXPECT_NEAR(last.magneticVariation, s.magneticVariationDeg, 0.051);

        ASSERT_TRUE(waitFor([] { return routeLength(gGps1Route) == 3; }));
        Route route;
        copyGpsRoute(&gGps1Route, route);
        EXPECT_EQ(routeWaypointAt(route, 0).name, "KSEA");
        EXPECT_EQ(routeWaypointAt(route, 1).kind, 2);
        EXPECT_EQ(route.activeIndex(), 2);
        EXPECT_NEAR(routeWaypointAt(route, 2).lat, 47.91, 1e-3);
        const GpsWaypoint leg = gpsDestinationSnapshot();
        EXPECT_STREQ(leg.destination.text, "KPAE");
        EXPECT_STREQ(leg.origin.text, "SEA");
        EXPECT_EQ(leg.destinationLatPresent, 1u);
        EXPECT_TRUE(leg.valid);
        EXPECT_TRUE(waitFor([] { return copyGpsFix(&gGps1Fix).altitudeUnit == 'F'; }));
        EXPECT_EQ(gAviationFormatErrors.load(), 0u);
        EXPECT_GE(gGpsReceivers[0]->getCaptureBlockCount(), 1u) << "the aviation reader's bytes are captured";
        gGpsReceivers[0]->setCaptureEnabled(false);

        // Malformed records: counted, the blocks still read.
        gps.setMalformedRecords(true);
        EXPECT_TRUE(waitFor([] { return gAviationFormatErrors.load() >= 2 * sim::AviationGpsSim::kMalformedPerBlock; }));
        gps.setMalformedRecords(false);
        EXPECT_TRUE(gpsNavSnapshot().valid);

        // The self-test pattern: an invalid position.
        gps.setSelfTest(true);
        EXPECT_TRUE(waitFor([] { return !copyGpsNav(&gGps1Nav).valid; }));
        EXPECT_TRUE(waitFor([] { return routeLength(gGps1Route) == 0; })) << "its short 'w' record";
        gps.setSelfTest(false);
        EXPECT_TRUE(waitFor([] { return copyGpsNav(&gGps1Nav).valid; }));

        EXPECT_TRUE(bindGpsInputCode(11, nullptr));
        EXPECT_FALSE(gGpsReceivers[0]->hasReadPort());
    }
    shutdownGps();
    host::setOptions(saved);
}

}  // namespace
