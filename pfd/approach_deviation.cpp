/*
 * Draws the approach deviation display on the attitude area, either as needles crossing at its
 * centre (style 1 while the flight director is hidden) or as scales with box pointers along the
 * bottom and down the right. Each frame it reads gCdi, limits both deviations to 2.25 dots, and
 * for an analog source holds the drawn value until it moves by the geometry's hysteresis. The
 * labels name the source (ILS, GPS, VOR or TACAN), plus FROM or TO for VOR. It saves the pen,
 * brush, font, text colour and background mode and restores them at the end.
 */
#include "pfd/approach_deviation.h"

#include "base/page_id.h"
#include "host/memory_order.h"
#include "pfd/attitude_indicator.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_draw.h"
#include "sensors/course_deviation.h"
#include "settings/autopilot_state.h"
#include "settings/general_setup_settings.h"
#include "settings/pfd_settings.h"

#include <algorithm>
#include <cmath>
#include <string_view>

// The deviations last drawn for an analog source, kept across frames; they start at 0 and only
// withHysteresis changes them.
int gCdiShownLateral = 0;
int gCdiShownVertical = 0;

namespace {

// In hundredths of a dot, 2.25 dots: the outer dots stand at 2·s, so a needle or pointer stops a
// quarter dot past them.
constexpr int kDeviationLimit = 225;

// (100·base + scale·deviation) / 100 with 50 added before dividing: the rounded pixel of a
// deviation in hundredths of a dot.
int roundedPixel(int base, int scale, int deviation) { return (100 * base + scale * deviation + 50) / 100; }

// The value drawn for an analog source: the new deviation only once it moved by the hysteresis.
int withHysteresis(int value, int& shown, int hysteresis)
{
    // Example: shown 40 with hysteresis 10; a value of 48 still draws 40, and a value of 51
    // replaces it and draws 51.
    if (std::abs(value - shown) >= hysteresis) shown = value;
    return shown;
}

// A 9-pixel dot centred on (x, y), whose right and bottom edges are one past the last pixel.
void circle(host::DrawContext& dc, int x, int y) { dc.drawEllipse({x - 4, y - 4, x + 5, y + 5}); }

// A box pointer: yellow brush 8 inside the yellow frame, the hollow brush back afterwards.
void box(host::DrawContext& dc, const host::Rect& r)
{
    dc.selectBrush(gdiBrush(8));
    dc.drawRectangle(r);
    dc.selectBrush(host::Brush::hollowBrush());
}

struct DeviationLabels {
    std::wstring_view source;
    std::wstring_view fromTo;
};

DeviationLabels labelsFor(bool localizer, int kind, bool from, bool to)
{
    DeviationLabels l;
    if (localizer) {
        l.source = L"ILS";
    } else if (kind == kNavKindGps) {
        l.source = L"GPS";
    } else {
        // Index 1 for NAV2, else 0; a receiver label value of 1 gives TACAN.
        const int receiver = gNavSource.load(kRelaxed) == kNavNav2 ? 1 : 0;
        l.source = gNavLabel[receiver].load(kRelaxed) == 1 ? L"TACAN" : L"VOR";
    }
    // FROM takes priority when both flags are set; with neither, fromTo stays empty and no text is
    // drawn for it.
    if (!localizer && kind == kNavKindVor) l.fromTo = from ? L"FROM" : (to ? L"TO" : L"");
    return l;
}

}  // namespace

