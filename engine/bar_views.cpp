/*
 * Draws gauge items as framed vertical bars and lays several bars out in a row. The bar views
 * first run the shared drawFrame step for the value text, label lines, frame and bar geometry.
 * They then fill the bar and draw limit lines, scaled by the item's clamped fractions.
 * TankBarsView instead splits one frame into columns, and its compact_ word carries the layout
 * chosen in one draw over to the next. Factories create views with new for any rectangle, and
 * GaugeRow places the views its factories make and deletes them when it is destroyed.
 */
#include "engine/bar_views.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "host/saved_draw_state.h"
#include "settings/engine_display_settings.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr host::Colour kBarWhite = host::rgb(255, 255, 255);
constexpr host::Colour kBarRed = host::rgb(255, 0, 0);
// Drawing-table entries: pens 1 white, 6 1-pixel (234, 0, 122), 8 2-pixel red, 16 2-pixel yellow,
// 18 1-pixel blue; brushes 2 hollow, 5 (234, 19, 131), 6 red, 8 yellow, 14 dark green.
constexpr int kWhitePen = 1;
constexpr int kExtraMarkPen = 6;
constexpr int kRedLimitPen = 8;
constexpr int kYellowLimitPen = 16;
constexpr int kBluePen = 18;
constexpr int kHollowBrush = 2;
constexpr int kExtraMarkBrush = 5;
constexpr int kRedBrush = 6;
constexpr int kYellowBrush = 8;
constexpr int kGreenBrush = 14;
constexpr int kSmallFont = 5;
constexpr int kLargeFont = 12;
constexpr std::size_t kValueTextSize = 32;

// Nothing is drawn when the table has no such brush or the rectangle is empty.
void fillRect(host::DrawContext& dc, const host::Rect& r, int brush)
{
    if (gGdi.brushes[brush] && !r.empty()) dc.fillWithBrush(r, gGdi.brushes[brush]);
}

void horizontalLine(host::DrawContext& dc, int pen, int x0, int x1, int y)
{
    dc.selectPen(gGdi.pens[pen]);
    dc.setPosition({x0, y});
    dc.drawLineTo({x1, y});
}

void frame(host::DrawContext& dc, const host::Rect& r)
{
    dc.selectPen(gGdi.pens[kWhitePen]);
    dc.selectBrush(gGdi.brushes[kHollowBrush]);
    dc.drawRectangle(r);
}

// The value's background: in alarm with valid data, opaque red once acknowledged, flashing red
// with gBlinkOn before; transparent otherwise.
void setValueBackground(host::DrawContext& dc, const GaugeItem& item, bool valid)
{
    // With invalid data the background stays transparent even while the item is in alarm, so the
    // "--" text never shows red.
    const bool red = valid && item.isInAlarm() && (item.isAlarmAcknowledged() || gBlinkOn.load(kRelaxed) != 0);
    if (red) {
        dc.setBackgroundColour(kBarRed);
        dc.setBackgroundMode(host::BackgroundMode::Opaque);
    } else {
        dc.setBackgroundMode(host::BackgroundMode::Transparent);
    }
}

// Text centred between left and right (the measured width halved, truncated).
void drawCentred(host::DrawContext& dc, int left, int right, int y, std::wstring_view text)
{
    const int width = dc.textExtent(text).cx;
    dc.drawTextAt((left + right) / 2 - width / 2, y, text);
}

// Truncates toward zero: 67 pixels at 0.5 give 33.
int truncatedPixels(int height, float fraction) { return static_cast<int>(static_cast<float>(height) * fraction); }

}  // namespace

// ---- BarView

BarView::BarView(int left, int top, int right, int bottom, bool largeFont, GaugeItem* item)
    : left_(left), top_(top), right_(right), bottom_(bottom), largeFont_(largeFont), item_(item)
{
}

