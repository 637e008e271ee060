// The map's keys and winds keys, the map cursor's stepping on a writer-made nav.db, the objects
// under the cursor, MapObjectList, and the SELECT OBJECT AT CURSOR page.

#include "app/menus/main_menu.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "map/airport_layer.h"
#include "map/map_cursor.h"
#include "map/map_menu_actions.h"
#include "map/map_view.h"
#include "map/navaid_layer.h"
#include "map/selection_panel.h"
#include "map/winds_keys.h"
#include "menus/menu_engine.h"
#include "navdb/airport_record.h"
#include "navdb/airspace_record.h"
#include "navdb/database_manager.h"
#include "navdb/fix_record.h"
#include "navdb/nav_database.h"
#include "navdb/writer/nav_db_writer.h"
#include "pfd/pfd_messages.h"
#include "plan/map_object_list.h"
#include "plan/map_projection.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "plan/route.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "support/unit_root_fixture.h"
#include "support/writer_nav_db.h"

#include "map_record_bodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace map_cursor_test {

// Exercises the map's pan, background, lightning, radar and winds keys, the block-linked
// MapObjectList, and the map cursor against a fix database written at test time around a fixed own
// position. MapCursorTest owns the draw context, the draw recorder, a manual clock and the
// database. It sets the global own position and the map window, then openFixes writes fixes by
// bearing and distance, installs nav.db and loads them into gMapView's fix layer. step adds knob
// detents to gCursorCycle and runs updateMapCursor, and the tests read the result back through
// mapSelection, gCursorCycle or recorded draw calls. TearDown frees the cursor and view and resets
// the shared globals so that cases do not leak state into each other.
constexpr float kCursorCentreLat = 47.45f;
constexpr float kCursorCentreLon = -122.31f;
// Degrees to radians (pi / 180), used for the own-position radians and for the track-up angle
// passed to updateMapCursor.
constexpr double kCursorDeg = 0.017453292519943295;

// ---- Keys ----

TEST(MapKeysTest, PanStepsAreAQuarterOfTheRangeInArcMinutesAndSlewKeepsThem)
{
    MapView& v = gMapView;
    setCurrentPage(PageId::MapNorthUp);
    // At range 20 a pan step is a quarter of the range, 5 arc minutes, so four north steps give
    // 20.
    setMapScale(20);
    v.panActive = 0;
    // Starting a pan from the north-up map switches to the MapCursor page and records the page to
    // go back to in gSlewReturnPage.
    startMapPan();
    EXPECT_EQ(currentPage(), PageId::MapCursor);
    panMapNorth();
    EXPECT_FLOAT_EQ(v.panNorthArcMin.load(), 5.0f);
    for (int i = 0; i < 3; ++i) panMapNorth();
    panMapEast();
    EXPECT_FLOAT_EQ(v.panNorthArcMin.load(), 20.0f);
    EXPECT_FLOAT_EQ(v.panEastArcMin.load(), 5.0f);
    // A second start while already panned must keep the offsets and the return page rather than
    // zero them.
    startMapPan();  // already panned
    EXPECT_FLOAT_EQ(v.panNorthArcMin.load(), 20.0f);
    EXPECT_EQ(gSlewReturnPage.load(), static_cast<int>(PageId::MapNorthUp));
    endMapPan();
    EXPECT_EQ(v.panActive.load(), 0);
    EXPECT_EQ(currentPage(), PageId::MapNorthUp);
    // Back to Boot so that later tests start from the same page.
    setCurrentPage(PageId::Boot);
}

