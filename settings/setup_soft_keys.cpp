/*
 * Handles the knobs and soft keys of the settings menu and of set-up pages, and installs their
 * menu tables. openSettingsMenu and openSetupPage install the tables under the menu engine's
 * mutex. The engine then calls the handlers, which act on gSettingsMenu or on the page loaded from
 * gCurrentSetupPage, and do nothing when that pointer is null. The CHANGE knob keeps one speed
 * memory shared across calls and pages, and resetChangeKnobSpeed puts it back to its starting
 * values.
 */
#include "settings/setup_soft_keys.h"

#include "app/menus/main_menu.h"
#include "base/demo_mode.h"
#include "base/page_id.h"
#include "host/memory_order.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "menus/menu_table_builders.h"
#include "settings/choice_item.h"
#include "settings/gps_config_request.h"
#include "settings/reset_stored_data.h"
#include "settings/settings_menu.h"
#include "settings/settings_store.h"
#include "settings/setup_confirm.h"
#include "settings/setup_item.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"
#include "settings/unit_maintenance_items.h"

#include <atomic>
#include <mutex>

namespace {

// Two CHANGE codes that come closer together than this count as a quick repeat.
constexpr std::uint32_t kFastStepMs = 75;

// The CHANGE knob's speed memory, one for all pages.
std::atomic<int> previousCode{3};
std::atomic<host::Tick> previousTick{0};
std::atomic<int> repeatCount{0};

// The acquire load pairs with release stores of gCurrentSetupPage, so a page published by another
// thread is seen fully built. The result may be null.
SetupPage* currentSetupPage() { return gCurrentSetupPage.load(std::memory_order_acquire); }

}  // namespace

void resetChangeKnobSpeed()
{
    previousCode.store(3, kRelaxed);
    previousTick.store(0, kRelaxed);
    repeatCount.store(0, kRelaxed);
}

int settingsMenuKnob1(int code)
{
    if (SettingsMenu* menu = gSettingsMenu) {
        if (code == 1) menu->selectNext();
        if (code == 2) menu->selectPrevious();
        if (code == 3) menu->openSelected();
    }
    return 0;
}

// Uses the same codes as settingsMenuKnob1 with 1 and 2 swapped; codes 0 and 4 do nothing.
int settingsMenuKnob2(int code)
{
    if (SettingsMenu* menu = gSettingsMenu) {
        if (code == 2) menu->selectNext();
        if (code == 1) menu->selectPrevious();
        if (code == 3) menu->openSelected();
    }
    return 0;
}

int setupPageKnob1(int code)
{
    if (SetupPage* page = currentSetupPage()) {
        if (code == 1) page->cursorDown();
        if (code == 2) page->cursorUp();
    }
    return 1;
}

int setupPageKnob2(int code)
{
    if (SetupPage* page = currentSetupPage()) {
        if (code == 2) page->cursorDown();
        if (code == 1) page->cursorUp();
    }
    return 1;
}

int setupPageChangeKnob(int code)
{
    const host::Tick now = host::tick();
    bool fast = false;
    // Trace of quick code-1 steps from rest: the first is outside the window, so the count resets
    // to 0 and it moves one step. The second raises the count to 1 and still moves one step. The
    // third raises it to 2 and moves ten, as does each step after it. A pause of 75 ms or more, or
    // a different code, resets the count.
    if (host::ageMs(now, previousTick.load(kRelaxed)) < kFastStepMs && code == previousCode.load(kRelaxed)) {
        // The third quick step in one direction is the first fast one.
        fast = repeatCount.fetch_add(1, kRelaxed) + 1 >= 2;
    } else {
        repeatCount.store(0, kRelaxed);
    }
    SetupPage* page = currentSetupPage();
    const int steps = fast ? 10 : 1;
    if (page != nullptr) {
        if (code == 1) {
            for (int i = 0; i < steps; ++i) page->incrementCurrent();
        } else if (code == 2) {
            for (int i = 0; i < steps; ++i) page->decrementCurrent();
        } else if (code == 0) {
            page->select(true);
        } else if (code == 3 || code == 4) {
            page->select(false);
        }
    }
    // The code is recorded even when no page is current, so codes 0, 3 and 4 also break a run.
    previousCode.store(code, kRelaxed);
    previousTick.store(now, kRelaxed);
    // Codes 1 and 2, and any unknown code, mark the store dirty even when no page is current.
    if (code != 0 && code != 3 && code != 4) {
        if (SettingsStore* store = gSettingsStore) store->markDirty();
    }
    return 0;
}

