// test-label: threads
// The simulated NMEA-0183 receiver on an in-process line bound as GPS1: its route reaches the
// active and the received route through the reader, and the course-deviation scale the frame sets
// follows the distance to the route's last waypoint.

#include "app/geo/geodesy.h"
#include "io/internal_serial_port.h"
#include "pfd/autopilot_state.h"
#include "plan/flight_plan.h"
#include "plan/route.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "sensors/own_position.h"
#include "sim/gps_sim.h"
#include "support/route_probe.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <functional>

namespace route_gps_end_to_end_test {

// Runs the frame's route step until the condition holds (at most 20 s, in 50 ms steps).
bool framesUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 400; ++i) {
        updateActiveRoute();
        if (condition()) return true;
        host::sleep(50);
    }
    return condition();
}

TEST(RouteGpsEndToEnd, SimulatedReceiversRouteBecomesTheActiveRouteAndSetsTheScale)
{
    const host::HostOptions saved = host::options();
    host::HostOptions o = saved;
    o.com[0] = "virtual";
    host::setOptions(o);
    gPositionSource = 0;
    gInternalPlanActive = 0;
    gCdiScaleMode = 0;
    gCdiFullScale = 500;
    initGps();
    {
        sim::GpsSimConfig config;
        config.fixPeriodMs = 100;
        config.startSeconds = 120.0;
        sim::GpsSim gps(sim::endpointLink(host::serialFarEnd(L"COM1:")), config);
        // A route whose end lies far away: en route scaling.
        gps.setRoute({{"KSEA", 47.45, -122.31}, {"FAR", 45.0, -120.0}}, 1);
        InternalSerialPort port(L"COM1:");
        ASSERT_TRUE(bindGpsInputCode(3, &port));

        ASSERT_TRUE(framesUntil([] {
            return routeWaypointAt(gActiveRoute, routeLength(gActiveRoute) - 1).name == "FAR" &&
                   routeWaypointAt(gActiveRoute, routeLength(gActiveRoute) - 1).hasPosition;
        })) << "the route sentences and waypoint positions reach the active route";
        EXPECT_EQ(gRouteSource.load(), &gGps1Waypoint);
        EXPECT_EQ(routeWaypointAt(gReceivedRoute, routeLength(gReceivedRoute) - 1).name, "FAR");
        EXPECT_EQ(gCdiScaleMode.load(), 0);
        EXPECT_EQ(gCdiFullScale.load(), 500);

        // A route ending at the aircraft's own position: terminal scaling, from 500 down.
        const float lat = gOwnLat.load();
        const float lon = gOwnLon.load();
        gps.setRoute({{"KSEA", 47.45, -122.31}, {"NEAR", lat, lon}}, 1);
        ASSERT_TRUE(framesUntil([] {
            return routeWaypointAt(gActiveRoute, routeLength(gActiveRoute) - 1).name == "NEAR" &&
                   routeWaypointAt(gActiveRoute, routeLength(gActiveRoute) - 1).hasPosition;
        }));
        const RouteWaypointView last = routeWaypointAt(gActiveRoute, routeLength(gActiveRoute) - 1);
        EXPECT_LT(computeFlatRangeFromOwnship(last.lat, last.lon, nullptr), 30.0);
        EXPECT_EQ(gCdiScaleMode.load(), 1);
        EXPECT_LE(gCdiFullScale.load(), 500);
        EXPECT_GE(gCdiFullScale.load(), 100);

        EXPECT_TRUE(bindGpsInputCode(3, nullptr));
    }
    shutdownGps();
    gActiveRoute.clear();
    gReceivedRoute.clear();
    gRouteSource = nullptr;
    gCdiScaleMode = 0;
    gCdiFullScale = 500;
    host::setOptions(saved);
}

}  // namespace route_gps_end_to_end_test
