// The winds aloft overlay: barbs at the grid points of the record of one level that lie in view.
#include "traffic_wx/winds_barbs.h"

#include "host/draw_context.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "settings/units.h"
#include "traffic_wx/grid_projection.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/winds_aloft_store.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kWindsDegToRad = 3.14159265358979323846 / 180.0;

// One barb element in the local frame before turning: count points of x and y, with the third
// point unused for lines.
struct BarbLocal {
    int count;
    double x[3], y[3];
};

}  // namespace

int windBarbElements(int east, int north, double rotation, int x, int y, WindBarbElement (&out)[kMaxWindBarbElements])
{
    // The components come from int8 grid values, so the squares cannot overflow; the speed is
    // truncated, e.g. east 30 and north 40 give 50.
    int speed = static_cast<int>(std::sqrt(static_cast<double>(east * east + north * north)));
    if (speed < 5) return 0;
    speed = std::min(speed, 200);
    BarbLocal local[kMaxWindBarbElements];
    int n = 0;
    local[n++] = {2, {0, 0, 0}, {0, 33, 0}};
    int yy = 33;
    // Example: 65 knots gives the staff, one triangle at y 33, a 10-knot line at y 27 and a 5-knot
    // line at y 24, four elements in all; 199 knots gives nine, within kMaxWindBarbElements.
    for (; speed >= 50; speed -= 50, yy -= 6) local[n++] = {3, {0, -8, 0}, {double(yy), double(yy), double(yy - 3)}};
    for (; speed >= 10; speed -= 10, yy -= 3) local[n++] = {2, {0, -8, 0}, {double(yy), double(yy), 0}};
    if (speed >= 5) local[n++] = {2, {0, -4, 0}, {double(yy), double(yy), 0}};
    const double a = std::atan2(static_cast<double>(east), static_cast<double>(north)) + rotation;
    const double c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < n; ++i) {
        out[i].count = local[i].count;
        for (int k = 0; k < local[i].count; ++k) {
            const double px = local[i].x[k], py = local[i].y[k];
            // With a at zero a local point (px, py) lands at (x + px, y - py), so the staff runs
            // up the screen from the grid point.
            out[i].points[k] = {x + static_cast<int>(px * c - py * s), y - static_cast<int>(px * s + py * c)};
        }
    }
    return n;
}

std::uint32_t Weather::drawWinds(host::DrawContext& dc, int level, float rotation)
{
    // Clamped before narrowing so 300 asks for 255 instead of wrapping to 44; the reference taken
    // here is given back at the end.
    WindsAloftRecord* record = gWindsAloftStore.findLevel(static_cast<std::uint8_t>(std::clamp(level, 0, 255)));
    if (!record) return 0;
    const host::Colour colour = host::rgb(51, 51, 255);
    const host::PenRef oldPen = dc.selectPen(host::Pen::solid(1, colour));
    const host::BrushRef oldBrush = dc.selectBrush(host::Brush::solid(colour));

    GridProjection grid;
    // Thousandths of a degree are turned into radians, with the west rule applied to longitudes.
    grid.setUp(record->tangentLatitude * 0.001 * kWindsDegToRad,
               WindsAloftRecord::longitudeDegrees(record->orientationLongitude) * kWindsDegToRad, 0.0, 0.0,
               record->firstLatitude * 0.001 * kWindsDegToRad,
               WindsAloftRecord::longitudeDegrees(record->firstLongitude) * kWindsDegToRad, record->spacing * 0.001);

    float north = 0, west = 0, south = 0, east = 0;
    const int q = gMapView.queryRadius.load(std::memory_order_relaxed);
    getMapViewBox(convertDistanceFromUser(static_cast<float>(q)), &north, &west, &south, &east);
    double gx1, gy1, gx2, gy2;
    // The view box's south-west and north-east corners bound the grid range to scan; range orders
    // each pair because the grid axes need not follow the corners.
    grid.toGrid(south * kWindsDegToRad, west * kWindsDegToRad, gx1, gy1);
    grid.toGrid(north * kWindsDegToRad, east * kWindsDegToRad, gx2, gy2);
    const int columns = record->columns, rows = record->rows;
    // Widens by one cell on each side and clamps to 0..size, with hi exclusive: x from 4.6 to 9.2
    // with 8 columns scans columns 3 to 7.
    auto range = [](double a, double b, int size, int& lo, int& hi) {
        const double mn = std::min(a, b), mx = std::max(a, b);
        // Clamp in double first: a far-away box must not overflow the conversion.
        lo = static_cast<int>(std::clamp(mn - 1.0, 0.0, static_cast<double>(size)));
        hi = static_cast<int>(std::clamp(mx + 1.0, 0.0, static_cast<double>(size)));
    };
    int c0, c1, r0, r1;
    range(gx1, gx2, columns, c0, c1);
    range(gy1, gy2, rows, r0, r1);
    if (record->east && record->north) {
        WindBarbElement elements[kMaxWindBarbElements];
        for (int r = r0; r < r1; ++r) {
            for (int c = c0; c < c1; ++c) {
                double lat, lon;
                grid.toLatLon(c, r, lat, lon);
                int x = 0, y = 0;
                // Grid points that projectToMap rejects are skipped.
                if (!projectToMap(static_cast<float>(lat / kWindsDegToRad), static_cast<float>(lon / kWindsDegToRad), &x, &y))
                    continue;
                // Cells are stored row by row, and the index is computed in size_t.
                const std::size_t i = static_cast<std::size_t>(r) * columns + c;
                const int n = windBarbElements(record->east[i], record->north[i], rotation, x, y, elements);
                for (int k = 0; k < n; ++k) {
                    const std::span<const host::Point> pts(elements[k].points, elements[k].count);
                    // Lines are drawn with the pen, and triangles as polygons filled with the
                    // brush of the same colour.
                    if (elements[k].count == 2) dc.drawPolyline(pts);
                    else dc.drawPolygon(pts);
                }
            }
        }
    }
    dc.selectPen(oldPen);
    dc.selectBrush(oldBrush);
    // The time is read before release, which may free the record if commit or clear let go of it
    // meanwhile.
    const std::uint32_t time = record->time;
    gWindsAloftStore.release(record);
    return time;
}
