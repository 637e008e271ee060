// The label declutter grid, and the vector feature layers on writer-made map databases with
// recorded drawing calls: lake and island fills, stream and road labels against the grid, the
// state outline pieces, road and railroad pens, the place threshold, one draw per record and
// pass, and projected points kept until the layer's origin moves.

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/files.h"
#include "host/time.h"
#include "map/map_render_pass.h"
#include "map/map_view.h"
#include "map/vector_layers.h"
#include "navdb/database_manager.h"
#include "navdb/feature_record.h"
#include "navdb/nav_database.h"
#include "navdb/states_database.h"
#include "navdb/writer/map_feature_bodies.h"
#include "navdb/writer/nav_db_writer.h"
#include "navdb/writer/states_db_writer.h"
#include "plan/map_view_state.h"
#include "sensors/ahrs_data.h"
#include "sensors/gps_receivers.h"
#include "settings/map_settings.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vector_layers_test {

// ---- Declutter grid ----

struct GridCase {
    // Names the case for SCOPED_TRACE.
    const char* what;
    // A rectangle in screen pixels; cells are 16 px, 25 columns by 15 rows over 400 by 240.
    int x, y, w, h;
    // Whether isFree holds on an empty grid.
    bool freeOnEmpty;
    std::vector<int> cells;  // bits the mark sets (r * 25 + c)
};

// Each case checks isFree on an empty grid, marks the rectangle, lists the bits set among the 375
// cells (r * 25 + c, 32 to a word) and expects the marked rectangle to be no longer free. A right
// or bottom edge that lands exactly on a cell border takes in that cell. In the last case, x from
// 80 to 128 on row 1 sets columns 5 to 8, bits 30 to 33, crossing from word 0 into word 1.
TEST(DeclutterGrid, CellsOfRectanglesAsATable)
{
    const GridCase cases[] = {
        {"inside the first cell", 2, 2, 10, 10, true, {0}},
        {"ending exactly at x = 16 covers the second column", 0, 0, 16, 8, true, {0, 1}},
        {"ending exactly at y = 16 covers the second row", 0, 0, 8, 16, true, {0, 25}},
        {"starting left of the screen is clipped to column 0", -40, 20, 50, 5, true, {25}},
        {"starting above the screen is clipped to row 0", 20, -40, 5, 50, true, {1}},
        {"starting at x = 400 is never free", 400, 10, 5, 5, false, {}},
        {"starting below y = 240 is never free", 10, 240, 5, 5, false, {}},
        {"ending left of the screen is never free", -60, 10, 20, 5, false, {}},
        {"reaching past the right edge stops at column 24", 390, 0, 40, 4, true, {24}},
        {"across a word border", 16 * 5, 16, 16 * 3, 4, true, {30, 31, 32, 33}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.what);
        DeclutterGrid g;
        EXPECT_EQ(g.isFree(c.x, c.y, c.w, c.h), c.freeOnEmpty);
        g.mark(c.x, c.y, c.w, c.h);
        std::vector<int> set;
        for (int b = 0; b < 375; ++b)
            if (g.bits[b / 32] & (1u << (b % 32))) set.push_back(b);
        EXPECT_EQ(set, c.cells);
        // Cases that mark nothing have nothing to block.
        if (!c.cells.empty()) {
            EXPECT_FALSE(g.isFree(c.x, c.y, c.w, c.h));
        }
    }
}

TEST(DeclutterGrid, NeighboursStayFreeAndTheLastCellIsReachable)
{
    DeclutterGrid g;
    g.mark(100, 100, 20, 10);  // columns 6-7, rows 6-6
    EXPECT_FALSE(g.isFree(112, 96, 2, 2));  // row 6 starts at 96: the rectangle's bottom edge reaches it
    EXPECT_TRUE(g.isFree(100, 80, 20, 10));  // rows 5 only (80 + 10 = 90)
    EXPECT_TRUE(g.isFree(128, 100, 10, 10));  // columns 8
    EXPECT_TRUE(g.isFree(100, 112, 20, 2)); // ends on row 7
    // A zero-size mark on the last pixel sets bit 374, row 14 column 24, the grid's last cell.
    g.mark(399, 239, 0, 0);
    EXPECT_NE(g.bits[374 / 32] & (1u << (374 % 32)), 0u);
    for (std::uint32_t w = 374 / 32 + 1; w < 12; ++w) EXPECT_EQ(g.bits[w], 0u);
}

