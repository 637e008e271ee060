#pragma once
// One GPS receiver driver: its reader thread (NMEA-0183 with UBX frames mixed in, or the aviation
// format) and its configuration output. The receiver in the first slot of gGpsReceivers fills the
// GPS1 records and records on demo channel 3, the second the GPS2 records and channel 11.
//
// The port router binds it: input codes 3 (NMEA-0183) and 11 (aviation format) feed GPS1, 24 and
// 26 GPS2; output codes 21 and 25 are the configuration outputs (see bindGpsInputCode).

#include "host/event.h"
#include "host/thread.h"
#include "sensors/gps_receivers.h"
#include "sensors/ubx_parser.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace host {
class File;
}
class MagVarCalculator;
class SerialPort;
class WatchdogClient;

// A navigator's course deviation from the aviation format ('c' lateral, 'v' vertical).
struct AviationDeviation {
    std::uint32_t valid = 0;      // the navigator flags it valid
    std::uint32_t direction = 0;  // lateral 1 right, 2 left; vertical 1 up, 2 down; 0 other
    std::int32_t value = 0;
    host::Tick tick = 0;  // 0 never
};

// What the aviation reader keeps of the navigator's annunciators and deviations.
struct AviationNavigatorFields {
    std::uint32_t annunciators[9] = {};  // the nine states of the 'a' record
    host::Tick annunciatorTick = 0;
    AviationDeviation lateral;
    AviationDeviation vertical;
};

// The last UBX acknowledgement: flag 1 ACK, 0 NAK, and the class and id it acknowledges.
struct UbxAck {
    std::uint32_t flag = 0;
    std::uint8_t messageClass = 0;
    std::uint8_t id = 0;
};

// What the GPS status page reads of a u-blox receiver's monitor reports (ticks 0 = never).
struct UbxMonitor {
    std::int32_t processorLoad = 0;  // per mille: 1000 less the idle figure
    host::Tick processorLoadTick = 0;
    std::uint32_t receivedBytes = 0;  // the receiver's count of bytes received on its port
    host::Tick receivedBytesTick = 0;
    std::uint8_t txUsage = 0;  // %
    std::uint8_t txPeakUsage = 0;
    std::uint8_t txLimit = 0;  // non-zero: the port's buffer limit was reached
    std::uint8_t txAllocationError = 0;
    host::Tick txTick = 0;
    char version[ubx::kVersionSize] = {};  // software version, "/", hardware version
    host::Tick versionTick = 0;
};

// A block of captured bytes: 4096 bytes in all, 4088 of them data.
struct GpsCaptureChunk {
    static constexpr std::uint32_t kDataBytes = 4088;
    std::uint8_t data[kDataBytes];
    std::uint32_t used = 0;
    GpsCaptureChunk* next = nullptr;
};

// The configuration-needed bits.
inline constexpr std::uint32_t kUbxNeedFirstPass = 1;
inline constexpr std::uint32_t kUbxNeedRate = 2;
inline constexpr std::uint32_t kUbxNeedNavEngine = 4;
inline constexpr std::uint32_t kUbxNeedSbas = 8;
inline constexpr std::uint32_t kUbxNeedMessageRates = 16;

class GpsReceiver {
public:
    // side 0 GPS1, 1 GPS2.
    explicit GpsReceiver(int side);
    virtual ~GpsReceiver();
    GpsReceiver(const GpsReceiver&) = delete;
    GpsReceiver& operator=(const GpsReceiver&) = delete;

    // Detaches a bound reader first; binds the port when its input starts (data time-out 10000 ms)
    // and starts the reader thread. False when nothing was bound.
    bool attachReader(SerialPort* port);
    // Stops the reader thread (waits for it) and releases the input.
    void detachReader();
    // Only asks the reader thread to end (demo playback).
    void stopReader();
    // The configuration output: binds the port and starts the u-blox configuration thread
    // (configure). detachWriter stops the thread (within about a second) and releases the output.
    bool attachWriter(SerialPort* port);
    void detachWriter();
    bool isWriterRunning() const { return writerRunning_.load(std::memory_order_acquire); }
    // The configuration thread's body; returns when the writer running flag is clear.
    void configure();
    bool hasReadPort() const { return readPort_.load(std::memory_order_acquire) != nullptr; }
    SerialPort* readPort() const { return readPort_.load(std::memory_order_acquire); }
    bool hasWritePort() const { return writePort_.load(std::memory_order_acquire) != nullptr; }
    // 0 NMEA-0183, 1 aviation format; set before attaching.
    void setProtocol(int protocol) { protocol_.store(protocol, std::memory_order_relaxed); }
    int getProtocol() const { return protocol_.load(std::memory_order_relaxed); }
    bool isRunning() const { return running_.load(std::memory_order_acquire); }

