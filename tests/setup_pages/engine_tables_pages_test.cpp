// The engine performance and fuel data scale table pages: their cells, cursors, the sort when the
// pilot leaves them, the probe capture, the status lines that open them, and their pictures.
#include "base/gdi_resources.h"
#include "engine/engine_page.h"
#include "engine/fuel_power.h"
#include "engine/gauge_items.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "settings/engine_performance_settings.h"
#include "settings/settings_store.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_tree.h"
#include "setup_pages/engine_performance_page.h"
#include "setup_pages/fuel_scale_tables_page.h"
#include "setup_pages/setup_menu_actions.h"
#include "support/golden.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each test starts from reset engine settings and a fresh set-up tree. Both table pages are found
// through the global page pointers and must be of the expected types.
class TablePagesTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        resetEnginePerformanceSettings();
        ASSERT_FALSE(initSetup(0, 0, 399, 239));
        perf = dynamic_cast<EnginePerformancePage*>(gEnginePerformancePage);
        fuel = dynamic_cast<FuelScaleTablesPage*>(gFuelScaleTablesPage);
        ASSERT_NE(perf, nullptr);
        ASSERT_NE(fuel, nullptr);
    }
    void TearDown() override
    {
        // Tests point gEnginePage at a local EnginePage, so it is cleared before the set-up tree
        // is shut down.
        gEnginePage = nullptr;
        shutdownSetup();
        resetEnginePerformanceSettings();
        UnitRootFixture::TearDown();
    }

    // Performance page positions as the tests use them: 1 to 10 RPM, 11 to 20 the 55 % MAP, 21 to
    // 30 the 75 % MAP, 31 to 40 altitude and 41 to 50 delta HP, each block indexed by table row.
    IntegerItem* intCell(int position) { return static_cast<IntegerItem*>(perf->itemAt(position)); }
    FloatItem* floatCell(int position) { return static_cast<FloatItem*>(perf->itemAt(position)); }

    // The texts a drawing of the item's value puts down.
    static std::vector<std::wstring> valueTexts(SetupItem& item)
    {
        // Draws only the item's value into a 65 by 16 rect and returns the recorded texts; an
        // empty result means the cell draws nothing.
        host::DrawContext dc(host::Picture::makeRgb32(100, 20));
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc.attachRecorder(recorder);
        item.drawValue(dc, {0, 0, 65, 16});
        std::vector<std::wstring> out;
        for (const auto& c : recorder->calls())
            if (c.name == "drawTextInRect" || c.name == "drawTextAt") out.push_back(c.text);
        return out;
    }

    EnginePerformancePage* perf = nullptr;
    FuelScaleTablesPage* fuel = nullptr;
};

TEST_F(TablePagesTest, LeavingThePerformancePageSortsBothTablesWithTheirValues)
{
    // Sea level: 2500 in row 3, 2300 in row 5. Altitude: 8000 in row 2, 4000 in row 7.
    intCell(1 + 3)->setValue(2500);
    floatCell(11 + 3)->setValue(20.5f);
    floatCell(21 + 3)->setValue(24.0f);
    intCell(1 + 5)->setValue(2300);
    floatCell(11 + 5)->setValue(19.0f);
    floatCell(21 + 5)->setValue(22.5f);
    intCell(31 + 2)->setValue(8000);
    floatCell(41 + 2)->setValue(-12.0f);
    intCell(31 + 7)->setValue(4000);
    floatCell(41 + 7)->setValue(0.0f);

    // Activating then deactivating runs the sort on leaving. Rows 3 and 5 move to rows 0 and 1,
    // ordered 2300 then 2500, each MAP going with its RPM, and rows with RPM 0 follow. The
    // altitude table likewise puts 4000 before 8000.
    perf->activate();
    perf->deactivate();

    EXPECT_EQ(gPowerRpm[0].load(), 2300);
    EXPECT_FLOAT_EQ(gPowerMap55[0].load(), 19.0f);
    EXPECT_FLOAT_EQ(gPowerMap75[0].load(), 22.5f);
    EXPECT_EQ(gPowerRpm[1].load(), 2500);
    EXPECT_FLOAT_EQ(gPowerMap55[1].load(), 20.5f);
    EXPECT_FLOAT_EQ(gPowerMap75[1].load(), 24.0f);
    for (int row = 2; row < kPowerTableRows; ++row) {
        EXPECT_EQ(gPowerRpm[row].load(), 0) << row;
        EXPECT_FLOAT_EQ(gPowerMap55[row].load(), 0.0f) << row;
    }
    EXPECT_EQ(gPowerAltitude[0].load(), 4000);
    EXPECT_FLOAT_EQ(gPowerDeltaHp[0].load(), 0.0f);
    EXPECT_EQ(gPowerAltitude[1].load(), 8000);
    EXPECT_FLOAT_EQ(gPowerDeltaHp[1].load(), -12.0f);
    EXPECT_EQ(gPowerAltitude[2].load(), 0);
}

