#pragma once
// Flight plans and user waypoints over the display-unit link. The writer sends the whole plan
// store (27 slots, type 0x0A) and the whole user waypoint table (type 0x0D) as numbered sets, and
// the deletion of a user waypoint as a numbered edit (type 0x0E). The receiving side assembles a
// plan slot from its items on the link's reader thread and parks the finished chain in the
// received-plan store, which the UI thread empties once per frame (applyReceivedPlans) into the
// plan store; user waypoints are merged into the table at once.
//
// A display never sends on what it received: installing received plans or waypoints marks no link
// bit. The one resend is a unit's own table, sent once after the first table it receives.
//
// Byte order: big-endian, except latitude and longitude, which travel as little-endian IEEE 754
// single-precision floats.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class DULink;
class PlanWaypoint;

inline constexpr std::size_t kLinkPlanPrefix = 9;       // header, set number, slot, count
inline constexpr std::size_t kLinkWaypointPrefix = 8;   // header, set number, count
inline constexpr std::size_t kLinkPlanItemFixed = 22;   // a waypoint item without its description
inline constexpr std::size_t kLinkPlanDescriptionMax = 63;
inline constexpr std::size_t kLinkPlanNameMax = 16;
inline constexpr int kLinkPlanSlots = 27;

class LinkPlanSync {
public:
    LinkPlanSync() = default;
    ~LinkPlanSync();
    LinkPlanSync(const LinkPlanSync&) = delete;
    LinkPlanSync& operator=(const LinkPlanSync&) = delete;

    // The receive arms (reader thread), with the whole message (header included). The plan and
    // waypoint arms answer false when the message must not be relayed (the plan store is not
    // loaded yet: the sender resends it).
    bool receivePlanSlot(std::uint8_t source, const std::uint8_t* message, std::size_t length);
    bool receiveUserWaypoints(DULink& link, const std::uint8_t* message, std::size_t length);
    void receivePlanEdit(const std::uint8_t* message, std::size_t length);

    // UI thread, once per frame: every slot waiting in the received-plan store goes to the plan
    // store, in slot order.
    void applyReceivedPlans();

    // Read-outs for tests: a chain waits for this slot; this unit has sent its own table once.
    bool slotWaiting(int slot) const;
    bool ownTableSent() const { return ownTableSent_.load(std::memory_order_relaxed); }

private:
    struct Waiting {
        PlanWaypoint* chain = nullptr;
        PlanWaypoint* active = nullptr;
        PlanWaypoint* marked = nullptr;
        char name[kLinkPlanNameMax + 1] = {};
        int flag = 0;
    };
    void resetAssembly();
    void noteOwnTableSent(DULink& link);

    // The received-plan store (reader thread writes, UI thread takes).
    mutable std::mutex receivedMutex_;
    Waiting waiting_[kLinkPlanSlots];
    // The plan assembly (reader thread only).
    std::uint8_t source_ = 0;
    int slot_ = -1;
    std::uint16_t lastIndex_ = 0xFFFF;
    PlanWaypoint* head_ = nullptr;
    PlanWaypoint* tail_ = nullptr;
    PlanWaypoint* active_ = nullptr;
    PlanWaypoint* marked_ = nullptr;
    int flag_ = 0;
    char pendingName_[kLinkPlanNameMax + 1] = {};
    // The user waypoint assembly (reader thread only).
    std::uint16_t waypointLastIndex_ = 0xFFFF;
    bool tableChanged_ = false;
    std::atomic<bool> ownTableSent_{false};
};
