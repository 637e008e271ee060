/*
 * Runs a serial link to an ARINC module and also serves as a serial port for an auxiliary device
 * whose bytes travel over that link. A reader thread splits incoming bytes by their top three bits
 * into receiver words, status and version reports, auxiliary-port nibbles and boot-loader nibbles.
 * A writer thread re-asks for the version when it is due and sends labels as they fall due. Every
 * send goes through outputLock_ and is refused while a firmware load is busy. The version is
 * requested only once both the reader and the writer are attached.
 */
#include "io/arinc.h"

#include "io/arinc_firmware.h"
#include "io/arinc_word.h"

#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "base/watchdog/watchdog.h"
#include "dulink/demo_recorder.h"
#include "host/memory_order.h"
#include "settings/port_settings.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

// Published with a release store by createArinc; swapped to null by destroyArinc before the object
// is deleted.
std::atomic<ARINC*> gArinc{nullptr};
// Indexed by receiver: 0 for words whose header's top bits are 2, 1 for those whose top bits are
// 3.
std::atomic<std::uint32_t> gArincBadChecksums[2] = {};
// For each receiver, one counter per bit of the status type 1 report; each set bit adds one.
std::atomic<std::uint32_t> gArincStatusFlagCounts[2][8] = {};
std::atomic<int> gArincFirmwareState{0};

// Returns false only for the six listed resting states; any other value, including one not listed,
// counts as a load in progress and blocks every send.
bool isArincFirmwareLoadStateBusy(int state)
{
    switch (state) {
    case 0:   // idle
    case 2:   // no response (the page's table)
    case 6:   // file read failure
    case 7:   // file not found
    case 8:   // integrity check failed
    case 15:  // no boot loader answered
        return false;
    default: return true;
    }
}

bool isArincFirmwareLoadRunning() { return isArincFirmwareLoadStateBusy(gArincFirmwareState.load(std::memory_order_relaxed)); }

namespace {

// How long the module may stay silent before the data-loss alarm names it.
constexpr std::uint32_t kLinkDataTimeoutMs = 12000;
// The shortest gap between two version requests, and how long the link may be silent before a
// known version is asked for again.
constexpr std::uint32_t kVersionRetryMs = 2000;
constexpr std::uint32_t kSilenceMs = 5000;
// The writer never sleeps longer than this, so it rechecks its running flag and the version timer
// at least this often.
constexpr std::uint32_t kWriterLongestWaitMs = 1000;
// Each loop pass kicks the watchdog with this limit.
constexpr std::uint32_t kWatchdogTimeoutMs = 15000;
// The recording channel of the module's messages.
constexpr int kDemoChannel = 9;
// The guarded regions of the two threads, as their fault records name them.
constexpr int kReaderRegion = 31090;
constexpr int kWriterRegion = 31091;

// Marks a valid report in versionReport_: bits 0 to 15 hold the version, 16 to 23 the month, 24 to
// 31 the day and 32 to 47 the year.
constexpr std::uint64_t kVersionKnown = std::uint64_t{1} << 48;

// Sent by sendResync on each writer attach, before the configuration; it needs no reader.
constexpr std::uint8_t kResync[8] = {0xD0, 0xC0, 0xD0, 0xC0, 0xD0, 0xC0, 0xD0, 0xC0};
// Both requests expect a reply, so they are sent only while a reader is attached.
constexpr std::uint8_t kRequestVersion = 0xE0;
constexpr std::uint8_t kRequestStatus3 = 0xE3;

// Packed BCD to binary: 0x25 gives 2 x 10 + 5 = 25.
unsigned bcd(std::uint8_t b) { return static_cast<unsigned>(b >> 4) * 10u + (b & 0x0Fu); }

// The module's code for an auxiliary-port rate.
std::uint8_t rateCode(std::uint32_t rate)
{
    // Any unlisted rate gets code 5; sendAuxiliaryRate adds the code to 0x20, so 9600 goes out as
    // 0x24.
    switch (rate) {
    case 1200: return 1;
    case 2400: return 2;
    case 4800: return 3;
    case 9600: return 4;
    case 57600: return 6;
    default: return 5;
    }
}

// Only receivers 0 and 1 exist; the counter accessors return 0 for any other index.
bool validReceiver(int receiver) { return receiver == 0 || receiver == 1; }

}  // namespace

// ---- life ----

