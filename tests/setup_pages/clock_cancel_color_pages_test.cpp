// test-label: threads
// Three set-up pages of their own drawing: Clock Settings (its settings, the rows in Auto and
// Manual set mode, the wrapping fields, the offset text, the clock set when a field's edit ends,
// a date the month does not have refused), CANCEL CHANGES (NO back to where the pilot came from,
// YES clearing the pending resets, demo playback reading no file) and Color Test (one square per
// exact palette entry of each ramp); reviewed pictures of each.
#include "base/clock/clock_settings.h"
#include "base/clock/utc_clock.h"
#include "base/demo_mode.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "base/raster/palette_table.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "host/png.h"
#include "host/thread.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "settings/choice_item.h"
#include "settings/pfd_settings.h"
#include "settings/settings_menu.h"
#include "settings/settings_store.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_soft_keys.h"
#include "settings/setup_tree.h"
#include "settings/unit_maintenance_items.h"
#include "setup_pages/cancel_changes_page.h"
#include "setup_pages/clock_settings_page.h"
#include "setup_pages/color_test_page.h"
#include "support/golden.h"
#include "support/setting_declarations.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class OwnDrawnPagesTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        loadSystemPalette();
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        ASSERT_FALSE(initSetup(0, 0, 399, 239)) << "a fresh unit: no Settings.dat";
        clockPage = dynamic_cast<ClockSettingsPage*>(gClockSettingsPage);
        cancelPage = dynamic_cast<CancelChangesPage*>(gCancelChangesPage);
        ASSERT_NE(clockPage, nullptr);
        ASSERT_NE(cancelPage, nullptr);
    }
    void TearDown() override
    {
        gDemoMode.store(0);
        shutdownSetup();
        dc.reset();
        deleteGdiResources();
        UnitRootFixture::TearDown();
    }
    void draw(SetupPage* page)
    {
        dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        page->draw(*dc);
    }
    // YES on CANCEL CHANGES on a thread of its own, the manual clock run past its 500 ms wait.
    void pressYes()
    {
        host::ManualClock clock(0);
        host::Thread yes("Yes", [] { restoreSavedSettings(); });
        while (!yes.finished()) clock.advance(100);
        yes.wait();
    }
    std::unique_ptr<host::DrawContext> dc;
    ClockSettingsPage* clockPage = nullptr;
    CancelChangesPage* cancelPage = nullptr;
};

SettingRow clockChoiceRow(SettingKey key, const wchar_t* label, const std::atomic<int>* bound)
{
    SettingRow row;
    row.key = key;
    row.label = label;
    row.kind = SettingKind::Choice;
    row.defaultValue = 0;
    row.bound = bound;
    row.options = {0, 1};
    return row;
}

TEST_F(OwnDrawnPagesTest, ClockSettingsDeclaresItsThreeSettings)
{
    SettingRow offset;
    offset.key = 747;
    offset.label = L"Local Time Offset";
    offset.kind = SettingKind::Integer;
    offset.min = -1440;
    offset.max = 1440;
    offset.step = 15;
    offset.bound = &gLocalTimeOffset;
    checkSettingRows({clockChoiceRow(540, L"Clock", &gClockShown), clockChoiceRow(541, L"Set Mode", &gClockSetMode), offset});
    EXPECT_EQ(keyedItemKeys(clockPage->items()), (std::vector<SettingKey>{540, 541, 747}));
}

TEST_F(OwnDrawnPagesTest, ClockCursorStopsAtTheOffsetInAutoAndReachesTheSixFieldsInManual)
{
    clockPage->activate();
    for (int i = 0; i < 10; ++i) clockPage->cursorDown();
    EXPECT_EQ(clockPage->cursor(), 2);
    EXPECT_EQ(clockPage->itemAt(2)->key(), 747u);
    EXPECT_EQ(clockPage->itemAt(3), nullptr);
    gClockSetMode.store(kClockSetModeManual);
    for (int i = 0; i < 10; ++i) clockPage->cursorDown();
    EXPECT_EQ(clockPage->cursor(), 8);
    EXPECT_STREQ(clockPage->currentItem()->label(), L"Day");
    for (int i = 0; i < 10; ++i) clockPage->cursorUp();
    EXPECT_EQ(clockPage->cursor(), 0);
    gClockSetMode.store(0);
}

