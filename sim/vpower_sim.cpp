/*
 * Simulates a power unit that speaks either a text protocol (VP-200 status blocks) or a binary
 * framed protocol (VP-X), plus a boot loader reached from VP-X. A thread started only when a link
 * exists reads bytes, feeds them to the frame or boot parser, and sends periodic status unless
 * silenced or in boot mode. Unit configuration, status bytes, boot log and flash image are shared
 * with callers under mutex_, while every outgoing write goes through send() under sendMutex_.
 * Without a link, nothing runs on its own, and output collects in outbox_ for takeSent() to drain.
 */
#include "sim/vpower_sim.h"

#include "host/time.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
// Destination and source addresses written into every frame the unit sends; a boot request counts
// only when its source byte is kBootRequestSource.
constexpr std::uint8_t kUnitSource = 1;
constexpr std::uint8_t kDisplay = 0;
constexpr std::uint8_t kBootRequestSource = 0xFE;

// Frame layout is sync E7 7E, class, id, a zero byte, destination, source, one length byte,
// payload, then a check byte. The check byte is the complement of the XOR of every earlier byte,
// sync included, which is what frameByte() recomputes over header_ and payload_.
std::vector<std::uint8_t> encodeFrame(std::uint8_t cls, std::uint8_t id, std::uint8_t destination, std::uint8_t source,
                                      const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> f{0xE7, 0x7E, cls, id, 0, destination, source, static_cast<std::uint8_t>(payload.size())};
    f.reserve(f.size() + payload.size());
    f.insert(f.end(), payload.begin(), payload.end());
    std::uint8_t x = 0;
    for (std::uint8_t b : f) x ^= b;
    f.push_back(static_cast<std::uint8_t>(~x));
    return f;
}

// Reads a big-endian 16-bit value, as the air data fields are sent.
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Formats a value held in tenths with one decimal, e.g. 125 gives "12.5" and 7 gives "0.7".
std::string tenths(std::int32_t v) { return std::to_string(v / 10) + "." + std::to_string(v % 10); }

}  // namespace

VPowerSim::VPowerSim(std::unique_ptr<SimLink> link, VPowerSimConfig config)
    : link_(std::move(link)), config_(config), memory_(kMemoryBytes, 0xFF)
{
    // Default channels 1 to 28 get distinct bytes c, 2c and 3c (channel 5 is 5, 10, 15), so an
    // item read-back can be told apart per channel.
    for (int c = 1; c <= 28; ++c) {
        unit_.channels[c] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c * 2), static_cast<std::uint8_t>(c * 3)};
        unit_.names[c] = "CHANNEL " + std::to_string(c);
    }
    unit_.channelFlags = 0x00F0F0F0u;
    // Default twelve status bytes; byte 9 bit 0x40 is the switch state that setSwitchState()
    // changes.
    status_ = {0x00, 0x8A, 0x00, 0x7D, 0x01, 0x2C, 3, 0x10, 0x00, 0x00, 1, 0};
    // The thread needs a link, because loop() reads from link_ without a null check.
    if (link_) thread_.start("VPowerSim", [this] { loop(); });
}

VPowerSim::~VPowerSim()
{
    // loop() tests running_ once per pass, so the wait ends after the read in progress returns.
    running_.store(false);
    if (thread_.started()) thread_.wait(host::kInfinite);
}

// ---- VP-200 ----

void VPowerSim::setVp200Values(const Vp200SimValues& values)
{
    std::lock_guard lock(mutex_);
    vp200_ = values;
}

