// unity: alone (its file-local names clash with its neighbours')
#include "map/airspace_layer.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "map/map_view.h"
#include "navdb/airspace_record.h"
#include "navdb/built_in_airspaces.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/nav_query_result.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/units.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

namespace {

constexpr float kAirspaceTwoPi = 6.28318531f;
constexpr float kAirspaceArcStep = 0.08726647f;  // 5 degrees
constexpr float kAirspaceDegToRad = 0.017453292f;
// arcs get at most 72 stepped angles plus the exact end angle; circles get 72 points at 5 degrees
// plus a closing copy of the first.
constexpr int kAirspaceArcMaxPoints = 73;
constexpr int kAirspaceCirclePoints = 73;
// Chains are drawn in pieces of 99 new points plus one overlap point, so the scratch arrays hold
// 100.
constexpr int kAirspacePieceSize = 99;
constexpr std::int32_t kAirspaceShiftLimit = 19456;

constexpr int kAirspaceWhitePen = 1;
constexpr int kAirspaceBlackPen = 2;
constexpr int kAirspaceRedPen = 11;
constexpr int kAirspaceYellowPen = 15;
constexpr int kAirspaceCursorPen = 30;
constexpr int kAirspaceOtherClassPen = 48;
constexpr int kAirspaceClassCPen = 49;
constexpr int kAirspaceHollowBrush = 2;

// Letter slots of the cache links, and the drawing order C, B, R, P.
constexpr char kAirspaceSlotLetters[4] = {'P', 'R', 'B', 'C'};
// P is drawn last, so prohibited areas lie over the other lettered airspaces.
constexpr int kAirspaceDrawOrder[4] = {3, 2, 1, 0};

int get(const std::atomic<int>& word) { return word.load(kRelaxed); }

const AirspaceRecord* asAirspace(const NavRecord& record)
{
    // The static_cast below relies on this kind check.
    if (record.kind() != static_cast<std::uint32_t>(NavRecordKind::Airspace)) return nullptr;
    return static_cast<const AirspaceRecord*>(&record);
}

// 'P', 'R', ... for a special-use area, the class letter for a class airspace.
char airspaceLetter(const AirspaceRecord& a)
{
    // This may give 0 for an area without a letter; drawAirspaceLabel then shows no letter.
    if (a.subtype() == kAirspaceSpecialUse) return static_cast<char>(static_cast<const SpecialUseAirspaceRecord&>(a).typeLetter());
    return static_cast<char>(static_cast<const ClassAirspaceRecord&>(a).airspaceClass());
}

int letterSlot(char letter)
{
    // -1 for any letter outside P, R, B and C. Such airspaces are drawn at once during collection,
    // under the lettered lists.
    for (int i = 0; i < 4; ++i)
        if (kAirspaceSlotLetters[i] == letter) return i;
    return -1;
}

int airspacePen(const AirspaceRecord& a, int pass, bool highlight)
{
    // The highlight pen wins over everything. For P, pass 0 always uses the red pen, and pass 1
    // blinks between red and black with gBlinkOn. Every other airspace uses the yellow pen in pass
    // 1.
    if (highlight) return kAirspaceCursorPen;
    if (a.subtype() == kAirspaceSpecialUse) {
        const char type = airspaceLetter(a);
        if (type == 'P') return pass == 0 || gBlinkOn.load(kRelaxed) ? kAirspaceRedPen : kAirspaceBlackPen;
        if (pass == 1) return kAirspaceYellowPen;
        return type == 'R' ? kAirspaceRedPen : kAirspaceClassCPen;
    }
    if (pass == 1) return kAirspaceYellowPen;
    return airspaceLetter(a) == 'C' ? kAirspaceClassCPen : kAirspaceOtherClassPen;
}

// The aircraft's altitude in feet: the AHRS altitude, else the GPS antenna altitude (metres for
// unit 'M', feet for any other unit), else none.
std::optional<double> airspaceAircraftAltitude()
{
    // The AHRS altitude is used only while the AHRS is current and its snapshot marks the altitude
    // valid. Otherwise a current GPS fix of quality 1 or better with a finite antenna altitude is
    // used. For example, 300 M becomes about 984 ft.
    if (get(gAhrsCurrent) && gAhrsData.snapshot().altitudeValid) return static_cast<double>(gBaroAltitude.load(kRelaxed));
    if (!get(gGpsFixCurrent)) return std::nullopt;
    const GpsFixRecord fix = copyGpsFix(&gGpsFix);
    if (fix.fixQuality < 1 || !fix.antennaAltitudePresent || !std::isfinite(fix.antennaAltitude)) return std::nullopt;
    double feet = fix.antennaAltitude;
    if (fix.altitudeUnit == 'M') feet *= 3.28084;
    return feet;
}

bool withinLimits(const AirspaceRecord& a, double altitude)
{
    // Both limits are inclusive. An unlimited ceiling reference accepts any altitude at or above
    // the floor.
    if (altitude < a.floorAltitude()) return false;
    return a.ceilingReference() == kAltitudeUnlimited || altitude <= a.ceilingAltitude();
}

host::Point toPoint(const LayerPoint& p) { return {p.x, p.y}; }
bool samePoint(const host::Point& a, const host::Point& b) { return a.x == b.x && a.y == b.y; }
bool sameOffset(const LayerOffset& a, const LayerOffset& b) { return a.x == b.x && a.y == b.y; }

// Draws a polyline and adds its points to the bounds.
void drawTrackedPolyline(host::DrawContext& dc, const host::Point* points, int count, AirspaceScreenBounds& bounds)
{
    // Every point widens the bounds, even when fewer than two points leave nothing to draw.
    for (int i = 0; i < count; ++i) bounds.add(points[i].x, points[i].y);
    if (count >= 2) dc.drawPolyline({points, static_cast<std::size_t>(count)});
}

void drawTrackedLine(host::DrawContext& dc, const host::Point& from, const host::Point& to, AirspaceScreenBounds& bounds)
{
    bounds.add(from.x, from.y);
    bounds.add(to.x, to.y);
    dc.setPosition(from);
    dc.drawLineTo(to);
}

void drawTrackedEllipse(host::DrawContext& dc, int x, int y, int r, AirspaceScreenBounds& bounds)
{
    // The rectangle's right and bottom edges are exclusive, hence the +1 in both the bounds and
    // the ellipse.
    bounds.add(x - r, y - r);
    bounds.add(x + r + 1, y + r + 1);
    dc.drawEllipse({x - r, y - r, x + r + 1, y + r + 1});
}

// ---- The draw cache ----

// Points one outline asks for, whether it is one chain and whether it has arcs.
struct OutlineCount {
    // points is an upper bound for the allocation; a chained segment may reuse the previous point.
    // chain turns false as soon as a circle or ring appears, and the outline is then drawn element
    // by element.
    int points = 0;
    bool chain = true;
    bool arcs = false;
};

OutlineCount countOutline(const AirspaceRecord& a)
{
    OutlineCount c;
    for (int i = 0; i < a.boundaryElementCount(); ++i) {
        switch (a.boundaryElement(i)->type()) {
        // Unknown element types count no points here, and fillOutline and drawFromCache skip them
        // too.
        case kBoundaryPoint: c.points += 1; break;
        case kBoundarySegment: c.points += 2; break;
        case kBoundaryCircle:
            // In grid mode 1 a circle fills all 73 slots. Otherwise it stores only its centre, and
            // the rest of the count goes unused.
            c.points += kAirspaceCirclePoints;
            c.chain = false;
            break;
        case kBoundaryRing:
            c.points += 2 * kAirspaceCirclePoints;
            c.chain = false;
            break;
        case kBoundaryArc:
            c.points += kAirspaceArcMaxPoints;
            c.arcs = true;
            break;
        default: break;
        }
    }
    return c;
}

void appendCircle(const LayerTransform& t, float radius, const LayerOffset& centre, AirspaceLayerCache& c, int& k)
{
    // drawCachedCircle must read the same layout back: 73 offsets in grid mode 1, otherwise one
    // centre drawn as an ellipse.
    if (t.gridMode == 1)
        appendCircleOffsets(t, radius, centre.x, centre.y, c.points, k);
    else
        c.points[k++] = centre;
}

// Fills the cache's points (allocated for the counted outline).
void fillOutline(const AirspaceRecord& a, const LayerTransform& t, const OutlineCount& count, AirspaceLayerCache& c)
{
    // k advances in element order. drawFromCache consumes the points in exactly this order, so any
    // change to what an element stores must be made in both functions.
    int k = 0;
    bool eastSet = false;
    LayerOffset east{};
    // On a north-up grid map, arc offsets use the 2048 scale and stretch x by 1 / cosOriginLat.
    // For cosOriginLat 0.5, ry = 2048 * radius and rx = 4096 * radius; other maps use 1024 *
    // radius for both.
    const bool gridNorthUp = t.gridMode == 1 && get(gMapView.northUp) != 0;
    for (int i = 0; i < a.boundaryElementCount(); ++i) {
        const BoundaryElement* e = a.boundaryElement(i);
        LayerOffset p{};
        toLayerOffset(&t, e->latitude(), e->longitude(), &p.x, &p.y);
        switch (e->type()) {
        case kBoundaryPoint: c.points[k++] = p; break;
        case kBoundarySegment: {
            const auto* s = static_cast<const BoundarySegment*>(e);
            LayerOffset q{};
            toLayerOffset(&t, s->secondLatitude(), s->secondLongitude(), &q.x, &q.y);
            // In a chain, a segment's start is dropped when it equals the last stored point.
            // Element-wise outlines always store both ends, because drawFromCache reads two points
            // per segment.
            if (!count.chain || k == 0 || !sameOffset(c.points[k - 1], p)) c.points[k++] = p;
            c.points[k++] = q;
            break;
        }
        case kBoundaryCircle:
        case kBoundaryRing: {
            const float outer = e->type() == kBoundaryCircle ? static_cast<const BoundaryCircle*>(e)->radius()
                                                             : static_cast<const BoundaryRing*>(e)->outerRadius();
            appendCircle(t, outer, p, c, k);
            if (e->type() == kBoundaryRing) appendCircle(t, static_cast<const BoundaryRing*>(e)->innerRadius(), p, c, k);
            // The label base is the east point on the first circle's or ring's outer radius, at
            // the same 1024 scale as the arcs.
            if (!eastSet) {
                eastSet = true;
                east = {saturatingTrunc(p.x + static_cast<double>(outer) * 1024.0), p.y};
            }
            break;
        }
        case kBoundaryArc: {
            const auto* arc = static_cast<const BoundaryArc*>(e);
            float angles[kAirspaceArcMaxPoints];
            const int n = airspaceArcAngles(arc->startAngle(), arc->endAngle(), arc->direction(), angles);
            double ry = static_cast<double>(arc->radius()) * 1024.0, rx = ry;
            if (gridNorthUp) {
                ry = static_cast<double>(arc->radius()) * 2048.0;
                rx = ry / t.cosOriginLat;
            }
            // Angles run clockwise from north, so x grows with sin and y (screen down) shrinks
            // with cos.
            for (int j = 0; j < n; ++j)
                c.points[k++] = {saturatingTrunc(p.x + static_cast<double>(saturatingTrunc(std::sin(angles[j]) * rx))),
                                 saturatingTrunc(p.y - static_cast<double>(saturatingTrunc(std::cos(angles[j]) * ry)))};
            // Arcs vary in point count, so element-wise drawing needs each arc's count. The table
            // exists only for non-chain outlines with arcs.
            if (c.elementPointCounts) c.elementPointCounts[i] = n;
            break;
        }
        default: break;
        }
    }
    c.pointCount = k;
    // A chainPointCount of 0 tells drawFromCache to walk the elements instead of drawing one
    // polyline.
    c.chainPointCount = count.chain ? k : 0;
    c.labelBase = eastSet ? east : (k > 0 ? c.points[0] : LayerOffset{});
    LayerOffset mean{};
    if (k > 0) {
        // The sums are taken in double, relative to labelBase, so large offsets over many points
        // cannot overflow int32.
        double sx = 0, sy = 0;
        for (int j = 0; j < k; ++j) {
            sx += static_cast<double>(c.points[j].x) - c.labelBase.x;
            sy += static_cast<double>(c.points[j].y) - c.labelBase.y;
        }
        mean = {saturatingTrunc(sx / k), saturatingTrunc(sy / k)};
    }
    LayerOffset scaled{};
    scaleLayerPoints(&t, &mean, &scaled, 1);
    // The clamped shift is later rotated and added to the transformed base, so the label lands
    // near the mean of the cached points. For a grid circle, that moves it from the east point
    // toward the centre.
    c.labelShift = {std::clamp(scaled.x, -kAirspaceShiftLimit, kAirspaceShiftLimit),
                    std::clamp(scaled.y, -kAirspaceShiftLimit, kAirspaceShiftLimit)};
}

// Builds the cache's points; false (the cache left without points) when they cannot be allocated.
bool buildAirspaceCache(const AirspaceRecord& a, const LayerTransform& t, int generation, AirspaceLayerCache& c)
{
    // Old arrays are always discarded first. On failure the cache has no points, drawAirspace
    // falls back to drawDirect, and the next draw tries the build again.
    c.freePoints();
    const OutlineCount count = countOutline(a);
    // At least one slot is allocated, so an outline without elements still gets a non-null array.
    c.points = new (std::nothrow) LayerOffset[static_cast<std::size_t>(std::max(count.points, 1))];
    if (!c.points) return false;
    if (!count.chain && count.arcs) {
        // The counts are zero-initialised, so an arc that was never filled stops the element-wise
        // drawing instead of reading garbage.
        c.elementPointCounts = new (std::nothrow) int[static_cast<std::size_t>(a.boundaryElementCount())]();
        if (!c.elementPointCounts) {
            c.freePoints();
            return false;
        }
    }
    fillOutline(a, t, count, c);
    // The cache stays valid while this stamp matches the view's airspaceOrigin.generation.
    c.originGeneration = generation;
    return true;
}

// Transforms cached points into screen points.
void transformPiece(const LayerTransform& t, const LayerOffset* source, host::Point* out, int count)
{
    // The largest count passed here is a 100-point chain piece.
    LayerPoint converted[kAirspacePieceSize + 1];
    transformLayerPoints(&t, source, converted, count);
    for (int i = 0; i < count; ++i) out[i] = toPoint(converted[i]);
}

void drawCachedCircle(host::DrawContext& dc, const LayerTransform& t, const AirspaceLayerCache& c, int& k, float radius,
                      AirspaceScreenBounds& bounds)
{
    if (t.gridMode == 1) {
        // When the cache holds too few points, nothing is drawn and k is left unchanged.
        if (k + kAirspaceCirclePoints > c.pointCount) return;
        host::Point pts[kAirspaceCirclePoints];
        transformPiece(t, c.points + k, pts, kAirspaceCirclePoints);
        drawTrackedPolyline(dc, pts, kAirspaceCirclePoints, bounds);
        k += kAirspaceCirclePoints;
        return;
    }
    if (k + 1 > c.pointCount) return;
    host::Point centre;
    transformPiece(t, c.points + k, &centre, 1);
    ++k;
    drawTrackedEllipse(dc, centre.x, centre.y, saturatingTrunc(t.pixelsPerNm * radius), bounds);
}

// Draws from the cache; returns the label position.
host::Point drawFromCache(host::DrawContext& dc, const LayerTransform& t, const AirspaceRecord& a,
                          const AirspaceLayerCache& c, AirspaceScreenBounds& bounds)
{
    LayerPoint base{}, shift{};
    transformLayerPoints(&t, &c.labelBase, &base, 1);
    rotateLayerPoints(&t, &c.labelShift, &shift, 1);
    const host::Point label{base.x + shift.x, base.y + shift.y};
    host::Point scratch[kAirspacePieceSize + 1];
    if (c.chainPointCount > 0) {
        const int total = std::min(c.chainPointCount, c.pointCount);
        // Each piece after the first starts one point back so the polylines join. For 250 points
        // the pieces are 0 to 98, 98 to 197 and 197 to 249: 99, 100 and 53 points.
        for (int start = 0; start < total; start += kAirspacePieceSize) {
            const int fresh = std::min(kAirspacePieceSize, total - start);
            const int from = start == 0 ? 0 : start - 1;
            const int n = fresh + (start - from);
            transformPiece(t, c.points + from, scratch, n);
            drawTrackedPolyline(dc, scratch, n, bounds);
        }
        return label;
    }
    int k = 0;
    bool hasPrevious = false;
    host::Point previous{};
    for (int i = 0; i < a.boundaryElementCount(); ++i) {
        const BoundaryElement* e = a.boundaryElement(i);
        switch (e->type()) {
        case kBoundaryPoint: {
            // A cache with too few points for the next element ends the drawing but still returns
            // the label.
            if (k + 1 > c.pointCount) return label;
            host::Point p;
            transformPiece(t, c.points + k, &p, 1);
            ++k;
            if (hasPrevious) drawTrackedLine(dc, previous, p, bounds);
            bounds.add(p.x, p.y);
            previous = p;
            hasPrevious = true;
            break;
        }
        case kBoundarySegment: {
            if (k + 2 > c.pointCount) return label;
            host::Point p[2];
            transformPiece(t, c.points + k, p, 2);
            k += 2;
            // A connecting line is drawn only when the segment does not start where the previous
            // element ended.
            if (hasPrevious && !samePoint(previous, p[0])) drawTrackedLine(dc, previous, p[0], bounds);
            drawTrackedLine(dc, p[0], p[1], bounds);
            previous = p[1];
            hasPrevious = true;
            break;
        }
        case kBoundaryCircle:
            drawCachedCircle(dc, t, c, k, static_cast<const BoundaryCircle*>(e)->radius(), bounds);
            break;
        case kBoundaryRing: {
            const auto* ring = static_cast<const BoundaryRing*>(e);
            drawCachedCircle(dc, t, c, k, ring->outerRadius(), bounds);
            drawCachedCircle(dc, t, c, k, ring->innerRadius(), bounds);
            break;
        }
        case kBoundaryArc: {
            const int n = c.elementPointCounts ? c.elementPointCounts[i] : 0;
            // An arc without a valid count (0, or above 73) ends the drawing.
            if (n <= 0 || n > kAirspaceArcMaxPoints || k + n > c.pointCount) return label;
            // The points go in from slot 1, so slot 0 can take the previous point and join the arc
            // without copying.
            transformPiece(t, c.points + k, scratch + 1, n);
            k += n;
            const bool join = hasPrevious && !samePoint(previous, scratch[1]);
            if (join) scratch[0] = previous;
            drawTrackedPolyline(dc, join ? scratch : scratch + 1, join ? n + 1 : n, bounds);
            // With the offset of one, the arc's last point sits at index n.
            previous = scratch[n];
            hasPrevious = true;
            break;
        }
        default: break;
        }
    }
    return label;
}

// Draws the outline without a cache; returns the label position.
host::Point drawDirect(host::DrawContext& dc, const AirspaceRecord& a, AirspaceScreenBounds& bounds)
{
    const float ppu = gMapView.pixelsPerUnit.load(kRelaxed);
    const bool grid = get(gMapGridMode) == 1;
    const float rotation = mapRotation();
    host::Point label{};
    bool labelSet = false;
    bool hasPrevious = false;
    host::Point previous{};
    host::Point scratch[kAirspaceArcMaxPoints + 1];
    // Grid mode 1 draws a projected 73-point circle; other modes draw an ellipse.
    auto circle = [&](float lat, float lon, float radius, int x, int y) {
        if (grid) {
            drawProjectedCircle(dc, lat, lon, radius, ppu, x, y, bounds);
        } else {
            drawTrackedEllipse(dc, x, y, saturatingTrunc(convertDistanceToUser(radius) * ppu), bounds);
        }
    };
    for (int i = 0; i < a.boundaryElementCount(); ++i) {
        const BoundaryElement* e = a.boundaryElement(i);
        host::Point p{};
        projectToMapFlatUnclipped(e->latitude(), e->longitude(), &p.x, &p.y);
        switch (e->type()) {
        case kBoundaryPoint:
            if (hasPrevious) drawTrackedLine(dc, previous, p, bounds);
            bounds.add(p.x, p.y);
            previous = p;
            hasPrevious = true;
            break;
        case kBoundarySegment: {
            const auto* s = static_cast<const BoundarySegment*>(e);
            host::Point q{};
            projectToMapFlatUnclipped(s->secondLatitude(), s->secondLongitude(), &q.x, &q.y);
            if (hasPrevious && !samePoint(previous, p)) drawTrackedLine(dc, previous, p, bounds);
            drawTrackedLine(dc, p, q, bounds);
            previous = q;
            hasPrevious = true;
            break;
        }
        case kBoundaryCircle:
        case kBoundaryRing: {
            const float outer = e->type() == kBoundaryCircle ? static_cast<const BoundaryCircle*>(e)->radius()
                                                             : static_cast<const BoundaryRing*>(e)->outerRadius();
            circle(e->latitude(), e->longitude(), outer, p.x, p.y);
            if (e->type() == kBoundaryRing)
                circle(e->latitude(), e->longitude(), static_cast<const BoundaryRing*>(e)->innerRadius(), p.x, p.y);
            // The first element, when it is a circle or ring, puts the label at its east point.
            // Any other first element puts it at its projected point (see below).
            if (i == 0) {
                label = {p.x + saturatingTrunc(convertDistanceToUser(outer) * ppu), p.y};
                labelSet = true;
            }
            break;
        }
        case kBoundaryArc: {
            const auto* arc = static_cast<const BoundaryArc*>(e);
            float angles[kAirspaceArcMaxPoints];
            const int n = airspaceArcAngles(arc->startAngle(), arc->endAngle(), arc->direction(), angles);
            const float r = convertDistanceToUser(arc->radius()) * ppu;
            for (int j = 0; j < n; ++j)
                scratch[j + 1] = {p.x + saturatingTrunc(r * std::sin(angles[j] - rotation)),
                                  p.y - saturatingTrunc(r * std::cos(angles[j] - rotation))};
            const bool join = hasPrevious && !samePoint(previous, scratch[1]);
            if (join) scratch[0] = previous;
            drawTrackedPolyline(dc, join ? scratch : scratch + 1, join ? n + 1 : n, bounds);
            // airspaceArcAngles gives 0 angles for non-finite input, and then the previous point
            // stays as it was.
            if (n > 0) {
                previous = scratch[n];
                hasPrevious = true;
            }
            break;
        }
        default: break;
        }
        if (!labelSet && i == 0) {
            label = p;
            labelSet = true;
        }
    }
    return label;
}

// The bounds' span in x, across the track line on a north-up view: false when nothing was drawn.
bool spanContainsCentre(const AirspaceScreenBounds& b)
{
    // The track is read as radians. At track 0 the rotated x equals x, the same as the
    // north-up-off case. At pi / 2 the box's vertical extent decides: rx = cx + (y - cy).
    if (!b.any) return false;
    const MapView& v = gMapView;
    const int cx = get(v.centreX), cy = get(v.centreY);
    if (!get(v.northUp)) return b.left <= cx && cx <= b.right;
    const float track = gTrack.load(kRelaxed);
    const float c = std::cos(track), s = std::sin(track);
    float lo = 0, hi = 0;
    const int xs[2] = {b.left, b.right}, ys[2] = {b.top, b.bottom};
    bool first = true;
    for (int x : xs)
        for (int y : ys) {
            const float rx = static_cast<float>(cx) + static_cast<float>(x - cx) * c + static_cast<float>(y - cy) * s;
            lo = first ? rx : std::min(lo, rx);
            hi = first ? rx : std::max(hi, rx);
            first = false;
        }
    return lo <= static_cast<float>(cx) && static_cast<float>(cx) <= hi;
}

AirspaceLayerCache* makeAirspaceCache(NavRecord& record)
{
    auto* cache = new (std::nothrow) AirspaceLayerCache;
    // The cache becomes the record's attachment. On allocation failure the caller gets null: the
    // record is then drawn directly and is not deduplicated by frame.
    if (cache) record.setAttachment(cache);
    return cache;
}

}  // namespace

