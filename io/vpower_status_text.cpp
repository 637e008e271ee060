// The VP-200 status text (variant 0) and the status record's double buffer.
//
// A block: STX, lines "NAME value" ended by CR LF or LF CR, a last line "CS" with decimal digits,
// ETX. CS is the bitwise NOT (modulo 256) of the 8-bit sum of every byte from the first name letter
// after STX through the line end before "CS". Any byte outside the grammar drops the block; the
// parser then waits for the next STX (an STX in the middle of a block starts a new one).
#include "io/vpower.h"

#include "base/serial_port.h"
#include "dulink/du_link.h"
#include "settings/maintenance_settings.h"
#include "settings/port_settings.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Counts blocks that reached ETX but failed the checksum; the count is only ever incremented, with
// relaxed ordering.
std::atomic<std::uint32_t> gVp200BadChecksums{0};

namespace {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
// A completed record counts for 5000 ms; for example, one completed at tick 20000 counts until
// 25000.
constexpr std::uint32_t kRecordLifetimeMs = 5000;
// Example: the whole part is clamped at 100000000, so the largest stored value is 100000000 * 10 +
// 9 = 1000000009, below the int32 maximum of 2147483647.
constexpr std::int64_t kWholeLimit = 100000000;  // tenths stay within 32 bits
// Clamping stops cs * 10 from overflowing 32 bits. Any value above 255 can never equal the 8-bit
// checksum anyway.
constexpr std::uint32_t kCsLimit = 1000000;

// States start at 1, so a parser whose state is zero lands in the default case on its first byte
// and falls back to kStart.
enum TextState : int {
    kStart = 1,
    kName1,
    kName2,
    kTenthsWhole,
    kTenthsFirstDecimal,
    kTenthsMore,
    kText,
    kFlag,
    kFlagDone,
    kByte,
    kLineEnd2,
    kCsDigits,
    kCsLineEnd2,
    kWaitEtx,
};

// tenths are decimals stored as int32 tenths, text is printable characters, flag is a single T or
// F, and byte is a decimal kept in one byte.
enum class Kind { tenths, text, flag, byte };

struct NameRow {
    char name[3];
    Kind kind;
    int bit;             // presence bit (tenths, text, byte) or flag bit (flag)
    std::size_t offset;  // the value's place in the record
};

// clang-format off
constexpr NameRow kNames[] = {
    {"MD", Kind::text, 0, offsetof(VPowerStatusRecord, message)},
    {"VA", Kind::tenths, 1, offsetof(VPowerStatusRecord, voltA)},
    {"VB", Kind::tenths, 2, offsetof(VPowerStatusRecord, voltB)},
    {"AA", Kind::tenths, 3, offsetof(VPowerStatusRecord, ampA)},
    {"AB", Kind::tenths, 4, offsetof(VPowerStatusRecord, ampB)},
    {"VX", Kind::tenths, 5, offsetof(VPowerStatusRecord, voltAux)},
    {"PU", Kind::byte, 6, offsetof(VPowerStatusRecord, pitch) + 0},
    {"PN", Kind::byte, 7, offsetof(VPowerStatusRecord, pitch) + 1},
    {"PP", Kind::byte, 8, offsetof(VPowerStatusRecord, pitch) + 2},
    {"PD", Kind::byte, 9, offsetof(VPowerStatusRecord, pitch) + 3},
    {"P%", Kind::byte, 10, offsetof(VPowerStatusRecord, pitch) + 4},
    {"RU", Kind::byte, 11, offsetof(VPowerStatusRecord, roll) + 0},
    {"RD", Kind::byte, 12, offsetof(VPowerStatusRecord, roll) + 1},
    {"RN", Kind::byte, 13, offsetof(VPowerStatusRecord, roll) + 2},
    {"RP", Kind::byte, 14, offsetof(VPowerStatusRecord, roll) + 3},
    {"YU", Kind::byte, 15, offsetof(VPowerStatusRecord, yaw) + 0},
    {"YD", Kind::byte, 16, offsetof(VPowerStatusRecord, yaw) + 1},
    {"YN", Kind::byte, 17, offsetof(VPowerStatusRecord, yaw) + 2},
    {"YP", Kind::byte, 18, offsetof(VPowerStatusRecord, yaw) + 3},
    {"FU", Kind::byte, 19, offsetof(VPowerStatusRecord, flap) + 0},
    {"FD", Kind::byte, 20, offsetof(VPowerStatusRecord, flap) + 1},
    {"F1", Kind::byte, 21, offsetof(VPowerStatusRecord, flap) + 2},
    {"F2", Kind::byte, 22, offsetof(VPowerStatusRecord, flap) + 3},
    {"FP", Kind::byte, 23, offsetof(VPowerStatusRecord, flap) + 4},
    {"MW", Kind::flag, 0, 0}, {"PA", Kind::flag, 1, 0}, {"PF", Kind::flag, 2, 0},
    {"RA", Kind::flag, 3, 0}, {"RF", Kind::flag, 4, 0}, {"YA", Kind::flag, 5, 0},
    {"YF", Kind::flag, 6, 0}, {"FA", Kind::flag, 7, 0}, {"FF", Kind::flag, 8, 0},
};
// clang-format on

constexpr std::size_t kMessageMax = 20;

// Linear search over both letters; returns -1 for a pair not in kNames.
int findName(char first, char second)
{
    for (std::size_t i = 0; i < std::size(kNames); ++i)
        if (kNames[i].name[0] == first && kNames[i].name[1] == second) return static_cast<int>(i);
    return -1;
}

// Checks only the first letter. The second is checked by findName once it arrives.
bool startsName(std::uint8_t c)
{
    for (const NameRow& row : kNames)
        if (static_cast<std::uint8_t>(row.name[0]) == c) return true;
    return false;
}

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool isLineEnd(std::uint8_t c) { return c == '\r' || c == '\n'; }

// Points at the byte at offset within the record. This is how the table's offsetof values reach
// the byte and tenths fields.
std::uint8_t* field(VPowerStatusRecord& r, std::size_t offset) { return reinterpret_cast<std::uint8_t*>(&r) + offset; }

// memcpy writes the four bytes at a raw byte offset without forming an int32 pointer into the
// record.
void storeTenths(VPowerStatusRecord& r, std::size_t offset, std::int32_t value)
{
    std::memcpy(field(r, offset), &value, sizeof value);
}

// The record counts until its expiry tick.
bool current(const VPowerStatusRecord& r, host::Tick now) { return host::isAhead(now, r.expiryTick); }
// A field counts only while its presence bit is set and the record has not expired.
bool recordHas(const VPowerStatusRecord& r, int bit, host::Tick now)
{
    return (r.presence >> bit & 1u) != 0 && current(r, now);
}

}  // namespace

