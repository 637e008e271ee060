/*
 * Builds and reads two kinds of display-link message: the sensor exchange (type 0x10) and the
 * analog input data (type 0x04). The senders read this display's AHRS units, angle-of-attack
 * settings and analog-board globals, then queue one message each with the own tag. The receive
 * arms run on the reader thread and change the shared nav stores only under their mutex. Received
 * analog data is copied out under the lock and then published to gRelayedAnalogNav outside it.
 * receivedIndicators later reads the same analog state back, judging freshness by the windows
 * below.
 */
#include "dulink/link_sensor_messages.h"

#include "dulink/analog_dimmer.h"
#include "dulink/analog_nav_inputs.h"
#include "dulink/link_byte_order.h"
#include "dulink/link_message_builders.h"
#include "dulink/link_nav_stores.h"
#include "dulink/relayed_nav_data.h"
#include "engine/flap_trim_positions.h"
#include "host/memory_order.h"
#include "sensors/ahrs_calibration_image.h"
#include "sensors/ahrs_units.h"
#include "sensors/angle_of_attack.h"
#include "sensors/steering_outputs.h"
#include "settings/analog_input_settings.h"
#include "settings/choice_item.h"
#include "settings/float_item.h"
#include "settings/integer_item.h"
#include "settings/nav_source_settings.h"
#include "settings/pfd_settings.h"
#include "settings/settings_store.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// How long a display keeps a nav, deviation or hold group after its last report. analogWindow
// picks this window or the surface window.
constexpr std::uint32_t kAnalogNavWindowMs = 2000;
constexpr std::uint32_t kAnalogSurfaceWindowMs = 3000;
// How long a received measured angle of attack stays usable after it arrives.
constexpr std::uint32_t kReceivedAoaMs = 2000;
// The exact length of an AHRS parameter image. sendAhrsParameters refuses any other size, and the
// receive arm needs 2 + 370 payload bytes before it reads one.
constexpr std::size_t kAhrsImageSize = 370;

bool sensorOn(const std::atomic<int>& v) { return v.load(kRelaxed) != 0; }

}  // namespace

// Scales the flap to a share of 16384, with 64-bit arithmetic so that 16384 × position cannot
// overflow. For example, position 50 of span 100 gives 8192. A negative position clamps to 0, one
// past the span clamps to 16384, and a span of zero or less sends 0.
int linkFlapWireValue(int position, int span)
{
    if (span <= 0) return 0;
    const long long v = 16384LL * position / span;
    return static_cast<int>(std::clamp<long long>(v, 0, 16384));
}

// Centres a trim on 8192 and adds its share of ±8192. For example, position -25 of span 100 gives
// 8192 − 2048 = 6144. A span of zero or less sends the centre, and results are clamped to
// 0..16384.
int linkTrimWireValue(int position, int span)
{
    if (span <= 0) return 8192;
    const long long v = 8192 + 8192LL * position / span;
    return static_cast<int>(std::clamp<long long>(v, 0, 16384));
}

// ---- 0x10 ---------------------------------------------------------------------------------------

bool DULink::packAhrsStatus(int unit, std::uint8_t (&record)[8]) const
{
    // Only units 0 and 1 with an attached AhrsUnit can report. A negative identification,
    // magnetometer or stamp means there is no record yet, so nothing is sent for that unit.
    if (unit < 0 || unit > 1 || !gAhrsUnits[unit]) return false;
    const AhrsUnit& u = *gAhrsUnits[unit];
    const std::int32_t id = u.unitIdentification.load(kRelaxed);
    const std::int32_t magnetometer = u.magnetometerIdentification.load(kRelaxed);
    const std::int32_t stamp = u.calibrationStamp.load(kRelaxed);
    if (id < 0 || magnetometer < 0 || stamp < 0) return false;
    // The record layout is unit identification, magnetometer identification and calibration stamp,
    // two bytes each. storeRemoteAhrs and receivedMagCalSummary read it back in this order.
    linkbytes::putLe16(record, static_cast<std::uint32_t>(id));
    linkbytes::putLe16(record + 2, static_cast<std::uint32_t>(magnetometer));
    linkbytes::putLe16(record + 4, static_cast<std::uint32_t>(stamp));
    record[6] = static_cast<std::uint8_t>(u.calibrationCount.load(kRelaxed));
    // Mode: 2 for a unit whose mode word is 128, 1 otherwise, and always 1 for a unit that
    // reports angle-of-attack data.
    const bool reportsAoa = (u.snapshot().aoaStatus & 1) != 0;
    record[7] = !reportsAoa && u.calibrationValidByte.load(kRelaxed) == 128 ? 2 : 1;
    return true;
}

