/*
 * Encodes the plan store's 27 slots and the user waypoint table into numbered link sets, and
 * rebuilds them on receipt. The senders turn each slot entry or waypoint into a self-contained
 * item. They pack items into messages that each repeat a fixed prefix, and start a new message
 * when the next item would pass kLinkMaxMessage. On the reader thread, receivePlanSlot chains
 * items that arrive in index order from one source and slot, and parks each finished chain in
 * waiting_ under receivedMutex_. applyReceivedPlans later moves parked chains into the plan store
 * on the UI thread, while waypoint records are merged into the table as they arrive.
 */
#include "dulink/link_plan_sync.h"

#include "dulink/du_link.h"
#include "dulink/link_message_builders.h"
#include "host/memory_order.h"
#include "plan/flight_plan_files.h"
#include "plan/plan_store.h"
#include "plan/plan_waypoint.h"
#include "plan/user_waypoint_file.h"
#include "plan/user_waypoints.h"
#include "settings/port_settings.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Reads a big-endian 16-bit value; for example, bytes 0x01 0x2C give 300. Every count and index in
// these messages is read this way.
std::uint16_t planSyncBe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// Appends the low 16 bits of v big-endian and drops higher bits, so wider values are split by the
// caller, as planSyncWaypointRecord does for elevation.
void planSyncPut16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Appends the float's IEEE 754 bits low byte first, the one little-endian field here; memcpy moves
// the bits without aliasing the float.
void planSyncPutFloat(std::vector<std::uint8_t>& out, float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Inverse of planSyncPutFloat: it assembles four bytes low byte first and reinterprets the bits,
// so a received NaN or infinity passes through unchanged and is screened later by
// planSyncPositionUsable.
float planSyncFloat(const std::uint8_t* p)
{
    const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// An identifier field of 5 bytes, NUL-padded; the text stops at the first NUL.
void planSyncPutIdent(std::vector<std::uint8_t>& out, const char* ident)
{
    std::size_t n = 0;
    for (; n < 5 && ident[n] != '\0'; ++n) out.push_back(static_cast<std::uint8_t>(ident[n]));
    // Padding keeps the field at exactly 5 bytes whatever the text length, so the fixed offsets
    // after it hold; for example, "KSEA" gives K S E A 0.
    for (; n < 5; ++n) out.push_back(0);
}

// A fixed text field of a peer, copied with explicit termination.
void planSyncText(char* to, std::size_t capacity, const std::uint8_t* from, std::size_t length)
{
    std::size_t n = 0;
    // Stops after length bytes, at a NUL, or one short of capacity, so the terminator always fits;
    // with capacity 6 and length 5, all 5 bytes can be copied.
    for (; n < length && n + 1 < capacity && from[n] != 0; ++n) to[n] = static_cast<char>(from[n]);
    to[n] = '\0';
}

bool planSyncPositionUsable(float lat, float lon)
{
    // Rejects NaN, infinity and coordinates out of range. The plan receiver zeroes such a
    // position, and the waypoint receiver drops the record.
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90.0f && std::fabs(lon) <= 180.0f;
}

// Item layout is 22 fixed bytes followed by the description: index (2), flags (1), identifier (5),
// four 0xFF bytes, latitude (4), longitude (4), kind (1) and description length (1). The receiver
// reads at these offsets, for example latitude at 12 and kind at 20.
void planSyncWaypointItem(std::vector<std::uint8_t>& out, std::uint16_t index, std::uint8_t flags, const char* ident,
                          float lat, float lon, int kind, const char* description)
{
    planSyncPut16(out, index);
    out.push_back(flags);
    planSyncPutIdent(out, ident);
    for (int i = 0; i < 4; ++i) out.push_back(0xFF);
    planSyncPutFloat(out, lat);
    planSyncPutFloat(out, lon);
    // Kinds other than 1 and 2 travel as 0, which is also how the receiver maps them.
    out.push_back(static_cast<std::uint8_t>(kind == 1 || kind == 2 ? kind : 0));
    std::size_t d = 0;
    // A null description sends length 0, and a longer one is cut at kLinkPlanDescriptionMax (63),
    // so the length fits in one byte.
    if (description)
        while (d < kLinkPlanDescriptionMax && description[d] != '\0') ++d;
    out.push_back(static_cast<std::uint8_t>(d));
    for (std::size_t i = 0; i < d; ++i) out.push_back(static_cast<std::uint8_t>(description[i]));
}

// One slot's items (each one item, never split over two messages), as the plan store holds it.
// Caller holds gPlanMutex.
void planSyncSlotItems(int slot, std::vector<std::vector<std::uint8_t>>& items)
{
    // Indices count items within the slot from 0; the receiver chains them only if they arrive
    // consecutively.
    std::uint16_t index = 0;
    auto add = [&](std::uint8_t flags, const char* ident, float lat, float lon, int kind, const char* description) {
        std::vector<std::uint8_t> item;
        planSyncWaypointItem(item, index++, flags, ident, lat, lon, kind, description);
        items.push_back(std::move(item));
    };
    if (slot == 0) {
        // The direct-to block: its origin, at most the 25 newest earlier targets, the target.
        if (!gDirectToWaypoint.valid && !gDirectToHistory) return;
        // The origin carries flag 0x02, which the receiver turns into the slot's marked waypoint.
        if (gDirectToOrigin.valid) add(0x02, "000", gDirectToOrigin.lat, gDirectToOrigin.lon, 0, nullptr);
        const PlanWaypoint* first = gDirectToHistory;
        // Walks back from the newest history entry by at most 24 links, so the forward walk below
        // sends at most 25 entries; with 30 entries, it starts at the 25th newest.
        for (int n = 1; first && first->previous && n < 25; ++n) first = first->previous;
        for (const PlanWaypoint* w = gDirectToHistory ? first : nullptr; w; w = w->next) {
            add(0, w->ident, w->lat, w->lon, w->kind, w->description);
            // Stops at the newest entry even if the chain continues past it.
            if (w == gDirectToHistory) break;
        }
        // Target flags: 0x01 when not in plan mode (the receiver's active waypoint), and 0x04 when
        // inactive (the receiver's flag).
        std::uint8_t flags = 0;
        if (gPlanMode != kPlanModePlan) flags |= 0x01;
        if (gPlanMode == kPlanModeInactive) flags |= 0x04;
        const PlanWaypoint& t = gDirectToWaypoint;
        // The target is added whenever a history exists, even if gDirectToWaypoint itself is not
        // valid.
        add(flags, t.ident, t.lat, t.lon, t.kind, t.description);
        return;
    }
    if (slot == 1) {
        // The active plan: its origin stored apart first, then the chain.
        add(0, "000", gActivePlanOrigin.lat, gActivePlanOrigin.lon, 0, nullptr);
        for (const PlanWaypoint* w = gActivePlanHead; w; w = w->next) {
            std::uint8_t flags = 0;
            // 0x01 marks the active waypoint and 0x02 the arrival target; the receiver restores
            // them as the slot's active and marked pointers.
            if (w == gActivePlanWaypoint) flags |= 0x01;
            if (w == gArrivalTarget) flags |= 0x02;
            add(flags, w->ident, w->lat, w->lon, w->kind, w->description);
        }
        return;
    }
    // Slots 2 and up map to gSavedPlans from index 0; saved plans carry no flags.
    const SavedPlan& plan = gSavedPlans[slot - 2];
    for (const PlanWaypoint* w = plan.head; w; w = w->next) add(0, w->ident, w->lat, w->lon, w->kind, w->description);
}

// Queues a slot's messages: every message repeats the 9-byte prefix; an empty slot is one message
// with count 0. Returns the messages queued.
int planSyncQueueSlot(DULink& link, std::uint16_t setNumber, int slot, const char* name,
                      const std::vector<std::vector<std::uint8_t>>& items)
{
    // All messages of the slot share this buffer, and only the bytes after the 9-byte prefix
    // change between sends.
    std::uint8_t message[kLinkMaxMessage];
    message[0] = static_cast<std::uint8_t>(link.unitNumber());
    message[1] = kLinkBroadcast;
    message[2] = kLinkInitialHops;
    message[3] = kLinkFlightPlans;
    message[4] = static_cast<std::uint8_t>(setNumber >> 8);
    message[5] = static_cast<std::uint8_t>(setNumber);
    message[6] = static_cast<std::uint8_t>(slot);
    // The count is the slot's total across all its messages, so the receiver knows which index
    // completes the slot.
    message[7] = static_cast<std::uint8_t>(items.size() >> 8);
    message[8] = static_cast<std::uint8_t>(items.size());
    std::size_t length = kLinkPlanPrefix;
    int queued = 0;
    // The name goes only into the first message, as a pseudo-item made of index 0xFFFF, a length
    // byte and up to 16 bytes. It sits ahead of item 0, so the receiver already holds it when item
    // 0 arrives. An empty slot carries no name.
    if (!items.empty() && name && name[0] != '\0') {
        std::size_t n = 0;
        while (n < kLinkPlanNameMax && name[n] != '\0') ++n;
        message[length++] = 0xFF;
        message[length++] = 0xFF;
        message[length++] = static_cast<std::uint8_t>(n);
        std::memcpy(message + length, name, n);
        length += n;
    }
    for (const std::vector<std::uint8_t>& item : items) {
        // Sends the filled message when the next item would pass kLinkMaxMessage, but never one
        // holding only the prefix.
        if (length + item.size() > kLinkMaxMessage && length > kLinkPlanPrefix) {
            // A refused queueMessage is not retried; it only goes uncounted.
            if (link.queueMessage(message, length, kLinkOwnTag)) ++queued;
            length = kLinkPlanPrefix;
        }
        std::memcpy(message + length, item.data(), item.size());
        length += item.size();
    }
    // Sends the remainder, or the single count-0 message of an empty slot.
    if (length > kLinkPlanPrefix || items.empty()) {
        if (link.queueMessage(message, length, kLinkOwnTag)) ++queued;
    }
    return queued;
}

// Record layout is index (2), identifier (5), latitude and longitude (4 each), elevation (4) and
// flags (1), for 20 bytes. With a reference, an identifier (5), range (3) and bearing (2) follow,
// for 30 bytes; these are the two sizes receiveUserWaypoints expects.
void planSyncWaypointRecord(std::vector<std::uint8_t>& out, std::uint16_t index, const UserWaypoint& w)
{
    planSyncPut16(out, index);
    planSyncPutIdent(out, w.ident);
    planSyncPutFloat(out, w.latitude);
    planSyncPutFloat(out, w.longitude);
    // The signed elevation is sent as its 32-bit pattern, high half first, so -1 goes as FF FF FF
    // FF and is rebuilt by the receiver's cast.
    const std::uint32_t value = static_cast<std::uint32_t>(w.elevation);
    planSyncPut16(out, value >> 16);
    planSyncPut16(out, value & 0xFFFF);
    // Bit 0 says a reference follows and bit 1 that its bearing is magnetic; bit 1 is sent only
    // together with bit 0.
    const std::uint8_t flags = w.hasReference ? static_cast<std::uint8_t>(1 | (w.magneticBearing ? 2 : 0)) : 0;
    out.push_back(flags);
    if (!w.hasReference) return;
    planSyncPutIdent(out, w.referenceIdent);
    // Range keeps its low 24 bits in three bytes, and bearing keeps its low 16.
    const std::uint32_t range = static_cast<std::uint32_t>(w.range) & 0xFFFFFF;
    out.push_back(static_cast<std::uint8_t>(range >> 16));
    planSyncPut16(out, range & 0xFFFF);
    planSyncPut16(out, static_cast<std::uint32_t>(w.bearing) & 0xFFFF);
}

}  // namespace

// ---- Sending ------------------------------------------------------------------------------

int buildFlightPlanSet(DULink& link, std::uint16_t setNumber)
{
    int queued = 0;
    std::vector<std::vector<std::uint8_t>> items;
    // gPlanMutex is held across all 27 slots, so the whole set reflects a single state of the plan
    // store.
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    for (int slot = 0; slot < kLinkPlanSlots; ++slot) {
        items.clear();
        planSyncSlotItems(slot, items);
        // Only saved plans, slot 2 and up, carry a name.
        const char* name = slot >= 2 ? gSavedPlans[slot - 2].name : nullptr;
        queued += planSyncQueueSlot(link, setNumber, slot, name, items);
    }
    return queued;
}

int buildUserWaypointSet(DULink& link, std::uint16_t setNumber)
{
    // Same buffer scheme as planSyncQueueSlot, but with an 8-byte prefix and no slot byte.
    std::uint8_t message[kLinkMaxMessage];
    message[0] = static_cast<std::uint8_t>(link.unitNumber());
    message[1] = kLinkBroadcast;
    message[2] = kLinkInitialHops;
    message[3] = kLinkUserWaypoints;
    message[4] = static_cast<std::uint8_t>(setNumber >> 8);
    message[5] = static_cast<std::uint8_t>(setNumber);
    std::size_t length = kLinkWaypointPrefix;
    int queued = 0;
    std::vector<std::uint8_t> item;
    // The lock is taken before the count is read and held until every record is queued.
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    // Counts above 0xFFFF are capped, so only the first 65535 entries are sent and each index fits
    // in 16 bits.
    const std::size_t count = gUserWaypoints.entries.size() > 0xFFFF ? 0xFFFF : gUserWaypoints.entries.size();
    message[6] = static_cast<std::uint8_t>(count >> 8);
    message[7] = static_cast<std::uint8_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        item.clear();
        planSyncWaypointRecord(item, static_cast<std::uint16_t>(i), *gUserWaypoints.entries[i]);
        // Sends the filled message before a record would overflow it; every message keeps the same
        // total count in its prefix.
        if (length + item.size() > kLinkMaxMessage) {
            if (link.queueMessage(message, length, kLinkOwnTag)) ++queued;
            length = kLinkWaypointPrefix;
        }
        std::memcpy(message + length, item.data(), item.size());
        length += item.size();
    }
    // An empty table still goes out as one count-0 message, which the receiver treats as a
    // complete table.
    if (length > kLinkWaypointPrefix || count == 0) {
        if (link.queueMessage(message, length, kLinkOwnTag)) ++queued;
    }
    return queued;
}