// Parser state lives in text_ across calls, so a block may arrive split over any number of reads.
// Every byte accepted between STX and the CS line is added to p.sum. Bytes before an STX are
// ignored, and the CS line, STX and ETX are never summed.
void VPower::parseStatusText(const std::uint8_t* bytes, std::size_t count)
{
    TextParser& p = text_;
    VPowerStatusRecord& r = p.record;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t c = bytes[i];
        bool fits = true;
        switch (p.state) {
        case kStart:
            if (c == kStx) {
                // Only presence and flags are cleared per block. Values from an earlier block stay
                // in the record, but their presence bits are clear until their names appear again.
                r.presence = 0;
                r.flags = 0;
                p.sum = 0;
                p.cs = 0;
                p.state = kName1;
            }
            continue;
        case kName1:
            p.first = static_cast<char>(c);
            p.state = kName2;
            // A 'C' is not summed yet because it may begin the CS line. No name in kNames starts
            // with 'C'.
            if (c == 'C') continue;  // perhaps the CS line, which is outside the sum
            fits = startsName(c);
            break;
        case kName2:
            if (p.first == 'C' && c == 'S') {
                p.digits = 0;
                p.cs = 0;
                p.state = kCsDigits;
                continue;  // the CS line is outside the sum
            }
            // 'C' followed by anything but 'S' is not a name, so the block is dropped.
            if (p.first == 'C') {
                fits = false;
                break;
            }
            p.item = findName(p.first, static_cast<char>(c));
            if (p.item < 0) {
                fits = false;
                break;
            }
            {
                const NameRow& row = kNames[p.item];
                p.digits = 0;
                p.whole = 0;
                p.index = 0;
                // The presence bit is set as soon as the name is known. A bad value drops the
                // whole block, so a partial value is never published.
                if (row.kind != Kind::flag) r.presence |= 1u << row.bit;
                switch (row.kind) {
                case Kind::tenths:
                    storeTenths(r, row.offset, 0);
                    p.state = kTenthsWhole;
                    break;
                case Kind::text:
                    std::memset(r.message, 0, sizeof r.message);
                    p.state = kText;
                    break;
                case Kind::flag:
                    p.state = kFlag;
                    break;
                case Kind::byte:
                    *field(r, row.offset) = 0;
                    p.state = kByte;
                    break;
                }
            }
            break;
        case kTenthsWhole:
            if (isDigit(c)) {
                // Example: the value bytes 12.34 give a whole part of 12, then the '.', then '3'
                // stores 123 tenths. The '4' is only checked, with no rounding.
                p.whole = std::min<std::int64_t>(p.whole * 10 + (c - '0'), kWholeLimit);
                ++p.digits;
            } else if (c == '.' && p.digits > 0) {
                p.state = kTenthsFirstDecimal;
            } else {
                fits = false;
            }
            break;
        case kTenthsFirstDecimal:
            if (isDigit(c)) {
                storeTenths(r, kNames[p.item].offset, static_cast<std::int32_t>(p.whole * 10 + (c - '0')));
                p.state = kTenthsMore;
            } else {
                fits = false;
            }
            break;
        case kTenthsMore:
            if (isLineEnd(c)) {
                p.first = static_cast<char>(c);
                p.state = kLineEnd2;
            } else if (!isDigit(c)) {
                fits = false;
            }
            break;
        case kText:
            if (isLineEnd(c)) {
                p.first = static_cast<char>(c);
                p.state = kLineEnd2;
            } else if (c >= 32 && c <= 126) {
                // At most kMessageMax (20) characters are kept. Further printable characters are
                // still accepted and summed but discarded.
                if (p.index < static_cast<int>(kMessageMax)) r.message[p.index] = static_cast<char>(c);
                if (p.index < static_cast<int>(kMessageMax)) ++p.index;
            } else {
                fits = false;
            }
            break;
        case kFlag:
            // T sets and F clears the row's bit in flags. Flags set no presence bit, and all of
            // them restart at zero at each STX.
            if (c == 'T' || c == 'F') {
                const std::uint32_t bit = 1u << kNames[p.item].bit;
                r.flags = c == 'T' ? (r.flags | bit) : (r.flags & ~bit);
                p.state = kFlagDone;
            } else {
                fits = false;
            }
            break;
        case kFlagDone:
            if (isLineEnd(c)) {
                p.first = static_cast<char>(c);
                p.state = kLineEnd2;
            } else {
                fits = false;
            }
            break;
        case kByte:
            if (isDigit(c)) {
                std::uint8_t& value = *field(r, kNames[p.item].offset);
                // The value wraps modulo 256: for example, digits 300 give 3, 30, then 300 cast to
                // a byte, which is 44.
                value = static_cast<std::uint8_t>(value * 10 + (c - '0'));
                ++p.digits;
            } else if (isLineEnd(c) && p.digits > 0) {
                p.first = static_cast<char>(c);
                p.state = kLineEnd2;
            } else {
                fits = false;
            }
            break;
        // The two line-end bytes must differ, so only CR LF or LF CR pass. CR CR, or a lone LF
        // followed by a name, drops the block.
        case kLineEnd2:
            if (isLineEnd(c) && c != static_cast<std::uint8_t>(p.first)) {
                p.state = kName1;
            } else {
                fits = false;
            }
            break;
        // Each branch here ends in continue, so the CS line never reaches the sum below.
        case kCsDigits:
            if (isDigit(c)) {
                p.cs = std::min<std::uint32_t>(p.cs * 10 + (c - '0'), kCsLimit);
                ++p.digits;
            } else if (isLineEnd(c) && p.digits > 0) {
                p.first = static_cast<char>(c);
                p.state = kCsLineEnd2;
            } else {
                fits = false;
                break;
            }
            continue;
        case kCsLineEnd2:
            if (isLineEnd(c) && c != static_cast<std::uint8_t>(p.first)) {
                p.state = kWaitEtx;
            } else {
                fits = false;
                break;
            }
            continue;
        case kWaitEtx:
            if (c == kEtx) {
                p.state = kStart;
                // The checksum test and the publishing happen in completeStatusBlock, once the ETX
                // is seen.
                completeStatusBlock();
            } else {
                fits = false;
                break;
            }
            continue;
        default:
            fits = false;
            break;
        }
        if (!fits) {
            // The block is lost; an STX that broke it starts the next one.
            p.state = kStart;
            // Stepping i back makes the loop read the same STX again in kStart, so it opens the
            // next block. Any other byte that breaks a block is simply dropped.
            if (c == kStx) --i;
            continue;
        }
        // The sum wraps at 8 bits, matching the modulo-256 rule for CS.
        p.sum = static_cast<std::uint8_t>(p.sum + c);
    }
}

