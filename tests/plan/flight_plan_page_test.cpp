// The flight-plan page: edit operations on the store, the shown chain and its window, the external
// route choice, the key labels and the legs table as drawn.
#include "plan_store_fixture.h"

#include "app/menus/menu_tables.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "engine/engine_page.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "menus/menu_engine.h"
#include "navdb/ident_lookup.h"
#include "plan/flight_plan.h"
#include "plan/map_selection.h"
#include "plan/plan_menu_actions.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "sensors/link_route.h"
#include "sensors/waypoint_hold.h"
#include "settings/autopilot_state.h"
#include "settings/engine_state_values.h"
#include "settings/navigation_settings.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Fixture that draws the flight-plan pages into a 400 x 240 RGB picture through a draw context
// with a recorder attached, so a test can compare pixels with goldens or read back the text calls.
// SetUp opens the legs state with the internal plan active and clears every external route, link
// flag and validity flag the page reads. Each test therefore starts with no position, AHRS, engine
// data or external route.
class FlightPlanPage : public PlanStoreFixture {
protected:
    host::PictureRef picture;
    std::unique_ptr<host::DrawContext> dc;
    // Shared with the draw context. texts and rows clear it before each draw, so they read the
    // calls of one frame only.
    std::shared_ptr<host::DrawRecorder> recorder = std::make_shared<host::DrawRecorder>();

    void SetUp() override
    {
        PlanStoreFixture::SetUp();
        picture = host::Picture::makeRgb32(400, 240);
        dc = std::make_unique<host::DrawContext>(picture);
        // The GDI resources are made on the context before the recorder is attached. TearDown
        // resets the context before deleting them.
        createGdiResources(*dc);
        dc->attachRecorder(recorder);
        setCurrentPage(PageId::FlightPlan);
        gFlightPlanPageState.store(kPlanPageLegs);
        gPlanViewChoice.store(1);
        gPlanPfdShown.store(0);
        gPositionValid.store(0);
        gAhrsCurrent.store(0);
        gEngineDataValid.store(0);
        gGroundSpeed.store(0.0f);
        gInternalPlanActive.store(1);
        gVirtualGps2.store(0);
        gPositionSource.store(0);
        gReceivedRoute.clear();
        gGps1Route.clear();
        gGps2Route.clear();
        gLinkRoute.clear();
        gLinkRouteArrived.store(0);
        gLinkGps.standsFor.store(0);
        gSelectedGpsRecord.store(nullptr);
    }

    // Empties the routes SetUp emptied and resets the page globals before the base fixture tears
    // down the plan store.
    void TearDown() override
    {
        gReceivedRoute.clear();
        gGps1Route.clear();
        gGps2Route.clear();
        gLinkRoute.clear();
        gFlightPlanPageState.store(0);
        gPlanViewChoice.store(0);
        gInternalPlanActive.store(0);
        dc.reset();
        deleteGdiResources();
        PlanStoreFixture::TearDown();
    }

    // Sets gPositionValid as well, since the page treats the position as absent without it; the
    // key test shows the Near key blanking when the flag is cleared.
    void setPosition(float lat, float lon)
    {
        setOwnPosition(lat, lon);
        gPositionValid.store(1);
    }

    // The active plan from these nodes; the active waypoint is node `active` (-1: none).
    void setPlan(std::initializer_list<NodeSpec> specs, int active)
    {
        // Runs under gPlanMutex like the other plan writers here. updatePlanRoute then refills
        // gPlanRoute and rebuildActiveLegs rebuilds the shown chain, cursor and window, so a test
        // can read either.
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gActivePlanHead = makeChain(specs);
        gActivePlanTail = planChainTail(gActivePlanHead);
        gActivePlanWaypoint = active >= 0 ? nodeAt(gActivePlanHead, active) : nullptr;
        gPlanMode = kPlanModePlan;
        updatePlanRoute();
        rebuildActiveLegs();
    }

    void cursorTo(int index)
    {
        // Index -1 puts the cursor on the empty row after the last node, which is nullptr. The
        // window is refitted to the new cursor before the lock is released.
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gLegsCursor = index >= 0 ? nodeAt(gShownPlanHead, index) : nullptr;
        fitLegsWindow();
    }

    // Returns every non-empty text of one full draw in draw order, with titles, keys and cells
    // alike.
    std::vector<std::wstring> texts()
    {
        recorder->clear();
        drawFlightPlanPages(*dc, 0, 0, 400, 240);
        std::vector<std::wstring> out;
        for (const host::DrawCall& call : recorder->calls())
            if (!call.text.empty()) out.push_back(call.text);
        return out;
    }

    static int count(const std::vector<std::wstring>& all, const std::wstring& text)
    {
        return static_cast<int>(std::count(all.begin(), all.end(), text));
    }

    // The rows' texts after the header: one string per row, cells blank-separated.
    std::vector<std::wstring> rows()
    {
        recorder->clear();
        drawFlightPlanPages(*dc, 0, 0, 400, 240);
        std::vector<std::wstring> out;
        long long rowTop = -1;
        bool header = true;
        for (const host::DrawCall& call : recorder->calls()) {
            // Only cell texts count, and those drawn before the FUEL column heading belong to the
            // header and are skipped.
            if (call.text.empty() || call.name != "drawTextInRect") continue;
            if (call.text == L"FUEL") {
                header = false;
                continue;
            }
            if (header) continue;
            // The second argument is the text's top, and each new top starts a row. Two cells
            // drawn at one top therefore join into one string, so EXA and / give "EXA /".
            const long long top = call.args.size() > 1 ? call.args[1] : 0;
            if (top != rowTop) {
                out.emplace_back();
                rowTop = top;
            }
            if (!out.back().empty()) out.back() += L" ";
            out.back() += call.text;
        }
        return out;
    }

    // Slots are 1-based here: savedName(3) reads gSavedPlans[2].
    std::string savedName(int slot) { return gSavedPlans[slot - 1].name; }
};

// ---- Edit operations. ----

