#pragma once
// A simulated ARINC 429 module on one serial line (115200 baud).
//
// Every byte on the line carries its channel in bits 7-5. Towards the display the module sends:
// auxiliary-port data as channel-0 nibble pairs (high nibble first, flagged by bit 4), received
// words as 0x40 (receiver 1) or 0x60 (receiver 2) plus a 5-bit checksum followed by the four
// bytes of the word in the module's order (checksum = their sum mod 32), a version report
// (0xE0 and six bytes: version high, low, month, day, century, year, the last four BCD), status
// flags (0xE1 and two bytes) and one-byte status reports (0xE2, 0xE3).
//
// From the display it takes: channel-0 nibble pairs for the auxiliary port, the auxiliary rate
// (0x20 + code, then "SERIAL"), words for its transmitter (0x80 + checksum and four bytes), the
// configuration (0xA1, flag byte, "ARINC"), channel-6 command bytes as nibble pairs (four zeros:
// resync; "load": start the boot loader) and status requests (0xE0 version, 0xE3 status type 3).
// It logs what it decodes; tests read the logs through the accessors (any thread).
//
// The auxiliary port is bridged to another simulated device through a SimLink the caller gives
// (see sim/sim_link_pair.h); without one the bytes the display sends there are only logged.
// In loop-back mode every transmitted word comes back on both receivers.
#include "sim/arinc_sim_word.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace sim {

struct ArincModuleSimConfig {
    // The version report: a valid one has a version above 0, a year 2003-2100, a month 1-12 and a
    // day 1-31; the simulator sends whatever is set.
    std::uint16_t version = 21;
    std::uint16_t year = 2011;
    std::uint8_t month = 9;
    std::uint8_t day = 14;
    // Answer status-type-3 requests with this byte.
    std::uint8_t statusType3 = 0x00;
    bool loopBack = false;
};

// What the simulated module has decoded from the display.
struct ArincModuleSimLog {
    std::vector<std::uint32_t> transmittedWords;  // ARINC order, as the transmitter sends them
    std::vector<std::uint8_t> configurationFlags; // the flag byte of each configuration message
    std::vector<std::uint8_t> rateCodes;          // each auxiliary rate message's code
    std::vector<std::uint8_t> auxiliaryBytes;     // data the display sent to the auxiliary port
    std::uint32_t versionRequests = 0;
    std::uint32_t statusType3Requests = 0;
    std::uint32_t resyncs = 0;
    std::uint32_t loadCommands = 0;
    std::uint32_t badWordChecksums = 0;  // transmitter words whose checksum was wrong
    std::uint32_t badTransmitParity = 0; // transmitter words without odd parity
    std::uint32_t malformed = 0;         // configuration or rate messages with a wrong text
};

class ArincModuleSim final : public ArincWordSink {
public:
    ArincModuleSim(std::unique_ptr<SimLink> link, ArincModuleSimConfig config = {},
                   std::unique_ptr<SimLink> auxiliary = nullptr);
    // Stops the threads.
    ~ArincModuleSim() override;
    ArincModuleSim(const ArincModuleSim&) = delete;
    ArincModuleSim& operator=(const ArincModuleSim&) = delete;

    // A word received by receiver 0 or 1 (ARINC order). Bit 32 of a received word travels as the
    // module's parity-error flag: set when parityError, else clear.
    void sendReceivedWord(int receiver, std::uint32_t arincWord, bool parityError = false) override;
    // The same with a wrong checksum in the message.
    void sendCorruptWord(int receiver, std::uint32_t arincWord);
    // Reports the status flag bytes, or a one-byte status of type 2 or 3.
    void sendStatusFlags(std::uint8_t first, std::uint8_t second);
    void sendStatus(int type, std::uint8_t value);
    // Bytes as if they came in on the auxiliary port.
    void sendAuxiliary(std::span<const std::uint8_t> bytes);
    // Raw link bytes (for broken messages).
    void sendRaw(std::span<const std::uint8_t> bytes);

    // The version report sent on the next request (valid or not).
    void setVersion(std::uint16_t version, std::uint16_t year, std::uint8_t month, std::uint8_t day);
    void setLoopBack(bool on) { loopBack_.store(on); }
    // Silent: reads but answers nothing and forwards nothing.
    void setSilent(bool silent) { silent_.store(silent); }

    ArincModuleSimLog log() const;
    // Waits (real time) until the log satisfies pred; false after timeoutMs.
    bool waitUntil(const std::function<bool(const ArincModuleSimLog&)>& pred, std::uint32_t timeoutMs) const;

    // Feeds bytes from the display directly (the reader thread does this for the line).
    void received(const std::uint8_t* bytes, std::size_t count);

private:
    enum class State { idle, rate, word, configuration };

    void readerLoop();
    void auxiliaryLoop();
    void parse(std::uint8_t b);
    void commandByte(std::uint8_t c);
    void wordMessage();
    void sendVersion();
    void sendWordMessage(int receiver, std::uint32_t arincWord, bool parityError, bool corrupt);
    void write(const std::uint8_t* bytes, std::size_t count);

    std::unique_ptr<SimLink> link_;
    std::unique_ptr<SimLink> auxiliary_;
    std::atomic<bool> running_{true};
    std::atomic<bool> loopBack_;
    std::atomic<bool> silent_{false};

    mutable std::mutex mutex_;  // the log and the version
    mutable std::condition_variable changed_;
    ArincModuleSimLog log_;
    ArincModuleSimConfig config_;

    // Parser state (reader thread only).
    State state_ = State::idle;
    std::uint8_t message_[8] = {};
    std::size_t length_ = 0;
    std::size_t wanted_ = 0;
    bool auxPending_ = false;
    std::uint8_t auxHigh_ = 0;
    bool commandPending_ = false;
    std::uint8_t commandHigh_ = 0;
    std::vector<std::uint8_t> commands_;

    std::mutex writeMutex_;
    host::Thread reader_;
    host::Thread auxiliaryReader_;
};

}  // namespace sim
