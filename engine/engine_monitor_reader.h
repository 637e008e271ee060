#pragma once
// The engine monitor reader (device code 2, "OKU/Engine Monitor"): its thread "OKU" reads the
// monitor's frames from the bound port into a 146-byte ring, finds and checks them, and decodes
// each good one into gLocalEngineData, which it hands to acceptEngineData (engine/engine_data.h).
//
// Frames: the sync FE FF FE (FE FE FE for model 0 with software version 56), the fields, and a
// check byte, the bitwise NOT of the 8-bit sum of the bytes between the sync and the check byte.
// 48 bytes for model 1, 73 (77 with version 56) for models 0 and 2. Multi-byte fields are
// big-endian. A 16-bit field whose high byte equals that of the same field in the last good frame
// takes that frame's value (a change of only the low byte shows one good frame later).
//
// Threads: attach and detach run on the UI thread (the port router); the ring, previousFields and
// gLocalEngineData belong to the reader thread (tests feed receive() while no thread runs).

#include "engine/engine_data.h"

#include "host/thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Frames rejected for their check byte since start-up ("OKU Bad Checksums").
extern std::atomic<std::uint32_t> gOkuBadFrames;

class SerialPort;
class WatchdogClient;

// The frame layout for the model settings.
struct EngineFrameFormat {
    int length = 73;
    std::uint8_t sync[3] = {0xFE, 0xFF, 0xFE};
};
EngineFrameFormat engineFrameFormat(int model, bool version56);

class EngineMonitorReader {
public:
    static constexpr int kRingSize = 146;
    static constexpr int kPreviousFieldsSize = 146;
    static constexpr std::uint32_t kDataTimeoutMs = 5000;
    static constexpr int kDemoChannel = 2;

    EngineMonitorReader();
    virtual ~EngineMonitorReader();
    EngineMonitorReader(const EngineMonitorReader&) = delete;
    EngineMonitorReader& operator=(const EngineMonitorReader&) = delete;

    // Detaches first; binds the port when its input starts and starts the reader thread.
    void attachReader(SerialPort* port);
    // Stops the thread (waits for it: it wakes every read time-out), stops the port's input.
    void detachReader();
    bool isAttached() const { return port_.load(std::memory_order_acquire) != nullptr; }

    // Feeds received bytes through the ring, in the runs the thread would read, finding, checking
    // and decoding frames with the model settings of the moment. `port` (may be null) gets its
    // last-data tick on every good frame. The thread's path; tests call it while no thread runs.
    void receive(const std::uint8_t* bytes, std::size_t count, SerialPort* port = nullptr);

    // Decodes one frame that passed its check (sync first) into gLocalEngineData, stamps it, hands
    // it to acceptEngineData and marks the link; then ends a stop found in this frame.
    void decodeFrame(const std::uint8_t* frame, int model, bool version56);

    // The ring's unprocessed bytes (tests).
    int pendingCount() const { return count_; }

private:
    void run();
    void readLoop(WatchdogClient& client);
    // The free run from the write index.
    std::uint32_t freeRun() const;
    void received(std::uint32_t count);
    void processRing(SerialPort* port);
    std::uint8_t ringAt(int offset) const { return ring_[(start_ + offset) % kRingSize]; }
    void drop(int n);

    std::atomic<bool> running_{false};
    host::Thread thread_;
    std::atomic<SerialPort*> port_{nullptr};
    std::uint8_t previousFields_[kPreviousFieldsSize] = {};
    // Set by the first good frame: before it the stored bytes are not a frame's and are not used.
    bool havePreviousFrame_ = false;
    std::uint8_t ring_[kRingSize] = {};
    int write_ = 0;
    int start_ = 0;
    int count_ = 0;
};

extern EngineMonitorReader* gEngineMonitorReader;

// Start-up: creates the reader and zeroes both records; shut-down: detaches and deletes it.
void createEngineMonitorReader();
void destroyEngineMonitorReader();
