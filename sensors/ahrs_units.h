#pragma once
// The driver of one AHRS unit: its "AHRS" reader thread frames, checks and decodes the unit's
// packets into the unit's AhrsData, runs the two-unit combination on every attitude packet, keeps
// the unit informed of the display's state with state packets and reads the unit's identification
// words from its parameter memory.
//
// Two units always exist between start-up and shut-down (gAhrsUnits: "AHRS-1", "AHRS-2"); a unit is
// in use while a serial input is bound to it.
//
// Threads: the reader thread alone writes the unit's record and runs the decoders; other threads
// copy the record with snapshot(), read the identification words and the request flags (single
// words), and take the port mutex for their own command exchanges. Every write to the unit is made
// under the port mutex; the reader only tries it.

#include "sensors/ahrs_calibration_image.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_framer.h"
#include "sensors/ahrs_raw_log.h"
#include "sensors/ahrs_upgrade_file.h"

#include "host/mutex.h"
#include "host/semaphore.h"
#include "host/thread.h"
#include "host/time.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class SerialPort;
class WatchdogClient;
namespace host {
class File;
}

// The altimeter calibration as the unit reports it and as it is written (the same 21 data bytes).
struct AltimeterCalibration {
    std::int16_t bias = 0;
    std::int8_t scaleFactor = 0;
    std::int16_t corrections[7] = {};  // at 5000, 10000, ... 35000 ft
    std::int8_t airspeedBias = 0;
};

// A caller's request to write the altimeter calibration: the sent flag becomes 1 when the exchange
// starts (the caller's page shows it). The exchange copies the values and sets the flag under the
// request's mutex, so a caller that changes them under the same mutex while the exchange still
// waits for the port has them sent in that exchange.
struct SensorCalibrationRequest {
    std::atomic<std::uint32_t> sent{0};
    std::mutex mutex;
    AltimeterCalibration calibration;
};

// The last magnetometer maintenance packet.
struct MagnetometerData {
    std::int16_t raw[3] = {};            // X, Y, Z
    float heading = 0.0f;                // radians
    std::int16_t bias[3] = {};
    float acceleration[3] = {};          // g
    float rate[3] = {};                  // raw x 400/32768
    std::int16_t stabilityRaw[3] = {};
    float stability[3] = {};             // raw x 16/32768
    std::uint8_t extra[3] = {};
    std::int8_t headingCorrection = 0;   // degrees, at the present heading
};

// The per-unit sums behind the airspeed calibration averages and the angle-of-attack calibration
// points.
struct AhrsAveragingSums {
    std::uint32_t count = 0;
    std::int64_t airspeedSum = 0;        // airspeed words (0.1 ft/s)
    std::int64_t altitudeSum = 0;        // feet
    std::uint16_t startHeadingWord = 0;
    std::uint16_t previousHeadingWord = 0;
    std::int64_t unwrappedHeading = 0;   // heading words since the start
    std::int64_t unwrappedHeadingSum = 0;
    std::int64_t verticalSpeedSum = 0;   // feet per minute
    std::int64_t pitchWordSum = 0;       // pitch words as received (180/32768 degree)
    std::uint32_t aoaSampleCount = 0;
    double aoaSum = 0.0;
};

class AhrsUnit : private AhrsFramer::Sink {
public:
    // Unit 0 is "AHRS-1" (recording channel 1), unit 1 "AHRS-2" (channel 13).
    explicit AhrsUnit(int index);
    // Detaches the reader and the writer.
    virtual ~AhrsUnit();
    AhrsUnit(const AhrsUnit&) = delete;
    AhrsUnit& operator=(const AhrsUnit&) = delete;

