// Numbered sets: the writer numbers the sets of six kinds of content and sends them again until
// they come back around the ring complete and in order; the reader recognises this unit's own sets
// coming back. The writer's turn with its fixed message order lives here too.
#include "dulink/du_link.h"

#include "base/demo_mode.h"
#include "dulink/link_message_builders.h"
#include "host/memory_order.h"
#include "plan/plan_store.h"
#include "settings/port_settings.h"

#include <algorithm>
#include <initializer_list>
#include <new>

namespace {


// Reads two bytes as a big-endian 16-bit value, e.g. 0x01 0x02 gives 258; set, record, edit and
// chunk numbers all use this order.
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// Index of a kind in the per-kind arrays builders_, sets_, ack_, returns_ and writerSetNumber_.
constexpr std::size_t slot(LinkSetKind kind) { return static_cast<std::size_t>(kind); }

// The mask bit of each numbered kind.
constexpr std::uint32_t kSetBits[kLinkSetKindCount] = {kLinkDirtySettings, kLinkDirtyLimits, kLinkDirtyFlightPlans,
                                                       kLinkDirtyUserWaypoints, kLinkDirtyDemo};

}  // namespace

// Fills the four header bytes of a message this unit originates: its unit number as source,
// broadcast destination, starting hop count, type. It returns the source byte, which is 0 for an
// unnumbered unit.
std::uint8_t DULink::ownHeader(std::uint8_t* message, std::uint8_t type) const
{
    message[0] = unitNumber_.load(kRelaxed);
    message[1] = kLinkBroadcast;
    message[2] = kLinkInitialHops;
    message[3] = type;
    return message[0];
}

// An empty builder makes sendSet count every set of that kind as acknowledged at once, without
// sending it.
void DULink::setSetBuilder(LinkSetKind kind, LinkSetBuilder builder) { builders_[slot(kind)] = std::move(builder); }

// The kind's current set number as renumberSet publishes it for other threads; the writer itself
// works from sets_.
std::uint16_t DULink::setNumber(LinkSetKind kind) const { return writerSetNumber_[slot(kind)].load(kRelaxed); }

// The newest set number of that kind seen back complete; a kind is settled when this equals its
// writer number.
std::uint16_t DULink::acknowledgedSet(LinkSetKind kind) const { return ack_[slot(kind)].load(kRelaxed); }

std::size_t DULink::pendingPlanEdits() const
{
    std::lock_guard lock(linkMutex_);
    std::size_t n = 0;
    // Counted by walking the queue under linkMutex_, so the cost grows with the queue.
    for (const PlanEdit* e = editHead_; e; e = e->next) ++n;
    return n;
}

std::size_t DULink::pendingDemoData() const
{
    std::lock_guard lock(linkMutex_);
    std::size_t n = 0;
    for (const DemoItem* d = demoHead_; d; d = d->next) ++n;
    return n;
}

std::size_t DULink::pendingSettingKeys() const
{
    std::lock_guard lock(linkMutex_);
    return settingKeyCount_;
}

std::size_t DULink::copySettingKeys(SettingKey* keys, std::size_t capacity) const
{
    std::lock_guard lock(linkMutex_);
    // At most capacity keys are copied; the result is the count copied, which can be below
    // pendingSettingKeys.
    const std::size_t n = std::min(capacity, settingKeyCount_);
    std::copy(settingKeys_, settingKeys_ + n, keys);
    return n;
}

void DULink::noteArincSent(host::Tick tick)
{
    // The time feeds the 200 ms ARINC hold in buildMessages; until the first send arincSent_ stays
    // false and nothing is held.
    arincSent_ = true;
    lastArincSend_ = tick;
}

// ---- The reader: this unit's own messages back from the ring. Every walk stops at the message
// end; a record that does not fit ends the walk acknowledging nothing (and forgets the records
// seen, so that a broken message never completes a set).