// ---- Public ----

void AirspaceScreenBounds::add(int x, int y)
{
    // The first point sets all four edges, and every later point only widens them.
    if (!any) {
        left = right = x;
        top = bottom = y;
        any = true;
        return;
    }
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
}

// Every stamp starts one behind the view's current value, so a new cache never looks drawn this
// frame and its generation mismatch forces a build on first draw.
AirspaceLayerCache::AirspaceLayerCache()
    : drawnFrame(gMapView.frameCounter.load(kRelaxed) - 1),
      candidateStamp(gMapView.candidateStamp.load(kRelaxed) - 1),
      originGeneration(gMapView.airspaceOrigin.generation - 1)
{
}

AirspaceLayerCache::~AirspaceLayerCache() { freePoints(); }

void AirspaceLayerCache::freePoints()
{
    // The counts are reset along with the arrays, so drawFromCache sees an empty cache.
    delete[] points;
    points = nullptr;
    delete[] elementPointCounts;
    elementPointCounts = nullptr;
    pointCount = 0;
    chainPointCount = 0;
}

AirspaceLayerCache* airspaceLayerCache(const NavRecord* record)
{
    // Null for a null record, no attachment, or an attachment of another type.
    return record ? dynamic_cast<AirspaceLayerCache*>(record->attachment()) : nullptr;
}

