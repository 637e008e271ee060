/*
 * Draws the airspeed tape and the readouts around it from shared atomic settings and an AHRS
 * snapshot. drawAirspeedTape draws the clipped tape body first (V-speed bands, labels, ticks,
 * speed bugs), then the unclipped pointer and trend arrow, then the digital speed box. It ends
 * with the full PFD page's bottom row (selected heading, pulse-oximeter or trim rows, data boxes),
 * or only the pulse-oximeter rows on other pages. drawSpeedBox shows ground or true airspeed in
 * the corner box and places the layout pop-up below it. digitalAirspeedArea measures the ground
 * the digital speed can cover. Rows come from one speed-to-pixel mapping, with the current speed
 * at the tape's reference offset.
 */
#include "pfd/airspeed_tape.h"

#include "app/menus/run_time_menus.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "dulink/relayed_pulse_oximeter.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/saved_draw_state.h"
#include "host/time.h"
#include "io/co_guardian_link.h"
#include "menus/menu_engine.h"
#include "menus/soft_key_bar.h"
#include "pfd/data_fields.h"
#include "pfd/pfd_draw.h"
#include "pfd/pfd_drawing.h"
#include "pfd/pfd_geometry.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// Digit colours chosen by airspeedDigitColour.
constexpr host::Colour kRed = host::rgb(255, 0, 0);
constexpr host::Colour kYellow = host::rgb(255, 255, 0);
constexpr host::Colour kGrey = host::rgb(128, 128, 128);

// Drawing-table entries by their colour and size.
enum AirspeedTapePen : int {
    kAsNullPen = 0,
    kAsBlackPen = 2,
    kAsPinkPen = 6,       // RGB EA007A, 1 pixel
    kAsBluePen2 = 20,     // 2 pixels
    kAsBlackPen3 = 22,    // 3 pixels
};
enum AirspeedTapeBrush : int {
    kAsBlackBrush = 3,
    kAsPinkBrush = 5,     // RGB EA1383
    kAsGreenBrush = 7,
    kAsYellowBrush = 8,
};
enum AirspeedTapeFont : int {
    kAsFont0 = 0,
    kAsFont30Bold = 1,
    kAsFont42 = 7,
    kAsFont11Bold = 8,
    kAsFont9Thin = 10,
};


// A float row or length truncated toward zero, held inside a range every drawing call takes
// (a wild input value must not overflow the conversion).
int asRow(float v)
{
    // Example: 1e9 gives 30000, and -2.7 gives -2.
    if (!(v > -30000.0f)) return -30000;  // also NaN
    if (v > 30000.0f) return 30000;
    return static_cast<int>(v);
}

// A band of the tape column drawn with the null pen (the rectangle call of the band column).
void asBand(host::DrawContext& dc, const AirspeedTapeGeometry& t, int yFrom, int yTo, const host::BrushRef& brush)
{
    // An empty or inverted band draws nothing. Otherwise the rectangle runs from t.left to t.right
    // + 1.
    if (yTo <= yFrom) return;
    dc.selectBrush(brush);
    dc.drawRectangle({t.left, yFrom, t.right + 1, yTo});
}

// A negative length, as from a failed format, takes the whole buffer; any length is capped at N -
// 1, so 20 in a 16-slot buffer gives 15.
template <std::size_t N>
std::wstring_view asText(const std::array<wchar_t, N>& buffer, int length)
{
    if (length < 0) length = static_cast<int>(N) - 1;
    return {buffer.data(), static_cast<std::size_t>(std::min<int>(length, static_cast<int>(N) - 1))};
}

// One row of black text at x = 2 on a filled box 4 pixels larger than the text.
void asBoxedRow(host::DrawContext& dc, int y, std::wstring_view text, const host::BrushRef& fill)
{
    // The box starts at x = 0 and stands 4 pixels wider and taller than the text; the text sits 2
    // pixels in.
    const host::Size s = dc.textExtent(text);
    dc.fillWithBrush({0, y, s.cx + 4, y + s.cy + 4}, fill);
    dc.drawTextAt(2, y + 2, text);
}

