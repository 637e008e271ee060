// unity: alone (its file-local names clash with its neighbours')
#include "map/flight_plan_layer.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "host/mutex.h"
#include "host/saved_draw_state.h"
#include "host/text.h"
#include "map/airport_layer.h"
#include "map/map_layer_cache.h"
#include "map/map_view.h"
#include "navdb/nav_record.h"
#include "plan/flight_plan.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "plan/plan_store.h"
#include "plan/route.h"
#include "plan/user_waypoints.h"
#include "sensors/gps_receivers.h"
#include "sensors/waypoint_hold.h"
#include "settings/autopilot_state.h"
#include "settings/map_settings.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

std::atomic<int> gUserWaypointRefreshIndex{0};
std::atomic<host::Tick> gUserWaypointRefreshTick{0};

namespace {

constexpr float kTwoPi = 6.2831853f;

// Drawing table entries.
constexpr int kLegPen = 3;           // white, 2 pixels
constexpr int kTrianglePen = 18;     // blue, 1 pixel
constexpr int kHighlightPen = 19;    // magenta, 1 pixel
constexpr int kCirclePen = 21;       // grey, 1 pixel
constexpr int kActiveLegPen = 32;    // magenta, 2 pixels
constexpr int kLegShadowPen = 36;    // black, 4 pixels
constexpr int kCircleBrush = 4;      // white
constexpr int kHighlightBrush = 10;  // magenta
constexpr int kTriangleBrush = 12;   // blue

constexpr host::Colour kWhite = host::rgb(255, 255, 255);
constexpr host::Colour kMagenta = host::rgb(255, 0, 255);

// The label of the direct-to origin and of the plan's start point.
constexpr const char* kOriginLabel = "000";

int get(const std::atomic<int>& word) { return word.load(kRelaxed); }

// A symbol collected under one of the mutexes and drawn after its release.
struct Symbol {
    int x = 0, y = 0;
    int kind = 0;
    bool highlighted = false;
    char label[32] = {};
};

// The identifier of the GPS's active waypoint (empty: none), copied under its mutex.
struct DestinationIdent {
    char text[32] = {};
    bool matches(const char* ident) const { return text[0] != '\0' && ident && std::strcmp(text, ident) == 0; }
};

// Render thread only: the scratch lists keep their storage, so a frame allocates nothing once
// they are large enough.
std::vector<Symbol>& symbolScratch()
{
    static std::vector<Symbol> symbols;
    return symbols;
}
std::vector<host::Point>& legPointScratch()
{
    static std::vector<host::Point> points;
    return points;
}
// The first point of every line of legPointScratch, then its end.
std::vector<int>& legStartScratch()
{
    static std::vector<int> starts;
    return starts;
}

void copyLabel(char (&out)[32], const char* text)
{
    std::size_t n = text ? std::strlen(text) : 0;
    if (n >= sizeof out) n = sizeof out - 1;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}

void addSymbol(int x, int y, const char* label, int kind, bool highlighted)
{
    Symbol s;
    s.x = x;
    s.y = y;
    s.kind = kind;
    s.highlighted = highlighted;
    copyLabel(s.label, label);
    symbolScratch().push_back(s);
}

DestinationIdent destinationIdent()
{
    DestinationIdent ident;
    std::lock_guard<host::Mutex> lock(gGpsDestinationMutex);
    if (get(gGpsDestinationCurrent)) copyLabel(ident.text, gGpsDestination.destination.text);
    return ident;
}

bool listed(NavRecord* const* records, int count, const NavRecord* record, int& index)
{
    if (!records) return false;
    for (int i = 0; i < count; ++i)
        if (records[i] == record) {
            index = i;
            return true;
        }
    return false;
}

bool visibleBit(const std::uint32_t* mask, int index)
{
    return mask && (mask[index / 32] >> (index % 32)) & 1u;
}

// A record that a point layer shows this frame: an airport of the airport list that it drew (an
// airport with a draw cache is marked as a route waypoint, so that the airport layer shows it
// from now on), or a navaid or fix whose bit in its layer's mask is set.
bool shownByLayer(NavRecord* record)
{
    if (!record) return false;
    const MapView& v = gMapView;
    int index = 0;
    if (AirportLayerCache* cache = airportLayerCache(record)) {
        cache->routeMark.store(1, kRelaxed);
        return listed(v.airportRecords, v.airportCount, record, index) && cache->drawn.load(kRelaxed) != 0;
    }
    if (listed(v.navaidRecords, v.navaidCount, record, index)) return visibleBit(v.navaidVisible, index);
    if (listed(v.fixRecords, v.fixCount, record, index)) return visibleBit(v.fixVisible, index);
    return false;
}

// A plan node (or the direct-to target) as a symbol, unless a layer shows its record.
void collectPlanWaypoint(PlanWaypoint& waypoint, const DestinationIdent& destination)
{
    int x = 0, y = 0;
    if (!waypoint.valid || !projectToMapGreatCircle(waypoint.lat, waypoint.lon, &x, &y)) return;
    if (shownByLayer(waypoint.navRecord)) return;
    addSymbol(x, y, waypoint.ident, waypoint.kind, destination.matches(waypoint.ident));
}

void collectOrigin(const PlanOrigin& origin)
{
    int x = 0, y = 0;
    if (origin.valid && projectToMapGreatCircle(origin.lat, origin.lon, &x, &y)) addSymbol(x, y, kOriginLabel, 0, false);
}

// Step 2: the user waypoints, one relative waypoint recomputed per frame.
void collectUserWaypoints(const DestinationIdent& destination)
{
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    const int count = gUserWaypoints.count();
    const int refresh = gUserWaypointRefreshIndex.load(kRelaxed);
    for (int i = 0; i < count; ++i) {
        UserWaypoint* waypoint = gUserWaypoints.entries[static_cast<std::size_t>(i)].get();
        if (!waypoint) continue;
        if (waypoint->hasReference && i == refresh) {
            gUserWaypointRefreshTick.store(host::tick(), kRelaxed);
            UserWaypoint::resolvePosition(*waypoint, 0);
        }
        int x = 0, y = 0;
        if (projectToMap(waypoint->latitude, waypoint->longitude, &x, &y))
            addSymbol(x, y, waypoint->ident, 0, destination.matches(waypoint->ident));
    }
    // Past the last entry the index waits there until the last recompute is 30 s old.
    int next = refresh + 1;
    if (next >= count) {
        next = count;
        if (host::ageMs(host::tick(), gUserWaypointRefreshTick.load(kRelaxed)) >= kUserWaypointRefreshPeriodMs) next = 0;
    }
    gUserWaypointRefreshIndex.store(next, kRelaxed);
}

// Step 3: the positioned waypoints of the route the selected GPS reports.
void collectGpsRoute(const DestinationIdent& destination)
{
    RouteWaypoint waypoint;
    for (int i = -1; gActiveRoute.nextPositioned(i, waypoint);) {
        int x = 0, y = 0;
        if (!projectToMapGreatCircle(waypoint.lat, waypoint.lon, &x, &y)) continue;
        if (shownByLayer(waypoint.navRecord())) continue;
        addSymbol(x, y, waypoint.name.c_str(), static_cast<int>(waypoint.kind), destination.matches(waypoint.name.c_str()));
    }
}

// Step 4: the internal plan, under gPlanMutex.
void collectInternalPlan(const DestinationIdent& destination)
{
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    if (gPlanMode == kPlanModeDirect) {
        collectOrigin(gDirectToOrigin);
        collectPlanWaypoint(gDirectToWaypoint, destination);
    } else if (gPlanMode == kPlanModePlan) {
        collectOrigin(gActivePlanOrigin);
        for (PlanWaypoint* node = gActivePlanHead; node; node = node->next) collectPlanWaypoint(*node, destination);
    }
}

// Legs: the points of each line go into the scratch list; a line ends where a route waypoint has
// no position.
void beginLine() { legStartScratch().push_back(static_cast<int>(legPointScratch().size())); }

void addLegPoint(float lat, float lon)
{
    host::Point p;
    projectToMapGreatCircleUnclipped(lat, lon, &p.x, &p.y);
    legPointScratch().push_back(p);
}

void collectPlanLegs()
{
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    if (gPlanMode == kPlanModePlan) {
        beginLine();
        if (gActivePlanOrigin.valid) addLegPoint(gActivePlanOrigin.lat, gActivePlanOrigin.lon);
        for (const PlanWaypoint* node = gActivePlanHead; node; node = node->next)
            if (node->valid) addLegPoint(node->lat, node->lon);
    } else if (gPlanMode == kPlanModeDirect && gDirectToOrigin.valid && gDirectToWaypoint.valid) {
        beginLine();
        addLegPoint(gDirectToOrigin.lat, gDirectToOrigin.lon);
        addLegPoint(gDirectToWaypoint.lat, gDirectToWaypoint.lon);
    }
}

void collectGpsRouteLegs()
{
    RouteWaypoint waypoint;
    bool inLine = false;
    for (int i = -1; gActiveRoute.nextWaypoint(i, waypoint);) {
        if (!waypoint.hasPosition) {
            inLine = false;
            continue;
        }
        if (!inLine) beginLine();
        inLine = true;
        addLegPoint(waypoint.lat, waypoint.lon);
    }
}

void strokeLines(host::DrawContext& dc, int pen)
{
    const std::vector<host::Point>& points = legPointScratch();
    const std::vector<int>& starts = legStartScratch();
    dc.selectPen(gGdi.pens[pen]);
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        const int first = starts[k];
        const int n = starts[k + 1] - first;
        if (n >= 2) dc.drawPolyline(std::span<const host::Point>(points.data() + first, static_cast<std::size_t>(n)));
    }
}

