// The flight-plan page's edit operations: the Legs state's keys and knob functions, the insertion
// of the identifier entry's match, the load and save lists, and the direct-to start they share.
// Each changes the store under gPlanMutex, keeps the page's window consistent, and after releasing
// the mutex saves Plan.dat in the background and marks the flight plan for the other displays.
#include "plan/flight_plan_page.h"

#include "app/menus/menu_tables.h"
#include "base/frame_flags.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/memory_order.h"
#include "plan/ident_entry.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "plan/plan_menu_actions.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace {

using PlanLock = std::lock_guard<host::Mutex>;
// Visible rows of the load and save lists; planListDown scrolls when the cursor passes them.
constexpr int kListRows = 6;
constexpr int kLoadListRows = kSavedPlanCount + 1;  // row 0: the last flight plan
// Save rows map straight to slots, while load rows are one further on because of row 0.
constexpr int kSaveListRows = kSavedPlanCount;

void originFromPresentPosition(PlanOrigin& origin)
{
    // Without a position only valid is cleared, and lat and lon keep their old values.
    if (gPositionValid.load(kRelaxed)) {
        origin.valid = 1;
        origin.lat = gOwnLat.load(kRelaxed);
        origin.lon = gOwnLon.load(kRelaxed);
    } else {
        origin.valid = 0;
    }
}

// Caller holds gPlanMutex. The page shows the active plan itself.
bool showsActivePlan() { return gPlanShowsInternal && gPlanMode == kPlanModePlan && gShownPlanHead == gActivePlanHead; }

// Returns -1 when the node is not in the chain; fitLegsWindow uses this to detect stale window
// pointers.
int indexOf(const PlanWaypoint* head, const PlanWaypoint* node)
{
    int i = 0;
    for (const PlanWaypoint* n = head; n; n = n->next, ++i)
        if (n == node) return i;
    return -1;
}

int chainLength(const PlanWaypoint* head)
{
    int n = 0;
    for (; head; head = head->next) ++n;
    return n;
}

// Returns null for a negative index or one past the end.
PlanWaypoint* nodeAt(PlanWaypoint* head, int index)
{
    for (; head && index > 0; --index) head = head->next;
    return index == 0 ? head : nullptr;
}

// The copy gets no links, so pushing it into the history or storing it as the target cannot reach
// into the shown chain.
void setTarget(PlanWaypoint& into, const PlanWaypoint& from)
{
    into.assign(from);
    into.previous = nullptr;
    into.next = nullptr;
}

// "%s - %s" of the chain's first and last identifiers (empty for an empty chain).
void baseName(const PlanWaypoint* head, char* out, std::size_t size)
{
    out[0] = '\0';
    if (!head) return;
    std::snprintf(out, size, "%s - %s", head->ident, planChainTail(const_cast<PlanWaypoint*>(head))->ident);
}

// Caller holds gPlanMutex. The name editor starts on the name's first character with no key
// pending: the identifier entry leaves its own cursor and last key behind in the shared words.
void startNameEditor()
{
    gEntryCursor = 0;
    gLastCharKey = -1;
}

bool sameEnds(const PlanWaypoint* a, const PlanWaypoint* b)
{
    if (!a || !b) return false;
    const PlanWaypoint* ta = planChainTail(const_cast<PlanWaypoint*>(a));
    const PlanWaypoint* tb = planChainTail(const_cast<PlanWaypoint*>(b));
    // Plans whose first and last identifiers match share a base name in nameSavedPlan.
    return std::strcmp(a->ident, b->ident) == 0 && std::strcmp(ta->ident, tb->ident) == 0;
}

// The name is the base text, or the base text, a blank and digits only.
bool nameCarriesBase(const char* name, const char* base)
{
    // Example with base "ABC - DEF": the same text, or "ABC - DEF 2", match; "ABC - DEF " and "ABC
    // - DEFX" do not.
    const std::size_t n = std::strlen(base);
    if (n == 0 || std::strncmp(name, base, n) != 0) return false;
    const char* rest = name + n;
    if (*rest == '\0') return true;
    if (*rest != ' ' || rest[1] == '\0') return false;
    for (++rest; *rest; ++rest)
        if (*rest < '0' || *rest > '9') return false;
    return true;
}

