// unity: alone (its file-local names clash with its neighbours')
#include "map/map_hsi.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "dulink/demo_recorder.h"
#include "dulink/du_link.h"
#include "dulink/relayed_bearings.h"
#include "dulink/relayed_radio_data.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "io/arinc_labels.h"
#include "io/radio_link.h"
#include "map/map_page.h"
#include "map/map_view.h"
#include "pfd/approach_inputs.h"
#include "pfd/navigation_source.h"
#include "plan/gps_course_selection.h"
#include "plan/map_view_state.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/map_settings.h"
#include "settings/nav_source_settings.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/state_saver.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

// These are single-precision constants, and relativeAngle and wrapTwoPi compare against these
// exact floats.
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;

// Drawing-table entries.
constexpr int kHollowBrush = 2;
constexpr int kBlackBrush = 3;
constexpr int kWhiteBrush = 4;
constexpr int kMagentaBrush = 5;  // (234, 19, 131)
constexpr int kGreenBrush = 7;
constexpr int kYellowBrush = 8;
constexpr int kCyanBrush = 11;
constexpr int kNullPen = 0;
constexpr int kWhitePen = 1;
constexpr int kWhitePen2 = 3;
constexpr int kWhitePen3 = 4;
constexpr int kWhitePen4 = 5;
constexpr int kGreenPen1 = 9;
constexpr int kGreenPen3 = 10;
constexpr int kYellowPen1 = 14;
constexpr int kBlackPen3 = 22;
constexpr int kCyanPen4 = 30;
constexpr int kGreenPen4 = 31;
constexpr int kMagentaPen2 = 32;
constexpr int kCyanPen1 = 33;
constexpr int kCyanPen3 = 34;
constexpr int kPinkPen3 = 35;
constexpr int kBlackPen5 = 37;
constexpr int kTextFont = 0;
constexpr int kSourceFont = 10;

// Course-knob acceleration.
constexpr host::Tick kKnobRepeatMs = 75;
// A run of same-code calls, each within kKnobRepeatMs of the last, counts repeats 0, 1, 2, 3. From
// the fourth detent of a run, onCourseKnob steps 5 degrees instead of 1.
constexpr int kKnobFastAfter = 3;

// The dead-band memory of the HSI (UI thread only): what the needles last showed.
int gHsiShownLateral = 0;
int gHsiShownVertical = 0;
int gHsiShownScale = 0;

// The course knob's memory (key panel thread; atomic for the readers of tests).
std::atomic<int> gCourseKnobLastCode{0};
// onCourseKnob compares each call with these three words, then overwrites all of them, even when
// the knob is then ignored.
std::atomic<host::Tick> gCourseKnobLastTick{0};
std::atomic<int> gCourseKnobRepeat{0};

int get(const std::atomic<int>& word) { return word.load(kRelaxed); }
bool on(const std::atomic<int>& word) { return word.load(kRelaxed) != 0; }
bool isGps(int source) { return source == kNavGps1 || source == kNavGps2; }

// An approach other than none and GPSV.
bool approachActive()
{
    const int mode = get(gApproachMode);
    return mode != kApproachOff && mode != kApproachGpsv;
}

float wrapTwoPi(float a)
{
    // fmod keeps the sign of its dividend, so a negative angle comes back in (-2 pi, 0] and is
    // lifted by one turn. For example, -0.5 becomes 5.7832.
    a = std::fmod(a, kTwoPi);
    if (a < 0) a += kTwoPi;
    return a;
}

// ((direction + 3 pi - up) mod 2 pi) - pi, folded by whole turns so that a direction equal to
// the up direction gives exactly 0.
float relativeAngle(float direction, float up)
{
    // fmod leaves d in (-2 pi, 2 pi), and one fold each way brings it into [-pi, pi). For example,
    // direction 0.1 and up 6.2 give -6.1, which is below -pi, so adding 2 pi gives 0.1832.
    float d = std::fmod(direction - up, kTwoPi);
    if (d >= kPi) d -= kTwoPi;
    if (d < -kPi) d += kTwoPi;
    return d;
}

// A magnetic course or bearing (radians) as a true direction.
float trueDirection(float magnetic) { return wrapTwoPi(magnetic - gMagneticVariation.load(kRelaxed)); }

