/*
 * Computes the pixel geometry of the flight display for its full and split layouts (the airspeed,
 * altitude and heading tapes, the attitude area with its bank scale, the vertical speed scale, the
 * wind arrows and the trim and flap widgets) and stores it in globals that the drawing routines
 * read. initPfdGeometry builds all of it from a drawing context, because several sizes come from
 * measuring text in the drawing table's fonts. layoutPfdTapes lays out only the airspeed tape, for
 * a layout mode and an AHRS software flag, and always ends by placing the side widgets from the
 * tape it just built. The forLayout accessors pick the split or the full copy from
 * AttitudeGeometry.split.
 */
#include "pfd/pfd_geometry.h"

#include "base/gdi_resources.h"
#include "engine/engine_page.h"
#include "engine/trim_flap_indicators.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "settings/ahrs_settings.h"
#include "settings/pfd_settings.h"
#include "settings/units.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <type_traits>

std::atomic<int> gPfdLayoutMode{kPfdLayoutFull};
std::atomic<int> gPfdLayoutAhrsFlag{0};
AirspeedTapeGeometry gAirspeedTapeGeometry;
AltitudeTapeGeometry gAltitudeTapeGeometry, gAltitudeTapeGeometrySplit;
HeadingTapeGeometry gHeadingTapeGeometry, gHeadingTapeGeometrySplit;
AttitudeGeometry gAttitudeGeometry, gAttitudeGeometrySplit;
VsiGeometry gVsiGeometry, gVsiGeometrySplit;
WindArrowGeometry gWindArrowPfd, gWindArrowSplit, gWindArrowMap;

FlapIndicator* gFlapIndicator = nullptr;
AileronTrimIndicator* gAileronTrimIndicator = nullptr;
ElevatorTrimIndicator* gElevatorTrimIndicator = nullptr;
RudderTrimIndicator* gRudderTrimIndicator = nullptr;
std::atomic<int> gSideColumnRight{0};
std::atomic<int> gSideWideIndicatorRight{0};
std::atomic<int> gBankScaleSizeUsed{0};
std::atomic<int> gApAnnunciatorTwoStrips{0};

HeadingBox gPfdHeadingBox;
AltitudeBox gPfdAltitudeBox;
VerticalSpeedBox gPfdVerticalSpeedBox;
WindBox gPfdWindBox;
std::atomic<int> gPfdDefaultLayout{0};
std::atomic<int> gPfdLayoutFlag{0};

const HeadingTapeGeometry& HeadingBox::forLayout(const AttitudeGeometry& g) const
{
    return g.split ? gHeadingTapeGeometrySplit : gHeadingTapeGeometry;
}
const AltitudeTapeGeometry& AltitudeBox::forLayout(const AttitudeGeometry& g) const
{
    return g.split ? gAltitudeTapeGeometrySplit : gAltitudeTapeGeometry;
}
const VsiGeometry& VerticalSpeedBox::forLayout(const AttitudeGeometry& g) const
{
    return g.split ? gVsiGeometrySplit : gVsiGeometry;
}
const WindArrowGeometry& WindBox::forLayout(bool split) const { return split ? gWindArrowSplit : gWindArrowPfd; }

namespace {

// The single-line text rectangle of text in font.
host::Size measure(host::DrawContext& dc, const host::FontRef& font, std::wstring_view text)
{
    // With kCalcRect the call only computes the rectangle the text needs. The previous font is put
    // back only when there was one.
    const host::FontRef previous = dc.selectFont(font);
    host::Rect r{0, 0, 0, 0};
    dc.drawTextInRect(text, r, host::dt::kCalcRect | host::dt::kSingleLine);
    if (previous) dc.selectFont(previous);
    return {r.width(), r.height()};
}

host::Rect measureRect(host::DrawContext& dc, const host::FontRef& font, std::wstring_view text)
{
    const host::Size s = measure(dc, font, text);
    return {0, 0, s.cx, s.cy};
}

const host::FontRef& font(int index) { return gGdi.fonts[static_cast<std::size_t>(index)]; }
const host::BrushRef& brush(int index) { return gGdi.brushes[static_cast<std::size_t>(index)]; }

}  // namespace

