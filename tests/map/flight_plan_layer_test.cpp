// The route on the map with recorded drawing calls: waypoint symbols and labels, waypoints that a
// point layer already shows (airports marked for the airport layer), user waypoints with their
// range limit and their one-per-frame refresh, the legs of the internal plan and of a GPS route,
// the GPS's active leg and the course line that replaces it while the waypoint is held.

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "map/airport_layer.h"
#include "map/flight_plan_layer.h"
#include "map/map_view.h"
#include "map/navaid_layer.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/fix_record.h"
#include "navdb/nav_database.h"
#include "navdb/writer/nav_db_writer.h"
#include "plan/flight_plan.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "plan/plan_store.h"
#include "plan/route.h"
#include "plan/user_waypoints.h"
#include "sensors/gps_receivers.h"
#include "sensors/waypoint_hold.h"
#include "settings/autopilot_state.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "support/unit_root_fixture.h"
#include "support/writer_nav_db.h"

#include "map_record_bodies.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace flight_plan_layer_test {

constexpr float kLat = 47.45f;
constexpr float kLon = -122.31f;
constexpr float kRadPerDeg = 0.017453292f;

// A position dn nm north and de nm east of the centre (flat).
struct Offset {
    float lat, lon;
};
// Returns a position dn nm north and de nm east of the centre. One minute of latitude is one
// nautical mile, so dn / 60 gives degrees north. Meridians converge, so the east distance is
// divided by cos(latitude). At 47.45° the cosine is about 0.676, so 2 nm east adds about 2 / (60 ×
// 0.676) ≈ 0.0493° of longitude.
Offset offsetNm(float dn, float de)
{
    return {kLat + dn / 60.0f, kLon + de / (60.0f * std::cos(kLat * kRadPerDeg))};
}

// One plan waypoint as setPlan builds it. kind goes to PlanWaypoint::kind: the symbol cases draw
// kind 1 as an ellipse and kinds 0 and 2 as triangles. valid = 0 leaves the node out of both
// symbols and legs. record ties the node to a database record, so a layer that already shows it
// can be recognised.
struct Node {
    const char* ident;
    Offset at;
    int kind = 0;
    int valid = 1;
    NavRecord* record = nullptr;
};