// ---- Layers ----

constexpr double kCentreLat = 47.40;
constexpr double kCentreLon = -123.70;  // near the cell border at -123.75

using Part = FeaturePartDegrees;

// Gives each test a 400 by 240 north-up map page at range 20, centred on own position, with a
// recorder on the draw context that keeps each drawing call's name, points, pen, brush, font and
// text.
class VectorLayersTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        setCurrentPage(PageId::MapNorthUp);
        initMapView(*dc_, 0, 0, 399, 239);
        gMapView.northUp.store(1);
        moveTo(kCentreLat, kCentreLon);
        setMapScale(20);
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
    }
    void TearDown() override
    {
        // Global database pointers are cleared before the databases they point to are destroyed;
        // the file handle of the states database is taken back and closed.
        for (auto& f : gMapDatabases.features) f.store(nullptr);
        gMapDatabases.states.store(nullptr);
        freeMapView();
        for (auto& db : dbs_) db.reset();
        if (states_) {
            host::File f = states_->takeFileHandle();
            f.close();
            states_.reset();
        }
        deleteGdiResources();
        // Settings that the tests change go back to these values.
        gPositionValid = 0;
        gHeadingValid = 0;
        gMinMapRangeStateOutlines = 100;
        gShowStateOutlines = 2;
        gMaxMapRangeLakeStreamLabels = 35;
        setCurrentPage(PageId::Boot);
        UnitRootFixture::TearDown();
    }

    // Sets own position in degrees, radians and cosine, then has the map centre follow it.
    void moveTo(double lat, double lon)
    {
        gOwnLat = static_cast<float>(lat);
        gOwnLon = static_cast<float>(lon);
        gOwnLatRad = static_cast<float>(lat * 0.017453292);
        gOwnLonRad = static_cast<float>(lon * 0.017453292);
        gCosOwnLat = std::cos(static_cast<float>(lat * 0.017453292));
        updateMapCentre();
    }

    // A feature database of the kind's slot (5 water .. 8 places), opened from the unit root.
    NavDatabase& install(int slot, NavDbWriter& w)
    {
        // The header and the reader both take the slot's magic.
        const char* magic = mapDatabaseMagic(slot);
        w.header.magic = magic;
        w.header.version = 2;
        std::string bytes, why;
        EXPECT_TRUE(w.build(bytes, &why)) << why;
        // Slot 6, for example, writes "map6.db".
        const std::string name = std::string("map").append(std::to_string(slot)) + ".db";
        put(name, bytes);
        host::File f = host::File::open(L"\\FlashFX Disk\\map" + std::to_wstring(slot) + L".db", host::Access::read,
                                        host::Share::read, host::Disposition::openExisting);
        // Slots 5 to 8 fill dbs_[0] to dbs_[3]; installing the same slot again replaces its
        // database.
        auto& db = dbs_[slot - 5];
        db = std::make_unique<NavDatabase>();
        db->setMagic(magic);
        EXPECT_TRUE(db->open(f));
        gMapDatabases.features[slot - 5].store(db.get());
        return *db;
    }
    // Builds the states database, writes it, opens it and publishes it in gMapDatabases.states.
    StatesDatabase& installStates(StatesDbWriter& w)
    {
        std::string bytes, why;
        EXPECT_TRUE(w.build(bytes, &why)) << why;
        put("states.db", bytes);
        host::File f = host::File::open(L"\\FlashFX Disk\\states.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        states_ = std::make_unique<StatesDatabase>();
        EXPECT_TRUE(states_->open(f));
        gMapDatabases.states.store(states_.get());
        return *states_;
    }
    // Files a feature under the bounding box of its parts. Kind 13, railroads in these tests,
    // takes a body with no class; every other kind takes a body of class cls.
    static void addFeature(NavDbWriter& w, std::uint32_t kind, const std::string& name, double lat, double lon,
                           const std::vector<Part>& parts, std::uint8_t cls = 1)
    {
        const FeatureBoxDegrees b = featureBox(parts);
        w.addBoxDegrees(kind, b.south, b.north, b.west, b.east,
                        kind == 13 ? railroadFeatureBody(lat, lon, name, parts) : classedFeatureBody(cls, lat, lon, name, parts));
    }

    // One render of a layer after its rebuild stage.
    void render(void (*layer)(host::DrawContext&), int stage)
    {
        gMapView.rebuildStage.store(stage);
        // A new frame number starts a new pass, so each record may be drawn once again.
        gMapView.frameCounter.fetch_add(1);
        // An empty grid lets every label compete afresh.
        gMapView.declutterGrid.bits.fill(0);
        recorder_->clear();
        layer(*dc_);
    }
    // The calls of one name, in drawing order.
    std::vector<host::DrawCall> calls(const std::string& name) const
    {
        std::vector<host::DrawCall> out;
        for (const host::DrawCall& c : recorder_->calls())
            if (c.name == name) out.push_back(c);
        return out;
    }
    std::vector<std::wstring> texts() const
    {
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : calls("drawTextAt")) out.push_back(c.text);
        return out;
    }
    // Counts the calls of that name drawn with gGdi.pens[pen].
    int withPen(const std::string& name, int pen) const
    {
        int n = 0;
        for (const host::DrawCall& c : calls(name))
            if (c.pen == gGdi.pens[pen]) ++n;
        return n;
    }

    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
    std::unique_ptr<NavDatabase> dbs_[4];
    std::unique_ptr<StatesDatabase> states_;
    host::ManualClock clock_;
};

