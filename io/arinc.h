#pragma once
// The ARINC 429 module: an external box with two ARINC 429 receivers, one transmitter, an
// auxiliary RS-232 port and its own boot loader, all reached over one 115200-baud serial link on
// which every byte carries a 3-bit channel number in its top bits.
//
// gArinc drives it: a reader thread splits the incoming stream into its channels (auxiliary data,
// received words, boot-loader text, status) and a writer thread transmits this display's own
// labels on a schedule. gArinc is also port 11 of the serial ports, "ARINC Serial Port": any
// ordinary driver talks through it to whatever is wired to the module's auxiliary port.
//
// The meaning of the words (decoding, the transmit schedule, the roll-steering choice) is in
// io/arinc_labels.*; the bit order of a word in io/arinc_word.h.

#include "base/byte_fifo.h"
#include "base/serial_port.h"
#include "io/arinc_labels.h"

#include "host/event.h"
#include "host/mutex.h"
#include "host/thread.h"
#include "host/time.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>

class WatchdogClient;

class ARINC final : public SerialPort {
public:
    ARINC();
    ~ARINC() override;

    // --- the link, bound by the router for device code 20 ---
    void attachReader(SerialPort* port);
    void detachReader();
    void attachWriter(SerialPort* port);
    void detachWriter();
    bool isReaderBound() const { return linkIn_.load(std::memory_order_acquire) != nullptr; }
    bool isWriterBound() const { return linkOut_.load(std::memory_order_acquire) != nullptr; }

    // Configuration (receive/transmit speed flags), version and status requests, resync. Each
    // takes the output lock and does nothing (false) without the ports it needs or while a
    // firmware load is under way (these, the words and the auxiliary rate alike).
    bool sendConfig();
    bool requestVersion();
    bool requestStatusType3();
    bool sendResync();
    void requestVersionIfBound();
    // The module software version and date ("%u-%02u-%02u"); false until a valid version report.
    bool getVersion(std::uint16_t& version) const;
    bool formatDate(char* out, std::size_t size) const;

    // One ARINC-order word for the transmitter (odd parity set here); false without an output port
    // or during a firmware load.
    bool sendWord(std::uint32_t arincWord);

    // --- the firmware loader (io/arinc_firmware.cpp) ---
    // Reads "\FlashFX Disk\ARINC.HEX" after checking it against its checksum file and keeps it
    // until the transfer (true at once when an image is kept). A missing, damaged or unreadable
    // file sets state 7, 8 or 6, holds the caller 3000 ms and returns false.
    bool loadFirmwareImage();
    bool hasFirmwareImage() const;
    // Sends "load" (channel-6 nibble pairs): true when written; false without an output port or
    // without a loaded image.
    bool sendLoadCommand();
    // The raw start byte 0x16 for the boot loader, when the output port is bound.
    void sendBootStart();
    // The transfer after the boot loader acknowledged the start byte (reader thread): state 11,
    // the image line by line under the output lock, the final state shown 3000 ms, state 0, then
    // the auxiliary rate and a version request again.
    void startFirmwareTransfer();
    // The walking-bit loop test: ARINC bits 1-31 one at a time, 250 ms apart, counted as they
    // come back on the receivers (gArincLoopTestSent, gArincLoopTestMatches). Runs on the
    // caller's thread for about 7.75 s; the writer sends no labels meanwhile. With pause given,
    // the waits between words go through it, and the test ends early when it returns false.
    void runOutputTest(const std::function<bool(std::uint32_t)>& pause = nullptr);

    // The reader's message parser: splits link bytes into their channels (auxiliary data into the
    // auxiliary FIFO, received words to decodeWord, boot-loader text, version and status
    // reports). Its state is kept from one call to the next, so a message may span reads. The
    // reader thread calls it with every block it reads.
    void receiveLinkBytes(const std::uint8_t* bytes, std::uint32_t count);
    // The writer's version request: sends requestVersion when the version is unknown, or known
    // but the module has been silent for 5000 ms, at most once every 2000 ms. True when a request
    // was due (and so tried). Runs on the writer thread.
    bool requestVersionIfDue(host::Tick now);

    // --- per-receiver counters for the status pages (index 0 receiver 1, 1 receiver 2) ---
    std::uint32_t goodWordCount(int receiver) const;
    host::Tick lastWordTick(int receiver) const;
    void lastWordBytes(int receiver, std::uint8_t out[4]) const;
    host::Tick lastMessageTick() const { return lastMessageTick_.load(std::memory_order_relaxed); }
    // Good words of a receiver that reached the label decoder (a word whose parity flag is set
    // is counted as received but not decoded).
    std::uint32_t decodedWordCount(int receiver) const;

    // --- the transmit block: filled by the flight-data computation, copied by the writer ---
    void storeTransmitBlock(const ArincTransmitBlock& block);
    ArincTransmitBlock copyTransmitBlock() const;

    // --- the word meanings (io/arinc_labels.cpp) ---
    // Decodes one good received word (ARINC order) of receiver 0 or 1 into gArincData/gArincTargets.
    void decodeWord(std::uint32_t arincWord, int receiver);
    // Sends every scheduled label whose period has passed, in the schedule's order; returns the
    // milliseconds until the next label is due (0..1000). Runs on the writer thread.
    std::uint32_t sendDueLabels(host::Tick now);

    // --- the auxiliary port (SerialPort) ---
    void setBaud(std::uint32_t rate) override;
    bool startInput() override;
    bool stopInput() override;
    bool startOutput() override;
    bool stopOutput() override;
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override;
    void cancelRead() override;
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override;
    std::uint32_t receivedCount() override;
    void resetReceivedCount() override;
    void flush() override;
    void setReadTimeout(std::uint32_t ms) override;
    std::uint32_t overflowCount() override;
    std::uint32_t readTimeout() const override;

private:
    // The parser's state between bytes (reader thread only).
    enum class ParseState : std::uint8_t { idle, word, status };

