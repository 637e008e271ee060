#pragma once
// The "Fuel Data Scale Tables" page: for each of the three tanks (0 left, 1 center, 2 right) ten
// points pairing a probe reading with the actual quantity it stands for, in tenths (-1: empty).
// The page draws its 60 cells as a grid, captures the live probe reading into a probe cell (SET)
// and puts each tank's points in order of their probe readings when the pilot leaves it.
//
// Threads: the knobs move the cursor on the key panel's thread while the frame draws; the cursor
// and the cells' values are atomic words; the current cell is published by the drawing.

#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/read_only_item.h"
#include "settings/setup_list_page.h"

#include <array>

// A probe reading of one point: nothing while negative, else tenths with "%.1f", centred.
class FuelProbeCellItem : public IntegerItem {
public:
    FuelProbeCellItem(SettingKey key, std::atomic<int>* bound);
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
};

// The actual quantity of one point: nothing while it or its point's probe reading is negative.
class FuelActualCellItem : public IntegerItem {
public:
    FuelActualCellItem(SettingKey key, std::atomic<int>* bound, const FuelProbeCellItem* probe);
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;

private:
    const FuelProbeCellItem* probe_;
};

// A tank's uncorrected reading (the raw value the engine page's gauge of that tank last received),
// "%.1f" centred; nothing while the engine page has no gauge for the tank.
class FuelUncorrectedItem : public ReadOnlyItem {
public:
    explicit FuelUncorrectedItem(int tank) : ReadOnlyItem(nullptr), tank_(tank) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    int tank() const { return tank_; }

private:
    int tank_;
};

// A tank's current uncorrected reading; false without an engine page gauge for the tank.
bool fuelUncorrectedReading(int tank, float& reading);

class FuelScaleTablesPage : public SetupListPage {
public:
    static constexpr int kCells = 60;

    // Makes the 60 cells and registers their six lists with gSettingsStore (when there is one).
    FuelScaleTablesPage(int left, int top, int right, int bottom);
    ~FuelScaleTablesPage() override;

    // Remembers the page to return to, shows SAVE, CANCEL, MAIN and SET, becomes current.
    void activate() override;
    // Sorts the three tanks' points, then back to the page that opened this one.
    void deactivate() override;
    void draw(host::DrawContext& dc) override;
    // No wrap: 0..59.
    void cursorDown() override;
    void cursorUp() override;

    // Puts the points of every tank in order: set points by ascending probe reading, empty last.
    void sortTables();
    // List k: 0 left probe, 1 left actual, 2 center probe, 3 center actual, 4 right probe, 5 right actual.
    ItemList* list(int k) const { return lists_[static_cast<std::size_t>(k)]; }
    // The cell of a cursor position (0..59), or null.
    IntegerItem* cell(int position) const;

private:
    std::array<FuelUncorrectedItem*, 3> uncorrected_{};
    std::array<ItemList*, 6> lists_{};
};

// The SET key on this page: a probe cell under the cursor takes the tank's uncorrected reading x 10
// rounded; an actual cell stays. The key's handler then marks the settings changed.
void captureFuelProbeReading(FuelScaleTablesPage* page);

// "Fuel Data Scale" of the engine limits page: which tanks' tables are usable; any knob opens the
// tables page.
class FuelScaleStatusItem : public ReadOnlyItem {
public:
    using ReadOnlyItem::ReadOnlyItem;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void increment() override;
    void decrement() override;
    int select() override;
    // "Enabled: Left Right", "Disabled/Invalid", ...
    static std::wstring statusValue();
};
