/*
 * Simulates the module's end of one serial line. A reader thread passes each byte from the link to
 * parse. While the boot loader is active, parse hands the byte to bootByte; otherwise it builds
 * channel-tagged messages, records what it decodes in log_ under mutex_, and wakes waitUntil
 * callers. An optional second thread re-encodes bytes from the auxiliary link onto the main line.
 * Every outgoing message goes through write, which holds writeMutex_ so that messages sent from
 * different threads never interleave; bootMutex_ is taken before mutex_ and writeMutex_.
 */
#include "sim/arinc_module_sim.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <utility>

namespace sim {
namespace {

// Keeps only the last two decimal digits, with the tens in the high nibble: 11 gives 0x11, 2011 /
// 100 = 20 gives 0x20, and 123 gives 0x23.
std::uint8_t toBcd(unsigned v) { return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

// Counts the set bits of all 32 and reports whether the count is odd.
bool oddParity(std::uint32_t word)
{
    int ones = 0;
    for (int i = 0; i < 32; ++i) ones += (word >> i) & 1;
    return ones % 2 == 1;
}

}  // namespace

ArincModuleSim::ArincModuleSim(std::unique_ptr<SimLink> link, ArincModuleSimConfig config,
                               std::unique_ptr<SimLink> auxiliary)
    : link_(std::move(link)), auxiliary_(std::move(auxiliary)), loopBack_(config.loopBack), config_(config),
      bootScript_(config.bootLoader)
{
    // The threads start in the body, after every member (link_, auxiliary_, config_, bootScript_)
    // has been initialised.
    reader_.start("ArincModuleSim::reader", [this] { readerLoop(); });
    if (auxiliary_) auxiliaryReader_.start("ArincModuleSim::aux", [this] { auxiliaryLoop(); });
}

ArincModuleSim::~ArincModuleSim()
{
    // Each loop checks running_ after a read that times out within 50 ms, so the joins below
    // finish within about one read.
    running_.store(false);
    if (reader_.started()) reader_.wait(host::kInfinite);
    if (auxiliaryReader_.started()) auxiliaryReader_.wait(host::kInfinite);
}

void ArincModuleSim::setVersion(std::uint16_t version, std::uint16_t year, std::uint8_t month, std::uint8_t day)
{
    std::lock_guard lock(mutex_);
    config_.version = version;
    config_.year = year;
    config_.month = month;
    config_.day = day;
}

ArincModuleSimLog ArincModuleSim::log() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

bool ArincModuleSim::waitUntil(const std::function<bool(const ArincModuleSimLog&)>& pred, std::uint32_t timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // The predicate is evaluated under mutex_ before the first wait and after each notify, so a
    // log that already satisfies it returns true at once.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(log_); });
}

void ArincModuleSim::readerLoop()
{
    std::array<std::uint8_t, 256> buffer{};
    while (running_.load() && !link_->stopped()) {
        // Reads up to 256 bytes with a 50 ms timeout, then passes them on byte by byte.
        const std::size_t n = link_->read(buffer, 50);
        if (n > 0) received(buffer.data(), n);
    }
}

void ArincModuleSim::auxiliaryLoop()
{
    std::array<std::uint8_t, 128> buffer{};
    while (running_.load() && !auxiliary_->stopped()) {
        const std::size_t n = auxiliary_->read(buffer, 50);
        // While silent, bytes from the auxiliary device are still read but are dropped.
        if (n > 0 && !silent_.load()) sendAuxiliary({buffer.data(), n});
    }
}

void ArincModuleSim::write(const std::uint8_t* bytes, std::size_t count)
{
    // Holding writeMutex_ keeps each message contiguous on the line when the reader, the auxiliary
    // thread and test threads all write.
    std::lock_guard lock(writeMutex_);
    link_->write({bytes, count});
}

void ArincModuleSim::sendRaw(std::span<const std::uint8_t> bytes) { write(bytes.data(), bytes.size()); }

void ArincModuleSim::sendAuxiliary(std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // Each byte becomes a channel-0 pair, high nibble first and flagged by bit 4: 0xA5 is sent
        // as 0x1A, 0x05.
        out.push_back(static_cast<std::uint8_t>(0x10 | (b >> 4)));
        out.push_back(static_cast<std::uint8_t>(b & 0x0F));
    }
    write(out.data(), out.size());
}

void ArincModuleSim::sendWordMessage(int receiver, std::uint32_t arincWord, bool parityError, bool corrupt)
{
    // Bit 32 is masked off before conversion; in module order, bit 8 then carries the parity-error
    // flag.
    std::uint32_t module = simArincToModule(arincWord & 0x7FFFFFFFu);
    if (parityError) module |= 1u << 8;
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(module >> 24), static_cast<std::uint8_t>(module >> 16),
                               static_cast<std::uint8_t>(module >> 8), static_cast<std::uint8_t>(module)};
    // The checksum is the byte sum mod 32. Corrupting it adds one, also mod 32, so a sum of 31
    // becomes 0. Receiver 0 gets header 0x40; any other number gets 0x60.
    unsigned sum = (b[0] + b[1] + b[2] + b[3]) & 0x1Fu;
    if (corrupt) sum = (sum + 1) & 0x1Fu;
    const std::uint8_t header = static_cast<std::uint8_t>((receiver == 0 ? 0x40 : 0x60) | sum);
    const std::uint8_t message[5] = {header, b[0], b[1], b[2], b[3]};
    write(message, sizeof message);
}

