#pragma once
// The flight display's and autopilot's soft keys, choice lists and knob functions: NAV MODE,
// LAT A/P, VERT A/P, ARM (CAPT), SAP, FLT DIR, PFD LOCK, GPS SEQ, RESET GMETER, the A/P Menu hold
// keys, HDG and SEL HDG. The mode operations they run are in pfd/lateral_mode.h; the pilot-set
// values and the climb and descent targets have their own files (included here).
//
// Every handler runs on the key-panel reader through the menu engine and returns 0 unless stated.
// Choice getters answer the index of the entry in force; builders rebuild their list each time the
// engine shows it (under the engine's mutex, which is recursive).
#include "host/time.h"
#include "menus/menu_item.h"
#include "pfd/climb_descent_targets.h"
#include "pfd/lateral_mode.h"
#include "pfd/pilot_set_values.h"

#include <atomic>

// Knob functions. HDG: 1 and 2 step the bug 1 degree (5 from the fourth quick detent within
// 75 ms), 5 and 6 sync it to the present heading; 3 and 4 release the knob once the heading display
// stopped showing the bug (returns 0 then), every other code notes gHeadingSelectTick.
int onHeadingKnob(int code);
// SEL HDG: a push syncs the bug (code 3 passed on as 6).
int onSelectHeadingKnob(int code);

// LAT A/P: OFF, HDG, ENAV, GNAV (GNAV ends the list without any roll steering for the source,
// and is shown disabled while it is not fresh).
int getLateralChoice(int = 0);
MenuItem* buildLateralMenu();
int selectLateralOff(int = 0);
int selectLateralHdg(int = 0);
int selectLateralEnav(int = 0);
int selectLateralGnav(int = 0);
// VERT A/P: OFF, AUTO, VS, ASPD, VNAV.
int getVerticalChoice(int = 0);
MenuItem* buildVerticalMenu();
int selectVerticalOff(int = 0);
int selectVerticalAuto(int = 0);
int selectVerticalVs(int = 0);
int selectVerticalAspd(int = 0);
int selectVerticalVnav(int = 0);
// ARM (CAPT): the list the main-menu set-up fills (app/menus/main_menu.h), its kinds and the key's
// label set here.
int getApproachChoice(int = 0);
MenuItem* buildApproachMenu();
// SAP: ARM/CAPT/DISP, OFF, and Chg Rwy while the synthetic approach is on.
int getSapChoice(int = 0);
MenuItem* buildSapMenu();
// FLT DIR, PFD LOCK, GPS SEQ.
int getFlightDirectorChoice(int = 0);
MenuItem* flightDirectorChoices();
int selectFlightDirectorOn(int = 0);
int selectFlightDirectorOff(int = 0);
int getPfdLockChoice(int = 0);
int selectPfdLockOn(int = 0);
int selectPfdLockOff(int = 0);
int getGpsSequenceChoice(int = 0);
int selectGpsSequenceAuto(int = 0);
int selectGpsSequenceHold(int = 0);
// NAV MODE: the index of the source in force and the list of sources that exist ("GPS" alone while
// there is no second source; "External" names the navigators).
int getNavSourceChoice(int = 0);
MenuItem* buildNavSourceMenu();

// RESET GMETER: the frame resets the extremes (gGMeterResetRequest = 3).
int resetGMeter(int = 0);
// A/P Menu hold keys.
int selectHeadingAltitudeHold(int = 0);
int selectNavAltitudeHold(int = 0);
int selectStraightAndLevel(int = 0);
int selectTurnAroundAltitudeHold(int = 0);

// The soft-key bar's and engine's entries of this module (gMenuServices).
void registerAutopilotMenuServices();

// The value pop-up's selection: 1 while an ALT edit is open (the ALT edit flag). The angle-of-attack
// calibration's keys are in pfd/aoa_indicator.h, its state word in sensors/angle_of_attack.h.
extern std::atomic<int> gValuePopupState;
// The servo under test's direction: 1 or 2.
extern std::atomic<int> gServoTestDirection;
int startServoTest(int = 0);
int endServoTest(int = 0);
int startPitchTrimCalibration(int = 0);

// The BARO edit flag: a BARO edit is open (the BARO knob is being turned); the flight display then
// shows the BARO edit keys. Set and cleared by the BARO handlers (pfd/pilot_set_values.h).
extern std::atomic<bool> gBaroEditActive;