    // Binding (the port router). attachReader first detaches a bound reader and binds only when the
    // port's input can be started; it then sets the port's data time-out to 5000 ms and its
    // last-data tick to now and starts the reader thread. detachReader stops the thread (waiting for
    // it), then stops the port's input. attachWriter/detachWriter bind the output under the port
    // mutex. attachReader/attachWriter return false when the port's side could not be started.
    bool attachReader(SerialPort* port);
    void detachReader();
    bool attachWriter(SerialPort* port);
    void detachWriter();
    bool hasReadPort() const { return readPort_.load(std::memory_order_acquire) != nullptr; }
    bool hasWritePort() const { return writePort_.load(std::memory_order_acquire) != nullptr; }

    // Non-blocking parameter read, reader thread only: refused while a request is pending, during the
    // quiet time after an unanswered one, or when the parameter mutex is busy. Holds the parameter
    // mutex until the reply or the deadline 2000 ms later. True when all 7 bytes were written.
    bool requestParameterRead(std::uint16_t address, std::uint8_t count);

    // Sets the maintenance-output request (it starts set and is never cleared).
    void requestExtendedOutput() { maintenanceOutputRequest.store(1, std::memory_order_relaxed); }
    void cancelExtendedOutput() {}

    // ---- Command exchanges (other threads than the reader; they block) ----
    // Each takes the port mutex and then its exchange's mutex, waiting no longer than the exchange's
    // own time (attempts x 2000 ms, or 3000 ms): a silent unit or one in its boot loader fails them
    // with false and never keeps another thread's exchange waiting longer. No write port: false at once.
    // Reads count (1..30) bytes at address into dest; up to 5 attempts, each waiting 2000 ms for a
    // reply that echoes the address and the count.
    bool readParameterMemory(std::uint16_t address, std::uint8_t count, std::uint8_t* dest);
    // Writes one byte; up to 5 attempts, each needing a reply that echoes the address and a count of 1.
    bool writeParameterByte(std::uint16_t address, std::uint8_t value);
    // One attempt; any reply echoing the address will do.
    bool writeParameterByteOnce(std::uint16_t address, std::uint8_t value);
    // Writes the altimeter calibration and repeats it at once until the unit reports the same ten
    // values, for at most 3000 ms. The calibration-report request stays set afterwards.
    bool writeSensorCalibration(SensorCalibrationRequest& request);
    // Asks the unit to report its calibration: true when a report arrives within 3000 ms.
    bool requestSensorData();
    // Clears the calibration-report request (the next link service tells the unit).
    void stopSensorData() { calibrationReportRequest.store(0, std::memory_order_relaxed); }

    // ---- Raw packet log ----
    // Every good packet received (except boot-loader traffic) and every packet sent, while raw
    // recording is on: a direction byte (1 sent, 0 received) and the whole packet. A received packet
    // is dropped while the log is busy; a sent one waits for it.
    void recordRaw(const std::uint8_t* bytes, std::size_t count, bool sent);
    void setRawRecording(bool on) { rawRecording_.store(on ? 1 : 0, std::memory_order_relaxed); }
    bool isRawRecording() const { return rawRecording_.load(std::memory_order_relaxed) != 0; }
    std::uint32_t getRecordedBlockCount() const { return rawLog_.chunkCount(); }
    // Writes the log to the open file and empties it. False on a failed write (the system error
    // code of that write kept): the chunks not yet written stay in the log for another attempt.
    bool writeRecordingToFile(host::File& file) { return rawLog_.writeTo(file); }
    AhrsRawLog& rawLog() { return rawLog_; }

    // ---- Field-strength check (status messages) ----
    // Non-zero while magnetic interference is reported (the wind vector and the status lines read it).
    std::int32_t interferenceCounter() const { return interferenceCounter_.load(std::memory_order_relaxed); }
    // The last field strength found out of range.
    std::int32_t lastOutOfRangeStrength() const { return lastBadStrength_.load(std::memory_order_relaxed); }

