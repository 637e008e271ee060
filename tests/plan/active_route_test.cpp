// The per-frame choice of the active route and its course-deviation scaling, and the routes that
// the navigation sources hand in.

#include "base/geo/own_position.h"
#include "plan/flight_plan.h"
#include "plan/plan_store.h"
#include "plan/route.h"
#include "sensors/gps_receivers.h"
#include "sensors/waypoint_hold.h"
#include "settings/autopilot_state.h"
#include "support/route_probe.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <mutex>

namespace active_route_test {

constexpr float kNmDeg = 1.0f / 60.0f;  // one nautical mile of latitude

// Fixture for updateActiveRoute and receiveRoute, which share state only through globals. SetUp
// resets the scaling and hold globals and empties both routes, then points the destination and
// route sources at the fixture's own record, so each test starts with its source selected and
// unchanged.
class ActiveRoute : public ::testing::Test {
protected:
    void SetUp() override
    {
        gInternalPlanActive = 0;
        gWaypointHoldState = 0;
        gCdiScaleMode = 0;
        gCdiFullScale = 500;
        gActiveRoute.clear();
        gReceivedRoute.clear();
        // Both pointers go to the same record because the receive test shows that a selected
        // source differing from the route source empties the active route on the next update.
        gDestinationSource = &source;
        gRouteSource = &source;
        setOwnPosition(40.0f, -100.0f);
        setDestination(GpsWaypoint{});
    }
    // Puts back the values SetUp starts from, and also empties gPlanRoute and the waypoint names,
    // which only some tests fill, so no test sees another's state.
    void TearDown() override
    {
        gDestinationSource = nullptr;
        gRouteSource = nullptr;
        gActiveRoute.clear();
        gReceivedRoute.clear();
        gPlanRoute.clear();
        gWaypointHoldState = 0;
        gCdiScaleMode = 0;
        gCdiFullScale = 500;
        setOwnPosition(0.0f, 0.0f);
        setDestination(GpsWaypoint{});
        gActiveWaypoint.setName("");
        gPreviousActiveWaypoint.setName("");
    }
    static void setDestination(const GpsWaypoint& w)
    {
        // gGpsDestination is only written while holding gGpsDestinationMutex.
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination = w;
    }
    // A route north of the aircraft: waypoint i at the given distance (nm).
    static void northRoute(Route& r, std::initializer_list<float> distances)
    {
        // Writes indices from 0 without clearing r, so a route refilled with as many distances
        // overwrites each waypoint in place, with the names W0, W1 and so on.
        int i = 0;
        for (float d : distances) {
            r.setWaypoint(i, (std::string("W").append(std::to_string(i))).c_str(), 40.0f + d * kNmDeg, -100.0f);
            ++i;
        }
    }

