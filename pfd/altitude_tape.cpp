/*
 * Draws the altitude column of the flight display each frame and keeps two small pieces of
 * crossing state. drawAltitudeTape first settles the altitude-on-hundred and altimeter-edit state.
 * It then paints, in order, the tape (only while AHRS data is current), the digital readout, the
 * GPS-difference and decision-altitude notes placed from the readout's box, the selected-altitude
 * box at the top, the altimeter-setting box at the bottom and finally the PFD messages over them.
 * After drawing, updateFlightLevelCrossing writes the flight-level reference and crossing tick
 * from the rounded altitude the readout shows.
 */
#include "pfd/altitude_tape.h"

#include "app/menus/main_menu.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/picture.h"
#include "navdb/mora_grid.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_draw.h"
#include "pfd/pfd_drawing.h"
#include "pfd/pfd_geometry.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/pilot_set_values.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "sensors/steering_outputs.h"
#include "settings/autopilot_function_settings.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

// Altitude the next flight-level crossing is judged against. A crossing sets it to the flight
// level itself, so staying near the level records nothing more. Once the altitude is 1000 ft or
// more away it follows the altitude, which rearms the check. With its initial 0, a first valid
// altitude at or above a positive flight level counts as a crossing.
std::atomic<std::int32_t> gFlightLevelReference{0};
// Tick of the most recent flight-level crossing, stored by updateFlightLevelCrossing.
std::atomic<host::Tick> gFlightLevelCrossingTick{0};

