#pragma once
// Page navigation of the set-up pages and the confirmation prompt. Not built yet: opening a page
// only switches gCurrentPage (no soft keys are installed), and no prompt is ever up.

// gCurrentPage becomes SettingsMenu.
void openSettingsMenu();
// gCurrentPage becomes SetupPage.
void openSetupPage();
// True while the YES/NO "ARE YOU SURE?" prompt is the soft-key menu (never yet).
bool isConfirmPrompt();
