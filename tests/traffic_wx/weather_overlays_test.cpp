// The lightning and AIRMET overlays with recorded drawing calls on a north-up map around a fixed
// position, the stores filled through their own decoders.
#include "traffic_wx/weather.h"

#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "base/raster/palette_table.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/time.h"
#include "map/map_view.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "settings/map_state_values.h"
#include "settings/units.h"
#include "tests/traffic_wx/weather_frames.h"
#include "traffic_wx/satellite_stores.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;
// Own position for every overlay test; strikes and AIRMET vertices are placed at it or relative to
// it, and the tests assert that it projects onto the 400 x 240 map.
constexpr float kOvLat = 45.0f, kOvLon = -100.0f;
// Base time of the strike sets; the tests stack sets 300 s apart from it, so the chosen set can be
// read back from shownLightningTime().
constexpr std::uint32_t kOvT0 = 1700000000;

// Builds one strike-set message in the order the lightning store's decoder reads it: time, strike
// count, then a latitude and a longitude per strike. Repeated calls leave several sets with
// different times in the store.
void addStrikeSet(std::uint32_t time, const std::vector<std::pair<double, double>>& strikes)
{
    Bytes p;
    wxTestPutU32(p, time);
    wxTestPutU32(p, static_cast<std::uint32_t>(strikes.size()));
    for (auto [lat, lon] : strikes) {
        // Each coordinate is divided by a fixed negative factor, rounded to nearest and kept as a
        // signed 32-bit value, then passed on as its unsigned bit pattern. A positive latitude
        // therefore goes out as a negative integer.
        wxTestPutU32(p, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(lat / -4.190951585769653e-8))));
        wxTestPutU32(p, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(lon / -8.381903171539307e-8))));
    }
    // beginUpdate, feed and commit in this order make one update, with the whole payload fed as a
    // single chunk.
    gLightningStore.beginUpdate();
    gLightningStore.feed(p.data(), p.size());
    gLightningStore.commit();
}

struct OvPolygon {
    std::uint8_t type;
    std::vector<std::pair<std::int32_t, std::int32_t>> vertices;  // arc-seconds
};

// Commits one AIRMET message: a version, a 16-bit polygon count, then per polygon its type byte, a
// one-byte vertex count and each vertex as signed arc-seconds sent as unsigned bit patterns.
void setAirmets(std::uint32_t version, const std::vector<OvPolygon>& polygons)
{
    Bytes p;
    wxTestPutU32(p, version);
    wxTestPutU16(p, static_cast<std::uint16_t>(polygons.size()));
    for (const OvPolygon& poly : polygons) {
        p.push_back(poly.type);
        // The vertex count is a single byte, so the polygons built here stay under 256 vertices.
        p.push_back(static_cast<std::uint8_t>(poly.vertices.size()));
        for (auto [lat, lon] : poly.vertices) {
            wxTestPutU32(p, static_cast<std::uint32_t>(lat));
            wxTestPutU32(p, static_cast<std::uint32_t>(lon));
        }
    }
    gAirmetStore.beginUpdate();
    gAirmetStore.feed(p.data(), p.size());
    gAirmetStore.commit();
}

// Each test draws on a 400 x 240 north-up map page at scale 10 around the fixed own position, with
// the radar shown, the loop off and a recorder on the draw context. TearDown puts the shared
// globals back to neutral values.
class WeatherOverlaysTest : public ::testing::Test {
protected:
    // Manual clock starting at 100000; tests step the lightning loop with advance() instead of
    // waiting.
    host::ManualClock clock{100000};
    std::unique_ptr<host::DrawContext> dc;
    std::shared_ptr<host::DrawRecorder> recorder = std::make_shared<host::DrawRecorder>();
    Weather weather;

    void SetUp() override
    {
        clearWeatherProducts();
        loadSystemPalette();
        // The draw context is made first because createGdiResources, initMapView and initDrawing
        // all take it.
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        setCurrentPage(PageId::MapNorthUp);
        initMapView(*dc, 0, 0, 399, 239);
        gMapView.northUp.store(1);
        // Own position goes in as degrees, as radians and as the cosine of the latitude (about
        // 0.7071 at 45 degrees), all before updateMapCentre is called.
        gOwnLat = kOvLat;
        gOwnLon = kOvLon;
        gOwnLatRad = kOvLat * static_cast<float>(M_PI / 180);
        gOwnLonRad = kOvLon * static_cast<float>(M_PI / 180);
        gCosOwnLat = std::cos(kOvLat * static_cast<float>(M_PI / 180));
        updateMapCentre();
        setMapScale(10);
        weather.initDrawing(*dc, 400, 240);
        // The recorder is attached last, after initDrawing has run.
        dc->attachRecorder(recorder);
        gRadarLoop.store(0);
        gMapRadarShown.store(1);
    }
    // Restores what SetUp changed, own position to zero with a cosine of 1 and the page to Boot,
    // and frees the map view and GDI resources in the reverse order of their creation.
    void TearDown() override
    {
        clearWeatherProducts();
        gRadarLoop.store(0);
        gOwnLat = 0.0f;
        gOwnLon = 0.0f;
        gOwnLatRad = 0.0f;
        gOwnLonRad = 0.0f;
        gCosOwnLat = 1.0f;
        gMapView.northUp.store(0);
        freeMapView();
        deleteGdiResources();
        setCurrentPage(PageId::Boot);
    }
    // Returns the recorded calls with the given name and then clears the recorder. Each use sees
    // only what was drawn since the previous one, and calls of other names are dropped.
    std::vector<host::DrawCall> calls(const char* name)
    {
        std::vector<host::DrawCall> out;
        for (host::DrawCall& c : recorder->calls())
            if (c.name == name) out.push_back(std::move(c));
        recorder->clear();
        return out;
    }
};

}  // namespace

