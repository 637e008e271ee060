#pragma once
// The power-distribution unit driver (device codes 39, 42, 44, 45). Variant 0 reads the VP-200
// status text; variants 1 to 3 speak the VP-X binary frames both ways (variant 3 skips channels 4
// to 10 and 17 in the configuration download). The router sets the variant before attaching.
//
// VP-X frame: 0xE7, 0x7E, class, id, 0, destination, source, length n, n payload bytes, check.
// The check byte is the bitwise NOT of the XOR of every byte before it. The display sends with
// destination 1 and source 0 (the boot request uses source 0xFE).
#include "host/thread.h"
#include "host/time.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class SerialPort;
class WatchdogClient;

// The unit's status as the VP-200 reports it, copied whole between displays: the layout is fixed.
struct VPowerStatusRecord {
    std::uint32_t presence;     // 0: one bit per item (bit numbers in vpower.cpp)
    char message[24];           // 4: "MD" text, up to 20 characters and their NUL, zero padded
    std::uint32_t flags;        // 28: T/F lines, bit 0 "MW" .. bit 8 "FF"
    std::int32_t voltA;         // 32: tenths
    std::int32_t ampA;          // 36
    std::int32_t voltB;         // 40
    std::int32_t ampB;          // 44
    std::int32_t voltAux;       // 48
    std::uint8_t pitch[5];      // 52: "PU", "PN", "PP", "PD", "P%"
    std::uint8_t roll[4];       // 57: "RU", "RD", "RN", "RP"
    std::uint8_t yaw[4];        // 61: "YU", "YD", "YN", "YP"
    std::uint8_t flap[5];       // 65: "FU", "FD", "F1", "F2", "FP"
    std::uint8_t reserved1[2];  // 70
    std::uint32_t completedTick;  // 72
    std::uint32_t expiryTick;     // 76: completion + 5000 ms
};
static_assert(sizeof(VPowerStatusRecord) == 80, "the display link copies the record whole");
static_assert(offsetof(VPowerStatusRecord, flags) == 28);
static_assert(offsetof(VPowerStatusRecord, pitch) == 52);
static_assert(offsetof(VPowerStatusRecord, flap) == 65);
static_assert(offsetof(VPowerStatusRecord, completedTick) == 72);

// A firmware image to load into the unit: bytes indexed by program-memory byte address, and the
// range [first, end) to program and verify.
struct VPowerFirmwareJob {
    std::vector<std::uint8_t> image;
    std::uint32_t first = 0;
    std::uint32_t end = 0;
};

// The check byte of a VP-X frame over bytes[0, count).
std::uint8_t vpxFrameCheck(const std::uint8_t* bytes, std::size_t count);

// Builds a whole frame (header, payload, check) into out; returns its length (9 + length).
std::size_t buildVpxFrame(std::uint8_t cls, std::uint8_t id, std::uint8_t source,
                          const std::uint8_t* payload, std::uint8_t length, std::uint8_t (&out)[265]);

// The configuration the display uploads to the unit (filled by whatever page starts an upload,
// before it sets the upload request) and the unit's acknowledgement of each item: -1 while an
// item waits for its acknowledgement, the unit's result byte (0..255) once it came.
struct VpxConfigurationImage {
    std::uint8_t generalMode = 16;   // 32 or 16 (sent as 1 for 32, else 0)
    std::uint8_t generalByte = 0;
    bool mainSwitches[3] = {};        // item 0: flags 0x80, 0x40, 0x20
    std::uint8_t mainBytes[6] = {};
    std::uint16_t mainWords[2] = {};
    bool trimSwitches[2][2] = {};     // items 29, 30: flags 0x40, 0x20
    std::uint8_t trimBytes[2][3] = {};
    std::uint8_t trimByte30 = 0;      // item 30 only (item 29 sends 90 and 300)
    std::uint16_t trimWord30 = 0;
    std::uint8_t channels[31][3] = {};  // items 1 to 28
    std::uint8_t extra[4] = {};
};

struct VpxConfiguration {
    VpxConfigurationImage image;
    std::atomic<int> channelAck[31] = {};
    std::atomic<int> generalAck{0};
    std::atomic<int> extraAck{0};
    // The last upload's result: 0 done, -2 the general item was not acknowledged, 1 running.
    std::atomic<int> result{0};
};
extern VpxConfiguration gVpxConfiguration;

