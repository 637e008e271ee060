/*
 * Defines the set-up globals that the frame reads, and the draw entries; each entry draws nothing
 * while its menu or page is null.
 */
#include "settings/setup_menu_state.h"

#include "settings/settings_menu.h"
#include "settings/setup_page.h"

std::atomic<int> gSettingsModified{0};
std::atomic<SetupPage*> gCurrentSetupPage{nullptr};
SetupPage* gTasCorrectionsPage = nullptr;

void drawSettingsMenu(host::DrawContext& dc)
{
    if (SettingsMenu* menu = gSettingsMenu)
        menu->draw(dc);
}

void drawCurrentSetupPage(host::DrawContext& dc)
{
    if (SetupPage* page = gCurrentSetupPage.load(std::memory_order_acquire))
        page->draw(dc);
}