void drawTwice(host::DrawContext& dc, host::Point a, host::Point b, int topPen)
{
    const host::Point line[2] = {a, b};
    dc.selectPen(gGdi.pens[kLegShadowPen]);
    dc.drawPolyline(line);
    dc.selectPen(gGdi.pens[topPen]);
    dc.drawPolyline(line);
}

// The GPS destination as the legs need it.
struct GpsLeg {
    bool current = false;
    bool available = false;    // the waypoint's position is given
    bool originKnown = false;  // and the origin's
    float lat = 0.0f, lon = 0.0f;
    float originLat = 0.0f, originLon = 0.0f;
};

GpsLeg copyGpsLeg()
{
    GpsLeg leg;
    std::lock_guard<host::Mutex> lock(gGpsDestinationMutex);
    const GpsWaypoint& d = gGpsDestination;
    leg.current = get(gGpsDestinationCurrent) != 0;
    leg.available = leg.current && d.destinationLatPresent && d.destinationLonPresent;
    leg.originKnown = leg.available && d.originLatPresent && d.originLonPresent;
    leg.lat = d.destinationLat;
    leg.lon = d.destinationLon;
    leg.originLat = d.originLat;
    leg.originLon = d.originLon;
    return leg;
}

// The course line (40 pixels) and its bar through the GPS waypoint, turned to the course of the
// GPS that feeds the position.
void drawCourseLine(host::DrawContext& dc, const GpsLeg& leg, float rotation)
{
    const int slot = gPositionSource.load(kRelaxed) == 4 ? kCourseSlotGps2 : kCourseSlotGps1;
    const float course = gNavSourceCourses[slot].load(kRelaxed);
    const float trueCourse = std::fmod(course + kTwoPi - gMagneticVariation.load(kRelaxed), kTwoPi);
    const float theta = trueCourse - rotation;
    const float c = std::cos(theta), s = std::sin(theta);
    host::Point centre;
    projectToMapGreatCircleUnclipped(leg.lat, leg.lon, &centre.x, &centre.y);
    auto place = [&](float dx, float dy) {
        return host::Point{centre.x + static_cast<int>(dx * c - dy * s), centre.y + static_cast<int>(dy * c + dx * s)};
    };
    drawTwice(dc, place(0.0f, 20.0f), place(0.0f, -20.0f), kActiveLegPen);
    drawTwice(dc, place(-8.0f, -12.0f), place(8.0f, -12.0f), kActiveLegPen);
}

}  // namespace

