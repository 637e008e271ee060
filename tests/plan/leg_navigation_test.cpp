// Navigation along the active leg of the internal plan: the public great-circle worked example,
// the leg sequencing (bisector, turn test, course hold, direct-to), the origin, the arrival latch
// and the cross-track past the last waypoint; a sequencing saves the new active waypoint.

#include "plan_store_fixture.h"

#include "base/frame_flags.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "plan/flight_plan.h"
#include "plan/plan_store.h"
#include "plan/route.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "sensors/waypoint_hold.h"
#include "settings/general_setup_settings.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace leg_navigation_test {

// One nautical mile in degrees of latitude: a minute of arc. An eastward distance also needs
// dividing by cos(latitude), as nearB does.
constexpr float kNmDeg = 1.0f / 60.0f;

// Each test starts with an empty plan, a valid position, track 0 and ground speed 100, no turn
// anticipation and no course hold. The nodes vector owns every waypoint; the plan globals only
// point into it.
class LegNavigation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears any plan a previous test left before the globals are set.
        reset();
        gPositionValid = 1;
        gTrack = 0.0f;
        gGroundSpeed = 100.0f;
        // TheTurnTestIsDueInsideTheRange reads 10 as 1.0 nm. With 0 here, the other tests sequence
        // only through the passing test.
        gTurnAnticipationRange = 0;
        gWaypointHoldState = 0;
    }
    void TearDown() override
    {
        // The plan pointers are nulled under gPlanMutex before nodes.clear() frees the waypoints,
        // so the globals never point at freed nodes.
        reset();
        gPositionValid = 0;
        gGroundSpeed = 0.0f;
        // Leaves the range at 10 rather than the 0 these tests use.
        gTurnAnticipationRange = 10;
        gWaypointHoldState = 0;
        setOwnPosition(0.0f, 0.0f);
        // Clears the output record, so later tests do not read this test's range, texts or tick.
        gPlanDestination = GpsWaypoint{};
    }
    void reset()
    {
        std::lock_guard lock(gPlanMutex);
        gPlanMode = 0;
        gActivePlanHead = gActivePlanTail = gActivePlanWaypoint = nullptr;
        gArrivalTarget = nullptr;
        gActivePlanOrigin.valid = 0;
        gDirectToOrigin.valid = 0;
        gDirectToWaypoint.valid = 0;
        gPlanRoute.clear();
        nodes.clear();
    }
    // Appends a node to the active plan; the first becomes the active waypoint.
    PlanWaypoint* add(const char* ident, float lat, float lon)
    {
        // The unique_ptr in nodes keeps each waypoint alive until reset(). The raw pointer is what
        // the plan list holds.
        nodes.push_back(std::make_unique<PlanWaypoint>());
        PlanWaypoint* n = nodes.back().get();
        // Copies at most five bytes. The idents used here have at most four characters, so the
        // terminator is copied too.
        std::strncpy(n->ident, ident, 5);
        n->valid = 1;
        n->lat = lat;
        n->lon = lon;
        std::lock_guard lock(gPlanMutex);
        // Appends to the doubly linked list. An empty list gets the node as head and as active
        // waypoint; otherwise the old tail links forward to it.
        n->previous = gActivePlanTail;
        if (gActivePlanTail) gActivePlanTail->next = n;
        else gActivePlanHead = gActivePlanWaypoint = n;
        gActivePlanTail = n;
        return n;
    }
    // Marks the plan origin as already set. Navigation then uses it as the start of the first leg
    // instead of taking the current position.
    void origin(float lat, float lon)
    {
        std::lock_guard lock(gPlanMutex);
        gActivePlanOrigin.valid = 1;
        gActivePlanOrigin.lat = lat;
        gActivePlanOrigin.lon = lon;
    }
    // Read under the lock, because navigateActiveLeg may have moved the active waypoint.
    PlanWaypoint* active()
    {
        std::lock_guard lock(gPlanMutex);
        return gActivePlanWaypoint;
    }
    // A -> B (0.5 degree north) -> C (east of B): a right turn of 90 degrees at B.
    void abc()
    {
        a = add("A", 40.0f, -100.0f);
        b = add("B", 40.5f, -100.0f);
        c = add("C", 40.5f, -99.3f);
        std::lock_guard lock(gPlanMutex);
        // Making B active makes A -> B the current leg, with the 90 degree turn onto B -> C ahead.
        gActivePlanWaypoint = b;
    }
    // The aircraft east and south of B by the given distances (nm).
    void nearB(float eastNm, float southNm)
    {
        // South subtracts southNm/60 from 40.5. East adds eastNm/60/cos(40.5 deg), where
        // 0.017453292 turns degrees into radians. For eastNm 0.1: 0.1/60/0.7604 = 0.00219 degree.
        setOwnPosition(40.5f - southNm * kNmDeg, -100.0f + eastNm * kNmDeg / std::cos(40.5f * 0.017453292f));
    }

    // The tests expect gPlanDestination.tick to equal clock.now(), so this clock is the one
    // navigation stamps the record with.
    host::ManualClock clock{200000};
    std::vector<std::unique_ptr<PlanWaypoint>> nodes;
    PlanWaypoint* a = nullptr;
    PlanWaypoint* b = nullptr;
    PlanWaypoint* c = nullptr;
};

