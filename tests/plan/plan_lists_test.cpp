// The user waypoint list (delete, cursor, drawing without a position), the load list's row A and
// the direct-to a database record.
#include "plan_store_fixture.h"

#include "app/menus/menu_tables.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "menus/menu_engine.h"
#include "navdb/ident_lookup.h"
#include "plan/direct_to.h"
#include "plan/flight_plan_page.h"
#include "plan/ident_entry.h"
#include "plan/plan_lists.h"
#include "plan/plan_menu_actions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A record of a kind the direct-to does not take.
class ObstacleLike final : public NavRecord {
public:
    // Reports the Obstacle kind so directToRecord receives a record it must refuse. The position
    // is fixed, and serialise and size do nothing.
    std::uint32_t kind() const override { return static_cast<std::uint32_t>(NavRecordKind::Obstacle); }
    float latitude() const override { return 47.0f; }
    float longitude() const override { return -122.0f; }
    void serialise(ObjBufWriter&) const override {}
    std::uint32_t size() const override { return 0; }
};

class PlanLists : public PlanStoreFixture {
protected:
    // Each test starts on the flight plan page with freshly registered menu tables. It draws into
    // a 400 by 240 RGB32 picture whose calls the recorder captures.
    void SetUp() override
    {
        PlanStoreFixture::SetUp();
        resetMenuEngine();
        registerMenuTables();
        setCurrentPage(PageId::FlightPlan);
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
    }
    void TearDown() override
    {
        // The draw context goes before the GDI resources are deleted; the position flag and the
        // page are then put back to no position and Pfd.
        dc_.reset();
        deleteGdiResources();
        gPositionValid.store(0);
        setCurrentPage(PageId::Pfd);
        PlanStoreFixture::TearDown();
    }

    // Every waypoint sits at 47.5N 122.0W. From an own position of 47.0N 122.0W that is 0.5 degree
    // due north: 30.0 at 60 per degree, bearing 360°.
    void addUsers(std::initializer_list<const char*> idents)
    {
        for (const char* id : idents) {
            auto w = std::make_unique<UserWaypoint>();
            std::strcpy(w->ident, id);
            w->latitude = 47.5f;
            w->longitude = -122.0f;
            addUserWaypoint(std::move(w));
        }
    }

    // The texts drawn, "|"-separated.
    std::wstring texts()
    {
        // Joins each non-empty text in draw order, each one followed by "|".
        std::wstring all;
        for (const host::DrawCall& call : recorder_->calls())
            if (!call.text.empty()) all += call.text + L"|";
        return all;
    }

    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
};

