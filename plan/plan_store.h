#pragma once
// The plan store: the active flight plan, the direct-to target with its history, the plan that was
// active before the last replacement and 25 saved plans with names. Whatever is active is turned
// into gPlanRoute, which the route selection copies into gActiveRoute while the internal plan is
// the navigation source.
//
// Every global of the store is guarded by gPlanMutex. Lock order: gPlanFileMutex, then gPlanMutex,
// then a Route's own mutex; gPlanFileMutex also comes before the user waypoint table's mutex.
// Operations save Plan.dat and notify the display link only after releasing gPlanMutex.
//
// Link slots: 0 the direct-to block, 1 the active plan, 2..26 the saved plans 1..25. Plan.dat
// numbers its blocks -1 (direct-to), 0 (active plan) and 1..25.

#include "host/mutex.h"
#include "plan/plan_waypoint.h"
#include "plan/route.h"

#include <atomic>
#include <cstdint>

enum PlanMode : int {
    kPlanModePlan = 0,      // the active plan is flown
    kPlanModeDirect = 1,    // a single leg to gDirectToWaypoint
    kPlanModeInactive = 2,  // nothing is flown by the internal plan
};

// A start point: the plan's origin, or where a direct-to began. Named "000" wherever it is shown.
struct PlanOrigin {
    std::int32_t valid = 0;
    float lat = 0.0f;
    float lon = 0.0f;
};

inline constexpr int kSavedPlanCount = 25;
inline constexpr int kPlanSlotCount = 27;
inline constexpr int kPlanNameLength = 16;

struct SavedPlan {
    PlanWaypoint* head = nullptr;
    char name[kPlanNameLength + 1] = {};  // empty: shown as "%s - %s" of the first and last identifiers
};

extern int gPlanMode;
extern PlanWaypoint* gActivePlanHead;
extern PlanWaypoint* gActivePlanTail;
// The node of the active plan the active leg leads to (null: none).
extern PlanWaypoint* gActivePlanWaypoint;
extern PlanOrigin gActivePlanOrigin;
// The direct-to target (no neighbours); its valid flag says whether there is one.
extern PlanWaypoint gDirectToWaypoint;
extern PlanOrigin gDirectToOrigin;
// The newest earlier direct-to target; older ones through previous.
extern PlanWaypoint* gDirectToHistory;
// The chain the active plan had before it was last replaced.
extern PlanWaypoint* gLastFlightPlan;
extern SavedPlan gSavedPlans[kSavedPlanCount];
// The node the arrival latch of the leg navigation refers to.
extern PlanWaypoint* gArrivalTarget;
// Set once Plan.dat has been read (or found missing): saves and the flight-plan pages wait for it.
extern std::atomic<int> gPlansLoaded;

extern host::Mutex gPlanMutex;
// Serialises every read and write of Plan.dat and WP.dat.
extern host::Mutex gPlanFileMutex;

// The route built from the internal flight plan.
extern Route gPlanRoute;

// The leg selection shared with the other displays (link state key 108); -1 clears it.
extern std::atomic<int> gSharedLegSelection;

// Caller holds gPlanMutex. Rebuilds gPlanRoute from the store.
void updatePlanRoute();
// Caller holds gPlanMutex, before gDirectToWaypoint is overwritten with newTarget: the current
// target goes into the history (reusing a history node of newTarget's identifier), unless there is
// none or, without force, newTarget has the current target's identifier.
void pushDirectToHistory(const PlanWaypoint* newTarget, int force);
// Installs a plan received from another display into slot 0..26; the chain's nodes are taken over
// (also when the slot is refused). Slot 0: a non-null a selects DIRECT (INACTIVE when c is also
// non-zero), b is the chain's first node when that node is the origin. Slot 1: a becomes
// gActivePlanWaypoint and b gArrivalTarget (each only when it is a node of the chain). Slots 2..26:
// name is the plan's name (or null). A null chain empties the slot. Slot 26 starts the background
// save. Nothing is marked on the link: a display never sends on what it received.
void replaceFlightPlan(int slot, PlanWaypoint* chain, PlanWaypoint* a, PlanWaypoint* b, const char* name, int c);
// The copy prompt's YES: the external route (or the shown external chain) becomes the active plan.
void copyExternalRouteToPlan();

// Caller holds gPlanMutex. No direct-to target: not valid, no record, empty texts, position 0 (so
// that Plan.dat writes it as a line without an identifier).
void clearDirectToTarget();
// Caller holds gPlanMutex. Frees every chain of the store and clears the active waypoint and the
// arrival target (the page's shown chain with them when it showed the active plan).
void emptyPlanStore();
// After a change of the store, with gPlanMutex released: background save and the link's
// flight-plan mark.
void finishPlanChange();
// When the internal plan is the source and course hold is 2: the shared leg selection := -1 and
// the link's leg reset.
void planLegNotice();