ARINC::ARINC() { clearArincTargets(); }

ARINC::~ARINC()
{
    // Both threads are joined here, so neither uses the object after it is destroyed.
    detachReader();
    detachWriter();
}

void createArinc()
{
    // Creates an object only when none is published; the release store makes the finished object
    // visible to acquire loads.
    if (!gArinc.load(kAcquire)) gArinc.store(new ARINC, kRelease);
}

void destroyArinc()
{
    stopArincLoadWorker();  // it uses gArinc
    // Exchanging before deleting means later loads see null rather than a freed object.
    delete gArinc.exchange(nullptr, std::memory_order_acq_rel);
}

void sendArincConfig()
{
    if (ARINC* arinc = gArinc.load(kAcquire)) arinc->sendConfig();
}

// ---- the link's two sides ----

void ARINC::attachReader(SerialPort* port)
{
    // Stops any earlier reader thread first, so the parser reset below runs while no thread reads.
    detachReader();
    // If the port cannot start input, nothing is bound and linkIn_ stays null.
    if (!port || !port->startInput()) return;
    // No thread runs: the parser starts afresh, and the version is asked for again.
    parseState_ = ParseState::idle;
    messageLength_ = 0;
    bootNibblePending_ = false;
    bootAssembly_ = 0;
    handshakeState_ = 0;
    auxFifo_.nibblePending = false;
    auxFifo_.assembly = 0;
    // Only the known bit is cleared; the rest of the old report stays until a new one arrives.
    versionReport_.fetch_and(~kVersionKnown, kRelaxed);

    linkIn_.store(port, kRelease);
    const host::Tick now = host::tick();
    // Both timers start from the attach, so silence and data loss are counted from now and not
    // from an older tick.
    lastMessageTick_.store(now, kRelaxed);
    port->lastDataTick.store(now, kRelaxed);
    port->dataTimeoutMs.store(kLinkDataTimeoutMs, kRelaxed);
    // Set before the thread starts because readerThread returns at once while it is 0.
    readerRunning_.store(1, kRelease);
    const bool started = threadStartAllowed("ARINC::reader") &&
                         reader_.start("ARINC::reader", [this] { readerThread(); }, host::kPriorityTimeCritical);
    // On failure every step of the attach is undone and the port is left stopped.
    if (!started) {
        readerRunning_.store(0, kRelease);
        port->stopInput();
        linkIn_.store(nullptr, kRelease);
        return;
    }
    // Asks only when the writer is bound as well.
    requestVersionIfBound();
}

void ARINC::detachReader()
{
    SerialPort* port = linkIn_.load(kAcquire);
    if (!port) return;
    // Cleared before the read is cancelled so that the loop exits as soon as the read returns.
    readerRunning_.store(0, kRelease);
    if (reader_.started()) {
        if (port) port->cancelRead();
        reader_.wait(host::kInfinite);
        reader_.close();
    }
    // The port is stopped only after the thread has been joined.
    port->stopInput();
    linkIn_.store(nullptr, kRelease);
}

void ARINC::attachWriter(SerialPort* port)
{
    detachWriter();
    if (!port || !port->startOutput()) return;
    {
        // Stored under outputLock_, so a concurrent send sees either no port or this one.
        std::lock_guard lock(outputLock_);
        linkOut_.store(port, kRelease);
    }
    // Resync, configuration, auxiliary rate and version request go out in this order, each through
    // the lock; all are refused while a firmware load is busy.
    sendResync();
    sendConfig();
    setBaud(baud.load(kRelaxed));
    requestVersionIfBound();

    // Clears a wake left set by an earlier detachWriter, so the new thread's first wait is not cut
    // short.
    writerWake_.reset();
    writerRunning_.store(1, kRelease);
    const bool started = threadStartAllowed("ARINC::writer") &&
                         writer_.start("ARINC::writer", [this] { writerThread(); }, host::kPriorityTimeCritical);
    if (!started) {
        writerRunning_.store(0, kRelease);
        std::lock_guard lock(outputLock_);
        port->stopOutput();
        linkOut_.store(nullptr, kRelease);
    }
}