// Only the origin and one waypoint exist, so the origin-to-KJFK leg is the active leg. The
// expected track, cross-track error and distance are the published worked example's values.
TEST_F(LegNavigation, GreatCircleWorkedExampleLaxToJfk)
{
    // LAX N33 57 W118 24 to JFK N40 38 W73 47; the aircraft at N34 30 W116 30.
    const float laxLat = 33.0f + 57.0f / 60.0f, laxLon = -(118.0f + 24.0f / 60.0f);
    const float jfkLat = 40.0f + 38.0f / 60.0f, jfkLon = -(73.0f + 47.0f / 60.0f);
    origin(laxLat, laxLon);
    add("KJFK", jfkLat, jfkLon);
    setOwnPosition(34.5f, -116.5f);
    ASSERT_TRUE(navigateActiveLeg());
    const GpsWaypoint& w = gPlanDestination;
    EXPECT_EQ(w.desiredTrackPresent, 1u);
    EXPECT_NEAR(w.desiredTrack, 65.89, 0.01);
    EXPECT_NEAR(w.crossTrackError, 7.45, 0.01) << "right of the track";
    EXPECT_NEAR(computeGreatCircle(laxLat, laxLon, jfkLat, jfkLon, nullptr), 2143.7, 0.1);
    // "000" is the text the origin gets as the leg's start, both here and in the plan route.
    EXPECT_STREQ(w.origin.text, "000");
    EXPECT_STREQ(w.destination.text, "KJFK");
    EXPECT_EQ(w.originLatPresent, 1u);
    EXPECT_FLOAT_EQ(w.originLat, laxLat);
    EXPECT_EQ(w.routeDistancePresent, 1u);
    EXPECT_FLOAT_EQ(w.routeDistance, w.range) << "the plan's last waypoint is the target";
    EXPECT_EQ(w.tick, clock.now());
}

// The bisector of the right turn at B runs south-east from B. A point is past it once its east
// offset exceeds its south offset: 0.05 against 0.2 is short, 0.1 against 0.05 is past.
TEST_F(LegNavigation, SequencesAtTheBisector)
{
    abc();
    nearB(0.05f, 0.2f);  // short of the bisector
    ASSERT_TRUE(navigateActiveLeg());
    EXPECT_EQ(active(), b);
    EXPECT_GT(gPlanDestination.crossTrackError, 0.0f) << "right of A -> B";
    EXPECT_STREQ(gPlanDestination.origin.text, "A");

    nearB(0.1f, 0.05f);  // across the line half-way between the two legs
    ASSERT_TRUE(navigateActiveLeg());
    EXPECT_EQ(active(), c);
    // On the frame that sequences, the record still describes A -> B, marked passed with zero
    // cross-track error. Only the next frame switches to B -> C.
    EXPECT_EQ(gPlanDestination.crossTrackError, 0.0f) << "this frame still the old leg, passed";
    EXPECT_STREQ(gPlanDestination.destination.text, "B");
    EXPECT_EQ(gPlanRoute.activeIndex(), 3) << "the plan route follows: 000 (set on the first frame), A, B, C";

    // Third frame: B -> C is now the active leg. C is the last waypoint, so the frame keeps it
    // active whatever the position.
    ASSERT_TRUE(navigateActiveLeg());
    EXPECT_STREQ(gPlanDestination.destination.text, "C");
    EXPECT_STREQ(gPlanDestination.origin.text, "B");
    EXPECT_EQ(active(), c) << "the last waypoint is never passed on";
}

TEST_F(LegNavigation, TheTurnTestIsDueInsideTheRange)
{
    abc();
    gTurnAnticipationRange = 10;  // 1.0 nm
    // A point 1.5 nm due south of B is on A -> B and short of the bisector, so only the turn test
    // could advance it.
    nearB(0.0f, 1.5f);
    navigateActiveLeg();
    EXPECT_EQ(active(), b) << "outside the range";
    nearB(0.0f, 0.5f);
    navigateActiveLeg();
    EXPECT_EQ(active(), c) << "a 90 degree turn half a mile out is due";
}

