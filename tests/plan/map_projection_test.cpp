/*
 * Tests for the map projection on a full-screen 400 x 240 view. setProjectionView puts gMapView,
 * the map globals, the scale and the own position into a known state before each case, and the
 * fixture's destructor puts them back. The cases cover where a position lands on screen, which
 * distance formula is used, clipping to the view radius, the view box at a pole and across the
 * date line, grid mode, when the layer cache needs a requery, and the inverse from screen to
 * position. They also check that the layer transform, as one pass or split into scale then rotate,
 * lands on the same pixels as the direct projection.
 */
#include "plan/map_projection.h"

#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "map/map_page.h"
#include "map/map_view.h"
#include "plan/map_view_state.h"
#include "settings/general_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace map_projection_test {

// Pi in double precision, for the angles and the cos(latitude) the shape test computes itself.
constexpr double kProjPi = 3.14159265358979323846;

// The full-screen arc view (radius 179, centre (199, 179)) at range 20 around (lat, lon), north-up
// unless a rotation is given.
void setProjectionView(float lat, float lon, int round = 0, float rotation = -1.0f)
{
    // The tests read gMapView.viewRadius and gMapView.cosCentreLat after this call. A negative
    // rotation means north-up with no heading rotation; any other value turns north-up off and is
    // used as the heading rotation.
    MapView& v = gMapView;
    setCurrentPage(PageId::Map);
    v.windowLeft = 0, v.windowTop = 0, v.windowRight = 399, v.windowBottom = 239;
    v.innerLeft = 0, v.innerRight = 399, v.drawLeft = 0, v.drawRight = 399;
    v.roseRadius = 179, v.centreX = 199, v.centreY = 179;
    v.roundLayout = round;
    v.northUp = rotation < 0.0f ? 1 : 0;
    v.headingRotation = rotation < 0.0f ? 0.0f : rotation;
    v.panActive = 0;
    gMapTrackUp = 0;
    gMapGridMode = 0;
    gMapZoomMode = 1;
    setMapScale(20);
    setOwnPosition(lat, lon);
    updateMapCentre();
}

struct ProjectionFixture : ::testing::Test {
    // Puts back the globals the cases change and leaves the page on Boot, so later tests do not
    // inherit the map page or a rotated view.
    ~ProjectionFixture() override
    {
        gMapGridMode = 0;
        gMapZoomMode = 1;
        gMapView.northUp = 0;
        gMapView.roundLayout = 0;
        gMapView.headingRotation = 0.0f;
        setOwnPosition(0.0f, 0.0f);
        setCurrentPage(PageId::Boot);
    }
};

// The bearing at the centre is pi/2 for both formulas. In these tests bearings are angles from
// east, so pi/2 is north, as OffsetAndPositionFromDistanceBearing also shows.
TEST_F(ProjectionFixture, CentrePointHasNoDistanceAndBearingNorth)
{
    setProjectionView(45.0f, 7.0f);
    double flat = -1.0, great = -1.0;
    EXPECT_EQ(flatDistanceBearing(45.0f, 7.0f, &flat), 0.0);
    EXPECT_NEAR(greatCircleDistanceBearing(45.0f, 7.0f, &great), 0.0, 1e-6);
    EXPECT_FLOAT_EQ(static_cast<float>(flat), 1.5707964f);
    EXPECT_FLOAT_EQ(static_cast<float>(great), 1.5707964f);
    int x = 0, y = 0;
    ASSERT_TRUE(projectToMap(45.0f, 7.0f, &x, &y));
    EXPECT_EQ(x, 199);
    EXPECT_EQ(y, 179);
}

// Ten minutes of latitude is 10 nm. At range 20 it lands 120 pixels above the centre, at 179 - 120
// = 59, which is 12 pixels per nm.
TEST_F(ProjectionFixture, TenMilesNorthAtRangeTwenty)
{
    setProjectionView(0.0f, 0.0f);
    int x = 0, y = 0;
    ASSERT_TRUE(projectToMap(10.0f / 60.0f, 0.0f, &x, &y));
    EXPECT_EQ(x, 199);
    EXPECT_EQ(y, 59);
}