// Caller holds gPlanMutex. Forgets the shown chain and window when they are the chain from head
// (the chain is about to be freed or replaced); true when it did.
bool forgetShownChain(const PlanWaypoint* head)
{
    // A null head matches nothing, so callers may pass chains that are absent.
    if (!head || gShownPlanHead != head) return false;
    gShownPlanHead = gShownPlanTail = gShownActiveNode = nullptr;
    gLegsCursor = gLegsFirstRow = gLegsRowEnd = nullptr;
    // A count of 1 is the empty row that the window always holds.
    gLegsRowCount = 1;
    gLegsFirstRowIndex = -1;
    return true;
}

void afterChange(bool legChanged)
{
    // Runs after the mutex is released. The leg notice is sent only when the active leg changed.
    finishPlanChange();
    if (legChanged) planLegNotice();
}

}  // namespace

// ---- Window over the shown chain. ----

// Caller holds gPlanMutex. Keeps the cursor (null: the empty row after the last node) inside a
// window of kLegsRows rows and refills the window's words.
void fitLegsWindow()
{
    if (!gShownPlanHead) {
        gLegsCursor = gLegsFirstRow = gLegsRowEnd = nullptr;
        gLegsRowCount = 1;
        gLegsFirstRowIndex = -1;
        return;
    }
    const int count = chainLength(gShownPlanHead);
    // Index count stands for the empty row. A cursor no longer in the chain falls back to it.
    int cursor = gLegsCursor ? indexOf(gShownPlanHead, gLegsCursor) : count;
    if (cursor < 0) {
        gLegsCursor = nullptr;
        cursor = count;
    }
    int first = gLegsFirstRow ? indexOf(gShownPlanHead, gLegsFirstRow) : -1;
    // When the first-row node is gone, the remembered index is reused if it is still in range,
    // else 0.
    if (first < 0) first = gLegsFirstRowIndex >= 0 && gLegsFirstRowIndex < count ? gLegsFirstRowIndex : 0;
    if (cursor < first) first = cursor;
    // These two steps scroll just enough to keep the cursor visible: below the window, it lands on
    // the last row.
    if (cursor >= first + kLegsRows) first = cursor - kLegsRows + 1;
    // The window never starts on the empty row; it starts at the last node at most.
    if (first >= count) first = count - 1;
    if (first < 0) first = 0;
    gLegsFirstRow = nodeAt(gShownPlanHead, first);
    gLegsFirstRowIndex = first;
    int rows = 0;
    PlanWaypoint* end = gLegsFirstRow;
    while (end && rows < kLegsRows) {
        end = end->next;
        ++rows;
    }
    // gLegsRowEnd is the node after the window, or null when the window reaches the end of the
    // chain.
    gLegsRowEnd = end;
    gLegsRowCount = rows > 0 ? rows : 1;
}

// ---- Direct-to. ----

void beginDirectTo(const PlanWaypoint& target)
{
    PlanWaypoint copy;
    setTarget(copy, target);
    {
        PlanLock lock(gPlanMutex);
        gPlanMode = kPlanModeDirect;
        pushDirectToHistory(&copy, 0);
        setTarget(gDirectToWaypoint, copy);
        // The target's position is refreshed after the copy.
        applyUserWaypointPosition(gDirectToWaypoint);
        originFromPresentPosition(gDirectToOrigin);
        gArrivalTarget = nullptr;
        updatePlanRoute();
        // The Legs rows are rebuilt only when the flight-plan page is current.
        if (currentPage() == PageId::FlightPlan) rebuildActiveLegs();
    }
    afterChange(true);
}

// ---- Legs state. ----

int insertBeforeKey(int)
{
    // Only opens the entry; insertIdentMatch does the insertion when the entry finishes.
    openIdentEntry(kPlanPagePlanIdentEntry, nullptr);
    return 0;
}