TEST_F(FlightPlanPage, SaveNamesTheSlotAfterItsEnds)
{
    struct Case {
        const char* slot1Name;
        const char* slot2Name;
        const char* expected;
    };
    // The name is built from the plan's ends, KABC - KXYZ, plus a number from a count of slots. A
    // slot counts if it is unnamed with the same ends, or named exactly the base, or the base
    // followed by a number. One such slot gives KABC - KXYZ 2, two give KABC - KXYZ 3, and none
    // leaves the name empty.
    const Case cases[] = {
        {"", "KABC - KXYZ 2", "KABC - KXYZ 3"},  // an unnamed copy and a numbered one count
        {"", "", "KABC - KXYZ 3"},               // two unnamed copies
        {"KABC - KXYZX", "OTHER", ""},           // no slot carries the base: no name
        {"KABC - KXYZ 2A", "KABC - KXYZ", "KABC - KXYZ 2"},
    };
    for (const Case& c : cases) {
        resetPlanStore();
        {
            std::lock_guard<host::Mutex> lock(gPlanMutex);
            // Slot 1 holds a plan with the same ends only while unnamed; when named, it holds a
            // plan with other ends, so only its name can count.
            gSavedPlans[0].head = std::strcmp(c.slot1Name, "") == 0 ? makeChain({{"KABC", 1, 1}, {"KXYZ", 2, 2}})
                                                                      : makeChain({{"KAAA", 1, 1}, {"KBBB", 2, 2}});
            std::snprintf(gSavedPlans[0].name, sizeof gSavedPlans[0].name, "%s", c.slot1Name);
            gSavedPlans[1].head = makeChain({{"KABC", 1, 1}, {"KMID", 1.5f, 1.5f}, {"KXYZ", 2, 2}});
            std::snprintf(gSavedPlans[1].name, sizeof gSavedPlans[1].name, "%s", c.slot2Name);
        }
        setPlan({{"KABC", 1, 1}, {"KDEF", 1.2f, 1.2f}, {"KXYZ", 2, 2}}, 1);
        openSaveList();
        EXPECT_EQ(gFlightPlanPageState.load(), kPlanPageSaveList);
        // Two rows down from row 0 is row 2, which on the save list is slot 3.
        planListDown();
        planListDown();
        savePlanToList();
        EXPECT_EQ(savedName(3), c.expected) << c.slot1Name << " / " << c.slot2Name;
        EXPECT_EQ(chainIdents(gSavedPlans[2].head), "KABC KDEF KXYZ");
        EXPECT_EQ(gFlightPlanPageState.load(), kPlanPageSaveNameChoice);
        EXPECT_EQ(std::wstring(gPlanSaveListMenu[kPlanSaveListActionIndex].label), L"Edit Name");
        // Returns to the legs state so the next case's openSaveList starts as the first one did.
        gFlightPlanPageState.store(kPlanPageLegs);
    }
    // Saving marked the link at least once over the cases.
    EXPECT_FALSE(link.marks.empty());
}

TEST_F(FlightPlanPage, SaveOfAnEmptyPageDoesNothing)
{
    // With no plan there is nothing to save, so the page stays on the legs state.
    openSaveList();
    EXPECT_EQ(gFlightPlanPageState.load(), kPlanPageLegs);
}

TEST_F(FlightPlanPage, SetLegOnTheFirstNodeStartsFromThePresentPosition)
{
    setPosition(44.0f, -88.0f);
    setPlan({{"AAA", 45, -89}, {"BBB", 46, -89}, {"CCC", 47, -89}}, 2);
    cursorTo(0);
    // On the first node the leg starts at the present position: the origin is set at 44 N, and
    // gPlanRoute gets a waypoint named 000 just before the active one.
    setLegKey();
    EXPECT_EQ(gActivePlanWaypoint, gActivePlanHead);
    EXPECT_EQ(gActivePlanOrigin.valid, 1);
    EXPECT_FLOAT_EQ(gActivePlanOrigin.lat, 44.0f);
    RouteWaypoint w;
    int active = -1;
    ASSERT_TRUE(gPlanRoute.getActiveIndex(active));
    ASSERT_TRUE(gPlanRoute.getWaypoint(active - 1, w));
    EXPECT_STREQ(w.name.c_str(), "000");

    // On a later node the origin stays.
    gActivePlanOrigin.valid = 0;
    // The origin was cleared just above, so the check below shows that this Set Leg leaves it
    // unset.
    cursorTo(1);
    setLegKey();
    EXPECT_EQ(gActivePlanWaypoint, nodeAt(gActivePlanHead, 1));
    EXPECT_EQ(gActivePlanOrigin.valid, 0);
}

TEST_F(FlightPlanPage, DeleteWaypointMovesTheActiveLeg)
{
    struct Case {
        int active;
        int cursor;
        const char* plan;
        const char* activeAfter;  // "" none
    };
    // Each case deletes the cursor's node from a fresh three-node plan; activeAfter names the
    // active waypoint afterwards.
    const Case cases[] = {
        {1, 1, "AAA CCC", "CCC"},  // the active waypoint: the next becomes active
        {2, 2, "AAA BBB", ""},     // the last (and active): none
        {2, 0, "BBB CCC", "CCC"},  // another node: the active one stays
    };
    for (const Case& c : cases) {
        resetPlanStore();
        setPlan({{"AAA", 1, 1}, {"BBB", 2, 2}, {"CCC", 3, 3}}, c.active);
        cursorTo(c.cursor);
        deleteLegWaypoint();
        EXPECT_EQ(chainIdents(gActivePlanHead), c.plan);
        EXPECT_EQ(gActivePlanWaypoint ? std::string(gActivePlanWaypoint->ident) : std::string(), c.activeAfter);
        // After any delete, the shown chain is the active plan and the tail is recomputed from the
        // new head.
        EXPECT_EQ(gShownPlanHead, gActivePlanHead);
        EXPECT_EQ(gActivePlanTail, planChainTail(gActivePlanHead));
    }
}

// Through the bezel: the page's knobs are in selection mode; knob 1 pushed highlights its first
// function, "Del WP", and pushed again runs it on the cursor's waypoint.
TEST_F(FlightPlanPage, KnobPushOnTheHighlightedDelWpDeletesTheCursorWaypoint)
{
    setPlan({{"AAA", 1, 1}, {"BBB", 2, 2}, {"CCC", 3, 3}}, 0);
    openFlightPlanPage(PageId::Map);
    cursorTo(1);
    // Events 2 then 3 make one push of knob 1. The cursor is on BBB, the node the second push
    // deletes.
    handlePanelEvent(2, 0);
    handlePanelEvent(3, 0);
    EXPECT_EQ(chainIdents(gActivePlanHead), "AAA BBB CCC") << "the first push only highlights";
    handlePanelEvent(2, 0);
    handlePanelEvent(3, 0);
    EXPECT_EQ(chainIdents(gActivePlanHead), "AAA CCC");
}

// Knob 1 carries the functions that change or replace the plan, knob 2 those of the view: knob 1
// turned two detents on from Del WP reaches Rev FP; knob 2's first function is Details, one detent
// on is the PFD toggle.
TEST_F(FlightPlanPage, KnobOneEditsThePlanKnobTwoTheView)
{
    setPlan({{"AAA", 1, 1}, {"BBB", 2, 2}, {"CCC", 3, 3}}, 1);
    openFlightPlanPage(PageId::Map);
    handlePanelEvent(2, 0);
    handlePanelEvent(3, 0);
    EXPECT_EQ(gMenuEngine.highlightKnob1, kPlanKnobDelete);
    // Event 0 turns knob 1 by one detent, so two turns move the highlight from Del WP to Rev FP.
    handlePanelEvent(0, 0);
    handlePanelEvent(0, 0);
    EXPECT_EQ(gMenuEngine.highlightKnob1, kPlanKnobReverse);
    handlePanelEvent(2, 0);
    handlePanelEvent(3, 0);
    EXPECT_EQ(chainIdents(gActivePlanHead), "CCC BBB AAA");

    // Events 16 then 17 push knob 2, and event 15 turns it by one detent.
    handlePanelEvent(16, 0);
    handlePanelEvent(17, 0);
    EXPECT_EQ(gMenuEngine.highlightKnob2, kPlanKnobDetails);
    handlePanelEvent(15, 0);
    EXPECT_EQ(gMenuEngine.highlightKnob2, kPlanKnobPfd);
    handlePanelEvent(16, 0);
    handlePanelEvent(17, 0);
    // Running the PFD toggle changes only the view; the reversed plan stays.
    EXPECT_EQ(gPlanPfdShown.load(), 1);
    EXPECT_EQ(chainIdents(gActivePlanHead), "CCC BBB AAA");
    gPlanPfdShown.store(0);
}

