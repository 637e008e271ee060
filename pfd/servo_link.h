#pragma once
// The autopilot servo link: the one serial line shared by the smart servos (0 Throttle, 1 Yaw,
// 2 Pitch, 3 Roll; pitch and roll are driven). The "Servo" thread writes the queued commands and
// decodes what the servos send; the supervision engages and disengages servos (their buttons,
// their fault indications, the serial time-out, the autopilot keys).
//
// Line bytes: bit 7 marks the first byte of a message, bits 6-5 the servo address, bits 4-0 the
// command (to a servo) or five status bits (from a servo). Checksums are the 7-bit sum of the
// message's earlier bytes.
//
// Threads: the link thread (receive-side state, queries, flush), the AHRS thread (commands), the
// UI thread (engage, disengage, the per-frame engage state), the display link (state reports).
// The output ring is under the output mutex, the reply windows under their own mutex (taken
// inside the output mutex); the per-servo words are atomics with one writer at a time.

#include "host/event.h"
#include "host/thread.h"
#include "host/time.h"
#include "settings/pfd_state_values.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class SerialPort;
class WatchdogClient;
struct ServoFirmwareImage;

inline constexpr int kServoThrottle = 0;
inline constexpr int kServoYaw = 1;
inline constexpr int kServoPitch = 2;
inline constexpr int kServoRoll = 3;

// Why a servo was disengaged last.
enum DisengageReason : std::uint8_t {
    kDisengageNone = 0,
    kDisengageMenu = 1,
    kDisengageToggleButton = 2,
    kDisengageButton = 3,
    kDisengageHardwareFault = 4,
    kDisengageReportingNotEngaged = 7,
    kDisengageSerialTimeout = 8,
    kDisengageBootload = 9,
};

// Command codes (display to servo).
inline constexpr std::uint8_t kServoMove = 0x0E;
inline constexpr std::uint8_t kServoRelease = 0x10;
inline constexpr std::uint8_t kServoVersionQuery = 0x11;
inline constexpr std::uint8_t kServoStatusQuery = 0x12;
inline constexpr std::uint8_t kServoLoadQuery = 0x13;
inline constexpr std::uint8_t kServoSetTorque = 0x1D;
inline constexpr std::uint8_t kServoHold = 0x1E;

// A servo's state as the displays exchange it: bytes 0-3 the flags (little-endian): bit 0 this
// display holds both sides of the line and the servo is pitch or roll, bit 1 heard within 3100 ms,
// bit 2 engaged, bit 5 hardware fault latched, bit 6 inhibited; byte 4 the pitch trim indication.
struct ServoStateReport {
    std::uint8_t bytes[8] = {};
    std::uint32_t flags() const
    {
        return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    }
};

class ServoLink {
public:
    ServoLink();
    ~ServoLink();
    ServoLink(const ServoLink&) = delete;
    ServoLink& operator=(const ServoLink&) = delete;

    // Bind a side when its port starts; the thread starts once both sides are bound. When the
    // thread cannot start, both sides are released again (the link is not present).
    bool attachReader(SerialPort* port);
    bool attachWriter(SerialPort* port);
    void detachReader();
    void detachWriter();

    // Both sides bound here, or now is before the remote presence deadline.
    bool isPresent() const;
    bool hasInputPort() const { return input_.load(std::memory_order_acquire) != nullptr; }
    bool hasOutputPort() const { return output_.load(std::memory_order_acquire) != nullptr; }
    bool isThreadRunning() const { return running_.load(std::memory_order_acquire); }
    // Now is before the servo's heard deadline, or its stored report says heard and is current.
    // The set-up pages call the same test isServoEngaged: the servo "is engaged" with the link,
    // that is, it answers (not the autopilot's engagement, which isEngaged tells).
    bool isServoResponding(int servo) const;
    bool isServoEngaged(int servo) const { return isServoResponding(servo); }
    bool isEngaged(int servo) const { return servos_[servo & 3].engaged.load(std::memory_order_relaxed) != 0; }

