/*
 * Carries other displays' device data over the display-unit link in both directions: an
 * engine-monitor record, a traffic detector's target table and a GTX 330 target list. On the
 * writer thread, buildEngineDataMessage and buildDeviceDataMessages encode local tables into fixed
 * layouts and queue them. On the reader thread, LinkDeviceCopies::receive dispatches on the
 * header's type byte. Each decoder builds a full copy before storing it: traffic copies are
 * swapped in under mutex_, and the engine record goes to acceptEngineData. copyRelayedZaonTraffic
 * and copyRelayedGtx330Traffic then copy those stored copies out into RelativeTarget slots for the
 * map and status pages.
 */
#include "dulink/link_device_messages.h"

#include "dulink/du_link.h"
#include "dulink/link_adsb_messages.h"
#include "dulink/link_co_messages.h"
#include "dulink/link_message_builders.h"
#include "dulink/relayed_traffic.h"
#include "host/memory_order.h"
#include "traffic_wx/gtx330_link.h"
#include "traffic_wx/zaon_link.h"

#include <cmath>
#include <cstring>

namespace {

// Truncating toward zero, into a signed byte (the sender's value range fits; anything else is cut).
std::uint8_t deviceSigned100(std::int32_t v)
{
    // Integer division truncates toward zero: 12345 gives 123, -250 gives -2, 13000 gives 130 and
    // is clipped to 127.
    std::int32_t q = v / 100;
    if (q > 127) q = 127;
    if (q < -128) q = -128;
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(q));
}

// Big-endian, keeping only the low 16 bits of v, so a negative value goes out as its
// two's-complement word.
void engineBe16(std::uint8_t* p, std::int32_t v)
{
    p[0] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

// Big-endian, most significant byte first; engineRead32 reverses it.
void engineBe32(std::uint8_t* p, std::int32_t v)
{
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (24 - 8 * i));
}

// A float as stored in memory (little-endian IEEE 754 single precision).
void engineStored(std::uint8_t* p, float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// Reads a big-endian word as signed, so 0xFF 0x38 comes back as -200.
std::int16_t engineRead16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] << 8 | p[1]); }

std::int32_t engineRead32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
                                     static_cast<std::uint32_t>(p[2]) << 8 | p[3]);
}

// The inverse of engineStored: assembles the little-endian word and reinterprets its bits as a
// float without conversion.
float engineReadStored(const std::uint8_t* p)
{
    const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// The displayed RPM: to tens, a remainder of 6 or more rounding up.
std::int16_t engineRoundedRpm(std::int16_t v)
{
    // Example: 2436 leaves remainder 6 and becomes 2430 + 10 = 2440; 2435 leaves 5 and becomes
    // 2430.
    const int remainder = v % 10;
    return static_cast<std::int16_t>(v - remainder + (remainder >= 6 ? 10 : 0));
}

}  // namespace

void encodeEngineDataMessage(std::uint8_t source, const EngineData& r, bool stopEvent, bool flowStopEvent,
                             std::uint8_t (&out)[kLinkEngineMessage])
{
    // Header: source unit, broadcast destination, initial hop count, then the type byte that
    // LinkDeviceCopies::receive switches on.
    out[0] = source;
    out[1] = kLinkBroadcast;
    out[2] = kLinkInitialHops;
    out[3] = kLinkEngineData;
    // Payload layout (offsets from p): integers big-endian, floats little-endian as stored, single
    // bytes raw. The receiver reads the same offsets, so moving a field here must be matched in
    // receiveEngineData.
    std::uint8_t* p = out + kLinkHeaderSize;
    engineBe16(p + 0, r.turbineN1);
    for (int i = 0; i < kEngineChtCount; ++i) engineBe16(p + 2 + 2 * i, r.cht[i]);
    for (int i = 0; i < kEngineEgtCount; ++i) engineBe16(p + 14 + 2 * i, r.egt[i]);
    engineBe16(p + 32, r.extraWord);
    engineBe32(p + 34, r.extraScaled);
    engineStored(p + 38, r.volts);
    engineStored(p + 42, r.fuelFlow);
    p[46] = static_cast<std::uint8_t>(r.temperatureByte);
    p[47] = static_cast<std::uint8_t>(r.carbTemp);
    engineStored(p + 48, r.hundredsValue);
    engineBe16(p + 52, r.oat);
    engineBe16(p + 54, r.oilTemp);
    p[56] = r.oilPressure;
    for (int i = 0; i < kEngineAuxChannelCount; ++i) engineBe16(p + 57 + 2 * i, r.aux[i]);
    engineBe16(p + 69, r.coolantTemp);
    engineStored(p + 71, r.engineHours);
    engineStored(p + 75, r.fuelRemaining);
    p[79] = static_cast<std::uint8_t>(r.flightHours);
    p[80] = static_cast<std::uint8_t>(r.flightMinutes);
    p[81] = static_cast<std::uint8_t>(r.flightSeconds);
    p[82] = static_cast<std::uint8_t>(r.reservedBytes[0]);
    p[83] = static_cast<std::uint8_t>(r.reservedBytes[1]);
    engineStored(p + 84, r.baroSetting);
    // Byte 88 carries the two latched events as bits: bit 0 stop, bit 1 flow stop.
    p[88] = static_cast<std::uint8_t>((stopEvent ? 1 : 0) | (flowStopEvent ? 2 : 0));
    // The second and third speeds end the 93-byte payload; a receiver reading a shorter sender
    // keeps its last values for them.
    engineBe16(p + 89, r.turbineN2);
    engineBe16(p + 91, r.turbineN3);
}

