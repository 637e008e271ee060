// The airport, navaid and fix layers on a writer-made nav.db: gates, declutter, nearest airport,
// labels, symbol styles, flight categories, the fix filter and the navaid symbols.

#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "map/airport_layer.h"
#include "map/flight_category.h"
#include "map/map_view.h"
#include "map/navaid_layer.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/fix_record.h"
#include "navdb/nav_database.h"
#include "navdb/obj_buf.h"
#include "navdb/writer/nav_db_writer.h"
#include "plan/map_view_state.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "support/unit_root_fixture.h"
#include "support/writer_nav_db.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/metar_report.h"

#include "map_record_bodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace map_point_layers_test {

// Builds small navigation databases with NavDbWriter, puts own position at the centre constants
// with a north-up map, then runs the airport, navaid and fix query and draw functions and checks
// what they leave in each record's layer cache and in the draw recorder, which logs every drawing
// call with its arguments. A test opens a database, sets a map scale, queries a box, draws, and
// then reads back drawnAirports, texts or the raw calls. Parameter tables cover range gates,
// symbol styles, flight categories and fix filters. The last test compares the navaid symbol
// pictures row by row.
constexpr float kPointLayersCentreLat = 47.45f;
constexpr float kPointLayersCentreLon = -122.31f;

// ---- Record bodies (version 2) ----

struct PointLayersAirport {
    const char* ident = "KAAA";
    double lat = kPointLayersCentreLat;
    double lon = kPointLayersCentreLon;
    // Passed to AirportRecord as its use value; the range-gate table gives PRIV 2 and expects that
    // airport's cache to have sizeClass -1.
    std::uint8_t use = 0;
    std::uint16_t runwayFt = 0;  // 0: no runway
    // Course of the first runway end; the second end gets the reciprocal through fmod, so 163
    // gives 343 and 200 gives 380 mod 360 = 20.
    float course = 163.0f;
};

// Builds one serialised airport body: an AirportRecord with fixed name and fixed other arguments,
// its position narrowed to float, and a single runway only when runwayFt is non-zero, then hands
// the record to mapTestAirportBody.
std::vector<std::uint8_t> pointLayersAirportBody(const PointLayersAirport& a)
{
    auto* record = new AirportRecord(nullptr, "FIELD", a.ident, nullptr, nullptr, static_cast<float>(a.lat),
                                     static_cast<float>(a.lon), 0.0f, 100, a.use, 0, 2);
    if (a.runwayFt) {
        // Both ends come from this lambda and both carry designator "16"; only the course differs,
        // and every other field is zero.
        auto end = [&](float course) {
            return std::make_unique<RunwayEnd>("16", 0, course, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f, nullptr, 0, 0);
        };
        // Runway length is runwayFt; the tests choose 2000, 6000 or 9000 ft to put an airport in a
        // different size class.
        record->addRunway(std::make_unique<Runway>("16/34", "ASP", a.runwayFt, 75, 1, end(a.course),
                                                   end(std::fmod(a.course + 180.0f, 360.0f))));
    }
    return mapTestAirportBody(record);
}

// A test ADS-B receiver with METARs for some stations; records the stations asked for.
class PointLayersMetarAdsb : public ADSB {
public:
    bool hasMetar(const char* station) const override
    {
        asked.insert(station);
        return reports.count(station) != 0;
    }
    MetarReport* findMetar(const char* station) const override
    {
        const auto it = reports.find(station);
        return it == reports.end() ? nullptr : new MetarReport(it->second);
    }
    std::map<std::string, MetarReport> reports;
    mutable std::set<std::string> asked;
};