TEST(MapKeysTest, ShowChoiceFollowsTheBuiltList)
{
    gTerrainEnabled = 1;
    gMapBackground = kMapBackgroundTerrain;
    // With terrain enabled the choice index is 0 for terrain and 1 for no background; the built
    // menu lists them in the same order.
    EXPECT_EQ(getBackgroundChoice(), 0);
    gMapBackground = kMapBackgroundNone;
    EXPECT_EQ(getBackgroundChoice(), 1);
    MenuItem* list = buildMapShowMenu();
    ASSERT_EQ(menuLength(list), 2);
    list[0].handler(0);
    EXPECT_EQ(gMapBackground.load(), kMapBackgroundTerrain);
    list[1].handler(0);
    EXPECT_EQ(gMapBackground.load(), kMapBackgroundNone);
    // Terrain is switched off again because it is a global shared with other tests.
    gTerrainEnabled = 0;
}

TEST(MapKeysTest, LightningAndRadarSwitches)
{
    setLightningOff();
    setRadarOff();
    // Choice 1 means off and 0 means on, for both lightning and radar.
    EXPECT_EQ(getLightningChoice(), 1);
    EXPECT_EQ(getRadarChoice(), 1);
    setLightningOn();
    setRadarOn();
    EXPECT_EQ(getLightningChoice(), 0);
    EXPECT_EQ(getRadarChoice(), 0);
}

struct WindsKeyCase {
    const char* name;
    // level is gWindsLevel before the key, where 0 is auto; shown is gWindsShownLevel, where 255
    // stands for nothing shown.
    int level, shown;
    int (*key)(int);
    int expected;
};

class WindsKeys : public ::testing::TestWithParam<WindsKeyCase> {};

TEST_P(WindsKeys, ChangeTheLevelByTheRule)
{
    const WindsKeyCase& c = GetParam();
    gWindsLevel = c.level;
    gWindsShownLevel = c.shown;
    c.key(0);
    EXPECT_EQ(gWindsLevel.load(), c.expected);
    // Both globals go back to auto with nothing shown, so each table row starts the same way.
    gWindsLevel = 0;
    gWindsShownLevel = 255;
}

// Knob code 1 raises the level and code 2 lowers it; these wrappers give the knob the same
// int(int) shape as the key handlers.
int windsKnobUp(int) { return onWindsHeightKnob(1); }
int windsKnobDown(int) { return onWindsHeightKnob(2); }

