#pragma once
// The flight display's and autopilot's soft keys, choice getters and knob functions that its
// menus hold. The pilot-set values and the climb and descent targets have their own files
// (included here); of the rest, the autopilot logic is not built yet: each action does nothing,
// each getter answers the first choice (index 0) and each knob function returns 0, except
// "PFD LOCK", which only reads and writes gPfdLock.
#include "app/menus/menu_item.h"
#include "pfd/climb_descent_targets.h"
#include "pfd/pilot_set_values.h"

#include <atomic>

// Knob functions.
int onHeadingKnob(int code);
int onHeadingSync(int code);

// Soft keys.

// Choice getters: the index, in the item's list, of the choice in force.
int getLateralApChoice(int = 0);
int getVerticalApChoice(int = 0);
int getApproachChoice(int = 0);
int getSapChoice(int = 0);
int getFlightDirectorChoice(int = 0);
int getPfdLockChoice(int = 0);
// Choice entries: "ON" and "OFF" of "PFD LOCK".
int setPfdLockOn(int = 0);
int setPfdLockOff(int = 0);

// "NAV MODE": the index of the source in force and its list of sources. The list holds the
// sources that exist; while no second source exists it holds only "GPS" (GPS1).
int getNavSourceChoice(int = 0);
MenuItem* buildNavSourceMenu();

// Autopilot and servo state the run-time menus read and set. The autopilot logic is not built
// yet: the words hold their start-up values (0) until set. The angle-of-attack calibration's keys
// are in pfd/aoa_indicator.h, its state word in sensors/angle_of_attack.h.
extern std::atomic<int> gEngageAnnunciationState;
// The value pop-up's selection: 1 while an ALT edit is open (the ALT edit flag).
extern std::atomic<int> gValuePopupState;
// The servo under test's direction: 1 or 2.
extern std::atomic<int> gServoTestDirection;
int startServoTest(int = 0);
int endServoTest(int = 0);
int selectLevelModeHdgAlt(int = 0);
int selectLevelModeNavAlt(int = 0);
int selectLevelModeStraightAndLevel(int = 0);
int selectLevelMode180AltHold(int = 0);
int onSelectHeadingKnob(int code);
int startPitchTrimCalibration(int = 0);

// The BARO edit flag: a BARO edit is open (the BARO knob is being turned); the flight display then
// shows the BARO edit keys. Set and cleared by the BARO handlers (pfd/pilot_set_values.h).
extern std::atomic<bool> gBaroEditActive;
