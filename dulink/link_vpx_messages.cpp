/*
 * Encodes and decodes the power unit's messages on the display-unit link. The build step reads the
 * driver gVPower and queues one of two sets: a text unit's status record, or a binary unit's
 * groups every turn plus its channel configuration when due. Each encoder writes the 5-byte header
 * from vpxHeader, then its fields. The receive arm dispatches on payload byte 0 to one parser per
 * sub-type. Each parser checks the length, and whether this display takes the data, before storing
 * it in gVPower or the shared atomics.
 */
#include "dulink/link_vpx_messages.h"

#include "dulink/link_byte_order.h"
#include "dulink/link_message_builders.h"
#include "host/memory_order.h"
#include "io/vpower.h"

#include <cstring>

std::atomic<std::uint32_t> gLinkVpxFlag{0};
std::atomic<std::uint16_t> gLinkVpxTable[kLinkVpxTableSize] = {};
std::atomic<host::Tick> gLinkVpxChannelsSent{0};
std::atomic<host::Tick> gLinkVpxRemoteDeadline{0};

namespace {

// Groups 0 to 3, one presence bit each in the low nibble of the groups flags byte; their sizes
// come from VPower::kLinkGroupSizes.
constexpr std::size_t kVpxGroupCount = 4;
// Channels run 0 to 30; a received channel number above this ends an item or name list.
constexpr int kVpxLastChannel = 30;

// Fills the broadcast header and the sub-type byte and returns the length written so far, so
// receivers see the sub-type as payload byte 0.
std::size_t vpxHeader(std::uint8_t source, std::uint8_t* out, std::uint8_t subType)
{
    out[0] = source;
    out[1] = kLinkBroadcast;
    out[2] = kLinkInitialHops;
    out[3] = kLinkVpx;
    out[4] = subType;
    return kLinkHeaderSize + 1;
}

// The text unit's blocks, in flag order: flag bit, size, presence bits set on receipt.
struct VpxTextBlock {
    std::uint8_t flag;
    std::size_t size;
    std::uint32_t presence;
};
constexpr VpxTextBlock kVpxTextBlocks[] = {
    {0x01, 4, 1u << 1 | 1u << 3},  // Volt/Amp A
    {0x02, 4, 1u << 2 | 1u << 4},  // Volt/Amp B
    {0x04, 2, 1u << 5},            // Volt Aux
    {0x08, 5, 0x1Fu << 19},        // flap position
    {0x10, 4, 0xFu << 6},          // elevator trim
    {0x20, 4, 0xFu << 11},         // aileron trim
    {0x40, 4, 0xFu << 15},         // rudder trim
};

// A display has its own unit when the driver has a reader port; variant 0 is then the text unit
// and any other variant a binary one.
bool vpxLocalUnitPresent(const VPower& unit) { return unit.hasReaderPort(); }

void receiveVpxTextRecord(VPower& unit, const std::uint8_t* p, std::size_t n)
{
    // Payload: sub-type, block flags, an unused byte, the 16-bit flags, the NUL-ended text, then
    // each flagged block in table order; the check covers the bytes up to the 16-bit flags, header
    // included.
    if (n + kLinkHeaderSize < 9) return;
    // A display whose own unit is a text unit keeps its own record and ignores another's.
    if (vpxLocalUnitPresent(unit) && unit.variant() == 0) return;
    VPowerStatusRecord* record = unit.backStatusRecord();
    if (!record) return;
    VPowerStatusRecord r{};
    r.presence = 1;  // the record is valid
    r.flags = linkbytes::le16(p + 3);
    // The text: at most 20 characters, up to its NUL, never past the message end.
    std::size_t at = 5;
    std::size_t length = 0;
    while (at + length < n && p[at + length] != 0) ++length;
    for (std::size_t i = 0; i < length && i < 20; ++i) r.message[i] = static_cast<char>(p[at + i]);
    at += length + 1;  // past the NUL (beyond the end when there was none: no block fits)
    const std::uint8_t flags = p[1];
    for (const VpxTextBlock& block : kVpxTextBlocks) {
        if ((flags & block.flag) == 0) continue;
        // Blocks lie back to back, so one that does not fit ends decoding. Example: flags 0x05
        // with at = 12 after the NUL reads Volt/Amp A from 12 to 15 and Volt Aux from 16 to 17,
        // needing n of at least 18.
        if (at > n || n - at < block.size) break;
        const std::uint8_t* b = p + at;
        switch (block.flag) {
        case 0x01:
            r.voltA = static_cast<std::int16_t>(linkbytes::le16(b));
            r.ampA = static_cast<std::int16_t>(linkbytes::le16(b + 2));
            break;
        case 0x02:
            r.voltB = static_cast<std::int16_t>(linkbytes::le16(b));
            r.ampB = static_cast<std::int16_t>(linkbytes::le16(b + 2));
            break;
        case 0x04: r.voltAux = static_cast<std::int16_t>(linkbytes::le16(b)); break;
        case 0x08: std::memcpy(r.flap, b, 5); break;
        case 0x10: std::memcpy(r.pitch, b, 4); break;
        case 0x20: std::memcpy(r.roll, b, 4); break;
        case 0x40: std::memcpy(r.yaw, b, 4); break;
        default: break;
        }
        // Only blocks actually read set their presence bits; bit 0 was set above for the record
        // itself.
        r.presence |= block.presence;
        at += block.size;
    }
    host::Tick now = host::tick();
    // A tick of 0 is raised to 1, so a stored tick is never 0; the groups receive and the build do
    // the same.
    if (now == 0) now = 1;
    r.completedTick = now;
    r.expiryTick = now + kLinkVpxTextRecordMs;
    *record = r;
    unit.publishStatusRecord(record);
}

// Sub-types 0, 6, 2, 5 and 4 mirror a binary unit: refused by a display that has its own binary
// unit.
bool vpxAcceptsBinaryData(const VPower& unit) { return !(vpxLocalUnitPresent(unit) && unit.variant() != 0); }

// Payload: sub-type, then a flags byte (bits 0 to 3 the groups present, bit 4 the flag stored in
// gLinkVpxFlag, bit 5 set for variant 2), then the present groups in order.
void receiveVpxGroups(VPower& unit, const std::uint8_t* p, std::size_t n)
{
    if (n + kLinkHeaderSize < 6 || !vpxAcceptsBinaryData(unit)) return;
    const std::uint8_t flags = p[1];
    gLinkVpxFlag.store((flags >> 4) & 1u, kRelaxed);
    // Without a unit of its own, the display takes the sender's variant, 2 when bit 5 is set and 1
    // otherwise, matching how encodeVpxGroupsMessage sets that bit.
    if (!vpxLocalUnitPresent(unit)) unit.setVariant((flags & 0x20) != 0 ? 2 : 1);
    host::Tick now = host::tick();
    if (now == 0) now = 1;
    std::size_t at = 2;
    for (std::size_t g = 0; g < kVpxGroupCount; ++g) {
        if ((flags >> g & 1u) == 0) continue;
        const std::size_t size = VPower::kLinkGroupSizes[g];
        if (n - at < size) break;  // this group and every later one end outside the message
        unit.storeLinkGroup(static_cast<int>(g), p + at, now);
        at += size;
    }
    // Each groups message received pushes the deadline 3500 ms past its receipt tick, even when no
    // group fitted.
    gLinkVpxRemoteDeadline.store(now + kLinkVpxRemoteMs, kRelaxed);
}

void receiveVpxChannels(VPower& unit, const std::uint8_t* p, std::size_t n)
{
    if (n + kLinkHeaderSize < 7 || !vpxAcceptsBinaryData(unit)) return;
    // Byte 1 is 1 for mode 0x20 and 0 for mode 0x10, the inverse of the encoder's mapping; byte 2
    // is the status.
    unit.storeLinkModeAndStatus(p[1] == 0 ? 0x10 : 0x20, p[2]);
    // Items of 4 bytes (channel, then 3 data bytes) follow from byte 3; the loop stops when fewer
    // than 4 bytes remain, dropping a partial item.
    for (std::size_t at = 3; n - at >= 4; at += 4) {
        if (p[at] > kVpxLastChannel) break;
        unit.storeLinkChannelItem(p[at], p + at + 1);
    }
}

void receiveVpxTable(VPower& unit, const std::uint8_t* p, std::size_t n)
{
    // The 28 little-endian values occupy payload bytes 1 to 56; the whole message, header
    // included, must exceed 60 bytes.
    if (n + kLinkHeaderSize <= 60 || !vpxAcceptsBinaryData(unit)) return;
    for (int i = 0; i < kLinkVpxTableSize; ++i) gLinkVpxTable[i].store(linkbytes::le16(p + 1 + 2 * i), kRelaxed);
}

void receiveVpxStateMask(VPower& unit, const std::uint8_t* p, std::size_t n)
{
    if (n + kLinkHeaderSize < 9 || !vpxAcceptsBinaryData(unit)) return;
    unit.storeLinkChannelStateMask(linkbytes::le32(p + 1));
}

void receiveVpxNames(VPower& unit, const std::uint8_t* p, std::size_t n)
{
    if (n + kLinkHeaderSize < 5 || !vpxAcceptsBinaryData(unit)) return;
    std::size_t at = 1;
    // Entries are channel, length, then that many name bytes with no terminator; each needs its 2
    // leading bytes in the payload.
    while (n - at >= 2) {
        const std::uint8_t channel = p[at];
        const std::size_t length = p[at + 1];
        if (channel > kVpxLastChannel) break;
        if (n - at - 2 < length) break;  // the name ends outside the message
        unit.storeLinkChannelName(channel, p + at + 2, length);
        at += 2 + length;
    }
}

void receiveVpxCommand(VPower& unit, const std::uint8_t* p, std::size_t n)
{
    if (n + kLinkHeaderSize < 8) return;
    // Only the display that drives the unit runs another display's command.
    if (!unit.hasWriterPort() || unit.variant() == 0) return;
    // Byte 1 picks the command and bytes 2 and 3 carry its arguments, byte 3 read as a boolean;
    // unknown commands are dropped.
    switch (p[1]) {
    case 0: unit.sendChannelRequest(p[2]); break;
    case 1: unit.sendCircuitSwitch(p[2], p[3] != 0); break;
    case 2: unit.requestSwitchState(p[3] != 0); break;
    default: break;
    }
}

}  // namespace

