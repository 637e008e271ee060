#pragma once
// The flight display's and autopilot's soft keys, choice getters and knob functions that its
// menus hold. The flight display and autopilot logic is not built yet: each action does nothing,
// each getter answers the first choice (index 0) and each knob function returns 0, except
// "PFD LOCK", which only reads and writes gPfdLock.
#include "app/menu_item.h"

// Knob functions.
int onBaroKnob(int code);
int onAltitudeKnob(int code);
int onVerticalRateKnob(int code);
int onVerticalRateEnter(int code);
int onHeadingKnob(int code);
int onHeadingSync(int code);
int onCourseKnob(int code);
int onPresetAltitudeKnob(int code);

// Soft keys.
int selectSetDecisionAltitude(int = 0);
int selectSetMissedAltitude(int = 0);
int selectSetPresetAltitude(int = 0);
int cancelVerticalTarget(int = 0);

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
