/*
 * Carries out the soft keys, choice getters and knob functions of the engine page and the alarm
 * menus. Most of them write shared atomic flags that the pages read: the display mode, the alarm
 * page state, the pressure filter and the inhibit-menu flag. They also call the alarm manager and
 * the engine page when these exist. A display-mode change goes through updateEngineKnobMenu, which
 * rewrites the kinds in the static knob table in place, so engineKnobMenu always hands out the
 * table as of the last mode change.
 */
#include "engine/engine_menu_actions.h"

#include "base/page_id.h"
#include "engine/alarm.h"
#include "engine/alarm_manager.h"
#include "engine/cylinder_bar_graph.h"
#include "engine/engine_page.h"
#include "engine/fuel_entry.h"
#include "engine/trend_graph.h"
#include "host/memory_order.h"
#include "io/backlight_knob.h"
#include "menus/menu_engine.h"
#include "menus/menu_table_builders.h"
#include "settings/engine_state_values.h"

namespace {

// Without an alarm manager nothing is inhibited, but the alarm menu still closes and the
// inhibit-menu flag still clears, so each inhibit key returns to the page's menu.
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

namespace {

// The knob menu is updated on every mode change because the kinds of TIME and SCROLL depend on the
// mode; with no engine page no layout is requested.
int selectDisplayMode(int mode, bool relayout)
{
    gEngineDisplayMode.store(mode, kRelaxed);
    updateEngineKnobMenu();
    if (relayout) {
        if (EnginePage* page = gEnginePage) page->requestLayout();
    }
    return 0;
}

}  // namespace

int onDataTempsKey(int) { return selectDisplayMode(kEngineTemps, true); }
int onDataEgtKey(int) { return selectDisplayMode(kEngineEgt, true); }
int onDataHistKey(int) { return selectDisplayMode(kEngineHist, true); }
int onDataBarsKey(int) { return selectDisplayMode(kEngineBars, false); }
int onDataStatsKey(int) { return selectDisplayMode(kEngineStats, false); }
int onDataDialsKey(int) { return selectDisplayMode(kEngineDials, false); }

int getEngineDataChoice(int)
{
    const int mode = gEngineDisplayMode.load(kRelaxed);
    // Any stored value outside EGT..DIALS, a stray one included, reads back as TEMPS.
    return mode >= kEngineEgt && mode <= kEngineDials ? mode : kEngineTemps;
}

int engineScrollKnob(int code)
{
    if (code != 1 && code != 2) return 1;
    EnginePage* page = gEnginePage;
    if (!page) return 1;
    // The step is added to each graph's own window start, so two graphs at different positions
    // both move by 40; the sum is passed to scrollTo as it is.
    const int step = code == 1 ? 40 : -40;
    for (TrendGraph* graph : {page->egtTrend, page->chtTrend}) {
        if (graph) graph->scrollTo(graph->windowStart() + step);
    }
    return 1;
}

int engineTimeKnob(int code)
{
    // The flag is written before the code is examined, so code 0 and unknown codes also mark TIME
    // active.
    gTrendTimeKnobActive.store(code == 3 || code == 4 ? 0 : 1, kRelaxed);
    if (code == 0) {
        setMenuMode(kMenuKnobHidden);
        return 1;
    }
    if (code != 1 && code != 2) return 1;
    EnginePage* page = gEnginePage;
    if (!page) return 1;
    for (TrendGraph* graph : {page->egtTrend, page->chtTrend}) {
        // Example: a span of 240 becomes 480 on up and 120 on down.
        if (graph) graph->setSpan(code == 1 ? graph->span() * 2 : graph->span() / 2);
    }
    return 1;
}

namespace {

// updateEngineKnobMenu finds SCROLL and TIME by their handler's address, so these entries must
// keep engineScrollKnob and engineTimeKnob; both start blank until the first update.
MenuItem gEngineKnobs[] = {
    menu_tables::knob(kMenuBlank, L"SCROLL", &engineScrollKnob),
    menu_tables::knob(kMenuBlank, L"TIME", &engineTimeKnob),
    menu_tables::knob(kMenuKnob1Function, L"FUEL", &fuelKnob),
    menu_tables::knob(kMenuKnob1Function, L"DIM", &adjustBacklight),
    menu_tables::end(),
};

}  // namespace

MenuItem* engineKnobMenu() { return gEngineKnobs; }

void updateEngineKnobMenu()
{
    const int mode = gEngineDisplayMode.load(kRelaxed);
    const bool trends = mode == kEngineEgt || mode == kEngineHist;
    // Walks up to the end entry; FUEL and DIM keep the kinds they were built with.
    for (MenuItem* item = engineKnobMenu(); item && item->kind != kMenuEnd; ++item) {
        if (item->handler == &engineTimeKnob) item->kind = trends ? kMenuKnob2Function : kMenuBlank;
        else if (item->handler == &engineScrollKnob) item->kind = trends ? kMenuKnob2Default : kMenuBlank;
    }
}
int getAlarmFilterChoice(int) { return gPressureAlarmsOnly.load(kRelaxed) != 0 ? 1 : 0; }

void showAlarmTitle() { gAlarmPageState.store(kAlarmTitle, kRelaxed); }

int onAlarmShowKey(int pressed)
{
    if (pressed) {
        // The page is saved before showCurrent so that the release can return to it.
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
    // EXIT acts only from the title box; in the show or help states it does nothing.
    if (gAlarmPageState.load(kRelaxed) != kAlarmTitle) return 0;
    gAlarmPageState.store(kAlarmBanner, kRelaxed);
    setAlarmMenu(false);
    return 0;
}

int inhibitCurrentAlarmAtOnce()
{
    AlarmManager* manager = gAlarmManager;
    // Returns 0 both with no manager and when the manager declines, which leaves the duration
    // choice to the pilot.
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
    // 900000 ms is 15 minutes; the 60000 below is 1 minute.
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