// Points given as (across, along) around the rose centre, turned by rho.
class PointerFrame {
public:
    // The rose centre is read once, here, so every point of one frame uses the same centre even if
    // the view's words change while drawing.
    PointerFrame(float rho) : c_(std::cos(rho)), s_(std::sin(rho))
    {
        cx_ = get(gMapView.centreX);
        cy_ = get(gMapView.centreY);
    }
    host::Point at(float across, float along) const
    {
        // With rho 0, positive across goes right and positive along goes up the screen (y = cy -
        // along). Because screen y grows downward, a positive rho turns the figure clockwise: at
        // rho pi/2, along points right. Coordinates are truncated toward zero.
        return {cx_ + static_cast<int>(across * c_ + along * s_), cy_ + static_cast<int>(across * s_ - along * c_)};
    }
    void line(host::DrawContext& dc, float a1, float l1, float a2, float l2) const
    {
        const std::array<host::Point, 2> p{at(a1, l1), at(a2, l2)};
        dc.drawPolyline(p);
    }

private:
    float c_, s_;
    int cx_ = 0, cy_ = 0;
};

const host::PenRef& pen(int i) { return gGdi.pens[static_cast<std::size_t>(i)]; }
const host::BrushRef& brush(int i) { return gGdi.brushes[static_cast<std::size_t>(i)]; }

// Pens and brushes of a source's pointer.
struct SourceStyle {
    int pointerPen;
    int trianglePen;
    int triangleBrush;
};
SourceStyle styleOf(int source)
{
    // NAV2 is cyan and NAV1 is white. Every other source, including both GPS sources, falls to
    // green.
    if (source == kNavNav2) return {kCyanPen3, kCyanPen1, kCyanBrush};
    if (source == kNavNav1) return {kWhitePen3, kWhitePen, kWhiteBrush};
    return {kGreenPen3, kGreenPen1, kGreenBrush};
}
// The approach receiver's pointer over a GPS course: every element in the receiver's 3-pixel pen,
// the triangle filled with its brush.
SourceStyle approachStyleOf(int receiver)
{
    // Any receiver other than NAV2 is styled as NAV1, in white.
    if (receiver == kNavNav2) return {kCyanPen3, kCyanPen3, kCyanBrush};
    return {kWhitePen3, kWhitePen3, kWhiteBrush};
}

// What one pointer shows.
struct CourseData {
    int lateral = 0;
    int vertical = 0;
    bool lateralValid = false;
    bool verticalValid = false;
    bool to = false;
    bool from = false;
};

CourseData fromCdi(bool deadBand)
{
    const CdiOutput& c = gCdi;
    // The dead band applies only when the caller asks for it and the CDI reports analog. Otherwise
    // hsiDeadBand copies the raw deviation into the shown memory on each call. Threshold 0 is
    // lateral and 1 is vertical.
    const bool analog = deadBand && c.analog.load(kRelaxed);
    const auto& t = gMapView.hsiThresholds;
    CourseData d;
    d.lateral = hsiDeadBand(c.lateralDeviation.load(kRelaxed), gHsiShownLateral, t[0], analog);
    d.vertical = hsiDeadBand(c.verticalDeviation.load(kRelaxed), gHsiShownVertical, t[1], analog);
    d.lateralValid = c.lateralValid.load(kRelaxed);
    d.verticalValid = c.verticalValid.load(kRelaxed);
    d.to = c.to.load(kRelaxed);
    d.from = c.from.load(kRelaxed);
    return d;
}

GpsWaypoint destinationCopy()
{
    // The copy is made before the guard unlocks, so bearing, range and their present flags come
    // from one consistent snapshot.
    std::lock_guard<host::Mutex> lock(gGpsDestinationMutex);
    return gGpsDestination;
}

// TO when the synthetic approach's runway lies ahead along its course.
bool sapTo()
{
    // The +540 shift and fold put d in [0, 360), so d - 180 is course minus bearing in [-180,
    // 180). For example, course 90 and bearing 100 give d 170 and |170 - 180| = 10, which is TO. A
    // difference of exactly 90 still counts as TO.
    float d = std::fmod(gAdvisedRunwayCourse.load(kRelaxed) + 540.0f - gAdvisedRunwayBearing.load(kRelaxed), 360.0f);
    if (d < 0) d += 360.0f;
    return std::fabs(d - 180.0f) <= 90.0f;
}