    // Starts at tick 100000 and moves only when a test advances it, so the blend times and the
    // route tick are exact.
    host::ManualClock clock{100000};
    // The record SetUp selects as both destination source and route source.
    GpsWaypoint source;
};

// The CDI full scale blends linearly from 500 to 100 over 60000 ticks from gTerminalModeStartTick,
// then holds. Terminal mode is entered once the route's last waypoint lies within 30 nm.
TEST_F(ActiveRoute, TerminalModeBlendsFrom500To100OverAMinute)
{
    northRoute(gActiveRoute, {10.0f, 40.0f});
    updateActiveRoute();
    EXPECT_EQ(gCdiFullScale.load(), 500) << "the last waypoint is beyond 30 nm";
    EXPECT_EQ(gCdiScaleMode.load(), 0);

    northRoute(gActiveRoute, {10.0f, 20.0f});
    updateActiveRoute();
    EXPECT_EQ(gCdiScaleMode.load(), 1);
    EXPECT_EQ(gCdiFullScale.load(), 500);
    EXPECT_EQ(gTerminalModeStartTick.load(), clock.now());
    // Halfway through the blend: 500 - 400 * 30000 / 60000 = 300.
    clock.advance(30000);
    updateActiveRoute();
    EXPECT_EQ(gCdiFullScale.load(), 300);
    clock.advance(30000);
    updateActiveRoute();
    EXPECT_EQ(gCdiFullScale.load(), 100);
    clock.advance(1000);
    updateActiveRoute();
    EXPECT_EQ(gCdiFullScale.load(), 100);

    // An empty route changes nothing.
    gActiveRoute.clear();
    // No update would produce this value, so a 321 that stays shows the empty route wrote nothing.
    gCdiFullScale = 321;
    updateActiveRoute();
    EXPECT_EQ(gCdiFullScale.load(), 321);
    EXPECT_EQ(gCdiScaleMode.load(), 1);
}

TEST_F(ActiveRoute, ApproachScalingNearTheKind4Waypoint)
{
    // M (kind 5) 5 nm north, F (kind 4) active further on.
    auto build = [&](float fDistance) {
        // build puts M 5 nm north, F at fDistance and a third waypoint 5 nm past F, with F as the
        // active waypoint.
        gActiveRoute.clear();
        northRoute(gActiveRoute, {5.0f, fDistance, fDistance + 5.0f});
        gActiveRoute.setWaypointKind(0, kRouteWaypointMarkM);
        gActiveRoute.setWaypointKind(1, kRouteWaypointMarkF);
        gActiveRoute.setActiveIndex(1);
    };
    build(2.5f);
    updateActiveRoute();
    EXPECT_EQ(gCdiScaleMode.load(), 1) << "2.5 nm out: terminal";
    EXPECT_EQ(gCdiFullScale.load(), 500);

    // Just over 1 nm from the active F, with M present, the mode becomes approach mode 2 at a full
    // scale of 65.
    build(1.001f);
    updateActiveRoute();
    EXPECT_EQ(gCdiScaleMode.load(), 2);
    EXPECT_EQ(gCdiFullScale.load(), 65);

    // Once the active waypoint lies beyond F, the full scale narrows to 30.
    gActiveRoute.setActiveIndex(2);  // sequenced past F
    updateActiveRoute();
    EXPECT_EQ(gCdiScaleMode.load(), 2);
    EXPECT_EQ(gCdiFullScale.load(), 30);

    // Approach mode is left only through the approach check: far from F with F behind, the
    // values stand.
    build(10.0f);
    gActiveRoute.setActiveIndex(1);
    gCdiFullScale = 30;
    updateActiveRoute();
    EXPECT_EQ(gCdiScaleMode.load(), 2);
    EXPECT_EQ(gCdiFullScale.load(), 30);
    // ... and the check leaves it with the active waypoint before F.
    gActiveRoute.setActiveIndex(0);
    updateActiveRoute();
    EXPECT_EQ(gCdiScaleMode.load(), 1);
    EXPECT_EQ(gCdiFullScale.load(), 100);
}

TEST_F(ActiveRoute, CourseHoldOrNoKind5WaypointKeepsApproachScalingAway)
{
    struct Case {
        bool withM;
        int hold;
    };
    // There are two cases: a kind-5 waypoint with course hold 1, and no kind-5 waypoint without
    // hold. Each expects terminal mode 1 at 100, even with F active 1 nm away.
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        gActiveRoute.clear();
        northRoute(gActiveRoute, {5.0f, 1.0f, 6.0f});
        // Cleared waypoint objects are reused: a kept name keeps its kind, so set it either way.
        gActiveRoute.setWaypointKind(0, c.withM ? kRouteWaypointMarkM : kRouteWaypointUnspecified);
        gActiveRoute.setWaypointKind(1, kRouteWaypointMarkF);
        gActiveRoute.setActiveIndex(1);
        gWaypointHoldState = c.hold;
        gCdiScaleMode = 0;
        updateActiveRoute();
        EXPECT_EQ(gCdiScaleMode.load(), 1) << c.withM << c.hold;
        EXPECT_EQ(gCdiFullScale.load(), 100);
    }
}

TEST_F(ActiveRoute, CourseHold2EndsOnAReportedTrackANewWaypointOrACourseAway)
{
    northRoute(gActiveRoute, {5.0f, 10.0f});
    gActiveRoute.setActiveIndex(0);
    // The bearing checks below measure against this course: 80 degrees is within 90 of it and 181
    // is not.
    gSelectedCourse = 0.0f;  // north
    // Runs once before hold 2 is set, so the later updates start with waypoint 0 as the active
    // waypoint.
    updateActiveRoute();

    GpsWaypoint d;
    d.bearingPresent = 1;
    d.bearing = 80.0f;
    setDestination(d);
    gWaypointHoldState = 2;
    updateActiveRoute();
    EXPECT_EQ(gWaypointHoldState.load(), 2) << "same waypoint, bearing within 90 degrees";

    // A reported track value of 2 releases hold 2 on its own, while the bearing and the waypoint
    // stay unchanged.
    d.desiredTrackPresent = 2;
    setDestination(d);
    updateActiveRoute();
    EXPECT_EQ(gWaypointHoldState.load(), 0);

    d.desiredTrackPresent = 1;
    d.bearing = 181.0f;  // more than 90 degrees from the selected course
    setDestination(d);
    gWaypointHoldState = 2;
    updateActiveRoute();
    EXPECT_EQ(gWaypointHoldState.load(), 0);

    d.bearing = 10.0f;
    setDestination(d);
    gWaypointHoldState = 2;
    gActiveRoute.setActiveIndex(1);
    updateActiveRoute();
    EXPECT_EQ(gWaypointHoldState.load(), 0) << "the active waypoint changed";

    // Hold 1 survives an update that changes the active index back to 0.
    gWaypointHoldState = 1;
    gActiveRoute.setActiveIndex(0);
    updateActiveRoute();
    EXPECT_EQ(gWaypointHoldState.load(), 1) << "only 2 is released here";
}