void drawTapeBody(host::DrawContext& dc, const AirspeedTapeGeometry& t, const AhrsData& ahrs, float speed)
{
    const float ppu = t.pixelsPerUnit;
    const int ref = t.referenceOffset;
    // Higher speeds get smaller rows, so they sit higher on the screen. Example: ref 120, ppu 2,
    // speed 100 puts 110 at row 100.
    auto y = [&](float v) { return asRow(static_cast<float>(ref) - (v - speed) * ppu); };

    dc.setClip(t.clip);
    dc.selectPen(gdiPen(kAsNullPen));

    const int yTop = y(static_cast<float>(t.maximum));
    const int yVne = y(static_cast<float>(t.vne));
    int yRed = yVne;
    if (gConvertVneTasIas.load(kRelaxed) && ahrs.airspeedValid && ahrs.altitudeValid)
        yRed = std::max(yVne, y(static_cast<float>(gVneIas.load(kRelaxed))));  // never above the Vne line
    // The Vno and Vfe marks are fixed offsets from the Vne row, so they move with it as the speed
    // changes.
    const int yVno = yVne + t.vnoOffset;
    const int yVfe = yVne + t.vfeOffset;
    const float g = ahrs.normalAcceleration;
    // Both stall marks rise with load factor; see stallMarkRow.
    const int yVs1 = stallMarkRow(t, yVne, t.vs1, t.vs1Offset, g);
    const int yVso = stallMarkRow(t, yVne, t.vso, t.vsoOffset, g);

    // From top to bottom the bands are: black above the tape maximum, red, yellow down to Vno,
    // green down to Vs1, then the below-stall colour to Vso and on to the tape bottom.
    if (yTop >= t.top) asBand(dc, t, t.top, yTop, gdiBrush(kAsBlackBrush));
    asBand(dc, t, yTop, yRed, t.red);
    asBand(dc, t, yRed, yVno, t.yellow);
    asBand(dc, t, yVno, yVs1, t.green);
    // The below-stall setting chooses black; otherwise that band is red.
    const host::BrushRef& belowStall = gBelowStall.load(kRelaxed) ? gdiBrush(kAsBlackBrush) : t.red;
    asBand(dc, t, yVs1, yVso, belowStall);
    if (yVso < t.bottom) asBand(dc, t, yVso, t.bottom, belowStall);
    // The flap strip follows the setting itself: its clamped copy is never below the tape
    // minimum, so "no flaps" (0 or 1) would otherwise still draw a strip.
    if (gMaxFlapExtensionSpeedVfe.load(kRelaxed) > 1 && yVso > yVfe) {
        dc.selectBrush(t.white);
        // A 10-pixel white strip at the tape's right edge, from Vfe down to Vso.
        dc.drawRectangle({t.right - 9, yVfe, t.right + 1, yVso});
    }

    // Labels: from the first label above the tape top downward.
    const int step = std::max(1, t.labelStep);
    // topSpeed is the speed t.height - ref pixels above the reference row.
    const float topSpeed = speed + static_cast<float>(t.height - ref) / ppu;
    // The next multiple of the label step above topSpeed. Example: step 10 and topSpeed 137.4 give
    // 140.
    const int first = (static_cast<int>(topSpeed / static_cast<float>(step)) + 1) * step;
    // Label rows are anchored to the Vne row and t.firstLabel, one labelSpacing per step, rather
    // than mapped through y.
    const int firstRow = yVne + t.firstLabelOffset + ((t.firstLabel - first) / step) * t.labelSpacing;
    const int raise = (t.speedBoxHeight - 4) / 2;  // half the height of "123" in font 0
    dc.selectFont(gdiFont(kAsFont0));
    dc.setTextColour(kBlack);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    std::array<wchar_t, 16> text{};
    // Values above the maximum are skipped but still advance a row; the loop stops below the
    // minimum or past the tape bottom.
    for (int v = first, row = firstRow; v >= t.minimum && row <= t.bottom; v -= step, row += t.labelSpacing) {
        if (v > t.maximum) continue;
        const int n = host::formatTo(text.data(), text.size(), L"%3d", v);
        dc.drawTextAt(t.left + 2, row - raise, asText(text, n));
    }

    dc.selectPen(gdiPen(kAsBlackPen));
    drawSegment(dc, {t.right, t.top}, {t.right, t.bottom});
    // Half-step ticks with the 1-pixel pen, half a spacing below each label row.
    const int half = step / 2;
    for (int v = first - half, row = firstRow + t.labelSpacing / 2; v >= t.minimum && row <= t.bottom;
         v -= step, row += t.labelSpacing) {
        if (v <= t.maximum) drawSegment(dc, {t.right - 6, row}, {t.right, row});
    }
    dc.selectPen(gdiPen(kAsBlackPen3));
    // The 3-pixel ticks mark only the labelled values strictly inside the tape's range.
    for (int v = first, row = firstRow; v >= t.minimum && row <= t.bottom; v -= step, row += t.labelSpacing) {
        if (v > t.minimum && v < t.maximum) drawSegment(dc, {t.right - 6, row}, {t.right, row});
    }

    // Speed bugs.
    dc.selectPen(gdiPen(kAsBluePen2));
    // A bug value of 0 means no bug; any other value draws a 2-pixel line across the whole tape.
    for (const std::atomic<int>* bug : {&gSpeedBug1X, &gSpeedBug2Y, &gSpeedBug3G}) {
        const int v = bug->load(kRelaxed);
        if (v == 0) continue;
        const int row = y(static_cast<float>(v));
        drawSegment(dc, {t.left, row}, {t.right, row});
    }
}