// TO when the destination's bearing lies within 90 degrees of the track.
bool bearingTo(float bearingDeg)
{
    // The bearing arrives in degrees and the track in radians. A bearing exactly 90 degrees off
    // the track still gives TO.
    return std::fabs(relativeAngle(bearingDeg * kDegToRad, gTrack.load(kRelaxed))) <= kPi / 2.0f;
}

// Truncation of a finite value held to the int range.
int truncated(double v)
{
    // v == v is false only for NaN, which gives 0. The bounds saturate before the cast, which is
    // undefined for doubles outside the int range.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

CourseData gpsCourseData()
{
    // A found GPS-kind CDI result takes precedence and goes through the dead band. Otherwise the
    // needle is derived below from the cross-track error, with no dead band.
    if (gCdi.found.load(kRelaxed) && gCdi.kind.load(kRelaxed) == kNavKindGps) return fromCdi(true);
    CourseData d;
    const float xte = gCrossTrackDeviation.load(kRelaxed);
    if (on(gSapState)) {
        // Positive cross-track error moves the needle negative. For example, xte 0.03 gives
        // -20.000001, truncated to -20.
        d.lateral = truncated(xte * -666.6667);
        d.lateralValid = on(gPositionValid);
        d.to = sapTo();
        d.from = !d.to;
        return d;
    }
    const GpsWaypoint w = destinationCopy();
    // A range that is absent counts as far. Near scaling is five times the far scaling: xte 0.1
    // gives -20 near and -4 far.
    const bool near = w.rangePresent != 0 && w.range <= 30.0f;
    d.lateral = truncated(static_cast<double>(xte) * (near ? -200.0 : -40.0));
    d.lateralValid = on(gGpsDestinationCurrent);
    // Without a bearing, both TO and FROM stay false, so drawCoursePointer draws no triangle.
    if (w.bearingPresent) {
        d.to = bearingTo(w.bearing);
        d.from = !d.to;
    }
    return d;
}

float courseOfSlot(int source)
{
    const int slot = courseSlotOf(source);
    // A source without a course slot (slot below 0) uses the single selected course.
    return slot >= 0 ? gNavSourceCourses[slot].load(kRelaxed) : gSelectedCourse.load(kRelaxed);
}

// One pointer set: dots, shadows, needle, head, tail, vertical needle, TO/FROM triangle. Without
// shadows the triangle has no black pass under it either: it is drawn once, in the style's pen.
void drawCoursePointer(host::DrawContext& dc, float rho, const CourseData& d, const SourceStyle& style, int dotPen,
                       bool shadows)
{
    const PointerFrame f(rho);
    const float r = static_cast<float>(get(gMapView.roseRadius));
    // The vertical needle and its dots appear only while the pointer is within 45 degrees of
    // straight up.
    const bool vertical = d.verticalValid && std::fabs(rho) <= kPi / 4.0f;
    // For example, deviation 100 becomes int(100 * 45 / 20) = 225, then floor(22.5 + 0.5) = 23
    // pixels off the centre line.
    const float dl = static_cast<float>(hsiDeviationPixels(d.lateral));
    const float dv = static_cast<float>(hsiDeviationPixels(d.vertical));

    dc.selectPen(pen(dotPen));
    dc.selectBrush(brush(kHollowBrush));
    auto dot = [&](float across, float along) {
        const host::Point p = f.at(across, along);
        // The rectangle runs from -3 to +4, so each dot is a 7-pixel hollow circle on the frame
        // point.
        dc.drawEllipse({p.x - 3, p.y - 3, p.x + 4, p.y + 4});
    };
    if (d.lateralValid)
        for (float a : {-45.0f, -22.0f, 22.0f, 45.0f}) dot(a, 0.0f);
    if (vertical)
        for (float l : {45.0f, 22.0f, -22.0f, -45.0f}) dot(0.0f, l);

    // Each shadow extends 2 pixels past both ends of the coloured segment drawn over it (r - 48
    // against r - 50, and so on), giving the needle, head and tail a black outline. The crossbar
    // and vertical needle get no shadow.
    if (shadows && d.lateralValid) {
        dc.selectPen(pen(kBlackPen5));
        f.line(dc, dl, r - 48, dl, 48 - r);
        f.line(dc, 0, r - 8, 0, r - 47);
        f.line(dc, 0, 23 - r, 0, 47 - r);
    }
    dc.selectPen(pen(style.pointerPen));
    if (d.lateralValid) f.line(dc, dl, r - 50, dl, -(r - 50));
    // The head (r - 10 to r - 45, crossbar at r - 20) and the tail are drawn even without valid
    // lateral data, so the course stays visible.
    f.line(dc, 0, r - 10, 0, r - 45);
    f.line(dc, -10, r - 20, 10, r - 20);
    f.line(dc, 0, 25 - r, 0, 45 - r);
    if (vertical) f.line(dc, r - 50, dv, -(r - 50), dv);

    if (d.to || d.from) {
        // A negative sign moves the triangle to the tail side. When both TO and FROM are set, FROM
        // wins.
        const float sign = d.from ? -1.0f : 1.0f;
        const std::array<host::Point, 3> triangle{f.at(-15, sign * (r - 50)), f.at(-20, sign * (r - 60)),
                                                  f.at(-10, sign * (r - 60))};
        if (shadows) {
            dc.selectPen(pen(kBlackPen3));
            dc.selectBrush(brush(kBlackBrush));
            dc.drawPolygon(triangle);
        }
        dc.selectPen(pen(style.trianglePen));
        dc.selectBrush(brush(style.triangleBrush));
        dc.drawPolygon(triangle);
    }
}

float courseUp()
{
    // On north-up the rose's up is true north (0). Otherwise it is the track on track-up, else the
    // true heading.
    if (on(gMapView.northUp)) return 0.0f;
    return on(gMapTrackUp) ? gTrack.load(kRelaxed) : gTrueHeading.load(kRelaxed);
}

// Unlike courseUp, this ignores north-up, so the bearing and GPS pointers are always placed
// against track or heading.
float pointerUp() { return on(gMapTrackUp) ? gTrack.load(kRelaxed) : gTrueHeading.load(kRelaxed); }

void drawHsiLayout(host::DrawContext& dc)
{
    const int source = get(gNavSource);
    // This holds for a GPS source with an approach other than off or GPSV while "GPS CDI LOC/GS"
    // is off.
    const bool gpsApproach = isGps(source) && approachActive() && !on(gShowGpsCdiLocGs);
    // 1-2.
    const CourseData d = isGps(source) ? gpsCourseData() : fromCdi(gCdi.found.load(kRelaxed));
    float course = gSelectedCourse.load(kRelaxed);
    // Under the same condition as gpsApproach, the GPS slot's own course is used. Otherwise the
    // shared selected course is used.
    if (approachActive() && !on(gShowGpsCdiLocGs) && isGps(source)) course = courseOfSlot(source);
    const float rho = relativeAngle(trueDirection(course), courseUp());
    // 4. Track marker.
    if (on(gPositionValid) && !on(gMapTrackUp)) {
        const float r = static_cast<float>(get(gMapView.roseRadius));
        const PointerFrame f(relativeAngle(gTrack.load(kRelaxed), gTrueHeading.load(kRelaxed)));
        dc.selectPen(pen(on(gCourseSteering) ? kMagentaPen2 : kWhitePen2));
        f.line(dc, -15, r - 25, -5, r - 25);
        f.line(dc, 5, r - 25, 15, r - 25);
    }
    // 5-6.
    drawCoursePointer(dc, rho, d, styleOf(source), gpsApproach ? kGreenPen1 : kWhitePen, true);
    // 7. The approach receiver's pointer over a GPS course.
    if (gpsApproach) {
        // Any approach source other than NAV2 is treated as NAV1.
        const int receiver = get(gApproachNavSource) == kNavNav2 ? kNavNav2 : kNavNav1;
        const float approachCourse = courseOfSlot(receiver);
        const float approachRho = relativeAngle(trueDirection(approachCourse), courseUp());
        const SourceStyle style = approachStyleOf(receiver);
        // This pass has no shadows, and its dots use the receiver's pointer pen. It is drawn over
        // the main pointer, so its triangle covers the main one where they meet.
        drawCoursePointer(dc, approachRho, fromCdi(true), style, style.pointerPen, false);
    }
}

bool deviationBarPage(PageId page)
{
    switch (page) {
    case PageId::Map:
    case PageId::MapEngine:
    case PageId::MapCircle:
    case PageId::MapHsi:
    case PageId::MapNorthUp:
    case PageId::MapCursor:
    case PageId::Wx500: return true;
    default: return false;
    }
}

// "GPS" while only one GPS is in use, else the GPS the present position comes from.
const wchar_t* deviationBarSource()
{
    // A second GPS is in use when the NAV source is GPS2, the second receiver has a readable port,
    // the ARINC GPS input is 2, or the link's GPS stands for 2.
    const bool second = get(gNavSource) == kNavGps2 || (gGpsReceivers[1] && gGpsReceivers[1]->hasReadPort()) ||
                        get(gArincGpsInput) == 2 || gLinkGps.standsFor.load(kRelaxed) == 2;
    if (!second) return L"GPS";
    return selectedGpsSide() == 2 ? L"GPS2" : L"GPS1";
}

void drawDeviationBar(host::DrawContext& dc)
{
    // 1.
    int fullScale = 0;
    double deviation = 0;
    bool to = false, from = false;
    const float xte = gCrossTrackDeviation.load(kRelaxed);
    if (on(gSapState)) {
        // On the synthetic approach the bar is hidden without a valid position. Its full scale is
        // fixed at 30 and its deviation is xte times -150: xte 0.2 gives -30.
        if (!on(gPositionValid)) return;
        fullScale = 30;
        deviation = truncated(xte * -150.0);
        to = sapTo();
        from = !to;
    } else {
        if (!on(gGpsDestinationCurrent)) return;
        // The full scale is printed below as fullScale * 0.01, so 100 shows "1.0". With it, xte
        // 0.5 gives 0.5 * -100 / 100 * 45 = -22.5, which is later truncated to -22.
        fullScale = get(gCdiFullScale);
        // A full scale of 0 would divide by zero: the needle then stays at its limit side.
        deviation = fullScale > 0 ? static_cast<double>(xte) * -100.0 / fullScale * 45.0 : (xte == 0 ? 0 : xte > 0 ? -50 : 50);
        const GpsWaypoint w = destinationCopy();
        if (w.bearingPresent) {
            to = bearingTo(w.bearing);
            from = !to;
        }
    }
    // 3.
    if (deviation > 50) deviation = 50;
    if (deviation < -50) deviation = -50;
    const int dev = static_cast<int>(deviation);
    // 2.
    const int cx = get(gMapView.centreX);
    // The bar's top sits 17 pixels above the window bottom, and the bar is 18 pixels high.
    const int y0 = get(gMapView.windowBottom) - 17;
    dc.fillWithBrush({cx - 55, y0, cx + 55, y0 + 18}, brush(kBlackBrush));
    dc.selectPen(pen(kWhitePen));
    dc.selectBrush(brush(kWhiteBrush));
    for (int left : {-49, -26, 18, 41}) dc.drawEllipse({cx + left, y0 + 6, cx + left + 9, y0 + 15});
    // 4.
    wchar_t text[16];
    // The SAP full scale of 30 prints "0.3". The source name is printed below this label in the
    // source font.
    host::formatTo(text, 16, L"%.1f", fullScale * 0.01);
    dc.selectFont(gGdi.fonts[kTextFont]);
    dc.setTextColour(host::rgb(255, 255, 255));
    dc.setBackgroundColour(host::rgb(0, 0, 0));
    // The two labels are drawn opaque black behind white text. The mode then returns to
    // transparent and the text font is reselected for later drawing.
    dc.setBackgroundMode(host::BackgroundMode::Opaque);
    dc.drawTextAt(cx + 55, y0 - 5, text);
    dc.selectFont(gGdi.fonts[kSourceFont]);
    dc.drawTextAt(cx + 55, y0 + 7, deviationBarSource());
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.selectFont(gGdi.fonts[kTextFont]);
    // 5.
    dc.selectPen(pen(kNullPen));
    dc.selectBrush(brush(kMagentaBrush));
    // With the null pen, the shape is fill only. TO is an upward triangle, FROM a downward one,
    // and a diamond shows when neither is set.
    if (to) {
        const std::array<host::Point, 3> p{{{cx - 4, y0 + 16}, {cx + 5, y0 + 16}, {cx, y0 + 7}}};
        dc.drawPolygon(p);
    } else if (from) {
        const std::array<host::Point, 3> p{{{cx - 4, y0 + 7}, {cx + 5, y0 + 7}, {cx, y0 + 16}}};
        dc.drawPolygon(p);
    } else {
        const std::array<host::Point, 4> p{{{cx, y0 + 7}, {cx - 4, y0 + 11}, {cx, y0 + 15}, {cx + 4, y0 + 11}}};
        dc.drawPolygon(p);
    }
    // 6.
    dc.selectPen(pen(kPinkPen3));
    const std::array<host::Point, 2> needle{{{cx + dev, y0 + 2}, {cx + dev, y0 + 16}}};
    dc.drawPolyline(needle);
}

// The bearing to a NAV station from a radial (tenths of a degree), degrees.
float radialBearing(int radialTenths)
{
    // This adds 180 degrees and wraps into [0, 3600) tenths, even for negative input. Radial 900
    // gives 2700 (270.0 degrees), and -100 gives (-100 + 5400) % 3600 = 1700 (170.0 degrees).
    const int r = ((radialTenths % 3600) + 3600 + 1800) % 3600;
    return static_cast<float>(r) * 0.1f;
}

// Radio index 0 or 1 has a reader or another display relays it.
RadioLink* heardRadio(int index)
{
    // The acquire load makes the fields of a newly installed link visible before use.
    RadioLink* link = gRadioLinks[index].load(std::memory_order_acquire);
    if (!link) return nullptr;
    // A link counts when it has a local reader, or when the data relayed for that index is still
    // fresh at the current tick.
    if (link->hasReader() || isRelayedRadioDataFresh(readRelayedRadioData(index), host::tick())) return link;
    return nullptr;
}

bool arincBearing(int pointer, float& bearing)
{
    // The ARINC VOR bearing feeds only the pointer named by gArincBearingSelect, and only while it
    // is both valid and fresh.
    if (get(gArincBearingSelect) != pointer) return false;
    if (!gArincData.vorBearingValid.load(kRelaxed) || !gArincData.vorBearingFresh.load(kRelaxed)) return false;
    bearing = gArincData.vorBearing.load(kRelaxed);
    return true;
}

bool pointerBearing(int pointer, float& bearing)
{
    // The sources are tried in order: ARINC, then a relayed bearing, then the radios.
    if (arincBearing(pointer, bearing) || readRelayedBearing(pointer, bearing)) return true;
    int active = 0, standby = 0;
    bool activeValid = false, standbyValid = false;
    // Pointer 2 prefers the active radial of the second radio (index 1). Failing that, it falls
    // through to the first radio's standby radial.
    if (pointer == 2) {
        if (RadioLink* two = heardRadio(1)) {
            two->getVorRadials(active, activeValid, standby, standbyValid);
            if (activeValid) {
                bearing = radialBearing(active);
                return true;
            }
        }
    }
    if (RadioLink* one = heardRadio(0)) {
        one->getVorRadials(active, activeValid, standby, standbyValid);
        // Pointer 1 only ever uses the first radio's active radial.
        if (pointer == 1 && activeValid) {
            bearing = radialBearing(active);
            return true;
        }
        if (pointer == 2 && standbyValid) {
            bearing = radialBearing(standby);
            return true;
        }
    }
    return false;
}

}  // namespace