TEST_F(TablePagesTest, ATableWhoseListLacksItsTenCellsIsNotSorted)
{
    intCell(1 + 3)->setValue(2500);
    intCell(1 + 5)->setValue(2300);
    intCell(31 + 4)->setValue(3000);
    // Clearing the 55 % MAP list leaves the sea-level table with a list short of ten cells. Its
    // rows 3 and 5 stay in place, while the whole altitude table is still sorted, moving 3000 from
    // row 4 to row 0.
    perf->list(2)->clear();  // the 55 % MAP cells are gone
    perf->sortTables();
    EXPECT_EQ(gPowerRpm[3].load(), 2500);
    EXPECT_EQ(gPowerRpm[5].load(), 2300);
    EXPECT_EQ(gPowerAltitude[0].load(), 3000) << "the altitude table is whole and sorted";
}

TEST_F(TablePagesTest, PerformanceCellsShowOnlyRowsInUse)
{
    // A MAP value stays stored with RPM 0 but is not shown.
    floatCell(11)->setValue(21.0f);
    // The MAP value is stored even though, with RPM 0 in that row, neither cell draws anything
    // until 2400 is set.
    EXPECT_FLOAT_EQ(gPowerMap55[0].load(), 21.0f);
    EXPECT_TRUE(valueTexts(*floatCell(11)).empty());
    EXPECT_TRUE(valueTexts(*intCell(1)).empty());
    intCell(1)->setValue(2400);
    EXPECT_EQ(valueTexts(*floatCell(11)), std::vector<std::wstring>{L"21.0"});
    EXPECT_EQ(valueTexts(*intCell(1)), std::vector<std::wstring>{L"2400"});

    // A delta HP of 0.0 shows with an altitude, nothing without one.
    EXPECT_TRUE(valueTexts(*floatCell(41)).empty());
    intCell(31)->setValue(5000);
    // A delta HP of 0.0 draws only once its row has an altitude, here 5000.
    EXPECT_EQ(valueTexts(*floatCell(41)), std::vector<std::wstring>{L"0.0"});

    // Steps and limits of the cells.
    intCell(1)->setValue(9985);
    // 9985 turned up lands on 9990, and an altitude of 5000 steps to 6000. A delta HP set to -150
    // is held at -100.
    intCell(1)->increment();
    EXPECT_EQ(intCell(1)->value(), 9990);
    intCell(31)->increment();
    EXPECT_EQ(gPowerAltitude[0].load(), 6000);
    floatCell(41)->setValue(-150.0f);
    EXPECT_FLOAT_EQ(floatCell(41)->value(), -100.0f);
}

TEST_F(TablePagesTest, CursorsStopAtTheirEnds)
{
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    // Cursor 0 cannot go up. Sixty downs stop at 50, the last delta HP cell, whose key is 217; the
    // fuel page stops at 59 with key 317.
    perf->cursorUp();
    EXPECT_EQ(perf->cursor(), 0);
    for (int i = 0; i < 60; ++i) perf->cursorDown();
    EXPECT_EQ(perf->cursor(), 50);
    perf->draw(dc);
    EXPECT_EQ(perf->currentItem(), perf->itemAt(50));
    EXPECT_EQ(perf->currentItem()->key(), 217u);

    fuel->cursorUp();
    EXPECT_EQ(fuel->cursor(), 0);
    for (int i = 0; i < 70; ++i) fuel->cursorDown();
    EXPECT_EQ(fuel->cursor(), 59);
    fuel->draw(dc);
    EXPECT_EQ(fuel->currentItem()->key(), 317u);
}