// The label is split at its first blank: "OIL TEMP" draws "OIL" at bottom_ - 2h and "TEMP" on the
// line below, while a label without a blank gets only the first line. The value text stays "--"
// while the data are invalid. Example: with top_ 0, bottom_ 100 and text height 10, the frame runs
// from row 10 to barBottom 79, and usableHeight is 79 - 10 - 2 = 67.
BarView::Frame BarView::drawFrame(host::DrawContext& dc)
{
    Frame f;
    const GaugeItem& item = *item_;
    f.valid = item.isDataValid();
    f.value = clampGaugeFraction(item.valueFraction());
    f.low = clampGaugeFraction(item.lowLimitFraction());
    f.high = clampGaugeFraction(item.highLimitFraction());
    // The swap needs both limits present, so a lone limit keeps its own position.
    if (item.hasLowLimit() && item.hasHighLimit() && f.low > f.high) std::swap(f.low, f.high);

    const std::wstring_view label = item.label() ? item.label() : L"";
    const std::size_t blank = label.find(L' ');
    const std::wstring_view first = label.substr(0, blank);
    const std::wstring_view rest = blank == std::wstring_view::npos ? std::wstring_view{} : label.substr(blank + 1);

    dc.selectFont(gGdi.fonts[largeFont_ ? kLargeFont : kSmallFont]);
    dc.setTextColour(kBarWhite);
    setValueBackground(dc, item, f.valid);
    wchar_t text[kValueTextSize] = L"--";
    if (f.valid) item.formatValue(text, kValueTextSize);
    const host::Size size = dc.textExtent(text);
    const int h = size.cy;
    dc.drawTextAt((left_ + right_) / 2 - size.cx / 2, top_, text);

    // Resets the background so the label lines never take the value's red background.
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    drawCentred(dc, left_, right_, bottom_ - 2 * h, first);
    if (!rest.empty()) drawCentred(dc, left_, right_, bottom_ - h + 1, rest);

    f.textHeight = h;
    f.barBottom = bottom_ - 2 * h - 1;
    frame(dc, {left_, top_ + h, right_, f.barBottom});
    f.usableHeight = f.barBottom - (top_ + h) - 2;
    return f;
}

// Rows count up from b - 1 by a fraction of h. With b 79, h 67 and a value of 0.5, the fill starts
// at row 78 - 33 = 45.
void BarView::draw(host::DrawContext& dc)
{
    if (!item_) return;
    host::SavedDrawState saved(dc);
    const Frame f = drawFrame(dc);
    const GaugeItem& item = *item_;
    const int b = f.barBottom;
    const int h = f.usableHeight;
    if (f.valid) {
        const int fillTop = (b - 1) - truncatedPixels(h, f.value);
        int fillBottom = b - 1;
        // With a mark, the fill ends at the mark instead of the frame bottom. A bottom equal to
        // the top is moved down one row so the fill has height. The bottom is held inside the
        // frame, and a bottom above the value-text row is moved to just below it.
        if (item.hasMark()) {
            fillBottom = b - truncatedPixels(h, clampGaugeFraction(item.markFraction()));
            if (fillBottom == fillTop) ++fillBottom;
            fillBottom = std::min(fillBottom, b - 1);
            if (fillBottom < top_ + f.textHeight) fillBottom = top_ + f.textHeight + 1;
        }
        fillRect(dc, {left_ + 1, fillTop, right_ - 1, fillBottom}, item.isInAlarm() ? kRedBrush : kGreenBrush);
    }
    if (item.hasLowLimit()) horizontalLine(dc, kRedLimitPen, left_ + 1, right_ - 1, (b - 1) - truncatedPixels(h, f.low));
    if (item.hasHighLimit()) horizontalLine(dc, kRedLimitPen, left_ + 1, right_ - 1, (b - 1) - truncatedPixels(h, f.high));
    // The diamond's half-diagonal is a quarter of the bar width (5 pixels for a 20-pixel bar),
    // centred on the extra mark's row. Unlike the limit lines, it is drawn only when the data are
    // valid.
    if (item.hasExtraMark() && f.valid) {
        const float e = clampGaugeFraction(item.extraMarkFraction());
        const int y = (b - 1) - truncatedPixels(h, e);
        const int cx = (left_ + right_) / 2;
        const int d = ((right_ - left_) / 2) / 2;
        const host::Point diamond[4] = {{cx, y - d}, {cx + d, y}, {cx, y + d}, {cx - d, y}};
        dc.selectPen(gGdi.pens[kExtraMarkPen]);
        dc.selectBrush(gGdi.brushes[kExtraMarkBrush]);
        dc.drawPolygon(diamond);
    }
}

