// The VP-X binary frames (variants 1 to 3): the frame assembler, the messages the unit sends and
// the configuration download.
//
// Channel and item numbers from the unit index arrays and masks: numbers outside 0..30 are
// ignored (acknowledgements also take 253, the general item, and 254, the extra item).
#include "io/vpower.h"

#include "base/serial_port.h"
#include "host/memory_order.h"
#include "menus/menu_engine.h"
#include "settings/port_settings.h"

#include <cstring>

namespace {

// How long a sent request waits before isRequestDue lets requestConfiguration send it again. A
// request sent at tick 10000 may go out again once the tick reaches 12500.
constexpr std::uint32_t kRetryMs = 2500;
// Lifetime of the unit status, channel values and channel states blocks. Each reception sets the
// block's expiry to its receive tick plus 3500 ms.
constexpr std::uint32_t kBlockLifetimeMs = 3500;
// The positions block expires sooner, 2000 ms after its reception.
constexpr std::uint32_t kPositionLifetimeMs = 2000;
// Highest channel or item number that indexes the 31-row arrays and masks. Anything above it is
// dropped before it is used as an index.
constexpr int kLastChannel = 30;
// Four groups of eight bits cover mask bits 0 to 31. Group 3 holds channels 24 to 30 plus bit 31,
// which kAlwaysReceived supplies.
constexpr int kGroups = 4;

// A message the display stores, keyed by class and id, with the shortest payload handleFrame
// accepts for it.
struct MessageRow {
    std::uint8_t cls;
    std::uint8_t id;
    std::uint8_t minimum;
};
// Every message the unit sends that the display stores, with its shortest payload.
constexpr MessageRow kMessages[] = {
    {0x10, 0x00, 1},  {0x10, 0x01, 3},  {0x10, 0x03, 1},
    {0x11, 0x00, 4},  {0x11, 0x01, 2},  {0x11, 0x02, 7},  {0x11, 0x03, 11},
    {0x11, 0x04, 4},  {0x11, 0x06, 2},  {0x11, 0x07, 17}, {0x11, 0x09, 2},
    {0x12, 0x00, 12}, {0x12, 0x01, 66}, {0x12, 0x02, 18}, {0x12, 0x03, 35},
};

// Searches kMessages in order. The result -1 marks a message the display does not store, and
// handleFrame drops it.
int minimumLength(std::uint8_t cls, std::uint8_t id)
{
    for (const MessageRow& row : kMessages)
        if (row.cls == cls && row.id == id) return row.minimum;
    return -1;
}

// bigEndian16 takes the high byte first (0x01 0x2C gives 300); littleEndian16 takes the low byte
// first (0x2C 0x01 gives 300).
std::uint16_t bigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint16_t littleEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[1] << 8 | p[0]); }
// Reads the channel masks of the 0x12/0x01 and 0x12/0x03 blocks, low byte first.
std::uint32_t littleEndian32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The channels of a group of eight; bit 31 of the last group counts as received.
std::uint32_t groupBits(int group) { return 0xFFu << (8 * group); }
// Channel 31 does not exist, so its bit is OR-ed into every received mask. Without it, group 3
// could never be complete.
constexpr std::uint32_t kAlwaysReceived = 1u << 31;

// Variant 3 does not ask for channels 4 to 10 and 17.
constexpr std::uint32_t kVariant3Skipped = 0x7F0u | 1u << 17;

// A later of two expiries, 0 meaning none.
host::Tick later(host::Tick a, host::Tick b)
{
    // An expiry of 0 means no data, so the other one is returned as it stands. When both are 0,
    // the result is 0.
    if (a == 0) return b;
    if (b == 0) return a;
    // isAhead(a, b) holds when b lies after a, as its uses with the retry deadline and the switch
    // hold-off show. So the later tick is returned.
    return host::isAhead(a, b) ? b : a;
}

// Frame assembler states.
enum FrameState : int {
    // There is one state per frame byte, in wire order. kSeekSync throws bytes away until it sees
    // 0xE7.
    kSeekSync = 0,
    kSync2,
    kClass,
    kId,
    kZero,
    kDestination,
    kSource,
    kLength,
    kPayload,
    kCheck,
};

}  // namespace

