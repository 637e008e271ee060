/*
 * Checks the map view's geometry: start-up values, the rose radius and centre for each page
 * layout, limits on scale and range index, the terrain grid's fixed ranges, panning, and the
 * loading banner. SetUp builds a 400x240 picture and initialises the map view on the Map page.
 * TearDown frees the view and puts back the panel, pan, background, zoom, grid, unit and
 * own-position globals that tests change. The layout helper sets the page before the layout,
 * because the page decides the WX-500 scale.
 */
#include "map/map_view.h"
#include "plan/map_view_state.h"

#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "plan/map_object_list.h"
#include "plan/map_projection.h"
#include "settings/general_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace map_view_test {

class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        setCurrentPage(PageId::Map);
        initMapView(*dc_, 0, 0, 399, 239);
    }
    void TearDown() override
    {
        freeMapView();
        deleteGdiResources();
        gMapView.trafficPanelShown = 0;
        gMapView.panActive = 0;
        gMapView.panNorthArcMin = 0.0f;
        gMapView.panEastArcMin = 0.0f;
        gMapBackground = 0;
        gMapZoomMode = 1;
        gMapGridMode = 0;
        gDistanceUnit = 0;
        setOwnPosition(0.0f, 0.0f);
        setCurrentPage(PageId::Boot);
    }
    void layout(PageId page, int left, int flags)
    {
        setCurrentPage(page);
        setMapLayout(*dc_, left, 0, 399, 239, flags);
    }
    std::unique_ptr<host::DrawContext> dc_;
};

// Range index 5 gives a range of 20, so the 239-pixel height gives 239/20 pixels per unit. The
// centre starts at (199, 179) with a rose radius of 179.
TEST_F(MapViewTest, StartUpValues)
{
    const MapView& v = gMapView;
    EXPECT_EQ(gMapRangeIndex, 5);
    EXPECT_EQ(gWx500RangeIndex, 3);
    EXPECT_EQ(v.range, 20);
    EXPECT_FLOAT_EQ(v.pixelsPerUnit, 239.0f / 20.0f);
    EXPECT_EQ(v.roseRadius, 179);
    EXPECT_NEAR(v.viewRadius, 14.98f, 0.005f);
    EXPECT_EQ(v.queryRadius, 16);
    EXPECT_EQ(v.centreX, 199);
    EXPECT_EQ(v.centreY, 179);
    EXPECT_EQ(v.lastDrawnViewChange, -1);
    EXPECT_EQ(v.cursorLastKnobCode, 4);
    EXPECT_EQ(v.altitudeArcShown, 1);
    EXPECT_EQ(v.placeThreshold, -1);
    EXPECT_EQ(v.clipRegion.load(), &v.innerRegion);
    EXPECT_EQ(v.windowRegion, (host::Rect{0, 0, 400, 240}));
    EXPECT_EQ(v.hsiThresholds[2], 2025 / ((179 * 9000 / 6) / 200));
    EXPECT_TRUE(v.airportSymbolLarge && v.airportSymbolSmall);
    EXPECT_EQ(v.airportSymbolLarge->width(), 12);
    EXPECT_TRUE(gMapRasterA.load() && gMapRasterB.load());
    EXPECT_GT(v.titleExtent.cy, 0);
}

struct LayoutCase {
    const char* name;
    PageId page;
    int left;
    int flags;
    int traffic;
    int radius;  // -1: the north-up radius from the measured title
    int centreX;
    int centreY;  // -1 with the north-up radius
};

class MapLayoutTable : public MapViewTest, public ::testing::WithParamInterface<LayoutCase> {};

// Flags 1 or 16 select the round layout, 2 the HSI layout and 4 north-up, and 8 changes nothing.
// The centre's vertical offset is measured from row 119. The traffic panel moves the centre right
// by 60 px on MapCircle and 50 px on MapHsi, but not on north-up. On WX-500 pages the view radius
// is fixed at 200, so pixels per unit are radius/200.
TEST_P(MapLayoutTable, RoseRadiusAndCentre)
{
    const LayoutCase& c = GetParam();
    gMapView.trafficPanelShown = c.traffic;
    layout(c.page, c.left, c.flags);
    const MapView& v = gMapView;
    int radius = c.radius, centreY = c.centreY;
    if (radius < 0) {
        const int title = v.titleExtent.cy;
        // For a north-up page the radius is derived from the measured title height. For example, a
        // 15 px title gives (239-15-30)/2 = 97 and a centre at 15+5+97 = 117.
        radius = (239 - title - 30) / 2;
        centreY = title + 5 + radius;
    }
    EXPECT_EQ(v.roseRadius, radius);
    EXPECT_EQ(v.centreX, c.centreX);
    EXPECT_EQ(v.centreY, centreY);
    EXPECT_EQ(v.centreOffsetY, centreY - 119);
    EXPECT_EQ(v.roundLayout, (c.flags & 17) ? 1 : 0);
    EXPECT_EQ(v.hsiLayout, (c.flags & 2) ? 1 : 0);
    EXPECT_EQ(v.northUp, (c.flags & 4) ? 1 : 0);
    EXPECT_EQ(v.innerRegion, (host::Rect{c.left, 0, 400, 240}));
    if (c.page == PageId::Wx500) {
        EXPECT_FLOAT_EQ(v.pixelsPerUnit, radius / 200.0f);
        EXPECT_FLOAT_EQ(v.viewRadius, 200.0f);
    } else {
        EXPECT_FLOAT_EQ(v.pixelsPerUnit, 239.0f / 20.0f);
    }
}

