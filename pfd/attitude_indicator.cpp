/*
 * Draws the attitude area of the flight display in a fixed order: clip, sky and ground with
 * runways and obstacles, borders, aircraft symbol, slip ball, bank scale and marks, roll pointer
 * and pitch ladder, GPS deviation strip, side widgets, approach deviation, message box, AHRS
 * label, runway height and flight director; the flight path marker is drawn separately. Roll
 * enters as a sine and cosine pair, and Rotation and the sky polygon turn screen offsets by it.
 * Some state crosses frames: the flight director flag and the two-strip annunciator flag are
 * stored at the end of drawAttitudeIndicator and read earlier in the next frame, and the ladder
 * font is cached. The area functions return the rectangles the message, the reference symbol and
 * the roll marks cover.
 */
#include "pfd/attitude_indicator.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "host/saved_draw_state.h"
#include "host/time.h"
#include "pfd/obstacle_layer.h"
#include "pfd/pfd_draw.h"
#include "pfd/pfd_drawing.h"
#include "pfd/pfd_shared.h"
#include "pfd/source_numbering.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "sensors/steering_outputs.h"
#include "settings/analog_input_settings.h"
#include "settings/autopilot_state.h"
#include "settings/navigation_settings.h"
#include "settings/pfd_settings.h"
#include "settings/port_settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <string_view>

// Written at step 17 of drawAttitudeIndicator; step 4 reads it before that store, so the reference
// symbol follows the previous frame's cue.
std::atomic<int> gFlightDirectorShown{0};
// The flight path marker's last drawn position, left unchanged on frames where the marker is not
// drawn.
std::atomic<int> gFlightPathMarkerX{0};
std::atomic<int> gFlightPathMarkerY{0};