// Draws into a 400 × 240 picture with a recorder attached, so each test checks the drawing calls
// rather than pixels.
class FlightPlanLayerTest : public UnitRootFixture {
protected:
    // The recorder is attached last, so nothing drawn while the view is being set up is recorded.
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        setCurrentPage(PageId::MapNorthUp);
        initMapView(*dc_, 0, 0, 399, 239);
        gMapView.northUp.store(1);
        // Own position is set in degrees, in radians and as the cosine of latitude, because the
        // projection reads these globals separately.
        gOwnLat = kLat;
        gOwnLon = kLon;
        gOwnLatRad = kLat * kRadPerDeg;
        gOwnLonRad = kLon * kRadPerDeg;
        gCosOwnLat = std::cos(kLat * kRadPerDeg);
        // Called only after the own-position globals are set, so the centre comes from them.
        updateMapCentre();
        // Scale 10 sits between the user-waypoint limits used below: 5 hides them and 10 still
        // shows them.
        setMapScale(10);
        // Auto declutter is off, so only the explicit range limits decide what is hidden.
        gAutoDeclutter = 0;
        // Both refresh counters are zeroed so that the user-waypoint pass starts at its first
        // entry.
        gUserWaypointRefreshIndex = 0;
        gUserWaypointRefreshTick = 0;
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
    }
    // Puts back every global the tests change, so that no test sees another test's plan, route,
    // destination, hold state or range limits. The plan globals are reset under gPlanMutex and the
    // GPS destination under its own mutex, the same locks the helpers take. gNavDatabase is
    // cleared and the view freed before db_ is destroyed, so nothing still points into the
    // database when it goes.
    void TearDown() override
    {
        {
            std::lock_guard<host::Mutex> lock(gPlanMutex);
            emptyPlanStore();
            clearDirectToTarget();
            gDirectToOrigin = PlanOrigin{};
            gActivePlanOrigin = PlanOrigin{};
            gPlanMode = kPlanModePlan;
        }
        clearUserWaypoints();
        gActiveRoute.clear();
        {
            std::lock_guard<host::Mutex> lock(gGpsDestinationMutex);
            gGpsDestination = GpsWaypoint{};
        }
        gGpsDestinationCurrent = 0;
        gInternalPlanActive = 0;
        gWaypointHoldState = 0;
        gPositionSource = 0;
        gNavSourceCourses[kCourseSlotGps1] = 0.0f;
        gNavSourceCourses[kCourseSlotGps2] = 0.0f;
        gMagneticVariation = 0.0f;
        gLabelFontSize = 0;
        gMaxMapRangeUserWaypoints = 50;
        gMaxMapRangePrivateAirports = 20;
        gMaxMapRangeSmallAirports = 35;
        gMaxMapRangeMediumAirports = 35;
        gMaxMapRangeLargeAirports = 300;
        gMaxMapRangeLowFixIntersect = 50;
        gFixFilter = 0;
        gAutoDeclutter = 1;
        gUserWaypointRefreshIndex = 0;
        gUserWaypointRefreshTick = 0;
        gOwnLat = 0.0f;
        gOwnLon = 0.0f;
        gOwnLatRad = 0.0f;
        gOwnLonRad = 0.0f;
        gCosOwnLat = 1.0f;
        gMapView.northUp.store(0);
        gNavDatabase.store(nullptr);
        freeMapView();
        db_.reset();
        deleteGdiResources();
        setCurrentPage(PageId::Boot);
        UnitRootFixture::TearDown();
    }

    // A nav.db with the airport KAAA, the VOR VAA and the low fix FAA around the centre; their
    // lists loaded into the view.
    void openDatabase()
    {
        // The query box spans ±1° around the centre, so all three points, each 2 nm out, fall
        // inside it.
        NavDbWriter w;
        const Offset a = offsetNm(2.0f, 0.0f), v = offsetNm(0.0f, -2.0f), f = offsetNm(-2.0f, 0.0f);
        auto* airport = new AirportRecord(nullptr, "FIELD", "KAAA", nullptr, nullptr, a.lat, a.lon, 0.0f, 100, 0, 0, 2);
        w.addPointDegrees(0, a.lat, a.lon, mapTestAirportBody(airport));
        w.addPointDegrees(1, v.lat, v.lon, mapTestNavaidBody("VAA", 1));
        w.addPointDegrees(9, f.lat, f.lon, mapTestFixBody("FAA", kFixEnrouteLow));
        installWriterNavDb(w, flash("nav.db"), db_);
        MapView& view = gMapView;
        queryMapAirports(kLat + 1.0f, kLon - 1.0f, kLat - 1.0f, kLon + 1.0f, view.airportRecords, view.airportCount);
        ASSERT_EQ(view.airportCount, 1);
        // Without this filter value the enroute-low fix would not be listed, and the fix count
        // asserted below would be 0.
        gFixFilter = 1;  // ALL
        // Setting rebuildStage to 2 and then 3 lets the navaid layer and then the fix layer
        // rebuild their lists in this call, as the counts asserted afterwards show. The stage goes
        // back to 0 so that later draws do not rebuild again.
        view.rebuildStage = 2;
        drawNavaidLayer(*dc_, kLat + 1.0f, kLon - 1.0f, kLat - 1.0f, kLon + 1.0f);
        view.rebuildStage = 3;
        drawFixLayer(*dc_, kLat + 1.0f, kLon - 1.0f, kLat - 1.0f, kLon + 1.0f);
        view.rebuildStage = 0;
        ASSERT_EQ(view.navaidCount, 1);
        ASSERT_EQ(view.fixCount, 1);
    }
    // These accessors read index 0 because openDatabase leaves exactly one record in each list.
    // They are valid only after openDatabase has run.
    NavRecord* airportRecord() const { return gMapView.airportRecords[0]; }
    NavRecord* navaidRecord() const { return gMapView.navaidRecords[0]; }
    NavRecord* fixRecord() const { return gMapView.fixRecords[0]; }
    // The airport layer keeps this per-record cache: drawn counts what that layer drew, and
    // routeMark is set by the flight-plan layer.
    AirportLayerCache& airportCache() const { return *airportLayerCache(airportRecord()); }

    // The internal plan in PLAN mode with these nodes (and a start point when given).
    static void setPlan(const std::vector<Node>& nodes, const Offset* origin = nullptr)
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        emptyPlanStore();
        PlanWaypoint* tail = nullptr;
        for (const Node& n : nodes) {
            auto* w = new PlanWaypoint;
            w->setIdent(n.ident);
            w->lat = n.at.lat;
            w->lon = n.at.lon;
            w->kind = n.kind;
            w->valid = n.valid;
            w->setNavRecord(n.record);
            w->previous = tail;
            (tail ? tail->next : gActivePlanHead) = w;
            tail = w;
        }
        gActivePlanTail = tail;
        gActivePlanOrigin = origin ? PlanOrigin{1, origin->lat, origin->lon} : PlanOrigin{};
        gPlanMode = kPlanModePlan;
        gInternalPlanActive = 1;
    }
    // Resets the whole GpsWaypoint first, so positions from an earlier call do not survive a call
    // that leaves them out. The present flags are raised only for the positions given.
    // gGpsDestinationCurrent = 1 makes the layer use the destination; the tests clear it to show
    // that it is then ignored.
    static void setDestination(const char* ident, const Offset* waypoint, const Offset* origin)
    {
        std::lock_guard<host::Mutex> lock(gGpsDestinationMutex);
        gGpsDestination = GpsWaypoint{};
        gGpsDestination.valid = true;
        gGpsDestination.destination.assign(ident);
        if (waypoint) {
            gGpsDestination.destinationLatPresent = gGpsDestination.destinationLonPresent = 1;
            gGpsDestination.destinationLat = waypoint->lat;
            gGpsDestination.destinationLon = waypoint->lon;
        }
        if (origin) {
            gGpsDestination.originLatPresent = gGpsDestination.originLonPresent = 1;
            gGpsDestination.originLat = origin->lat;
            gGpsDestination.originLon = origin->lon;
        }
        gGpsDestinationCurrent = 1;
    }
    // With a reference the waypoint becomes relative: range is in tenths of a nautical mile and
    // bearing in tenths of a degree, so 10 is 1.0 nm and 900 is 90.0°. Without one, only the fixed
    // position is stored.
    static void addUserWaypoint(const char* ident, Offset at, const char* reference = nullptr, int rangeTenths = 0,
                                int bearingTenths = 0)
    {
        auto w = std::make_unique<UserWaypoint>();
        std::strncpy(w->ident, ident, sizeof w->ident - 1);
        w->latitude = at.lat;
        w->longitude = at.lon;
        if (reference) {
            w->hasReference = 1;
            std::strncpy(w->referenceIdent, reference, sizeof w->referenceIdent - 1);
            w->range = rangeTenths;
            w->bearing = bearingTenths;
        }
        addUserWaypoint(std::move(w));
    }
    // kUserWaypointDropped means the store refused the waypoint. An ASSERT inside a helper ends
    // only the helper, but the failure is still recorded against the test.
    static void addUserWaypoint(std::unique_ptr<UserWaypoint> w) { ASSERT_NE(::addUserWaypoint(std::move(w)), kUserWaypointDropped); }

    std::vector<host::DrawCall> calls(const char* name) const
    {
        std::vector<host::DrawCall> out;
        for (host::DrawCall& c : recorder_->calls())
            if (c.name == name) out.push_back(std::move(c));
        return out;
    }
    // Returns the label texts in the order they were drawn, which is also the order in which the
    // layer visits the waypoints.
    std::vector<std::wstring> labels() const
    {
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : calls("drawTextAt")) out.push_back(c.text);
        return out;
    }
    // Clears the recorder first so that only this frame's calls are checked. The rotation is 0
    // because the view is north-up.
    void drawWaypoints()
    {
        recorder_->clear();
        drawFlightPlanWaypoints(*dc_, 0.0f);
    }
    // rotation is in radians, the same as the layer takes it.
    void drawLegs(float rotation = 0.0f)
    {
        recorder_->clear();
        drawRouteLegs(*dc_, rotation);
    }
    // Uses the projection the layer uses, unclipped, so the expected polyline points match the
    // drawn ones exactly.
    static host::Point project(Offset at)
    {
        host::Point p;
        projectToMapGreatCircleUnclipped(at.lat, at.lon, &p.x, &p.y);
        return p;
    }
    // Flattens points into x, y pairs in the layout of polyline and polygon arguments.
    static std::vector<long long> points(std::initializer_list<host::Point> list)
    {
        std::vector<long long> out;
        for (const host::Point& p : list) {
            out.push_back(p.x);
            out.push_back(p.y);
        }
        return out;
    }

    // The manual clock starts at 100000, and the tests move it forward with advance(). The refresh
    // test reads it through host::tick() and advances it by kUserWaypointRefreshPeriodMs, so one
    // tick is one millisecond.
    host::ManualClock clock_{100000};
    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
    std::unique_ptr<NavDatabase> db_;
};

