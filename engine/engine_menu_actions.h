#pragma once
// The engine page's, alarms' and checklists' soft keys, choice getters and knob functions that
// the menus hold. Those pages are not built yet: each action does nothing, each getter answers
// the first choice (index 0) and each knob function returns 0. (The fuel knob is
// engine/fuel_entry.h's fuelKnob.)

// The LEAN menu (its keys run on the key panel's thread; each returns 0): LEAN starts lean finding
// on the engine page's EGT bar graph, NORM stores its references, OFF shows plain values. The
// choice getter answers 0 while lean finding, 1 in NORM, 2 otherwise (and with no page).
int getLeanMenuChoice(int = 0);
int onLeanFindKey(int = 0);
int onLeanNormKey(int = 0);
int onLeanOffKey(int = 0);
int getEngineDataChoice(int = 0);
// The "ALARMS" choice: 1 while only the pressure alarms run, else 0.
int getAlarmFilterChoice(int = 0);
int onChecklistCursor(int code);
int openChecklists(int = 0);
int checklistUp(int = 0);
int checklistDown(int = 0);
int checklistSelectList(int = 0);
int exitChecklists(int = 0);
// Adjusts the engine page's knob menu after it was installed (nothing yet).
void updateEngineKnobMenu();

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
// The checklist list menu ("LOAD", "IMPORT", "EXPORT") and its prompts. Loading, importing and
// exporting checklist files are not built yet: each action does nothing.
int loadSelectedChecklist(int = 0);
int importChecklists(int = 0);
int exportChecklists(int = 0);
int cancelChecklistTransfer(int = 0);