// From auto, up and down start from the shown level: shown 1 goes up to 2 and down stays at 1.
// With nothing shown, up gives 1 and down stays at auto. The range stops at 15 at the top and at 1
// at the bottom.
INSTANTIATE_TEST_SUITE_P(Table, WindsKeys,
                         ::testing::Values(WindsKeyCase{"AutoKey", 7, 3, &selectWindsAuto, 0},
                                           WindsKeyCase{"DownFromAutoAtSurface", 0, 1, &lowerWindsLevel, 1},
                                           WindsKeyCase{"UpFromAutoAtSurface", 0, 1, &raiseWindsLevel, 2},
                                           WindsKeyCase{"UpFromAutoWithNothingShown", 0, 255, &raiseWindsLevel, 1},
                                           WindsKeyCase{"DownFromAutoWithNothingShown", 0, 255, &lowerWindsLevel, 0},
                                           WindsKeyCase{"UpAt15", 15, 255, &raiseWindsLevel, 15},
                                           WindsKeyCase{"DownAt1", 1, 255, &lowerWindsLevel, 1},
                                           WindsKeyCase{"KnobUp", 4, 255, &windsKnobUp, 5},
                                           WindsKeyCase{"KnobDown", 4, 255, &windsKnobDown, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- MapObjectList ----

// A list whose blocks after the first cannot be allocated.
class CursorTestNoBlockList : public MapObjectList {
protected:
    Block* newBlock() override { return nullptr; }
};

// Returns a new fix that the caller must release; each list append adds one more reference to it.
NavRecord* cursorTestFix(const std::string& ident, float lat, float lon)
{
    const std::vector<std::uint8_t> body = mapTestFixBody(ident, 0);
    return new FixRecord(geoAngleFromLatitude(lat), geoAngleFromLongitude(lon), body.data(),
                         static_cast<std::uint32_t>(body.size()), 2);
}

TEST(MapObjectListTest, AppendsAcrossBlockEndsWithCountedReferences)
{
    NavRecord* r = cursorTestFix("ONE", 1.0f, 1.0f);
    // Counts on both sides of 1024 and 2048, so appends cross block ends.
    for (int n : {1023, 1024, 1025, 2048, 2049}) {
        {
            MapObjectList list;
            for (int i = 0; i < n; ++i) ASSERT_TRUE(list.append(r));
            EXPECT_EQ(list.count(), n);
            EXPECT_EQ(list.at(n - 1), r) << n;
            EXPECT_EQ(list.at(n), nullptr) << n;
            EXPECT_EQ(list.at(-1), nullptr);
            // Each entry holds one reference, plus the one from cursorTestFix, hence n + 1;
            // leaving the scope drops the list's references back to 1.
            EXPECT_EQ(r->refCount(), static_cast<std::uint32_t>(n) + 1);
        }
        EXPECT_EQ(r->refCount(), 1u);
    }
    CursorTestNoBlockList full;
    // The first block fills, then the next append fails because newBlock returns nullptr; the
    // count and the references stay at one block's worth.
    for (int i = 0; i < MapObjectList::kBlockSize; ++i) ASSERT_TRUE(full.append(r));
    EXPECT_FALSE(full.append(r));
    EXPECT_EQ(full.count(), MapObjectList::kBlockSize);
    EXPECT_EQ(full.at(MapObjectList::kBlockSize), nullptr);
    EXPECT_EQ(r->refCount(), static_cast<std::uint32_t>(MapObjectList::kBlockSize) + 1);
    // Drops the creator's reference; no list holds the fix any more.
    r->release();
}

// ---- Cursor on a writer-made database ----

struct CursorTestPoint {
    std::string ident;
    double bearingDeg;  // from the centre, true
    double distanceNm;
};

class MapCursorTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        // A 400 by 240 picture backs the map window 0..399 by 0..239, so the window is 239 pixels
        // tall in the range arithmetic used below.
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        setCurrentPage(PageId::MapNorthUp);
        initMapView(*dc_, 0, 0, 399, 239);
        gMapView.northUp.store(1);
        // Degrees, radians and the latitude cosine are set together so every form of the own
        // position agrees before updateMapCentre reads them.
        gOwnLat = kCursorCentreLat;
        gOwnLon = kCursorCentreLon;
        gOwnLatRad = kCursorCentreLat * static_cast<float>(kCursorDeg);
        gOwnLonRad = kCursorCentreLon * static_cast<float>(kCursorDeg);
        gCosOwnLat = std::cos(kCursorCentreLat * static_cast<float>(kCursorDeg));
        updateMapCentre();
        setMapScale(20);
        // The recorder is attached after setup, so it captures only the draws the tests make.
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
    }
    void TearDown() override
    {
        // The cursor and view hold fix records loaded from db_, so they are freed before db_ is
        // destroyed.
        freeMapCursor();
        gNavDatabase.store(nullptr);
        freeMapView();
        db_.reset();
        deleteGdiResources();
        gMapBackground = 0;
        // The cursor step, the step tick and the candidate build tick are global, and the next
        // test must begin with no pending step and no cached list.
        gCursorCycle.cursorStep = 0;
        gCursorCycle.lastStepTick = 0;
        gCursorCandidateBuildTick = 0;
        setCurrentPage(PageId::Boot);
        UnitRootFixture::TearDown();
    }

    // Flat-earth offset: 1 nm is 1/60 degree of latitude, and longitude is widened by 1/cos(lat).
    // For example bearing 90 at 5 nm keeps lat 47.45 and adds about 0.0833 / 0.676 ≈ 0.123 degrees
    // to the longitude.
    static std::pair<double, double> at(double bearingDeg, double nm)
    {
        const double lat = kCursorCentreLat + nm / 60.0 * std::cos(bearingDeg * kCursorDeg);
        const double lon = kCursorCentreLon + nm / 60.0 * std::sin(bearingDeg * kCursorDeg) / std::cos(lat * kCursorDeg);
        return {lat, lon};
    }
    void openFixes(const std::vector<CursorTestPoint>& points)
    {
        NavDbWriter w;
        for (const CursorTestPoint& p : points) {
            const auto [lat, lon] = at(p.bearingDeg, p.distanceNm);
            // Layer type 9 is written here and read back below with the same code, so the fixes
            // land in the view's fix layer.
            w.addPointDegrees(9, lat, lon, mapTestFixBody(p.ident, 0));
        }
        installWriterNavDb(w, flash("nav.db"), db_);
        MapView& v = gMapView;
        // The query box spans ±1 degree of latitude and ±1.5 of longitude around the centre, which
        // holds every fix the tests place within a few nm. Each loaded record gets its own
        // FixLayerCache.
        ASSERT_TRUE(replaceLayerList(*db_, 9, layerQueryBox(kCursorCentreLat + 1, kCursorCentreLon - 1.5f, kCursorCentreLat - 1,
                                                            kCursorCentreLon + 1.5f),
                                     [](NavRecord&) -> MapLayerCache* { return new FixLayerCache; }, false, v.fixRecords,
                                     v.fixCount, nullptr));
        // Every written fix must load, or the step expectations below would test a different
        // candidate set.
        ASSERT_EQ(v.fixCount, static_cast<int>(points.size()));
    }
    std::string selectedIdent() const
    {
        const MapSelection s = mapSelection();
        // Returns an empty string when nothing, or something other than a record, is selected;
        // otherwise it assumes the record is a fix.
        if (s.kind != kSelectionRecord || !s.record) return "";
        return static_cast<const FixRecord*>(s.record)->ident();
    }
    // Positive detents step clockwise, negative ones counter-clockwise, and 0 only engages or
    // refreshes the cursor; up is the track-up angle in radians.
    std::string step(int detents, float up = 0.0f)
    {
        gCursorCycle.cursorStep += detents;
        updateMapCursor(*dc_, up);
        return selectedIdent();
    }
    void select(const std::string& ident)
    {
        const MapView& v = gMapView;
        for (int i = 0; i < v.fixCount; ++i)
            if (ident == static_cast<const FixRecord*>(v.fixRecords[i])->ident()) selectMapRecord(v.fixRecords[i]);
    }

    // The clock starts at a nonzero tick, because a zero lastStepTick is the value that forces a
    // rebuild.
    host::ManualClock clock_{100000};
    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
    std::unique_ptr<NavDatabase> db_;
};

struct CursorStepCase {
    const char* name;
    std::vector<CursorTestPoint> points;
    const char* selected;  // before the steps ("" none)
    float upDeg;
    std::vector<int> steps;
    std::vector<std::string> expected;  // the selection after each step
};

class CursorSteps : public MapCursorTest, public ::testing::WithParamInterface<CursorStepCase> {};

TEST_P(CursorSteps, FollowTheCandidateOrder)
{
    const CursorStepCase& c = GetParam();
    openFixes(c.points);
    if (*c.selected) select(c.selected);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        EXPECT_EQ(step(c.steps[i], static_cast<float>(c.upDeg * kCursorDeg)), c.expected[i]) << "step " << i;
        // Each step happens at a later tick but well inside the list's reuse window.
        clock_.advance(100);
    }
}