// ---- One symbol ----

struct SymbolCase {
    // pen and brush are indexes into gGdi's tables, and text is the expected label colour.
    const char* name;
    int kind;
    bool highlighted;
    const char* shape;
    int pen, brush;
    host::Colour text;
};

class FlightPlanSymbolTest : public FlightPlanLayerTest, public ::testing::WithParamInterface<SymbolCase> {};

TEST_P(FlightPlanSymbolTest, ShapePenBrushAndLabelBelow)
{
    const SymbolCase& c = GetParam();
    // The expected geometry follows from radius 6. The ellipse box is 100−6 … 100+6+1 by 80−6 …
    // 80+6+1, which gives 94, 74, 107, 87. The triangle has its apex at y−5 and its base at y+5,
    // x±5. The label top is 87, just below the symbol.
    ASSERT_EQ(gMapView.waypointSymbolRadius, 6);
    for (int large = 0; large < 2; ++large) {
        // Both label sizes are checked: size 0 uses font 9 and size 1 uses font 0.
        gLabelFontSize = large;
        recorder_->clear();
        drawFlightPlanWaypoint(*dc_, 100, 80, "WPT", c.kind, c.highlighted);
        const std::vector<host::DrawCall> shapes = calls(c.shape);
        ASSERT_EQ(shapes.size(), 1u);
        const std::vector<long long> expected = std::string(c.shape) == "ellipse"
                                                    ? std::vector<long long>{94, 74, 107, 87}
                                                    : points({{100, 75}, {105, 85}, {95, 85}});
        EXPECT_EQ(shapes[0].args, expected);
        EXPECT_EQ(shapes[0].pen, gGdi.pens[c.pen]);
        EXPECT_EQ(shapes[0].brush, gGdi.brushes[c.brush]);
        const std::vector<host::DrawCall> texts = calls("drawTextAt");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, L"WPT");
        EXPECT_EQ(texts[0].font, gGdi.fonts[large ? 0 : 9]);
        EXPECT_EQ(texts[0].textColour, c.text);
        EXPECT_EQ(texts[0].backgroundMode, host::BackgroundMode::Transparent);
        // The recorded font is selected so that textExtent measures with the same font the label
        // used; the label is then centred on x = 100.
        dc_->selectFont(texts[0].font);
        EXPECT_EQ(texts[0].args[0], 100 - dc_->textExtent(L"WPT").cx / 2);
        EXPECT_EQ(texts[0].args[1], 87);
    }
}

