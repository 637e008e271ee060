#pragma once
// The climb and descent target entered with the VRATE knob after a selected-altitude change: one
// of four entries (climb airspeed, descent rate, airspeed, vertical speed) opens by the vertical
// mode and the direction of the change, the knob and two preset keys set its value, and ENTER
// commits it with the selected altitude; CANCEL puts the selected altitude back.
//
// The handlers run on the key panel's thread; the committed targets (gVerticalTargets,
// settings/pfd_state_values.h), gVerticalHoldMode and gTargetAltitude are read by the steering on the
// AHRS thread, the entry by the pop-up on the UI thread: all are atomic words.
#include "menus/menu_item.h"

#include <atomic>

enum TargetEntry : int {
    kNoTargetEntry = 0,
    kClimbAirspeedEntry = 1,
    kDescentRateEntry = 2,
    kAirspeedEntry = 3,
    kVerticalSpeedEntry = 4,
};

// The open entry (at most one), and the values of the airspeed and vertical-speed entries (the
// climb-airspeed and descent-rate entries edit gVerticalTargets directly).
extern std::atomic<int> gTargetEntryOpen;
extern std::atomic<int> gAirspeedEntryValue;  // user speed unit
extern std::atomic<int> gVsEntryValue;        // ft/min, signed
// The values the two preset keys show (preset #1 and #2 of the open entry's pair).
extern std::atomic<int> gTargetPresetValues[2];

// The change is a descent: the selected altitude is below the present altitude.
bool isDescending();
// The value the open entry shows (0 with none open).
int targetEntryValue();

int onVerticalRateKnob(int code);   // always 1
int selectTargetPreset1(int = 0);
int selectTargetPreset2(int = 0);
int usePresetAltitude(int = 0);
int commitTargetEntry(int code);    // ENTER, acts on code 0
int cancelTargetEntry(int = 0);

// USE PRESET of the VRATE keys: a button while a preset altitude is set, else a blank key.
void syncUsePresetKey();
// The numbers under the two preset keys of the VRATE keys: true with the value for those keys.
bool targetPresetKeyNumber(const MenuItem& item, int& value);