void buildEngineDataMessage(DULink& link, const LinkSnapshot& snap)
{
    std::uint8_t message[kLinkEngineMessage];
    // The record is copied from gEngineData, and the event flags come from the snapshot taken for
    // this writer turn.
    encodeEngineDataMessage(static_cast<std::uint8_t>(link.unitNumber()), gEngineData.snapshot(),
                            snap.engineEvents[0] != 0, snap.engineEvents[1] != 0, message);
    link.queueMessage(message, sizeof message, kLinkEngineTag);
}

void LinkDeviceCopies::receiveEngineData(const std::uint8_t* message, std::size_t length)
{
    // kLinkEngineMinimum guarantees payload bytes 0 to 87. The event byte and the extra speeds are
    // read only when n shows them present.
    if (length < kLinkEngineMinimum) return;
    const std::uint8_t* p = message + kLinkHeaderSize;
    const std::size_t n = length - kLinkHeaderSize;
    // A value that is no number (bus volts, fuel flow, hour meter, fuel remaining, baro setting)
    // is no record: the copy keeps the last good one, which ages out as usual.
    for (std::size_t at : {38u, 42u, 48u, 71u, 75u, 84u})
        if (!std::isfinite(engineReadStored(p + at))) return;
    // Every check above is done before this point, so a rejected message leaves the whole previous
    // record untouched.
    EngineData& r = engine_;
    r.turbineN1 = engineRead16(p + 0);
    // The displayed RPM is derived from the received first speed, not sent separately.
    r.rpm = engineRoundedRpm(r.turbineN1);
    for (int i = 0; i < kEngineChtCount; ++i) r.cht[i] = engineRead16(p + 2 + 2 * i);
    for (int i = 0; i < kEngineEgtCount; ++i) r.egt[i] = engineRead16(p + 14 + 2 * i);
    r.extraWord = engineRead16(p + 32);
    r.extraScaled = engineRead32(p + 34);
    r.volts = engineReadStored(p + 38);
    r.fuelFlow = engineReadStored(p + 42);
    r.temperatureByte = static_cast<std::int8_t>(p[46]);
    r.carbTemp = static_cast<std::int8_t>(p[47]);
    r.hundredsValue = engineReadStored(p + 48);
    r.oat = engineRead16(p + 52);
    r.oilTemp = engineRead16(p + 54);
    r.oilPressure = p[56];
    for (int i = 0; i < kEngineAuxChannelCount; ++i) r.aux[i] = engineRead16(p + 57 + 2 * i);
    r.coolantTemp = engineRead16(p + 69);
    r.engineHours = engineReadStored(p + 71);
    r.fuelRemaining = engineReadStored(p + 75);
    // Consecutive records whose remaining fuel lies in range, held at 36.
    if (r.fuelRemaining >= 0.01f && r.fuelRemaining < 6550.0f)
        r.fuelRemainingCount = static_cast<std::uint8_t>(r.fuelRemainingCount < 36 ? r.fuelRemainingCount + 1 : 36);
    else
        r.fuelRemainingCount = 0;
    r.flightHours = static_cast<std::int8_t>(p[79]);
    r.flightMinutes = static_cast<std::int8_t>(p[80]);
    r.flightSeconds = static_cast<std::int8_t>(p[81]);
    r.reservedBytes[0] = static_cast<std::int8_t>(p[82]);
    r.reservedBytes[1] = static_cast<std::int8_t>(p[83]);
    r.baroSetting = engineReadStored(p + 84);
    const std::uint8_t events = n > 88 ? p[88] : 0;
    // A set event bit becomes a count of 10; an absent event byte clears both counts.
    r.stopCount = (events & 1) ? 10 : 0;
    r.flowStopCount = (events & 2) ? 10 : 0;
    // The second and third speeds only when the sender has them; otherwise the last ones stay.
    if (n >= 91) {
        r.turbineN2 = engineRead16(p + 89);
        r.rpm2 = engineRoundedRpm(r.turbineN2);
    }
    if (n >= 93) {
        r.turbineN3 = engineRead16(p + 91);
        r.rpm3 = engineRoundedRpm(r.turbineN3);
    }
    host::Tick now = host::tick();
    // Tick 0 means no record, so a received record is never stamped 0.
    r.receiveTick = now == 0 ? 1 : now;
    // engine_ itself is handed over, not a copy; its address is how the engine data identifies the
    // link as the source.
    acceptEngineData(r);
}