// Places n points on an ellipse around (lat, lon), r degrees of latitude by 1.5 r of longitude,
// starting at the northmost point.
Part ring(double lat, double lon, double r, int n)
{
    Part p;
    for (int i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * i / n;
        p.emplace_back(lat + r * std::cos(a), lon + r * 1.5 * std::sin(a));
    }
    return p;
}

TEST_F(VectorLayersTest, LakeFilledInWaterColoursWithItsIslandBlackAndItsLabelClaimingCells)
{
    NavDbWriter w;
    // An outer ring of 20 points and an island ring of 8 inside it.
    addFeature(w, 10, "BIG LAKE", kCentreLat, kCentreLon, {ring(kCentreLat, kCentreLon, 0.1, 20), ring(kCentreLat - 0.03, kCentreLon, 0.02, 8)});
    install(5, w);
    render(drawWaterLayer, 6);
    const auto polygons = calls("polygon");
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[0].pen, gGdi.pens[43]);
    EXPECT_EQ(polygons[0].brush, gGdi.brushes[17]);
    // 20 points as x, y pairs make 40 values.
    EXPECT_EQ(polygons[0].args.size(), 40u);
    EXPECT_EQ(polygons[1].pen, gGdi.pens[2]);
    EXPECT_EQ(polygons[1].brush, gGdi.brushes[3]);
    const auto labels = calls("drawTextAt");
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, L"BIG LAKE");
    EXPECT_EQ(labels[0].font, gGdi.fonts[10]);
    EXPECT_EQ(labels[0].textColour, host::rgb(255, 255, 255));
    EXPECT_EQ(labels[0].backgroundMode, host::BackgroundMode::Transparent);
    // The label's position is marked in the declutter grid.
    EXPECT_FALSE(gMapView.declutterGrid.isFree(static_cast<int>(labels[0].args[0]), static_cast<int>(labels[0].args[1]), 1, 1));

    // Labels only at the label range and below.
    gMaxMapRangeLakeStreamLabels = 10;
    render(drawWaterLayer, 0);
    EXPECT_EQ(calls("polygon").size(), 2u);
    EXPECT_TRUE(texts().empty());
}

TEST_F(VectorLayersTest, SecondStreamLabelOverTheSameCellsIsNotDrawnButALakeLabelAlwaysIs)
{
    NavDbWriter w;
    const Part line = {{kCentreLat - 0.05, kCentreLon - 0.1}, {kCentreLat + 0.05, kCentreLon + 0.1}};
    addFeature(w, 11, "CREEK ONE", kCentreLat, kCentreLon, {line});
    addFeature(w, 11, "CREEK TWO", kCentreLat, kCentreLon, {line});
    install(5, w);
    render(drawWaterLayer, 6);
    // Both creeks are drawn, but the second label finds its cells already taken by the first.
    EXPECT_EQ(withPen("polyline", 43), 2);
    EXPECT_EQ(texts().size(), 1u);  // whichever comes first in the list wins

    // A lake label on cells a label already holds is drawn anyway (lake labels are not tested).
    NavDbWriter lakes;
    addFeature(lakes, 10, "POND", kCentreLat, kCentreLon, {ring(kCentreLat, kCentreLon, 0.05, 12)});
    addFeature(lakes, 11, "CREEK", kCentreLat, kCentreLon, {line});
    install(5, lakes);
    gMapView.rebuildStage.store(6);
    gMapView.frameCounter.fetch_add(1);
    // Every cell is marked as taken.
    gMapView.declutterGrid.bits.fill(0xFFFFFFFFu);
    recorder_->clear();
    drawWaterLayer(*dc_);
    // The lake label is drawn although every cell is taken; the creek label is not.
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"POND"}));
}