// ---- Receiving ----------------------------------------------------------------------------

LinkPlanSync::~LinkPlanSync()
{
    // Frees the partial chain first, then every chain still parked for the UI thread.
    resetAssembly();
    for (Waiting& w : waiting_) freePlanChain(w.chain);
}

void LinkPlanSync::resetAssembly()
{
    // Frees any chain under assembly; the completion path clears head_ beforehand so a parked
    // chain is not freed here.
    freePlanChain(head_);
    head_ = tail_ = active_ = marked_ = nullptr;
    flag_ = 0;
    // With 0xFFFF as lastIndex_ and -1 as slot_, no item can continue a chain, so only index 0 can
    // start one; source_ is kept.
    lastIndex_ = 0xFFFF;
    slot_ = -1;
    pendingName_[0] = '\0';
}

bool LinkPlanSync::receivePlanSlot(std::uint8_t source, const std::uint8_t* message, std::size_t length)
{
    // Before the plan store has loaded, answers false so the message is not relayed and the sender
    // resends it.
    if (gPlansLoaded.load(kRelaxed) == 0) return false;
    // With sharing off, or a message too short for the 9-byte prefix, the message is consumed and
    // ignored.
    if (gShareInternalFlightPlan.load(kRelaxed) == 0 || length < kLinkPlanPrefix) return true;
    // p skips the 4-byte header: p[0..1] is the set number, p[2] the slot, p[3..4] the count, and
    // items start at offset 5.
    const std::uint8_t* p = message + kLinkHeaderSize;
    const std::size_t n = length - kLinkHeaderSize;
    const int slot = p[2];
    // Only 0..26 name a slot, on every path.
    if (slot >= kLinkPlanSlots) return true;
    const std::uint16_t count = planSyncBe16(p + 3);
    // A count of 0 empties the slot at once on this thread, without passing through waiting_.
    if (count == 0) {
        pendingName_[0] = '\0';
        // An older complete chain still waiting for this slot would undo the emptying.
        PlanWaypoint* stale = nullptr;
        {
            std::lock_guard lock(receivedMutex_);
            stale = waiting_[slot].chain;
            waiting_[slot] = Waiting{};
        }
        // Freed after the lock is released, so the UI thread does not wait on the free.
        freePlanChain(stale);
        replaceFlightPlan(slot, nullptr, nullptr, nullptr, nullptr, 0);
        return true;
    }
    std::size_t pos = 5;
    while (pos + 2 <= n) {
        const std::uint16_t index = planSyncBe16(p + pos);
        // A name record is index 0xFFFF, a length byte, then the name. A length that runs past the
        // message clears the pending name, and the advanced pos ends the loop.
        if (index == 0xFFFF) {
            if (pos + 3 > n) break;
            const std::size_t nameLength = p[pos + 2];
            if (pos + 3 + nameLength <= n)
                planSyncText(pendingName_, sizeof pendingName_, p + pos + 3, nameLength);
            else
                pendingName_[0] = '\0';
            pos += 3 + nameLength;
            continue;
        }
        // A truncated item ends parsing; items already taken from this message stay.
        if (pos + kLinkPlanItemFixed > n) break;
        const std::uint8_t* item = p + pos;
        const std::size_t descriptionLength = item[21];
        // Decided before pos moves. An item whose description runs past the message is still
        // taken, without the description, and the loop then ends.
        const bool descriptionFits = pos + kLinkPlanItemFixed + descriptionLength <= n;
        pos += kLinkPlanItemFixed + descriptionLength;

        const bool sameSender = head_ && source == source_ && slot == slot_;
        // An item is taken only if it starts a chain or extends the current chain of the same
        // source and slot by exactly one. For example, with count 3, receiving items 0 then 2
        // resets at 2, and the slot waits for the next index 0.
        const bool take = index < count && (index == 0 || (sameSender && index == lastIndex_ + 1));
        if (!take) {
            // A gap from the chain's own sender drops the partial chain, while a stray item from
            // another sender leaves it alone.
            if (source == source_) resetAssembly();
            continue;
        }
        // Index 0 restarts assembly from scratch but keeps the name, which arrived just before it
        // as the name record.
        if (index == 0) {
            char name[sizeof pendingName_];
            std::memcpy(name, pendingName_, sizeof name);
            resetAssembly();
            std::memcpy(pendingName_, name, sizeof name);
            source_ = source;
            slot_ = slot;
        }
        PlanWaypoint* w = new (std::nothrow) PlanWaypoint;
        // When allocation fails the chain is dropped, and later items no longer match until the
        // next index 0.
        if (!w) {
            resetAssembly();
            continue;
        }
        planSyncText(w->ident, sizeof w->ident, item + 3, 5);
        w->lat = planSyncFloat(item + 12);
        w->lon = planSyncFloat(item + 16);
        // An unusable position becomes 0,0 instead of dropping the waypoint, so the indices stay
        // consecutive.
        if (!planSyncPositionUsable(w->lat, w->lon)) w->lat = w->lon = 0.0f;
        w->kind = item[20] == 1 || item[20] == 2 ? item[20] : 0;
        if (descriptionFits)
            planSyncText(w->description, sizeof w->description, item + kLinkPlanItemFixed,
                         descriptionLength < kLinkPlanDescriptionMax ? descriptionLength : kLinkPlanDescriptionMax);
        w->previous = tail_;
        if (tail_)
            tail_->next = w;
        else
            head_ = w;
        tail_ = w;
        // Flags are read for slots 0 and 1 only. If several items carry the same bit, the last one
        // wins.
        if (slot <= 1) {
            if (item[2] & 0x01) active_ = w;
            if (item[2] & 0x02) marked_ = w;
            if (slot == 0 && (item[2] & 0x04)) flag_ = 1;
        }
        // The last index completes the slot: the chain moves to waiting_, replacing any older
        // chain not yet applied.
        if (index == count - 1) {
            PlanWaypoint* stale = nullptr;
            {
                std::lock_guard lock(receivedMutex_);
                Waiting& slotWaiting = waiting_[slot];
                stale = slotWaiting.chain;
                slotWaiting.chain = head_;
                slotWaiting.active = active_;
                slotWaiting.marked = marked_;
                slotWaiting.flag = slot == 0 ? flag_ : 0;
                // Only saved plans keep the name; slots 0 and 1 get an empty string by copying the
                // single NUL of "".
                std::memcpy(slotWaiting.name, slot >= 2 ? pendingName_ : "", slot >= 2 ? sizeof slotWaiting.name : 1);
            }
            freePlanChain(stale);
            // Detaching head_ before resetAssembly keeps the parked chain from being freed.
            head_ = tail_ = nullptr;
            resetAssembly();
        } else {
            lastIndex_ = index;
        }
    }
    return true;
}