const std::vector<CursorTestPoint> kCursorThree = {{"MINUS", 330, 5}, {"ZERO", 0, 5}, {"PLUS", 40, 5}};
const std::vector<CursorTestPoint> kCursorFive = {{"A", 10, 5}, {"B", 80, 5}, {"C", 150, 5}, {"D", 220, 5}, {"E", 290, 5}};

INSTANTIATE_TEST_SUITE_P(
    Table, CursorSteps,
    ::testing::Values(
        CursorStepCase{"EngageSelectsFirstAtOrClockwiseOfNorth", kCursorFive, "", 0.0f, {0}, {"A"}},
        CursorStepCase{"EngageOnTrackUpStartsAtTheTrack", kCursorFive, "", 100.0f, {0}, {"C"}},
        CursorStepCase{"OneStepClockwise", kCursorThree, "ZERO", 0.0f, {1}, {"PLUS"}},
        CursorStepCase{"OneStepCounterClockwise", kCursorThree, "ZERO", 0.0f, {-1}, {"MINUS"}},
        CursorStepCase{"WrapsFromTheLast", kCursorThree, "ZERO", 0.0f, {1, 1, 1}, {"PLUS", "MINUS", "ZERO"}},
        CursorStepCase{"NearerFirstOnOneBearing", {{"FAR", 90, 8}, {"NEAR", 90, 3}, {"SEL", 0, 5}}, "SEL", 0.0f,
                       {1, 1}, {"NEAR", "FAR"}},
        CursorStepCase{"MinusOneFromIndexZeroOfFive", kCursorFive, "A", 0.0f, {-1}, {"E"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MapCursorTest, SelectionThatLeftTheWindowStillPlacesTheCount)
{
    openFixes(kCursorFive);
    // A selection south of the window at bearing 180: a clockwise step selects the second
    // candidate at or clockwise of 180 (E, 290; D at 220 is the first), a counter-clockwise step
    // the first counter-clockwise of it (C, 150).
    NavRecord* away = cursorTestFix("AWAY", kCursorCentreLat - 3.0f, kCursorCentreLon);
    selectMapRecord(away);
    EXPECT_EQ(step(1), "E");
    selectMapRecord(away);
    // Zeroing the step tick, as a push does, makes the next step rebuild around the re-selected
    // AWAY rather than continue from E.
    gCursorCycle.lastStepTick = 0;
    EXPECT_EQ(step(-1), "C");
    away->release();
}

TEST_F(MapCursorTest, ListIsReusedWithinTenSecondsAndRebuiltAfterAPush)
{
    openFixes(kCursorThree);
    select("ZERO");
    EXPECT_EQ(step(1), "PLUS");
    // candidateStamp goes up by one on each rebuild of the candidate list.
    const int stamp = gMapView.candidateStamp.load();
    // 9000 ticks after the build is still within the window, so the list is reused; the further
    // 10000 passes it and forces one rebuild.
    clock_.advance(9000);
    EXPECT_EQ(step(1), "MINUS");
    EXPECT_EQ(gMapView.candidateStamp.load(), stamp);
    clock_.advance(10000);
    EXPECT_EQ(step(1), "ZERO");
    EXPECT_EQ(gMapView.candidateStamp.load(), stamp + 1);
    // 30 s after the build even with steps in between.
    for (int i = 0; i < 4; ++i) {
        clock_.advance(8000);
        step(1);
    }
    EXPECT_EQ(gMapView.candidateStamp.load(), stamp + 2);
    // A push with one object under the cursor keeps the page and forces a rebuild.
    setCurrentPage(PageId::MapNorthUp);
    // Push code 3 with a single object under the cursor returns 1 and zeroes lastStepTick, which
    // is why the next step rebuilds.
    EXPECT_EQ(onMapSelectKnob(3), 1);
    EXPECT_EQ(currentPage(), PageId::MapNorthUp);
    EXPECT_EQ(gCursorCycle.lastStepTick.load(), 0u);
    step(1);
    EXPECT_EQ(gMapView.candidateStamp.load(), stamp + 3);
}

TEST_F(MapCursorTest, KeysStayUpAfterAPushWhileAnObjectIsSelected)
{
    // The knob engaged (menu mode 4), then a push (3) or exit (4): the mode after it.
    const struct {
        const char* selected;  // "" nothing
        int code;
        int mode;
    } cases[] = {{"ZERO", 3, kMenuPage}, {"", 3, kMenuShown}, {"ZERO", 4, kMenuShown}, {"", 4, kMenuShown}};
    openFixes(kCursorThree);
    for (const auto& c : cases) {
        setCurrentPage(PageId::MapNorthUp);
        setupMainMenu();
        showPageMenu();
        // Code 0 engages the knob, which puts the menu engine into page mode.
        onMapSelectKnob(0);
        ASSERT_EQ(menuMode(), kMenuPage);
        clearMapSelection();
        if (*c.selected) select(c.selected);
        onMapSelectKnob(c.code);
        EXPECT_EQ(currentPage(), PageId::MapNorthUp) << c.selected << " " << c.code;
        EXPECT_EQ(menuMode(), c.mode) << c.selected << " " << c.code;
    }
    clearMapSelection();
    // The menu engine is global and must not carry page mode into other tests.
    resetMenuEngine();
}

TEST_F(MapCursorTest, MetarsBackgroundAndRangeGatesDropCandidates)
{
    openFixes(kCursorThree);
    // With the METARs background the cursor has no candidates and any selection is cleared.
    gMapBackground = kMapBackgroundMetars;
    step(0);
    EXPECT_EQ(gCursorCycle.candidateCount, 0);
    EXPECT_EQ(mapSelectionKind(), kSelectionNone);
    gMapBackground = kMapBackgroundNone;
    // Fix limits of 10 are below the current range of 20, so the fixes are dropped; raising them
    // to 50 brings ZERO back as the first candidate at or clockwise of north.
    gMaxMapRangeHighFixIntersect = 10;
    gMaxMapRangeLowFixIntersect = 10;
    step(0);
    EXPECT_EQ(gCursorCycle.candidateCount, 0);
    gMaxMapRangeHighFixIntersect = 50;
    gMaxMapRangeLowFixIntersect = 50;
    EXPECT_EQ(step(0), "ZERO");
}

TEST_F(MapCursorTest, ObjectsWithinFivePixelsAreUnderTheCursorAndThePushOpensTheSelectPage)
{
    // At range 20 one pixel is 20/239 nm: 5 pixels east is 0.418 nm, 6 pixels 0.502 nm.
    const double pixelNm = 20.0 / 239.0;
    // IN1 and IN2 lie 4.6 pixels north and south of SEL, inside five pixels; OUT lies 6.4 pixels
    // away and is excluded, so three objects remain.
    openFixes({{"SEL", 0, 5}, {"IN1", 0, 5 + 4.6 * pixelNm}, {"IN2", 0, 5 - 4.6 * pixelNm}, {"OUT", 0, 5 + 6.4 * pixelNm}});
    select("SEL");
    EXPECT_TRUE(collectObjectsUnderCursor());
    ASSERT_EQ(objectsUnderCursorCount(), 3);
    // objectUnderCursor hands back a referenced record, which the test releases.
    NavRecord* first = objectUnderCursor(0);
    EXPECT_STREQ(static_cast<const FixRecord*>(first)->ident(), "SEL");
    first->release();
    setCurrentPage(PageId::MapNorthUp);
    // A push with several objects under the cursor returns 2 and opens the select page. Knob 2
    // then moves to row 1 and selects that object, and code 4 leaves the page.
    EXPECT_EQ(onMapSelectKnob(3), 2);
    EXPECT_EQ(currentPage(), PageId::SelectObjectAtCursor);
    EXPECT_EQ(onMapSelectKnob(2), 0);
    EXPECT_EQ(selectedIdent(), static_cast<const FixRecord*>(gMapView.objectsUnderCursor->at(1))->ident());
    onMapSelectKnob(4);
    EXPECT_NE(currentPage(), PageId::SelectObjectAtCursor);
}

TEST_F(MapCursorTest, SelectPageScrollsFromTheTenthRowAndBack)
{
    std::vector<CursorTestPoint> twelve;
    // Twelve fixes share one point, so all twelve are under the cursor, more than the 10 rows the
    // page draws.
    for (int i = 0; i < 12; ++i) twelve.push_back({std::string("F").append(std::to_string(10 + i)), 0, 5});
    openFixes(twelve);
    select("F10");
    ASSERT_TRUE(collectObjectsUnderCursor());
    ASSERT_EQ(objectsUnderCursorCount(), 12);
    setCurrentPage(PageId::SelectObjectAtCursor);
    gCursorCycle.selectFirstRow = 0;
    gCursorCycle.selectRow = 0;
    auto arrows = [&] {
        recorder_->clear();
        drawSelectObjectPage(*dc_, 0, 0, 399, 239);
        std::vector<bool> filled;
        int rows = 0;
        for (const host::DrawCall& call : recorder_->calls()) {
            // Arrows are four-point polygons, filled when drawn with brush 4; the first is the up
            // arrow and the second the down arrow.
            if (call.name == "polygon" && call.args.size() == 6 && call.args[0] == 4) filled.push_back(call.brush == gGdi.brushes[4]);
            if (call.name == "drawTextAt") ++rows;
        }
        EXPECT_EQ(rows, 10);
        return filled;
    };
    EXPECT_EQ(arrows(), (std::vector<bool>{false, true}));
    // Nine downs reach row 9, the last visible row, without scrolling; the tenth scrolls the first
    // row to 1.
    for (int i = 0; i < 9; ++i) onMapSelectKnob(2);
    EXPECT_EQ(gCursorCycle.selectFirstRow.load(), 0);
    onMapSelectKnob(2);
    EXPECT_EQ(gCursorCycle.selectRow.load(), 10);
    EXPECT_EQ(gCursorCycle.selectFirstRow.load(), 1);
    EXPECT_EQ(arrows(), (std::vector<bool>{true, true}));
    onMapSelectKnob(2);
    // At row 11 the first row is 2 and the list end is shown, so the down arrow is hollow.
    EXPECT_EQ(arrows(), (std::vector<bool>{true, false}));
    // Ten ups from row 11 stop at row 1, which is still the first visible row; one more up scrolls
    // back to 0.
    for (int i = 0; i < 10; ++i) onMapSelectKnob(1);
    EXPECT_EQ(gCursorCycle.selectRow.load(), 1);
    EXPECT_EQ(gCursorCycle.selectFirstRow.load(), 1);
    onMapSelectKnob(1);
    EXPECT_EQ(gCursorCycle.selectFirstRow.load(), 0);
}

TEST_F(MapCursorTest, MarkerAndPanelNameTheSelection)
{
    openFixes(kCursorThree);
    select("PLUS");
    recorder_->clear();
    drawSelectionMarker(*dc_);
    drawSelectionPanel(*dc_, 239);
    std::vector<std::wstring> texts;
    int lines = 0;
    for (const host::DrawCall& call : recorder_->calls()) {
        if (call.name == "drawTextAt") texts.push_back(call.text);
        if (call.name == "line") ++lines;
    }
    // The marker draws one line, and the marker and panel draw two texts between them: the ident,
    // and a text ending in /5.0, matching PLUS's 5 nm from the centre.
    EXPECT_EQ(lines, 1);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], L"PLUS");
    EXPECT_EQ(texts[1].substr(texts[1].size() - 4), L"/5.0");
}

TEST_F(MapCursorTest, PanelTitlesAnAirspaceWithItsLimits)
{
    openFixes(kCursorThree);
    auto* r = new SpecialUseAirspaceRecord("R1234", nullptr, "RANGE", "R1234", 'M', 0, nullptr, 0, nullptr, 18000,
                                           kAltitudeFlightLevel, 0, kAltitudeMsl, nullptr);
    selectMapRecord(r);
    r->release();
    recorder_->clear();
    drawSelectionPanel(*dc_, 239);
    std::vector<std::wstring> texts;
    for (const host::DrawCall& call : recorder_->calls())
        if (call.name == "drawTextAt") texts.push_back(call.text);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], L"MOA");
    // The upper limit of 18000 as a flight level prints as FL180 and the lower limit of 0 MSL
    // prints as SFC.
    EXPECT_EQ(texts[1], L"FL180 to SFC");
}