// The caller owns the new view; every view shares the factory's item.
BarView* BarViewFactory::createView(int left, int top, int right, int bottom, bool largeFont)
{
    return new BarView(left, top, right, bottom, largeFont, item_);
}

// ---- PlainBarView

void PlainBarView::draw(host::DrawContext& dc)
{
    if (!item_) return;
    host::SavedDrawState saved(dc);
    const Frame f = drawFrame(dc);
    const GaugeItem& item = *item_;
    const int b = f.barBottom;
    const int h = f.usableHeight;
    if (f.valid) {
        const int fillTop = (b - 1) - truncatedPixels(h, f.value);
        // Alarm is checked before caution, so an item in both states is filled red.
        const int brush = item.isInAlarm() ? kRedBrush : item.isInCaution() ? kYellowBrush : kGreenBrush;
        fillRect(dc, {left_ + 1, fillTop, right_ - 1, b - 1}, brush);
    }
    if (item.hasLowLimit()) horizontalLine(dc, kYellowLimitPen, left_ + 1, right_ - 1, (b - 1) - truncatedPixels(h, f.low));
    if (item.hasHighLimit()) horizontalLine(dc, kYellowLimitPen, left_ + 1, right_ - 1, (b - 1) - truncatedPixels(h, f.high));
}

BarView* PlainBarViewFactory::createView(int left, int top, int right, int bottom, bool largeFont)
{
    return new PlainBarView(left, top, right, bottom, largeFont, item_);
}

// ---- TankBarsView

namespace {

// Counts below 2 become 2 and counts above kTankBarsMax become kTankBarsMax, so the loops over
// count_ stay inside the arrays.
int tankCount(int count) { return std::clamp(count, 2, kTankBarsMax); }

}  // namespace

// A null letters or items array leaves every slot null. item_ points at the first tank, so the
// base accessors report that tank.
TankBarsView::TankBarsView(int left, int top, int right, int bottom, bool largeFont, int count,
                           const wchar_t* const* letters, TankFuelItem* const* items)
    : BarView(left, top, right, bottom, largeFont, nullptr),
      count_(tankCount(count))
{
    for (int i = 0; i < count_; ++i) {
        letters_[i] = letters ? letters[i] : nullptr;
        items_[i] = items ? items[i] : nullptr;
    }
    item_ = items_[0];
}