// The unit's configuration as received (and as last uploaded).
struct VpxUnitConfiguration {
    std::uint8_t identity[3] = {};
    std::uint8_t generalMode = 0;  // 32 or 16
    std::uint8_t generalByte = 0;
    std::uint8_t channels[31][3] = {};
    std::uint8_t mainItem[7] = {};
    std::uint16_t mainWords[2] = {};
    std::uint8_t trimItems[2][5] = {};  // items 29, 30
    std::uint16_t trimWords[2] = {};
    std::uint8_t extra[4] = {};
    char names[31][17] = {};
    std::uint32_t flagMask = 0;
};

// The unit's data blocks (class 0x12), each with its receive and expiry ticks.
struct VpxUnitStatus {  // 0x12/0x00
    std::uint16_t words[3] = {};
    std::uint8_t byte6 = 0;
    std::uint16_t word7 = 0;  // little-endian on the wire
    std::uint8_t bytes[3] = {};  // wire bytes 9, 10, 11 (bit 6 of the first: the switch state)
    host::Tick receiveTick = 0;
    host::Tick expiryTick = 0;
};
struct VpxChannelValues {  // 0x12/0x01
    std::uint32_t mask = 0;
    std::uint16_t values[31] = {};
    host::Tick receiveTick = 0;
    host::Tick expiryTick = 0;
};
struct VpxPositions {  // 0x12/0x02
    bool flapPresent = false;
    bool elevatorPresent = false;
    bool aileronPresent = false;
    std::uint8_t flap[5] = {};      // wire bytes 8-11 and 2
    std::uint8_t elevator[4] = {};  // 12-14 and 3
    std::uint8_t aileron[4] = {};   // 15-17 and 4
    host::Tick receiveTick = 0;
    host::Tick expiryTick = 0;
};
struct VpxChannelStates {  // 0x12/0x03
    std::uint32_t mask = 0;
    std::uint8_t states[31] = {};
    host::Tick receiveTick = 0;
    host::Tick expiryTick = 0;
};

// What the air-data frame 0x15/0x00 carries, read from the system's values.
struct VpxAirDataInputs {
    float indicatedAirspeed = 0.0f;  // user's speed unit
    float groundSpeed = 0.0f;        // user's speed unit
    std::int32_t baroAltitude = 0;   // ft
    float fuelPressure = 0.0f;       // engine page's fuel-pressure item, in gPressureUnits
    int pressureUnits = 0;
    int rpm = 0;
    bool ahrsCurrent = false;
    bool airspeedValid = false;
    bool altitudeValid = false;
    bool positionValid = false;
    bool fuelPressureFromChannel = false;  // bound to an input channel and reporting valid data
    bool engineDataValid = false;
    static VpxAirDataInputs read();
};
inline constexpr std::size_t kVpxAirDataLength = 13;
void composeVpxAirData(const VpxAirDataInputs& in, std::uint8_t (&out)[kVpxAirDataLength]);

// The requested switch state of the binary unit (0/1) and the tick until which the unit's own
// report does not override it. Set under the driver's status mutex.
extern std::atomic<int> gVpxSwitchRequest;
extern std::atomic<host::Tick> gVpxSwitchHoldOff;
// VP-200 blocks dropped for a wrong CS.
extern std::atomic<std::uint32_t> gVp200BadChecksums;

// The choice handler of a soft key that shows the requested switch state (0 off, 1 on);
// checkSwitchState refreshes it.
int getVpxSwitchChoice(int);

class VPower {
public:
    VPower();
    // Detaches both sides.
    virtual ~VPower();
    VPower(const VPower&) = delete;
    VPower& operator=(const VPower&) = delete;

    // 0 to 3; set by the router before attaching.
    void setVariant(int variant) { variant_.store(variant, std::memory_order_release); }
    int variant() const { return variant_.load(std::memory_order_acquire); }

    // Detaches first; when the port's input starts: data time-out 5000 ms, the "VPower::reader"
    // thread. detachReader stops the thread (waits for it) and releases the input.
    void attachReader(SerialPort* port);
    void detachReader();
    // The same for the output and the "VPower::writer" thread.
    void attachWriter(SerialPort* port);
    void detachWriter();
    bool hasReaderPort() const { return readerPort_.load(std::memory_order_acquire) != nullptr; }
    bool hasWriterPort() const { return writerPort_.load(std::memory_order_acquire) != nullptr; }