TEST_F(VectorLayersTest, StateOutlinePartOf150PointsIsDrawnAs99ThenTheRestJoinedAndClosed)
{
    StatesDbWriter w;
    // 149 shared points around an ellipse; the run 0 to 148, closed back to point 0, makes 150
    // points.
    for (int i = 0; i < 149; ++i) {
        const double a = 6.283185307179586 * i / 149;
        w.addSharedPointDegrees(kCentreLat + 0.3 * std::cos(a), kCentreLon + 0.45 * std::sin(a));
    }
    w.addOutline(0, {{{StatesDbWriter::Run{0, 148}}}});
    installStates(w);
    setMapScale(100);
    render(drawStateOutlineLayer, 5);
    const auto lines = calls("polyline");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].pen, gGdi.pens[21]);
    // The first piece holds points 0 to 98, 99 points; the second holds 98 to 148 and then 0,
    // which is 51 + 1 = 52.
    ASSERT_EQ(lines[0].args.size(), 99u * 2);
    ASSERT_EQ(lines[1].args.size(), 52u * 2);
    // The second piece starts on the last point of the first and ends on the very first point.
    EXPECT_EQ(lines[1].args[0], lines[0].args[196]);
    EXPECT_EQ(lines[1].args[1], lines[0].args[197]);
    EXPECT_EQ(lines[1].args[102], lines[0].args[0]);
    EXPECT_EQ(lines[1].args[103], lines[0].args[1]);
}

TEST_F(VectorLayersTest, StateOutlineRangeGateThroughTheRenderPass)
{
    StatesDbWriter w;
    const std::uint32_t a = w.addSharedPointDegrees(kCentreLat - 0.2, kCentreLon - 0.2);
    w.addSharedPointDegrees(kCentreLat + 0.2, kCentreLon - 0.2);
    const std::uint32_t c = w.addSharedPointDegrees(kCentreLat + 0.2, kCentreLon + 0.2);
    w.addOutline(0, {{{StatesDbWriter::Run{a, c}}}});
    installStates(w);
    gPositionValid = 1;
    gHeadingValid = 1;
    gShowStateOutlines = 1;
    // Renders enough frames for the view to settle past kMapSettleMs and for the rebuild stages to
    // run. The recorder is cleared each frame, so the count covers the last frame only.
    auto shownAt = [&](int range) {
        setMapScale(range);
        int shown = 0;
        // Settle the new view, then a round of rebuild stages.
        renderMapContent(*dc_);
        clock_.advance(kMapSettleMs);
        for (int i = 0; i < 11; ++i) {
            recorder_->clear();
            renderMapContent(*dc_);
        }
        shown = withPen("polyline", 21);
        return shown;
    };
    // A minimum range of 0 hides outlines at every range; 100 hides them below range 100 and shows
    // them at 100 and above.
    gMinMapRangeStateOutlines = 0;  // "Off"
    EXPECT_EQ(shownAt(500), 0);
    gMinMapRangeStateOutlines = 100;
    EXPECT_EQ(shownAt(50), 0);
    EXPECT_GT(shownAt(100), 0);
    EXPECT_GT(shownAt(150), 0);
}

