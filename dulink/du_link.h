#pragma once
// The display-unit link: two or more displays wired in a ring (each unit's serial output feeds the
// next unit's input) keep each other in step over it. This object owns the link layer: the frames
// (dulink/link_frame.h), the reader and writer threads, unit numbering around the ring, acceptance
// and relaying of messages, the send queue, the hello and heartbeat, and the table of units heard.
// The port router binds it through device code 22 ("Display-Unit Link"), input and output apart.
//
// Only the writer thread writes to the port; every other thread, the reader's relay included,
// only queues messages (queueMessage) and wakes the writer.
//
// Producers on any thread record what changed (a bit in a change mask, a flag, an entry in a list;
// dulink/link_masks.h) and wake the writer, which snapshots and clears everything once per turn
// and builds the messages in a fixed order (dulink/link_message_builders.h). Six kinds of content
// travel as numbered sets, sent again every 5000 ms (3000 ms for demo) until they come back around
// the ring complete and in order (du_link_sets.cpp).

#include "dulink/link_device_messages.h"
#include "dulink/link_frame.h"
#include "dulink/link_masks.h"
#include "dulink/link_plan_sync.h"
#include "host/mutex.h"
#include "host/semaphore.h"
#include "host/thread.h"
#include "host/time.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PersistedValue;
class SerialPort;
class SetupItem;
class WatchdogClient;
using SettingKey = std::uint32_t;

// The first 4 bytes of every message.
struct LinkHeader {
    std::uint8_t source = 0;       // unit number of the sender (0: not yet numbered)
    std::uint8_t destination = 0;  // unit number, 0xFF every unit
    std::uint8_t hops = 0;         // hops left: 10 when built, one less per relaying unit
    std::uint8_t type = 0;         // LinkMessageType
};
inline constexpr std::size_t kLinkHeaderSize = 4;
inline constexpr std::uint8_t kLinkBroadcast = 0xFF;
inline constexpr std::uint8_t kLinkInitialHops = 10;

enum LinkMessageType : std::uint8_t {
    kLinkHello = 0x00,
    kLinkNumbering = 0x01,
    kLinkStateRecords = 0x02,
    kLinkSettingRecords = 0x03,
    kLinkAnalogData = 0x04,
    kLinkArincData = 0x05,
    kLinkRadioData = 0x06,
    kLinkAlarmEvents = 0x07,
    kLinkAckKey = 0x08,
    kLinkGpsData = 0x09,
    kLinkFlightPlans = 0x0A,
    kLinkLimits = 0x0B,
    kLinkDemo = 0x0C,
    kLinkUserWaypoints = 0x0D,
    kLinkPlanEdits = 0x0E,
    kLinkEngineData = 0x0F,
    kLinkSensorExchange = 0x10,
    kLinkTrafficDetector = 0x12,
    kLinkCoDetector = 0x13,
    kLinkGtx330Traffic = 0x14,
    kLinkResendRequest = 0x15,
    kLinkVpx = 0x17,
    kLinkAdsbTraffic = 0x18,
    kLinkAutopilotStatus = 0x19,
};

// The queue tag of every message this unit builds, except engine data (tag 15); a relayed message
// is queued with its own type as tag.
inline constexpr std::uint8_t kLinkOwnTag = 255;
inline constexpr std::uint8_t kLinkEngineTag = 15;

// Process-wide link counters, never reset. The valid-frame count is gLinkValidFrameCount
// (settings/port_settings.h).
extern std::atomic<std::uint32_t> gLinkFrameErrorCount;
extern std::atomic<std::uint32_t> gLinkFcsErrorCount;
// Who last set the display brightness, for the status page's backlight rule: 0 nobody yet, 1 the
// rule itself, 2 another display over the link.
extern std::atomic<int> gBrightnessOrigin;

// The flap and trim positions that another display reports from its own sensors: the record is
// valid once such a report arrived; each surface has a presence word and a position word (flap 0
// up to 16384 fully down; trims 0 to 16384 with 8192 neutral).
struct DULinkIndicatorRecord {
    int valid = 0;
    int flapPresent = 0;
    int elevatorPresent = 0;
    int aileronPresent = 0;
    int rudderPresent = 0;
    int flap = 0;
    int elevator = 0;
    int aileron = 0;
    int rudder = 0;
};

