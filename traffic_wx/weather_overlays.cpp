// The lightning and AIRMET overlays of the weather receiver, drawn straight onto the map by the map
// render thread inside the map's query box, each under its store's mutex. The lightning follows the
// radar loop while the radar is shown and loops by itself (on the radar loop's fields) otherwise.
#include "traffic_wx/weather.h"

#include "host/draw_context.h"
#include "host/time.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "settings/map_state_values.h"
#include "settings/units.h"
#include "traffic_wx/satellite_stores.h"

#include <vector>

namespace {

struct OverlayBox {
    float north = 0, west = 0, south = 0, east = 0;
};

// The map view's box around the current query radius, converted from the user's distance unit
// before getMapViewBox takes it.
OverlayBox overlayQueryBox()
{
    OverlayBox b;
    const int q = gMapView.queryRadius.load(std::memory_order_relaxed);
    getMapViewBox(convertDistanceFromUser(static_cast<float>(q)), &b.north, &b.west, &b.south, &b.east);
    return b;
}

}  // namespace

const StrikeSet* Weather::chooseStrikeSet(std::uint32_t radarTime)
{
    // With the loop off or no radar time, the newest set is shown; with the radar shown, the
    // strikes follow the radar frame. Otherwise the sets loop on their own, using the radar loop's
    // step tick and newest flag. The caller holds the lightning store's mutex.
    const StrikeSet* newest = gLightningStore.newest();
    if (gRadarLoop.load(std::memory_order_relaxed) == 0 || radarTime == 0) return newest;
    if (gMapRadarShown.load(std::memory_order_relaxed) != 0) {
        // The strikes move with the radar loop: the newest set not later than the frame.
        for (const StrikeSet* s = newest; s; s = s->older)
            if (s->time <= radarTime) return s;
        return nullptr;
    }
    const StrikeSet* oldest = gLightningStore.oldest();
    const StrikeSet* chosen = nullptr;
    const host::Tick now = host::tick();
    // A step comes after 1 s, or after 3 s while the newest set shows. It moves to the first set
    // later than the one shown and wraps to the oldest: sets at 100, 200 and 300 with 300 shown
    // give 100.
    if (host::ageMs(now, loopStepTick_) >= (newestShowing_ ? 3000u : 1000u)) {
        loopStepTick_ = now;
        for (const StrikeSet* s = oldest; s && !chosen; s = s->newer)
            if (s->time > shownLightningTime_) chosen = s;
        if (!chosen) chosen = oldest;
    } else {
        // Between steps the shown set stays, or the first later one if the shown set was dropped.
        for (const StrikeSet* s = oldest; s && !chosen; s = s->newer)
            if (s->time >= shownLightningTime_) chosen = s;
        if (!chosen) chosen = oldest;
    }
    newestShowing_ = chosen == newest;
    return chosen;
}

void Weather::drawLightning(host::DrawContext& dc, std::uint32_t radarTime)
{
    std::lock_guard lock(gLightningStore.mutex);
    if (!gLightningStore.newest()) return;  // the time shown last stays
    const StrikeSet* set = chooseStrikeSet(radarTime);
    if (set && !set->strikes.empty()) {
        OverlayBox box = overlayQueryBox();
        if (box.west > box.east) box.west = -180.0f;  // across the 180 degree meridian
        const host::PenRef oldPen = dc.selectPen(host::Pen::solid(1, host::rgb(0, 255, 255)));
        for (const auto& [lat, lon] : set->strikes) {
            if (!(lat >= box.south && lat <= box.north && lon >= box.west && lon <= box.east)) continue;
            int x = 0, y = 0;
            if (!projectToMap(static_cast<float>(lat), static_cast<float>(lon), &x, &y)) continue;
            // A four-point zigzag seven pixels tall, centred on the strike.
            const host::Point zigzag[4] = {{x + 1, y - 3}, {x - 3, y}, {x + 3, y}, {x - 1, y + 3}};
            dc.drawPolyline(zigzag);
        }
        dc.selectPen(oldPen);
    }
    // The time is recorded even when the chosen set has no strikes, and it is 0 when no set was
    // old enough for the radar frame.
    shownLightningTime_ = set ? set->time : 0;
}

void Weather::drawAirmets(host::DrawContext& dc)
{
    std::lock_guard lock(gAirmetStore.mutex);
    const std::vector<AirmetPolygon*>& polygons = gAirmetStore.current();
    if (polygons.empty()) return;
    const OverlayBox box = overlayQueryBox();
    // Vertices and bounds are in arcseconds, so the box is scaled by 3600 to match them.
    const auto north = static_cast<std::int32_t>(box.north * 3600.0f), south = static_cast<std::int32_t>(box.south * 3600.0f);
    const auto west = static_cast<std::int32_t>(box.west * 3600.0f), east = static_cast<std::int32_t>(box.east * 3600.0f);
    const host::PenRef oldPen = dc.selectPen(host::Pen::solid(1, host::rgb(255, 0, 0)));
    const host::BrushRef oldBrush = dc.selectBrush(hatchBrush_ ? hatchBrush_ : host::Brush::hollowBrush());
    std::vector<host::Point> points;
    for (AirmetPolygon* polygon : polygons) {
        if (!polygon || polygon->type != 1 || polygon->vertices.empty()) continue;
        // A maximum latitude above 90 degrees (324000 arcseconds) cannot be a real bound, so the
        // bounds are first computed from the vertices.
        if (polygon->maxLatitude > 324000) AirmetStore::computeBounds(*polygon);
        // Overlap: the intervals share more than their end points.
        if (!(polygon->minLatitude < north && polygon->maxLatitude > south)) continue;
        if (!(polygon->minLongitude < east && polygon->maxLongitude > west)) continue;
        // A single vertex is drawn as a small square from 5 pixels before its point to 6 after,
        // and only when it projects onto the map.
        if (polygon->vertices.size() == 1) {
            int x = 0, y = 0;
            const AirmetVertex& v = polygon->vertices[0];
            if (projectToMap(v.latitude / 3600.0f, v.longitude / 3600.0f, &x, &y))
                dc.drawRectangle({x - 5, y - 5, x + 6, y + 6});
            continue;
        }
        // The points vector is reused across polygons, and vertices are projected unclipped so
        // that a polygon partly off the map keeps its shape.
        points.resize(polygon->vertices.size());
        for (std::size_t i = 0; i < polygon->vertices.size(); ++i) {
            const AirmetVertex& v = polygon->vertices[i];
            projectToMapUnclipped(v.latitude / 3600.0f, v.longitude / 3600.0f, &points[i].x, &points[i].y);
        }
        dc.drawPolygon(points);
    }
    dc.selectPen(oldPen);
    dc.selectBrush(oldBrush);
}
