/*
 * Backs the external dimmer table page: one minimum input voltage item plus kDimmerPointCount
 * pairs of voltage and brightness items, each bound to a global atomic and registered with the
 * settings store. The page keeps a cursor over cells 0 to kLastCell, and cellItem turns a cell
 * into its item for the cursor, knob and drawing code. Each draw also resets the current item to
 * the cursor's cell. Leaving the page calls sortDimmerTable, which reads the bound globals, orders
 * the points by voltage and writes the sorted values back through the items.
 */
#include "setup_pages/dimmer_tables_page.h"

#include "host/draw_context.h"
#include "host/font.h"
#include "host/format.h"
#include "host/pen.h"
#include "settings/dimmer_table_settings.h"
#include "settings/formatted_integer_item.h"
#include "settings/settings_store.h"
#include "settings/setup_drawing.h"

#include <algorithm>
#include <array>

namespace {

// Point i uses the first key plus i, so each column takes a run of kDimmerPointCount keys. With
// ten points the voltage keys 748 to 757 end just where the brightness keys begin.
constexpr SettingKey kDimmerVoltsFirstKey = 748;
constexpr SettingKey kDimmerBrightnessFirstKey = 758;
constexpr SettingKey kDimmerMinimumKey = 1215;
// Shared by both cell types so that voltages and brightnesses sit centred both ways in their grid
// cells.
constexpr unsigned kDimmerCellFlags = host::dt::kCenter | host::dt::kVCenter;

const host::Colour kDimmerGrey = host::rgb(127, 127, 127);

}  // namespace

// There is no label because the grid headings name the column. The value runs from -1 to 3000
// (30.00 V) and starts at -1, the marker for a point not in use.
DimmerVoltsItem::DimmerVoltsItem(SettingKey key, std::atomic<int>* bound)
    : IntegerItem(key, nullptr, -1, 3000, -1, bound)
{
}

void DimmerVoltsItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    // The value is in hundredths of a volt, so 1200 draws as "12.00V". A negative value draws
    // nothing, which leaves an unused point's cell empty.
    const int v = value();
    if (v < 0)
        return;
    drawValueText(dc, valueRect, host::format(L"%.2fV", v * 0.01), kDimmerCellFlags);
}

DimmerBrightnessItem::DimmerBrightnessItem(SettingKey key, std::atomic<int>* bound, const DimmerVoltsItem* volts)
    : IntegerItem(key, nullptr, 0, 100, 100, bound), volts_(volts)
{
}

// Blank when its own value is negative, when there is no paired voltage item, or when the paired
// point is unused. An unused point's leftover brightness, 100 by default, is therefore never
// shown.
void DimmerBrightnessItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const int v = value();
    if (v < 0 || volts_ == nullptr || volts_->value() < 0)
        return;
    drawValueText(dc, valueRect, host::format(L"%d%%", v), kDimmerCellFlags);
}

void sortDimmerTable(ItemList& volts, ItemList& brightness)
{
    // Any other list size leaves the table and the dirty flag untouched.
    if (volts.count(false) != kDimmerPointCount || brightness.count(false) != kDimmerPointCount)
        return;
    std::array<int, kDimmerPointCount> v{};
    std::array<int, kDimmerPointCount> b{};
    std::array<int, kDimmerPointCount> order{};
    for (int i = 0; i < kDimmerPointCount; ++i) {
        // Reads the bound globals rather than the items. This matches only because the page binds
        // item i of each list to gDimmerVolts[i] and gDimmerBrightness[i].
        v[i] = gDimmerVolts[i].load(std::memory_order_relaxed);
        b[i] = gDimmerBrightness[i].load(std::memory_order_relaxed);
        order[i] = i;
    }
    // Used points come before unused ones, and used points go up by voltage. All unused points
    // hold -1 and compare equal, so stable_sort keeps them in their old order. For example,
    // voltages {0, 1200, -1, 600, -1, ...} give the order 0, 3, 1, 2, 4, ...
    std::stable_sort(order.begin(), order.end(), [&v](int x, int y) {
        const bool xUsed = v[x] >= 0;
        const bool yUsed = v[y] >= 0;
        if (xUsed != yUsed)
            return xUsed;
        return v[x] < v[y];
    });
    // When the order is already the identity, nothing is written back and the settings are not
    // marked changed.
    bool moved = false;
    for (int i = 0; i < kDimmerPointCount; ++i)
        moved = moved || order[i] != i;
    if (!moved)
        return;
    for (int i = 0; i < kDimmerPointCount; ++i) {
        // Entry i receives the values of old point order[i]. Entries that are not IntegerItems are
        // skipped, and their bound global keeps its old value.
        auto* voltsItem = dynamic_cast<IntegerItem*>(volts.at(i));
        auto* brightnessItem = dynamic_cast<IntegerItem*>(brightness.at(i));
        if (voltsItem != nullptr)
            voltsItem->setValue(v[order[i]]);
        if (brightnessItem != nullptr)
            brightnessItem->setValue(b[order[i]]);
    }
    // The table changed without the knob: it is saved with the next SAVE.
    if (SettingsStore* store = gSettingsStore)
        store->markDirty();
}