// The carbon-monoxide detector's state relayed by another display (message 0x13). Flags: bit 1
// unit failure, bit 2 CO alarm, bits 3 and 4 both set cabin pressure alarm, bit 5 temperatures
// current, bit 6 Life Guardian 1 present, bit 7 Life Guardian 2 present. Each Life Guardian
// status byte (the first byte of its sensor block): bit 0 system failure, bit 1 sensor failure,
// bit 2 finger detected, bit 3 bio data due, bit 4 alarm; then six byte values (heart rate,
// oxygen saturation, four more) and two 16-bit values. An arrival tick of 0 means no record has
// arrived.
struct DULinkCoRecord {
    std::uint32_t flags = 0;
    std::uint32_t coPpm = 0;
    std::int32_t cabinAltitudeFt = 0;
    std::uint8_t lifeGuardianStatus[2] = {0, 0};
    std::uint32_t arrivalTick = 0;
    std::int32_t temperature[2] = {0, 0};
    std::uint8_t sensorValues[2][6] = {};
    std::uint16_t sensorWords[2][2] = {};
};

// The received data whose age updateFreshness judges. Each group's receive arm stamps its arrival
// with noteReceived (a value where the freshness asks one: the GPS records' valid flag or fix
// quality); until then it has "never arrived".
enum class LinkReceived {
    AnalogData,
    ArincNav1,
    ArincNav2,
    ArincGpsStatus1,
    ArincGpsStatus2,
    ArincTraffic,
    ArincStatus,
    GpsNav,
    GpsFix,
    GpsDestination,
};
inline constexpr int kLinkReceivedCount = 10;

// Builds one numbered set with its set number: queues its messages on the link with queueMessage
// and returns how many it queued, or kLinkSetNotBuilt when the set has nothing to carry (no visible
// limit, no setting listed): it then counts as acknowledged at once.
class DULink;
// The received navigation and sensor stores (dulink/link_nav_stores.h), one per link object.
struct LinkNavStores;
struct LinkNavStoresDeleter {
    void operator()(LinkNavStores* stores) const;
};
LinkNavStores* makeLinkNavStores();
using LinkSetBuilder = std::function<int(DULink& link, std::uint16_t setNumber)>;
inline constexpr int kLinkSetNotBuilt = -1;

class DULink {
public:
    static constexpr std::uint32_t kQueueLimit = 144000;
    static constexpr std::uint32_t kDataTimeoutMs = 25000;
    static constexpr std::uint32_t kWatchdogMs = 30000;
    static constexpr std::uint32_t kPeerHeardMs = 20000;
    static constexpr std::uint32_t kFastHeartbeatMs = 1000;
    static constexpr std::uint32_t kSlowHeartbeatMs = 10000;
    static constexpr std::uint32_t kFastPhaseMs = 10000;
    static constexpr std::uint32_t kWriterWaitMs = 1000;
    static constexpr int kUnitTableSize = 8;
    static constexpr std::uint32_t kAnalogMarkMs = 200;
    static constexpr std::uint32_t kArincSendMs = 200;
    static constexpr std::uint32_t kResendMs = 5000;
    static constexpr std::uint32_t kDemoResendMs = 3000;
    static constexpr std::size_t kDemoDataLimit = 1436;
    static constexpr std::size_t kPlanEditMax = 64;

    // Unit number and configured ID from "Inter-Display Link ID"; nothing bound, every mask and
    // list empty, the radio command copies without frequencies.
    DULink();
    // Unbinds both ports (stopping the threads) and frees the queue and every list.
    virtual ~DULink();
    DULink(const DULink&) = delete;
    DULink& operator=(const DULink&) = delete;

    // Binds the read port (unbinding a bound one first) when its input starts: data time-out
    // 25000 ms, last data now, reader thread "DULink::reader". False when nothing was bound.
    bool attachReader(SerialPort* port);
    void detachReader();
    // Binds the write port (unbinding a bound one first) when its output starts, and starts the
    // writer thread "DULink::writer". False when nothing was bound.
    bool attachWriter(SerialPort* port);
    void detachWriter();
    // Binds the output without starting the writer thread: the caller drives writerStart and
    // writerTurn itself (tests and benchmarks). False when the port refuses output.
    bool bindWritePort(SerialPort* port);
    bool startWriterThread();
    void stopWriterThread();

