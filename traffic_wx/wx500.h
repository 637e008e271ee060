#pragma once
// The WX-500 lightning detector (device code 40): one object, gWX500, created at start-up.
//
// The detector sends text messages: STX, groups ('%', a letter, the fields, CR), '.', two
// checksum digits and ETX. The reader thread "WX500::reader" runs them through a table-driven
// receive machine (wx500.cpp) whose state carries over between reads; a message whose checksum
// is right is applied to the detector state, the fault list and the strike store. The writer
// thread "WX500::writer" sleeps on an auto-reset event and, when woken, sends every pending
// command in one framed message.
//
// Threads: the reader thread alone writes the receive machine, the detector state, the fault
// list and the trigger count (single atomic words, read by the map, the pages, the alarms and
// STATUS without a lock). Commands are asked from any thread under the command mutex. The system
// data copy has its own mutex; the strike rings, the test strike and the rates are guarded by the
// strike mutex (wx500_strikes.cpp).

#include "host/event.h"
#include "host/mutex.h"
#include "host/picture.h"
#include "host/thread.h"
#include "host/time.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class SerialPort;
class WatchdogClient;
namespace host {
class DrawContext;
}

// ---- strike store records -------------------------------------------------------------------

// One strike: first range (nm, 0..299; kWx500NoFirstRange: none), second range (nm, 0..499),
// bearing (as received the relative bearing in degrees; once stored the absolute bearing in
// tenths of a degree, 0..3599) and the tick it was stored at.
struct Wx500Strike {
    std::uint32_t firstRange = 0;
    std::uint32_t secondRange = 0;
    std::uint32_t bearing = 0;
    std::uint32_t tick = 0;
};
inline constexpr std::uint32_t kWx500NoFirstRange = 201;

// A block of a strike ring; the chain of blocks is taken as a circle (the last block is followed
// by the first).
struct Wx500StrikeBlock {
    static constexpr std::uint32_t kRecords = 512;
    Wx500Strike records[kRecords];
    Wx500StrikeBlock* next = nullptr;
};

// A strike ring: record i lies in block i / 512 at i % 512. Empty when oldest == next.
struct Wx500StrikeRing {
    static constexpr std::uint32_t kStartBlocks = 2;
    Wx500StrikeBlock* firstBlock = nullptr;  // owned through the chain
    std::uint32_t oldest = 0;
    std::uint32_t next = 0;
    std::uint32_t capacity = 0;

    Wx500StrikeRing() = default;
    ~Wx500StrikeRing();
    Wx500StrikeRing(const Wx500StrikeRing&) = delete;
    Wx500StrikeRing& operator=(const Wx500StrikeRing&) = delete;
    bool empty() const { return oldest == next; }
    // Record i of the ring (i < capacity); the caller holds the strike mutex.
    const Wx500Strike& at(std::uint32_t i) const;
    Wx500Strike& at(std::uint32_t i);
    // Frees every block (capacity 0).
    void freeBlocks();
};

// One rate entry: rates A (first range) and B (second range) and their ten buckets of counts.
struct Wx500RateEntry {
    static constexpr int kBuckets = 10;
    std::uint32_t rateA = 0;
    std::uint32_t rateB = 0;
    std::uint32_t bucketsA[kBuckets] = {};
    std::uint32_t bucketsB[kBuckets] = {};
};
inline constexpr int kWx500RateEntries = 20;
inline constexpr int kWx500MaxFaults = 5;
inline constexpr int kWx500MaxStrikes = 40;
inline constexpr std::size_t kWx500SystemDataBytes = 350;
inline constexpr std::size_t kWx500LBlockBytes = 1000;
inline constexpr std::size_t kWx500VersionBytes = 8;
inline constexpr int kWx500StackDepth = 4;

// ---- the link ---------------------------------------------------------------------------------