void drawApproachDeviation(host::DrawContext& dc, const AttitudeGeometry& g)
{
    const int style = gIlsType.load(kRelaxed);
    // Style 0 hides the display. Style 1 gives needles unless the flight director shows; any other
    // style gives scales.
    if (style == 0) return;
    const CdiOutput& cdi = gCdi;
    const bool localizer = cdi.isLocalizer.load(kRelaxed);
    const int kind = cdi.kind.load(kRelaxed);
    const bool lateralValid = cdi.lateralValid.load(kRelaxed);
    const bool verticalValid = cdi.verticalValid.load(kRelaxed);

    // 1. Limited deviations; an analog source keeps the drawn one within the hysteresis.
    int lateral = std::clamp(cdi.lateralDeviation.load(kRelaxed), -kDeviationLimit, kDeviationLimit);
    int vertical = std::clamp(cdi.verticalDeviation.load(kRelaxed), -kDeviationLimit, kDeviationLimit);
    if (cdi.analog.load(kRelaxed)) {
        lateral = withHysteresis(lateral, gCdiShownLateral, g.lateralHysteresis);
        vertical = withHysteresis(vertical, gCdiShownVertical, g.verticalHysteresis);
    }
    // 2. The glide-path part.
    const bool glidePath = localizer || (kind == kNavKindGps && verticalValid);
    // 3. Labels.
    const DeviationLabels labels = labelsFor(localizer, kind, cdi.from.load(kRelaxed), cdi.to.load(kRelaxed));

    const int cx = g.centreX;
    const int cy = g.centreY;
    // About cy/4 pixels per dot. For example, cy = 200 gives c = 50 and dot rows 100, 150, 250,
    // 300; s is close to cx/4 but never larger than c.
    const int c = (3 * cy / 2 - cy / 2) / 4;
    int s = std::min((3 * cx / 2 - cx / 2) / 4, c);
    const bool pfdPage = currentPage() == PageId::Pfd;
    // Rounded cy − (cy/2)·vertical/200, so a positive deviation moves up. With cy = 200 and
    // vertical = 100: (20000 − 5000 + 50)/100 = 150, one dot above the centre.
    const int verticalRow = (100 * cy - ((cy / 2) * vertical) / 2 + 50) / 100;
    const int dotRows[4] = {cy / 2, cy / 2 + c, cy / 2 + 3 * c, cy / 2 + 4 * c};

    const host::PenRef oldPen = dc.selectPen(gdiPen(14));
    const host::BrushRef oldBrush = dc.selectBrush(host::Brush::hollowBrush());
    const host::FontRef oldFont = dc.selectFont(gdiFont(5));
    const host::Colour oldText = dc.setTextColour(host::rgb(255, 255, 0));
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const int sourceWidth = dc.textExtent(labels.source).cx;
    const int fromToWidth = dc.textExtent(labels.fromTo).cx;

    if (style == 1 && gFlightDirectorShown.load(kRelaxed) == 0) {
        // Needles.
        for (const int y : dotRows) circle(dc, cx, y);
        const int spread = static_cast<int>(2.25 * s);
        if (pfdPage) {
            dc.drawTextAt(cx - spread - sourceWidth - 2, cy, labels.source);
            if (!labels.fromTo.empty()) dc.drawTextAt(cx + spread + 4, cy, labels.fromTo);
        } else {
            dc.drawTextAt(cx - 2 * (s + 2), cy + 6, labels.source);
            if (!labels.fromTo.empty()) dc.drawTextAt(cx + 2 * (s + 2) - fromToWidth, cy + 6, labels.fromTo);
        }
        for (const int x : {cx - 2 * s, cx - s, cx + s, cx + 2 * s}) circle(dc, x, cy);
        dc.drawEllipse({cx - 6, cy - 6, cx + 7, cy + 7});
        dc.selectPen(gdiPen(15));
        if (glidePath && verticalValid) {
            // The glide-path needle spans ±2.25 dots across the centre at the deviation's row.
            drawSegment(dc, {(100 * cx - 225 * s) / 100, verticalRow}, {(100 * cx + 225 * s) / 100, verticalRow});
        }
        if (lateralValid) {
            const int x = roundedPixel(cx, s, lateral);
            drawSegment(dc, {x, (100 * cy - 225 * c) / 100}, {x, (100 * cy + 225 * c) / 100});
        }
    } else {
        // Scales.
        const int sideRight = gSideWideIndicatorRight.load(kRelaxed);
        // Narrows the dot spacing so the outer left dot stays 8 pixels clear of the side
        // indicator. With cx = 200, sideRight = 100 and s = 50, 100 < 108, so s becomes (200 −
        // 108)/2 = 46.
        if (cx - 2 * s < sideRight + 8) s = (cx - (sideRight + 8)) / 2;
        const int gx = 3 * cx / 2;
        const int row = 3 * cy / 2 + 9;
        if (glidePath) {
            for (const int y : dotRows) circle(dc, gx, y);
            dc.drawRectangle({gx - 4, cy - 4, gx + 9, cy + 5});
            if (verticalValid) {
                // The vertical pointer stands just left of the scale at the deviation's row.
                box(dc, {gx - 17, verticalRow - 4, gx - 4, verticalRow + 5});
            } else {
                // With no valid vertical deviation, a line over the whole scale replaces the
                // pointer.
                drawSegment(dc, {gx, (100 * cy - 225 * c) / 100}, {gx, (100 * cy + 225 * c) / 100});
            }
        }
        const int spread = static_cast<int>(2.25 * s);
        if (pfdPage) {
            dc.drawTextAt(cx - spread - sourceWidth - 2, row, labels.source);
            if (!labels.fromTo.empty()) dc.drawTextAt(cx + spread + 4, row, labels.fromTo);
        } else {
            const int h = dc.textExtent(L"ILS").cy;
            dc.drawTextAt(cx - 2 * (s + 2), 3 * cy / 2 - h + 3, labels.source);
            if (!labels.fromTo.empty()) dc.drawTextAt(cx + 2 * (s + 2) - fromToWidth, 3 * cy / 2 - h + 3, labels.fromTo);
        }
        for (const int x : {cx - 2 * s, cx - s, cx + s, cx + 2 * s}) circle(dc, x, row);
        dc.drawRectangle({cx - 4, row - 4, cx + 5, row + 9});
        if (lateralValid) {
            const int x = roundedPixel(cx, s, lateral);
            box(dc, {x - 4, row - 17, x + 5, row - 4});
        } else {
            // With no valid lateral deviation, a line across the whole scale replaces the pointer.
            drawSegment(dc, {(100 * cx - 225 * s) / 100, row}, {(100 * cx + 225 * s) / 100, row});
        }
    }

    dc.setBackgroundMode(oldMode);
    dc.setTextColour(oldText);
    dc.selectFont(oldFont);
    dc.selectBrush(oldBrush);
    dc.selectPen(oldPen);
}