// With round 0, a point past viewRadius is rejected, and its outputs keep the -7 they had. With
// round 1, the same point is placed. The unclipped call writes in every case, and the point stays
// straight above the centre.
TEST_F(ProjectionFixture, ViewRadiusRejectsOnlyOnArcPages)
{
    for (int round : {0, 1}) {
        setProjectionView(0.0f, 0.0f, round);
        const float r = gMapView.viewRadius;
        for (float factor : {0.9f, 1.01f}) {
            // One unit of viewRadius is one minute of latitude here, so factor 0.9 puts the point
            // just inside the radius and 1.01 just outside.
            const float lat = factor * r / 60.0f;
            int x = -7, y = -7;
            const bool placed = projectToMap(lat, 0.0f, &x, &y);
            EXPECT_EQ(placed, round == 1 || factor < 1.0f) << round << " " << factor;
            if (!placed) {
                EXPECT_EQ(x, -7) << "untouched when rejected";
            }
            int ux = 0, uy = 0;
            projectToMapUnclipped(lat, 0.0f, &ux, &uy);
            EXPECT_EQ(ux, 199);
            EXPECT_LT(uy, 179);
        }
    }
}

// Each point lies d units out on the north-east diagonal: d/sqrt(2) north, and d/sqrt(2) east
// divided by cos(latitude). Below 75 units the combined projection must match the flat one; at 75
// and beyond it must match the great-circle one.
TEST_F(ProjectionFixture, GreatCircleFromSeventyFiveUnits)
{
    setProjectionView(60.0f, 10.0f, 0, 0.0f);
    const float cosLat = gMapView.cosCentreLat;
    for (float d : {74.9f, 75.1f, 80.0f}) {
        const float lat = 60.0f + d / std::sqrt(2.0f) / 60.0f;
        const float lon = 10.0f + d / std::sqrt(2.0f) / 60.0f / cosLat;
        int x = 0, y = 0, fx = 0, fy = 0, gx = 0, gy = 0;
        projectToMapUnclipped(lat, lon, &x, &y);
        projectToMapFlatUnclipped(lat, lon, &fx, &fy);
        projectToMapGreatCircleUnclipped(lat, lon, &gx, &gy);
        // If both formulas gave the same pixel, the case could not tell which one was used. This
        // assertion makes the chosen points meaningful.
        ASSERT_NE(std::make_pair(fx, fy), std::make_pair(gx, gy)) << "the case must tell the formulas apart";
        const std::pair<int, int> expected = d < 75.0f ? std::make_pair(fx, fy) : std::make_pair(gx, gy);
        EXPECT_EQ(std::make_pair(x, y), expected) << d;
    }
    // Exactly 75 units is measured on the great circle; across the date line the flat distance is
    // huge and the great circle gives the short way.
    setProjectionView(0.0f, 179.5f, 1);
    int x = 0, y = 0;
    ASSERT_TRUE(projectToMap(0.0f, -179.5f, &x, &y));
    EXPECT_NEAR(x, 199 + 60 * 11.95, 1.5);
    EXPECT_EQ(y, 179);
}

// The 60 is the box's half-size in nm. At 89.5 north the box reaches 88.5 in the south and clamps
// at 90 in the north, and west and east open to the full circle.
TEST_F(ProjectionFixture, ViewBoxAtAPoleAndAcrossTheDateLine)
{
    float n = 0, w = 0, s = 0, e = 0;
    setProjectionView(89.5f, 20.0f);
    getMapViewBox(60.0f, &n, &w, &s, &e);
    EXPECT_FLOAT_EQ(n, 90.0f);
    EXPECT_NEAR(s, 88.5f, 1e-4);
    EXPECT_FLOAT_EQ(w, -180.0f);
    EXPECT_FLOAT_EQ(e, 180.0f);
    setProjectionView(0.0f, 179.5f);
    // At the date line the east edge wraps: 179.5 + 1 becomes -179.5. A west edge greater than the
    // east edge marks the wrapped box.
    getMapViewBox(60.0f, &n, &w, &s, &e);
    EXPECT_NEAR(w, 178.5f, 1e-3);
    EXPECT_NEAR(e, -179.5f, 1e-3);
    EXPECT_GT(w, e) << "wrapping box";
    // A box wider than the world spans all longitudes instead of wrapping into a narrow one.
    setProjectionView(80.0f, 0.0f);
    getMapViewBox(600.0f, &n, &w, &s, &e);
    EXPECT_FLOAT_EQ(w, -180.0f);
    EXPECT_FLOAT_EQ(e, 180.0f);
}

