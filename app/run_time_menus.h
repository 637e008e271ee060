#pragma once
// Menus assembled or installed at run time beside the main menus: the feedback report page's
// keys and its CLEAR prompt, and the predicates the set-up pages draw a prompt line for.
//
// The servo test and AHRS load-source prompts belong to the autopilot and AHRS maintenance pages,
// not built yet: those prompts are never up.

#include "app/menu_item.h"

bool isServoTestPrompt();
bool isServoDirectionMenu();
bool isAhrsLoadSourceMenu();

// "FEED BACK" of the start-up page: page 46 with "SAVE", blank, "CLEAR"; the exit item is the
// start-up page's "ACCEPT"; mode 4. Returns 0.
int showFeedbackPage(int = 0);
// "CLEAR": "NO" (back to the feedback page, also the exit item), "YES" (the report deleted, then
// back to the feedback page); pinned, mode 4. Returns 0.
int showFeedbackClearPrompt(int = 0);
bool isFeedbackClearPrompt();
