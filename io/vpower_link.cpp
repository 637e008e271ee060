// The power unit's data as the display link carries it between displays: the class 0x12 data
// groups and the configuration items. Everything is read and written under the status mutex; a
// display without the unit stores what another display sends, with the same lifetimes as the
// unit's own messages.
#include "io/vpower.h"

#include <cstring>

namespace {

// Lifetimes for groups received over the link are 3500 ms for groups 0 to 2 and 2000 ms for
// positions. Channels run from 0 to 30, which makes 31 items, each with one bit of a 32-bit mask.
constexpr std::uint32_t kVpxLinkBlockMs = 3500;
constexpr std::uint32_t kVpxLinkPositionMs = 2000;
constexpr int kVpxLinkLastChannel = 30;

// Writes little-endian, low byte first, so 0x1234 becomes 0x34, 0x12. The pack and store methods
// rely on this order matching in both directions.
void vpxLinkPut16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Writes the four bytes least significant first, the same order that vpxLinkGet32 reads back.
void vpxLinkPut32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t vpxLinkGet16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[1] << 8 | p[0]); }
std::uint32_t vpxLinkGet32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// An expiry of zero means the group was never stored, so it never counts as current, whatever
// host::isAhead says about tick 0.
bool vpxLinkCurrent(host::Tick expiry, host::Tick now) { return expiry != 0 && host::isAhead(now, expiry); }

// Picks the later of two expiry ticks and treats zero as absent. With one tick zero the other is
// returned; with both zero the result is zero.
host::Tick vpxLinkLater(host::Tick a, host::Tick b)
{
    if (a == 0) return b;
    if (b == 0) return a;
    return host::isAhead(a, b) ? b : a;
}

}  // namespace

// Sets one bit per group whose expiry is still current: 1 for unit status, 2 for channel values, 4
// for channel states and 8 for positions. For example, only status and positions current gives 9.
std::uint8_t VPower::linkGroupsCurrent(host::Tick now) const
{
    std::lock_guard lock(statusMutex_);
    std::uint8_t bits = 0;
    if (vpxLinkCurrent(unitStatus_.expiryTick, now)) bits |= 1;
    if (vpxLinkCurrent(channelValues_.expiryTick, now)) bits |= 2;
    if (vpxLinkCurrent(channelStates_.expiryTick, now)) bits |= 4;
    if (vpxLinkCurrent(positions_.expiryTick, now)) bits |= 8;
    return bits;
}

// Writes one group into out with no padding, so out must hold the group's bytes: 12 for group 0,
// 66 for group 1 (mask plus 31 words), 35 for group 2 and kLinkGroupSizes[3] for group 3. Any
// other group writes nothing.
void VPower::packLinkGroup(int group, std::uint8_t* out) const
{
    std::lock_guard lock(statusMutex_);
    switch (group) {
    case 0: {
        const VpxUnitStatus& s = unitStatus_;
        for (int k = 0; k < 3; ++k) vpxLinkPut16(out + 2 * k, s.words[k]);
        out[6] = s.byte6;
        // word7 starts at the odd offset 7, which the byte-wise puts handle.
        vpxLinkPut16(out + 7, s.word7);
        std::memcpy(out + 9, s.bytes, 3);
        break;
    }
    case 1:
        vpxLinkPut32(out, channelValues_.mask);
        for (int k = 0; k < 31; ++k) vpxLinkPut16(out + 4 + 2 * k, channelValues_.values[k]);
        break;
    case 2:
        vpxLinkPut32(out, channelStates_.mask);
        std::memcpy(out + 4, channelStates_.states, 31);
        break;
    case 3: {
        // The unit's own layout of the positions message.
        const VpxPositions& s = positions_;
        // Clearing first leaves bytes 5 to 7, which no field fills, at zero.
        std::memset(out, 0, kLinkGroupSizes[3]);
        // Presence goes in bit 7 of byte 0 for flaps, and in bits 7 and 4 of byte 1 for elevator
        // and aileron.
        out[0] = s.flapPresent ? 0x80 : 0;
        out[1] = static_cast<std::uint8_t>((s.elevatorPresent ? 0x80 : 0) | (s.aileronPresent ? 0x10 : 0));
        // The last element of each array travels in bytes 2 to 4, and the leading elements from
        // byte 8 on. storeLinkGroup undoes exactly this split.
        out[2] = s.flap[4];
        out[3] = s.elevator[3];
        out[4] = s.aileron[3];
        std::memcpy(out + 8, s.flap, 4);
        std::memcpy(out + 12, s.elevator, 3);
        std::memcpy(out + 15, s.aileron, 3);
        break;
    }
    default: break;
    }
}