int airspaceArcAngles(float startDeg, float endDeg, int direction, float* angles)
{
    float a = startDeg * kAirspaceDegToRad;
    float end = endDeg * kAirspaceDegToRad;
    int n = 0;
    // Non-finite angles give 0 angles, and the caller then draws nothing for the arc.
    if (!std::isfinite(a) || !std::isfinite(end)) return 0;
    if (direction < 0) {
        // The start or end is moved by 2 pi so the walk always goes the chosen way. For example,
        // 10 to 350 degrees with a negative direction starts at 370 and steps down, a 20-degree
        // sweep.
        if (end > a) a += kAirspaceTwoPi;
        // Stepping stops at 72 angles, and the exact end is always appended as the last angle, so
        // at most 73 are returned.
        while (a > end && n < kAirspaceArcMaxPoints - 1) {
            angles[n++] = a;
            a -= kAirspaceArcStep;
        }
    } else {
        if (end < a) end += kAirspaceTwoPi;
        while (a < end && n < kAirspaceArcMaxPoints - 1) {
            angles[n++] = a;
            a += kAirspaceArcStep;
        }
    }
    angles[n++] = end;
    return n;
}

void appendCircleOffsets(const LayerTransform& t, float radius, std::int32_t x, std::int32_t y, LayerOffset* cache,
                         int& count)
{
    // It appends 72 points at 5-degree steps and then repeats the first to close the ring, 73 in
    // all. The caller needs 73 free slots from count onward. x is stretched by 1 / cosLat.
    const double r = static_cast<double>(radius) * 2048.0;
    const double cosLat = t.cosOriginLat;
    const int first = count;
    for (int b = 0; b < 360; b += 5) {
        const double a = b * 0.017453292519943295;
        cache[count++] = {saturatingTrunc(x + static_cast<double>(saturatingTrunc(std::sin(a) * r / cosLat))),
                          saturatingTrunc(y - static_cast<double>(saturatingTrunc(std::cos(a) * r)))};
    }
    cache[count] = cache[first];
    ++count;
}

