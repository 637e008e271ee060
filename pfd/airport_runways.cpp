/*
 * Draws one airport's runways on the moving map with the airport's drawing state saved first and
 * restored at the end. A runway is marked either by the runway advisory or by the landing waypoint
 * of a recently changed route. The drawing runs in layers: extended centre lines at the active
 * waypoint's airport, a dark band, then surface-coloured runway lines. Next come end labels,
 * pushed apart along their runway's direction, and the airport ident label, pushed clear of them.
 * Any runway without both ends positioned is skipped throughout, and the function returns 0 only
 * when no runway is positioned.
 */
#include "pfd/airport_runways.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/geodesy.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "navdb/airport_record.h"
#include "pfd/area_queries.h"
#include "pfd/pfd_shared.h"
#include "pfd/runway_advisory.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "plan/route.h"
#include "settings/map_settings.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A route counts as recent for 10 s after its change tick.
constexpr host::Tick kMapRouteRecentMs = 10000;

// Three eighths of a turn counter-clockwise from screen east.
constexpr double kAirportLabelDirection = 2.3561945;  // up and left on the screen
constexpr int kMaxPushPasses = 10;
constexpr double kCentreLineNm = 20.0;
constexpr double kLabelRangeNm = 20.0;

constexpr int kWhitePen = 1;
constexpr int kBlackPen = 2;
constexpr int kMarkPen = 3;
constexpr int kHardSurfacePen = 4;
constexpr int kSoftSurfacePen = 10;
constexpr int kMarkedRunwayPen = 15;
constexpr int kRunwayShadowPen = 25;
constexpr int kSmallLabelFont = 9;
constexpr int kLargeLabelFont = 0;

// A null runway, a missing end or an end without a position all give false.
bool positioned(const Runway* runway)
{
    return runway && runway->firstEnd() && runway->secondEnd() && runway->firstEnd()->hasPosition() &&
           runway->secondEnd()->hasPosition();
}

// Unclipped projection, so ends off the screen still give line endpoints.
host::Point project(float lat, float lon)
{
    host::Point p{};
    projectToMapUnclipped(lat, lon, &p.x, &p.y);
    return p;
}

host::Point projectEnd(const RunwayEnd& end) { return project(end.latitude(), end.longitude()); }

void drawLine(host::DrawContext& dc, host::Point a, host::Point b)
{
    const std::array<host::Point, 2> line{a, b};
    dc.drawPolyline(line);
}

// One boxed label: its start point, size, push distance per step and screen direction.
struct RunwayLabel {
    host::Point origin{};
    int width = 0;
    int height = 0;
    double halfDiagonal = 0.0;
    double dx = 0.0, dy = 0.0;
    int step = 1;  // -1: a runway without labels
    std::wstring name;

    host::Rect box() const
    {
        // The offsets are truncated toward zero before they are added.
        const int cx = origin.x + static_cast<int>(halfDiagonal * step * dx);
        const int cy = origin.y + static_cast<int>(halfDiagonal * step * dy);
        return {cx - width / 2, cy - height / 2, cx - width / 2 + width, cy - height / 2 + height};
    }
};