void drawPointerAndTrend(host::DrawContext& dc, const AirspeedTapeGeometry& t, const AhrsData& ahrs)
{
    const int ref = t.referenceOffset;
    const int r = t.right;
    dc.clearClip();
    dc.setBackgroundMode(host::BackgroundMode::Opaque);
    dc.selectPen(gdiPen(kAsPinkPen));
    dc.selectBrush(gdiBrush(kAsPinkBrush));
    // The pink pointer's tip is at r + 1 on the reference row, and the triangle opens to the
    // right; a 6-pixel line continues it into the tape.
    const std::array<host::Point, 3> pointer = {host::Point{r + 1, ref}, host::Point{r + 12, ref - 6},
                                                host::Point{r + 12, ref + 5}};
    dc.drawPolygon(pointer);
    drawSegment(dc, {r, ref}, {r - 6, ref});

    // An invalid airspeed or a non-finite trend leaves the pointer without a trend arrow.
    if (!ahrs.airspeedValid || !std::isfinite(ahrs.airspeedTrend)) return;
    // The trend is scaled by the two constants, converted to the user's speed unit, then turned
    // into pixels; a positive trend points up from the reference row.
    const int length = asRow(convertSpeedToUser(ahrs.airspeedTrend * 18000.0f * 0.00016457884f) * t.pixelsPerUnit);
    const int tip = ref - length;
    const std::array<host::Point, 3> shaft = {host::Point{r + 10, ref}, host::Point{r + 10, tip},
                                              host::Point{r + 5, tip}};
    dc.drawPolyline(shaft);
    const std::array<host::Point, 3> head = {host::Point{r + 5, tip - 2}, host::Point{r + 5, tip + 2},
                                             host::Point{r, tip}};
    dc.drawPolygon(head);
}

// The digital speed's black box: beside the tape on page Pfd, under it on the split pages; larger
// in the Large display size.
host::Rect digitalSpeedBox(const AirspeedTapeGeometry& t, bool fullPage)
{
    host::Rect box = fullPage ? host::Rect{t.right + 11, t.referenceOffset - 14, t.right + 52, t.referenceOffset + 13}
                              : host::Rect{t.left, t.bottom, t.left + 41, t.bottom + 43};
    if (gAirspeedDisplaySize.load(kRelaxed) == 1) {
        box.right += 13;
        box.bottom += 10;
    }
    return box;
}