void drawFlightPlanWaypoint(host::DrawContext& dc, int x, int y, const char* label, int kind, bool highlighted)
{
    const int r = gMapView.waypointSymbolRadius;
    if (kind == kFlightPlanSymbolAirport) {
        dc.selectPen(gGdi.pens[highlighted ? kHighlightPen : kCirclePen]);
        dc.selectBrush(gGdi.brushes[highlighted ? kHighlightBrush : kCircleBrush]);
        dc.drawEllipse({x - r, y - r, x + r + 1, y + r + 1});
    } else {
        dc.selectPen(gGdi.pens[highlighted ? kHighlightPen : kTrianglePen]);
        dc.selectBrush(gGdi.brushes[highlighted ? kHighlightBrush : kTriangleBrush]);
        const host::Point triangle[3] = {{x, y - r + 1}, {x + r - 1, y + r - 1}, {x - r + 1, y + r - 1}};
        dc.drawPolygon(triangle);
    }
    wchar_t text[32];
    std::size_t n = 0;
    for (; label && n < std::size(text) && label[n]; ++n) text[n] = host::widenChar(label[n]);
    const std::wstring_view view(text, n);
    dc.selectFont(gGdi.fonts[layerLabelFont()]);
    dc.setTextColour(highlighted ? kMagenta : kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const int width = dc.textExtent(view).cx;
    dc.drawTextAt(x - width / 2, y + r + 1, view);
}

void drawFlightPlanWaypoints(host::DrawContext& dc, float)
{
    std::vector<Symbol>& symbols = symbolScratch();
    symbols.clear();
    const DestinationIdent destination = destinationIdent();
    if (get(gMapView.range) <= get(gMaxRangeUserWaypoints)) collectUserWaypoints(destination);
    if (get(gInternalPlanIsSource) == 0)
        collectGpsRoute(destination);
    else
        collectInternalPlan(destination);
    const host::SavedDrawState saved(dc);
    for (const Symbol& s : symbols) drawFlightPlanWaypoint(dc, s.x, s.y, s.label, s.kind, s.highlighted);
}

void drawRouteLegs(host::DrawContext& dc, float rotation)
{
    const GpsLeg leg = copyGpsLeg();

    legPointScratch().clear();
    legStartScratch().clear();
    if (get(gInternalPlanIsSource) != 0)
        collectPlanLegs();
    else
        collectGpsRouteLegs();
    legStartScratch().push_back(static_cast<int>(legPointScratch().size()));
    const host::SavedDrawState saved(dc);
    strokeLines(dc, kLegShadowPen);
    strokeLines(dc, kLegPen);

    if (get(gApproachState) == 0) {
        if (leg.originKnown) {
            host::Point origin, waypoint;
            projectToMapGreatCircleUnclipped(leg.originLat, leg.originLon, &origin.x, &origin.y);
            projectToMapGreatCircleUnclipped(leg.lat, leg.lon, &waypoint.x, &waypoint.y);
            drawTwice(dc, origin, waypoint, kActiveLegPen);
        }
    } else if (!get(gMapView.hsiLayout) && leg.available) {
        drawCourseLine(dc, leg, rotation);
    }
}
