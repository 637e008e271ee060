/*
 * Draws the wind arrow and its text rows at the anchor of a wind-arrow template. It returns early
 * when the mode is 0, the wind is not valid, the selected AHRS unit reports interference, or the
 * direction or heading is not finite. Otherwise it turns the template's head and shaft about the
 * anchor, then prints one or two rows below it. The split pages force the speed-only layout. The
 * map template puts the arrow and each row through textRow over boxes in brush 3. At the end it
 * sets back the background, text colour, brush and pen that the header promises.
 */
#include "pfd/wind_vector.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "pfd/pfd_draw.h"
#include "pfd/pfd_shared.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"
#include "sensors/air_data_values.h"
#include "settings/pfd_settings.h"
#include "settings/units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>

namespace {

// The engine, map and HSI pages, on which drawWindVector drops to mode 1 (speed only) whatever the
// setting.
bool splitPage(PageId page) { return page == PageId::PfdEngine || page == PageId::PfdMap || page == PageId::PfdHsi; }

bool interferenceReported()
{
    // A selected unit of 1 picks slot 1; any other value picks slot 0. An empty slot counts as no
    // interference.
    const int index = gAhrsSelectedUnit.load(kRelaxed) == 1 ? 1 : 0;
    const AhrsUnit* unit = gAhrsUnits[index];
    return unit && unit->interferenceCounter() != 0;
}

// A converted speed as printed with "%.0f": a value that is no number prints as 0.
double printable(float value) { return std::isfinite(value) ? static_cast<double>(value) : 0.0; }

// One text row; on the map template over a black box from (boxLeft, row - 2), the text size + 4
// and at least up to minRight.
void textRow(host::DrawContext& dc, const WindArrowGeometry& arrow, int x, int row, int boxLeft, int minRight,
             const wchar_t* text)
{
    if (arrow.map) {
        const host::Size size = dc.textExtent(text);
        // Example: boxLeft 86, row 112 and text 30×14 give the box (86, 110) to (max(120,
        // minRight), 128).
        const host::Rect box{boxLeft, row - 2, std::max(boxLeft + size.cx + 4, minRight), row - 2 + size.cy + 4};
        dc.fillWithBrush(box, gdiBrush(3));
    }
    dc.drawTextAt(x, row, text);
}

}  // namespace

void drawWindVector(host::DrawContext& dc, const WindArrowGeometry& arrow)
{
    int mode = gWindIndicatorMode.load(kRelaxed);
    // This return comes before any selection, so the context is left exactly as the caller had it.
    if (mode == 0 || !gWindValid.load(kRelaxed) || interferenceReported()) return;
    const PageId page = currentPage();
    // The split pages never show the direction text, even when the setting asks for it.
    if (splitPage(page)) mode = 1;
    const float direction = gWindDirection.load(kRelaxed);
    const float trueHeading = gTrueHeading.load(kRelaxed);
    const float speed = gWindSpeed.load(kRelaxed);
    // Speed is not checked here: a non-finite speed prints as 0 through printable.
    if (!std::isfinite(direction) || !std::isfinite(trueHeading)) return;

    const int x = arrow.anchor.x;
    const int y = arrow.anchor.y;
    dc.selectFont(gdiFont(0));
    dc.selectPen(gdiPen(1));
    dc.selectBrush(gdiBrush(4));
    dc.setTextColour(kWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    // A 28×28 box centred on the anchor, behind the arrow.
    if (arrow.map) dc.fillWithBrush({x - 14, y - 14, x + 14, y + 14}, gdiBrush(3));

    // The template points up; it turns to where the wind blows, relative to the heading except on
    // the north-up map pages.
    const bool northUp = page == PageId::MapNorthUp || page == PageId::MapCursor;
    // Example: a wind direction equal to the heading gives a = π, so turn maps each point (dx, dy)
    // to (-dx, -dy). A head drawn above the anchor ends up below it.
    const float a = northUp ? direction + kPiF : direction - trueHeading + kPiF;
    const float s = std::sin(-a);
    const float c = std::cos(-a);
    auto turn = [&](host::Point p) {
        const float dx = static_cast<float>(p.x - x);
        const float dy = static_cast<float>(p.y - y);
        // This is a rotation in screen coordinates, where y grows downward, built from the sine
        // and cosine of -a.
        return host::Point{static_cast<int>(static_cast<float>(x) + dy * s + dx * c),
                           static_cast<int>(static_cast<float>(y) + dy * c - dx * s)};
    };
    const std::array<host::Point, 3> head{turn(arrow.head[0]), turn(arrow.head[1]), turn(arrow.head[2])};
    dc.drawPolygon(head);
    // The head is filled with brush 4 and outlined with pen 1; the shaft uses pen 3.
    dc.selectPen(gdiPen(3));
    dc.setPosition(turn(arrow.shaft[0]));
    dc.drawLineTo(turn(arrow.shaft[1]));

    const double shownSpeed = printable(convertSpeedToUser(speed));
    int row = y + 12;
    wchar_t text[96];
    if (mode == 2) {
        // The direction is printed as three zero-padded digits through roundMagHeadingRad, then a
        // sign character, a slash and the speed.
        std::swprintf(text, 96, L"%03d%lc/%.0f", static_cast<int>(roundMagHeadingRad(direction)),
                      static_cast<wint_t>(0xB0), shownSpeed);
        // minRight equals boxLeft, so this box is just the text width plus 4.
        textRow(dc, arrow, x - 20, row, x - 22, x - 22, text);
    } else {
        std::swprintf(text, 96, L"%.0f", shownSpeed);
        // minRight x + 14 keeps the speed box at least as wide as the 28-pixel arrow box.
        textRow(dc, arrow, x - 7, row, x - 14, x + 14, text);
    }
    row += 12;
    if (page == PageId::Pfd && gDigitalHeadCrossWindDisplay.load(kRelaxed)) {
        // The angle is relative to true heading. Example: 30° off the nose at 20 gives 17H (cos
        // 30° × 20 ≈ 17.3) and 10R (sin 30° × 20). Exactly 0 counts as H and R.
        const float relative = direction - trueHeading;
        const float headWind = std::cos(relative) * speed;
        const float crossWind = std::sin(relative) * speed;
        std::swprintf(text, 96, L"%.0f%lc/%.0f%lc", printable(convertSpeedToUser(std::fabs(headWind))),
                      static_cast<wint_t>(headWind >= 0.0f ? L'H' : L'T'),
                      printable(convertSpeedToUser(std::fabs(crossWind))),
                      static_cast<wint_t>(crossWind >= 0.0f ? L'R' : L'L'));
        // Drawn without textRow, so it never gets a box; this row only appears on page Pfd.
        dc.drawTextAt(x - 20, row, text);
    }

    dc.setBackgroundMode(host::BackgroundMode::Opaque);
    dc.setTextColour(kBlack);
    dc.selectBrush(gdiBrush(3));
    dc.selectPen(gdiPen(1));
}
