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
//
// Boot-loader mode (bootLoader): the co-processor starts in its boot loader. It announces itself
// with 'B', 'L' on channel 7 (on request, and every bootAnnounceIntervalMs of real time until the
// display answers or bootAnnouncements are spent; then its program starts as if none came). The
// display's boot request is the single byte 0x16 on the raw link (no channel encoding); the boot
// loader answers 0x06 on channel 7 and then takes Intel HEX records as raw text, one reply per
// record on the raw link: 0x06 accepted, 0x18 abort. A record is complete when its byte count says
// so; CR and LF between records are skipped. A record with a bad checksum or a broken digit is
// aborted. After the end-of-file record (or an abort, or the display's 0x15 0x15 0x15) the program
// runs: the normal mode above.
#include "sim/sim_link.h"

#include "host/thread.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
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

    // ---- Boot-loader mode (read at construction; the replies also later) ----
    bool bootLoader = false;
    // Automatic announcements: the interval (real time; 0 = only announceBootLoader) and how many.
    std::uint32_t bootAnnounceIntervalMs = 0;
    int bootAnnouncements = 0;
    // Answer the boot request with 0x06 on channel 7.
    bool answerBootRequest = true;
    // 0x18 in place of the reply to this record (0 = the first); -1 never.
    int abortAtRecord = -1;
    // No reply to this record and the ones after it; -1 never.
    int silentFromRecord = -1;
    // No reply to the end-of-file record.
    bool silentAtEndOfFile = false;
    // Raw bytes sent before every record reply (noise the display must skip).
    std::vector<std::uint8_t> replyNoise;
};

// What the display sent.
struct CoprocessorRecord {
    std::vector<std::uint8_t> backlight;                             // every 'B' level, in order
    std::vector<std::array<std::uint8_t, 2>> discrete;               // every 'D' byte pair, in order
    std::vector<std::uint32_t> discreteTicks;                        // the host tick each pair came at
    std::array<std::uint8_t, 4> uartCodes{};                         // the last 0x55 codes
    int versionQueries = 0;
    int recordQueries = 0;
    int uartSetups = 0;
    int resyncs = 0;
    int loads = 0;
    std::uint64_t bytesFromDisplay = 0;
    std::uint64_t strayLowNibbles = 0;  // low-nibble bytes with no high nibble before them

    // Boot-loader mode.
    bool inBootLoader = false;             // announcing or taking records
    int bootAnnouncementsSent = 0;
    int bootRequests = 0;                  // 0x16 bytes taken
    std::vector<std::uint8_t> bootBytes;   // every raw byte after the first boot request, as received
    std::vector<std::string> bootRecords;  // the records taken, without terminators
    int badBootRecords = 0;                // records with a bad checksum or digit (aborted)
    int bootAborts = 0;                    // 0x18 sent
    int bootGiveUps = 0;                   // 0x15 bytes from the display
    bool programLoaded = false;            // the end-of-file record was taken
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
    // Boot-loader mode: 'B', 'L' on channel 7 now (ignored when not in the boot loader's first step).
    void announceBootLoader();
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
    // Boot-loader mode (the sim's thread).
    void onBootByte(std::uint8_t b);
    void onBootRecord();
    void leaveBootLoader();
    void announceIfDue();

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
    // Boot loader: 0 off (the program runs), 1 waiting for the boot request, 2 taking records.
    std::atomic<int> bootStep_{0};
    std::string bootRecord_;  // the record being received (the sim's thread)
    bool inRecord_ = false;
    bool afterEndOfFile_ = false;
    int giveUpBytes_ = 0;
    std::chrono::steady_clock::time_point nextAnnouncement_{};
    std::atomic<bool> running_{true};
    host::Thread thread_;
};

// The co-processor the "sim:coprocessor" port option made most recently (null when none is open).
CoprocessorSim* activeCoprocessorSim();

}  // namespace sim
