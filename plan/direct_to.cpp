/*
 * Makes a database record the direct-to target, but only when the waypoint filled from it is
 * valid. Under gPlanMutex it switches to direct mode, pushes the history, sets the origin (zeros
 * without a position) and rebuilds the route; saving and the notice follow after unlocking.
 */
#include "plan/direct_to.h"

#include "base/frame_flags.h"
#include "base/geo/own_position.h"
#include "plan/plan_store.h"

#include <mutex>

void directToRecord(NavRecord* record)
{
    if (!record) return;
    PlanWaypoint target;
    target.setNavRecord(record);
    target.fillFromRecord();
    if (!target.valid) return;
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gPlanMode = kPlanModeDirect;
        pushDirectToHistory(&target, 0);
        gDirectToWaypoint.assign(target);
        // The copy is detached so the target links into no chain.
        gDirectToWaypoint.previous = gDirectToWaypoint.next = nullptr;
        const bool valid = gPositionValid.load(std::memory_order_relaxed) != 0;
        gDirectToOrigin.valid = valid ? 1 : 0;
        gDirectToOrigin.lat = valid ? gOwnLat.load(std::memory_order_relaxed) : 0.0f;
        gDirectToOrigin.lon = valid ? gOwnLon.load(std::memory_order_relaxed) : 0.0f;
        gArrivalTarget = nullptr;
        updatePlanRoute();
    }
    finishPlanChange();
    planLegNotice();
}
