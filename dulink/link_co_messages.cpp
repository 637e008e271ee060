/*
 * Relays the carbon monoxide detector's status between displays. The sender writes a fixed 10-byte
 * block (flags, CO ppm, 24-bit cabin altitude, two temperatures) and then an 11-byte block for
 * each fresh sensor. A one-byte payload of 1 is a reset request instead. The receiver merges each
 * status into one mutex-guarded record, and linkCoRecord and DULink::relayedCoRecord return copies
 * of it. A sensor block missing from a message leaves that sensor's earlier values in the record.
 */
#include "dulink/link_co_messages.h"

#include "dulink/link_message_builders.h"
#include "dulink/relayed_pulse_oximeter.h"
#include "host/memory_order.h"
#include "io/co_guardian_link.h"
#include "settings/general_setup_settings.h"

#include <mutex>

namespace {

std::mutex gLinkCoMutex;
// Written by the reader thread in receiveCoDetectorMessage and copied out by linkCoRecord.
DULinkCoRecord gLinkCoReceived;  // under gLinkCoMutex

// Caps the value so it fits one byte, so 300 is sent as 255.
std::uint8_t coByteValue(std::uint32_t v) { return static_cast<std::uint8_t>(v > 255 ? 255 : v); }

// Fills one 11-byte sensor block. Byte 0 holds five status bits, bytes 1 to 6 are clamped byte
// values, and bytes 7 to 10 are two big-endian words cut to 16 bits, so a pid of 0x12345 is sent
// as 0x23, 0x45.
void coSensorBlock(const CoGuardianLink& d, int k, std::uint8_t* b)
{
    b[0] = static_cast<std::uint8_t>((d.lgSystemFailed[k].load(kRelaxed) ? 1 : 0) |
                                     (d.lgSensorFailed[k].load(kRelaxed) ? 2 : 0) |
                                     (d.lgFingerDetected[k].load(kRelaxed) ? 4 : 0) |
                                     (d.lgReminder[k].load(kRelaxed) ? 8 : 0) | (d.lgAlarm[k].load(kRelaxed) ? 16 : 0));
    b[1] = coByteValue(d.lgHeartRate[k].load(kRelaxed));
    b[2] = coByteValue(d.lgBloodOxygen[k].load(kRelaxed));
    b[3] = coByteValue(d.lgValue3[k].load(kRelaxed));
    b[4] = coByteValue(d.lgValue4[k].load(kRelaxed));
    b[5] = coByteValue(d.lgValue5[k].load(kRelaxed));
    b[6] = coByteValue(d.lgValue6[k].load(kRelaxed));
    const std::uint32_t w7 = d.lgValue7[k].load(kRelaxed);
    const std::uint32_t pid = d.lgPid[k].load(kRelaxed);
    b[7] = static_cast<std::uint8_t>(w7 >> 8);
    b[8] = static_cast<std::uint8_t>(w7);
    b[9] = static_cast<std::uint8_t>(pid >> 8);
    b[10] = static_cast<std::uint8_t>(pid);
}

}  // namespace

std::size_t encodeCoStatusMessage(std::uint8_t source, host::Tick now, std::uint8_t (&out)[kLinkCoMessageMax])
{
    const CoGuardianLink* d = gCoGuardianLink;
    // No detector connected here means length 0, and the caller then queues nothing.
    if (!d) return 0;
    out[0] = source;
    out[1] = kLinkBroadcast;
    out[2] = kLinkInitialHops;
    out[3] = kLinkCoDetector;
    std::uint8_t* p = out + kLinkHeaderSize;
    // Each kind's tick first (acquire), then its values.
    const bool cpFresh = d->cabinPressureFresh(now);
    const bool ctFresh = d->temperatureFresh(now);
    const bool sensor1 = d->unitFresh(1, now);
    const bool sensor2 = gLifeGuardianSensor2.load(kRelaxed) != 0 && d->unitFresh(2, now);
    (void)d->coTick.load(kAcquire);
    std::uint8_t flags = 0;
    // Bit 0 is never set, which lets the receiver tell a status message from the reset request.
    if (d->coUnitFailed.load(kRelaxed)) flags |= 0x02;
    if (d->coAlarm.load(kRelaxed)) flags |= 0x04;
    if (d->cabinPressureAlarm.load(kRelaxed)) flags |= 0x08;
    if (cpFresh) flags |= 0x10;
    if (ctFresh) flags |= 0x20;
    if (sensor1) flags |= 0x40;
    if (sensor2) flags |= 0x80;
    p[0] = flags;
    const std::uint32_t ppm = d->coPpm.load(kRelaxed);
    p[1] = static_cast<std::uint8_t>(ppm >> 8);
    p[2] = static_cast<std::uint8_t>(ppm);
    // Cabin altitude goes out as 24-bit two's complement, so -500 becomes 0xFF, 0xFE, 0x0C.
    const auto cp = static_cast<std::uint32_t>(d->cabinAltitudeFt.load(kRelaxed));
    p[3] = static_cast<std::uint8_t>(cp >> 16);
    p[4] = static_cast<std::uint8_t>(cp >> 8);
    p[5] = static_cast<std::uint8_t>(cp);
    for (int i = 0; i < 2; ++i) {
        const auto t = static_cast<std::uint32_t>(d->temperatureC[i].load(kRelaxed));
        p[6 + 2 * i] = static_cast<std::uint8_t>(t >> 8);
        p[7 + 2 * i] = static_cast<std::uint8_t>(t);
    }
    // A sensor-2 block follows directly after the fixed block when sensor 1 is not fresh.
    std::size_t length = kLinkHeaderSize + 10;
    if (sensor1) {
        coSensorBlock(*d, 0, out + length);
        length += kLinkCoBlockSize;
    }
    if (sensor2) {
        coSensorBlock(*d, 1, out + length);
        length += kLinkCoBlockSize;
    }
    return length;
}