// Strict comparisons: boxes that only share an edge do not overlap.
bool overlaps(const host::Rect& a, const host::Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Each byte becomes one wide character of the same value; a null text gives an empty string.
std::wstring widen(const char* text)
{
    std::wstring out;
    for (const char* p = text ? text : ""; *p; ++p) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return out;
}

// The 4 extra pixels leave the 2-pixel margin that drawLabel puts round the text.
RunwayLabel makeLabel(host::DrawContext& dc, const std::wstring& name, host::Point origin, double screenAngle)
{
    RunwayLabel label;
    const host::Size s = dc.textExtent(name);
    label.origin = origin;
    label.width = s.cx + 4;
    label.height = s.cy + 4;
    // halfDiagonal is the box's whole diagonal plus one pixel. Example: 24 x 16 gives sqrt(832) +
    // 1 = 29.8.
    label.halfDiagonal = std::sqrt(static_cast<double>(label.width * label.width + label.height * label.height)) + 1.0;
    // Screen angles are counter-clockwise from east; screen y grows downwards.
    label.dx = std::cos(screenAngle);
    label.dy = -std::sin(screenAngle);
    label.name = name;
    return label;
}

void drawLabel(host::DrawContext& dc, const RunwayLabel& label)
{
    const host::Rect box = label.box();
    dc.drawRectangle(box);
    dc.drawTextAt(box.left + 2, box.top + 2, label.name);
}

// Extended centre lines with their 1 nm marks, for the active route's airport.
void drawExtendedCentreLines(host::DrawContext& dc, const Runway& runway, float rotation)
{
    // The course runs from the second end toward the first, so from the first end it points
    // outward; the second end uses the opposite course.
    const RunwayEnd& first = *runway.firstEnd();
    const RunwayEnd& second = *runway.secondEnd();
    const double course =
        computeInitialCourse(second.latitude(), second.longitude(), first.latitude(), first.longitude());
    const host::Point ends[2] = {projectEnd(first), projectEnd(second)};
    const RunwayEnd* records[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        const double direction = i == 0 ? course : course + kPi;
        float lat = records[i]->latitude(), lon = records[i]->longitude();
        computeDestination(kCentreLineNm, direction, &lat, &lon);
        // The pen is selected in each pass because the tick below switches to the mark pen.
        dc.selectPen(gGdi.pens[kWhitePen]);
        drawLine(dc, ends[i], project(lat, lon));
        lat = records[i]->latitude();
        lon = records[i]->longitude();
        // The 1 nm point is recomputed from the end, because lat and lon were moved 20 nm for the
        // line.
        computeDestination(1.0, direction, &lat, &lon);
        const host::Point mark = project(lat, lon);
        const double across = direction + rotation + kPi / 2.0;
        // The tick reaches 5 pixels each way from the 1 nm point, along the course's screen
        // direction turned a quarter turn.
        const int mx = static_cast<int>(5.0 * std::cos(across)), my = static_cast<int>(-5.0 * std::sin(across));
        dc.selectPen(gGdi.pens[kMarkPen]);
        drawLine(dc, {mark.x - mx, mark.y - my}, {mark.x + mx, mark.y + my});
    }
}

}  // namespace