TEST_F(VectorLayersTest, RoadsAreAWideLineWithABlackCentreAndLabelsUpToRange50)
{
    NavDbWriter w;
    addFeature(w, 12, "ROUTE 9", kCentreLat, kCentreLon, {{{kCentreLat, kCentreLon - 0.3}, {kCentreLat, kCentreLon + 0.3}}});
    install(6, w);
    setMapScale(50);
    render(drawRoadLayer, 7);
    auto lines = calls("polyline");
    ASSERT_EQ(lines.size(), 2u);
    // Pen 44 draws the wide line and pen 2 the black centre, along the same points.
    EXPECT_EQ(lines[0].pen, gGdi.pens[44]);
    EXPECT_EQ(lines[1].pen, gGdi.pens[2]);
    EXPECT_EQ(lines[0].args, lines[1].args);
    const auto labels = calls("drawTextAt");
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, L"ROUTE 9");
    EXPECT_EQ(labels[0].textColour, host::rgb(102, 102, 51));

    // Range 100 is past the label limit of 50; the lines are still drawn.
    setMapScale(100);
    render(drawRoadLayer, 0);
    EXPECT_EQ(calls("polyline").size(), 2u);
    EXPECT_TRUE(texts().empty());

    // Over the background colour: the darker pen and text.
    setMapScale(20);
    // With the background filled, the road takes pen 46 and darker text.
    gMapView.backgroundFilled.store(1);
    render(drawRoadLayer, 0);
    lines = calls("polyline");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].pen, gGdi.pens[46]);
    ASSERT_EQ(calls("drawTextAt").size(), 1u);
    EXPECT_EQ(calls("drawTextAt")[0].textColour, host::rgb(51, 51, 0));
}

TEST_F(VectorLayersTest, RailroadPensByBackgroundAndNoLabels)
{
    NavDbWriter w;
    addFeature(w, 13, "LINE", kCentreLat, kCentreLon, {{{kCentreLat - 0.2, kCentreLon}, {kCentreLat + 0.2, kCentreLon}}});
    install(7, w);
    render(drawRailroadLayer, 8);
    EXPECT_EQ(withPen("polyline", 45), 1);
    EXPECT_TRUE(texts().empty());
    gMapView.backgroundFilled.store(1);
    render(drawRailroadLayer, 0);
    // Over a filled background the railroad takes pen 47.
    EXPECT_EQ(withPen("polyline", 47), 1);
}

TEST_F(VectorLayersTest, ARecordListedFromSeveralCellsIsDrawnOncePerPass)
{
    NavDbWriter w;
    // Across the cell border at -123.75 degrees: listed in two cells.
    addFeature(w, 12, "BORDER ROAD", kCentreLat, kCentreLon, {{{kCentreLat, -123.90}, {kCentreLat, -123.60}}});
    install(6, w);
    render(drawRoadLayer, 7);
    ASSERT_NE(gMapView.roadList, nullptr);
    // Listed in two cells, yet drawn once: one wide line, one centre line and one label.
    EXPECT_EQ(gMapView.roadList->total(), 2u);
    EXPECT_EQ(withPen("polyline", 44), 1);
    EXPECT_EQ(withPen("polyline", 2), 1);
    EXPECT_EQ(texts().size(), 1u);
}

TEST_F(VectorLayersTest, ProjectedPointsAreKeptUntilTheOriginMoves)
{
    NavDbWriter w;
    const std::size_t id =
        w.addBoxDegrees(12, kCentreLat - 0.01, kCentreLat + 0.01, kCentreLon - 0.2, kCentreLon + 0.2,
                        classedFeatureBody(1, kCentreLat, kCentreLon, "R",
                                           {{{kCentreLat, kCentreLon - 0.2}, {kCentreLat, kCentreLon + 0.2}}}));
    NavDatabase& db = install(6, w);
    render(drawRoadLayer, 7);
    const NavDbWriter::Location at = w.location(id);
    NavRecord* r = db.getRecord(at.cell, 12, at.index);
    ASSERT_NE(r, nullptr);
    auto* road = static_cast<FeatureRecord*>(r);
    // The projected points are kept on the part and tagged with an origin generation.
    const LayerOffset* kept = road->part(0)->projected.get();
    ASSERT_NE(kept, nullptr);
    const int generation = road->drawState().originGeneration;
    const LayerOffset first = kept[0];

    moveTo(kCentreLat + 0.2, kCentreLon);  // 12 nm: the origin stays
    render(drawRoadLayer, 0);
    EXPECT_EQ(road->drawState().originGeneration, generation);
    EXPECT_EQ(road->part(0)->projected[0].x, first.x);
    EXPECT_EQ(road->part(0)->projected[0].y, first.y);

    moveTo(kCentreLat + 1.0, kCentreLon);  // 60 nm: a new origin, points made again in place
    render(drawRoadLayer, 0);
    EXPECT_NE(road->drawState().originGeneration, generation);
    // The buffer is the same one, refilled for the new origin.
    EXPECT_EQ(road->part(0)->projected.get(), kept);
    EXPECT_NE(road->part(0)->projected[0].y, first.y);
    // release hands back the record obtained from getRecord.
    r->release();
}

