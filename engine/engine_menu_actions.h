#pragma once
// The engine page's, alarms' and checklists' soft keys, choice getters and knob functions that
// the menus hold. Those pages are not built yet: each action does nothing, each getter answers
// the first choice (index 0) and each knob function returns 0.

int getLeanChoice(int = 0);
int getEngineDataChoice(int = 0);
int getAlarmFilterChoice(int = 0);
int onFuelKnob(int code);
int onChecklistCursor(int code);
int openChecklists(int = 0);
int checklistUp(int = 0);
int checklistDown(int = 0);
int checklistSelectList(int = 0);
int exitChecklists(int = 0);
// Adjusts the engine page's knob menu after it was installed (nothing yet).
void updateEngineKnobMenu();

// Alarm menu keys. inhibitCurrentAlarmAtOnce returns nonzero when the alarm shown was inhibited
// without a choice (never yet: no alarm is shown).
int inhibitCurrentAlarmAtOnce();
void setAlarmInhibitMenuFlag(bool on);
bool alarmInhibitMenuFlag();
int inhibitAlarmForFlight(int = 0);
int inhibitAlarmFor15Min(int = 0);
int inhibitAlarmFor1Min(int = 0);
int showAlarmDetail(int = 0);
int showAlarmHelp(int = 0);
int acknowledgeAlarm(int = 0);
int exitAlarm(int = 0);
// The checklist list menu ("LOAD", "IMPORT", "EXPORT") and its prompts. Loading, importing and
// exporting checklist files are not built yet: each action does nothing.
int loadSelectedChecklist(int = 0);
int importChecklists(int = 0);
int exportChecklists(int = 0);
int cancelChecklistTransfer(int = 0);
