// The plan store: plan waypoints from records, gPlanRoute, the direct-to history, plans received
// from another display and the copy of the external route.
#include "plan_store_fixture.h"
#include "runway_airport_body.h"

#include "base/frame_flags.h"
#include "base/geo/own_position.h"
#include "navdb/ident_lookup.h"
#include "sensors/gps_receivers.h"
#include "sensors/waypoint_hold.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using PlanStore = PlanStoreFixture;

// Walks the route from index -1 with nextWaypoint and writes each entry as index:name, adding "@"
// when it has a position, then appends the active index. `active` is set to -1 before
// getActiveIndex is asked. For example, a lone positioned target reads "0:KSEA@ active 0".
std::string routeText(const Route& route)
{
    std::string s;
    RouteWaypoint w;
    for (int i = -1; route.nextWaypoint(i, w);) {
        s += std::to_string(i) + ":" + w.name.c_str();
        if (w.hasPosition) s += "@";
        s += " ";
    }
    int active = -1;
    route.getActiveIndex(active);
    return s + "active " + std::to_string(active);
}

// One parameter row: the database record to install, the node's description before the fill, and
// the identifier, description and kind expected after it.
struct FillCase {
    DbRecordSpec record;
    const char* before;  // the node's description before the fill
    const char* ident;
    const char* description;
    int kind;
};

// Combines the plan store fixture with a gtest value parameter, so each FillCase gets a fresh unit
// root and an empty store.
class FillFromRecord : public PlanStoreFixture, public ::testing::WithParamInterface<FillCase> {};

// Each case installs its one record, looks it up by identifier near 47/-122, gives it to a node
// whose description is preset to `before`, and checks what fillFromRecord derives. The lookup's
// reference is released before the fill runs.
TEST_P(FillFromRecord, DescribesTheRecord)
{
    const FillCase& c = GetParam();
    installDb({c.record});
    NavRecord* record = nullptr;
    ASSERT_TRUE(findNearestRecordByIdent(record, c.record.ident, 47.0f, -122.0f, 0.0f));
    PlanWaypoint node;
    node.setDescription(c.before);
    node.setNavRecord(record);
    record->release();
    node.fillFromRecord();
    EXPECT_EQ(node.valid, 1);
    EXPECT_STREQ(node.ident, c.ident);
    EXPECT_STREQ(node.description, c.description);
    EXPECT_EQ(node.kind, c.kind);
    // Latitude is compared against the record's double latitude cast to float, the precision the
    // node stores.
    EXPECT_FLOAT_EQ(node.lat, static_cast<float>(c.record.lat));

    // Without a loaded database the node is not valid.
    gNavDatabase.store(nullptr);
    node.fillFromRecord();
    EXPECT_EQ(node.valid, 0);
}

// Fix records (kind 9) expect a description chosen by the flag code and node kind 0. Navaid type 2
// expects "VORTAC" and kind 2, while types 6 and 8 keep the preset description. The airport
// expects its name and kind 1.
INSTANTIATE_TEST_SUITE_P(
    Records, FillFromRecord,
    ::testing::Values(FillCase{{9, "ALPHA", 47.0, -122.0, 0xF0}, "", "ALPHA", "Off-route Named Intersection", 0},
                      FillCase{{9, "BRAVO", 47.0, -122.0, 0x40}, "", "BRAVO", "NDB Fix", 0},
                      FillCase{{9, "CHARL", 47.0, -122.0, 0x00}, "", "CHARL", "Fix", 0},
                      FillCase{{9, "DELTA", 47.0, -122.0, 0x90}, "", "DELTA", "Off-route VFR Waypoint", 0},
                      FillCase{{1, "SEA", 47.0, -122.0, 2}, "", "SEA", "VORTAC", 2},
                      FillCase{{1, "OLD", 47.0, -122.0, 6}, "kept text", "OLD", "kept text", 2},
                      FillCase{{1, "OLD8", 47.0, -122.0, 8}, "kept text", "OLD8", "kept text", 2},
                      FillCase{{0, "KSEA", 47.0, -122.0, 0, "SEATTLE-TACOMA INTL"}, "", "KSEA", "SEATTLE-TACOMA INTL", 1}));