void ArincModuleSim::sendReceivedWord(int receiver, std::uint32_t arincWord, bool parityError)
{
    // Only this path checks silent_; sendCorruptWord, the status sends and sendRaw write even
    // while silent.
    if (silent_.load()) return;
    sendWordMessage(receiver, arincWord, parityError, false);
}

void ArincModuleSim::sendCorruptWord(int receiver, std::uint32_t arincWord)
{
    sendWordMessage(receiver, arincWord, false, true);
}

void ArincModuleSim::sendStatusFlags(std::uint8_t first, std::uint8_t second)
{
    const std::uint8_t message[3] = {0xE1, first, second};
    write(message, sizeof message);
}

void ArincModuleSim::sendStatus(int type, std::uint8_t value)
{
    // Type 2 gives 0xE2; every other type gives 0xE3.
    const std::uint8_t message[2] = {static_cast<std::uint8_t>(type == 2 ? 0xE2 : 0xE3), value};
    write(message, sizeof message);
}

void ArincModuleSim::sendVersion()
{
    // The config is copied under mutex_ so that write runs without holding it. Version 21 is sent
    // as 0x00, 0x15, and year 2011 as 0x20, 0x11.
    ArincModuleSimConfig c;
    {
        std::lock_guard lock(mutex_);
        c = config_;
    }
    const std::uint8_t message[7] = {0xE0,
                                     static_cast<std::uint8_t>(c.version >> 8),
                                     static_cast<std::uint8_t>(c.version & 0xFF),
                                     toBcd(c.month),
                                     toBcd(c.day),
                                     toBcd(c.year / 100),
                                     toBcd(c.year % 100)};
    write(message, sizeof message);
}

void ArincModuleSim::received(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) parse(bytes[i]);
}