TEST_F(FlightPlanPage, DeleteOfAHistoryEntryInDirectMode)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gPlanMode = kPlanModeDirect;
        // makeChain links H1 to H2. The history is held from its newest entry, H2, yet the shown
        // chain runs from H1 to the target.
        gDirectToHistory = makeChain({{"H1", 1, 1}, {"H2", 2, 2}});
        gDirectToHistory = gDirectToHistory->next;  // newest last
        gDirectToWaypoint.setIdent("TGT");
        gDirectToWaypoint.valid = 1;
        rebuildActiveLegs();
    }
    EXPECT_EQ(chainIdents(gShownPlanHead), "H1 H2 TGT");
    // Row 2 is the target, so this delete leaves the history as it was.
    cursorTo(2);
    deleteLegWaypoint();  // the target cannot be deleted
    EXPECT_EQ(historyIdents(), "H1 H2");
    cursorTo(0);
    deleteLegWaypoint();
    EXPECT_EQ(historyIdents(), "H2");
    EXPECT_EQ(chainIdents(gShownPlanHead), "H2 TGT");
}

TEST_F(FlightPlanPage, ReverseKeepsFlyingToTheSameWaypoint)
{
    setPlan({{"AAA", 1, 1}, {"BBB", 2, 2}, {"CCC", 3, 3}, {"DDD", 4, 4}}, 2);
    PlanWaypoint* target = gActivePlanWaypoint;
    // The plan is reversed around the active node. CCC stays the target, now with DDD as the leg's
    // start in gPlanRoute, and the cursor and window go back to the head.
    reversePlan();
    EXPECT_EQ(chainIdents(gActivePlanHead), "DDD CCC BBB AAA");
    EXPECT_EQ(gActivePlanWaypoint, target);
    EXPECT_EQ(gLegsCursor, gActivePlanHead);
    EXPECT_EQ(gLegsFirstRowIndex, 0);
    RouteWaypoint w;
    int active = -1;
    ASSERT_TRUE(gPlanRoute.getActiveIndex(active));
    ASSERT_TRUE(gPlanRoute.getWaypoint(active, w));
    EXPECT_STREQ(w.name.c_str(), "CCC");
    ASSERT_TRUE(gPlanRoute.getWaypoint(active - 1, w));
    EXPECT_STREQ(w.name.c_str(), "DDD");
}

TEST_F(FlightPlanPage, LoadOfRowZeroTwiceSwapsPlanAndLastPlan)
{
    setPlan({{"AAA", 1, 1}, {"BBB", 2, 2}}, 1);
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gLastFlightPlan = makeChain({{"XXX", 5, 5}, {"YYY", 6, 6}, {"ZZZ", 7, 7}});
    }
    // Row 0 of the load list is the last flight plan. Loading it swaps it with the active plan and
    // makes its head the active waypoint.
    openLoadList();
    EXPECT_EQ(gFlightPlanPageState.load(), kPlanPageLoadList);
    loadPlanFromList();
    EXPECT_EQ(chainIdents(gActivePlanHead), "XXX YYY ZZZ");
    EXPECT_EQ(chainIdents(gLastFlightPlan), "AAA BBB");
    EXPECT_EQ(gActivePlanWaypoint, gActivePlanHead);
    EXPECT_EQ(gFlightPlanPageState.load(), kPlanPageLegs);
    openLoadList();
    loadPlanFromList();
    EXPECT_EQ(chainIdents(gActivePlanHead), "AAA BBB");
    EXPECT_EQ(chainIdents(gLastFlightPlan), "XXX YYY ZZZ");
    EXPECT_EQ(gShownPlanHead, gActivePlanHead);

    // An empty slot changes nothing.
    openLoadList();
    // Row 1 is saved slot 1, which is empty here.
    planListDown();
    loadPlanFromList();
    EXPECT_EQ(chainIdents(gActivePlanHead), "AAA BBB");
}

// ---- The load list's name and delete keys, and the legs' details. ----

TEST_F(FlightPlanPage, DeleteFreesOnlyTheSavedPlanOfItsRowAndSavesTheStore)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gLastFlightPlan = makeChain({{"LLL", 1, 1}});
        gSavedPlans[0].head = makeChain({{"KAAA", 1, 1}, {"KBBB", 2, 2}});
        gSavedPlans[1].head = makeChain({{"KCCC", 3, 3}, {"KDDD", 4, 4}});
        std::strcpy(gSavedPlans[1].name, "TWO");
        gSavedPlans[2].head = makeChain({{"KEEE", 5, 5}});
    }
    openLoadList();

    // Row 0, the last flight plan, cannot be deleted: nothing changes, nothing is saved or marked.
    const std::string before = describeStore();
    deletePlan();
    EXPECT_EQ(describeStore(), before);
    EXPECT_EQ(chainIdents(gLastFlightPlan), "LLL");
    EXPECT_TRUE(link.marks.empty());

    // Row 2: saved plan 2 and its name go; the others stay; the store is saved and marked.
    planListDown();
    planListDown();
    deletePlan();
    EXPECT_EQ(gSavedPlans[1].head, nullptr);
    EXPECT_STREQ(gSavedPlans[1].name, "");
    EXPECT_EQ(chainIdents(gSavedPlans[0].head), "KAAA KBBB");
    EXPECT_EQ(chainIdents(gSavedPlans[2].head), "KEEE");
    EXPECT_EQ(chainIdents(gLastFlightPlan), "LLL");
    // A single mark, of value 0x10000, for the one save.
    EXPECT_EQ(link.marks, std::vector<unsigned>{0x10000u});
    // The test waits for the save before the files are closed, reset and reloaded. The reloaded
    // store must describe the same as the saved one, which shows that the delete reached the
    // files.
    waitForSaves();
    const std::string saved = describeStore();
    closeFlightPlanFiles();
    resetPlanStore();
    initFlightPlanFiles();
    ASSERT_TRUE(loadFlightPlans());
    EXPECT_EQ(describeStore(), saved);

    // An empty slot: nothing to delete, nothing saved or marked.
    link.marks.clear();
    // The marks are cleared just above, so the last check sees only what this delete adds.
    openLoadList();
    // Goes back to row 2, which the delete above emptied.
    planListDown();
    planListDown();
    deletePlan();
    EXPECT_TRUE(link.marks.empty());
    EXPECT_EQ(describeStore(), saved);
}