// A direct-to route holds the target alone, or the start point "000" followed by the target once
// gDirectToOrigin is valid. The target is always the active entry.
TEST_F(PlanStore, DirectToRouteHasTheTargetAloneOrAfterItsOrigin)
{
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    gPlanMode = kPlanModeDirect;
    gDirectToWaypoint.setIdent("KSEA");
    gDirectToWaypoint.lat = 47.4f;
    gDirectToWaypoint.lon = -122.3f;
    gDirectToWaypoint.valid = 1;
    updatePlanRoute();
    EXPECT_EQ(routeText(gPlanRoute), "0:KSEA@ active 0");

    gDirectToOrigin = {1, 47.0f, -122.0f};
    updatePlanRoute();
    EXPECT_EQ(routeText(gPlanRoute), "0:000@ 1:KSEA@ active 1");

    gDirectToWaypoint.valid = 0;  // DIRECT without a target, and INACTIVE, clear the route
    updatePlanRoute();
    EXPECT_EQ(gPlanRoute.lastIndex(), -1);
}

// A node with valid 0 still enters the route by name but without a position (no "@"). A valid
// origin shifts every index by one. With four entries and BBB unpositioned, positionedCount is 3.
TEST_F(PlanStore, PlanRouteGivesANodeThatIsNotValidOnlyItsName)
{
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    gActivePlanHead = makeChain({{"AAA", 47.0f, -122.0f}, {"BBB", 47.1f, -122.1f, "", 0}, {"CCC", 47.2f, -122.2f}});
    gActivePlanTail = nodeAt(gActivePlanHead, 2);
    gActivePlanWaypoint = nodeAt(gActivePlanHead, 2);
    updatePlanRoute();
    EXPECT_EQ(routeText(gPlanRoute), "0:AAA@ 1:BBB 2:CCC@ active 2");
    gActivePlanOrigin = {1, 46.9f, -121.9f};
    updatePlanRoute();
    EXPECT_EQ(routeText(gPlanRoute), "0:000@ 1:AAA@ 2:BBB 3:CCC@ active 3");
    EXPECT_EQ(gPlanRoute.positionedCount(), 3);

    // INACTIVE mode empties the route even though the chain is still there.
    gPlanMode = kPlanModeInactive;
    updatePlanRoute();
    EXPECT_EQ(gPlanRoute.lastIndex(), -1);
}

// The start point "000" and plan nodes without a record (user waypoints) stay without one in the
// route that navigation follows, whatever lies beneath them: no airport's record and no runway
// end for a user waypoint named like one.
TEST_F(PlanStore, PointsWithoutARecordAreNotMatchedAgainstTheDatabase)
{
    constexpr float kFtDeg = 1.0f / 6076.12f / 60.0f;  // one foot of latitude in degrees
    NavDbWriter writer;
    // The airport sits at 47.01/-122.0, where USR01 and the origin are placed. RW16 is put 500 ft
    // north of the second point given to airportWithRunway16.
    writer.addPointDegrees(0, 47.01, -122.0, airportWithRunway16("KAAA", 47.01f, -122.0f, 47.0f, -122.0f));
    installWriterNavDb(writer, flash("nav.db"), db);

    std::lock_guard<host::Mutex> lock(gPlanMutex);
    gActivePlanOrigin = {1, 47.01f, -122.0f};
    gActivePlanHead = makeChain({{"USR01", 47.01f, -122.0f}, {"RW16", 47.0f + 500 * kFtDeg, -122.0f}});
    gActivePlanTail = nodeAt(gActivePlanHead, 1);
    gActivePlanWaypoint = gActivePlanHead;
    gDirectToOrigin = {1, 47.01f, -122.0f};
    gDirectToWaypoint.setIdent("RW16");
    gDirectToWaypoint.lat = 47.0f + 500 * kFtDeg;
    gDirectToWaypoint.lon = -122.0f;
    gDirectToWaypoint.valid = 1;

    // PLAN gives origin, USR01 and RW16, while DIRECT gives origin and the RW16 target. Each mode
    // must resolve every positioned point without a record, kind or runway.
    for (int mode : {kPlanModePlan, kPlanModeDirect}) {
        SCOPED_TRACE(mode);
        gPlanMode = mode;
        updatePlanRoute();
        Route flown;  // as the active route copies and resolves it every frame
        flown.copyFrom(gPlanRoute);
        flown.resolveAll();
        // At least two positioned points guarantee that the loop below checks something.
        ASSERT_GE(flown.positionedCount(), 2);
        RouteWaypoint w;
        for (int i = -1; flown.nextPositioned(i, w);) {
            SCOPED_TRACE(w.name.c_str());
            EXPECT_EQ(w.resolved, 1u);
            EXPECT_EQ(w.heldNavRecord(), nullptr);
            EXPECT_EQ(w.kind, kRouteWaypointUnspecified);
            EXPECT_FALSE(w.isRunway());
        }
    }
}

