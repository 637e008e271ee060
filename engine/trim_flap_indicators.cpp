/*
 * Draws the flap bar and the three trim widgets, each saving and restoring the drawing state
 * around its work. Pens and brushes come from the shared table, chosen by the widget's monochrome
 * flag. Aileron and rudder share one horizontal routine, while flap and elevator are drawn
 * vertically. Each position and span from its getter is mapped onto the frame's pixels by
 * scaledOffset and clamped to the frame. Trim marks are percentages of half the frame, measured
 * from the neutral line.
 */
#include "engine/trim_flap_indicators.h"

#include "base/gdi_resources.h"
#include "engine/flap_trim_positions.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "host/saved_draw_state.h"
#include "settings/flap_trim_settings.h"
#include "settings/general_setup_settings.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr host::Colour kWidgetWhite = host::rgb(255, 255, 255);

void widgetLine(host::DrawContext& dc, int x1, int y1, int x2, int y2)
{
    dc.setPosition({x1, y1});
    dc.drawLineTo({x2, y2});
}

host::PenRef framePen(bool monochrome) { return monochrome ? gGdi.pens[1] : gGdi.pens[21]; }
host::BrushRef markBrush(bool monochrome) { return monochrome ? gGdi.brushes[4] : gGdi.brushes[13]; }
host::PenRef neutralPen(bool monochrome) { return monochrome ? gGdi.pens[2] : gGdi.pens[9]; }

// The pointer triangle: black outline and white fill when monochrome, green otherwise.
void drawPointer(host::DrawContext& dc, bool monochrome, const std::array<host::Point, 3>& corners)
{
    dc.selectPen(monochrome ? gGdi.pens[2] : gGdi.pens[9]);
    dc.selectBrush(monochrome ? gGdi.brushes[4] : gGdi.brushes[7]);
    dc.drawPolygon(corners);
}

// position × distance / span, in 64 bits.
int scaledOffset(int position, int distance, int span)
{
    // The 64-bit product keeps position × distance from overflowing before the division, which
    // truncates toward zero. Position 25 of span 50 over 100 pixels gives 50.
    return static_cast<int>(static_cast<std::int64_t>(position) * distance / span);
}

void setLetterFont(host::DrawContext& dc)
{
    dc.selectFont(gGdi.fonts[10]);
    dc.setTextColour(kWidgetWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
}

// The aileron and rudder widgets: letters (when wanted), frame, mark band, neutral line, pointer.
void drawHorizontalTrim(host::DrawContext& dc, int left, int top, int right, int bottom, bool monochrome,
                        bool letters, int leftMark, int rightMark, bool hasPosition, int position, int span)
{
    host::SavedDrawState saved(dc);
    setLetterFont(dc);
    const int h = dc.textExtent(L"L").cy;
    // With letters, the frame line y0 lies under the letter row and the mark band rises to the
    // middle of that row. Without them the frame starts half a letter down, its sides end half a
    // letter above bottom, and the band reaches the top.
    int y0 = top + h, lineBottom = bottom, bandTop = (top + y0) / 2;
    if (letters) {
        dc.drawTextAt(left, top, L"L");
        dc.drawTextAt(right - dc.textExtent(L"R").cx, top, L"R");
    } else {
        y0 = top + h / 2;
        lineBottom = bottom - h / 2;
        bandTop = top;
    }
    dc.selectPen(framePen(monochrome));
    widgetLine(dc, left, y0, left, lineBottom);
    widgetLine(dc, right, y0, right, lineBottom);
    widgetLine(dc, left, y0, right, y0);
    const int cx = (left + right) / 2;
    if (leftMark != 0 || rightMark != 0) {
        dc.selectBrush(markBrush(monochrome));
        // A width of 200 with leftMark 30 gives a band reaching 30 pixels left of cx. The + 1
        // takes in the right mark's last column.
        dc.drawRectangle({cx - (right - left) * leftMark / 200, bandTop, cx + (right - left) * rightMark / 200 + 1, y0});
    }
    dc.selectPen(neutralPen(monochrome));
    widgetLine(dc, cx, bandTop, cx, y0);
    if (hasPosition && span != 0) {
        // A negative position is scaled over the left half and a positive one over the right. With
        // left 0, right 200, position -25 and span 50, the pointer sits at x 50.
        const int x = std::clamp(cx + scaledOffset(position, position < 0 ? cx - left : right - cx, span), left, right);
        drawPointer(dc, monochrome, {host::Point{x, y0 + 1}, host::Point{x + 5, y0 + 6}, host::Point{x - 5, y0 + 6}});
    }
}

}  // namespace