TEST_F(PlanLists, DeletingUnderTheCursor)
{
    struct Case {
        std::initializer_list<const char*> idents;
        int cursor;
        const char* left;
        int cursorAfter;
        const char* deleted;
    };
    // Deleting the last row moves the cursor back to the new last row; deleting row 0 keeps it at
    // 0; deleting the only entry leaves an empty list with the cursor at 0.
    const Case cases[] = {
        {{"A", "B", "C"}, 2, "A B", 1, "C"},
        {{"A", "B", "C"}, 0, "B C", 0, "A"},
        {{"ONLY"}, 0, "", 0, "ONLY"},
    };
    for (const Case& c : cases) {
        clearUserWaypoints();
        // Cleared for each case, so each case should record exactly one deleted identifier.
        link.deletedWaypoints.clear();
        addUsers(c.idents);
        returnToUserWaypointList();
        gUserWaypointCursor.store(c.cursor);
        confirmDeleteUserWaypoint();
        std::string left;
        {
            std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
            for (const auto& w : gUserWaypoints.entries) {
                if (!left.empty()) left += ' ';
                left += w->ident;
            }
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(gUserWaypointCursor.load(), c.cursorAfter);
        EXPECT_EQ(link.deletedWaypoints, std::vector<std::string>{c.deleted});
    }
    // Deleting keeps the page on the user waypoint list.
    EXPECT_EQ(flightPlanPageState(), kPlanPageUserWaypointList);
    // Nothing under the cursor: nothing happens.
    link.deletedWaypoints.clear();
    confirmDeleteUserWaypoint();
    EXPECT_TRUE(link.deletedWaypoints.empty());
}

TEST_F(PlanLists, CursorScrollsTheSixRows)
{
    addUsers({"A", "B", "C", "D", "E", "F", "G", "H"});
    returnToUserWaypointList();
    // Step 2 moves down here: six steps reach entry 6, and the first row becomes 1, so rows 1 to 6
    // are shown.
    for (int i = 0; i < 6; ++i) stepUserWaypointCursor(2);
    EXPECT_EQ(gUserWaypointCursor.load(), 6);
    EXPECT_EQ(gUserWaypointFirstRow.load(), 1);
    // The cursor stops at the last entry, 7.
    for (int i = 0; i < 3; ++i) stepUserWaypointCursor(2);
    EXPECT_EQ(gUserWaypointCursor.load(), 7);
    // Step 1 moves up: seven steps return to entry 0, and the list scrolls back to row 0.
    for (int i = 0; i < 7; ++i) stepUserWaypointCursor(1);
    EXPECT_EQ(gUserWaypointCursor.load(), 0);
    EXPECT_EQ(gUserWaypointFirstRow.load(), 0);
}

TEST_F(PlanLists, WithoutPositionTheListShowsIdentifiersOnly)
{
    addUsers({"ALPHA", "BRAVO"});
    returnToUserWaypointList();
    // Without a position, each row shows only its identifier and the "/" separator.
    gPositionValid.store(0);
    drawUserWaypointList(*dc_, 0, 0, 400, 210);
    EXPECT_EQ(texts(), L"USER WAYPOINTS|ID|RNG|/|BRG|ALPHA|/|BRAVO|/|");
    recorder_->clear();
    gPositionValid.store(1);
    setOwnPosition(47.0f, -122.0f);
    drawUserWaypointList(*dc_, 0, 0, 400, 210);
    // 30.0 and 360° follow from the 0.5 degree due north traced in addUsers.
    EXPECT_EQ(texts(), L"USER WAYPOINTS|ID|RNG|/|BRG|ALPHA|30.0|360\u00B0|/|BRAVO|30.0|360\u00B0|/|");
}

TEST_F(PlanLists, LoadListRowAShowsTheActivePlanWhenTheLastIsEmpty)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gActivePlanHead = makeChain({{"KABC", 1.0f, 1.0f}, {"MID", 1.5f, 1.5f}, {"KXYZ", 2.0f, 2.0f}});
        gActivePlanTail = planChainTail(gActivePlanHead);
        gSavedPlans[0].head = makeChain({{"KAAA", 1.0f, 1.0f}, {"KBBB", 2.0f, 2.0f}});
        std::strcpy(gSavedPlans[1].name, "NAMED");
        gSavedPlans[1].head = makeChain({{"KCCC", 1.0f, 1.0f}});
        gListCursor = 0;
        gListFirstRow = 0;
    }
    // The load list draws row A, then saved rows 1 to 5.
    setFlightPlanPageState(kPlanPageLoadList);
    drawPlanLists(*dc_, 0, 0, 400, 210);
    // Row A shows the active plan's identifiers. Unnamed slot 1 is titled by its first and last
    // identifiers, named slot 2 by its name, and empty slots show only their number.
    EXPECT_EQ(texts(), L"SELECT FLIGHT PLAN|A|LAST FLIGHT PLAN|(KABC MID KXYZ)|1|KAAA - KBBB|(KAAA KBBB)|2|NAMED|(KCCC)|3|4|5|");
}

TEST_F(PlanLists, DirectToARecordTakesAirportsOnly)
{
    installDb({{0, "KSEA", 47.45, -122.31}});
    gPositionValid.store(1);
    setOwnPosition(47.0f, -122.0f);
    auto* obstacle = new ObstacleLike;
    // The obstacle is refused: the mode stays Plan and no mark is sent.
    directToRecord(obstacle);
    obstacle->release();
    EXPECT_EQ(gPlanMode, kPlanModePlan);
    EXPECT_TRUE(link.marks.empty());

    NavRecord* airport = nullptr;
    // Finds the KSEA record nearest the own position.
    ASSERT_TRUE(findNearestRecordByIdent(airport, "KSEA", 47.0f, -122.0f, 0.0f));
    directToRecord(airport);
    airport->release();
    EXPECT_EQ(gPlanMode, kPlanModeDirect);
    EXPECT_STREQ(gDirectToWaypoint.ident, "KSEA");
    // The direct-to origin is set to the own position.
    EXPECT_EQ(gDirectToOrigin.valid, 1);
    EXPECT_FLOAT_EQ(gDirectToOrigin.lat, 47.0f);
    // Taking the airport sends exactly one mark.
    EXPECT_EQ(link.marks, std::vector<unsigned>{0x10000u});
}

}  // namespace