void ArincModuleSim::parse(std::uint8_t b)
{
    {
        // Once the boot loader is active, every byte goes to bootByte with bootMutex_ held,
        // bypassing the channel decoding below.
        std::lock_guard boot(bootMutex_);
        if (boot_ != Boot::off) {
            bootByte(b);
            return;
        }
    }
    // Bytes are collected until wanted_. The state returns to idle before the message is handled,
    // so a rejected message cannot stall the parser.
    if (state_ != State::idle) {
        message_[length_++] = b;
        if (length_ < wanted_) return;
        const State done = state_;
        state_ = State::idle;
        std::lock_guard lock(mutex_);
        if (done == State::word) {
            const unsigned sum = (message_[1] + message_[2] + message_[3] + message_[4]) & 0x1Fu;
            // The header's low five bits must equal the sum of the four word bytes mod 32.
            if (sum != (message_[0] & 0x1Fu)) {
                ++log_.badWordChecksums;
            } else {
                const std::uint32_t module = static_cast<std::uint32_t>(message_[1]) << 24 |
                                             static_cast<std::uint32_t>(message_[2]) << 16 |
                                             static_cast<std::uint32_t>(message_[3]) << 8 | message_[4];
                const std::uint32_t word = simArincFromModule(module);
                if (!oddParity(word)) ++log_.badTransmitParity;
                log_.transmittedWords.push_back(word);
                // The echo is written while mutex_ is held, so here writeMutex_ is taken inside
                // mutex_.
                if (loopBack_.load() && !silent_.load()) {
                    sendWordMessage(0, word, false, false);
                    sendWordMessage(1, word, false, false);
                }
            }
        } else {
            const bool rate = done == State::rate;
            const char* text = rate ? "SERIAL" : "ARINC";
            // A rate message is the header plus "SERIAL" from index 1 (7 bytes). A configuration
            // message is 0xA1, the flag byte and "ARINC" from index 2 (7 bytes). Any differing
            // character counts as malformed.
            const std::size_t first = rate ? 1 : 2;
            bool good = true;
            for (std::size_t k = first; k < wanted_; ++k) good = good && message_[k] == static_cast<std::uint8_t>(text[k - first]);
            if (!good) {
                ++log_.malformed;
            } else if (rate) {
                log_.rateCodes.push_back(message_[0] & 0x1F);
            } else {
                log_.configurationFlags.push_back(message_[1]);
            }
        }
        changed_.notify_all();
        return;
    }
    // The channel is in bits 7-5 and the payload in bits 4-0.
    const std::uint8_t payload = b & 0x1F;
    switch (b >> 5) {
    case 0:
        // A flagged byte holds the high nibble, and a second one replaces it. An unflagged byte
        // with no high nibble pending is ignored.
        if (payload & 0x10) {
            auxPending_ = true;
            auxHigh_ = payload & 0x0F;
        } else if (auxPending_) {
            auxPending_ = false;
            const auto data = static_cast<std::uint8_t>(auxHigh_ << 4 | payload);
            if (auxiliary_ && !silent_.load()) auxiliary_->write({&data, 1});
            std::lock_guard lock(mutex_);
            log_.auxiliaryBytes.push_back(data);
            changed_.notify_all();
        }
        break;
    case 1:
        message_[0] = b;
        length_ = 1;
        wanted_ = 7;
        state_ = State::rate;
        break;
    // Channel 4 covers headers 0x80-0x9F, which start a word for the transmitter.
    case 4:
        message_[0] = b;
        length_ = 1;
        wanted_ = 5;
        state_ = State::word;
        break;
    case 5:
        // On channel 5 only 0xA1 starts a configuration; every other channel-5 byte is dropped.
        if (b != 0xA1) break;
        message_[0] = b;
        length_ = 1;
        wanted_ = 7;
        state_ = State::configuration;
        break;
    // Command bytes use the same nibble-pair scheme as channel 0.
    case 6:
        if (payload & 0x10) {
            commandPending_ = true;
            commandHigh_ = payload & 0x0F;
        } else if (commandPending_) {
            commandPending_ = false;
            commandByte(static_cast<std::uint8_t>(commandHigh_ << 4 | payload));
        }
        break;
    case 7:
        // Payload 0 asks for the version and payload 3 for status type 3; the other payloads are
        // ignored. The request is logged and notified before the reply is written.
        if (payload == 0) {
            {
                std::lock_guard lock(mutex_);
                ++log_.versionRequests;
                changed_.notify_all();
            }
            if (!silent_.load()) sendVersion();
        } else if (payload == 3) {
            std::uint8_t value;
            {
                std::lock_guard lock(mutex_);
                ++log_.statusType3Requests;
                value = config_.statusType3;
                changed_.notify_all();
            }
            if (!silent_.load()) sendStatus(3, value);
        }
        break;
    default: break;
    }
}

void ArincModuleSim::commandByte(std::uint8_t c)
{
    // Keeps a sliding window of the last four command bytes.
    commands_.push_back(c);
    if (commands_.size() > 4) commands_.erase(commands_.begin());
    if (commands_.size() < 4) return;
    const bool resync = commands_[0] == 0 && commands_[1] == 0 && commands_[2] == 0 && commands_[3] == 0;
    const bool load = commands_[0] == 'l' && commands_[1] == 'o' && commands_[2] == 'a' && commands_[3] == 'd';
    if (!resync && !load) return;
    // Clearing after a match means no byte counts towards two overlapping matches.
    commands_.clear();
    {
        std::lock_guard lock(mutex_);
        if (resync) ++log_.resyncs;
        if (load) ++log_.loadCommands;
        changed_.notify_all();
    }
    // When silent, or when the script has no boot loader, "load" is only logged.
    if (!load || silent_.load()) return;
    std::lock_guard boot(bootMutex_);
    if (bootScript_.present) enterBootLoaderLocked(true);
}

// ---- the boot loader ----

void ArincModuleSim::setBootLoader(const ArincBootLoaderScript& script)
{
    std::lock_guard boot(bootMutex_);
    bootScript_ = script;
}

void ArincModuleSim::startBootLoader(bool announce)
{
    std::lock_guard boot(bootMutex_);
    enterBootLoaderLocked(announce);
}

void ArincModuleSim::acknowledgeStart()
{
    std::lock_guard boot(bootMutex_);
    acknowledgeStartLocked();
}