int drawAirportRunways(host::DrawContext& dc, const AirportRecord& airport, float rotation)
{
    const std::uint32_t count = airport.runwayCount();
    bool any = false;
    // The search stops at the first positioned runway.
    for (std::uint32_t i = 0; i < count && !any; ++i) any = positioned(airport.runway(i));
    if (!any) return 0;

    // The marked runway: the advised one at its own airport, else the runway the landing waypoint
    // of a route changed within 10 s resolved to at this airport. The same route's active waypoint
    // at this airport gets the extended centre lines.
    int marked = -1;
    bool activeWaypointAirport = false;
    const host::Tick routeChanged = gActiveRoute.changeTick();
    // A change tick of 0 means no change is on record, so the route is never recent then.
    const bool routeRecent = routeChanged != 0 && host::isWithin(host::tick(), routeChanged, kMapRouteRecentMs);
    // The advisory has precedence: the route's landing runway is consulted only when this airport
    // is not the advised one.
    if (isRunwayAdvisoryActive() && gAdvisedAirport.load(std::memory_order_acquire) == &airport) {
        marked = gAdvisedRunwayIndex.load(kRelaxed);
    } else if (routeRecent) {
        RouteWaypoint landing;
        int runwayIndex = -1, firstEnd = 0;
        const AirportRecord* landingAirport = nullptr;
        // Each step needs the one before: a landing waypoint, an airport record behind it, the
        // same airport, and a runway end. Only the runway index is used.
        if (gActiveRoute.getLandingWaypoint(landing) && (landingAirport = asAirport(landing.heldNavRecord())) &&
            isSameAirport(*landingAirport, airport) && landing.runwayEnd(runwayIndex, firstEnd))
            marked = runwayIndex;
    }
    if (routeRecent) {
        RouteWaypoint active;
        const AirportRecord* activeAirport =
            gActiveRoute.getActiveWaypoint(active) ? asAirport(active.heldNavRecord()) : nullptr;
        activeWaypointAirport = activeAirport && isSameAirport(*activeAirport, airport);
    }

    // All five settings are restored in reverse order before the return.
    const host::PenRef savedPen = dc.pen();
    const host::BrushRef savedBrush = dc.brush();
    const host::FontRef savedFont = dc.font();
    const host::Colour savedColour = dc.textColour();
    const host::BackgroundMode savedMode = dc.backgroundMode();

    // 2.
    if (activeWaypointAirport)
        for (std::uint32_t i = 0; i < count; ++i)
            if (positioned(airport.runway(i))) drawExtendedCentreLines(dc, *airport.runway(i), rotation);
    // 3. The dark band under each runway; a runway whose ends have no position has no line.
    dc.selectPen(gGdi.pens[kRunwayShadowPen]);
    for (std::uint32_t i = 0; i < count; ++i) {
        const Runway* runway = airport.runway(i);
        if (positioned(runway)) drawLine(dc, projectEnd(*runway->firstEnd()), projectEnd(*runway->secondEnd()));
    }
    // 4.
    bool labels = gMapView.nearestAirport.load(std::memory_order_acquire) == &airport;
    if (!labels && activeWaypointAirport)
        labels = computeFlatRangeFromOwnship(airport.latitude(), airport.longitude(), nullptr) <= kLabelRangeNm;
    // 5.
    const bool blink = gBlinkOn.load(kRelaxed) != 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Runway* runway = airport.runway(i);
        if (!positioned(runway)) continue;
        // Surface class 2 is drawn with the hard-surface pen; every other class uses the
        // soft-surface pen.
        int pen = runway->surfaceClass() == 2 ? kHardSurfacePen : kSoftSurfacePen;
        if (static_cast<int>(i) == marked && blink) pen = kMarkedRunwayPen;
        dc.selectPen(gGdi.pens[pen]);
        // The lines are drawn after the whole dark band so they lie on top of it.
        drawLine(dc, projectEnd(*runway->firstEnd()), projectEnd(*runway->secondEnd()));
    }
    // 6-7. Labels: white text on black boxes.
    dc.selectFont(gGdi.fonts[gLabelFontSize.load(kRelaxed) == 1 ? kLargeLabelFont : kSmallLabelFont]);
    dc.setTextColour(host::rgb(255, 255, 255));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.selectPen(gGdi.pens[kBlackPen]);
    dc.selectBrush(gGdi.brushes[kBlackBrush]);
    // The vector lives outside the branch so the ident placement below can test against it even
    // when it is empty.
    std::vector<RunwayLabel> ends;
    if (labels) {
        ends.reserve(static_cast<std::size_t>(count) * 2);
        for (std::uint32_t i = 0; i < count; ++i) {
            const Runway* runway = airport.runway(i);
            if (!positioned(runway)) continue;
            const RunwayEnd& first = *runway->firstEnd();
            const RunwayEnd& second = *runway->secondEnd();
            const double course =
                computeInitialCourse(second.latitude(), second.longitude(), first.latitude(), first.longitude());
            // Map rotation turns the course into a screen angle; the second end's label points the
            // opposite way, so both labels stand beyond their ends.
            const double screen = course + rotation;
            ends.push_back(makeLabel(dc, widen(first.ident()), projectEnd(first), screen));
            ends.push_back(makeLabel(dc, widen(second.ident()), projectEnd(second), screen + kPi));
        }
        // Each label that overlaps any earlier one moves one step outward, and at most one step
        // per pass; the first label never moves. The passes end early once nothing moves, and
        // after 10 passes overlaps may remain.
        for (int pass = 0; pass < kMaxPushPasses; ++pass) {
            bool moved = false;
            for (std::size_t i = 1; i < ends.size(); ++i) {
                for (std::size_t j = 0; j < i; ++j) {
                    if (!overlaps(ends[i].box(), ends[j].box())) continue;
                    ++ends[i].step;
                    moved = true;
                    break;
                }
            }
            if (!moved) break;
        }
        for (const RunwayLabel& label : ends) drawLabel(dc, label);
    }
    // The ident label sits at the airport reference point and pushes up and to the left.
    RunwayLabel ident = makeLabel(dc, widen(airport.displayIdent()), project(airport.latitude(), airport.longitude()),
                                  kAirportLabelDirection);
    // Halving the distance starts the ident closer to the airport than the end labels sit from
    // their ends.
    ident.halfDiagonal /= 2.0;
    // The label's own step starts at 1; this loop only counts tries, so the step ends at most at
    // 11.
    for (int step = 0; step < kMaxPushPasses; ++step) {
        bool clear = true;
        for (const RunwayLabel& label : ends)
            if (overlaps(ident.box(), label.box())) clear = false;
        if (clear) break;
        ++ident.step;
    }
    drawLabel(dc, ident);

    dc.setBackgroundMode(savedMode);
    dc.setTextColour(savedColour);
    dc.selectFont(savedFont);
    dc.selectBrush(savedBrush);
    dc.selectPen(savedPen);
    // Returns 1 whenever a positioned runway exists, with or without labels.
    return 1;
}