    // ---- Calibration copy and sharing ----
    // Reads the unit's calibration block in a thread of its own (when the unit's words allow it) and
    // shares it: with the other local unit when both use the same magnetometer, and always with the
    // display link. At most one read thread per unit.
    void startParameterRead();
    // Starts the read 5000 ms from now, in a thread of its own (at most one at a time).
    void startDelayedParameterRead();
    // Writes a 370-byte image into the unit in a thread of its own when the image fits the unit
    // (same magnetometer, not an older count, software 0.54 on, no calibration running, words known).
    // Anything but 370 bytes is refused. At most one write thread per unit.
    void startParameterWrite(const std::uint8_t* image, std::size_t size);
    // Percent of the last copy (read or write); -1 when it failed.
    std::int32_t copyProgress() const { return copyProgress_.load(std::memory_order_relaxed); }
    // True while a copy thread of this unit runs (tests).
    bool copyThreadRunning() const;
    // Stops the copy threads and waits for them (shut-down; also done by the destructor). Copies
    // refused from then on.
    void stopCopyThreads();

    // ---- Software upload ----
    // Takes the record list (it owns it from here; null is taken as an empty list) and queues the
    // upload; waits until no other upload of this unit is queued or running. status and progress
    // receive the upload's status code (1..15) and percent; they must outlive the upload.
    void startSoftwareUpgrade(AhrsUpgradeRecord* list, std::atomic<std::int32_t>* status,
                              std::atomic<float>* progress);
    // True while image B, image C or a record list is queued.
    bool isSoftwareUpgradePending() const { return uploadPending_.load(std::memory_order_acquire) != 0; }

    int index() const { return index_; }
    // "AHRS-1" or "AHRS-2".
    const char* name() const { return index_ == 0 ? "AHRS-1" : "AHRS-2"; }
    // The unit's recording channel: 1 or 13.
    int demoChannel() const { return index_ == 0 ? 1 : 13; }

    // A whole copy of the unit's record.
    AhrsData snapshot() const { return shared_.snapshot(); }
    AltimeterCalibration calibrationReport() const;
    host::Tick calibrationReportTick() const { return calibrationReportTick_.load(std::memory_order_relaxed); }
    MagnetometerData magnetometerData() const;

    // The averaging sums (Part of the airspeed calibration): the next attitude packet clears them
    // after a restart request. The sums are read under averagingMutex().
    void requestAveragingRestart() { averagingRestart_.store(1, std::memory_order_relaxed); }
    host::Mutex& averagingMutex() { return averagingMutex_; }
    const AhrsAveragingSums& averagingSumsLocked() const { return averaging_; }

    // The reader thread's work on bytes it has read, and on a read that delivered nothing. Tests
    // and the benchmark call them in place of a port.
    void processReceived(const std::uint8_t* bytes, std::size_t count);
    void processSilence();

    // Identification words from the unit's parameter memory, -1 while not read: addresses 1993,
    // 0xFFF9, 443 and 0xFFF7.
    std::atomic<std::int32_t> unitIdentification{-1};
    std::atomic<std::int32_t> magnetometerIdentification{-1};
    std::atomic<std::int32_t> calibrationValidByte{-1};
    std::atomic<std::int32_t> calibrationStamp{-1};
    // 0 idle, 1 calibration reported in progress, 2 calibration just ended.
    std::atomic<std::uint32_t> magCalPhase{0};
    std::atomic<std::uint32_t> calibrationCount{0};

    // The request bits of the state packet.
    std::atomic<std::uint32_t> restartRequest{0};
    std::atomic<std::uint32_t> restartAfterChange{0};
    std::atomic<std::uint32_t> maintenanceOutputRequest{1};
    std::atomic<std::uint32_t> magCalCommand{0};
    std::atomic<std::uint32_t> calibrationReportRequest{0};

    // Words the frame reads without a lock: the last attitude packet's tick, the last magnetometer
    // packet's tick, and the software version bytes (major, minor).
    std::atomic<host::Tick> packetTick{0};
    std::atomic<host::Tick> secondTick{0};
    std::atomic<std::uint8_t> versionBytes[2] = {0, 0};