void ArincModuleSim::sendBootText(std::string_view text)
{
    std::vector<std::uint8_t> out;
    for (char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        // Each character becomes a channel-6 pair, 0xD0 plus the high nibble and then 0xC0 plus
        // the low nibble: "B" (0x42) is sent as 0xD4, 0xC2.
        out.push_back(static_cast<std::uint8_t>(0xC0 | 0x10 | (c >> 4)));
        out.push_back(static_cast<std::uint8_t>(0xC0 | (c & 0x0F)));
    }
    write(out.data(), out.size());
}

void ArincModuleSim::enterBootLoaderLocked(bool announce)
{
    // Resets any partial line and the count of 0x15 bytes, so every entry starts fresh.
    boot_ = Boot::waitingForStart;
    bootLine_.clear();
    giveUpBytes_ = 0;
    {
        std::lock_guard lock(mutex_);
        log_.inBootLoader = true;
        changed_.notify_all();
    }
    if (announce) sendBootText("BL");
}

void ArincModuleSim::acknowledgeStartLocked()
{
    boot_ = Boot::lines;
    bootLine_.clear();
    giveUpBytes_ = 0;
    // The acknowledgement goes out as the channel-6 pair 0xD0, 0xC6, not as the raw byte 6.
    sendBootText(std::string_view("\x06", 1));
}

void ArincModuleSim::leaveBootLoaderLocked()
{
    boot_ = Boot::off;
    bootLine_.clear();
    std::lock_guard lock(mutex_);
    log_.inBootLoader = false;
    changed_.notify_all();
}

void ArincModuleSim::bootByte(std::uint8_t b)
{
    // While waiting, 0x16 counts as a start and every other byte counts as stray. If the script
    // does not answer the start, the loader keeps waiting until acknowledgeStart.
    if (boot_ == Boot::waitingForStart) {
        const bool start = b == 0x16;
        {
            std::lock_guard lock(mutex_);
            if (start) {
                ++log_.bootStarts;
            } else {
                ++log_.bootStrayBytes;
            }
            changed_.notify_all();
        }
        if (start && bootScript_.answerStart) acknowledgeStartLocked();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        log_.bootBytes.push_back(static_cast<char>(b));
    }
    // 0x15 counts towards giving up only at the start of a line, and three must come in a row. Any
    // other byte resets the count, and a 0x15 inside a line is simply kept as text.
    if (b == 0x15 && bootLine_.empty()) {
        if (++giveUpBytes_ == 3) {
            {
                std::lock_guard lock(mutex_);
                ++log_.bootGiveUps;
            }
            leaveBootLoaderLocked();
        }
        return;
    }
    giveUpBytes_ = 0;
    // A line ends at CR or LF. An empty line, such as the LF after a CR or the terminator after a
    // record that already completed, is skipped.
    if (b == '\r' || b == '\n') {
        if (!bootLine_.empty()) bootLineComplete();
        return;
    }
    bootLine_.push_back(static_cast<char>(b));
    // A record is complete once it has the characters its length byte announces.
    if (bootLine_.size() >= 11 && bootLine_[0] == ':') {
        unsigned count = 0;
        if (std::sscanf(bootLine_.c_str() + 1, "%2x", &count) == 1 && bootLine_.size() == 11 + 2 * count)
            bootLineComplete();
    }
}

void ArincModuleSim::bootLineComplete()
{
    const std::string line = std::exchange(bootLine_, {});
    int index = 0;
    {
        std::lock_guard lock(mutex_);
        // index is the zero-based position of this line among all lines logged, counting any lines
        // after the loader fell silent.
        index = static_cast<int>(log_.bootLines.size());
        log_.bootLines.push_back(line);
        changed_.notify_all();
    }
    const std::uint8_t ack = 6, abort = 24;
    // The abort check comes before the silence check, so abortAtLine still answers 24 on a line
    // that falls in the silent range.
    if (bootScript_.abortAtLine == index) {
        write(&abort, 1);
        leaveBootLoaderLocked();
        return;
    }
    if (bootScript_.silentFromLine >= 0 && index >= bootScript_.silentFromLine) return;
    // Only the exact end-record text ends the load. Its acknowledgement is optional, but the
    // loader is left either way.
    if (line == ":00000001FF") {
        if (bootScript_.answerEndRecord) write(&ack, 1);
        {
            std::lock_guard lock(mutex_);
            ++log_.bootCompleted;
        }
        leaveBootLoaderLocked();
        return;
    }
    write(&ack, 1);
}

}  // namespace sim