void drawProjectedCircle(host::DrawContext& dc, float latitude, float longitude, float radius, float scale, int x,
                         int y, AirspaceScreenBounds& bounds)
{
    host::Point pts[kAirspaceCirclePoints];
    const float units = convertDistanceToUser(radius);
    const float cosLat = std::cos(latitude * kAirspaceDegToRad);
    const bool northUp = get(gMapView.northUp) != 0;
    // On a north-up view the points are offsets in user units times scale, with x divided by
    // cosLat. Otherwise each point is projected from a latitude and longitude offset of radius /
    // 60.
    for (int i = 0; i < 72; ++i) {
        const float b = static_cast<float>(i * 5) * kAirspaceDegToRad;
        if (northUp) {
            pts[i] = {x + saturatingTrunc(std::sin(b) * units / cosLat * scale),
                      y - saturatingTrunc(std::cos(b) * units * scale)};
        } else {
            projectToMapUnclipped(latitude + std::sin(b) * radius / 60.0f,
                                  longitude + std::cos(b) * radius / (60.0f * cosLat), &pts[i].x, &pts[i].y);
        }
    }
    pts[72] = pts[0];
    drawTrackedPolyline(dc, pts, kAirspaceCirclePoints, bounds);
}

void drawAirspaceLabel(host::DrawContext& dc, const AirspaceRecord& a, int x, int y)
{
    // The font, pen, text colour and background mode are saved here and restored at the end, so
    // callers keep their drawing state.
    const host::FontRef font = dc.font();
    const host::PenRef pen = dc.pen();
    const host::Colour colour = dc.textColour();
    const host::BackgroundMode mode = dc.backgroundMode();
    dc.selectFont(gGdi.fonts[0]);
    dc.selectPen(gGdi.pens[kAirspaceWhitePen]);
    dc.setTextColour(host::rgb(255, 255, 255));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);

    wchar_t ceiling[16], floor[16];
    formatAltitudeLimit(a.ceilingReference(), a.ceilingAltitude(), ceiling, 16);
    formatAltitudeLimit(a.floorReference(), a.floorAltitude(), floor, 16);
    host::Rect cr{0, 0, 0, 0}, fr{0, 0, 0, 0};
    // kCalcRect only measures the texts. The ceiling is then centred above the line at y and the
    // floor below it.
    dc.drawTextInRect(ceiling, cr, host::dt::kCalcRect | host::dt::kNoPrefix);
    dc.drawTextInRect(floor, fr, host::dt::kCalcRect | host::dt::kNoPrefix);
    const int cw = cr.right - cr.left, ch = cr.bottom - cr.top;
    const int fw = fr.right - fr.left, fh = fr.bottom - fr.top;
    host::Rect top{x - cw / 2, y - 1 - ch, x - cw / 2 + cw, y - 1};
    dc.drawTextInRect(ceiling, top, host::dt::kNoPrefix);
    host::Rect bottom{x - fw / 2, y + 2, x - fw / 2 + fw, y + 2 + fh};
    dc.drawTextInRect(floor, bottom, host::dt::kNoPrefix);
    const int w = std::max(cw, fw);
    const int lineStart = x - w / 2 - 1;
    // The line spans the wider of the two texts plus one pixel on each side. The airspace letter
    // is drawn two pixels past its right end, centred on the ceiling's height.
    const int lineEnd = lineStart + w + 2;
    dc.setPosition({lineStart, y});
    dc.drawLineTo({lineEnd, y});

    wchar_t letters[4] = {};
    const char letter = airspaceLetter(a);
    if (a.subtype() != kAirspaceSpecialUse) {
        host::formatTo(letters, 4, L"%hc", letter);
    } else {
        // Special-use letters A, C and D show as AL, CA and DA. A letter of 0 shows nothing.
        switch (letter) {
        case 'A': host::formatTo(letters, 4, L"AL"); break;
        case 'C': host::formatTo(letters, 4, L"CA"); break;
        case 'D': host::formatTo(letters, 4, L"DA"); break;
        case 0: break;
        default: host::formatTo(letters, 4, L"%hc", letter); break;
        }
    }
    if (letters[0] != L'\0') dc.drawTextAt(lineEnd + 2, y - ch / 2, letters);

    dc.setBackgroundMode(mode);
    dc.setTextColour(colour);
    dc.selectPen(pen);
    dc.selectFont(font);
}

