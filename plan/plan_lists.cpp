/*
 * Handles the keys of the user waypoint list. Each handler changes the table or the list cursor
 * under the table mutex, or clears the identifier entry under gPlanMutex. It then sets the page
 * state and shows that state's menu outside the lock. Writing WP.dat and notifying the display
 * link come only after the table lock is released.
 */
#include "plan/plan_lists.h"

#include "app/menus/menu_tables.h"
#include "base/frame_flags.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "plan/flight_plan_files.h"
#include "plan/flight_plan_page.h"
#include "plan/ident_entry.h"
#include "plan/import_page.h"
#include "plan/plan_menu_actions.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"

#include <cstring>
#include <mutex>

namespace {

using Lock = std::lock_guard<host::Mutex>;
// Rows shown at once; stepping down scrolls the first row so the cursor stays within them.
constexpr int kListRows = 6;

}  // namespace

int returnToUserWaypointList(int)
{
    {
        Lock table(gUserWaypoints.mutex);
        sortUserWaypoints();
    }
    setFlightPlanPageState(11);
    showUserWaypointListMenu();
    refreshFlightPlanKeys();
    return 0;
}

int newUserWaypoint(int)
{
    {
        Lock lock(gPlanMutex);
        // Every trace of a previous entry is cleared, so the new identifier starts empty with no
        // match.
        gEntryCursor = 0;
        std::memset(gEntryIdent, 0, sizeof gEntryIdent);
        gLastCharKey = -1;
        gIdentMatch.valid = 0;
        gIdentMatch.setNavRecord(nullptr);
        gIdentMatchIsUser = 0;
        gAlternateMatch.valid = 0;
    }
    setFlightPlanPageState(12);
    showWaypointIdentEntryMenu();
    refreshFlightPlanKeys();
    return 0;
}

int confirmDeleteUserWaypoint(int)
{
    showUserWaypointListMenu();
    // The identifier is copied out before the erase so the link can be told of it after the table
    // lock is gone.
    char ident[8] = {};
    {
        Lock table(gUserWaypoints.mutex);
        const int count = gUserWaypoints.count();
        int cursor = gUserWaypointCursor.load(kRelaxed);
        if (cursor < 0 || cursor >= count) return 0;
        std::memcpy(ident, gUserWaypoints.entries[static_cast<std::size_t>(cursor)]->ident, sizeof ident);
        gUserWaypoints.entries.erase(gUserWaypoints.entries.begin() + cursor);
        // The cursor moves up only when the last entry was removed. With 5 entries and the cursor
        // at 4, it becomes 3 and the first row is pulled back to at most 3. Deleting the only
        // entry leaves the cursor at 0.
        if (cursor == count - 1 && cursor > 0) {
            --cursor;
            if (gUserWaypointFirstRow.load(kRelaxed) > cursor) gUserWaypointFirstRow.store(cursor, kRelaxed);
        }
        gUserWaypointCursor.store(cursor, kRelaxed);
    }
    saveUserWaypoints();
    if (DULink* link = gDULink.load(std::memory_order_acquire)) {
        link->sendFlightPlanEdit(ident);
        link->markDirty(kLinkDirtyUserWaypoints);
    }
    return 0;
}

int directToUserWaypoint(int)
{
    PlanWaypoint target;
    {
        Lock table(gUserWaypoints.mutex);
        const int cursor = gUserWaypointCursor.load(kRelaxed);
        if (cursor < 0 || cursor >= gUserWaypoints.count()) return 0;
        UserWaypoint& w = *gUserWaypoints.entries[static_cast<std::size_t>(cursor)];
        // The position is copied after resolvePosition has run, for entries with a reference. The
        // target carries no record and goes to beginDirectTo outside the lock.
        if (w.hasReference) UserWaypoint::resolvePosition(w, 0);
        target.setIdent(w.ident);
        target.setDescription("");
        target.lat = w.latitude;
        target.lon = w.longitude;
        target.kind = 0;
        target.valid = 1;
    }
    beginDirectTo(target);
    exitFlightPlanStep();
    return 0;
}

int stepUserWaypointCursor(int code)
{
    Lock table(gUserWaypoints.mutex);
    int cursor = gUserWaypointCursor.load(kRelaxed);
    int first = gUserWaypointFirstRow.load(kRelaxed);
    if (code == 2) {
        if (cursor + 1 < gUserWaypoints.count()) ++cursor;
        // Cursor 5 with first row 0 steps to 6, so the first row becomes 1; codes other than 1 and
        // 2 store the values unchanged.
        if (cursor >= first + kListRows) first = cursor - kListRows + 1;
    } else if (code == 1) {
        if (cursor > 0) --cursor;
        if (cursor < first) first = cursor;
    }
    gUserWaypointCursor.store(cursor, kRelaxed);
    gUserWaypointFirstRow.store(first, kRelaxed);
    return 0;
}

int openImportPage(int)
{
    resetImportPage();
    setFlightPlanPageState(19);
    showImportFileMenu();
    return 0;
}

// Only a knob push opens the page.
int importKnob(int code) { return isKnobPush(code) ? openImportPage() : 0; }