// Both highlighted cases expect pen 19, brush 10 and magenta text whatever the shape, so the
// highlight overrides the colours of the waypoint kind.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FlightPlanSymbolTest,
    ::testing::Values(SymbolCase{"Airport", 1, false, "ellipse", 21, 4, host::rgb(255, 255, 255)},
                      SymbolCase{"AirportActive", 1, true, "ellipse", 19, 10, host::rgb(255, 0, 255)},
                      SymbolCase{"Navaid", 2, false, "polygon", 18, 12, host::rgb(255, 255, 255)},
                      SymbolCase{"FixActive", 0, true, "polygon", 19, 10, host::rgb(255, 0, 255)}),
    [](const ::testing::TestParamInfo<SymbolCase>& info) { return std::string(info.param.name); });

// ---- Waypoints a layer shows ----

TEST_F(FlightPlanLayerTest, AWaypointThatALayerDrawsGetsNoSymbolAndAnAirportIsMarkedForTheAirportLayer)
{
    openDatabase();
    gMaxMapRangeLowFixIntersect = 5;  // the fix is listed but hidden at range 10
    MapView& v = gMapView;
    recorder_->clear();
    v.rebuildStage = 3;
    drawFixLayer(*dc_, kLat + 1.0f, kLon - 1.0f, kLat - 1.0f, kLon + 1.0f);
    v.rebuildStage = 0;
    ASSERT_EQ(v.fixCount, 1);
    // Bit 0 of the visible flags records whether a layer drew the record this frame: the fix layer
    // left FAA out, and the navaid layer drew VAA during openDatabase.
    ASSERT_EQ(v.fixVisible[0] & 1u, 0u);
    ASSERT_EQ(v.navaidVisible[0] & 1u, 1u);

    // The airport layer does not show KAAA at first: every airport range is Off.
    gMaxMapRangePrivateAirports = gMaxMapRangeSmallAirports = gMaxMapRangeMediumAirports = gMaxMapRangeLargeAirports = 0;
    drawAirportLayer(*dc_, 0.0f);
    ASSERT_EQ(airportCache().drawn.load(), 0);
    // The plan has four kinds of waypoint: an airport, a VOR that its layer shows, a fix that its
    // layer hides, and a user waypoint with no record.
    setPlan({{"KAAA", offsetNm(2.0f, 0.0f), 1, 1, airportRecord()},
             {"VAA", offsetNm(0.0f, -2.0f), 2, 1, navaidRecord()},
             {"FAA", offsetNm(-2.0f, 0.0f), 0, 1, fixRecord()},
             {"USR", offsetNm(1.0f, 2.0f), 0, 1, nullptr}});
    drawWaypoints();
    // The airport gets this layer's circle once and is marked; the VOR is the navaid layer's.
    EXPECT_EQ(airportCache().routeMark.load(), 1);
    // One ellipse for KAAA. The two triangles are FAA, which this layer draws because the fix
    // layer hid it, and USR. VAA gets nothing here because the navaid layer shows it.
    EXPECT_EQ(calls("ellipse").size(), 1u);
    EXPECT_EQ(calls("polygon").size(), 2u);
    EXPECT_EQ(labels(), (std::vector<std::wstring>{L"KAAA", L"FAA", L"USR"}));

    // Marked, the airport layer shows it at any range; from then on this layer leaves it out.
    drawAirportLayer(*dc_, 0.0f);
    EXPECT_EQ(airportCache().drawn.load(), 1);
    // On the second frame the airport cache reports drawn = 1, so this layer skips KAAA
    // altogether.
    drawWaypoints();
    EXPECT_TRUE(calls("ellipse").empty());
    EXPECT_EQ(labels(), (std::vector<std::wstring>{L"FAA", L"USR"}));
}

