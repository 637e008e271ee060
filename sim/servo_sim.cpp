/*
 * Acts as the pitch and roll servos on one line: a byte with bit 7 set starts a command (address
 * in bits 5-6, code in the low five bits), a byte without it is an argument, and while a unit is
 * in boot stage 2 its bit-7 bytes go to the boot loader instead. Bytes come from the reader thread
 * or from respond(), which points capture_ at a local vector so send() collects the reply rather
 * than writing to the link. Test settings and counters are per-unit atomics; the loaded image is
 * read and written under imageMutex_.
 */
#include "sim/servo_sim.h"

#include <algorithm>
#include <array>

namespace sim {
namespace {

constexpr std::uint8_t kMove = 0x0E;
constexpr std::uint8_t kRelease = 0x10;
constexpr std::uint8_t kVersion = 0x11;
constexpr std::uint8_t kStatus = 0x12;
constexpr std::uint8_t kLoad = 0x13;
constexpr std::uint8_t kTorque = 0x1D;
constexpr std::uint8_t kHold = 0x1E;
constexpr std::uint8_t kBootRequest = 0x17;
constexpr std::uint8_t kSoftwareStart = 0x1C;
constexpr std::size_t kBootBlock = 64;

// The checksum keeps only the low seven bits, so it can never look like a command byte; for pitch
// Move by 5, 0xCE + 0x05 = 0xD3 gives 0x53.
std::uint8_t sum7(std::initializer_list<std::uint8_t> bytes)
{
    unsigned s = 0;
    for (std::uint8_t b : bytes) s += b;
    return static_cast<std::uint8_t>(s & 0x7F);
}

// Argument bytes a command carries (before the padding zeros, which carry nothing).
int argumentsOf(std::uint8_t code)
{
    // Every other code takes no argument bytes and is answered as soon as its command byte
    // arrives.
    if (code == kMove) return 2;  // steps, checksum
    if (code == kTorque) return 1;
    return 0;
}

}  // namespace

ServoSim::ServoSim(std::unique_ptr<SimLink> link, ServoSimConfig config) : link_(std::move(link)), config_(config)
{
    // Without a link no thread runs and respond() is the only way in.
    if (link_) reader_.start("ServoSim::reader", [this] { readerLoop(); });
}

ServoSim::~ServoSim()
{
    // The reader loop sees this flag after its current read times out, so the wait ends.
    running_.store(false);
    if (reader_.started()) reader_.wait(host::kInfinite);
}

std::vector<std::uint8_t> ServoSim::respond(const std::uint8_t* bytes, std::size_t count)
{
    std::vector<std::uint8_t> answer;
    {
        // capture_ is set under the same lock send() takes, so every byte sent while received()
        // runs lands in answer; it is cleared before returning so later replies go to the link
        // again.
        std::lock_guard lock(writeMutex_);
        capture_ = &answer;
    }
    received(bytes, count);
    std::lock_guard lock(writeMutex_);
    capture_ = nullptr;
    return answer;
}

void ServoSim::setButton(int servo, bool pressed)
{
    // The mask wraps any servo number into units_, so 6 reaches unit 2. A press also latches
    // wasPressed, which answer() turns into an engage once the button is up again.
    Unit& u = units_[servo & 3];
    if (pressed) u.wasPressed.store(true);
    u.button.store(pressed);
}

void ServoSim::setFault(int servo, bool fault) { units_[servo & 3].fault.store(fault); }
void ServoSim::setCommFault(int servo, bool fault) { units_[servo & 3].commFault.store(fault); }
void ServoSim::setSilent(int servo, bool silent) { units_[servo & 3].silent.store(silent); }
void ServoSim::setBootLoader(int servo, bool boot) { units_[servo & 3].boot.store(boot); }
bool ServoSim::engaged(int servo) const { return units_[servo & 3].engaged.load(); }
int ServoSim::torque(int servo) const { return units_[servo & 3].torque.load(); }
int ServoSim::movesReceived(int servo) const { return units_[servo & 3].moves.load(); }
int ServoSim::lastMoveSteps(int servo) const { return units_[servo & 3].lastMove.load(); }
int ServoSim::holdsReceived(int servo) const { return units_[servo & 3].holds.load(); }
int ServoSim::releasesReceived(int servo) const { return units_[servo & 3].releases.load(); }
int ServoSim::queriesReceived(int servo) const { return units_[servo & 3].queries.load(); }
void ServoSim::setBootSilent(int servo, bool silent) { units_[servo & 3].bootSilent.store(silent); }
void ServoSim::dropBlockAcknowledgement(int servo, int block) { units_[servo & 3].dropBlock.store(block); }
int ServoSim::blocksReceived(int servo) const { return units_[servo & 3].blocks.load(); }
int ServoSim::bootRequests(int servo) const { return units_[servo & 3].bootRequests.load(); }

std::vector<std::uint8_t> ServoSim::receivedImage(int servo) const
{
    std::lock_guard lock(imageMutex_);
    return units_[servo & 3].image;
}

std::uint8_t ServoSim::bootAnswer(int address) const
{
    const std::uint8_t low = config_.hardwareKind >= 2 ? 14 : 15;
    // For pitch (address 2), kind 1 gives 0x80 | 0x40 | 15 = 0xCF and kind 2 gives 0xCE.
    return static_cast<std::uint8_t>(0x80 | (address << 5) | low);
}

void ServoSim::bootRequest(int address)
{
    Unit& u = units_[address];
    // Requests are counted even when unanswered, but stage 1 is only set on an answer, so a silent
    // loader never accepts the software start that command() checks for.
    u.bootRequests.fetch_add(1);
    if (u.bootSilent.load() || u.silent.load()) return;
    u.bootStage = 1;
    const std::uint8_t s = bootAnswer(address);
    send(&s, 1);
}

void ServoSim::softwareStart(int address)
{
    Unit& u = units_[address];
    const bool large = config_.hardwareKind >= 2;
    u.bootStage = 2;
    // With kind 1 the image is 4096 bytes of 0xFF and loading starts at 2048, so 32 blocks of 64
    // bytes fill it.
    u.offset = large ? 4096 : 2048;
    u.highNibble = -1;
    u.block.clear();
    std::lock_guard lock(imageMutex_);
    u.image.assign(large ? 8192 : 4096, 0xFF);
}

void ServoSim::bootByte(int address, std::uint8_t b)
{
    Unit& u = units_[address];
    // Bit 4 marks the high-nibble byte (0x90 + address*32 + nibble); a second high byte replaces
    // the first.
    if (b & 0x10) {
        u.highNibble = b & 0x0F;
        return;
    }
    if (u.highNibble < 0) return;  // a low nibble without its high one
    u.block.push_back(static_cast<std::uint8_t>((u.highNibble << 4) | (b & 0x0F)));
    u.highNibble = -1;
    if (u.block.size() < kBootBlock) return;
    bool done = false;
    {
        std::lock_guard lock(imageMutex_);
        // A block that would run past the image is not copied, but the offset still moves on, so
        // the load still ends.
        if (u.offset + kBootBlock <= u.image.size())
            std::copy(u.block.begin(), u.block.end(), u.image.begin() + u.offset);
        u.offset += kBootBlock;
        done = u.offset >= u.image.size();
    }
    u.block.clear();
    // blocks is never reset by a software start, so the index compared with dropBlock keeps
    // counting across loads.
    const int index = u.blocks.fetch_add(1);
    // Back at stage 0, this unit's bytes are parsed as commands again.
    if (done) u.bootStage = 0;  // the new software runs
    if (index == u.dropBlock.load()) return;
    const std::uint8_t s = bootAnswer(address);
    send(&s, 1);
}

void ServoSim::readerLoop()
{
    std::array<std::uint8_t, 128> buffer{};
    while (running_.load() && !link_->stopped()) {
        const std::size_t n = link_->read(buffer, 50);
        if (n > 0) received(buffer.data(), n);
    }
}

void ServoSim::received(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        // Bytes without bit 7 are dropped when no command is waiting for arguments (address_ is
        // -1).
        if ((b & 0x80) && units_[(b >> 5) & 3].bootStage == 2) {
            bootByte((b >> 5) & 3, b);
        } else if (b & 0x80) {
            command(b);
        } else if (address_ >= 0) {
            argument(b);
        }
    }
}