    // source 0 the servo's own button, 1 a key or menu.
    void engageServo(int servo, int source);
    void disengageByMenu(int servo);

    ServoStateReport buildStateReport(int servo) const;
    void acceptRemoteState(int servo, const std::uint8_t report[8]);
    // The display link's autopilot message: a servo pair with flag bit 0 keeps the link present.
    void noteRemotePresence();

    // Commands (queued; the link thread writes them).
    void sendMove(int servo, int steps);
    void sendRelease(int servo);
    void sendHold(int servo);
    // Queues the bytes and zeros behind them, whole or not at all; false when they did not fit.
    bool queueCommand(int servo, const std::uint8_t* bytes, std::size_t count, std::size_t zeros);
    // Moves the ring to the port in one write (and opens the reply windows).
    void flushOutput();
    // Moves the ring into bytes (at least 64) and opens the reply windows, as a flush does without
    // the port write; returns the count.
    std::size_t takeOutput(std::uint8_t* bytes);
    // The query pass for one servo.
    void sendQueries(int servo);
    // Reads what arrived (read time-out 0) and runs it through the receive state machine.
    void receive();
    // The receive state machine over bytes read at now (the supervision after it included).
    void processReceived(const std::uint8_t* bytes, std::size_t count, host::Tick now);
    // Set by Part of the flight computation once per attitude packet.
    void raiseQueryPass() { queryPass_.fetch_add(1, std::memory_order_relaxed); }
    void wake() { wake_.set(); }
    // One turn of the link thread's loop after its wait (exposed for tests): receive, the query
    // pass when due, flush.
    void serviceTurn(bool waitTimedOut);

    // The smaller of the servo's adaptive torque limit and its torque setting.
    int torqueToSend(int servo) const;

    // Once per attitude packet (AHRS thread), only while both sides of the line are bound here:
    // one command per responding servo. An engaged roll or pitch servo whose steering is active
    // and whose target is finite gets a Move from its error (the roll target held within the bank
    // angle limit and slewed at 0.40 degree a packet, 0.25 with the "Other Autopilot" profile);
    // the pitch servo is released while the bank is 65 degrees or more (until it is below 60) and
    // until the trim sampler has its average. Test modes: Hold or Release (2) and +1 steps (1) to
    // the servo under test. Every other responding servo gets a Release. Radians throughout.
    void computeServoCommands(bool rollActive, float roll, float bankTarget, bool pitchActive, float pitch,
                              float pitchTarget);
    // The pitch to hold from the attitude at engage: +5 degrees beyond 45 degrees of bank, the
    // pitch held within 20 degrees otherwise.
    void setPitchCommand(float roll, float pitch);
    // The trim sampler's count: below 30 while it settles (20 words discarded, 10 averaged), 30
    // while the pitch servo reports itself engaged, 50-59 while it renews the average released.
    int pitchTrimSampleCount() const { return trimCount_.load(std::memory_order_relaxed); }
    int pitchTrimAverage() const { return trimAverage_.load(std::memory_order_relaxed); }
    // The smallest and largest pitch data words seen since the range was reset (1023 and 0 when
    // none); the pitch trim calibration resets the range when it starts and stores the two.
    int pitchTrimRangeMin() const { return trimMin_.load(std::memory_order_relaxed); }
    int pitchTrimRangeMax() const { return trimMax_.load(std::memory_order_relaxed); }
    void resetPitchTrimRange();
    // The trim indication from a pitch data word against the average and the calibration limits
    // (0 while the sampler settles or the limits do not surround the average); -127..127, nose-up
    // trim wanted negative for a "Forward" servo.
    void updatePitchTrim(int dataWord);
    // The local indication while the pitch servo is heard here; else the other display's report
    // (byte 4) while it is current; else 0.
    int pitchTrimIndication() const;
    // The load figure of a servo from its raw load byte, the acknowledged torque and the bus
    // voltage (-1 when there is no analog data or no acknowledged torque), and the adaptive torque
    // limit that follows it (60 loads in a row above the threshold lower it below the
    // acknowledged torque, 60 below raise it by one).
    void computeLoad(int servo);
    void adaptTorqueLimit(int servo);
    float loadFigure(int servo) const { return servos_[servo & 3].loadFigure.load(std::memory_order_relaxed); }
    int loadCountAbove(int servo) const { return servos_[servo & 3].loadAbove; }
    int loadCountBelow(int servo) const { return servos_[servo & 3].loadBelow; }
    bool pitchInhibited() const { return servos_[kServoPitch].inhibited.load(std::memory_order_relaxed); }
    // The step accumulators (fractions of a step carried to the next packet; AHRS thread).
    float rollStepAccumulator() const { return rollAccumulator_; }
    float pitchStepAccumulator() const { return pitchAccumulator_; }
    float previousRollTarget() const { return previousRollTarget_; }
    int queryPassCount() const { return queryPass_.load(std::memory_order_relaxed); }