bool drawAirspace(host::DrawContext& dc, const LayerTransform& t, NavRecord& record, int pass, bool highlight)
{
    const AirspaceRecord* a = asAirspace(record);
    if (!a) return false;
    const MapView& v = gMapView;
    // 1.
    const host::PenRef oldPen = dc.selectPen(gGdi.pens[airspacePen(*a, pass, highlight)]);
    const host::BrushRef oldBrush = dc.selectBrush(gGdi.brushes[kAirspaceHollowBrush]);
    // 2-5.
    AirspaceScreenBounds bounds;
    host::Point label{};
    AirspaceLayerCache* cache = airspaceLayerCache(&record);
    const int generation = v.airspaceOrigin.generation;
    // The cache is used when its points match the current origin generation or a rebuild succeeds.
    // Without a cache, or when the build fails, the outline is drawn directly.
    if (cache && ((cache->points && cache->originGeneration == generation) || buildAirspaceCache(*a, t, generation, *cache)))
        label = drawFromCache(dc, t, *a, *cache, bounds);
    else
        label = drawDirect(dc, *a, bounds);
    // 6.
    dc.selectPen(oldPen);
    dc.selectBrush(oldBrush);
    // Pass 1 always draws the label and never asks for another pass.
    if (pass == 1) {
        drawAirspaceLabel(dc, *a, label.x, label.y);
        return false;
    }
    // The highlight label is drawn here, so the one at the end is skipped for highlights.
    if (highlight) drawAirspaceLabel(dc, *a, label.x, label.y);
    // 7.
    if (get(v.panActive) || get(v.cursorShown)) return false;
    if (!spanContainsCentre(bounds)) return false;
    // 8-9.
    const int floorReference = a->floorReference();
    if (floorReference == kAltitudeMsl || floorReference == kAltitudeAgl || floorReference == kAltitudeFlightLevel) {
        const std::optional<double> altitude = airspaceAircraftAltitude();
        // true asks the caller for a second pass. It is returned only when the floor is MSL, AGL
        // or a flight level and the aircraft altitude is unknown or within the limits. All other
        // cases end with the label and false.
        if (!altitude || withinLimits(*a, *altitude)) return true;
    }
    if (!highlight) drawAirspaceLabel(dc, *a, label.x, label.y);
    return false;
}

