/*
 * A sub-page restores the page that was current when it opened.
 */
#include "settings/setup_list_page.h"

#include "settings/setup_menu_state.h"
#include "settings/setup_soft_keys.h"

void SetupListPage::activate()
{
    previous_ = gCurrentSetupPage.load(std::memory_order_acquire);
    SetupPage::activate();
}

void SetupListPage::deactivate()
{
    // The previous page becomes current before openSetupPage brings back the set-up soft keys.
    gCurrentSetupPage.store(previous_, std::memory_order_release);
    openSetupPage();
}
