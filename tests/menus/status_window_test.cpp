// The STATUS window: the list and its recorder lines, the scroll clamp and the two marks, the
// CLOSE / SCROLL menus and their restoring of the menus that were up.
#include "app/menus/main_menu.h"
#include "app/paint_frame.h"
#include "base/back_buffer.h"
#include "base/demo_mode.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "base/persist/damaged_files.h"
#include "dulink/demo_files.h"
#include "dulink/demo_recorder.h"
#include "engine/alarm.h"
#include "engine/alarm_manager.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "menus/soft_key_bar.h"
#include "menus/status_window.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/settings_store.h"

#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr host::Pixel32 kWhite = 0xFFFFFF;

// An alarm that holds while the test says so, its box in the caution colours.
class TestAlarm : public Alarm {
public:
    TestAlarm() : Alarm(8, 1, L"CYLINDER HEAD TEMP HIGH", L"CYLINDER HEAD TEMP HIGH", L"REDUCE POWER") {}
    bool condition() override { return holds; }
    bool holds = false;
};

class StatusWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(createBackBuffer(nullptr, 400, 240));
        createGdiResources(*gBackBuffer.dc);
        clearStatusMessages();
        gStatusScroll.store(0);
        resetMenuEngine();
        setupMainMenu();  // as the soft-key bar's start does: enters the window's menus
    }
    void TearDown() override
    {
        gAlarmManager = nullptr;
        setCurrentPage(PageId::Boot);
        resetMenuEngine();
        clearStatusMessages();
        gDemoMode.store(0);
        gDemoRecording.store(0);
        gDemoSaving.store(0);
        deleteGdiResources();
        destroyBackBuffer();
    }
    host::Pixel32 pixel(int x, int y) const { return gBackBuffer.bitmap->view().at(x, y); }
    int titleHeight() const { return gBackBuffer.dc->textExtent(L"STATUS").cy; }
    // The inside of the up and down marks.
    host::Pixel32 upMark() const { return pixel(4, titleHeight() + 6); }
    host::Pixel32 downMark() const { return pixel(4, 240 - 4); }
    // The rows that hold white text left of x = 60 below the title.
    bool textAt(int row) const
    {
        const int t = titleHeight();
        for (int y = t + 2 + row * t; y < t + 2 + (row + 1) * t && y < 240; ++y)
            for (int x = 10; x < 60; ++x)
                if (pixel(x, y) == kWhite) return true;
        return false;
    }
};

TEST_F(StatusWindow, EmptyListShowsTitleAndBothMarksBlack)
{
    drawStatusWindow(*gBackBuffer.dc);
    EXPECT_EQ(upMark(), 0u);
    EXPECT_EQ(downMark(), 0u);
    EXPECT_FALSE(textAt(0));
}