std::size_t encodeVpxGroupsMessage(std::uint8_t source, host::Tick now, std::uint8_t* out)
{
    VPower* unit = gVPower;
    if (!unit) return 0;
    std::size_t at = vpxHeader(source, out, 0);
    // Only groups the driver reports current at now are sent; their bits form the low nibble of
    // the flags byte, which receiveVpxGroups walks in the same order.
    const std::uint8_t groups = unit->linkGroupsCurrent(now);
    // Bit 4 passes on the flag last received; bit 5 is set for any variant other than 1, which a
    // receiver without its own unit reads as variant 2.
    out[at++] = static_cast<std::uint8_t>(groups | (gLinkVpxFlag.load(kRelaxed) != 0 ? 0x10 : 0) |
                                          (unit->variant() != 1 ? 0x20 : 0));
    for (std::size_t g = 0; g < kVpxGroupCount; ++g) {
        if ((groups >> g & 1u) == 0) continue;
        unit->packLinkGroup(static_cast<int>(g), out + at);
        at += VPower::kLinkGroupSizes[g];
    }
    return at;
}

std::size_t encodeVpxChannelsMessage(std::uint8_t source, std::uint8_t* out)
{
    VPower* unit = gVPower;
    if (!unit) return 0;
    std::size_t at = vpxHeader(source, out, 6);
    std::uint8_t mode = 0;
    std::uint8_t status = 0;
    unit->linkModeAndStatus(mode, status);
    out[at++] = mode == 0x20 ? 1 : 0;
    out[at++] = status;
    // Only channels for which linkChannelItem returns true are sent, as 4-byte items, so the list
    // can have gaps.
    for (int channel = 0; channel <= kVpxLastChannel; ++channel) {
        std::uint8_t item[3];
        if (!unit->linkChannelItem(channel, item)) continue;
        out[at++] = static_cast<std::uint8_t>(channel);
        std::memcpy(out + at, item, 3);
        at += 3;
    }
    return at;
}

