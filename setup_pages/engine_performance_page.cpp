/*
 * Builds and draws the engine performance grid: six item lists (rated horsepower, then five
 * ten-row columns) whose cells are bound to the gPower* arrays. The constructor fills the lists,
 * itemAt maps a cursor position onto a list and row, and draw lays the cells out in that same
 * position order and publishes the cell under the cursor with setCurrentItem. Leaving the page
 * calls sortTables, which reorders each table's rows by its key column and carries the other
 * columns' values along. MAP and delta-HP cells point at the RPM or altitude cell of their row and
 * draw only when that cell is set.
 */
#include "setup_pages/engine_performance_page.h"

#include "engine/fuel_power.h"
#include "host/draw_context.h"
#include "host/font.h"
#include "host/format.h"
#include "settings/engine_performance_settings.h"
#include "settings/settings_store.h"
#include "settings/setup_drawing.h"
#include "settings/setup_tree.h"
#include "setup_pages/setup_grid.h"

#include <algorithm>

namespace {

constexpr unsigned kPerfCentred = host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoPrefix;
// Left edges of the five table columns from the page's left edge: RPM, 55 % MAP, 75 % MAP,
// altitude, delta HP.
constexpr int kPerfColumnX[5] = {1, 66, 131, 246, 311};

void drawPerfCentred(host::DrawContext& dc, const host::Rect& valueRect, const std::wstring& text)
{
    host::Rect r = valueRect;
    dc.drawTextInRect(text, r, kPerfCentred);
}

// Orders rows by their key, ascending, rows whose key is 0 or less last.
void perfOrder(const int (&key)[kPowerTableRows], int (&order)[kPowerTableRows])
{
    for (int i = 0; i < kPowerTableRows; ++i)
        order[i] = i;
    // Rows with a key of 1 or more come first in ascending order, then the rest, also ascending;
    // e.g. keys {2400, 0, 2000} give order {2, 0, 1}. std::sort is not stable, so rows with equal
    // keys may land in either order.
    std::sort(order, order + kPowerTableRows, [&](int a, int b) {
        const bool usedA = key[a] >= 1, usedB = key[b] >= 1;
        if (usedA != usedB)
            return usedA;
        return key[a] < key[b];
    });
}

void openEnginePerformancePage()
{
    // Does nothing while no performance page exists.
    if (SetupPage* page = gEnginePerformancePage)
        page->activate();
}

}  // namespace

RpmCell::RpmCell(SettingKey key, std::atomic<int>* bound) : RpmCell(key, 10, 9990, bound) {}

RpmCell::RpmCell(SettingKey key, int step, int max, std::atomic<int>* bound)
    : IntegerItem(key, nullptr, step, 0, max, 0, bound)
{
}

void RpmCell::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const int v = value();
    // A zero RPM or altitude marks an empty row, which is left blank.
    if (v > 0)
        drawPerfCentred(dc, valueRect, host::format(L"%d", v));
}

AltitudeCell::AltitudeCell(SettingKey key, std::atomic<int>* bound) : RpmCell(key, 1000, 99000, bound) {}

MapCell::MapCell(SettingKey key, std::atomic<float>* bound, const RpmCell* rpm)
    : FloatItem(key, nullptr, 0.0f, 100.0f, 0.0f, bound), rpm_(rpm)
{
}

void MapCell::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const float v = value();
    // A MAP shows only when positive and its row's RPM is set, so MAP values left in an emptied
    // row stay hidden.
    if (v > 0.0f && rpm_ != nullptr && rpm_->value() >= 1)
        drawPerfCentred(dc, valueRect, host::format(L"%.1f", static_cast<double>(v)));
}

DeltaHpCell::DeltaHpCell(SettingKey key, std::atomic<float>* bound, const AltitudeCell* altitude)
    : FloatItem(key, nullptr, -100.0f, 100.0f, 0.0f, bound), altitude_(altitude)
{
}

void DeltaHpCell::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    // Unlike MAP, a zero change still shows as 0.0 once the altitude is set, since the range runs
    // from -100 to 100.
    if (altitude_ != nullptr && altitude_->value() >= 1)
        drawPerfCentred(dc, valueRect, host::format(L"%.1f", static_cast<double>(value())));
}