void DULink::noteOwnReturn(const std::uint8_t* message, std::size_t length)
{
    // The payload starts after the header. Each case checks the full length, header included,
    // before reading: for records, 10 = 4 header + 2 set + 2 count + 2 record number.
    const std::uint8_t* payload = message + kLinkHeaderSize;
    const std::size_t n = length - kLinkHeaderSize;
    switch (message[3]) {
    case kLinkSettingRecords:
        if (length >= 10) noteRecordReturn(LinkSetKind::Settings, payload, n);
        break;
    case kLinkLimits:
        if (length >= 10) noteRecordReturn(LinkSetKind::Limits, payload, n);
        break;
    case kLinkUserWaypoints:
        // 8 bytes cover the header, set number and record count; a count of 0 settles the set
        // without records.
        if (length >= 8) noteUserWaypointReturn(payload, n);
        break;
    case kLinkFlightPlans:
        // 9 bytes cover the header, set number, part byte and record count.
        if (length >= 9) notePlanReturn(payload, n);
        break;
    case kLinkPlanEdits:
        // An edit comes back as its 16-bit number; writePlanEdits drops the queue head once this
        // matches it.
        if (length >= 6) ackEdit_.store(be16(payload), kRelaxed);
        break;
    case kLinkDemo:
        // Demo control returns with payload byte 0 = 0, its set number in bytes 1-2 and byte 3 of
        // 0 or 1; any other byte 3 acknowledges nothing.
        if (length >= 8 && payload[0] == 0) {
            if (payload[3] == 0 || payload[3] == 1) ack_[slot(LinkSetKind::DemoControl)].store(be16(payload + 1), kRelaxed);
        } else if (length >= 7 && payload[0] == 1) {
            // A demo data chunk (payload byte 0 = 1) returns with its 16-bit number; number 0
            // marks a chunk that is never acknowledged, so it is not recorded.
            const std::uint16_t chunk = be16(payload + 1);
            if (chunk == 0) break;
            std::uint16_t* grown = nullptr;
            std::size_t grownCapacity = 0;
            {
                std::lock_guard lock(linkMutex_);
                // The need to grow is read under the lock, and the allocation is done outside it;
                // capacity grows 64 at a time, e.g. 0, 64, 128.
                grownCapacity = demoAckCount_ == demoAckCapacity_ ? demoAckCapacity_ + 64 : 0;
            }
            if (grownCapacity) grown = new (std::nothrow) std::uint16_t[grownCapacity];
            std::lock_guard lock(linkMutex_);
            // Checked again under the second lock, because writeDemoData may have taken the list,
            // or another return grown it, in between; the new array is used only if still needed
            // and larger.
            if (demoAckCount_ == demoAckCapacity_ && grown && grownCapacity > demoAckCapacity_) {
                std::copy(demoAcks_, demoAcks_ + demoAckCount_, grown);
                std::swap(grown, demoAcks_);
                demoAckCapacity_ = grownCapacity;
            }
            // When the list cannot grow the number is not recorded: the chunk goes again.
            if (demoAckCount_ < demoAckCapacity_) demoAcks_[demoAckCount_++] = chunk;
            // After the swap this frees the old array; if the new one went unused it frees that;
            // delete[] of nullptr does nothing.
            delete[] grown;
        }
        break;
    default:
        break;
    }
}