VpxConfiguration gVpxConfiguration;
// Starts at 0 (off). checkSwitchState changes it to the unit's reported state once no hold-off is
// pending.
std::atomic<int> gVpxSwitchRequest{0};
std::atomic<host::Tick> gVpxSwitchHoldOff{0};

// The argument is ignored. With no driver, the choice shows off.
int getVpxSwitchChoice(int)
{
    VPower* unit = gVPower;
    return unit != nullptr && unit->requestedSwitchState() != 0 ? 1 : 0;
}

void VPower::parseFrames(const std::uint8_t* bytes, std::size_t count)
{
    // The assembler lives in frame_, so a frame split over several reads is joined up across
    // calls.
    FrameAssembler& f = frame_;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t c = bytes[i];
        switch (f.state) {
        case kSeekSync:
            if (c == 0xE7) {
                // The running check starts with the first sync byte, because the check covers
                // every byte of the frame from 0xE7 on.
                f.check = c;
                f.state = kSync2;
            }
            continue;
        case kSync2:
            if (c == 0x7E) {
                f.state = kClass;
            } else if (c == 0xE7) {
                f.check = c;  // the frame starts here instead
                continue;
            } else {
                f.state = kSeekSync;
                continue;
            }
            // Bytes that belong to the frame leave the switch by break and are XOR-ed into the
            // check below. Bytes that are dropped use continue and are not.
            break;
        case kClass: f.cls = c; f.state = kId; break;
        case kId: f.id = c; f.state = kZero; break;
        case kZero: f.zero = c; f.state = kDestination; break;
        case kDestination: f.destination = c; f.state = kSource; break;
        case kSource: f.source = c; f.state = kLength; break;
        case kLength:
            f.length = c;
            f.index = 0;
            // A frame with an empty payload goes straight to its check byte.
            f.state = c == 0 ? kCheck : kPayload;
            break;
        case kPayload:
            // The length byte is at most 255 and payload holds 255 bytes, so the index stays
            // inside the buffer.
            f.payload[f.index++] = c;
            if (f.index >= f.length) f.state = kCheck;
            break;
        case kCheck:
            f.state = kSeekSync;
            // The check byte must be the bitwise NOT of the XOR of all earlier bytes. If they XOR
            // to 0x5A, the check must be 0xA5. On a mismatch the frame is dropped silently.
            if (c == static_cast<std::uint8_t>(~f.check)) {
                // Only frames that pass the check update lastDataTick. Bytes that never form a
                // good frame do not count as received data.
                if (SerialPort* port = readerPort_.load(kAcquire)) port->lastDataTick.store(host::tick(), kRelaxed);
                // The payload points into frame_ and is only valid during this call. Bytes past
                // length may be left over from an earlier frame.
                handleFrame(f.cls, f.id, f.source, f.payload, f.length);
            }
            continue;
        default:
            f.state = kSeekSync;
            continue;
        }
        f.check ^= c;
    }
}