int hsiDeviationPixels(int deviation)
{
    if (deviation > 225) deviation = 225;
    if (deviation < -225) deviation = -225;
    // At the ±225 limit, 225 * 45 / 20 = 506.25 truncates to 506 and gives floor(51.1) = 51
    // pixels. -225 gives -506 and floor(-50.1) = -51, so the range is symmetric.
    const int scaled = static_cast<int>(deviation * 45.0 / 20.0);
    return static_cast<int>(std::floor(scaled / 10.0 + 0.5));
}

int hsiDeadBand(int value, int& shown, int threshold, bool inForce)
{
    // For example, with shown 10 and threshold 5, a value of 13 keeps 10 and a value of 15 shows
    // 15. Out of force, shown tracks every value, so it is current when the band switches on.
    if (!inForce || std::abs(value - shown) >= threshold) shown = value;
    return shown;
}

void resetMapHsiState()
{
    gHsiShownLateral = 0;
    gHsiShownVertical = 0;
    gHsiShownScale = 0;
    // The course knob's repeat memory is cleared too, so the next detent counts as a first.
    gCourseKnobLastCode = 0;
    gCourseKnobLastTick = 0;
    gCourseKnobRepeat = 0;
}

void drawMapHsi(host::DrawContext& dc)
{
    // The HSI layout replaces the bar entirely. On other layouts the bar needs "GPS CDI" on and
    // one of the pages deviationBarPage lists.
    if (on(gMapView.hsiLayout)) {
        drawHsiLayout(dc);
        return;
    }
    if (on(gGpsCdi) && deviationBarPage(currentPage())) drawDeviationBar(dc);
}