void initPfdGeometry(host::DrawContext& dc)
{
    // The airspeed tape is laid out first, for the full layout with flag 0; this also places the
    // side widgets.
    layoutPfdTapes(dc, kPfdLayoutFull, 0);

    gHeadingTapeGeometry = {};
    gHeadingTapeGeometry.left = 62;
    gHeadingTapeGeometry.top = 0;
    gHeadingTapeGeometry.right = 338;
    gHeadingTapeGeometry.bottom = 40;
    gHeadingTapeGeometry.span = 70;
    computeHeadingTapeGeometry(gHeadingTapeGeometry);
    gHeadingTapeGeometrySplit = {};
    gHeadingTapeGeometrySplit.left = 36;
    gHeadingTapeGeometrySplit.top = 0;
    gHeadingTapeGeometrySplit.right = 204;
    gHeadingTapeGeometrySplit.bottom = 40;
    gHeadingTapeGeometrySplit.span = 35;
    computeHeadingTapeGeometry(gHeadingTapeGeometrySplit);

    auto altitude = [&](AltitudeTapeGeometry& r, int left, int top, int right, int bottom, int span) {
        r = {};
        r.left = left;
        r.top = top;
        r.right = right;
        r.bottom = bottom;
        r.span = span;
        // Brush indices 8 and 7, the same ones the airspeed tape names yellow and green.
        r.yellow = brush(8);
        r.green = brush(7);
        computeAltitudeTapeGeometry(dc, r);
    };
    // Both layouts keep 0.25 px per foot: 200 px for 800 ft and 180 px for 720 ft.
    altitude(gAltitudeTapeGeometry, 365, 20, 400, 220, 800);
    altitude(gAltitudeTapeGeometrySplit, 205, 20, 240, 200, 720);

    auto attitude = [&](AttitudeGeometry& r, int right, bool split) {
        r = {};
        r.left = 32;
        r.right = right;
        r.top = 0;
        r.bottom = 240;
        r.pitchRange = 50;
        r.split = split;
        computeAttitudeRegions(dc, r);
    };
    // Worked: centreX is 198 for the full layout and 118 for the split one; centreY is 120 for
    // both.
    attitude(gAttitudeGeometry, 364, false);
    attitude(gAttitudeGeometrySplit, 204, true);

    gWindArrowPfd = {};
    gWindArrowPfd.anchor = {330, 170};
    computeWindArrowGeometry(gWindArrowPfd);
    gWindArrowSplit = {};
    gWindArrowSplit.anchor = {173, 190};
    computeWindArrowGeometry(gWindArrowSplit);
    gWindArrowMap = {};
    gWindArrowMap.anchor = {360, 15};
    gWindArrowMap.map = true;
    computeWindArrowGeometry(gWindArrowMap);

    // The VSI scale comes last because it hangs off the altitude tape: its centre row is the
    // tape's reference offset and its columns sit left of the tape.
    gVsiGeometry = {};
    gVsiGeometry.centreRow = gAltitudeTapeGeometry.referenceOffset;
    computeVsiScaleGeometry(gVsiGeometry, gAltitudeTapeGeometry);
    gVsiGeometrySplit = {};
    gVsiGeometrySplit.centreRow = gAltitudeTapeGeometrySplit.referenceOffset;
    computeVsiScaleGeometry(gVsiGeometrySplit, gAltitudeTapeGeometrySplit);
}

