/*
 * Puts up the CANCEL CHANGES prompt and carries out its answers. activate records which set-up
 * page was current, installs the YES / NO menu and makes this page the current set-up page, and
 * deactivate later reads that record to decide where to go back to. restoreSavedSettings is the
 * YES button's handler: it raises the page's restoring flag so draw shows only the progress text,
 * resets two pending items, reloads the store, lowers the flag and then leaves through deactivate.
 */
#include "setup_pages/cancel_changes_page.h"

#include "base/demo_mode.h"
#include "base/page_id.h"
#include "host/memory_order.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "menus/menu_table_builders.h"
#include "settings/choice_item.h"
#include "settings/settings_store.h"
#include "settings/setup_drawing.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_soft_keys.h"
#include "settings/setup_tree.h"
#include "settings/unit_maintenance_items.h"

#include <mutex>

namespace {

// The table ends with menu_tables::end(); the YES handler is restoreSavedSettings below and the NO
// handler is closeSetupPage.
MenuItem gRestorePrompt[] = {menu_tables::button(L"YES", &restoreSavedSettings),
                             menu_tables::button(L"NO", &closeSetupPage), menu_tables::end()};

}  // namespace

int showRestoreSettingsPrompt(int)
{
    // The lock is held across both the page switch and the menu install, so anything else taking
    // gMenuEngine.mutex sees either neither change or both.
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    setCurrentPage(PageId::SetupPage);
    menu_tables::installMenu(gRestorePrompt, nullptr, nullptr, kMenuPage, true);
    return 0;
}

void CancelChangesPage::activate()
{
    // While the settings menu is up no set-up page is remembered, so deactivate goes back to the
    // menu.
    SetupPage* from = currentPage() == PageId::SettingsMenu ? nullptr : gCurrentSetupPage.load(kAcquire);
    // Remembering this page itself would make deactivate reopen the prompt, so that case is stored
    // as null as well.
    remembered_.store(from == this ? nullptr : from, kRelease);
    showRestoreSettingsPrompt();
    // Stored last, because the line above must read the previous current page before it is
    // replaced.
    gCurrentSetupPage.store(this, kRelease);
}

void CancelChangesPage::deactivate()
{
    if (SetupPage* page = remembered_.load(kAcquire)) {
        gCurrentSetupPage.store(page, kRelease);
        openSetupPage();
    } else {
        openSettingsMenu();
    }
}

void CancelChangesPage::draw(host::DrawContext& dc)
{
    SetupDrawingState saved(dc);
    const host::Rect r = rect();
    const int d = (r.left + r.right) / 2 - 5;
    const wchar_t* const title = L"CANCEL CHANGES";
    const host::Size s = dc.textExtent(title);
    dc.drawTextAt(d - s.cx / 2, r.top, title);
    const int line = r.top + s.cy + 1;
    dc.selectPen(host::Pen::whitePen());
    drawSetupLine(dc, {r.left, line}, {r.right + 1, line});

    host::Rect text{r.left, line + 1, r.right, r.bottom};
    // While YES is reloading, only the progress text is drawn under the title line.
    if (restoring() != 0) {
        dc.drawTextInRect(L"Restoring settings...", text, host::dt::kWordBreak | host::dt::kNoPrefix);
        return;
    }
    const int height = dc.drawTextInRect(
        L"CANCEL restores your previously saved settings.  Changes to your settings will be lost.", text,
        host::dt::kWordBreak | host::dt::kNoPrefix);
    // drawTextInRect returns the warning's height, so the question starts a blank gap of that
    // height below it; a 24-pixel warning puts it 48 pixels below text.top.
    host::Rect sure{r.left, text.top + 2 * height, r.right, r.bottom};
    dc.drawTextInRect(L"ARE YOU SURE?", sure, host::dt::kWordBreak | host::dt::kNoPrefix);
}

int restoreSavedSettings(int)
{
    setMenuMode(kMenuInactive);
    auto* page = dynamic_cast<CancelChangesPage*>(gCancelChangesPage);
    // The flag is raised before the 500 ms sleep, so frames drawn during the pause show "Restoring
    // settings...".
    if (page) page->setRestoring(1);
    host::sleep(500);
    if (ChoiceItem* oil = gResetOilHoursOnNextSaveItem) oil->setValue(0);
    if (ChoiceItem* reset = gResetClearSettingsItem) reset->setValue(0);
    // In demo mode the store is not reloaded, but the two resets above still go back to No.
    if (gDemoMode.load(kRelaxed) == 0) {
        if (SettingsStore* store = gSettingsStore) store->load();
    }
    if (page) page->setRestoring(0);
    setMenuMode(kMenuHidden);
    // deactivate runs before restoreMainPageMenu, using the page that activate remembered.
    if (SetupPage* cancel = gCancelChangesPage) cancel->deactivate();
    restoreMainPageMenu();
    return 0;
}