// Direct-to A, then B, then A again; then B again with force 0.
TEST_F(PlanStore, DirectToHistoryKeepsEachTargetOnce)
{
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    // The history is pushed before the target is assigned, so each push sees the previous target,
    // not the new one.
    auto directTo = [](const char* ident, int force) {
        PlanWaypoint target;
        target.setIdent(ident);
        target.valid = 1;
        pushDirectToHistory(&target, force);
        gDirectToWaypoint.assign(target);
    };
    directTo("A", 0);
    EXPECT_EQ(historyIdents(), "");  // no valid target before
    directTo("B", 0);
    EXPECT_EQ(historyIdents(), "A");
    directTo("A", 0);
    // The history held A and the target was B. Going to A pushes B and takes A out, so the history
    // becomes "B".
    EXPECT_EQ(historyIdents(), "B");  // A left the history, B is its newest node
    directTo("A", 0);
    EXPECT_EQ(historyIdents(), "B");  // the same target without force: unchanged
    directTo("A", 1);
    EXPECT_EQ(historyIdents(), "B A");
    directTo("B", 0);
    EXPECT_EQ(historyIdents(), "A A");  // the history node of the new target B is reused for A
}

// In slot 1, a one-node chain is only the start point, so the old plan is replaced by an empty one
// and just the origin is set.
TEST_F(PlanStore, ReceivedActivePlanOfOneNodeSetsOnlyTheOrigin)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gActivePlanHead = makeChain({{"OLD", 1.0f, 1.0f}});
        gActivePlanTail = gActivePlanHead;
    }
    PlanWaypoint* chain = makeChain({{"000", 47.5f, -122.5f}});
    replaceFlightPlan(1, chain, chain, nullptr, nullptr, 0);
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    EXPECT_EQ(gActivePlanHead, nullptr);
    EXPECT_EQ(gActivePlanTail, nullptr);
    EXPECT_EQ(gActivePlanWaypoint, nullptr);  // the origin node is no plan node
    EXPECT_EQ(gActivePlanOrigin.valid, 1);
    EXPECT_FLOAT_EQ(gActivePlanOrigin.lat, 47.5f);
    EXPECT_TRUE(link.marks.empty());  // a received plan is not sent on
}

TEST_F(PlanStore, ReceivedPlanMatchesRecordsWithinOneNauticalMile)
{
    // SEA lies 0.5 nm north of the first received point; OLM 1.5 nm north of the second.
    installDb({{1, "SEA", 47.0 + 0.5 / 60, -122.0, 2}, {1, "OLM", 46.0 + 1.5 / 60, -122.0, 4}});
    PlanWaypoint* chain =
        makeChain({{"000", 0.0f, 0.0f}, {"SEA", 47.0f, -122.0f, "SENT"}, {"OLM", 46.0f, -122.0f, "SENT"}});
    // The leading "000" at 0.0/0.0 is dropped. SEA, 0.5 nm from its record, takes the record's
    // description, kind 2 and latitude (47 + 0.5/60, read back as 47.008335). OLM, 1.5 nm out,
    // keeps its sent text and position and has no record.
    replaceFlightPlan(1, chain, nodeAt(chain, 2), nodeAt(chain, 2), nullptr, 0);
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    EXPECT_EQ(gActivePlanOrigin.valid, 0);  // 0.0/0.0 is no origin
    EXPECT_EQ(describeChain(gActivePlanHead, gActivePlanWaypoint),
              "[SEA|VORTAC|47.008335|-122.000000|2|1][OLM|SENT|46.000000|-122.000000|0|1|ACTIVE]");
    EXPECT_NE(gActivePlanHead->navRecord, nullptr);
    EXPECT_EQ(gActivePlanTail->navRecord, nullptr);
    EXPECT_EQ(gArrivalTarget, gActivePlanTail);
    EXPECT_EQ(routeText(gPlanRoute), "0:SEA@ 1:OLM@ active 1");
}

