// test-label: threads
// The set-up soft keys: CHANGE steps one, one, then ten when the same direction comes within
// 75 ms each time; SAVE, CANCEL and YES end on the main page; the data reset deletes exactly the
// files its choice names and asks for the restart (recorded, not run).
#include "support/unit_root_fixture.h"

#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "host/record.h"
#include "host/thread.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "menus/page_settings.h"
#include "settings/choice_item.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/reset_stored_data.h"
#include "settings/settings_menu.h"
#include "settings/settings_store.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_page.h"
#include "settings/setup_soft_keys.h"
#include "settings/setup_tree.h"
#include "settings/unit_maintenance_items.h"
#include "setup_pages/cancel_changes_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The record hook is called on the reset thread while the test reads recorded, so both sides take
// this mutex.
std::mutex recordMutex;
std::vector<std::string> recorded;
void collect(std::string_view line)
{
    std::lock_guard lock(recordMutex);
    recorded.emplace_back(line);
}

class SoftKeysTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        std::filesystem::create_directories(root / "fs" / "Storage Card");
        // Each test starts with no pending change and default page 1.
        gDefaultPage = 1;
        gSettingsModified = 0;
        // This clears the remembered time and direction of the last CHANGE step, so the speed-up
        // cannot carry over from an earlier test.
        resetChangeKnobSpeed();
    }
    void TearDown() override
    {
        gCurrentSetupPage = nullptr;
        // This moves off the setup pages so the next test starts from Boot.
        setCurrentPage(PageId::Boot);
        UnitRootFixture::TearDown();
    }
};

TEST_F(SoftKeysTest, ChangeAcceleratesOnTheThirdQuickStepInOneDirection)
{
    host::ManualClock clock(1000);
    std::atomic<int> bound{0};
    auto* list = new ItemList(true);
    // Key 0, a range of 0 to 1000, starting at 100, bound to an atomic.
    auto* item = new IntegerItem(0, L"Value", 0, 1000, 100, &bound);
    list->add(item);
    SetupPage page(list, 0, 0, 399, 239);
    host::DrawContext dc{host::Picture::makeRgb32(400, 240)};
    // The page is drawn once before the knob is used, as the page tests do before reading the
    // current item.
    page.draw(dc);
    gCurrentSetupPage = &page;
    gSettingsStore = nullptr;

    // The steps are 74 ms apart, under the 75 ms limit. The first two add 1 (101, 102), and from
    // the third on each adds 10 (112, 122).
    const int expected[] = {101, 102, 112, 122};
    for (int e : expected) {
        setupPageChangeKnob(1);
        EXPECT_EQ(item->value(), e);
        clock.advance(74);
    }
    // With the loop's last 74 ms, 149 ms have passed since the last step, so the next step adds
    // just 1, giving 123.
    clock.advance(75);  // a pause: single steps again
    setupPageChangeKnob(1);
    EXPECT_EQ(item->value(), 123);
    clock.advance(10);
    setupPageChangeKnob(2);  // the other way within 75 ms is not fast
    EXPECT_EQ(item->value(), 122);
}

TEST_F(SoftKeysTest, SaveCancelAndYesEndOnTheMainPage)
{
    // initSetup returns false when there is no Settings.dat and the defaults stand.
    ASSERT_FALSE(initSetup(0, 0, 399, 239));
    SetupPage* page = gSettingsMenu->page(0);

    page->activate();
    EXPECT_EQ(currentPage(), PageId::SetupPage);
    setupSaveKey();
    EXPECT_EQ(currentPage(), PageId::Pfd);

    page->activate();
    setupCancelKey();  // nothing changed: leaves at once
    EXPECT_EQ(currentPage(), PageId::Pfd);

    page->activate();
    gSettingsStore->markDirty();
    setupCancelKey();
    EXPECT_EQ(gCurrentSetupPage.load(), gCancelChangesPage);
    {
        host::ManualClock clock(0);
        // restoreSavedSettings waits on the manual clock, so the test advances it in 100 ms steps
        // until the thread finishes.
        host::Thread yes("Yes", [] { restoreSavedSettings(); });
        while (!yes.finished()) clock.advance(100);
        yes.wait();
    }
    EXPECT_EQ(currentPage(), PageId::Pfd);
    shutdownSetup();
}

