#pragma once
// The "Engine Performance" page: the rated horsepower and two ten-row tables the engine monitor
// computes percent power from (sea level: RPM with the manifold pressures of 55 % and 75 % power;
// altitude: altitude with a horsepower change). It draws its 51 cells as a grid and puts both
// tables in order when the pilot leaves it.
//
// Threads: the knobs move the cursor on the key panel's thread while the frame draws; the cursor
// and the cells' values are atomic words; the current cell is published by the drawing.

#include "settings/float_item.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/read_only_item.h"
#include "settings/setup_list_page.h"

#include <array>

// An RPM of the sea-level table: "%d" centred, nothing while 0.
class RpmCell : public IntegerItem {
public:
    RpmCell(SettingKey key, std::atomic<int>* bound);
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;

protected:
    RpmCell(SettingKey key, int step, int max, std::atomic<int>* bound);
};

// An altitude of the altitude table: as RpmCell, step 1000 up to 99000.
class AltitudeCell : public RpmCell {
public:
    AltitudeCell(SettingKey key, std::atomic<int>* bound);
};

// A manifold pressure of a sea-level row: "%.1f" centred while above 0 and its row's RPM is set.
class MapCell : public FloatItem {
public:
    MapCell(SettingKey key, std::atomic<float>* bound, const RpmCell* rpm);
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;

private:
    const RpmCell* rpm_;
};

// The horsepower change of an altitude row: "%.1f" centred whenever its row's altitude is set.
class DeltaHpCell : public FloatItem {
public:
    DeltaHpCell(SettingKey key, std::atomic<float>* bound, const AltitudeCell* altitude);
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;

private:
    const AltitudeCell* altitude_;
};

class EnginePerformancePage : public SetupListPage {
public:
    static constexpr int kPositions = 51;

    // Makes the cells row by row and registers the six lists with gSettingsStore (when there is one).
    EnginePerformancePage(int left, int top, int right, int bottom);
    ~EnginePerformancePage() override;

    // Sorts both tables, then back to the page that opened this one.
    void deactivate() override;
    void draw(host::DrawContext& dc) override;
    void cursorDown() override;
    void cursorUp() override;

    // Sea-level rows by ascending RPM, altitude rows by ascending altitude; empty rows last.
    void sortTables();
    // List k: 0 horsepower, 1 RPM, 2 55 % MAP, 3 75 % MAP, 4 altitude, 5 delta HP.
    ItemList* list(int k) const { return lists_[static_cast<std::size_t>(k)]; }
    // The item of a cursor position (0..50), or null.
    SetupItem* itemAt(int position) const;

private:
    std::array<ItemList*, 6> lists_{};
};

// "Engine Performance" of the engine limits page: "Valid" or "Invalid"; any knob opens the page.
class EnginePerformanceItem : public ReadOnlyItem {
public:
    using ReadOnlyItem::ReadOnlyItem;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void increment() override;
    void decrement() override;
    int select() override;
};