void layoutPfdTapes(host::DrawContext& dc, int mode, int newAhrsSoftware)
{
    AirspeedTapeGeometry& t = gAirspeedTapeGeometry;
    // Split mode and modes below 4 set the rectangle; any other mode keeps the rectangle of the
    // last layout.
    if (mode == kPfdLayoutSplit) {
        t.left = 0, t.top = 0, t.right = 30, t.bottom = 200;
    } else if (mode < 4) {
        t.left = 0, t.top = 20, t.right = 30, t.bottom = 220;
    }
    t.referencePercent = 50;
    t.resolution = gAirspeedResolution.load(kRelaxed);
    // Resolution 5 halves the tape: labels every 10 over 50 units instead of every 20 over 100.
    t.labelStep = t.resolution == 5 ? 10 : 20;
    t.span = t.resolution == 5 ? 50 : 100;

    const bool highSpeed = gAirspeedSensorHardware.load(kRelaxed) == 1;
    // The limits depend on the airspeed hardware and the AHRS software flag. With the old software
    // the converted maximum is rounded to nearest; with the new software it is truncated.
    const float low = highSpeed ? (newAhrsSoftware ? 32.0f : 43.0f) : (newAhrsSoftware ? 20.0f : 25.0f);
    const float high = highSpeed ? (newAhrsSoftware ? 434.9f : 551.0f) : (newAhrsSoftware ? 283.6f : 247.0f);
    t.minimum = static_cast<int>(convertSpeedToUser(low));
    t.maximum = newAhrsSoftware ? static_cast<int>(convertSpeedToUser(high))
                                : static_cast<int>(convertSpeedToUser(high) + 0.5f);

    // The upper bound is never below the minimum, so std::clamp's bounds stay ordered even when
    // the maximum is below the minimum.
    auto clampSpeed = [&](int v) { return std::clamp(v, t.minimum, std::max(t.minimum, t.maximum)); };
    t.vne = clampSpeed(gNeverExceedSpeedVne.load(kRelaxed));
    t.vno = clampSpeed(gMaxStructuralCruiseSpdVno.load(kRelaxed));
    t.vfe = clampSpeed(gMaxFlapExtensionSpeedVfe.load(kRelaxed));
    t.vs1 = clampSpeed(gStallSpeedCleanConfigVs1.load(kRelaxed));
    const int vso = gStallSpeedLandingConfigVso.load(kRelaxed);
    // A Vso of 0 takes the clamped Vs1.
    t.vso = vso == 0 ? t.vs1 : clampSpeed(vso);

    t.height = t.bottom - t.top;
    // Example: 50 percent of a 200 px tape gives 100 px from the top.
    t.referenceOffset = static_cast<int>((1.0 - 0.01 * t.referencePercent) * t.height);
    t.pixelsPerUnit = static_cast<float>(t.height) / static_cast<float>(t.span);
    t.clip = {t.left, t.top, t.right + 1, t.bottom};
    t.hasClip = true;
    // Offsets are measured down from Vne. Example: Vne 200 and Vno 160 at 2 px per unit (200 px
    // over 100) give 80 px.
    auto offset = [&](int v) { return static_cast<int>(static_cast<float>(t.vne - v) * t.pixelsPerUnit); };
    t.vnoOffset = offset(t.vno);
    t.vfeOffset = offset(t.vfe);
    t.vs1Offset = offset(t.vs1);
    t.vsoOffset = offset(t.vso);
    t.labelSpacing = static_cast<int>(static_cast<float>(t.labelStep) * t.pixelsPerUnit);
    // The first label is the next multiple strictly above Vne. Example: Vne 200 with step 20 gives
    // 220, an offset of -40 px at 2 px per unit.
    t.firstLabel = (t.vne / t.labelStep + 1) * t.labelStep;
    t.firstLabelOffset = static_cast<int>(static_cast<float>(t.vne) * t.pixelsPerUnit -
                                          static_cast<float>(t.firstLabel) * t.pixelsPerUnit);
    t.red = brush(6);
    t.yellow = brush(8);
    t.white = brush(4);
    t.green = brush(7);

    // Each box has 4 px of margin around its text in font 0.
    const host::Size tas = measure(dc, font(0), L"888 TAS");
    t.tasBoxWidth = tas.cx + 4;
    t.tasBoxHeight = tas.cy + 4;
    const host::Size digits = measure(dc, font(0), L"888");
    t.speedBoxWidth = digits.cx + 4;
    t.speedBoxHeight = digits.cy + 4;

    // Recorded before the side widgets are placed; they use the tape just computed.
    gPfdLayoutMode.store(mode, kRelaxed);
    gPfdLayoutAhrsFlag.store(newAhrsSoftware, kRelaxed);
    layoutPfdSideIndicators();
}