// ---- Highlight and user waypoints ----

TEST_F(FlightPlanLayerTest, TheActiveWaypointIsMagentaAndUserWaypointsStopAboveTheirRange)
{
    setPlan({{"AAA", offsetNm(2.0f, 0.0f)}, {"BBB", offsetNm(0.0f, 2.0f)}});
    // HOME is about 1.4 nm away, inside both the view and the user-waypoint limit of 50.
    addUserWaypoint("HOME", offsetNm(-1.0f, -1.0f));
    setDestination("BBB", nullptr, nullptr);
    drawWaypoints();
    // User waypoints are drawn before the plan waypoints, so HOME comes first in every list below.
    std::vector<host::DrawCall> texts = calls("drawTextAt");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, L"HOME");
    EXPECT_EQ(texts[1].text, L"AAA");
    EXPECT_EQ(texts[1].textColour, host::rgb(255, 255, 255));
    EXPECT_EQ(texts[2].text, L"BBB");
    EXPECT_EQ(texts[2].textColour, host::rgb(255, 0, 255));
    const std::vector<host::DrawCall> triangles = calls("polygon");
    ASSERT_EQ(triangles.size(), 3u);
    // Brush 12 is the plain triangle and brush 10 the highlighted one; BBB gets the highlight
    // because it matches the destination ident.
    EXPECT_EQ(triangles[1].brush, gGdi.brushes[12]);
    EXPECT_EQ(triangles[2].brush, gGdi.brushes[10]);
    EXPECT_EQ(triangles[2].pen, gGdi.pens[19]);

    // No destination while the GPS destination is not current.
    gGpsDestinationCurrent = 0;
    drawWaypoints();
    // Index 2 is still BBB, now drawn plain.
    EXPECT_EQ(calls("polygon")[2].brush, gGdi.brushes[12]);

    // A user waypoint named like the destination is highlighted too; above the limit none is drawn.
    setDestination("HOME", nullptr, nullptr);
    drawWaypoints();
    // Triangle 0 is HOME, so a user waypoint is highlighted by ident matching just as plan
    // waypoints are.
    EXPECT_EQ(calls("polygon")[0].brush, gGdi.brushes[10]);
    // A limit of 5 below the scale of 10 hides every user waypoint but no plan waypoint.
    gMaxMapRangeUserWaypoints = 5;
    drawWaypoints();
    EXPECT_EQ(labels(), (std::vector<std::wstring>{L"AAA", L"BBB"}));
    // A limit equal to the scale still shows them, so they are hidden only while the scale is
    // above the limit.
    gMaxMapRangeUserWaypoints = 10;
    drawWaypoints();
    EXPECT_EQ(labels(), (std::vector<std::wstring>{L"HOME", L"AAA", L"BBB"}));
}