void buildCoDetectorMessages(DULink& link, const LinkSnapshot& snap)
{
    // A reset is queued before any status built in the same pass.
    if (snap.main & kLinkDirtyCoAlarm) {
        const std::uint8_t reset[kLinkHeaderSize + 1] = {static_cast<std::uint8_t>(link.unitNumber()), kLinkBroadcast,
                                                         kLinkInitialHops, kLinkCoDetector, 1};
        link.queueMessage(reset, sizeof reset, kLinkOwnTag);
    }
    if (snap.main & kLinkDirtyCoStatus) {
        std::uint8_t message[kLinkCoMessageMax];
        const std::size_t length = encodeCoStatusMessage(static_cast<std::uint8_t>(link.unitNumber()), host::tick(), message);
        if (length) link.queueMessage(message, length, kLinkOwnTag);
    }
}

void receiveCoDetectorMessage(const std::uint8_t* p, std::size_t n)
{
    if (!p || n < 1) return;
    if (p[0] == 1) {
        // A reset request: the detector, when it is connected here.
        if (CoGuardianLink* d = gCoGuardianLink) d->requestReset();
        return;
    }
    // An odd first byte is rejected. n counts only the payload, so the header size is added before
    // comparing with the minimum length.
    if ((p[0] & 1) != 0 || n + kLinkHeaderSize < kLinkCoStatusMinimum) return;
    std::lock_guard lock(gLinkCoMutex);
    DULinkCoRecord r = gLinkCoReceived;  // blocks that are not sent keep their last values
    r.flags = p[0];
    r.coPpm = static_cast<std::uint32_t>(p[1] << 8 | p[2]);
    std::uint32_t cp = static_cast<std::uint32_t>(p[3]) << 16 | static_cast<std::uint32_t>(p[4]) << 8 | p[5];
    // Sign-extends the 24-bit altitude: 0xFFFE0C becomes 0xFFFFFE0C, which is -500.
    if (cp & 0x800000u) cp |= 0xFF000000u;
    r.cabinAltitudeFt = static_cast<std::int32_t>(cp);
    for (int i = 0; i < 2; ++i) r.temperature[i] = static_cast<std::int16_t>(p[6 + 2 * i] << 8 | p[7 + 2 * i]);
    std::size_t at = 10;
    for (int k = 0; k < 2; ++k) {
        // Flag bits 6 and 7 mark the two sensor blocks, which follow each other from offset 10. A
        // cut-off block stops the walk and keeps the old values.
        if ((p[0] >> (6 + k) & 1) == 0) continue;
        if (n - at < kLinkCoBlockSize) break;
        const std::uint8_t* b = p + at;
        r.lifeGuardianStatus[k] = b[0];
        for (int i = 0; i < 6; ++i) r.sensorValues[k][i] = b[1 + i];
        r.sensorWords[k][0] = static_cast<std::uint16_t>(b[7] << 8 | b[8]);
        r.sensorWords[k][1] = static_cast<std::uint16_t>(b[9] << 8 | b[10]);
        at += kLinkCoBlockSize;
    }
    host::Tick now = host::tick();
    // A tick of 0 is stored as 1, so a stored arrival tick is never zero.
    r.arrivalTick = now == 0 ? 1 : now;
    gLinkCoReceived = r;
}

DULinkCoRecord linkCoRecord()
{
    std::lock_guard lock(gLinkCoMutex);
    return gLinkCoReceived;
}

void clearLinkCoRecord()
{
    std::lock_guard lock(gLinkCoMutex);
    // Resets the record to a value-initialized one under the same lock the reader thread takes.
    gLinkCoReceived = DULinkCoRecord{};
}

DULinkCoRecord DULink::relayedCoRecord() const { return linkCoRecord(); }