TEST_F(FlightPlanPage, EditNameTakesTheSlotsNameOrItsEnds)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gLastFlightPlan = makeChain({{"LLL", 1, 1}, {"MMM", 2, 2}});
        gSavedPlans[0].head = makeChain({{"KAAA", 1, 1}, {"KMID", 1.5f, 1.5f}, {"KBBB", 2, 2}});
        gSavedPlans[1].head = makeChain({{"KCCC", 3, 3}});
        std::strcpy(gSavedPlans[1].name, "NAMED");
    }
    // The load list: row 0 has no name to edit.
    openLoadList();
    std::strcpy(gPlanNameEntry, "UNTOUCHED");
    // Row 0 has no editable name, so the state and the entry buffer stay as they were.
    editLoadListName();
    EXPECT_EQ(gFlightPlanPageState.load(), kPlanPageLoadList);
    EXPECT_STREQ(gPlanNameEntry, "UNTOUCHED");
    planListDown();
    // An unnamed slot offers its ends as the name: the first and last ident, with KMID skipped.
    editLoadListName();
    EXPECT_EQ(gFlightPlanPageState.load(), kPlanPageLoadNameEdit);
    EXPECT_STREQ(gPlanNameEntry, "KAAA - KBBB");
    gFlightPlanPageState.store(kPlanPageLoadList);
    planListDown();
    editLoadListName();
    EXPECT_EQ(gFlightPlanPageState.load(), kPlanPageLoadNameEdit);
    EXPECT_STREQ(gPlanNameEntry, "NAMED");

    // The save list after a save (state 17): row n is saved plan n + 1.
    gFlightPlanPageState.store(kPlanPageSaveNameChoice);
    // On the save list, row 0 is saved plan 1 and row 1 is saved plan 2.
    gListCursor = 0;
    editSaveListName();
    EXPECT_EQ(gFlightPlanPageState.load(), kPlanPageSaveNameEdit);
    EXPECT_STREQ(gPlanNameEntry, "KAAA - KBBB");
    gFlightPlanPageState.store(kPlanPageSaveNameChoice);
    gListCursor = 1;
    editSaveListName();
    EXPECT_STREQ(gPlanNameEntry, "NAMED");
    // Editing a name changes no plan by itself.
    EXPECT_EQ(chainIdents(gSavedPlans[0].head), "KAAA KMID KBBB");
    EXPECT_TRUE(link.marks.empty());
}

TEST_F(FlightPlanPage, DetailsOpenTheCursorWaypointsRecord)
{
    // One airport record in the database, found by ident near 47 N, 122 W.
    installDb({{0, "KSEA", 47.45, -122.31}});
    NavRecord* airport = nullptr;
    ASSERT_TRUE(findNearestRecordByIdent(airport, "KSEA", 47.0f, -122.0f, 0.0f));
    setPlan({{"KSEA", 47.45f, -122.31f}, {"USR1", 47.5f, -122.5f}}, 1);
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gActivePlanHead->setNavRecord(airport);
    }
    // The lookup's reference is dropped once the head node has the record. The selection is later
    // compared with the node's navRecord.
    airport->release();
    clearMapSelection();

    // A waypoint without a record, and the empty row after the last: nothing opens.
    cursorTo(1);
    showLegDetails();
    EXPECT_EQ(currentPage(), PageId::FlightPlan);
    EXPECT_EQ(mapSelectionKind(), kSelectionNone);
    // -1 is the empty row after the last node.
    cursorTo(-1);
    showLegDetails();
    EXPECT_EQ(currentPage(), PageId::FlightPlan);

    // The airport: it becomes the map's selection and its details page opens.
    cursorTo(0);
    showLegDetails();
    EXPECT_EQ(currentPage(), PageId::ObjectDetails);
    const MapSelection selection = mapSelection();
    EXPECT_EQ(selection.kind, kSelectionRecord);
    EXPECT_EQ(selection.record, gActivePlanHead->navRecord);
    // Selection and page are reset so later tests start on the flight-plan page with nothing
    // selected.
    clearMapSelection();
    setCurrentPage(PageId::FlightPlan);
}

TEST_F(FlightPlanPage, ListCursorScrollsItsWindowOfSixRows)
{
    openLoadList();
    // Six rows show at once, so the seventh step down, to row 6, scrolls the window's first row to
    // 1.
    for (int i = 0; i < 6; ++i) planListDown();
    EXPECT_EQ(gListCursor, 6);
    EXPECT_EQ(gListFirstRow, 1);
    // Thirty more steps stop at the last row, 25. Thirty steps up return to row 0 with the window
    // at the top.
    for (int i = 0; i < 30; ++i) planListDown();
    EXPECT_EQ(gListCursor, 25);  // rows 0..25
    for (int i = 0; i < 30; ++i) planListUp();
    EXPECT_EQ(gListCursor, 0);
    EXPECT_EQ(gListFirstRow, 0);
}

TEST_F(FlightPlanPage, DirectOnAHistoryEntrySwapsItWithTheTarget)
{
    setPosition(44.0f, -88.0f);
    gWaypointHoldState.store(2);  // the leg notice goes out
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gPlanMode = kPlanModeDirect;
        // OLD1 links to OLD2, and the history is held from OLD2, the newest entry.
        PlanWaypoint* h = makeChain({{"OLD1", 1, 1}, {"OLD2", 2, 2}});
        gDirectToHistory = h->next;
        gDirectToWaypoint.setIdent("NOW");
        gDirectToWaypoint.lat = 3;
        gDirectToWaypoint.lon = 3;
        gDirectToWaypoint.valid = 1;
        rebuildActiveLegs();
    }
    cursorTo(0);
    // The cursor's entry OLD1 swaps with the target: NOW joins the newest end of the history and
    // OLD1 leaves it. A new origin is taken from the position, and with hold state 2 one leg reset
    // reaches the link.
    gotoLegKey();
    EXPECT_STREQ(gDirectToWaypoint.ident, "OLD1");
    EXPECT_EQ(historyIdents(), "OLD2 NOW");
    EXPECT_EQ(chainIdents(gShownPlanHead), "OLD2 NOW OLD1");
    EXPECT_EQ(gDirectToOrigin.valid, 1);
    EXPECT_EQ(link.legResets, 1);
    gWaypointHoldState.store(0);

    // On the target itself: the direct-to entry, prefilled.
    cursorTo(2);
    // Row 2 is now the target OLD1. Instead of swapping, Goto opens the direct-to ident entry with
    // OLD1 already filled in.
    gotoLegKey();
    EXPECT_EQ(gFlightPlanPageState.load(), kPlanPageDirectIdentEntry);
    EXPECT_STREQ(gIdentMatch.ident, "OLD1");
}

TEST_F(FlightPlanPage, DirectModeWithoutCursorKeepsThePreviousTarget)
{
    setPlan({{"AAA", 1, 1}, {"BBB", 2, 2}}, 1);
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gDirectToWaypoint.setIdent("PREV");
        gDirectToWaypoint.valid = 1;
    }
    // With no cursor node, Direct keeps the previous target and adds nothing to the history.
    cursorTo(-1);
    directModeKey();
    EXPECT_EQ(gPlanMode, kPlanModeDirect);
    EXPECT_STREQ(gDirectToWaypoint.ident, "PREV");
    EXPECT_EQ(historyIdents(), "");
    EXPECT_EQ(chainIdents(gShownPlanHead), "PREV");

    directModeKey();  // "Seq Mode"
    EXPECT_EQ(gPlanMode, kPlanModePlan);
    EXPECT_EQ(gShownPlanHead, gActivePlanHead);

    // With a cursor node that node becomes the target.
    cursorTo(0);
    // With a cursor node, that node becomes the target and the previous target, PREV, goes to the
    // history.
    directModeKey();
    EXPECT_STREQ(gDirectToWaypoint.ident, "AAA");
    EXPECT_EQ(historyIdents(), "PREV");
}