void ARINC::detachWriter()
{
    SerialPort* port = linkOut_.load(kAcquire);
    if (!port) return;
    writerRunning_.store(0, kRelease);
    // Wakes the writer from its wait, so it sees the cleared flag without sleeping up to 1000 ms.
    writerWake_.set();
    if (writer_.started()) {
        writer_.wait(host::kInfinite);
        writer_.close();
    }
    // Stopped under the lock so that no send writes to the port while it stops.
    std::lock_guard lock(outputLock_);
    port->stopOutput();
    linkOut_.store(nullptr, kRelease);
}

// ---- sends ----

bool ARINC::writeLinkLocked(const std::uint8_t* bytes, std::uint32_t count)
{
    // The caller holds outputLock_; a partial write counts as a failure.
    SerialPort* out = linkOut_.load(kAcquire);
    if (!out) return false;
    std::uint32_t written = 0;
    return out->write(bytes, count, written) && written == count;
}

bool ARINC::sendLink(const std::uint8_t* bytes, std::uint32_t count, bool needsInput)
{
    std::lock_guard lock(outputLock_);
    // Checked under the lock: once the loader has sent "load", nothing else reaches the boot loader.
    if (isArincFirmwareLoadRunning()) return false;
    if (!linkOut_.load(kAcquire)) return false;
    // needsInput marks requests that expect a reply, which would be lost without a reader.
    if (needsInput && !linkIn_.load(kAcquire)) return false;
    return writeLinkLocked(bytes, count);
}

bool ARINC::sendConfig()
{
    // Flag 0x80 is set when the receive rate is not 1 and 0x40 when the transmit rate is not 1;
    // with both set the header is 0xA1 0xC0, followed by the five name bytes.
    std::uint8_t flags = 0;
    if (gArincReceiveRate.load(kRelaxed) != 1) flags |= 0x80;
    if (gArincTransmitRate.load(kRelaxed) != 1) flags |= 0x40;
    const std::uint8_t header[2] = {0xA1, flags};
    static constexpr std::uint8_t kName[5] = {'A', 'R', 'I', 'N', 'C'};
    std::lock_guard lock(outputLock_);
    if (isArincFirmwareLoadRunning() || !linkOut_.load(kAcquire)) return false;
    // Both writes happen under one lock so nothing interleaves; the result is true only when both
    // complete.
    const bool first = writeLinkLocked(header, sizeof header);
    const bool second = writeLinkLocked(kName, sizeof kName);
    return first && second;
}

bool ARINC::requestVersion()
{
    const bool sent = sendLink(&kRequestVersion, 1, true);
    // The request is timestamped only when it was sent, so a refused send does not delay the next
    // attempt.
    if (sent) {
        lastVersionRequest_.store(host::tick(), kRelaxed);
        versionRequested_.store(1, kRelaxed);
    }
    return sent;
}

bool ARINC::requestStatusType3() { return sendLink(&kRequestStatus3, 1, true); }

bool ARINC::sendResync() { return sendLink(kResync, sizeof kResync, false); }

void ARINC::requestVersionIfBound()
{
    if (isReaderBound() && isWriterBound()) requestVersion();
}

bool ARINC::requestVersionIfDue(host::Tick now)
{
    // Asks when the version is unknown or the link has been silent for 5000 ms, but not within
    // 2000 ms of an earlier request; returns true when it attempted a request.
    const bool known = (versionReport_.load(kRelaxed) & kVersionKnown) != 0;
    const bool silent = host::isOlderThan(now, lastMessageTick_.load(kRelaxed), kSilenceMs);
    if (known && !silent) return false;
    if (versionRequested_.load(kRelaxed) && host::isWithin(now, lastVersionRequest_.load(kRelaxed), kVersionRetryMs))
        return false;
    // Marked before sending, so even a refused send waits out the retry period.
    lastVersionRequest_.store(now, kRelaxed);
    versionRequested_.store(1, kRelaxed);
    requestVersion();
    return true;
}

bool ARINC::sendWord(std::uint32_t arincWord)
{
    // The checksum is the low five bits of the four module bytes' sum, carried in the header with
    // 0x80: 0x12+0x34+0x56+0x78 = 276, and 276 & 0x1F = 20, so the header is 0x94. wordMessage
    // checks the same sum.
    const std::uint32_t module = arincWordToModule(setArincOddParity(arincWord));
    const std::uint8_t b1 = static_cast<std::uint8_t>(module >> 24);
    const std::uint8_t b2 = static_cast<std::uint8_t>(module >> 16);
    const std::uint8_t b3 = static_cast<std::uint8_t>(module >> 8);
    const std::uint8_t b4 = static_cast<std::uint8_t>(module);
    const std::uint8_t checksum = static_cast<std::uint8_t>((b1 + b2 + b3 + b4) & 0x1F);
    const std::uint8_t message[5] = {static_cast<std::uint8_t>(0x80 | checksum), b1, b2, b3, b4};
    return sendLink(message, sizeof message, false);
}