namespace {

constexpr host::Colour kAltWhite = host::rgb(255, 255, 255);
constexpr host::Colour kAltBlack = host::rgb(0, 0, 0);
constexpr host::Colour kAltGrey = host::rgb(128, 128, 128);

// Values are indexes handed to gdiPen; the comments give stroke widths.
enum AltitudeTapePen : int {
    kAltNullPen = 0,
    kAltBlackPen = 2,
    kAltPinkPen = 6,      // RGB EA007A, 1 pixel
    kAltRedPen = 12,      // 1 pixel
    kAltYellowPen = 14,   // 1 pixel
    kAltBlackPen3 = 22,   // 3 pixels
};
// Values are indexes handed to gdiBrush.
enum AltitudeTapeBrush : int {
    kAltHollowBrush = 2,
    kAltBlackBrush = 3,
    kAltWhiteBrush = 4,
    kAltPinkBrush = 5,    // RGB EA1383
    kAltRedBrush = 6,
    kAltYellowBrush = 8,
};
// Values are indexes handed to gdiFont.
enum AltitudeTapeFont : int {
    kAltFont0 = 0,
    kAltFont30Bold = 1,
    kAltFont11Thin = 2,
    kAltFont42 = 7,
    kAltFont9Thin = 10,
};
// Indexes into the record's fonts and "8" boxes (fonts 0, 2, 1 and 4).
constexpr std::size_t kDigitFont0 = 0;
constexpr std::size_t kDigitFont11 = 1;
constexpr std::size_t kDigitFont30 = 2;
constexpr std::size_t kDigitFont20 = 3;

// Stored by repairAltimeterSetting in place of an out-of-range setting. The setting is in inches
// of mercury, as the factor 33.86388 used for hectopascal display shows.
constexpr float kBaroDefault = 29.92f;
// An altimeter-setting edit with no step for this many milliseconds is closed by expireBaroEdit.
constexpr std::uint32_t kBaroEditTimeoutMs = 10000;


// Converts a computed screen row to int, held within ±30000 so the cast cannot overflow while
// far-off rows still compare correctly against the tape's top and bottom; 1e9 gives 30000.
int altRow(double v)
{
    if (!(v > -30000.0)) return -30000;  // also NaN
    if (v > 30000.0) return 30000;
    return static_cast<int>(v);
}

// Views the first length characters of a formatTo result. A negative (failed) or too-long length
// is replaced by N - 1, the most the buffer holds before its terminator.
template <std::size_t N>
std::wstring_view altText(const std::array<wchar_t, N>& buffer, int length)
{
    if (length < 0 || length >= static_cast<int>(N)) length = static_cast<int>(N) - 1;
    return {buffer.data(), static_cast<std::size_t>(length)};
}

// Centred both ways on one line, with & shown rather than taken as a prefix.
constexpr unsigned kCentred = host::dt::kCenter | host::dt::kVCenter | host::dt::kSingleLine | host::dt::kNoPrefix;

void centred(host::DrawContext& dc, std::wstring_view text, host::Rect r) { dc.drawTextInRect(text, r, kCentred); }
// Centred across and aligned to the rectangle's top.
void centredTop(host::DrawContext& dc, std::wstring_view text, host::Rect r)
{
    dc.drawTextInRect(text, r, host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoPrefix);
}

// The GPS altitude minus the shown altitude (feet), when the fix is current with an antenna
// altitude in metres or feet.
bool gpsAltitudeDifference(int altitude, int& difference)
{
    if (!gGpsFixValid.load(kRelaxed)) return false;
    const GpsFixRecord fix = gpsFixSnapshot();
    if (!fix.antennaAltitudePresent || !std::isfinite(fix.antennaAltitude)) return false;
    // Metres are converted at 3.2808399 ft/m: an antenna altitude of 1000 M gives 3280 ft, so with
    // 3000 ft shown the difference is +280. Any unit letter but M or F gives no difference.
    double feet = fix.antennaAltitude;
    if (fix.altitudeUnit == 'M' || fix.altitudeUnit == 'm') {
        feet *= 3.2808399;
    } else if (fix.altitudeUnit != 'F' && fix.altitudeUnit != 'f') {
        return false;
    }
    // Magnitudes of a million feet or more, and NaN, are refused so the int conversion is defined.
    if (!(std::fabs(feet) < 1.0e6)) return false;
    difference = static_cast<int>(feet) - altitude;
    return true;
}

// Fill and text colour of a GPS difference: red above 500 ft, yellow 301 to 500, else none.
struct DifferenceLook {
    const host::BrushRef* fill;
    host::Colour text;
};
// quiet is the fill for differences of 300 ft or less and may be null, meaning no fill. The sign
// does not matter, so -400 gives a yellow fill with black text.
DifferenceLook differenceLook(int d, const host::BrushRef* quiet)
{
    const int magnitude = std::abs(d);
    if (magnitude > 500) return {&gdiBrush(kAltRedBrush), kAltWhite};
    if (magnitude > 300) return {&gdiBrush(kAltYellowBrush), kAltBlack};
    return {quiet, kAltWhite};
}

// Paints the moving tape inside its clip: green background, yellow from the MORA row down,
// hundred-foot labels, the selected-altitude bug, the decision-altitude mark, the pointer at
// referenceOffset and the ticks. Labels and ticks are laid out in tickSpacing steps from the MORA
// row, not from the current altitude.
void drawTape(host::DrawContext& dc, const AltitudeTapeGeometry& g, int altitude)
{
    const double ppf = g.pixelsPerFoot;
    const int ref = g.referenceOffset;
    const int spacing = std::max(1, g.tickSpacing);
    dc.setClip(g.clip);
    dc.selectPen(gdiPen(kAltNullPen));
    dc.selectBrush(g.green);
    dc.drawRectangle({g.left, g.top, g.right + 1, g.bottom});

    // With no MORA for the present position, 0 is used.
    std::int32_t mora = 0;
    if (!gridMoraAtPresentPosition(mora)) mora = 0;
    const int yMora = altRow(ref - (static_cast<double>(mora) - altitude) * ppf);
    // anchor is the first hundred strictly above MORA: 2350 gives 2400 and 2300 gives 2400.
    // anchorOffset is that gap in rows, negative, placing the anchor row above the MORA row.
    const int anchor = (mora / 100 + 1) * 100;
    const int anchorOffset = altRow((static_cast<double>(mora) - anchor) * ppf);  // above the MORA row
    // Yellow runs from the MORA row, or the tape top, to the bottom, and only when the MORA row is
    // not below the tape.
    if (yMora <= g.bottom) {
        dc.selectBrush(g.yellow);
        dc.drawRectangle({g.left, std::max(yMora, g.top), g.right + 1, g.bottom});
    }

    const double topAltitude = (g.height - ref) / ppf + altitude;
    // first is the hundred just above topAltitude: 5230 gives 5300, and -30 gives 100 because the
    // cast truncates toward zero.
    const int first = (static_cast<int>(topAltitude / 100.0) + 1) * 100;
    // The first label's row counts whole hundreds from the anchor at tickSpacing rows each: anchor
    // 2400 and first 5300 put it 29 spacings above the anchor row. altRow keeps the sum in int
    // range.
    const int y0 = altRow(static_cast<double>(yMora) + anchorOffset + static_cast<double>((anchor - first) / 100) * spacing);

    dc.selectPen(gdiPen(kAltBlackPen));
    dc.setTextColour(kAltBlack);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    // Labels have their top raised by half the 8 box's height, so each sits centred on its row.
    const int raise = g.digitBoxes[kDigitFont0].height() / 2;
    const int digit8 = g.digitBoxes[kDigitFont0].width();
    // The hundreds end inside the tape (and on the screen): where the 11-pixel font would run
    // past its right edge they take a smaller font on the same baseline.
    const int labelsRight = dc.picture() ? std::min(g.clip.right, dc.picture()->width()) : g.clip.right;
    std::array<wchar_t, 16> text{};
    // Walks down from first in 100 ft steps until below lowestAltitude or past the tape bottom.
    // The last three characters are the hundreds part in the second font, and the rest is the lead
    // in the first font. 500 prints 0500 as 0 and 500, 12300 prints as 12 and 300, and -200 prints
    // -0200 as -0 and 200.
    for (int v = first, row = y0; v >= g.lowestAltitude && row <= g.bottom; v -= 100, row += spacing) {
        const int n = host::formatTo(text.data(), text.size(), v >= 0 ? L"%04d" : L"%05d", v);
        // A failed or truncated format skips that label rather than drawing part of it.
        if (n < 3 || n >= static_cast<int>(text.size())) continue;
        const int lead = n - 3;
        dc.selectFont(g.fonts[kDigitFont0]);
        dc.drawTextAt(g.left + 12, row - raise, std::wstring_view(text.data(), static_cast<std::size_t>(lead)));
        dc.selectFont(g.fonts[kDigitFont11]);
        const std::wstring_view hundreds(text.data() + lead, 3);
        // The hundreds start lead digit widths right of the lead, measured with the first font's 8
        // box. fitTextToRoom is given the room up to labelsRight, and its shift is added to the
        // row.
        const int x = g.left + 11 + lead * digit8;
        int shift = 0;
        fitTextToRoom(dc, hundreds, labelsRight - x, shift);
        dc.drawTextAt(x, row - raise - 1 + shift, hundreds);
    }

    // Selected-altitude bug.
    dc.selectPen(gdiPen(kAltPinkPen));
    dc.selectBrush(gdiBrush(kAltPinkBrush));
    // The bug row is measured from the first label row at pixelsPerFoot, so it moves with the
    // labels rather than with referenceOffset.
    const int bugRow = altRow(y0 + (static_cast<double>(first) - gSelectedAltitude.load(kRelaxed)) * ppf);
    // Skipped once the bug row is about 10 rows or more past either end of the tape. bugShape's
    // points are offsets, shifted to the bug row for each of the two triangles.
    if (bugRow + 11 > g.top && bugRow - 10 < g.bottom) {
        for (const int offset : {0, g.bugSecondTriangleOffset}) {
            std::array<host::Point, 3> bug = g.bugShape;
            for (host::Point& p : bug) p.y += bugRow + offset;
            dc.drawPolygon(bug);
        }
    }

    // Decision altitude.
    const int da = gAltitudePresets[kDecisionAltitude].load(kRelaxed);
    if (da != kAltitudePresetUnset) {
        const int y = altRow(ref - (static_cast<double>(da) - altitude) * ppf);
        dc.selectPen(gdiPen(kAltRedPen));
        dc.selectBrush(gdiBrush(kAltHollowBrush));
        for (const int dx : {0, 1}) {
            const std::array<host::Point, 3> mark = {host::Point{g.left + 2 + dx, y - 4}, host::Point{g.left + 2 + dx, y + 5},
                                                     host::Point{g.left + 10 + dx, y}};
            dc.drawPolygon(mark);
        }
        drawSegment(dc, {g.left + 1, y - 4}, {g.right, y - 4});
        drawSegment(dc, {g.left + 1, y + 5}, {g.right, y + 5});
        const int width = g.right + 1 - g.left;
        const int centre = g.left + width / 2;
        const int side = width * 5 / 16;
        for (const int x : {centre, centre - side, centre + side}) drawSegment(dc, {x, y + 5}, {x, g.bottom});
        // The pointer below uses whatever pen and brush are selected, so the pink ones are
        // restored after the red mark.
        dc.selectPen(gdiPen(kAltPinkPen));
        dc.selectBrush(gdiBrush(kAltPinkBrush));
    }

    // Current-altitude pointer, a pink triangle at referenceOffset pointing into the tape.
    const std::array<host::Point, 3> pointer = {host::Point{g.left + 1, ref - 4}, host::Point{g.left + 1, ref + 5},
                                                host::Point{g.left + 9, ref}};
    dc.drawPolygon(pointer);

    dc.selectPen(gdiPen(kAltBlackPen));
    drawSegment(dc, {g.left, g.top}, {g.left, g.bottom});
    // Thin ticks mark each fifty, half a spacing below each label row. Thick 3-pixel ticks cover
    // each label whose value is a multiple of 500, including negatives such as -500.
    for (int v = first - 50, row = y0 + spacing / 2; v >= g.lowestAltitude && row <= g.bottom; v -= 100, row += spacing)
        drawSegment(dc, {g.left + 1, row}, {g.left + 7, row});
    dc.selectPen(gdiPen(kAltBlackPen3));
    for (int v = first, row = y0; v >= g.lowestAltitude && row <= g.bottom; v -= 100, row += spacing)
        if (v % 500 == 0) drawSegment(dc, {g.left + 1, row}, {g.left + 7, row});

    // Restores opaque text and the unclipped context for the drawing that follows.
    dc.setBackgroundMode(host::BackgroundMode::Opaque);
    dc.clearClip();
}

// Paints the digital altitude box and returns its rectangle for the notes above it. On page Pfd it
// sits left of the tape, 27 rows centred on referenceOffset; on split pages it sits under the
// tape. Width is 43, or 55 from a magnitude of tens 1000 (10000 ft). The large size adds 24, or 30
// from tens 1000 upward, plus 12 from tens -100 down and 10 rows of height.
host::Rect drawReadout(host::DrawContext& dc, const AltitudeTapeGeometry& g, bool fullPage, int tens, bool valid)
{
    const bool large = gAltimeterDisplaySize.load(kRelaxed) == 1;
    const int ref = g.referenceOffset;
    host::Rect box = fullPage ? host::Rect{0, ref - 14, g.left - 16, ref + 13} : host::Rect{0, g.bottom, g.right, g.bottom + 27};
    int width = std::abs(tens) >= 1000 ? 55 : 43;
    if (large) {
        width += tens >= 1000 ? 30 : 24;
        box.bottom += 10;
        if (tens < -99) width += 12;
    }
    box.left = box.right - width;
    dc.fillWithBrush(box, gdiBrush(kAltBlackBrush));

    std::array<wchar_t, 16> text{};
    // An invalid altitude shows three dashes, laid out like digits below.
    const int n = valid ? formatAltitudeReadout(text.data(), text.size(), tens)
                        : host::formatTo(text.data(), text.size(), L"---");
    const std::wstring_view readout = altText(text, n);
    dc.setTextColour(kAltWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    // The large display size draws the whole readout right-aligned in one larger font.
    if (large) {
        dc.selectFont(gdiFont(kAltFont42));
        host::Rect r = box;
        dc.drawTextInRect(readout, r, host::dt::kRight | host::dt::kVCenter | host::dt::kSingleLine);
        return box;
    }
    // The small size splits the text. The last two characters use the first font, starting two
    // digit cells from the right edge. The third from last uses the font of index 3, and the
    // remaining lead uses the font of index 2, right-aligned to it and bottom-aligned. Tens 1234
    // prints 12340 as 12, 3 and 40.
    const std::size_t count = readout.size();
    const std::size_t lastTwo = std::min<std::size_t>(2, count);
    int x = box.right - 2 * (g.digitBoxes[kDigitFont0].width() + 1);
    dc.selectFont(g.fonts[kDigitFont0]);
    dc.drawTextAt(x, box.top + 1, readout.substr(count - lastTwo));
    if (count > 2) {
        x -= g.digitBoxes[kDigitFont20].width();
        dc.selectFont(g.fonts[kDigitFont20]);
        dc.drawTextAt(x, box.top, readout.substr(count - 3, 1));
    }
    if (count > 3) {
        const std::wstring_view lead = readout.substr(0, count - 3);
        dc.selectFont(g.fonts[kDigitFont30]);
        const int leadWidth = dc.textExtent(lead).cx;
        dc.drawTextAt(x - leadWidth, box.bottom - g.digitBoxes[kDigitFont30].height() + 4, lead);
    }
    return box;
}

// The GPS difference strip above the readout and the "DA%d" label.
void drawReadoutNotes(host::DrawContext& dc, bool fullPage, const host::Rect& box,
                      int altitude)
{
    int nextTop = box.top - 12;
    int d = 0;
    std::array<wchar_t, 24> text{};
    if (fullPage && gSapState.load(kRelaxed) != 0 && gpsAltitudeDifference(altitude, d)) {
        const DifferenceLook look = differenceLook(d, nullptr);
        const host::Rect strip{box.left, nextTop, box.right, box.top};
        if (look.fill) dc.fillWithBrush(strip, *look.fill);
        dc.selectFont(gdiFont(kAltFont0));
        dc.setTextColour(look.text);
        dc.setBackgroundMode(host::BackgroundMode::Transparent);
        const int n = host::formatTo(text.data(), text.size(), L"G%hc%d'", d >= 0 ? '+' : '-', std::abs(d));
        dc.drawTextAt(box.left + 1, strip.top, altText(text, n));
    }
    const int da = gAltitudePresets[kDecisionAltitude].load(kRelaxed);
    if (da == kAltitudePresetUnset) return;
    // On page Pfd the DA label goes 24 rows above the box, whether or not the strip was drawn. On
    // split pages it goes at row 228 in the large size, else just under the box.
    int y = nextTop - 12;
    if (!fullPage) y = gAltimeterDisplaySize.load(kRelaxed) == 1 ? 240 - 12 : box.bottom;
    dc.selectFont(gdiFont(kAltFont9Thin));
    dc.setTextColour(kAltWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const int n = host::formatTo(text.data(), text.size(), L"DA%d", da);
    dc.drawTextAt(box.left + 1, y, altText(text, n));
}

// True for approach mode ILS or GPSV, or for vertical rate selection 5 with a localizer or a GPS
// course on the PFD scales. Also true for a captured SAP with approach mode off and GPS 1 or 2 as
// the navigation source.
bool verticalPathArmed()
{
    const int approach = gApproachMode.load(kRelaxed);
    if (approach == kApproachIls || approach == kApproachGpsv) return true;
    const bool gpsScales = gCdi.showOnPfdScales.load(kRelaxed) && gCdi.kind.load(kRelaxed) == kNavKindGps;
    if (gVerticalRateSelection.load(kRelaxed) == 5 && (gCdi.isLocalizer.load(kRelaxed) || gpsScales)) return true;
    const int source = gNavSource.load(kRelaxed);
    return gSapCaptured.load(kRelaxed) && approach == kApproachOff && (source == kNavGps1 || source == kNavGps2);
}

// Writes the vertical-mode row and returns formatTo's count. Steering modes 2, 3 and 4 give
// altitude hold, airspeed target and the vertical-speed family; any other mode gives NO VNAV. A
// nonzero envelope limit then overwrites the text: MIN SPD below 1, else MAX SPD.
int verticalModeText(wchar_t* text, std::size_t size)
{
    int n = 0;
    switch (gVerticalSteeringMode.load(kRelaxed)) {
    case 2: n = host::formatTo(text, size, L"ALT HOLD"); break;
    case 3: n = host::formatTo(text, size, L"ASPD %d", gVerticalTargets[kAirspeedTarget].load(kRelaxed)); break;
    case 4: {
        // While the ramp is active the target is shown, otherwise the current command truncated to
        // int.
        const int value = gVsRampActive.load(kRelaxed) ? gVerticalTargets[kVerticalSpeedTarget].load(kRelaxed)
                                                       : static_cast<int>(gVerticalSpeedCommand.load(kRelaxed));
        const int hold = gVerticalHoldMode.load(kRelaxed);
        // Hold modes 9 and 7 and capture state 3 take the place of the rate; otherwise -500 reads
        // VS -500 and 0 reads VS +0.
        if (hold == 9) {
            n = host::formatTo(text, size, L"PIT HLD");
        } else if (hold == 7) {
            n = host::formatTo(text, size, L"VS HLD");
        } else if (gAltitudeCaptureState.load(kRelaxed) == 3) {
            n = host::formatTo(text, size, L"CAPTURE");
        } else {
            // Widened before llabs so even the most negative int has a magnitude.
            const long long magnitude = std::llabs(static_cast<long long>(value));
            n = host::formatTo(text, size, L"VS %hc%lld", value < 0 ? '-' : '+', magnitude);
        }
        break;
    }
    default: n = host::formatTo(text, size, L"NO VNAV"); break;
    }
    const int limit = gEnvelopeLimit.load(kRelaxed);
    if (limit != 0) n = host::formatTo(text, size, L"%s SPD", limit < 1 ? L"MIN" : L"MAX");
    return n;
}

// Paints the selected-altitude box at the top right, and nothing while two annunciator strips are
// shown. First comes the selected altitude, or G/S and CAPT on two rows at glidepath state 1. On
// page Pfd with both autopilot axes, a mode row follows, then a yellow arm row when armed with no
// missed approach, then a grey preset row. Editing shows only the large-digit row.
void drawSelectedAltitudeBox(host::DrawContext& dc, const AltitudeTapeGeometry& g, bool fullPage)
{
    if (gApAnnunciatorTwoStrips.load(kRelaxed) != 0) return;
    const bool editing = isAltitudeEditOpen();
    const bool autopilot = gLateralAutopilotFunctions.load(kRelaxed) && gVerticalAutopilotFunctions.load(kRelaxed);
    const int right = fullPage ? 400 : 240;
    int width = 0, cell = 0, rowHeight = 0;
    if (editing) {
        width = g.largeDigitsWidth, cell = g.largeDigitWidth, rowHeight = g.largeDigitsHeight;
    } else {
        width = fullPage ? g.modeTextWidth : g.digitsWidth;
        cell = g.digitWidth;
        rowHeight = g.digitsHeight;
    }
    const int left = right - width - 4;
    int bottom = rowHeight + 4;

    const int sapCoupled = gSapGlidepathCoupled.load(kRelaxed);
    const int coupled = gGlidepathCoupled.load(kRelaxed);
    const int missed = gMissedApproachState.load(kRelaxed);
    const int preset = gAltitudePresets[kPresetAltitude].load(kRelaxed);
    const int modeHeight = g.modeTextHeight;
    bool captureRows = false, modeRow = false, armRow = false, presetRow = false;
    if (!editing) {
        captureRows = sapCoupled == 1 || coupled == 1;
        if (captureRows) {
            bottom += rowHeight;
        } else if (fullPage && autopilot) {
            modeRow = true;
            bottom += modeHeight;
            armRow = verticalPathArmed() && missed == 0;
            if (armRow) bottom += modeHeight;
        }
        presetRow = preset != kAltitudePresetUnset;
        if (presetRow) bottom += modeHeight;
    }

    // Glidepath state 2 or missed-approach state 1 flash the box: red while the blink is on, white
    // with black text while off.
    const bool flashing = autopilot && !editing && (sapCoupled == 2 || coupled == 2 || missed == 1);
    const bool blinkOn = gBlinkOn.load(kRelaxed) != 0;
    const host::Rect box{left, 0, right, bottom};
    host::Colour textColour = kAltWhite;
    if (flashing && !blinkOn) {
        dc.fillWithBrush(box, gdiBrush(kAltWhiteBrush));
        textColour = kAltBlack;
    } else {
        dc.fillWithBrush(box, gdiBrush(flashing ? kAltRedBrush : kAltBlackBrush));
    }
    // rowTop is the first row below the altitude line, one row lower when capturing; the arm and
    // preset rows stack below whichever rows are shown.
    int rowTop = rowHeight + 2;  // below the first row
    if (captureRows) rowTop += rowHeight;
    const host::Rect modeRect{left, rowTop, right, rowTop + modeHeight};
    const int armTop = rowTop + (modeRow ? modeHeight : 0);
    const host::Rect armRect{left, armTop, right, armTop + modeHeight};
    const int presetTop = armTop + (armRow ? modeHeight : 0);
    if (armRow) dc.fillWithBrush(armRect, gdiBrush(kAltYellowBrush));
    // The preset row is repainted black from 2 rows down, so it stays black under a flashing box.
    if (presetRow) dc.fillWithBrush({left, presetTop + 2, right, bottom}, gdiBrush(kAltBlackBrush));
    if (editing && blinkOn) {
        dc.selectPen(gdiPen(kAltYellowPen));
        dc.selectBrush(gdiBrush(kAltHollowBrush));
        dc.drawRectangle(box);
    }

    dc.selectFont(editing ? gdiFont(kAltFont30Bold) : gdiFont(kAltFont0));
    dc.setTextColour(textColour);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const host::Rect firstRow{left, 2, right, 2 + rowHeight};
    std::array<wchar_t, 24> text{};
    if (captureRows) {
        const bool gpsScales = gCdi.showOnPfdScales.load(kRelaxed) && gCdi.kind.load(kRelaxed) == kNavKindGps;
        // coupled 0 here means only the SAP path is at state 1, labelled SAP-G/S; otherwise GPSV
        // when a GPS course is on the scales, else G/S.
        centredTop(dc, coupled == 0 ? L"SAP-G/S" : (gpsScales ? L"GPSV" : L"G/S"), firstRow);
        centredTop(dc, L"CAPT", {left, 2 + rowHeight, right, 2 + 2 * rowHeight});
    } else if ((!flashing && gVerticalHoldMode.load(kRelaxed) != 7 && gVerticalHoldMode.load(kRelaxed) != 9) || editing) {
        const int n = host::formatTo(text.data(), text.size(), L"%d", gSelectedAltitude.load(kRelaxed));
        const std::wstring_view value = altText(text, n);
        // For 12500 the five digits take equal cells centred in the box, and cell i = 3 is the
        // blinking tens digit. With altitude-on-hundred set, the value is drawn whole.
        if (editing && !gAltitudeOnHundred.load(kRelaxed)) {
            // Each digit in its own cell; the tens digit only while the blink is on.
            const int total = static_cast<int>(value.size()) * cell;
            int x = left + (right - left - total) / 2;
            for (std::size_t i = 0; i < value.size(); ++i, x += cell) {
                if (i + 2 == value.size() && !blinkOn) continue;
                host::Rect r{x, 2, x + cell, 2 + rowHeight};
                centredTop(dc, value.substr(i, 1), r);
            }
        } else {
            centredTop(dc, value, firstRow);
        }
    } else {
        centredTop(dc, L"----", firstRow);
    }

    dc.selectFont(gdiFont(kAltFont9Thin));
    if (modeRow) {
        const int n = verticalModeText(text.data(), text.size());
        centred(dc, altText(text, n), modeRect);
    }
    if (armRow) {
        const int approach = gApproachMode.load(kRelaxed);
        const bool vnav = gVerticalRateSelection.load(kRelaxed) == 5;
        const wchar_t* arm = L"SAP ARM";
        // G/S ARM is shown for ILS or a localizer with selection 5, and GPSV ARM for GPSV or a GPS
        // course on the scales with selection 5; any other case is SAP ARM.
        if (approach == kApproachIls || (gCdi.isLocalizer.load(kRelaxed) && vnav)) {
            arm = L"G/S ARM";
        } else if (approach == kApproachGpsv ||
                   (gCdi.showOnPfdScales.load(kRelaxed) && gCdi.kind.load(kRelaxed) == kNavKindGps && vnav)) {
            arm = L"GPSV ARM";
        }
        dc.setTextColour(kAltBlack);
        centred(dc, arm, armRect);
    }
    if (presetRow) {
        dc.setTextColour(kAltGrey);
        const int n = host::formatTo(text.data(), text.size(), L"(%d)", preset);
        centred(dc, altText(text, n), {left, presetTop, right, presetTop + modeHeight});
    }
}

// Paints the altimeter setting at the bottom right after repairing an out-of-range stored value.
// Units 1 show hectopascals without decimals (29.92 gives 1013), else inches with two decimals.
// The box is larger while editing, with a blinking yellow outline. Only while editing on page Pfd,
// a GPS difference check sits 34 rows above it, black up to 300 ft.
void drawAltimeterSettingBox(host::DrawContext& dc, const AltitudeTapeGeometry& g, bool fullPage, int altitude)
{
    const float setting = repairAltimeterSetting();
    std::array<wchar_t, 16> text{};
    const int n = gBarosetUnits.load(kRelaxed) == 1
                      ? host::formatTo(text.data(), text.size(), L"%4.0f", static_cast<double>(setting) * 33.86388)
                      : host::formatTo(text.data(), text.size(), L"%05.2f", static_cast<double>(setting));
    const bool editing = gBaroEditActive.load(kRelaxed);
    host::Rect box = fullPage ? (editing ? host::Rect{320, 198, 400, 240} : host::Rect{350, 208, 400, 240})
                              : (editing ? host::Rect{175, g.bottom - 40, 240, g.bottom}
                                         : host::Rect{205, g.bottom - 20, 240, g.bottom});
    dc.fillWithBrush(box, gdiBrush(kAltBlackBrush));
    if (editing && gBlinkOn.load(kRelaxed)) {
        dc.selectPen(gdiPen(kAltYellowPen));
        dc.selectBrush(gdiBrush(kAltHollowBrush));
        dc.drawRectangle(box);
    }
    dc.selectFont(editing ? gdiFont(kAltFont30Bold) : gdiFont(kAltFont0));
    dc.setTextColour(kAltWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    centred(dc, altText(text, n), box);

    int d = 0;
    if (!editing || !fullPage || !gpsAltitudeDifference(altitude, d)) return;
    const DifferenceLook look = differenceLook(d, &gdiBrush(kAltBlackBrush));
    const host::Rect check{box.left, box.top - 34, 400, box.top - 4};
    dc.fillWithBrush(check, *look.fill);
    dc.selectFont(gdiFont(kAltFont0));
    dc.setTextColour(look.text);
    dc.drawTextAt(box.left + 6, box.top - 33, L"GPS Alt Diff");
    const int m = host::formatTo(text.data(), text.size(), L"%hc%d'", d >= 0 ? '+' : '-', std::abs(d));
    centredTop(dc, altText(text, m), {box.left, box.top - 21, 400, box.top - 4});
}

}  // namespace

// Rounds feet to the nearest ten and returns tens, in long long so adding 5 cannot overflow.
// Positive halves round up: 12345 gives 1235. Negative halves round toward zero: -15 gives -1, -16
// gives -2.
int altitudeReadoutTens(std::int32_t altitudeFt)
{
    const long long a = altitudeFt;
    return static_cast<int>(a >= 0 ? (a + 5) / 10 : (a - 4) / 10);
}

// Tens with a literal 0 appended; for negatives the minus takes one of three places. So 123 prints
// 1230, 5 prints 050 and -5 prints -050.
int formatAltitudeReadout(wchar_t* text, std::size_t size, int tens)
{
    return host::formatTo(text, size, tens < 0 ? L"%03d0" : L"%02d0", tens);
}

// Records a crossing when h reaches flightLevel from the side the reference is on. With level
// 18000 and reference 16500, h 18000 stores 18000 and the tick. At 19000 the reference follows h,
// and descending back to 18000 records another crossing.
void updateFlightLevelCrossing(int h, int flightLevel, host::Tick now)
{
    const int reference = gFlightLevelReference.load(kRelaxed);
    if ((reference < flightLevel && flightLevel <= h) || (reference > flightLevel && h <= flightLevel)) {
        gFlightLevelReference.store(flightLevel, kRelaxed);
        gFlightLevelCrossingTick.store(now != 0 ? now : 1, kRelaxed);  // 0 means none
    }
    if (h <= flightLevel - 1000 || h >= flightLevel + 1000) gFlightLevelReference.store(h, kRelaxed);
}

// Returns the setting, writing 29.92 back when it lies outside 26 to 34 so later readers see the
// same value.
float repairAltimeterSetting()
{
    float setting = gAltimeterSetting.load(kRelaxed);
    if (!(setting >= 26.0f && setting <= 34.0f)) {  // NaN counts as outside
        setting = kBaroDefault;
        gAltimeterSetting.store(setting, kRelaxed);
    }
    return setting;
}

// Ends an active altimeter-setting edit 10 s after its last step and shows the page menu again.
void expireBaroEdit(host::Tick now)
{
    if (!gBaroEditActive.load(kRelaxed)) return;
    if (host::isAhead(now, gBaroLastStepTick.load(kRelaxed))) return;
    if (host::ageMs(now, gBaroLastStepTick.load(kRelaxed)) < kBaroEditTimeoutMs) return;
    gBaroEditActive.store(false, kRelaxed);
    showPageMenu();
}

void drawAltitudeTape(host::DrawContext& dc, const AltitudeTapeGeometry& g)
{
    const host::Tick now = host::tick();
    const bool fullPage = currentPage() == PageId::Pfd;
    // Held within what a tape can show, so no row or label arithmetic below can overflow.
    const int altitude = std::clamp<int>(gBaroAltitude.load(kRelaxed), -100000, 1000000);
    // A non-current AHRS hides the tape; the readout then shows dashes while the boxes and
    // messages still draw.
    const bool current = gAhrsCurrent.load(kRelaxed) != 0;
    const bool valid = current && gAhrsData.snapshot().altitudeValid;
    const int tens = altitudeReadoutTens(altitude);

    // Pilot-entry state first: the drawing below shows its result.
    refreshAltitudeOnHundred(now);
    expireBaroEdit(now);

    if (current) drawTape(dc, g, altitude);
    const host::Rect readout = drawReadout(dc, g, fullPage, tens, valid);
    drawReadoutNotes(dc, fullPage, readout, altitude);
    drawSelectedAltitudeBox(dc, g, fullPage);
    drawAltimeterSettingBox(dc, g, fullPage, altitude);

    // A crossing is judged on a valid altitude only: a failed sensor's value must not raise the
    // altimeter-setting check when it comes back.
    const int flightLevel = gFlightLevelAltitude.load(kRelaxed);
    // The crossing uses the rounded altitude the readout shows (tens * 10), and only for a
    // positive flight level.
    if (flightLevel > 0 && valid) updateFlightLevelCrossing(tens * 10, flightLevel, now);

    // Messages are drawn last, over the column, after text is reset to black and opaque.
    dc.setTextColour(kAltBlack);
    dc.setBackgroundMode(host::BackgroundMode::Opaque);
    drawPfdMessages(dc);
}

void drawAltitudeTape(host::DrawContext& dc, const AltitudeBox&)
{
    // Page Pfd takes the full-page geometry and every other page the split one.
    drawAltitudeTape(dc, currentPage() == PageId::Pfd ? gAltitudeTapeGeometry : gAltitudeTapeGeometrySplit);
}