// gActiveRoute takes any route from the selected source, while gReceivedRoute takes it only when
// the record is valid and the route has a positioned waypoint. A route from another source, or any
// route while the internal plan is active, leaves gActiveRoute alone.
TEST_F(ActiveRoute, ReceiveRouteTakesOnlyTheSelectedSource)
{
    Route r;
    r.setWaypointName(0, "NOPOS");
    source.valid = true;
    receiveRoute(&source, r);
    EXPECT_EQ(routeLength(gActiveRoute), 1);
    EXPECT_EQ(routeLength(gReceivedRoute), 0) << "no positioned waypoint";

    r.setWaypoint(1, "POS", 41.0f, -100.0f);
    source.valid = false;
    receiveRoute(&source, r);
    EXPECT_EQ(routeLength(gActiveRoute), 2);
    EXPECT_EQ(routeLength(gReceivedRoute), 0) << "the record is not valid";

    source.valid = true;
    receiveRoute(&source, r);
    EXPECT_EQ(routeLength(gReceivedRoute), 2);
    EXPECT_EQ(gRouteSource.load(), &source);

    GpsWaypoint other;
    other.valid = true;
    Route three;
    northRoute(three, {1.0f, 2.0f, 3.0f});
    receiveRoute(&other, three);
    EXPECT_EQ(routeLength(gActiveRoute), 2) << "not the selected source";

    gInternalPlanActive = 1;
    receiveRoute(&source, three);
    EXPECT_EQ(routeLength(gActiveRoute), 2) << "the internal plan is the source";
    gInternalPlanActive = 0;

    // A new selected source empties the active route until its route arrives.
    gDestinationSource = &other;
    // The update sees gDestinationSource differ from gRouteSource, takes the new record as route
    // source and empties gActiveRoute.
    updateActiveRoute();
    EXPECT_EQ(gRouteSource.load(), &other);
    EXPECT_EQ(routeLength(gActiveRoute), 0);
    EXPECT_EQ(routeLength(gReceivedRoute), 2) << "the external route stays offered";

    // The internal plan: gPlanRoute is copied each frame.
    northRoute(gPlanRoute, {1.0f, 2.0f, 3.0f, 4.0f});
    // The update copies the four waypoints and the active index 2 into gActiveRoute and makes W2
    // the active waypoint.
    gPlanRoute.setActiveIndex(2);
    gInternalPlanActive = 1;
    updateActiveRoute();
    EXPECT_EQ(gRouteSource.load(), nullptr);
    EXPECT_EQ(routeLength(gActiveRoute), 4);
    EXPECT_EQ(gActiveRoute.activeIndex(), 2);
    EXPECT_EQ(gActiveWaypointValid.load(), 1);
    EXPECT_EQ(std::string(gActiveWaypoint.name.c_str()), "W2");
    gInternalPlanActive = 0;
}

// The flag stays 1 until 10000 ticks after the route tick: it holds at 9999 ticks and clears one
// tick later.
TEST_F(ActiveRoute, RecentChangeFlagFollowsTheRouteTick)
{
    northRoute(gActiveRoute, {5.0f});
    updateActiveRoute();
    EXPECT_EQ(gRouteChangedRecently.load(), 1);
    clock.advance(9999);
    updateActiveRoute();
    EXPECT_EQ(gRouteChangedRecently.load(), 1);
    clock.advance(1);
    updateActiveRoute();
    EXPECT_EQ(gRouteChangedRecently.load(), 0);
}

}  // namespace active_route_test
