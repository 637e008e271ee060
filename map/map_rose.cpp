// unity: alone (its file-local names clash with its neighbours')
#include "map/map_rose.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/saved_draw_state.h"
#include "host/time.h"
#include "io/arinc_labels.h"
#include "map/map_page.h"
#include "map/map_view.h"
#include "map/selection_panel.h"
#include "menus/menu_engine.h"
#include "menus/soft_key_bar.h"
#include "navdb/database_manager.h"
#include "plan/map_view_state.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "settings/autopilot_state.h"
#include "settings/general_settings.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "settings/pfd_state_values.h"
#include "settings/units.h"
#include "traffic_wx/wx500.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <string_view>

// Holds the top y of the last range box drawn on a full-screen map page; drawRangeBox stores it
// with a relaxed write and leaves it unchanged on other pages.
std::atomic<int> gRangeBoxTop{0};

namespace {

constexpr double kPi = 3.14159265358979323846;
// The arc outline is built in steps of pi/32 (5.625 degrees), so 16 steps span the 90 degrees from
// straight up to either side.
constexpr double kRoseStep = kPi / 32.0;  // 0.09817477
constexpr double kDeg = kPi / 180.0;

// Heading bug, course pointer and marker shapes (radians).
constexpr double kBugPinMargin = 0.05235988;     // 3 degrees
// Used by pinMarker: a marker within this distance of an arc end is pinned and placed between
// kMarkerPinInside and this distance inside that end.
constexpr double kMarkerPinZone = 0.06981317;    // 4 degrees
constexpr double kMarkerPinInside = 0.034906585;  // 2 degrees
constexpr double kBugHalfWidthCircle = 0.07504916;
constexpr double kBugHalfWidthArc = 0.04886922;
constexpr double kCourseDeltaArc = 0.02443461;
constexpr double kCourseDeltaCircle = 0.043633234;
constexpr double kMarkerHalfWidthArc = 0.02792527;
constexpr double kMarkerHalfWidthCircle = 0.043633234;

// Drawing table entries.
constexpr int kWhitePen = 1;
constexpr int kBlackPen = 2;
constexpr int kWideWhitePen = 3;
constexpr int kGreenPen = 9;
constexpr int kYellowFramePen = 15;
constexpr int kWideBlackPen = 22;
constexpr int kGreyMarkPen = 24;
constexpr int kLightGreyPen = 40;
constexpr int kHollowBrush = 2;
constexpr int kBlackBrush = 3;
constexpr int kWhiteBrush = 4;
constexpr int kHighlightBrush = 5;
constexpr int kRedBrush = 6;
constexpr int kTextFont = 0;
constexpr int kHeadingBoxFont = 4;
constexpr int kSmallFont = 5;
constexpr int kHsiHeadingFont = 6;
constexpr host::Colour kWhite = host::rgb(255, 255, 255);
constexpr host::Colour kBlack = host::rgb(0, 0, 0);
constexpr host::Colour kHighlightColour = host::rgb(234, 19, 131);

// The range highlight lasts this long on full-screen map pages other than MapHsi and Wx500; on
// those two pages and on all other pages it lasts kRangeHighlightShortMs.
constexpr std::uint32_t kRangeHighlightMs = 6000;
constexpr std::uint32_t kRangeHighlightShortMs = 3000;

// These read shared state with relaxed loads, so each read is separate and two reads of one word
// may disagree within a frame.
int get(const std::atomic<int>& word) { return word.load(kRelaxed); }
bool on(const std::atomic<int>& word) { return word.load(kRelaxed) != 0; }
float getf(const std::atomic<float>& word) { return word.load(kRelaxed); }

// A linear search of the given list; an empty list gives false.
bool isPage(PageId page, std::initializer_list<PageId> pages)
{
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

bool isFullScreenMapPage(PageId page)
{
    return isPage(page, {PageId::Map, PageId::MapCircle, PageId::MapHsi, PageId::MapNorthUp, PageId::MapCursor,
                         PageId::Wx500});
}

// Each helper picks an entry of the shared gGdi tables by the index constants above.
host::PenRef pen(int i) { return gGdi.pens[static_cast<std::size_t>(i)]; }
host::BrushRef brush(int i) { return gGdi.brushes[static_cast<std::size_t>(i)]; }
host::FontRef font(int i) { return gGdi.fonts[static_cast<std::size_t>(i)]; }


// A transparent background lets text sit on the black, white or red box filled just before it
// without painting its own cell background.
void useText(host::DrawContext& dc, int fontIndex, host::Colour colour)
{
    dc.selectFont(font(fontIndex));
    dc.setTextColour(colour);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
}

// Starts from an empty rectangle at the origin and relies on the kCalcRect call to widen it to the
// text, so right - left and bottom - top are the text's width and height.
host::Size measureText(host::DrawContext& dc, std::wstring_view text, unsigned flags = 0)
{
    host::Rect r{0, 0, 0, 0};
    dc.drawTextInRect(text, r, flags | host::dt::kNoPrefix | host::dt::kCalcRect);
    return {r.right - r.left, r.bottom - r.top};
}

// With kNoClip the text is not cut at r, so a box measured a pixel short still shows every glyph.
void drawTextIn(host::DrawContext& dc, std::wstring_view text, host::Rect r, unsigned flags)
{
    dc.drawTextInRect(text, r, flags | host::dt::kNoPrefix | host::dt::kNoClip);
}

void drawLine(host::DrawContext& dc, host::Point from, host::Point to)
{
    const std::array<host::Point, 2> line{from, to};
    dc.drawPolyline(line);
}

// An angle brought into [-pi, pi).
double relativeAngle(double x) { return std::fmod(x + 3.0 * kPi, 2.0 * kPi) - kPi; }

// The point at radius r and screen angle a (counter-clockwise from east) about the rose centre.
host::Point polar(double r, double a)
{
    // Screen y grows downward, so the sine term is subtracted to make positive angles point up;
    // both offsets are truncated toward zero.
    const MapView& v = gMapView;
    return {get(v.centreX) + static_cast<int>(r * std::cos(a)), get(v.centreY) - static_cast<int>(r * std::sin(a))};
}

// The screen angle of a true bearing (radians) on a map turned by rotation.
double screenAngle(double trueBearing, float rotation)
{
    // relativeAngle maps x to fmod(x + 3pi, 2pi) - pi; e.g. 3pi/2 gives -pi/2. A bearing equal to
    // rotation gives pi/2 (straight up), and a bearing 90 degrees clockwise of it gives 0 (east),
    // so clockwise bearings become counter-clockwise screen angles.
    return kPi / 2.0 - relativeAngle(trueBearing - static_cast<double>(rotation));
}

// The side of the highlight rule: the course side when gCourseSteering is 1, else the heading side.
bool courseSideHighlighted() { return gCourseSteering.load(kRelaxed) == 1; }

// In track-up mode the up reference is the track, which needs a valid position; otherwise it is
// the heading and needs the heading flag.
bool headingReferenceValid() { return on(gMapTrackUp) ? on(gPositionValid) : on(gHeadingValid); }

// Two names only; the same flag chooses the reference in the north-up title and in
// headingReferenceValid.
const wchar_t* upReferenceName() { return on(gMapTrackUp) ? L"TRK" : L"HDG"; }

// With no WX-500 object the letter is 'A', which the title and lubber-pointer code treat as the
// normal status.
char wx500StatusLetter()
{
    const WX500* wx = gWX500;
    return wx ? wx->modeLetter() : 'A';
}

// A wrap of the value into 0 to 359.
int wrapDegrees(int value) { return ((value % 360) + 360) % 360; }

// --- Ticks and labels ------------------------------------------------------------------------

void drawArcTick(host::DrawContext& dc, double angle, int value, int minX, int maxX, int labelDistance)
{
    // Skips a tick whose outer point lies outside the x span of the outline's end points, so
    // labels never extend past the drawn arc. The value is wrapped so headings below 0 or above
    // 359 read correctly, e.g. -10 gives 350.
    const MapView& v = gMapView;
    const int radius = get(v.roseRadius);
    const host::Point outer = polar(radius, angle);
    if (outer.x < minX || outer.x > maxX) return;
    drawLine(dc, outer, polar(radius - v.tickLength, angle));
    wchar_t text[8];
    host::formatTo(text, 8, L"%03d", wrapDegrees(value));
    const host::Point c = polar(radius - labelDistance - v.tickLength, angle);
    const host::Size e = v.digitsExtent;
    host::Rect box{c.x - e.cx / 2, c.y - e.cy / 2, c.x - e.cx / 2 + e.cx, c.y - e.cy / 2 + e.cy};
    drawTextIn(dc, text, box, host::dt::kCenter | host::dt::kVCenter | host::dt::kSingleLine);
}

// Ticks every 10 degrees over screen angles 0 to pi. Moving counter-clockwise lowers the heading,
// so the value falls as k grows on the left and rises on the right. d is half the diagonal of a
// three-digit label: a 24 by 12 extent gives sqrt(720 / 4) = 13.
void drawArcTicks(host::DrawContext& dc, double a0, int tens)
{
    const MapView& v = gMapView;
    if (v.arcPointCount < 2) return;
    const int firstX = v.arcPoints[0].x;
    const int lastX = v.arcPoints[v.arcPointCount - 1].x;
    const int minX = std::min(firstX, lastX), maxX = std::max(firstX, lastX);
    const host::Size e = v.digitsExtent;
    const int d = static_cast<int>(std::sqrt(static_cast<double>(e.cx * e.cx + e.cy * e.cy) / 4.0));
    dc.selectPen(pen(kWideWhitePen));
    // Index-stepped angles: a0 + k x 10 degrees, so that no rounding walks past an end.
    for (int k = 0;; ++k) {
        const double angle = a0 + k * 10.0 * kDeg;
        if (angle > kPi) break;
        drawArcTick(dc, angle, tens - 10 * k, minX, maxX, d);
    }
    for (int k = 1;; ++k) {
        const double angle = a0 - k * 10.0 * kDeg;
        if (angle < 0.0) break;
        drawArcTick(dc, angle, tens + 10 * k, minX, maxX, d);
    }
}

// 72 ticks at 5 degrees cover the full circle, wide and long at multiples of 10, thin and short
// otherwise. Since tens is a multiple of 10, every value is a multiple of 5. Every 30 degrees a
// label shows value / 10 (30 shows 3, 120 shows 12) on a black box 2/3 of the three-digit width
// for two digits and 1/3 for one.
void drawCircleTicks(host::DrawContext& dc, double a0, int tens)
{
    const MapView& v = gMapView;
    const int radius = get(v.roseRadius);
    const host::Size e = v.digitsExtent;
    for (int k = 0; k < 72; ++k) {
        const double angle = a0 + k * 5.0 * kDeg;
        const int value = wrapDegrees(tens - 5 * k);
        const host::Point outer = polar(radius, angle);
        if (value % 10 == 0) {
            dc.selectPen(pen(kWideWhitePen));
            drawLine(dc, outer, polar(radius - v.tickLength, angle));
        } else {
            dc.selectPen(pen(kWhitePen));
            drawLine(dc, outer, polar(radius - v.shortTickLength, angle));
        }
        if (value % 30 != 0) continue;
        const int label = value / 10;
        const int w = label >= 10 ? e.cx * 2 / 3 : e.cx / 3;
        const int h = e.cy;
        const int d = static_cast<int>(std::sqrt(static_cast<double>(w * w + h * h)) / 2.0);
        const host::Point c = polar(radius - d - v.tickLength, angle);
        host::Rect box{c.x - w / 2, c.y - h / 2, c.x - w / 2 + w, c.y - h / 2 + h};
        dc.fillWithBrush(box, brush(kBlackBrush));
        wchar_t text[8];
        host::formatTo(text, 8, L"%d", label);
        drawTextIn(dc, text, box, host::dt::kCenter | host::dt::kVCenter | host::dt::kSingleLine);
    }
}

// --- WX-500 marks ----------------------------------------------------------------------------

host::Point turnedClockwise(int x, int y, double angle)
{
    // Rotates the offset (x, y) by angle in screen coordinates, where y grows downward, so
    // positive angles turn clockwise: (0, -R) at 90 degrees lands R pixels right of centre.
    const MapView& v = gMapView;
    const double c = std::cos(angle), s = std::sin(angle);
    return {get(v.centreX) + static_cast<int>(x * c - y * s), get(v.centreY) + static_cast<int>(x * s + y * c)};
}

// Twelve marks at 30-degree steps from straight up; with gWx500View at 1 only 30, 60, 300 and 330
// are drawn. Each mark has a 20-pixel crossbar on the ring and a radial line to inner. inner is R
// + tickLength (outward) when not forward, the centre at 60 and 300, R / 2 at range index 0, and
// otherwise R * 25 / range: R = 120 and range 100 give 30. A range of 0 or less gives the centre.
void drawWx500Marks(host::DrawContext& dc)
{
    const MapView& v = gMapView;
    const int R = get(v.roseRadius);
    const bool forward = get(gWx500View) == 1;
    dc.selectPen(pen(kWideWhitePen));
    for (int k = 0; k < 12; ++k) {
        const int degrees = k * 30;
        if (forward && degrees != 30 && degrees != 60 && degrees != 300 && degrees != 330) continue;
        const double angle = degrees * kDeg;
        drawLine(dc, turnedClockwise(-10, -R, angle), turnedClockwise(10, -R, angle));
        int inner = 0;
        if (!forward) {
            inner = R + v.tickLength;
        } else if (degrees == 60 || degrees == 300) {
            inner = 0;
        } else if (get(gWx500RangeIndex) == 0) {
            inner = R / 2;
        } else {
            const int range = get(v.range);
            inner = range > 0 ? R * 25 / range : 0;
        }
        drawLine(dc, turnedClockwise(0, -R, angle), turnedClockwise(0, -inner, angle));
    }
}

// --- Title and heading box -------------------------------------------------------------------

const wchar_t* wx500StatusTitle(char letter)
{
    // Only called for letters other than 'A'; any letter outside B to E gives "N/A".
    switch (letter) {
    case 'B': return L"WX500 NOISE MONITOR";
    case 'C': return L"WX500 STRIKE TEST";
    case 'D': return L"WX500 DEMO";
    case 'E': return L"WX500 SELF TEST";
    default: return L"N/A";
    }
}

// The up-reference name in font 5, white, on a black box 2 pixels larger than the text.
void drawReferenceName(host::DrawContext& dc, int left, int top)
{
    useText(dc, kSmallFont, kWhite);
    const wchar_t* name = upReferenceName();
    const host::Size s = measureText(dc, name, host::dt::kSingleLine);
    dc.fillWithBrush({left, top, left + s.cx + 2, top + s.cy + 2}, brush(kBlackBrush));
    dc.drawTextAt(left + 1, top + 1, name);
}

// Four cases, tried in order. A WX-500 page with a status other than 'A' shows a centred status
// title. The HSI layout, or a WX-500 page in view 0, shows a digital heading box at the window
// top. North-up shows a fixed-width title. All other cases show a white heading box just below the
// lubber pointer. h is the rounded magnetic heading passed by drawMapRose.
void drawTitleAndHeadingBox(host::DrawContext& dc, int h, bool headingValid)
{
    const MapView& v = gMapView;
    const PageId page = currentPage();
    const int cx = get(v.centreX);
    const int top = get(v.windowTop);
    const bool wx500 = page == PageId::Wx500;
    const char status = wx500StatusLetter();
    wchar_t value[8];
    if (wx500 && status != 'A') {
        useText(dc, kTextFont, kWhite);
        const wchar_t* title = wx500StatusTitle(status);
        const host::Size s = measureText(dc, title, host::dt::kSingleLine);
        const int left = cx - s.cx / 2 - 2;
        dc.fillWithBrush({left, top, left + s.cx + 4, top + s.cy + 4}, brush(kBlackBrush));
        dc.drawTextAt(left + 2, top + 2, title);
    } else if (on(v.hsiLayout) || (wx500 && get(gWx500View) == 0)) {
        // On the WX-500 page the device's own heading can make the box show digits even when the
        // aircraft heading reference is invalid.
        const bool valid = headingValid || (wx500 && gWX500 && gWX500->hasValidHeading());
        if (valid)
            host::formatTo(value, 8, L"%03d", h);
        else
            host::formatTo(value, 8, L"---");
        const host::Size e = v.labelDigitsExtent;
        host::Rect box{cx - e.cx / 2, top, cx - e.cx / 2 + e.cx, top + e.cy};
        dc.fillWithBrush(box, brush(kBlackBrush));
        useText(dc, kHsiHeadingFont, kWhite);
        drawTextIn(dc, value, box, host::dt::kCenter | host::dt::kSingleLine);
        drawReferenceName(dc, box.right + 2, top);
    } else if (on(v.northUp)) {
        wchar_t title[40];
        if (on(gMapTrackUp)) {
            if (on(gPositionValid))
                host::formatTo(title, 40, L"NORTH-UP (TRK %03d)", roundMagHeadingRad(gTrack.load(kRelaxed)));
            else
                host::formatTo(title, 40, L"NORTH-UP (TRK ---)");
        } else {
            if (on(gHeadingValid))
                host::formatTo(title, 40, L"NORTH-UP (HDG %03d)", roundMagHeadingRad(gTrueHeading.load(kRelaxed)));
            else
                host::formatTo(title, 40, L"NORTH-UP (HDG ---)");
        }
        // titleExtent comes from one sample string measured in computeRoseGeometry, so the box
        // keeps one width whatever digits the title holds.
        const host::Size e = v.titleExtent;
        const host::Rect box{cx - e.cx / 2, top, cx - e.cx / 2 + e.cx, top + e.cy};
        dc.fillWithBrush(box, brush(kBlackBrush));
        useText(dc, kTextFont, kWhite);
        dc.drawTextAt(box.left, box.top, title);
    } else {
        if (headingValid)
            host::formatTo(value, 8, L"%03d", h);
        else
            host::formatTo(value, 8, L"---");
        const host::Size e = v.labelDigitsExtent;
        // lubberPointer[1] is a base corner of the pointer triangle, so the box starts one pixel
        // below the pointer's base.
        const int boxTop = v.lubberPointer[1].y + 1;
        host::Rect box{cx - e.cx / 2, boxTop, cx - e.cx / 2 + e.cx, boxTop + e.cy};
        dc.fillWithBrush(box, brush(kWhiteBrush));
        useText(dc, kHeadingBoxFont, kBlack);
        drawTextIn(dc, value, box, host::dt::kCenter | host::dt::kSingleLine);
        drawReferenceName(dc, cx + 1, box.bottom);
    }
}

// --- Heading bug, course pointer, markers ----------------------------------------------------

enum class PinnedEnd { None, Start, End };

// Pins an angle closer than margin to an outline end (or beyond it) margin inside that end.
PinnedEnd pinToArc(double& a, double margin)
{
    // arcStartAngle is the left end (larger angle) and arcEndAngle the right end. With the start
    // at 180 degrees and a 3-degree margin, an angle of 179 degrees gives 182 > 180, so it moves
    // to 177 and reports Start.
    const MapView& v = gMapView;
    if (a + margin > v.arcStartAngle) {
        a = v.arcStartAngle - margin;
        return PinnedEnd::Start;
    }
    if (a - margin < v.arcEndAngle) {
        a = v.arcEndAngle + margin;
        return PinnedEnd::End;
    }
    return PinnedEnd::None;
}

// A filled shape with the black outline, or, pinned, hollow with the wide black and then the
// white outline.
void drawPointerShape(host::DrawContext& dc, std::span<const host::Point> points, bool pinned, bool highlighted)
{
    // A pinned shape ignores highlighted; the wide black pass draws a dark border and the thin
    // white pass draws over its centre.
    if (pinned) {
        dc.selectBrush(brush(kHollowBrush));
        dc.selectPen(pen(kWideBlackPen));
        dc.drawPolygon(points);
        dc.selectPen(pen(kWhitePen));
        dc.drawPolygon(points);
    } else {
        dc.selectBrush(brush(highlighted ? kHighlightBrush : kWhiteBrush));
        dc.selectPen(pen(kBlackPen));
        dc.drawPolygon(points);
    }
}

// unpinnedAngle keeps the bug's angle before pinning so pinMarker can keep a marker's offset from
// a pinned bug; pinned stays None in the round layout.
struct BugPlacement {
    double unpinnedAngle = 0.0;
    double angle = 0.0;
    PinnedEnd pinned = PinnedEnd::None;
};

// The bug value less gMagneticVariation is passed to screenAngle as the true bearing. On the round
// rose the box stands outward from R - 1 to past the ring and is never pinned. On the arc it sits
// inward from R - tickLength to R + 1 and is pinned 3 degrees inside an end. The return value
// feeds drawMarkers.
BugPlacement drawHeadingBug(host::DrawContext& dc, float rotation, bool round)
{
    const MapView& v = gMapView;
    const int R = get(v.roseRadius);
    BugPlacement bug;
    bug.angle = screenAngle(static_cast<double>(getf(gHeadingBug)) - getf(gMagneticVariation), rotation);
    bug.unpinnedAngle = bug.angle;
    const bool highlighted = !courseSideHighlighted();
    if (round) {
        const double r0 = R - 1, r1 = R + v.tickLength / 2 + 2;
        const double a = bug.angle;
        const std::array<host::Point, 4> box{polar(r0, a - kBugHalfWidthCircle), polar(r1, a - kBugHalfWidthCircle),
                                             polar(r1, a + kBugHalfWidthCircle), polar(r0, a + kBugHalfWidthCircle)};
        drawPointerShape(dc, box, false, highlighted);
        dc.selectPen(pen(kBlackPen));
        drawLine(dc, polar(r0, a), polar(r1, a));
        return bug;
    }
    bug.pinned = pinToArc(bug.angle, kBugPinMargin);
    const double a = bug.angle;
    const double r0 = R - v.tickLength, r1 = R + 1;
    const std::array<host::Point, 4> box{polar(r0, a - kBugHalfWidthArc), polar(r1, a - kBugHalfWidthArc),
                                         polar(r1, a + kBugHalfWidthArc), polar(r0, a + kBugHalfWidthArc)};
    drawPointerShape(dc, box, bug.pinned != PinnedEnd::None, highlighted);
    dc.selectPen(pen(kBlackPen));
    drawLine(dc, polar(r0, a), polar(R, a));
    return bug;
}

// Two mirrored triangles meet at the outer-radius point on the course angle, each reaching inward
// to delta beside it, with a notch between their inner points. Only the arc layout pins it, with
// the same 3-degree margin as the bug.
void drawCoursePointer(host::DrawContext& dc, float rotation, bool round)
{
    const MapView& v = gMapView;
    const int R = get(v.roseRadius);
    double a = screenAngle(static_cast<double>(getf(gSelectedCourse)) - getf(gMagneticVariation), rotation);
    const bool pinned = !round && pinToArc(a, kBugPinMargin) != PinnedEnd::None;
    const double delta = round ? kCourseDeltaCircle : kCourseDeltaArc;
    const double inner = R - v.tickLength - 2, outer = R + 1;
    const bool highlighted = courseSideHighlighted();
    const std::array<host::Point, 3> left{polar(inner, a - delta), polar(outer, a - 2 * delta), polar(outer, a)};
    const std::array<host::Point, 3> right{polar(inner, a + delta), polar(outer, a + 2 * delta), polar(outer, a)};
    drawPointerShape(dc, left, pinned, highlighted);
    drawPointerShape(dc, right, pinned, highlighted);
}

// Where a marker goes on an arc: pinned and hollow within 4 degrees of an end.
bool pinMarker(double& a, const BugPlacement& bug)
{
    // If the bug is not pinned, the marker sits 2 degrees inside the end. If the bug is pinned at
    // the other end, the marker sits on the end itself. If the bug is pinned at the same end, the
    // marker keeps its offset from the bug, clamped to 2 to 4 degrees: with the end at 180, the
    // bug moved from 182 to 177 and the marker at 178, placed is 173, 7 degrees inside, clamped to
    // 4, giving 176.
    const MapView& v = gMapView;
    PinnedEnd end = PinnedEnd::None;
    if (a + kMarkerPinZone > v.arcStartAngle)
        end = PinnedEnd::Start;
    else if (a - kMarkerPinZone < v.arcEndAngle)
        end = PinnedEnd::End;
    if (end == PinnedEnd::None) return false;
    const double endAngle = end == PinnedEnd::Start ? v.arcStartAngle : v.arcEndAngle;
    const double inward = end == PinnedEnd::Start ? -1.0 : 1.0;  // direction into the arc
    if (bug.pinned == PinnedEnd::None) {
        a = endAngle + inward * kMarkerPinInside;
    } else if (bug.pinned != end) {
        a = endAngle;
    } else {
        // Keeps its place beside the pinned bug, between 2 and 4 degrees inside the end.
        const double placed = bug.angle + (a - bug.unpinnedAngle);
        const double inside = std::clamp((placed - endAngle) * inward, kMarkerPinInside, kMarkerPinZone);
        a = endAngle + inward * inside;
    }
    return true;
}

// The triangle's apex is at apexRadius, outside the ring, and its base is just inside the ticks.
// Pinning (arc only) makes it hollow whatever highlighted says. The letter is drawn at the tick
// radius, shifted 3 pixels left.
void drawMarker(host::DrawContext& dc, double a, wchar_t letter, bool highlighted, double apexRadius, bool round,
                const BugPlacement& bug)
{
    const MapView& v = gMapView;
    const int R = get(v.roseRadius);
    const bool pinned = !round && pinMarker(a, bug);
    const double half = round ? kMarkerHalfWidthCircle : kMarkerHalfWidthArc;
    const double base = R - v.tickLength - 1;
    const std::array<host::Point, 3> shape{polar(apexRadius, a), polar(base, a - half), polar(base, a + half)};
    dc.selectPen(pen(kBlackPen));
    dc.selectBrush(brush(pinned ? kHollowBrush : (highlighted ? kHighlightBrush : kWhiteBrush)));
    dc.drawPolygon(shape);
    useText(dc, kTextFont, highlighted ? kHighlightColour : kWhite);
    const host::Point at = polar(R - v.tickLength, a);
    const wchar_t text[2] = {letter, 0};
    dc.drawTextAt(at.x - 3, at.y, text);
}

// T (track) shows when the position is valid and the map is not track-up, or is north-up. H
// (heading) shows when the full heading is valid and the map is track-up or north-up. Heading-up
// therefore shows only T, track-up only H, and north-up both. Both values are passed as true
// bearings, with no variation applied.
void drawMarkers(host::DrawContext& dc, float rotation, bool round, const BugPlacement& bug)
{
    const MapView& v = gMapView;
    const int R = get(v.roseRadius);
    const bool trackUp = on(gMapTrackUp);
    const bool northUp = on(v.northUp);
    const bool courseSide = courseSideHighlighted();
    if (on(gPositionValid) && (!trackUp || northUp))
        drawMarker(dc, screenAngle(getf(gTrack), rotation), L'T', courseSide, R + 1, round, bug);
    if (on(gHeadingFullValid) && (trackUp || northUp))
        drawMarker(dc, screenAngle(getf(gTrueHeading), rotation), L'H', !courseSide, round ? R + 2 : R + 1, round,
                   bug);
}

// The pointer is highlighted with the side that matches the up reference: the course side in
// track-up, the heading side otherwise.
void drawLubberPointer(host::DrawContext& dc)
{
    const MapView& v = gMapView;
    const bool highlighted = on(gMapTrackUp) ? courseSideHighlighted() : !courseSideHighlighted();
    dc.selectPen(pen(kBlackPen));
    dc.selectBrush(brush(highlighted ? kHighlightBrush : kWhiteBrush));
    dc.drawPolygon(v.lubberPointer);
}

}  // namespace

// Must run before drawMapRose, drawLubberLine and drawAircraftSymbol, which read the arc points,
// extents, lubber pointer and outline stored here in gMapView. SavedDrawState puts back the font
// selections on return.
void computeRoseGeometry(host::DrawContext& dc)
{
    MapView& v = gMapView;
    const host::SavedDrawState saved(dc);
    const int cx = get(v.centreX), cy = get(v.centreY);
    const int radius = get(v.roseRadius);
    v.arcPoints = v.arcPointStore.data();
    // 1-2. The outline.
    int count = kMapRoseArcPoints;
    // The round layout uses kMapRoseArcPoints points stepping down from 2pi, with ends at 2pi and
    // 0.
    double start = 2.0 * kPi;
    if (on(v.roundLayout)) {
        v.arcStartAngle = static_cast<float>(start);
        v.arcEndAngle = 0.0f;
    } else {
        const int innerLeft = get(v.innerLeft), innerRight = get(v.innerRight);
        int counted = 0, k = 0;
        // Left from straight up, while the point stays inside the window and up to pi.
        for (k = 0; k <= 16; ++k) {
            // A step whose point falls left of innerLeft ends the count. start becomes that first
            // outside angle, or pi + one step if all 17 points fit.
            const double a = kPi / 2.0 + k * kRoseStep;
            if (cx + radius * std::cos(a) < innerLeft) break;
            ++counted;
        }
        start = kPi / 2.0 + k * kRoseStep;
        // Right from one step right of up, down to 0.
        for (k = 1; k <= 16; ++k) {
            // Likewise, the end angle is the first point right of innerRight, or one step below 0.
            // The outline thus runs from one point outside the window on the left to one outside
            // on the right.
            const double a = kPi / 2.0 - k * kRoseStep;
            if (cx + radius * std::cos(a) > innerRight) break;
            ++counted;
        }
        v.arcStartAngle = static_cast<float>(start);
        v.arcEndAngle = static_cast<float>(kPi / 2.0 - k * kRoseStep);
        // The +2 adds the two outside end points. If both loops break at k = 10, counted is 10 + 9
        // = 19, count is 21, and start - 20 steps lands exactly on the end angle. The total never
        // exceeds kMapRoseArcPoints.
        count = std::min(counted + 2, kMapRoseArcPoints);
    }
    // arcPoints was pointed at arcPointStore above, so these writes are what drawArcTicks and
    // drawMapRose read through arcPoints.
    for (int i = 0; i < count; ++i) {
        const double a = start - i * kRoseStep;
        v.arcPointStore[static_cast<std::size_t>(i)] = {cx + static_cast<int>(radius * std::cos(a)),
                                                        cy - static_cast<int>(radius * std::sin(a))};
    }
    v.arcPointCount = count;
    // 3. Text extents.
    dc.selectFont(font(kTextFont));
    // Three-digit sample sizes: tick labels use the text font, while the heading box uses the font
    // it is drawn in, HSI or normal.
    v.digitsExtent = dc.textExtent(L"888");
    dc.selectFont(font(on(v.hsiLayout) ? kHsiHeadingFont : kHeadingBoxFont));
    v.labelDigitsExtent = dc.textExtent(L"888");
    dc.selectFont(font(kTextFont));
    v.titleExtent = dc.textExtent(L"NORTH-UP (WWW 888)");
    // 4. Lubber pointer.
    const int ringTop = cy - radius;
    int apexY = 0, baseY = 0;
    // In the HSI layout the pointer hangs outside the ring, apex 2 pixels above it and base 12
    // above. Otherwise it sits inside, apex 2 below the ring top and base 10 lower.
    if (on(v.hsiLayout)) {
        apexY = ringTop - 2;
        baseY = ringTop - 12;
    } else {
        apexY = ringTop + 2;
        baseY = apexY + 10;
    }
    v.lubberPointer = {host::Point{cx, apexY}, host::Point{cx - 5, baseY}, host::Point{cx + 5, baseY}};
    // The lubber line ends on the last row of the heading box, which starts one pixel below the
    // base and is labelDigitsExtent.cy tall.
    v.lubberLineEnd = baseY + v.labelDigitsExtent.cy + 1;
    // 5. Aircraft outline: ten points and their mirror images in reverse order.
    static constexpr std::array<host::Point, 10> kConventional{
        {{-2, -5}, {-2, -2}, {-10, -2}, {-10, 2}, {-2, 2}, {-2, 8}, {-5, 8}, {-5, 12}, {-2, 12}, {-2, 13}}};
    static constexpr std::array<host::Point, 10> kCanard{
        {{-2, -4}, {-2, -2}, {-5, -2}, {-5, 2}, {-2, 2}, {-2, 8}, {-10, 8}, {-10, 12}, {-2, 12}, {-2, 13}}};
    // A gPlaneSymbol of 1 picks the canard shape, with the narrow bar forward and the wide bar
    // aft; any other value picks the conventional shape.
    const auto& half = get(gPlaneSymbol) == 1 ? kCanard : kConventional;
    // Entries 0 to 9 trace the left side from nose to tail, and entry 19 - i mirrors entry i, so
    // 10 to 19 run back up the right side and close the 20-point polygon.
    for (std::size_t i = 0; i < half.size(); ++i) {
        v.aircraftOutline[i] = half[i];
        v.aircraftOutline[19 - i] = {-half[i].x, half[i].y};
    }
    // One pixel above the nose, so the lubber line starts just ahead of the aircraft: -6 for the
    // conventional shape.
    v.lubberLineStart = half[0].y - 1;
}

void drawAircraftSymbol(host::DrawContext& dc, int x, int y)
{
    const MapView& v = gMapView;
    const host::SavedDrawState saved(dc);
    std::array<host::Point, 20> outline = v.aircraftOutline;
    // North-up turns the outline clockwise by track or true heading so the nose points along it:
    // at pi/2, the nose point (-2, -5) becomes (5, -2), pointing east.
    if (on(v.northUp)) {
        const float theta = on(gMapTrackUp) ? getf(gTrack) : getf(gTrueHeading);
        const float c = std::cos(theta), s = std::sin(theta);
        for (host::Point& p : outline) {
            const float px = static_cast<float>(p.x), py = static_cast<float>(p.y);
            p = {static_cast<int>(px * c - py * s), static_cast<int>(py * c + px * s)};
        }
    }
    // A black copy offset 2 pixels right and down is drawn first, as a shadow under the white
    // symbol.
    std::array<host::Point, 20> shape{};
    dc.selectPen(pen(kBlackPen));
    for (std::size_t i = 0; i < outline.size(); ++i) shape[i] = {outline[i].x + x + 2, outline[i].y + y + 2};
    dc.selectBrush(brush(kBlackBrush));
    dc.drawPolygon(shape);
    for (std::size_t i = 0; i < outline.size(); ++i) shape[i] = {outline[i].x + x, outline[i].y + y};
    dc.selectBrush(brush(kWhiteBrush));
    dc.drawPolygon(shape);
}

void drawLubberLine(host::DrawContext& dc)
{
    const MapView& v = gMapView;
    // No lubber line in the HSI layout or north-up, because neither has the pointer-and-box
    // arrangement it joins.
    if (on(v.hsiLayout) || on(v.northUp)) return;
    const host::SavedDrawState saved(dc);
    const int cx = get(v.centreX);
    dc.selectPen(pen(kWhitePen));
    drawLine(dc, {cx, get(v.centreY) + v.lubberLineStart}, {cx, v.lubberLineEnd - 1});
}

// rotation is the map's up direction as a true bearing in radians. Each step draws over the
// previous ones, so the lubber pointer is drawn last and stays on top.
void drawMapRose(host::DrawContext& dc, float rotation)
{
    const MapView& v = gMapView;
    const host::SavedDrawState saved(dc);
    const PageId page = currentPage();
    const bool wx500 = page == PageId::Wx500;
    const bool round = on(v.roundLayout);
    const bool headingValid = headingReferenceValid();
    // 1.
    const int h = roundMagHeadingRad(rotation);
    // h is rounded down to the tick below it: 237 gives 230. a0 is that tick's screen angle, with
    // gMagneticVariation subtracted to turn it back into a true bearing.
    const int tens = h / 10 * 10;
    const double a0 = screenAngle(tens * kDeg - getf(gMagneticVariation), rotation);
    // 2.
    if (!round && !wx500 && v.arcPointCount > 1) {
        // The arc outline is drawn only in the arc layout off the WX-500 page, and only when there
        // are at least two points.
        dc.selectPen(pen(kWideWhitePen));
        dc.drawPolyline(std::span<const host::Point>(v.arcPoints, static_cast<std::size_t>(v.arcPointCount)));
    }
    // 3.
    if (headingValid && !wx500) {
        // Ticks need a valid heading reference; without one the rose shows only its outline.
        useText(dc, kTextFont, kWhite);
        if (round)
            drawCircleTicks(dc, a0, tens);
        else
            drawArcTicks(dc, a0, tens);
    }
    // 4.
    if (on(v.hsiLayout)) {
        // Eight grey marks every 45 degrees just outside the ring. They use fixed screen angles,
        // so they do not turn with the map.
        const int R = get(v.roseRadius);
        dc.selectPen(pen(kGreyMarkPen));
        for (int k = 0; k < 8; ++k) drawLine(dc, polar(R + 2, k * 45.0 * kDeg), polar(R + 9, k * 45.0 * kDeg));
    }
    // 5.
    if (wx500) drawWx500Marks(dc);
    // 6.
    drawTitleAndHeadingBox(dc, h, headingValid);
    // 7.
    drawAircraftSymbol(dc, get(v.centreX), get(v.centreY));
    // 8-11.
    if (!wx500) {
        // The bug is drawn before the markers because its placement decides where pinned markers
        // go; the course pointer also needs a valid position.
        const BugPlacement bug = drawHeadingBug(dc, rotation, round);
        if (on(gPositionValid) && !on(v.hsiLayout)) drawCoursePointer(dc, rotation, round);
        if (!on(v.hsiLayout)) drawMarkers(dc, rotation, round, bug);
    }
    // 12.
    if (!on(v.northUp) && (!wx500 || wx500StatusLetter() == 'A')) drawLubberPointer(dc);
}

// Draws a green arc where the current vertical speed reaches the selected altitude along the
// track.
void drawAltitudeRangeArc(host::DrawContext& dc, float rotation)
{
    MapView& v = gMapView;
    // 1. Hysteresis.
    const AhrsData ahrs = gAhrsData.snapshot();
    // The shown flag is set when the altitude difference reaches 100 and cleared only when it is
    // under 50 with vertical speed under 100, so a difference of 70 keeps its last state. The flag
    // updates even when later checks stop the drawing.
    const int diff = gSelectedAltitude.load(kRelaxed) - gBaroAltitude.load(kRelaxed);
    const int vs = ahrs.verticalSpeed;
    if (std::abs(diff) >= 100) v.altitudeArcShown.store(1, kRelaxed);
    if (std::abs(diff) < 50 && std::abs(vs) < 100) v.altitudeArcShown.store(0, kRelaxed);
    // 2.
    if (!on(gAhrsCurrent) || !ahrs.altitudeValid || !on(gPositionValid) || !on(v.altitudeArcShown)) return;
    // 3. Level flight never reaches the altitude: no arc (and no division by 0).
    if (vs == 0) return;
    // The difference over vertical speed, divided by 60, times ground speed: diff 1000, vs 500 and
    // speed 120 give 1000 / 30000 * 120 = 4.
    const double nm = static_cast<double>(diff) / (static_cast<double>(vs) * 60.0) * getf(gGroundSpeed);
    // A negative result means the aircraft is moving away from the selected altitude, and the
    // negated test also rejects NaN.
    if (!(nm > 0.0)) return;
    const float distance = convertDistanceToUser(static_cast<float>(nm));
    // An arc beyond the view radius would be off the rose, so none is drawn.
    if (!(distance < getf(v.viewRadius))) return;
    // 4.
    const double r = static_cast<double>(getf(v.pixelsPerUnit)) * distance;
    // c is the track's angle clockwise from screen up, which is why x uses sin and y subtracts
    // cos.
    const double c = static_cast<double>(getf(v.trackRotation)) - rotation;
    const int cx = get(v.centreX), cy = get(v.centreY);
    std::array<host::Point, 13> arc{};
    for (std::size_t k = 0; k < arc.size(); ++k) {
        // c - 30 degrees + k x 5 degrees, stepped from the centre so that the middle point lies
        // exactly on c.
        const double angle = c + (static_cast<double>(k) - 6.0) * 5.0 * kDeg;
        arc[k] = {static_cast<int>(std::sin(angle) * r + cx), static_cast<int>(cy - std::cos(angle) * r)};
    }
    const host::SavedDrawState saved(dc);
    dc.selectPen(pen(kGreenPen));
    dc.drawPolyline(arc);
}

void drawNoNavDatabaseBanner(host::DrawContext& dc)
{
    const MapView& v = gMapView;
    // Shown only while gNavDatabaseStatus is negative, and never in the HSI layout or on the
    // WX-500 page.
    if (gNavDatabaseStatus.load(kRelaxed) >= 0 || on(v.hsiLayout) || currentPage() == PageId::Wx500) return;
    const host::SavedDrawState saved(dc);
    useText(dc, kTextFont, kBlack);
    constexpr std::wstring_view text = L"NO NAV DATABASE";
    const host::Size s = dc.textExtent(text);
    const int left = get(v.centreX) - s.cx / 2 - 2;
    // 17 pixels below centre clears the unrotated aircraft outline, which reaches 13 below centre
    // plus 2 for its shadow.
    const int top = get(v.centreY) + 17;
    dc.fillWithBrush({left, top, left + s.cx + 4, top + s.cy + 4}, brush(kRedBrush));
    dc.drawTextAt(left + 2, top + 2, text);
}

// Returns the y the next item above should end at. On full-screen pages and when highlighted this
// is the drawn box's top. On PfdHsi and PfdMap without highlight nothing is drawn, and it returns
// lowerY or lowerY - 38.
int drawRangeBox(host::DrawContext& dc, int lowerY)
{
    const MapView& v = gMapView;
    const PageId page = currentPage();
    const int unit = gDistanceUnit.load(kRelaxed);
    // The WX-500 page always shows nmi; elsewhere unit 1 is mi, 2 is km, and any other value is
    // nmi.
    const wchar_t* unitName = page == PageId::Wx500 ? L"nmi" : unit == 1 ? L"mi" : unit == 2 ? L"km" : L"nmi";
    const bool fullScreen = isFullScreenMapPage(page);
    // 2. The highlight times out (not on the cursor page) and hands the knob back.
    if (on(gRangeKnobTurned) && page != PageId::MapCursor) {
        // The release is tried only after the timeout, and the flag clears only if
        // releaseKnobUnlessPending returns true; otherwise the highlight stays and the check
        // repeats on the next frame.
        const std::uint32_t limit =
            (!fullScreen || page == PageId::MapHsi || page == PageId::Wx500) ? kRangeHighlightShortMs : kRangeHighlightMs;
        if (host::ageMs(host::tick(), gRangeKnobTick.load(kRelaxed)) >= limit && releaseKnobUnlessPending())
            gRangeKnobTurned.store(0, kRelaxed);
    }
    const bool highlighted = on(gRangeKnobTurned);
    const bool blink = highlighted && on(gBlinkOn);
    wchar_t text[32];
    if (fullScreen) {
        // 3.
        host::formatTo(text, 32, L"RNG %d %s", get(v.range), unitName);
        const host::SavedDrawState saved(dc);
        useText(dc, kTextFont, kWhite);
        const host::Size s = dc.textExtent(text);
        // When highlighted, the box is raised to the soft-key bar's top if that is higher than
        // lowerY.
        const int bottom = highlighted ? std::min(lowerY, gSoftKeyBarTop.load(kRelaxed)) : lowerY;
        const int left = get(v.windowLeft) + 1;
        const host::Rect box{left, bottom - s.cy - 2, left + s.cx + 4, bottom};
        dc.selectPen(pen(kLightGreyPen));
        dc.selectBrush(brush(kBlackBrush));
        dc.drawRectangle(box);
        if (blink) {
            dc.selectPen(pen(kYellowFramePen));
            dc.selectBrush(brush(kHollowBrush));
            dc.drawRectangle(box);
        }
        dc.drawTextAt(left + 2, box.top + 1, text);
        // The yellow frame is drawn only on blink-on frames, over the grey frame, so the
        // highlighted box flashes.
        gRangeBoxTop.store(box.top, kRelaxed);
        return box.top;
    }
    // 4.
    if (page == PageId::PfdHsi && !highlighted) return lowerY;
    // On other pages the box goes at the window's top-left, drawn with a black fill and no frame
    // except the blink frame.
    if (page == PageId::PfdMap && !highlighted) return lowerY - 38;
    host::formatTo(text, 32, L"%d %s", get(v.range), unitName);
    const host::SavedDrawState saved(dc);
    useText(dc, kTextFont, kWhite);
    const host::Size s = dc.textExtent(text);
    const int left = get(v.windowLeft), top = get(v.windowTop) + 1;
    const host::Rect box{left, top, left + s.cx + 4, top + s.cy + 4};
    dc.fillWithBrush(box, brush(kBlackBrush));
    if (blink) {
        dc.selectPen(pen(kYellowFramePen));
        dc.selectBrush(brush(kHollowBrush));
        dc.drawRectangle(box);
    }
    dc.drawTextAt(left + 2, top + 2, text);
    return top;
}

void drawDmeBox(host::DrawContext& dc)
{
    const MapView& v = gMapView;
    const PageId page = currentPage();
    // Nothing is drawn until a DME distance has arrived. An invalid distance shows dashes in place
    // of the value.
    if (gArincData.dmeDistanceFresh.load(kRelaxed) == 0) return;
    // On PfdHsi this box sits where the highlighted range box goes, so it is hidden while the
    // range knob highlight is on.
    if (page == PageId::PfdHsi && on(gRangeKnobTurned)) return;
    const int unit = gDistanceUnit.load(kRelaxed);
    const wchar_t* unitName = unit == 1 ? L"mi" : unit == 2 ? L"km" : L"nmi";
    wchar_t text[40];
    if (gArincData.dmeDistanceValid.load(kRelaxed) != 0)
        host::formatTo(text, 40, L"DME\n%.1f %s",
                       static_cast<double>(convertDistanceToUser(gArincData.dmeDistance.load(kRelaxed))), unitName);
    else
        host::formatTo(text, 40, L"DME\n--.- %s", unitName);
    const host::SavedDrawState saved(dc);
    useText(dc, kTextFont, kWhite);
    // No kSingleLine here, so the newline gives a two-line measurement.
    const host::Size s = measureText(dc, text);
    // At the window's left edge on PfdHsi, and 100 pixels in on other pages.
    const int left = get(v.windowLeft) + (page == PageId::PfdHsi ? 0 : 100);
    const int top = get(v.windowTop);
    dc.fillWithBrush({left, top, left + s.cx + 4, top + s.cy + 4}, brush(kBlackBrush));
    drawTextIn(dc, text, {left + 2, top + 2, left + 2 + s.cx, top + 2 + s.cy}, 0);
}

void drawGroundSpeedBox(host::DrawContext& dc)
{
    const MapView& v = gMapView;
    const PageId page = currentPage();
    // Shown only on the engine page and full-screen map pages.
    const bool engine = page == PageId::MapEngine;
    if (!engine && !isFullScreenMapPage(page)) return;
    wchar_t value[24];
    if (on(gPositionValid))
        host::formatTo(value, 24, L"%.0f", static_cast<double>(convertSpeedToUser(getf(gGroundSpeed))));
    else
        host::formatTo(value, 24, L"---");
    // The engine page uses one line at the window top; map pages stack "GS" over the value 38
    // pixels lower, right-aligned to the window edge.
    wchar_t text[40];
    if (engine)
        host::formatTo(text, 40, L"%s GS", value);
    else
        host::formatTo(text, 40, L"GS\n%s", value);
    const host::SavedDrawState saved(dc);
    useText(dc, kTextFont, kWhite);
    const host::Size s = measureText(dc, text);
    const int right = get(v.windowRight);
    const int left = right - s.cx - 4;
    const int top = get(v.windowTop) + (engine ? 0 : 38);
    dc.fillWithBrush({left, top, right, top + s.cy + 4}, brush(kBlackBrush));
    drawTextIn(dc, text, {left + 2, top + 2, right - 2, top + 2 + s.cy}, host::dt::kRight);
}

void drawCursorReadouts(host::DrawContext& dc)
{
    const MapView& v = gMapView;
    drawSelectionMarker(dc);
    int lower = get(v.windowBottom);
    // While a menu is up, the panel's bottom is raised to the soft-key bar's top so the panel is
    // not drawn under the bar.
    if (isMenuActive()) lower = std::min(lower, gSoftKeyBarTop.load(kRelaxed));
    drawSelectionPanel(dc, lower);
}
