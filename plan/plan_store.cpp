/*
 * Holds the plan store's globals and the operations that change them under gPlanMutex. Changes to
 * what is flown end in updatePlanRoute, which rewrites gPlanRoute for the current mode under the
 * route's own lock. Blocks from other displays enter through replaceFlightPlan, which checks each
 * node against the database and splits the chain into origin, nodes and, for slot 0, history and
 * target. Plans are doubly linked PlanWaypoint chains. Before a chain is freed, the page's shown
 * chain is dropped when it is that chain.
 */
#include "plan/plan_store.h"

#include "base/frame_flags.h"
#include "base/geo/own_position.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"
#include "navdb/ident_lookup.h"
#include "navdb/nav_record.h"
#include "plan/flight_plan_files.h"
#include "plan/flight_plan_page.h"
#include "sensors/gps_receivers.h"
#include "sensors/waypoint_hold.h"

#include <cstring>
#include <mutex>
#include <new>

int gPlanMode = kPlanModePlan;
PlanWaypoint* gActivePlanHead = nullptr;
PlanWaypoint* gActivePlanTail = nullptr;
PlanWaypoint* gActivePlanWaypoint = nullptr;
PlanOrigin gActivePlanOrigin;
PlanWaypoint gDirectToWaypoint;
PlanOrigin gDirectToOrigin;
PlanWaypoint* gDirectToHistory = nullptr;
PlanWaypoint* gLastFlightPlan = nullptr;
// Saved plan n (1..25) sits at index n-1.
SavedPlan gSavedPlans[kSavedPlanCount];
PlanWaypoint* gArrivalTarget = nullptr;
std::atomic<int> gPlansLoaded{0};
host::Mutex gPlanMutex;
host::Mutex gPlanFileMutex;
Route gPlanRoute;
std::atomic<int> gSharedLegSelection{0};

namespace {

// The link mark that finishPlanChange sets.
constexpr unsigned kFlightPlanDirtyBit = 0x10000;
// Radius in nm within which a received node is matched to a record of its identifier.
constexpr float kReceivedMatchNm = 1.0f;

// The start point "000" at an origin (kind 0, no record). It is settled as having no record, so
// the active route never matches it against the database: a start on an airport is not that
// airport.
void setOriginPoint(RouteWaypoint& w, const PlanOrigin& origin)
{
    w.setName("000");
    w.setPosition(origin.lat, origin.lon);
    w.setNavRecord(nullptr);
    w.kind = kRouteWaypointUnspecified;
}

// A plan node's identifier, position, kind and record. A node without a record (a user waypoint,
// a received waypoint the database does not know) is settled as having none: the active route
// must not give it the record of whatever lies beneath it, nor make a user waypoint named "RW..."
// the runway end that the landing advisory reads.
void setNodePoint(RouteWaypoint& w, const PlanWaypoint& node)
{
    w.setName(node.ident);
    w.setPosition(node.lat, node.lon);
    w.setNavRecord(node.navRecord);
    w.kind = static_cast<RouteWaypointKind>(node.kind);
}

bool chainContains(const PlanWaypoint* head, const PlanWaypoint* node)
{
    if (!node) return false;
    for (const PlanWaypoint* n = head; n; n = n->next)
        if (n == node) return true;
    return false;
}

void setOrigin(PlanOrigin& origin, float lat, float lon, bool valid)
{
    origin.valid = valid ? 1 : 0;
    origin.lat = lat;
    origin.lon = lon;
}

// The present position when there is one, else not valid.
void setOriginFromPresentPosition(PlanOrigin& origin)
{
    if (gPositionValid.load(kRelaxed))
        setOrigin(origin, gOwnLat.load(kRelaxed), gOwnLon.load(kRelaxed), true);
    else
        origin.valid = 0;
}

// Matches a received node against the database within 1.0 nm; a node the database does not know
// keeps its received values, without a record, and is valid.
void matchReceivedNode(PlanWaypoint& node)
{
    // The received values are kept so they can be restored when no record is found or filling from
    // it leaves the node not valid.
    PlanWaypoint received;
    received.assign(node);
    NavRecord* record = nullptr;
    if (findNearestRecordByIdent(record, node.ident, node.lat, node.lon, kReceivedMatchNm) && record) {
        node.setNavRecord(record);
        record->release();
        node.fillFromRecord();
    } else {
        node.valid = 0;
    }
    if (!node.valid) {
        // The links are saved around assign so the restored node stays in its chain.
        PlanWaypoint* previous = node.previous;
        PlanWaypoint* next = node.next;
        node.assign(received);
        node.setNavRecord(nullptr);
        node.previous = previous;
        node.next = next;
        node.valid = 1;
    }
}

// Forgets the page's shown chain when it is the chain from head.
bool resetShownChainIf(const PlanWaypoint* head)
{
    // Returns whether it dropped the shown chain; slot 1 of replaceFlightPlan uses this to decide
    // on rebuilding the legs.
    if (!head || gShownPlanHead != head) return false;
    releaseShownChain();
    return true;
}

void freeDirectToHistory()
{
    // Walks from the newest entry back through previous, freeing each, and leaves the history
    // null.
    while (gDirectToHistory) {
        PlanWaypoint* older = gDirectToHistory->previous;
        delete gDirectToHistory;
        gDirectToHistory = older;
    }
}

}  // namespace