void VPowerSim::sendStatusText()
{
    // The values are copied under the lock and then formatted outside it, so a caller's
    // setVp200Values() never waits on text building.
    Vp200SimValues v;
    {
        std::lock_guard lock(mutex_);
        v = vp200_;
    }
    std::vector<std::string> lines{"MD" + v.message, "VA" + tenths(v.voltA), "AA" + tenths(v.ampA),
                                   "VB" + tenths(v.voltB), "AB" + tenths(v.ampB), "VX" + tenths(v.voltAux)};
    static const char* const kFlags[9] = {"MW", "PA", "PF", "RA", "RF", "YA", "YF", "FA", "FF"};
    // Bit i of flags picks T or F for the i-th two-letter tag, e.g. flags 0x005 gives MWT, PAF,
    // PFT and F for the rest.
    for (int i = 0; i < 9; ++i) lines.push_back(std::string(kFlags[i]) + ((v.flags >> i) & 1 ? "T" : "F"));
    static const char* const kPitch[5] = {"PU", "PN", "PP", "PD", "P%"};
    static const char* const kRoll[4] = {"RU", "RD", "RN", "RP"};
    static const char* const kYaw[4] = {"YU", "YD", "YN", "YP"};
    static const char* const kFlap[5] = {"FU", "FD", "F1", "F2", "FP"};
    for (int i = 0; i < 5; ++i) lines.push_back(kPitch[i] + std::to_string(v.pitch[i]));
    for (int i = 0; i < 4; ++i) lines.push_back(kRoll[i] + std::to_string(v.roll[i]));
    for (int i = 0; i < 4; ++i) lines.push_back(kYaw[i] + std::to_string(v.yaw[i]));
    for (int i = 0; i < 5; ++i) lines.push_back(kFlap[i] + std::to_string(v.flap[i]));
    sendStatusLines(lines);
}

void VPowerSim::sendStatusLines(const std::vector<std::string>& lines)
{
    std::string body;
    for (const std::string& line : lines) body += line + "\r\n";
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    // The checksum is the complement of the low byte of the byte sum of the body. A pending
    // breakChecksum_ request is consumed here and sends the plain sum once, e.g. a sum of 0x1234
    // gives CS203 normally and CS52 when broken.
    const unsigned cs = breakChecksum_.exchange(false) ? (sum & 0xFF) : (~sum & 0xFF);
    std::vector<std::uint8_t> block{kStx};
    block.insert(block.end(), body.begin(), body.end());
    const std::string tail = "CS" + std::to_string(cs) + "\r\n";
    block.insert(block.end(), tail.begin(), tail.end());
    block.push_back(kEtx);
    send(block);
    blocksSent_.fetch_add(1);
}

// ---- VP-X unit data ----

void VPowerSim::setUnitConfiguration(const VpxSimUnitConfiguration& configuration)
{
    std::lock_guard lock(mutex_);
    unit_ = configuration;
}

VpxSimUnitConfiguration VPowerSim::unitConfiguration() const
{
    std::lock_guard lock(mutex_);
    return unit_;
}

void VPowerSim::setSwitchState(bool on)
{
    std::lock_guard lock(mutex_);
    // Only bit 0x40 of status byte 9 changes; the other bits keep what setStatusBytes() or the
    // defaults put there.
    status_[9] = static_cast<std::uint8_t>(on ? (status_[9] | 0x40) : (status_[9] & ~0x40));
}

void VPowerSim::setChannelValue(int channel, std::uint16_t value)
{
    // Channels 0 to 30 are accepted; the first four bytes are a presence mask with bit channel%8
    // of byte channel/8.
    if (channel < 0 || channel > 30) return;
    std::lock_guard lock(mutex_);
    // Mask bits are only ever set here, so a channel stays reported once it has had a value.
    channelValues_[channel / 8] |= static_cast<std::uint8_t>(1u << (channel % 8));  // little-endian mask
    // Each value takes two big-endian bytes after the mask, e.g. channel 9 sets mask byte 1 bit 1
    // and writes bytes 22 and 23.
    channelValues_[4 + 2 * channel] = static_cast<std::uint8_t>(value >> 8);
    channelValues_[5 + 2 * channel] = static_cast<std::uint8_t>(value);
}

void VPowerSim::setChannelState(int channel, std::uint8_t state)
{
    if (channel < 0 || channel > 30) return;
    std::lock_guard lock(mutex_);
    channelStates_[channel / 8] |= static_cast<std::uint8_t>(1u << (channel % 8));
    // States take one byte each after the same four-byte mask layout, so channel 9 lands in byte
    // 13.
    channelStates_[4 + channel] = state;
}

void VPowerSim::setStatusBytes(const std::array<std::uint8_t, 12>& bytes)
{
    std::lock_guard lock(mutex_);
    status_ = bytes;
}

void VPowerSim::setPositions(const std::array<std::uint8_t, 18>& bytes)
{
    std::lock_guard lock(mutex_);
    positions_ = bytes;
}