void drawVerticalDeviationScale(host::DrawContext& dc)
{
    const CdiOutput& c = gCdi;
    const bool found = c.found.load(kRelaxed);
    const bool valid = c.verticalValid.load(kRelaxed);
    // The scale shows when the CDI is marked for the PFD scales and the NAV source equals the
    // approach source, or when a found GPS-kind CDI has a valid vertical deviation.
    const bool shown = (c.showOnPfdScales.load(kRelaxed) && get(gNavSource) == get(gApproachNavSource)) ||
                       (found && c.kind.load(kRelaxed) == kNavKindGps && valid);
    if (!shown) return;
    // This uses its own memory and threshold index 2, so the scale's dead band runs apart from the
    // pointer's vertical needle.
    const int v = hsiDeadBand(c.verticalDeviation.load(kRelaxed), gHsiShownScale, gMapView.hsiThresholds[2],
                              c.analog.load(kRelaxed));
    const int r = get(gMapView.roseRadius);
    const int cx = get(gMapView.centreX), cy = get(gMapView.centreY);
    const int x = cx + r + 20;
    // s is one sixth of the rose diameter, truncated. With r 120, s is 40, giving dots at ±40 and
    // ±80 around a centre rectangle.
    const int s = (2 * r) / 6;
    dc.selectPen(pen(kYellowPen1));
    dc.selectBrush(brush(kHollowBrush));
    for (int y : {cy - 2 * s, cy - s}) dc.drawEllipse({x - 4, y - 4, x + 5, y + 5});
    dc.drawRectangle({x - 4, cy - 4, x + 9, cy + 5});
    for (int y : {cy + s, cy + 2 * s}) dc.drawEllipse({x - 4, y - 4, x + 5, y + 5});
    if (valid) {
        const int limited = v > 225 ? 225 : v < -225 ? -225 : v;
        // Positive deviation moves the marker up, one s per 100. With s 40, a deviation of 100
        // puts it at cy - 40, and the ±225 limit reaches 2.25 s.
        const int y = cy - static_cast<int>(std::floor(limited * s / 100.0 + 0.5));
        dc.fillWithBrush({x - 17, y - 4, x - 4, y + 5}, brush(kYellowBrush));
    } else {
        // An invalid vertical deviation draws a line spanning ±2.25 s through the scale, in the
        // yellow pen still selected, instead of a marker.
        const std::array<host::Point, 2> flag{{{x, cy - static_cast<int>(2.25 * s)}, {x, cy + static_cast<int>(2.25 * s)}}};
        dc.drawPolyline(flag);
    }
}