bool ARINC::sendAuxiliaryRate(std::uint32_t rate)
{
    // 0x20 plus the rate code, then the six name bytes.
    const std::uint8_t message[7] = {static_cast<std::uint8_t>(0x20 + rateCode(rate)), 'S', 'E', 'R', 'I', 'A', 'L'};
    return sendLink(message, sizeof message, false);
}

// ---- version and counters ----

bool ARINC::getVersion(std::uint16_t& version) const
{
    const std::uint64_t r = versionReport_.load(kRelaxed);
    if (!(r & kVersionKnown)) return false;
    // The version is the low 16 bits of the report.
    version = static_cast<std::uint16_t>(r & 0xFFFF);
    return true;
}

bool ARINC::formatDate(char* out, std::size_t size) const
{
    const std::uint64_t r = versionReport_.load(kRelaxed);
    // Refused while no valid report is held, or when there is no room; snprintf truncates to size.
    if (!(r & kVersionKnown) || !out || size == 0) return false;
    const auto month = static_cast<unsigned>((r >> 16) & 0xFF);
    const auto day = static_cast<unsigned>((r >> 24) & 0xFF);
    const auto year = static_cast<unsigned>((r >> 32) & 0xFFFF);
    // The year is printed unpadded and the month and day with two digits each.
    std::snprintf(out, size, "%u-%02u-%02u", year, month, day);
    return true;
}

std::uint32_t ARINC::goodWordCount(int receiver) const
{
    return validReceiver(receiver) ? goodWords_[receiver].load(kRelaxed) : 0;
}

host::Tick ARINC::lastWordTick(int receiver) const
{
    return validReceiver(receiver) ? lastWordTick_[receiver].load(kRelaxed) : 0;
}

void ARINC::lastWordBytes(int receiver, std::uint8_t out[4]) const
{
    const std::uint32_t w = validReceiver(receiver) ? lastWordBytes_[receiver].load(kRelaxed) : 0;
    // Most significant byte first, in the order the bytes arrived, so out[0] is the first byte
    // after the header.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
}

std::uint32_t ARINC::decodedWordCount(int receiver) const
{
    return validReceiver(receiver) ? decodedWords_[receiver].load(kRelaxed) : 0;
}

// ---- the transmit block ----

void ARINC::storeTransmitBlock(const ArincTransmitBlock& block)
{
    std::lock_guard lock(transmitBlockLock_);
    // The lock covers the whole copy; copyTransmitBlock returns a copy so callers read it without
    // holding the lock.
    transmitBlock_ = block;
}

ArincTransmitBlock ARINC::copyTransmitBlock() const
{
    std::lock_guard lock(transmitBlockLock_);
    return transmitBlock_;
}

// ---- the reader ----

void ARINC::readerThread()
{
    WatchdogClient client("ARINC::reader", host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    // If a detach cleared the flag before the thread got going, it returns without entering the
    // loop.
    if (!readerRunning_.load(kAcquire)) return;
    // readerClient_ points at the client only while the loop runs.
    readerClient_ = &client;
    runGuardedRegion(kReaderRegion, kReaderRegion, [&] { readerLoop(client); });
    readerClient_ = nullptr;
}

void ARINC::readerLoop(WatchdogClient& client)
{
    std::uint8_t buffer[128];
    while (readerRunning_.load(kAcquire)) {
        client.kick(kWatchdogTimeoutMs, 0);
        SerialPort* port = linkIn_.load(kAcquire);
        std::uint32_t n = 0;
        // A failed read also covers cancelRead during a detach; the loop then rechecks its flag.
        if (!port || !port->read(buffer, sizeof buffer, n)) {
            host::sleep(100);  // the port is gone: do not spin
            continue;
        }
        receiveLinkBytes(buffer, n);
    }
}

void ARINC::receiveLinkBytes(const std::uint8_t* bytes, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) parseByte(bytes[i]);
}