class MapPointLayersTest : public UnitRootFixture {
protected:
    // Order matters: the picture and draw context exist before the GDI resources and the map view
    // are created on them, and own position in degrees, radians (times pi/180) and the latitude
    // cosine are all set before updateMapCentre. Auto-declutter is off and the declutter level is
    // -1, so the range gates alone decide what is shown unless a test turns declutter on.
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        setCurrentPage(PageId::Map);
        // Inclusive corners of the 400 by 240 picture.
        initMapView(*dc_, 0, 0, 399, 239);
        gMapView.northUp.store(1);
        gOwnLat = kPointLayersCentreLat;
        gOwnLon = kPointLayersCentreLon;
        gOwnLatRad = kPointLayersCentreLat * 0.017453292f;
        gOwnLonRad = kPointLayersCentreLon * 0.017453292f;
        gCosOwnLat = std::cos(kPointLayersCentreLat * 0.017453292f);
        updateMapCentre();
        gAirportDeclutterLevel = -1;
        gAirportRecountTime = 0;
        gAutoDeclutter = 0;
        // Attached only after the setup steps, so none of their drawing is logged.
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
    }
    void TearDown() override
    {
        // The global database pointer is cleared before the owned database is destroyed, so the
        // global never points at a freed NavDatabase.
        gNavDatabase.store(nullptr);
        freeMapView();
        db_.reset();
        deleteGdiResources();
        gAdsb = nullptr;
        gMapBackground = 0;
        gFixFilter = 0;
        gAutoDeclutter = 1;
        gAirportDeclutterLevel = -1;
        gAirportRecountTime = 0;
        // These range limits, the fix filter, the background and ADS-B are globals that tests
        // change; they are set back to fixed values here, and the gate table's default row (20,
        // 35, 35, 300) uses the same numbers.
        gMaxMapRangePrivateAirports = 20;
        gMaxMapRangeSmallAirports = 35;
        gMaxMapRangeMediumAirports = 35;
        gMaxMapRangeLargeAirports = 300;
        gMaxMapRangeVor = 50;
        gMaxMapRangeNdb = 10;
        gMaxMapRangeHighFixIntersect = 50;
        gMaxMapRangeLowFixIntersect = 50;
        gMaxMapRangeTermFixIntersect = 10;
        setCurrentPage(PageId::Boot);
        UnitRootFixture::TearDown();
    }

    void open(NavDbWriter& w)
    {
        // Installs the built database as flash file nav.db and keeps ownership in db_.
        installWriterNavDb(w, flash("nav.db"), db_);
    }
    void openAirports(const std::vector<PointLayersAirport>& airports)
    {
        NavDbWriter w;
        // Airports are added as point type 0; the navaid and fix tests below use types 1 and 9.
        for (const PointLayersAirport& a : airports) w.addPointDegrees(0, a.lat, a.lon, pointLayersAirportBody(a));
        open(w);
    }
    void queryAround(float radiusDeg = 1.0f)
    {
        MapView& v = gMapView;
        // North-west and south-east corners of a square around the centre; with the default radius
        // of 1 degree the box runs from 48.45 to 46.45 latitude and from -123.31 to -121.31
        // longitude, and it fills the view's airport list and count.
        queryMapAirports(kPointLayersCentreLat + radiusDeg, kPointLayersCentreLon - radiusDeg,
                         kPointLayersCentreLat - radiusDeg, kPointLayersCentreLon + radiusDeg, v.airportRecords,
                         v.airportCount);
    }
    void drawAirports()
    {
        // Clearing first leaves only this render's calls in the recorder, which is what texts()
        // and the call scans read.
        recorder_->clear();
        drawAirportLayer(*dc_, 0.0f);
    }
    // Linear search of the view's current list that compares the identifier as a wide string of
    // identLength characters; it returns the first match, or nullptr when no record has a cache
    // with that identifier.
    AirportLayerCache* cacheOf(const std::wstring& ident) const
    {
        const MapView& v = gMapView;
        for (int i = 0; i < v.airportCount; ++i) {
            AirportLayerCache* c = airportLayerCache(v.airportRecords[i]);
            if (c && ident == std::wstring(c->ident, c->identLength)) return c;
        }
        return nullptr;
    }
    std::set<std::wstring> drawnAirports() const
    {
        std::set<std::wstring> out;
        const MapView& v = gMapView;
        for (int i = 0; i < v.airportCount; ++i) {
            const AirportLayerCache* c = airportLayerCache(v.airportRecords[i]);
            // An airport counts as drawn only if its drawn flag is set and a shape bit is present,
            // so one that was processed but given no shape is left out.
            if (c && c->drawn.load() && (c->symbolFlags.load() & kAirportShapeMask))
                out.insert(std::wstring(c->ident, c->identLength));
        }
        return out;
    }
    std::vector<std::wstring> texts() const
    {
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : recorder_->calls())
            if (c.name == "drawTextAt") out.push_back(c.text);
        return out;
    }
    bool drewPrivateMarkAt(int x, int y) const
    {
        // The private mark is matched as a 16-argument (8-point) polyline that starts at (x-2,
        // y+3) and ends at (x+2, y+4) relative to the airport's screen position.
        for (const host::DrawCall& c : recorder_->calls())
            if (c.name == "polyline" && c.args.size() == 16 && c.args[0] == x - 2 && c.args[1] == y + 3 &&
                c.args[14] == x + 2 && c.args[15] == y + 4)
                return true;
        return false;
    }

    // Manual clock starting at 100000 ms; the declutter test advances it to cross the recount
    // time.
    host::ManualClock clock_{100000};
    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
    std::unique_ptr<NavDatabase> db_;
};

// ---- Range gates ----

struct PointLayersGateCase {
    const char* name;
    int range;
    // Written to the four per-class global range limits before drawing; 0 switches a class off at
    // every range.
    int privateMax, smallMax, mediumMax, largeMax;
    // Identifiers expected from drawnAirports().
    std::set<std::wstring> drawn;
};

class AirportRangeGates : public MapPointLayersTest, public ::testing::WithParamInterface<PointLayersGateCase> {};