    // Both a read port and a write port are bound.
    bool isConnected() const;
    // A hello from another unit was heard less than 20000 ms ago.
    bool peerHeardRecently() const;
    // This unit is number 1, or a hello from unit 1 was heard.
    bool isPrimary() const;
    // The unit number in use (0: not yet numbered).
    unsigned unitNumber() const { return unitNumber_.load(std::memory_order_relaxed); }
    unsigned configuredId() const { return configuredId_.load(std::memory_order_relaxed); }
    // Run on every frame: a changed "Inter-Display Link ID" replaces the configured ID and the
    // unit number (also one the ring assigned).
    void refreshUnitNumber();

    // Copies a message (header and payload, 4..1500 bytes) into the send queue with a tag and wakes
    // the writer. Dropped when it is too long or short, when memory is short, or when the queued
    // bytes already reach the queue limit (the check comes before adding: one message may go
    // over). False when dropped.
    bool queueMessage(const std::uint8_t* bytes, std::size_t length, std::uint8_t tag);
    // No entry with this tag waits in the send queue.
    bool notQueued(std::uint8_t tag) const;
    // Frames one message and writes it to the write port (nothing when none is bound).
    void sendFrame(const std::uint8_t* bytes, std::size_t length);
    // Checks one received frame (unescaped bytes between two flags) and hands a good message to
    // handleMessage under the receive mutex.
    void acceptFrame(const std::uint8_t* frame, std::size_t length);
    // Accepts, dispatches by type and relays one message (length counts header and payload). The
    // relay changes the hop count in the bytes; the numbering arm, the source.
    void handleMessage(std::uint8_t* message, std::size_t length);
    // Enters a serial number in the table of units heard (0 ignored; when full the oldest goes),
    // with the unit number its hello came from (-1: none known); a serial heard again from
    // another number keeps the newer one.
    void noteUnitSerial(std::uint16_t serial, int source = -1);
    // A unit with this number is in the table of units heard: its hello carried a serial number.
    bool unitHeard(std::uint8_t source) const;
    // The reader's path for a block of line bytes: the de-framer, then acceptFrame. Reader thread
    // only (tests call it instead of running the thread).
    void receiveBytes(const std::uint8_t* bytes, std::size_t count);

    // The writer's parts (the thread runs writerStart once, then writerTurn while it runs; tests
    // drive them on the manual clock without the thread).
    void writerStart();
    void writerTurn();

    // Read-outs for the status pages and tests.
    std::uint16_t unitSerial(int slot) const;
    // Setting records (0x03) received and not applied because their sender was never heard or
    // their key is not one of the compared engine limits; never reset.
    std::uint32_t settingRecordsRefused() const { return settingRecordsRefused_.load(std::memory_order_relaxed); }
    bool ringClosed() const { return ringClosed_.load(std::memory_order_relaxed) != 0; }
    bool unitOneHeard() const { return unitOneHeard_.load(std::memory_order_relaxed) != 0; }
    host::Tick lastHelloHeard() const { return lastHelloHeard_.load(std::memory_order_relaxed); }
    std::uint32_t queuedBytes() const;
    std::uint32_t heartbeatPeriod() const { return heartbeatPeriod_; }
    // The main dirty mask as it waits for the writer.
    std::uint32_t pendingDirtyMask() const;
    // Everything that waits for the writer, copied (the alarm events are not copied: null).
    LinkSnapshot pendingSnapshot() const;
    std::size_t pendingAlarmEvents() const;
    // A wake-up of the writer waits (the writer semaphore is released).
    bool writerWakePending() const { return writerSemaphore_.count() > 0; }

