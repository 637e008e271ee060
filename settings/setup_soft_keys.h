#pragma once
// The handlers that the soft-key and knob menus of the set-up pages call: the settings menu and
// set-up page knobs, the CHANGE knob with its acceleration, SAVE, CANCEL and the YES/NO flows of
// "CANCEL CHANGES" and "ARE YOU SURE?". Every handler acts on gSettingsMenu, gCurrentSetupPage
// or gSettingsStore. Buttons take nothing and return 0; knob functions take the engine's code
// (0 engage, 1 and 2 the two directions, 3 push while engaged, 4 released by the engine).

#include "menus/menu_item.h"

// Settings menu, knob 1 "SELECT": 1 next, 2 previous, 3 open. Returns 0.
int settingsMenuKnob1(int code);
// Settings menu, knob 2 "SELECT": 2 next, 1 previous, 3 open. Returns 0.
int settingsMenuKnob2(int code);
// Set-up pages, knob 1 "SELECT": 1 cursor down, 2 cursor up. Returns 1.
int setupPageKnob1(int code);
// Set-up pages, knob 2 "SELECT": 2 cursor down, 1 cursor up. Returns 1.
int setupPageKnob2(int code);
// "CHANGE": 1 increments and 2 decrements the current item (ten steps once the same direction
// came three times each within 75 ms of the one before); 0 starts editing, 3 and 4 end it; every
// code but 0, 3 and 4 marks the settings changed. Returns 0.
int setupPageChangeKnob(int code);
// The editors' "NEXT": cursor down. Returns 0.
int editorNextKey(int code);

// "SAVE": the data reset and the GPS configuration reset when asked, the page left (not on the
// settings menu itself), back to the main page.
int setupSaveKey(int = 0);
// "CANCEL": back to the main page when nothing changed, else the "CANCEL CHANGES" page.
int setupCancelKey(int = 0);
// "YES" of "CANCEL CHANGES" is restoreSavedSettings (setup_pages/cancel_changes_page.h).
// "NO", "MAIN": the current set-up page is left.
int closeSetupPage(int = 0);
// "YES" of "ARE YOU SURE?": the page's menu, then the waiting item's action.
int confirmYesKey(int = 0);

// Set-up pages: page 8 with "SAVE", "CANCEL" and the SELECT knobs; page 9 with "SAVE",
// "CANCEL", "MAIN" and the set-up knob menu (SELECT, SELECT, CHANGE, CHANGE). Both pinned,
// mode 4, nothing engaged.
int openSettingsMenu(int = 0);
int openSetupPage(int = 0);
// The set-up knob menu (SELECT, SELECT, CHANGE, CHANGE).
MenuItem* setupKnobMenu();

// Resets the CHANGE knob's speed memory (previous code 3, no repeats).
void resetChangeKnobSpeed();