int directModeKey(int)
{
    {
        PlanLock lock(gPlanMutex);
        if (gPlanMode == kPlanModePlan) {
            gPlanMode = kPlanModeDirect;
            // On the empty row there is no cursor node, so the direct-to keeps its earlier target.
            if (gLegsCursor) {
                PlanWaypoint copy;
                setTarget(copy, *gLegsCursor);
                pushDirectToHistory(&copy, 0);
                setTarget(gDirectToWaypoint, copy);
                originFromPresentPosition(gDirectToOrigin);
            }
        } else {
            gPlanMode = kPlanModePlan;
        }
        // The arrival latch resets on both toggles.
        gArrivalTarget = nullptr;
        updatePlanRoute();
        rebuildActiveLegs();
    }
    afterChange(true);
    return 0;
}

int setLegKey(int)
{
    bool changed = false;
    {
        PlanLock lock(gPlanMutex);
        PlanWaypoint* node = gLegsCursor;
        // Leaves without refreshing the keys when there is nothing to do.
        if (!node || gPlanMode != kPlanModePlan) return 0;
        const bool first = node == gShownPlanHead;
        if (showsActivePlan()) {
            // The arrival latch restarts when its node is the new target or comes after it.
            if (gArrivalTarget && indexOf(node, gArrivalTarget) >= 0) gArrivalTarget = nullptr;
            gActivePlanWaypoint = node;
            gShownActiveNode = node;
            applyUserWaypointPosition(node);
            // Setting the first node restarts the first leg from the present position.
            if (first) originFromPresentPosition(gActivePlanOrigin);
            updatePlanRoute();
            changed = true;
        } else {
            // When the page shows another chain, only the active waypoint's position is refreshed;
            // the leg stays the same and no notice is sent.
            applyUserWaypointPosition(gActivePlanWaypoint);
            if (first) originFromPresentPosition(gActivePlanOrigin);
        }
    }
    refreshFlightPlanKeys();
    if (changed) afterChange(true);
    return 0;
}

int gotoLegKey(int)
{
    PlanWaypoint target;
    bool history = false;
    bool prefill = false;
    {
        PlanLock lock(gPlanMutex);
        // Acts only in direct mode on the internal view.
        if (gPlanMode == kPlanModePlan || !gPlanShowsInternal) return 0;
        // The tail is the current target. A cursor on a history node goes direct to it at once;
        // the tail or the empty row opens the entry prefilled with the target; an empty chain
        // opens it blank.
        if (gLegsCursor && gLegsCursor != gShownPlanTail) {
            setTarget(target, *gLegsCursor);
            history = true;
        } else if (gShownPlanTail) {
            setTarget(target, *gShownPlanTail);
            prefill = true;
        }
    }
    if (history) {
        beginDirectTo(target);
    } else {
        // A new target for the direct-to: the entry starts from the current one.
        openIdentEntry(kPlanPageDirectIdentEntry, prefill ? &target : nullptr);
    }
    return 0;
}

int clearDirectToKey(int)
{
    {
        PlanLock lock(gPlanMutex);
        if (gPlanMode != kPlanModeDirect || !gDirectToWaypoint.valid) return 0;
        clearDirectToTarget();
        gDirectToOrigin.valid = 0;
        gArrivalTarget = nullptr;
        updatePlanRoute();
        rebuildActiveLegs();
    }
    afterChange(true);
    return 0;
}