void updatePlanRoute()
{
    // Readers of gPlanRoute see the whole rebuild or none of it.
    std::lock_guard<Route> routeLock(gPlanRoute);
    RouteWaypoint w;
    // Direct-to with an origin gives the route 000 then the target, active index 1, with nothing
    // kept beyond it.
    if (gPlanMode == kPlanModeDirect && gDirectToWaypoint.valid) {
        int i = 0;
        if (gDirectToOrigin.valid) {
            setOriginPoint(w, gDirectToOrigin);
            gPlanRoute.setWaypointFrom(0, w);
            i = 1;
        }
        setNodePoint(w, gDirectToWaypoint);
        gPlanRoute.setWaypointFrom(i, w);
        gPlanRoute.setActiveIndex(i);
        gPlanRoute.truncate(i);
        return;
    }
    // INACTIVE, or DIRECT without a valid target, gives an empty route.
    if (gPlanMode != kPlanModePlan) {
        gPlanRoute.clear();
        return;
    }
    int i = 0;
    if (gActivePlanOrigin.valid) {
        setOriginPoint(w, gActivePlanOrigin);
        gPlanRoute.setWaypointFrom(0, w);
        i = 1;
    }
    // -2 means the active node was not met, and the route's active index is then left as it was.
    int active = -2;
    for (const PlanWaypoint* node = gActivePlanHead; node; node = node->next, ++i) {
        if (node->valid) {
            setNodePoint(w, *node);
            gPlanRoute.setWaypointFrom(i, w);
        } else {
            // A node that is not valid keeps only its name, so the later nodes keep their indexes.
            gPlanRoute.setWaypointName(i, node->ident);
        }
        if (node == gActivePlanWaypoint) active = i;
    }
    if (active >= 0) gPlanRoute.setActiveIndex(active);
    // i is one past the last index written. An origin and three nodes fill 0..3, so i is 4 and the
    // route is cut after 3. An empty plan with no origin passes -1.
    gPlanRoute.truncate(i - 1);
}

void pushDirectToHistory(const PlanWaypoint* newTarget, int force)
{
    if (!gDirectToWaypoint.valid) return;
    // Repeating a direct-to to the same identifier leaves the history as it is unless forced.
    if (!force && newTarget && std::strcmp(newTarget->ident, gDirectToWaypoint.ident) == 0) return;

    PlanWaypoint* node = nullptr;
    if (newTarget) {
        // Searched newest to oldest. The entry with the new target's identifier is unlinked and
        // reused for the current target, so that identifier leaves the history.
        for (PlanWaypoint* n = gDirectToHistory; n; n = n->previous) {
            if (std::strcmp(n->ident, newTarget->ident) == 0) {
                node = n;
                break;
            }
        }
    }
    if (node) {
        if (node->previous) node->previous->next = node->next;
        if (node->next) node->next->previous = node->previous;
        // When the reused node was the newest, the one before it becomes the newest until the node
        // is appended again.
        if (gDirectToHistory == node) gDirectToHistory = node->previous;
    } else {
        node = new (std::nothrow) PlanWaypoint;
        // If allocation fails, the current target is not recorded.
        if (!node) return;
    }
    node->assign(gDirectToWaypoint);
    node->previous = gDirectToHistory;
    node->next = nullptr;
    if (gDirectToHistory) gDirectToHistory->next = node;
    gDirectToHistory = node;
}