std::size_t encodeVpxTableMessage(std::uint8_t source, std::uint8_t* out)
{
    // Needs no driver: it sends the table last received, all zeros if none arrived.
    std::size_t at = vpxHeader(source, out, 2);
    for (int i = 0; i < kLinkVpxTableSize; ++i, at += 2) linkbytes::putLe16(out + at, gLinkVpxTable[i].load(kRelaxed));
    return at;
}

std::size_t encodeVpxStateMaskMessage(std::uint8_t source, std::uint8_t* out)
{
    VPower* unit = gVPower;
    if (!unit) return 0;
    std::size_t at = vpxHeader(source, out, 5);
    linkbytes::putLe32(out + at, unit->linkChannelStateMask());
    return at + 4;
}

std::size_t encodeVpxNamesMessage(std::uint8_t source, std::uint8_t* out)
{
    VPower* unit = gVPower;
    if (!unit) return 0;
    std::size_t at = vpxHeader(source, out, 4);
    // kLinkVpxMessageMax is sized for this message: the 5 header bytes, then 28 entries of 2 bytes
    // plus up to 16 name bytes each.
    for (int channel = 1; channel <= 28; ++channel) {
        char name[17];
        unit->linkChannelName(channel, name);
        const std::size_t length = std::strlen(name);
        out[at++] = static_cast<std::uint8_t>(channel);
        out[at++] = static_cast<std::uint8_t>(length);
        std::memcpy(out + at, name, length);
        at += length;
    }
    return at;
}