void LinkPlanSync::applyReceivedPlans()
{
    // Moves every parked chain out under the lock and clears its slot, so the reader thread can
    // park new chains while these are installed outside the lock.
    Waiting taken[kLinkPlanSlots];
    bool any = false;
    {
        std::lock_guard lock(receivedMutex_);
        for (int s = 0; s < kLinkPlanSlots; ++s) {
            if (!waiting_[s].chain) continue;
            taken[s] = waiting_[s];
            waiting_[s] = Waiting{};
            any = true;
        }
    }
    if (!any) return;
    // Installs in slot order: slot 0 passes active, marked and flag, slot 1 active and marked, and
    // saved slots their name.
    for (int s = 0; s < kLinkPlanSlots; ++s) {
        Waiting& w = taken[s];
        if (!w.chain) continue;
        if (s == 0)
            replaceFlightPlan(0, w.chain, w.active, w.marked, nullptr, w.flag);
        else if (s == 1)
            replaceFlightPlan(1, w.chain, w.active, w.marked, nullptr, 0);
        else
            replaceFlightPlan(s, w.chain, nullptr, nullptr, w.name, 0);
    }
    // The store saves itself when the last slot is replaced; a set whose last slot is empty took
    // that path on the reader thread before these slots were installed, so save them here.
    if (!taken[kLinkPlanSlots - 1].chain) savePlansInBackground();
}