// Sends one message with sub-type 2/0 for each unit that packs, so zero, one or two messages go
// out. The payload is the two sub-type bytes followed by the 8-byte record.
void DULink::sendAhrsStatus()
{
    for (int unit = 0; unit < 2; ++unit) {
        std::uint8_t message[kLinkHeaderSize + 10];
        std::uint8_t record[8];
        if (!packAhrsStatus(unit, record)) continue;
        linkbytes::ownHeader(*this, message, kLinkSensorExchange);
        message[4] = 2;
        message[5] = 0;
        std::copy(record, record + 8, message + 6);
        queueMessage(message, sizeof message, kLinkOwnTag);
    }
}

// Sub-type 2/3. The receiving display starts a parameter read on its first unit whose
// identification matches.
void DULink::sendMagCalCommand(std::uint16_t unitIdentification)
{
    std::uint8_t message[kLinkHeaderSize + 4];
    linkbytes::ownHeader(*this, message, kLinkSensorExchange);
    message[4] = 2;
    message[5] = 3;
    linkbytes::putLe16(message + 6, unitIdentification);
    queueMessage(message, sizeof message, kLinkOwnTag);
}

// Sub-type 2/1 carries the whole image. The receiver routes it by the magnetometer identification
// in image bytes 2..3.
void DULink::sendAhrsParameters(const std::uint8_t* image, std::size_t size)
{
    if (!image || size != kAhrsImageSize) return;
    std::uint8_t message[kLinkHeaderSize + 2 + kAhrsImageSize];
    linkbytes::ownHeader(*this, message, kLinkSensorExchange);
    message[4] = 2;
    message[5] = 1;
    std::copy(image, image + kAhrsImageSize, message + 6);
    queueMessage(message, sizeof message, kLinkOwnTag);
}

// Payload of 15 bytes: sub-type 4, AoA source, pitch offset, multiplier, use flag, then the scale
// and offset as floats. The receive arm needs all 15 bytes and reads the pitch offset back as
// signed 16-bit.
void DULink::sendAoaCalibration()
{
    std::uint8_t message[kLinkHeaderSize + 15];
    linkbytes::ownHeader(*this, message, kLinkSensorExchange);
    std::uint8_t* p = message + kLinkHeaderSize;
    p[0] = 4;
    p[1] = static_cast<std::uint8_t>(gMeasuredAoaSource.load(kRelaxed));
    linkbytes::putLe16(p + 2, static_cast<std::uint32_t>(gAoaPitchOffset.load(kRelaxed)));
    linkbytes::putLe16(p + 4, static_cast<std::uint32_t>(gOptimalAoaMultiplier.load(kRelaxed)));
    p[6] = static_cast<std::uint8_t>(gUseMeasuredAoa.load(kRelaxed));
    linkbytes::putLeFloat(p + 7, gMeasuredAoaScale.load(kRelaxed));
    linkbytes::putLeFloat(p + 11, gMeasuredAoaOffset.load(kRelaxed));
    queueMessage(message, sizeof message, kLinkOwnTag);
}

