/*
 * Runs the display-unit link's byte path in both directions. The reader thread reads blocks from
 * the read port into the de-framer, and acceptFrame checks each frame's check sequence. Good
 * messages go to handleMessage under the receive mutex, which handles numbering, dispatches by
 * type and relays by lowering the hop count and queueing a copy. Only the writer thread writes to
 * the port. Each turn it may queue a hello, waits on the semaphore, swaps out the pending masks
 * under linkMutex_, builds messages, then frames and sends the whole queue. Attach and detach
 * pairs order the running flag, the wake-up, the join and the port unbinding.
 */
#include "dulink/du_link.h"

#include "base/serial_port.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_link.h"
#include "dulink/link_message_builders.h"
#include "dulink/link_nav_dispatch.h"
#include "host/memory_order.h"
#include "io/pic_controller.h"
#include "settings/ahrs_settings.h"
#include "settings/port_settings.h"

#include <algorithm>
#include <new>

std::atomic<DULink*> gDULink{nullptr};
std::atomic<std::uint32_t> gLinkFrameErrorCount{0};
std::atomic<std::uint32_t> gLinkFcsErrorCount{0};
std::atomic<int> gBrightnessOrigin{0};

namespace {

// Each thread's guarded region is a single id: the first and last values are equal.
constexpr int kReaderRegionFirst = 5170;
constexpr int kReaderRegionLast = 5170;
constexpr int kWriterRegionFirst = 5171;
constexpr int kWriterRegionLast = 5171;
constexpr const char* kReaderName = "DULink::reader";
constexpr const char* kWriterName = "DULink::writer";
// Size of the reader's stack buffer, passed to each port read as its capacity.
constexpr std::size_t kReadBlock = 3008;

// Main dirty mask bits the link layer itself marks: the limits comparison and the user waypoints.
constexpr std::uint32_t kLimitsDirtyBit = 0x20000;
constexpr std::uint32_t kUserWaypointsDirtyBit = 0x200000;

// Clamps the setting into one byte below kLinkBroadcast, so a unit never takes the broadcast
// number: -3 gives 0, 300 gives 254, 7 stays 7.
std::uint8_t configuredLinkId()
{
    const int id = gInterDisplayLinkId.load(kRelaxed);
    return static_cast<std::uint8_t>(id < 0 ? 0 : id > 254 ? 254 : id);
}

// Short frames, frames without a whole header and the de-framer's own errors all land in this one
// counter.
void countFrameError() { gLinkFrameErrorCount.fetch_add(1, kRelaxed); }

}  // namespace

// Adapter the de-framer calls back into: whole frames go to acceptFrame, bad ones only raise the
// frame error count. It lives for one receiveBytes call.
struct DULink::DeframeSink {
    DULink& link;
    void onFrame(const std::uint8_t* frame, std::size_t length) { link.acceptFrame(frame, length); }
    void onFrameError() { countFrameError(); }
};

// The unit number starts as the configured ID; the numbering arm may replace it later. Builders
// are indexed by LinkSetKind; setSetBuilder can replace these defaults.
DULink::DULink()
{
    const std::uint8_t id = configuredLinkId();
    configuredId_.store(id, kRelaxed);
    unitNumber_.store(id, kRelaxed);
    builders_[static_cast<int>(LinkSetKind::Settings)] = buildSettingRecordSet;
    builders_[static_cast<int>(LinkSetKind::Limits)] = buildLimitsSet;
    builders_[static_cast<int>(LinkSetKind::FlightPlans)] = buildFlightPlanSet;
    builders_[static_cast<int>(LinkSetKind::UserWaypoints)] = buildUserWaypointSet;
    builders_[static_cast<int>(LinkSetKind::DemoControl)] = buildDemoControl;
}

