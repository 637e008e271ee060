#pragma once
// A simulated I/O co-processor at the far end of the display's "COM2:" link.
//
// It speaks the link format itself: every byte carries its channel in bits 7..5; channel 0 carries
// one 5-bit value per byte, channels 1..7 send each data byte as a high-nibble byte (bit 4 set)
// followed by a low-nibble byte. On the command channel (6) it answers 'V' (six BCD bytes), 'R'
// (the 24-byte calibration record with its word sum) and 0x55 + four rate codes (four bytes, the
// UART firmware version), and records 'B' (backlight), 'D' (discrete outputs), resyncs and "load".
// Channel 0 towards the display carries the key-panel bytes; with forwardBezel the host layer's
// bezel (keyboard, mouse, input script) feeds it. Any other channel can be bridged: a listener
// gets what the display sends on it, and sendOnChannel answers.
#include "sim/sim_link.h"

#include "host/thread.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace sim {

struct CoprocessorConfig {
    // 'V' reply: version 2.15 of 2018-03-27.
    std::array<std::uint8_t, 6> version{0x02, 0x15, 0x03, 0x27, 0x20, 0x18};
    // The eleven record words (5 V reference, analog scale, LOC zero, LOC scale, GLS zero, GLS scale,
    // power-monitor scale, serial number, month/day, year, boot-loader version); the checksum word
    // is added when the record is sent.
    std::array<std::uint16_t, 11> recordWords{5000, 1220, 512, 2000, 498, 2100, 15000, 0x1234, 0x0611, 0x2019, 0x0312};
    // Adds 1 to the checksum word of every 'R' reply.
    bool breakRecordChecksum = false;
    // 'U' reply.
    std::array<std::uint8_t, 4> uartVersion{0x00, 0x00, 0x01, 0x07};
    // Answer the queries at all.
    bool answerQueries = true;
    // Install itself as the bezel sink (key-panel bytes from the host layer's bezel).
    bool forwardBezel = false;
};

// What the display sent.
struct CoprocessorRecord {
    std::vector<std::uint8_t> backlight;                             // every 'B' level, in order
    std::vector<std::array<std::uint8_t, 2>> discrete;               // every 'D' byte pair, in order
    std::array<std::uint8_t, 4> uartCodes{};                         // the last 0x55 codes
    int versionQueries = 0;
    int recordQueries = 0;
    int uartSetups = 0;
    int resyncs = 0;
    int loads = 0;
    std::uint64_t bytesFromDisplay = 0;
    std::uint64_t strayLowNibbles = 0;  // low-nibble bytes with no high nibble before them
};

class CoprocessorSim {
public:
    explicit CoprocessorSim(std::unique_ptr<SimLink> link, CoprocessorConfig config = {});
    ~CoprocessorSim();
    CoprocessorSim(const CoprocessorSim&) = delete;
    CoprocessorSim& operator=(const CoprocessorSim&) = delete;

    // A key-panel byte (0..31) towards the display on channel 0.
    void sendPanelByte(std::uint8_t value);
    // Data bytes towards the display on a channel (1..7 as nibble pairs; 0 as 5-bit values).
    void sendOnChannel(int channel, std::span<const std::uint8_t> bytes);
    // Raw link bytes towards the display (for tests of broken input).
    void sendRaw(std::span<const std::uint8_t> bytes);
    // Bridges a channel: listener gets every data byte the display sends on it (on the sim's thread).
    void setChannelListener(int channel, std::function<void(std::uint8_t)> listener);

    void setConfig(const CoprocessorConfig& config);
    CoprocessorRecord record() const;
    // Waits (real time) until pred holds for the record; false on time-out.
    bool waitUntil(const std::function<bool(const CoprocessorRecord&)>& pred, std::uint32_t timeoutMs) const;

private:
    void run();
    void onByte(std::uint8_t b);
    void onData(int channel, std::uint8_t value);
    void onCommandByte(std::uint8_t value);
    void reply(std::span<const std::uint8_t> bytes);

    std::unique_ptr<SimLink> link_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    CoprocessorConfig config_;
    CoprocessorRecord record_;
    std::array<std::function<void(std::uint8_t)>, 8> listeners_;
    std::mutex writeMutex_;
    // Decoder state (the sim thread's).
    std::array<int, 8> highNibble_{-1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<std::uint8_t> command_;
    std::atomic<bool> running_{true};
    host::Thread thread_;
};

// The co-processor the "sim:coprocessor" port option made most recently (null when none is open).
CoprocessorSim* activeCoprocessorSim();

}  // namespace sim