bool LinkPlanSync::slotWaiting(int slot) const
{
    // Slots out of range read as not waiting.
    if (slot < 0 || slot >= kLinkPlanSlots) return false;
    std::lock_guard lock(receivedMutex_);
    return waiting_[slot].chain != nullptr;
}

void LinkPlanSync::noteOwnTableSent(DULink& link)
{
    // exchange lets only the first call mark the table dirty, so this unit resends its own table
    // once, however many tables arrive.
    if (ownTableSent_.exchange(true, std::memory_order_relaxed)) return;
    link.markDirty(kLinkDirtyUserWaypoints);
}

bool LinkPlanSync::receiveUserWaypoints(DULink& link, const std::uint8_t* message, std::size_t length)
{
    if (gPlansLoaded.load(kRelaxed) == 0) return false;
    if (length < kLinkWaypointPrefix) return true;
    const std::uint8_t* p = message + kLinkHeaderSize;
    const std::size_t n = length - kLinkHeaderSize;
    // p[2..3] holds the count, and records begin at offset 4, after the set number and count.
    const std::uint16_t count = planSyncBe16(p + 2);
    // An empty table ends the set at once; nothing is merged, but it still counts as a first table
    // received.
    if (count == 0) {
        waypointLastIndex_ = 0xFFFF;
        noteOwnTableSent(link);
        return true;
    }
    // 28 is the 8-byte prefix plus one 20-byte record, so anything shorter holds no record.
    if (length < 28) return true;
    std::size_t pos = 4;
    while (pos + 20 <= n) {
        const std::uint8_t* item = p + pos;
        const bool reference = (item[19] & 1) != 0;
        // Bit 0 of the flags byte at offset 19 says a 10-byte reference follows, making the record
        // 30 bytes instead of 20.
        const std::size_t size = reference ? 30 : 20;
        if (pos + size > n) break;
        pos += size;
        const std::uint16_t index = planSyncBe16(item);
        // For example, with count 4 and indices 0, 1, 3 received, 3 does not follow 1, so it is
        // skipped and the index resets.
        const bool take = index < count && (index == 0 || index == static_cast<std::uint16_t>(waypointLastIndex_ + 1));
        if (!take) {
            waypointLastIndex_ = 0xFFFF;
            continue;
        }
        // Each new set starts with no change recorded.
        if (index == 0) tableChanged_ = false;
        auto w = std::unique_ptr<UserWaypoint>(new (std::nothrow) UserWaypoint);
        if (w) {
            planSyncText(w->ident, sizeof w->ident, item + 2, 5);
            w->latitude = planSyncFloat(item + 7);
            w->longitude = planSyncFloat(item + 11);
            w->elevation = static_cast<std::int32_t>(static_cast<std::uint32_t>(planSyncBe16(item + 15)) << 16 |
                                                     planSyncBe16(item + 17));
            if (reference) {
                w->hasReference = 1;
                w->magneticBearing = (item[19] & 2) ? 1 : 0;
                planSyncText(w->referenceIdent, sizeof w->referenceIdent, item + 20, 5);
                w->range = static_cast<std::int32_t>(static_cast<std::uint32_t>(item[25]) << 16 | planSyncBe16(item + 26));
                w->bearing = planSyncBe16(item + 28);
            }
            // A record without an identifier or with an impossible position is not stored.
            if (w->ident[0] != '\0' && planSyncPositionUsable(w->latitude, w->longitude)) {
                // Only a result of kUserWaypointStored counts as a change that needs saving.
                if (addUserWaypoint(std::move(w)) == kUserWaypointStored) tableChanged_ = true;
            }
        }
        // After the last index, the table is saved once if anything was stored, and this unit's
        // own table is scheduled.
        if (index == count - 1) {
            if (tableChanged_) saveUserWaypoints();
            tableChanged_ = false;
            noteOwnTableSent(link);
        }
        // Records dropped for their content still advance the index, so the rest of the set is
        // still accepted.
        waypointLastIndex_ = index;
    }
    return true;
}

void LinkPlanSync::receivePlanEdit(const std::uint8_t* message, std::size_t length)
{
    // 12 bytes are the 4-byte header, set number (2), edit kind (1) and identifier (5).
    if (length < 12) return;
    const std::uint8_t* p = message + kLinkHeaderSize;
    // Only edit kind 0, a deletion, is handled; other kinds are ignored.
    if (p[2] != 0) return;
    char ident[6];
    planSyncText(ident, sizeof ident, p + 3, 5);
    if (ident[0] != '\0') deleteUserWaypoint(ident);
}