TEST_P(AirportRangeGates, ShowTheClassesWithinTheirMaxima)
{
    const PointLayersGateCase& c = GetParam();
    gMaxMapRangePrivateAirports = c.privateMax;
    gMaxMapRangeSmallAirports = c.smallMax;
    gMaxMapRangeMediumAirports = c.mediumMax;
    gMaxMapRangeLargeAirports = c.largeMax;
    // The four airports are 0.01 degree around the centre and differ only in use and runway
    // length: PRIV is private with a 2000 ft runway, SMAL has 2000 ft, MEDI 6000 ft and LARG 9000
    // ft.
    openAirports({{"PRIV", 47.46, -122.30, 2, 2000}, {"SMAL", 47.44, -122.32, 0, 2000},
                  {"MEDI", 47.46, -122.32, 0, 6000}, {"LARG", 47.44, -122.30, 0, 9000}});
    setMapScale(c.range);
    queryAround();
    ASSERT_EQ(gMapView.airportCount, 4);
    drawAirports();
    EXPECT_EQ(drawnAirports(), c.drawn);
    const AirportLayerCache* priv = cacheOf(L"PRIV");
    ASSERT_NE(priv, nullptr);
    EXPECT_EQ(priv->sizeClass, -1);
    // The private mark is expected exactly when PRIV passes its gate, and its sizeClass stays -1
    // either way.
    EXPECT_EQ(drewPrivateMarkAt(priv->screenX.load(), priv->screenY.load()), c.drawn.count(L"PRIV") != 0);
}