void VPower::handleFrame(std::uint8_t cls, std::uint8_t id, std::uint8_t source, const std::uint8_t* p,
                         std::size_t length)
{
    // The display's own frames use source 0 or 0xFE, so an echo of them is ignored here.
    if (source != 1 && source != 255) return;
    const int minimum = minimumLength(cls, id);
    // Dropping short payloads keeps every fixed-offset read below inside the received bytes. For
    // example, 0x12/0x01 needs 66 bytes: a 4-byte mask plus 31 two-byte values.
    if (minimum < 0 || length < static_cast<std::size_t>(minimum)) return;
    const host::Tick now = host::tick();
    // The class and id form one key. Class 0x12 with id 0x03 becomes 0x1203.
    const std::uint32_t message = static_cast<std::uint32_t>(cls) << 8 | id;

    switch (message) {
    case 0x1000:  // hello answer
        // The hello counts as answered only when its first payload byte is non-zero.
        if (p[0] != 0) answer(kRequestHello);
        return;
    case 0x1001: {  // identity
        std::lock_guard lock(statusMutex_);
        std::memcpy(unitConfig_.identity, p, 3);
    }
        answer(kRequestIdentity);
        return;
    case 0x1003: {  // upload granted
        int requested = 1;
        // The state moves only from 1 to 2. A grant that arrives when no page has asked for an
        // upload, or a repeated grant, changes nothing.
        uploadState_.compare_exchange_strong(requested, 2, std::memory_order_acq_rel);
        return;
    }
    case 0x1100: {  // channel item
        const int channel = p[0];
        if (channel > kLastChannel) return;
        {
            std::lock_guard lock(statusMutex_);
            std::memcpy(unitConfig_.channels[channel], p + 1, 3);
        }
        noteChannelReceived(itemMask_, channel);
        return;
    }
    case 0x1101: {  // general item
        std::lock_guard lock(statusMutex_);
        unitConfig_.generalMode = p[0] != 0 ? 32 : 16;
        unitConfig_.generalByte = p[1];
    }
        answer(kRequestGeneral);
        return;
    case 0x1102: {  // trim item
        // The first byte chooses the item: above 127 it is item 29, otherwise item 30. All five
        // bytes, including that selector, are stored, and bytes 5 and 6 form the word.
        const int item = p[0] > 127 ? 29 : 30;
        {
            std::lock_guard lock(statusMutex_);
            std::memcpy(unitConfig_.trimItems[item - 29], p, 5);
            unitConfig_.trimWords[item - 29] = bigEndian16(p + 5);
        }
        // Items 29 and 30 set bits 29 and 30 of the item mask. Group 3 completes once they and
        // channels 24 to 28 have come.
        noteChannelReceived(itemMask_, item);
        return;
    }
    case 0x1103: {  // main item
        {
            std::lock_guard lock(statusMutex_);
            std::memcpy(unitConfig_.mainItem, p, 7);
            if (unitConfig_.mainItem[5] == 0) unitConfig_.mainItem[5] = 7;
            unitConfig_.mainWords[0] = bigEndian16(p + 7);
            unitConfig_.mainWords[1] = bigEndian16(p + 9);
        }
        // The main item counts as channel 0 of the item mask, so it completes group 0 together
        // with channels 1 to 7.
        noteChannelReceived(itemMask_, 0);
        return;
    }
    case 0x1104: {  // extra item
        std::lock_guard lock(statusMutex_);
        std::memcpy(unitConfig_.extra, p, 4);
        if (unitConfig_.extra[0] == 0) unitConfig_.extra[0] = 255;
        if (unitConfig_.extra[1] == 0) unitConfig_.extra[1] = 255;
    }
        answer(kRequestExtra);
        return;
    case 0x1106: {  // acknowledgement
        const int item = p[0];
        // Numbers 0 to 30 select a channel acknowledgement, 253 the general item and 254 the extra
        // item; any other number is dropped. The stored result byte replaces the -1 that
        // waitForAcknowledgement waits on.
        std::atomic<int>* ack = item <= kLastChannel ? &gVpxConfiguration.channelAck[item]
                                : item == 253        ? &gVpxConfiguration.generalAck
                                : item == 254        ? &gVpxConfiguration.extraAck
                                                     : nullptr;
        if (ack != nullptr) ack->store(p[1], kRelease);
        return;
    }
    case 0x1107: {  // channel name
        const int channel = p[0];
        if (channel > kLastChannel) return;
        {
            std::lock_guard lock(statusMutex_);
            // The minimum of 17 covers the channel byte plus 16 name bytes. Byte 16 always holds a
            // terminator, even when the unit fills all 16 bytes.
            std::memcpy(unitConfig_.names[channel], p + 1, 16);
            unitConfig_.names[channel][16] = '\0';
        }
        noteChannelReceived(namesReceived_, channel);
        return;
    }
    case 0x1109: {  // channel flag
        const int channel = p[0];
        if (channel > kLastChannel) return;
        {
            std::lock_guard lock(statusMutex_);
            const std::uint32_t bit = 1u << channel;
            unitConfig_.flagMask = p[1] != 0 ? (unitConfig_.flagMask | bit) : (unitConfig_.flagMask & ~bit);
        }
        // Flags have their own received mask, so they complete the flag groups and not the item
        // groups.
        noteChannelReceived(flagsReceived_, channel);
        return;
    }
    case 0x1200: {  // unit status
        {
            std::lock_guard lock(statusMutex_);
            VpxUnitStatus& s = unitStatus_;
            // The 12 bytes are laid out as three big-endian words at bytes 0 to 5, a byte at 6, a
            // little-endian word at 7 and 8, and bytes 9 to 11.
            for (int k = 0; k < 3; ++k) s.words[k] = bigEndian16(p + 2 * k);
            s.byte6 = p[6];
            s.word7 = littleEndian16(p + 7);
            std::memcpy(s.bytes, p + 9, 3);
            s.receiveTick = now;
            s.expiryTick = now + kBlockLifetimeMs;
            // The unit status counts only while its wire byte 10 is non-zero, and the channel
            // states only while their mask is non-zero. Example: status expiry 13500 with byte 10
            // zero, and states expiry 12000 with a mask, gives 12000.
            unitDataExpiry_ = later(s.bytes[1] != 0 ? s.expiryTick : 0,
                                    channelStates_.mask != 0 ? channelStates_.expiryTick : 0);
        }
        // This call comes after the lock is released, because checkSwitchState takes statusMutex_
        // itself and std::mutex is not recursive.
        checkSwitchState();
        break;
    }
    case 0x1201: {  // channel values
        std::lock_guard lock(statusMutex_);
        VpxChannelValues& v = channelValues_;
        v.mask = littleEndian32(p);
        // The little-endian mask is followed by 31 big-endian values: 4 + 62 = 66 bytes.
        for (int k = 0; k < 31; ++k) v.values[k] = bigEndian16(p + 4 + 2 * k);
        v.receiveTick = now;
        v.expiryTick = now + kBlockLifetimeMs;
        break;
    }
    case 0x1202: {  // positions
        std::lock_guard lock(statusMutex_);
        VpxPositions& s = positions_;
        // The flap is present when the top bit of byte 0 is set, the elevator when the top bit of
        // byte 1 is set, and the aileron when bit 4 of byte 1 is set.
        s.flapPresent = p[0] >= 128;
        s.elevatorPresent = p[1] >= 128;
        s.aileronPresent = (p[1] & 0x10) != 0;
        // Each array takes its run of bytes from 8 to 17, then one byte from 2 to 4. For example,
        // flap is bytes 8 to 11 followed by byte 2.
        std::memcpy(s.flap, p + 8, 4);
        s.flap[4] = p[2];
        std::memcpy(s.elevator, p + 12, 3);
        s.elevator[3] = p[3];
        std::memcpy(s.aileron, p + 15, 3);
        s.aileron[3] = p[4];
        s.receiveTick = now;
        s.expiryTick = now + kPositionLifetimeMs;
        break;
    }
    case 0x1203: {  // channel states
        std::lock_guard lock(statusMutex_);
        VpxChannelStates& s = channelStates_;
        s.mask = littleEndian32(p);
        std::memcpy(s.states, p + 4, 31);
        s.receiveTick = now;
        s.expiryTick = now + kBlockLifetimeMs;
        // The combined expiry is recomputed here too, because either block may arrive first and
        // each changes the result.
        unitDataExpiry_ = later(unitStatus_.bytes[1] != 0 ? unitStatus_.expiryTick : 0,
                                s.mask != 0 ? s.expiryTick : 0);
        break;
    }
    default:
        return;
    }
    // A stored data block (class 0x12).
    if (gSendVerticalPowerData.load(kRelaxed) != 0) markVpxDataDirty();
}

