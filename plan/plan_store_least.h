#pragma once
// Least form until the plan store is built: the plan store's globals that the route selection and
// the leg navigation use, at their start values (mode PLAN, no chains, nothing valid), and the
// route built from it. Saving does nothing yet; user waypoints give no positions yet.

#include "host/mutex.h"
#include "plan/route.h"

#include <cstdint>

class NavRecord;

// One node of a plan chain.
struct PlanWaypoint {
    PlanWaypoint() = default;
    ~PlanWaypoint();
    PlanWaypoint(const PlanWaypoint&) = delete;
    PlanWaypoint& operator=(const PlanWaypoint&) = delete;
    // Copies every field, neighbours included, with a new reference to the source's record.
    void assign(const PlanWaypoint& source);

    NavRecord* navRecord = nullptr;
    std::uint32_t valid = 0;
    std::uint32_t kind = 0;  // 1 airport, 2 navaid, 0 fix or other
    char ident[6] = {};
    char description[64] = {};
    float lat = 0.0f;
    float lon = 0.0f;
    PlanWaypoint* previous = nullptr;
    PlanWaypoint* next = nullptr;
};

// A start point standing in front of a plan's first node (named "000").
struct PlanOrigin {
    std::uint32_t valid = 0;
    float lat = 0.0f;
    float lon = 0.0f;
};

inline constexpr int kPlanModePlan = 0;
inline constexpr int kPlanModeDirect = 1;
inline constexpr int kPlanModeInactive = 2;

// Guarded by gPlanMutex.
extern int gPlanMode;
extern PlanWaypoint* gActivePlanHead;
extern PlanWaypoint* gActivePlanTail;
extern PlanWaypoint* gActivePlanWaypoint;
extern PlanOrigin gActivePlanOrigin;
extern PlanWaypoint gDirectToWaypoint;
extern PlanOrigin gDirectToOrigin;
extern PlanWaypoint* gArrivalTarget;
extern host::Mutex gPlanMutex;

// The route built from the internal flight plan.
extern Route gPlanRoute;

// Rebuilds gPlanRoute from the store; the caller holds gPlanMutex.
void updatePlanRoute();
// Writes Plan.dat on a short thread of its own (the file writer is not built yet: nothing).
void savePlansInBackground();
// A plan waypoint without a record takes its relative user waypoint's position (user waypoints
// are not built yet: nothing).
void applyUserWaypointPosition(PlanWaypoint* waypoint);