void encodeZaonTrafficMessage(std::uint8_t source, host::Tick now, std::uint8_t (&out)[kLinkZaonMessage])
{
    // Takes a consistent copy of the detector's table and its extra values first, so the encoding
    // reads no live fields.
    RelativeTarget t[kZaonTargetSlots];
    ZaonTableCopy extra;
    copyZaonTargets(t, &extra);
    out[0] = source;
    out[1] = kLinkBroadcast;
    out[2] = kLinkInitialHops;
    out[3] = kLinkTrafficDetector;
    std::uint8_t* p = out + kLinkHeaderSize;
    // The 20 payload bytes are cleared first, because the freshness, sign and alert bytes are
    // built by OR-ing bits in.
    for (std::size_t i = 0; i < 20; ++i) p[i] = 0;
    // Payload: byte 0 is the header value in hundreds; byte 1 is a per-target freshness bitmask;
    // bytes 2 to 13 are four bytes per target; byte 14 holds sign bits; byte 15 holds 2-bit alert
    // fields; bytes 16 to 19 hold status.
    p[0] = deviceSigned100(extra.headerValue);
    for (int k = 0; k < kZaonTargetSlots; ++k) {
        const RelativeTarget& e = t[k];
        const host::Tick reported = e.updateTick.load(kRelaxed);
        // A target counts as fresh only with a nonzero update tick no older than kLinkZaonFreshMs
        // (15 s). The receiver stamps only fresh targets with its own tick.
        if (reported != 0 && host::isWithin(now, reported, kLinkZaonFreshMs))
            p[1] = static_cast<std::uint8_t>(p[1] | (1u << k));
        p[2 + 4 * k] = static_cast<std::uint8_t>(e.rawRange.load(kRelaxed));
        p[3 + 4 * k] = deviceSigned100(e.altitude.load(kRelaxed));
        const std::int32_t altitude = e.relativeAltitude.load(kRelaxed);
        // Relative altitude travels as magnitude in hundreds plus a sign bit. Example: -1250 ft
        // gives 12 with bit k of byte 14 clear, so the receiver rebuilds -1200.
        const std::int32_t magnitude = (altitude < 0 ? -altitude : altitude) / 100;
        p[4 + 4 * k] = static_cast<std::uint8_t>(magnitude > 255 ? 255 : magnitude);
        p[5 + 4 * k] = static_cast<std::uint8_t>(e.rawBearing.load(kRelaxed));
        if (altitude >= 0) p[14] = static_cast<std::uint8_t>(p[14] | (1u << k));
        const std::uint32_t alert = e.threatLevel.load(kRelaxed);
        // Threat level 1 sets the low bit of the target's pair and level 2 the high bit; any other
        // level sends 0.
        if (alert == 1) p[15] = static_cast<std::uint8_t>(p[15] | (1u << (2 * k)));
        if (alert == 2) p[15] = static_cast<std::uint8_t>(p[15] | (2u << (2 * k)));
    }
    for (int i = 0; i < 4; ++i) p[16 + i] = extra.status[i];
}