TEST_F(VectorLayersTest, PlacesAllDrawnWithin5NmAndTheThresholdRisesWhenCrowded)
{
    NavDbWriter w;
    // 12 towns of 20000 to 20011 people in a 4 by 3 pattern near the centre, and a hamlet of 100.
    for (int i = 0; i < 12; ++i) {
        w.addPointDegrees(5, kCentreLat + 0.002 * (i % 4), kCentreLon + 0.003 * (i / 4),
                          placeFeatureBody(1, std::string("TOWN").append(std::to_string(i)), 20000 + i));
    }
    w.addPointDegrees(5, kCentreLat - 0.004, kCentreLon, placeFeatureBody(1, "HAMLET", 100));
    install(8, w);

    // Within 5 nm every place is drawn and the threshold stays.
    gMapView.placeThreshold = 50000;
    setMapScale(2);
    render(drawPlaceLayer, 9);
    // At range 2 all 13 squares are drawn although every place lies under the threshold, which
    // stays at 50000; each square is 5 px wide.
    EXPECT_EQ(calls("rectangle").size(), 13u);
    EXPECT_EQ(gMapView.placeThreshold, 50000);
    const auto squares = calls("rectangle");
    EXPECT_EQ(squares[0].pen, gGdi.pens[2]);
    EXPECT_EQ(squares[0].brush, gGdi.brushes[8]);
    EXPECT_EQ(squares[0].args[2] - squares[0].args[0], 5);

    // At 10 nm from -1: 13 shown, 12 of them 10,000 or more above: up by 10,000.
    gMapView.placeThreshold = -1;
    setMapScale(10);
    render(drawPlaceLayer, 0);
    EXPECT_EQ(calls("rectangle").size(), 13u);
    EXPECT_EQ(gMapView.placeThreshold, 9999);
    // 12 shown, all 10,000 above 9,999: up again; then none above 29,999 and 12 near: it stays.
    render(drawPlaceLayer, 0);
    // The hamlet's 100 is under 9999, and every town has at least 9999 + 10000 = 19999, so the
    // threshold rises again.
    EXPECT_EQ(calls("rectangle").size(), 12u);
    EXPECT_EQ(gMapView.placeThreshold, 19999);
    // No town reaches 19999 + 10000 = 29999 now, so the threshold stays.
    render(drawPlaceLayer, 0);
    EXPECT_EQ(calls("rectangle").size(), 12u);
    EXPECT_EQ(gMapView.placeThreshold, 19999);
    // With few shown it falls, but never below -10001.
    gMapView.placeThreshold = 30000;
    // A threshold of 30000 hides every place, and it falls by 10000 to 20000.
    render(drawPlaceLayer, 0);
    EXPECT_EQ(calls("rectangle").size(), 0u);
    EXPECT_EQ(gMapView.placeThreshold, 20000);
    gMapView.placeThreshold = -1;
    NavDbWriter few;
    few.addPointDegrees(5, kCentreLat, kCentreLon, placeFeatureBody(1, "SOLO", 10));
    install(8, few);
    // A single place, SOLO with 10, takes -1 down to the floor of -10001 and keeps it there.
    render(drawPlaceLayer, 9);
    EXPECT_EQ(gMapView.placeThreshold, -10001);
    render(drawPlaceLayer, 0);
    EXPECT_EQ(gMapView.placeThreshold, -10001);
}

TEST_F(VectorLayersTest, MissingDatabasesDrawNothingAndAQueryWithoutResultEmptiesTheList)
{
    // With no database installed, each layer draws nothing.
    for (auto layer : {drawWaterLayer, drawStateOutlineLayer, drawRoadLayer, drawRailroadLayer, drawPlaceLayer}) {
        render(layer, 0);
        EXPECT_TRUE(recorder_->calls().empty());
    }
    NavQueryResult* holder = nullptr;
    // A null result leaves the list empty.
    adoptQueryList(holder, nullptr);
    EXPECT_EQ(holder, nullptr);
}

}  // namespace vector_layers_test
