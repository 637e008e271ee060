/*
 * Draws the heading tape from the shared flight values. drawHeadingTape reads track or true
 * heading, the variation and the validity and steering flags, and turns them into a reference
 * direction and a left-edge degree. It packs those into a TapeFrame, which xOf, relativeAngle,
 * placeBug and placeMarker use to put each symbol on the scale or pin it at an end. The scale,
 * heading bug, course pointer, centre index and at most one track or heading marker are clipped to
 * g.clip; the clip is then cleared before the readout and the heading select box.
 * headingReadoutArea measures the readout with the same box and fonts as drawReadout.
 */
#include "pfd/heading_tape.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "host/saved_draw_state.h"
#include "pfd/pfd_draw.h"
#include "pfd/pfd_shared.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>

namespace {

// Text colour of a pink marker letter; pen and brush colours come from the drawing table instead.
constexpr host::Colour kPinkText = host::rgb(0xEA, 0x13, 0x83);
// Pens and brushes of the drawing table.
constexpr int kPenWhite3 = 4, kPenPink = 6;
constexpr int kBrushPink = 5;


// Draws a, b and c as one polygon with whatever pen and brush are selected; every caller selects
// both first.
void triangle(host::DrawContext& dc, host::Point a, host::Point b, host::Point c)
{
    const std::array<host::Point, 3> points{a, b, c};
    dc.drawPolygon(points);
}

// Half the width of "123" in font 0, measured once per font object (the labels are centred on
// their tick with it).
int labelHalfWidth(host::DrawContext& dc)
{
    // Cache kept across calls: the font object last measured and its half width, so the text is
    // measured again only when gdiFont(0) returns another object.
    static const host::Font* measuredFont = nullptr;
    static int halfWidth = 0;
    const host::FontRef& f = gdiFont(0);
    if (f.get() != measuredFont || !measuredFont) {
        // The measuring font is selected only for the measurement, and the previous one is put
        // back when there was one.
        const host::FontRef previous = dc.selectFont(f);
        host::Rect r{0, 0, 0, 0};
        // kCalcRect only computes the rectangle and draws nothing. Example: a 24-pixel-wide "123"
        // gives a half width of 12, so a label is drawn from 12 pixels left of its tick.
        dc.drawTextInRect(L"123", r, host::dt::kCalcRect | host::dt::kSingleLine);
        if (previous) dc.selectFont(previous);
        halfWidth = r.width() / 2;
        measuredFont = f.get();
    }
    return halfWidth;
}

// The tape's reading: its direction (radians, true), the reference H and the left edge L in
// magnetic degrees, the variation.
struct TapeFrame {
    // Held by reference: a TapeFrame must not outlive the geometry it was built from.
    const HeadingTapeGeometry& g;
    double directionRad;
    // Magnetic degree at the tape's left edge, 0 up to 360.
    float leftDeg;
    // Variation in radians, subtracted to turn a magnetic direction into a true one.
    float variationRad;
};

// Screen x of a magnetic direction in degrees. A value that is no number (a damaged stored
// bug) lies far off the tape.
int xOf(const TapeFrame& t, float directionDeg)
{
    // left - 1000 fails every on-scale test of placeBug and placeMarker, so such a symbol is
    // pinned at an end.
    if (!std::isfinite(directionDeg)) return t.g.left - 1000;
    directionDeg = static_cast<float>(std::fmod(static_cast<double>(directionDeg), 360.0));
    if (directionDeg < 0.0f) directionDeg += 360.0f;
    // Directions below the edge value wrap a full turn: with leftDeg 350, 5 becomes 365 and lies
    // 15 degrees right of the edge, so at 4 pixels per degree x is left + 60. A direction just
    // left of the edge therefore lands far right, which is why a pinned side comes from
    // relativeAngle and not from x.
    if (directionDeg < t.leftDeg) directionDeg += 360.0f;
    return static_cast<int>((directionDeg - t.leftDeg) * t.g.pixelsPerDegree + static_cast<float>(t.g.left));
}

// Relative angle of a magnetic direction (radians) against the tape's direction, -pi to pi.
double relativeAngle(const TapeFrame& t, double magneticRad)
{
    // Magnetic minus variation gives the true direction; adding 3 pi before the modulo and
    // subtracting pi after gives -pi up to pi. Example: magnetic 10 degrees, no variation,
    // direction 350 degrees: 0.175 + 9.425 - 6.109 = 3.491, minus pi = 0.349, that is 20 degrees
    // to the right.
    double a = std::fmod((magneticRad - t.variationRad) + 3.0 * kPi - t.directionRad, 2.0 * kPi);
    if (a < 0.0) a += 2.0 * kPi;
    return a - kPi;
}

// A bug or pointer: on scale between left + 10 and right - 11, else pinned at the end on the
// side of its relative angle.
struct BugPlace {
    int x = 0;
    bool onScale = false;
    double relative = 0.0;
};

BugPlace placeBug(const TapeFrame& t, float magneticRad)
{
    BugPlace b;
    // Takes the bug in magnetic radians; a pinned bug goes to the side of its relative angle,
    // right for 0 and above.
    b.relative = relativeAngle(t, magneticRad);
    const int x = xOf(t, magneticRad * kDegPerRad);
    b.onScale = x >= t.g.left + 10 && x <= t.g.right - 11;
    // Example: left 0, right 200: a bug computed at x 195 is off scale and, lying to the right, is
    // pinned at 189; lying to the left, it is pinned at 10.
    b.x = b.onScale ? x : (b.relative >= 0.0 ? t.g.right - 11 : t.g.left + 10);
    return b;
}

// A track or heading marker: on scale between left + 15 and right - 16; off scale it keeps clear
// of the heading bug when that sits pinned on the same side.
BugPlace placeMarker(const TapeFrame& t, float magneticDeg, const BugPlace& bug)
{
    BugPlace m;
    // The marker arrives in degrees; relativeAngle wants radians.
    m.relative = relativeAngle(t, magneticDeg / kDegPerRad);
    const int left = t.g.left, right = t.g.right;
    const int x = xOf(t, magneticDeg);
    // The marker's on-scale band is 5 pixels narrower at each end than the bug's.
    m.onScale = x >= left + 15 && x <= right - 16;
    if (m.onScale) {
        m.x = x;
        return m;
    }
    const bool markRight = m.relative >= 0.0;
    const bool bugRight = bug.relative >= 0.0;
    // Nothing to avoid: the bug is on scale or pinned at the other end, so the marker sits at its
    // own pin, 6 pixels from the right or 5 from the left.
    if (bug.onScale || bugRight != markRight) {
        m.x = markRight ? right - 6 : left + 5;
        return m;
    }
    // Same side: the marker keeps its angular distance from the pinned bug, clamped to a 10-pixel
    // band around the bug's pin. Example: 2 pixels per degree, bug at right - 11, marker 3 degrees
    // further gives right - 5, clamped to right - 6; 2 degrees short gives right - 15.
    double offset = (m.relative - bug.relative) * kDegPerRad * t.g.pixelsPerDegree;
    // A non-number offset, as from a bug that is no number, puts the marker on the bug's x.
    if (!std::isfinite(offset)) offset = 0.0;
    const int shifted = static_cast<int>(bug.x + offset);
    m.x = markRight ? std::clamp(shifted, right - 16, right - 6) : std::clamp(shifted, left + 5, left + 15);
    return m;
}

void drawScale(host::DrawContext& dc, const HeadingTapeGeometry& g, float leftDeg)
{
    // A step of 0 or less falls back to 10 degrees per label.
    const int labelStep = g.labelStep > 0 ? g.labelStep : 10;
    // First label value, truncated toward zero. Example: leftDeg 353.5, step 10: 343.5 truncates
    // to 343, giving 340, whose x lies 13.5 degrees left of the edge; the clip cuts whatever falls
    // outside.
    const int first = labelStep * (static_cast<int>(leftDeg - static_cast<float>(labelStep)) / labelStep);
    const float firstX = (static_cast<float>(first) - leftDeg) * g.pixelsPerDegree + static_cast<float>(g.left);
    // Positions run in 1/1024 pixel so that adding tickSpacing label after label builds up no
    // rounding drift; tickSpacing is the width of one label step in those units, 1024 (one pixel)
    // when unset.
    long x = static_cast<long>(firstX * 1024.0f);
    // A negative start is labelled as its value plus 360.
    int value = first < 0 ? first + 360 : first;
    const int half = labelHalfWidth(dc);
    const long rightEdge = static_cast<long>(g.right) * 1024;
    const long spacing = g.tickSpacing > 0 ? g.tickSpacing : 1024;

    dc.selectPen(gdiPen(kPenWhite));
    dc.setTextColour(kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    wchar_t text[8];
    // Each pass draws one label with its major tick and the minor tick half a step to its right,
    // until the position passes the right edge.
    for (; x <= rightEdge; x += spacing) {
        const int px = static_cast<int>(x / 1024);
        // Three digits with leading zeros: 5 prints as 005.
        std::swprintf(text, 8, L"%03d", value);
        dc.drawTextAt(px - half, g.top + 8, text);
        const int minor = static_cast<int>((x + spacing / 2) / 1024);
        // The pen is selected inside the loop because the minor tick uses the thin white pen and
        // the major tick the three-wide one.
        dc.selectPen(gdiPen(kPenWhite));
        drawSegment(dc, {minor, 0}, {minor, 8});
        dc.selectPen(gdiPen(kPenWhite3));
        drawSegment(dc, {px, 0}, {px, 8});
        value += labelStep;
        // Labels wrap: 350 plus 10 shows as 000.
        if (value >= 360) value -= 360;
    }
    dc.setBackgroundMode(host::BackgroundMode::Opaque);
}

void drawHeadingBug(host::DrawContext& dc, const BugPlace& bug, bool byCourse)
{
    // Pink while steering by heading, white while steering by course; off scale only the outline
    // is drawn, with the hollow brush.
    const int bugPen = byCourse ? kPenWhite : kPenPink;
    dc.selectPen(gdiPen(bugPen));
    dc.selectBrush(gdiBrush(bug.onScale ? (byCourse ? kBrushWhite : kBrushPink) : kBrushHollow));
    dc.drawRectangle({bug.x - 9, 0, bug.x + 10, 8});
    // A filled bug gets a black centre line so it shows against the fill; a hollow one keeps its
    // outline colour.
    dc.selectPen(gdiPen(bug.onScale ? kPenBlack : bugPen));
    drawSegment(dc, {bug.x, 8}, {bug.x, 0});
}

void drawCoursePointer(host::DrawContext& dc, const BugPlace& course, bool byCourse)
{
    // The colours are the reverse of the heading bug's: pink while steering by course.
    dc.selectPen(gdiPen(byCourse ? kPenPink : kPenWhite));
    dc.selectBrush(gdiBrush(course.onScale ? (byCourse ? kBrushPink : kBrushWhite) : kBrushHollow));
    const int x = course.x;
    // Two triangles, each with its apex at y 8 and its base along y 0, one on each side of x,
    // leaving a 2-pixel gap over the course.
    triangle(dc, {x - 5, 8}, {x - 9, 0}, {x - 1, 0});
    triangle(dc, {x + 5, 8}, {x + 1, 0}, {x + 9, 0});
}

// A track ("T", pink while steering by course) or heading ("H", white while steering by course)
// marker; depth is the triangle's height (8 or 9).
void drawMarker(host::DrawContext& dc, const BugPlace& m, bool pink, int depth, const wchar_t* letter)
{
    dc.selectPen(gdiPen(kPenBlack));
    dc.selectBrush(gdiBrush(m.onScale ? (pink ? kBrushPink : kBrushWhite) : kBrushHollow));
    // Apex at y 0, base 10 pixels wide at depth; the letter is drawn under it at y 9.
    triangle(dc, {m.x, 0}, {m.x - 5, depth}, {m.x + 5, depth});
    dc.selectFont(gdiFont(0));
    dc.setTextColour(pink ? kPinkText : kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.drawTextAt(m.x - 3, 9, letter);
    dc.setBackgroundMode(host::BackgroundMode::Opaque);
}

host::Rect readoutBox(const HeadingTapeGeometry& g)
{
    // Large boxes (gTrackHeadingDisplaySize nonzero) are 53 by 33 pixels, small ones 41 by 18.
    // readoutFont follows the same switch, and both drawReadout and headingReadoutArea use the two
    // together.
    const int cx = g.centreX;
    return gTrackHeadingDisplaySize.load(kRelaxed) != 0 ? host::Rect{cx - 25, g.top + 21, cx + 28, g.top + 54}
                                                        : host::Rect{cx - 20, g.top + 21, cx + 21, g.top + 39};
}

int readoutFont() { return gTrackHeadingDisplaySize.load(kRelaxed) != 0 ? 7 : 4; }

void drawReadout(host::DrawContext& dc, const HeadingTapeGeometry& g, float reference, bool shown, bool trackLabel)
{
    const host::Rect box = readoutBox(g);
    // The box is filled black every frame so the last digits never stay under new ones.
    dc.fillWithBrush(box, gdiBrush(kBrushBlack));
    dc.selectFont(gdiFont(readoutFont()));
    dc.setTextColour(kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    wchar_t text[8];
    // Without a usable heading the digits read "---" and no HDG or TRK label is drawn.
    if (shown) {
        std::swprintf(text, 8, L"%03d", static_cast<int>(roundHeadingDeg(reference)));
    } else {
        std::wcscpy(text, L"---");
    }
    dc.drawTextAt(box.left + 1, box.top - 2, text);
    if (shown) {
        dc.selectFont(gdiFont(5));
        // The label sits 2 pixels right of the box and 16 above its bottom; headingReadoutArea
        // adds the same offsets.
        dc.drawTextAt(box.right + 2, box.bottom - 16, trackLabel ? L"TRK" : L"HDG");
    }
}

void drawHeadingSelectBox(host::DrawContext& dc)
{
    host::Tick stamp = gHeadingSelectTick.load(kRelaxed);
    // 0: no change pending, so no box.
    if (stamp == 0) return;
    // After 2000 ms the box ends and the stamp is reset.
    if (host::ageMs(host::tick(), stamp) >= 2000) {
        // Only the stamp seen here is cleared: a knob step in between starts a new box.
        gHeadingSelectTick.compare_exchange_strong(stamp, 0, kRelaxed);
        return;
    }
    wchar_t text[32];
    // The heading bug is stored in radians and shown rounded to whole degrees.
    std::swprintf(text, 32, L"Heading select: %03d%lc", static_cast<int>(roundHeadingRad(gHeadingBug.load(kRelaxed))),
                  static_cast<wint_t>(0xB0));
    dc.selectFont(gdiFont(0));
    const host::Size size = dc.textExtent(text);
    // The box sits further right on the PFD page than on other pages.
    const int left = currentPage() == PageId::Pfd ? 100 : 50;
    // Sized from the text: 4 pixels wider and 2 taller than its extent.
    const host::Rect box{left, 180, left + size.cx + 4, 180 + size.cy + 2};
    dc.fillWithBrush(box, gdiBrush(kBrushBlack));
    // Only the yellow border follows gBlinkOn, so the border blinks while the black box and the
    // text stay.
    if (gBlinkOn.load(kRelaxed)) {
        dc.selectPen(gdiPen(kPenYellow));
        dc.selectBrush(gdiBrush(kBrushHollow));
        dc.drawRectangle(box);
    }
    dc.setTextColour(kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.drawTextAt(box.left + 2, 181, text);
}

}  // namespace

void drawHeadingTape(host::DrawContext& dc, const HeadingTapeGeometry& g)
{
    const bool showsTrack = gHeadingTapeShowsTrack.load(kRelaxed) != 0;
    // The tape shows track or true heading in radians; either way it is shown in magnetic degrees.
    const float directionRad = showsTrack ? gTrack.load(kRelaxed) : gTrueHeading.load(kRelaxed);
    const float variationDeg = gMagneticVariationDeg.load(kRelaxed);
    // Reference at the tape centre in magnetic degrees, 0 up to 360. Example: true heading 5
    // degrees, variation -10: 5 - 10 + 360 = 355.
    float reference =
        static_cast<float>(std::fmod(static_cast<double>(directionRad * kDegPerRad + variationDeg + 360.0f), 360.0));
    // Track is shown without a validity check here; heading needs gHeadingValid.
    bool shown = gHeadingValid.load(kRelaxed) != 0 || showsTrack;
    // A non-number direction or variation shows no scale and "---", with the reference set to 0
    // for the placements.
    if (!std::isfinite(reference)) {
        reference = 0.0f;
        shown = false;
    }
    const bool followsTrack = (gAhrsData.snapshot().headingStatus & 0x02) != 0;  // T
    const bool byCourse = gSteeringByCourse.load(kRelaxed) != 0;

    dc.selectFont(gdiFont(0));
    // The scale, bug, pointer, index and marker are clipped to g.clip.
    dc.setClip(g.clip);
    const float leftDeg =
        static_cast<float>(std::fmod(static_cast<double>(reference + 360.0f - g.halfSpan), 360.0));
    // directionRad is true while leftDeg is magnetic; relativeAngle subtracts the variation before
    // comparing them.
    const TapeFrame frame{g, static_cast<double>(directionRad), leftDeg, gMagneticVariation.load(kRelaxed)};

    // Without a shown reference the scale is left out, but the bug and course pointer are still
    // drawn.
    if (shown) drawScale(dc, g, leftDeg);

    // Placed first and kept, because placeMarker needs it to keep clear of a pinned bug.
    const BugPlace bug = placeBug(frame, gHeadingBug.load(kRelaxed));
    drawHeadingBug(dc, bug, byCourse);
    drawCoursePointer(dc, placeBug(frame, gSelectedCourse.load(kRelaxed)), byCourse);

    // Centre index: pink when the steering colour belongs to what the tape shows.
    const bool trackStyle = showsTrack || followsTrack;
    dc.selectPen(gdiPen(kPenBlack));
    // Pink when both hold or both fail: track shown while steering by course, or heading shown
    // while steering by heading.
    dc.selectBrush(gdiBrush(trackStyle == byCourse ? kBrushPink : kBrushWhite));
    triangle(dc, {g.centreX - 5, g.top + 11}, {g.centreX + 6, g.top + 11}, {g.centreX, g.top});

    // The track marker appears only on a heading tape and only with a valid position.
    if (gPositionValid.load(kRelaxed) && !showsTrack && !followsTrack) {
        const float trackDeg = static_cast<float>(
            std::fmod(static_cast<double>(gTrack.load(kRelaxed) * kDegPerRad + variationDeg) + 720.0, 360.0));
        // Pink while steering by course, 8 pixels deep.
        drawMarker(dc, placeMarker(frame, trackDeg, bug), byCourse, 8, L"T");
    }
    // The heading marker appears only on a track tape, and only when the magnetic heading is
    // valid; it is pink while steering by heading and 9 pixels deep.
    if (gMagneticHeadingValid.load(kRelaxed) && showsTrack) {
        const float headingDeg = static_cast<float>(
            std::fmod(static_cast<double>(gTrueHeading.load(kRelaxed) * kDegPerRad + variationDeg) + 720.0, 360.0));
        drawMarker(dc, placeMarker(frame, headingDeg, bug), !byCourse, 9, L"H");
    }

    // The clip ends here, so the readout and the heading select box are not limited to g.clip.
    dc.clearClip();
    drawReadout(dc, g, reference, shown, trackStyle);
    drawHeadingSelectBox(dc);

    dc.setBackgroundMode(host::BackgroundMode::Opaque);
    dc.setTextColour(kBlack);
    dc.selectFont(gdiFont(0));
}

host::Rect headingReadoutArea(host::DrawContext& dc, const HeadingTapeGeometry& g)
{
    const host::SavedDrawState saved(dc);
    // Same box, font and offsets as drawReadout: digits from box.left + 1 and box.top - 2, label
    // from box.right + 2 and box.bottom - 16.
    const host::Rect box = readoutBox(g);
    dc.selectFont(gdiFont(readoutFont()));
    // "888" gives the width of the digits for the extent.
    const host::Size digits = dc.textExtent(L"888");
    // Baseline of the digits: their top plus the font's ascent.
    const int baseline = box.top - 2 + dc.textMetrics().ascent;
    dc.selectFont(gdiFont(5));
    // Both labels are measured and the wider one is used, since either can show.
    const host::Size label = dc.textExtent(L"TRK");
    const host::Size hdg = dc.textExtent(L"HDG");
    // Each edge is the farthest of the box, the digits and the label.
    return {box.left, box.top, std::max({box.right, box.left + 1 + digits.cx, box.right + 2 + std::max(label.cx, hdg.cx)}),
            std::max({box.bottom, baseline, box.bottom - 16 + label.cy})};
}
