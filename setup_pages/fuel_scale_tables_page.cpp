/*
 * Edits three tanks' fuel scale tables. Each tank has a column of probe set points paired with a
 * column of actual values, both in tenths, giving six item lists bound to the global tables. A
 * cursor position p addresses list p / 10, row p % 10, and the constructor, cell, draw and
 * captureFuelProbeReading all share that layout. Empty rows hold -1, and leaving the page sorts
 * each tank's rows so set points come first in ascending probe order. The status item summarises
 * which tanks have valid tables and opens the page.
 */
#include "setup_pages/fuel_scale_tables_page.h"

#include "engine/engine_page.h"
#include "engine/fuel_power.h"
#include "engine/gauge_items.h"
#include "host/draw_context.h"
#include "host/font.h"
#include "host/format.h"
#include "settings/engine_performance_settings.h"
#include "settings/settings_store.h"
#include "settings/setup_drawing.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_tree.h"
#include "setup_pages/setup_grid.h"
#include "setup_pages/setup_page_menus.h"

#include <algorithm>

namespace {

// -1 marks an empty row; 32000 tenths is 3200.0.
constexpr int kFuelCellMin = -1;
constexpr int kFuelCellMax = 32000;
// Each key is 258 + 10 × list + row; for example, the center tank's probe list 2, row 3 is key
// 281, and its actual is key 291.
constexpr SettingKey kFuelFirstKey = 258;
constexpr int kFuelColumnX[3] = {1, 134, 267};
constexpr const wchar_t* kFuelTankHeadings[3] = {L"Left Tank", L"Center Tank", L"Right Tank"};

// Even list numbers are a tank's probe table and odd ones its actual table. list is not range
// checked and must be 0 to 5.
std::atomic<int>* fuelTableOf(int list)
{
    static std::atomic<int>* const tables[6] = {gFuelProbeLeft,   gFuelActualLeft, gFuelProbeCenter,
                                                gFuelActualCenter, gFuelProbeRight, gFuelActualRight};
    return tables[list];
}

void drawFuelTenths(host::DrawContext& dc, const host::Rect& valueRect, int tenths)
{
    host::Rect r = valueRect;
    // Values are tenths, so 125 prints as 12.5.
    dc.drawTextInRect(host::format(L"%.1f", tenths * 0.1), r,
                      host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoPrefix);
}

// Set points (probe not negative) first, each group ascending.
bool fuelProbeBefore(int a, int b)
{
    // With mixed signs, the non-negative value comes first. With the same sign, order is
    // ascending, so {-1, 30, 10} sorts to 10, 30, -1.
    if ((a >= 0) != (b >= 0))
        return a >= 0;
    return a < b;
}

}  // namespace

FuelProbeCellItem::FuelProbeCellItem(SettingKey key, std::atomic<int>* bound)
    : IntegerItem(key, nullptr, 1, kFuelCellMin, kFuelCellMax, -1, bound)
{
}

void FuelProbeCellItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const int v = value();
    // An empty (-1) probe draws nothing.
    if (v >= 0)
        drawFuelTenths(dc, valueRect, v);
}

FuelActualCellItem::FuelActualCellItem(SettingKey key, std::atomic<int>* bound, const FuelProbeCellItem* probe)
    : IntegerItem(key, nullptr, 1, kFuelCellMin, kFuelCellMax, -1, bound), probe_(probe)
{
}

void FuelActualCellItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const int v = value();
    // An actual value shows only while its row's probe is set, so clearing a probe hides the
    // actual without erasing it.
    if (v >= 0 && probe_ != nullptr && probe_->value() >= 0)
        drawFuelTenths(dc, valueRect, v);
}

// Returns false, leaving reading untouched, when there is no engine page, the tank is not 0 to 2,
// the page has no item for the tank, or its present flag is 0.
bool fuelUncorrectedReading(int tank, float& reading)
{
    const EnginePage* page = gEnginePage;
    if (page == nullptr)
        return false;
    const TankFuelItem* item = nullptr;
    const std::atomic<std::int32_t>* present = nullptr;
    switch (tank) {
    case 0: item = page->leftTank; present = &page->leftTankPresent; break;
    case 1: item = page->centerTank; present = &page->centerTankPresent; break;
    case 2: item = page->rightTank; present = &page->rightTankPresent; break;
    default: return false;
    }
    if (item == nullptr || present->load(std::memory_order_relaxed) == 0)
        return false;
    reading = item->rawLevel();
    return true;
}

void FuelUncorrectedItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    float reading = 0.0f;
    if (!fuelUncorrectedReading(tank_, reading))
        return;
    host::Rect r = valueRect;
    dc.drawTextInRect(host::format(L"%.1f", static_cast<double>(reading)), r,
                      host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoPrefix);
}

FuelScaleTablesPage::FuelScaleTablesPage(int left, int top, int right, int bottom)
    : SetupListPage(nullptr, left, top, right, bottom)
{
    // The uncorrected items live outside the lists and are not registered with the settings store.
    for (int tank = 0; tank < 3; ++tank)
        uncorrected_[static_cast<std::size_t>(tank)] = new FuelUncorrectedItem(tank);
    for (int tank = 0; tank < 3; ++tank) {
        auto* probes = new ItemList(true);
        auto* actuals = new ItemList(true);
        const int probeList = 2 * tank;
        for (int row = 0; row < kFuelScaleRows; ++row) {
            // Each actual item keeps a pointer to its row's probe, which its drawValue reads.
            auto* probe = new FuelProbeCellItem(kFuelFirstKey + static_cast<SettingKey>(10 * probeList + row),
                                                &fuelTableOf(probeList)[row]);
            probes->add(probe);
            actuals->add(new FuelActualCellItem(kFuelFirstKey + static_cast<SettingKey>(10 * (probeList + 1) + row),
                                                &fuelTableOf(probeList + 1)[row], probe));
        }
        lists_[static_cast<std::size_t>(probeList)] = probes;
        lists_[static_cast<std::size_t>(probeList + 1)] = actuals;
    }
    if (gSettingsStore != nullptr) {
        for (ItemList* list : lists_)
            gSettingsStore->addItemList(list);
    }
}

// Deletes the lists and uncorrected items this page created.
FuelScaleTablesPage::~FuelScaleTablesPage()
{
    for (ItemList* list : lists_)
        delete list;
    for (FuelUncorrectedItem* item : uncorrected_)
        delete item;
}

IntegerItem* FuelScaleTablesPage::cell(int position) const
{
    if (position < 0 || position >= kCells)
        return nullptr;
    // For example, position 37 gives list 3 (center actual), row 7. A row past the list's count
    // gives null.
    const ItemList* list = lists_[static_cast<std::size_t>(position / 10)];
    const int row = position % 10;
    if (list == nullptr || row >= list->count(false))
        return nullptr;
    return static_cast<IntegerItem*>(list->at(row));
}

void FuelScaleTablesPage::activate()
{
    SetupListPage::activate();
    showSetupEditSetMenu();
}

void FuelScaleTablesPage::deactivate()
{
    // Sorts before the base deactivation so the tables are left in order when the page closes.
    sortTables();
    SetupListPage::deactivate();
}

void FuelScaleTablesPage::cursorDown()
{
    // The cursor moves linearly through all positions: down each column, then to the top of the
    // next.
    if (cursor() + 1 < kCells)
        setCursor(cursor() + 1);
}

void FuelScaleTablesPage::cursorUp()
{
    if (cursor() > 0)
        setCursor(cursor() - 1);
}

void FuelScaleTablesPage::sortTables()
{
    for (int tank = 0; tank < 3; ++tank) {
        ItemList* probes = lists_[static_cast<std::size_t>(2 * tank)];
        ItemList* actuals = lists_[static_cast<std::size_t>(2 * tank + 1)];
        // Tanks whose lists are missing or not full length are left unsorted.
        if (probes == nullptr || actuals == nullptr || probes->count(false) != kFuelScaleRows ||
            actuals->count(false) != kFuelScaleRows)
            continue;
        // Values are copied out first and an index order is sorted, so each probe stays paired
        // with its actual when the values are written back.
        int probe[kFuelScaleRows];
        int actual[kFuelScaleRows];
        int order[kFuelScaleRows];
        for (int i = 0; i < kFuelScaleRows; ++i) {
            probe[i] = static_cast<IntegerItem*>(probes->at(i))->value();
            actual[i] = static_cast<IntegerItem*>(actuals->at(i))->value();
            order[i] = i;
        }
        // std::sort is not stable, so rows with equal probe values, such as several -1 rows, may
        // come out in either order.
        std::sort(order, order + kFuelScaleRows, [&](int a, int b) { return fuelProbeBefore(probe[a], probe[b]); });
        for (int k = 0; k < kFuelScaleRows; ++k) {
            static_cast<IntegerItem*>(probes->at(k))->setValue(probe[order[k]]);
            static_cast<IntegerItem*>(actuals->at(k))->setValue(actual[order[k]]);
        }
    }
}

