#include "engine/engine_menu_actions.h"

#include "app/menus/menu_engine.h"
#include "app/page_id.h"
#include "engine/alarm.h"
#include "engine/alarm_manager.h"
#include "engine/cylinder_bar_graph.h"
#include "engine/engine_page.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

void inhibitCurrentFor(std::uint32_t durationMs)
{
    if (AlarmManager* manager = gAlarmManager) manager->inhibitCurrent(durationMs);
    setAlarmMenu(false);
    gInhibitMenuOpen.store(0, kRelaxed);
}

}  // namespace

int getLeanMenuChoice(int)
{
    const CylinderBarGraph* egt = enginePageEgtBarGraph();
    return egt ? leanMenuChoice(*egt) : 2;
}

int onLeanFindKey(int)
{
    if (CylinderBarGraph* egt = enginePageEgtBarGraph()) selectLeanFind(*egt);
    return 0;
}

int onLeanNormKey(int)
{
    if (CylinderBarGraph* egt = enginePageEgtBarGraph()) selectLeanNorm(*egt);
    return 0;
}

int onLeanOffKey(int)
{
    if (CylinderBarGraph* egt = enginePageEgtBarGraph()) selectLeanOff(*egt);
    return 0;
}

int getEngineDataChoice(int) { return 0; }
int onChecklistCursor(int) { return 0; }
int openChecklists(int) { return 0; }
int checklistUp(int) { return 0; }
int checklistDown(int) { return 0; }
int checklistSelectList(int) { return 0; }
int exitChecklists(int) { return 0; }
void updateEngineKnobMenu() {}

int loadSelectedChecklist(int) { return 0; }
int importChecklists(int) { return 0; }
int exportChecklists(int) { return 0; }
int cancelChecklistTransfer(int) { return 0; }

int getAlarmFilterChoice(int) { return gPressureAlarmsOnly.load(kRelaxed) != 0 ? 1 : 0; }

void showAlarmTitle() { gAlarmPageState.store(kAlarmTitle, kRelaxed); }

int onAlarmShowKey(int pressed)
{
    if (pressed) {
        gAlarmSavedPage.store(currentPage(), kRelaxed);
        gAlarmShowHeld.store(1, kRelaxed);
        if (AlarmManager* manager = gAlarmManager) manager->showCurrent();
        gAlarmPageState.store(kAlarmShow, kRelaxed);
    } else if (gAlarmShowHeld.load(kRelaxed) != 0) {
        setCurrentPage(gAlarmSavedPage.load(kRelaxed));
        gAlarmPageState.store(kAlarmTitle, kRelaxed);
        gAlarmShowHeld.store(0, kRelaxed);
    }
    return 0;
}

int onAlarmHelpKey(int pressed)
{
    gAlarmPageState.store(pressed ? kAlarmHelp : kAlarmTitle, kRelaxed);
    return 0;
}

int onAlarmAckKey(int)
{
    if (AlarmManager* manager = gAlarmManager) manager->acknowledgeCurrent();
    gInhibitMenuOpen.store(0, kRelaxed);
    return 0;
}

int onAlarmExitKey(int)
{
    if (gAlarmPageState.load(kRelaxed) != kAlarmTitle) return 0;
    gAlarmPageState.store(kAlarmBanner, kRelaxed);
    setAlarmMenu(false);
    return 0;
}

int inhibitCurrentAlarmAtOnce()
{
    AlarmManager* manager = gAlarmManager;
    if (!manager || !manager->inhibitCurrentAtOnce()) return 0;
    setAlarmMenu(false);
    gInhibitMenuOpen.store(0, kRelaxed);
    return 1;
}

int onInhibitFlightKey(int)
{
    inhibitCurrentFor(kAlarmInhibitFlight);
    return 0;
}

int onInhibit15MinKey(int)
{
    inhibitCurrentFor(900000);
    return 0;
}

int onInhibit1MinKey(int)
{
    inhibitCurrentFor(60000);
    return 0;
}

int selectAllAlarms(int)
{
    gPressureAlarmsOnly.store(0, kRelaxed);
    return 0;
}

int selectPressureAlarmsOnly(int)
{
    gPressureAlarmsOnly.store(1, kRelaxed);
    return 0;
}