    // Writes one frame to the writer port; the caller holds the write lock. False when the port is
    // missing or took fewer bytes.
    bool writeFrameLocked(std::uint8_t cls, std::uint8_t id, const std::uint8_t* payload,
                          std::uint8_t length, std::uint8_t source = 0);
    // The same under the write lock.
    bool sendFrame(std::uint8_t cls, std::uint8_t id, const std::uint8_t* payload,
                   std::uint8_t length);

    // ---- VP-200 status text (variant 0) ----
    // Feeds received bytes to the block parser; its state carries over to the next call.
    void parseStatusText(const std::uint8_t* bytes, std::size_t count);
    // At ETX: checks the CS and publishes a good block.
    void completeStatusBlock();

    // ---- VP-X frames (variants 1 to 3) ----
    // Assembles frames from received bytes (state kept between calls); each good one goes to
    // handleFrame.
    void parseFrames(const std::uint8_t* bytes, std::size_t count);
    // Stores a frame's content. Frames from sources other than 1 and 255, and messages shorter
    // than their minimum, are ignored.
    void handleFrame(std::uint8_t cls, std::uint8_t id, std::uint8_t source,
                     const std::uint8_t* payload, std::size_t length);

    // One step of the configuration download (reader thread, before every read).
    void requestConfiguration();
    // A request may go out: unanswered, no other request pending, retry deadline passed.
    bool isRequestDue(int request) const;
    // Forgets the general item, the extra item and the channel items so that the download reads
    // them back.
    void resetConfigurationState();
    // The download's request slots, in the order they are asked: 0 hello, 1 identity, 2 general
    // item, 3-6 channel item groups, 7 extra item, 8-11 channel flag groups, 12-15 channel name
    // groups.
    std::uint32_t answerStamp(int request) const;
    int pendingRequest() const { return pendingRequest_.load(std::memory_order_acquire); }

    // ---- writer jobs ----
    // The upload (writer thread): every item of gVpxConfiguration, each waited for.
    void uploadConfiguration();
    // 0 none, 1 requested (by a page), 2 granted by the unit (0x10/0x03): the writer uploads.
    void requestUpload() { uploadState_.store(1, std::memory_order_release); }
    int uploadState() const { return uploadState_.load(std::memory_order_acquire); }
    // The two timed commands: 0x13/0x01 with bits 0-2 of flags, 0x13/0x02 with bits 0-1, sent on
    // every writer turn while the tick lies in [from, until).
    void setCommandBitsWindow(std::uint32_t flags, host::Tick from, host::Tick until);
    void setCommandPairWindow(std::uint32_t flags, host::Tick from, host::Tick until);
    bool sendCommandBits();
    bool sendCommandPair();
    // The air-data frame 0x15/0x00 from the system's values.
    bool sendAirData();

    // ---- status record (front record under the status mutex, counted until its expiry) ----
    bool hasStatus() const;
    bool hasVoltAmpA() const;
    void getVoltAmpA(std::int32_t& volts, std::int32_t& amps) const;
    bool hasVoltAmpB() const;
    void getVoltAmpB(std::int32_t& volts, std::int32_t& amps) const;
    bool hasVoltAux() const;
    std::int32_t getVoltAux() const;
    bool hasRudderTrim() const;
    void getRudderTrim(std::uint8_t (&out)[4]) const;
    // These fall back on the binary position block when the record lacks the item.
    bool hasFlapPosition() const;
    void getFlapPosition(std::uint8_t (&out)[5]) const;
    bool hasElevatorTrim() const;
    void getElevatorTrim(std::uint8_t (&out)[4]) const;
    bool hasAileronTrim() const;
    void getAileronTrim(std::uint8_t (&out)[4]) const;
    bool unitReportsFlaps() const;
    void unitFlapData(std::uint8_t (&out)[5]) const;
    bool unitReportsElevatorTrim() const;
    void unitElevatorTrimData(std::uint8_t (&out)[4]) const;
    bool unitReportsAileronTrim() const;
    void unitAileronTrimData(std::uint8_t (&out)[4]) const;

    // Tests of a copied record: the item's bit and the tick below the record's expiry.
    static bool recordHasFlapPosition(const VPowerStatusRecord& record);
    static bool recordHasElevatorTrim(const VPowerStatusRecord& record);
    static bool recordHasAileronTrim(const VPowerStatusRecord& record);
    static bool recordHasRudderTrim(const VPowerStatusRecord& record);
    static bool recordHasVoltAmpA(const VPowerStatusRecord& record);
    static bool recordHasVoltAmpB(const VPowerStatusRecord& record);
    static bool recordHasVoltAux(const VPowerStatusRecord& record);