TEST_F(MapCursorTest, WaypointDetailsWithoutAnActiveWaypointRaisesTheNotice)
{
    // With an empty route there is no active waypoint, so only the notice tick is set and the page
    // and selection are left as they were.
    gActiveRoute.clear();
    gWaypointDetailsNoticeTick = 0;
    showCursorWaypointDetails();
    EXPECT_NE(gWaypointDetailsNoticeTick.load(), 0u);
    EXPECT_EQ(currentPage(), PageId::MapNorthUp);
    EXPECT_EQ(mapSelectionKind(), kSelectionNone);
    gWaypointDetailsNoticeTick = 0;
}

struct CursorLabelCase {
    const char* name;
    // 5 degrees is far outside the range-20 window, so the marker sits on the clamped edge.
    float dLat, dLon;  // from the centre; far enough away to clamp the marker to the window's edge
    bool movedLeft, movedUp;
};

class CursorLabelBox : public MapCursorTest, public ::testing::WithParamInterface<CursorLabelCase> {};

TEST_P(CursorLabelBox, StaysInsideTheWindowNearTheEdges)
{
    const CursorLabelCase& c = GetParam();
    openFixes(kCursorThree);
    auto* a = new AirportRecord(nullptr, "FIELD", "KXYZ", "SPRINGFIELD", nullptr, kCursorCentreLat + c.dLat,
                                kCursorCentreLon + c.dLon, 0.0f, 100, 0, 0, 2);
    selectMapRecord(a);
    a->release();
    recorder_->clear();
    drawSelectionMarker(*dc_);
    const MapView& v = gMapView;
    int boxes = 0;
    for (const host::DrawCall& call : recorder_->calls()) {
        if (call.name != "fillWithBrush") continue;
        ++boxes;
        const int left = static_cast<int>(call.args[0]), top = static_cast<int>(call.args[1]);
        const int right = static_cast<int>(call.args[2]), bottom = static_cast<int>(call.args[3]);
        EXPECT_LE(right, v.drawRight.load());
        EXPECT_LE(bottom, v.windowBottom.load());
        EXPECT_GE(left, v.drawLeft.load());
        EXPECT_GE(top, v.windowTop.load());
        int x = 0, y = 0;
        projectToMapUnclipped(a->latitude(), a->longitude(), &x, &y);
        // The marker position is clamped the same way, one pixel inside the right and bottom
        // edges, so the label box can be compared against it.
        x = std::clamp(x, v.drawLeft.load(), v.drawRight.load() - 1);
        y = std::clamp(y, v.windowTop.load(), v.windowBottom.load() - 1);
        // Near the right edge the box moves to the left of the marker, and near the bottom it
        // moves above; in the centre it stays right of and below the marker.
        EXPECT_EQ(right < x, c.movedLeft) << "box " << left << "-" << right << " marker x " << x;
        EXPECT_EQ(bottom < y, c.movedUp) << "box " << top << "-" << bottom << " marker y " << y;
    }
    EXPECT_EQ(boxes, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, CursorLabelBox,
                         ::testing::Values(CursorLabelCase{"Centre", 0.0f, 0.0f, false, false},
                                           CursorLabelCase{"RightEdge", 0.0f, 5.0f, true, false},
                                           CursorLabelCase{"BottomEdge", -5.0f, 0.0f, false, true},
                                           CursorLabelCase{"BottomRightCorner", -5.0f, 5.0f, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace map_cursor_test