int deleteLegWaypoint(int)
{
    bool activeEdited = false;
    bool legChanged = false;
    bool historyEdited = false;
    {
        PlanLock lock(gPlanMutex);
        PlanWaypoint* node = gLegsCursor;
        if (!node) return 0;
        // Plan mode unlinks the node from the shown chain; the active chain's ends follow only
        // when the page shows that chain.
        if (gPlanMode == kPlanModePlan) {
            activeEdited = showsActivePlan();
            PlanWaypoint* next = node->next;
            PlanWaypoint* previous = node->previous;
            if (previous) previous->next = next;
            if (next) next->previous = previous;
            if (gShownPlanHead == node) gShownPlanHead = next;
            if (gShownPlanTail == node) gShownPlanTail = previous;
            if (activeEdited) {
                gActivePlanHead = gShownPlanHead;
                gActivePlanTail = gShownPlanTail;
                if (gActivePlanWaypoint == node) {
                    // Deleting the active waypoint moves the leg to the next node, or to none when
                    // the deleted node was last.
                    gActivePlanWaypoint = next;
                    legChanged = true;
                }
                if (gArrivalTarget == node) gArrivalTarget = nullptr;
            }
            if (gShownActiveNode == node) gShownActiveNode = activeEdited ? gActivePlanWaypoint : next;
            // The first row moves to a neighbour so that fitLegsWindow has a node to start from.
            if (gLegsFirstRow == node) gLegsFirstRow = next ? next : previous;
            gLegsCursor = next;
            delete node;
        } else {
            // The current target cannot be deleted here.
            if (!gPlanShowsInternal || node == gShownActiveNode) return 0;
            // The shown chain is the history oldest first and the target last: walk both back.
            PlanWaypoint* shown = gShownPlanTail ? gShownPlanTail->previous : nullptr;
            PlanWaypoint* history = gDirectToHistory;
            while (shown && history && shown != node) {
                shown = shown->previous;
                history = history->previous;
            }
            // Nothing changes when the node is not found, or when the history is shorter than the
            // shown chain.
            if (shown != node || !history) return 0;
            if (history->previous) history->previous->next = history->next;
            if (history->next) history->next->previous = history->previous;
            // gDirectToHistory is the newest entry; removing it makes the previous entry the
            // newest.
            if (gDirectToHistory == history) gDirectToHistory = history->previous;
            delete history;
            PlanWaypoint* next = node->next;
            PlanWaypoint* previous = node->previous;
            if (previous) previous->next = next;
            if (next) next->previous = previous;
            if (gShownPlanHead == node) gShownPlanHead = next;
            if (gLegsFirstRow == node) gLegsFirstRow = next ? next : previous;
            gLegsCursor = next;
            delete node;
            historyEdited = true;
        }
        fitLegsWindow();
        if (activeEdited) updatePlanRoute();
    }
    refreshFlightPlanKeys();
    // A history edit saves but sends no leg notice.
    if (activeEdited || historyEdited) afterChange(legChanged);
    return 0;
}

int reversePlan(int)
{
    bool active = false;
    {
        PlanLock lock(gPlanMutex);
        if (!gShownPlanHead || gPlanMode != kPlanModePlan) return 0;
        active = showsActivePlan();
        for (PlanWaypoint* n = gShownPlanHead; n;) {
            PlanWaypoint* next = n->next;
            // Swapping each node's two links reverses the chain in place; the head and tail are
            // swapped after the loop.
            n->next = n->previous;
            n->previous = next;
            n = next;
        }
        PlanWaypoint* head = gShownPlanTail;
        gShownPlanTail = gShownPlanHead;
        gShownPlanHead = head;
        if (active) {
            gActivePlanHead = gShownPlanHead;
            gActivePlanTail = gShownPlanTail;
        }
        // The cursor and window go back to the new head.
        gLegsCursor = gLegsFirstRow = gShownPlanHead;
        gLegsFirstRowIndex = 0;
        fitLegsWindow();
        if (active) updatePlanRoute();
    }
    refreshFlightPlanKeys();
    if (active) afterChange(true);
    return 0;
}

int clearPlan(int)
{
    {
        PlanLock lock(gPlanMutex);
        // Both shown views are forgotten before the old last plan is freed and the active plan
        // becomes the last plan, so no window pointer dangles.
        forgetShownChain(gActivePlanHead);
        forgetShownChain(gLastFlightPlan);
        freePlanChain(gLastFlightPlan);
        gLastFlightPlan = gActivePlanHead;
        gActivePlanHead = gActivePlanTail = nullptr;
        gActivePlanWaypoint = nullptr;
        gArrivalTarget = nullptr;
        updatePlanRoute();
        rebuildActiveLegs();
    }
    afterChange(true);
    return 0;
}

int openLoadList(int)
{
    {
        PlanLock lock(gPlanMutex);
        gListCursor = 0;
        gListFirstRow = 0;
    }
    gFlightPlanPageState.store(kPlanPageLoadList, kRelaxed);
    refreshFlightPlanKeys();
    showPlanLoadListMenu();
    return 0;
}