void drawDigitalSpeed(host::DrawContext& dc, const AirspeedTapeGeometry& t, bool fullPage, float speed, bool valid,
                      host::Colour colour)
{
    const bool large = gAirspeedDisplaySize.load(kRelaxed) == 1;
    const host::Rect box = digitalSpeedBox(t, fullPage);
    dc.fillWithBrush(box, gdiBrush(kAsBlackBrush));

    // Units 1 and 2 pick their own letters; any other value falls back to the first row. The
    // letters stack down the box's right edge, 9 pixels apart.
    static constexpr const wchar_t* kUnitLetters[3][3] = {
        {L"K", L"T", L"S"}, {L"M", L"P", L"H"}, {L"K", L"M", L"H"}};
    const int unit = gDistanceUnit.load(kRelaxed);
    const auto& letters = kUnitLetters[unit == 1 || unit == 2 ? unit : 0];
    dc.selectFont(gdiFont(kAsFont9Thin));
    dc.setTextColour(kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    for (int i = 0; i < 3; ++i) dc.drawTextAt(box.right, box.top + 9 * i, letters[i]);

    dc.selectFont(gdiFont(large ? kAsFont42 : kAsFont30Bold));
    dc.setTextColour(colour);
    std::array<wchar_t, 16> text{};
    // An invalid speed shows dashes in the same colour and font.
    const int n = valid ? host::formatTo(text.data(), text.size(), L"%3.0f", static_cast<double>(speed))
                        : host::formatTo(text.data(), text.size(), L"---");
    // Speeds too wide for the box in our font (three digits at either size) take the first
    // narrower digit font in which they end at the box's right edge, before the unit letters,
    // on the baseline of the size's own font.
    int shift = 0;
    fitTextToRoom(dc, asText(text, n), box.right - (box.left + 1), shift, kDigitFittingFonts);
    dc.drawTextAt(box.left + 1, box.top - 2 + shift, asText(text, n));
    // Text colour and background mode are left black and opaque for later drawing.
    dc.setTextColour(kBlack);
    dc.setBackgroundMode(host::BackgroundMode::Opaque);
}

// The selected-heading box; returns the top of its text area's box.
int drawSelectedHeadingBox(host::DrawContext& dc)
{
    // The box fills x 0 to 52, y 208 to 240. With the knob menu it grows upward by two rows of
    // "PUSH" height plus one each, and that height is kept at the bottom for the hint. Example: a
    // height of 11 gives grow 24 and top 184.
    int top = 208;
    const bool knobMenu = isPfdKnobMenu();
    int grow = 0;
    if (knobMenu) {
        dc.selectFont(gdiFont(kAsFont9Thin));
        grow = 2 * (dc.textExtent(L"PUSH").cy + 1);
        top -= grow;
    }
    dc.fillWithBrush({0, top, 52, 240}, gdiBrush(kAsBlackBrush));
    dc.selectFont(gdiFont(kAsFont0));
    dc.setTextColour(kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    // "SEL HDG" takes the upper half of the text area and the heading takes the lower half.
    const int areaBottom = 240 - grow;
    const int middle = top + (areaBottom - top) / 2;
    host::Rect upper{0, top, 52, middle};
    dc.drawTextInRect(L"SEL HDG", upper, host::dt::kCenter | host::dt::kVCenter | host::dt::kSingleLine);
    std::array<wchar_t, 16> text{};
    const int n = host::formatTo(text.data(), text.size(), L"%03d\u00B0", roundHeadingRad(gHeadingBug.load(kRelaxed)));
    host::Rect lower{0, middle, 52, areaBottom};
    dc.drawTextInRect(asText(text, n), lower, host::dt::kCenter | host::dt::kVCenter | host::dt::kSingleLine);
    if (knobMenu) {
        dc.selectFont(gdiFont(kAsFont9Thin));
        dc.setTextColour(kGrey);
        host::Rect push{0, areaBottom, 52, 240};
        dc.drawTextInRect(L"PUSH TO\nSYNC", push, host::dt::kCenter | host::dt::kBottom);
        dc.selectFont(gdiFont(kAsFont0));
        dc.setTextColour(kWhite);
    }
    return top;
}

// The autopilot's pitch-trim request in three rows above the heading box.
void drawTrimRequest(host::DrawContext& dc, int boxTop, int spacing)
{
    // With the two annunciator strips no trim request is drawn here.
    if (gApAnnunciatorTwoStrips.load(kRelaxed) != 0) return;
    ServoLink* link = gServoLink.load(std::memory_order_acquire);
    if (!link) return;
    const int value = link->pitchTrimIndication();
    if (value == 0) return;
    // A pitch servo counts as engaged locally, or through the bit of value 4 in its remote report
    // flags.
    const bool engaged = link->isEngaged(kServoPitch) || (link->remoteReportFlags(kServoPitch) & 4u) != 0;
    if (!engaged) return;
    const unsigned magnitude = static_cast<unsigned>(std::abs(value));
    // A magnitude of 10 or more turns the rows yellow; smaller values are green.
    const host::BrushRef& fill = gdiBrush(magnitude >= 10 ? kAsYellowBrush : kAsGreenBrush);
    dc.selectFont(gdiFont(kAsFont11Bold));
    dc.setTextColour(kBlack);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    std::array<wchar_t, 16> text{};
    const int n = host::formatTo(text.data(), text.size(), L"(%u)", magnitude);
    // From the top the rows are TRIM, the direction, then the magnitude in brackets, each spacing
    // pixels apart, ending one spacing above the box.
    asBoxedRow(dc, boxTop - 3 * spacing, L"TRIM", fill);
    asBoxedRow(dc, boxTop - 2 * spacing, value > 0 ? L"UP" : L"DOWN", fill);
    asBoxedRow(dc, boxTop - spacing, asText(text, n), fill);
    dc.setTextColour(kWhite);
}

// One data box of four cells; nothing when none of its cells is chosen.
void drawDataBox(host::DrawContext& dc, const host::Rect& box, const std::array<const std::atomic<int>*, 4>& cells)
{
    std::array<int, 4> kinds{};
    bool any = false;
    for (std::size_t i = 0; i < 4; ++i) {
        kinds[i] = cells[i]->load(kRelaxed);
        any = any || kinds[i] != 0;
    }
    if (!any) return;
    dc.fillWithBrush(box, gdiBrush(kAsBlackBrush));
    dc.selectFont(gdiFont(kAsFont0));
    const host::FontRef cellFont = dc.font();
    const int cellHeight = dc.textMetrics().height;
    dc.setTextColour(kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    // The quarters meet at the box's middle; the lower two start one row below midY.
    const int midX = box.left + (box.right - box.left) / 2;
    const int midY = box.top + (box.bottom - box.top) / 2;
    const std::array<host::Rect, 4> quarters = {host::Rect{box.left, box.top, midX, midY},
                                                host::Rect{midX, box.top, box.right, midY},
                                                host::Rect{box.left, midY + 1, midX, box.bottom},
                                                host::Rect{midX, midY + 1, box.right, box.bottom}};
    wchar_t cell[kDataFieldTextSize];
    for (std::size_t i = 0; i < 4; ++i) {
        if (kinds[i] == 0) continue;
        // Clearing the first character keeps the text empty if formatting writes nothing.
        cell[0] = L'\0';
        formatDataField(cell, kinds[i]);
        host::Rect r = quarters[i];
        // A text wider than its quarter ("2.5 nmi") takes a smaller font, centred across the
        // quarter on the baseline font 0 would have had.
        const std::wstring_view text(cell);
        int shift = 0;
        const int width = fitTextToRoom(dc, text, r.right - r.left, shift);
        // fitTextToRoom keeps the cell font when the text fits, and then the text is simply
        // centred. Otherwise the smaller font it selected is used, and the cell font is restored
        // afterwards.
        if (dc.font() == cellFont) {
            dc.drawTextInRect(text, r, host::dt::kCenter | host::dt::kVCenter | host::dt::kSingleLine | host::dt::kNoPrefix);
            continue;
        }
        dc.drawTextAt((r.left + r.right - width) / 2, (r.top + r.bottom - cellHeight) / 2 + shift, text);
        dc.selectFont(cellFont);
    }
}

void drawBottomRow(host::DrawContext& dc)
{
    // The heading box is drawn first because its top places the pulse or trim rows above it.
    const int boxTop = drawSelectedHeadingBox(dc);
    std::array<wchar_t, 32> text{};
    const int rowHeight = dc.textExtent(L"8").cy;
    const bool pulse = drawPulseOximeterFields(dc, boxTop, rowHeight, text);
    // Pulse-oximeter rows take precedence; the trim request shows only when there is no fresh
    // reading.
    if (!pulse) drawTrimRequest(dc, boxTop, 16);  // half the heading box's 32-pixel text area

    const int mode = menuMode();
    // Data boxes need the setting on and the menu mode neither shown nor page.
    if (gDataBoxes.load(kRelaxed) != 0 && mode != kMenuShown && mode != kMenuPage) {
        drawDataBox(dc, {55, 208, 140, 240},
                    {&gLeftBoxUpperLeftEntry, &gLeftBoxUpperRightEntry, &gLeftBoxLowerLeftEntry, &gLeftBoxLowerRightEntry});
        drawDataBox(dc, {260, 208, 345, 240},
                    {&gRightBoxUpperLeftEntry, &gRightBoxUpperRightEntry, &gRightBoxLowerLeftEntry,
                     &gRightBoxLowerRightEntry});
    }
}

struct PulseReading {
    int channel = 0;
    unsigned heartRate = 0;
    unsigned saturation = 0;
};

// Link units are checked first: unit 1, plus unit 2 when the second sensor is set. Then the
// relayed channels are checked in order, and the first fresh reading wins. Its channel number is
// the unit or relayed channel, each counted from 1.
bool firstFreshPulseReading(host::Tick now, PulseReading& out)
{
    if (const CoGuardianLink* co = gCoGuardianLink) {
        const int units = gLifeGuardianSensor2.load(kRelaxed) ? 2 : 1;
        for (int unit = 1; unit <= units; ++unit) {
            // The tick first (acquire), then the values stored before it.
            if (co->lgTick[unit - 1].load(std::memory_order_acquire) == 0 || !co->unitFresh(unit, now)) continue;
            out = {unit, co->lgHeartRate[unit - 1].load(kRelaxed), co->lgBloodOxygen[unit - 1].load(kRelaxed)};
            return true;
        }
    }
    const RelayedPulseOximeterChannels relayed = relayedPulseOximeterChannels();
    for (int channel = 1; channel <= kRelayedPulseOximeterChannelCount; ++channel) {
        const RelayedPulseOximeterChannel& r = relayed.channel[channel - 1];
        // A relayed channel is fresh within the same time window the link uses for its units.
        if (!r.present || !host::isWithin(now, r.updateTick, CoGuardianLink::kUnitFreshMs)) continue;
        out = {channel, r.heartRate, r.saturation};
        return true;
    }
    return false;
}

}  // namespace

// The tests run in order, so at Vne or above the digits are red, then yellow from Vno, red at or
// below Vs1. Example: Vs1 50, Vno 140, Vne 180: 150 is yellow and 50 is red.
host::Colour airspeedDigitColour(float speed, const AirspeedTapeGeometry& t)
{
    if (speed >= static_cast<float>(t.vne)) return kRed;
    if (speed >= static_cast<float>(t.vno)) return kYellow;
    if (speed <= static_cast<float>(t.vs1)) return kRed;
    return kWhite;
}

// A load factor of 1 or less, NaN or infinity keeps the fixed offset. Otherwise the stall speed is
// multiplied by sqrt(g) and placed below the Vne row. Example: Vs1 50 at 4 g gives 100; with Vne
// 180 and 2 px per unit, the row is yVne + 160.
int stallMarkRow(const AirspeedTapeGeometry& t, int yVne, int stallSpeed, int vOffset, float loadFactor)
{
    if (!(loadFactor > 1.0f) || !std::isfinite(loadFactor)) return yVne + vOffset;
    const float raised = static_cast<float>(stallSpeed) * std::sqrt(loadFactor);
    return yVne + asRow((static_cast<float>(t.vne) - raised) * t.pixelsPerUnit);
}

bool drawPulseOximeterFields(host::DrawContext& dc, int bottomY, int rowHeight, std::span<wchar_t> text)
{
    PulseReading reading;
    // No fresh reading, or a buffer too small for one character plus its end, draws nothing and
    // returns false.
    if (text.size() < 2 || !firstFreshPulseReading(host::tick(), reading)) return false;
    if (rowHeight < 1) rowHeight = dc.textExtent(L"8").cy;
    dc.setTextColour(kBlack);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    auto row = [&](int y, const wchar_t* format, unsigned value) {
        int n = host::formatTo(text.data(), text.size(), format, reading.channel, value);
        // A failed or cut format falls back to the buffer's length minus one.
        if (n < 0 || static_cast<std::size_t>(n) >= text.size()) n = static_cast<int>(text.size()) - 1;
        asBoxedRow(dc, y, std::wstring_view(text.data(), static_cast<std::size_t>(n)), gdiBrush(kAsGreenBrush));
    };
    // Two boxed rows, each rowHeight + 4 pixels tall, end at bottomY. Example: rowHeight 12 puts
    // them at bottomY - 32 and bottomY - 16.
    const int first = bottomY - (rowHeight + 4) * 2;
    row(first, L"HR-%u %u", reading.heartRate);
    row(first + rowHeight + 4, L"SPO2-%u %u%%", reading.saturation);
    dc.setTextColour(kWhite);
    return true;
}

void drawAirspeedTape(host::DrawContext& dc)
{
    const AirspeedTapeGeometry& t = gAirspeedTapeGeometry;
    const bool fullPage = currentPage() == PageId::Pfd;
    // Without current AHRS data the tape, pointer and digital speed are skipped; the rows below
    // are still drawn.
    if (gAhrsCurrent.load(kRelaxed)) {
        const AhrsData ahrs = gAhrsData.snapshot();
        float speed = convertSpeedToUser(gIndicatedAirspeed.load(kRelaxed));
        bool valid = ahrs.airspeedValid;
        // A speed outside the tape's range is held at its end and shown as invalid, so the digits
        // read dashes.
        if (!(speed >= static_cast<float>(t.minimum))) {  // NaN too
            speed = static_cast<float>(t.minimum);
            valid = false;
        } else if (speed > static_cast<float>(t.maximum)) {
            speed = static_cast<float>(t.maximum);
            valid = false;
        }
        // The colour comes from the clamped speed.
        const host::Colour colour = airspeedDigitColour(speed, t);
        drawTapeBody(dc, t, ahrs, speed);
        // The pointer and digits come after the body because the body sets the tape clip, which
        // the pointer's drawing clears.
        drawPointerAndTrend(dc, t, ahrs);
        drawDigitalSpeed(dc, t, fullPage, speed, valid, colour);
    }

    dc.clearClip();
    dc.selectFont(gdiFont(kAsFont0));
    if (fullPage) {
        drawBottomRow(dc);
    } else {
        std::array<wchar_t, 32> text{};
        drawPulseOximeterFields(dc, t.bottom, dc.textExtent(L"8").cy, text);
    }
    dc.setTextColour(kBlack);
    dc.setBackgroundMode(host::BackgroundMode::Opaque);
}

void drawSpeedBox(host::DrawContext& dc)
{
    const AirspeedTapeGeometry& t = gAirspeedTapeGeometry;
    const bool fullPage = currentPage() == PageId::Pfd;
    // The full page uses the TAS box size, and the other pages use the speed box size.
    const host::Rect box = fullPage ? host::Rect{0, 0, t.tasBoxWidth, t.tasBoxHeight}
                                    : host::Rect{0, 0, t.speedBoxWidth, t.speedBoxHeight};
    dc.fillWithBrush(box, gdiBrush(kAsBlackBrush));
    // The layout pop-up of a page change stands under the box, not over the speed. With the two
    // annunciator strips the lateral strip starts at the attitude area's left edge, level with
    // that place: a pop-up wider than the tape beside it ("PFD LOCK is ON") stands right of the
    // box instead, over the heading tape's left end.
    if (fullPage && gApAnnunciatorTwoStrips.load(kRelaxed) != 0) {
        placeLayoutPopup(box.left, box.bottom, gAttitudeGeometry.left - box.left, gHeadingTapeGeometry.left, 0);
    } else {
        placeLayoutPopup(box.left, box.bottom);
    }
    // The previous font is restored only when one was returned.
    const host::FontRef previousFont = dc.selectFont(gdiFont(kAsFont0));
    const host::Colour previousColour = dc.setTextColour(kWhite);
    const host::BackgroundMode previousMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);

    const wchar_t* suffix = fullPage ? (gUpperLeftCornerBox.load(kRelaxed) == 1 ? L" TAS" : L" GS") : L"";
    std::array<wchar_t, 32> text{};
    int n = -1;
    // Setting 0 shows ground speed, which needs a valid position; other values show true airspeed,
    // which needs current AHRS with valid airspeed. A non-finite value falls back to dashes.
    if (gUpperLeftCornerBox.load(kRelaxed) == 0) {
        const float gs = convertSpeedToUser(gGroundSpeed.load(kRelaxed));
        if (gPositionValid.load(kRelaxed) && std::isfinite(gs))
            n = host::formatTo(text.data(), text.size(), L"%.0f%s",
                               static_cast<double>(gs), suffix);
    } else if (gAhrsCurrent.load(kRelaxed) && gAhrsData.snapshot().airspeedValid) {
        const float tas = convertSpeedToUser(gTrueAirspeed.load(kRelaxed));
        if (std::isfinite(tas)) n = host::formatTo(text.data(), text.size(), L"%.0f%s", static_cast<double>(tas), suffix);
    }
    if (n < 0) n = host::formatTo(text.data(), text.size(), L"---%s", suffix);
    host::Rect inset{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
    dc.drawTextInRect(asText(text, n), inset, host::dt::kRight | host::dt::kVCenter | host::dt::kSingleLine);

    dc.setBackgroundMode(previousMode);
    dc.setTextColour(previousColour);
    if (previousFont) dc.selectFont(previousFont);
}

host::Rect digitalAirspeedArea(host::DrawContext& dc, bool fullPage)
{
    const host::SavedDrawState saved(dc);
    const host::Rect box = digitalSpeedBox(gAirspeedTapeGeometry, fullPage);
    host::Rect area = box;
    dc.selectFont(gdiFont(gAirspeedDisplaySize.load(kRelaxed) == 1 ? kAsFont42 : kAsFont30Bold));
    const host::Size digits = dc.textExtent(L"888");
    // The area grows to hold three digits in the size's own font, drawn from box.left + 1 at
    // box.top - 2.
    area.right = std::max(area.right, box.left + 1 + digits.cx);
    area.top = std::min(area.top, box.top - 2);
    area.bottom = std::max(area.bottom, box.top - 2 + dc.textMetrics().ascent);  // digits have no descent
    dc.selectFont(gdiFont(kAsFont9Thin));
    for (const wchar_t* letter : {L"K", L"T", L"S", L"M", L"P", L"H"}) {
        const host::Size size = dc.textExtent(letter);
        area.right = std::max(area.right, box.right + size.cx);
        // Letters stand at box.right, and the third row starts 18 pixels below the box top.
        area.bottom = std::max(area.bottom, box.top + 18 + size.cy);
    }
    return area;
}