void freePfdTapeRegions()
{
    // Only the airspeed clip is dropped; the other geometries keep theirs.
    gAirspeedTapeGeometry.hasClip = false;
    gAirspeedTapeGeometry.clip = {};
}

void computeHeadingTapeGeometry(HeadingTapeGeometry& r)
{
    r.width = r.right - r.left;
    r.centreX = (r.left + r.right) / 2;
    // Pixels per degree are rounded to the nearest fifth of a pixel. Example: 276 px over 70
    // degrees gives 19.71 + 0.5, truncated to 20 fifths, so 4.0 px per degree, centre 200 and half
    // span 138 / 4 = 34.5. The split tape, 168 px over 35 degrees, gives 24 fifths, 4.8 px per
    // degree and a half span of 17.5.
    const double fifths = static_cast<double>(r.width) * 5.0 / static_cast<double>(r.span) + 0.5;
    r.pixelsPerDegree = static_cast<float>(static_cast<int>(fifths) * 0.2);
    r.halfSpan = static_cast<float>(r.centreX - r.left) / r.pixelsPerDegree;
    // Fixed point with 1024 steps per pixel.
    r.tickSpacing = static_cast<int>(static_cast<float>(r.labelStep) * r.pixelsPerDegree * 1024.0f);
    r.clip = {r.left, r.top, r.right, r.bottom};
}

void computeAltitudeTapeGeometry(host::DrawContext& dc, AltitudeTapeGeometry& r)
{
    r.height = r.bottom - r.top;
    r.referenceOffset = static_cast<int>((1.0 - 0.01 * r.referencePercent) * r.height);
    r.pixelsPerFoot = static_cast<float>(r.height) / static_cast<float>(r.span);
    r.clip = {r.left, r.top, r.right + 1, r.bottom};
    r.tickSpacing = static_cast<int>(static_cast<float>(r.tickInterval) * r.pixelsPerFoot);
    // Rounds up to the next multiple strictly above: 250 with interval 100 gives 300, and 300
    // gives 400.
    r.firstTick = (r.firstTick / r.tickInterval + 1) * r.tickInterval;
    r.bugShape = {host::Point{r.left + 13, -10}, host::Point{r.left + 13, 0}, host::Point{r.left + 3, -5}};
    r.bugSecondTriangleOffset = 11;

    // Slots 0 to 3 of fonts and digitBoxes take table fonts 0, 2, 1 and 4 in turn, each box the
    // size of one "8" in its font.
    const int fontIndex[4] = {0, 2, 1, 4};
    for (std::size_t i = 0; i < 4; ++i) {
        r.fonts[i] = font(fontIndex[i]);
        r.digitBoxes[i] = measureRect(dc, r.fonts[i], L"8");
    }
    const host::Size digits = measure(dc, font(0), L"88888");
    r.digitsWidth = digits.cx;
    r.digitsHeight = digits.cy;
    // One digit is a fifth of the width of "88888" in font 0.
    r.digitWidth = digits.cx / 5;
    r.sapGsWidth = measure(dc, font(0), L"SAP-G/S").cx;
    r.modeTextWidth = 0;
    r.modeTextHeight = 0;
    // The mode box is the widest and tallest of these texts in font 10, so any of them fits.
    for (const wchar_t* text : {L"NO VNAV", L"VS +8888", L"ALT HOLD", L"ASPD 888", L"G/S ARM", L"SAP ARM", L"GPSV ARM"}) {
        const host::Size s = measure(dc, font(10), text);
        r.modeTextWidth = std::max(r.modeTextWidth, s.cx);
        r.modeTextHeight = std::max(r.modeTextHeight, s.cy);
    }
    const host::Size large = measure(dc, font(1), L"88888");
    r.largeDigitsWidth = large.cx;
    r.largeDigitsHeight = large.cy;
    r.largeDigitWidth = large.cx / 5;
}