    // Reader-side counters (for tests and status pages).
    std::atomic<std::uint32_t> statePacketsSent{0};
    std::atomic<std::uint32_t> parameterRequestsSent{0};
    bool parameterRequestPending() const { return pendingRequest_.load(std::memory_order_relaxed) != 0; }

    // The last parameter reply: its tick, address, count as received and the bytes stored (at most 30).
    struct ParameterReply {
        host::Tick tick = 0;
        std::uint16_t address = 0;
        std::uint8_t countReceived = 0;
        std::uint8_t count = 0;
        std::uint8_t bytes[30] = {};
    };
    ParameterReply parameterReply() const;

private:
    void readerLoop();
    void readerTurn(WatchdogClient& client);
    void scanHeld();
    void publishIfChanged();

    // AhrsFramer::Sink
    bool extensionExpected() const override;
    void packetFramed(const std::uint8_t* packet, std::size_t n, std::size_t e) override;
    void checksumFailed() override;

    void strayLastByte(std::uint8_t byte) override;

    void dispatchPacket(const std::uint8_t* payload, std::size_t n, std::size_t e);
    void decodeAttitudePacket(const std::uint8_t* data, std::size_t e);
    void decodeStatusPacket(const std::uint8_t* data);
    void decodeCalibrationReport(const std::uint8_t* data);
    void decodeMagnetometerPacket(const std::uint8_t* data);
    void decodeAoaPacket(const std::uint8_t* data);
    void decodeParameterReply(const std::uint8_t* data);
    void checkFieldStrength(const MagnetometerData& m);
    void updateAveragingSums(std::uint16_t airspeedWord, std::uint16_t headingWord, std::int16_t pitchWord);

    // Clears an unanswered parameter request whose deadline has passed (every reader turn).
    void expireParameterRequest(host::Tick now);
    void serviceLink();
    void sendStatePacket();
    bool writeLocked(const std::uint8_t* bytes, std::size_t count);
    bool versionAtLeast(std::uint8_t minor) const;

    // Command exchanges.
    enum class ReplyRule { addressAndCount, addressOnly };
    bool parameterExchange(const std::uint8_t (&command)[7], std::uint16_t address, std::uint8_t count,
                           ReplyRule rule, int attempts, std::uint8_t* dest);
    void sendCommand(const std::uint8_t* bytes, std::size_t count, bool& written);

    // Calibration copy threads.
    void parameterReadThread();
    void parameterWriteThread();
    bool copyAllowedLocked() const;

    // Upload (reader thread).
    void superviseUpload();
    void uploadIntelHex(std::uint8_t letter);
    void runIntelHexUpload(std::uint8_t letter);
    void onBootLoaderPacket(const std::uint8_t* payload, std::size_t n);
    void sendBootStart();
    void sendBootData(std::uint16_t offset, const std::uint8_t* bytes, std::size_t count);
    void sendBootFinish();
    void sendBootCommand(const std::uint8_t* bytes, std::size_t count);
    void sendNextBootBlock();
    // Ends the queued upload: frees the images and the list, writes the status (0: leaves it),
    // releases the upload semaphore. Nothing when nothing is queued.
    void freeUploadImages(std::int32_t status);
    void setUploadStatus(std::int32_t status);
    std::int32_t uploadStatus() const;
    void setUploadProgress(float percent);

    const int index_;
    std::atomic<int> running_{0};
    host::Mutex portMutex_;
    host::Thread readerThread_;
    std::atomic<SerialPort*> readPort_{nullptr};
    std::atomic<SerialPort*> writePort_{nullptr};
    AhrsFramer framer_;

    // Reader thread only.
    AhrsData data_;
    bool dataChanged_ = false;
    bool haveAttitude_ = false;
    host::Tick lastGpsStampSent_ = 0;
    std::uint8_t stateSequence_ = 0;
    host::Tick lastStateSent_ = 0;
    bool stateSentOnce_ = false;
    host::Tick uploadDeadline_ = 0;
    WatchdogClient* readerClient_ = nullptr;
    std::uint8_t pendingHexLetter_ = 0;