// ---- configuration download ----

std::uint32_t VPower::answerStamp(int request) const
{
    // A slot number out of range reads as unanswered (0).
    if (request < 0 || request >= kRequestSteps) return 0;
    return answerStamps_[request].load(kAcquire);
}

bool VPower::isRequestDue(int request) const
{
    if (answerStamp(request) != 0) return false;
    const int pending = pendingRequest_.load(kAcquire);
    // Only one slot is in flight at a time. The pending slot itself may be retried.
    if (pending != -1 && pending != request) return false;
    // A slot that was never sent is due at once. After a send, it is due again only once the retry
    // deadline has passed.
    return !retryArmed_.load(kAcquire) || !host::isAhead(host::tick(), retryDeadline_.load(kAcquire));
}

void VPower::answer(int request)
{
    const host::Tick now = host::tick();
    // A stamp of 0 means unanswered, so a tick that happens to be 0 is stored as 1.
    answerStamps_[request].store(now != 0 ? now : 1, kRelease);
    int pending = request;
    // The pending slot is cleared only when this answer belongs to it. An identity answer that
    // arrives while the general item is pending leaves that retry running.
    if (pendingRequest_.compare_exchange_strong(pending, -1, std::memory_order_acq_rel))
        retryArmed_.store(false, kRelease);
}

