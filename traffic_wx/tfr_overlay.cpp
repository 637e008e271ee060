// The TFR overlay: each record's points split into shapes, overlapping shapes joined into groups,
// each group rendered once per map scale into an 8-bit picture kept in the record's drawing cache,
// and on every render the visible group pictures composed into one overlay picture that turns
// with the map and is blitted with black transparent.
//
// Group and overlay pictures take their sides from the records' geometry and the map scale: a side
// above kMaxTfrPictureSide is treated as a picture that cannot be made (the group, or the overlay,
// is skipped for this render) rather than trusted to an allocation.
#include "traffic_wx/weather.h"

#include "base/raster/dib8.h"
#include "base/raster/dib8_rotate.h"
#include "base/raster/palette_table.h"
#include "base/raster/point_list.h"
#include "base/raster/point_queue.h"
#include "host/draw_context.h"
#include "plan/map_projection.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "settings/units.h"
#include "traffic_wx/tfr_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// One entry per group of overlapping shapes. It holds the group's bounds and centre in point
// units, the first point index of each shape it holds, and its centre in degrees for projection.
// It also holds the picture rendered at scale, where scale stays 0 until the first render.
struct TfrDrawingCache {
    std::int32_t centreLat = 0, centreLon = 0;        // point units
    std::int32_t north = 0, west = 0, south = 0, east = 0;  // point units
    std::vector<std::uint32_t> shapes;                 // first point index of each shape
    float centreLatDeg = 0.0f, centreLonDeg = 0.0f;
    float scale = 0.0f;
    std::unique_ptr<Dib8> picture;
};

// Releases the array made with new[] in buildTfrCache, destroying each entry's picture with it.
void freeTfrDrawingCache(TfrDrawingCache* cache, std::uint32_t) { delete[] cache; }