std::size_t encodeGtx330TrafficMessage(std::uint8_t source, std::uint8_t (&out)[4 + 3 + 5 * kLinkGtxTargets])
{
    Gtx330TargetValues table[kGtx330TargetSlots];
    copyGtx330Targets(table);
    out[0] = source;
    out[1] = kLinkBroadcast;
    out[2] = kLinkInitialHops;
    out[3] = kLinkGtx330Traffic;
    std::uint8_t* p = out + kLinkHeaderSize;
    // Mode byte: bit 0 operating, bit 1 show age, bit 2 standby; receiveGtx330 decodes the same
    // bits.
    p[0] = static_cast<std::uint8_t>((gGtx330Operating.load(kRelaxed) ? 1 : 0) | (gGtx330ShowAge.load(kRelaxed) ? 2 : 0) |
                                     (gGtx330Standby.load(kRelaxed) ? 4 : 0));
    p[1] = gGtx330DataAge.load(kRelaxed);
    int n = gGtx330TargetCount.load(kRelaxed);
    // At most kLinkGtxTargets (32) targets go out, matching the buffer size in the signature.
    if (n > kLinkGtxTargets) n = kLinkGtxTargets;
    p[2] = static_cast<std::uint8_t>(n);
    for (int k = 0; k < n; ++k) {
        const Gtx330TargetValues& t = table[k];
        std::int32_t hundreds = t.relativeAltitude / 100;
        // -512 is the reserved marker for an invalid altitude, so valid values are clipped to
        // -511..511 hundreds of feet.
        if (!t.altitudeValid) hundreds = -512;
        else if (hundreds > 511) hundreds = 511;
        else if (hundreds < -511) hundreds = -511;
        // One 32-bit word per target: distance in bits 0-7, bearing in 8-16, altitude hundreds as
        // 10-bit two's complement in 17-26, then 2 bits and 3 bits of the two status bytes.
        // Example: -1500 ft gives -15, stored as 0x3F1.
        const std::uint32_t word = (t.rawDistance & 0xFF) | (t.rawBearing & 0x1FF) << 8 |
                                   (static_cast<std::uint32_t>(hundreds) & 0x3FF) << 17 | (t.byte0 & 3) << 27 |
                                   (t.byte1 & 7) << 29;
        // Words go out little-endian, unlike the engine message's big-endian integers.
        for (int i = 0; i < 4; ++i) p[3 + 4 * k + i] = static_cast<std::uint8_t>(word >> (8 * i));
        // Each target's third value comes after all n words, one byte per target, at 3 + 4n + k.
        p[3 + 4 * n + k] = static_cast<std::uint8_t>(t.byte2 & 7);
    }
    // Example: 2 targets give 4 + 3 + 10 = 17 bytes.
    return kLinkHeaderSize + 3 + 5 * static_cast<std::size_t>(n);
}

void buildDeviceDataMessages(DULink& link, const LinkSnapshot& snap)
{
    // Each traffic message is encoded only when its dirty bit is set in this turn's snapshot.
    if (snap.main & kLinkDirtyGtx330Traffic) {
        std::uint8_t message[4 + 3 + 5 * kLinkGtxTargets];
        const std::size_t length = encodeGtx330TrafficMessage(static_cast<std::uint8_t>(link.unitNumber()), message);
        link.queueMessage(message, length, kLinkOwnTag);
    }
    if (snap.main & kLinkDirtyZaonTraffic) {
        std::uint8_t message[kLinkZaonMessage];
        encodeZaonTrafficMessage(static_cast<std::uint8_t>(link.unitNumber()), host::tick(), message);
        link.queueMessage(message, sizeof message, kLinkOwnTag);
    }
    // The carbon-monoxide and ADS-B builders get the same snapshot and decide for themselves what
    // to queue.
    buildCoDetectorMessages(link, snap);
    buildAdsbTrafficMessage(link, snap);
}

void LinkDeviceCopies::receive(const std::uint8_t* message, std::size_t length)
{
    if (!message || length < kLinkHeaderSize) return;
    // Byte 3 is the type byte. A null or header-short message is dropped, and other types are
    // ignored here.
    switch (message[3]) {
    case kLinkEngineData: receiveEngineData(message, length); break;
    case kLinkTrafficDetector: receiveZaon(message, length); break;
    case kLinkGtx330Traffic: receiveGtx330(message, length); break;
    default: break;
    }
}

