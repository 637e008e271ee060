// The winds aloft grid projection and the barbs.
#include "traffic_wx/grid_projection.h"
#include "traffic_wx/winds_barbs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Closed-form normalised coordinates in long double (n != 0), or Mercator for n == 0.
void closedForm(long double n, long double lon0, long double lat, long double lon, long double& x, long double& y)
{
    long double dl = std::fmod(lon - lon0 + 3 * kPiL, 2 * kPiL) - kPiL;
    const long double psi = 0.5L * std::log((1 + std::sin(lat)) / (1 - std::sin(lat)));
    if (n == 0) {
        x = dl;
        y = psi;
        return;
    }
    const long double rho = std::exp(-n * psi) / n;
    x = rho * std::sin(n * dl);
    y = 1 / n - rho * std::cos(n * dl);
}

}  // namespace

TEST(GridProjection, RoundTripAndClosedFormsForThreeCones)
{
    for (double tangentDeg : {25.0, 0.3, 0.0}) {
        SCOPED_TRACE(tangentDeg);
        GridProjection g;
        const double lon0 = -95.0 * kDeg;
        const double anchorLat = 20.0 * kDeg, anchorLon = -120.0 * kDeg;
        g.setUp(tangentDeg * kDeg, lon0, 0.0, 0.0, anchorLat, anchorLon, 40.635);
        const long double n = std::sin(static_cast<long double>(tangentDeg) * kPiL / 180);
        const long double scale = 40.635L / (std::cos(static_cast<long double>(tangentDeg) * kPiL / 180) *
                                             std::exp(n * 0.5L * std::log((1 + n) / (1 - n))));
        long double ax, ay;
        closedForm(n, lon0, anchorLat, anchorLon, ax, ay);
        double gx, gy;
        g.toGrid(anchorLat, anchorLon, gx, gy);
        EXPECT_NEAR(gx, 0.0, 1e-9);
        EXPECT_NEAR(gy, 0.0, 1e-9);
        for (double lat = -60.0; lat <= 70.0; lat += 6.5) {
            for (double lon = -179.0; lon <= 179.0; lon += 11.0) {
                g.toGrid(lat * kDeg, lon * kDeg, gx, gy);
                long double x, y;
                closedForm(n, lon0, lat * kDeg, lon * kDeg, x, y);
                const long double wantX = (x - ax) * 6371.2L / scale;
                const long double wantY = (y - ay) * 6371.2L / scale;
                const double tol = 1e-7 * std::max(1.0, std::fabs(static_cast<double>(wantX)) + std::fabs(static_cast<double>(wantY)));
                EXPECT_NEAR(gx, static_cast<double>(wantX), tol) << lat << " " << lon;
                EXPECT_NEAR(gy, static_cast<double>(wantY), tol) << lat << " " << lon;
                double backLat, backLon;
                g.toLatLon(gx, gy, backLat, backLon);
                EXPECT_NEAR(backLat, lat * kDeg, 1e-9) << lat << " " << lon;
                EXPECT_NEAR(backLon, lon * kDeg, 1e-9) << lat << " " << lon;
            }
        }
        // One grid unit is the spacing at the tangent latitude (east-west, at the orientation).
        double x1, y1, x2, y2;
        g.toGrid(tangentDeg * kDeg, lon0, x1, y1);
        g.toGrid(tangentDeg * kDeg, lon0 + 40.635 / (6371.2 * std::cos(tangentDeg * kDeg)), x2, y2);
        EXPECT_NEAR(x2 - x1, 1.0, 1e-4);
    }
}

TEST(WindBarbs, ElementsBySpeed)
{
    struct Case {
        int east, north;
        int elements, triangles;
    };
    const Case cases[] = {
        {0, 0, 0, 0},    // calm
        {0, 4, 0, 0},    // below 5 knots
        {3, 4, 2, 0},    // 5 knots: staff and a half barb
        {0, 65, 4, 1},   // staff, triangle, one barb, a half barb
        {0, 127, 5, 4},  // 201 knots and more count as 200: four triangles
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.north);
        WindBarbElement e[kMaxWindBarbElements];
        const int n = windBarbElements(c.east, c.north * (c.north == 127 ? 2 : 1), 0.0, 100, 100, e);
        int triangles = 0;
        for (int i = 0; i < n; ++i) triangles += e[i].count == 3;
        EXPECT_EQ(n, c.elements);
        EXPECT_EQ(triangles, c.triangles);
    }
    // 65 knots, north-up, from the north component: staff up, triangle at the staff's end, the barb
    // 6 pixels lower, the half barb 3 lower again.
    WindBarbElement e[kMaxWindBarbElements];
    ASSERT_EQ(windBarbElements(0, 65, 0.0, 100, 100, e), 4);
    EXPECT_EQ(e[0].points[0], (host::Point{100, 100}));
    EXPECT_EQ(e[0].points[1], (host::Point{100, 67}));
    EXPECT_EQ(e[1].points[0], (host::Point{100, 67}));
    EXPECT_EQ(e[1].points[1], (host::Point{92, 67}));
    EXPECT_EQ(e[1].points[2], (host::Point{100, 70}));
    EXPECT_EQ(e[2].points[0], (host::Point{100, 73}));
    EXPECT_EQ(e[2].points[1], (host::Point{92, 73}));
    EXPECT_EQ(e[3].points[0], (host::Point{100, 76}));
    EXPECT_EQ(e[3].points[1], (host::Point{96, 76}));
}

TEST(WindBarbs, DirectionAndMapRotation)
{
    WindBarbElement e[kMaxWindBarbElements];
    ASSERT_EQ(windBarbElements(0, 10, 0.0, 50, 50, e), 2);
    EXPECT_EQ(e[0].points[1], (host::Point{50, 17}));  // straight up
    ASSERT_EQ(windBarbElements(10, 0, 0.0, 50, 50, e), 2);
    EXPECT_EQ(e[0].points[1], (host::Point{17, 50}));  // to the left
    // A map turned by a quarter turn turns the barb with it.
    ASSERT_EQ(windBarbElements(0, 10, 3.14159265358979323846 / 2, 50, 50, e), 2);
    EXPECT_EQ(e[0].points[1], (host::Point{17, 50}));
}