void DULink::noteRecordReturn(LinkSetKind kind, const std::uint8_t* p, std::size_t n)
{
    // Per-kind progress: the set being watched and the last record number seen in order, with
    // 0xFFFF meaning none.
    ReturnState& r = returns_[slot(kind)];
    const std::uint16_t set = be16(p);
    // A different set number drops the progress, so records of an older set never combine with a
    // newer one.
    if (set != r.lastSet) {
        r.lastRecord = 0xFFFF;
        r.lastSet = set;
    }
    const std::uint16_t count = be16(p + 2);
    // Records start after the 2-byte set number and 2-byte count; each is a 2-byte record number
    // followed by NUL-terminated text.
    std::size_t pos = 4;
    while (pos < n) {
        if (pos + 2 > n) {
            r.lastRecord = 0xFFFF;
            return;
        }
        const std::uint16_t record = be16(p + pos);
        const std::uint8_t* text = p + pos + 2;
        const std::uint8_t* end = p + n;
        const std::uint8_t* nul = std::find(text, end, std::uint8_t{0});
        if (nul == end) {  // no NUL before the end
            r.lastRecord = 0xFFFF;
            return;
        }
        pos = static_cast<std::size_t>(nul - p) + 1;
        // Text without '=' is stepped over without touching the order, so it neither advances nor
        // breaks the set.
        if (std::find(text, nul, std::uint8_t{'='}) == nul) continue;  // not a record
        // A record must follow the last one in order, or be 0, which restarts; with lastRecord at
        // 0xFFFF the 16-bit cast of lastRecord + 1 is 0, so only record 0 continues. With count 3,
        // the sequence 0, 1, 2 acknowledges on 2; the sequence 0, 2 resets on 2.
        if (record == static_cast<std::uint16_t>(r.lastRecord + 1) || record == 0) {
            // The last record (count - 1) reached in order settles the set; with count 1, record 0
            // alone does.
            if (record == static_cast<std::uint16_t>(count - 1)) {
                ack_[slot(kind)].store(set, kRelaxed);
                r.lastRecord = 0xFFFF;
                return;
            }
            r.lastRecord = record;
        } else {
            r.lastRecord = 0xFFFF;
        }
    }
}

void DULink::noteUserWaypointReturn(const std::uint8_t* p, std::size_t n)
{
    // Same order rule as noteRecordReturn, but the records have fixed sizes instead of NUL-ended
    // text.
    ReturnState& r = returns_[slot(LinkSetKind::UserWaypoints)];
    const std::uint16_t set = be16(p);
    if (set != r.lastSet) {
        r.lastRecord = 0xFFFF;
        r.lastSet = set;
    }
    const std::uint16_t count = be16(p + 2);
    // An empty set has no records to check, so its return alone acknowledges it.
    if (count == 0) {
        ack_[slot(LinkSetKind::UserWaypoints)].store(set, kRelaxed);
        return;
    }
    // Shorter than header + 4 + one 20-byte record: ignored, and the progress is kept.
    if (n + kLinkHeaderSize < 28) return;
    std::size_t pos = 4;
    while (pos < n) {
        if (pos + 20 > n) {
            r.lastRecord = 0xFFFF;
            return;
        }
        // Bit 0 of the record's byte 19 marks the 30-byte form; otherwise the record is 20 bytes.
        const std::size_t size = (p[pos + 19] & 1) ? 30 : 20;
        if (pos + size > n) {
            r.lastRecord = 0xFFFF;
            return;
        }
        const std::uint16_t record = be16(p + pos);
        pos += size;
        if (record == static_cast<std::uint16_t>(r.lastRecord + 1) || record == 0) {
            if (record == static_cast<std::uint16_t>(count - 1)) {
                ack_[slot(LinkSetKind::UserWaypoints)].store(set, kRelaxed);
                r.lastRecord = 0xFFFF;
                return;
            }
            r.lastRecord = record;
        } else {
            r.lastRecord = 0xFFFF;
        }
    }
}