namespace {


// Rotation of screen offsets about the centre by the roll (sin, cos): the ladder, the roll
// pointer and the standard-rate marks turn with it.
struct Rotation {
    int cx, cy;
    float s, c;
    // Turns an offset from the centre by the roll. Example: s = 0, c = 1 (wings level) leaves (dx,
    // dy) as it is; s = 1, c = 0 sends (10, 0) to (cx, cy - 10).
    host::Point operator()(float dx, float dy) const
    {
        return {cx + static_cast<int>(dx * c + dy * s), cy + static_cast<int>(dy * c - dx * s)};
    }
};

// Sky and ground: the zero-pitch line through P with direction (cos, -sin); ground lies towards
// (sin, cos).
void drawSkyAndGround(host::DrawContext& dc, const AttitudeGeometry& g, float pitchDeg, float s, float c)
{
    // P is the centre moved by pitch times pixels per degree along the roll-turned downward
    // direction. With wings level, 5 degrees nose up at 4 pixels per degree puts the horizon 20
    // pixels below the centre.
    const float k = static_cast<float>(g.pixelsPerDegree);
    const float px = static_cast<float>(g.centreX) + k * pitchDeg * s;
    const float py = static_cast<float>(g.centreY) + k * pitchDeg * c;
    const float left = static_cast<float>(g.left), right = static_cast<float>(g.right);
    const float top = static_cast<float>(g.top), bottom = static_cast<float>(g.bottom);
    const int width = g.right - g.left;
    const int height = g.bottom - g.top;

    // Crossings with their position along the border, clockwise from the top-left corner. At most
    // one per side; the polygon adds at most the four corners. Fixed arrays: nothing is allocated
    // per frame.
    struct Crossing {
        host::Point p;
        long position;
    };
    std::array<Crossing, 4> crossings{};
    std::size_t crossingCount = 0;
    // Top and bottom crossings accept the corners (inclusive x), while side crossings exclude them
    // (strict y), so a line through a corner is counted once. A level horizon (s = 0) can cross
    // only the sides, and a vertical one (c = 0) only the top and bottom.
    if (s != 0.0f) {
        for (const float y : {top, bottom}) {
            const float t = (py - y) / s;
            const float x = px + t * c;
            if (x >= left && x <= right) {
                const host::Point p{static_cast<int>(x), static_cast<int>(y)};
                const long pos = y == top ? p.x - g.left : width + height + (g.right - p.x);
                crossings[crossingCount++] = {p, pos};
            }
        }
    }
    if (c != 0.0f) {
        for (const float x : {left, right}) {
            const float t = (x - px) / c;
            const float y = py - t * s;
            if (y > top && y < bottom) {
                const host::Point p{static_cast<int>(x), static_cast<int>(y)};
                const long pos = x == right ? width + (p.y - g.top) : 2L * width + height + (g.bottom - p.y);
                crossings[crossingCount++] = {p, pos};
            }
        }
    }

    const host::PenRef oldPen = dc.selectPen(gdiPen(0));
    const host::Rect area{g.left, g.top, g.right, g.bottom};
    // With two crossings the whole area is filled with brush 1, and the ground side is drawn over
    // it with brush 0 as a polygon of the crossings and the corners on the ground side. Example,
    // wings level at zero pitch: the crossings are the left and right edges at the centre row, and
    // the bottom corners are on the ground side. Sorting gives the right crossing, bottom-right,
    // bottom-left and the left crossing: the lower half.
    if (crossingCount == 2) {
        dc.selectBrush(gdiBrush(1));
        dc.drawRectangle(area);
        std::array<Crossing, 6> border{};
        std::size_t borderCount = 0;
        border[borderCount++] = crossings[0];
        border[borderCount++] = crossings[1];
        const std::array<Crossing, 4> corners = {
            Crossing{{g.left, g.top}, 0}, Crossing{{g.right, g.top}, width},
            Crossing{{g.right, g.bottom}, static_cast<long>(width) + height},
            Crossing{{g.left, g.bottom}, 2L * width + height}};
        for (const Crossing& corner : corners) {
            const float side = (static_cast<float>(corner.p.x) - px) * s + (static_cast<float>(corner.p.y) - py) * c;
            if (side > 0.0f) border[borderCount++] = corner;
        }
        // Ordered along the border; equal positions keep their order (an insertion sort, stable,
        // and unlike std::stable_sort it asks for no buffer).
        for (std::size_t i = 1; i < borderCount; ++i) {
            const Crossing moving = border[i];
            std::size_t j = i;
            for (; j > 0 && moving.position < border[j - 1].position; --j) border[j] = border[j - 1];
            border[j] = moving;
        }
        std::array<host::Point, 6> polygon{};
        for (std::size_t i = 0; i < borderCount; ++i) polygon[i] = border[i].p;
        dc.selectBrush(gdiBrush(0));
        dc.drawPolygon(std::span<const host::Point>(polygon.data(), borderCount));
    } else {
        // Any other crossing count fills the area with a single brush chosen by the pitch's sign,
        // brush 0 below zero pitch.
        dc.selectBrush(gdiBrush(pitchDeg < 0.0f ? 0 : 1));
        dc.drawRectangle(area);
    }
    dc.selectPen(oldPen);
}

void drawReferenceSymbol(host::DrawContext& dc, int cx, int cy)
{
    // Style index 0 draws the small circle with a bar through it; any other index draws the two
    // wing bars with their downturned tips and a short centre bar.
    if (gAttitudeReferenceIndex.load(kRelaxed) == 0) {
        dc.selectPen(gdiPen(33));
        dc.selectBrush(gdiBrush(2));
        dc.drawEllipse({cx - 5, cy - 5, cx + 6, cy + 6});
        drawSegment(dc, {cx - 5, cy}, {cx + 6, cy});
        return;
    }
    dc.selectPen(gdiPen(4));
    drawSegment(dc, {cx - 62, cy}, {cx - 32, cy});
    drawSegment(dc, {cx - 32, cy - 1}, {cx - 32, cy + 8});
    drawSegment(dc, {cx + 62, cy}, {cx + 32, cy});
    drawSegment(dc, {cx + 32, cy - 1}, {cx + 32, cy + 8});
    drawSegment(dc, {cx - 2, cy}, {cx + 3, cy});
}

void drawSlipBall(host::DrawContext& dc, int cx, float slipRadians)
{
    const int s = slipBallOffset(slipRadians);
    dc.selectPen(gdiPen(2));
    dc.selectBrush(gdiBrush(2));
    dc.drawRectangle({cx - 30, 203, cx + 31, 216});
    dc.selectPen(gdiPen(1));
    dc.selectBrush(gdiBrush(4));
    dc.drawRectangle({cx - 29, 204, cx + 30, 215});
    dc.selectPen(gdiPen(2));
    drawSegment(dc, {cx - 6, 204}, {cx - 6, 215});
    drawSegment(dc, {cx + 6, 204}, {cx + 6, 215});
    dc.selectBrush(gdiBrush(3));
    dc.drawEllipse({cx + s - 4, 205, cx + s + 5, 214});
}

void drawLadder(host::DrawContext& dc, const AttitudeGeometry& g, float rollDeg, float pitchDeg, const Rotation& rot)
{
    // The turned ladder font of the last banked frame, kept while the bank (in tenths of a degree)
    // stays the same, so that steady banked flight makes no font per frame. Drawn on the frame's
    // thread only; never destroyed (no font outlives the font layer at exit).
    static host::FontRef& ladderFont = *new host::FontRef;
    static int ladderEscapement = -1;
    // Below 15 degrees of bank the plain font is used and the cache is kept. The escapement is the
    // bank in tenths of a degree, with negatives wrapped: -20 degrees gives -200, stored as 3400.
    if (std::fabs(rollDeg) < 15.0f) {
        dc.selectFont(gdiFont(0));
    } else {
        int escapement = static_cast<int>(rollDeg * 10.0f);
        if (escapement < 0) escapement += 3600;
        // A new font is made only when none exists yet or the tenths have changed; if creation
        // fails, the plain font is used.
        if (!ladderFont || escapement != ladderEscapement) {
            host::FontSpec spec;
            spec.height = 16;
            spec.width = 0;
            spec.weight = 100;
            spec.escapement = escapement;
            ladderFont = host::createFont(spec);
            ladderEscapement = escapement;
        }
        dc.selectFont(ladderFont ? ladderFont : gdiFont(0));
    }
    dc.setTextColour(host::rgb(255, 255, 255));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.selectPen(gdiPen(1));
    dc.selectBrush(gdiBrush(2));

    const float cx = static_cast<float>(g.centreX);
    const float cy = static_cast<float>(g.centreY);
    const float k = static_cast<float>(g.pixelsPerDegree);
    auto at = [&](float x, float y) { return rot(x - cx, y - cy); };

    int top = 0, bottom = 0;
    ladderRange(pitchDeg, top, bottom);
    // Rungs run from top down to bottom in 5-degree steps; 0 is skipped because the horizon is the
    // border between sky and ground.
    for (int v = top; v >= bottom; v -= 5) {
        if (v == 0) continue;
        const float y = cy - (static_cast<float>(v) - pitchDeg) * k;
        // ±90 is drawn as a circle and 5-degree rungs as short plain lines. Each multiple of 10 is
        // wider, with tips turned 8 pixels towards the horizon and its unsigned number on both
        // sides.
        if (v == 90 || v == -90) {
            const host::Point m = at(cx, y);
            dc.drawEllipse({m.x - 10, m.y - 10, m.x + 10, m.y + 10});
            continue;
        }
        if (v % 10 != 0) {
            drawSegment(dc, at(cx - 15, y), at(cx + 15, y));
            continue;
        }
        const float t = v > 0 ? 8.0f : -8.0f;
        const std::array<host::Point, 4> rung = {at(cx - 30, y + t), at(cx - 30, y), at(cx + 30, y), at(cx + 30, y + t)};
        dc.drawPolyline(rung);
        wchar_t text[8];
        std::swprintf(text, 8, L"%d", std::abs(v));
        const float labelY = v > 0 ? y - 2 : y - 10;
        const host::Point l = at(cx - 50, labelY);
        const host::Point r = at(cx + 34, labelY);
        dc.drawTextAt(l.x, l.y, text);
        dc.drawTextAt(r.x, r.y, text);
    }
    // The plain font is put back so that later text is not drawn turned.
    dc.selectFont(gdiFont(0));
}

// The GPS course-deviation strip along the bottom of the area.
void drawGpsCdiStrip(host::DrawContext& dc, int cx)
{
    int fullScale = 0;
    int d = 0;
    enum { kNone, kTo, kFrom } flag = kNone;
    // While the synthetic approach is captured, the scale is fixed at 30 and the flag compares the
    // bearing to the advised runway with its course in degrees. Example: a = 10, b = 350 gives
    // fmod(200, 360) - 180 = 20, within 90, so TO.
    if (gSapCaptured.load(kRelaxed)) {
        if (!gPositionValid.load(kRelaxed)) return;
        fullScale = 30;
        d = static_cast<int>(gCrossTrackDeviation.load(kRelaxed) * -150.0f);
        const float a = gAdvisedRunwayBearing.load(kRelaxed);
        const float b = gAdvisedRunwayCourse.load(kRelaxed);
        flag = std::fabs(std::fmod((a + 540.0f) - b, 360.0f) - 180.0f) <= 90.0f ? kTo : kFrom;
    } else {
        if (!gDestinationValid.load(kRelaxed)) return;
        fullScale = gCdiFullScale.load(kRelaxed);
        if (fullScale <= 0) return;
        // Otherwise the deviation is scaled by the full scale into pixels. Example: a full scale
        // of 100 and a cross-track value of 0.5 give 0.5 × -100 / 100 × 45 = -22 pixels; the later
        // clamp holds it to ±50.
        d = static_cast<int>(gCrossTrackDeviation.load(kRelaxed) * -100.0f / static_cast<float>(fullScale) * 45.0f);
        // TO or FROM by the bearing to the destination against the track; neither without one.
        bool hasBearing = false;
        float bearingDeg = 0.0f;
        {
            std::lock_guard lock(gGpsDestinationMutex);
            hasBearing = gGpsDestination.bearingPresent != 0;
            bearingDeg = gGpsDestination.bearing;
        }
        if (hasBearing) {
            constexpr double kPiD = 3.14159265358979323846;
            const double bearing = static_cast<double>(bearingDeg) * (kPiD / 180.0);
            // The bearing is in radians and is compared with the track, also in radians. Adding 3π
            // and wrapping to 0..2π makes r - π the signed difference, and a difference within a
            // quarter turn reads TO.
            double r = std::fmod(bearing + 3.0 * kPiD - static_cast<double>(gTrack.load(kRelaxed)), 2.0 * kPiD);
            if (r < 0) r += 2.0 * kPiD;
            flag = std::fabs(r - kPiD) <= kPiD / 2.0 ? kTo : kFrom;
        }
    }

    dc.selectPen(gdiPen(0));
    dc.fillWithBrush({cx - 55, 218, cx + 56, 232}, gdiBrush(3));
    dc.selectPen(gdiPen(1));
    dc.selectBrush(gdiBrush(4));
    for (const int x : {-49, -26, 18, 41}) dc.drawEllipse({cx + x, 220, cx + x + 9, 229});

    dc.selectFont(gdiFont(0));
    dc.setTextColour(host::rgb(255, 255, 255));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    wchar_t label[16];
    // The label is the full scale divided by 100 with one decimal: 30 shows 0.3.
    std::swprintf(label, 16, L"%.1f", static_cast<double>(fullScale) * 0.01);
    dc.drawTextAt(cx - 57, 206, label);

    dc.selectPen(gdiPen(2));
    dc.selectBrush(gdiBrush(5));
    if (flag == kTo) {
        const std::array<host::Point, 3> p = {host::Point{cx - 6, 231}, {cx + 7, 231}, {cx, 218}};
        dc.drawPolygon(p);
    } else if (flag == kFrom) {
        const std::array<host::Point, 3> p = {host::Point{cx - 6, 218}, {cx + 7, 218}, {cx, 231}};
        dc.drawPolygon(p);
    } else {
        const std::array<host::Point, 4> p = {host::Point{cx, 218}, {cx - 6, 224}, {cx, 230}, {cx + 6, 224}};
        dc.drawPolygon(p);
    }

    const GpsReceiver* gps2 = gGpsReceivers[1];
    // The plain GPS label is used only when the source is not 4, gAnalogExt2NavMode and
    // gVirtualGps2 are 0, the second receiver is absent or has no read port, gAdsbGpsAssignment is
    // not 2, and the other display reports no GPS2.
    const bool onlyOneGps = gNavSource.load(kRelaxed) != 4 && gAnalogExt2NavMode.load(kRelaxed) == 0 &&
                            gVirtualGps2.load(kRelaxed) == 0 && (gps2 == nullptr || !gps2->hasReadPort()) &&
                            gAdsbGpsAssignment.load(kRelaxed) != 2 && !readOtherDisplaySources().gps2;
    const wchar_t* source = onlyOneGps ? L"GPS" : (selectedGpsSide() == 2 ? L"GPS2" : L"GPS1");
    dc.selectFont(gdiFont(10));
    dc.drawTextAt(cx - 9, 230, source);
    dc.selectFont(gdiFont(0));

    d = std::clamp(d, -50, 50);
    dc.selectPen(gdiPen(35));
    drawSegment(dc, {cx + d, 218}, {cx + d, 232});
}

// The yellow box with black text centred above the attitude centre (text of one or two lines):
// its text's rectangle; the frame stands 2 pixels outside it.
host::Rect messageTextRect(host::DrawContext& dc, int cx, int cy, std::wstring_view text)
{
    dc.selectFont(gdiFont(8));
    const bool twoLines = text.find(L'\n') != std::wstring_view::npos;
    host::Rect r{0, 0, 0, 0};
    dc.drawTextInRect(text, r, host::dt::kCalcRect | (twoLines ? host::dt::kCenter : host::dt::kSingleLine));
    const int x = cx - r.width() / 2;
    const int y = cy - r.height() - 10;
    return {x, y, x + r.width(), y + r.height()};
}

void drawMessageBox(host::DrawContext& dc, int cx, int cy, std::wstring_view text)
{
    // messageTextRect both measures the text and selects the message font, which the drawing below
    // uses.
    const host::Rect box = messageTextRect(dc, cx, cy, text);
    const bool twoLines = text.find(L'\n') != std::wstring_view::npos;
    dc.selectPen(gdiPen(14));
    dc.selectBrush(gdiBrush(8));
    dc.drawRectangle({box.left - 2, box.top - 2, box.right + 2, box.bottom + 2});
    dc.setTextColour(host::rgb(0, 0, 0));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    host::Rect textBox = box;
    dc.drawTextInRect(text, textBox, twoLines ? host::dt::kCenter : host::dt::kSingleLine);
    dc.selectFont(gdiFont(0));
}

void drawSourceLabel(host::DrawContext& dc, const AttitudeGeometry& g)
{
    const AhrsUnit* second = gAhrsUnits[1];
    const bool anyCurrent = gAhrs1Current.load(kRelaxed) || gAhrs2Current.load(kRelaxed);
    // The label is shown only with a second AHRS unit that has a read port and at least one unit
    // current; otherwise nothing is drawn.
    if (!second || !second->hasReadPort() || !anyCurrent) return;
    const bool combined = gAhrsCombined.load(kRelaxed) != 0;
    const int unit = gAhrsSelectedUnit.load(kRelaxed);
    wchar_t text[16];
    // The split layout uses the short forms, D or A1/A2; the full page uses Dual AHRS or AHRS
    // 1/AHRS 2, with the unit index shown one-based.
    if (g.split)
        std::swprintf(text, 16, combined ? L"D" : L"A%d", unit + 1);
    else
        std::swprintf(text, 16, combined ? L"Dual AHRS" : L"AHRS %d", unit + 1);
    dc.selectFont(gdiFont(8));
    host::Rect r{0, 0, 0, 0};
    dc.drawTextInRect(text, r, host::dt::kCalcRect | host::dt::kSingleLine);
    const int w = r.width();
    const int h = r.height();
    dc.selectPen(gdiPen(combined ? 9 : 14));
    dc.selectBrush(gdiBrush(combined ? 7 : 8));
    dc.setTextColour(host::rgb(0, 0, 0));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    if (g.split) {
        const int y = g.top + 20;
        dc.drawRectangle({g.right - w - 27, y, g.right - 23, y + h});
        dc.drawTextAt(g.right - w - 25, y, text);
    } else {
        // gApAnnunciatorTwoStrips is stored at the end of drawAttitudeIndicator, so the label is
        // placed by the previous frame's annunciator style. With two strips it moves to x 248;
        // otherwise it drops 13 rows while the clock is shown.
        const bool twoStrips = gApAnnunciatorTwoStrips.load(kRelaxed) != 0;
        const int y = g.top + 21 + (gClockShown.load(kRelaxed) && !twoStrips ? 13 : 0);
        const int x = twoStrips ? 248 : g.right - 30 - w;
        dc.drawRectangle({x - 2, y, x + w + 2, y + h});
        dc.drawTextAt(x, y, text);
    }
    dc.selectFont(gdiFont(0));
}

}  // namespace