    // Software update (pfd/servo_link_upload.cpp). The update item hands over a servo's image list
    // (ownership passes; a list already waiting is freed) and sets the states around reading the
    // file; the link thread uploads it when that servo's next status byte arrives, and every
    // outcome frees the list.
    void setFirmwareImages(int servo, ServoFirmwareImage* list);
    bool hasFirmwareImages(int servo) const { return servos_[servo & 3].images.load(std::memory_order_acquire) != nullptr; }
    int uploadState(int servo) const { return servos_[servo & 3].uploadState.load(std::memory_order_relaxed); }
    void setUploadState(int servo, int state) { servos_[servo & 3].uploadState.store(state, std::memory_order_relaxed); }
    // Thousandths of the image sent.
    int uploadProgress(int servo) const { return servos_[servo & 3].uploadProgress.load(std::memory_order_relaxed); }
    // Hands the waiting image list to the servo's boot loader over both bound ports (link thread;
    // kicks the client, when given, before every write). The second form runs it over the ports
    // given (the link thread passes its own; tests a port of their own).
    void uploadFirmware(int servo, WatchdogClient* client);
    void uploadFirmware(int servo, SerialPort& input, SerialPort& output, WatchdogClient* client);
    // The servo was heard here within the last 3100 ms.
    bool heardRecently(int servo) const { return heard(servo & 3, host::tick()); }

    // Per-servo state for the status texts and tests.
    int version(int servo) const { return servos_[servo & 3].version.load(std::memory_order_relaxed); }
    int modelCode(int servo) const { return servos_[servo & 3].modelCode.load(std::memory_order_relaxed); }
    int acknowledgedTorque(int servo) const { return servos_[servo & 3].ackTorque.load(std::memory_order_relaxed); }
    int adaptiveTorqueLimit(int servo) const { return servos_[servo & 3].torqueLimit.load(std::memory_order_relaxed); }
    bool hardwareFaultLatched(int servo) const { return servos_[servo & 3].faultLatch.load(std::memory_order_relaxed); }
    int disengageReason(int servo) const { return servos_[servo & 3].reason.load(std::memory_order_relaxed); }
    int needsSoftwareCount(int servo) const { return servos_[servo & 3].needsSoftware.load(std::memory_order_relaxed); }
    std::uint32_t checksumErrors(int servo) const { return servos_[servo & 3].checksumErrors.load(std::memory_order_relaxed); }
    std::uint32_t commFaults(int servo) const { return servos_[servo & 3].commFaults.load(std::memory_order_relaxed); }
    std::int32_t commandedTravel(int servo) const { return servos_[servo & 3].travel.load(std::memory_order_relaxed); }
    int dataWord(int servo) const { return servos_[servo & 3].dataWord.load(std::memory_order_relaxed); }
    int rawLoad(int servo) const { return servos_[servo & 3].rawLoad.load(std::memory_order_relaxed); }
    std::uint32_t remoteReportFlags(int servo) const { return servos_[servo & 3].remoteFlags.load(std::memory_order_relaxed); }
    std::uint32_t buttonBits() const { return buttonBits_.load(std::memory_order_relaxed); }
    // How often the roll engage button, the pitch engage button and the disengage button acted.
    std::uint32_t rollButtonActivations() const { return rollButtonCount_.load(std::memory_order_relaxed); }
    std::uint32_t pitchButtonActivations() const { return pitchButtonCount_.load(std::memory_order_relaxed); }
    std::uint32_t disengageButtonActivations() const { return disengageButtonCount_.load(std::memory_order_relaxed); }
    // Bytes queued and not yet flushed.
    std::size_t queuedBytes() const;