// Each row is checked against the per-class limit: at range 20 all four pass; at 35 PRIV (limit
// 20) drops out; a limit of 0 hides a class even at range 5; at 100 only LARG (limit 300) is left,
// since small and medium stop at 35.
INSTANTIATE_TEST_SUITE_P(
    Table, AirportRangeGates,
    ::testing::Values(
        PointLayersGateCase{"PrivateWithRAt20", 20, 20, 35, 35, 300, {L"PRIV", L"SMAL", L"MEDI", L"LARG"}},
        PointLayersGateCase{"PublicOnlyAt35", 35, 20, 35, 35, 300, {L"SMAL", L"MEDI", L"LARG"}},
        PointLayersGateCase{"SmallOffAt35", 35, 20, 0, 35, 300, {L"MEDI", L"LARG"}},
        PointLayersGateCase{"PrivateOffAt5", 5, 0, 35, 35, 300, {L"SMAL", L"MEDI", L"LARG"}},
        PointLayersGateCase{"OnlyLargeAt100", 100, 20, 35, 35, 300, {L"LARG"}},
        PointLayersGateCase{"NothingWithAllOff", 35, 0, 0, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Declutter ----

TEST_F(MapPointLayersTest, DeclutterRecountShowsOnlyLargeAirportsAndReturnsAfterFiveSeconds)
{
    gAutoDeclutter = 1;
    std::vector<PointLayersAirport> airports;
    // Holds the strings whose c_str pointers the airport entries keep. It is filled completely
    // before any pointer is taken, so no later push_back can move the strings, and it is cleared
    // at the start so every run builds the same 50 names.
    static std::vector<std::string> idents;
    idents.clear();
    for (int i = 0; i < 50; ++i) idents.push_back(std::string("M").append(std::to_string(100 + i)));
    // Ten airports to a row and five rows: i = 23 sits at 47.42, -122.30 and is named M123. All 50
    // have 6000 ft runways, and BIGA alone has 9000 ft.
    for (int i = 0; i < 50; ++i)
        airports.push_back({idents[i].c_str(), 47.40 + 0.01 * (i / 10), -122.36 + 0.02 * (i % 10), 0, 6000});
    airports.push_back({"BIGA", 47.45, -122.31, 0, 9000});
    openAirports(airports);
    setMapScale(35);
    queryAround();
    ASSERT_EQ(gMapView.airportCount, 51);
    drawAirports();  // a recount render: everything drawn, 51 counted of class 1 and up
    EXPECT_EQ(drawnAirports().size(), 51u);
    // 51 counted airports raise the declutter level to 2, and the next recount is due one interval
    // after the current tick.
    EXPECT_EQ(gAirportDeclutterLevel.load(), 2);
    EXPECT_EQ(gAirportRecountTime.load(), host::tick() + kAirportRecountIntervalMs);
    drawAirports();
    // At level 2 the following render keeps only the largest class.
    EXPECT_EQ(drawnAirports(), std::set<std::wstring>{L"BIGA"});

    // Fewer airports in view: the level holds until the next recount, 5000 ms on.
    queryMapAirports(47.455f, -122.315f, 47.445f, -122.305f, gMapView.airportRecords, gMapView.airportCount);
    ASSERT_EQ(gMapView.airportCount, 1);
    // Advancing exactly one interval lands on the due time and the level still holds; one more
    // millisecond passes it, and the recount with a single airport in view drops the level back to
    // -1.
    clock_.advance(kAirportRecountIntervalMs);
    drawAirports();
    EXPECT_EQ(gAirportDeclutterLevel.load(), 2);
    clock_.advance(1);
    drawAirports();
    EXPECT_EQ(gAirportDeclutterLevel.load(), -1);
}

TEST_F(MapPointLayersTest, DeclutterOffShowsEveryClass)
{
    gAutoDeclutter = 0;
    // A preset level is left alone while auto-declutter is off, and both classes are drawn despite
    // it.
    gAirportDeclutterLevel = 2;
    openAirports({{"SMAL", 47.44, -122.32, 0, 2000}, {"LARG", 47.44, -122.30, 0, 9000}});
    setMapScale(35);
    queryAround();
    drawAirports();
    EXPECT_EQ(drawnAirports(), (std::set<std::wstring>{L"SMAL", L"LARG"}));
    EXPECT_EQ(gAirportDeclutterLevel.load(), 2);  // no recount while off
}

// ---- Nearest airport, identifiers ----

TEST_F(MapPointLayersTest, NearestAirportIsTheFirstOfEqualDistances)
{
    // Two airports on one spot (equal distances whatever the rounding) and a farther one first in
    // the list.
    openAirports({{"ONE", 47.47, -122.31, 0, 2000}, {"TWO", 47.47, -122.31, 0, 2000}, {"FAR", 47.40, -122.31, 0, 2000}});
    setMapScale(35);
    queryAround();
    drawAirports();
    const AirportLayerCache* first = nullptr;
    // The expected nearest airport is whichever of ONE and TWO comes first in the query's list, so
    // a tie goes to the earlier record.
    for (int i = 0; i < gMapView.airportCount && !first; ++i) {
        const AirportLayerCache* c = airportLayerCache(gMapView.airportRecords[i]);
        if (c && c->ident != std::wstring(L"FAR")) first = c;
    }
    ASSERT_NE(first, nullptr);
    NavRecord* nearest = gMapView.nearestAirport.load();
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(airportLayerCache(nearest), first);
    // The next render takes the view's new reference before giving back the old one: one stays.
    const std::uint32_t references = nearest->refCount();
    drawAirports();
    EXPECT_EQ(nearest->refCount(), references);
}

TEST_F(MapPointLayersTest, IdentifiersAreCutToFiveAndMissingOnesShowAQuestionMark)
{
    // A seven-letter identifier and a null identifier, neither with a runway.
    openAirports({{"ABCDEFG", 47.46, -122.31, 0, 0}, {nullptr, 47.44, -122.31, 0, 0}});
    setMapScale(35);
    queryAround();
    drawAirports();
    // The cache keeps only the first five characters, and an airport with no identifier gets "?";
    // each label is drawn once.
    EXPECT_NE(cacheOf(L"ABCDE"), nullptr);
    EXPECT_NE(cacheOf(L"?"), nullptr);
    const auto t = texts();
    EXPECT_EQ(std::count(t.begin(), t.end(), L"ABCDE"), 1);
    EXPECT_EQ(std::count(t.begin(), t.end(), L"?"), 1);
}

TEST_F(MapPointLayersTest, WithoutDatabaseTheLayersKeepTheirListsAndDrawNothing)
{
    openAirports({{"KAAA", 47.46, -122.31, 0, 0}});
    setMapScale(35);
    queryAround();
    ASSERT_EQ(gMapView.airportCount, 1);
    // With no database a second query leaves the earlier list and its count in place, and drawing
    // makes no calls.
    gNavDatabase.store(nullptr);
    queryAround();
    drawAirports();
    EXPECT_EQ(gMapView.airportCount, 1);
    EXPECT_TRUE(recorder_->calls().empty());
}

TEST_F(MapPointLayersTest, ViewBoxTouchingThePoleFindsItsAirports)
{
    openAirports({{"POLE", 89.5, 100.0, 0, 0}, {"DATE", 60.0, 179.9, 0, 0}});
    // A box whose north edge is the pole and whose longitudes cover -180 to 180 still returns both
    // the airport near the pole and the one near 180 degrees.
    queryMapAirports(90.0f, -180.0f, 59.0f, 180.0f, gMapView.airportRecords, gMapView.airportCount);
    EXPECT_EQ(gMapView.airportCount, 2);
    // For the whole globe every edge of the query box is clamped to an int32 limit.
    const LayerQueryBox box = layerQueryBox(90.0f, -180.0f, -90.0f, 180.0f);
    EXPECT_EQ(box.north, INT32_MAX);
    EXPECT_EQ(box.east, INT32_MAX);
    EXPECT_EQ(box.south, INT32_MIN);
    EXPECT_EQ(box.west, INT32_MIN);
}

TEST_F(MapPointLayersTest, RunwayLineCrossesTheLargeDiscAlongTheLongestRunway)
{
    // One 6000 ft runway with course 90, so on the north-up map the runway line should be
    // horizontal.
    openAirports({{"KRWY", 47.45, -122.31, 0, 6000, 90.0f}});
    setMapScale(20);
    queryAround();
    drawAirports();
    const AirportLayerCache* c = cacheOf(L"KRWY");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->symbolFlags.load(), kAirportShapeLarge | kAirportFlagLabel);
    const int x = c->screenX.load(), y = c->screenY.load(), r = gMapView.airportSymbolRadius.load();
    bool line = false;
    for (const host::DrawCall& call : recorder_->calls())
        if (call.name == "line" && call.args == std::vector<long long>{x - r, y, x + r, y} && call.pen == gGdi.pens[3])
            line = true;
    EXPECT_TRUE(line) << recorder_->summaries();
}

// ---- Symbol style ----

struct PointLayersStyleCase {
    const char* name;
    // Each field sets one input of setAirportSymbolStyle: the HSI layout, the map background, the
    // mode argument, the runway course (-1 in the rows named without a runway), the view's rebuild
    // stage and the cache's brush beforehand; flags and brush are the expected results.
    int hsi;
    int background;
    int mode;
    float course;
    int stage;
    int brushBefore;
    int flags;
    int brush;
};

class AirportSymbolStyle : public MapPointLayersTest, public ::testing::WithParamInterface<PointLayersStyleCase> {};

TEST_P(AirportSymbolStyle, FirstMatchingRowApplies)
{
    const PointLayersStyleCase& c = GetParam();
    gMapView.hsiLayout = c.hsi;
    gMapView.rebuildStage = c.stage;
    gMapBackground = c.background;
    // A stand-alone cache, so the style is set with no database and no draw.
    AirportLayerCache cache;
    cache.runwayCourse = c.course;
    cache.symbolBrush = c.brushBefore;
    cache.identLength = formatLayerIdent("KSEA", cache.ident);
    setAirportSymbolStyle(cache, c.mode);
    EXPECT_EQ(cache.symbolFlags.load(), c.flags);
    EXPECT_EQ(cache.symbolBrush, c.brush);
    // TearDown does not reset these view fields, so the test restores them itself.
    gMapView.hsiLayout = 0;
    gMapView.rebuildStage = 0;
}

// Rows named with Keeps and Rechooses differ only in stage: with mode 0 a chosen brush of 12
// survives at stage 2, and at stage 1 it is chosen again and becomes 9.
INSTANTIATE_TEST_SUITE_P(
    Table, AirportSymbolStyle,
    ::testing::Values(
        PointLayersStyleCase{"Hsi", 1, 0, 1, 90.0f, 2, -1, 5, 2},
        PointLayersStyleCase{"RadarWithin20WithRunway", 0, 1, 1, 90.0f, 2, -1, 18, 3},
        PointLayersStyleCase{"RadarWithoutRunway", 0, 1, 1, -1.0f, 2, -1, 17, 3},
        PointLayersStyleCase{"RadarKeepsChosenBrush", 0, 1, 0, 90.0f, 2, 12, 17, 12},
        PointLayersStyleCase{"RadarCandidateOnly", 0, 1, 5, 90.0f, 2, -1, 1, 9},
        PointLayersStyleCase{"Within20WithRunway", 0, 0, 1, 90.0f, 2, 12, 6, 9},
        PointLayersStyleCase{"Within20WithoutRunway", 0, 0, 1, -1.0f, 2, -1, 5, 9},
        PointLayersStyleCase{"CandidateOnly", 0, 0, 4, 90.0f, 2, -1, 1, 9},
        PointLayersStyleCase{"KeepsBrushBetweenStages", 0, 0, 0, 90.0f, 2, 12, 5, 12},
        PointLayersStyleCase{"RechoosesOnStage1", 0, 0, 0, 90.0f, 1, 12, 5, 9},
        PointLayersStyleCase{"MetarColoursWithoutReport", 0, 0, 2, 90.0f, 1, -1, 5, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- METARs ----

MetarReport pointLayersMetar(std::uint8_t visibilityKind, int whole, int numerator, int denominator,
                             std::vector<SkyLayer> sky = {})
{
    // Sets only visibility and sky layers; every other report field keeps its default.
    MetarReport r;
    r.visibilityKind = visibilityKind;
    r.visibilityWhole = whole;
    r.visibilityNumerator = numerator;
    r.visibilityDenominator = denominator;
    r.skyLayers = std::move(sky);
    return r;
}

TEST_F(MapPointLayersTest, MetarsBackgroundBoxesStationsInTheirCategoryColour)
{
    PointLayersMetarAdsb adsb;
    // 10 statute miles is VFR by the category table below; 2 miles is IFR.
    adsb.reports["KSEA"] = pointLayersMetar(kVisibilityStatuteMiles, 10, 0, 0);
    adsb.reports["KBFI"] = pointLayersMetar(kVisibilityStatuteMiles, 2, 0, 0);
    gAdsb = &adsb;
    gMapBackground = kMapBackgroundMetars;
    gMapView.rebuildStage = 1;
    // With small airports switched off, BFI (2000 ft) is expected to be shown only because it has
    // a METAR.
    gMaxMapRangeSmallAirports = 0;  // BFI shows only for its METAR
    openAirports({{"SEA", 47.44, -122.30, 0, 9000}, {"BFI", 47.53, -122.30, 0, 2000}, {"X", 47.45, -122.33, 0, 9000}});
    setMapScale(35);
    queryAround();
    drawAirports();
    // Two- and three-letter identifiers are looked up with a K in front, so SEA asks for KSEA; the
    // single-letter X is never asked for.
    EXPECT_EQ(adsb.asked, (std::set<std::string>{"KSEA", "KBFI"}));  // a 1-letter identifier is never looked up
    const AirportLayerCache* sea = cacheOf(L"SEA");
    const AirportLayerCache* bfi = cacheOf(L"BFI");
    ASSERT_TRUE(sea && bfi);
    EXPECT_EQ(sea->symbolFlags.load(), kAirportFlagMetarBox | kAirportShapeSmall);
    EXPECT_EQ(sea->symbolBrush, kCategoryBrushVfr);
    // BFI's brush is not checked here, only that it was drawn with the METAR-only flag.
    EXPECT_EQ(bfi->symbolFlags.load(), kAirportShapeSmall | kAirportFlagMetarOnly);
    EXPECT_EQ(bfi->drawn.load(), 1);
    bool box = false;
    for (const host::DrawCall& c : recorder_->calls())
        if (c.name == "drawTextAt" && c.text == L"SEA") {
            // The SEA label counts as boxed only if its drawTextAt call is found, and its text
            // must be black.
            EXPECT_EQ(c.textColour, host::rgb(0, 0, 0));  // black on the VFR brush
            box = true;
        }
    EXPECT_TRUE(box) << recorder_->summaries();
    // Restored by hand because TearDown does not reset the rebuild stage and the adsb object goes
    // out of scope here.
    gAdsb = nullptr;
    gMapView.rebuildStage = 0;
}

struct PointLayersCategoryCase {
    const char* name;
    // Report passed to both functions; miles is the expected metarVisibilityMiles result and brush
    // the expected flightCategoryBrush result.
    MetarReport report;
    int miles;
    int brush;
};

// Uses no fixture, since both functions take only a report.
class FlightCategory : public ::testing::TestWithParam<PointLayersCategoryCase> {};

TEST_P(FlightCategory, ColoursByVisibilityAndCeiling)
{
    EXPECT_EQ(metarVisibilityMiles(GetParam().report), GetParam().miles);
    EXPECT_EQ(flightCategoryBrush(GetParam().report), GetParam().brush);
}

// A sky layer from a cover code and a base; in the rows, cover 5 and 6 set a ceiling, while cover
// 3 and 4 do not.
SkyLayer pointLayersSky(std::uint8_t cover, std::uint16_t base) { return {cover, base}; }

// The rows test both sides of each limit: ceiling bases 4 and 5, 9 and 10, and 30 and 31, and
// visibility of 2 and 3 miles and of 5 and 6 miles. Fractions are dropped, so 1 1/2 gives 1 and
// 1/2 gives 0. Metre visibility converts 9999 to 6 and the largest int to 1334384 without
// overflow. A numerator without a denominator reads as 3, and no visibility gives -1 and brush 3
// whatever the ceiling.
INSTANTIATE_TEST_SUITE_P(
    Table, FlightCategory,
    ::testing::Values(
        PointLayersCategoryCase{"Ceiling4Lifr", pointLayersMetar(1, 10, 0, 0, {pointLayersSky(6, 4)}), 10, 10},
        PointLayersCategoryCase{"Ceiling5Ifr", pointLayersMetar(1, 10, 0, 0, {pointLayersSky(5, 5)}), 10, 6},
        PointLayersCategoryCase{"HalfMileLifr", pointLayersMetar(1, 0, 1, 2), 0, 10},
        PointLayersCategoryCase{"Ceiling9Ifr", pointLayersMetar(1, 10, 0, 0, {pointLayersSky(5, 9)}), 10, 6},
        PointLayersCategoryCase{"Ceiling10Mvfr", pointLayersMetar(1, 10, 0, 0, {pointLayersSky(5, 10)}), 10, 12},
        PointLayersCategoryCase{"TwoMilesIfr", pointLayersMetar(1, 2, 0, 0), 2, 6},
        PointLayersCategoryCase{"ThreeMilesMvfr", pointLayersMetar(1, 3, 0, 0), 3, 12},
        PointLayersCategoryCase{"Ceiling30Mvfr", pointLayersMetar(1, 10, 0, 0, {pointLayersSky(6, 30)}), 10, 12},
        PointLayersCategoryCase{"Ceiling31Vfr", pointLayersMetar(1, 10, 0, 0, {pointLayersSky(6, 31)}), 10, 7},
        PointLayersCategoryCase{"FiveMilesMvfr", pointLayersMetar(1, 5, 0, 0), 5, 12},
        PointLayersCategoryCase{"SixMilesVfr", pointLayersMetar(1, 6, 0, 0), 6, 7},
        PointLayersCategoryCase{"OneAndAHalfUnder800FtIfr",
                                pointLayersMetar(1, 1, 1, 2, {pointLayersSky(4, 3), pointLayersSky(6, 8)}), 1, 6},
        PointLayersCategoryCase{"LessThanAQuarterLifr", pointLayersMetar(2, 0, 1, 4), 0, 10},
        PointLayersCategoryCase{"Metres9999Vfr", pointLayersMetar(3, 0, 9999, 0), 6, 7},
        PointLayersCategoryCase{"MetresLargestNoOverflow", pointLayersMetar(3, 0, 2147483647, 0), 1334384, 7},
        PointLayersCategoryCase{"NumeratorWithoutDenominator", pointLayersMetar(4, 0, 3, 0), 3, 12},
        PointLayersCategoryCase{"NoVisibilityBlack", pointLayersMetar(0, 0, 0, 0, {pointLayersSky(6, 2)}), -1, 3},
        PointLayersCategoryCase{"NoCeilingTenMilesVfr", pointLayersMetar(1, 10, 0, 0), 10, 7},
        PointLayersCategoryCase{"LowFewAndScatteredAreNoCeiling",
                                pointLayersMetar(1, 10, 0, 0, {pointLayersSky(3, 2), pointLayersSky(4, 3)}), 10, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Navaids and fixes ----

TEST_F(MapPointLayersTest, TacanAndDmeAreListedButNeverDrawnAndVorAndNdbKeepTheirLimits)
{
    NavDbWriter w;
    // Navaid type codes 1, 2, 3, 4, 5, 7 and 9, added as point type 1 and spaced 0.015 degree
    // apart in latitude.
    const std::vector<std::pair<std::string, int>> navaids = {{"VOR", 1}, {"VTC", 2}, {"TAC", 3}, {"VDM", 4},
                                                              {"NDB", 5}, {"NDM", 7}, {"DME", 9}};
    for (std::size_t i = 0; i < navaids.size(); ++i)
        w.addPointDegrees(1, 47.40 + 0.015 * static_cast<double>(i), -122.31, mapTestNavaidBody(navaids[i].first, navaids[i].second));
    open(w);
    // Each label must come with exactly one copyKeyed symbol blit, so the set of texts stands for
    // the set of symbols drawn.
    auto drawnTexts = [&](int range) {
        setMapScale(range);
        gMapView.rebuildStage = 2;
        recorder_->clear();
        drawNavaidLayer(*dc_, 48.0f, -123.0f, 47.0f, -121.0f);
        const auto t = texts();
        std::set<std::wstring> out(t.begin(), t.end());
        std::size_t symbols = 0;
        for (const host::DrawCall& c : recorder_->calls()) symbols += c.name == "copyKeyed";
        EXPECT_EQ(symbols, out.size());
        return out;
    };
    // At 50 only the VOR-limited types show; TAC (3) and DME (9) are never drawn, yet all seven
    // are still in the view's list.
    EXPECT_EQ(drawnTexts(50), (std::set<std::wstring>{L"VOR", L"VTC", L"VDM"}));
    EXPECT_EQ(gMapView.navaidCount, 7);
    // At 10 the NDB types (5 and 7) are within their limit of 10 as well.
    EXPECT_EQ(drawnTexts(10), (std::set<std::wstring>{L"VOR", L"VTC", L"VDM", L"NDB", L"NDM"}));
    gMaxMapRangeVor = 0;
    // A VOR limit of 0 removes the VOR types even at range 10.
    EXPECT_EQ(drawnTexts(10), (std::set<std::wstring>{L"NDB", L"NDM"}));
    // Labels centred above the symbol.
    const NavaidLayerCache* c = navaidLayerCache(gMapView.navaidRecords[4]);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->navaidType, 5);
    for (const host::DrawCall& call : recorder_->calls())
        if (call.name == "drawTextAt" && call.text == L"NDB") {
            // Label left edge is half its width left of the symbol centre, and its top is
            // labelHeight plus 6 pixels above the centre.
            EXPECT_EQ(call.args[0], c->screenX.load() - c->labelWidth / 2);
            EXPECT_EQ(call.args[1], c->screenY.load() - c->labelHeight - 6);
        }
}

struct PointLayersFixCase {
    const char* name;
    int filter;
    int range;
    std::set<std::wstring> shown;
};

class FixFilter : public MapPointLayersTest, public ::testing::WithParamInterface<PointLayersFixCase> {};

TEST_P(FixFilter, MasksAndTheLargerLimit)
{
    // High fixes reach range 50, while low and terminal fixes stop at 10.
    gMaxMapRangeHighFixIntersect = 50;
    gMaxMapRangeLowFixIntersect = 10;
    gMaxMapRangeTermFixIntersect = 10;
    NavDbWriter w;
    w.addPointDegrees(9, 47.40, -122.31, mapTestFixBody("LOW", kFixEnrouteLow));
    w.addPointDegrees(9, 47.42, -122.31, mapTestFixBody("HIGH", kFixEnrouteHigh));
    w.addPointDegrees(9, 47.44, -122.31, mapTestFixBody("TERM", kFixTerminal));
    w.addPointDegrees(9, 47.46, -122.31, mapTestFixBody("BOTH", kFixEnrouteLow | kFixEnrouteHigh));
    w.addPointDegrees(9, 47.48, -122.31, mapTestFixBody("RNAV", kFixRnav));
    open(w);
    gFixFilter = GetParam().filter;
    setMapScale(GetParam().range);
    gMapView.rebuildStage = 3;
    drawFixLayer(*dc_, 48.0f, -123.0f, 47.0f, -121.0f);
    // All five fixes are listed whatever the filter; the filter and range only decide which are
    // drawn.
    EXPECT_EQ(gMapView.fixCount, 5);
    const auto t = texts();
    EXPECT_EQ(std::set<std::wstring>(t.begin(), t.end()), GetParam().shown);
    std::size_t triangles = 0;
    // Each drawn fix is counted as a polyline with 8 arguments (four points), one for each label.
    for (const host::DrawCall& c : recorder_->calls()) triangles += c.name == "polyline" && c.args.size() == 8;
    EXPECT_EQ(triangles, GetParam().shown.size());
}

// A fix marked both low and high takes the larger of its two limits: with the low filter at 35,
// LOW (limit 10) drops out while BOTH stays under the high limit of 50. RNAV shows only with the
// all filter, and an unknown choice such as 7 shows nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, FixFilter,
    ::testing::Values(PointLayersFixCase{"NoneAt5", 0, 5, {}},
                      PointLayersFixCase{"AllAt5", 1, 5, {L"LOW", L"HIGH", L"TERM", L"BOTH", L"RNAV"}},
                      PointLayersFixCase{"AllAt35", 1, 35, {L"HIGH", L"BOTH"}},
                      PointLayersFixCase{"HiAt35", 2, 35, {L"HIGH", L"BOTH"}},
                      PointLayersFixCase{"LoAt35", 3, 35, {L"BOTH"}},
                      PointLayersFixCase{"LoAt10", 3, 10, {L"LOW", L"BOTH"}},
                      PointLayersFixCase{"TermAt10", 4, 10, {L"TERM"}},
                      PointLayersFixCase{"UnknownChoiceShowsNone", 7, 5, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FixFilterMenu, HandlersSetTheFilterAndTheChoiceFollows)
{
    int (*const handlers[])(int) = {&onFixFilterNone, &onFixFilterAll, &onFixFilterHi, &onFixFilterLo, &onFixFilterTerm};
    // Going from 4 down to 0 means every call changes the filter from its previous value, so a
    // handler that did nothing would fail on the first step.
    for (int i = 4; i >= 0; --i) {
        EXPECT_EQ(handlers[i](0), 0);
        EXPECT_EQ(gFixFilter.load(), i);
        EXPECT_EQ(getFixFilterChoice(), i);
    }
    // An out-of-range filter reads back as choice 0.
    gFixFilter = 9;
    EXPECT_EQ(getFixFilterChoice(), 0);
    // Masks for choices 1 to 4: all bits, then 2, 1 and 8 as shown.
    EXPECT_EQ(fixFilterMask(1), 0xFF);
    EXPECT_EQ(fixFilterMask(2), 2);
    EXPECT_EQ(fixFilterMask(3), 1);
    EXPECT_EQ(fixFilterMask(4), 8);
    // Plain TEST with no fixture TearDown, so the global is reset here.
    gFixFilter = 0;
}

TEST_F(MapPointLayersTest, FixQueryWithoutResultInstallsAnEmptyList)
{
    NavDbWriter w;
    w.addPointDegrees(9, 47.40, -122.31, mapTestFixBody("LOW", kFixEnrouteLow));
    open(w);
    gFixFilter = 1;
    setMapScale(5);
    gMapView.rebuildStage = 3;
    drawFixLayer(*dc_, 48.0f, -123.0f, 47.0f, -121.0f);
    ASSERT_EQ(gMapView.fixCount, 1);
    // A later query that finds nothing replaces the old list with an empty one instead of keeping
    // the earlier fix.
    drawFixLayer(*dc_, 10.0f, 10.0f, 9.0f, 11.0f);  // a box without fixes
    EXPECT_EQ(gMapView.fixCount, 0);
}

// ---- Navaid symbols, pixel for pixel ----

std::vector<std::string> pointLayersSymbolRows(const host::Picture& p)
{
    // One string per pixel row: '.' for black, '#' for blue and '?' for any other colour, so a
    // stray colour shows up in the failure output.
    std::vector<std::string> rows;
    for (int y = 0; y < p.height(); ++y) {
        std::string row;
        for (int x = 0; x < p.width(); ++x) {
            const host::Colour c = p.colourAt(x, y);
            row += c == host::rgb(0, 0, 0) ? '.' : c == host::rgb(0, 0, 255) ? '#' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_F(MapPointLayersTest, NavaidSymbolsPixelForPixel)
{
    const MapView& v = gMapView;
    // One size for each type code 1 to 9; types 3, 6, 8 and 9 have size 0 and no symbol picture.
    EXPECT_EQ(v.navaidSymbolSizes, (std::array<int, 9>{9, 11, 0, 9, 13, 0, 13, 0, 0}));
    for (int type : {3, 6, 8, 9}) EXPECT_FALSE(v.navaidSymbols[type - 1]) << type;
    const std::map<int, std::vector<std::string>> expected = {
        {1, {"..#####..", ".#....#..", ".#.....#.", "#......#.", "#...#...#", ".#......#", ".#.....#.", "..#....#.",
             "..#####.."}},
        {2, {"..###.###..", "..#######..", ".####.####.", ".###...###.", "####...####", "###..#..###", "###.....###",
             "..#.....#..", "..########.", "..########.", "..########."}},
        {4, {"#########", "##....#.#", "##.....##", "#......##", "#...#...#", "##......#", "##.....##", "#.#....##",
             "#########"}},
        {5, {"......#......", ".#.........#.", "....#####....", "...#.....#...", "..#.......#..", "..#.......#..",
             "#.#...#...#.#", "..#.......#..", "..#.......#..", "...#.....#...", "....#####....", ".#.........#.",
             "......#......"}},
    };
    // Each expected picture is square with the side length listed for its type, for example 9 rows
    // of 9 for type 1.
    for (const auto& [type, rows] : expected) {
        ASSERT_TRUE(v.navaidSymbols[type - 1]) << type;
        EXPECT_EQ(pointLayersSymbolRows(*v.navaidSymbols[type - 1]), rows) << "type " << type;
    }
    EXPECT_EQ(pointLayersSymbolRows(*v.navaidSymbols[6]), expected.at(5));  // NDB/DME
}

}  // namespace map_point_layers_test