int slipBallOffset(float slipRadians)
{
    // Slip in degrees times 25 gives tenths of a pixel, which are rounded to whole pixels and held
    // to ±25. Example: 0.02 rad is 1.146 degrees, or 28 tenths, and (28 + 5) / 10 = 3 pixels;
    // -0.02 rad gives (-28 - 4) / 10 = -3.
    const int s = static_cast<int>(slipRadians * kDegPerRad * 25.0f);
    const int offset = s >= 0 ? (s + 5) / 10 : (s - 4) / 10;
    return std::clamp(offset, -25, 25);
}

std::wstring alignmentText(int softwareMajor, int softwareMinor, unsigned countdownSeconds, unsigned startTick,
                           unsigned now)
{
    // With a software major other than 0, or a minor of 50 and up, the plain text is shown with no
    // countdown.
    if (softwareMajor != 0 || softwareMinor >= 50) return L"ALIGNING";
    const unsigned t = countdownSeconds;
    unsigned left = t;
    // With no start tick the full countdown is shown; the unsigned subtraction stays right across
    // a tick wrap. After the countdown runs out the display cycles down from 90 seconds. Example:
    // a countdown of 60 with 75 seconds elapsed gives 90 - 15 = 75, shown as ALIGN 1:15; 30
    // seconds elapsed gives ALIGN 0:30.
    if (startTick != 0) {
        const unsigned e = (now - startTick) / 1000;
        left = e <= t ? t - e : 90 - ((e - t) % 90);
    }
    wchar_t text[24];
    std::swprintf(text, 24, L"ALIGN %u:%02u", left / 60, left % 60);
    return text;
}