void ServoSim::command(std::uint8_t first)
{
    // A new command byte discards any half-received one and its arguments.
    address_ = (first >> 5) & 3;
    code_ = first & 0x1F;
    argCount_ = 0;
    // A software start outside stage 1 falls through and gets an ordinary answer like any unknown
    // code.
    if (code_ == kBootRequest || (code_ == kSoftwareStart && units_[address_].bootStage == 1)) {
        const int a = address_;
        address_ = -1;
        if (code_ == kBootRequest) bootRequest(a);
        else softwareStart(a);
        return;
    }
    if (argumentsOf(code_) == 0) {
        const int a = address_;
        address_ = -1;
        answer(a, code_, 0);
    }
}

void ServoSim::argument(std::uint8_t b)
{
    // argumentsOf returns at most 2, which args_ holds.
    args_[argCount_++] = b;
    if (argCount_ < argumentsOf(code_)) return;
    const int a = address_;
    address_ = -1;
    if (code_ == kMove) {
        const std::uint8_t commandByte = static_cast<std::uint8_t>(0x80 + a * 32 + kMove);
        // A Move whose checksum fails is counted and gets no reply at all.
        if (sum7({commandByte, args_[0]}) != args_[1]) {
            badChecksums_.fetch_add(1);
            return;
        }
        // Steps are 7-bit two's complement with bit 6 as sign: 0x7B gives 123 - 128 = -5.
        const int steps = (args_[0] & 0x40) ? static_cast<int>(args_[0]) - 128 : args_[0];
        answer(a, kMove, steps);
        return;
    }
    answer(a, code_, args_[0]);
}

std::uint8_t ServoSim::status(int address, bool replyFollows)
{
    Unit& u = units_[address];
    std::uint8_t bits = 0;
    if (!u.button.load()) bits |= 0x01;
    if (u.fault.load()) bits |= 0x02;
    if (replyFollows) bits |= 0x08;
    if (u.commFault.load()) bits |= 0x10;
    return static_cast<std::uint8_t>(0x80 | (address << 5) | bits);
}