// Group flags of a message (bits of WX500::flags).
enum Wx500GroupFlag : std::uint32_t {
    kWx500FlagI = 0x1,
    kWx500FlagS = 0x2,
    kWx500FlagA = 0x4,
    kWx500FlagE = 0x8,
    kWx500FlagV = 0x10,
    kWx500FlagT = 0x20,
    kWx500FlagB = 0x40,
    kWx500FlagH = 0x80,
    kWx500FlagD = 0x100,
    kWx500FlagL = 0x200,
    kWx500FlagR = 0x400,
};

// Pending command bits; a message sends them in the order II1, C, H, W, D, E, A.
enum Wx500CommandBit : std::uint32_t {
    kWx500CmdHeading = 1,
    kWx500CmdHeadingRequest = 2,
    kWx500CmdClear = 4,
    kWx500CmdMode = 8,
    kWx500CmdStabilization = 16,
    kWx500CmdDataPage = 32,
    kWx500CmdAntenna = 64,
};

// The largest command message (every command pending): STX, 24 command bytes, '.', two digits, ETX.
inline constexpr std::size_t kWx500CommandMessageMax = 32;

class WX500 {
public:
    static constexpr std::uint32_t kDataTimeoutMs = 7000;
    static constexpr std::uint32_t kWatchdogMs = 15000;
    static constexpr std::uint32_t kFreshMs = 7000;
    static constexpr int kDemoChannel = 18;
    static constexpr std::size_t kReadBytes = 128;

    // Clears every field, starts the receive machine waiting for STX with an empty stack.
    WX500();
    // Detaches both sides.
    virtual ~WX500();
    WX500(const WX500&) = delete;
    WX500& operator=(const WX500&) = delete;

    // Binding (device code 40, UI thread). attachReader makes sure both strike rings exist.
    void attachReader(SerialPort* port);
    void attachWriter(SerialPort* port);
    void detachReader();
    void detachWriter();
    // A reader port is bound: the detector counts as present (virtual so that tests can stand in
    // for a bound port).
    virtual bool hasReader() const { return readPort_.load(std::memory_order_acquire) != nullptr; }
    bool hasWriter() const { return writePort_.load(std::memory_order_acquire) != nullptr; }

    // Runs bytes through the receive machine as the reader thread does (tests, fuzzing and the
    // bench call it directly; only one thread at a time).
    void receive(const std::uint8_t* bytes, std::size_t count);
    // Back to waiting for STX with an empty stack (the message in progress is dropped).
    void resetReceiveMachine();
    // The receive machine's state and stack depth (tests).
    std::uint32_t machineState() const { return state_; }
    std::uint32_t machineDepth() const { return depth_; }

    // Commands (any thread): each stores its argument under the command mutex, sets its bit and
    // wakes the writer. sendHeading follows gSendHeading ("Send Heading": 0 never, 1 always,
    // 2 only while the detector reports a serial heading source). setMode takes the option value
    // 'A'..'E'; setAntennaMount 'T' or 'B'; setStabilization 'E' or 'D'; other values are ignored.
    void sendHeading(unsigned tenthsOfDegree);
    void setMode(char option);
    void setAntennaMount(char mount);
    void setStabilization(char enable);
    void requestDataPage(char page);
    // Takes and clears the pending commands and builds their message into out (room of at least
    // kWx500CommandMessageMax); returns its length, 0 when nothing was pending. The writer thread
    // sends what this returns; tests call it in place of the writer.
    std::size_t takeCommandMessage(std::uint8_t* out, std::size_t room);
    // The pending command bits (tests).
    std::uint32_t pendingCommands() const;

    // Detector heading usable: status byte 2 bit 2 set, heading at most 3599 and an I group
    // under 7000 ms old.
    virtual bool hasValidHeading() const;
    // "None", "Stepper", "Synchro" or "Serial" from status byte 1 bits 3-4.
    const char* headingSourceText() const;

