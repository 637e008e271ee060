#pragma once
// The engine page's, alarms' and checklists' soft keys, choice getters and knob functions that
// the menus hold. (The fuel knob is engine/fuel_entry.h's fuelKnob; the checklist keys below are
// built in engine/checklists.cpp.)

#include "menus/menu_item.h"

// The LEAN menu (its keys run on the key panel's thread; each returns 0): LEAN starts lean finding
// on the engine page's EGT bar graph, NORM stores its references, OFF shows plain values. The
// choice getter answers 0 while lean finding, 1 in NORM, 2 otherwise (and with no page).
int getLeanMenuChoice(int = 0);
int onLeanFindKey(int = 0);
int onLeanNormKey(int = 0);
int onLeanOffKey(int = 0);
// The DATA choices (UI thread): TEMPS, EGT and HIST set the display mode 0, 1 or 2, update the
// knob menu and ask the page for a new layout; BARS, STATS and DIALS set 3, 4 or 5 and update the
// knob menu without a new layout. Each returns 0. The getter answers the mode when it is 1 to 5,
// else 0 (TEMPS).
int onDataTempsKey(int = 0);
int onDataEgtKey(int = 0);
int onDataHistKey(int = 0);
int onDataBarsKey(int = 0);
int onDataStatsKey(int = 0);
int onDataDialsKey(int = 0);
int getEngineDataChoice(int = 0);
// The engine page's SCROLL knob: up (1) moves both trend graphs' window 40 samples later, down
// (2) 40 earlier, other codes nothing. Returns 1.
int engineScrollKnob(int code);
// The engine page's TIME knob: the TIME-active flag is 0 after enter (3) and exit (4), else 1;
// 0 hides the keys with knob events acting (menu mode 5), up doubles both graphs' span, down
// halves it (the graphs keep it within 120 to 960 samples). Returns 1.
int engineTimeKnob(int code);
// The "ALARMS" choice: 1 while only the pressure alarms run, else 0.
int getAlarmFilterChoice(int = 0);
// The checklist page's keys: "CHECK LIST", "UP", "DOWN", "SELECT LIST", the CURSOR knob (up 1,
// down 2; returns 1) and the exit item (mode 0: to the map pages; else back to mode 0).
int onChecklistCursor(int code);
int openChecklists(int = 0);
int checklistUp(int = 0);
int checklistDown(int = 0);
int checklistSelectList(int = 0);
int exitChecklists(int = 0);
// Sets the kinds of the engine page's knob menu after it was installed: in EGT and HIST the TIME
// entry is a knob-2 function and SCROLL the knob-2 default; in every other mode both are blank.
void updateEngineKnobMenu();
// The engine page's knob menu (SCROLL, TIME, FUEL, DIM); updateEngineKnobMenu sets its kinds.
MenuItem* engineKnobMenu();

// The alarm menus' keys (the alarm display's words are in engine/alarm_manager.h). They run on
// the key panel's thread.
// The fourth key under "MSG": the title box with the alarm menu.
void showAlarmTitle();
// "SHOW" (momentary, 1 pressed, 0 released): on press the cause's page, remembering the page;
// on release the page again and the title box.
int onAlarmShowKey(int pressed);
// "HELP" (momentary): the help box while held.
int onAlarmHelpKey(int pressed);
// "ACK": acknowledges the current alarm.
int onAlarmAckKey(int = 0);
// "EXIT": from the title box back to the banner and the page's menu.
int onAlarmExitKey(int = 0);
// "INHIBIT" without a choice: nonzero when the current alarm was inhibited at once (the page's
// menu is back); 0 when the pilot must pick a duration.
int inhibitCurrentAlarmAtOnce();
// "FLIGHT", "15 MIN", "1 MIN": inhibit the current alarm, then the page's menu.
int onInhibitFlightKey(int = 0);
int onInhibit15MinKey(int = 0);
int onInhibit1MinKey(int = 0);
// "ALL" / "F/O-PRS" of "ALARMS".
int selectAllAlarms(int = 0);
int selectPressureAlarmsOnly(int = 0);
// The checklist list menu: "LOAD" the checklist at the cursor; "IMPORT" starts the import thread
// (usbStatus 1, "CANCEL" keys; 4 when no thread); the export prompt's "YES" starts the export
// thread (usbStatus 5); "CANCEL" stops a waiting transfer (usbStatus 0, the selection keys).
int loadSelectedChecklist(int = 0);
int importChecklists(int = 0);
int exportChecklists(int = 0);
int cancelChecklistTransfer(int = 0);
// Checklists: the list menu ("LOAD", "IMPORT", "EXPORT") with the checklist CURSOR knobs, exit
// item back to the checklist keys; the import and export prompts ("YES", "NO", pinned, exit item
// "NO"); "CANCEL" while a transfer runs (pinned, also the exit item). The installers take the
// menu engine's mutex; the is... queries tell which one is up.
int showChecklistListMenu(int = 0);
int showChecklistImportPrompt(int = 0);
int showChecklistExportPrompt(int = 0);
int showChecklistTransferMenu(int = 0);
bool isChecklistImportPrompt();
bool isChecklistExportPrompt();
bool isChecklistTransferMenu();