    // ---- Change masks and notify operations. Each takes the link mutex only to change its mask
    // or list, never calls out while holding it, allocates list entries outside it, then wakes the
    // writer. Any thread.
    virtual void markDirty(unsigned bits);
    void markAutopilotDirty(unsigned bits);
    // With "Send Measured AOA Data": the measured angle-of-attack data.
    void markAoaDirty();
    // With "Send OKU Data": the engine record, noting the monitor's two events (a run or stop
    // count that reached 10) for the next engine message.
    virtual void markEngineDataDirty();
    // With "Send Analog Inputs", at most every 200 ms.
    void markAnalogDirty();
    // With "Send ARINC Data": groups (1 localizer, 2 glideslope, 4 VOR bearing, 8 VOR/ILS
    // frequency, 0x10 traffic status, 0x20 GPS guidance, 0x40 label 075 and time) or one traffic
    // slot 0..31 (a larger index marks nothing but still wakes the writer).
    void markArincDirty(unsigned bits);
    void markArincLabelDirty(unsigned index);
    // GPS groups (1 position, 2 waypoint, 4 route, 8/16 GPS1/GPS2 time, 32 fix): in demo mode only
    // with "Send Demo Data", otherwise only with "Send GPS Data".
    virtual void markGpsDirty(unsigned groups);
    // A setting key for the next settings set (marks 0x40000); the key is lost when memory is short.
    void queueSettingKey(SettingKey key);
    // A flight-plan edit, numbered with the next edit number (never 0), for sending one at a time
    // (marks 0x400000). Edits of more than 64 bytes or none are dropped.
    void queueFlightPlanEdit(const std::uint8_t* bytes, std::size_t length);
    // The 6-byte edit item: 0, then the 5 edit bytes.
    void sendFlightPlanEdit(const std::uint8_t (&edit)[5]);
    // Tells the other displays to delete the user waypoint of this identifier (after a delete or
    // a rename here): the edit is its first 5 characters, NUL-padded.
    virtual void sendFlightPlanEdit(const char* ident);
    void markDemoControl();
    // One demo record for the other displays: 1436 bytes or more are dropped, and so is an
    // unnumbered record while numbered ones wait. Numbered records take the next demo number
    // (never 0) and are resent until they come back. False when dropped.
    bool queueDemoData(const std::uint8_t* bytes, std::size_t length, bool numbered);
    // A command given to a local radio (0 SL30-1, 1 SL30-2, 2 SL40; kHz; mode '0' active), and the
    // lists loaded into it (at most 20 entries, identifiers cut to 4 characters).
    virtual void sendComFrequency(int radio, int kHz, char mode);
    virtual void sendNavFrequency(int radio, int kHz, char mode);
    virtual void sendAirportFrequencies(int radio, int list, const char* identifier, int count, const int* frequencies,
                                        const int* kinds);
    virtual void sendAirportNavaids(int radio, const char* identifier, int count, const char* const* identifiers,
                                    const int* frequencies);
    virtual void sendNearbyNavaids(int radio, int count, const char* const* identifiers, const int* frequencies);
    // A radio's received NAV data (0 SL30-1 with "Send SL30-1 Data", 1 SL30-2 with "Send SL30-2
    // Data").
    void markRadioDataDirty(int radio);
    // Alarm events: an acknowledgement, an inhibit (duration ms, 0xFFFFFFFF for the flight) or an
    // inhibit at once of the alarm with this id.
    virtual void sendAlarmAcknowledge(std::uint32_t id);
    virtual void sendAlarmInhibit(std::uint32_t id, std::uint32_t durationMs);
    virtual void sendAlarmInhibitAtOnce(std::uint32_t id);
    // With "Send Zaon/GTX330/ADS-B Traffic".
    void markZaonTrafficDirty();
    virtual void markGtx330TrafficDirty();
    virtual void markAdsbTrafficDirty();
    // The carbon-monoxide detector: its alarm with a flag set, its status without.
    virtual void markCoGuardianDirty(int flag);
    // Queues at once, while the link is connected, a power-unit command (message 0x17): 0 channel
    // request (a = channel), 1 circuit switch (a = channel, b = on), 2 switch state (a = 254).
    void sendVpxCommand(int command, int a, int b);
    // "SEND LIMITS": the keys of the items on the "LIMITS DIFFER FROM OTHER DISPLAYS" list go to
    // the settings set, then the main page menu comes back.
    void sendLimitsToOthers();
    // A complete limits set arrived from unit 1: the ring counts as closed here and this unit's own
    // limits go around it (reader thread).
    void closeRingForLimits();
    // The keys of the limits that differ from another display's, under the comparison's mutex;
    // returns how many were copied (at most capacity).
    std::size_t copyDifferingKeys(SettingKey* keys, std::size_t capacity) const;
    // All of them, in the order they were found.
    std::vector<SettingKey> differingKeys() const;