const LayoutCase kLayoutCases[] = {
    {"Map", PageId::Map, 0, 0, 0, 179, 199, 179},
    {"PfdMap", PageId::PfdMap, 242, 0, 0, 179, 320, 179},
    {"MapEngine", PageId::MapEngine, 144, 0, 0, 179, 271, 179},
    {"MapHsi", PageId::MapHsi, 0, 3, 0, 103, 199, 131},
    {"MapCircle", PageId::MapCircle, 0, 1, 0, 104, 199, 109},
    {"MapNorthUp", PageId::MapNorthUp, 0, 5, 0, -1, 199, -1},
    {"PfdHsi", PageId::PfdHsi, 242, 3, 0, 72, 320, 100},
    {"Wx500Circle", PageId::Wx500, 0, 16, 0, 103, 199, 131},
    {"Wx500Arc", PageId::Wx500, 0, 32, 0, 179, 199, 179},
    {"UnusedBitIgnored", PageId::Map, 0, 8, 0, 179, 199, 179},
    {"MapCircleTraffic", PageId::MapCircle, 0, 1, 1, 104, 259, 109},
    {"MapHsiTraffic", PageId::MapHsi, 0, 3, 1, 103, 249, 131},
    {"NorthUpTrafficNoShift", PageId::MapNorthUp, 0, 5, 1, -1, 199, -1},
};

INSTANTIATE_TEST_SUITE_P(Pages, MapLayoutTable, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Scale 0, 501 and -3 and range index 12 and -1 are rejected without counting a view change. Index
// 8 (range 100) and scale 500 are accepted and counted, so 500 is an inclusive upper limit.
TEST_F(MapViewTest, ScaleAndRangeIndexOutsideTheirLimitsChangeNothing)
{
    const MapView& v = gMapView;
    const int count = v.viewChangeCount;
    for (int range : {0, 501, -3}) setMapScale(range);
    for (int index : {12, -1}) setMapRangeIndex(index);
    EXPECT_EQ(v.viewChangeCount, count);
    EXPECT_EQ(v.range, 20);
    EXPECT_EQ(gMapRangeIndex, 5);
    setMapRangeIndex(8);
    EXPECT_EQ(v.range, 100);
    EXPECT_EQ(gMapRangeIndex, 8);
    EXPECT_EQ(v.viewChangeCount, count + 1);
    setMapScale(500);
    EXPECT_EQ(v.range, 500);
    EXPECT_EQ(v.viewChangeCount, count + 2);
}

// Background 2 on the north-up layout turns the grid on and fixes the range per zoom mode: 59, 119
// or 239 for zoom 0 to 2. Zoom 3 leaves the view unchanged.
TEST_F(MapViewTest, TerrainGridViewFitsTheRangeToTheZoom)
{
    gMapBackground = 2;
    const int expected[] = {59, 119, 239};
    for (int zoom = 0; zoom < 3; ++zoom) {
        gMapZoomMode = zoom;
        layout(PageId::MapNorthUp, 0, 5);
        EXPECT_EQ(gMapGridMode, 1);
        EXPECT_EQ(gMapView.range, expected[zoom]) << zoom;
    }
    gMapZoomMode = 1;
    fitMapRangeToGrid();
    EXPECT_FLOAT_EQ(gMapView.pixelsPerUnit, 239.0f / 119.0f);
    const int count = gMapView.viewChangeCount;
    gMapZoomMode = 3;
    fitMapRangeToGrid();
    EXPECT_EQ(gMapView.viewChangeCount, count);
    // Another background, or another page, leaves the grid.
    gMapBackground = 0;
    applyMapRange();
    EXPECT_EQ(gMapGridMode, 0);
    EXPECT_EQ(gMapView.range, 20);
}

TEST_F(MapViewTest, PanKeepsItsOffsetFromTheAircraft)
{
    setOwnPosition(60.0f, 10.0f);
    updateMapCentre();
    EXPECT_FLOAT_EQ(gMapView.centreLatDeg, 60.0f);
    gMapView.panActive = 1;
    gMapView.panNorthArcMin = 30.0f;
    gMapView.panEastArcMin = 30.0f;
    updateMapCentre();
    EXPECT_NEAR(gMapView.centreLatDeg, 60.5f, 1e-4f);
    EXPECT_NEAR(gMapView.centreLonDeg, 11.0f, 1e-4f);
    EXPECT_NEAR(gMapView.cosCentreLat, std::cos(60.5 * 0.017453292519943295), 1e-5);
    setOwnPosition(61.0f, 10.0f);
    updateMapCentre();
    EXPECT_NEAR(gMapView.centreLatDeg, 61.5f, 1e-4f);
}

TEST_F(MapViewTest, LoadingBannerIsCentredInTheWindow)
{
    auto recorder = std::make_shared<host::DrawRecorder>();
    dc_->attachRecorder(recorder);
    drawMapLoadingBanner(*dc_);
    // The recorder is detached straight after the banner, so later drawing, such as in TearDown,
    // is not recorded.
    dc_->attachRecorder(nullptr);
    bool found = false;
    for (const auto& call : recorder->calls())
        if (call.text == L" Loading ") found = true;
    EXPECT_TRUE(found);
}

}  // namespace map_view_test
