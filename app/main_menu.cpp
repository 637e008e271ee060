/*
 * Both menu set-up calls have empty bodies and change nothing when called.
 */
#include "app/main_menu.h"

void setupMainMenu() {}
void showPageMenu() {}