void TankBarsView::draw(host::DrawContext& dc)
{
    // If any tank item is missing, nothing is drawn, not even the frame.
    for (int i = 0; i < count_; ++i) {
        if (!items_[i]) return;
    }
    host::SavedDrawState saved(dc);
    const int n = count_;
    const bool flowData = gFuelFlowData.load(kRelaxed) != 0;
    const bool stored = compact_.load(kRelaxed) != 0;
    // c starts true when the last draw chose the compact form, or when fuel-flow data are present
    // and gFuelFlowMaxFuel is at least 1000. The one-line branch below can also set it, and the
    // result is stored for the next draw.
    bool c = stored || (flowData && gFuelFlowMaxFuel.load(kRelaxed) >= 1000);

    dc.selectFont(gGdi.fonts[kSmallFont]);
    dc.setTextColour(kBarWhite);
    const int h = dc.textExtent(L"8").cy;
    // Each column is w pixels wide with one separator pixel after it. Example: left_ 0, right_ 62
    // and three tanks give w = 19 and columns 1 to 20, 21 to 40 and 41 to 60.
    const int w = (right_ - left_ - n) / n;
    // The compact form needs two text rows above the box; the one-line form needs one.
    const int t = stored ? top_ + 2 * h : top_ + h;
    const int b = bottom_ - 2 * h - 1;
    const int barHeight = b - t - 1;
    frame(dc, {left_, t, right_ + 1, bottom_ - 2 * h});

    bool valid[kTankBarsMax] = {};
    for (int i = 0; i < n; ++i) {
        const GaugeItem& item = *items_[i];
        valid[i] = item.isDataValid();
        const int x0 = left_ + 1 + i * (w + 1);
        const int x1 = x0 + w;
        if (valid[i]) {
            const float f = clampGaugeFraction(item.valueFraction());
            // The fill height is rounded, while the low-limit line below it is truncated.
            const int p = static_cast<int>(std::lround(static_cast<float>(barHeight) * f));
            fillRect(dc, {x0, b - p, x1, b}, item.isInAlarm() ? kRedBrush : kGreenBrush);
        }
        if (item.hasLowLimit()) {
            const float lo = clampGaugeFraction(item.lowLimitFraction());
            horizontalLine(dc, kRedLimitPen, x0, x1, b - truncatedPixels(barHeight, lo));
        }
        if (i + 1 < n) {
            dc.selectPen(gGdi.pens[kBluePen]);
            dc.setPosition({x1, t + 1});
            dc.drawLineTo({x1, b});
        }
    }

    wchar_t texts[kTankBarsMax][kValueTextSize] = {};
    for (int i = 0; i < n; ++i) {
        if (valid[i]) items_[i]->formatCompactValue(texts[i], kValueTextSize);
        else std::wcscpy(texts[i], L"--");
    }
    // With three tanks, the middle value is drawn under the box instead of above it.
    const int middle = n == 3 ? 1 : -1;
    // Compact form: each value is centred over its own column, and the last one sits a row lower.
    // With three tanks the left value is at top_ and the right one at top_ + h.
    if (stored) {
        for (int i = 0; i < n; ++i) {
            if (i == middle) continue;
            const int x0 = left_ + 1 + i * (w + 1);
            setValueBackground(dc, *items_[i], valid[i]);
            drawCentred(dc, x0, x0 + w, i == n - 1 ? top_ + h : top_, texts[i]);
        }
    } else {
        // One line: the texts joined by blanks, each drawn with its own background.
        int total = 0;
        int pieces = 0;
        const int blankWidth = dc.textExtent(L" ").cx;
        for (int i = 0; i < n; ++i) {
            if (i == middle) continue;
            total += dc.textExtent(texts[i]).cx + (pieces++ > 0 ? blankWidth : 0);
            // A value of three or more characters makes the next draw compact, as long as
            // fuel-flow data are present.
            if (std::wcslen(texts[i]) >= 3) c = true;
        }
        int x = (left_ + right_) / 2 - total / 2;
        pieces = 0;
        for (int i = 0; i < n; ++i) {
            if (i == middle) continue;
            if (pieces++ > 0) x += blankWidth;
            setValueBackground(dc, *items_[i], valid[i]);
            dc.drawTextAt(x, top_, texts[i]);
            x += dc.textExtent(texts[i]).cx;
        }
    }

    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    // Letters are joined without separators and null ones are skipped: "L", "C" and "R" give
    // "LCR".
    std::wstring letters;
    for (int i = 0; i < n; ++i) {
        if (letters_[i]) letters += letters_[i];
    }
    if (middle >= 0) {
        setValueBackground(dc, *items_[middle], valid[middle]);
        drawCentred(dc, left_, right_, bottom_ - 2 * h - 1, texts[middle]);
        dc.setBackgroundMode(host::BackgroundMode::Transparent);
        drawCentred(dc, left_, right_, bottom_ - h, letters);
    } else {
        drawCentred(dc, left_, right_, bottom_ - 2 * h - 1, letters);
        drawCentred(dc, left_, right_, bottom_ - h, L"Fuel");
    }
    // Once the view is compact and fuel-flow data are present, stored keeps c true, so it stays
    // compact until gFuelFlowData drops to 0. n >= 2 always holds because of tankCount.
    compact_.store(n >= 2 && flowData && c ? 1 : 0, kRelaxed);
}

