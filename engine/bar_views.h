#pragma once
// Bar views of gauge items and the row that lays them out side by side. A view draws one item (or
// a group of tank items) in its rectangle; a factory makes views of its item for any rectangle, so
// the engine page can place the same items in each of its layouts.
//
// Drawing runs on the UI thread without the engine page's mutex: the items' words are atomic, and
// a view reads each once per draw.

#include "engine/gauge_items.h"

#include <atomic>
#include <cstdint>

namespace host { class DrawContext; }

class TankFuelItem;

// A bar with a frame, the value on top and the label (one or two words) under it; the fill runs
// from the value down to the bottom or the mark, red in alarm, dark green otherwise; red limit
// lines; the extra mark as a diamond.
class BarView {
public:
    BarView(int left, int top, int right, int bottom, bool largeFont, GaugeItem* item);
    virtual ~BarView() = default;
    BarView(const BarView&) = delete;
    BarView& operator=(const BarView&) = delete;

    virtual void draw(host::DrawContext& dc);

    int left() const { return left_; }
    int top() const { return top_; }
    int right() const { return right_; }
    int bottom() const { return bottom_; }
    bool largeFont() const { return largeFont_; }
    GaugeItem* item() const { return item_; }

protected:
    // Steps shared by the bar views: fractions (clamped, the limits swapped when drawn crossed),
    // font, value text with its flashing background, label lines and frame. Returns the bar's
    // geometry.
    struct Frame {
        float value = 0.0f;
        float low = 0.0f;
        float high = 0.0f;
        int textHeight = 0;
        int barBottom = 0;    // B: the frame's bottom row
        int usableHeight = 0; // H
        bool valid = false;
    };
    Frame drawFrame(host::DrawContext& dc);

    int left_;
    int top_;
    int right_;
    int bottom_;
    bool largeFont_;
    GaugeItem* item_;
};

class BarViewFactory {
public:
    explicit BarViewFactory(GaugeItem* item) : item_(item) {}
    virtual ~BarViewFactory() = default;
    BarViewFactory(const BarViewFactory&) = delete;
    BarViewFactory& operator=(const BarViewFactory&) = delete;

    virtual BarView* createView(int left, int top, int right, int bottom, bool largeFont);
    GaugeItem* item() const { return item_; }

protected:
    GaugeItem* item_;
};

// The same frame and texts; the fill always from the value down (no mark), yellow in caution;
// yellow limit lines; no extra mark.
class PlainBarView : public BarView {
public:
    using BarView::BarView;
    void draw(host::DrawContext& dc) override;
};

class PlainBarViewFactory : public BarViewFactory {
public:
    using BarViewFactory::BarViewFactory;
    BarView* createView(int left, int top, int right, int bottom, bool largeFont) override;
};

inline constexpr int kTankBarsMax = 3;

// Two or three tanks as columns in one box, their values joined on one line (or each over its own
// column in the compact form), the tank letters and "Fuel" under the box.
class TankBarsView : public BarView {
public:
    TankBarsView(int left, int top, int right, int bottom, bool largeFont, int count, const wchar_t* const* letters,
                 TankFuelItem* const* items);
    void draw(host::DrawContext& dc) override;
    bool compact() const { return compact_.load(std::memory_order_relaxed) != 0; }

private:
    int count_;
    const wchar_t* letters_[kTankBarsMax] = {};
    TankFuelItem* items_[kTankBarsMax] = {};
    std::atomic<std::uint8_t> compact_{0};
};

class TankBarsViewFactory : public BarViewFactory {
public:
    // count 2 or 3 (others are taken as the nearest); letters such as "L", "C", "R".
    TankBarsViewFactory(int count, const wchar_t* const* letters, TankFuelItem* const* items);
    // The rectangle widened so that (width - count) divides evenly by count.
    BarView* createView(int left, int top, int right, int bottom, bool largeFont) override;

private:
    int count_;
    const wchar_t* letters_[kTankBarsMax] = {};
    TankFuelItem* items_[kTankBarsMax] = {};
};

// Views side by side, made by factories; the row owns its views.
class GaugeRow {
public:
    // First layout: cell width w = cellWidth, or (right - left) / count when 0 (40 with no views),
    // at most 40; view i at x = left + 5 + i*w, rectangle (x, top, x + w - 11, bottom).
    GaugeRow(int left, int top, int right, int bottom, bool largeFont, int cellWidth, BarViewFactory* const* factories,
             int count);
    // Second layout: w = min((right - left) / count, 40); with two or more views view 0 at
    // (left + 2, top, left + w - 3, bottom), every other view i (and view 0 alone) at
    // (left + i*w + 5, top, left + (i + 1)*w - 6, bottom).
    GaugeRow(int left, int top, int right, int bottom, bool largeFont, BarViewFactory* const* factories, int count);
    ~GaugeRow();
    GaugeRow(const GaugeRow&) = delete;
    GaugeRow& operator=(const GaugeRow&) = delete;

    void draw(host::DrawContext& dc);

    int count() const { return count_; }
    BarView* view(int i) const { return views_ && i >= 0 && i < count_ ? views_[i] : nullptr; }

private:
    BarView** views_ = nullptr;
    int count_ = 0;
};