// In grid mode at zoom 0 the projection works in plain degrees with no cos(latitude): 0.5 degree
// east is 120 pixels, and 2 degrees is 480. The point 2 degrees east is outside the window but its
// x is still written. The layer path must land on the same pixel.
TEST_F(ProjectionFixture, GridModeAtZoomZero)
{
    setProjectionView(40.0f, -100.0f);
    gMapGridMode = 1;
    gMapZoomMode = 0;
    int x = 0, y = 0;
    ASSERT_TRUE(projectToMap(40.0f, -99.5f, &x, &y));
    EXPECT_EQ(x, 199 + 120);
    EXPECT_EQ(y, 179);
    EXPECT_FALSE(projectToMap(40.0f, -98.0f, &x, &y)) << "outside the window";
    EXPECT_EQ(x, 199 + 480) << "written in grid mode";
    LayerCacheOrigin origin;
    resetLayerCacheOrigin(&origin);
    LayerTransform t;
    makeLayerTransform(&t, &origin);
    LayerOffset offset;
    toLayerOffset(&t, 40.0f, -99.5f, &offset.x, &offset.y);
    LayerPoint p;
    transformLayerPoints(&t, &offset, &p, 1);
    EXPECT_EQ(p.x, 199 + 120);
    EXPECT_EQ(p.y, 179);
}

// Centred at 0,0, an origin 50/60 degree away, which is 50 nm, still needs no requery; 50.01 nm
// does. A grid mode that differs from the current 0 also forces one. Resetting takes the current
// grid mode, sets the generation to 1 and clears the need.
TEST_F(ProjectionFixture, RequeryAtFiftyMilesOrAGridChange)
{
    setProjectionView(0.0f, 0.0f);
    LayerCacheOrigin origin;
    origin.latDeg = 50.0f / 60.0f;
    EXPECT_FALSE(layerCacheNeedsRequery(&origin));
    origin.latDeg = 50.01f / 60.0f;
    EXPECT_TRUE(layerCacheNeedsRequery(&origin));
    origin.latDeg = 0.0f;
    origin.gridMode = 1;
    EXPECT_TRUE(layerCacheNeedsRequery(&origin));
    resetLayerCacheOrigin(&origin);
    EXPECT_EQ(origin.gridMode, 0);
    EXPECT_EQ(origin.generation, 1);
    EXPECT_FALSE(layerCacheNeedsRequery(&origin));
}

// Pixel (199, 100) is straight above the centre, so with north-up it must be due north. Each grid
// pixel is turned into a position and projected back, and must come back within one pixel at every
// rotation.
TEST_F(ProjectionFixture, ScreenPointsRoundTrip)
{
    for (float rotation : {-1.0f, 0.0f, 0.8f, 3.5f}) {
        setProjectionView(52.0f, -1.0f, 1, rotation);
        float lat = 0, lon = 0;
        screenToPosition(199, 100, &lat, &lon);
        if (rotation < 0.0f) {
            EXPECT_GT(lat, 52.0f);
            EXPECT_NEAR(lon, -1.0f, 1e-5f) << "due north of the centre";
        }
        for (int dx : {-150, -40, 0, 33, 180})
            for (int dy : {-170, -5, 0, 50}) {
                screenToPosition(199 + dx, 179 + dy, &lat, &lon);
                int x = 0, y = 0;
                projectToMapUnclipped(lat, lon, &x, &y);
                EXPECT_LE(std::abs(x - (199 + dx)), 1) << rotation << " " << dx << " " << dy;
                EXPECT_LE(std::abs(y - (179 + dy)), 1) << rotation << " " << dx << " " << dy;
            }
    }
}