void computeAttitudeRegions(host::DrawContext&, AttitudeGeometry& r)
{
    r.centreX = r.left + (r.right - r.left) / 2;
    r.centreY = r.bottom + (r.top - r.bottom) / 2;
    // Example: 240 px over 50 degrees.
    r.pixelsPerDegree = (r.bottom - r.top) / r.pitchRange;
    computeAttitudeGeometry(r);
    r.ladderClip = {r.centreX - 70, r.centreY - 70, r.centreX + 70, r.centreY + 70};
    r.wholeArea = {r.left, r.top, r.right, r.bottom};
    // Worked: centreY 120 gives 120 x 2250 / 2 / 200 = 675, and 2025 / 675 = 3 px for both
    // hysteresis values.
    const int hysteresis = 2025 / ((r.centreY * 2250 / 2) / 200);
    r.lateralHysteresis = hysteresis;
    r.verticalHysteresis = hysteresis;
}

void computeAttitudeGeometry(AttitudeGeometry& r)
{
    const int size = gTrackHeadingDisplaySize.load(kRelaxed);
    // A size of 0 gives the larger scale: with centreY 120 that is 72 px, and any other size gives
    // 60 px. The size used is recorded in gBankScaleSizeUsed.
    r.bankRadius = size == 0 ? (r.centreY * 6) / 10 : r.centreY / 2;
    gBankScaleSizeUsed.store(size, kRelaxed);

    const int cx = r.centreX;
    const int cy = r.centreY;
    const float radius = static_cast<float>(r.bankRadius);
    // One tick on the right side at angle degrees with length L; extraRight widens its outer end.
    auto right = [&](int degrees, int length, int extraRight) {
        const float a = static_cast<float>(degrees) * 0.017453292f;
        const float s = std::sin(a);
        const float c = std::cos(a);
        const float outer = radius + static_cast<float>(length);
        BankTick t;
        t.inner = {cx + static_cast<int>(radius * s), cy + static_cast<int>(-radius * c)};
        t.outer = {cx + static_cast<int>(outer * s) + extraRight, cy + static_cast<int>(-outer * c)};
        return t;
    };
    auto mirror = [&](const BankTick& t) {
        // Reflects a right-side tick across the vertical through cx to make the left-side tick.
        return BankTick{{2 * cx - t.inner.x, t.inner.y}, {2 * cx - t.outer.x, t.outer.y}};
    };
    const BankTick r30 = right(30, 10, 0);
    const BankTick r10 = right(10, 7, 0);
    const BankTick r20 = right(20, 7, 0);
    const BankTick r45 = right(45, 7, 0);
    const BankTick r60 = right(60, 7, 0);
    // Only the right 10 degree tick is widened by a pixel; its mirror is built from the unwidened
    // tick.
    BankTick r10Wide = r10;
    r10Wide.outer.x += 1;
    // Ten ticks of two points each, hence 20.
    r.bankTicks = {r30, mirror(r30), r10Wide, r20, mirror(r10), mirror(r20), r45, mirror(r45), r60, mirror(r60)};
    r.bankTickPoints = 20;
}

void computeVsiScaleGeometry(VsiGeometry& r, const AltitudeTapeGeometry& altitude)
{
    // Worked for the full tape at left 365: the columns run from 350 to 364, and the rows from 60
    // above to 60 below the centre.
    r.x0 = altitude.left - 15;
    r.x1 = altitude.left - 1;
    r.top = r.centreRow - 60;
    r.bottom = r.centreRow + 60;
    // Minor ticks are 6 px long at 15, 30 and 45 rows on each side of the centre; the zero mark is
    // 9 px long.
    const int offsets[6] = {45, 30, 15, -45, -30, -15};
    for (std::size_t i = 0; i < 6; ++i) {
        const int y = r.centreRow + offsets[i];
        r.ticks[i] = {host::Point{r.x0, y}, host::Point{r.x0 + 6, y}};
    }
    r.zeroMark = {host::Point{r.x0, r.centreRow}, host::Point{r.x0 + 9, r.centreRow}};
}