TEST_F(FlightPlanLayerTest, OneRelativeUserWaypointIsRecomputedPerFrameAndANewPassWaitsThirtySeconds)
{
    // Zero variation makes bearing 0 true north and 900 tenths due east.
    gMagneticVariationDeg = 0.0f;
    addUserWaypoint("BASE", offsetNm(0.0f, 0.0f));
    // Both relative waypoints start 40 nm north, outside the view, so each label appears only once
    // its waypoint has been recomputed near BASE.
    addUserWaypoint("REL1", offsetNm(40.0f, 0.0f), "BASE", 10, 0);   // 1.0 nm north of BASE
    addUserWaypoint("REL2", offsetNm(40.0f, 0.0f), "BASE", 10, 900);  // 1.0 nm east of BASE
    auto position = [](const char* ident) {
        std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
        const UserWaypoint* w = findUserWaypoint(ident);
        return Offset{w->latitude, w->longitude};
    };
    const host::Tick start = host::tick();

    // Each frame handles only the user waypoint at gUserWaypointRefreshIndex and then moves the
    // index on. BASE has no reference, so nothing is recomputed and the tick stays 0.
    drawWaypoints();  // index 0: BASE has no reference
    EXPECT_EQ(gUserWaypointRefreshIndex.load(), 1);
    EXPECT_EQ(labels(), (std::vector<std::wstring>{L"BASE"}));  // the others still 40 nm away
    EXPECT_EQ(gUserWaypointRefreshTick.load(), 0u);

    // The tick records the time of the last recompute, here start + 100.
    clock_.advance(100);
    drawWaypoints();  // REL1
    EXPECT_NEAR(position("REL1").lat, kLat + 1.0f / 60.0f, 1e-4);
    EXPECT_NEAR(position("REL2").lat, kLat + 40.0f / 60.0f, 1e-4);
    EXPECT_EQ(gUserWaypointRefreshTick.load(), start + 100);
    EXPECT_EQ(labels(), (std::vector<std::wstring>{L"BASE", L"REL1"}));

    clock_.advance(100);
    // REL2 is 1 nm due east, so its latitude is back at kLat. The index now equals the count of 3,
    // which ends the pass.
    drawWaypoints();  // REL2: the pass has reached the end
    EXPECT_NEAR(position("REL2").lat, kLat, 1e-4);
    EXPECT_EQ(gUserWaypointRefreshIndex.load(), 3);
    EXPECT_EQ(labels(), (std::vector<std::wstring>{L"BASE", L"REL1", L"REL2"}));

    // BASE moves; nothing follows until 30 s after the last recompute.
    {
        std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
        findUserWaypoint("BASE")->latitude = kLat + 0.5f / 60.0f;
    }
    // A new pass is timed from the last recompute at start + 200, so one millisecond short of the
    // period leaves the index at 3.
    clock_.advance(kUserWaypointRefreshPeriodMs - 1);
    drawWaypoints();
    EXPECT_EQ(gUserWaypointRefreshIndex.load(), 3);
    EXPECT_NEAR(position("REL1").lat, kLat + 1.0f / 60.0f, 1e-4);
    clock_.advance(1);
    // This frame only restarts the index at 0. The next three frames handle BASE, REL1 and REL2 in
    // turn; REL1 follows BASE to 0.5 + 1.0 = 1.5 nm north.
    drawWaypoints();
    EXPECT_EQ(gUserWaypointRefreshIndex.load(), 0);
    drawWaypoints();
    drawWaypoints();
    EXPECT_NEAR(position("REL1").lat, kLat + 1.5f / 60.0f, 1e-4);
    EXPECT_NEAR(position("REL2").lat, kLat, 1e-4);  // not yet: index 2 comes next
    drawWaypoints();
    EXPECT_NEAR(position("REL2").lat, kLat + 0.5f / 60.0f, 1e-4);

    // Above the range limit nothing is refreshed.
    gMaxMapRangeUserWaypoints = 5;
    const int index = gUserWaypointRefreshIndex.load();
    drawWaypoints();
    EXPECT_EQ(gUserWaypointRefreshIndex.load(), index);
}

// ---- Plans: symbols of both modes ----

TEST_F(FlightPlanLayerTest, StartPointsAreDrawnAsZeroZeroZeroAndDirectToShowsItsTargetAlone)
{
    const Offset origin = offsetNm(-3.0f, 0.0f);
    // AAA is kind 1 and gets the only ellipse. BAD is invalid and is left out. CCC keeps the
    // default kind 0.
    setPlan({{"AAA", offsetNm(2.0f, 0.0f), 1}, {"BAD", offsetNm(0.0f, 1.0f), 0, 0}, {"CCC", offsetNm(0.0f, 2.0f)}},
            &origin);
    drawWaypoints();
    // The start point comes first and is labelled "000".
    EXPECT_EQ(labels(), (std::vector<std::wstring>{L"000", L"AAA", L"CCC"}));
    EXPECT_EQ(calls("ellipse").size(), 1u);

    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        // In direct mode only the direct-to origin and target are drawn; the plan nodes are
        // ignored.
        gPlanMode = kPlanModeDirect;
        gDirectToWaypoint.setIdent("DDD");
        gDirectToWaypoint.valid = 1;
        gDirectToWaypoint.lat = offsetNm(1.0f, 1.0f).lat;
        gDirectToWaypoint.lon = offsetNm(1.0f, 1.0f).lon;
        gDirectToOrigin = PlanOrigin{1, kLat, kLon};
    }
    drawWaypoints();
    EXPECT_EQ(labels(), (std::vector<std::wstring>{L"000", L"DDD"}));

    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        // In inactive mode nothing is drawn, although the plan list is still there.
        gPlanMode = kPlanModeInactive;
    }
    drawWaypoints();
    EXPECT_TRUE(labels().empty());
}

// ---- Legs ----