// Both threads are joined first, so neither touches the queue or the lists while they are freed.
// The queue is detached under the mutex and freed outside it.
DULink::~DULink()
{
    detachReader();
    detachWriter();
    QueueEntry* head = nullptr;
    {
        std::lock_guard lock(linkMutex_);
        head = queueHead_;
        queueHead_ = queueTail_ = nullptr;
        queuedBytes_ = 0;
    }
    freeEntries(head);
    freeAlarms(pending_.alarms);
    freeDemoItems(demoHead_);
    while (editHead_) {
        PlanEdit* next = editHead_->next;
        delete editHead_;
        editHead_ = next;
    }
    delete[] settingKeys_;
    delete[] demoAcks_;
}

// Walks the singly linked list; a null head frees nothing.
void DULink::freeAlarms(LinkAlarmEvent* head)
{
    while (head) {
        LinkAlarmEvent* next = head->next;
        delete head;
        head = next;
    }
}

// Each demo item owns its byte array (new[]) as well as the node.
void DULink::freeDemoItems(DemoItem* head)
{
    while (head) {
        DemoItem* next = head->next;
        delete[] head->bytes;
        delete head;
        head = next;
    }
}

// Each queue entry owns its copied bytes (new[]) as well as the node.
void DULink::freeEntries(QueueEntry* head)
{
    while (head) {
        QueueEntry* next = head->next;
        delete[] head->bytes;
        delete head;
        head = next;
    }
}

// The port's timing is set and the port published with release before the running flag is set. A
// reader that starts then finds both. Without the flag set first, readerLoop would exit on its
// first test.
bool DULink::attachReader(SerialPort* port)
{
    detachReader();
    if (!port || !port->startInput()) return false;
    port->dataTimeoutMs.store(kDataTimeoutMs, kRelaxed);
    port->lastDataTick.store(host::tick(), kRelaxed);
    readPort_.store(port, std::memory_order_release);
    readerRunning_.store(true, std::memory_order_release);
    if (!threadStartAllowed(kReaderName) ||
        !readerThread_.start(kReaderName, [this] { reader(); }, host::kPriorityAboveNormal)) {
        // Undo in reverse order, so a refused or failed thread start leaves nothing bound and the
        // port's input stopped.
        readerRunning_.store(false, std::memory_order_release);
        readPort_.store(nullptr, std::memory_order_release);
        port->stopInput();
        return false;
    }
    return true;
}

// The flag is cleared before cancelRead. A read woken by the cancel then sees the flag and the
// loop ends, so the infinite wait returns. The exchange unbinds and stops the port exactly once,
// also when no thread had started.
void DULink::detachReader()
{
    readerRunning_.store(false, std::memory_order_release);
    if (readerThread_.started()) {
        if (SerialPort* port = readPort_.load(std::memory_order_acquire)) port->cancelRead();
        readerThread_.wait(host::kInfinite);
        readerThread_.close();
    }
    if (SerialPort* port = readPort_.exchange(nullptr, std::memory_order_acq_rel)) port->stopInput();
}

// The queue limit is restored under linkMutex_ because queueMessage reads it there.
bool DULink::attachWriter(SerialPort* port)
{
    detachWriter();
    if (!port || !port->startOutput()) return false;
    writePort_.store(port, std::memory_order_release);
    {
        std::lock_guard lock(linkMutex_);
        queueLimit_ = kQueueLimit;
    }
    if (!startWriterThread()) {
        // The port is cleared under portMutex_ so no sendFrame can write to it while its output
        // stops.
        std::lock_guard lock(portMutex_);
        writePort_.store(nullptr, std::memory_order_release);
        port->stopOutput();
        return false;
    }
    return true;
}

// The writer is joined before the port goes. portMutex_ then keeps a sendFrame on another thread
// from using the port while it is stopped.
void DULink::detachWriter()
{
    stopWriterThread();
    std::lock_guard lock(portMutex_);
    if (SerialPort* port = writePort_.exchange(nullptr, std::memory_order_acq_rel)) port->stopOutput();
}