    // ---- Received data and freshness (UI thread once per frame).
    void updateFreshness();
    // Whether the data arrived within its window at the last updateFreshness.
    bool isFresh(LinkReceived what) const;
    // Stamps the arrival of received data now, with its valid flag or fix quality (receive arms;
    // reader thread).
    void noteReceived(LinkReceived what, int value = 1);
    // Installs the plan slots received from other displays (UI thread, each frame).
    void applyReceivedPlans() { planSync_.applyReceivedPlans(); }
    // The plan and user-waypoint exchange, and the copies of other displays' device data.
    LinkPlanSync& planSync() { return planSync_; }
    LinkDeviceCopies& deviceCopies() { return deviceCopies_; }
    const LinkDeviceCopies& deviceCopies() const { return deviceCopies_; }
    // The indicator record received from another display (none yet: not valid), and whether the
    // sensor data received from it is younger than 2 s (the analog data's freshness).
    virtual DULinkIndicatorRecord receivedIndicators() const;
    virtual bool sensorDataFresh() const { return isFresh(LinkReceived::AnalogData); }
    // The carbon-monoxide record last received from another display (none yet).
    virtual DULinkCoRecord relayedCoRecord() const;

    // ---- Sensor exchange (type 0x10).
    // For each local AHRS unit whose status record can be built, one status message.
    void sendAhrsStatus();
    // The 8-byte status record of local unit 0 or 1: false while one of its reported values is
    // not known.
    bool packAhrsStatus(int unit, std::uint8_t (&record)[8]) const;
    // The parameter-read command for the unit with this identification (magnetometer set-up).
    virtual void sendMagCalCommand(std::uint16_t unitIdentification);
    // The 370-byte parameter image read from a local unit (anything else is not sent).
    virtual void sendAhrsParameters(const std::uint8_t* image, std::size_t size);
    // The angle-of-attack calibration settings.
    void sendAoaCalibration();
    // The calibration summary of remote AHRS table entry 0..7 (false when empty).
    virtual bool receivedMagCalSummary(int slot, std::uint8_t (&bytes)[10]) const;

    // ---- Numbered sets.
    // The builder of a numbered kind (the message groups install theirs; tests their own).
    void setSetBuilder(LinkSetKind kind, LinkSetBuilder builder);
    // The writer's set number and the acknowledged number of a kind.
    std::uint16_t setNumber(LinkSetKind kind) const;
    std::uint16_t acknowledgedSet(LinkSetKind kind) const;
    std::uint16_t acknowledgedEdit() const { return ackEdit_.load(std::memory_order_relaxed); }
    std::size_t pendingPlanEdits() const;
    std::size_t pendingDemoData() const;
    std::size_t pendingSettingKeys() const;
    // The setting keys waiting to be sent, copied (for the settings builder).
    std::size_t copySettingKeys(SettingKey* keys, std::size_t capacity) const;
    // When the last ARINC message went out (the ARINC builder stamps it; writer thread).
    void noteArincSent(host::Tick tick);
    // The received navigation and sensor stores (reader thread writes; others copy under its mutex).
    LinkNavStores& navStores() const { return *navStores_; }

    // ---- Record packing. A message is built in a buffer of kLinkMaxMessage bytes; length counts
    // its header and everything packed so far. A record that does not fit closes the message:
    // it is queued (tag 255) and packing goes on in the same buffer from restartOffset (the bytes
    // before it stay: the header and, for numbered sets, the set number and the record count).
    // Appends raw record bytes; true when it flushed. A record longer than the room after
    // restartOffset is dropped (no record is that long).
    bool packBytes(std::uint8_t* message, std::size_t& length, std::size_t restartOffset, const void* bytes,
                   std::size_t n);
    // Appends a ready record (its text and the NUL) to a state-record message.
    bool packText(std::uint8_t* message, std::size_t& length, const char* text);
    // Appends "key=value" and the NUL for a state binding (its text made without keeping it as
    // the pending saved value).
    bool packStateRecord(std::uint8_t* message, std::size_t& length, PersistedValue& value);
    // Appends the numbered record of a set-up item: record number (big-endian), "key=value", NUL;
    // a new message repeats the set number and count (restart at payload offset 4). Settings
    // (0x03) and limits (0x0B) sets.
    bool packSettingRecord(std::uint8_t* message, std::size_t& length, std::uint16_t record, SetupItem& item);
    // Queues at once one state-record message holding "108=0": the other displays clear their
    // active-leg selection (the plan editors call it after changing the active plan while the
    // internal plan is the navigation source in plan mode 2).
    virtual void sendLegReset();
    // The receive arms of the state records (0x02) and the setting records (0x03): payload and its
    // length. Every scan stops at the message end; a record whose NUL lies outside is dropped.
    // Reader thread, under the receive mutex (handleMessage); tests call them directly.
    void receiveStateRecords(const std::uint8_t* payload, std::size_t length);
    // Settings travel only with "SEND LIMITS": a record is applied only when its sender is in the
    // table of units heard and its key is one of this unit's compared engine limits; every other
    // record is counted in settingRecordsRefused and changes nothing.
    void receiveSettingRecords(std::uint8_t source, const std::uint8_t* payload, std::size_t length);