// Hold 1 stops both tests. Hold 2 drops the turn test but keeps the passing test, as the half-mile
// case and then the bisector case show.
TEST_F(LegNavigation, CourseHoldStopsOrLimitsTheSequencing)
{
    abc();
    gTurnAnticipationRange = 10;
    gWaypointHoldState = 1;
    nearB(0.1f, 0.05f);
    navigateActiveLeg();
    EXPECT_EQ(active(), b) << "hold 1 never advances";

    gWaypointHoldState = 2;
    nearB(0.0f, 0.5f);
    navigateActiveLeg();
    EXPECT_EQ(active(), b) << "hold 2: no turn test";
    nearB(0.1f, 0.05f);
    navigateActiveLeg();
    EXPECT_EQ(active(), c) << "hold 2: the passing test still advances";
}

// In mode 1 the target is a copy of B with its links cut, so it has no next waypoint to sequence
// to. The origin is taken on the first frame.
TEST_F(LegNavigation, DirectToNeverSequences)
{
    abc();
    {
        std::lock_guard lock(gPlanMutex);
        gPlanMode = 1;
        gDirectToWaypoint.assign(*b);
        // The copy from *b would still point into the plan list. Nulling the links keeps the
        // direct-to target on its own.
        gDirectToWaypoint.previous = gDirectToWaypoint.next = nullptr;
    }
    nearB(0.1f, 5.0f);
    ASSERT_TRUE(navigateActiveLeg());
    {
        std::lock_guard lock(gPlanMutex);
        EXPECT_EQ(gDirectToOrigin.valid, 1u) << "the direct-to starts where navigation began";
    }
    EXPECT_STREQ(gPlanDestination.origin.text, "000");
    // Two nm north of B and one nm east is well past B, yet the target stays B, cross-track error
    // is 0, and the route holds only "000" and B.
    nearB(1.0f, -2.0f);  // well past B
    ASSERT_TRUE(navigateActiveLeg());
    EXPECT_EQ(active(), b);
    EXPECT_STREQ(gPlanDestination.destination.text, "B");
    EXPECT_EQ(gPlanDestination.crossTrackError, 0.0f);
    EXPECT_FLOAT_EQ(gPlanDestination.routeDistance, gPlanDestination.range);
    EXPECT_EQ(gPlanRoute.activeIndex(), 1) << "000 and the target";

    {
        std::lock_guard lock(gPlanMutex);
        gPlanMode = 2;
    }
    // Mode 2 is inactive: navigateActiveLeg returns false there.
    EXPECT_FALSE(navigateActiveLeg()) << "INACTIVE";
}

// With no valid position the call returns false and sets neither the range, the destination text
// nor the origin. The first valid frame takes the origin at the current position, 40.0 north.
TEST_F(LegNavigation, OriginAtTheFirstValidPositionAndTheArrivalLatch)
{
    add("B", 40.5f, -100.0f);
    gPositionValid = 0;
    setOwnPosition(40.0f, -100.0f);
    EXPECT_FALSE(navigateActiveLeg());
    EXPECT_EQ(gPlanDestination.rangePresent, 0u);
    EXPECT_STREQ(gPlanDestination.destination.text, "");
    {
        std::lock_guard lock(gPlanMutex);
        EXPECT_EQ(gActivePlanOrigin.valid, 0u);
    }
    gPositionValid = 1;
    ASSERT_TRUE(navigateActiveLeg());
    {
        std::lock_guard lock(gPlanMutex);
        EXPECT_EQ(gActivePlanOrigin.valid, 1u);
        EXPECT_FLOAT_EQ(gActivePlanOrigin.lat, 40.0f);
    }
    EXPECT_EQ(gPlanRoute.lastIndex(), 1) << "000 and B";
    // B is 0.5 degree due north, which is 30 nm at bearing 0. Track 0 at 100 knots heads straight
    // at it, so the closing speed is the full 100.
    EXPECT_NEAR(gPlanDestination.range, 30.0f, 0.05f);
    EXPECT_NEAR(gPlanDestination.bearing, 0.0f, 0.01f);
    EXPECT_NEAR(gPlanDestination.closingSpeed, 100.0f, 0.01f);
    EXPECT_EQ(gPlanDestination.arrival, 0u);

    // The arrival flag sets at 0.2 nm. It stays set at 0.6 nm because gArrivalTarget still points
    // at B. Clearing the pointer lets the next frame recompute it as 0.
    nearB(0.0f, 0.2f);
    navigateActiveLeg();
    EXPECT_EQ(gPlanDestination.arrival, 1u);
    nearB(0.0f, 0.6f);
    navigateActiveLeg();
    EXPECT_EQ(gPlanDestination.arrival, 1u) << "held while B stays the target";
    {
        std::lock_guard lock(gPlanMutex);
        gArrivalTarget = nullptr;  // what an edit of the active leg does
    }
    navigateActiveLeg();
    EXPECT_EQ(gPlanDestination.arrival, 0u);
}

