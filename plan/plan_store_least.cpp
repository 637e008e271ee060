// Least form until the plan store is built.
#include "plan/plan_store_least.h"

#include "navdb/nav_record.h"

PlanWaypoint::~PlanWaypoint()
{
    // The destructor gives back the counted reference this node holds on its record.
    if (navRecord) navRecord->release();
}

void PlanWaypoint::assign(const PlanWaypoint& source)
{
    if (&source == this) return;
    // The source's reference is taken before this node's own is released, so two nodes sharing one
    // record never drop its last reference in between.
    if (source.navRecord) source.navRecord->addRef();
    if (navRecord) navRecord->release();
    navRecord = source.navRecord;
    valid = source.valid;
    kind = source.kind;
    for (int i = 0; i < 6; ++i) ident[i] = source.ident[i];
    for (int i = 0; i < 64; ++i) description[i] = source.description[i];
    lat = source.lat;
    lon = source.lon;
    // Neighbours are copied as they stand, so the target points into the source's chain until the
    // caller relinks it.
    previous = source.previous;
    next = source.next;
}

int gPlanMode = kPlanModePlan;
PlanWaypoint* gActivePlanHead = nullptr;
PlanWaypoint* gActivePlanTail = nullptr;
PlanWaypoint* gActivePlanWaypoint = nullptr;
PlanOrigin gActivePlanOrigin;
PlanWaypoint gDirectToWaypoint;
PlanOrigin gDirectToOrigin;
PlanWaypoint* gArrivalTarget = nullptr;
host::Mutex gPlanMutex;
Route gPlanRoute;

namespace {

void writePoint(int index, const PlanWaypoint& node)
{
    // The route point takes the node's identifier and position. A node with a record hands that
    // record over, which marks the route point resolved so it skips its own database search.
    RouteWaypoint w(node.ident, node.lat, node.lon);
    w.kind = static_cast<RouteWaypointKind>(node.kind);
    if (node.navRecord) w.setNavRecord(node.navRecord);
    gPlanRoute.setWaypointFrom(index, w);
}

void writeOrigin(int index, const PlanOrigin& origin)
{
    // An origin has no identifier of its own and is written under the name "000".
    RouteWaypoint w("000", origin.lat, origin.lon);
    gPlanRoute.setWaypointFrom(index, w);
}

}  // namespace

void updatePlanRoute()
{
    std::lock_guard<Route> routeLock(gPlanRoute);
    // Direct-to mode writes an optional origin at 0 and the target after it, makes the target
    // active and drops every slot beyond. Example: with an origin, the target lands at index 1 and
    // truncate(1) keeps slots 0 and 1.
    if (gPlanMode == kPlanModeDirect && gDirectToWaypoint.valid) {
        int index = 0;
        if (gDirectToOrigin.valid) writeOrigin(index++, gDirectToOrigin);
        writePoint(index, gDirectToWaypoint);
        gPlanRoute.setActiveIndex(index);
        gPlanRoute.truncate(index);
        return;
    }
    if (gPlanMode != kPlanModePlan) {
        gPlanRoute.clear();
        return;
    }
    int index = 0;
    if (gActivePlanOrigin.valid) writeOrigin(index++, gActivePlanOrigin);
    // index advances for invalid nodes too, which only set their name, so route slots after the
    // origin match chain nodes one for one.
    for (const PlanWaypoint* node = gActivePlanHead; node; node = node->next, ++index) {
        if (node->valid) writePoint(index, *node);
        else gPlanRoute.setWaypointName(index, node->ident);
        if (node == gActivePlanWaypoint) gPlanRoute.setActiveIndex(index);
    }
    // index ends one past the last written slot. With no origin and no nodes, truncate(-1) empties
    // the route.
    gPlanRoute.truncate(index - 1);
}

void savePlansInBackground() {}

void applyUserWaypointPosition(PlanWaypoint*) {}