void VPower::noteChannelReceived(std::atomic<std::uint32_t>& mask, int channel)
{
    // Every caller keeps channel within 0 to 30, so the shift stays in range.
    mask.fetch_or(1u << channel, std::memory_order_acq_rel);
    checkGroups();
}

std::uint32_t VPower::askedFlagChannels() const
{
    // Channels 0 to 3 never get flag requests; the mask below also drops channels 4 to 10 and 17
    // for variant 3.
    std::uint32_t asked = 0x1FFFFFF0u;  // 4 to 28
    if (variant() == 3) asked &= ~kVariant3Skipped;
    return asked;
}

std::uint32_t VPower::askedNameChannels() const
{
    std::uint32_t asked = 0x1FFFFFFEu;  // 1 to 28
    if (variant() == 3) asked &= ~kVariant3Skipped;
    return asked;
}

// Stamps every group whose channels have all come (or are not asked for).
void VPower::checkGroups()
{
    const std::uint32_t items = itemMask_.load(kAcquire) | kAlwaysReceived;
    // OR-ing in the channels that are not asked makes them count as received. Under variant 3,
    // flag group 0 (channels 0 to 7) is complete before anything arrives.
    const std::uint32_t flags = flagsReceived_.load(kAcquire) | ~askedFlagChannels() | kAlwaysReceived;
    const std::uint32_t names = namesReceived_.load(kAcquire) | ~askedNameChannels() | kAlwaysReceived;
    for (int g = 0; g < kGroups; ++g) {
        const std::uint32_t bits = groupBits(g);
        // Each group is stamped once. answer also frees the slot if it is the pending one.
        if (answerStamp(kRequestItemGroups + g) == 0 && (items & bits) == bits) answer(kRequestItemGroups + g);
        if (answerStamp(kRequestFlagGroups + g) == 0 && (flags & bits) == bits) answer(kRequestFlagGroups + g);
        if (answerStamp(kRequestNameGroups + g) == 0 && (names & bits) == bits) answer(kRequestNameGroups + g);
    }
}

void VPower::sendRequest(int request)
{
    std::uint8_t payload[2] = {0, 0};
    if (request == kRequestHello) {
        // The hello carries a single 0 byte.
        sendFrame(0x10, 0x00, payload, 1);
    } else if (request == kRequestIdentity) {
        sendFrame(0x10, 0x01, nullptr, 0);
    } else if (request == kRequestGeneral || request == kRequestExtra) {
        // The general and extra items are asked with the same message as a channel item, using
        // item numbers 253 and 254, the numbers their acknowledgements also use.
        payload[0] = request == kRequestGeneral ? 253 : 254;
        sendFrame(0x11, 0x05, payload, 1);
    } else {
        // Slots 3 to 6 ask items, 8 to 11 flags and 12 to 15 names. Slot 10 gives kind 1, group 2,
        // channels 16 to 23.
        const int kind = request < kRequestExtra ? 0 : request < kRequestNameGroups ? 1 : 2;
        const int group = kind == 0 ? request - kRequestItemGroups
                          : kind == 1 ? request - kRequestFlagGroups
                                      : request - kRequestNameGroups;
        // Item requests cover every channel from 0 to 30. Flags and names cover only the channels
        // that are asked.
        const std::uint32_t asked = kind == 0 ? 0x7FFFFFFFu : kind == 1 ? askedFlagChannels() : askedNameChannels();
        // Group 3 stops at channel 30.
        for (int channel = 8 * group; channel < 8 * group + 8 && channel <= kLastChannel; ++channel) {
            if ((asked >> channel & 1u) == 0) continue;
            payload[0] = static_cast<std::uint8_t>(channel);
            // The second byte goes out only with flag requests, which send 2 payload bytes.
            payload[1] = 2;
            if (kind == 0) {
                sendFrame(0x11, 0x05, payload, 1);
            } else if (kind == 1) {
                sendFrame(0x11, 0x09, payload, 2);
            } else {
                sendFrame(0x11, 0x08, payload, 1);
            }
        }
    }
    // The whole group of frames shares one retry deadline. A retry sends every asked channel of
    // the group again, including channels already received.
    retryDeadline_.store(host::tick() + kRetryMs, kRelease);
    retryArmed_.store(true, kRelease);
    pendingRequest_.store(request, kRelease);
}