TEST_F(FlightPlanLayerTest, PlanLegsJoinTheValidWaypointsAndDirectToIsOneLeg)
{
    const Offset origin = offsetNm(-3.0f, 0.0f), a = offsetNm(2.0f, 0.0f), bad = offsetNm(0.0f, 1.0f),
                 c = offsetNm(0.0f, 2.0f);
    setPlan({{"AAA", a}, {"BAD", bad, 0, 0}, {"CCC", c}}, &origin);
    // The path runs origin → AAA → CCC, skipping the invalid node, and is drawn twice with the
    // same points: first with pen 36, then with pen 3.
    drawLegs();
    std::vector<host::DrawCall> lines = calls("polyline");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].args, points({project(origin), project(a), project(c)}));
    EXPECT_EQ(lines[0].pen, gGdi.pens[36]);
    EXPECT_EQ(lines[1].args, lines[0].args);
    EXPECT_EQ(lines[1].pen, gGdi.pens[3]);

    const Offset target = offsetNm(1.0f, 1.0f);
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gPlanMode = kPlanModeDirect;
        gDirectToWaypoint.setIdent("DDD");
        gDirectToWaypoint.valid = 1;
        gDirectToWaypoint.lat = target.lat;
        gDirectToWaypoint.lon = target.lon;
        gDirectToOrigin = PlanOrigin{1, origin.lat, origin.lon};
    }
    // In direct mode there is a single leg from gDirectToOrigin to the target; the plan is not
    // drawn.
    drawLegs();
    lines = calls("polyline");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].args, points({project(origin), project(target)}));

    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        // Without a valid direct-to origin there is no leg at all.
        gDirectToOrigin.valid = 0;
    }
    drawLegs();
    EXPECT_TRUE(calls("polyline").empty());
}

TEST_F(FlightPlanLayerTest, AGpsRouteWithAWaypointLackingAPositionIsDrawnAsTwoLines)
{
    const Offset a = offsetNm(2.0f, -2.0f), b = offsetNm(2.0f, 0.0f), d = offsetNm(-1.0f, 1.0f), e = offsetNm(-2.0f, 2.0f);
    RouteWaypoint wa("AAA", a.lat, a.lon), wb("BBB", b.lat, b.lon), wd("DDD", d.lat, d.lon), we("EEE", e.lat, e.lon);
    // CCC has a name but no position, so the route breaks around it into A–B and D–E, and CCC
    // joins neither.
    RouteWaypoint wc;
    wc.setName("CCC");
    wa.kind = kRouteWaypointAirport;
    for (const RouteWaypoint* w : {&wa, &wb, &wc, &wd, &we}) ASSERT_TRUE(gActiveRoute.append(*w));
    // With the internal plan inactive, the legs come from gActiveRoute.
    gInternalPlanActive = 0;

    drawLegs();
    const std::vector<host::DrawCall> lines = calls("polyline");
    // Each segment is drawn once with pen 36, then both again with pen 3, giving four calls.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].args, points({project(a), project(b)}));
    EXPECT_EQ(lines[1].args, points({project(d), project(e)}));
    EXPECT_EQ(lines[0].pen, gGdi.pens[36]);
    EXPECT_EQ(lines[1].pen, gGdi.pens[36]);
    EXPECT_EQ(lines[2].args, lines[0].args);
    EXPECT_EQ(lines[3].args, lines[1].args);
    EXPECT_EQ(lines[3].pen, gGdi.pens[3]);

    setDestination("DDD", nullptr, nullptr);
    drawWaypoints();
    // CCC gets no label because it has no position to draw at.
    EXPECT_EQ(labels(), (std::vector<std::wstring>{L"AAA", L"BBB", L"DDD", L"EEE"}));
    EXPECT_EQ(calls("ellipse").size(), 1u);  // AAA, an airport
    // AAA is the ellipse, so the triangles are BBB, DDD and EEE, and index 1 is DDD.
    EXPECT_EQ(calls("polygon")[1].brush, gGdi.brushes[10]);  // DDD, the destination
}

// hold goes to gWaypointHoldState, where the cases use both 1 and 2 as held. positionSource 4
// makes the course come from the GPS2 slot. Each entry in lines is x1, y1, x2, y2 in pixels
// relative to the projected waypoint. leg asks for the origin-to-waypoint leg instead.
struct ActiveLegCase {
    const char* name;
    int hold;
    bool origin;
    int positionSource;
    float courseDeg;  // of the GPS that feeds the position
    float rotationDeg;
    bool hsi;
    // Expected lines as offsets from the waypoint (empty: the leg from the origin, or nothing).
    std::vector<std::array<int, 4>> lines;
    bool leg;
};

class FlightPlanActiveLegTest : public FlightPlanLayerTest, public ::testing::WithParamInterface<ActiveLegCase> {};