EnginePerformancePage::EnginePerformancePage(int left, int top, int right, int bottom)
    : SetupListPage(nullptr, left, top, right, bottom)
{
    // Each of the six lists is created here and deleted in the destructor.
    for (ItemList*& list : lists_)
        list = new ItemList(true);
    lists_[0]->add(new IntegerItem(167, L"Rated Horsepower:", 1, 0, 1000, 0, &gRatedHorsepower));
    // Keys run per column in blocks of ten: row 3 gets RPM 171, 55 % MAP 181 and 75 % MAP 191. The
    // RPM cell is made first so that both MAP cells can point at it.
    for (int row = 0; row < kPowerTableRows; ++row) {
        const auto k = static_cast<SettingKey>(row);
        auto* rpm = new RpmCell(168 + k, &gPowerRpm[row]);
        lists_[1]->add(rpm);
        lists_[2]->add(new MapCell(178 + k, &gPowerMap55[row], rpm));
        lists_[3]->add(new MapCell(188 + k, &gPowerMap75[row], rpm));
    }
    for (int row = 0; row < kPowerTableRows; ++row) {
        const auto k = static_cast<SettingKey>(row);
        // Altitude keys run 198..207 and delta HP 208..217, each delta cell pointing at its row's
        // altitude cell.
        auto* altitude = new AltitudeCell(198 + k, &gPowerAltitude[row]);
        lists_[4]->add(altitude);
        lists_[5]->add(new DeltaHpCell(208 + k, &gPowerDeltaHp[row], altitude));
    }
    if (gSettingsStore != nullptr) {
        for (ItemList* list : lists_)
            gSettingsStore->addItemList(list);
    }
}

EnginePerformancePage::~EnginePerformancePage()
{
    for (ItemList* list : lists_)
        delete list;
}

SetupItem* EnginePerformancePage::itemAt(int position) const
{
    if (position < 0 || position >= kPositions)
        return nullptr;
    // Position 0 is the horsepower; positions 1..50 run column by column, ten rows each, matching
    // draw's p = 1 + 10 * c + row. E.g. position 23 gives list 1 + 22 / 10 = 3 and row 22 % 10 =
    // 2, the third row's 75 % MAP.
    const int k = position == 0 ? 0 : 1 + (position - 1) / 10;
    const int row = position == 0 ? 0 : (position - 1) % 10;
    const ItemList* list = lists_[static_cast<std::size_t>(k)];
    return list != nullptr && row < list->count(false) ? list->at(row) : nullptr;
}

void EnginePerformancePage::deactivate()
{
    // Sorting before the base deactivate leaves the tables ordered whenever the page is left.
    sortTables();
    SetupListPage::deactivate();
}

void EnginePerformancePage::cursorDown()
{
    // The cursor stops at both ends rather than wrapping.
    if (cursor() < kPositions - 1)
        setCursor(cursor() + 1);
}

void EnginePerformancePage::cursorUp()
{
    if (cursor() > 0)
        setCursor(cursor() - 1);
}

void EnginePerformancePage::sortTables()
{
    auto full = [](const ItemList* list) { return list != nullptr && list->count(false) == kPowerTableRows; };
    // A table is sorted only when all its columns hold every row, since the casts and index loops
    // below expect kPowerTableRows items per list.
    if (full(lists_[1]) && full(lists_[2]) && full(lists_[3])) {
        int rpm[kPowerTableRows];
        float map55[kPowerTableRows], map75[kPowerTableRows];
        // Values are copied out first because writing row k in place would overwrite a value that
        // a later order[k] still needs.
        for (int i = 0; i < kPowerTableRows; ++i) {
            rpm[i] = static_cast<IntegerItem*>(lists_[1]->at(i))->value();
            map55[i] = static_cast<FloatItem*>(lists_[2]->at(i))->value();
            map75[i] = static_cast<FloatItem*>(lists_[3]->at(i))->value();
        }
        int order[kPowerTableRows];
        perfOrder(rpm, order);
        for (int k = 0; k < kPowerTableRows; ++k) {
            // The MAP values follow their RPM, so each row stays together.
            static_cast<IntegerItem*>(lists_[1]->at(k))->setValue(rpm[order[k]]);
            static_cast<FloatItem*>(lists_[2]->at(k))->setValue(map55[order[k]]);
            static_cast<FloatItem*>(lists_[3]->at(k))->setValue(map75[order[k]]);
        }
    }
    if (full(lists_[4]) && full(lists_[5])) {
        int altitude[kPowerTableRows];
        float delta[kPowerTableRows];
        for (int i = 0; i < kPowerTableRows; ++i) {
            altitude[i] = static_cast<IntegerItem*>(lists_[4]->at(i))->value();
            delta[i] = static_cast<FloatItem*>(lists_[5]->at(i))->value();
        }
        int order[kPowerTableRows];
        perfOrder(altitude, order);
        for (int k = 0; k < kPowerTableRows; ++k) {
            static_cast<IntegerItem*>(lists_[4]->at(k))->setValue(altitude[order[k]]);
            static_cast<FloatItem*>(lists_[5]->at(k))->setValue(delta[order[k]]);
        }
    }
}