TEST_F(OwnDrawnPagesTest, ClockFieldsWrapAtBothEndsAndTheOffsetShowsSignHoursAndMinutes)
{
    DateTimeFieldItem* hours = clockPage->field(0);
    DateTimeFieldItem* minutes = clockPage->field(1);
    DateTimeFieldItem* year = clockPage->field(3);
    hours->setValue(7);
    minutes->setValue(0);
    minutes->decrement();
    EXPECT_EQ(minutes->value(), 59);
    EXPECT_EQ(hours->value(), 7);
    minutes->increment();
    EXPECT_EQ(minutes->value(), 0);
    year->setValue(2038);
    year->increment();
    EXPECT_EQ(year->value(), 1980);
    year->decrement();
    EXPECT_EQ(year->value(), 2038);
    EXPECT_EQ(TimeOffsetItem::text(-90), L"-1:30");
    EXPECT_EQ(TimeOffsetItem::text(0), L"+0:00");
    EXPECT_EQ(TimeOffsetItem::text(1440), L"+24:00");
}

// Manual mode: the cursor on "Minutes", an edit started and ended sets the UTC clock from the six
// fields; a day the month does not have is refused with the status line until the next edit.
TEST_F(OwnDrawnPagesTest, EndingAFieldEditSetsTheClockAndRefusesADayTheMonthDoesNotHave)
{
    host::ManualClock clock(100000);
    gClockSetMode.store(kClockSetModeManual);
    clockPage->activate();
    for (int i = 0; i < 4; ++i) clockPage->cursorDown();
    ASSERT_STREQ(clockPage->currentItem()->label(), L"Minutes");
    auto setFields = [&](int y, int mo, int d, int h, int mi, int s) {
        const int v[6] = {h, mi, s, y, mo, d};
        for (int i = 0; i < 6; ++i) clockPage->field(i)->setValue(v[i]);
    };
    auto clockNow = [] {
        host::SystemTime t;
        gUtcClock.nowAsSystemTime(t);
        return t;
    };

    clockPage->select(true);
    setFields(2024, 2, 29, 13, 45, 10);
    clockPage->select(false);
    host::SystemTime t = clockNow();
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.minute, 45);
    EXPECT_EQ(t.second, 10);
    EXPECT_FALSE(clockPage->statusText().has_value());

    for (const auto& [y, mo, d] : {std::tuple{2025, 4, 31}, std::tuple{2023, 2, 29}, std::tuple{2024, 2, 30}}) {
        clockPage->select(true);
        setFields(y, mo, d, 8, 0, 0);
        clockPage->select(false);
        t = clockNow();
        EXPECT_EQ(t.year, 2024) << y << "-" << mo << "-" << d << " reached the clock";
        EXPECT_EQ(t.day, 29);
        ASSERT_TRUE(clockPage->statusText().has_value());
        EXPECT_EQ(*clockPage->statusText(), kInvalidClockDateText);
    }
    clockPage->select(true);
    EXPECT_FALSE(clockPage->statusText().has_value()) << "a new edit clears the refusal";
    clockPage->select(false);  // the fields now follow the clock again
    gClockSetMode.store(0);
}

// While a field is edited it holds the pilot's value; the other five follow the clock.
TEST_F(OwnDrawnPagesTest, TheEditedFieldHoldsWhileTheOthersKeepRunning)
{
    host::ManualClock clock(100000);
    host::SystemTime start;
    start.year = 2026;
    start.month = 12;
    start.day = 15;
    start.hour = 10;
    start.minute = 20;
    start.second = 30;
    gUtcClock.setTime(start, false);
    gClockSetMode.store(kClockSetModeManual);
    clockPage->activate();
    for (int i = 0; i < 5; ++i) clockPage->cursorDown();
    ASSERT_STREQ(clockPage->currentItem()->label(), L"Seconds");
    clockPage->select(true);
    clockPage->field(2)->setValue(5);
    clock.advance(61000);
    clockPage->followClock();
    EXPECT_EQ(clockPage->field(2)->value(), 5);
    EXPECT_EQ(clockPage->field(1)->value(), 21);
    EXPECT_EQ(clockPage->field(0)->value(), 10);
    clockPage->select(false);
    gClockSetMode.store(0);
}

TEST_F(OwnDrawnPagesTest, ClockSettingsPictureInManualMode)
{
    host::ManualClock clock(100000);
    host::SystemTime start;
    start.year = 2026;
    start.month = 12;
    start.day = 15;
    start.hour = 9;
    start.minute = 5;
    start.second = 7;
    gUtcClock.setTime(start, false);
    clockPage->items()->at(1)->parseValue("1");  // Manual
    clockPage->items()->at(2)->parseValue("-90");
    ASSERT_EQ(gClockSetMode.load(), kClockSetModeManual);
    clockPage->activate();
    for (int i = 0; i < 4; ++i) clockPage->cursorDown();
    clockPage->select(true);
    clockPage->field(1)->setValue(30);  // the pilot's minutes, held while edited
    draw(clockPage);
    clockPage->select(false);
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "setup_pages/clock-settings-manual"));
    clockPage->items()->at(2)->parseValue("0");
    clockPage->items()->at(1)->parseValue("0");
}

