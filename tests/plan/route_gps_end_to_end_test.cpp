// test-label: threads
// The simulated NMEA-0183 receiver on an in-process line bound as GPS1: its route reaches the
// active and the received route through the reader, and the course-deviation scale the frame sets
// follows the distance to the route's last waypoint. With the internal plan as GPS1's plan source,
// the frame flies the Plan.dat plan: its destination is the one shown, its legs sequence as the
// aircraft passes them, and the new active waypoint is saved and read back.

#include "app/paint_frame.h"
#include "app/validity_flags.h"
#include "base/frame_flags.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "io/internal_serial_port.h"
#include "plan/flight_plan.h"
#include "plan/route.h"
#include "plan_store_fixture.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/general_setup_settings.h"
#include "settings/navigation_settings.h"
#include "sim/gps_sim.h"
#include "support/route_probe.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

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

        // The receiver copies a route into the active route first, then into the received route.
        ASSERT_TRUE(framesUntil([] {
            return routeWaypointAt(gActiveRoute, routeLength(gActiveRoute) - 1).name == "FAR" &&
                   routeWaypointAt(gActiveRoute, routeLength(gActiveRoute) - 1).hasPosition &&
                   routeWaypointAt(gReceivedRoute, routeLength(gReceivedRoute) - 1).name == "FAR";
        })) << "the route sentences and waypoint positions reach the active and the received route";
        EXPECT_EQ(gRouteSource.load(), &gGps1Waypoint);
        {
            // The receiver copies the route in again with every report: read one whole copy.
            Route received;
            received.copyFrom(gReceivedRoute);
            EXPECT_EQ(routeWaypointAt(received, routeLength(received) - 1).name, "FAR");
        }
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

// A flight the test places: the simulated receiver reports the state set last, flying north.
class PlacedFlight final : public sim::FlightSource {
public:
    PlacedFlight()
    {
        state_.onGround = false;
        state_.altitudeFt = 3000.0;
        state_.groundSpeedKt = 120.0;
        state_.trueAirspeedKt = 120.0;
        state_.indicatedKt = 115.0;
        state_.headingDeg = state_.trackDeg = 0.0;
    }
    sim::FlightState advanceTo(double seconds) override
    {
        std::lock_guard lock(mutex_);
        state_.seconds = seconds;
        return state_;
    }
    void place(double lat, double lon)
    {
        std::lock_guard lock(mutex_);
        state_.latitudeDeg = lat;
        state_.longitudeDeg = lon;
    }

private:
    std::mutex mutex_;
    sim::FlightState state_;
};

// The frame's steps that fly the plan: section 3 (navigation source), the validity flags, then
// section 8 (the active route), until the condition holds (at most 20 s, in 20 ms steps).
bool planFramesUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 1000; ++i) {
        navigationSource();
        updateValidityFlags(host::tick());
        updateActiveRoute();
        if (condition()) return true;
        host::sleep(20);
    }
    return condition();
}

std::string shownDestination()
{
    std::lock_guard lock(gGpsDestinationMutex);
    return gGpsDestination.valid ? std::string(gGpsDestination.destination.text) : std::string();
}

std::string activePlanIdent()
{
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    return gActivePlanWaypoint ? std::string(gActivePlanWaypoint->ident) : std::string();
}

class PlanGpsEndToEnd : public UnitRootFixture {
protected:
    unsigned long update(const char* name) const { return planFileUpdate(get(name)); }
    // The copy a load reads first: the one with the higher counter.
    std::string newestCopy() const { return update("Plan.dat") >= update("Plan.bak") ? get("Plan.dat") : get("Plan.bak"); }

    void TearDown() override
    {
        closeFlightPlanFiles();
        resetPlanStore();
        gPlansLoaded = 0;
        gGps1PlanSource = 0;
        gTurnAnticipationRange = 10;
        gInternalPlanActive = 0;
        gDestinationSource = nullptr;
        {
            std::lock_guard lock(gGpsDestinationMutex);
            gGpsDestination = GpsWaypoint{};
        }
        gPlanDestination = GpsWaypoint{};
        gActiveRoute.clear();
        gReceivedRoute.clear();
        gRouteSource = nullptr;
        gPositionValid = 0;
        gDestinationValid = 0;
        gGpsFixValid = 0;
        UnitRootFixture::TearDown();
    }
};