int openSaveList(int)
{
    {
        PlanLock lock(gPlanMutex);
        // The save list opens only when a chain is shown.
        if (!gShownPlanHead) return 0;
        gListCursor = 0;
        gListFirstRow = 0;
    }
    gFlightPlanPageState.store(kPlanPageSaveList, kRelaxed);
    refreshFlightPlanKeys();
    showPlanSaveListMenu();
    return 0;
}

int moveLegsCursor(int code)
{
    {
        PlanLock lock(gPlanMutex);
        if (!gShownPlanHead) return 0;
        // In the internal direct view the target is the last row: the cursor cannot go past it to
        // the empty row.
        const bool stopAtLast = gPlanShowsInternal && gPlanMode != kPlanModePlan;
        // Code 2 moves down and code 1 moves up; other codes return without a refresh.
        if (code == 2) {
            if (gLegsCursor) {
                if (gLegsCursor->next || !stopAtLast) gLegsCursor = gLegsCursor->next;
            }
        } else if (code == 1) {
            // Up from the empty row goes to the tail.
            if (!gLegsCursor)
                gLegsCursor = gShownPlanTail;
            else if (gLegsCursor->previous)
                gLegsCursor = gLegsCursor->previous;
        } else {
            return 0;
        }
        fitLegsWindow();
    }
    refreshFlightPlanKeys();
    return 0;
}

int showLegDetails(int)
{
    NavRecord* record = nullptr;
    {
        PlanLock lock(gPlanMutex);
        if (!gLegsCursor || !gLegsCursor->valid || !gLegsCursor->navRecord) return 0;
        record = gLegsCursor->navRecord;
        selectMapRecord(record);
    }
    gMapView.detailsScroll.store(0, kRelaxed);
    gMapView.detailsShowTaf.store(0, kRelaxed);
    setCurrentPage(PageId::ObjectDetails);
    showObjectDetailsMenu();
    return 0;
}

int togglePlanPfd(int)
{
    gPlanPfdShown.store(gPlanPfdShown.load(kRelaxed) ? 0 : 1, kRelaxed);
    refreshFlightPlanKeys();
    return 0;
}

int toggleInternalExternal(int)
{
    {
        PlanLock lock(gPlanMutex);
        // Flips the view choice: 2 when the internal plan is shown, else 1. The rebuild runs after
        // the mutex is released.
        gPlanViewChoice.store(gPlanShowsInternal ? 2 : 1, kRelaxed);
    }
    rebuildActiveLegsLocked();
    return 0;
}

// ---- Insertion of the identifier entry's match. ----

int insertIdentMatch()
{
    bool activeChanged = false;
    bool inserted = false;
    {
        PlanLock lock(gPlanMutex);
        if (gIdentMatch.valid) {
            // When copyPlanWaypoint returns null, nothing is inserted, but the entry still closes
            // and 0 is returned.
            PlanWaypoint* node = copyPlanWaypoint(gIdentMatch);
            if (node) {
                inserted = true;
                applyUserWaypointPosition(node);
                // The insert counts as active when the page shows the active plan, or when the
                // internal view is empty and the node starts a new plan.
                const bool active = showsActivePlan() || (gPlanShowsInternal && !gShownPlanHead);
                if (gLegsCursor) {
                    // The new node goes in before the cursor node.
                    PlanWaypoint* before = gLegsCursor;
                    node->next = before;
                    node->previous = before->previous;
                    if (before->previous) before->previous->next = node;
                    before->previous = node;
                    if (gShownPlanHead == before) {
                        gShownPlanHead = node;
                        if (active) {
                            gActivePlanHead = node;
                            originFromPresentPosition(gActivePlanOrigin);
                        }
                    }
                    // The window keeps its first row unless the new node took the first row's place.
                    if (gLegsFirstRow == before && gLegsFirstRowIndex <= 0) gLegsFirstRow = node;
                } else if (gShownPlanTail) {
                    // On the empty row the node is appended, and the active tail follows when it
                    // was the shown tail.
                    node->previous = gShownPlanTail;
                    gShownPlanTail->next = node;
                    if (gActivePlanTail == gShownPlanTail) gActivePlanTail = node;
                    gShownPlanTail = node;
                } else {
                    // The empty page: the node is the whole plan. An active plan the page did not
                    // show is kept as the last flight plan rather than lost.
                    if (gActivePlanHead) {
                        forgetShownChain(gLastFlightPlan);
                        freePlanChain(gLastFlightPlan);
                        gLastFlightPlan = gActivePlanHead;
                        gActivePlanWaypoint = nullptr;
                        gArrivalTarget = nullptr;
                    }
                    gShownPlanHead = gShownPlanTail = node;
                    gActivePlanHead = gActivePlanTail = node;
                    gPlanShowsInternal = 1;
                    originFromPresentPosition(gActivePlanOrigin);
                }
                if (active || gActivePlanHead == node) {
                    // A node that became the active head, whether it went before the old head or
                    // started a new plan, becomes the active waypoint.
                    if (gActivePlanHead == node) {
                        gActivePlanWaypoint = node;
                        gShownActiveNode = node;
                    }
                    updatePlanRoute();
                    activeChanged = true;
                }
                fitLegsWindow();
            }
        }
    }
    exitFlightPlanStep();
    refreshFlightPlanKeys();
    // Only a save follows; no leg notice is sent.
    if (activeChanged) afterChange(false);
    return inserted ? 1 : 0;
}