// Copies the entry under the lock and decodes it outside. The record comes from packAhrsStatus on
// another display, so its mode byte 2 maps to a valid calibration and anything else to none.
bool DULink::receivedMagCalSummary(int slot, std::uint8_t (&bytes)[10]) const
{
    if (slot < 0 || slot >= kLinkRemoteAhrsEntries) return false;
    LinkRemoteAhrsEntry entry;
    {
        std::lock_guard lock(navStores().mutex);
        entry = navStores().ahrs[slot];
    }
    if (!entry.used) return false;
    MagCalSummary s;
    s.unitIdentification = linkbytes::le16(entry.record);
    s.magnetometerIdentification = linkbytes::le16(entry.record + 2);
    s.stamp = linkbytes::le16(entry.record + 4);
    s.count = entry.record[6];
    s.state = entry.record[7] == 2 ? kMagCalValid : kMagCalNoCalibration;
    s.encode(bytes);
    return true;
}

void queueAhrsStatusExchange(DULink& link) { link.sendAhrsStatus(); }

// Sub-type 3: a validity byte, then the averaged measured angle. A receiver uses the angle only
// when bit 0 of the validity byte is set.
void buildAoaDataMessage(DULink& link, const LinkSnapshot&)
{
    std::uint8_t message[kLinkHeaderSize + 6];
    linkbytes::ownHeader(link, message, kLinkSensorExchange);
    message[4] = 3;
    // Valid while the flight data's angle of attack is this unit's measured one.
    message[5] = sensorOn(gAoaMeasured) ? 1 : 0;
    linkbytes::putLeFloat(message + 6, gMeasuredAoaAverage.load(kRelaxed));
    link.queueMessage(message, sizeof message, kLinkOwnTag);
}

namespace {

// Chooses an entry in this order: one already holding this serial, then an unused one, then one
// not refreshed within the reuse window. When none qualifies, the record is dropped.
void storeRemoteAhrs(LinkNavStores& s, const std::uint8_t* record)
{
    const host::Tick now = host::tick();
    // The serial is the record's first two bytes, little-endian: the unit identification packed by
    // packAhrsStatus.
    const std::uint16_t serial = static_cast<std::uint16_t>(record[0] | record[1] << 8);
    std::lock_guard lock(s.mutex);
    LinkRemoteAhrsEntry* target = nullptr;
    for (auto& e : s.ahrs)
        if (e.used && e.serial() == serial) target = &e;
    if (!target)
        for (auto& e : s.ahrs)
            if (!e.used) {
                target = &e;
                break;
            }
    if (!target)
        for (auto& e : s.ahrs)
            if (!host::isWithin(now, e.tick, kLinkRemoteAhrsReuseMs)) {
                target = &e;
                break;
            }
    if (!target) return;
    target->used = true;
    target->tick = now;
    std::copy(record, record + 8, target->record);
}

// Applies the calibration only when its nonzero source equals this display's measured-AoA source.
// Where an item exists, its setValue is used; otherwise the bare global is written.
void applyAoaCalibration(const std::uint8_t* p)
{
    const int source = p[1];
    if (source == 0 || source != gMeasuredAoaSource.load(kRelaxed)) return;
    const int pitchOffset = static_cast<std::int16_t>(linkbytes::le16(p + 2));
    const int multiplier = linkbytes::le16(p + 4);
    if (gAoaPitchOffsetItem)
        gAoaPitchOffsetItem->setValue(pitchOffset);
    else
        gAoaPitchOffset.store(pitchOffset, kRelaxed);
    if (gOptimalAoaMultiplierItem)
        gOptimalAoaMultiplierItem->setValue(multiplier);
    else
        gOptimalAoaMultiplier.store(multiplier, kRelaxed);
    // A zero use flag stops here. The pitch offset and multiplier are already set, but the
    // measured scale, offset and flag are left alone and the store is not marked dirty.
    if (p[6] == 0) return;
    const float scale = linkbytes::leFloat(p + 7);
    const float offset = linkbytes::leFloat(p + 11);
    // A scale or offset that is no number would become the item's minimum: the measured-angle
    // settings keep their values.
    if (!std::isfinite(scale) || !std::isfinite(offset)) return;
    if (gMeasuredAoaScaleItem)
        gMeasuredAoaScaleItem->setValue(scale);
    else
        gMeasuredAoaScale.store(scale, kRelaxed);
    if (gMeasuredAoaOffsetItem)
        gMeasuredAoaOffsetItem->setValue(offset);
    else
        gMeasuredAoaOffset.store(offset, kRelaxed);
    if (gUseMeasuredAoaItem)
        gUseMeasuredAoaItem->setValue(p[6]);
    else
        gUseMeasuredAoa.store(p[6], kRelaxed);
    // Reached only with a set use flag and a finite scale and offset.
    if (gSettingsStore) gSettingsStore->markDirty();
}

}  // namespace