bool appendSecondPass(AirspaceDrawList& list, NavRecord* record)
{
    AirspaceLayerCache* cache = airspaceLayerCache(record);
    // Without a cache there is no link field, and the caller draws pass 1 at once instead.
    if (!cache) return false;
    // The list is linked through the caches' secondPassLink fields. The record's own link is
    // cleared first, so the list always ends at it.
    cache->secondPassLink = nullptr;
    if (list.last)
        airspaceLayerCache(list.last)->secondPassLink = record;
    else
        list.first = record;
    list.last = record;
    return true;
}

void drawAirspaceListPass(host::DrawContext& dc, NavRecord* list, int letterSlotIndex, AirspaceDrawList& secondPass,
                          const LayerTransform& t)
{
    for (NavRecord* r = list; r;) {
        AirspaceLayerCache* cache = airspaceLayerCache(r);
        // The next record is read before drawing.
        NavRecord* next = cache ? cache->letterLinks[letterSlotIndex] : nullptr;
        // An airspace that asks for a second pass is queued. When it cannot be queued, it is drawn
        // with pass 1 right away.
        if (drawAirspace(dc, t, *r, 0, false) && !appendSecondPass(secondPass, r)) drawAirspace(dc, t, *r, 1, false);
        r = next;
    }
}

void queryMapAirspaces(float north, float west, float south, float east, NavRecord**& records, int& count)
{
    NavDatabase* db = gNavDatabase.load(std::memory_order_acquire);
    if (!db) return;
    // 1.
    const LayerQueryBox box = layerQueryBox(north, west, south, east);
    const auto kind = static_cast<std::uint32_t>(NavRecordKind::Airspace);
    // A failed query keeps the old list.
    NavQueryResultPtr result(db->queryArea(box.north, box.west, box.south, box.east, kind));
    if (!result) return;
    // 2.
    const std::size_t capacity = std::size_t{result->total()} + BuiltInAirspaceTable::kSlots;
    NavRecord** fresh = new (std::nothrow) NavRecord*[capacity];
    if (!fresh) return;
    std::size_t n = 0;
    NavQueryIterator it;
    for (it.begin(*result); !it.atEnd() && n < result->total(); it.next()) {
        NavRecord* record = db->getRecord(it.cell(), kind, it.index());
        if (record) fresh[n++] = record;
    }
    n += static_cast<std::size_t>(queryBuiltInAirspaces(north, west, south, east, fresh + n));
    // 3.
    for (int i = 0; i < count; ++i)
        if (records[i]) records[i]->release();
    delete[] records;
    records = fresh;
    count = static_cast<int>(n);
}