void ARINC::parseByte(std::uint8_t b)
{
    // While a message is open every byte belongs to it; the parser returns to idle before
    // dispatching, so the handler finds the parser ready for the next byte.
    if (parseState_ != ParseState::idle) {
        // The bytes of a message count whatever their top bits.
        message_[messageLength_++] = b;
        if (messageLength_ < messageWanted_) return;
        const ParseState done = parseState_;
        parseState_ = ParseState::idle;
        if (done == ParseState::word) {
            wordMessage();
        } else {
            statusMessage();
        }
        return;
    }
    // The top three bits choose the channel and the low five carry the payload: 0x45 opens a
    // receiver 0 word whose checksum is 5.
    const std::uint8_t payload = b & 0x1F;
    switch (b >> 5) {
    case 0: auxiliaryNibble(payload); break;
    case 2:
    case 3:
        message_[0] = b;
        messageLength_ = 1;
        messageWanted_ = 5;
        parseState_ = ParseState::word;
        break;
    case 6: bootLoaderNibble(payload); break;
    case 7:
        // Status types above 3 are ignored. Lengths include the header: type 0 takes 7 bytes, type
        // 1 takes 3, types 2 and 3 take 2.
        if (payload > 3) break;
        // A version header clears the known bit until versionReport validates the new report.
        if (payload == 0) versionReport_.fetch_and(~kVersionKnown, kRelaxed);
        message_[0] = b;
        messageLength_ = 1;
        messageWanted_ = payload == 0 ? 7 : payload == 1 ? 3 : 2;
        parseState_ = ParseState::status;
        break;
    default: break;  // channels 1, 4 and 5 carry nothing towards the display
    }
}

void ARINC::auxiliaryNibble(std::uint8_t payload)
{
    // Payload bit 0x10 marks a high nibble: 0x1A followed by 0x05 yields 0xA5, matching how write
    // encodes bytes.
    if (payload & 0x10) {
        auxFifo_.assembly = static_cast<std::uint8_t>(payload << 4);
        auxFifo_.nibblePending = true;
    } else {
        // A low nibble whose high nibble was lost on the link makes no byte: passing it on as
        // 0x0N would put a wrong byte into the auxiliary device's stream.
        if (auxFifo_.nibblePending) auxFifo_.put(static_cast<std::uint8_t>(auxFifo_.assembly | (payload & 0x0F)));
        auxFifo_.nibblePending = false;
        auxFifo_.assembly = 0;
    }
    // Any auxiliary nibble counts as traffic for the silence and data-loss timers.
    refreshLastMessage(host::tick());
}

void ARINC::bootLoaderNibble(std::uint8_t payload)
{
    if (payload & 0x10) {
        bootAssembly_ = static_cast<std::uint8_t>(payload << 4);
        bootNibblePending_ = true;
        return;
    }
    // As on the auxiliary channel, a low nibble with no pending high nibble makes no byte.
    const bool complete = bootNibblePending_;
    const auto c = static_cast<std::uint8_t>(bootAssembly_ | (payload & 0x0F));
    bootNibblePending_ = false;
    bootAssembly_ = 0;
    if (complete) bootLoaderByte(c);
}

void ARINC::bootLoaderByte(std::uint8_t c)
{
    // The handshake runs 'B', then 'L'; if the image loads, stale input is flushed, the start is
    // sent and state 2 waits for 6. A failed image load returns to state 0.
    switch (handshakeState_) {
    case 0: handshakeState_ = c == 'B' ? 1 : 0; break;
    case 1:
        handshakeState_ = 0;
        if (c == 'L' && loadFirmwareImage()) {
            if (SerialPort* in = linkIn_.load(kAcquire)) in->flush();
            sendBootStart();
            handshakeState_ = 2;
        }
        break;
    default:
        // State 2: the boot loader acknowledges the start byte with 6; "B" starts over.
        if (c == 6) {
            handshakeState_ = 0;
            bootLoaderAcknowledged();
        } else {
            handshakeState_ = c == 'B' ? 1 : 0;
        }
        break;
    }
}

