// The g-meter in the column beside the full page's airspeed tape: a scale with its 1-g line, a
// pointer, the load factor coloured by the caution and limit values and, in "On with Min/Max", the
// highest and lowest load factors seen.
#include "base/frame_flags.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "pfd/pfd_draw.h"
#include "pfd/pfd_drawing.h"
#include "sensors/ahrs_data.h"
#include "settings/autopilot_function_settings.h"
#include "settings/g_meter_values.h"
#include "settings/pfd_settings.h"

#include <array>
#include <cmath>

namespace {

constexpr host::Colour kGWhite = host::rgb(255, 255, 255);
constexpr host::Colour kGBlack = host::rgb(0, 0, 0);
enum GMeterMode : int { kGMeterAuto = 0, kGMeterOn = 1, kGMeterMinMax = 2, kGMeterOff = 3 };
enum GMeterPen : int { kGWhitePen = 1 };
enum GMeterBrush : int { kGRedBrush = 6, kGYellowBrush = 8 };
enum GMeterFont : int { kGFontHeavy11 = 8, kGFontThin10 = 9 };

// Pixel offset of the pointer from the 1-g line, linear on each side, with gmax 30 px above and
// gmin 30 px below: with gmax 4, 2.5 g gives 15; with gmin -2, 0 g gives -10.
int gPointerOffset(double n, double gmax, double gmin)
{
    const double o = n >= 1.0 ? (n - 1.0) * 30.0 / (gmax - 1.0) : (n - 1.0) * -30.0 / (gmin - 1.0);
    // A limit equal to 1, or a NaN input, makes the offset non-finite; it is mapped to ±1000 so
    // the pointer pins.
    if (!std::isfinite(o)) return n >= 1.0 ? 1000 : -1000;
    // Clamped to ±1000 before truncation, so the int conversion always has a value in range.
    return static_cast<int>(std::trunc(std::fmax(-1000.0, std::fmin(1000.0, o))));
}

}  // namespace

bool drawGMeter(host::DrawContext& dc, const AttitudeGeometry&)
{
    // False, with nothing drawn, without current AHRS data or with the meter off.
    if (gAhrsCurrent.load(kRelaxed) == 0) return false;
    const int mode = gGMeterMode.load(kRelaxed);
    if (mode == kGMeterOff) return false;
    const float n = gAhrsData.snapshot().normalAcceleration;
    // Auto shows the meter only once the load factor reaches either threshold; strictly between
    // them it stays hidden.
    if (mode == kGMeterAuto && gAutoGMeterLowThreshold.load(kRelaxed) < n && n < gAutoGMeterHighThreshold.load(kRelaxed))
        return false;

    const int r = gAirspeedTapeGeometry.right;
    const int y = gAirspeedTapeGeometry.referenceOffset + 63;
    // Min/max mode moves the scale 10 px further right, leaving room for the numbers drawn to its
    // left.
    const int xs = r + 11 + (mode == kGMeterMinMax ? 20 : 10);
    gSideWideIndicatorRight.store(xs + 5, kRelaxed);

    // The previous pen, brush, font, text colour and background mode are kept here and put back at
    // the end.
    const host::PenRef pen = dc.selectPen(gdiPen(kGWhitePen));
    const host::BrushRef brush = dc.brush();
    const host::FontRef font = dc.selectFont(gdiFont(kGFontHeavy11));
    const host::Colour colour = dc.textColour();
    const host::BackgroundMode bkMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);

    drawSegment(dc, {r + 11, y}, {xs, y});
    const std::array<host::Point, 3> upper = {{{xs, y}, {xs, y - 30}, {xs + 5, y - 30}}};
    const std::array<host::Point, 3> lower = {{{xs, y}, {xs, y + 30}, {xs + 5, y + 30}}};
    dc.drawPolyline(upper);
    dc.drawPolyline(lower);

    const float gmax = gGMeterMaximum.load(kRelaxed);
    const float gmin = gGMeterMinimum.load(kRelaxed);
    const bool up = !(n < 1.0f);
    const int o = gPointerOffset(n, gmax, gmin);
    // The tip sits 4 px beyond the offset in the direction of travel; past 38 px it is held at a
    // stop, and a bar is drawn there.
    int yp = up ? y - o - 4 : y - o + 4;
    bool pinned = false;
    if (up && yp < y - 38) {
        yp = y - 38;
        pinned = true;
    } else if (!up && yp > y + 38) {
        yp = y + 38;
        pinned = true;
    }
    const int s = up ? 1 : -1;
    // A stem from the 1-g line to the tip, plus a triangle whose point touches the scale.
    const std::array<host::Point, 5> pointer = {{{xs + 8, y}, {xs + 8, yp}, {xs, yp + 4 * s}, {xs + 8, yp + 8 * s}, {xs + 8, yp}}};
    dc.drawPolyline(pointer);
    if (pinned) drawSegment(dc, {xs, y - 38 * s}, {xs + 13, y - 38 * s});

    wchar_t text[24];
    host::formatTo(text, std::size(text), L"%.1f g", static_cast<double>(n));
    // Termination is forced in case the text was cut.
    text[std::size(text) - 1] = 0;
    const host::Size size = dc.textExtent(text);
    const host::Rect box{xs + 8, y - size.cy / 2 - 2, xs + 8 + size.cx + 5, y + size.cy / 2 + 2};
    // At or beyond a limit the box flashes red with the blink phase; in the off phase it falls to
    // the caution test, so it shows yellow then unless the value lies inside the caution range.
    const bool limit = n >= gmax || n <= gmin;
    if (limit && gBlinkOn.load(kRelaxed) != 0) {
        dc.fillWithBrush(box, gdiBrush(kGRedBrush));
        dc.setTextColour(kGBlack);
    } else if (gGMeterCautionMin.load(kRelaxed) < n && n < gGMeterCautionMax.load(kRelaxed)) {
        dc.setTextColour(kGWhite);
    } else {
        dc.fillWithBrush(box, gdiBrush(kGYellowBrush));
        dc.setTextColour(kGBlack);
    }
    dc.drawTextAt(xs + 11, y - size.cy / 2, text);

    if (mode == kGMeterMinMax) {
        dc.selectFont(gdiFont(kGFontThin10));
        dc.setTextColour(kGWhite);
        host::formatTo(text, std::size(text), L"%.1f", static_cast<double>(gMaxG.load(kRelaxed)));
        text[std::size(text) - 1] = 0;
        // The maximum is right-aligned in a 100 px box ending just above the 1-g line, and the
        // minimum in one starting just below it.
        host::Rect maxBox{xs - 102, y - 60, xs - 2, y - 2};
        dc.drawTextInRect(text, maxBox, host::dt::kRight | host::dt::kBottom | host::dt::kSingleLine);
        host::formatTo(text, std::size(text), L"%.1f", static_cast<double>(gMinG.load(kRelaxed)));
        text[std::size(text) - 1] = 0;
        host::Rect minBox{xs - 102, y + 2, xs - 2, y + 60};
        dc.drawTextInRect(text, minBox, host::dt::kRight | host::dt::kTop | host::dt::kSingleLine);
    }

    dc.setBackgroundMode(bkMode);
    dc.setTextColour(colour);
    // The pen and font are reselected only when the earlier select returned one.
    if (font) dc.selectFont(font);
    dc.selectBrush(brush);
    if (pen) dc.selectPen(pen);
    return true;
}