TEST_F(TablePagesTest, FuelPointsSortOnLeavingAndTheTableTurnsValid)
{
    const int probes[3] = {100, 200, 150};
    const int actuals[3] = {50, 120, 80};
    // Fuel cells run 0 to 9 left probe, 10 to 19 left actual, 20 to 29 and 30 to 39 the center
    // pair, 40 to 49 and 50 to 59 the right pair. Probes are in tenths, so 20 draws "2.0", and -1
    // marks an empty point.
    for (int i = 0; i < 3; ++i) {
        fuel->cell(i)->setValue(probes[i]);
        fuel->cell(10 + i)->setValue(actuals[i]);
    }
    // With probes 100, 200, 150 out of order the left table is invalid. After the sort on leaving
    // they read 100, 150, 200, with actuals 50, 80, 120 carried along, and the table turns valid.
    EXPECT_FALSE(isFuelLevelTableValid(0));
    EXPECT_EQ(FuelScaleStatusItem::statusValue(), L"Disabled/Invalid");

    fuel->activate();
    fuel->deactivate();
    const int sortedProbes[3] = {100, 150, 200};
    const int sortedActuals[3] = {50, 80, 120};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gFuelProbeLeft[i].load(), sortedProbes[i]) << i;
        EXPECT_EQ(gFuelActualLeft[i].load(), sortedActuals[i]) << i;
    }
    for (int i = 3; i < kFuelScaleRows; ++i) EXPECT_EQ(gFuelProbeLeft[i].load(), -1) << i;
    EXPECT_TRUE(isFuelLevelTableValid(0));

    // A right table as well, with an empty point first: the sort puts it last.
    fuel->cell(40 + 1)->setValue(30);
    // Right rows 1 and 2 are set with row 0 empty. The sort puts 10/5 first, 30/10 second and the
    // empty point third, and the status then names both tables.
    fuel->cell(50 + 1)->setValue(10);
    fuel->cell(40 + 2)->setValue(10);
    fuel->cell(50 + 2)->setValue(5);
    fuel->sortTables();
    EXPECT_EQ(gFuelProbeRight[0].load(), 10);
    EXPECT_EQ(gFuelActualRight[0].load(), 5);
    EXPECT_EQ(gFuelProbeRight[1].load(), 30);
    EXPECT_EQ(gFuelProbeRight[2].load(), -1);
    EXPECT_EQ(FuelScaleStatusItem::statusValue(), L"Enabled: Left Right");
}

TEST_F(TablePagesTest, FuelCellsAndTheProbeCapture)
{
    // An empty actual beside a set probe shows nothing and keeps the table invalid.
    fuel->cell(0)->setValue(10);
    // Row 0 has probe 10 with actual 0, and row 1 has probe 20 with its actual unset. Row 1's
    // actual draws nothing, and the left table stays invalid.
    fuel->cell(1)->setValue(20);
    fuel->cell(10)->setValue(0);
    EXPECT_TRUE(valueTexts(*fuel->cell(11)).empty());
    EXPECT_EQ(valueTexts(*fuel->cell(1)), std::vector<std::wstring>{L"2.0"});
    EXPECT_FALSE(isFuelLevelTableValid(0));

    // Turning down from -1 stays; an empty probe turned up shows 0.0.
    fuel->cell(5)->decrement();
    // Turning down from -1 stays at -1; one step up gives 0, drawn as "0.0".
    EXPECT_EQ(fuel->cell(5)->value(), -1);
    fuel->cell(5)->increment();
    EXPECT_EQ(valueTexts(*fuel->cell(5)), std::vector<std::wstring>{L"0.0"});

    // SET with an uncorrected reading of 7.46: a probe cell takes 75, an actual cell nothing.
    EnginePage page;
    page.centerTankPresent.store(1);
    // The center tank reading of 7.46 is rounded to tenths, so SET on cell 23 (the center probe of
    // row 3) stores 75 and marks the settings store dirty.
    page.centerTank->setRawLevel(7.46f);
    gEnginePage = &page;
    fuel->activate();
    // Twenty-three downs from 0 land on cell 23; the page must be current for setupSetKey to act
    // on it.
    for (int i = 0; i < 23; ++i) fuel->cursorDown();
    ASSERT_EQ(gCurrentSetupPage.load(), fuel);
    setupSetKey();
    EXPECT_EQ(gFuelProbeCenter[3].load(), 75);
    EXPECT_EQ(valueTexts(*fuel->cell(23)), std::vector<std::wstring>{L"7.5"});
    EXPECT_TRUE(gSettingsStore->isDirty());
    for (int i = 0; i < 10; ++i) fuel->cursorDown();  // 33: center actual, row 3
    // SET on an actual cell takes no reading, so the center actual of row 3 stays -1.
    setupSetKey();
    EXPECT_EQ(gFuelActualCenter[3].load(), -1);

    // A tank without a gauge on the engine page shows no reading and takes none.
    FuelUncorrectedItem left(0), center(1);
    // Only the center tank is marked present on this EnginePage. The left reading draws nothing,
    // and the center one draws 7.46 as "7.5".
    EXPECT_TRUE(valueTexts(left).empty());
    EXPECT_EQ(valueTexts(center), std::vector<std::wstring>{L"7.5"});
    fuel->deactivate();
    // gEnginePage points at the local page and is cleared before that page goes out of scope.
    gEnginePage = nullptr;
}