    // The front record, whole.
    void copyStatusRecord(VPowerStatusRecord& out) const;
    // The back record, for the display link to fill with another display's record; publishing
    // it keeps its expiry as the remote-data expiry and swaps the buffers. Any other record is
    // ignored.
    VPowerStatusRecord* backStatusRecord();
    void publishStatusRecord(const VPowerStatusRecord* record);
    host::Tick remoteRecordExpiry() const { return remoteExpiry_.load(std::memory_order_relaxed); }

    // ---- the binary unit's data, copied whole ----
    VpxUnitStatus unitStatus() const;
    VpxChannelValues channelValues() const;
    VpxPositions positions() const;
    VpxChannelStates channelStates() const;
    // The later of the unit status expiry (while its byte 10 is non-zero) and the channel states
    // expiry (while their mask is non-zero).
    host::Tick unitDataExpiry() const;
    VpxUnitConfiguration unitConfiguration() const;
    // Received-item masks of the download (bit n: channel n).
    std::uint32_t channelItemMask() const { return itemMask_.load(std::memory_order_acquire); }

    // ---- the display link's copy of this unit's data (io/vpower_link.cpp) ----
    // The data groups of the unit's class 0x12 messages as the link carries them (A 12 bytes:
    // unit status; B 66: channel values; C 35: channel states; D 18: positions), multi-byte values
    // little-endian. Bits 0 to 3 of linkGroupsCurrent: the group's expiry lies in the future.
    static constexpr std::size_t kLinkGroupSizes[4] = {12, 66, 35, 18};
    std::uint8_t linkGroupsCurrent(host::Tick now) const;
    void packLinkGroup(int group, std::uint8_t* out) const;
    // Stores a group received from another display (its ticks now, the remote hold-offs as the
    // unit's own data sets them; group A then checks the switch state).
    void storeLinkGroup(int group, const std::uint8_t* in, host::Tick now);
    // The configuration mode byte (0x10 or 0x20), the status byte after it, the channel items
    // (3 bytes each) of the channels whose bit is set in the mask, the channel state mask and the
    // channel names (16 characters at most).
    void linkModeAndStatus(std::uint8_t& mode, std::uint8_t& status) const;
    void storeLinkModeAndStatus(std::uint8_t mode, std::uint8_t status);
    // Copies channel `channel`'s item; false when its bit is not set (or the number is above 30).
    bool linkChannelItem(int channel, std::uint8_t (&out)[3]) const;
    void storeLinkChannelItem(int channel, const std::uint8_t* item);
    std::uint32_t linkChannelStateMask() const;
    void storeLinkChannelStateMask(std::uint32_t mask);
    // The stored name of channel 0..30, NUL-terminated.
    void linkChannelName(int channel, char (&out)[17]) const;
    // Replaces the stored name when it differs (at most 16 bytes kept, terminated).
    void storeLinkChannelName(int channel, const std::uint8_t* name, std::size_t length);

    // ---- commands (from the display link or a page) ----
    void sendChannelRequest(int channel);
    void sendCircuitSwitch(int channel, bool on);
    void requestSwitchState(bool on);
    int requestedSwitchState() const;
    // On every unit status: the unit's switch state wins once the hold-off has passed.
    void checkSwitchState();

    // Firmware load. The writer thread runs a pending job with flashFirmware and frees it after.
    // setFirmwareJob is refused (false) while another job is pending.
    bool setFirmwareJob(std::unique_ptr<VPowerFirmwareJob> job);
    bool hasFirmwareJob() const { return firmwareJobPending_.load(std::memory_order_acquire); }
    std::uint32_t firmwareState() const { return firmwareState_.load(std::memory_order_acquire); }
    std::uint32_t firmwareProgress() const {
        return firmwareProgress_.load(std::memory_order_acquire);
    }
    // Runs the pending job to its end (success or failure) on the calling thread; takes the reader
    // lock and the write lock for the whole load.
    void flashFirmware();
    // Reads from the reader port until count bytes have come or a read returns none.
    std::uint32_t readExact(std::uint8_t* buffer, std::uint32_t count);
    // The frame 0x10/0x02 from source 0xFE; the caller holds the write lock.
    bool sendBootRequest();