std::size_t encodeVpxTextRecordMessage(std::uint8_t source, std::uint8_t* out)
{
    VPower* unit = gVPower;
    if (!unit) return 0;
    VPowerStatusRecord r{};
    unit->copyStatusRecord(r);
    std::uint8_t flags = 0;
    if (VPower::recordHasVoltAmpA(r)) flags |= 0x01;
    if (VPower::recordHasVoltAmpB(r)) flags |= 0x02;
    if (VPower::recordHasVoltAux(r)) flags |= 0x04;
    if (VPower::recordHasFlapPosition(r)) flags |= 0x08;
    if (VPower::recordHasElevatorTrim(r)) flags |= 0x10;
    if (VPower::recordHasAileronTrim(r)) flags |= 0x20;
    if (VPower::recordHasRudderTrim(r)) flags |= 0x40;
    std::size_t at = vpxHeader(source, out, 3);
    out[at++] = flags;
    // Byte 2 stays 0; receiveVpxTextRecord skips it.
    out[at++] = 0;
    linkbytes::putLe16(out + at, r.flags);
    at += 2;
    // At most 20 characters, then a NUL even when all 20 were used, which the receiver needs to
    // find where the blocks start.
    for (std::size_t i = 0; i < 20 && r.message[i] != 0; ++i) out[at++] = static_cast<std::uint8_t>(r.message[i]);
    out[at++] = 0;
    auto put16 = [&](std::int32_t v) {
        linkbytes::putLe16(out + at, static_cast<std::uint32_t>(v));
        at += 2;
    };
    auto putBytes = [&](const std::uint8_t* bytes, std::size_t count) {
        std::memcpy(out + at, bytes, count);
        at += count;
    };
    if (flags & 0x01) {
        put16(r.voltA);
        put16(r.ampA);
    }
    if (flags & 0x02) {
        put16(r.voltB);
        put16(r.ampB);
    }
    if (flags & 0x04) put16(r.voltAux);
    if (flags & 0x08) putBytes(r.flap, 5);
    if (flags & 0x10) putBytes(r.pitch, 4);
    if (flags & 0x20) putBytes(r.roll, 4);
    if (flags & 0x40) putBytes(r.yaw, 4);
    return at;
}

void buildVpxDataMessage(DULink& link, const LinkSnapshot&)
{
    VPower* unit = gVPower;
    if (!unit) return;
    const auto source = static_cast<std::uint8_t>(link.unitNumber());
    std::uint8_t message[kLinkVpxMessageMax];
    // A text unit (variant 0) sends only its status record each turn; a binary unit sends the
    // groups every turn and the configuration when due.
    if (unit->variant() == 0) {
        link.queueMessage(message, encodeVpxTextRecordMessage(source, message), kLinkOwnTag);
        return;
    }
    host::Tick now = host::tick();
    if (now == 0) now = 1;
    link.queueMessage(message, encodeVpxGroupsMessage(source, now, message), kLinkOwnTag);
    // The configuration at most every 10000 ms, right after the groups.
    const host::Tick last = gLinkVpxChannelsSent.load(kRelaxed);
    // 0 means never sent, so the first binary turn sends the configuration at once. Example: with
    // now 5000 ms after last, the age of 5000 is below 10000 and only the groups go out.
    if (last != 0 && host::ageMs(now, last) < kLinkVpxChannelsEveryMs) return;
    gLinkVpxChannelsSent.store(now, kRelaxed);
    link.queueMessage(message, encodeVpxChannelsMessage(source, message), kLinkOwnTag);
    // Variant 1 sends the 28-value table; other binary variants send the state mask and the
    // channel names instead.
    if (unit->variant() == 1) {
        link.queueMessage(message, encodeVpxTableMessage(source, message), kLinkOwnTag);
    } else {
        link.queueMessage(message, encodeVpxStateMaskMessage(source, message), kLinkOwnTag);
        link.queueMessage(message, encodeVpxNamesMessage(source, message), kLinkOwnTag);
    }
}

void receiveVpxMessage(const std::uint8_t* payload, std::size_t payloadLength)
{
    VPower* unit = gVPower;
    // Payload byte 0 picks the parser, and nothing is stored without a driver; each parser checks
    // its own minimum length.
    if (!unit || !payload || payloadLength < 1) return;
    switch (payload[0]) {
    case 0: receiveVpxGroups(*unit, payload, payloadLength); break;
    case 1: receiveVpxCommand(*unit, payload, payloadLength); break;
    case 2: receiveVpxTable(*unit, payload, payloadLength); break;
    case 3: receiveVpxTextRecord(*unit, payload, payloadLength); break;
    case 4: receiveVpxNames(*unit, payload, payloadLength); break;
    case 5: receiveVpxStateMask(*unit, payload, payloadLength); break;
    case 6: receiveVpxChannels(*unit, payload, payloadLength); break;
    default: break;
    }
}