    // Detector state (written by the reader thread; single words, read without a lock).
    char faultClass() const { return static_cast<char>(faultClass_.load(std::memory_order_relaxed)); }
    char modeLetter() const { return static_cast<char>(modeLetter_.load(std::memory_order_relaxed)); }
    std::uint8_t statusByte1() const { return statusByte1_.load(std::memory_order_relaxed); }
    std::uint8_t statusByte2() const { return statusByte2_.load(std::memory_order_relaxed); }
    std::uint32_t detectorHeading() const { return heading_.load(std::memory_order_relaxed); }
    std::uint32_t headingRequestCount() const { return headingRequests_.load(std::memory_order_relaxed); }
    host::Tick lastStatusTick() const { return statusTick_.load(std::memory_order_relaxed); }
    host::Tick lastHeadingTick() const { return headingTick_.load(std::memory_order_relaxed); }
    // 6 once a version arrived, else 0; the text is the V group's six characters ('B' first).
    std::uint32_t versionLength() const { return versionLength_.load(std::memory_order_acquire); }
    // Copies the version text (zero-terminated, empty before a version arrived).
    void copyVersionText(char (&out)[kWx500VersionBytes]) const;
    // The detector's model letter: the version's first field ('B'; 0 until a version arrived).
    char modelLetter() const;
    // True while an I group arrived under 7000 ms ago (or its tick lies ahead of now).
    bool statusFresh(host::Tick now) const;

    // System data: the copy of the last D group's 350 bytes under systemDataMutex.
    host::Mutex& systemDataMutex() const { return systemDataMutex_; }
    const char* systemDataCopy() const { return systemDataCopy_; }  // caller holds the mutex
    host::Tick systemDataTick() const { return systemDataTick_.load(std::memory_order_relaxed); }

    // ---- strike store, rates and faults (wx500_strikes.cpp) ----------------------------------
    // The callers of storeStrike, countStrike, clearCurrentBucket, advanceRates,
    // storeMessageStrikes and setTestStrike hold the strike mutex; clearStrikes and
    // clearStrikeStore take it.
    void storeStrike(const Wx500Strike& strike, std::uint32_t relativeBearing);
    void countStrike(const Wx500Strike& strike, std::uint32_t relativeBearing);
    void clearCurrentBucket();
    void advanceRates();
    // Rate B when which is 2, else rate A, of entry 0..19 (0 outside).
    std::uint32_t strikeRate(int entry, int which) const;
    // Trigger count, buckets and rates to 0 (the bucket index stays).
    void clearRates();
    // CLEAR WX500: queues "C" (queueClearCommand) and empties the store.
    void clearStrikes();
    void queueClearCommand();
    // Empties both rings and clears the rates under the strike mutex (a B group does this).
    void clearStrikeStore();
    // Allocates the two starting blocks of each ring that has none (attachReader).
    void ensureStrikeRings();
    // Stores and counts the strikes of the message just applied (the reader thread holds the
    // strike mutex): heading reference, current bucket cleared, each strike stored and counted.
    void storeMessageStrikes(bool messageHadHeading);
    // The A group of a message in strike test.
    void setTestStrike(std::uint32_t range, std::uint32_t bearing);
    // STATUS lines (asked by refreshStatusMessages).
    void addStatusMessages() const;
    // The status picture of the power-up page: a negative x means 220, a negative y 192.
    void drawStatusPicture(host::DrawContext& dc, int x, int y);
    void freeStatusPicture();

    // Fault list of the last message (count 0..5, codes 1..54) and the trigger count.
    std::uint32_t faultCount() const { return faultCount_.load(std::memory_order_relaxed); }
    std::uint8_t faultCode(int i) const
    {
        return i >= 0 && i < kWx500MaxFaults ? faultCodes_[i].load(std::memory_order_relaxed) : 0;
    }
    std::uint32_t triggerCount() const { return triggerCount_.load(std::memory_order_relaxed); }
    std::uint32_t bucketIndex() const { return bucketIndex_; }

private:
    void readerMain();
    void readLoop(WatchdogClient& client, SerialPort* port);
    void writerMain();
    void writeLoop(WatchdogClient& client, SerialPort* port);
    void runScript(std::uint8_t script, std::uint8_t byte);
    void applyMessage();
    void queueCommand(std::uint32_t bit);  // command mutex held