void ARINC::wordMessage()
{
    // The header's top bits pick the receiver, and its low five bits must equal the same sum that
    // sendWord computes.
    const int receiver = (message_[0] >> 5) == 2 ? 0 : 1;
    const unsigned expected = message_[0] & 0x1Fu;
    const unsigned sum = (message_[1] + message_[2] + message_[3] + message_[4]) & 0x1Fu;
    if (sum != expected) {
        gArincBadChecksums[receiver].fetch_add(1, kRelaxed);
        return;
    }
    const host::Tick now = host::tick();
    // Only words with a good checksum refresh the timers and are recorded.
    refreshLastMessage(now);
    record(message_, 5);
    const std::uint32_t module = static_cast<std::uint32_t>(message_[1]) << 24 |
                                 static_cast<std::uint32_t>(message_[2]) << 16 |
                                 static_cast<std::uint32_t>(message_[3]) << 8 | message_[4];
    // The raw bytes and the good-word count are stored before the parity check, so words that fail
    // parity still count as good.
    lastWordBytes_[receiver].store(module, kRelaxed);
    goodWords_[receiver].fetch_add(1, kRelaxed);
    lastWordTick_[receiver].store(now, kRelaxed);
    const std::uint32_t word = arincWordFromModule(module);
    if (!arincParityOk(word)) return;  // the module flagged a parity error: counted, not decoded
    // During an output test, words go to the test's count only and are neither decoded nor counted
    // in decodedWords_.
    if (outputTestRunning()) {
        countOutputTestWord(word, receiver);
        return;
    }
    decodedWords_[receiver].fetch_add(1, kRelaxed);
    decodeWord(word, receiver);
}

void ARINC::statusMessage()
{
    switch (message_[0] & 0x1F) {
    case 0: versionReport(); break;
    case 1:
        // Bit n of the first byte counts for receiver 0, and bit n of the second for receiver 1;
        // bit 0x80 of the second also asks for status type 3.
        for (int n = 0; n < 8; ++n) {
            if (message_[1] & (1u << n)) gArincStatusFlagCounts[0][n].fetch_add(1, kRelaxed);
            if (message_[2] & (1u << n)) gArincStatusFlagCounts[1][n].fetch_add(1, kRelaxed);
        }
        record(message_, 3);
        if (message_[2] & 0x80) requestStatusType3();
        break;
    default: record(message_, 2); break;  // status types 2 and 3 are only recorded
    }
}

void ARINC::versionReport()
{
    // Valid means a nonzero version, a year from 2003 to 2100, a month from 1 to 12 and a day from
    // 1 to 31. An invalid report is still stored but without the known bit, so getVersion and
    // formatDate refuse it.
    const std::uint32_t version = static_cast<std::uint32_t>(message_[1]) << 8 | message_[2];
    const unsigned month = bcd(message_[3]);
    const unsigned day = bcd(message_[4]);
    // Two BCD bytes give the century part and the last two digits: 0x19 and 0x99 make 19 x 100 +
    // 99 = 1999.
    const unsigned year = bcd(message_[5]) * 100 + bcd(message_[6]);
    const bool valid = version != 0 && year >= 2003 && year <= 2100 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
    std::uint64_t r = version | static_cast<std::uint64_t>(month & 0xFF) << 16 |
                      static_cast<std::uint64_t>(day & 0xFF) << 24 | static_cast<std::uint64_t>(year & 0xFFFF) << 32;
    if (valid) r |= kVersionKnown;
    versionReport_.store(r, kRelaxed);
    if (valid) refreshLastMessage(host::tick());
    record(message_, 7);
}

void ARINC::refreshLastMessage(host::Tick now)
{
    lastMessageTick_.store(now, kRelaxed);
    // The port's lastDataTick feeds the data-loss check that attachReader set to
    // kLinkDataTimeoutMs.
    if (SerialPort* in = linkIn_.load(kAcquire)) in->lastDataTick.store(now, kRelaxed);
}

void ARINC::record(const std::uint8_t* bytes, std::uint32_t count)
{
    // Records only while recording is on, on kDemoChannel.
    if (!gDemoRecording.load(kRelaxed)) return;
    if (DemoRecorder* recorder = gDemoRecorder) recorder->record(kDemoChannel, bytes, count);
}

// ---- the writer ----

void ARINC::writerThread()
{
    WatchdogClient client("ARINC::writer", host::currentThreadId(), host::kCurrentThreadPseudoHandle);
    // Returns at once if a detach cleared the flag before the thread ran.
    if (!writerRunning_.load(kAcquire)) return;
    runGuardedRegion(kWriterRegion, kWriterRegion, [&] { writerLoop(client); });
}

