// unity: alone (its file-local names clash with its neighbours')
#include "map/airport_station_model.h"

#include "host/draw_context.h"
#include "host/format.h"
#include "map/airport_layer.h"
#include "map/flight_category.h"
#include "map/map_view.h"
#include "plan/map_view_state.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/metar_report.h"
#include "traffic_wx/weather.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace {

constexpr float kDegToRad = 0.017453292f;

int copyText(const std::wstring& s, wchar_t (&out)[16])
{
    const int n = static_cast<int>(std::min<std::size_t>(s.size(), 15));
    std::copy_n(s.data(), n, out);
    out[n] = L'\0';
    return n;
}

void addFigure(AirportStationModel& m, std::initializer_list<host::Point> points)
{
    for (const host::Point& p : points) m.points[m.pointCount++] = p;
    m.polygonCounts[m.polygonCount++] = static_cast<std::uint8_t>(points.size());
}

}  // namespace

void buildAirportStationModel(AirportLayerCache& cache)
{
    // 1.
    char station[8];
    // Without a station name the cache is left exactly as it was.
    if (!airportStationName(cache, station)) return;
    // 2.
    MetarReport* report = gAdsb ? gAdsb->findMetar(station) : nullptr;
    if (!report) report = gMetarStore.find(station);
    // Without a report, the previous station model and symbol brush stay in place.
    if (!report) return;
    // 3. A missing ceiling meets none of the category's ceiling tests.
    const int ceiling = metarCeilingHundreds(*report);
    const int visibility = metarVisibilityMiles(*report);
    cache.symbolBrush = flightCategoryBrush(*report);
    // 4.
    AirportStationModel& m = cache.stationModel;
    // A negative ceiling shows as "U". A negative visibility gives an empty text of length 0,
    // which drawAirportStationModel skips.
    m.ceilingLength = copyText(ceiling >= 0 ? host::format(L"%u", static_cast<unsigned>(ceiling)) : std::wstring(L"U"),
                               m.ceilingText);
    m.visibilityLength =
        copyText(visibility >= 0 ? host::format(L"%u", static_cast<unsigned>(visibility)) : std::wstring(), m.visibilityText);
    // 5. Staff, pennants of 50 kt, barbs of 10 kt and a half barb of 5 kt (26 points at most).
    m.pointCount = 0;
    // The counts are reset before building, so a wind under 5 kt or without a direction leaves no
    // barb. windDirection then keeps its old value, but drawing never reads it because pointCount
    // is 0.
    m.polygonCount = 0;
    const unsigned speed = report->wind.speedKt;
    if (speed >= 5 && report->wind.direction < kWindNone) {
        // Capping at 200 kt keeps the worst case (195 to 199 kt) at three pennants, four barbs and
        // a half barb: 21 points in 9 figures, within both arrays. For 65 kt: the staff, a pennant
        // at y -33, a barb at -27 and a half barb at -24.
        unsigned s = std::min(speed, 200u);
        addFigure(m, {{0, 0}, {0, -33}});
        int y = -33;
        // Each pennant is a triangle 3 units deep followed by a 6-unit step down the staff. Each
        // barb steps 3 units.
        for (; s >= 50; s -= 50, y += 6) addFigure(m, {{0, y}, {-8, y}, {0, y + 3}});
        for (; s >= 10; s -= 10, y += 3) addFigure(m, {{0, y}, {-8, y}});
        if (s >= 5) addFigure(m, {{0, y}, {-4, y}});
        m.windDirection = static_cast<float>(report->wind.direction) * kDegToRad;
    }
    // 6.
    gMetarStore.release(report);
}

void drawAirportStationModel(host::DrawContext& dc, const AirportLayerCache& cache, float rotation)
{
    const MapView& v = gMapView;
    const AirportStationModel& m = cache.stationModel;
    // 1.
    const bool large = (cache.symbolFlags.load(std::memory_order_relaxed) & kAirportShapeMask) == kAirportShapeLarge;
    // Large symbols use the outer radius and all others the inner one, so the texts clear the disc
    // that was drawn.
    const int r = large ? v.airportSymbolRadius.load(std::memory_order_relaxed)
                        : v.airportSymbolInnerRadius.load(std::memory_order_relaxed);
    const int x = cache.screenX.load(std::memory_order_relaxed);
    const int y = cache.screenY.load(std::memory_order_relaxed);
    // y0 is one pixel below the symbol. The ceiling box ends just above it and the visibility box
    // starts h + 3 below it. Both use the label's measured size and are right-aligned to end r + 1
    // left of the centre.
    const int y0 = y + r + 1;
    const int w = cache.labelWidth, h = cache.labelHeight;
    const unsigned flags = host::dt::kRight | host::dt::kSingleLine | host::dt::kNoClip | host::dt::kNoPrefix;
    // 2.
    if (m.ceilingLength > 0) {
        host::Rect box{x - w - r - 1, y0 - h - 1, x - r - 1, y0 - 1};
        dc.drawTextInRect({m.ceilingText, static_cast<std::size_t>(m.ceilingLength)}, box, flags | host::dt::kBottom);
    }
    // 3.
    if (m.visibilityLength > 0) {
        host::Rect box{x - w - r - 1, y0 + h + 3, x - r - 1, y0 + 2 * h + 3};
        dc.drawTextInRect({m.visibilityText, static_cast<std::size_t>(m.visibilityLength)}, box, flags);
    }
    // 4.
    if (m.pointCount == 0) return;
    // At theta 0 the staff runs straight up from the symbol. At 90 degrees the point (0, -33)
    // turns to (33, 0), to the right.
    const float theta = m.windDirection - rotation;
    const float c = std::cos(theta), s = std::sin(theta);
    host::Point turned[26];
    const int count = std::min(m.pointCount, 26);
    for (int i = 0; i < count; ++i) {
        const auto px = static_cast<float>(m.points[i].x), py = static_cast<float>(m.points[i].y);
        turned[i] = {x + static_cast<int>(px * c - py * s), y + static_cast<int>(py * c + px * s)};
    }
    int at = 0;
    for (int f = 0; f < m.polygonCount && f < 12; ++f) {
        const int n = m.polygonCounts[f];
        // A figure that would run past the turned points ends the drawing there.
        if (at + n > count) break;
        const std::span<const host::Point> figure(turned + at, static_cast<std::size_t>(n));
        // Two-point figures (the staff and the barbs) are drawn as lines. Three-point pennants are
        // polygons filled with the caller's brush.
        if (n < 3)
            dc.drawPolyline(figure);
        else
            dc.drawPolygon(figure);
        at += n;
    }
}