// With the loop on and the radar shown, the set picked is the newest one not later than the frame
// time: at T0 + 400 that is T0 + 300, and before T0 there is none.
TEST_F(WeatherOverlaysTest, StrikeSetChoice)
{
    addStrikeSet(kOvT0, {{kOvLat, kOvLon}});
    addStrikeSet(kOvT0 + 300, {{kOvLat, kOvLon}});
    addStrikeSet(kOvT0 + 600, {{kOvLat, kOvLon}});
    struct Case {
        int loop, radar;
        std::uint32_t radarTime, shown;
    };
    const Case cases[] = {
        {1, 1, kOvT0 + 400, kOvT0 + 300},  // the newest set not later than the frame
        {1, 1, kOvT0 + 300, kOvT0 + 300},
        {1, 1, kOvT0 - 1, 0},              // every set later: none
        {0, 1, kOvT0 + 100, kOvT0 + 600},  // LOOP off: the newest
        {1, 1, 0, kOvT0 + 600},            // time 0: the newest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radarTime);
        // drawLightning is given the loop and radar flags of each case before it draws.
        gRadarLoop.store(c.loop);
        gMapRadarShown.store(c.radar);
        weather.drawLightning(*dc, c.radarTime);
        EXPECT_EQ(weather.shownLightningTime(), c.shown);
        // The one strike of a shown set draws one polyline; when no set is chosen, nothing is
        // drawn and the shown time is 0.
        EXPECT_EQ(calls("polyline").size(), c.shown ? 1u : 0u);
    }
}

// With the radar hidden, the loop runs on the clock, not on the frame time of 1 passed in, which
// would otherwise find no set. Older sets hold 1000 ticks and the newest 3000: 0 and 999 show T0,
// 1000 shows T0 + 300, 2000 to 4999 show T0 + 600, 5000 returns to T0.
TEST_F(WeatherOverlaysTest, LightningLoopsByItselfWhileTheRadarIsOff)
{
    addStrikeSet(kOvT0, {{kOvLat, kOvLon}});
    addStrikeSet(kOvT0 + 300, {{kOvLat, kOvLon}});
    addStrikeSet(kOvT0 + 600, {{kOvLat, kOvLon}});
    gRadarLoop.store(1);
    gMapRadarShown.store(0);
    const std::pair<std::uint32_t, std::uint32_t> steps[] = {
        {0, 0}, {999, 0}, {1, 300}, {1000, 600}, {2999, 600}, {1, 0}, {1000, 300}};
    for (auto [advance, shown] : steps) {
        clock.advance(advance);
        weather.drawLightning(*dc, 1);
        EXPECT_EQ(weather.shownLightningTime(), kOvT0 + shown) << clock.now();
    }
}

// Only the strike at own position falls in the map, so a single four-point zigzag is drawn,
// reaching 3 pixels out on each side of the projected point.
TEST_F(WeatherOverlaysTest, ZigzagAroundTheStrike)
{
    addStrikeSet(kOvT0, {{kOvLat, kOvLon}, {kOvLat + 30, kOvLon}});  // the second far outside the box
    int x = 0, y = 0;
    ASSERT_TRUE(projectToMap(kOvLat, kOvLon, &x, &y));
    // Frame time 0 shows the newest set, the only one here.
    weather.drawLightning(*dc, 0);
    const auto lines = calls("polyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].args, (std::vector<long long>{x + 1, y - 3, x - 3, y, x + 3, y, x - 1, y + 3}));
    EXPECT_EQ(lines[0].pen->colour(), host::rgb(0, 255, 255));
}

// Of the four polygons, type 2 is skipped, the single vertex becomes a red square, the polygon
// whose southern edge lies on n is left out and the one reaching 10 arc-seconds below n is drawn.
TEST_F(WeatherOverlaysTest, AirmetTypesSinglesAndEdges)
{
    float north, west, south, east;
    getMapViewBox(convertDistanceFromUser(static_cast<float>(gMapView.queryRadius.load())), &north, &west, &south, &east);
    // n is the map box's north edge in arc-seconds, truncated toward zero by the cast.
    const auto n = static_cast<std::int32_t>(north * 3600.0f);
    const std::int32_t lat = static_cast<std::int32_t>(kOvLat * 3600), lon = static_cast<std::int32_t>(kOvLon * 3600);
    setAirmets(1, {
                      {2, {{lat, lon}, {lat + 100, lon}, {lat, lon + 100}}},            // type 2: never drawn
                      {1, {{lat, lon}}},                                                  // one vertex: a square
                      {1, {{n, lon}, {n + 3600, lon}, {n + 3600, lon + 3600}}},           // touches the top edge only
                      {1, {{n - 10, lon}, {n + 3600, lon}, {n + 3600, lon + 3600}}},      // reaches 10" inside
                  });
    int x = 0, y = 0;
    ASSERT_TRUE(projectToMap(kOvLat, kOvLon, &x, &y));
    weather.drawAirmets(*dc);
    const auto squares = calls("rectangle");
    ASSERT_EQ(squares.size(), 1u);
    // The square reaches five pixels above and left of the projected vertex and six below and
    // right.
    EXPECT_EQ(squares[0].args, (std::vector<long long>{x - 5, y - 5, x + 6, y + 6}));
    EXPECT_EQ(squares[0].pen->colour(), host::rgb(255, 0, 0));
    // calls() emptied the recorder after the rectangles, so the AIRMETs are drawn again to count
    // the polygons.
    weather.drawAirmets(*dc);
    EXPECT_EQ(calls("polygon").size(), 1u);  // only the one that overlaps
}