void VPowerSim::sendStatusBlocks()
{
    // All four blocks are copied under one lock so one round of frames reflects a single snapshot.
    std::vector<std::uint8_t> status, values, positions, states;
    {
        std::lock_guard lock(mutex_);
        status.assign(status_.begin(), status_.end());
        values.assign(channelValues_.begin(), channelValues_.end());
        positions.assign(positions_.begin(), positions_.end());
        states.assign(channelStates_.begin(), channelStates_.end());
    }
    // The four blocks go out in id order 0x00 status, 0x01 values, 0x02 positions and 0x03 states,
    // all class 0x12.
    sendUnitFrame(0x12, 0x00, status);
    sendUnitFrame(0x12, 0x01, values);
    sendUnitFrame(0x12, 0x02, positions);
    sendUnitFrame(0x12, 0x03, states);
}

void VPowerSim::sendFrame(std::uint8_t cls, std::uint8_t id, const std::vector<std::uint8_t>& payload)
{
    sendUnitFrame(cls, id, payload);
}

void VPowerSim::sendRaw(const std::vector<std::uint8_t>& bytes) { send(bytes); }

void VPowerSim::sendUnitFrame(std::uint8_t cls, std::uint8_t id, const std::vector<std::uint8_t>& payload)
{
    send(encodeFrame(cls, id, kDisplay, kUnitSource, payload));
}

// ---- Boot loader accessors ----

void VPowerSim::setBootFault(VpxBootFault fault, std::uint32_t corruptByteAddress)
{
    std::lock_guard lock(mutex_);
    bootFault_ = fault;
    corruptByte_ = corruptByteAddress;
}

std::vector<std::uint8_t> VPowerSim::bootCommands() const
{
    std::lock_guard lock(mutex_);
    return bootCommands_;
}

std::vector<VpxSimBootPage> VPowerSim::bootPages() const
{
    std::lock_guard lock(mutex_);
    return bootPages_;
}

std::vector<std::uint8_t> VPowerSim::memory(std::uint32_t byteAddress, std::uint32_t count) const
{
    std::lock_guard lock(mutex_);
    // An address past the end gives an empty result; otherwise the count is clipped to the end of
    // memory_.
    if (byteAddress >= memory_.size()) return {};
    const std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(memory_.size()) - byteAddress);
    return {memory_.begin() + byteAddress, memory_.begin() + byteAddress + n};
}

// ---- Line ----

void VPowerSim::send(const std::vector<std::uint8_t>& bytes)
{
    // A separate mutex from mutex_ keeps frames from different threads from interleaving on the
    // line or in outbox_.
    std::lock_guard lock(sendMutex_);
    if (link_) {
        link_->write(bytes);
    } else {
        outbox_.insert(outbox_.end(), bytes.begin(), bytes.end());
    }
}

std::size_t VPowerSim::takeSent(std::uint8_t* buffer, std::size_t maximum)
{
    std::lock_guard lock(sendMutex_);
    std::size_t n = 0;
    // Drains the oldest bytes first and returns how many were copied, up to maximum.
    while (n < maximum && !outbox_.empty()) {
        buffer[n++] = outbox_.front();
        outbox_.pop_front();
    }
    return n;
}

void VPowerSim::loop()
{
    std::uint8_t buffer[256];
    host::Tick last = host::tick();
    while (running_.load() && !link_->stopped()) {
        const std::size_t n = link_->read(buffer, 50);
        // Incoming bytes are handled on every pass, even while periodic output is off.
        if (n > 0) received(buffer, n);
        // A period of 0 disables periodic output, and silent or boot mode suppresses it until
        // cleared.
        if (config_.periodMs == 0 || silent_.load() || boot_.load()) continue;
        const host::Tick now = host::tick();
        // Output is timed from the last send, not from a fixed schedule, so a slow pass delays the
        // next block instead of bunching up.
        if (host::ageMs(now, last) < config_.periodMs) continue;
        last = now;
        if (config_.protocol == VPowerSimProtocol::vp200) {
            sendStatusText();
        } else {
            sendStatusBlocks();
        }
    }
}

void VPowerSim::received(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Boot mode is checked per byte, so the bytes after an 'X' exit in the same read go back
        // to the frame parser.
        if (boot_.load()) {
            bootByte(bytes[i]);
        } else if (config_.protocol == VPowerSimProtocol::vpx) {
            frameByte(bytes[i]);
        }
    }
}