void LinkDeviceCopies::receiveZaon(const std::uint8_t* message, std::size_t length)
{
    // A short message changes nothing; the previous copy and its receive tick stay.
    if (length < kLinkZaonMessage) return;
    const std::uint8_t* p = message + kLinkHeaderSize;
    host::Tick now = host::tick();
    // 0 is reserved for "none" in receiveTick and reportTick, so a tick of 0 is moved to 1.
    if (now == 0) now = 1;
    // The copy is built on the stack and swapped in whole under the lock, so zaon() never sees a
    // half-decoded table.
    LinkZaonCopy c;
    c.held = true;
    c.headerValue = static_cast<std::int8_t>(p[0]) * 100;
    for (int k = 0; k < kLinkZaonTargets; ++k) {
        LinkZaonTarget& t = c.targets[k];
        t.rawRange = p[2 + 4 * k];
        // Range arrives in tenths of a nm and bearing in tens of degrees: raw 25 gives 2.5 nm, raw
        // 27 gives 270 degrees.
        t.range = static_cast<float>(t.rawRange) * 0.1f;
        t.further = static_cast<std::int8_t>(p[3 + 4 * k]) * 100;
        const std::int32_t magnitude = p[4 + 4 * k] * 100;
        t.relativeAltitude = (p[14] >> k) & 1 ? magnitude : -magnitude;
        t.rawBearing = p[5 + 4 * k];
        t.bearing = static_cast<float>(t.rawBearing) * 10.0f;
        // The low bit of the pair wins: 01 gives 1, 10 gives 2, 11 also gives 1, and 00 gives 0.
        t.alert = (p[15] >> (2 * k)) & 1 ? 1u : (p[15] >> (2 * k + 1)) & 1 ? 2u : 0u;
        // Only targets the sender marked fresh get a report tick; the others keep 0, which marks
        // them stale for readers.
        t.reportTick = (p[1] >> k) & 1 ? now : 0;
    }
    for (int i = 0; i < 4; ++i) c.status[i] = p[16 + i];
    c.receiveTick = now;
    std::lock_guard lock(mutex_);
    zaon_ = c;
}

void LinkDeviceCopies::receiveGtx330(const std::uint8_t* message, std::size_t length)
{
    // kLinkGtxMinimum is the header plus the mode, age and count bytes, so those three payload
    // bytes exist.
    if (length < kLinkGtxMinimum) return;
    const std::uint8_t* p = message + kLinkHeaderSize;
    const std::size_t n = length - kLinkHeaderSize;
    host::Tick now = host::tick();
    if (now == 0) now = 1;
    LinkGtxCopy c;
    c.held = true;
    c.operating = (p[0] & 1) != 0;
    c.showAge = (p[0] & 2) != 0;
    c.standby = (p[0] & 4) != 0;
    c.status = p[1];
    const int count = p[2];
    // A count above 32 carries no targets; the status still counts.
    if (count <= kLinkGtxTargets) {
        c.count = static_cast<std::uint8_t>(count);
        for (int k = 0; k < count; ++k) {
            const std::size_t at = 3 + 4 * static_cast<std::size_t>(k);
            // If the message ends before a declared target's word, the loop stops. Later targets
            // keep report tick 0, while c.count still shows the declared number.
            if (at + 4 > n) break;
            const std::uint32_t word = static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
                                       static_cast<std::uint32_t>(p[at + 2]) << 16 |
                                       static_cast<std::uint32_t>(p[at + 3]) << 24;
            LinkGtxTarget& t = c.targets[k];
            t.rawRange = word & 0xFF;
            t.range = static_cast<float>(t.rawRange) * 0.125f;
            t.bearingDeg = (word >> 8) & 0x1FF;
            t.bearing = static_cast<float>(t.bearingDeg);
            std::int32_t hundreds = static_cast<std::int32_t>((word >> 17) & 0x3FF);
            // Sign extension of the 10-bit field: 1009 (0x3F1) becomes -15, giving -1500 ft; 512
            // becomes -512, the invalid-altitude marker.
            if (hundreds >= 512) hundreds -= 1024;
            t.altitudeValid = hundreds != -512;
            t.relativeAltitude = hundreds * 100;
            t.alert = (word >> 27) & 3;
            t.second = (word >> 29) & 7;
            t.reportTick = now;
        }
        for (int k = 0; k < count; ++k) {
            // The third-value bytes start after all count words, as encodeGtx330TrafficMessage
            // places them. Only bytes actually present set thirdValid.
            const std::size_t at = 3 + 4 * static_cast<std::size_t>(count) + static_cast<std::size_t>(k);
            if (at >= n) break;
            c.targets[k].third = p[at] & 7;
            c.targets[k].thirdValid = true;
        }
    }
    c.receiveTick = now;
    std::lock_guard lock(mutex_);
    gtx_ = c;
}