TEST_F(PlanStore, ReceivedDirectToBlockAndSavedPlans)
{
    PlanWaypoint* chain = makeChain({{"000", 45.0f, -120.0f}, {"H1", 45.1f, -120.0f}, {"H2", 45.2f, -120.0f}, {"TGT", 45.3f, -120.0f}});
    // In slot 0 the first node becomes the direct-to origin, the middle nodes become the history
    // (oldest first) and the last node becomes the target.
    replaceFlightPlan(0, chain, chain /* DIRECT */, chain /* first node is the origin */, nullptr, 0);
    // Slot 5 lands in gSavedPlans[3], and the name is cut to 16 characters.
    replaceFlightPlan(5, makeChain({{"P1", 1.0f, 1.0f}, {"P2", 2.0f, 2.0f}}), nullptr, nullptr, "A NAME LONGER THAN SIXTEEN", 0);
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        EXPECT_EQ(gPlanMode, kPlanModeDirect);
        EXPECT_STREQ(gDirectToWaypoint.ident, "TGT");
        EXPECT_EQ(gDirectToWaypoint.next, nullptr);
        EXPECT_EQ(gDirectToOrigin.valid, 1);
        EXPECT_FLOAT_EQ(gDirectToOrigin.lat, 45.0f);
        EXPECT_EQ(historyIdents(), "H1 H2");
        EXPECT_EQ(routeText(gPlanRoute), "0:000@ 1:TGT@ active 1");
        EXPECT_EQ(chainIdents(gSavedPlans[3].head), "P1 P2");
        EXPECT_STREQ(gSavedPlans[3].name, "A NAME LONGER TH");
    }
    // INACTIVE (a and c), no chain: no target, no history, no origin.
    replaceFlightPlan(0, nullptr, chain, nullptr, nullptr, 1);
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    EXPECT_EQ(gPlanMode, kPlanModeInactive);
    EXPECT_EQ(gDirectToWaypoint.valid, 0);
    EXPECT_EQ(gDirectToHistory, nullptr);
    EXPECT_EQ(gDirectToOrigin.valid, 0);
}

// A peer names the slot: only 0..26 are slots (a negative one would index before gSavedPlans).
TEST_F(PlanStore, SlotsOutsideZeroToTwentySixAreIgnored)
{
    const std::string before = describeStore();
    // Each slot below 0 or above 26 is tried, and the store's full text must not change.
    for (int slot : {-1, -2, 27, 1000}) replaceFlightPlan(slot, makeChain({{"X", 1.0f, 1.0f}}), nullptr, nullptr, "N", 0);
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    EXPECT_EQ(describeStore(), before);
}

TEST_F(PlanStore, SlotTwentySixStartsTheBackgroundSave)
{
    // Slot 25 alone starts no save, so neither copy has been written yet. Slot 26 then saves, and
    // the written copy already holds slot 25's plan.
    replaceFlightPlan(25, makeChain({{"S24", 1.0f, 1.0f}}), nullptr, nullptr, nullptr, 0);
    waitForSaves();
    EXPECT_EQ(get("Plan.dat") + get("Plan.bak"), "");
    replaceFlightPlan(26, makeChain({{"S25", 1.0f, 1.0f}}), nullptr, nullptr, nullptr, 0);
    waitForSaves();
    EXPECT_NE((get("Plan.dat") + get("Plan.bak")).find("S24\t-1\t"), std::string::npos);
    EXPECT_TRUE(link.marks.empty());
}