// States: 0 searching 0xE7, 1 waiting 0x7E, 2 header, 3 payload, 4 check byte.
void VPowerSim::frameByte(std::uint8_t b)
{
    switch (frameState_) {
    case 0:
        if (b == 0xE7) frameState_ = 1;
        return;
    case 1:
        // A repeated E7 keeps waiting for 7E, so E7 E7 7E still starts a frame. The header and
        // payload are reset on every byte in this state, even when the state falls back to 0.
        frameState_ = b == 0x7E ? 2 : b == 0xE7 ? 1 : 0;
        header_[0] = 0xE7;
        header_[1] = 0x7E;
        payload_.clear();
        // check_ doubles as the write index into header_ while the header is read, running from 2
        // to 8.
        check_ = 2;  // header bytes taken
        return;
    case 2:
        header_[check_++] = b;
        // A zero length byte skips the payload state and takes the check byte next.
        if (check_ == 8) frameState_ = header_[7] == 0 ? 4 : 3;
        return;
    case 3:
        payload_.push_back(b);
        if (payload_.size() == header_[7]) frameState_ = 4;
        return;
    default: {
        frameState_ = 0;
        std::uint8_t x = 0;
        for (std::uint8_t h : header_) x ^= h;
        for (std::uint8_t p : payload_) x ^= p;
        if (static_cast<std::uint8_t>(~x) != b) {
            // A bad check byte drops the frame uncounted by frames_, and parsing resumes at
            // searching.
            badFrames_.fetch_add(1);
            return;
        }
        VpxSimFrame frame{header_[2], header_[3], header_[5], header_[6], payload_};
        handleFrame(frame);
        return;
    }
    }
}

void VPowerSim::handleFrame(const VpxSimFrame& f)
{
    // Every frame with a valid check byte is logged before any filtering, whatever its
    // destination.
    frames_.add(f);
    const std::vector<std::uint8_t>& p = f.payload;
    if (f.cls == 0x15 && f.id == 0x00 && p.size() >= 13) {
        VpxSimAirData a;
        a.airspeed = be16(&p[0]);
        a.groundSpeed = be16(&p[2]);
        // Air data fields are big-endian: altitude is a signed 32-bit value in bytes 4 to 7, and
        // fuel pressure is signed in bytes 8 and 9.
        a.altitude = static_cast<std::int32_t>((std::uint32_t{p[4]} << 24) | (std::uint32_t{p[5]} << 16) |
                                               (std::uint32_t{p[6]} << 8) | p[7]);
        a.fuelPressure = static_cast<std::int16_t>(be16(&p[8]));
        a.rpm = be16(&p[10]);
        a.flags = p[12];
        airData_.add(a);
    }
    if (f.cls == 0x13 || f.cls == 0x14) {
        commands_.add({f.cls, f.id, p});
        // With followSwitchRequests set, a class 0x13 id 0x03 command with a nonzero first byte
        // sets the switch bit in the status bytes, and a zero clears it.
        if (f.cls == 0x13 && f.id == 0x03 && !p.empty() && config_.followSwitchRequests) setSwitchState(p[0] != 0);
    }
    // Silent mode still logs frames, commands and air data but sends no answers and takes no boot
    // request.
    if (silent_.load()) return;

    auto acknowledge = [&](std::uint8_t item) {
        if (acknowledgeUploads_.load()) sendUnitFrame(0x11, 0x06, {item, 0});
    };
    if (f.cls == 0x10) {
        switch (f.id) {
        case 0x00: sendUnitFrame(0x10, 0x00, {1}); break;
        case 0x01: sendUnitFrame(0x10, 0x01, [&] {
                       std::lock_guard lock(mutex_);
                       return std::vector<std::uint8_t>(unit_.identity.begin(), unit_.identity.end());
                   }());
            break;
        case 0x02:
            // Only a request from the boot source address enters boot mode; nothing is sent back,
            // and later bytes go to bootByte() until an 'X' command.
            if (f.source == kBootRequestSource) {
                bootRequests_.fetch_add(1);
                bootBuffer_.clear();
                bootEntered_ = false;
                boot_.store(true);
            }
            break;
        case 0x03: sendUnitFrame(0x10, 0x03, {1}); break;
        default: break;
        }
        return;
    }
    if (f.cls != 0x11) return;
    switch (f.id) {
    case 0x05:
        if (!p.empty()) answerItem(p[0]);
        break;
    case 0x08:
        // A name answer is 17 bytes: the channel number followed by up to 16 name bytes,
        // zero-padded.
        if (!p.empty() && p[0] <= 30) {
            std::vector<std::uint8_t> name(17, 0);
            name[0] = p[0];
            {
                std::lock_guard lock(mutex_);
                const std::string& n = unit_.names[p[0]];
                std::memcpy(name.data() + 1, n.data(), std::min<std::size_t>(n.size(), 16));
            }
            sendUnitFrame(0x11, 0x07, name);
        }
        break;
    case 0x09:
        if (!p.empty() && p[0] <= 30) {
            std::uint8_t flag = 0;
            {
                std::lock_guard lock(mutex_);
                // Bit p[0] of channelFlags; with the defaults 0x00F0F0F0, channel 4 gives 1 and
                // channel 0 gives 0.
                flag = (unit_.channelFlags >> p[0]) & 1;
            }
            sendUnitFrame(0x11, 0x09, {p[0], flag});
        }
        break;
    // Uploads.
    case 0x01:
        if (p.size() >= 2) {
            {
                std::lock_guard lock(mutex_);
                std::copy_n(p.begin(), 2, unit_.general.begin());
            }
            // Uploads are acknowledged with class 0x11 id 0x06 and payload {item, 0}, where the
            // item is 253 general, 254 extra, 0 main, 29 or 30 trim, or 1 to 28 for a channel.
            acknowledge(253);
        }
        break;
    case 0x03:
        if (p.size() >= 11) {
            {
                std::lock_guard lock(mutex_);
                std::copy_n(p.begin(), 11, unit_.mainItem.begin());
            }
            acknowledge(0);
        }
        break;
    case 0x02:
        if (p.size() >= 7) {
            // Bit 0x80 of the first byte chooses trim item 29, otherwise 30; all seven bytes, that
            // bit included, are stored.
            const bool item29 = p[0] & 0x80;
            {
                std::lock_guard lock(mutex_);
                std::copy_n(p.begin(), 7, item29 ? unit_.trim29.begin() : unit_.trim30.begin());
            }
            acknowledge(item29 ? 29 : 30);
        }
        break;
    case 0x00:
        // A channel upload carries the channel number then three bytes; channels outside 1 to 28
        // are ignored without an acknowledgement.
        if (p.size() >= 4 && p[0] >= 1 && p[0] <= 28) {
            {
                std::lock_guard lock(mutex_);
                std::copy_n(p.begin() + 1, 3, unit_.channels[p[0]].begin());
            }
            acknowledge(p[0]);
        }
        break;
    case 0x04:
        if (p.size() >= 4) {
            {
                std::lock_guard lock(mutex_);
                std::copy_n(p.begin(), 4, unit_.extra.begin());
            }
            acknowledge(254);
        }
        break;
    default: break;
    }
}