// Leaves queueLimit_ as it stands; the writer thread stays stopped, so the caller must drive
// writerStart and writerTurn.
bool DULink::bindWritePort(SerialPort* port)
{
    detachWriter();
    if (!port || !port->startOutput()) return false;
    writePort_.store(port, std::memory_order_release);
    return true;
}

bool DULink::startWriterThread()
{
    // Starting twice is harmless: an already started thread counts as success.
    if (writerThread_.started()) return true;
    writerRunning_.store(true, std::memory_order_release);
    if (!threadStartAllowed(kWriterName) ||
        !writerThread_.start(kWriterName, [this] { writer(); }, host::kPriorityAboveNormal)) {
        writerRunning_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

void DULink::stopWriterThread()
{
    // The flag is cleared before the semaphore is released, so the woken writer finishes its turn
    // and leaves the loop.
    writerRunning_.store(false, std::memory_order_release);
    if (writerThread_.started()) {
        writerSemaphore_.release();  // ends the writer's wait at once
        writerThread_.wait(host::kInfinite);
        writerThread_.close();
    }
}

bool DULink::isConnected() const
{
    // Only checks that both ports are bound, not that any peer answers.
    return readPort_.load(std::memory_order_acquire) && writePort_.load(std::memory_order_acquire);
}

bool DULink::peerHeardRecently() const
{
    // The flag tells "never heard" apart from an old tick; lastHelloHeard_ alone starts at 0.
    if (!helloHeard_.load(kRelaxed)) return false;
    return host::ageMs(host::tick(), lastHelloHeard_.load(kRelaxed)) < kPeerHeardMs;
}

bool DULink::isPrimary() const { return unitNumber() == 1 || unitOneHeard(); }

// Only a changed setting resets the number. If the setting stays 0 after the ring assigned 3, the
// unit stays 3 until the setting changes.
void DULink::refreshUnitNumber()
{
    const std::uint8_t id = configuredLinkId();
    if (id != configuredId_.load(kRelaxed)) {
        configuredId_.store(id, kRelaxed);
        unitNumber_.store(id, kRelaxed);
    }
}

void DULink::wakeWriter() { writerSemaphore_.release(); }

bool DULink::queueMessage(const std::uint8_t* bytes, std::size_t length, std::uint8_t tag)
{
    bool queued = false;
    // A null pointer or a length outside 4..kLinkMaxMessage is dropped without allocating. The
    // writer is still woken below.
    if (bytes && length >= kLinkHeaderSize && length <= kLinkMaxMessage) {
        // Allocation happens outside the lock with nothrow, so a short memory only drops this
        // message.
        auto* entry = new (std::nothrow) QueueEntry;
        auto* copy = new (std::nothrow) std::uint8_t[length];
        if (entry && copy) {
            std::copy(bytes, bytes + length, copy);
            entry->bytes = copy;
            entry->length = static_cast<std::uint16_t>(length);
            entry->tag = tag;
            std::lock_guard lock(linkMutex_);
            // The limit is tested before adding. With 143999 bytes queued, a 1500-byte message
            // still goes in and the total becomes 145499.
            if (queuedBytes_ < queueLimit_) {
                if (queueTail_)
                    queueTail_->next = entry;
                else
                    queueHead_ = entry;
                queueTail_ = entry;
                queuedBytes_ += static_cast<std::uint32_t>(length);
                queued = true;
            }
        }
        if (!queued) {
            delete[] copy;
            delete entry;
        }
    }
    wakeWriter();
    return queued;
}

// A linear scan under the mutex. The relay uses it to keep at most one engine data message waiting
// at a time.
bool DULink::notQueued(std::uint8_t tag) const
{
    std::lock_guard lock(linkMutex_);
    for (const QueueEntry* e = queueHead_; e; e = e->next)
        if (e->tag == tag) return false;
    return true;
}

std::uint32_t DULink::queuedBytes() const
{
    std::lock_guard lock(linkMutex_);
    return queuedBytes_;
}

void DULink::sendFrame(const std::uint8_t* bytes, std::size_t length)
{
    std::uint8_t frame[kLinkFrameBufferSize];
    const std::size_t n = encodeLinkFrame(bytes, length, frame);
    // An encoder result of 0 means the message could not be framed; nothing is written.
    if (n == 0) return;
    std::lock_guard lock(portMutex_);
    if (SerialPort* port = writePort_.load(std::memory_order_acquire)) {
        std::uint32_t written = 0;
        port->write(frame, static_cast<std::uint32_t>(n), written);
    }
}

void DULink::acceptFrame(const std::uint8_t* frame, std::size_t length)
{
    // An empty frame is ignored without counting. One of 1 or 2 bytes counts as a frame error.
    if (length == 0) return;
    if (length < 3) {
        countFrameError();
        return;
    }
    // The check runs over the whole frame including its trailing check bytes, and a good frame
    // leaves the fixed residue.
    if (linkFcs(kLinkFcsInitial, frame, length) != kLinkFcsResidue) {
        gLinkFcsErrorCount.fetch_add(1, kRelaxed);
        return;
    }
    gLinkValidFrameCount.fetch_add(1, kRelaxed);
    // A frame that passes the check refreshes the port's last-data tick even when its start byte
    // is not kLinkStart.
    if (SerialPort* port = readPort_.load(std::memory_order_acquire)) port->lastDataTick.store(host::tick(), kRelaxed);
    if (frame[0] != kLinkStart) return;
    // The message is the frame without byte 0 and the last two bytes: a 10-byte frame carries a
    // 7-byte message.
    const std::size_t messageLength = length - 3;
    // A message without its whole header is neither handled nor relayed.
    if (messageLength < kLinkHeaderSize) {
        countFrameError();
        return;
    }
    // A local copy, since handleMessage rewrites the source and hop bytes in place.
    std::uint8_t message[kLinkMaxMessage];
    std::copy(frame + 1, frame + 1 + messageLength, message);
    std::lock_guard lock(receiveMutex_);
    handleMessage(message, messageLength);
}

void DULink::handleMessage(std::uint8_t* message, std::size_t length)
{
    if (!message || length < kLinkHeaderSize) {
        countFrameError();
        return;
    }
    // Header bytes: source, destination, hops left (message[2]) and type.
    const std::uint8_t source = message[0];
    const std::uint8_t destination = message[1];
    const std::uint8_t type = message[3];
    const std::uint8_t unit = unitNumber_.load(kRelaxed);

    // Unit 1 hears its own hello come back: the ring is closed, the limits and the user waypoints
    // travel around it.
    if (type == kLinkHello && unit == 1 && source == 1 && !ringClosed_.load(kRelaxed)) {
        ringClosed_.store(1, kRelaxed);
        markDirty(kLimitsDirtyBit | kUserWaypointsDirtyBit);
    }

    // A numbered unit drops its own messages; unit 2 accepts a broadcast from 3 but not one from
    // 2. An unnumbered unit accepts from any source, but only when addressed to 0 or to all.
    const bool accepted = (unit == 0 || source != unit) && (destination == unit || destination == kLinkBroadcast);
    // An arm that cannot take its message yet keeps it from being relayed (the sender resends).
    bool relay = true;
    if (accepted) {
        const std::uint8_t* payload = message + kLinkHeaderSize;
        const std::size_t payloadLength = length - kLinkHeaderSize;
        switch (type) {
        case kLinkHello:
            lastHelloHeard_.store(host::tick(), kRelaxed);
            helloHeard_.store(1, kRelaxed);
            if (source == 1) unitOneHeard_.store(1, kRelaxed);
            // Unit 1 answers an unnumbered unit's hello with a broadcast numbering message from
            // source 1.
            if (source == 0 && unit == 1) {
                const std::uint8_t numbering[kLinkHeaderSize] = {1, kLinkBroadcast, kLinkInitialHops, kLinkNumbering};
                queueMessage(numbering, sizeof numbering, kLinkOwnTag);
            }
            // The serial only when the hello holds it.
            if (payloadLength >= 3)
                noteUnitSerial(static_cast<std::uint16_t>(payload[1] << 8 | payload[2]), source);
            break;
        case kLinkNumbering:
            // An unnumbered unit takes the sender's number plus one. It then writes its own number
            // as the source, so the relayed copy numbers the next unit: 1 numbers its neighbour 2,
            // which relays with source 2 and the next becomes 3. A sum above 254 leaves the unit
            // at 0.
            if (unit == 0 && source != 0) {
                const unsigned assigned = source + 1u;
                if (assigned <= 254) unitNumber_.store(static_cast<std::uint8_t>(assigned), kRelaxed);
            }
            message[0] = unitNumber_.load(kRelaxed);
            break;
        case kLinkStateRecords:
            if (length >= kLinkHeaderSize + 1) receiveStateRecords(payload, payloadLength);
            break;
        case kLinkSettingRecords:
            if (length >= kLinkHeaderSize + 6) receiveSettingRecords(source, payload, payloadLength);
            break;
        case kLinkDemo:
            receiveDemoMessage(message, length);
            break;
        case kLinkResendRequest:
            // Only unit 1 serves a resend request with payload[0] 0. Bit 1 re-sends the limits
            // (and marks the ring closed); bit 2 re-sends the user waypoints.
            if (length >= 6 && payload[0] == 0 && unit == 1) {
                std::uint32_t bits = 0;
                if (payload[1] & 1) {
                    ringClosed_.store(1, kRelaxed);
                    bits |= kLimitsDirtyBit;
                }
                if (payload[1] & 2) bits |= kUserWaypointsDirtyBit;
                if (bits) markDirty(bits);
            }
            break;
        case kLinkFlightPlans: relay = planSync_.receivePlanSlot(source, message, length); break;
        case kLinkUserWaypoints: relay = planSync_.receiveUserWaypoints(*this, message, length); break;
        case kLinkPlanEdits: planSync_.receivePlanEdit(message, length); break;
        case kLinkEngineData:
        case kLinkTrafficDetector:
        case kLinkGtx330Traffic: deviceCopies_.receive(message, length); break;
        default:
            receiveNavSensorMessage(*this, type, source, payload, payloadLength);
            break;
        }
    }
    if (!relay) return;

    // This unit's own message back from the ring: the numbered kinds' acknowledgement.
    if (!accepted && unit != 0 && source == unit) noteOwnReturn(message, length);

    // Relay: the source as received decides, so that a unit numbered by this message still
    // passes it on.
    if (unit != 0 && source == unit) return;
    // A message addressed only to this unit ends here.
    if (destination == unit) return;
    // A message with no hops left is not relayed.
    if (message[2] == 0) return;
    if (type == kLinkEngineData && !notQueued(kLinkEngineTag)) return;
    // The relayed copy is queued with its type as tag, which lets notQueued find waiting engine
    // data by tag 15.
    message[2] = static_cast<std::uint8_t>(message[2] - 1);
    queueMessage(message, length, type);
}

void DULink::noteUnitSerial(std::uint16_t serial, int source)
{
    // A serial of 0 (a unit with no serial) never enters the table.
    if (serial == 0) return;
    const std::uint16_t from = source >= 0 && source <= 0xFF ? static_cast<std::uint16_t>(source) : kNoUnitSource;
    // Slots fill from 0 without gaps, so the first empty slot ends the search. A known serial
    // keeps its slot and only takes a new source when one is given.
    for (int i = 0; i < kUnitTableSize; ++i) {
        const std::uint16_t held = unitTable_[i].load(kRelaxed);
        if (held == serial) {
            if (from != kNoUnitSource) unitSources_[i].store(from, kRelaxed);
            return;
        }
        if (held == 0) {
            unitSources_[i].store(from, kRelaxed);
            unitTable_[i].store(serial, kRelaxed);
            return;
        }
    }
    // Table full: every entry moves down one, slot 0 is lost and the new serial takes the last
    // slot.
    for (int i = 0; i + 1 < kUnitTableSize; ++i) {
        unitTable_[i].store(unitTable_[i + 1].load(kRelaxed), kRelaxed);
        unitSources_[i].store(unitSources_[i + 1].load(kRelaxed), kRelaxed);
    }
    unitSources_[kUnitTableSize - 1].store(from, kRelaxed);
    unitTable_[kUnitTableSize - 1].store(serial, kRelaxed);
}

bool DULink::unitHeard(std::uint8_t source) const
{
    // Empty slots are skipped even though their source words hold kNoUnitSource.
    for (int i = 0; i < kUnitTableSize; ++i)
        if (unitTable_[i].load(kRelaxed) != 0 && unitSources_[i].load(kRelaxed) == source) return true;
    return false;
}

std::uint16_t DULink::unitSerial(int slot) const
{
    // An out-of-range slot reads as 0, the same as an empty one.
    return slot >= 0 && slot < kUnitTableSize ? unitTable_[slot].load(kRelaxed) : 0;
}

void DULink::receiveBytes(const std::uint8_t* bytes, std::size_t count)
{
    // The de-framer is a member, so its state carries from one block to the next.
    DeframeSink sink{*this};
    deframer_.feed(bytes, count, sink);
}

std::uint32_t DULink::pendingDirtyMask() const
{
    std::lock_guard lock(linkMutex_);
    return pending_.main;
}

LinkSnapshot DULink::pendingSnapshot() const
{
    std::lock_guard lock(linkMutex_);
    LinkSnapshot copy = pending_;
    // The copy's alarm pointer is cleared so the caller never reaches the list the writer frees.
    copy.alarms = nullptr;
    return copy;
}

std::size_t DULink::pendingAlarmEvents() const
{
    std::lock_guard lock(linkMutex_);
    std::size_t n = 0;
    for (const LinkAlarmEvent* e = pending_.alarms; e; e = e->next) ++n;
    return n;
}

void DULink::reader()
{
    WatchdogClient client(kReaderName, host::currentThreadId(), host::currentThreadPseudoHandle());
    runGuardedRegion(kReaderRegionFirst, kReaderRegionLast, [&] { readerLoop(client); }, [] {});
}

void DULink::readerLoop(WatchdogClient& client)
{
    std::uint8_t block[kReadBlock];
    // Reset at the start of each run, so bytes left from an earlier run never join a new frame.
    deframer_.reset();
    while (readerRunning_.load(std::memory_order_acquire)) {
        client.kick(kWatchdogMs, 0);
        SerialPort* port = readPort_.load(std::memory_order_acquire);
        if (!port) break;
        std::uint32_t count = 0;
        // A failed read, such as one cancelled by detachReader, pauses 100 ms before the flag is
        // tested again.
        if (!port->read(block, sizeof block, count)) {
            host::sleep(100);
            continue;
        }
        if (count > 0) receiveBytes(block, count);
    }
}

void DULink::queueHello()
{
    // Broadcast hello: header, 1, then the serial high and low bytes, as noteUnitSerial parses
    // them.
    const std::uint8_t hello[7] = {unitNumber_.load(kRelaxed), kLinkBroadcast, kLinkInitialHops, kLinkHello, 1,
                                   static_cast<std::uint8_t>(serial_ >> 8), static_cast<std::uint8_t>(serial_)};
    queueMessage(hello, sizeof hello, kLinkOwnTag);
}

void DULink::writerStart()
{
    // Without a PIC controller or a serial the hello carries 0, which other units' tables ignore.
    serial_ = 0;
    if (PicController* pic = gPicController.load(std::memory_order_acquire)) {
        std::uint16_t decoded = 0;
        std::uint16_t raw = 0;
        if (pic->getSerialNumber(decoded, raw)) serial_ = decoded;
    }
    queueHello();
    writerStartTick_ = host::tick();
    lastHelloSent_ = writerStartTick_;
    heartbeatPeriod_ = kFastHeartbeatMs;
    // Set numbers start again at 0 with every writer: a kind whose acknowledged number is not 0
    // goes again at once under number 0.
    for (int k = 0; k < kLinkSetKindCount; ++k) {
        sets_[k] = WriterSet{};
        writerSetNumber_[k].store(0, kRelaxed);
    }
    editTimerSet_ = false;
    arincSent_ = false;
}

void DULink::writerTurn()
{
    host::Tick now = host::tick();
    // Hellos go every 1000 ms for the first 10000 ms after writerStart, then every 10000 ms.
    if (host::ageMs(now, lastHelloSent_) >= heartbeatPeriod_) {
        queueHello();
        lastHelloSent_ = now;
        // The exchange checks its own guard flag (the one that also hides the autopilot
        // maintenance items).
        queueAhrsStatusExchange(*this);
        if (heartbeatPeriod_ == kFastHeartbeatMs && host::ageMs(now, writerStartTick_) >= kFastPhaseMs)
            heartbeatPeriod_ = kSlowHeartbeatMs;
    }
    // A timed-out wait ends the turn only when every numbered set is acknowledged and no demo data
    // or plan edit waits. Otherwise the turn goes on, so resends come due without a wake-up.
    if (writerSemaphore_.wait(kWriterWaitMs) != host::WaitResult::Signalled) {
        bool listsWait = false;
        {
            std::lock_guard lock(linkMutex_);
            listsWait = demoHead_ || editHead_;
        }
        if (allSetsAcknowledged() && !listsWait) return;
    }
    now = host::tick();

    LinkSnapshot snap;
    {
        std::lock_guard lock(linkMutex_);
        // Copy and clear happen in one locked step, so a mark made during the build waits for the
        // next turn instead of being lost.
        snap = pending_;
        // Clears the masks and takes the alarm events; the radio command copies stay.
        pending_.main = pending_.autopilot = pending_.arincGroups = pending_.arincLabels = 0;
        for (std::uint32_t& flags : pending_.radio) flags = 0;
        pending_.gps = pending_.demo = pending_.other = 0;
        pending_.engineEvents[0] = pending_.engineEvents[1] = 0;
        pending_.alarms = nullptr;
        alarmTail_ = nullptr;
    }
    // Built outside the lock; builders queue their messages through queueMessage, which takes the
    // mutex itself.
    buildMessages(snap, now);
    freeAlarms(snap.alarms);

    QueueEntry* head = nullptr;
    SettingKey* releasedKeys = nullptr;
    {
        std::lock_guard lock(linkMutex_);
        // The whole queue is taken at once, so messages queued while these are sent wait for the
        // next turn.
        head = queueHead_;
        queueHead_ = queueTail_ = nullptr;
        queuedBytes_ = 0;
        // The setting key list is freed once its set came back, unless a key came meanwhile.
        const auto settings = static_cast<int>(LinkSetKind::Settings);
        if (settingKeys_ && ack_[settings].load(kRelaxed) == sets_[settings].number &&
            !(pending_.main & kLinkDirtySettings)) {
            releasedKeys = settingKeys_;
            settingKeys_ = nullptr;
            settingKeyCount_ = settingKeyCapacity_ = 0;
        }
    }
    delete[] releasedKeys;
    // Sending happens without linkMutex_, so producers and the relay can keep queueing meanwhile.
    for (QueueEntry* e = head; e; e = e->next) sendFrame(e->bytes, e->length);
    freeEntries(head);
}

void DULink::writer()
{
    WatchdogClient client(kWriterName, host::currentThreadId(), host::currentThreadPseudoHandle());
    runGuardedRegion(
        kWriterRegionFirst, kWriterRegionLast,
        [&] {
            // writerStart runs once per thread start, which resets the set numbers and the
            // heartbeat phase.
            writerStart();
            while (writerRunning_.load(std::memory_order_acquire)) {
                client.kick(kWatchdogMs, 0);
                writerTurn();
            }
        },
        [] {});
}