void VPower::requestConfiguration()
{
    // Groups that have nothing left to ask are stamped before the walk, so they never send a
    // request.
    checkGroups();  // groups with nothing to ask count as answered at once
    // The walk stops at the first unanswered slot whether or not it sends. Slot n+1 is never asked
    // before slot n is answered, and once all 16 slots are stamped nothing more goes out.
    for (int request = 0; request < kRequestSteps; ++request) {
        if (answerStamp(request) != 0) continue;
        if (isRequestDue(request)) sendRequest(request);
        return;
    }
}

void VPower::resetConfigurationState()
{
    // Hello, identity, flags and names keep their stamps and are not asked again. itemMask_ is
    // cleared so the item groups need every item again.
    answerStamps_[kRequestGeneral].store(0, kRelease);
    answerStamps_[kRequestExtra].store(0, kRelease);
    for (int g = 0; g < kGroups; ++g) answerStamps_[kRequestItemGroups + g].store(0, kRelease);
    itemMask_.store(0, kRelease);
    int pending = pendingRequest_.load(kAcquire);
    // A pending request is dropped only when it belongs to a reset slot. This lets
    // requestConfiguration send that slot again without waiting for its retry deadline.
    if (pending == kRequestGeneral || pending == kRequestExtra ||
        (pending >= kRequestItemGroups && pending < kRequestItemGroups + kGroups)) {
        pendingRequest_.store(-1, kRelease);
        retryArmed_.store(false, kRelease);
    }
}

// ---- copies of the unit's data ----

VpxUnitStatus VPower::unitStatus() const
{
    // Each copy is taken under statusMutex_, so a caller never sees a block that handleFrame has
    // only partly written.
    std::lock_guard lock(statusMutex_);
    return unitStatus_;
}

VpxChannelValues VPower::channelValues() const
{
    std::lock_guard lock(statusMutex_);
    return channelValues_;
}

VpxPositions VPower::positions() const
{
    std::lock_guard lock(statusMutex_);
    return positions_;
}

VpxChannelStates VPower::channelStates() const
{
    std::lock_guard lock(statusMutex_);
    return channelStates_;
}

host::Tick VPower::unitDataExpiry() const
{
    std::lock_guard lock(statusMutex_);
    return unitDataExpiry_;
}

VpxUnitConfiguration VPower::unitConfiguration() const
{
    std::lock_guard lock(statusMutex_);
    return unitConfig_;
}

// ---- switch state ----

int VPower::requestedSwitchState() const { return gVpxSwitchRequest.load(kAcquire); }

void VPower::checkSwitchState()
{
    bool changed = false;
    {
        std::lock_guard lock(statusMutex_);
        // Bit 6 of wire byte 9 carries the unit's switch state.
        const int unit = unitStatus_.bytes[0] >> 6 & 1;
        // The unit's report wins only once the hold-off has passed. Example: a request for on with
        // hold-off 7000, while the unit reports off at 6000, keeps on; after 7000 the report of
        // off is adopted.
        if (unit != gVpxSwitchRequest.load(kRelaxed) &&
            !host::isAhead(host::tick(), gVpxSwitchHoldOff.load(kRelaxed))) {
            gVpxSwitchRequest.store(unit, kRelease);
            changed = true;
        }
    }
    // The menu is refreshed only on a change, and only after the lock has been released.
    if (changed) refreshMenuChoice(&getVpxSwitchChoice);
}