// With the last waypoint active, the cross-track error is the 0.3 nm east offset while the
// aircraft is 0.1 nm short of B. Once it is 0.1 nm beyond the perpendicular through B the error is
// 0, and B stays active.
TEST_F(LegNavigation, CrossTrackIsZeroPastTheLastWaypointsPerpendicular)
{
    add("A", 40.0f, -100.0f);
    PlanWaypoint* last = add("B", 40.5f, -100.0f);
    {
        std::lock_guard lock(gPlanMutex);
        gActivePlanWaypoint = last;
    }
    nearB(0.3f, 0.1f);
    navigateActiveLeg();
    EXPECT_NEAR(gPlanDestination.crossTrackError, 0.3f, 0.01f);
    nearB(0.3f, -0.1f);
    navigateActiveLeg();
    EXPECT_EQ(gPlanDestination.crossTrackError, 0.0f);
    EXPECT_EQ(active(), last);
}

// A sequencing rewrites Plan.dat: the newest copy has the ACTIVE line after the new active waypoint.
class LegSequencingSave : public PlanStoreFixture {
protected:
    // Restores the navigation globals this test sets before the store fixture tears down its
    // files.
    void TearDown() override
    {
        gPositionValid = 0;
        gGroundSpeed = 0.0f;
        gTurnAnticipationRange = 10;
        setOwnPosition(0.0f, 0.0f);
        gPlanDestination = GpsWaypoint{};
        PlanStoreFixture::TearDown();
    }
};

TEST_F(LegSequencingSave, TheNewestPlanDatCopyHoldsTheNewActiveLine)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gActivePlanHead = makeChain({{"A", 40.0f, -100.0f}, {"B", 40.5f, -100.0f}, {"C", 40.5f, -99.3f}});
        gActivePlanTail = nodeAt(gActivePlanHead, 2);
        gActivePlanWaypoint = nodeAt(gActivePlanHead, 1);
        gActivePlanOrigin = {1, 39.9f, -100.0f};
    }
    saveNow();
    // older names whichever copy has the larger planFileUpdate, which is the one saveNow just
    // wrote. The sequencing's save must then make the other copy the newer one.
    const std::string older = planFileUpdate(get("Plan.dat")) > planFileUpdate(get("Plan.bak")) ? "Plan.dat" : "Plan.bak";
    ASSERT_TRUE(activeLineFollows(get(older), "B"));

    gPositionValid = 1;
    gTrack = 0.0f;
    gGroundSpeed = 100.0f;
    gTurnAnticipationRange = 0;
    gWaypointHoldState = 0;
    clock.advance(31000);  // past the rewrite window: the save goes to the other copy
    // The same offsets as nearB(0.1f, 0.05f): past the bisector at B, so this frame moves the
    // active waypoint to C and triggers the save.
    setOwnPosition(40.5f - 0.05f * kNmDeg, -100.0f + 0.1f * kNmDeg / std::cos(40.5f * 0.017453292f));
    ASSERT_TRUE(navigateActiveLeg());
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        ASSERT_STREQ(gActivePlanWaypoint->ident, "C");
    }
    // The sequencing saves on a short thread of its own: wait (a generous bound) until the other
    // copy is the newer one, then for the save to end.
    const std::string newer = older == "Plan.dat" ? "Plan.bak" : "Plan.dat";
    // Polls for at most 30000 sleeps of 1 ms. The loop ends as soon as the other copy's update
    // value passes the first copy's.
    for (int i = 0; i < 30000 && planFileUpdate(get(newer)) <= planFileUpdate(get(older)); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The copy can already show the newer update value before the save has finished, so this waits
    // for all saves before reading either file's contents.
    waitForSaves();
    EXPECT_GT(planFileUpdate(get(newer)), planFileUpdate(get(older)));
    EXPECT_TRUE(activeLineFollows(get(newer), "C")) << get(newer);
    EXPECT_TRUE(activeLineFollows(get(older), "B")) << "the other copy stays as it was";
}

}  // namespace leg_navigation_test