void VPower::completeStatusBlock()
{
    TextParser& p = text_;
    p.state = kStart;
    // Example: a byte sum of 0x5A gives ~sum = 0xA5, so the line must read CS165.
    if (p.cs != static_cast<std::uint8_t>(~p.sum)) {
        gVp200BadChecksums.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const host::Tick now = host::tick();
    // Only a block that passes the checksum refreshes the reader port's lastDataTick.
    if (SerialPort* port = readerPort_.load(std::memory_order_acquire))
        port->lastDataTick.store(now, std::memory_order_relaxed);
    VPowerStatusRecord& r = p.record;
    r.completedTick = now;
    r.expiryTick = now + kRecordLifetimeMs;
    // Terminating at index 20 makes a full 20-character message end within the array.
    r.message[kMessageMax] = '\0';
    // Bits 6 and 7 are PU and PN. The first two pitch bytes are swapped only when both arrived in
    // this block and gVp200SwapPitchLimits is nonzero.
    if ((r.presence & (3u << 6)) == (3u << 6) && gVp200SwapPitchLimits.load(std::memory_order_relaxed) != 0)
        std::swap(r.pitch[0], r.pitch[1]);
    bool text = false;
    {
        std::lock_guard lock(statusMutex_);
        // The finished record goes into the back slot, then front_ flips under the lock, so
        // readers holding the lock see either the whole old record or the whole new one. p.record
        // stays the parser's working copy.
        records_[1 - front_] = r;
        front_ = 1 - front_;
        // Bit 0 is the MD message line. The display link is marked only for a block that carried
        // one, and only after the lock is released.
        text = (records_[front_].presence & 1u) != 0;
    }
    if (text && gSendVerticalPowerData.load(std::memory_order_relaxed) != 0) markVpxDataDirty();
}

void VPower::markVpxDataDirty() const
{
    // Does nothing when no display link is registered.
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markDirty(0x40000000u);
}

// ---- accessors ----

bool VPower::hasStatus() const
{
    // The has methods check presence and expiry of the front record at the current tick. The get
    // methods copy the fields whether current or not, and each call takes the lock on its own, so
    // the front record can change between them.
    std::lock_guard lock(statusMutex_);
    return recordHas(records_[front_], 0, host::tick());
}

bool VPower::hasVoltAmpA() const
{
    std::lock_guard lock(statusMutex_);
    // Bit 1 is the VA line. The values returned by getVoltAmpA are tenths, as the parser stores
    // them.
    return recordHas(records_[front_], 1, host::tick());
}

void VPower::getVoltAmpA(std::int32_t& volts, std::int32_t& amps) const
{
    std::lock_guard lock(statusMutex_);
    volts = records_[front_].voltA;
    amps = records_[front_].ampA;
}

bool VPower::hasVoltAmpB() const
{
    std::lock_guard lock(statusMutex_);
    return recordHas(records_[front_], 2, host::tick());
}

void VPower::getVoltAmpB(std::int32_t& volts, std::int32_t& amps) const
{
    std::lock_guard lock(statusMutex_);
    volts = records_[front_].voltB;
    amps = records_[front_].ampB;
}

bool VPower::hasVoltAux() const
{
    std::lock_guard lock(statusMutex_);
    // Bit 5 is the VX line.
    return recordHas(records_[front_], 5, host::tick());
}

std::int32_t VPower::getVoltAux() const
{
    std::lock_guard lock(statusMutex_);
    return records_[front_].voltAux;
}

bool VPower::hasRudderTrim() const
{
    std::lock_guard lock(statusMutex_);
    // Bit 18 is YP, the last of the four yaw bytes.
    return recordHas(records_[front_], 18, host::tick());
}

void VPower::getRudderTrim(std::uint8_t (&out)[4]) const
{
    std::lock_guard lock(statusMutex_);
    std::memcpy(out, records_[front_].yaw, 4);
}

bool VPower::hasFlapPosition() const
{
    std::lock_guard lock(statusMutex_);
    const host::Tick now = host::tick();
    // Bit 23 is FP, the last flap byte. Without it in the text record, positions received from the
    // link or unit count while they have not expired.
    if (recordHas(records_[front_], 23, now)) return true;
    return positions_.flapPresent && host::isAhead(now, positions_.expiryTick);
}

void VPower::getFlapPosition(std::uint8_t (&out)[5]) const
{
    std::lock_guard lock(statusMutex_);
    // The source is chosen again here with a fresh tick, so it can differ from what
    // hasFlapPosition saw a moment earlier.
    const bool own = recordHas(records_[front_], 23, host::tick());
    std::memcpy(out, own ? records_[front_].flap : positions_.flap, 5);
}

bool VPower::hasElevatorTrim() const
{
    std::lock_guard lock(statusMutex_);
    const host::Tick now = host::tick();
    // Bit 9 is PD, the last of the four pitch bytes; positions_.elevator is the fallback.
    if (recordHas(records_[front_], 9, now)) return true;
    return positions_.elevatorPresent && host::isAhead(now, positions_.expiryTick);
}

void VPower::getElevatorTrim(std::uint8_t (&out)[4]) const
{
    std::lock_guard lock(statusMutex_);
    const bool own = recordHas(records_[front_], 9, host::tick());
    std::memcpy(out, own ? records_[front_].pitch : positions_.elevator, 4);
}

bool VPower::hasAileronTrim() const
{
    std::lock_guard lock(statusMutex_);
    const host::Tick now = host::tick();
    // Bit 14 is RP, the last of the four roll bytes; positions_.aileron is the fallback.
    if (recordHas(records_[front_], 14, now)) return true;
    return positions_.aileronPresent && host::isAhead(now, positions_.expiryTick);
}

void VPower::getAileronTrim(std::uint8_t (&out)[4]) const
{
    std::lock_guard lock(statusMutex_);
    const bool own = recordHas(records_[front_], 14, host::tick());
    std::memcpy(out, own ? records_[front_].roll : positions_.aileron, 4);
}

bool VPower::unitReportsFlaps() const
{
    std::lock_guard lock(statusMutex_);
    // The unitReports methods look only at the positions group and ignore the text record.
    return positions_.flapPresent && host::isAhead(host::tick(), positions_.expiryTick);
}

void VPower::unitFlapData(std::uint8_t (&out)[5]) const
{
    std::lock_guard lock(statusMutex_);
    std::memcpy(out, positions_.flap, 5);
}

bool VPower::unitReportsElevatorTrim() const
{
    std::lock_guard lock(statusMutex_);
    return positions_.elevatorPresent && host::isAhead(host::tick(), positions_.expiryTick);
}

void VPower::unitElevatorTrimData(std::uint8_t (&out)[4]) const
{
    std::lock_guard lock(statusMutex_);
    std::memcpy(out, positions_.elevator, 4);
}

bool VPower::unitReportsAileronTrim() const
{
    std::lock_guard lock(statusMutex_);
    return positions_.aileronPresent && host::isAhead(host::tick(), positions_.expiryTick);
}

void VPower::unitAileronTrimData(std::uint8_t (&out)[4]) const
{
    std::lock_guard lock(statusMutex_);
    std::memcpy(out, positions_.aileron, 4);
}

// These check a caller's copy of a record against the current tick, using the same bits as the
// member accessors.
bool VPower::recordHasFlapPosition(const VPowerStatusRecord& r) { return recordHas(r, 23, host::tick()); }
bool VPower::recordHasElevatorTrim(const VPowerStatusRecord& r) { return recordHas(r, 9, host::tick()); }
bool VPower::recordHasAileronTrim(const VPowerStatusRecord& r) { return recordHas(r, 14, host::tick()); }
bool VPower::recordHasRudderTrim(const VPowerStatusRecord& r) { return recordHas(r, 18, host::tick()); }
bool VPower::recordHasVoltAmpA(const VPowerStatusRecord& r) { return recordHas(r, 1, host::tick()); }
bool VPower::recordHasVoltAmpB(const VPowerStatusRecord& r) { return recordHas(r, 2, host::tick()); }
bool VPower::recordHasVoltAux(const VPowerStatusRecord& r) { return recordHas(r, 5, host::tick()); }

void VPower::copyStatusRecord(VPowerStatusRecord& out) const
{
    std::lock_guard lock(statusMutex_);
    out = records_[front_];
}

// The pointer outlives the lock, so the caller fills the back slot unlocked and then hands it to
// publishStatusRecord.
VPowerStatusRecord* VPower::backStatusRecord()
{
    std::lock_guard lock(statusMutex_);
    return &records_[1 - front_];
}

void VPower::publishStatusRecord(const VPowerStatusRecord* record)
{
    std::lock_guard lock(statusMutex_);
    // A pointer that no longer names the back slot, because front_ flipped in between, is ignored
    // and nothing is published.
    if (record != &records_[1 - front_]) return;
    // remoteExpiry_ takes the new record's expiry before the flip makes that record the front one.
    remoteExpiry_.store(record->expiryTick, std::memory_order_relaxed);
    front_ = 1 - front_;
}
