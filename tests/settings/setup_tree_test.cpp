// test-label: threads
#include "settings/setup_tree.h"

#include "base/page_id.h"
#include "host/thread.h"
#include "host/time.h"
#include "settings/choice_item.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/map_settings.h"
#include "settings/option_list.h"
#include "settings/reset_stored_data.h"
#include "settings/settings_menu.h"
#include "settings/settings_store.h"
#include "settings/setup_build_context.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_page.h"
#include "settings/unit_maintenance_items.h"
#include "setup_pages/device_predicates.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

class TreeTest : public UnitRootFixture {
protected:
    void TearDown() override
    {
        shutdownSetup();
        UnitRootFixture::TearDown();
    }
};

TEST_F(TreeTest, MenuPagesAndDefaults)
{
    gObstacleAlarm = 0;
    EXPECT_FALSE(initSetup(0, 0, 399, 239)) << "no Settings.dat: the defaults stand";
    EXPECT_EQ(gObstacleAlarm.load(), 1) << "\"Obstacle alarm\" defaults to On";
    ASSERT_NE(gSettingsMenu, nullptr);
    const std::vector<std::wstring> titles = {L"General Setup", L"Primary Flight Display", L"Moving Map",
                                              L"Graphical Engine Display", L"Engine Limits",
                                              L"Display Unit Maintenance", L"AHRS Maintenance",
                                              L"Altimeter Calibration", L"A/P Maintenance"};
    ASSERT_EQ(gSettingsMenu->pageCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(gSettingsMenu->title(i), titles[static_cast<std::size_t>(i)]);
    EXPECT_EQ(gSettingsMenu->page(8), gServoSetupPage);
    EXPECT_EQ(gSettingsMenu->listedPages().size(), 8u) << "no servo link: A/P Maintenance is not listed";
    EXPECT_STREQ(gLimitsDifferPage->title(), L"LIMITS DIFFER FROM OTHER DISPLAYS");
    EXPECT_EQ(gLimitsDifferPage->items(), gLimitsDifferItems);
    for (SetupPage* page : {gFlightIdPage, gTasCorrectionsPage, gCancelChangesPage, gPitchTrimCalibrationPage,
                            gAdsbStatusPage, gWx500SystemDataPage})
        EXPECT_NE(page, nullptr);
    EXPECT_EQ(gOffOnChoices->count(), 2);
    EXPECT_EQ(gSetupBuildContext->auxFunctionChoices->count(), 22);
    wchar_t buffer[kOptionLabelSize];
    EXPECT_STREQ(gSetupBuildContext->auxFunctionChoices->labelAt(21, buffer), L"Rudder Trim");
    EXPECT_TRUE(isAdsbReceiverDetached());
    EXPECT_TRUE(isAdsbGpsTypeHidden());

    gSettingsMenu->selectNext();
    gSettingsMenu->openSelected();
    EXPECT_EQ(gCurrentSetupPage.load(), gPfdSetupPage);
    EXPECT_EQ(currentPage(), PageId::SetupPage);
}

// The lines of Settings.dat follow the registration order: the tree's seventeen lists, the lists
// of the pages that own theirs, the Discrete Outputs list, the WX-500 Status list last; lists that
// are not registered are never written.
TEST_F(TreeTest, RegistrationOrderIsLineOrder)
{
    initSetup(0, 0, 399, 239);
    SetupBuildContext& c = *gSetupBuildContext;
    c.obstacleAlarmItem = nullptr;  // the Moving Map list owns it and is cleared below
    for (int word = 4; word <= 33; ++word) {
        c.list(word)->clear();  // only the test's own line on each page
        c.list(word)->add(new IntegerItem(static_cast<SettingKey>(word), L"W", 0, 100, word, nullptr));
    }
    gSettingsStore->markDirty();
    gSettingsStore->save(false);
    const std::string text = get("Settings.bak");
    std::string expected = "UPDATE=1\n";
    for (int word : {4, 5, 6, 7, 31, 8, 9, 10, 11, 12, 13, 15, 16, 19, 27, 29, 30})
        expected += std::to_string(word) + "=" + std::to_string(word) + "\n";
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // The lists of the pages that own them, registered as the tree made the pages: Engine
    // Performance, the fuel tables, Flaps and Trim Calibration, External Dimmer Tables (its two start
    // points set), Clock Settings, the airspeed calibration points; then the Discrete Outputs list
    // and the WX-500 Status list last.
    std::size_t at = expected.size() - 1;
    for (const char* line : {"\n167=", "\n258=", "\n473=0\n", "\n1215=0\n748=0\n749=1200\n", "\n540=0\n541=0\n747=0\n",
                             "\n551=0\n",
                             "\n1022=0\n1023=0\n1024=0\n1028=0\n1029=0\n1030=0\n32=32\nCHECKTYPE=SETTINGS\n"}) {
        const std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in its order\n" << text;
        at = found + 1;
    }

    // And they load back over the defaults at the next start.
    shutdownSetup();
    put("Settings.dat", "");  // damaged newer copy is not there: only the .bak is good
    initSetup(0, 0, 399, 239);
    SetupBuildContext& again = *gSetupBuildContext;
    auto* item = new IntegerItem(8, L"W", 0, 100, 0, nullptr);
    again.list(8)->add(item);
    EXPECT_TRUE(gSettingsStore->load());
    EXPECT_EQ(item->value(), 8);
}

TEST(ResetStoredData, FileLists)
{
    EXPECT_TRUE(filesToReset(0).empty());
    EXPECT_TRUE(filesToReset(7).empty());
    EXPECT_EQ(filesToReset(6).size(), 22u);
    EXPECT_EQ(filesToReset(3).size(), 16u);
    const auto logbook = filesToReset(4);
    EXPECT_EQ(logbook, (std::vector<std::wstring>{L"\\FlashFX Disk\\Logbook.dat", L"\\FlashFX Disk\\Logbook.bak",
                                                  L"\\Storage Card\\Logbook.dat", L"\\Storage Card\\Logbook.bak"}));
    EXPECT_EQ(filesToReset(5).size(), 2u);
}

TEST_F(TreeTest, ResetDeletesOnlyTheChosenFilesThenRestarts)
{
    host::ManualClock clock(1000);
    std::vector<int> values(7);
    std::iota(values.begin(), values.end(), 0);
    ChoiceItem item(0, L"Reset/Clear Settings", new OptionList(7, values.data(), nullptr), 0, nullptr);
    item.setValue(4);
    gResetClearSettingsItem = &item;
    put("Logbook.dat", "x");
    put("Logbook.bak", "x");
    put("Settings.dat", "x");

    host::Thread reset("reset", [] { resetStoredData(); });
    for (int i = 0; i < 100000 && !reset.finished(); ++i) {
        clock.advance(500);
        std::this_thread::yield();
    }
    ASSERT_TRUE(reset.finished());
    EXPECT_EQ(reset.wait(0), host::WaitResult::Signalled);
    EXPECT_FALSE(std::filesystem::exists(flash("Logbook.dat")));
    EXPECT_FALSE(std::filesystem::exists(flash("Logbook.bak")));
    EXPECT_TRUE(std::filesystem::exists(flash("Settings.dat")));
    EXPECT_EQ(item.value(), 0) << "the item shows \"(Select reset type)\" again";
    gResetClearSettingsItem = nullptr;
}

}  // namespace