TEST_P(FlightPlanActiveLegTest, LegOrCourseLine)
{
    const ActiveLegCase& c = GetParam();
    const Offset origin = offsetNm(-2.0f, -2.0f), waypoint = offsetNm(1.0f, 2.0f);
    setDestination("WPT", &waypoint, c.origin ? &origin : nullptr);
    gWaypointHoldState = c.hold;
    gPositionSource = c.positionSource;
    // Position source 4 reads GPS2's course slot; any other value reads GPS1's.
    const int slot = c.positionSource == 4 ? kCourseSlotGps2 : kCourseSlotGps1;
    gNavSourceCourses[slot] = c.courseDeg * kRadPerDeg;
    // The unused slot is offset by 45°, so reading the wrong slot would visibly tilt the line.
    gNavSourceCourses[1 - slot] = (c.courseDeg + 45.0f) * kRadPerDeg;  // the other GPS's: never used
    // The layout flag is put back straight after drawing because TearDown does not reset it.
    gMapView.hsiLayout = c.hsi ? 1 : 0;
    drawLegs(c.rotationDeg * kRadPerDeg);
    gMapView.hsiLayout = 0;
    const std::vector<host::DrawCall> lines = calls("polyline");
    const host::Point w = project(waypoint);
    // Unheld and with an origin, the active leg runs origin → waypoint, drawn with pen 36 and then
    // pen 32.
    if (c.leg) {
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].args, points({project(origin), w}));
        EXPECT_EQ(lines[0].pen, gGdi.pens[36]);
        EXPECT_EQ(lines[1].pen, gGdi.pens[32]);
        return;
    }
    // Each expected line is drawn twice, first with pen 36 and then with pen 32. Its two endpoints
    // are allowed ±1 pixel for rounding.
    ASSERT_EQ(lines.size(), 2 * c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        for (int k = 0; k < 2; ++k) {
            const host::DrawCall& line = lines[2 * i + static_cast<std::size_t>(k)];
            EXPECT_EQ(line.pen, gGdi.pens[k == 0 ? 36 : 32]);
            ASSERT_EQ(line.args.size(), 4u);
            EXPECT_NEAR(line.args[0], w.x + c.lines[i][0], 1) << i;
            EXPECT_NEAR(line.args[1], w.y + c.lines[i][1], 1) << i;
            EXPECT_NEAR(line.args[2], w.x + c.lines[i][2], 1) << i;
            EXPECT_NEAR(line.args[3], w.y + c.lines[i][3], 1) << i;
        }
    }
}

// With course 0 on a north-up map the course line runs 20 px either side of the waypoint
// vertically, with a 16 px bar 12 px to the north. Course 90 gives the same shape turned east. A
// map rotated by 90° cancels a course of 90, so the line is vertical again. A hold replaces the
// leg even when there is an origin, and the HSI layout draws nothing while held.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlightPlanActiveLegTest,
    ::testing::Values(ActiveLegCase{"LegFromTheOrigin", 0, true, 0, 0.0f, 0.0f, false, {}, true},
                      ActiveLegCase{"NoOriginNoLeg", 0, false, 0, 0.0f, 0.0f, false, {}, false},
                      ActiveLegCase{"HeldNorth", 1, true, 0, 0.0f, 0.0f, false, {{0, 20, 0, -20}, {-8, -12, 8, -12}}, false},
                      ActiveLegCase{"HeldEastOnGps2", 2, true, 4, 90.0f, 0.0f, false,
                                    {{-20, 0, 20, 0}, {12, -8, 12, 8}}, false},
                      ActiveLegCase{"HeldEastOnAMapTurnedEast", 1, false, 0, 90.0f, 90.0f, false,
                                    {{0, 20, 0, -20}, {-8, -12, 8, -12}}, false},
                      ActiveLegCase{"HeldInTheHsiLayout", 1, true, 0, 0.0f, 0.0f, true, {}, false}),
    [](const ::testing::TestParamInfo<ActiveLegCase>& info) { return std::string(info.param.name); });

TEST_F(FlightPlanLayerTest, TheCourseLineTurnsTheMagneticCourseTrue)
{
    const Offset waypoint = offsetNm(0.0f, 0.0f);
    setDestination("WPT", &waypoint, nullptr);
    gWaypointHoldState = 1;
    gNavSourceCourses[kCourseSlotGps1] = 100.0f * kRadPerDeg;
    // The course is turned from magnetic to true by subtracting the variation: 100 − 10 = 90 true,
    // a horizontal line from −20 to +20 pixels.
    gMagneticVariation = 10.0f * kRadPerDeg;  // 100 magnetic is 090 true
    drawLegs();
    const std::vector<host::DrawCall> lines = calls("polyline");
    // Four calls: the course line and its bar, each drawn with both pens.
    ASSERT_EQ(lines.size(), 4u);
    const host::Point w = project(waypoint);
    EXPECT_NEAR(lines[0].args[0], w.x - 20, 1);
    EXPECT_NEAR(lines[0].args[1], w.y, 1);
    EXPECT_NEAR(lines[0].args[2], w.x + 20, 1);
    EXPECT_NEAR(lines[0].args[3], w.y, 1);

    // Without a current destination there is nothing to draw through.
    gGpsDestinationCurrent = 0;
    drawLegs();
    EXPECT_TRUE(calls("polyline").empty());
}

}  // namespace flight_plan_layer_test