void emptyPlanStore()
{
    // The direct-to target itself and gLastFlightPlan are not touched here.
    freeDirectToHistory();
    // The page drops its shown chain before the chain it points into is freed.
    resetShownChainIf(gActivePlanHead);
    freePlanChain(gActivePlanHead);
    gActivePlanHead = nullptr;
    gActivePlanTail = nullptr;
    for (SavedPlan& plan : gSavedPlans) {
        resetShownChainIf(plan.head);
        freePlanChain(plan.head);
        plan.head = nullptr;
        plan.name[0] = '\0';
    }
    gActivePlanWaypoint = nullptr;
    gArrivalTarget = nullptr;
}

void clearDirectToTarget()
{
    gDirectToWaypoint.setNavRecord(nullptr);
    gDirectToWaypoint.valid = 0;
    gDirectToWaypoint.kind = 0;
    gDirectToWaypoint.setIdent("");
    gDirectToWaypoint.setDescription("");
    gDirectToWaypoint.lat = 0.0f;
    gDirectToWaypoint.lon = 0.0f;
}

void finishPlanChange()
{
    savePlansInBackground();
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markDirty(kFlightPlanDirtyBit);
}

void planLegNotice()
{
    // Acts only when the internal plan is active and the hold state is 2.
    if (!gInternalPlanActive.load(kRelaxed) || gWaypointHoldState.load(kRelaxed) != 2) return;
    gSharedLegSelection.store(-1, kRelaxed);
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->sendLegReset();
}

void replaceFlightPlan(int slot, PlanWaypoint* chain, PlanWaypoint* a, PlanWaypoint* b, const char* name, int c)
{
    // The slot comes from another display: only 0..26 name a slot.
    if (slot < 0 || slot >= kPlanSlotCount) {
        // A refused slot still frees the chain, since its nodes were handed over.
        freePlanChain(chain);
        return;
    }
    // The first node becomes a head, whatever the sender left in previous.
    if (chain) chain->previous = nullptr;
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        bool rebuild = false;

        if (slot == 0) {
            const int oldMode = gPlanMode;
            // A null a gives PLAN; a set a gives INACTIVE when c is non-zero, else DIRECT. Legs
            // are rebuilt on a mode change, or outside PLAN while a chain is shown.
            const int newMode = a ? (c ? kPlanModeInactive : kPlanModeDirect) : kPlanModePlan;
            rebuild = newMode != oldMode || (oldMode != kPlanModePlan && gShownPlanHead);
            for (PlanWaypoint* n = chain; n; n = n->next) matchReceivedNode(*n);
            freeDirectToHistory();
            clearDirectToTarget();
            gDirectToOrigin.valid = 0;
            if (chain) {
                // The chain is oldest first. A, B, C gives target C, with history B (newest) then
                // A.
                PlanWaypoint* target = planChainTail(chain);
                gDirectToHistory = target->previous;
                if (gDirectToHistory) gDirectToHistory->next = nullptr;
                gDirectToWaypoint.assign(*target);
                gDirectToWaypoint.previous = nullptr;
                gDirectToWaypoint.next = nullptr;
                delete target;
                // With at least two nodes the first may be the origin.
                if (b == chain && target != chain) {
                    setOrigin(gDirectToOrigin, chain->lat, chain->lon, true);
                    if (chain->next) chain->next->previous = nullptr;
                    if (gDirectToHistory == chain) gDirectToHistory = nullptr;
                    delete chain;
                }
            }
            // The arrival latch lets go of the direct-to target, which now holds the received one.
            if (gArrivalTarget == &gDirectToWaypoint) gArrivalTarget = nullptr;
            gPlanMode = newMode;
            updatePlanRoute();
        } else if (slot == 1) {
            rebuild = resetShownChainIf(gActivePlanHead);
            // The first node is the origin and is freed below, so an a or b on it, or outside the
            // chain, becomes null.
            if (!chainContains(chain, a) || a == chain) a = nullptr;
            if (!chainContains(chain, b) || b == chain) b = nullptr;
            freePlanChain(gActivePlanHead);
            gActivePlanHead = nullptr;
            gActivePlanTail = nullptr;
            for (PlanWaypoint* n = chain; n; n = n->next) matchReceivedNode(*n);
            if (chain) {
                // The origin counts as valid only when its position is not 0, 0.
                setOrigin(gActivePlanOrigin, chain->lat, chain->lon, chain->lat != 0.0f || chain->lon != 0.0f);
                gActivePlanHead = chain->next;
                if (gActivePlanHead) gActivePlanHead->previous = nullptr;
                gActivePlanTail = planChainTail(gActivePlanHead);
                delete chain;
            } else {
                gActivePlanOrigin.valid = 0;
            }
            gActivePlanWaypoint = a;
            gArrivalTarget = b;
            updatePlanRoute();
        } else {
            // Slot 2 is gSavedPlans[0] and slot 26 is gSavedPlans[24].
            SavedPlan& plan = gSavedPlans[slot - 2];
            resetShownChainIf(plan.head);
            freePlanChain(plan.head);
            for (PlanWaypoint* n = chain; n; n = n->next) matchReceivedNode(*n);
            plan.head = chain;
            std::size_t n = 0;
            // At most 16 characters are kept; a null name leaves the plan unnamed.
            if (name)
                for (; n < kPlanNameLength && name[n] != '\0'; ++n) plan.name[n] = name[n];
            plan.name[n] = '\0';
        }
        if (rebuild) rebuildActiveLegs();
    }
    // Only the last slot starts the save, after the lock is released.
    if (slot == kPlanSlotCount - 1) savePlansInBackground();
}