void DULink::notePlanReturn(const std::uint8_t* p, std::size_t n)
{
    // A plan set may span several messages, each with a part byte; messagesSeen counts the
    // messages of one set whose part equals the last one or the next one.
    ReturnState& r = returns_[slot(LinkSetKind::FlightPlans)];
    const std::uint16_t set = be16(p);
    const std::uint32_t part = p[2];
    // Any other set, or a part jump, starts the count again at 1 with progress cleared: parts 0,
    // 1, 2 give 1, 2, 3, while parts 0, 2 give 1, 1.
    if (set == r.lastSet && (part == r.lastPart || part == r.lastPart + 1)) {
        ++r.messagesSeen;
    } else {
        r.lastRecord = 0xFFFF;
        r.lastSet = set;
        r.messagesSeen = 1;
    }
    r.lastPart = part;
    const std::uint16_t count = be16(p + 3);
    // The message count the builder reported in sendSet; completion also needs exactly this many
    // messages seen, so a lost message keeps the set waiting.
    const std::uint32_t sent = planMessagesSent_.load(kRelaxed);
    if (count == 0) {
        // An empty plan set is acknowledged once all its messages are back.
        if (r.messagesSeen == sent) ack_[slot(LinkSetKind::FlightPlans)].store(set, kRelaxed);
        return;
    }
    std::size_t pos = 5;
    // A truncated record clears both the progress and the message count, so this pass cannot
    // complete the set.
    auto broken = [&r] {
        r.lastRecord = 0xFFFF;
        r.messagesSeen = 0;
    };
    while (pos < n) {
        if (pos + 2 > n) return broken();
        const std::uint16_t record = be16(p + pos);
        if (record == 0xFFFF) {  // the plan's name: 3 + n bytes, n at most 16
            if (pos + 3 > n || p[pos + 2] > 16 || pos + 3 + p[pos + 2] > n) return broken();
            // The name record carries no order and does not advance progress.
            pos += 3 + p[pos + 2];
            continue;
        }
        // A waypoint: 22 fixed bytes and its name, at most 63 bytes.
        if (pos + 22 > n || p[pos + 21] > 63 || pos + 22 + p[pos + 21] > n) return broken();
        pos += 22 + p[pos + 21];
        if (record == static_cast<std::uint16_t>(r.lastRecord + 1) || record == 0) {
            if (record == static_cast<std::uint16_t>(count - 1)) {
                // Example: three messages sent, and the last record arrives in order in the third
                // with messagesSeen 3, so the set is acknowledged; with messagesSeen 2 only the
                // progress resets.
                if (r.messagesSeen == sent) {
                    ack_[slot(LinkSetKind::FlightPlans)].store(set, kRelaxed);
                    r.messagesSeen = 0;
                }
                r.lastRecord = 0xFFFF;
                return;
            }
            r.lastRecord = record;
        } else {
            r.lastRecord = 0xFFFF;
            r.messagesSeen = 0;
        }
    }
}

// ---- The writer.

bool DULink::allSetsAcknowledged() const
{
    // Kinds that sendSet or buildMessages settled at once count as acknowledged here too.
    for (int k = 0; k < kLinkSetKindCount; ++k)
        if (ack_[k].load(kRelaxed) != sets_[k].number) return false;
    return true;
}

// Rules 1 and 2 for one kind: a marked kind starts a new set; one not yet acknowledged is sent
// again (its bit set again).
void DULink::renumberSet(LinkSetKind kind, std::uint32_t& bits, std::uint32_t bit)
{
    WriterSet& w = sets_[slot(kind)];
    if (bits & bit) {
        // A new set: the number grows and timerSet is cleared, so setDue lets it go in this same
        // turn; the number is published for setNumber.
        ++w.number;
        w.timerSet = false;
        writerSetNumber_[slot(kind)].store(w.number, kRelaxed);
    } else if (ack_[slot(kind)].load(kRelaxed) != w.number) {
        // Still waiting: the bit is set again, so setDue decides whether a resend is due.
        bits |= bit;
    }
}

// Rule 3: a set whose bit is set is built when it was not sent yet or its last send is at least
// 5000 ms old (3000 ms for demo control); otherwise its bit is consumed for this turn.
bool DULink::setDue(LinkSetKind kind, std::uint32_t& bits, std::uint32_t bit, host::Tick now)
{
    if (!(bits & bit)) return false;
    const WriterSet& w = sets_[slot(kind)];
    const std::uint32_t period = kind == LinkSetKind::DemoControl ? kDemoResendMs : kResendMs;
    // Example: last send at 1000 ms, now 4000 ms, period 5000: an age of 3000 is under it, so
    // nothing goes and the bit is cleared for this turn.
    if (w.timerSet && host::ageMs(now, w.lastSend) < period) {
        bits &= ~bit;
        return false;
    }
    return true;
}

