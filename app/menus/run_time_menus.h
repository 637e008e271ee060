#pragma once
// Menus assembled or installed at run time beside the main menus: the feedback report page, the
// radio choices, the winds menu, the map cursor menus, the autopilot, angle-of-attack, servo and
// trim calibration menus, the name editors' keyboards and the digit entry, the AHRS load source;
// and the predicates the set-up pages draw a prompt line for. Operations return 0.

#include "menus/menu_item.h"

// Enters the level-mode, angle-of-attack and autopilot knob menus in gMenuServices.
void registerRunTimeMenus();

// "FEED BACK" of the start-up page: page 46 with "SAVE", blank, "CLEAR"; the exit item is the
// start-up page's "ACCEPT"; mode 4.
int showFeedbackPage(int = 0);
// "CLEAR": "NO" (back to the feedback page, also the exit item), "YES" (the report deleted, then
// back to the feedback page); pinned, mode 4.
int showFeedbackClearPrompt(int = 0);
bool isFeedbackClearPrompt();

// "SEND LISTS": one radio runs at once, none does nothing, more push the page history and
// replace the keys with the list (exit item back through the history), mode 4.
int showSendListsMenu(int = 0);
// "SL30-1", "SL30-2" with no knob menu; exit item back through the page history; mode 4.
int showNavRadioChoiceMenu(int = 0);
// Map "WINDS": blank, "AUTO", "UP", "DOWN" with "HEIGHT", "RNG", "DIM"; the background is
// remembered and the winds background shown; leaveWindsMenu restores it.
int showWindsMenu(int = 0);
int leaveWindsMenu(int = 0);
// "Next" of the map cursor menus: pushes the other map cursor menu.
int showMapCursorNextMenu(int = 0);
MenuItem* mapCursorMenu(int which);

// Flight display.
int showAoaCalibrationMenu(int = 0);
int showServoTestPrompt(int = 0);
int confirmServoTest(int = 0);
int leaveServoDirectionMenu(int = 0);
int reverseServoDirection(int = 0);
bool isServoTestPrompt();
bool isServoDirectionMenu();
int leaveLevelModeMenu(int = 0);
int onApMenuKnob(int code);
void setApMenuExitItem();
int showPresetAltitudeMenu(int = 0);
bool isPfdKnobMenu();
MenuItem* levelModeMenu();
MenuItem* levelModeKnobMenu(bool withApMenu);
int showPitchTrimCalMenu(int = 0);
void setPitchTrimCalStoreLabels();

// Digit entry.
int showDigitEntryMenu(int = 0);
bool isDigitEntryMenu();
int showAhrsLoadSourceMenu(int = 0);
bool isAhrsLoadSourceMenu();
int showFileBrowserPage(int = 0);