namespace {

constexpr double kTfrPi = 3.14159265358979323846;
// 2^32 units span 180 degrees of latitude but 360 of longitude, so a degree of latitude holds
// twice as many units as a degree of longitude.
constexpr double kTfrLatUnitsPerDeg = 4294967296.0 / 180.0;
constexpr double kTfrLonUnitsPerDeg = 4294967296.0 / 360.0;

float tfrLatDeg(std::int32_t units) { return static_cast<float>(units / kTfrLatUnitsPerDeg); }
float tfrLonDeg(std::int32_t units) { return static_cast<float>(units / kTfrLonUnitsPerDeg); }

// The point's main position pair (circle centre, arc centre, vertex) in point units.
void tfrAnchor(const TfrPoint& p, std::int32_t& lat, std::int32_t& lon)
{
    // values[0] of an arc is the flag passed to addArc, so its centre pair starts at values[1].
    const std::uint32_t* v = p.kind() == 1 ? p.values + 1 : p.values;
    lat = static_cast<std::int32_t>(v[0]);
    lon = static_cast<std::int32_t>(v[1]);
}

// Bounds are 64-bit offsets from the first point, so padding an extent cannot wrap. group stays -1
// until grouping assigns one.
struct TfrShapeBox {
    std::int64_t south = 0, north = 0, west = 0, east = 0;  // relative to the record's first point
    std::uint32_t first = 0;
    int group = -1;
};

bool tfrOverlaps(std::int64_t s1, std::int64_t n1, std::int64_t w1, std::int64_t e1, std::int64_t s2, std::int64_t n2,
                 std::int64_t w2, std::int64_t e2)
{
    // The comparisons are strict, so boxes that only touch along an edge do not overlap.
    return s1 < n2 && s2 < n1 && w1 < e2 && w2 < e1;
}

// Splits, boxes and groups the record's shapes into its drawing cache; false when it has none.
bool buildTfrCache(TfrRecord& record)
{
    if (!record.points || record.pointCount == 0) return false;
    std::int32_t baseLat, baseLon;
    tfrAnchor(record.points[0], baseLat, baseLon);
    std::vector<TfrShapeBox> boxes;
    for (std::uint32_t i = 0; i < record.pointCount; ++i) {
        const TfrPoint& p = record.points[i];
        // A new shape starts at the first point and at each point whose kindByte bit 0 is set.
        if (boxes.empty() || (p.kindByte & 1)) {
            boxes.push_back({});
            boxes.back().first = i;
            boxes.back().south = boxes.back().west = INT64_MAX;
            boxes.back().north = boxes.back().east = INT64_MIN;
        }
        TfrShapeBox& b = boxes.back();
        std::int32_t lat, lon;
        tfrAnchor(p, lat, lon);
        // The subtraction wraps as unsigned and is then read as signed. Since 2^32 longitude units
        // make a full turn, a record crossing ±180 degrees still gets small offsets.
        const std::int64_t rl = static_cast<std::int32_t>(static_cast<std::uint32_t>(lat) - static_cast<std::uint32_t>(baseLat));
        const std::int64_t rn = static_cast<std::int32_t>(static_cast<std::uint32_t>(lon) - static_cast<std::uint32_t>(baseLon));
        std::int64_t dLat = 0, dLon = 0;
        if (p.kind() == 0) {
            // A circle's radius (values[2] / 65536) is scaled into latitude units. The longitude
            // half-width divides by 2cos(lat): the 2 because longitude units per degree are half
            // as many, and the cosine is clamped so it stays finite near the poles.
            dLat = static_cast<std::int64_t>(p.values[2] / 65536.0 * 2147483648.0 / 5400.0);
            const double c = std::max(std::cos(tfrLatDeg(lat) * kTfrPi / 180.0), 1e-6);
            dLon = static_cast<std::int64_t>(static_cast<double>(dLat) / (2.0 * c));
        } else if (p.kind() == 1) {
            const std::int64_t sLat = static_cast<std::int32_t>(p.values[3] - static_cast<std::uint32_t>(lat));
            const std::int64_t sLon = static_cast<std::int32_t>(p.values[4] - static_cast<std::uint32_t>(lon));
            // sLat is halved to compare both offsets in the same degree measure, and the box spans
            // 1.5 times the larger one. A start 1000 latitude units north of the centre gives m =
            // 750, dLat 1500 and dLon 750.
            const double m = 1.5 * std::max(std::fabs(sLat / 2.0), std::fabs(static_cast<double>(sLon)));
            dLat = static_cast<std::int64_t>(2.0 * m);
            dLon = static_cast<std::int64_t>(m);
        }
        b.south = std::min(b.south, rl - dLat);
        b.north = std::max(b.north, rl + dLat);
        b.west = std::min(b.west, rn - dLon);
        b.east = std::max(b.east, rn + dLon);
    }
    int groups = 0;
    // Each overlapping pair ends up in one group. When both boxes already have different groups,
    // every box of b's group is relabelled to a's, so numbers can be left unused and the order
    // list below renumbers them.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const TfrShapeBox &a = boxes[i], &b = boxes[j];
            if (!tfrOverlaps(a.south, a.north, a.west, a.east, b.south, b.north, b.west, b.east)) continue;
            if (a.group < 0 && b.group < 0) boxes[i].group = boxes[j].group = groups++;
            else if (a.group < 0) boxes[i].group = b.group;
            else if (b.group < 0) boxes[j].group = a.group;
            else if (a.group != b.group) {
                const int from = b.group;
                for (TfrShapeBox& s : boxes)
                    if (s.group == from) s.group = a.group;
            }
        }
        // A box that overlapped nothing after it gets its own group here, though a later pair may
        // still relabel it.
        if (boxes[i].group < 0) boxes[i].group = groups++;
    }
    std::vector<int> order;  // group numbers in order of first appearance
    for (const TfrShapeBox& b : boxes)
        if (std::find(order.begin(), order.end(), b.group) == order.end()) order.push_back(b.group);
    // One entry per distinct group, in order of first appearance. A failed allocation leaves
    // record.cache null, so drawTfrs tries again on its next call.
    auto* cache = new (std::nothrow) TfrDrawingCache[order.size()];
    if (!cache) return false;
    for (std::size_t g = 0; g < order.size(); ++g) {
        TfrDrawingCache& c = cache[g];
        std::int64_t s = INT64_MAX, n = INT64_MIN, w = INT64_MAX, e = INT64_MIN;
        for (const TfrShapeBox& b : boxes) {
            if (b.group != order[g]) continue;
            c.shapes.push_back(b.first);
            s = std::min(s, b.south), n = std::max(n, b.north), w = std::min(w, b.west), e = std::max(e, b.east);
        }
        // Turns an offset back into absolute point units by wrapping addition, the inverse of the
        // subtraction above.
        auto abs32 = [](std::int32_t base, std::int64_t rel) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(rel));
        };
        c.south = abs32(baseLat, s);
        c.north = abs32(baseLat, n);
        c.west = abs32(baseLon, w);
        c.east = abs32(baseLon, e);
        c.centreLat = abs32(baseLat, (s + n) / 2);
        c.centreLon = abs32(baseLon, (w + e) / 2);
        c.centreLatDeg = tfrLatDeg(c.centreLat);
        c.centreLonDeg = tfrLonDeg(c.centreLon);
    }
    record.cache = cache;
    record.cacheCount = static_cast<std::uint32_t>(order.size());
    return true;
}