TEST_F(FlightPlanPage, InsertionOfTheMatch)
{
    setPosition(44.0f, -88.0f);
    // Sets the ident match under the plan mutex, positioned at 1, 1 and marked valid, as an ident
    // entry would leave it.
    const auto match = [](const char* ident) {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gIdentMatch.setIdent(ident);
        gIdentMatch.lat = 1;
        gIdentMatch.lon = 1;
        gIdentMatch.valid = 1;
    };
    // The empty page: the node is the whole plan, active, with the origin at the aircraft.
    rebuildActiveLegsLocked();
    match("AAA");
    gFlightPlanPageState.store(kPlanPagePlanIdentEntry);
    // Returns 1 for an insertion and moves from the ident-entry state to the legs.
    EXPECT_EQ(insertIdentMatch(), 1);
    EXPECT_EQ(chainIdents(gActivePlanHead), "AAA");
    EXPECT_EQ(gActivePlanWaypoint, gActivePlanHead);
    EXPECT_EQ(gActivePlanOrigin.valid, 1);
    EXPECT_EQ(gFlightPlanPageState.load(), kPlanPageLegs);

    // Appended at the empty row.
    cursorTo(-1);
    match("CCC");
    insertIdentMatch();
    EXPECT_EQ(chainIdents(gActivePlanHead), "AAA CCC");
    EXPECT_STREQ(gActivePlanTail->ident, "CCC");
    // Before the cursor node.
    cursorTo(1);
    match("BBB");
    insertIdentMatch();
    EXPECT_EQ(chainIdents(gActivePlanHead), "AAA BBB CCC");
    // Before the head: new head, new active waypoint.
    cursorTo(0);
    match("ZZZ");
    insertIdentMatch();
    EXPECT_EQ(chainIdents(gActivePlanHead), "ZZZ AAA BBB CCC");
    EXPECT_EQ(gActivePlanWaypoint, gActivePlanHead);
    EXPECT_EQ(gShownPlanHead, gActivePlanHead);
    // At least one mark per insertion, and there were four insertions.
    EXPECT_GE(link.marks.size(), 4u);
}

TEST_F(FlightPlanPage, ClearMakesThePlanTheLastPlan)
{
    setPlan({{"AAA", 1, 1}, {"BBB", 2, 2}}, 1);
    clearPlan();
    EXPECT_EQ(gActivePlanHead, nullptr);
    EXPECT_EQ(gActivePlanWaypoint, nullptr);
    EXPECT_EQ(chainIdents(gLastFlightPlan), "AAA BBB");
    EXPECT_EQ(gShownPlanHead, nullptr);
    // With no rows, the window's first row index is -1.
    EXPECT_EQ(gLegsFirstRowIndex, -1);
}

TEST_F(FlightPlanPage, SelectWalksTheCursorAndTheWindow)
{
    setPlan({{"W1", 1, 1}, {"W2", 2, 2}, {"W3", 3, 3}, {"W4", 4, 4}, {"W5", 5, 5}, {"W6", 6, 6}, {"W7", 7, 7}, {"W8", 8, 8}},
            1);
    EXPECT_STREQ(gLegsCursor->ident, "W3");  // PLAN mode: the node after the active one
    // moveLegsCursor(2) steps down and moveLegsCursor(1) steps up. Ten steps down overrun the
    // eight nodes and stop on the empty row, with the window's first row at 3.
    for (int i = 0; i < 10; ++i) moveLegsCursor(2);
    EXPECT_EQ(gLegsCursor, nullptr);  // the empty row after the last node
    EXPECT_EQ(gLegsFirstRowIndex, 3);
    moveLegsCursor(1);
    EXPECT_STREQ(gLegsCursor->ident, "W8");
    // Ten steps up stop at the head and scroll the window back to row 0.
    for (int i = 0; i < 10; ++i) moveLegsCursor(1);
    EXPECT_STREQ(gLegsCursor->ident, "W1");
    EXPECT_EQ(gLegsFirstRowIndex, 0);
}

// ---- Shown chain and external route. ----

TEST_F(FlightPlanPage, TenWaypointsWithTheLegToTheSeventhShowRowsSixToTen)
{
    setPlan({{"W1", 1, 1}, {"W2", 1, 2}, {"W3", 1, 3}, {"W4", 1, 4}, {"W5", 1, 5}, {"W6", 1, 6}, {"W7", 1, 7}, {"W8", 1, 8},
             {"W9", 1, 9}, {"W10", 1, 10}},
            6);
    // The active waypoint W7 has index 6. The window opens one row above it, at W6, and shows five
    // rows, W6 to W10.
    EXPECT_EQ(gLegsFirstRowIndex, 5);
    EXPECT_EQ(gLegsRowCount, 5);
    const std::vector<std::wstring> r = rows();
    ASSERT_GE(r.size(), 5u);
    EXPECT_EQ(r[0].substr(0, 3), L"W6 ");
    EXPECT_EQ(r[4].substr(0, 4), L"W10 ");
}

// Fills a route at indices 0 to n-1, truncates it at the last index written so a shorter refill
// drops the earlier waypoints beyond it, and sets the active index.
void fillRoute(Route& route, std::initializer_list<NodeSpec> specs, int active)
{
    int i = 0;
    for (const NodeSpec& s : specs) route.setWaypointFrom(i++, RouteWaypoint(s.ident, s.lat, s.lon));
    route.truncate(i - 1);
    route.setActiveIndex(active);
}