void EnginePerformancePage::draw(host::DrawContext& dc)
{
    SetupDrawingState saved(dc);
    const host::Rect page = rect();
    const int h = gridLineHeight(dc);
    // d splits the label from the value box: e.g. a page from 0 to 430 gives d = 210, so the label
    // ends at 205 and the box spans 213..270.
    const int d = (page.left + page.right) / 2 - 5;
    const int position = cursor();
    const bool edit = editing();
    SetupItem* current = nullptr;
    host::Rect currentRect{};

    // 1. Title and rule.
    int y = drawGridTitle(dc, L"Engine Performance", d, page.top, page.left, page.right);

    // 2. Rated horsepower.
    if (SetupItem* hp = itemAt(0)) {
        const host::Size s = dc.textExtent(hp->label());
        dc.drawTextAt(d - 5 - s.cx, y, hp->label());
        const host::Rect box{d + 3, y - 1, d + 60, y + h + 1};
        hp->drawValue(dc, {d + 5, y, box.right - 1, y + h});
        if (position == 0) {
            current = hp;
            // A small triangle left of the label, pointing right at mid-height, marks the
            // horsepower line.
            drawCursorMark(dc, {{{d - 5 - s.cx - 11, y + 1}, {d - 5 - s.cx - 11, y + h - 1}, {d - 5 - s.cx - 5, y + h / 2}}});
            // White while editing, grey while only selected.
            drawFrame(dc, box, edit ? host::Pen::whitePen() : host::Pen::solid(1, host::rgb(127, 127, 127)));
        }
    }
    y += h + 3;

    // 3. Group and column headings (screen x).
    drawCentredText(dc, L"Sea Level Performance", 66, 196, y, h);
    drawCentredText(dc, L"Altitude Performance", 246, 426, y, h);
    y += h;
    static const wchar_t* const heads[5] = {L"RPM", L"55% MAP", L"75% MAP", L"Altitude", L"Delta HP"};
    static const int headX[5][2] = {{1, 66}, {66, 131}, {131, 196}, {246, 311}, {311, 376}};
    for (int c = 0; c < 5; ++c)
        drawCentredText(dc, heads[c], headX[c][0], headX[c][1], y, h);
    y += h + 2;

    // 4. The cells of the five columns.
    for (int c = 0; c < 5; ++c) {
        const int x = page.left + kPerfColumnX[c];
        for (int row = 0; row < kPowerTableRows; ++row) {
            const int p = 1 + 10 * c + row;
            SetupItem* item = itemAt(p);
            if (item == nullptr)
                continue;
            // Rows step by h + 1 while boxes are h + 2 tall, so neighbouring boxes share a
            // one-pixel edge; the 65-pixel width matches the column spacing.
            const host::Rect box{x, y + row * (h + 1), x + 65, y + row * (h + 1) + h + 2};
            drawGridCell(dc, *item, box);
            if (p == position) {
                current = item;
                currentRect = box;
            }
        }
    }
    // Null when the position's item is missing, so no earlier item stays published.
    setCurrentItem(current);

    // 5. The current cell's frame.
    if (current != nullptr && position > 0)
        drawGridCursor(dc, currentRect, edit);
}

void EnginePerformanceItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    // The text is chosen again on each draw from isPowerTableValid.
    drawValueText(dc, valueRect, isPowerTableValid() ? L"Valid" : L"Invalid");
}

void EnginePerformanceItem::increment() { openEnginePerformancePage(); }
void EnginePerformanceItem::decrement() { openEnginePerformancePage(); }
int EnginePerformanceItem::select()
{
    openEnginePerformancePage();
    return 1;
}