    // Hold references taken at engage: vertical speed (0x20000 none), pitch (radians, 360 none),
    // heading (radians, -1 none).
    std::atomic<int> verticalSpeedToHold{0x20000};
    std::atomic<float> pitchToHold{360.0f};
    std::atomic<float> headingToHold{-1.0f};

private:
    enum class Rx : std::uint8_t {
        Idle, ReplyFlags, DataLow, DataChecksum, TorqueEcho, VersionByte, VersionChecksum, LoadByte,
        LoadChecksum, LegacyVersion
    };

    struct Servo {
        std::atomic<int> engaged{0};
        std::atomic<bool> inhibited{false};
        std::atomic<bool> faultLatch{false};
        std::uint8_t lastStatus = 0;
        std::atomic<int> dataWord{0};
        std::atomic<int> ackTorque{0xFF};
        std::atomic<int> torqueLimit{15};
        std::atomic<int> modelCode{0xFF};
        std::atomic<int> version{0xFF};
        std::atomic<int> rawLoad{0};
        std::atomic<float> loadFigure{-1.0f};
        int loadAbove = 0;  // link thread
        int loadBelow = 0;
        int queryCount = 0;
        int notEngagedCount = 0;
        std::atomic<int> reason{kDisengageNone};
        int pressCount = 0;
        int holdOff = 0;
        std::atomic<int> toggleDecision{0};  // 1 engage, 2 disengage
        std::atomic<host::Tick> toggleTick{0};
        host::Tick nextSampleTick = 0;
        bool sampled = false;
        int faultCount = 0;
        int pendingModelBits = 0;
        int lastVersionValue = -1;
        int identicalCount = 0;
        int cutReplies = 0;
        std::atomic<int> needsSoftware{0};
        ServoStateReport remote;
        std::atomic<std::uint32_t> remoteFlags{0};
        std::atomic<std::uint8_t> remoteTrim{0};
        std::atomic<host::Tick> remoteDeadline{0};
        std::atomic<host::Tick> heardDeadline{0};
        std::atomic<bool> heardOnce{false};
        std::atomic<std::uint32_t> commFaults{0};
        std::atomic<std::uint32_t> checksumErrors{0};
        std::atomic<std::int32_t> travel{0};
        std::uint8_t lastQuery = kServoStatusQuery;
        std::atomic<int> queuedSinceFlush{0};
        // Reply windows (noise filtering).
        host::Tick windows[16] = {};
        int windowHead = 0;
        int windowTail = 0;
        int windowSnapshot = 0;
        int windowMatched = 0;
        // Software update.
        std::atomic<ServoFirmwareImage*> images{nullptr};
        std::atomic<int> uploadState{0};
        std::atomic<int> uploadProgress{0};
    };

    bool startThread();
    void stopThread();
    void run();
    void onStatus(std::uint8_t s, host::Tick now, bool& activity);
    void onDataReply(int servo, host::Tick now);
    void sampleTrim(int dataWord, bool reportsEngaged);
    void versionValue(int servo, int value);
    void toggle(int servo, host::Tick now);
    void disengage(int servo, int reason);
    void discardInput(SerialPort* input, std::uint32_t ms);
    void finishUpload(int servo, int state, ServoFirmwareImage* list);
    void refreshKey(int servo);
    bool heard(int servo, host::Tick now) const;
    static int openWindows(const Servo& s) { return (s.windowTail - s.windowHead) & 15; }

