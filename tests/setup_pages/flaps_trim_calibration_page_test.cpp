/*
 * Exercises the flaps and trim calibration page in two ways: on a page object directly, and
 * through the set-up tree, where the page is opened from its General Setup line and driven by
 * soft-key panel events. Engine readings come from gEngineData. gEngineTrimChannel names the aux
 * channel that feeds each surface, and gEngineDataValid says whether the reading is current.
 * Calibration cells write shared settings globals such as gFlapsUpVolts. Each test therefore
 * zeroes the values it set, and the fixtures put every channel back to -1 and the engine data back
 * to invalid, so tests do not depend on their order.
 */
#include "setup_pages/flaps_trim_calibration_page.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "engine/flap_trim_positions.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "menus/menu_engine.h"
#include "sensors/engine_data.h"
#include "settings/flap_trim_settings.h"
#include "settings/integer_item.h"
#include "settings/settings_menu.h"
#include "settings/settings_store.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"
#include "settings/submenu_item.h"

#include "support/golden.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class FlapsTrimPage : public ::testing::Test {
protected:
    // Every surface is left without a source (-1) and the engine data empty and invalid, so a
    // later test starts with "(Not Configured)" and dashed readings.
    void TearDown() override
    {
        for (auto& c : gEngineTrimChannel) c = -1;
        gEngineDataValid = 0;
        gEngineData.publish(EngineData{});
    }
    // Publishes one aux channel in hundredths of a volt and marks the data current; every other
    // channel keeps the EngineData default.
    static void engineAux(int channel, int hundredthsOfVolt)
    {
        EngineData d;
        d.aux[channel] = static_cast<std::int16_t>(hundredthsOfVolt);
        gEngineData.publish(d);
        gEngineDataValid = 1;
    }
    // A fresh page for each test, drawn in a 400 by 320 area, with its cursor on cell 0 of screen
    // 0.
    FlapsTrimCalibrationPage page{0, 0, 400, 320};
};