// For both grid modes and four rotations, 24 points are built around the centre. The layer
// transform must place each one within a pixel of the direct projection.
TEST_F(ProjectionFixture, LayerShapesLandOnTheProjection)
{
    for (int grid : {0, 1})
        for (float rotation : {0.0f, 0.6f, 2.5f, 4.4f}) {
            setProjectionView(47.0f, 8.0f, 1, rotation);
            gMapGridMode = grid;
            LayerCacheOrigin origin;
            resetLayerCacheOrigin(&origin);
            LayerTransform t;
            makeLayerTransform(&t, &origin);
            std::vector<LayerOffset> offsets;
            std::vector<std::pair<float, float>> points;
            for (int i = 0; i < 24; ++i) {
                // The angle steps 15 degrees at a time and the distance grows 2 nm at a time, from
                // 2 to 48. The points spread over all directions and most of the range.
                const double a = i * kProjPi / 12.0, d = 2.0 + 2.0 * i;  // up to 48 nm
                const float lat = static_cast<float>(47.0 + d * std::sin(a) / 60.0);
                const float lon = static_cast<float>(8.0 + d * std::cos(a) / 60.0 / std::cos(47.0 * kProjPi / 180.0));
                LayerOffset o;
                toLayerOffset(&t, lat, lon, &o.x, &o.y);
                offsets.push_back(o);
                points.emplace_back(lat, lon);
            }
            std::vector<LayerPoint> screen(offsets.size());
            transformLayerPoints(&t, offsets.data(), screen.data(), static_cast<int>(offsets.size()));
            for (std::size_t i = 0; i < points.size(); ++i) {
                int x = 0, y = 0;
                projectToMapUnclipped(points[i].first, points[i].second, &x, &y);
                EXPECT_LE(std::abs(screen[i].x - x), 1) << grid << " " << rotation << " " << i;
                EXPECT_LE(std::abs(screen[i].y - y), 1) << grid << " " << rotation << " " << i;
            }
            // The two halves give the same points less the origin.
            std::vector<LayerOffset> scaled(offsets.size());
            std::vector<LayerPoint> rotated(offsets.size());
            // Scaling then rotating must give the same pixels as the one-pass transform, apart
            // from t.originX and t.originY, which are added back in the comparison.
            scaleLayerPoints(&t, offsets.data(), scaled.data(), static_cast<int>(offsets.size()));
            rotateLayerPoints(&t, scaled.data(), rotated.data(), static_cast<int>(offsets.size()));
            for (std::size_t i = 0; i < offsets.size(); ++i) {
                EXPECT_LE(std::abs(rotated[i].x + t.originX - screen[i].x), 1);
                EXPECT_LE(std::abs(rotated[i].y + t.originY - screen[i].y), 1);
            }
        }
}

// A 10/60 offset in the fourth argument with flag 0 gives dx 119 and dy 0. A 0.5 offset in the
// third argument with flag 1 gives dy -60; up is negative on screen.
TEST_F(ProjectionFixture, OffsetAndPositionFromDistanceBearing)
{
    setProjectionView(0.0f, 0.0f);
    int dx = 0, dy = 0;
    projectOffsetOnMap(0.0f, 0.0f, 0.0f, 10.0f / 60.0f, 0, &dx, &dy);
    EXPECT_EQ(dx, 119);
    EXPECT_EQ(dy, 0);
    projectOffsetOnMap(0.0f, 0.0f, 0.5f, 0.0f, 1, &dx, &dy);
    EXPECT_EQ(dy, -60);
    float lat = 0, lon = 0;
    // Sixty units at pi/2, which is north, from 0,0 moves exactly one degree of latitude.
    positionFromDistanceBearing(60.0, kProjPi / 2, &lat, &lon);
    EXPECT_NEAR(lat, 1.0f, 1e-5f);
    EXPECT_NEAR(lon, 0.0f, 1e-5f);
    setProjectionView(0.0f, 179.9f);
    // Sixty units at bearing 0, which is east, from 179.9 reaches 180.9, which wraps to -179.1.
    positionFromDistanceBearing(60.0, 0.0, &lat, &lon);
    EXPECT_NEAR(lon, -179.1f, 1e-3f) << "wrapped across the date line";
}

}  // namespace map_projection_test