// NO goes back to the set-up page CANCEL came from, or to the settings menu.
TEST_F(OwnDrawnPagesTest, CancelChangesNoReturnsWhereThePilotCameFrom)
{
    openSettingsMenu();
    ASSERT_EQ(currentPage(), PageId::SettingsMenu);
    gSettingsStore->markDirty();
    setupCancelKey();
    ASSERT_EQ(gCurrentSetupPage.load(), gCancelChangesPage);
    EXPECT_EQ(cancelPage->rememberedPage(), nullptr);
    cancelPage->deactivate();
    EXPECT_EQ(currentPage(), PageId::SettingsMenu);

    gPfdSetupPage->activate();
    gSettingsStore->markDirty();
    setupCancelKey();
    ASSERT_EQ(gCurrentSetupPage.load(), gCancelChangesPage);
    cancelPage->deactivate();
    EXPECT_EQ(currentPage(), PageId::SetupPage);
    EXPECT_EQ(gCurrentSetupPage.load(), gPfdSetupPage);
}

// YES drops both pending resets, so a later SAVE resets nothing; in demo playback the values in
// force stay (no file is read).
TEST_F(OwnDrawnPagesTest, CancelChangesYesClearsPendingResetsAndReadsNoFileInDemoPlayback)
{
    ASSERT_NE(gResetOilHoursOnNextSaveItem, nullptr);
    gPfdSetupPage->activate();
    gSettingsStore->markDirty();
    gSettingsStore->save(false);
    gResetOilHoursOnNextSaveItem->setValue(1);
    gResetClearSettingsItem->setValue(4);
    gClockShown.store(0);
    ChoiceItem* clockShown = static_cast<ChoiceItem*>(gSettingsStore->findItem(540));
    ASSERT_NE(clockShown, nullptr);
    clockShown->setValue(1);
    gSettingsStore->markDirty();
    setupCancelKey();
    pressYes();
    EXPECT_EQ(gResetOilHoursOnNextSaveItem->value(), 0);
    EXPECT_EQ(gResetClearSettingsItem->value(), 0);
    EXPECT_EQ(clockShown->value(), 0) << "the saved value is back";
    EXPECT_EQ(currentPage(), PageId::Pfd);

    gDemoMode.store(1);
    gPfdSetupPage->activate();
    clockShown->setValue(1);
    gSettingsStore->markDirty();
    setupCancelKey();
    pressYes();
    EXPECT_EQ(clockShown->value(), 1) << "demo playback: nothing read back";
    gDemoMode.store(0);
}

TEST_F(OwnDrawnPagesTest, CancelChangesPictures)
{
    draw(cancelPage);
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "setup_pages/cancel-changes"));
    cancelPage->setRestoring(1);
    draw(cancelPage);
    cancelPage->setRestoring(0);
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "setup_pages/cancel-changes-restoring"));
}

// Every square is an exact palette colour: the count per ramp is the number of exact entries.
TEST_F(OwnDrawnPagesTest, ColorTestDrawsOneSquarePerExactPaletteEntry)
{
    int expected[4] = {0, 0, 0, 0};
    std::uint8_t index = 0;
    for (int level = 0; level < 256; ++level) {
        const std::uint32_t v = static_cast<std::uint32_t>(level);
        expected[0] += findPaletteIndex(v, &index);
        expected[1] += findPaletteIndex(v << 8, &index);
        expected[2] += findPaletteIndex(v << 16, &index);
        expected[3] += findPaletteIndex(v | v << 8 | v << 16, &index);
    }
    for (int ramp = 0; ramp < 4; ++ramp) EXPECT_EQ(colorTestSquares(ramp), expected[ramp]) << ramp;
    EXPECT_GT(expected[3], 1);
    gColorTestPage->activate();
    gColorTestPage->cursorDown();
    EXPECT_EQ(gColorTestPage->cursor(), 0);
    draw(gColorTestPage);
    const host::Image first = host::Image::copyOf(dc->picture()->view());
    draw(gColorTestPage);
    EXPECT_EQ(host::Image::copyOf(dc->picture()->view()).pixels, first.pixels) << "the same picture every frame";
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "setup_pages/color-test"));
}

}  // namespace