// Answers an item request with the same id and payload layout the matching upload uses, so what
// was uploaded reads back unchanged. Unknown item numbers send nothing.
void VPowerSim::answerItem(int item)
{
    std::vector<std::uint8_t> payload;
    std::uint8_t id = 0;
    {
        std::lock_guard lock(mutex_);
        if (item == 253) {
            id = 0x01;
            payload.assign(unit_.general.begin(), unit_.general.end());
        } else if (item == 254) {
            id = 0x04;
            payload.assign(unit_.extra.begin(), unit_.extra.end());
        } else if (item == 0) {
            id = 0x03;
            payload.assign(unit_.mainItem.begin(), unit_.mainItem.end());
        } else if (item == 29 || item == 30) {
            id = 0x02;
            const auto& trim = item == 29 ? unit_.trim29 : unit_.trim30;
            payload.assign(trim.begin(), trim.end());
        } else if (item >= 1 && item <= 28) {
            id = 0x00;
            payload = {static_cast<std::uint8_t>(item), unit_.channels[item][0], unit_.channels[item][1],
                       unit_.channels[item][2]};
        } else {
            return;
        }
    }
    sendUnitFrame(0x11, id, payload);
}

// ---- Boot loader ----

void VPowerSim::bootByte(std::uint8_t b)
{
    // Boot commands are framed as 69 96, code, word count, a zero byte, then two bytes per word;
    // bytes before a 69 are skipped.
    if (bootBuffer_.empty()) {
        if (b == 0x69) bootBuffer_.push_back(b);
        return;
    }
    if (bootBuffer_.size() == 1) {
        if (b == 0x96) {
            bootBuffer_.push_back(b);
        } else if (b != 0x69) {
            bootBuffer_.clear();
        }
        return;
    }
    bootBuffer_.push_back(b);
    // A nonzero fifth byte drops the command and parsing restarts at searching for 69.
    if (bootBuffer_.size() == 5 && bootBuffer_[4] != 0) {
        bootBuffer_.clear();
        return;
    }
    // The command is complete at 5 + 2 × words bytes, e.g. 11 bytes for a three-word command.
    if (bootBuffer_.size() >= 5 && bootBuffer_.size() == 5u + bootBuffer_[3] * 2u) {
        bootCommand();
        bootBuffer_.clear();
    }
}