std::wstring attitudeMessage()
{
    const AhrsData ahrs = gAhrsData.snapshot();
    const bool current = gAhrsCurrent.load(kRelaxed) != 0;
    // The unit index is held to 0 or 1 before it indexes gAhrsUnits.
    const int unitIndex = std::clamp(gAhrsSelectedUnit.load(kRelaxed), 0, 1);
    // The first match wins: alignment, software loading, attitude failure, then the envelope limit
    // (positive for maximum speed, negative for minimum). The result is empty when none applies.
    if (current && ahrs.aligning)
        return alignmentText(ahrs.softwareMajor, ahrs.softwareMinor, ahrs.alignDurationSec, ahrs.alignStartTick,
                             host::tick());
    if (gAhrsUnits[unitIndex] && gAhrsUnits[unitIndex]->isSoftwareUpgradePending()) return L"Loading AHRS Software";
    if (current && !ahrs.attitudeValid) return L"ATTITUDE FAIL\nPUSH STATUS";
    if (const int limit = gEnvelopeLimit.load(kRelaxed); limit != 0) return limit > 0 ? L"A/P MAX SPEED" : L"A/P MIN SPEED";
    return {};
}

host::Rect attitudeMessageArea(host::DrawContext& dc, const AttitudeGeometry& g)
{
    const std::wstring message = attitudeMessage();
    if (message.empty()) return {};
    // messageTextRect selects a font on dc, so the saved draw state is held across the
    // measurement.
    const host::SavedDrawState saved(dc);
    const host::Rect text = messageTextRect(dc, g.centreX, g.centreY, message);
    return {text.left - 2, text.top - 2, text.right + 2, text.bottom + 2};
}

