#pragma once
// The display-unit link: two or more displays wired in a ring (each unit's serial output feeds the
// next unit's input) keep each other in step over it. This object owns the link layer: the frames
// (dulink/link_frame.h), the reader and writer threads, unit numbering around the ring, acceptance
// and relaying of messages, the send queue, the hello and heartbeat, and the table of units heard.
// The port router binds it through device code 22 ("Display-Unit Link"), input and output apart.
//
// Only the writer thread writes to the port; every other thread, the reader's relay included,
// only queues messages (queueMessage) and wakes the writer.

#include "dulink/link_frame.h"
#include "host/mutex.h"
#include "host/semaphore.h"
#include "host/thread.h"
#include "host/time.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class SerialPort;
class WatchdogClient;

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

// Least form until the link's carbon-monoxide record is built: the detector's state relayed by
// another display. Flags: bit 1 unit failure, bit 2 CO alarm, bits 3 and 4 both set cabin
// pressure alarm, bit 6 Life Guardian 1 present, bit 7 Life Guardian 2 present. Each Life
// Guardian status byte: bit 0 system failure, bit 1 sensor failure, bit 3 bio data due. An
// arrival tick of 0 means no record has arrived.
struct DULinkCoRecord {
    std::uint32_t flags = 0;
    std::uint32_t coPpm = 0;
    std::int32_t cabinAltitudeFt = 0;
    std::uint8_t lifeGuardianStatus[2] = {0, 0};
    std::uint32_t arrivalTick = 0;
};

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

    // Unit number and configured ID from "Inter-Display Link ID"; nothing bound.
    DULink();
    // Unbinds both ports (stopping the threads) and frees the queue.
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
    // Enters a serial number in the table of units heard (0 ignored; when full the oldest goes).
    void noteUnitSerial(std::uint16_t serial);
    // The reader's path for a block of line bytes: the de-framer, then acceptFrame. Reader thread
    // only (tests call it instead of running the thread).
    void receiveBytes(const std::uint8_t* bytes, std::size_t count);

    // The writer's parts (the thread runs writerStart once, then writerTurn while it runs; tests
    // drive them on the manual clock without the thread).
    void writerStart();
    void writerTurn();

    // Read-outs for the status pages and tests.
    std::uint16_t unitSerial(int slot) const;
    bool ringClosed() const { return ringClosed_.load(std::memory_order_relaxed) != 0; }
    bool unitOneHeard() const { return unitOneHeard_.load(std::memory_order_relaxed) != 0; }
    host::Tick lastHelloHeard() const { return lastHelloHeard_.load(std::memory_order_relaxed); }
    std::uint32_t queuedBytes() const;
    std::uint32_t heartbeatPeriod() const { return heartbeatPeriod_; }
    // The main dirty mask as it waits for the writer (its builders come with the message groups).
    std::uint32_t pendingDirtyMask() const;

    void applyReceivedPlans() {}
    void updateFreshness() {}
    // The indicator record received from another display (none yet: not valid), and whether the
    // sensor data received from it is younger than 2 s (set by updateFreshness; never yet).
    virtual DULinkIndicatorRecord receivedIndicators() const { return {}; }
    virtual bool sensorDataFresh() const { return false; }
    // Marks the measured angle of attack for sending to the other displays (nothing yet).
    void markAoaDirty() {}
    // Sends this display's angle-of-attack calibration to the displays with the same "Measured
    // AOA Source" (nothing is sent yet).
    void sendAoaCalibration() {}
    // Marks groups of data for sending to the other displays (nothing is sent yet): GPS groups
    // (1 position, 2 waypoint, 4 route, 8/16 GPS1/GPS2 time, 32 fix), general dirty bits and the
    // autopilot message.
    virtual void markGpsDirty(unsigned groups) { (void)groups; }
    // Sets LinkDirtyBits in the main dirty mask and wakes the writer.
    virtual void markDirty(unsigned bits);
    // Makes the other displays clear their cached active-leg selection (state key 108 := -1).
    // Least form until the link is built: nothing is sent.
    virtual void sendLegReset() {}
    // Tells the other displays to delete the user waypoint of this identifier (after a delete or
    // a rename here). Least form until the link is built: nothing is sent.
    virtual void sendFlightPlanEdit(const char* ident) { (void)ident; }
    // Queues a power-unit command (link message 0x17) for the other displays: 0 channel request
    // (a = channel), 1 circuit switch (a = channel, b = on), 2 switch state (a = 254, b = on).
    // Nothing is sent yet.
    void sendVpxCommand(int command, int a, int b) { (void)command, (void)a, (void)b; }
    void markAutopilotDirty(unsigned bits) { (void)bits; }
    // Marks a radio's NAV data (CDI, VDI, flags, OBS, radials; radio index 0 SL30-1, 1 SL30-2)
    // for sending to the other displays (nothing is sent yet).
    void markRadioDataDirty(int radio) { (void)radio; }
    // Repeats a COM or NAV tuning command (radio 0 SL30-1, 1 SL30-2, 2 SL40; kHz; mode '0' active)
    // to the other displays (nothing is sent yet).
    virtual void sendComFrequency(int radio, int kHz, char mode) { (void)radio, (void)kHz, (void)mode; }
    virtual void sendNavFrequency(int radio, int kHz, char mode) { (void)radio, (void)kHz, (void)mode; }
    // Repeat a list loaded into a radio (up to 20 entries) for the other displays (nothing is sent
    // yet): an airport's COM list (list 0..9, identifier, frequencies in kHz, kind codes), its
    // localizer list (runway-end names and frequencies) and the nearby VORs.
    virtual void sendAirportFrequencies(int radio, int list, const char* identifier, int count, const int* frequencies,
                                        const int* kinds)
    {
        (void)radio, (void)list, (void)identifier, (void)count, (void)frequencies, (void)kinds;
    }
    virtual void sendAirportNavaids(int radio, const char* identifier, int count, const char* const* identifiers,
                                    const int* frequencies)
    {
        (void)radio, (void)identifier, (void)count, (void)identifiers, (void)frequencies;
    }
    virtual void sendNearbyNavaids(int radio, int count, const char* const* identifiers, const int* frequencies)
    {
        (void)radio, (void)count, (void)identifiers, (void)frequencies;
    }
    // Marks the analog board's values for sending to the other displays (nothing is sent yet).
    void markAnalogDirty() {}
    // Marks groups of ARINC data (1 localizer, 2 glideslope, 4 VOR bearing, 8 VOR/ILS frequency,
    // 0x10 traffic status, 0x20 GPS guidance, 0x40 label 075 and time) or one traffic entry (0-31)
    // for the other displays (nothing is sent yet).
    void markArincDirty(unsigned bits) { (void)bits; }
    void markArincLabelDirty(unsigned index) { (void)index; }
    // With 0 marks the carbon-monoxide detector's values for sending to the other displays, with
    // any other value a detector reset request (nothing is sent yet).
    virtual void markCoGuardianDirty(int flag) { (void)flag; }
    // The carbon-monoxide record last received from another display (none yet).
    virtual DULinkCoRecord relayedCoRecord() const { return {}; }
    // Marks the current engine record for sending to the other displays (nothing is sent yet).
    virtual void markEngineDataDirty() {}
    // Passes an acknowledgement, an inhibit (duration ms, 0xFFFFFFFF for the flight) or an
    // inhibit at once of the alarm with this id (never 0) to the other displays (nothing is sent
    // yet).
    virtual void sendAlarmAcknowledge(std::uint32_t id) { (void)id; }
    virtual void sendAlarmInhibit(std::uint32_t id, std::uint32_t durationMs) { (void)id, (void)durationMs; }
    virtual void sendAlarmInhibitAtOnce(std::uint32_t id) { (void)id; }
    // Marks the ADS-B traffic and ownship, and the GTX 330 traffic table, for sending to the other
    // displays (nothing is sent yet).
    virtual void markAdsbTrafficDirty() {}
    virtual void markGtx330TrafficDirty() {}
    // Hands a 370-byte AHRS calibration image to the other displays (nothing is sent yet).
    virtual void sendAhrsParameters(const std::uint8_t* image, std::size_t size) { (void)image, (void)size; }
    // Asks the display that has the AHRS unit with this identification to read and share its
    // calibration (nothing is sent yet).
    virtual void sendMagCalCommand(std::uint16_t unitIdentification) { (void)unitIdentification; }
    // The magnetometer calibration summary (10 bytes) received from another display, slot 0..7:
    // false while none was received (none yet).
    virtual bool receivedMagCalSummary(int slot, std::uint8_t (&bytes)[10]) const
    {
        (void)slot, (void)bytes;
        return false;
    }