void drawBearingPointers(host::DrawContext& dc)
{
    const float r = static_cast<float>(get(gMapView.roseRadius));
    // When connected, each pointer's tail runs across the rose to its head instead of stopping
    // short.
    const bool connect = on(gConnectBearingPointers);
    const float up = pointerUp();
    float bearing = 0;
    if (pointerBearing(1, bearing)) {
        // The bearing is converted from magnetic degrees to true radians, then made relative to
        // pointerUp.
        const PointerFrame f(relativeAngle(trueDirection(bearing * kDegToRad), up));
        dc.selectPen(pen(kWhitePen4));
        f.line(dc, 0, r + 3, -15, r - 12);
        f.line(dc, 0, r + 3, 15, r - 12);
        // Pointer 1 is a single line from just outside the rose (-3 - r) to 12 - r, or on to the
        // arrowhead at r + 3 when connected.
        f.line(dc, 0, -3 - r, 0, connect ? r + 3 : 12 - r);
    }
    if (pointerBearing(2, bearing)) {
        const PointerFrame f(relativeAngle(trueDirection(bearing * kDegToRad), up));
        dc.selectPen(pen(kCyanPen4));
        f.line(dc, -5, r - 5, -20, r - 20);
        f.line(dc, 5, r - 5, 20, r - 20);
        // Pointer 2 is a double line, 8 pixels either side of its axis.
        for (float across : {-8.0f, 8.0f}) f.line(dc, across, 5 - r, across, connect ? r - 10 : 20 - r);
    }
}