host::Rect attitudeReferenceArea(const AttitudeGeometry& g)
{
    const int cx = g.centreX;
    const int cy = g.centreY;
    // The symbol in the style chosen: the nose circle with its bar, or the bars of pen 4 (3
    // pixels wide) with their wing tips.
    host::Rect symbol = gAttitudeReferenceIndex.load(kRelaxed) == 0 ? host::Rect{cx - 5, cy - 5, cx + 7, cy + 6}
                                                                    : host::Rect{cx - 64, cy - 2, cx + 64, cy + 10};
    // The flight director's fixed delta and side bars, which take the symbol's place while the cue
    // shows.
    const int bars = g.split ? 62 : 87;
    // Example, full page with the centre at x 200: 87-pixel bars put the director from 113 to 288.
    // The union with the wing-bar symbol (136 to 264) is therefore the director's span, reaching
    // down to cy + 16.
    const host::Rect director{cx - bars, cy - 2, cx + bars + 1, cy + 16};
    return {std::min(symbol.left, director.left), std::min(symbol.top, director.top),
            std::max(symbol.right, director.right), std::max(symbol.bottom, director.bottom)};
}

host::Rect attitudeRollMarksArea(const AttitudeGeometry& g)
{
    // The zero-bank mark from 6 rows above the scale's radius down to it, the pointer from 2 to 12
    // rows inside it, each 10 pixels wide at most; a pixel more all round for their pens.
    const int top = g.centreY - g.bankRadius;
    return {g.centreX - 6, top - 7, g.centreX + 7, top + 14};
}