// Rule 4: queues the set (a kind whose group is not built, or a unit without a write port, counts
// it as acknowledged at once).
void DULink::sendSet(LinkSetKind kind, host::Tick now)
{
    WriterSet& w = sets_[slot(kind)];
    const LinkSetBuilder& build = builders_[slot(kind)];
    // The builder queues the set's messages and returns their count, or kLinkSetNotBuilt.
    const int messages = build ? build(*this, w.number) : kLinkSetNotBuilt;
    if (messages == kLinkSetNotBuilt) {
        ack_[slot(kind)].store(w.number, kRelaxed);
        return;
    }
    // Kept for notePlanReturn, which needs this many plan messages back before it acknowledges.
    if (kind == LinkSetKind::FlightPlans) planMessagesSent_.store(static_cast<std::uint32_t>(messages), kRelaxed);
    w.timerSet = true;
    w.lastSend = now;
    // Without a write port nothing comes back around the ring, so the set is settled at once and
    // never resent.
    if (!writePort_.load(std::memory_order_acquire)) ack_[slot(kind)].store(w.number, kRelaxed);
}

void DULink::writePlanEdits(bool marked, host::Tick now)
{
    const bool portBound = writePort_.load(std::memory_order_acquire) != nullptr;
    const bool unnumbered = unitNumber_.load(kRelaxed) == 0;
    // Room for the header, the 2-byte edit number and the largest edit.
    std::uint8_t message[kLinkHeaderSize + 2 + kPlanEditMax];
    std::size_t length = 0;
    {
        std::lock_guard lock(linkMutex_);
        // Nothing to do when unmarked with an empty queue; a non-empty queue is handled every turn
        // so resends happen.
        if (!marked && !editHead_) return;
        for (;;) {
            // Drops every head whose number has come back; clearing the timer lets the next edit
            // go at once.
            while (editHead_ && editHead_->number == ackEdit_.load(kRelaxed)) {
                PlanEdit* done = editHead_;
                editHead_ = done->next;
                if (!editHead_) editTail_ = nullptr;
                delete done;
                editTimerSet_ = false;
            }
            // An unnumbered unit with a port sends nothing, as it could not recognise its edits
            // coming back.
            if (!editHead_ || (portBound && unnumbered)) return;
            if (editTimerSet_ && host::ageMs(now, editLastSend_) < kResendMs) return;
            // With a port the head is sent. Without one, the loop acknowledges the head and drops
            // it, then goes on, so the whole queue drains in one call.
            if (portBound) break;
            // Without a write port the head counts as acknowledged at once.
            ackEdit_.store(editHead_->number, kRelaxed);
        }
        ownHeader(message, kLinkPlanEdits);
        message[4] = static_cast<std::uint8_t>(editHead_->number >> 8);
        message[5] = static_cast<std::uint8_t>(editHead_->number);
        std::copy(editHead_->bytes, editHead_->bytes + editHead_->length, message + 6);
        length = 6 + editHead_->length;
        editTimerSet_ = true;
        editLastSend_ = now;
    }
    // Queued after the lock is released, from the local copy.
    queueMessage(message, length, kLinkOwnTag);
}