TEST_F(SoftKeysTest, YesHoldsTheCancelPagesBusyFlagThroughTheWaitAndTheReload)
{
    ASSERT_FALSE(initSetup(0, 0, 399, 239));
    auto* cancel = dynamic_cast<CancelChangesPage*>(gCancelChangesPage);
    ASSERT_NE(cancel, nullptr);
    gSettingsMenu->page(0)->activate();
    gSettingsStore->markDirty();
    // Choice 4 stands for a data reset that is pending but has not run.
    gResetClearSettingsItem->setValue(4);  // a pending data reset that YES must drop
    setupCancelKey();
    ASSERT_EQ(gCurrentSetupPage.load(), gCancelChangesPage);
    EXPECT_EQ(cancel->restoring(), 0);
    setMenuMode(kMenuPage);
    {
        host::ManualClock clock;
        host::Thread yes("Yes", [] { restoreSavedSettings(); });
        while (cancel->restoring() == 0 && !yes.finished()) std::this_thread::yield();
        // Busy before the wait: keys ignored, nothing reloaded yet.
        EXPECT_EQ(cancel->restoring(), 1);
        EXPECT_EQ(menuMode(), kMenuInactive);
        EXPECT_EQ(gResetClearSettingsItem->value(), 4);
        EXPECT_EQ(gSettingsModified.load(), 1);
        while (!yes.finished()) clock.advance(100);
        yes.wait();
    }
    EXPECT_EQ(cancel->restoring(), 0);
    EXPECT_EQ(gResetClearSettingsItem->value(), 0);
    EXPECT_EQ(gSettingsModified.load(), 0);
    EXPECT_EQ(currentPage(), PageId::Pfd);
    EXPECT_NE(menuMode(), kMenuInactive);
    shutdownSetup();
}

TEST_F(SoftKeysTest, ResetDeletesExactlyTheNamedFilesAndRecordsTheRestart)
{
    const char* all[] = {"Settings.dat", "Settings.bak", "State.dat", "State.bak", "Plan.dat", "Plan.bak",
                         "WP.dat", "WP.bak", "Logbook.dat", "Logbook.bak", "CHECKLIST.TXT"};
    struct Case {
        int value;
        std::size_t deleted;
    };
    // The item is not part of any tree. The global points at this stack object and is cleared at
    // the end.
    ChoiceItem resetItem(0, L"Reset/Clear Settings", makeResetChoices(), 0, nullptr);  // no tree here
    gResetClearSettingsItem = &resetItem;
    // Each case gives a choice and the number of the 22 files it should delete.
    for (Case c : {Case{4, 4}, Case{6, 22}, Case{1, 8}, Case{5, 2}}) {
        // All 11 names are rewritten on both volumes before each case, so each count starts from
        // the full set.
        for (const char* volume : {"FlashFX Disk", "Storage Card"})
            for (const char* name : all) std::ofstream(root / "fs" / volume / name) << "x";
        gResetClearSettingsItem->setValue(c.value);
        {
            std::lock_guard lock(recordMutex);
            recorded.clear();
        }
        // setRecordHook returns the hook it replaces, and that hook is put back after the run so
        // later tests do not collect lines.
        auto previous = host::setRecordHook(collect);
        {
            host::ManualClock clock(0);
            // The reset waits on the clock, so the test advances it in 1000 ms steps until the
            // thread finishes.
            host::Thread save("Save", [] { resetStoredData(); });
            while (!save.finished()) clock.advance(1000);
            save.wait();
        }
        host::setRecordHook(previous);
        std::size_t gone = 0;
        for (const char* volume : {"FlashFX Disk", "Storage Card"})
            for (const char* name : all) gone += std::filesystem::exists(root / "fs" / volume / name) ? 0 : 1;
        EXPECT_EQ(gone, c.deleted) << c.value;
        EXPECT_EQ(gone, filesToReset(c.value).size());
        EXPECT_EQ(gResetClearSettingsItem->value(), 0);
        std::lock_guard lock(recordMutex);
        bool restart = false;
        // rfind at position 0 is a prefix test: some recorded line must start with "restart".
        for (const auto& line : recorded) restart = restart || line.rfind("restart", 0) == 0;
        EXPECT_TRUE(restart) << c.value;
    }
    gResetClearSettingsItem = nullptr;
}

}  // namespace