void ladderRange(float pitchDeg, int& top, int& bottom)
{
    // The top rung is the pitch plus 10, cut to a multiple of 5 (truncating toward zero), and the
    // bottom rung is 20 below. Example: pitch 3 gives 13 / 5 = 2, so top 10 and bottom -10; pitch
    // -13 gives -0.6, truncated to 0, so top 0 and bottom -20.
    top = 5 * static_cast<int>((10.0f + pitchDeg) / 5.0f);
    bottom = top - 20;
}

void drawAttitudeIndicator(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingTapeGeometry& heading)
{
    // The steps here that use ahrs all read this one snapshot.
    const AhrsData ahrs = gAhrsData.snapshot();
    const bool current = gAhrsCurrent.load(kRelaxed) != 0;
    const bool attitudeValid = current && ahrs.attitudeValid;
    const float roll = gRoll.load(kRelaxed);
    const float rollDeg = roll * kDegPerRad;
    const float pitchDeg = gPitch.load(kRelaxed) * kDegPerRad;
    const float s = gSinRoll.load(kRelaxed);
    const float c = gCosRoll.load(kRelaxed);
    const int cx = g.centreX;
    const int cy = g.centreY;
    const int r = g.bankRadius;
    const Rotation rot{cx, cy, s, c};

    // 1. Everything stays inside the area.
    dc.setClip(g.wholeArea);

    // 2. Sky and ground, runways and obstacles.
    if (attitudeValid) {
        drawSkyAndGround(dc, g, pitchDeg, s, c);
        // Runways and obstacles need a valid position and either a valid heading or a tape that
        // shows track; the advisory update needs only the position.
        if (gPositionValid.load(kRelaxed)) {
            if (gHeadingValid.load(kRelaxed) || gHeadingTapeShowsTrack.load(kRelaxed)) {
                if (gArtificialRunways.load(kRelaxed)) drawRunwaysOnPfd(dc, g, heading);
                drawPfdObstacles(dc, g, heading);
            }
            updateRunwayAdvisory(dc, g, gPfdHeadingBox);
        }
    }

    // 3. Area borders.
    dc.selectPen(gdiPen(1));
    drawSegment(dc, {g.left, g.bottom}, {g.left, g.top});
    drawSegment(dc, {g.right, g.bottom}, {g.right, g.top});

    // 4. Aircraft reference symbol.
    const bool needles = gCdi.showOnPfdScales && gIlsType.load(kRelaxed) == 1;
    // Needles (gIlsType 1) with the deviation on the scales hides the aircraft symbol, and so does
    // the flight director flag left by the previous frame.
    if (!gFlightDirectorShown.load(kRelaxed) && !needles) drawReferenceSymbol(dc, cx, cy);

    // 5. Slip ball.
    if (gSlipIndicator.load(kRelaxed) && current) drawSlipBall(dc, cx, ahrs.accelRoll);

    // 6. Bank scale.
    dc.selectPen(gdiPen(3));
    dc.selectBrush(gdiBrush(2));
    for (const BankTick& t : g.bankTicks) drawSegment(dc, t.inner, t.outer);

    // 7. Zero-bank mark.
    dc.selectPen(gdiPen(1));
    dc.selectBrush(gdiBrush(4));
    const std::array<host::Point, 3> zeroMark = {host::Point{cx, cy - r}, {cx - 4, cy - r - 6}, {cx + 4, cy - r - 6}};
    dc.drawPolygon(zeroMark);

    // The standard-rate marks, roll pointer and ladder need a current AHRS; the pointer and ladder
    // also need a valid attitude.
    if (current) {
        // 8. Standard-rate marks.
        if (gTurnRateIndicator.load(kRelaxed)) {
            const float beta = gStandardRateBank.load(kRelaxed);
            dc.selectPen(gdiPen(9));
            dc.selectBrush(gdiBrush(7));
            for (const float b : {beta, -beta}) {
                // Each mark is the zero-bank triangle turned by plus or minus the standard-rate
                // bank, which is taken here as radians.
                const Rotation mark{cx, cy, std::sin(b), std::cos(b)};
                const std::array<host::Point, 3> p = {mark(0.0f, static_cast<float>(-r)),
                                                      mark(-4.0f, static_cast<float>(-r - 6)),
                                                      mark(4.0f, static_cast<float>(-r - 6))};
                dc.drawPolygon(p);
            }
            dc.selectPen(gdiPen(1));
            dc.selectBrush(gdiBrush(4));
        }
        if (ahrs.attitudeValid) {
            // 9. Roll pointer.
            const std::array<host::Point, 3> pointer = {rot(0.0f, static_cast<float>(-r + 2)),
                                                        rot(-5.0f, static_cast<float>(-r + 12)),
                                                        rot(5.0f, static_cast<float>(-r + 12))};
            dc.selectPen(gdiPen(1));
            dc.selectBrush(gdiBrush(4));
            dc.drawPolygon(pointer);
            // 10. Pitch ladder.
            drawLadder(dc, g, rollDeg, pitchDeg, rot);
        }
    }

    // 11. GPS course-deviation strip.
    if (gGpsCdi.load(kRelaxed)) drawGpsCdiStrip(dc, cx);

    // 12. Side widgets or the g-meter (full page only).
    gSideWideIndicatorRight.store(0, kRelaxed);
    // The wide-indicator flag is cleared before the side widgets are drawn. When the g-meter
    // draws, it takes the place of the side indicators, and the split layout draws neither.
    if (!g.split && !drawGMeter(dc, g)) drawPfdSideIndicators(dc);

    // 13. Approach deviation.
    if (gCdi.showOnPfdScales) drawApproachDeviation(dc, g);

    // 14. Message box.
    if (const std::wstring message = attitudeMessage(); !message.empty()) drawMessageBox(dc, cx, cy, message);

    // 15. AHRS source label.
    drawSourceLabel(dc, g);

    // 16. Height above the advised runway.
    if (gFlightPathMarker.load(kRelaxed) && gPositionValid.load(kRelaxed) && attitudeValid)
        drawRunwayHeight(dc, g);

    // 17. Flight director.
    const bool cue = gFlightDirectorOn.load(kRelaxed) && gHeadingValid.load(kRelaxed) &&
                     (gRollSteeringValid.load(kRelaxed) || gPitchSteeringValid.load(kRelaxed));
    // The cue needs the director switched on, a valid heading and either steering output valid;
    // this store comes after step 4 has read the old value.
    gFlightDirectorShown.store(cue ? 1 : 0, kRelaxed);
    if (cue) drawFlightDirectorCue(dc, g, heading);

    // 18. Restore.
    dc.setTextColour(host::rgb(0, 0, 0));
    dc.selectBrush(gdiBrush(3));
    dc.selectPen(gdiPen(1));
    dc.clearClip();
    // Stored last, so that step 15 of the next frame places the AHRS label by this frame's
    // annunciator style.
    gApAnnunciatorTwoStrips.store(gNavApStatusStyle.load(kRelaxed) == 2 ? 1 : 0, kRelaxed);
}