// Dispatches on the sub-type in p[0]. Each arm checks the length it reads, and a short or unknown
// message is ignored.
void receiveSensorExchange(DULink& link, const std::uint8_t* p, std::size_t length)
{
    if (length < 1) return;
    LinkNavStores& s = link.navStores();
    switch (p[0]) {
    case 2:
        if (length < 2) return;
        if (p[1] == 0 && length >= 10) {
            storeRemoteAhrs(s, p + 2);
        } else if (p[1] == 1 && length >= 2 + kAhrsImageSize) {
            const std::uint8_t* image = p + 2;
            // Every unit with this magnetometer identification starts the write, whereas the read
            // command below stops at the first matching unit.
            const std::int32_t target = linkbytes::le16(image + 2);
            for (AhrsUnit* unit : gAhrsUnits)
                if (unit && unit->magnetometerIdentification.load(kRelaxed) == target)
                    unit->startParameterWrite(image, kAhrsImageSize);
        } else if (p[1] == 2) {
            link.sendAhrsStatus();
        } else if (p[1] == 3 && length >= 4) {
            const std::int32_t id = linkbytes::le16(p + 2);
            for (AhrsUnit* unit : gAhrsUnits)
                if (unit && unit->unitIdentification.load(kRelaxed) == id) {
                    unit->startParameterRead();
                    break;
                }
        }
        return;
    case 3:
        if (length >= 6 && (p[1] & 1)) {
            const float aoa = linkbytes::leFloat(p + 2);
            // An angle that is no number is no angle: the last good one runs out as usual.
            if (!std::isfinite(aoa)) return;
            // The expiry is computed before taking the lock. The store with release order
            // publishes gLinkedAoa, written just before it, to any reader that loads the expiry
            // with acquire.
            const host::Tick until = host::tick() + kReceivedAoaMs;
            {
                std::lock_guard lock(s.mutex);
                s.aoaReceived = true;
                s.aoa = aoa;
                s.aoaValidUntil = until;
            }
            gLinkedAoa.store(aoa, kRelaxed);
            gLinkedAoaValidUntil.store(until, kRelease);
        }
        return;
    case 4:
        if (length >= 15) applyAoaCalibration(p);
        return;
    default:
        return;
    }
}

// ---- 0x04 ---------------------------------------------------------------------------------------