    // 1. Ports, run flags, threads, the writer's wake event.
    std::atomic<SerialPort*> readPort_{nullptr};
    std::atomic<SerialPort*> writePort_{nullptr};
    std::atomic<bool> readerRun_{false};
    std::atomic<bool> writerRun_{false};
    host::Thread reader_;
    host::Thread writer_;
    host::Event writerWake_{host::EventReset::Auto, false};

    // 2. Receive machine (reader thread only).
    std::uint32_t state_ = 0;
    std::uint32_t depth_ = 0;
    std::uint32_t stack_[kWx500StackDepth] = {};
    std::uint32_t receivedSum_ = 0;  // two digits; above 0xFF when a digit was not hexadecimal
    std::uint8_t sum_ = 0;
    char msgFaultClass_ = 0;
    char msgModeLetter_ = 0;
    std::uint8_t msgStatus1_ = 0;
    std::uint8_t msgStatus2_ = 0;
    std::uint32_t flags_ = 0;

    // 3. Message scratch.
    Wx500Strike strikes_[kWx500MaxStrikes] = {};
    int strikeIndex_ = -1;
    std::uint32_t testRange_ = 0;
    std::uint32_t testBearing_ = 0;
    std::uint32_t msgTriggerCount_ = 0;
    std::uint32_t msgHeading_ = 0;
    std::uint8_t msgFaults_[kWx500MaxFaults] = {};
    int faultIndex_ = -1;
    std::uint8_t lBlock_[kWx500LBlockBytes] = {};
    std::uint32_t lFill_ = 0;
    std::uint32_t lLength_ = 0;
    std::uint8_t lDigits_[2] = {};
    char msgVersion_[kWx500VersionBytes] = {};
    std::uint32_t msgVersionFill_ = 0;

    // 4. Commands.
    mutable host::Mutex commandMutex_;
    std::uint32_t pending_ = 0;
    std::uint32_t headingToSend_ = 0;
    char modeCommand_ = 'W';
    char dataPageCommand_ = 'V';
    char antennaCommand_ = 'T';
    char stabilizationCommand_ = 'E';

    // 5. Input of the current read.
    std::uint8_t readBuffer_[kReadBytes] = {};
    const std::uint8_t* inNext_ = nullptr;
    const std::uint8_t* inEnd_ = nullptr;
    const std::uint8_t* inLimit_ = nullptr;

    // 6. Detector state.
    std::atomic<std::uint8_t> faultClass_{0};
    std::atomic<std::uint8_t> modeLetter_{0};
    std::atomic<std::uint8_t> statusByte1_{0};
    std::atomic<std::uint8_t> statusByte2_{0};
    std::atomic<std::uint32_t> heading_{0};
    std::atomic<std::uint32_t> headingRequests_{0};
    std::atomic<host::Tick> statusTick_{0};
    std::atomic<host::Tick> headingTick_{0};
    std::atomic<char> version_[kWx500VersionBytes] = {};
    std::atomic<std::uint32_t> versionLength_{0};

    // 7. System data.
    char systemDataBlock_[kWx500SystemDataBytes] = {};
    char systemDataCopy_[kWx500SystemDataBytes] = {};
    std::uint32_t systemDataFill_ = 0;
    mutable host::Mutex systemDataMutex_;
    std::atomic<host::Tick> systemDataTick_{0};

public:
    // 8. Strike store and rates (wx500_strikes.cpp). The mutex guards the rings, the test strike
    // and the rates; the map takes it while it draws.
    mutable host::Mutex strikeMutex;
    Wx500StrikeRing aheadRing;
    Wx500StrikeRing behindRing;
    Wx500Strike testStrike{};

private:
    std::atomic<std::uint32_t> triggerCount_{0};
    std::atomic<std::uint32_t> faultCount_{0};
    std::atomic<std::uint8_t> faultCodes_[kWx500MaxFaults] = {};
    Wx500RateEntry rates_[kWx500RateEntries] = {};
    std::uint32_t bucketIndex_ = 0;
    host::PictureRef statusPicture_;
};

extern WX500* gWX500;

// The WX-500 page's field of view is the map's gWx500View (settings/map_state_values.h).