void drawFlightDirectorCue(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingTapeGeometry&)
{
    const int cx = g.centreX;
    const int cy = g.centreY;
    const float k = static_cast<float>(g.pixelsPerDegree);
    const float pitch = gPitch.load(kRelaxed);
    const float roll = gRoll.load(kRelaxed);
    // The pitch command is held to ±10 degrees before it is turned into pixels. Example: 4 pixels
    // per degree and a 2.4-degree command give n = 10.
    const float e = std::clamp((gFlightDirectorPitch.load(kRelaxed) - pitch) * kDegPerRad, -10.0f, 10.0f);
    const int n = static_cast<int>(k * e + 0.5f);
    // The command roll relative to the aircraft roll is wrapped to the range -π to π and negated.
    // Example: a command of 0.1 rad at zero roll gives fmod(0.1 + 3π, 2π) - π = 0.1, so alpha is
    // -0.1.
    const double alpha =
        -(std::fmod((static_cast<double>(gFlightDirectorRoll.load(kRelaxed)) + 3.0 * kPi) - roll, 2.0 * kPi) - kPi);
    const double s = gSinRoll.load(kRelaxed);
    const double c = gCosRoll.load(kRelaxed);
    // The apex moves n pixels along the roll-turned vertical; with wings level a positive command
    // moves it up.
    const host::Point apex{cx + static_cast<int>(-n * s + 0.5), cy + static_cast<int>(-n * c + 0.5)};
    const double sa = std::sin(alpha);
    const double ca = std::cos(alpha);
    auto at = [&](double x, double y) {
        return host::Point{apex.x + static_cast<int>(x * ca + y * sa + 0.5), apex.y + static_cast<int>(y * ca - x * sa + 0.5)};
    };
    const host::Point a = at(0, 0);
    const host::Point l1 = at(-40, 15), l2 = at(-48, 10), l3 = at(-48, 15);
    const host::Point r1 = at(40, 15), r2 = at(48, 10), r3 = at(48, 15);
    dc.selectPen(gdiPen(2));
    dc.selectBrush(gdiBrush(10));
    for (const auto& t : {std::array{a, l1, l2}, std::array{l1, l2, l3}, std::array{a, r1, r2}, std::array{r1, r2, r3}})
        dc.drawPolygon(t);

    // The fixed delta and side bars stay at the centre and are not turned; the side bars' span
    // depends on split, as in attitudeReferenceArea.
    dc.selectBrush(gdiBrush(8));
    const std::array<host::Point, 3> left = {host::Point{cx - 40, cy + 15}, {cx - 26, cy + 15}, {cx, cy}};
    const std::array<host::Point, 3> right = {host::Point{cx + 40, cy + 15}, {cx + 26, cy + 15}, {cx, cy}};
    dc.drawPolygon(left);
    dc.drawPolygon(right);
    if (g.split) {
        dc.drawRectangle({cx - 62, cy - 2, cx - 36, cy + 2});
        dc.drawRectangle({cx + 36, cy - 2, cx + 62, cy + 2});
    } else {
        dc.drawRectangle({cx - 87, cy - 2, cx - 62, cy + 2});
        dc.drawRectangle({cx + 62, cy - 2, cx + 87, cy + 2});
    }
}

