#pragma once
// The menus of the calibration and table set-up pages (each installs its keys with mode 4,
// pinned) and of the name editors.

// "SET", "MAIN", "PAGE" with the set-up knob menu; nothing engaged.
int showTrimCalibrationMenu(int = 0);
// "SAVE", "CANCEL", "MAIN", "SET" with the set-up knob menu; nothing engaged.
int showSetupEditSetMenu(int = 0);
// Page 9: "SAVE", "CANCEL", "MAIN", "AHRS" (kind 3, "AHRS-1"/"AHRS-2", or 13 while the second
// unit has no input port) with "SELECT" (7), "BARO" (8), "CHANGE" (5); nothing engaged.
int showAhrsSetupMenu(int = 0);
// True-airspeed calibration: main, ready, running, done and the delete prompt.
int showTasCalMenu(int = 0);
int showTasCalReadyMenu(int = 0);
int showTasCalRunningMenu(int = 0);
int showTasCalDoneMenu(int = 0);
int showTasCalDeletePrompt(int = 0);
bool isTasCalDeletePrompt();
// The conditional keys of showTasCalMenu: START CAL and DELETE each a button or a blank key.
void setTasCalMenuKeys(bool startCal, bool deleteKey);

// The name editors' keyboards (Aux name, Flight ID, Mode S address) and their "Keep changes?"
// prompts.
int showAuxNameEntryMenu(int = 0);
int setKeyboardUpperCase(int = 0);
int setKeyboardLowerCase(int = 0);
int showKeepAuxNamePrompt(int = 0);
bool isKeepAuxNamePrompt();
int showFlightIdEntryMenu(int = 0);
int showKeepFlightIdPrompt(int = 0);
bool isKeepFlightIdPrompt();
int showModeSAddressEntryMenu(int = 0);
int showKeepModeSAddressPrompt(int = 0);
bool isKeepModeSAddressPrompt();