void tfrPlotStack(Dib8& picture, PointQueue& stack, std::uint8_t value)
{
    std::int32_t x, y;
    // Pops every queued point and drops the ones outside the picture.
    while (stack.pop(&x, &y))
        if (x >= 0 && y >= 0 && x < picture.width() && y < picture.height()) picture.setPixel(x, y, value);
}

}  // namespace

double computeGreatCircleAngle(double lat1, double lon1, double lat2, double lon2, double* angle)
{
    const double d2r = kTfrPi / 180.0;
    const double p1 = lat1 * d2r, p2 = lat2 * d2r, dl = (lon2 - lon1) * d2r;
    const double h = std::sin((p2 - p1) / 2) * std::sin((p2 - p1) / 2) +
                     std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    // Haversine central angle between points given in degrees. sqrt(h) is clamped to 1 so rounding
    // cannot push asin out of its domain.
    const double c = 2.0 * std::asin(std::min(1.0, std::sqrt(h)));
    if (angle) {
        // The angle is counter-clockwise from east (pi/2 minus the bearing), wrapped to [0, 2pi):
        // due north gives pi/2 and due east 0. Coincident points give pi/2, and a start at a pole
        // gives pi (north) or 0.
        if (c < 1e-6) {
            *angle = kTfrPi / 2;
        } else if (std::cos(p1) < 1e-12) {
            *angle = lat1 > 0 ? kTfrPi : 0.0;
        } else {
            const double bearing = std::atan2(std::sin(dl) * std::cos(p2),
                                              std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl));
            double a = kTfrPi / 2 - bearing;
            a = std::fmod(a, 2 * kTfrPi);
            if (a < 0) a += 2 * kTfrPi;
            *angle = a;
        }
    }
    return c * 3437.7467707849396;
}

bool projectTfrPoint(float centreLat, float centreLon, const TfrPoint& point, int* x, int* y)
{
    // Kinds above 2 return false and leave x and y unwritten.
    if (point.kind() > 2) return false;
    float lat, lon;
    point.position(lat, lon);
    projectOffsetOnMap(centreLat, centreLon, lat, lon, gMapGridMode.load(std::memory_order_relaxed), x, y);
    return true;
}

void plotPointStack(Dib8& picture, PointQueue& stack, std::uint8_t value) { tfrPlotStack(picture, stack, value); }

