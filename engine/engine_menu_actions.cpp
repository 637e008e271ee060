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

#include <atomic>

namespace {
std::atomic<bool> gAlarmInhibitMenuFlag{false};
}
int inhibitCurrentAlarmAtOnce() { return 0; }
void setAlarmInhibitMenuFlag(bool on) { gAlarmInhibitMenuFlag.store(on, std::memory_order_relaxed); }
bool alarmInhibitMenuFlag() { return gAlarmInhibitMenuFlag.load(std::memory_order_relaxed); }
int inhibitAlarmForFlight(int) { return 0; }
int inhibitAlarmFor15Min(int) { return 0; }
int inhibitAlarmFor1Min(int) { return 0; }
int showAlarmDetail(int) { return 0; }
int showAlarmHelp(int) { return 0; }
int acknowledgeAlarm(int) { return 0; }
int exitAlarm(int) { return 0; }
int loadSelectedChecklist(int) { return 0; }
int importChecklists(int) { return 0; }
int exportChecklists(int) { return 0; }
int cancelChecklistTransfer(int) { return 0; }