TankBarsViewFactory::TankBarsViewFactory(int count, const wchar_t* const* letters, TankFuelItem* const* items)
    : BarViewFactory(nullptr), count_(tankCount(count))
{
    for (int i = 0; i < count_; ++i) {
        letters_[i] = letters ? letters[i] : nullptr;
        items_[i] = items ? items[i] : nullptr;
    }
    item_ = items_[0];
}

BarView* TankBarsViewFactory::createView(int left, int top, int right, int bottom, bool largeFont)
{
    const int n = count_;
    // r is the remainder of (width - n) by n, made non-negative for rectangles narrower than n.
    // Widening by n - r keeps (width - n) divisible by n, and r = 0 still widens by n. Example
    // with three tanks: left 0 and right 61 give 58 % 3 = 1, so widen is 2, the view spans -1 to
    // 62, and w is 20.
    const int r = ((right - left - n) % n + n) % n;
    const int widen = n - r;
    return new TankBarsView(left - widen / 2, top, right + (widen + 1) / 2, bottom, largeFont, n, letters_, items_);
}

// ---- GaugeRow

GaugeRow::GaugeRow(int left, int top, int right, int bottom, bool largeFont, int cellWidth,
                   BarViewFactory* const* factories, int count)
{
    int w = cellWidth;
    // Example: left 0, right 200, four views and cellWidth 0 give w = 50, which is capped at 40,
    // so view 2 spans x 85 to 114.
    if (w == 0) w = count > 0 ? (right - left) / count : 40;
    w = std::min(w, 40);
    if (count < 1) return;
    // The array is value-initialised to null, so a missing factory leaves a null view that draw
    // and the destructor skip.
    views_ = new BarView*[static_cast<std::size_t>(count)]();
    count_ = count;
    for (int i = 0; i < count; ++i) {
        if (!factories || !factories[i]) continue;
        const int x = left + 5 + i * w;
        views_[i] = factories[i]->createView(x, top, x + w - 11, bottom, largeFont);
    }
}

GaugeRow::GaugeRow(int left, int top, int right, int bottom, bool largeFont, BarViewFactory* const* factories,
                   int count)
{
    if (count < 1) return;
    const int w = std::min((right - left) / count, 40);
    views_ = new BarView*[static_cast<std::size_t>(count)]();
    count_ = count;
    for (int i = 0; i < count; ++i) {
        if (!factories || !factories[i]) continue;
        // Example: left 0, right 120 and three views give w = 40. View 0 spans 2 to 37, view 1
        // spans 45 to 74, and view 2 spans 85 to 114.
        if (i == 0 && count >= 2) views_[i] = factories[i]->createView(left + 2, top, left + w - 3, bottom, largeFont);
        else views_[i] = factories[i]->createView(left + i * w + 5, top, left + (i + 1) * w - 6, bottom, largeFont);
    }
}

GaugeRow::~GaugeRow()
{
    // A row built with count below 1 never allocated views_, so there is nothing to free.
    if (!views_) return;
    for (int i = 0; i < count_; ++i) delete views_[i];
    delete[] views_;
}

void GaugeRow::draw(host::DrawContext& dc)
{
    for (int i = 0; i < count_; ++i) {
        if (views_[i]) views_[i]->draw(dc);
    }
}