void VPowerSim::bootCommand()
{
    const std::uint8_t code = bootBuffer_[2];
    const std::uint32_t words = bootBuffer_[3];
    const std::uint8_t* p = bootBuffer_.data() + 5;
    VpxBootFault fault;
    {
        std::lock_guard lock(mutex_);
        // Every complete command is logged, including ones ignored before entry.
        bootCommands_.push_back(code);
        fault = bootFault_;
    }
    // 'X' leaves boot mode even before entry and resets the frame parser so VP-X parsing starts
    // clean.
    if (code == 'X') {
        bootEntered_ = false;
        frameState_ = 0;
        boot_.store(false);
        return;
    }
    const bool silent = silent_.load();
    if (!bootEntered_) {
        // Entry needs code 0x21 with three words matching kBootKey, each word little-endian;
        // anything else before entry is ignored silently.
        if (code != 0x21 || words != 3) return;
        for (int i = 0; i < 3; ++i)
            if ((p[2 * i] | (p[2 * i + 1] << 8)) != kBootKey[i]) return;
        bootEntered_ = true;
        // Entry is recorded even when silent or when the entry answer is withheld.
        if (!silent && fault != VpxBootFault::noEntryAnswer) send({0x21, 0x21, 0x21});
        return;
    }
    if (silent) return;
    switch (code) {
    case 'Q': {
        const std::string id = fault == VpxBootFault::wrongIdentity ? "RI_ZUDEREW" : "RI_ZUDEREV";
        send({id.begin(), id.end()});
        return;
    }
    case 'S':
        send({0x01, 0x98, static_cast<std::uint8_t>(fault == VpxBootFault::wrongSignature ? 0x1F : 0x1E)});
        return;
    case 'E':
        {
            std::lock_guard lock(mutex_);
            std::fill(memory_.begin(), memory_.end(), 0xFF);
        }
        if (fault != VpxBootFault::noEraseAnswer) send({'e'});
        return;
    case 'P': {
        // The first word is the little-endian word address and the rest is data, so a three-word
        // page stores 4 bytes at byte address 2 × wordAddress.
        if (words < 1) return;
        VpxSimBootPage page;
        page.wordAddress = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
        page.countByte = static_cast<std::uint8_t>(words);
        page.data.assign(p + 2, p + words * 2);
        {
            std::lock_guard lock(mutex_);
            const std::uint32_t at = page.wordAddress * 2u;
            // Bytes beyond the end of memory_ are dropped, but the page is still logged whole and
            // answered.
            for (std::size_t i = 0; i < page.data.size() && at + i < memory_.size(); ++i) memory_[at + i] = page.data[i];
            bootPages_.push_back(page);
        }
        send({static_cast<std::uint8_t>(fault == VpxBootFault::pageRefused ? '!' : 'p')});
        return;
    }
    case 'R': {
        if (words != 2) return;
        // A read takes a little-endian word address and byte count, e.g. address 0x0010 with count
        // 4 returns bytes 32 to 35, clipped at the end of memory.
        const std::uint32_t at = (p[0] | (p[1] << 8)) * 2u;
        const std::uint32_t n = p[2] | (p[3] << 8);
        std::vector<std::uint8_t> answer;
        {
            std::lock_guard lock(mutex_);
            for (std::uint32_t i = 0; i < n && at + i < memory_.size(); ++i) {
                std::uint8_t b = memory_[at + i];
                // The corruptRead fault flips the chosen byte with 0x5A in the answer only;
                // memory_ itself keeps the written value.
                if (fault == VpxBootFault::corruptRead && at + i == corruptByte_) b ^= 0x5A;
                answer.push_back(b);
            }
        }
        send(answer);
        return;
    }
    default: return;
    }
}

}  // namespace sim
