#pragma once
// The traffic store: one TrafficTarget per address (key) heard from the ADS-B receiver or from
// another display, kept in two lists: by the time of the last update (an expired target at the
// tail is recycled for a new key) and by distance from the ADS-B ownship (nearest first, one
// swap per update so the list converges over successive updates). Targets are never freed
// while the program runs.
//
// Locks: the receiver's data mutex, then the store mutex (gTrafficList.mutex). The store mutex
// alone guards the key map and the recently-updated list; the target fields and the nearest-first
// list are written only under the receiver's data mutex.
#include "traffic_wx/cpr_state.h"
#include "traffic_wx/traffic_report.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>

struct TrafficTarget {
    TrafficTarget() { reset(0); }
    // Prepares the target for a key (the list links stay).
    void reset(std::uint32_t key);

    TrafficReport report;
    CprState cpr;
    TrafficTarget* newer = nullptr;
    TrafficTarget* older = nullptr;
    TrafficTarget* nearer = nullptr;
    TrafficTarget* farther = nullptr;
    float distance = 1048576.0f;  // squared degrees from the ownship
};

struct TrafficList {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, TrafficTarget*> map;
    TrafficTarget* newest = nullptr;
    TrafficTarget* oldest = nullptr;
    TrafficTarget* nearest = nullptr;
    TrafficTarget* farthest = nullptr;
    // The targets themselves (stable addresses; they live as long as the program).
    std::deque<TrafficTarget> storage;
};
extern TrafficList gTrafficList;

// A caller-owned growing array of report copies.
struct TrafficSnapshot {
    TrafficSnapshot() = default;
    ~TrafficSnapshot();
    TrafficSnapshot(const TrafficSnapshot&) = delete;
    TrafficSnapshot& operator=(const TrafficSnapshot&) = delete;
    // Keeps the capacity.
    void clear() { count = 0; }
    // Appends a copy, growing by 50 entries; false when the memory ran out.
    bool append(const TrafficReport& report);

    TrafficReport* entries = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
};

// The target for a key, found or created (recycling an expired one); null for the own Mode S
// address, for the ownship report's address while "Filter Ownship Report Address" is on, and when
// memory ran out. Call with the receiver's data mutex held; `ownship` is the receiver's ownship.
TrafficTarget* findOrCreateTarget(std::uint32_t key, const TrafficReport& ownship);
// Valid for 12000 ms from now and the most recently updated target. Under the store mutex.
void touchTarget(TrafficTarget& target);
// The new distance from the ownship position and one step toward distance order.
void resortTarget(TrafficTarget& target, const TrafficReport& ownship);
// The TIS-B ghost score of the target (while "TIS-B File Ghost Filter" is on).
void updateGhostScore(TrafficTarget& target);
// -1 not the own aircraft, 1 looks like it, 0 cannot tell (may set the score on first judgement).
int matchOwnship(TrafficTarget& target);
// True when the most recently updated target is still valid.
bool hasCurrentTraffic();
// Drops every target and list link (program start in tests and demo playback).
void clearTrafficStore();