    // The receiver's nav record is gSelectedGpsRecord.
    bool isSelected() const;
    // Selected, or Virtual GPS2 is on and this is GPS1.
    bool feedsSelection() const;
    // MagVarCalculator::update on the receiver's calculator.
    void computeMagneticVariation(GpsNavRecord& nav, const GpsFixRecord& fix);

    // Raw capture of every received byte, for fault finding (see GpsCaptureChunk). The readers
    // hand over each block (or byte) read while capture is on; a maintenance page's worker writes
    // the chunks to "\Hard Disk\GPS1.LOG" or GPS2.LOG.
    void setCaptureEnabled(bool on) { captureEnabled_.store(on ? 1u : 0u, std::memory_order_relaxed); }
    bool isCaptureEnabled() const { return captureEnabled_.load(std::memory_order_relaxed) != 0; }
    // Never waits: while the capture is being written the bytes are dropped. Bytes that find no
    // memory for a new chunk are dropped too.
    void captureBytes(const std::uint8_t* bytes, std::size_t count);
    std::uint32_t getCaptureBlockCount() const { return captureCount_.load(std::memory_order_relaxed); }
    // Writes the held bytes in order through a 512 KB stage and frees each chunk once the write
    // holding its bytes succeeded. False when the stage cannot be allocated, or on a failed write
    // (host::lastError() that of the write); the chunks not yet written then stay held, in order,
    // for a second attempt.
    bool writeCaptureToFile(host::File& file);
    // Tick of the last UBX position report (0 never): from then on the receiver counts as a UBX
    // receiver. And of the last UBX velocity report.
    host::Tick positionReportTick() const { return positionReportTick_.load(std::memory_order_relaxed); }
    host::Tick velocityReportTick() const { return velocityReportTick_.load(std::memory_order_relaxed); }

    // The UBX handlers, called by the reader thread's UbxParser. onUbxFrameResult sees every frame
    // that reached its checksum (error bits 1 length, 2 checksum); the others a decoded record.
    virtual void onUbxFrameResult(unsigned errors, unsigned declaredLength);
    virtual void onNavTimeUtc(const UbxRecord& r);
    virtual void onNavPosLlh(const UbxRecord& r);
    virtual void onNavStatus(const UbxRecord& r);
    virtual void onNavDop(const UbxRecord& r);
    virtual void onNavVelNed(const UbxRecord& r);
    virtual void onNavSol(const UbxRecord& r);
    virtual void onNavSvInfo(const UbxRecord& r);
    virtual void onNavSbas(const UbxRecord& r);
    virtual void onCfgPrt(const UbxRecord& r);
    virtual void onCfgRate(const UbxRecord& r);
    virtual void onCfgNav2(const UbxRecord& r);
    virtual void onCfgSbas(const UbxRecord& r);
    virtual void onCfgMsg(const UbxRecord& r);
    virtual void onAck(const UbxRecord& r);
    virtual void onMonSchd(const UbxRecord& r);
    virtual void onMonIo(const UbxRecord& r);
    virtual void onMonTxBuf(const UbxRecord& r);
    virtual void onMonVer(const UbxRecord& r);

    // Shared with the configuration thread. The needed word: handlers only set bits, the
    // configuration thread only clears them (atomic, so neither loses the other's update).
    std::uint32_t configurationNeeded() const { return configNeeded_.load(std::memory_order_acquire); }
    void markConfigurationNeeded(std::uint32_t bits) { configNeeded_.fetch_or(bits, std::memory_order_acq_rel); }
    void clearConfigurationNeeded(std::uint32_t bits) { configNeeded_.fetch_and(~bits, std::memory_order_acq_rel); }
    // Auto-reset; set by onAck.
    host::Event& ackEvent() { return ackEvent_; }
    UbxAck lastAck() const;
    // The configuration thread names the message it waits for (before sending it); onAck records
    // the answer only for an acknowledgement of that class and id. Results: 0 none yet, 1 ACK, 2 NAK.
    void expectUbxAck(std::uint8_t messageClass, std::uint8_t id);
    int expectedUbxAckResult() const { return ackResult_.load(std::memory_order_acquire); }
    // Copies of the kept configuration reports (ubx::k...SettingsSize bytes each).
    void copyPortSettings(std::uint8_t* out) const;
    void copyRateSettings(std::uint8_t* out) const;
    void copyNavEngineSettings(std::uint8_t* out) const;
    void copySbasSettings(std::uint8_t* out) const;
    // The receiver's port index (0-3) from its port settings: port numbers above 3 count as 3.
    int ubxPortIndex() const;
    // The monitor figures, copied under the status mutex.
    UbxMonitor ubxMonitor() const;