// Unpacks what packLinkGroup writes back into the same fields and stamps the receive and expiry
// ticks, so data from another display ages like the unit's own.
void VPower::storeLinkGroup(int group, const std::uint8_t* in, host::Tick now)
{
    // Tick zero marks an empty group for vpxLinkCurrent and vpxLinkLater, so a message arriving at
    // tick 0 is stamped 1 so that it still counts.
    if (now == 0) now = 1;
    {
        std::lock_guard lock(statusMutex_);
        switch (group) {
        case 0: {
            VpxUnitStatus& s = unitStatus_;
            for (int k = 0; k < 3; ++k) s.words[k] = vpxLinkGet16(in + 2 * k);
            s.byte6 = in[6];
            s.word7 = vpxLinkGet16(in + 7);
            std::memcpy(s.bytes, in + 9, 3);
            s.receiveTick = now;
            // For example, a block received at tick 10000 counts until tick 13500.
            s.expiryTick = now + kVpxLinkBlockMs;
            break;
        }
        case 1:
            channelValues_.mask = vpxLinkGet32(in);
            for (int k = 0; k < 31; ++k) channelValues_.values[k] = vpxLinkGet16(in + 4 + 2 * k);
            channelValues_.receiveTick = now;
            channelValues_.expiryTick = now + kVpxLinkBlockMs;
            break;
        case 2:
            channelStates_.mask = vpxLinkGet32(in);
            std::memcpy(channelStates_.states, in + 4, 31);
            channelStates_.receiveTick = now;
            channelStates_.expiryTick = now + kVpxLinkBlockMs;
            break;
        case 3: {
            VpxPositions& s = positions_;
            // Comparing with 128 tests bit 7, matching the 0x80 flags that the pack side sets.
            s.flapPresent = in[0] >= 128;
            s.elevatorPresent = in[1] >= 128;
            s.aileronPresent = (in[1] & 0x10) != 0;
            std::memcpy(s.flap, in + 8, 4);
            s.flap[4] = in[2];
            std::memcpy(s.elevator, in + 12, 3);
            s.elevator[3] = in[3];
            std::memcpy(s.aileron, in + 15, 3);
            s.aileron[3] = in[4];
            s.receiveTick = now;
            s.expiryTick = now + kVpxLinkPositionMs;
            break;
        }
        // An unknown group changes nothing and skips both the expiry merge and the switch check.
        default: return;
        }
        // unitDataExpiry_ becomes the later of two expiries: the status expiry, counted only when
        // bytes[1] is nonzero, and the channel-state expiry, counted only when the mask is
        // nonzero. For example, status 13500 with bytes[1] zero and states 12000 with a nonzero
        // mask gives 12000.
        if (group == 0 || group == 2)
            unitDataExpiry_ = vpxLinkLater(unitStatus_.bytes[1] != 0 ? unitStatus_.expiryTick : 0,
                                           channelStates_.mask != 0 ? channelStates_.expiryTick : 0);
    }
    // Runs after the lock's scope closes, so checkSwitchState is not entered with statusMutex_
    // held.
    if (group == 0) checkSwitchState();
}

void VPower::linkModeAndStatus(std::uint8_t& mode, std::uint8_t& status) const
{
    std::lock_guard lock(statusMutex_);
    mode = unitConfig_.generalMode;
    status = unitConfig_.generalByte;
}

// Both bytes are stored under the lock, and the answer is sent only after the lock is released.
void VPower::storeLinkModeAndStatus(std::uint8_t mode, std::uint8_t status)
{
    {
        std::lock_guard lock(statusMutex_);
        unitConfig_.generalMode = mode;
        unitConfig_.generalByte = status;
    }
    answer(kRequestGeneral);
}

// Returns false for a channel outside 0 to 30 or one whose bit in itemMask_ is clear. The mask is
// read before the lock is taken.
bool VPower::linkChannelItem(int channel, std::uint8_t (&out)[3]) const
{
    if (channel < 0 || channel > kVpxLinkLastChannel) return false;
    if ((itemMask_.load(std::memory_order_acquire) >> channel & 1u) == 0) return false;
    std::lock_guard lock(statusMutex_);
    std::memcpy(out, unitConfig_.channels[channel], 3);
    return true;
}

void VPower::storeLinkChannelItem(int channel, const std::uint8_t* item)
{
    if (channel < 0 || channel > kVpxLinkLastChannel) return;
    {
        std::lock_guard lock(statusMutex_);
        std::memcpy(unitConfig_.channels[channel], item, 3);
    }
    // The bit is set only after the bytes are copied, so a reader that sees it in linkChannelItem
    // finds the item already stored.
    itemMask_.fetch_or(1u << channel, std::memory_order_acq_rel);
}

std::uint32_t VPower::linkChannelStateMask() const
{
    std::lock_guard lock(statusMutex_);
    return unitConfig_.flagMask;
}

void VPower::storeLinkChannelStateMask(std::uint32_t mask)
{
    std::lock_guard lock(statusMutex_);
    unitConfig_.flagMask = mask;
}

// out always ends terminated: empty for a channel out of range, otherwise the stored 17 bytes with
// byte 16 forced to zero.
void VPower::linkChannelName(int channel, char (&out)[17]) const
{
    out[0] = '\0';
    if (channel < 0 || channel > kVpxLinkLastChannel) return;
    std::lock_guard lock(statusMutex_);
    std::memcpy(out, unitConfig_.names[channel], 17);
    out[16] = '\0';
}

void VPower::storeLinkChannelName(int channel, const std::uint8_t* name, std::size_t length)
{
    if (channel < 0 || channel > kVpxLinkLastChannel) return;
    char incoming[17] = {};
    // incoming starts zeroed and takes at most 16 bytes, so a longer name is cut to 16 and byte 16
    // stays a terminator.
    for (std::size_t i = 0; i < length && i < 16; ++i) incoming[i] = static_cast<char>(name[i]);
    std::lock_guard lock(statusMutex_);
    char (&stored)[17] = unitConfig_.names[channel];
    // Unchanged when the stored name is the same text, terminated where the received one ends.
    if (length <= 16 && std::memcmp(stored, incoming, length) == 0 && stored[length] == '\0') return;
    // Copying all 17 bytes also clears any tail left by an older, longer name.
    std::memcpy(stored, incoming, sizeof incoming);
}
