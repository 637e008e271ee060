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