bool Weather::renderTfrGroup(const TfrRecord& record, TfrDrawingCache& c, float scale)
{
    // The old picture goes first, so a failed render leaves the group without one, and drawTfrs
    // skips it and retries on a later call.
    c.picture.reset();
    const int grid = gMapGridMode.load(std::memory_order_relaxed);
    int wx, ny, ex, sy, tmp;
    // Pixel extents come from projecting the west and east edges along the centre latitude, and
    // the north and south edges along the centre longitude, all relative to the group centre.
    projectOffsetOnMap(c.centreLatDeg, c.centreLonDeg, c.centreLatDeg, tfrLonDeg(c.west), grid, &wx, &tmp);
    projectOffsetOnMap(c.centreLatDeg, c.centreLonDeg, c.centreLatDeg, tfrLonDeg(c.east), grid, &ex, &tmp);
    projectOffsetOnMap(c.centreLatDeg, c.centreLonDeg, tfrLatDeg(c.north), c.centreLonDeg, grid, &tmp, &ny);
    projectOffsetOnMap(c.centreLatDeg, c.centreLonDeg, tfrLatDeg(c.south), c.centreLonDeg, grid, &tmp, &sy);
    // Half the outline width, rounded up, pads each side so thick outlines stay inside. Outline
    // width 5 gives pad 3, so an extent of 100 becomes 107 pixels.
    const int pad = (record.outlineWidth + 1) / 2;
    const long long width = static_cast<long long>(std::abs(ex - wx)) + 2 * pad + 1;
    const long long height = static_cast<long long>(std::abs(sy - ny)) + 2 * pad + 1;
    if (width > kMaxTfrPictureSide || height > kMaxTfrPictureSide) return false;  // as a failed allocation
    auto picture = std::make_unique<Dib8>(static_cast<int>(width), static_cast<int>(height));
    if (!picture->valid()) return false;
    std::memset(picture->bits(), 0, static_cast<std::size_t>(picture->size()));
    const int cx = static_cast<int>(width / 2), cy = static_cast<int>(height / 2);
    for (std::size_t s = 0; s < c.shapes.size(); ++s) {
        std::uint32_t end = record.pointCount;
        // A shape runs from its first point to the next point with kindByte bit 0 set, or to the
        // record's end.
        for (std::uint32_t i = c.shapes[s] + 1; i < record.pointCount; ++i)
            if (record.points[i].kindByte & 1) { end = i; break; }
        PointList list;
        std::uint8_t v = 0;
        for (std::uint32_t i = c.shapes[s]; i < end; ++i) {
            const TfrPoint& p = record.points[i];
            // Points with kindByte bit 1 draw value 1, or 3 under outlineStyle 2, and others draw
            // 0. The shape's polygon is filled with the last point's value.
            v = (p.kindByte & 2) ? (record.outlineStyle == 2 ? 3 : 1) : 0;
            int ox = 0, oy = 0;
            if (p.kind() == 0) {
                projectTfrPoint(c.centreLatDeg, c.centreLonDeg, p, &ox, &oy);
                // A circle's radius and an arc's radius both pass through convertDistanceToUser
                // and are multiplied by scale to get pixels.
                const int r = static_cast<int>(convertDistanceToUser(static_cast<float>(p.values[2] / 65536.0)) * scale);
                picture->fillCircle(cx + ox, cy + oy, r, v);
            } else if (p.kind() == 1) {
                if (i + 1 >= end) continue;  // an arc without a following point adds nothing
                const float clat = tfrLatDeg(static_cast<std::int32_t>(p.values[1]));
                const float clon = tfrLonDeg(static_cast<std::int32_t>(p.values[2]));
                float slat, slon;
                p.position(slat, slon);
                const int r = static_cast<int>(
                    convertDistanceToUser(static_cast<float>(computeGreatCircleAngle(clat, clon, slat, slon, nullptr))) * scale);
                int ax, ay, sx, sy2, nx, ny2;
                projectOffsetOnMap(c.centreLatDeg, c.centreLonDeg, clat, clon, grid, &ax, &ay);
                projectTfrPoint(c.centreLatDeg, c.centreLonDeg, p, &sx, &sy2);
                projectTfrPoint(c.centreLatDeg, c.centreLonDeg, record.points[i + 1], &nx, &ny2);
                // The arc runs from this point to the next point of the shape. values[0] goes to
                // addArc as its flag.
                list.addArc(ax, ay, r, sx, sy2, nx, ny2, p.values[0] != 0);
            } else if (p.kind() == 2) {
                projectTfrPoint(c.centreLatDeg, c.centreLonDeg, p, &ox, &oy);
                list.add(ox, oy);
            }
        }
        if (list.count() > 0) {
            list.close();
            // Projected offsets are relative to the group centre; translating by the picture
            // centre turns them into picture pixels.
            list.translate(cx, cy);
            picture->fillPolygon(list, v);
        }
    }
    PointQueue stack;
    // keep lets the rewind below walk the same outline points a second time after the dashed
    // stamp.
    stack.keep = true;
    picture->collectOutline(stack);
    if (record.outlineStyle == 1) picture->stampAlong(stack, StampBrush{3, 10, 1, 1});
    stack.readBlock = stack.first;
    stack.readIndex = 0;
    // Thin outlines plot value 2 at each outline pixel; wider ones stamp a brush of the outline
    // width along it.
    if (record.outlineWidth < 2) tfrPlotStack(*picture, stack, 2);
    else picture->stampAlong(stack, StampBrush{2, record.outlineWidth, 0, 0});
    stack.clear();
    const std::uint8_t colours[3] = {0, findNearestPaletteIndex(record.outlineColour),
                                     findNearestPaletteIndex(record.fillColour)};
    // Each half of the eight pattern entries is reversed: pattern[0] takes fillPattern[3] and
    // pattern[4] takes fillPattern[7].
    static constexpr int kTfrPatternOrder[8] = {3, 2, 1, 0, 7, 6, 5, 4};
    std::uint8_t pattern[8];
    for (int i = 0; i < 8; ++i) pattern[i] = record.fillPattern[kTfrPatternOrder[i]];
    picture->recolour(colours, pattern);
    c.picture = std::move(picture);
    // Recording the scale makes drawTfrs render the group again whenever the map scale changes.
    c.scale = scale;
    tfrGroupsRendered_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

std::uint32_t Weather::selectedTfrId()
{
    // The map's highlight is on while its cursor is shown; a TFR vertex picked with it selects the TFR.
    std::uint32_t id = 0;
    if (gMapView.cursorShown.load(std::memory_order_relaxed) != 0) {
        const MapSelection s = mapSelection();
        if (s.kind == kSelectionTfrVertex) id = s.tfrId;
    }
    // Stores 0 when nothing is selected, so the highlight is cleared as soon as the cursor is
    // hidden.
    highlightedTfrId.store(id, std::memory_order_relaxed);
    return id;
}

void Weather::drawTfrs(host::DrawContext& dc)
{
    const float scale = gMapView.pixelsPerUnit.load(std::memory_order_relaxed);
    const int q = gMapView.queryRadius.load(std::memory_order_relaxed);
    float fn, fw, fs, fe;
    // The view box, widened by the query radius, is converted to point units to cull groups by
    // their bounds.
    getMapViewBox(convertDistanceFromUser(static_cast<float>(q)), &fn, &fw, &fs, &fe);
    const auto qn = static_cast<std::int64_t>(fn * kTfrLatUnitsPerDeg), qs = static_cast<std::int64_t>(fs * kTfrLatUnitsPerDeg);
    const auto qw = static_cast<std::int64_t>(fw * kTfrLonUnitsPerDeg), qe = static_cast<std::int64_t>(fe * kTfrLonUnitsPerDeg);
    const float mapLat = gMapView.centreLatDeg.load(std::memory_order_relaxed);
    const float mapLon = gMapView.centreLonDeg.load(std::memory_order_relaxed);
    const int grid = gMapGridMode.load(std::memory_order_relaxed);
    const std::uint32_t highlight = selectedTfrId();

    TfrOverlayState& o = tfrOverlay_;
    Dib8* overlay = nullptr;
    Dib8* rotation = nullptr;
    int side = 0;
    bool any = false;
    int minDx = 0, maxDx = 0, minDy = 0, maxDy = 0, maxW = 0, maxH = 0;
    {
        std::lock_guard lock(gTfrStore.mutex);
        TfrRecord* const* records = gTfrStore.records();
        for (std::uint32_t r = 0; r < gTfrStore.count(); ++r) {
            TfrRecord& record = *records[r];
            // The cache is built on first draw. A record that cannot be built is skipped and tried
            // again on the next draw.
            if (!record.cache && !buildTfrCache(record)) continue;
            for (std::uint32_t g = 0; g < record.cacheCount; ++g) {
                TfrDrawingCache& c = record.cache[g];
                if (!tfrOverlaps(c.south, c.north, c.west, c.east, qs, qn, qw, qe)) continue;
                // A group is rendered when it has no picture or was drawn at another scale, and
                // skipped when that render fails.
                if ((!c.picture || c.scale != scale) && !renderTfrGroup(record, c, scale)) continue;
                int dx, dy;
                projectOffsetOnMap(mapLat, mapLon, c.centreLatDeg, c.centreLonDeg, grid, &dx, &dy);
                const int gw = c.picture->width(), gh = c.picture->height();
                if (!any) {
                    // The first visible group fixes the overlay side: twice the larger of the last
                    // render's needed extent and this picture, so offsets from the reference fit
                    // around the centre.
                    side = 2 * std::max(std::max(o.neededWidth, gw), std::max(o.neededHeight, gh));
                    Dib8* shared = gMapRasterB.load(std::memory_order_acquire);
                    Dib8* sharedRotation = gMapRasterA.load(std::memory_order_acquire);
                    const int sharedSide = shared ? shared->width() : 0;
                    // The shared map rasters are used only when both exist and are at least side
                    // wide. Otherwise private pictures are used, and they are reallocated only
                    // when side changes.
                    if (side < sharedSide || !shared || !sharedRotation) {
                        // Returning here draws no TFRs this time; the lock_guard releases the
                        // store mutex.
                        if (side > kMaxTfrPictureSide) return;  // as a failed allocation
                        if (!o.own || o.own->width() != side) {
                            o.own = std::make_unique<Dib8>(side, side);
                            o.ownRotation = std::make_unique<Dib8>(side, side);
                            if (!o.own->valid() || !o.ownRotation->valid()) {
                                o.own.reset();
                                o.ownRotation.reset();
                                return;
                            }
                        }
                        overlay = o.own.get();
                        rotation = o.ownRotation.get();
                    } else {
                        overlay = shared;
                        rotation = sharedRotation;
                        // Placement below uses the shared raster's own centre.
                        side = sharedSide;
                    }
                    std::memset(overlay->bits(), 0, static_cast<std::size_t>(overlay->size()));
                    minDx = maxDx = dx;
                    minDy = maxDy = dy;
                    any = true;
                }
                minDx = std::min(minDx, dx), maxDx = std::max(maxDx, dx);
                minDy = std::min(minDy, dy), maxDy = std::max(maxDy, dy);
                maxW = std::max(maxW, gw), maxH = std::max(maxH, gh);
                // Each picture is centred on its offset from the map centre, less the previous
                // render's reference. With side 400, dx 50, referenceX 30 and gw 20, x = 200 + 50
                // - 30 - 10 = 210.
                const int x = side / 2 + dx - o.referenceX - gw / 2;
                const int y = side / 2 + dy - o.referenceY - gh / 2;
                overlay->copyRectTransparent(*c.picture, 0, 0, gw, gh, x, y);
                // Only the groups of the selected TFR's record are marked, within their own
                // rectangle.
                if (highlight != 0 && highlight == record.id) overlay->markNonZeroInRect(x, y, x + gw - 1, y + gh - 1);
            }
        }
    }
    if (!any) return;
    double rx = o.referenceX, ry = o.referenceY;
    const Dib8* shown = overlay;
    // When the map is not north-up, the overlay is turned by 2pi - theta into the rotation
    // picture, and the reference offset is turned by theta so the blit follows the map.
    if (gMapView.northUp.load(std::memory_order_relaxed) == 0) {
        const double theta = mapRotation();
        rotateDib8(*rotation, *overlay, static_cast<float>(2.0 * kTfrPi - theta), 0, 0, side, side, 0, 0, side, side);
        shown = rotation;
        const double x = rx * std::cos(theta) + ry * std::sin(theta);
        const double y = ry * std::cos(theta) - rx * std::sin(theta);
        rx = x;
        ry = y;
    }
    // Blits centred on the map centre shifted by the reference, with black as the transparent key.
    dc.copyKeyedFrom(gMapView.centreX.load(std::memory_order_relaxed) - side / 2 + static_cast<int>(rx),
                     gMapView.centreY.load(std::memory_order_relaxed) - side / 2 + static_cast<int>(ry), side, side,
                     *shown->picture(), 0, 0, host::rgb(0, 0, 0));
    // The next reference is the offset nearest zero, or 0 when the range spans zero: dx from -40
    // to 60 gives 0, from 20 to 60 gives 20, and from -60 to -20 gives -20.
    o.referenceX = minDx >= 0 ? minDx : (maxDx > 0 ? 0 : maxDx);
    o.referenceY = minDy >= 0 ? minDy : (maxDy > 0 ? 0 : maxDy);
    // The span of offsets plus the widest picture, plus 1, feeds the next render's overlay side.
    o.neededWidth = (maxDx - minDx) + maxW + 1;
    o.neededHeight = (maxDy - minDy) + maxH + 1;
}