TEST_F(FlightPlanPage, ExternalRouteChoice)
{
    fillRoute(gGps1Route, {{"G1A", 1, 1}}, 0);
    fillRoute(gGps2Route, {{"G2A", 2, 2}}, 0);
    fillRoute(gLinkRoute, {{"LNK", 3, 3}}, 0);
    fillRoute(gReceivedRoute, {{"RCV", 4, 4}}, 0);
    // Time moves on so that now lies past the clock's start; the GPS1 waypoint ticks below are set
    // to it.
    clock.advance(1000);
    const host::Tick now = host::tick();
    struct Case {
        int virtualGps2;
        int source;       // 0 GPS1, 4 GPS2, -1 the link's GPS1, -2 the link's GPS2
        bool gps1Fresh;
        int linkArrived;
        bool gps1Empty;
        Route* expected;
    };
    // Each case sets which GPS is the position source, how the link GPS stands, whether GPS1's
    // waypoint is fresh and whether the link route arrived. It also names the route
    // getExternalRoute must return.
    const Case cases[] = {
        {0, 0, false, 0, false, &gGps1Route},
        {0, 4, false, 0, false, &gGps2Route},
        {0, -1, false, 1, false, &gLinkRoute},
        {0, -2, false, 1, false, &gLinkRoute},
        {1, 4, true, 1, false, &gGps1Route},     // Virtual GPS2: GPS1 when fresh
        {1, -1, false, 1, false, &gLinkRoute},   // else the link's GPS1 route that arrived
        {1, -1, false, 0, false, &gGps1Route},   // else GPS1's
        {0, 0, false, 0, true, &gGps2Route},     // GPS1 empty: the GPS2 side
        {1, 0, false, 0, true, &gReceivedRoute}, // Virtual GPS2 skips the GPS2 side
    };
    for (const Case& c : cases) {
        gVirtualGps2.store(c.virtualGps2);
        // Source 4 selects GPS2 as position source. Negative sources select the link's GPS record
        // instead, standing for GPS2 when -2 and for GPS1 otherwise.
        gPositionSource.store(c.source == 4 ? 4 : 0);
        gSelectedGpsRecord.store(c.source < 0 ? &gLinkGps.nav : nullptr);
        gLinkGps.standsFor.store(c.source == -2 ? 2 : 1);
        gLinkRouteArrived.store(c.linkArrived);
        {
            std::lock_guard<host::Mutex> lock(gGps1WaypointMutex);
            // GPS1 counts as fresh when its waypoint is valid. The tick is now, so age plays no
            // part in these cases.
            gGps1Waypoint.valid = c.gps1Fresh;
            gGps1Waypoint.tick = now;
        }
        if (c.gps1Empty)
            gGps1Route.clear();
        else
            fillRoute(gGps1Route, {{"G1A", 1, 1}}, 0);
        EXPECT_EQ(getExternalRoute(), c.expected) << c.virtualGps2 << " " << c.source << " " << c.gps1Fresh;
    }
    // A GPS1 waypoint older than 10 s is not fresh.
    {
        std::lock_guard<host::Mutex> lock(gGps1WaypointMutex);
        gGps1Waypoint.valid = true;
        gGps1Waypoint.tick = now;
    }
    // 10001 ticks after the waypoint's tick it is no longer fresh, so virtual GPS2 falls back to
    // the link route that arrived.
    clock.advance(10001);
    gVirtualGps2.store(1);
    gSelectedGpsRecord.store(&gLinkGps.nav);
    gLinkGps.standsFor.store(1);
    gLinkRouteArrived.store(1);
    EXPECT_EQ(getExternalRoute(), &gLinkRoute);
    // Resets the GPS1 waypoint under its mutex for later tests.
    std::lock_guard<host::Mutex> lock(gGps1WaypointMutex);
    gGps1Waypoint = GpsWaypoint{};
}

TEST_F(FlightPlanPage, ExternalRouteWithoutPositionListsItsWaypoints)
{
    fillRoute(gReceivedRoute, {{"EXA", 44, -88}, {"EXB", 44.5f, -88}, {"EXC", 45, -88}}, 1);
    gGps1PlanSource.store(0);
    gPlanViewChoice.store(0);
    gInternalPlanActive.store(0);
    rebuildActiveLegsLocked();
    // With view choice, internal flag and GPS1 plan source all 0, the page shows the received
    // route instead of the internal plan.
    EXPECT_EQ(gPlanShowsInternal, 0);
    EXPECT_EQ(chainIdents(gShownPlanHead), "EXA EXB EXC");
    const std::vector<std::wstring> all = texts();
    EXPECT_EQ(count(all, L"EXTERNAL FLIGHT PLAN   EXA - EXC"), 1);
    const std::vector<std::wstring> r = rows();
    ASSERT_EQ(r.size(), 3u);
    // The first row has no leg leading to it. Each later waypoint is 0.5 degree north of the one
    // before, giving 30.0 nm at 360 degrees, timed --:-- with no position and fuel --- with no
    // engine data.
    EXPECT_EQ(r[0], L"EXA /");
    EXPECT_EQ(r[1], L"EXB / 30.0 360\u00b0 --:-- ---");
    EXPECT_EQ(r[2], L"EXC / 30.0 360\u00b0 --:-- ---");
    // The route changes: the chain follows on the next frame.
    fillRoute(gReceivedRoute, {{"EXA", 44, -88}, {"NEW", 44.5f, -88}}, 1);
    // Drawing a frame rebuilds the shown chain from the changed route.
    texts();
    EXPECT_EQ(chainIdents(gShownPlanHead), "EXA NEW");
    // The keys of the external route.
    EXPECT_EQ(gFlightPlanMenu[0].kind, static_cast<std::uint32_t>(kMenuBlank));
    // On the external route, key 0 is blank, key 1 copies the route, and the view knob offers the
    // internal plan.
    EXPECT_EQ(std::wstring(gFlightPlanMenu[1].label), L"COPY");
    EXPECT_EQ(std::wstring(gFlightPlanKnobs[kPlanKnobView].label), L"Internal");
    // Restored here, since SetUp does not set it.
    gGps1PlanSource.store(1);
}

// ---- Legs table. ----

TEST_F(FlightPlanPage, TimesAndFuel)
{
    // 60 nm legs north from the aircraft (a shade under, in single precision: 119 kt gives 30 min).
    setPosition(44.0f, -88.0f);
    setPlan({{"AAA", 45, -88}, {"BBB", 46, -88}, {"CCC", 47, -88}}, 0);
    // ete holds the cumulative arrival time of each row as h:mm.
    struct Case {
        float groundSpeed;
        int ahrs;           // AHRS current with airspeed valid
        float tas, windDeg, windKt;
        std::vector<std::wstring> ete;
    };
    const Case cases[] = {
        {119.0f, 0, 0, 0, 0, {L"0:30", L"1:00", L"1:30"}},
        {0.0f, 0, 0, 0, 0, {L"99:59", L"99:59", L"99:59"}},
        // A crosswind stronger than the true airspeed: 6000 minutes.
        {120.0f, 1, 50.0f, 90.0f, 80.0f, {L"99:59", L"99:59", L"99:59"}},
        // A 31 kt headwind at 150 kt: 119 kt over the ground.
        {0.0f, 1, 150.0f, 0.0f, 31.0f, {L"0:30", L"1:00", L"1:30"}},
    };
    for (const Case& c : cases) {
        gGroundSpeed.store(c.groundSpeed);
        gAhrsCurrent.store(c.ahrs);
        AhrsData data;
        data.airspeedValid = c.ahrs != 0;
        gAhrsData.publish(data);
        gTrueAirspeed.store(c.tas);
        // Wind direction is stored in radians, so 90 degrees is about 1.571.
        gWindDirection.store(c.windDeg * 3.14159265f / 180.0f);
        gWindSpeed.store(c.windKt);
        const std::vector<std::wstring> r = rows();
        ASSERT_EQ(r.size(), 3u);
        // Each row holds its expected time, and its fuel shows --- because engine data is not
        // valid.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NE(r[static_cast<std::size_t>(i)].find(c.ete[static_cast<std::size_t>(i)]), std::wstring::npos)
                << r[static_cast<std::size_t>(i)] << " speed " << c.groundSpeed;
            EXPECT_NE(r[static_cast<std::size_t>(i)].find(L" ---"), std::wstring::npos);  // engine data not valid
        }
    }
    gAhrsCurrent.store(0);
    gAhrsData.publish(AhrsData{});

    // Engine data valid, no speed: each leg takes 100 hours of the flow, down to 0.0.
    EnginePage page;
    EnginePage* saved = gEnginePage;
    gEnginePage = &page;
    // A flow of 0.5 over 100 hours is 50 per leg. 120 falls to 70.0, then to 20.0, and the third
    // leg's -30 shows as 0.0.
    page.fuelFlow.store(0.5f);
    gFuelRemaining.store(120.0f);
    gEngineDataValid.store(1);
    gGroundSpeed.store(0.0f);
    const std::vector<std::wstring> r = rows();
    // Put back before the asserts, because a failing ASSERT returns at once and would leave
    // gEnginePage pointing at the local page.
    gEnginePage = saved;
    gEngineDataValid.store(0);
    gFuelRemaining.store(0.0f);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], L"AAA / 60.0 360° 99:59 70.0");
    EXPECT_EQ(r[1], L"BBB / 60.0 360° 99:59 20.0");
    EXPECT_EQ(r[2], L"CCC / 60.0 360° 99:59 0.0");
}