    // What the frame's waypoint-hold rule reads of the other displays: their hold state for each
    // GPS side (0 GPS1, 1 GPS2) with a presence flag per side, and a second hold indication with
    // its receive tick (GPS1 side only, counted for 2000 ms). The second hold indication is the
    // Hold/Sequence input of another display's analog board (its analog data messages, written by
    // the reader thread with the group's owner rule). No link message carries a per-side hold
    // state, so nothing fills that: the presence flags stay off.
    std::atomic<int> otherHoldState[2]{};
    std::atomic<bool> otherHoldPresent[2]{};
    std::atomic<bool> secondHoldIndication{false};
    std::atomic<host::Tick> secondHoldTick{0};


private:
    struct QueueEntry {
        std::uint8_t* bytes = nullptr;
        std::uint16_t length = 0;
        std::uint8_t tag = 0;
        QueueEntry* next = nullptr;
    };
    struct PlanEdit {
        std::uint16_t number = 0;
        std::uint8_t length = 0;
        std::uint8_t bytes[kPlanEditMax] = {};
        PlanEdit* next = nullptr;
    };
    struct DemoItem {
        std::uint16_t number = 0;
        host::Tick lastSend = 0;
        bool sent = false;
        std::uint16_t length = 0;
        std::uint8_t* bytes = nullptr;
        DemoItem* next = nullptr;
    };
    // What the reader last saw of one of this unit's own numbered sets coming back.
    struct ReturnState {
        std::uint16_t lastSet = 0;
        std::uint16_t lastRecord = 0xFFFF;
        std::uint32_t messagesSeen = 0;
        std::uint32_t lastPart = 0;
    };
    // The writer's side of one numbered kind.
    struct WriterSet {
        std::uint16_t number = 0;
        bool timerSet = false;
        host::Tick lastSend = 0;
    };
    struct DeframeSink;

    void reader();
    void readerLoop(WatchdogClient& client);
    void writer();
    void queueHello();
    void wakeWriter();
    void orMain(std::uint32_t bits);
    static void freeEntries(QueueEntry* head);
    static void freeAlarms(LinkAlarmEvent* head);
    static void freeDemoItems(DemoItem* head);
    void appendAlarm(std::uint32_t id, std::uint32_t kind, std::uint32_t durationMs);
    LinkRadioCommands* radioCopy(int radio);
    // Own messages back from the ring: the acknowledgement state of the numbered kinds.
    void noteOwnReturn(const std::uint8_t* message, std::size_t length);
    void noteRecordReturn(LinkSetKind kind, const std::uint8_t* payload, std::size_t length);
    void noteUserWaypointReturn(const std::uint8_t* payload, std::size_t length);
    void notePlanReturn(const std::uint8_t* payload, std::size_t length);
    // The writer's numbered-set rules for one turn.
    bool allSetsAcknowledged() const;
    void renumberSet(LinkSetKind kind, std::uint32_t& bits, std::uint32_t bit);
    bool setDue(LinkSetKind kind, std::uint32_t& bits, std::uint32_t bit, host::Tick now);
    void sendSet(LinkSetKind kind, host::Tick now);
    void writePlanEdits(bool marked, host::Tick now);
    void writeDemoData(bool marked, host::Tick now);
    void buildMessages(LinkSnapshot& snap, host::Tick now);
    std::uint8_t ownHeader(std::uint8_t* message, std::uint8_t type) const;