void drawAirspaceLayer(host::DrawContext& dc, float north, float west, float south, float east)
{
    MapView& v = gMapView;
    // 1.
    if (get(v.rebuildStage) == 4) queryMapAirspaces(north, west, south, east, v.airspaceRecords, v.airspaceCount);
    // 2.
    if (layerCacheNeedsRequery(&v.airspaceOrigin)) resetLayerCacheOrigin(&v.airspaceOrigin);
    LayerTransform t;
    makeLayerTransform(&t, &v.airspaceOrigin);
    // 3.
    const bool cursor = get(v.cursorShown) != 0;
    const MapSelection selection = cursor ? mapSelection() : MapSelection{};
    NavRecord* cursorRecord = nullptr;
    const int frame = get(v.frameCounter);
    AirspaceDrawList letters[4];
    AirspaceDrawList secondPass;
    for (int i = 0; i < v.airspaceCount; ++i) {
        NavRecord* r = v.airspaceRecords[i];
        if (!r) continue;
        const AirspaceRecord* a = asAirspace(*r);
        if (!a) continue;
        if (cursor && selection.kind == kSelectionRecord && selection.record == r) cursorRecord = r;
        AirspaceLayerCache* cache = airspaceLayerCache(r);
        if (!cache) cache = makeAirspaceCache(*r);
        if (cache) {
            // A record met twice in the list is drawn once per frame. Without a cache there is no
            // such check.
            if (cache->drawnFrame == frame) continue;
            cache->drawnFrame = frame;
        }
        const int slot = letterSlot(airspaceLetter(*a));
        // P, R, B and C airspaces are held in per-letter lists linked through letterLinks and
        // drawn after all the others.
        if (slot >= 0 && cache) {
            AirspaceDrawList& list = letters[slot];
            cache->letterLinks[slot] = nullptr;
            if (list.last)
                airspaceLayerCache(list.last)->letterLinks[slot] = r;
            else
                list.first = r;
            list.last = r;
            continue;
        }
        if (drawAirspace(dc, t, *r, 0, false) && !appendSecondPass(secondPass, r)) drawAirspace(dc, t, *r, 1, false);
    }
    // 4.
    for (int slot : kAirspaceDrawOrder) drawAirspaceListPass(dc, letters[slot].first, slot, secondPass, t);
    // 5.
    for (NavRecord* r = secondPass.first; r;) {
        AirspaceLayerCache* cache = airspaceLayerCache(r);
        NavRecord* next = cache ? cache->secondPassLink : nullptr;
        drawAirspace(dc, t, *r, 1, false);
        r = next;
    }
    // 6.
    if (cursorRecord) drawAirspace(dc, t, *cursorRecord, 0, true);
}

void formatAltitudeLimit(int reference, std::int32_t value, wchar_t* text, std::size_t size)
{
    if (!text || size == 0) return;
    text[0] = L'\0';
    switch (reference) {
    case 1:
    case 2:
        // References 1, 2 and 4 show 0 as SFC and other values in hundreds. For example, 4500 with
        // reference 1 gives "45", and 18000 with reference 4 gives "FL180". Reference 3 shows
        // UNLTD, and any other reference leaves the text empty.
        if (value == 0)
            host::formatTo(text, size, L"SFC");
        else
            host::formatTo(text, size, L"%d", static_cast<int>(value / 100));
        break;
    case 3: host::formatTo(text, size, L"UNLTD"); break;
    case 4:
        if (value == 0)
            host::formatTo(text, size, L"SFC");
        else
            host::formatTo(text, size, L"FL%d", static_cast<int>(value / 100));
        break;
    default: break;
    }
    text[size - 1] = L'\0';  // an exact fit leaves no terminator
}