TEST_F(PlanGpsEndToEnd, FramesFlyTheInternalPlanSequenceItsLegsAndSaveTheActiveWaypoint)
{
    // A -> B -> C: north along the aircraft's track to B, then east to C; B active.
    const float bLat = 40.2f, bLon = -100.0f;
    initFlightPlanFiles();
    gPlansLoaded = 1;
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gActivePlanHead = makeChain({{"A", 40.0f, -100.0f}, {"B", bLat, bLon}, {"C", bLat, -99.7f}});
        gActivePlanTail = nodeAt(gActivePlanHead, 2);
        gActivePlanWaypoint = nodeAt(gActivePlanHead, 1);
        gActivePlanOrigin = {1, 39.9f, -100.0f};
    }
    savePlans();
    // A fresh unit: the plan comes from the file.
    resetPlanStore();
    closeFlightPlanFiles();
    initFlightPlanFiles();
    ASSERT_TRUE(loadFlightPlans());
    ASSERT_EQ(activePlanIdent(), "B");
    const unsigned long written = std::max(update("Plan.dat"), update("Plan.bak"));

    host::HostOptions o = host::options();
    o.com[0] = "virtual";
    host::setOptions(o);
    gPositionSource = 0;
    gGps1PlanSource = 1;  // "GPS1 Flight Plan Source" Internal
    gTurnAnticipationRange = 0;
    initGps();
    {
        auto flight = std::make_shared<PlacedFlight>();
        flight->place(40.1, -100.0);  // 6 nm short of B, on the leg
        sim::GpsSimConfig config;
        config.fixPeriodMs = 50;
        config.flight = flight;
        sim::GpsSim gps(sim::endpointLink(host::serialFarEnd(L"COM1:")), config);
        InternalSerialPort port(L"COM1:");
        ASSERT_TRUE(bindGpsInputCode(3, &port));

        ASSERT_TRUE(planFramesUntil([] {
            return shownDestination() == "B" && std::fabs(gOwnLat.load() - 40.1f) < 0.001f;
        })) << "the plan's destination is the one shown once the receiver reports a position";
        EXPECT_EQ(gDestinationSource.load(), &gPlanDestination);
        EXPECT_EQ(gInternalPlanActive.load(), 1);
        {
            std::lock_guard lock(gGpsDestinationMutex);
            EXPECT_STREQ(gGpsDestination.origin.text, "A");
            EXPECT_NEAR(gGpsDestination.range, 6.0f, 0.05f);
            EXPECT_NEAR(std::fmod(gGpsDestination.desiredTrack + 180.0f, 360.0f), 180.0f, 0.01f) << "north";
            EXPECT_NEAR(gGpsDestination.crossTrackError, 0.0f, 0.01f);
            EXPECT_NEAR(gGpsDestination.routeDistance, computeGreatCircle(40.1f, -100.0f, bLat, -99.7f, nullptr), 0.05f)
                << "to C, the plan's last waypoint";
        }
        EXPECT_EQ(routeWaypointAt(gActiveRoute, gActiveRoute.activeIndex()).name, "B") << "the plan is the active route";

        // Past B, beyond the bisector of the turn east.
        flight->place(bLat + 0.1f / 60.0f, bLon + 0.2f / 60.0f);
        ASSERT_TRUE(planFramesUntil([] { return shownDestination() == "C"; })) << "the leg sequences";
        EXPECT_EQ(activePlanIdent(), "C");
        {
            std::lock_guard lock(gGpsDestinationMutex);
            EXPECT_STREQ(gGpsDestination.origin.text, "B");
        }
        EXPECT_EQ(routeWaypointAt(gActiveRoute, gActiveRoute.activeIndex()).name, "C");

        EXPECT_TRUE(bindGpsInputCode(3, nullptr));
    }
    shutdownGps();

    // The background save of the sequencing rewrote Plan.dat with the new active waypoint.
    for (int i = 0; i < 200 && runningPlanSaves() > 0; ++i) host::sleep(5);
    ASSERT_EQ(runningPlanSaves(), 0);
    EXPECT_GT(std::max(update("Plan.dat"), update("Plan.bak")), written);
    EXPECT_TRUE(activeLineFollows(newestCopy(), "C")) << newestCopy();

    // A fresh load gives the same active waypoint.
    resetPlanStore();
    closeFlightPlanFiles();
    initFlightPlanFiles();
    ASSERT_TRUE(loadFlightPlans());
    EXPECT_EQ(activePlanIdent(), "C");
}

}  // namespace route_gps_end_to_end_test
