/*
 * Builds the limits-differ page on demand. It asks the display link for the differing keys, maps
 * each key to its set-up item through the settings store, and then makes that list's page current.
 */
#include "setup_pages/limits_differ_page.h"

#include "base/page_id.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "settings/item_list.h"
#include "settings/port_settings.h"
#include "settings/settings_store.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_tree.h"

#include <vector>

bool showLimitsDifferPage()
{
    if (gCompareLimits.load(kRelaxed) == 0) return false;
    DULink* link = gDULink.load(kAcquire);
    if (!link || !gLimitsDifferItems || !gLimitsDifferPage) return false;
    const std::vector<SettingKey> keys = link->differingKeys();
    if (keys.empty()) return false;
    // The list is cleared first so items from an earlier call do not linger. Keys the store has no
    // item for are dropped, so the page can be empty even when this returns true.
    gLimitsDifferItems->clear();
    for (SettingKey key : keys)
        if (SetupItem* item = gSettingsStore ? gSettingsStore->findItem(key) : nullptr) gLimitsDifferItems->add(item);
    gCurrentSetupPage.store(gLimitsDifferPage, kRelease);
    setCurrentPage(PageId::LimitsDiffer);
    return true;
}