DimmerTablesPage::DimmerTablesPage(int left, int top, int right, int bottom)
    : SetupListPage(nullptr, left, top, right, bottom),
      volts_(std::make_unique<ItemList>(true)),
      brightness_(std::make_unique<ItemList>(true)),
      minimum_(std::make_unique<ItemList>(true))
{
    // The value is stored in hundredths too: 0.01 per step from 0 to 3000, so it reads 0.00V to
    // 30.00V, and it starts at 0.
    minimum_->add(new FormattedIntegerItem(kDimmerMinimumKey, L"Minimum Input Voltage", L"%.2fV", 0.01f, 0, 3000,
                                           0, &gDimmerMinVolts));
    for (int i = 0; i < kDimmerPointCount; ++i) {
        // The brightness item keeps a pointer to its own point's voltage item and reads it on
        // every draw to decide whether to stay blank.
        auto* volts = new DimmerVoltsItem(kDimmerVoltsFirstKey + static_cast<SettingKey>(i), &gDimmerVolts[i]);
        volts_->add(volts);
        brightness_->add(new DimmerBrightnessItem(kDimmerBrightnessFirstKey + static_cast<SettingKey>(i),
                                                  &gDimmerBrightness[i], volts));
    }
    // The two start points, before the settings are read.
    static_cast<IntegerItem*>(volts_->at(0))->setValue(0);
    static_cast<IntegerItem*>(brightness_->at(0))->setValue(0);
    // 1200 is 12.00 V at 100 %. Every other point keeps the -1 default, so a fresh table has two
    // points in use.
    static_cast<IntegerItem*>(volts_->at(1))->setValue(1200);
    static_cast<IntegerItem*>(brightness_->at(1))->setValue(100);

    // The lists are registered in the order minimum, voltages, brightnesses. Without a store the
    // page still works, but nothing is loaded or saved.
    if (gSettingsStore != nullptr) {
        gSettingsStore->addItemList(minimum_.get());
        gSettingsStore->addItemList(volts_.get());
        gSettingsStore->addItemList(brightness_.get());
    }
    // The cursor starts on cell 0, the minimum input voltage.
    setCurrentItem(cellItem(0));
}

DimmerTablesPage::~DimmerTablesPage() = default;

// Cells map to lists by offset. With ten points, cell 5 is voltage index 4 and cell 13 is
// brightness index 13 - 1 - 10 = 2. Any cell outside 0 to kLastCell gives null.
SetupItem* DimmerTablesPage::cellItem(int cell) const
{
    if (cell == 0)
        return minimum_->at(0);
    if (cell >= 1 && cell <= kDimmerPointCount)
        return volts_->at(cell - 1);
    if (cell > kDimmerPointCount && cell <= kLastCell)
        return brightness_->at(cell - 1 - kDimmerPointCount);
    return nullptr;
}

void DimmerTablesPage::deactivate()
{
    // The sort runs before the base class deactivates, so the table is already ascending by the
    // time the page is left.
    sortDimmerTable(*volts_, *brightness_);
    SetupListPage::deactivate();
}

void DimmerTablesPage::cursorDown()
{
    // Stops at the last cell without wrapping. The current item is still reset, so it always
    // follows the cursor.
    if (cursor() < kLastCell)
        setCursor(cursor() + 1);
    setCurrentItem(cellItem(cursor()));
}

void DimmerTablesPage::cursorUp()
{
    // Stops at cell 0 without wrapping. As with cursorDown, the current item is reset even when
    // the cursor does not move.
    if (cursor() > 0)
        setCursor(cursor() - 1);
    setCurrentItem(cellItem(cursor()));
}

