#pragma once
// The main page the pilot returns to from the upgrade, limits and other full-screen pages.

// Goes back to the main page: for now the "Default page" setting's page (gDefaultPage).
void restoreMainPage();
