/*
 * Tests the external dimmer table page, whose integer cells edit the globals gDimmerMinVolts,
 * gDimmerVolts and gDimmerBrightness directly. Cell 0 is the minimum input voltage, cells 1 to 10
 * hold the point voltages and cells 11 to 20 their brightnesses. Voltages are in hundredths of a
 * volt, and -1 marks an empty point. Leaving the page sorts the points by voltage. Drawing is
 * checked through the texts a DrawRecorder captures, not through pixels.
 */
#include "setup_pages/dimmer_tables_page.h"

#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "settings/dimmer_table_settings.h"
#include "settings/integer_item.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Every cell is taken to be an IntegerItem, since the tests edit all of cells 0 to 20 through
// setValue and value.
IntegerItem& cell(const DimmerTablesPage& page, int index) { return *static_cast<IntegerItem*>(page.cellItem(index)); }

void setPoint(DimmerTablesPage& page, int point, int volts, int brightness)
{
    // point runs 0 to 9; its voltage cell is 1 + point and its brightness cell is 11 + point.
    cell(page, 1 + point).setValue(volts);
    cell(page, 11 + point).setValue(brightness);
}

std::vector<std::wstring> dimmerTexts(DimmerTablesPage& page)
{
    // Draws the page into a 400 by 320 picture with a recorder attached and keeps only the texts
    // of drawTextAt and drawTextInRect calls, in call order.
    auto recorder = std::make_shared<host::DrawRecorder>();
    host::DrawContext dc{host::Picture::makeRgb32(400, 320)};
    dc.attachRecorder(recorder);
    page.draw(dc);
    std::vector<std::wstring> out;
    for (const auto& c : recorder->calls())
        if (c.name == "drawTextAt" || c.name == "drawTextInRect")
            out.push_back(c.text);
    return out;
}

int countOf(const std::vector<std::wstring>& texts, const std::wstring& t)
{
    int n = 0;
    for (const auto& s : texts)
        n += s == t ? 1 : 0;
    return n;
}

}  // namespace

TEST(DimmerTablesPage, StartsWithTwoPointsAndSortsByVoltageOnLeavingWithTheirBrightnesses)
{
    DimmerTablesPage page(0, 0, 400, 320);
    // A new page starts with 0 V at 0 %, then 12.00 V (1200) at 100 %, with every later point
    // empty.
    EXPECT_EQ(gDimmerVolts[0].load(), 0);
    EXPECT_EQ(gDimmerBrightness[0].load(), 0);
    EXPECT_EQ(gDimmerVolts[1].load(), 1200);
    EXPECT_EQ(gDimmerBrightness[1].load(), 100);
    EXPECT_EQ(gDimmerVolts[2].load(), -1);

    setPoint(page, 0, 900, 40);
    setPoint(page, 1, 1200, 90);
    setPoint(page, 2, 500, 10);
    setPoint(page, 3, -1, 70);
    setPoint(page, 4, 700, 30);
    // Leaving sorts by voltage and carries each brightness with its voltage: 500/10, 700/30,
    // 900/40, 1200/90. The empty -1 point comes last and still holds 70, and the cells show the
    // sorted order too.
    page.deactivate();
    const int volts[] = {500, 700, 900, 1200, -1};
    const int brightness[] = {10, 30, 40, 90, 70};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(gDimmerVolts[i].load(), volts[i]) << i;
        EXPECT_EQ(gDimmerBrightness[i].load(), brightness[i]) << i;
        EXPECT_EQ(cell(page, 1 + i).value(), volts[i]) << i;
    }
}

TEST(DimmerTablesPage, SortLeavesListsWithoutTheirTenItemsAlone)
{
    DimmerTablesPage page(0, 0, 400, 320);
    setPoint(page, 0, 900, 40);
    setPoint(page, 1, 500, 10);
    ItemList shortList(false);
    shortList.add(page.cellItem(1));
    // sortDimmerTable only acts on a voltage list of ten items, so with one item the globals keep
    // 900 then 500.
    sortDimmerTable(shortList, page.brightnessList());
    EXPECT_EQ(gDimmerVolts[0].load(), 900);
    EXPECT_EQ(gDimmerVolts[1].load(), 500);
}

TEST(DimmerTablesPage, CursorRunsFromTheMinimumToTheLastBrightnessAndKnobStepsTheCell)
{
    DimmerTablesPage page(0, 0, 400, 320);
    // Cursor 0 cannot go further up. It is the minimum voltage, which steps by 1 and stops at 0
    // when turned down twice from 1.
    page.cursorUp();
    EXPECT_EQ(page.cursor(), 0);
    page.incrementCurrent();
    EXPECT_EQ(gDimmerMinVolts.load(), 1);
    page.decrementCurrent();
    page.decrementCurrent();
    EXPECT_EQ(gDimmerMinVolts.load(), 0);
    // Extra downs stop at the last brightness cell, 20, where the value is held at 100 and turns
    // down to 99.
    for (int i = 0; i < 25; ++i)
        page.cursorDown();
    EXPECT_EQ(page.cursor(), DimmerTablesPage::kLastCell);
    EXPECT_EQ(page.currentItem(), page.cellItem(20));
    page.incrementCurrent();
    EXPECT_EQ(gDimmerBrightness[9].load(), 100);  // held at 100
    page.decrementCurrent();
    EXPECT_EQ(gDimmerBrightness[9].load(), 99);
}

TEST(DimmerTablesPage, EmptyPointsDrawBlankCellsEvenWithABrightness)
{
    DimmerTablesPage page(0, 0, 400, 320);
    setPoint(page, 2, 750, 55);
    // Point 3 (index 2) draws "7.50V" and "55%", and point 2 draws "12.00V" and "100%". The seven
    // empty points draw neither a voltage nor a brightness.
    const auto texts = dimmerTexts(page);
    EXPECT_EQ(countOf(texts, L"External Dimmer Tables"), 1);
    EXPECT_EQ(countOf(texts, L"Minimum Input Voltage"), 1);
    EXPECT_EQ(countOf(texts, L"0.00V"), 2);  // the minimum and point 1
    EXPECT_EQ(countOf(texts, L"12.00V"), 1);
    EXPECT_EQ(countOf(texts, L"7.50V"), 1);
    EXPECT_EQ(countOf(texts, L"55%"), 1);
    EXPECT_EQ(countOf(texts, L"0%"), 1);
    EXPECT_EQ(countOf(texts, L"100%"), 1);  // the seven empty points hold 100 but draw nothing
}