void buildAnalogDataMessage(DULink& link, const LinkSnapshot&)
{
    // Layout: VOR/ILS choice, discrete bits, localizer and glideslope, presence mask, the present
    // flap, elevator and aileron values, second-receiver mode and bits, the dimmer level when bit
    // 0x80 is set, then the rudder. At most 18 of the 20 bytes are used.
    std::uint8_t message[kLinkHeaderSize + 20];
    linkbytes::ownHeader(link, message, kLinkAnalogData);
    std::uint8_t* p = message + kLinkHeaderSize;
    bool holding = false;
    std::uint8_t level = 0;
    // The dimmer bit, and the level byte it announces, go out only when the read succeeds and
    // reports holding.
    const bool dimmer = readAnalogDimmer(holding, level) && holding;
    p[0] = static_cast<std::uint8_t>(gAnalogVorIlsInputs.load(kRelaxed) & 3);
    p[1] = static_cast<std::uint8_t>((sensorOn(gAnalogNavDiscretes[kNavDiscreteIlsTuned]) ? 0x1 : 0) |
                                     (sensorOn(gAnalogVorIlsDevAssigned) ? 0x2 : 0) |
                                     (sensorOn(gAnalogNavDiscretes[kNavDiscreteGpsActive]) ? 0x4 : 0) |
                                     (sensorOn(gAnalogNavDiscretes[kNavDiscreteVorIlsActive]) ? 0x8 : 0) |
                                     (sensorOn(gAnalogHdgModeAssigned) ? 0x10 : 0) |
                                     (sensorOn(gAnalogHdgModeSelect) ? 0x20 : 0) |
                                     (sensorOn(gAnalogHoldSequence) ? 0x40 : 0) | (dimmer ? 0x80 : 0));
    // Clamps to 15-bit signed, shifts left and puts the valid flag in bit 0. For example, -100
    // when valid becomes 0xFF39. The receiver reads -199 signed, takes bit 0 as valid, and shifts
    // back to -100.
    auto deviation = [](std::int32_t value, int valid) {
        const std::int32_t v = std::clamp<std::int32_t>(value, -16384, 16383);
        return (static_cast<std::uint32_t>(v) << 1 | (valid ? 1u : 0u)) & 0xFFFF;
    };
    linkbytes::putBe16(p + 2, deviation(gLocDeviation.load(kRelaxed), gLocValid.load(kRelaxed)));
    linkbytes::putBe16(p + 4, deviation(gGsDeviation.load(kRelaxed), gGsValid.load(kRelaxed)));
    int position = 0, span = 0;
    std::uint8_t present = 0;
    int values[4] = {};
    if (readFlapFromAnalogInputs(position, span)) present |= 0x1, values[0] = linkFlapWireValue(position, span);
    if (readElevatorTrimFromAnalogInputs(position, span)) present |= 0x2, values[1] = linkTrimWireValue(position, span);
    if (readAileronTrimFromAnalogInputs(position, span)) present |= 0x4, values[2] = linkTrimWireValue(position, span);
    if (readRudderTrimFromAnalogInputs(position, span)) present |= 0x8, values[3] = linkTrimWireValue(position, span);
    p[6] = present;
    std::size_t at = 7;
    // Only flap, elevator and aileron go here. The rudder travels last, after the optional dimmer
    // byte, which matches the order the receiver parses.
    for (int i = 0; i < 3; ++i)
        if (present & (1u << i)) {
            linkbytes::putBe16(p + at, static_cast<std::uint32_t>(values[i]));
            at += 2;
        }
    p[at++] = static_cast<std::uint8_t>(gAnalogExt2NavMode.load(kRelaxed) & 3);
    p[at++] = static_cast<std::uint8_t>((sensorOn(gAnalogNavDiscretes[kNavDiscreteIlsTuned2]) ? 0x1 : 0) |
                                        (sensorOn(gAnalogVorIlsDev2Assigned) ? 0x2 : 0) |
                                        (sensorOn(gAnalogNavDiscretes[kNavDiscreteGpsActive2]) ? 0x4 : 0) |
                                        (sensorOn(gAnalogNavDiscretes[kNavDiscreteVorIlsActive2]) ? 0x8 : 0));
    if (dimmer) p[at++] = level;
    if (present & 0x8) {
        linkbytes::putBe16(p + at, static_cast<std::uint32_t>(values[3]));
        at += 2;
    }
    link.queueMessage(message, kLinkHeaderSize + at, kLinkOwnTag);
}