void DULink::writeDemoData(bool marked, host::Tick now)
{
    // The item list and the acknowledged chunk numbers are taken whole under the lock and worked
    // on without it; returns arriving meanwhile start a fresh acknowledgement list.
    DemoItem* items = nullptr;
    std::uint16_t* acks = nullptr;
    std::size_t ackCount = 0;
    {
        std::lock_guard lock(linkMutex_);
        if (!marked && !demoHead_) return;
        items = demoHead_;
        demoHead_ = demoTail_ = nullptr;
        acks = demoAcks_;
        ackCount = demoAckCount_;
        demoAcks_ = nullptr;
        demoAckCount_ = demoAckCapacity_ = 0;
    }
    const bool portBound = writePort_.load(std::memory_order_acquire) != nullptr;
    const bool demo = gDemoMode.load(kRelaxed) != 0;
    DemoItem* keepHead = nullptr;
    DemoItem* keepTail = nullptr;
    std::uint32_t freedNumbered = 0;
    std::uint8_t message[kLinkMaxMessage];
    while (items) {
        DemoItem* item = items;
        items = item->next;
        item->next = nullptr;
        // Number 0 never matches, so unnumbered chunks are never acknowledged.
        const bool acknowledged = item->number != 0 && std::find(acks, acks + ackCount, item->number) != acks + ackCount;
        // Sent only in demo mode, while unacknowledged, and when never sent or last sent at least
        // kDemoResendMs ago.
        if (!acknowledged && demo && (!item->sent || host::ageMs(now, item->lastSend) >= kDemoResendMs)) {
            // Layout: header, 1 marking a chunk, 2-byte number, 2-byte length, then the bytes.
            ownHeader(message, kLinkDemo);
            message[4] = 1;
            message[5] = static_cast<std::uint8_t>(item->number >> 8);
            message[6] = static_cast<std::uint8_t>(item->number);
            message[7] = static_cast<std::uint8_t>(item->length >> 8);
            message[8] = static_cast<std::uint8_t>(item->length);
            std::copy(item->bytes, item->bytes + item->length, message + 9);
            queueMessage(message, 9u + item->length, kLinkOwnTag);
            item->sent = true;
            item->lastSend = now;
        }
        // Freed when acknowledged, unnumbered (so sent at most once), outside demo mode or without
        // a write port; the rest is kept in order.
        if (acknowledged || item->number == 0 || !demo || !portBound) {
            if (item->number != 0) ++freedNumbered;
            delete[] item->bytes;
            delete item;
            continue;
        }
        if (keepTail)
            keepTail->next = item;
        else
            keepHead = item;
        keepTail = item;
    }
    delete[] acks;
    std::lock_guard lock(linkMutex_);
    // Each freed numbered chunk lowers demoUnacknowledged_, which never goes below zero.
    demoUnacknowledged_ -= std::min(demoUnacknowledged_, freedNumbered);
    if (keepHead) {
        // Items queued meanwhile go after the kept ones.
        keepTail->next = demoHead_;
        // The tail moves only when nothing was queued meanwhile; otherwise it stays at the newest
        // item.
        if (!demoHead_) demoTail_ = keepTail;
        demoHead_ = keepHead;
    }
}

