#include "engine/engine_menu_actions.h"

int getLeanChoice(int) { return 0; }
int getEngineDataChoice(int) { return 0; }
int getAlarmFilterChoice(int) { return 0; }
int onFuelKnob(int) { return 0; }
int onChecklistCursor(int) { return 0; }
int openChecklists(int) { return 0; }
int checklistUp(int) { return 0; }
int checklistDown(int) { return 0; }
int checklistSelectList(int) { return 0; }
int exitChecklists(int) { return 0; }
void updateEngineKnobMenu() {}