void FlapIndicator::draw(host::DrawContext& dc) const
{
    host::SavedDrawState saved(dc);
    const bool mono = monochrome();
    dc.selectFont(gGdi.fonts[5]);
    dc.setTextColour(kWidgetWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const host::Size title = dc.textExtent(L"Flap");
    dc.drawTextAt((left_ + right_ - title.cx) / 2, top_, L"Flap");
    const int y0 = top_ + title.cy;

    dc.selectPen(framePen(mono));
    dc.selectBrush(host::Brush::hollowBrush());
    // The loop adds lines at 0, 1/4, 1/2 and 3/4 of the height below the title, and the last line
    // closes the scale at the bottom.
    dc.drawRectangle({left_ + 2, y0, right_ - 1, bottom_ + 1});
    for (int i = 0; i < 4; ++i) {
        const int y = y0 + (bottom_ - y0) * i / 4;
        widgetLine(dc, left_, y, right_, y);
    }
    widgetLine(dc, left_, bottom_, right_, bottom_);

    int position = 0, span = 0;
    if (getFlapPosition(position, span) && span != 0) {
        // The bar grows down from y0 by position / span of the height and never ends above y0 + 2.
        // The max keeps the clamp's bounds in order when the widget is shorter than that.
        const int y = std::clamp(y0 + scaledOffset(position, bottom_ - y0, span), y0 + 2, std::max(y0 + 2, bottom_));
        dc.selectPen(mono ? gGdi.pens[1] : gGdi.pens[9]);
        dc.selectBrush(mono ? gGdi.brushes[4] : gGdi.brushes[7]);
        dc.drawRectangle({left_ + 2, y0, right_ - 1, y + 1});
    }
}

void AileronTrimIndicator::draw(host::DrawContext& dc) const
{
    int position = 0, span = 0;
    const bool has = getAileronTrimPosition(position, span);
    drawHorizontalTrim(dc, left_, top_, right_, bottom_, monochrome(), true, gAileronLeftMark.load(kRelaxed),
                       gAileronRightMark.load(kRelaxed), has, position, span);
}

void RudderTrimIndicator::draw(host::DrawContext& dc) const
{
    int position = 0, span = 0;
    const bool has = getRudderTrimPosition(position, span);
    // The letters are left out while an aileron trim sensor is reported present.
    drawHorizontalTrim(dc, left_, top_, right_, bottom_, monochrome(), !isAileronTrimSensorPresent(),
                       gRudderLeftMark.load(kRelaxed), gRudderRightMark.load(kRelaxed), has, position, span);
}

void ElevatorTrimIndicator::draw(host::DrawContext& dc) const
{
    host::SavedDrawState saved(dc);
    const bool mono = monochrome();
    // A nonzero orientation puts U at the top; the letters, the mark order and the pointer's
    // direction all follow it.
    const bool upAtTop = gElevatorTrimOrientation.load(kRelaxed) != 0;
    setLetterFont(dc);
    const wchar_t* topLetter = upAtTop ? L"U" : L"D";
    const wchar_t* bottomLetter = upAtTop ? L"D" : L"U";
    const host::Size letter = dc.textExtent(topLetter);
    const int h = letter.cy;
    dc.drawTextAt(left_, top_, topLetter);
    dc.drawTextAt(left_, bottom_ - h, bottomLetter);
    // The frame's vertical line stands right of the letter column, and the mark band and neutral
    // tick lie between the middle of that column and the line.
    const int x0 = left_ + letter.cx;

    dc.selectPen(framePen(mono));
    widgetLine(dc, x0, top_, right_, top_);
    widgetLine(dc, x0, bottom_, right_, bottom_);
    widgetLine(dc, x0, top_, x0, bottom_);
    const int cy = (top_ + bottom_) / 2;
    const int upMark = gElevatorUpMark.load(kRelaxed), downMark = gElevatorDownMark.load(kRelaxed);
    if (upMark != 0 || downMark != 0) {
        const int m1 = upAtTop ? upMark : downMark;
        const int m2 = upAtTop ? downMark : upMark;
        dc.selectBrush(markBrush(mono));
        dc.drawRectangle({(left_ + x0) / 2, cy - (bottom_ - top_) * m1 / 200, x0, cy + (bottom_ - top_) * m2 / 200 + 1});
    }
    dc.selectPen(neutralPen(mono));
    widgetLine(dc, (left_ + x0) / 2, cy, x0, cy);

    int position = 0, span = 0;
    if (getElevatorTrimPosition(position, span) && span != 0) {
        // The sign of position picks the half used for scaling, and the orientation picks the
        // direction. With U at the top, position 20 of span 40 over 50 pixels puts the pointer 25
        // pixels above cy.
        const int d = position < 0 ? cy - top_ : bottom_ - cy;
        const int offset = scaledOffset(position, d, span);
        const int y = std::clamp(upAtTop ? cy - offset : cy + offset, top_, std::max(top_, bottom_));
        drawPointer(dc, mono, {host::Point{x0 + 1, y}, host::Point{x0 + 6, y - 5}, host::Point{x0 + 6, y + 5}});
    }
}