    std::atomic<SerialPort*> input_{nullptr};
    std::atomic<SerialPort*> output_{nullptr};
    std::atomic<bool> running_{false};
    host::Thread thread_;
    WatchdogClient* client_ = nullptr;  // the link thread's, while it runs
    host::Event wake_;
    mutable std::mutex outputMutex_;
    std::mutex windowMutex_;
    std::uint8_t ring_[64] = {};
    int ringRead_ = 0;
    int ringWrite_ = 0;

    Servo servos_[4];
    Rx rx_ = Rx::Idle;
    int current_ = 0;
    int replyFlags_ = 0;
    int data_ = 0;
    int checksum_ = 0;
    int pendingLoad_ = 0;

    std::atomic<host::Tick> remotePresenceDeadline_{0};
    std::atomic<bool> remotePresenceSet_{false};
    std::atomic<std::uint32_t> buttonBits_{0};
    std::atomic<std::uint32_t> rollButtonCount_{0};
    std::atomic<std::uint32_t> pitchButtonCount_{0};
    std::atomic<std::uint32_t> disengageButtonCount_{0};
    std::atomic<int> queryPass_{0};

    // Steering memory (AHRS thread only; kept across engagements).
    float previousRollTarget_ = 0.0f;
    float previousPitchTarget_ = 0.0f;
    float previousRollError_ = 0.0f;
    float previousPitchError_ = 0.0f;
    float rollAccumulator_ = 0.0f;
    float pitchAccumulator_ = 0.0f;

    // Pitch trim sampler (link thread; the count is read by the AHRS thread, the range reset by
    // the calibration page).
    std::atomic<int> trimCount_{0};
    int trimSum_ = 0;
    std::atomic<int> trimAverage_{0};
    std::atomic<int> trimMin_{1023};
    std::atomic<int> trimMax_{0};
    std::atomic<int> trimIndication_{0};
};

// Limits a step count to -3..+3.
float clampServoSteps(float steps);

// The engage flags of the roll and pitch servos on this display (false without a servo link), as
// the discrete outputs with a servo-engaged function read them.
bool rollServoEngagedHere();
bool pitchServoEngagedHere();

// Published by start-up (release store once the object is whole) and cleared by shut-down
// (exchanged for null before the object is deleted, after the threads that use it have stopped);
// every reader, on any thread, loads it once with acquire and uses that copy.
extern std::atomic<ServoLink*> gServoLink;

// Engage state of the autopilot as the flight display shows it.
extern std::atomic<int> gAutopilotEngaged;  // bit 0 roll, bit 1 pitch
extern std::atomic<host::Tick> gAutopilotEngageTick;
// 0 off, 1 engaged by a servo button, 2 just disengaged after 1, 3 engaged by a key or menu.
extern std::atomic<int> gAutopilotEngageState;
extern std::atomic<int> gEngageSource;
extern std::atomic<host::Tick> gServoFailureAlerts[4];
// gHeadingHoldMode and gHoldModeFlags (settings/autopilot_state.h) and gVerticalHoldMode
// (settings/pfd_state_values.h) are the autopilot mode logic's; a button engage writes them here.
extern std::atomic<int> gAutopilotStatusChanged;

// Once per frame while the link is present.
void updateAutopilotEngageState(ServoLink* link);

// The STATUS window's servo lines, roll servo then pitch servo (call only while this display holds
// both sides of the line).
void addServoStatusMessages();
// The STATUS text of a DisengageReason ("Unknown" for a value without one).
const wchar_t* servoDisengageReasonText(int reason);

// The port router's calls for device code 43 (both sides). A null port detaches.
bool bindServoInput(SerialPort* port);
bool bindServoOutput(SerialPort* port);
