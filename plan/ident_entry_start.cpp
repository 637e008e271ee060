// Least form until the identifier entry is built: the state, the match cleared (or the prefill
// taken), the keys refreshed and the entry menus shown.
#include "app/menus/menu_tables.h"
#include "plan/flight_plan_page.h"
#include "plan/plan_store.h"

#include <mutex>

void openIdentEntry(int state, const PlanWaypoint* prefill)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        if (prefill) {
            gIdentMatch.assign(*prefill);
            gIdentMatch.previous = gIdentMatch.next = nullptr;
        } else {
            gIdentMatch.setNavRecord(nullptr);
            gIdentMatch.valid = 0;
            gIdentMatch.setIdent("");
        }
        gIdentMatchIsUser = 0;
    }
    gFlightPlanPageState.store(state, std::memory_order_relaxed);
    refreshFlightPlanKeys();
    showWaypointIdentEntryMenu();
}
