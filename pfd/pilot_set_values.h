#pragma once
// The values the pilot sets with the knobs and soft keys of the flight display: the altimeter
// setting (BARO), the selected altitude (ALT) and its confirmation into gTargetAltitude, and the
// decision, missed-approach and preset altitudes (SET DA, SET MISSED ALT, SET PRESET ALT), with the
// RUNWAY knob of the synthetic approach's runway choice.
//
// The handlers run on the key panel's thread through the menu engine; the words they change are
// read by the frame (pop-up, tapes) and the steering on other threads, so every one is atomic.
// The values live where the state saver finds them: gAltimeterSetting, gAltitudePresets
// (settings/pfd_state_values.h), gSelectedAltitude and gTargetAltitude (settings/autopilot_state.h).
#include "host/time.h"
#include "menus/menu_item.h"

#include <atomic>
#include <climits>

// Edited altitudes stay within what state key 4 and the link carry.
inline constexpr int kMinSelectableAltitude = -5000;
inline constexpr int kMaxSelectableAltitude = 99999;
// "No altitude" for gAltitudeAlertReference (the same marker as an unset stored altitude).
inline constexpr int kNoAltitude = INT_MIN;

// BARO: the setting when the open edit began, and the time of the last BARO event.
extern std::atomic<float> gBaroEditStartValue;
extern std::atomic<host::Tick> gBaroLastStepTick;
// The time of the last ALT or SET event.
extern std::atomic<host::Tick> gAltitudeLastStepTick;
// The edited value sat on a hundred when the knob was taken: slow steps are 100 ft while set.
// Cleared 5000 ms after the last ALT/SET step by whichever draws first (altitude tape, pop-up).
extern std::atomic<bool> gAltitudeOnHundred;
// 0 none; 1 the ALT push moved on to the vertical-rate entry; 2 the pitch servo's engagement
// waits for ENTER.
extern std::atomic<int> gAltitudeEntryState;
// The selected altitude the altitude alert last latched (kNoAltitude: none).
extern std::atomic<int> gAltitudeAlertReference;
// The stored altitude the SET knob edits: 0 none, 1 decision, 2 missed approach, 3 preset.
extern std::atomic<int> gStoredAltitudeBeingSet;
// The value under the SET knob (and, while ALT is edited, the selected altitude the pop-up shows).
extern std::atomic<int> gStoredAltitudeEditValue;

// The ALT edit flag is gValuePopupState (pfd/pfd_menu_actions.h): 1 while an ALT edit is open.
bool isAltitudeEditOpen();
// Clears the on-hundred flag when 5000 ms or more have passed since the last ALT/SET step and
// answers the flag.
bool refreshAltitudeOnHundred(host::Tick now);
// Every edit flag, repeat state and entry state cleared (start-up).
void resetPilotSetEditState();

// Knob functions (codes of menus/menu_item.h) and buttons.
int onBaroKnob(int code);
int cancelBaroEdit(int = 0);
int onAltitudeKnob(int code);             // 1: move on to VRATE
int confirmSelectedAltitude(int = 0);     // the autopilot menu's exit item
int selectSetDecisionAltitude(int = 0);
int selectSetMissedAltitude(int = 0);
int selectSetPresetAltitude(int = 0);
int onStoredAltitudeKnob(int code);       // SET
int clearStoredAltitude(int = 0);
int cancelStoredAltitudeEdit(int = 0);
int onRunwayKnob(int code);
int cancelRunwayChoice(int code);

// The soft-key bar's calls (gMenuServices): the autopilot knob menu is being installed on
// engagement; the value pop-up's selection is cleared; the number over a value key.
void beginAltitudeKnobEdit();
void clearValuePopup();
bool valueKeyNumber(const MenuItem& item, int& value);

// Fills this file's entries of gMenuServices.
void registerPilotSetServices();

// The next multiple of 100 below v (v - 100 when v is one), and above: the knobs' hundred steps.
int hundredBelow(int v);
int hundredAbove(int v);