void FuelScaleTablesPage::draw(host::DrawContext& dc)
{
    SetupDrawingState saved(dc);
    const host::Rect page = rect();
    const int h = gridLineHeight(dc);
    int y = drawGridTitle(dc, L"Fuel Data Scale Tables", (page.left + page.right) / 2, page.top, page.left, page.right);

    // Headings.
    for (int tank = 0; tank < 3; ++tank) {
        const int x = page.left + kFuelColumnX[tank];
        drawCentredText(dc, kFuelTankHeadings[tank], x, x + 130, y, h);
        drawCentredText(dc, L"Probe", x, x + 65, y + h, h);
        drawCentredText(dc, L"Actual", x + 65, x + 130, y + h, h);
    }
    y += 2 * h + 2;

    // The cells, column by column.
    const int position = cursor();
    SetupItem* current = nullptr;
    host::Rect currentRect{};
    for (int column = 0; column < 6; ++column) {
        // Even columns are probes at the tank's x; odd columns are actuals 65 further right.
        const int x = page.left + kFuelColumnX[column / 2] + (column % 2) * 65;
        for (int row = 0; row < kFuelScaleRows; ++row) {
            IntegerItem* item = cell(10 * column + row);
            if (item == nullptr)
                continue;
            // Boxes are 66 wide and h + 2 tall on an h + 1 pitch, so neighbouring frames overlap
            // by one pixel.
            const host::Rect box{x, y + row * (h + 1), x + 66, y + row * (h + 1) + h + 2};
            drawGridCell(dc, *item, box);
            if (10 * column + row == position) {
                current = item;
                currentRect = box;
            }
        }
    }
    // current is null when the cursor is on no drawn cell.
    setCurrentItem(current);

    // The uncorrected readings under each tank's probe column.
    const int below = y + kFuelScaleRows * (h + 1) + 4;
    for (int tank = 0; tank < 3; ++tank) {
        const int x = page.left + kFuelColumnX[tank];
        dc.drawTextAt(x, below, L"Uncorrected:");
        uncorrected_[static_cast<std::size_t>(tank)]->drawValue(dc, {x, below + h, x + 66, below + 2 * h});
    }

    // The cursor is drawn after all cells so the overlapping neighbour frames do not cover it.
    if (current != nullptr)
        drawGridCursor(dc, currentRect, editing());
}

// Only a probe column (even list) of a tank that has a reading takes a value; actual columns and
// missing readings do nothing.
void captureFuelProbeReading(FuelScaleTablesPage* page)
{
    if (page != nullptr) {
        const int position = page->cursor();
        const int column = position / 10;
        float reading = 0.0f;
        if (position >= 0 && position < FuelScaleTablesPage::kCells && column % 2 == 0 &&
            fuelUncorrectedReading(column / 2, reading)) {
            if (IntegerItem* item = page->cell(position)) {
                // Converts to tenths, rounding half up for positive readings; for example, 12.34
                // gives 123.9, which stores 123 (12.3).
                const double scaled = static_cast<double>(reading) * 10.0 + 0.5;
                // Clamped to just outside -1 to 32000 before the int cast, so a huge reading
                // cannot overflow the cast.
                const double held = std::clamp(scaled, -2.0, 32001.0);
                item->setValue(static_cast<int>(held));
            }
        }
    }
}

std::wstring FuelScaleStatusItem::statusValue()
{
    static const wchar_t* const names[3] = {L" Left", L" Center", L" Right"};
    std::wstring text;
    for (int tank = 0; tank < 3; ++tank) {
        if (isFuelLevelTableValid(tank))
            text += names[tank];
    }
    // For example, with left and right valid the text is "Enabled: Left Right"; with none valid it
    // is "Disabled/Invalid".
    return text.empty() ? std::wstring(L"Disabled/Invalid") : L"Enabled:" + text;
}

void FuelScaleStatusItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, statusValue());
}

namespace {
void openFuelScaleTablesPage()
{
    // Does nothing when the page has not been created.
    if (SetupPage* page = gFuelScaleTablesPage)
        page->activate();
}
}  // namespace

void FuelScaleStatusItem::increment() { openFuelScaleTablesPage(); }
void FuelScaleStatusItem::decrement() { openFuelScaleTablesPage(); }
// increment, decrement and select all open the tables page; select also returns 1.
int FuelScaleStatusItem::select()
{
    openFuelScaleTablesPage();
    return 1;
}
