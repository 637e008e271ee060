#pragma once
// The "External Dimmer Tables" page: the ten points (input voltage, brightness) of the table that
// turns the panel dimmer's voltage into the backlight level, and the minimum input voltage below
// which the dimmer input is left alone. Leaving the page sorts the points by voltage, so that the
// dimmer logic always reads an ascending table.

#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/setup_list_page.h"

#include <memory>

// A point's input voltage in 0.01 V, -1 (drawn blank) for a point not in use.
class DimmerVoltsItem final : public IntegerItem {
public:
    DimmerVoltsItem(SettingKey key, std::atomic<int>* bound);
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
};

// A point's brightness in percent; blank while it or its point's voltage is negative.
class DimmerBrightnessItem final : public IntegerItem {
public:
    DimmerBrightnessItem(SettingKey key, std::atomic<int>* bound, const DimmerVoltsItem* volts);
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;

private:
    const DimmerVoltsItem* volts_;
};

// Sorts the points by voltage (points in use first, each group ascending), moving each point's
// brightness with it. Only when both lists hold their ten items; otherwise nothing changes. A
// table whose order changed marks the settings changed.
void sortDimmerTable(ItemList& volts, ItemList& brightness);

class DimmerTablesPage : public SetupListPage {
public:
    // Cursor: 0 the minimum input voltage, 1 to 10 the voltages, 11 to 20 the brightnesses.
    static constexpr int kLastCell = 20;

    // Writes the two start points (0.00 V 0 %, 12.00 V 100 %) and registers the three lists with
    // the settings store, when there is one.
    DimmerTablesPage(int left, int top, int right, int bottom);
    ~DimmerTablesPage() override;

    void deactivate() override;
    void draw(host::DrawContext& dc) override;
    void cursorDown() override;
    void cursorUp() override;
    void incrementCurrent() override;
    void decrementCurrent() override;

    // The item of a cursor position, or null.
    SetupItem* cellItem(int cell) const;
    ItemList& voltsList() const { return *volts_; }
    ItemList& brightnessList() const { return *brightness_; }
    ItemList& minimumList() const { return *minimum_; }

private:
    std::unique_ptr<ItemList> volts_;
    std::unique_ptr<ItemList> brightness_;
    std::unique_ptr<ItemList> minimum_;
};