void DimmerTablesPage::incrementCurrent()
{
    // A cursor with no item, which cellItem reports as null, makes the knob do nothing.
    if (SetupItem* item = cellItem(cursor()))
        item->increment();
}

void DimmerTablesPage::decrementCurrent()
{
    if (SetupItem* item = cellItem(cursor()))
        item->decrement();
}

void DimmerTablesPage::draw(host::DrawContext& dc)
{
    SetupDrawingState saved(dc);
    const host::Rect page = rect();
    // The column split sits 5 pixels left of the page centre. Both columns, the title and the
    // minimum row are all placed relative to it.
    const int m = (page.left + page.right) / 2 - 5;
    const int cursorCell = cursor();
    const host::PenRef grey1 = host::Pen::solid(1, kDimmerGrey);

    // 1. Title and the line below it.
    const wchar_t* title = L"External Dimmer Tables";
    const host::Size t = dc.textExtent(title);
    // The title's text height is used as the row height for every row below.
    const int h = t.cy;
    dc.drawTextAt(m - t.cx / 2, page.top, title);
    int y = page.top + h + 1;
    dc.selectPen(host::Pen::whitePen());
    drawSetupLine(dc, {page.left, y}, {page.right + 1, y});
    y += 4;

    // 2. The minimum input voltage row.
    SetupItem* minimum = minimum_->at(0);
    const wchar_t* label = minimum->label();
    const host::Size l = dc.textExtent(label);
    // The label is right-aligned so that it ends 5 pixels left of the split. The value box starts
    // 5 pixels right of it and is 100 wide.
    dc.drawTextAt(m - 5 - l.cx, y, label);
    const host::Rect minimumRect{m + 5, y, m + 105, y + h};
    minimum->drawValue(dc, minimumRect);
    if (cursorCell == 0) {
        // A small right-pointing triangle, 6 pixels wide, drawn just left of the label's first
        // character.
        drawCursorMark(dc, {{{m - l.cx - 16, y + 1}, {m - l.cx - 16, y + h - 1}, {m - l.cx - 10, y + h / 2}}});
        // The frame is white while the value is being edited and grey otherwise.
        drawFrame(dc, {minimumRect.left - 2, y - 1, minimumRect.right + 2, y + h + 1},
                  editing() ? host::Pen::whitePen() : grey1);
    }
    y += h + 6;

    // 3. Column headings.
    host::Rect voltageHead{m - 100, y, m, y + h};
    dc.drawTextInRect(L"Voltage", voltageHead, host::dt::kCenter | host::dt::kSingleLine);
    host::Rect brightnessHead{m, y, m + 100, y + h};
    dc.drawTextInRect(L"Brightness", brightnessHead, host::dt::kCenter | host::dt::kSingleLine);
    y += h + 2;

    // 4. The ten rows, 5. the cursor cell.
    host::Rect cursorRect{};
    bool cursorInGrid = false;
    for (int i = 0; i < kDimmerPointCount; ++i) {
        // Cells are h + 2 high but rows step only h + 1, so neighbouring rows' frames overlap by
        // one pixel.
        const host::Rect voltsCell{m - 100, y, m, y + h + 2};
        const host::Rect brightnessCell{m, y, m + 100, y + h + 2};
        drawFrame(dc, voltsCell, grey1);
        drawFrame(dc, brightnessCell, grey1);
        volts_->at(i)->drawValue(dc, voltsCell);
        brightness_->at(i)->drawValue(dc, brightnessCell);
        // Cursor cells 1 to kDimmerPointCount pick the voltage cell of row i, and the cells after
        // them pick the brightness cell of the same row.
        if (cursorCell == i + 1) {
            cursorRect = voltsCell;
            cursorInGrid = true;
        } else if (cursorCell == i + 1 + kDimmerPointCount) {
            cursorRect = brightnessCell;
            cursorInGrid = true;
        }
        y += h + 1;
    }
    // The cursor frame is drawn after the whole grid so that later rows' grey frames cannot paint
    // over it. It is 3 pixels wide, white while editing and grey otherwise.
    if (cursorInGrid)
        drawFrame(dc, cursorRect, editing() ? host::Pen::solid(3, host::rgb(255, 255, 255)) : host::Pen::solid(3, kDimmerGrey));
    // Keeps the current item in step with the cursor on every redraw.
    setCurrentItem(cellItem(cursorCell));
}
