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
//
// Boot loader (when the script says one is present): the command "load" restarts the module into
// it. It announces itself with "B", "L" as channel-6 nibble pairs, waits for the raw start byte
// 0x16 and acknowledges it with 6 on channel 6; from then on the line is raw text: Intel HEX
// lines, each acknowledged with the raw byte 6 once it is complete (at its line end, or when a
// record has all the characters its length byte announces). The end record (":00000001FF")
// restarts the module into its program; so do an abort (the raw byte 24 in place of an answer) and
// three 0x15 bytes from the display. The script can abort at a line, fall silent from a line on,
// leave the end record unanswered or leave the start byte unanswered (the test answers it).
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
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct ArincBootLoaderScript {
    bool present = false;       // "load" starts the boot loader; else it is only logged
    bool answerStart = true;    // acknowledge the start byte 0x16 at once (else acknowledgeStart)
    int abortAtLine = -1;       // answer 24 to this line (0 the first) and restart
    int silentFromLine = -1;    // answer nothing from this line on
    bool answerEndRecord = true;
};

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
    ArincBootLoaderScript bootLoader;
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
    // The boot loader.
    std::uint32_t bootStarts = 0;        // start bytes 0x16 taken while the boot loader waited
    std::vector<std::string> bootLines;  // each completed line's text, terminators left out
    std::string bootBytes;               // every raw byte received after the start byte
    std::uint32_t bootStrayBytes = 0;    // other bytes while it waited for the start byte
    std::uint32_t bootGiveUps = 0;       // three 0x15 from the display
    std::uint32_t bootCompleted = 0;     // end records taken
    bool inBootLoader = false;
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
    void setBootLoader(const ArincBootLoaderScript& script);
    // Restarts into the boot loader as "load" does (announcing "B", "L" when announce).
    void startBootLoader(bool announce);
    // Acknowledges the start byte (6 on channel 6) and takes the lines from then on.
    void acknowledgeStart();
    // Text on channel 6 as nibble pairs, as the boot loader writes it.
    void sendBootText(std::string_view text);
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
    // The boot loader's side (bootMutex_ held).
    enum class Boot { off, waitingForStart, lines };
    void bootByte(std::uint8_t b);
    void bootLineComplete();
    void enterBootLoaderLocked(bool announce);
    void acknowledgeStartLocked();
    void leaveBootLoaderLocked();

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

    // The boot loader's state; taken before mutex_ and writeMutex_.
    std::mutex bootMutex_;
    Boot boot_ = Boot::off;
    ArincBootLoaderScript bootScript_;
    std::string bootLine_;
    int giveUpBytes_ = 0;

    std::mutex writeMutex_;
    host::Thread reader_;
    host::Thread auxiliaryReader_;
};

}  // namespace sim