void computeWindArrowGeometry(WindArrowGeometry& r)
{
    const int x = r.anchor.x;
    const int y = r.anchor.y;
    // A head pointing up with its tip 10 rows above the anchor, and a shaft from 6 rows above to 5
    // below.
    r.head = {host::Point{x - 4, y - 5}, host::Point{x + 4, y - 5}, host::Point{x, y - 10}};
    r.shaft = {host::Point{x, y - 6}, host::Point{x, y + 5}};
}

void layoutPfdSideIndicators()
{
    const int rightEdge = gAirspeedTapeGeometry.right;
    const int reference = gAirspeedTapeGeometry.referenceOffset;
    const bool aileron = isAileronTrimSensorPresent();
    const bool rudder = isRudderTrimSensorPresent();
    // With both aileron and rudder sensors the column starts 10 px higher, and the rudder row
    // moves down 20 px when the aileron sensor is present. Worked: a reference of 100 with both
    // sensors gives y0 123 and a rudder row from 193 to 211.
    const int y0 = reference + (aileron && rudder ? 23 : 33);
    const int y1 = y0 + 50 + (aileron ? 20 : 0);
    // The elevator and flap columns are 15 px wide and 48 tall, 10 px apart, starting 11 px right
    // of the tape.
    const host::Rect elevator{rightEdge + 11, y0, rightEdge + 26, y0 + 48};
    const host::Rect flap{rightEdge + 36, y0, rightEdge + 51, y0 + 48};
    const host::Rect aileronArea{rightEdge + 11, y0 + 50, rightEdge + 59, y0 + 68};
    const host::Rect rudderArea{rightEdge + 11, y1, rightEdge + 59, y1 + 18};
    // The flight display's widgets are monochrome.
    auto make = [](auto*& widget, const host::Rect& r) {
        using Widget = std::remove_reference_t<decltype(*widget)>;
        // A widget is created on the first call and only moved afterwards, so repeated layouts
        // keep the same objects.
        if (!widget)
            widget = new Widget(r.left, r.top, r.right, r.bottom, 1);
        else
            widget->setRect(r.left, r.top, r.right, r.bottom);
    };
    make(gFlapIndicator, flap);
    make(gAileronTrimIndicator, aileronArea);
    make(gElevatorTrimIndicator, elevator);
    make(gRudderTrimIndicator, rudderArea);
    // Example: 30 + 59 = 89 for the full-layout tape.
    gSideColumnRight.store(rightEdge + 59, kRelaxed);
}

// The geometry argument is not used.
void layoutPfdSideIndicators(AttitudeGeometry&) { layoutPfdSideIndicators(); }

void drawPfdSideIndicators(host::DrawContext& dc)
{
    // Each widget draws only when its sensor is present and the widget exists. Drawing the aileron
    // or rudder widget publishes the column's right edge in gSideWideIndicatorRight.
    if (isFlapSensorPresent() && gFlapIndicator) gFlapIndicator->draw(dc);
    if (isAileronTrimSensorPresent() && gAileronTrimIndicator) {
        gAileronTrimIndicator->draw(dc);
        gSideWideIndicatorRight.store(gSideColumnRight.load(kRelaxed), kRelaxed);
    }
    if (isElevatorTrimSensorPresent() && gElevatorTrimIndicator) gElevatorTrimIndicator->draw(dc);
    if (isRudderTrimSensorPresent() && gRudderTrimIndicator) {
        gRudderTrimIndicator->draw(dc);
        gSideWideIndicatorRight.store(gSideColumnRight.load(kRelaxed), kRelaxed);
    }
}

void freeAttitudeClipRegions()
{
    // Only wholeArea is emptied; ladderClip and the tick geometry stay.
    gAttitudeGeometry.wholeArea = {};
    gAttitudeGeometrySplit.wholeArea = {};
}