TEST_F(StatusWindow, NullTextIsIgnoredAndRecorderLinesAppear)
{
    addStatusMessage(static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(statusMessages().empty());
    gDemoPlaying.store(1);
    gDemoRecording.store(1);
    gDemoSaving.store(1);
    refreshStatusMessages();
    EXPECT_EQ(statusMessages(),
              (std::vector<std::wstring>{L"DEMO: Playing", L"DEMO: Recording", L"DEMO: Waiting for USB"}));
    // Demo mode alone (a playback's end sequence) is not playing.
    gDemoPlaying.store(0);
    gDemoMode.store(1);
    gDemoRecording.store(0);
    gDemoSaving.store(2);
    refreshStatusMessages();
    EXPECT_EQ(statusMessages(), (std::vector<std::wstring>{L"DEMO: Saving"}));
    gDemoMode.store(0);
    // A recording whose save failed is still held.
    gDemoSaving.store(0);
    gDemoSaveFailed.store(1);
    refreshStatusMessages();
    EXPECT_EQ(statusMessages(), (std::vector<std::wstring>{L"DEMO: Save Failed"}));
    gDemoSaveFailed.store(0);
}

TEST_F(StatusWindow, AFileFoundDamagedAfterThePowerUpPageIsListed)
{
    clearDamagedFileNotices();
    noteDamagedFile(L"CHECKLIST.TXT");
    refreshStatusMessages();
    EXPECT_EQ(statusMessages(), (std::vector<std::wstring>{L"CHECKLIST.TXT damaged"}));
    clearDamagedFileNotices();
}

TEST_F(StatusWindow, ScrollIsClampedAtTheLastMessage)
{
    for (const wchar_t* text : {L"first", L"second", L"third"}) addStatusMessage(text);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(scrollStatusWindow(2), 1);
    drawStatusWindow(*gBackBuffer.dc);
    EXPECT_EQ(gStatusScroll.load(), 2);
    EXPECT_TRUE(textAt(0));
    EXPECT_FALSE(textAt(1));
    EXPECT_EQ(upMark(), kWhite);   // messages above
    EXPECT_EQ(downMark(), 0u);     // nothing below
    scrollStatusWindow(1);
    scrollStatusWindow(1);
    scrollStatusWindow(1);
    EXPECT_EQ(gStatusScroll.load(), 0);
    drawStatusWindow(*gBackBuffer.dc);
    EXPECT_EQ(upMark(), 0u);
}

TEST_F(StatusWindow, DownMarkWhileTheListGoesOnBelow)
{
    for (int i = 0; i < 40; ++i) addStatusMessage(L"line " + std::to_wstring(i));
    drawStatusWindow(*gBackBuffer.dc);
    EXPECT_EQ(downMark(), kWhite);
    gStatusScroll.store(39);
    drawStatusWindow(*gBackBuffer.dc);
    EXPECT_EQ(downMark(), 0u);
}

TEST_F(StatusWindow, OpenAndCloseRestoreTheMenus)
{
    static MenuItem page[] = {{kMenuButton, L"A", nullptr}, {kMenuEnd}};
    static MenuItem knobs[] = {{kMenuKnob2Default, L"K", nullptr}, {kMenuEnd}};
    setMenu(page, knobs);
    gStatusScroll.store(5);
    openStatusWindow();
    EXPECT_TRUE(gStatusWindowShown.load());
    EXPECT_EQ(gStatusScroll.load(), 0);
    EXPECT_EQ(gMenuEngine.softKeyMenu, statusWindowMenu());
    EXPECT_EQ(gMenuEngine.knobMenu, statusWindowKnobMenu());
    EXPECT_TRUE(gMenuEngine.pinned);
    // The frame rebuilds the list before it first draws it.
    EXPECT_GE(host::ageMs(host::tick(), gLastStatusRefreshTick.load()), 5000u);
    closeStatusWindow();
    EXPECT_FALSE(gStatusWindowShown.load());
    EXPECT_EQ(gMenuEngine.softKeyMenu, page);
    EXPECT_EQ(gMenuEngine.knobMenu, knobs);
}

// A settings save that could not write its file shows on the STATUS window until a save succeeds.
class StatusSaveFailure : public UnitRootFixture {};

TEST_F(StatusSaveFailure, FailedSettingsSaveIsReported)
{
    clearDamagedFileNotices();
    ItemList list(true);
    static std::atomic<int> value{5};
    list.add(new IntegerItem(12, L"A", 0, 100, 5, &value));
    SettingsStore store(L"\\FlashFX Disk\\Settings.dat", L"\\FlashFX Disk\\Settings.bak");
    store.addItemList(&list);
    gSettingsStore = &store;
    store.markDirty();
    host::setWriteBudget(host::Volume::flash, 5);
    store.save(false);
    refreshStatusMessages();
    EXPECT_EQ(statusMessages(), (std::vector<std::wstring>{L"Settings: Last Save Failed"}));
    host::setWriteBudget(host::Volume::flash, std::nullopt);
    store.save(false);
    refreshStatusMessages();
    EXPECT_TRUE(statusMessages().empty());
    gSettingsStore = nullptr;
    clearStatusMessages();
}

// A damaged file found after the power-up page (the plans load on the nav worker, a settings load
// from CANCEL CHANGES) is listed in the STATUS window for the rest of the run. It is told once the
// window, opened, has shown its line whole: not while the window is closed, not while the line
// is scrolled out of sight.
TEST_F(StatusSaveFailure, DamagedFilesFoundLaterAreListedAndToldWhenTheWindowShowsThem)
{
    ASSERT_TRUE(createBackBuffer(nullptr, 400, 240));
    createGdiResources(*gBackBuffer.dc);
    resetMenuEngine();
    setupMainMenu();
    clearDamagedFileNotices();
    clearStatusMessages();
    put("Plan.dat", "damaged\n");
    put("Plan.bak", "damaged too\n");
    const wchar_t* const names[2] = {L"\\FlashFX Disk\\Plan.dat", L"\\FlashFX Disk\\Plan.bak"};
    ASSERT_TRUE(keepDamagedSet(names, 2));
    const std::vector<std::wstring> expected{L"Plan.dat damaged: kept as Plan.dat.bad",
                                             L"Plan.bak damaged: kept as Plan.bak.bad"};
    host::DrawContext& dc = *gBackBuffer.dc;

    // Listed, the window closed: nothing told.
    refreshStatusMessages();
    EXPECT_EQ(statusMessages(), expected);
    drawStatusWindowOverlay(dc, host::tick());
    tellStatusWindowNoticesLeftWhole(dc);
    EXPECT_FALSE(damagedFileNoticeTold(0));
    EXPECT_FALSE(damagedFileNoticeTold(1));

    // Open, scrolled past the first line: the second is told, the first is not.
    openStatusWindow();
    gStatusScroll.store(1);
    drawStatusWindowOverlay(dc, host::tick());
    tellStatusWindowNoticesLeftWhole(dc);
    EXPECT_EQ(statusMessages(), expected);
    EXPECT_FALSE(damagedFileNoticeTold(0));
    EXPECT_TRUE(damagedFileNoticeTold(1));
    EXPECT_FALSE(std::filesystem::exists(flash("Plan.dat.bad.told")));
    EXPECT_TRUE(std::filesystem::exists(flash("Plan.bak.bad.told")));

    // Scrolled back to the top: both told.
    gStatusScroll.store(0);
    drawStatusWindowOverlay(dc, host::tick());
    tellStatusWindowNoticesLeftWhole(dc);
    EXPECT_TRUE(damagedFileNoticeTold(0));
    EXPECT_TRUE(std::filesystem::exists(flash("Plan.dat.bad.told")));

    // Damaged again later in the run: kept beside the first copy, listed under its own name, and
    // told by its own mark when the window shows it.
    put("Plan.dat", "newer\n");
    EXPECT_TRUE(keepDamagedFile(names[0]));
    EXPECT_EQ(get("Plan.dat.bad"), "damaged\n");
    EXPECT_EQ(get("Plan.dat.bad2"), "newer\n");
    refreshStatusMessages();
    EXPECT_EQ(statusMessages().back(), L"Plan.dat damaged: kept as Plan.dat.bad2");
    EXPECT_FALSE(std::filesystem::exists(flash("Plan.dat.bad2.told")));
    drawStatusWindowOverlay(dc, host::tick());
    tellStatusWindowNoticesLeftWhole(dc);
    EXPECT_TRUE(damagedFileNoticeTold(2));
    EXPECT_TRUE(std::filesystem::exists(flash("Plan.dat.bad2.told")));
    EXPECT_TRUE(std::filesystem::exists(flash("Plan.dat.bad.told")));

    closeStatusWindow();
    clearDamagedFileNotices();
    clearStatusMessages();
    resetMenuEngine();
    deleteGdiResources();
    destroyBackBuffer();
}

// A notice's line in the STATUS window is told only when the finished frame shows it whole: the
// alarm box and the soft-key bar are drawn after the window, and a line that a box of theirs covers
// in any part is not told until a frame shows it uncovered (here scrolled out from under the box).
TEST_F(StatusWindow, ANoticeLineCoveredByALaterBoxIsNotToldUntilUncovered)
{
    struct Case {
        const char* what;
        bool alarm;   // an alarm box stands over the window's upper lines, else only the CLOSE key
        int covered;  // a line (of the list) the box covers in part, the list at the top
        int clear;    // a line it leaves clear
        int scroll;   // a scroll position that brings the covered line out from under the box
    };
    host::ManualClock clock{100000};
    host::DrawContext& dc = *gBackBuffer.dc;
    const int t = titleHeight();
    const int lastWhole = (240 - (t + 2)) / t - 1;  // the window's last line drawn whole
    const int underAlarm = (40 - (t + 2)) / t;      // the line at y 40, where the alarm box's top is
    ASSERT_GE(lastWhole, 10);
    ASSERT_GE(underAlarm, 1);
    const Case cases[] = {
        {"the CLOSE key over the last line", false, lastWhole, 0, 3},
        {"an alarm box over a line", true, underAlarm, underAlarm + 4, underAlarm},
    };
    AlarmManager manager;
    auto* alarm = new TestAlarm;  // the manager owns it
    manager.add(alarm);
    setCurrentPage(PageId::Pfd);
    initSoftKeyBar(400, 239);
    setupMainMenu();
    openStatusWindow();
    setMenuMode(kMenuPage);  // the keys up (CLOSE), not timing out in this test
    // One frame in the frame routine's order: the window, the alarm box, the soft-key bar.
    const auto frame = [&dc] {
        drawStatusWindowOverlay(dc, host::tick());
        updateAlarmDisplay(dc);
        drawSoftKeyBar(dc);
        tellStatusWindowNoticesLeftWhole(dc);
    };
    frame();
    clock.advance(2000);  // the layout's name, over the first line after a page change, is gone
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearDamagedFileNotices();
        for (int i = 0; i < 20; ++i) noteDamagedFile(L"Terrain-Northwest-" + std::to_wstring(10 + i) + L".dat");
        gLastStatusRefreshTick.store(host::tick() - 10000);  // listed from the next frame on
        gStatusScroll.store(0);
        gAlarmManager = c.alarm ? &manager : nullptr;
        alarm->holds = c.alarm;
        frame();
        // The alarm's own line comes first in the list: the notices start below it.
        const int above = static_cast<int>(statusMessages().size()) - 20;
        ASSERT_EQ(above, c.alarm ? 1 : 0);
        const auto told = [above](int row) { return damagedFileNoticeTold(static_cast<std::size_t>(row - above)); };
        EXPECT_TRUE(told(c.clear));
        EXPECT_FALSE(told(c.covered)) << "covered in part";
        EXPECT_FALSE(told(lastWhole + 1)) << "below the window";
        gStatusScroll.store(c.scroll);
        frame();
        EXPECT_TRUE(told(c.covered)) << "uncovered";
    }
    closeStatusWindow();
    clearDamagedFileNotices();
}

}  // namespace