void drawFlightPathMarker(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingTapeGeometry& heading,
                          const VsiGeometry&)
{
    if (!gFlightPathMarker.load(kRelaxed) || !gPositionValid.load(kRelaxed) || !gAhrsCurrent.load(kRelaxed)) return;
    const AhrsData ahrs = gAhrsData.snapshot();
    if (!ahrs.attitudeValid || !ahrs.altitudeValid) return;

    const float pitchDeg = gPitch.load(kRelaxed) * kDegPerRad;
    // Without valid airspeed, gamma equals pitch, so the vertical offset is zero and only drift
    // moves the marker. With it, ground speed times 6076.115 / 60 turns knots into feet per
    // minute. Example: 120 knots gives 12153, a vertical speed of 500 gives atan2 = 2.36 degrees,
    // and at 5 degrees pitch the marker sits 2.64 degrees' worth of pixels below the centre.
    float gamma = pitchDeg;
    if (ahrs.airspeedValid) {
        gamma = static_cast<float>(std::atan2(static_cast<double>(ahrs.verticalSpeed),
                                              static_cast<double>(gGroundSpeed.load(kRelaxed)) * 6076.115 / 60.0)) *
                kDegPerRad;
    }
    // Drift sets the sideways offset using the heading tape's pixels per degree, and both offsets
    // are then turned by the roll.
    const float h = gDisplayDrift.load(kRelaxed) * heading.pixelsPerDegree;
    const float v = (pitchDeg - gamma) * static_cast<float>(g.pixelsPerDegree);
    const float s = gSinRoll.load(kRelaxed);
    const float c = gCosRoll.load(kRelaxed);
    const int x = g.centreX + static_cast<int>(v * s + h * c);
    const int y = g.centreY + static_cast<int>(v * c - h * s);
    gFlightPathMarkerX.store(x, kRelaxed);
    gFlightPathMarkerY.store(y, kRelaxed);

    // A limited drift is drawn with pen 8 and a red centre dot instead of a white one.
    const bool limited = gDisplayDriftLimited.load(kRelaxed) != 0;
    dc.selectPen(gdiPen(limited ? 8 : 3));
    dc.selectBrush(gdiBrush(2));
    drawSegment(dc, {x - 6, y}, {x - 12, y});
    drawSegment(dc, {x + 6, y}, {x + 12, y});
    drawSegment(dc, {x, y - 6}, {x, y - 12});
    dc.drawEllipse({x - 6, y - 6, x + 7, y + 7});
    dc.plot({x, y}, limited ? host::rgb(255, 0, 0) : host::rgb(255, 255, 255));
    dc.selectPen(gdiPen(1));
}

void drawAttitudeIndicator(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingBox& heading)
{
    // The box overloads convert to the geometry for this attitude layout and then draw in the same
    // way.
    drawAttitudeIndicator(dc, g, heading.forLayout(g));
}

void drawFlightPathMarker(host::DrawContext& dc, const AttitudeGeometry& g, const HeadingBox& heading,
                          const VerticalSpeedBox& vsi)
{
    drawFlightPathMarker(dc, g, heading.forLayout(g), vsi.forLayout(g));
}