TEST_F(FlightPlanPage, InactiveRowAndDirectTitle)
{
    setPosition(44.0f, -88.0f);
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gDirectToWaypoint.setIdent("TGT");
        gDirectToWaypoint.lat = 45;
        gDirectToWaypoint.lon = -88;
        gDirectToWaypoint.valid = 1;
        gPlanMode = kPlanModeInactive;
        // Inactive mode with a valid target shows INACTIVE and the direct-to title, with no text
        // reading just the target's name.
        rebuildActiveLegs();
    }
    std::vector<std::wstring> all = texts();
    EXPECT_EQ(count(all, L"INACTIVE"), 1);
    EXPECT_EQ(count(all, L"INTERNAL DIRECT-TO"), 1);
    EXPECT_EQ(count(all, L"TGT"), 0);
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gPlanMode = kPlanModeDirect;
        // In direct mode the title names the target, and its row appears once, 60.0 nm from 44 N
        // to 45 N.
        rebuildActiveLegs();
    }
    all = texts();
    EXPECT_EQ(count(all, L"ACTIVE DIRECT-TO   TGT"), 1);
    EXPECT_EQ(count(all, L"TGT"), 1);
    EXPECT_EQ(count(all, L"60.0"), 1);
}

// Without a direct-to target (cleared, or never set) the page shows only the history: no row for
// an empty target with a range and bearing to 0 N 0 E, no active node, no "Clear".
TEST_F(FlightPlanPage, NoDirectToTargetShowsOnlyTheHistory)
{
    setPosition(44.0f, -88.0f);
    for (int mode : {kPlanModeDirect, kPlanModeInactive}) {
        SCOPED_TRACE(mode);
        {
            std::lock_guard<host::Mutex> lock(gPlanMutex);
            // The old history is freed before a new one replaces it.
            freePlanChain(gDirectToHistory);
            gDirectToHistory = makeChain({{"OLD", 44.5f, -88.0f}});
            // With the target cleared, the shown chain is only the history and no node is active.
            clearDirectToTarget();
            gPlanMode = mode;
            rebuildActiveLegs();
            EXPECT_EQ(chainIdents(gShownPlanHead), "OLD");
            EXPECT_EQ(gShownActiveNode, nullptr);
        }
        const std::vector<std::wstring> all = rows();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0], L"OLD / 30.0 360\u00B0 99:59 ---");  // timed from the present position
        // With no target there is no INACTIVE label and no Clear key.
        EXPECT_EQ(count(texts(), L"INACTIVE"), 0);
        EXPECT_EQ(count(texts(), L"Clear"), 0);
    }
}

// ---- Keys. ----

TEST_F(FlightPlanPage, KeyOneFollowsTheMode)
{
    setPlan({{"AAA", 1, 1}, {"BBB", 2, 2}}, 1);
    // Plan mode puts the cursor after the active node. That node is the last one here, so the
    // cursor sits on the empty row.
    EXPECT_EQ(std::wstring(gFlightPlanMenu[0].label), L"Add");  // cursor on the empty row
    cursorTo(0);
    // Keys are refreshed by hand after the cursor moves.
    refreshFlightPlanKeys();
    EXPECT_EQ(std::wstring(gFlightPlanMenu[0].label), L"Insert Before");
    EXPECT_EQ(gFlightPlanMenu[0].handler, &insertBeforeKey);
    EXPECT_EQ(std::wstring(gFlightPlanMenu[3].label), L"Set Leg");
    EXPECT_EQ(gFlightPlanMenu[3].kind, static_cast<std::uint32_t>(kMenuButton));
    EXPECT_EQ(gFlightPlanKnobs[kPlanKnobReverse].kind, static_cast<std::uint32_t>(kMenuKnob1Function));

    setPosition(44.0f, -88.0f);
    // The position is set so that Near shows. In direct mode the keys swap and Rev FP leaves knob
    // 1.
    directModeKey();
    EXPECT_EQ(std::wstring(gFlightPlanMenu[0].label), L"Near");
    EXPECT_EQ(gFlightPlanMenu[0].handler, &showInsertFromNearestMenu);
    EXPECT_EQ(gFlightPlanMenu[0].kind, static_cast<std::uint32_t>(kMenuButton));
    EXPECT_EQ(std::wstring(gFlightPlanMenu[2].label), L"Seq Mode");
    EXPECT_EQ(std::wstring(gFlightPlanMenu[3].label), L"Direct");
    EXPECT_EQ(gFlightPlanKnobs[kPlanKnobReverse].kind, static_cast<std::uint32_t>(kMenuBlank));
    // Without a valid position, key 0 blanks.
    gPositionValid.store(0);
    refreshFlightPlanKeys();
    EXPECT_EQ(gFlightPlanMenu[0].kind, static_cast<std::uint32_t>(kMenuBlank));

    // Toggled twice so gPlanPfdShown ends as SetUp left it.
    togglePlanPfd();
    EXPECT_EQ(std::wstring(gFlightPlanKnobs[kPlanKnobPfd].label), L"PFD Off");
    togglePlanPfd();
}