int editorNextKey(int)
{
    if (SetupPage* page = currentSetupPage()) page->cursorDown();
    return 0;
}

int setupSaveKey(int)
{
    // The stored-data reset runs first. The GPS request takes the item's value, and the item is
    // set back to 0 so the next save does not repeat the request.
    if (ChoiceItem* reset = gResetClearSettingsItem; reset != nullptr && reset->value() != 0) resetStoredData();
    if (ChoiceItem* gps = gResetGpsConfigOnSaveItem; gps != nullptr && gps->value() != 0) {
        gGpsFactoryResetRequest.store(gps->value(), kRelaxed);
        gps->setValue(0);
    }
    // gCurrentSetupPage keeps its last page after deactivate, so on the settings menu it may name
    // a page that is not showing; that page is not left.
    if (currentPage() != PageId::SettingsMenu) {
        if (SetupPage* page = currentSetupPage()) page->deactivate();
    }
    restoreMainPageMenu();
    return 0;
}

int setupCancelKey(int)
{
    // When the flag is nonzero and there is no cancel page, the key does nothing.
    if (gSettingsModified.load(kRelaxed) == 0) {
        restoreMainPageMenu();
    } else if (SetupPage* cancel = gCancelChangesPage) {
        cancel->activate();
    }
    return 0;
}

int closeSetupPage(int)
{
    if (SetupPage* page = currentSetupPage()) page->deactivate();
    return 0;
}

int confirmYesKey(int)
{
    // The page's menu comes back first, so any menu the item's action installs is the one left
    // showing.
    showPageMenu();
    if (SetupItem* item = gPendingConfirmItem.load(std::memory_order_acquire)) item->execute();
    return 0;
}

namespace {

MenuItem gSettingsMenuKeys[] = {
    menu_tables::button(L"SAVE", &setupSaveKey),
    menu_tables::button(L"CANCEL", &setupCancelKey),
    menu_tables::end(),
};
MenuItem gSettingsMenuKnobs[] = {
    menu_tables::knob(kMenuKnob1Default, L"SELECT", &settingsMenuKnob1),
    menu_tables::knob(kMenuKnob2Default, L"SELECT", &settingsMenuKnob2),
    menu_tables::end(),
};
MenuItem gSetupPageKeys[] = {
    menu_tables::button(L"SAVE", &setupSaveKey),
    menu_tables::button(L"CANCEL", &setupCancelKey),
    menu_tables::button(L"MAIN", &closeSetupPage),
    menu_tables::end(),
};
MenuItem gSetupKnobs[] = {
    menu_tables::knob(kMenuKnob1Default, L"SELECT", &setupPageKnob1),
    menu_tables::knob(kMenuKnob2Default, L"SELECT", &setupPageKnob2),
    menu_tables::knob(kMenuKnob1Function, L"CHANGE", &setupPageChangeKnob),
    menu_tables::knob(kMenuKnob2Function, L"CHANGE", &setupPageChangeKnob),
    menu_tables::end(),
};

}  // namespace

int openSettingsMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    setCurrentPage(PageId::SettingsMenu);
    // The page change, the menu install and the engaged reset all happen under one lock, so code
    // holding the same mutex sees them as a single step.
    menu_tables::installMenu(gSettingsMenuKeys, gSettingsMenuKnobs, nullptr, kMenuPage, true);
    menu_tables::clearEngaged();
    return 0;
}

int openSetupPage(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    setCurrentPage(PageId::SetupPage);
    menu_tables::installMenu(gSetupPageKeys, gSetupKnobs, nullptr, kMenuPage, true);
    menu_tables::clearEngaged();
    return 0;
}

MenuItem* setupKnobMenu() { return gSetupKnobs; }