void ServoSim::answer(int address, std::uint8_t code, int argument)
{
    // Only pitch and roll exist; commands for addresses 0 and 1 are parsed but never acted on or
    // answered.
    if (address != 2 && address != 3) return;
    Unit& u = units_[address];
    // A click of the engage button (pressed, then released) engages the servo.
    AircraftModel* aircraft = config_.aircraft.get();
    // The click is taken before the command, so a Release arriving after a click still leaves the
    // servo disengaged.
    if (u.wasPressed.load() && !u.button.load()) {
        u.wasPressed.store(false);
        u.engaged.store(true);
        if (aircraft) aircraft->servoHold(address);
    }
    switch (code) {
    case kMove:
        u.moves.fetch_add(1);
        u.lastMove.store(argument);
        u.engaged.store(true);  // a commanded servo drives
        if (aircraft) aircraft->servoMove(address, argument);
        break;
    case kRelease:
        u.releases.fetch_add(1);
        u.engaged.store(false);
        if (aircraft) aircraft->servoRelease(address);
        break;
    case kHold:
        u.holds.fetch_add(1);
        u.engaged.store(true);
        if (aircraft) aircraft->servoHold(address);
        break;
    case kTorque: u.torque.store(argument); break;
    case kVersion:
    case kStatus:
    case kLoad: u.queries.fetch_add(1); break;
    default: break;
    }
    // A silent servo still takes the command's effect above; only the reply is withheld.
    if (u.silent.load()) return;
    if (u.boot.load()) {
        const std::uint8_t s = static_cast<std::uint8_t>(0x80 | (address << 5) | 0x1F);
        send(&s, 1);
        return;
    }
    const int v = config_.version;
    const std::uint8_t engagedBit = u.engaged.load() ? 0x40 : 0x00;
    std::uint16_t data = config_.dataWord;
    // Holding the disengage button puts 10 in the roll servo's data word, below the 64 the header
    // describes.
    if (address == 3 && disengageButton_.load()) data = 10;
    if (code == kVersion) {
        const std::uint8_t s = status(address, true);
        if (v >= 8) {
            const std::uint8_t f = static_cast<std::uint8_t>(0x08 | (config_.modelBits & 7));
            const std::uint8_t version = static_cast<std::uint8_t>(v & 0x7F);
            const std::uint8_t reply[4] = {s, f, version, sum7({s, f, version})};
            send(reply, 4);
        } else {
            const std::uint8_t reply[2] = {s, static_cast<std::uint8_t>(v & 0x07)};
            send(reply, 2);
        }
    } else if (code == kStatus) {
        const std::uint8_t s = status(address, true);
        if (v >= 8) {
            // The data word is split into three high bits and seven low ones: 500 gives 3 and 116,
            // and 3*128 + 116 = 500.
            const std::uint8_t f = static_cast<std::uint8_t>(engagedBit | ((data >> 7) & 7));
            const std::uint8_t l = static_cast<std::uint8_t>(data & 0x7F);
            const std::uint8_t reply[4] = {s, f, l, sum7({s, f, l})};
            send(reply, 4);
        } else if (v >= 5) {
            const std::uint8_t f = static_cast<std::uint8_t>(engagedBit | ((data >> 7) & 0x1F));
            const std::uint8_t l = static_cast<std::uint8_t>(data & 0x7F);
            const std::uint8_t reply[4] = {s, f, l, sum7({s, f, l})};
            send(reply, 4);
        } else {
            // Servos before version 5 send only bits 5-9 of the data word, so 500 arrives as 15.
            const std::uint8_t f = static_cast<std::uint8_t>(engagedBit | ((data >> 5) & 0x1F));
            const std::uint8_t reply[3] = {s, f, sum7({s, f})};
            send(reply, 3);
        }
    } else if (code == kTorque) {
        const std::uint8_t s = status(address, true);
        if (v >= 8) {
            const std::uint8_t reply[3] = {s, 0x10, static_cast<std::uint8_t>(argument & 0x7F)};
            send(reply, 3);
        } else {
            const std::uint8_t reply[2] = {s, static_cast<std::uint8_t>(argument & 0x7F)};
            send(reply, 2);
        }
    } else if (code == kLoad && v >= 8) {
        const std::uint8_t s = status(address, true);
        const std::uint8_t f = static_cast<std::uint8_t>(0x18 | (engagedBit ? 0x40 : 0));
        const std::uint8_t x = 20;
        const std::uint8_t reply[4] = {s, f, x, sum7({s, f, x})};
        send(reply, 4);
    } else {
        const std::uint8_t s = status(address, false);
        send(&s, 1);
    }
}

void ServoSim::send(const std::uint8_t* bytes, std::size_t count)
{
    // The lock keeps one reply's bytes together and orders them against respond() setting or
    // clearing capture_.
    std::lock_guard lock(writeMutex_);
    if (capture_) capture_->insert(capture_->end(), bytes, bytes + count);
    else if (link_) link_->write({bytes, count});
}

}  // namespace sim