// Clr FP highlighted on knob 1 in the internal view, then the external route shown (knob 2's
// view toggle): the hidden Clr FP is not run by the next knob-1 push, so no clear prompt offers
// to empty the internal plan from a page that does not show it.
TEST_F(FlightPlanPage, HiddenKnobFunctionIsNotRunByAStaleHighlight)
{
    setPlan({{"AAA", 1, 1}, {"BBB", 2, 2}}, 1);
    fillRoute(gReceivedRoute, {{"EXA", 44, -88}, {"EXB", 45, -88}}, 1);
    openFlightPlanPage(PageId::Map);
    handlePanelEvent(2, 0);
    handlePanelEvent(3, 0);
    // Eight turns of knob 1 from Del WP land on Clr FP.
    for (int i = 0; i < 8; ++i) handlePanelEvent(0, 0);
    ASSERT_EQ(gMenuEngine.highlightKnob1, kPlanKnobClear);
    handlePanelEvent(16, 0);
    handlePanelEvent(17, 0);
    // Two knob-2 turns from Details reach the view toggle, and the next push shows the external
    // route.
    handlePanelEvent(15, 0);
    handlePanelEvent(15, 0);
    ASSERT_EQ(gMenuEngine.highlightKnob2, kPlanKnobView);
    handlePanelEvent(16, 0);
    handlePanelEvent(17, 0);
    ASSERT_EQ(gPlanShowsInternal, 0);
    ASSERT_EQ(gFlightPlanKnobs[kPlanKnobClear].kind, static_cast<std::uint32_t>(kMenuBlank));
    // A knob-1 push with the stale Clr FP highlight opens no clear prompt. The soft keys stay the
    // flight-plan menu and the plan is kept.
    handlePanelEvent(2, 0);
    handlePanelEvent(3, 0);
    EXPECT_FALSE(isClearPlanPrompt());
    EXPECT_EQ(gMenuEngine.softKeyMenu, gFlightPlanMenu);
    EXPECT_EQ(chainIdents(gActivePlanHead), "AAA BBB");
}

// The knob functions each view offers, on their own knobs, through a run of views that hides and
// shows them again: a function hidden by one view comes back on its knob in the next.
TEST_F(FlightPlanPage, KnobFunctionsHideByViewAndComeBackOnTheirKnobs)
{
    // Collects the labels of every knob function of the given kind, in table order.
    const auto onKnob = [](std::uint32_t kind) {
        std::vector<std::wstring> labels;
        for (int i = 0; i < kFlightPlanKnobCount; ++i)
            if (gFlightPlanKnobs[i].kind == kind) labels.emplace_back(gFlightPlanKnobs[i].label);
        return labels;
    };
    using Labels = std::vector<std::wstring>;
    const Labels planKnob1 = {L"Del WP", L"Sel FP", L"Rev FP", L"Save", L"User WP", L"Clr FP"};
    const Labels internalKnob2 = {L"Details", L"PFD On", L"External", L"Import"};
    struct Case {
        const char* view;
        std::function<void()> enter;
        Labels knob1, knob2;
    };
    // Each view is entered from the state the one before it left, so a function hidden in one view
    // must come back in a later one.
    const Case cases[] = {
        {"internal plan", [&] { setPlan({{"AAA", 1, 1}, {"BBB", 2, 2}}, 1); }, planKnob1, internalKnob2},
        {"external route",
         [&] {
             fillRoute(gReceivedRoute, {{"EXA", 44, -88}, {"EXB", 45, -88}}, 1);
             gGps1PlanSource.store(0);
             gPlanViewChoice.store(0);
             gInternalPlanActive.store(0);
             rebuildActiveLegsLocked();
         },
         {},
         {L"Details", L"PFD On", L"Internal", L"Copy", L"Import"}},
        {"internal plan again",
         [&] {
             gGps1PlanSource.store(1);
             gPlanViewChoice.store(1);
             gInternalPlanActive.store(1);
             rebuildActiveLegsLocked();
         },
         planKnob1, internalKnob2},
        {"direct-to, cursor on a history entry",
         [&] {
             std::lock_guard<host::Mutex> lock(gPlanMutex);
             freePlanChain(gDirectToHistory);
             gDirectToHistory = makeChain({{"OLD", 1, 1}});
             gPlanMode = kPlanModeDirect;
             gDirectToWaypoint.setIdent("TGT");
             gDirectToWaypoint.valid = 1;
             rebuildActiveLegs();
             gLegsCursor = gShownPlanHead;
             refreshFlightPlanKeys();
         },
         {L"Del WP", L"User WP"}, internalKnob2},
        {"direct-to, cursor on the target",
         [&] {
             std::lock_guard<host::Mutex> lock(gPlanMutex);
             gLegsCursor = gShownActiveNode;
             refreshFlightPlanKeys();
         },
         {L"User WP"}, internalKnob2},
        {"plan mode again",
         [&] {
             std::lock_guard<host::Mutex> lock(gPlanMutex);
             gPlanMode = kPlanModePlan;
             rebuildActiveLegs();
         },
         planKnob1, internalKnob2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        c.enter();
        EXPECT_EQ(onKnob(kMenuKnob1Function), c.knob1);
        EXPECT_EQ(onKnob(kMenuKnob2Function), c.knob2);
        // In every view, the select function stays knob 2's default.
        EXPECT_EQ(gFlightPlanKnobs[kPlanKnobSelect].kind, static_cast<std::uint32_t>(kMenuKnob2Default));
    }
}

TEST_F(FlightPlanPage, OpeningThePageRebuilds)
{
    setPlan({{"AAA", 1, 1}, {"BBB", 2, 2}}, 1);
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        // Direct mode is set without a rebuild, so only opening the page rebuilds the shown chain
        // to the target.
        gPlanMode = kPlanModeDirect;
        gDirectToWaypoint.setIdent("TGT");
        gDirectToWaypoint.valid = 1;
    }
    openFlightPlanPage(PageId::Map);
    EXPECT_EQ(chainIdents(gShownPlanHead), "TGT");
    EXPECT_EQ(gFlightPlanPageState.load(), kPlanPageLegs);
}

// ---- Pictures. ----

TEST_F(FlightPlanPage, Goldens)
{
    setPosition(44.0f, -88.0f);
    gGroundSpeed.store(120.0f);
    setPlan({{"KABC", 44.2f, -88.1f}, {"DEF", 44.6f, -88.3f}, {"GHI", 45.0f, -88.0f}, {"KXYZ", 45.4f, -87.6f}}, 1);
    gPlanPfdShown.store(1);
    // Each picture is cleared to black first so no pixel of the previous frame remains.
    dc->fillSolid({0, 0, 400, 240}, host::rgb(0, 0, 0));
    drawFlightPlanPages(*dc, 0, 0, 400, 240);
    EXPECT_TRUE(golden::matches(picture->view(), "plan/legs-internal-plan"));
    gPlanPfdShown.store(0);

    // Starts a direct-to to KXYZ, the fourth node.
    beginDirectTo(*nodeAt(gActivePlanHead, 3));
    dc->fillSolid({0, 0, 400, 240}, host::rgb(0, 0, 0));
    drawFlightPlanPages(*dc, 0, 0, 400, 240);
    EXPECT_TRUE(golden::matches(picture->view(), "plan/legs-direct"));

    fillRoute(gReceivedRoute, {{"EXA", 44.1f, -88}, {"EXB", 44.5f, -88}, {"EXC", 45, -88}}, 1);
    // The external picture is drawn with view choice 2 and the received route set.
    gPlanViewChoice.store(2);
    rebuildActiveLegsLocked();
    dc->fillSolid({0, 0, 400, 240}, host::rgb(0, 0, 0));
    drawFlightPlanPages(*dc, 0, 0, 400, 240);
    EXPECT_TRUE(golden::matches(picture->view(), "plan/legs-external"));
}

}  // namespace