TEST_F(TablePagesTest, StatusLinesOpenTheirPages)
{
    EnginePerformanceItem perfLine(L"Engine Performance");
    FuelScaleStatusItem fuelLine(L"Fuel Data Scale");
    // With default settings the performance line reads "Invalid". select returns 1 and makes the
    // performance page current, and turning the fuel line up opens the fuel page.
    EXPECT_EQ(valueTexts(perfLine), std::vector<std::wstring>{L"Invalid"});
    EXPECT_EQ(perfLine.select(), 1);
    EXPECT_EQ(gCurrentSetupPage.load(), perf);
    perf->deactivate();
    fuelLine.increment();
    EXPECT_EQ(gCurrentSetupPage.load(), fuel);
    fuel->deactivate();

    // Valid: two increasing sea-level rows with both pressures and one altitude row.
    for (int row = 0; row < 2; ++row) {
        // RPM 2000 and 2300 with MAPs 18/22 and 19/23, plus an altitude of 1000 in row 0, are
        // enough for "Valid".
        intCell(1 + row)->setValue(2000 + 300 * row);
        floatCell(11 + row)->setValue(18.0f + row);
        floatCell(21 + row)->setValue(22.0f + row);
    }
    intCell(31)->setValue(1000);
    EXPECT_EQ(valueTexts(perfLine), std::vector<std::wstring>{L"Valid"});
}

TEST_F(TablePagesTest, TheCellsAreSavedAndLoadedByKey)
{
    // Saving writes the dirty store. Shutting down and resetting clears the globals, and initSetup
    // loads the stored values back by key. Row 2's RPM 2450 and the row 4 center probe (cell 24)
    // return, both in the globals and in the cell.
    intCell(1 + 2)->setValue(2450);
    fuel->cell(20 + 4)->setValue(123);
    gSettingsStore->markDirty();
    gSettingsStore->save(false);
    shutdownSetup();
    resetEnginePerformanceSettings();
    ASSERT_TRUE(initSetup(0, 0, 399, 239));
    perf = dynamic_cast<EnginePerformancePage*>(gEnginePerformancePage);
    fuel = dynamic_cast<FuelScaleTablesPage*>(gFuelScaleTablesPage);
    EXPECT_EQ(gPowerRpm[2].load(), 2450);
    EXPECT_EQ(gFuelProbeCenter[4].load(), 123);
    EXPECT_EQ(fuel->cell(24)->value(), 123);
}

class TablePagesGoldenTest : public TablePagesTest {
protected:
    void SetUp() override
    {
        TablePagesTest::SetUp();
        // Golden tests draw into a 400 by 240 picture with the GDI resources made for its context.
        // TearDown drops the context before deleting those resources.
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
    }
    void TearDown() override
    {
        dc.reset();
        deleteGdiResources();
        TablePagesTest::TearDown();
    }
    std::unique_ptr<host::DrawContext> dc;
};

TEST_F(TablePagesGoldenTest, EnginePerformance)
{
    intCell(0)->setValue(180);
    // Four increasing RPM rows with MAPs rising by 1.0 and two altitude rows, 5000 at -15.5 and
    // 10000 at 0.0, fill both tables. Thirteen downs then put the cursor on position 13.
    const int rpm[4] = {2000, 2300, 2500, 2700};
    for (int row = 0; row < 4; ++row) {
        intCell(1 + row)->setValue(rpm[row]);
        floatCell(11 + row)->setValue(17.5f + row);
        floatCell(21 + row)->setValue(21.5f + row);
    }
    intCell(31)->setValue(0);
    intCell(31 + 0)->setValue(5000);
    floatCell(41 + 0)->setValue(-15.5f);
    intCell(31 + 1)->setValue(10000);
    floatCell(41 + 1)->setValue(0.0f);
    for (int i = 0; i < 13; ++i) perf->cursorDown();  // 55 % MAP of row 2
    dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    perf->draw(*dc);
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "setup_pages/engine-performance"));
}

TEST_F(TablePagesGoldenTest, FuelDataScaleTables)
{
    // Left probes 0, 52, 118, 190 are set against actuals 0, 50, 120, 200, and the right probes
    // are 3 higher. The right actual of row 3 is then emptied, so that row is incomplete, and both
    // tanks get readings, 8.25 and 11.0.
    const int probes[4] = {0, 52, 118, 190};
    const int actuals[4] = {0, 50, 120, 200};
    for (int i = 0; i < 4; ++i) {
        fuel->cell(i)->setValue(probes[i]);
        fuel->cell(10 + i)->setValue(actuals[i]);
        fuel->cell(40 + i)->setValue(probes[i] + 3);
        fuel->cell(50 + i)->setValue(actuals[i]);
    }
    fuel->cell(50 + 3)->setValue(-1);
    EnginePage page;
    page.leftTankPresent.store(1);
    page.rightTankPresent.store(1);
    page.leftTank->setRawLevel(8.25f);
    page.rightTank->setRawLevel(11.0f);
    gEnginePage = &page;
    for (int i = 0; i < 12; ++i) fuel->cursorDown();  // left actual, row 2
    dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    fuel->draw(*dc);
    // The local EnginePage is unhooked right after drawing, before the comparison.
    gEnginePage = nullptr;
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "setup_pages/fuel-data-scale-tables"));
}

}  // namespace