namespace {

// Groups from kAnalogGroupFlap on are surfaces, with the longer window.
std::uint32_t analogWindow(int group) { return group >= kAnalogGroupFlap ? kAnalogSurfaceWindowMs : kAnalogNavWindowMs; }

// A present surface value: taken when its owner is the source or its value is not valid.
void takeAnalogSurface(LinkAnalogState& a, int group, std::uint8_t source, int value, host::Tick now)
{
    // Indexes the surface arrays from the flap. A valid value owned by another display is kept, so
    // a second reporter takes over only after expiry clears the value.
    const int i = group - kAnalogGroupFlap;
    if (a.owner[group] != source && a.surfaceValid[i]) return;
    a.owner[group] = source;
    a.tick[group] = now;
    a.surface[i] = value;
    a.surfaceValid[i] = true;
}

void publishRelayedAnalog(const LinkAnalogState& a)
{
    AnalogNavBlock& b = gRelayedAnalogNav;
    b.lateralDeviation.store(a.localizer, kRelaxed);
    b.lateralValid.store(a.localizerValid, kRelaxed);
    b.verticalDeviation.store(a.glideslope, kRelaxed);
    b.verticalValid.store(a.glideslopeValid, kRelaxed);
    b.ilsTuned.store(a.navBits & 0x1, kRelaxed);
    b.hasVorIlsActiveChannel.store(a.navBits & 0x2, kRelaxed);
    b.gpsActive.store(a.navBits & 0x4, kRelaxed);
    b.vorIlsActive.store(a.navBits & 0x8, kRelaxed);
    b.ilsTuned2.store(a.ext2Bits & 0x1, kRelaxed);
    b.hasVorIlsActive2Channel.store(a.ext2Bits & 0x2, kRelaxed);
    b.gpsActive2.store(a.ext2Bits & 0x4, kRelaxed);
    b.vorIlsActive2.store(a.ext2Bits & 0x8, kRelaxed);
    b.hasExtApHdgChannel.store(a.extApHdgConfigured, kRelaxed);
    b.extApHdgOutput.store(a.extApHdgOn ? 1 : 0, kRelaxed);
    b.analogVorIlsInputs.store(a.vorIlsChoice, kRelaxed);
    b.analogExt2NavMode.store(a.ext2NavMode, kRelaxed);
    b.valid.store(true, kRelease);
}

}  // namespace