    void readerThread();
    void readerLoop(WatchdogClient& client);
    void writerThread();
    void writerLoop(WatchdogClient& client);
    void parseByte(std::uint8_t b);
    void auxiliaryNibble(std::uint8_t payload);
    void bootLoaderNibble(std::uint8_t payload);
    void bootLoaderByte(std::uint8_t c);
    // The boot loader took the start byte: the transfer, with the reader's watchdog and the
    // link's data-loss alarm off while it runs.
    void bootLoaderAcknowledged();
    // Sends the image; the caller holds the output lock.
    void sendFirmwareImage(const std::uint8_t* image, std::uint32_t length);
    void wordMessage();
    void statusMessage();
    void versionReport();
    void refreshLastMessage(host::Tick now);
    void record(const std::uint8_t* bytes, std::uint32_t count);
    // Writes raw link bytes; the caller holds the output lock.
    bool writeLinkLocked(const std::uint8_t* bytes, std::uint32_t count);
    // Takes the output lock and writes when both link ports (or only the output) are bound.
    bool sendLink(const std::uint8_t* bytes, std::uint32_t count, bool needsInput);
    bool sendAuxiliaryRate(std::uint32_t rate);
    bool outputTestRunning() const { return outputTestRunning_.load(std::memory_order_relaxed) != 0; }
    // A good word while the output loop test runs: counted by the test, not decoded.
    void countOutputTestWord(std::uint32_t arincWord, int receiver);

    std::atomic<SerialPort*> linkIn_{nullptr};
    std::atomic<SerialPort*> linkOut_{nullptr};
    std::atomic<host::Tick> lastMessageTick_{0};

    // Serialises every write to the link output port.
    host::Mutex outputLock_;
    host::Thread reader_;
    host::Thread writer_;
    std::atomic<int> readerRunning_{0};
    std::atomic<int> writerRunning_{0};
    // Wakes the writer from its wait between turns when it is detached.
    host::Event writerWake_{host::EventReset::Manual};

    // The auxiliary port's receive side; its assembly byte holds a pending high nibble.
    ByteFifo auxFifo_;
    std::atomic<int> auxInputRegistered_{0};
    std::atomic<int> auxOutputRegistered_{0};

    // The module's version report, packed so that a reader sees one report whole: version in bits
    // 0-15, month 16-23, day 24-31, year 32-47, bit 48 the version-known flag.
    std::atomic<std::uint64_t> versionReport_{0};
    std::atomic<host::Tick> lastVersionRequest_{0};
    std::atomic<int> versionRequested_{0};

    // The output loop test: running flag and the word now being sent (ARINC order).
    std::atomic<int> outputTestRunning_{0};
    std::atomic<std::uint32_t> outputTestWord_{0};

    // The firmware image, from a successful loadFirmwareImage to the end of the transfer. Lock
    // order: the output lock before this one.
    mutable host::Mutex imageLock_;
    std::unique_ptr<std::uint8_t[]> image_;
    std::uint32_t imageLength_ = 0;
    // The reader thread's watchdog client while the reader runs (reader thread only).
    WatchdogClient* readerClient_ = nullptr;

    // Per receiver: the last word message's four bytes (B1 in the top byte), good words, the
    // tick of the last one, and the words handed to the decoder.
    std::atomic<std::uint32_t> lastWordBytes_[2] = {};
    std::atomic<std::uint32_t> goodWords_[2] = {};
    std::atomic<host::Tick> lastWordTick_[2] = {};
    std::atomic<std::uint32_t> decodedWords_[2] = {};

    // Parser state (reader thread only).
    ParseState parseState_ = ParseState::idle;
    std::uint8_t message_[8] = {};
    std::uint32_t messageLength_ = 0;  // bytes held, header included
    std::uint32_t messageWanted_ = 0;  // bytes the message has, header included
    // Channel-6 command bytes and the boot-loader handshake: 0 none, 1 "B" seen, 2 start sent.
    bool bootNibblePending_ = false;
    std::uint8_t bootAssembly_ = 0;
    int handshakeState_ = 0;

    // The labels' own state: the decoders' memories (written by the reader thread) and the
    // transmit schedule (the writer thread's).
    ArincLabelState labels_;

    mutable host::Mutex transmitBlockLock_;
    ArincTransmitBlock transmitBlock_;
};

// The module object: created at start-up before the serial ports (it is their port 11), deleted
// after them. Null only outside that span.
extern std::atomic<ARINC*> gArinc;

void createArinc();
void destroyArinc();
// Sends the configuration after a settings change (result ignored).
void sendArincConfig();

// Bad word checksums per receiver, and one counter per bit of the module's two status flag bytes.
extern std::atomic<std::uint32_t> gArincBadChecksums[2];
extern std::atomic<std::uint32_t> gArincStatusFlagCounts[2][8];
// The firmware loader's state (0 none; texts and the loader in io/arinc_firmware.h). While a load
// is under way the writer is silent and auxiliary-port writes are reported done and dropped: from
// the start (14) through the transfer to the 3 s its outcome is shown (3, 4, 5, 9, 11, 12, 13, 14;
// 1 and 10 of the page's table too). Idle (0) and a failed attempt at rest (6, 7, 8, 15; 2) do not
// silence the module.
extern std::atomic<int> gArincFirmwareState;
bool isArincFirmwareLoadStateBusy(int state);
bool isArincFirmwareLoadRunning();