// ---- Load and save lists. ----

int planListUp(int)
{
    PlanLock lock(gPlanMutex);
    if (gListCursor >= 1) {
        // Example: cursor 3 on the first row 3 moves both to 2, so the window scrolls up.
        if (gListFirstRow == gListCursor) --gListFirstRow;
        --gListCursor;
    }
    return 0;
}

int planListDown(int)
{
    {
        PlanLock lock(gPlanMutex);
        const int state = gFlightPlanPageState.load(kRelaxed);
        const int rows = state == kPlanPageLoadList ? kLoadListRows : kSaveListRows;
        if (gListCursor + 1 < rows) {
            ++gListCursor;
            // Example: with 6 rows, cursor 6 and first row 0 give first row 1.
            if (gListCursor - gListFirstRow >= kListRows) ++gListFirstRow;
        }
    }
    return 0;
}

int loadPlanFromList(int)
{
    exitFlightPlanStep();
    {
        PlanLock lock(gPlanMutex);
        const int row = gListCursor;
        PlanWaypoint* source = nullptr;
        if (row == 0) {
            // Row 0 with no last plan only rebuilds the Legs rows; nothing is saved.
            if (!gLastFlightPlan) {
                rebuildActiveLegs();
                return 0;
            }
            source = gLastFlightPlan;
        } else if (row >= 1 && row <= kSavedPlanCount) {
            source = gSavedPlans[row - 1].head;
            if (!source) return 0;
        } else {
            return 0;
        }
        PlanWaypoint* head = nullptr;
        PlanWaypoint* tail = nullptr;
        // A copy is taken so that the last plan or saved slot keeps its own chain.
        copyPlanChain(source, head, tail);
        forgetShownChain(gActivePlanHead);
        forgetShownChain(gLastFlightPlan);
        // Row 0 takes the last plan (it comes back as the copy); any other row drops it. Either
        // way the active plan takes its place.
        freePlanChain(gLastFlightPlan);
        gLastFlightPlan = gActivePlanHead;
        gActivePlanHead = head;
        gActivePlanTail = tail;
        gArrivalTarget = nullptr;
        // The loaded plan starts on its first waypoint.
        gActivePlanWaypoint = head;
        applyUserWaypointPosition(head);
        updatePlanRoute();
        rebuildActiveLegs();
    }
    afterChange(true);
    return 0;
}

int editLoadListName(int)
{
    {
        PlanLock lock(gPlanMutex);
        const int row = gListCursor;
        // Row 0, the last flight plan, has no name to edit.
        if (row < 1 || row > kSavedPlanCount) return 0;
        const SavedPlan& plan = gSavedPlans[row - 1];
        // The stored name is edited, or else "first - last" built from the chain.
        if (plan.name[0] != '\0')
            std::snprintf(gPlanNameEntry, sizeof gPlanNameEntry, "%s", plan.name);
        else
            baseName(plan.head, gPlanNameEntry, sizeof gPlanNameEntry);
        startNameEditor();
    }
    gFlightPlanPageState.store(kPlanPageLoadNameEdit, kRelaxed);
    refreshFlightPlanKeys();
    showPlanNameEntryMenu();
    return 0;
}