void ARINC::writerLoop(WatchdogClient& client)
{
    while (writerRunning_.load(kAcquire)) {
        client.kick(kWatchdogTimeoutMs, 0);
        // While a load is busy the writer sends nothing; it keeps kicking the watchdog and
        // waiting.
        if (isArincFirmwareLoadRunning()) {
            writerWake_.wait(kWriterLongestWaitMs);
            continue;
        }
        const host::Tick now = host::tick();
        // The version timer runs even during an output test; labels do not.
        requestVersionIfDue(now);
        if (outputTestRunning()) {
            writerWake_.wait(kWriterLongestWaitMs);
            continue;
        }
        // sendDueLabels gives the wait until the next label falls due, capped at 1000 ms; 0 loops
        // again at once.
        std::uint32_t wait = sendDueLabels(now);
        if (wait > kWriterLongestWaitMs) wait = kWriterLongestWaitMs;
        if (wait > 0) writerWake_.wait(wait);
    }
}

// ---- the auxiliary port ----

void ARINC::setBaud(std::uint32_t rate)
{
    // The rate is stored even if the send is refused, so a later attachWriter sends it again.
    baud.store(rate, kRelaxed);
    sendAuxiliaryRate(rate);
}

bool ARINC::startInput()
{
    int expected = 0;
    // Only one registration at a time: a second start fails until stopInput. The 1000 ms read
    // timeout applies, and dropCancel clears any earlier cancel.
    if (!auxInputRegistered_.compare_exchange_strong(expected, 1, kRelaxed)) return false;
    auxFifo_.setReadTimeout(1000);
    auxFifo_.dropCancel();
    return true;
}

bool ARINC::stopInput()
{
    auxInputRegistered_.store(0, kRelaxed);
    // Clears the data-loss fields, so this port has no timeout and no last-data tick after it
    // stops.
    dataTimeoutMs.store(0, kRelaxed);
    lastDataTick.store(0, kRelaxed);
    return true;
}

bool ARINC::startOutput()
{
    int expected = 0;
    return auxOutputRegistered_.compare_exchange_strong(expected, 1, kRelaxed);
}

bool ARINC::stopOutput()
{
    auxOutputRegistered_.store(0, kRelaxed);
    return true;
}

bool ARINC::read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count)
{
    return auxFifo_.read(buffer, maximum, count);
}

void ARINC::cancelRead() { auxFifo_.cancelRead(); }

bool ARINC::write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written)
{
    written = 0;
    std::lock_guard lock(outputLock_);
    // While a firmware load runs the link carries only the boot loader's bytes (checked under the
    // lock, so that no write slips in after the loader's "load").
    if (isArincFirmwareLoadRunning()) {
        // Reports every byte as written, so the caller does not retry; the bytes are dropped.
        written = count;
        return true;
    }
    SerialPort* out = linkOut_.load(kAcquire);
    if (!out) return false;
    // Each byte becomes two channel-0 bytes, 0x10 with the high nibble and then the low nibble:
    // 0xA5 goes out as 0x1A 0x05. Up to 128 bytes fit the stack buffer; larger writes use the
    // heap, and an allocation failure returns false with nothing written.
    const std::uint32_t encoded = 2 * count;
    std::uint8_t small[256];
    std::vector<std::uint8_t> large;
    std::uint8_t* buffer = small;
    if (encoded > sizeof small) {
        try {
            large.resize(encoded);
        } catch (const std::bad_alloc&) {
            return false;
        }
        buffer = large.data();
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        buffer[2 * i] = static_cast<std::uint8_t>(0x10 | (bytes[i] >> 4));
        buffer[2 * i + 1] = static_cast<std::uint8_t>(bytes[i] & 0x0F);
    }
    std::uint32_t sent = 0;
    const bool ok = out->write(buffer, encoded, sent);
    // Half the bytes sent, rounded down, so a split pair does not count as written.
    written = sent / 2;
    return ok;
}

std::uint32_t ARINC::receivedCount() { return auxFifo_.receivedCount(); }
void ARINC::resetReceivedCount() { auxFifo_.resetReceivedCount(); }
// Flush drops the received bytes the FIFO holds.
void ARINC::flush() { discardReceived(); }
void ARINC::setReadTimeout(std::uint32_t ms) { auxFifo_.setReadTimeout(ms); }
std::uint32_t ARINC::overflowCount() { return auxFifo_.overflowCount(); }
std::uint32_t ARINC::readTimeout() const { return auxFifo_.readTimeout(); }