private:
    struct QueueEntry {
        std::uint8_t* bytes = nullptr;
        std::uint16_t length = 0;
        std::uint8_t tag = 0;
        QueueEntry* next = nullptr;
    };
    struct DeframeSink;

    void reader();
    void readerLoop(WatchdogClient& client);
    void writer();
    void queueHello();
    void wakeWriter();
    static void freeEntries(QueueEntry* head);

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
    std::uint32_t dirtyMask_ = 0;  // guarded by linkMutex_
    QueueEntry* queueHead_ = nullptr;  // the send queue, guarded by linkMutex_
    QueueEntry* queueTail_ = nullptr;
    std::uint32_t queueLimit_ = kQueueLimit;
    std::uint32_t queuedBytes_ = 0;
    std::atomic<host::Tick> lastHelloHeard_{0};
    std::atomic<std::uint32_t> helloHeard_{0};
    std::atomic<std::uint32_t> unitOneHeard_{0};
    std::atomic<std::uint16_t> unitTable_[kUnitTableSize] = {};
    std::atomic<std::uint32_t> ringClosed_{0};
    // The writer's own state (writer thread only).
    std::uint16_t serial_ = 0;
    host::Tick writerStartTick_ = 0;
    host::Tick lastHelloSent_ = 0;
    std::uint32_t heartbeatPeriod_ = kFastHeartbeatMs;
    // The reader's de-framer (reader thread only).
    LinkDeframer deframer_;
};

// Published by start-up (release store once the object is whole) and cleared by shut-down
// (exchanged for null before the object is deleted, after the threads that use it have stopped);
// every reader, on any thread, loads it once with acquire and uses that copy.
extern std::atomic<DULink*> gDULink;