void DULink::buildMessages(LinkSnapshot& snap, host::Tick now)
{
    // A reference: bits cleared here stay cleared in snap for the builders called below.
    std::uint32_t& bits = snap.main;
    const bool portBound = writePort_.load(std::memory_order_acquire) != nullptr;

    // The numbered sets to send or resend.
    bool build[kLinkSetKindCount] = {};
    // Demo control works on a local bit, so renumberSet and setDue never clear kLinkDirtyDemo in
    // snap.main, which the demo data still reads at the end.
    const bool demoControlMarked = (bits & kLinkDirtyDemo) && (snap.demo & kLinkDemoControl);
    std::uint32_t demoBits = demoControlMarked ? static_cast<std::uint32_t>(kLinkDirtyDemo) : 0u;
    renumberSet(LinkSetKind::DemoControl, demoBits, kLinkDirtyDemo);
    build[slot(LinkSetKind::DemoControl)] = setDue(LinkSetKind::DemoControl, demoBits, kLinkDirtyDemo, now);
    for (LinkSetKind kind : {LinkSetKind::Settings, LinkSetKind::Limits, LinkSetKind::UserWaypoints})
        renumberSet(kind, bits, kSetBits[slot(kind)]);
    // The plans follow only once the user waypoints are acknowledged: in every turn in which the
    // user-waypoint bit is set (a new set, or one still waiting), the plan bit is cleared.
    const bool waypointsWait = (bits & kLinkDirtyUserWaypoints) != 0;
    renumberSet(LinkSetKind::FlightPlans, bits, kLinkDirtyFlightPlans);
    if (waypointsWait) bits &= ~kLinkDirtyFlightPlans;
    // When the internal plan is not shared, the plan set is settled unsent.
    if ((bits & kLinkDirtyFlightPlans) && gShareInternalFlightPlan.load(kRelaxed) == 0) {
        ack_[slot(LinkSetKind::FlightPlans)].store(sets_[slot(LinkSetKind::FlightPlans)].number, kRelaxed);
        bits &= ~kLinkDirtyFlightPlans;
    }
    for (LinkSetKind kind :
         {LinkSetKind::Settings, LinkSetKind::Limits, LinkSetKind::UserWaypoints, LinkSetKind::FlightPlans})
        build[slot(kind)] = setDue(kind, bits, kSetBits[slot(kind)], now);
    // An unnumbered unit with a write port cannot recognise its own sets; and nothing of the plans
    // goes before they are loaded.
    const bool plansHeld = (portBound && unitNumber_.load(kRelaxed) == 0) || gPlansLoaded.load(kRelaxed) == 0;
    if (plansHeld) build[slot(LinkSetKind::UserWaypoints)] = build[slot(LinkSetKind::FlightPlans)] = false;

    // The state-record gates.
    if (!gDimmerLink.load(kRelaxed)) bits &= ~kLinkDirtyBrightness;
    if (!gShareSelectedHeading.load(kRelaxed)) bits &= ~kLinkDirtyHeading;
    if (!gShareNavMode.load(kRelaxed)) bits &= ~(kLinkDirtyNavSource | kLinkDirtyApModes);
    if (!gShareSelectedCourses.load(kRelaxed)) bits &= ~kLinkCourseBits;

    // ARINC data waits while the last ARINC message is younger than 200 ms.
    if ((snap.arincGroups || snap.arincLabels) && portBound && arincSent_ &&
        host::ageMs(now, lastArincSend_) < kArincSendMs) {
        {
            // Held groups and labels are folded into pending_ for a later turn and cleared from
            // snap so nothing goes now; e.g. last send at 1000 ms, now 1150 ms: 150 < 200, so the
            // data is held.
            std::lock_guard lock(linkMutex_);
            pending_.arincGroups |= snap.arincGroups;
            pending_.arincLabels |= snap.arincLabels;
        }
        snap.arincGroups = snap.arincLabels = 0;
    }

    // The fixed order.
    if (bits & kLinkStateRecordBits) buildStateRecords(*this, snap);
    if (bits & kLinkDirtyAckKey) buildAckKeyMessage(*this, snap);
    // User waypoints go before plans; the plans were held back above until the waypoints are
    // settled.
    if (build[slot(LinkSetKind::UserWaypoints)]) sendSet(LinkSetKind::UserWaypoints, now);
    if (build[slot(LinkSetKind::FlightPlans)]) sendSet(LinkSetKind::FlightPlans, now);
    if (bits & kLinkDirtyEngineData) buildEngineDataMessage(*this, snap);
    if (bits & kLinkDirtyAnalog) buildAnalogDataMessage(*this, snap);
    // The send time is noted only when the builder reports a queued message, so an empty turn does
    // not start the hold.
    if ((snap.arincGroups || snap.arincLabels) && buildArincDataMessages(*this, snap)) noteArincSent(now);
    if (snap.radio[0] || snap.radio[1] || snap.radio[2]) buildRadioDataMessages(*this, snap);
    if (snap.alarms) buildAlarmEventMessage(*this, snap);
    if (snap.gps) buildGpsDataMessages(*this, snap);
    if (snap.other & kLinkOtherAoa) buildAoaDataMessage(*this, snap);
    if (snap.autopilot & 1) buildAutopilotStatusMessage(*this, snap);
    if (bits & (kLinkTrafficBits | kLinkDirtyCoStatus | kLinkDirtyCoAlarm)) buildDeviceDataMessages(*this, snap);
    if (bits & kLinkDirtyVpx) buildVpxDataMessage(*this, snap);
    if (build[slot(LinkSetKind::Limits)]) sendSet(LinkSetKind::Limits, now);
    if (build[slot(LinkSetKind::Settings)]) sendSet(LinkSetKind::Settings, now);
    // Called every turn, so queued edits are resent or dropped even when no new edit was marked.
    writePlanEdits((bits & kLinkDirtyPlanEdits) != 0, now);
    if (build[slot(LinkSetKind::DemoControl)]) sendSet(LinkSetKind::DemoControl, now);
    writeDemoData((bits & kLinkDirtyDemo) && (snap.demo & kLinkDemoData), now);
}