    SharedAhrsData shared_;

    // Raw log.
    std::atomic<int> rawRecording_{0};
    AhrsRawLog rawLog_;

    // Calibration report and magnetometer data, copied whole under auxMutex_.
    mutable std::mutex auxMutex_;
    AltimeterCalibration calibrationReport_;
    MagnetometerData magnetometer_;
    std::atomic<host::Tick> calibrationReportTick_{0};
    std::atomic<int> calibrationReportReceived_{0};
    host::Mutex calibrationMutex_;
    host::Semaphore calibrationReplySemaphore_{0, 1};

    // Field-strength check (status messages): the counter is the reader's; the others are read by
    // the frame and the status window.
    std::int32_t fieldStrengthCounter_ = 0;
    std::atomic<std::int32_t> interferenceCounter_{0};
    std::atomic<std::int32_t> lastBadStrength_{0};

    // Parameter exchanges.
    host::Mutex parameterMutex_;
    std::atomic<int> pendingRequest_{0};
    host::Tick requestDeadline_ = 0;
    host::Tick quietUntil_ = 0;
    bool quiet_ = false;
    host::Semaphore parameterReplySemaphore_{0, 1};
    ParameterReply reply_;

    // Averaging.
    host::Mutex averagingMutex_;
    std::atomic<int> averagingRestart_{0};
    AhrsAveragingSums averaging_;

    // Calibration copy.
    mutable host::Mutex copyThreadMutex_;
    host::Thread readThread_;
    host::Thread delayedReadThread_;
    host::Thread writeThread_;
    std::uint8_t copyImage_[kAhrsCalibrationImageSize] = {};
    std::atomic<std::int32_t> copyProgress_{0};
    std::atomic<int> copyStopping_{0};
    std::mutex copyStopMutex_;
    std::condition_variable_any copyStopCv_;

    // Upload: the semaphore held from queuing to the end of the upload; the queue under
    // uploadMutex_ (the caller's thread fills it, the reader thread empties it).
    host::Semaphore uploadSemaphore_{1, 1};
    mutable std::mutex uploadMutex_;
    std::vector<std::uint8_t> imageB_;
    std::vector<std::uint8_t> imageC_;
    AhrsUpgradeRecord* uploadList_ = nullptr;  // kept only when it has an 'M' record
    const AhrsUpgradeRecord* imageM_ = nullptr;
    std::atomic<std::int32_t>* uploadStatus_ = nullptr;
    std::atomic<float>* uploadProgress_ = nullptr;
    std::atomic<int> uploadPending_{0};
    // Binary upload (reader thread): active flag (atomic: the reader's dispatch and tests read it),
    // acknowledged and next offsets.
    std::atomic<int> binaryUploadActive_{0};
    std::atomic<std::int32_t>* binaryStatus_ = nullptr;
    std::atomic<float>* binaryProgress_ = nullptr;
    std::uint32_t ackOffset_ = 0;
    std::uint32_t nextOffset_ = 0;
};

// Unit 0 ("AHRS-1") then unit 1 ("AHRS-2"); both exist between createAhrsUnits and destroyAhrsUnits.
extern AhrsUnit* gAhrsUnits[2];
// Packets of either unit rejected for their checksum since start-up ("AHRS Bad Checksums").
extern std::atomic<std::uint32_t> gAhrsBadChecksums;

void createAhrsUnits();
void destroyAhrsUnits();

// The router's bindings: input device code 1 binds AHRS-1's reader and 33 AHRS-2's; output code 6
// binds AHRS-1's writer and 33 AHRS-2's. A null port detaches. False for another code, a unit that
// does not exist, or a port whose side could not be started.
bool bindAhrsInputCode(int deviceCode, SerialPort* port);
bool bindAhrsOutputCode(int deviceCode, SerialPort* port);