void copyExternalRouteToPlan()
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        // With gPlanShowsInternal set, the external route is read. A missing route, or one with no
        // positioned waypoints, returns without change or save.
        if (gPlanShowsInternal) {
            Route* route = getExternalRoute();
            if (!route || route->positionedCount() <= 0) return;
            int activeIndex = -1;
            route->getActiveIndex(activeIndex);
            // The oldest kept chain is freed and the current active chain becomes gLastFlightPlan.
            freePlanChain(gLastFlightPlan);
            resetShownChainIf(gActivePlanHead);
            gLastFlightPlan = gActivePlanHead;
            gActivePlanHead = nullptr;
            gActivePlanTail = nullptr;
            gActivePlanWaypoint = nullptr;
            RouteWaypoint w;
            // nextPositioned moves i from -1 to each positioned waypoint; the node at the route's
            // active index becomes the active waypoint.
            for (int i = -1; route->nextPositioned(i, w);) {
                auto* node = new (std::nothrow) PlanWaypoint;
                // A node that cannot be allocated is skipped, so the plan may hold fewer nodes
                // than the route.
                if (!node) continue;
                node->setNavRecord(w.navRecord());
                node->valid = 1;
                node->setIdent(w.name.c_str());
                node->lat = w.lat;
                node->lon = w.lon;
                node->kind = static_cast<std::int32_t>(w.kind);
                node->previous = gActivePlanTail;
                if (gActivePlanTail)
                    gActivePlanTail->next = node;
                else
                    gActivePlanHead = node;
                gActivePlanTail = node;
                if (i == activeIndex) gActivePlanWaypoint = node;
            }
            gArrivalTarget = nullptr;
            gPlanMode = kPlanModePlan;
            // The origin is the present position, or not valid when there is none.
            setOriginFromPresentPosition(gActivePlanOrigin);
        } else {
            // Otherwise the shown chain is copied, and nothing happens when none is shown.
            if (!gShownPlanHead) return;
            freePlanChain(gLastFlightPlan);
            gLastFlightPlan = gActivePlanHead;
            PlanWaypoint* copyOfActive = nullptr;
            // copyPlanChain fills the new head and tail and reports the copy of gShownActiveNode.
            copyPlanChain(gShownPlanHead, gActivePlanHead, gActivePlanTail, gShownActiveNode, &copyOfActive);
            gActivePlanWaypoint = copyOfActive;
            gArrivalTarget = nullptr;
            gPlanMode = kPlanModePlan;
        }
        gPlanViewChoice.store(1, kRelaxed);
        updatePlanRoute();
        rebuildActiveLegs();
    }
    // The save and the link mark come only after gPlanMutex is released.
    finishPlanChange();
}