    int side() const { return side_; }
    int demoChannel() const { return side_ == 0 ? 3 : 11; }

    // This receiver's records.
    GpsNavRecord& nav;
    GpsFixRecord& fix;
    GpsWaypoint& waypoint;
    host::Mutex& waypointMutex;
    Route& route;
    GpsReceiverStatus& status;
    GpsSatelliteTable& satellites;
    GpsSatelliteTable& glonassSatellites;
    GpsDopRecord& dop;
    GpsDopRecord& glonassDop;
    GpsErrorRecord& error;
    GpsSbasRecord& sbas;
    std::mutex& recordMutex;

    // The reader thread's body for protocol 0; returns when the running flag is clear.
    void readNmea(WatchdogClient& client);

    // ---- Aviation format (protocol 1) ----
    // The navigator's annunciators and deviations: written by the reader thread under recordMutex;
    // other threads read them through copyAviationNavigator.
    AviationNavigatorFields aviationNavigator;
    AviationNavigatorFields copyAviationNavigator() const;
    // The reader thread's body for protocol 1; returns when the running flag is clear.
    void readAviationFormat(WatchdogClient& client);
    // Waits for one byte (kicking the watchdog client every turn): false when the running flag is
    // clear or the read fails. While a flight recording runs the byte joins the recording batch
    // (a full batch of 1024 bytes is recorded on the demo channel first); while raw capture is on
    // it goes to captureBytes.
    bool readAviationByte(WatchdogClient& client, std::uint8_t& byte);
    // Records the batch on the demo channel when it holds bytes, and empties it (reader thread).
    void flushAviationBatch();
    static constexpr std::uint32_t kAviationBatchSize = 1024;

private:
    void readerThread();
    void writerThread();
    // Configuration steps (configuration thread).
    bool sleepWhileWriterRuns(int seconds, bool stopOnResetRequest);
    template <class Send>
    bool sendAndAwaitAck(std::uint8_t messageClass, std::uint8_t id, Send&& send);
    bool awaitUbxAck();
    bool applyNavEngine(std::uint8_t* frame);
    bool applySbas(std::uint8_t* frame);
    bool applyRate(std::uint8_t* frame);
    bool applyMessageRates(std::uint8_t* frame);

    const int side_;
    std::atomic<SerialPort*> readPort_{nullptr};
    std::atomic<SerialPort*> writePort_{nullptr};
    std::atomic<int> protocol_{0};
    std::atomic<bool> running_{false};
    host::Thread readerThread_;
    std::atomic<bool> writerRunning_{false};
    host::Thread writerThread_;
    std::unique_ptr<MagVarCalculator> magVar_;
    std::atomic<host::Tick> positionReportTick_{0};
    // The aviation reader's recording batch (reader thread only; null while no such thread runs).
    std::unique_ptr<std::uint8_t[]> aviationBatch_;
    std::uint32_t aviationBatchCount_ = 0;
    std::atomic<host::Tick> velocityReportTick_{0};

    // Raw capture: the chunk list under the capture mutex (the reader appends, a worker writes).
    std::atomic<std::uint32_t> captureEnabled_{0};
    std::mutex captureMutex_;
    GpsCaptureChunk* captureFirst_ = nullptr;
    GpsCaptureChunk* captureLast_ = nullptr;
    std::atomic<std::uint32_t> captureCount_{0};

    // UBX state written by the reader thread's handlers.
    std::atomic<std::uint32_t> configNeeded_{0};
    host::Event ackEvent_{host::EventReset::Auto};
    std::atomic<std::uint32_t> expectedAck_{0};  // 0x10000 | class << 8 | id; 0 none
    std::atomic<int> ackResult_{0};
    mutable std::mutex ubxMutex_;  // the acknowledgement and the kept settings
    UbxAck lastAck_;
    std::uint8_t portSettings_[ubx::kPortSettingsSize] = {};
    std::uint8_t rateSettings_[ubx::kRateSettingsSize] = {};
    std::uint8_t navEngineSettings_[ubx::kNavEngineSettingsSize] = {};
    std::uint8_t sbasSettings_[ubx::kSbasSettingsSize] = {};
    UbxMonitor monitor_;  // under status.mutex
};

// The port router's calls for the GPS device codes: input 3/11 (GPS1) and 24/26 (GPS2), output
// 21 (GPS1) and 25 (GPS2). A null port detaches. False when the code is not a GPS code or the
// receiver does not exist.
bool bindGpsInputCode(int deviceCode, SerialPort* port);
bool bindGpsOutputCode(int deviceCode, SerialPort* port);