    std::atomic<std::uint8_t> configuredId_{0};
    std::atomic<std::uint8_t> unitNumber_{0};
    host::Thread readerThread_;
    host::Thread writerThread_;
    std::atomic<bool> readerRunning_{false};
    std::atomic<bool> writerRunning_{false};
    std::atomic<SerialPort*> readPort_{nullptr};
    std::atomic<SerialPort*> writePort_{nullptr};
    std::mutex receiveMutex_;
    std::mutex portMutex_;
    host::Semaphore writerSemaphore_{0, 1};
    mutable std::mutex linkMutex_;
    // Guarded by linkMutex_: the masks and lists, the send queue.
    LinkSnapshot pending_;
    LinkAlarmEvent* alarmTail_ = nullptr;
    SettingKey* settingKeys_ = nullptr;
    std::size_t settingKeyCapacity_ = 0;
    std::size_t settingKeyCount_ = 0;
    // The last setting record applied from another display's set (reader thread; 0xFFFF none).
    std::uint16_t settingsLastApplied_ = 0xFFFF;
    // A record of the settings set being received was applied (reader thread).
    bool settingsSetApplied_ = false;
    PlanEdit* editHead_ = nullptr;
    PlanEdit* editTail_ = nullptr;
    std::uint16_t nextEditNumber_ = 0;
    DemoItem* demoHead_ = nullptr;
    DemoItem* demoTail_ = nullptr;
    std::uint16_t nextDemoNumber_ = 0;
    std::uint32_t demoUnacknowledged_ = 0;
    std::uint16_t* demoAcks_ = nullptr;
    std::size_t demoAckCapacity_ = 0;
    std::size_t demoAckCount_ = 0;
    host::Tick lastAnalogMark_ = 0;
    bool analogMarked_ = false;
    LinkSetBuilder builders_[kLinkSetKindCount];
    QueueEntry* queueHead_ = nullptr;
    QueueEntry* queueTail_ = nullptr;
    std::uint32_t queueLimit_ = kQueueLimit;
    std::uint32_t queuedBytes_ = 0;
    // Link-layer words read without a lock.
    std::atomic<host::Tick> lastHelloHeard_{0};
    std::atomic<std::uint32_t> helloHeard_{0};
    std::atomic<std::uint32_t> unitOneHeard_{0};
    std::atomic<std::uint16_t> unitTable_[kUnitTableSize] = {};
    // The unit number each serial's latest hello came from (kNoUnitSource: none).
    static constexpr std::uint16_t kNoUnitSource = 0xFFFF;
    std::atomic<std::uint16_t> unitSources_[kUnitTableSize] = {kNoUnitSource, kNoUnitSource, kNoUnitSource,
                                                               kNoUnitSource, kNoUnitSource, kNoUnitSource,
                                                               kNoUnitSource, kNoUnitSource};
    std::atomic<std::uint32_t> settingRecordsRefused_{0};
    std::atomic<std::uint32_t> ringClosed_{0};
    // Acknowledgement: the reader (under the receive mutex) writes, the writer reads; the writer
    // also acknowledges at once what it cannot send.
    ReturnState returns_[kLinkSetKindCount];  // reader only
    std::atomic<std::uint16_t> ack_[kLinkSetKindCount] = {};
    std::atomic<std::uint16_t> writerSetNumber_[kLinkSetKindCount] = {};  // published copy for read-outs
    std::atomic<std::uint32_t> planMessagesSent_{0};
    std::atomic<std::uint16_t> ackEdit_{0};
    // Received data: arrival ticks and values (reader thread), freshness flags (UI thread).
    std::atomic<host::Tick> receivedTick_[kLinkReceivedCount] = {};
    std::atomic<int> receivedValue_[kLinkReceivedCount] = {};
    std::atomic<bool> receivedArrived_[kLinkReceivedCount] = {};
    std::atomic<bool> fresh_[kLinkReceivedCount] = {};
    // The writer's own state (writer thread only).
    std::uint16_t serial_ = 0;
    host::Tick writerStartTick_ = 0;
    host::Tick lastHelloSent_ = 0;
    std::uint32_t heartbeatPeriod_ = kFastHeartbeatMs;
    WriterSet sets_[kLinkSetKindCount];
    bool editTimerSet_ = false;
    host::Tick editLastSend_ = 0;
    bool arincSent_ = false;
    host::Tick lastArincSend_ = 0;
    // The reader's de-framer (reader thread only).
    LinkDeframer deframer_;
    std::unique_ptr<LinkNavStores, LinkNavStoresDeleter> navStores_{makeLinkNavStores()};
    LinkPlanSync planSync_;
    LinkDeviceCopies deviceCopies_;
};

// Published by start-up (release store once the object is whole) and cleared by shut-down
// (exchanged for null before the object is deleted, after the threads that use it have stopped);
// every reader, on any thread, loads it once with acquire and uses that copy.
extern std::atomic<DULink*> gDULink;
