#pragma once
// One node of a flight-plan chain: a waypoint with its database record (when it has one), its
// identifier, description and position, linked to its neighbours. Nodes are heap objects owned by
// the chain that links them.

#include <cstdint>

class NavRecord;

class PlanWaypoint {
public:
    PlanWaypoint() = default;
    ~PlanWaypoint();
    PlanWaypoint(const PlanWaypoint&) = delete;
    PlanWaypoint& operator=(const PlanWaypoint&) = delete;

    // Copies every field, the neighbours included; takes a reference to the source's record and
    // releases its own.
    void assign(const PlanWaypoint& source);
    // Takes a counted reference to record (null: none) and releases the old one.
    void setNavRecord(NavRecord* record);
    // Fills identifier, description, position and kind from the record. Not valid afterwards without
    // a record, without a loaded database or for a record of another kind than airport, navaid, fix.
    void fillFromRecord();

    // The identifier (up to 5 characters) and the description (up to 63), cut to fit.
    void setIdent(const char* text);
    void setDescription(const char* text);

    NavRecord* navRecord = nullptr;  // counted reference, or null
    std::int32_t valid = 0;
    std::int32_t kind = 0;           // 1 airport, 2 navaid, 0 fix or other (or an external route's kind)
    char ident[6] = {};
    char description[64] = {};
    float lat = 0.0f;
    float lon = 0.0f;
    PlanWaypoint* previous = nullptr;
    PlanWaypoint* next = nullptr;
};

// A new node holding a copy of source with no neighbours, or null when it cannot be allocated.
PlanWaypoint* copyPlanWaypoint(const PlanWaypoint& source);
// Deletes every node from head on, following next.
void freePlanChain(PlanWaypoint* head);
// The last node of the chain from head (null for an empty chain).
PlanWaypoint* planChainTail(PlanWaypoint* head);
// Copies the chain node by node (a node that cannot be allocated is skipped); head and tail of the
// copy into the out words. When from is given, the copy of that node goes into *copyOfFrom.
void copyPlanChain(const PlanWaypoint* head, PlanWaypoint*& copyHead, PlanWaypoint*& copyTail,
                   const PlanWaypoint* from = nullptr, PlanWaypoint** copyOfFrom = nullptr);