void drawGpsCoursePointer(host::DrawContext& dc)
{
    if (!on(gPositionValid) || !on(gGpsDestinationCurrent)) return;
    const GpsWaypoint w = destinationCopy();
    // A destination without a bearing has no direction to point at.
    if (!w.bearingPresent) return;
    const float r = static_cast<float>(get(gMapView.roseRadius));
    // The destination bearing goes straight to radians, with no trueDirection step, unlike the NAV
    // bearing pointers.
    const PointerFrame f(relativeAngle(w.bearing * kDegToRad, pointerUp()));
    dc.selectPen(pen(kGreenPen4));
    f.line(dc, 0, r - 5, -15, r - 20);
    f.line(dc, 0, r - 5, 15, r - 20);
    f.line(dc, 0, 5 - r, 0, 20 - r);
}

int onCourseKnob(int code)
{
    const host::Tick now = host::tick();
    // 1. Acceleration.
    int repeat = 0;
    // The repeat memory is updated before any early return, so ignored detents still count toward
    // acceleration.
    if (code == gCourseKnobLastCode.load(kRelaxed) && now - gCourseKnobLastTick.load(kRelaxed) < kKnobRepeatMs)
        repeat = gCourseKnobRepeat.load(kRelaxed) + 1;
    gCourseKnobRepeat.store(repeat, kRelaxed);
    gCourseKnobLastCode.store(code, kRelaxed);
    gCourseKnobLastTick.store(now, kRelaxed);
    const int step = repeat >= kKnobFastAfter ? 5 : 1;
    // 2.
    int source = get(gNavSource);
    // During a GPS approach with "GPS CDI LOC/GS" off, the knob sets the approach receiver's
    // course instead.
    if (isGps(source) && approachActive() && !on(gShowGpsCdiLocGs)) source = get(gApproachNavSource);
    // 3. The GPS flies its own course.
    if (isGps(source)) {
        // The knob changes nothing and returns 1 while the synthetic approach is on. It also does
        // so while a current destination with a bearing or desired track has no manually selected
        // course.
        if (on(gSapState)) return 1;
        if (on(gGpsDestinationCurrent) && !on(gGpsCourseManuallySelected)) {
            const GpsWaypoint w = destinationCopy();
            if (w.bearingPresent || w.desiredTrackPresent) return 1;
        }
    }
    // 4.
    gCourseChangeTick.store(code == 3 || code == 4 ? 0 : now, kRelaxed);
    // 5.
    const int slot = courseSlotOf(source);
    float course = slot >= 0 ? gNavSourceCourses[slot].load(kRelaxed) : gSelectedCourse.load(kRelaxed);
    // Only rotation and code 5 change the course. Pushes and other codes store the current course
    // back unchanged below.
    if (code == 1 || code == 2 || code == 5) {
        if (code == 5) {
            // Since trueDirection subtracts the variation, true heading plus variation is the
            // magnetic heading. The extra 2 pi keeps the fmod input positive.
            course = wrapTwoPi(gMagneticVariation.load(kRelaxed) + gTrueHeading.load(kRelaxed) + kTwoPi);
        } else {
            // The course snaps to a whole degree before stepping. For example, 6.2799 rad is
            // 359.81 degrees and rounds to 360, wrapping to 0; a fast clockwise detent then gives
            // 5 degrees.
            const int whole = ((truncated(std::floor(course * kRadToDeg + 0.5f)) % 360) + 360) % 360;
            const int degrees = code == 1 ? (whole + step) % 360 : (whole - step + 360) % 360;
            course = static_cast<float>(degrees) * kDegToRad;
        }
        gLastCourseKnobTick.store(now, kRelaxed);
        int waiting = 2;
        // The reminder moves from 2 to 1 only. Any other value is left alone.
        gCdi.courseReminder.compare_exchange_strong(waiting, 1, kRelaxed);
        sendCourseToNavRadio(source, course);
    }
    // 6.
    gSelectedCourse.store(course, kRelaxed);
    if (slot >= 0) gNavSourceCourses[slot].store(course, kRelaxed);
    static constexpr StateKey kKeys[4] = {26, 29, 27, 28};         // by course slot: GPS1, GPS2, NAV1, NAV2
    static constexpr unsigned kDirtyBits[4] = {12, 20, 13, 14};  // the same order
    // Demo recording and link notification happen only for slotted sources. A slotless source's
    // change only updates gSelectedCourse.
    if (slot >= 0) {
        if (on(gDemoRecording)) recordStateChange(kKeys[slot]);
        if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markDirty(1u << kDirtyBits[slot]);
    }
    return 1;
}