// The page as the pilot reaches it: the set-up tree built, the page opened from its line on
// General Setup, its soft keys pressed through the menu engine.
class FlapsTrimKeys : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        // The menu engine is reset before the tree is built so no soft-key menu from an earlier
        // test is left; the test goes on only when initSetup returns false.
        resetMenuEngine();
        ASSERT_FALSE(initSetup(0, 0, 399, 239));
    }
    void TearDown() override
    {
        // The tree is shut down before the menu engine is reset, and the volts stored by SET
        // presses are zeroed so other tests see untouched settings.
        shutdownSetup();
        resetMenuEngine();
        for (auto& c : gEngineTrimChannel) c = -1;
        gEngineDataValid = 0;
        gEngineData.publish(EngineData{});
        gFlapsUpVolts = 0;
        gRudderLeftVolts = 0;
        UnitRootFixture::TearDown();
    }
    // Soft key 0..4 pressed and released.
    static void pressSoftKey(int key)
    {
        // Each key has a press event followed by its release event: key 0 sends 4 then 5, and key
        // 2 sends 8 then 9.
        handlePanelEvent(4 + 2 * key, 0);
        handlePanelEvent(5 + 2 * key, 0);
    }
    static std::wstring softKeyLabel(int key)
    {
        // An empty label covers both no soft-key menu and a key without a label, so a missing menu
        // fails the comparison instead of crashing.
        const MenuItem* menu = gMenuEngine.softKeyMenu;
        return menu != nullptr && menu[key].label != nullptr ? menu[key].label : L"";
    }
    static SubmenuItem* flapsLine()
    {
        // Searches every page titled "General Setup" and returns the first item with the page's
        // label, cast to a submenu line; it returns nullptr when no such line exists or the line
        // is not a SubmenuItem.
        for (int i = 0; i < gSettingsMenu->pageCount(); ++i) {
            if (std::wstring(gSettingsMenu->title(i)) != L"General Setup") continue;
            for (SetupItem* item : gSettingsMenu->page(i)->items()->items())
                if (item->label() != nullptr && std::wstring(item->label()) == L"Flaps and Trim Calibration")
                    return dynamic_cast<SubmenuItem*>(item);
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(FlapsTrimKeys, SetStoresTheCurrentCellAndMarksTheSettingsChangedAndPageTurnsTheScreen)
{
    // Flaps read from aux 2 and rudder trim from aux 3, so the values stored by SET show which
    // channel each screen used.
    gEngineTrimChannel[kFlapSurface] = 2;
    gEngineTrimChannel[kRudderTrimSurface] = 3;
    EngineData d;
    d.aux[2] = 456;
    d.aux[3] = 123;
    gEngineData.publish(d);
    gEngineDataValid = 1;

    SubmenuItem* line = flapsLine();
    ASSERT_NE(line, nullptr);
    line->select();
    // Selecting the line makes the calibration page the current set-up page; the cast fails if
    // another page opened.
    auto* page = dynamic_cast<FlapsTrimCalibrationPage*>(gCurrentSetupPage.load());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(softKeyLabel(0), L"SET");
    ASSERT_EQ(softKeyLabel(2), L"PAGE");
    ASSERT_FALSE(gSettingsStore->isDirty());

    pressSoftKey(0);  // SET on "Flaps Up"
    // 456 hundredths of a volt are stored as 45600 ten-thousandths.
    EXPECT_EQ(gFlapsUpVolts.load(), 45600);
    EXPECT_TRUE(gSettingsStore->isDirty());

    pressSoftKey(2);  // PAGE: the rudder screen, its first cell
    EXPECT_EQ(page->screen(), 1);
    // PAGE puts the cursor on the first cell of the screen it turns to, and turning back lands on
    // cell 0.
    EXPECT_EQ(page->cursor(), FlapsTrimCalibrationPage::kRudderFirstCell);
    pressSoftKey(0);
    EXPECT_EQ(gRudderLeftVolts.load(), 12300);
    pressSoftKey(2);  // and back
    EXPECT_EQ(page->screen(), 0);
    EXPECT_EQ(page->cursor(), 0);
    EXPECT_EQ(gCurrentSetupPage.load(), page);
}

TEST_F(FlapsTrimPage, SetStoresTheEngineChannelReadingInTenThousandthsOfAVolt)
{
    gEngineTrimChannel[kFlapSurface] = 2;
    engineAux(2, 456);
    page.setCurrentCell();
    EXPECT_EQ(gFlapsUpVolts.load(), 45600);
    // The same 456 is shown with two whole digits and two decimals as 04.56V; once the data is not
    // current the digits become dashes.
    EXPECT_EQ(FlapsTrimCalibrationPage::readingText(kFlapSurface), L"04.56V");
    gEngineDataValid = 0;
    EXPECT_EQ(FlapsTrimCalibrationPage::readingText(kFlapSurface), L"--.--V");
    page.cursorDown();
    page.setCurrentCell();  // stored whether or not the source is current
    EXPECT_EQ(gFlapsDownVolts.load(), 45600);

    // No source: nothing changes.
    page.cursorDown();
    // Cell 2 is the aileron trim, which has no source, so the 1234 stored before survives SET.
    gAileronLeftVolts = 1234;
    page.setCurrentCell();
    EXPECT_EQ(gAileronLeftVolts.load(), 1234);
    EXPECT_EQ(FlapsTrimCalibrationPage::readingText(kAileronTrimSurface), L"(Not Configured)");
    gAileronLeftVolts = 0;
    gFlapsUpVolts = 0;
    gFlapsDownVolts = 0;
}

TEST_F(FlapsTrimPage, MarksKeepTheirSideOfTheTrimPosition)
{
    // Left, mid and right are 1, 2 and 3 volts in ten-thousandths. The reading 225 becomes 22500,
    // and (22500 − 20000) / (30000 − 20000) gives the 25 the right mark takes.
    gAileronLeftVolts = 10000;
    gAileronMidVolts = 20000;
    gAileronRightVolts = 30000;
    gEngineTrimChannel[kAileronTrimSurface] = 1;
    engineAux(1, 225);  // 25 % of the span to the right
    for (int i = 0; i < 8; ++i)
        page.cursorDown();
    ASSERT_EQ(page.cursor(), 8);
    gAileronLeftMark = 40;
    // Cell 8 is the left mark; the reading lies right of the midpoint, so SET replaces the 40 it
    // held with 0.
    page.setCurrentCell();
    EXPECT_EQ(gAileronLeftMark.load(), 0);
    page.cursorDown();
    page.setCurrentCell();
    EXPECT_EQ(gAileronRightMark.load(), 25);

    // Without a source a mark becomes 0.
    gEngineTrimChannel[kAileronTrimSurface] = -1;
    // With the channel back at -1, SET on cell 9 zeroes the right mark instead of leaving it.
    page.setCurrentCell();
    EXPECT_EQ(gAileronRightMark.load(), 0);
    gAileronLeftVolts = 0;
    gAileronMidVolts = 0;
    gAileronRightVolts = 0;
}

TEST_F(FlapsTrimPage, PageSwitchesScreensAndTheCursorStaysOnItsScreen)
{
    // Cursor moves stop at the ends of a screen: screen 0 holds cells 0 to 11 and screen 1 holds
    // cells 12 to 16.
    for (int i = 0; i < 20; ++i)
        page.cursorDown();
    EXPECT_EQ(page.cursor(), 11);
    page.togglePage();
    EXPECT_EQ(page.screen(), 1);
    EXPECT_EQ(page.cursor(), 12);
    page.cursorUp();
    EXPECT_EQ(page.cursor(), 12);
    for (int i = 0; i < 20; ++i)
        page.cursorDown();
    EXPECT_EQ(page.cursor(), 16);
    page.togglePage();
    EXPECT_EQ(page.screen(), 0);
    EXPECT_EQ(page.cursor(), 0);
}

TEST_F(FlapsTrimPage, ChangeStepsOneHundredthOfAVoltWithinRange)
{
    // Each step is 100 ten-thousandths, one hundredth of a volt. Decrement stops at 0, and from
    // 299950 an increment ends at the 300000 top, not at 300050.
    page.incrementCurrent();
    EXPECT_EQ(gFlapsUpVolts.load(), 100);
    page.decrementCurrent();
    page.decrementCurrent();
    EXPECT_EQ(gFlapsUpVolts.load(), 0);
    page.cellItem(0)->setValue(299950);
    page.incrementCurrent();
    EXPECT_EQ(gFlapsUpVolts.load(), 300000);
    page.cellItem(0)->setValue(0);
}

TEST_F(FlapsTrimPage, DrawsTheScreenWithReadingsAndTheCursorsInstruction)
{
    // Elevator trim reads aux 0 at 512 and is drawn as 05.12V; every other surface has no source
    // and draws "(Not Configured)".
    gEngineTrimChannel[kElevatorTrimSurface] = 0;
    engineAux(0, 512);
    auto recorder = std::make_shared<host::DrawRecorder>();
    host::DrawContext dc{host::Picture::makeRgb32(400, 320)};
    dc.attachRecorder(recorder);
    page.draw(dc);
    std::vector<std::wstring> texts;
    // Only text calls are kept, so the checks depend on what is written, not on where it is
    // placed.
    for (const auto& c : recorder->calls())
        if (c.name == "drawTextAt" || c.name == "drawTextInRect")
            texts.push_back(c.text);
    auto has = [&](const std::wstring& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(has(L"Flaps and Trim Calibration (1 of 2)"));
    EXPECT_TRUE(has(L"(Not Configured)"));
    EXPECT_TRUE(has(L"05.12V"));
    EXPECT_TRUE(has(L"0.00"));
    EXPECT_TRUE(has(L"Marked Area (in percent)"));
    EXPECT_TRUE(has(L"Flaps Up: Position your flaps full up and push SET to record the volts."));
    // With the cursor on cell 0, the Flaps Up instruction line is the one drawn.
    EXPECT_EQ(page.currentItem(), page.cellItem(0));
}

// The first screen with the flaps and aileron trim read from engine channels (the elevator trim
// has no source), a few calibrated cells and the cursor on "Aileron Midpoint Volts".
TEST_F(FlapsTrimPage, FirstScreenGolden)
{
    gEngineTrimChannel[kFlapSurface] = 0;
    gEngineTrimChannel[kAileronTrimSurface] = 1;
    EngineData d;
    d.aux[0] = 132;
    d.aux[1] = 251;
    gEngineData.publish(d);
    gEngineDataValid = 1;
    // Cells 0, 1, 2, 4 and 9 get values so the golden shows both filled and empty cells; they are
    // zeroed at the end because the cells write shared settings.
    page.cellItem(0)->setValue(5200);
    page.cellItem(1)->setValue(48000);
    page.cellItem(2)->setValue(10000);
    page.cellItem(4)->setValue(40000);
    page.cellItem(9)->setValue(25);
    for (int i = 0; i < 3; ++i)
        page.cursorDown();
    host::DrawContext dc{host::Picture::makeRgb32(400, 240)};
    // GDI resources exist only between these two calls, and the fill gives the picture a known
    // black background before drawing.
    createGdiResources(dc);
    dc.fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    page.draw(dc);
    EXPECT_TRUE(golden::matches(dc.picture()->view(), "setup_pages/flaps-trim-calibration-1"));
    deleteGdiResources();
    for (int cell : {0, 1, 2, 4, 9})
        page.cellItem(cell)->setValue(0);
}