int deletePlan(int)
{
    {
        PlanLock lock(gPlanMutex);
        const int row = gListCursor;
        if (row < 1 || row > kSavedPlanCount) return 0;
        SavedPlan& plan = gSavedPlans[row - 1];
        if (!plan.head && plan.name[0] == '\0') return 0;  // an empty slot: nothing to delete or save
        // The shown view is forgotten before freeing, so no window pointer dangles.
        forgetShownChain(plan.head);
        freePlanChain(plan.head);
        plan.head = nullptr;
        plan.name[0] = '\0';
    }
    refreshFlightPlanKeys();
    afterChange(false);
    return 0;
}

// A name is given only when another slot shares the base: unnamed slots with the same ends, or
// names carrying the base. Example: two such slots give "ABC - DEF 3".
void nameSavedPlan(int slotIndex)
{
    SavedPlan& plan = gSavedPlans[slotIndex];
    plan.name[0] = '\0';
    if (!plan.head) return;
    // Room for two identifiers, " - " and the terminator.
    char base[2 * sizeof plan.head->ident + 4];
    baseName(plan.head, base, sizeof base);
    int count = 0;
    for (int i = 0; i < kSavedPlanCount; ++i) {
        if (i == slotIndex) continue;
        const SavedPlan& other = gSavedPlans[i];
        if (other.head && other.name[0] == '\0') {
            if (sameEnds(other.head, plan.head)) ++count;
        } else if (nameCarriesBase(other.name, base)) {
            ++count;
        }
    }
    // A unique plan keeps an empty name; the editors then show its base.
    if (count == 0) return;
    char name[40];
    std::snprintf(name, sizeof name, "%s %d", base, count + 1);
    // Two identifiers of at most 5 characters, " - ", a blank and a count of at most 2 digits fit a
    // name: gcc only sees the 40 bytes of the buffer.
    static_assert(2 * (sizeof plan.head->ident - 1) + 3 + 1 + 2 <= kPlanNameLength && kSavedPlanCount < 100);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
    std::snprintf(plan.name, sizeof plan.name, "%s", name);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}

int savePlanToList(int)
{
    {
        PlanLock lock(gPlanMutex);
        const int row = gListCursor;
        // In the save list the row is the slot index.
        if (row < 0 || row >= kSaveListRows || !gShownPlanHead) return 0;
        SavedPlan& plan = gSavedPlans[row];
        // The shown chain may be this slot's own chain only through a copy: copy before freeing.
        PlanWaypoint* head = nullptr;
        PlanWaypoint* tail = nullptr;
        copyPlanChain(gShownPlanHead, head, tail);
        forgetShownChain(plan.head);
        freePlanChain(plan.head);
        plan.head = head;
        nameSavedPlan(row);
    }
    // The page moves on to the name choice after saving.
    gFlightPlanPageState.store(kPlanPageSaveNameChoice, kRelaxed);
    refreshFlightPlanKeys();
    afterChange(false);
    return 0;
}

int editSaveListName(int)
{
    {
        PlanLock lock(gPlanMutex);
        const int row = gListCursor;
        if (row < 0 || row >= kSaveListRows) return 0;
        // The same name source as editLoadListName, but without the one-row offset.
        const SavedPlan& plan = gSavedPlans[row];
        if (plan.name[0] != '\0')
            std::snprintf(gPlanNameEntry, sizeof gPlanNameEntry, "%s", plan.name);
        else
            baseName(plan.head, gPlanNameEntry, sizeof gPlanNameEntry);
        startNameEditor();
    }
    gFlightPlanPageState.store(kPlanPageSaveNameEdit, kRelaxed);
    refreshFlightPlanKeys();
    showPlanNameEntryMenu();
    return 0;
}
