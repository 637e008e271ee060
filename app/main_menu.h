#pragma once
// Menu set-up calls of the start-up and the frame. Not built yet: no menus exist.

// Builds the main menu from the configuration.
void setupMainMenu();
// Installs the default menu of the current page.
void showPageMenu();
