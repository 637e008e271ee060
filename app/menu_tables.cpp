/*
 * The two openers only set the current page, and the confirm-prompt query always answers no.
 */
#include "app/menu_tables.h"

#include "app/page_id.h"

void openSettingsMenu() { setCurrentPage(PageId::SettingsMenu); }

void openSetupPage() { setCurrentPage(PageId::SetupPage); }

bool isConfirmPrompt() { return false; }