TEST_F(PlanStore, CopyingTheExternalRouteTakesItsPositionedWaypoints)
{
    // W1 and W3 have names only and are skipped. WAYPT4 is cut to "WAYPT" and keeps its mark kind
    // (5 in the node). Active index 2 is W2, the second node copied.
    gReceivedRoute.clear();
    gReceivedRoute.setWaypoint(0, "W0", 47.0f, -122.0f);
    gReceivedRoute.setWaypointName(1, "W1");
    gReceivedRoute.setWaypoint(2, "W2", 47.2f, -122.2f);
    gReceivedRoute.setWaypointName(3, "W3");
    gReceivedRoute.setWaypoint(4, "WAYPT4", 47.4f, -122.4f);
    gReceivedRoute.setWaypointKind(4, kRouteWaypointMarkM);
    gReceivedRoute.setActiveIndex(2);
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gActivePlanHead = makeChain({{"OLD", 1.0f, 1.0f}});
        gActivePlanTail = gActivePlanHead;
        gPlanMode = kPlanModeDirect;
    }
    gPositionValid.store(1);
    setOwnPosition(46.5f, -121.5f);
    // The copy moves the old plan to gLastFlightPlan, returns the mode to PLAN, takes the origin
    // from the valid own position, marks bit 0x10000 on the link and starts a background save.
    copyExternalRouteToPlan();
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        EXPECT_EQ(describeChain(gActivePlanHead, gActivePlanWaypoint),
                  "[W0||47.000000|-122.000000|0|1][W2||47.200001|-122.199997|0|1|ACTIVE][WAYPT|"
                  "|47.400002|-122.400002|5|1]");
        EXPECT_EQ(chainIdents(gLastFlightPlan), "OLD");
        EXPECT_EQ(gPlanMode, kPlanModePlan);
        EXPECT_EQ(gActivePlanOrigin.valid, 1);
        EXPECT_FLOAT_EQ(gActivePlanOrigin.lat, 46.5f);
        EXPECT_EQ(routeText(gPlanRoute), "0:000@ 1:W0@ 2:W2@ 3:WAYPT@ active 2");
    }
    EXPECT_EQ(gPlanViewChoice.load(), 1);
    EXPECT_EQ(link.marks, std::vector<unsigned>{0x10000u});
    waitForSaves();
    EXPECT_NE((get("Plan.dat") + get("Plan.bak")).find("W2\t-1\t47.200001"), std::string::npos);

    // Without a positioned waypoint nothing changes.
    gReceivedRoute.clear();
    // Only a name-only waypoint is left, so the copy finds nothing positioned and leaves the plan
    // as it was.
    gReceivedRoute.setWaypointName(0, "NOPOS");
    copyExternalRouteToPlan();
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    EXPECT_EQ(chainIdents(gActivePlanHead), "W0 W2 WAYPT");
    // The received route and position validity are cleared because later tests read these globals.
    gReceivedRoute.clear();
    gPositionValid.store(0);
}

TEST_F(PlanStore, LegNoticeOnlyWithTheInternalPlanAndCourseHoldTwo)
{
    struct Case {
        int internal, hold, legResets, selection;
    };
    // Each row gives internal, hold, expected leg resets and expected selection. Only internal 1
    // with hold 2 sends a leg reset and sets the shared selection to -1; every other row keeps the
    // preset 5.
    for (const Case& c : {Case{1, 2, 1, -1}, Case{0, 2, 0, 5}, Case{1, 1, 0, 5}, Case{1, 0, 0, 5}}) {
        gInternalPlanActive.store(c.internal);
        gWaypointHoldState.store(c.hold);
        gSharedLegSelection.store(5);
        link.legResets = 0;
        planLegNotice();
        EXPECT_EQ(link.legResets, c.legResets) << c.internal << c.hold;
        EXPECT_EQ(gSharedLegSelection.load(), c.selection);
    }
    // Both globals are put back to 0 so that later tests start without an internal plan or a hold.
    gInternalPlanActive.store(0);
    gWaypointHoldState.store(0);
}

}  // namespace