void receiveAnalogData(DULink& link, std::uint8_t source, const std::uint8_t* p, std::size_t length)
{
    if (length < 6) return;
    LinkNavStores& s = link.navStores();
    const host::Tick now = host::tick();
    bool choiceChanged = false;
    LinkAnalogState copy;
    {
        std::lock_guard lock(s.mutex);
        LinkAnalogState& a = s.analog;
        // Owners silent beyond their window lose their group (and a surface its value).
        for (int g = 0; g < kAnalogGroupCount; ++g) {
            // Expiry runs before this message is read, so the sender can claim a group freed by
            // silence in the same call.
            if (a.owner[g] != 0 && !host::isWithin(now, a.tick[g], analogWindow(g))) {
                a.owner[g] = 0;
                if (g >= kAnalogGroupFlap) a.surfaceValid[g - kAnalogGroupFlap] = false;
            }
        }
        const std::uint8_t b1 = p[1];
        // The sender updates the nav bits when it owns the group or nobody does. It claims
        // ownership only while some nav bit is set, so a display reporting none never locks the
        // group.
        if (a.owner[kAnalogGroupNav] == source || a.owner[kAnalogGroupNav] == 0) {
            const int choice = p[0] & 3;
            choiceChanged = choice != a.vorIlsChoice;
            a.vorIlsChoice = choice;
            a.navBits = b1 & 0xF;
            if (b1 & 0xF) {
                a.owner[kAnalogGroupNav] = source;
                a.tick[kAnalogGroupNav] = now;
            }
        }
        // These flags have no owner: the latest message sets them.
        a.extApHdgConfigured = (b1 & 0x10) != 0;
        a.extApHdgOn = (b1 & 0x20) != 0;
        a.dimmerInControl = (b1 & 0x80) != 0;
        a.backlightCarried = false;
        const std::int16_t loc = linkbytes::sbe16(p + 2);
        const std::int16_t gs = linkbytes::sbe16(p + 4);
        const bool locValid = loc & 1, gsValid = gs & 1;
        std::uint8_t& devOwner = a.owner[kAnalogGroupDeviation];
        // An unowned deviation group is claimed only by a report with a valid localizer or
        // glideslope.
        if (devOwner == source || (devOwner == 0 && (locValid || gsValid))) {
            devOwner = source;
            a.tick[kAnalogGroupDeviation] = now;
            a.localizer = loc >> 1;
            a.glideslope = gs >> 1;
            a.localizerValid = locValid;
            a.glideslopeValid = gsValid;
        }
        std::uint8_t& holdOwner = a.owner[kAnalogGroupHold];
        // Hold ownership lasts only while the input is on. A report of off releases the group to
        // any display.
        if (holdOwner == source || holdOwner == 0) {
            a.holdSequence = (b1 & 0x40) != 0;
            holdOwner = a.holdSequence ? source : 0;
            a.tick[kAnalogGroupHold] = now;
            // The other display's Hold/Sequence input is the frame's second hold indication.
            link.secondHoldTick.store(now, kRelaxed);
            link.secondHoldIndication.store(a.holdSequence, kRelease);
        }
        // The optional tail is parsed in sending order. A missing field clears complete, and no
        // later field is taken from a short message.
        if (length >= 7) {
            const std::uint8_t present = p[6];
            std::size_t at = 7;
            bool complete = true;
            for (int i = 0; i < 3 && complete; ++i) {
                if (!(present & (1u << i))) continue;
                if (at + 2 > length) {
                    complete = false;
                    break;
                }
                takeAnalogSurface(a, kAnalogGroupFlap + i, source, linkbytes::be16(p + at), now);
                at += 2;
            }
            if (complete && at < length) a.ext2NavMode = p[at++] & 3;
            else complete = false;
            if (complete && at < length) a.ext2Bits = p[at++] & 0xF;
            else complete = false;
            if (complete && (b1 & 0x80)) {
                if (at < length) {
                    a.backlight = p[at++];
                    a.backlightCarried = true;
                } else {
                    complete = false;
                }
            }
            // The rudder is read only when every field before it was present.
            if (complete && (present & 0x8) && at + 2 <= length)
                takeAnalogSurface(a, kAnalogGroupRudder, source, linkbytes::be16(p + at), now);
        }
        a.lastMessage = now;
        a.received = true;
        copy = a;
    }
    // Published from the copy, outside the mutex.
    publishRelayedAnalog(copy);
    link.noteReceived(LinkReceived::AnalogData);
    // A changed VOR/ILS choice alters the link menu.
    if (choiceChanged) requestLinkMenuRebuild();
}

// A surface counts as present only when it is valid, owned and refreshed within the surface
// window. Its value is copied whether present or not, and the record is valid when any surface is
// present.
DULinkIndicatorRecord DULink::receivedIndicators() const
{
    const LinkAnalogState a = copyLinkAnalogState(*this);
    const host::Tick now = host::tick();
    DULinkIndicatorRecord r;
    // Before any analog message has arrived, the default record is returned.
    if (!a.received) return r;
    auto present = [&](int group) {
        return a.surfaceValid[group - kAnalogGroupFlap] && a.owner[group] != 0 &&
               host::isWithin(now, a.tick[group], kAnalogSurfaceWindowMs);
    };
    r.flapPresent = present(kAnalogGroupFlap);
    r.elevatorPresent = present(kAnalogGroupElevator);
    r.aileronPresent = present(kAnalogGroupAileron);
    r.rudderPresent = present(kAnalogGroupRudder);
    r.flap = a.surface[0];
    r.elevator = a.surface[1];
    r.aileron = a.surface[2];
    r.rudder = a.surface[3];
    r.valid = r.flapPresent || r.elevatorPresent || r.aileronPresent || r.rudderPresent;
    return r;
}