    // Clears the identity step's answer stamp so that the download asks for it again.
    void clearIdentityAnswer();

    // Request slots of the download (see answerStamp).
    static constexpr int kRequestHello = 0;
    static constexpr int kRequestIdentity = 1;
    static constexpr int kRequestGeneral = 2;
    static constexpr int kRequestItemGroups = 3;
    static constexpr int kRequestExtra = 7;
    static constexpr int kRequestFlagGroups = 8;
    static constexpr int kRequestNameGroups = 12;
    static constexpr int kRequestSteps = 16;

protected:
    void readerThread();
    void writerThread();
    void readerLoop(WatchdogClient& client, std::unique_lock<std::mutex>& readerLock);
    void writerLoop(WatchdogClient& client);
    // Sleeps up to ms on the layer clock; wakes early when the side stops (or the job is gone).
    void pause(const std::atomic<bool>& running, std::uint32_t ms);
    void runFirmwareJob();
    // Sends the requests of slot `request` and arms its retry deadline.
    void sendRequest(int request);
    void answer(int request);
    void noteChannelReceived(std::atomic<std::uint32_t>& mask, int channel);
    void checkGroups();
    std::uint32_t askedFlagChannels() const;
    std::uint32_t askedNameChannels() const;
    bool waitForAcknowledgement(std::atomic<int>& ack);
    void markVpxDataDirty() const;

    std::atomic<int> variant_{0};
    std::atomic<SerialPort*> readerPort_{nullptr};
    std::atomic<SerialPort*> writerPort_{nullptr};
    std::atomic<bool> readerRunning_{false};
    std::atomic<bool> writerRunning_{false};
    host::Thread readerThread_;
    host::Thread writerThread_;
    std::mutex wakeMutex_;
    std::condition_variable_any wake_;

    // Held by the reader thread while it reads, and by the firmware loader.
    std::mutex readerLock_;
    // Serialises frame writes (writer thread, display-link commands) and long writer jobs.
    std::mutex writeLock_;

    // VP-200 text parser (reader thread only).
    struct TextParser {
        int state = 1;
        std::uint8_t sum = 0;
        std::uint32_t cs = 0;
        int index = 0;
        int item = -1;  // row of the name table of the line being read
        char first = 0;
        int digits = 0;
        std::int64_t whole = 0;
        VPowerStatusRecord record{};
    } text_;

    // Status mutex: the double buffer, the switch request and the binary data blocks.
    mutable std::mutex statusMutex_;
    VPowerStatusRecord records_[2]{};
    int front_ = 0;
    std::atomic<host::Tick> remoteExpiry_{0};

    // Frame assembler (reader thread only).
    struct FrameAssembler {
        int state = 0;
        std::uint8_t cls = 0, id = 0, zero = 0, destination = 0, source = 0, length = 0;
        std::uint8_t payload[255] = {};
        std::size_t index = 0;
        std::uint8_t check = 0;
    } frame_;

    // Configuration download.
    std::atomic<int> pendingRequest_{-1};
    std::atomic<host::Tick> retryDeadline_{0};
    std::atomic<bool> retryArmed_{false};
    std::atomic<std::uint32_t> answerStamps_[kRequestSteps] = {};
    std::atomic<std::uint32_t> itemMask_{0};
    std::atomic<std::uint32_t> flagsReceived_{0};
    std::atomic<std::uint32_t> namesReceived_{0};

    // Binary data (under statusMutex_).
    VpxUnitConfiguration unitConfig_;
    VpxUnitStatus unitStatus_;
    VpxChannelValues channelValues_;
    VpxPositions positions_;
    VpxChannelStates channelStates_;
    host::Tick unitDataExpiry_ = 0;

    // Writer jobs.
    std::atomic<int> uploadState_{0};
    struct CommandWindow {
        std::atomic<std::uint32_t> flags{0};
        std::atomic<host::Tick> from{0};
        std::atomic<host::Tick> until{0};
    };
    CommandWindow commandBits_;
    CommandWindow commandPair_;

    std::mutex jobMutex_;
    std::unique_ptr<VPowerFirmwareJob> firmwareJob_;  // under jobMutex_
    std::atomic<bool> firmwareJobPending_{false};
    std::atomic<std::uint32_t> firmwareState_{0};
    std::atomic<std::uint32_t> firmwareProgress_{0};
};

extern VPower* gVPower;