LinkGtxCopy LinkDeviceCopies::gtx330() const
{
    // Returned by value under the lock, so a caller keeps a consistent copy while the reader
    // thread replaces gtx_.
    std::lock_guard lock(mutex_);
    return gtx_;
}

LinkZaonCopy LinkDeviceCopies::zaon() const
{
    std::lock_guard lock(mutex_);
    return zaon_;
}

bool copyRelayedZaonTraffic(RelativeTarget* out, int count, RelayedTrafficStatus& status)
{
    // With no link, or before any 0x12 message has arrived, this returns false and leaves status
    // and out untouched.
    DULink* link = gDULink.load(kAcquire);
    if (!link) return false;
    const LinkZaonCopy c = link->deviceCopies().zaon();
    if (!c.held) return false;
    // status is reset first, so fields this message type does not carry read as zero.
    status = RelayedTrafficStatus{};
    status.present = 1;
    status.valid = 1;
    status.statusTick = c.receiveTick;
    // Fills at most count slots and never more than the three carried targets. A null out still
    // fills status and returns true.
    for (int k = 0; out && k < count && k < kLinkZaonTargets; ++k) {
        const LinkZaonTarget& t = c.targets[k];
        RelativeTarget& o = out[k];
        o.rangeValid.store(1, kRelaxed);
        o.bearingValid.store(1, kRelaxed);
        o.altitudeValid.store(1, kRelaxed);
        // This message carries no direction, so every slot is marked valid in range, bearing and
        // altitude but with unknown direction. Freshness is left to updateTick.
        o.directionKnown.store(0, kRelaxed);
        o.range.store(t.range, kRelaxed);
        o.rawRange.store(t.rawRange, kRelaxed);
        o.relativeAltitude.store(t.relativeAltitude, kRelaxed);
        o.bearing.store(t.bearing, kRelaxed);
        o.rawBearing.store(t.rawBearing, kRelaxed);
        o.threatLevel.store(t.alert, kRelaxed);
        o.status2.store(0, kRelaxed);
        o.verticalTrend.store(0, kRelaxed);
        // The detector's further value goes into the altitude slot, as the encoder read it from
        // there.
        o.altitude.store(t.further, kRelaxed);
        o.updateTick.store(t.reportTick, kRelaxed);
    }
    return true;
}

bool copyRelayedGtx330Traffic(RelativeTarget* out, int count, RelayedTrafficStatus& status)
{
    DULink* link = gDULink.load(kAcquire);
    if (!link) return false;
    const LinkGtxCopy c = link->deviceCopies().gtx330();
    if (!c.held) return false;
    status = RelayedTrafficStatus{};
    status.present = 1;
    status.valid = 1;
    status.operating = c.operating ? 1 : 0;
    status.aged = c.showAge ? 1 : 0;
    status.standby = c.standby ? 1 : 0;
    status.age = c.status;
    status.statusTick = c.receiveTick;
    for (int k = 0; out && k < count && k < kLinkGtxTargets; ++k) {
        const LinkGtxTarget& t = c.targets[k];
        RelativeTarget& o = out[k];
        // Slots not filled by the last message have report tick 0, so they are marked invalid in
        // range, bearing and direction.
        const bool filled = t.reportTick != 0;
        o.rangeValid.store(filled ? 1 : 0, kRelaxed);
        o.bearingValid.store(filled ? 1 : 0, kRelaxed);
        o.directionKnown.store(filled ? 1 : 0, kRelaxed);
        o.altitudeValid.store(t.altitudeValid ? 1 : 0, kRelaxed);
        o.range.store(t.range, kRelaxed);
        o.rawRange.store(t.rawRange, kRelaxed);
        o.relativeAltitude.store(t.relativeAltitude, kRelaxed);
        o.bearing.store(t.bearing, kRelaxed);
        o.rawBearing.store(t.bearingDeg, kRelaxed);
        o.threatLevel.store(t.alert, kRelaxed);
        o.status2.store(t.second, kRelaxed);
        // The second and third per-target values go to status2 and verticalTrend; a target without
        // a third byte stores 0.
        o.verticalTrend.store(t.third, kRelaxed);
        o.updateTick.store(t.reportTick, kRelaxed);
    }
    return true;
}
