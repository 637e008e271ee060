/*
 * Carries ARINC-derived navigation data between displays in type 0x05 messages. The writer packs
 * kind-tagged records for the groups in snap.arincGroups and the targets in snap.arincLabels
 * behind a byte naming which receiver this display reports, and starts a further message when one
 * fills. The reader records which display first claimed each of two receiver slots. It stores the
 * values into gRelayedVorIls, gRelayedBearings, gRelayedGpsDeviation, gRelayedRollSteering, the
 * nav stores and a local traffic table, and offers relayed GPS time to gUtcClock. The traffic
 * accessors copy that table out under its mutex.
 */
#include "dulink/link_arinc_messages.h"

#include "base/clock/utc_clock.h"
#include "dulink/link_byte_order.h"
#include "dulink/link_message_builders.h"
#include "dulink/link_nav_stores.h"
#include "dulink/relative_target.h"
#include "dulink/relayed_bearings.h"
#include "dulink/relayed_nav_data.h"
#include "dulink/relayed_traffic.h"
#include "host/memory_order.h"
#include "io/arinc_labels.h"
#include "settings/nav_source_settings.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Freshness limits: 2000 ms for GPS values, 1500 ms for date and time, 15000 ms for targets and
// relayed traffic slots.
constexpr std::uint32_t kArincGpsValueMs = 2000;
constexpr std::uint32_t kArincTimeMs = 1500;
constexpr std::uint32_t kArincTargetMs = 15000;

// The relayed traffic table with its status, process-wide like the map that reads it.
struct ArincTrafficStore {
    std::mutex mutex;
    LinkArincTrafficSlot slots[kLinkArincTrafficSlots];
    // The received flags stay false until a first status or target record, so
    // copyRelayedArincTraffic can report that nothing was relayed.
    bool statusReceived = false;
    std::uint8_t statusFlags = 0;
    std::uint8_t statusByte = 0;
    host::Tick statusTick = 0;
    host::Tick trafficTick = 0;
    bool trafficReceived = false;
};
ArincTrafficStore gArincTrafficStore;

// A stamp of 0 means never set; a stamp ahead of now counts as recent; otherwise its age must be
// under ms.
bool arincRecent(host::Tick now, host::Tick stamp, std::uint32_t ms)
{
    return stamp != 0 && (host::isAhead(now, stamp) || host::ageMs(now, stamp) < ms);
}

// Value shifted left with the valid flag in bit 0, in 16 bits: -100 valid gives 0xFF39.
std::uint32_t arincDeviationField(std::int32_t value, bool valid)
{
    const std::int32_t v = std::clamp<std::int32_t>(value, -16384, 16383);
    return (static_cast<std::uint32_t>(v) << 1 | (valid ? 1u : 0u)) & 0xFFFF;
}

// Appends records to a type 0x05 message, starting a further one (again after byte 0) when full.
struct ArincMessageWriter {
    DULink& link;
    std::uint8_t message[kLinkMaxMessage];
    std::size_t at = 0;
    bool queued = false;

    // Construction starts the first message, so reserve always has a header and byte 0 in place.
    explicit ArincMessageWriter(DULink& l) : link(l) { start(); }
    void start()
    {
        linkbytes::ownHeader(link, message, kLinkArincData);
        // Byte 0: the low two bits of gArincVorIlsInputs, the receiver choice the reader decodes
        // from p[0] & 3.
        message[kLinkHeaderSize] = static_cast<std::uint8_t>(gArincVorIlsInputs.load(kRelaxed) & 3);
        at = kLinkHeaderSize + 1;
    }
    std::uint8_t* reserve(std::size_t n)
    {
        // A record that would not fit flushes first, so no record straddles two messages.
        if (at + n > kLinkMaxMessage) flush();
        std::uint8_t* p = message + at;
        at += n;
        return p;
    }
    void flush()
    {
        // A message holding only the header and byte 0 is not queued; queued stays true once any
        // queueMessage returned true.
        if (at > kLinkHeaderSize + 1) queued = link.queueMessage(message, at, kLinkOwnTag) || queued;
        start();
    }
};

}  // namespace

bool buildArincDataMessages(DULink& link, const LinkSnapshot& snap)
{
    const ArincData& d = gArincData;
    const host::Tick now = host::tick();
    const std::uint32_t groups = snap.arincGroups;
    ArincMessageWriter w(link);
    // Each group bit adds one record whose first byte is its kind: 0x1 localizer (0), 0x2
    // glideslope (1), 0x4 bearing (2), 0x8 frequency (3), 0x10 traffic status (5), 0x20 GPS values
    // (6), 0x40 date and time (7); targets (4) come from arincLabels.
    if (groups & 0x1) {
        std::uint8_t* p = w.reserve(3);
        p[0] = 0;
        linkbytes::putBe16(p + 1, arincDeviationField(d.locDeviation.load(kRelaxed), d.locValid.load(kRelaxed) != 0));
    }
    if (groups & 0x2) {
        std::uint8_t* p = w.reserve(3);
        p[0] = 1;
        linkbytes::putBe16(p + 1, arincDeviationField(d.gsDeviation.load(kRelaxed), d.gsValid.load(kRelaxed) != 0));
    }
    if (groups & 0x4) {
        std::uint8_t* p = w.reserve(3);
        p[0] = 2;
        std::uint32_t field = 0xFFFF;
        if (d.vorBearingValid.load(kRelaxed)) {
            // Hundredths of a degree, clamped to 0..35999: 123.45 gives 12345; an invalid bearing
            // is sent as 0xFFFF.
            const long hundredths = std::lround(d.vorBearing.load(kRelaxed) * 100.0f);
            field = static_cast<std::uint32_t>(std::clamp<long>(hundredths, 0, 35999));
        }
        linkbytes::putBe16(p + 1, field);
    }
    if (groups & 0x8) {
        std::uint8_t* p = w.reserve(4);
        p[0] = 3;
        // 24 bits: kHz shifted left 2, ILS in bit 1, valid in bit 0; 110300 kHz, ILS and valid,
        // gives 441203.
        const std::uint32_t field = (d.navFrequencyKhz.load(kRelaxed) << 2 |
                                     (d.navFrequencyIsIls.load(kRelaxed) ? 2u : 0u) |
                                     (d.navFrequencyValid.load(kRelaxed) ? 1u : 0u)) & 0xFFFFFF;
        p[1] = static_cast<std::uint8_t>(field >> 16);
        p[2] = static_cast<std::uint8_t>(field >> 8);
        p[3] = static_cast<std::uint8_t>(field);
    }
    if (groups & 0x10) {
        std::uint8_t* p = w.reserve(3);
        p[0] = 5;
        std::uint8_t flags = 0;
        const bool statusValid = d.trafficStatusValid.load(kRelaxed) != 0;
        // Operating is reported only with valid status; bit 3 carries that validity.
        if (statusValid && d.trafficOperating.load(kRelaxed)) flags |= 0x1;
        if (d.trafficStandby.load(kRelaxed)) flags |= 0x2;
        if (d.trafficDataAged.load(kRelaxed)) flags |= 0x4;
        if (statusValid) flags |= 0x8;
        p[1] = flags;
        p[2] = d.trafficDataAge.load(kRelaxed);
    }
    for (int i = 0; i < kArincTargetCount; ++i) {
        if (!(snap.arincLabels & (1u << i))) continue;
        const RelativeTarget& t = gArincTargets[i];
        // Target i goes only if its label bit is set, range and bearing are valid and it was
        // updated within 15 s.
        if (!t.rangeValid.load(kRelaxed) || !t.bearingValid.load(kRelaxed)) continue;
        if (!arincRecent(now, t.updateTick.load(kRelaxed), kArincTargetMs)) continue;
        std::uint8_t* p = w.reserve(7);
        p[0] = 4;
        // Byte 1: index in the low 5 bits, 0x20 and 0x40 always set, 0x80 for a valid altitude;
        // byte 2: threat level in 3 bits, status2 in the 5 above.
        p[1] = static_cast<std::uint8_t>(i | 0x20 | 0x40 | (t.altitudeValid.load(kRelaxed) ? 0x80 : 0));
        p[2] = static_cast<std::uint8_t>((t.threatLevel.load(kRelaxed) & 7) | (t.status2.load(kRelaxed) & 0x1F) << 3);
        // Relative altitude in hundreds, clamped to a signed byte: -1250 gives -12.
        const std::int32_t hundreds = std::clamp(t.relativeAltitude.load(kRelaxed) / 100, -128, 127);
        // Little-endian word: range in bits 0-10, bearing in 11-21, altitude hundreds in 22-29,
        // vertical trend in 30-31.
        const std::uint32_t word = (t.rawRange.load(kRelaxed) & 0x7FF) | (t.rawBearing.load(kRelaxed) & 0x7FF) << 11 |
                                   (static_cast<std::uint32_t>(hundreds) & 0xFF) << 22 |
                                   (t.verticalTrend.load(kRelaxed) & 3) << 30;
        linkbytes::putLe32(p + 3, word);
    }
    if (groups & 0x20) {
        const bool gps2 = gArincGpsInput.load(kRelaxed) == 2;
        const host::Tick ticks[6] = {d.crossTrackTick.load(kRelaxed), d.lateralScaleTick.load(kRelaxed),
                                     d.verticalDeviationTick.load(kRelaxed), d.verticalScaleTick.load(kRelaxed),
                                     d.rollSteeringTick.load(kRelaxed), d.label122Tick.load(kRelaxed)};
        // Presence bits 0-5 mark the six values that were updated within 2000 ms; bit 6 marks GPS
        // 2.
        std::uint8_t presence = gps2 ? 0x40 : 0;
        std::size_t size = 2;
        for (int n = 0; n < 6; ++n)
            if (arincRecent(now, ticks[n], kArincGpsValueMs)) {
                presence |= static_cast<std::uint8_t>(1u << n);
                // The vertical deviation takes 2 bytes and the others 4: presence 0x07 gives 2 + 4
                // + 4 + 2 = 12.
                size += n == 2 ? 2 : 4;
            }
        std::uint8_t* p = w.reserve(size);
        p[0] = 6;
        p[1] = presence;
        std::size_t at = 2;
        // Index 2 is a placeholder, because the vertical deviation goes as a clamped 16-bit
        // integer instead of a float.
        const float floats[6] = {d.crossTrack.load(kRelaxed), d.lateralScale.load(kRelaxed), 0.0f,
                                 d.verticalScale.load(kRelaxed), d.rollSteering.load(kRelaxed),
                                 d.label122Command.load(kRelaxed)};
        for (int n = 0; n < 6; ++n) {
            if (!(presence & (1u << n))) continue;
            if (n == 2) {
                const std::int32_t v = std::clamp(d.verticalDeviation.load(kRelaxed), -32768, 32767);
                linkbytes::putLe16(p + at, static_cast<std::uint32_t>(v));
                at += 2;
            } else {
                linkbytes::putLeFloat(p + at, floats[n]);
                at += 4;
            }
        }
    }
    if (groups & 0x40) {
        // Date and time go only when both were updated within 1500 ms; otherwise the record is
        // just kind and flags.
        const bool timeFresh = arincRecent(now, d.dateTick.load(kRelaxed), kArincTimeMs) &&
                               arincRecent(now, d.timeTick.load(kRelaxed), kArincTimeMs);
        std::uint8_t* p = w.reserve(timeFresh ? 9 : 2);
        p[0] = 7;
        std::uint8_t flags = gArincGpsInput.load(kRelaxed) == 2 ? 1 : 0;
        // Bit 1 says a label 075 value was ever received, and bit 2 carries that value.
        if (d.label075Tick.load(kRelaxed) != 0) {
            flags |= 0x2;
            if (d.label075Flag.load(kRelaxed)) flags |= 0x4;
        }
        if (timeFresh) {
            flags |= 0x8;
            linkbytes::putBe16(p + 2, d.dateYear.load(kRelaxed));
            p[4] = d.dateMonth.load(kRelaxed);
            p[5] = d.dateDay.load(kRelaxed);
            p[6] = d.timeHours.load(kRelaxed);
            p[7] = d.timeMinutes.load(kRelaxed);
            p[8] = d.timeSeconds.load(kRelaxed);
        }
        p[1] = flags;
    }
    w.flush();
    return w.queued;
}

namespace {

// The tick is stored last with release, so a reader that acquires the tick sees the matching value
// and valid flag.
void storeNavValue(ReceivedNavValue& v, float value, bool valid, host::Tick now)
{
    v.value.store(value, kRelaxed);
    v.valid.store(valid, kRelaxed);
    v.tick.store(now, kRelease);
}

void offerArincTime(int store, const std::uint8_t* p)
{
    // A year below 2009 is replaced by the clock's year (at least 2000) and month, or by 2009 with
    // the sent month when the clock has no time.
    int year = linkbytes::be16(p);
    int month = p[2];
    if (year < 2009) {
        host::SystemTime t{};
        year = 2009;
        if (gUtcClock.nowAsSystemTime(t)) {
            year = std::max<int>(t.year, 2000);
            month = t.month;
        }
    }
    // Offered as source 6 for the first GPS and 7 for the second.
    gUtcClock.offerTime(store == 0 ? 6 : 7, year, month, p[3], p[4], p[5], p[6]);
}

}  // namespace

void receiveArincData(DULink& link, std::uint8_t source, const std::uint8_t* p, std::size_t length)
{
    if (length < 1) return;
    LinkNavStores& s = link.navStores();
    const host::Tick now = host::tick();
    int slot = -1;
    bool rebuildMenus = false;
    bool released[2] = {false, false};
    {
        std::lock_guard lock(s.mutex);
        // Choice 1 or 2 names receiver slot 0 or 1; the first display to name a free slot owns it.
        // Choice 0 or 3 releases every slot owned by this source.
        const int choice = p[0] & 3;
        if (choice == 1 || choice == 2) {
            slot = choice - 1;
            // The owner only tells the menus that another display reports this receiver; the
            // values are those of whichever display last named it, so that a display switched off
            // or moved to the other receiver does not keep the others from its relayed data.
            if (s.arincSlotOwner[slot] == 0) {
                s.arincSlotOwner[slot] = source;
                rebuildMenus = true;
            }
        } else {
            for (int i = 0; i < 2; ++i)
                if (s.arincSlotOwner[i] == source) s.arincSlotOwner[i] = 0, released[i] = true;
        }
    }
    // The present flags are updated after the nav-store lock is released.
    for (int i = 0; i < 2; ++i)
        if (released[i]) gRelayedVorIls[i].present.store(false, kRelaxed);
    if (rebuildMenus) requestLinkMenuRebuild();
    if (slot >= 0) gRelayedVorIls[slot].present.store(true, kRelaxed);

    std::size_t at = 1;
    while (at < length) {
        const std::uint8_t kind = p[at];
        const std::size_t left = length - at;
        // Kinds 0-3 and 5 are 3 bytes with the kind byte, the frequency 4; a record cut short ends
        // the walk.
        if (kind <= 3 || kind == 5) {
            const std::size_t size = kind == 3 ? 4 : 3;
            if (left < size) return;
            const std::uint8_t* r = p + at + 1;
            // Traffic status is stored whatever the slot; nav values only when byte 0 named a
            // slot.
            if (kind == 5) {
                std::lock_guard lock(gArincTrafficStore.mutex);
                gArincTrafficStore.statusFlags = r[0];
                gArincTrafficStore.statusByte = r[1];
                gArincTrafficStore.statusTick = now;
                gArincTrafficStore.statusReceived = true;
                link.noteReceived(LinkReceived::ArincStatus);
            } else if (slot >= 0) {
                ReceivedVorIls& v = gRelayedVorIls[slot];
                if (kind <= 1) {
                    const std::int16_t field = linkbytes::sbe16(r);
                    // Decoding the writer's field: 0xFF39 is -199, so value -100, valid.
                    storeNavValue(kind == 0 ? v.localizer : v.glideslope, static_cast<float>(field >> 1),
                                  (field & 1) != 0, now);
                } else if (kind == 2) {
                    const std::uint16_t field = linkbytes::be16(r);
                    const bool valid = field != 0xFFFF;
                    const float bearing = valid ? field * 0.01f : 0.0f;
                    storeNavValue(v.omnibearing, bearing, valid, now);
                    RelayedBearing& b = gRelayedBearings[slot];
                    b.bearing.store(bearing, kRelaxed);
                    b.valid.store(valid ? 1 : 0, kRelaxed);
                    b.fresh.store(1, kRelaxed);
                    b.received.store(1, kRelease);
                } else {
                    // The frequency comes back as field >> 2 kHz, with validity from bit 0.
                    const std::uint32_t field = static_cast<std::uint32_t>(r[0]) << 16 | r[1] << 8 | r[2];
                    storeNavValue(v.frequency, static_cast<float>(field >> 2), (field & 1) != 0, now);
                }
                link.noteReceived(slot == 0 ? LinkReceived::ArincNav1 : LinkReceived::ArincNav2);
            }
            at += size;
        } else if (kind == 4) {
            // A target record is 7 bytes with the kind byte.
            if (left < 7) return;
            const std::uint8_t* r = p + at + 1;
            // The slot index comes from the low 5 bits, and the 0x80 bit gives the altitude flag.
            const int index = r[0] & 0x1F;
            const std::uint32_t word = linkbytes::le32(r + 2);
            LinkArincTrafficSlot t;
            t.present = true;
            t.flag = (r[0] & 0x80) != 0;
            t.status1 = r[1] & 7;
            t.status2 = r[1] >> 3;
            t.rawRange = word & 0x7FF;
            t.rawBearing = word >> 11 & 0x7FF;
            // Range in steps of 1/16 and bearing in steps of 180/1024 degrees: raw 160 gives 10,
            // raw 512 gives 90.
            t.range = static_cast<float>(t.rawRange) * 0.0625f;
            t.bearing = static_cast<float>(t.rawBearing) * 0.17578125f;
            // The signed hundreds are scaled back, so -12 gives -1200.
            t.relativeAltitude = static_cast<std::int8_t>(word >> 22 & 0xFF) * 100;
            t.trend = static_cast<std::uint8_t>(word >> 30);
            t.tick = now;
            {
                std::lock_guard lock(gArincTrafficStore.mutex);
                gArincTrafficStore.slots[index] = t;
                gArincTrafficStore.trafficTick = now;
                gArincTrafficStore.trafficReceived = true;
            }
            link.noteReceived(LinkReceived::ArincTraffic);
            at += 7;
        } else if (kind == 6) {
            if (left < 2) return;
            const std::uint8_t presence = p[at + 1];
            std::size_t size = 2;
            for (int n = 0; n < 6; ++n)
                if (presence & (1u << n)) size += n == 2 ? 2 : 4;
            // The whole record must be present before anything from it is stored.
            if (left < size) return;
            const int gps = presence & 0x40 ? 1 : 0;
            int gpsSlot = -1;
            {
                std::lock_guard lock(s.mutex);
                // Records which display and which receiver slot last sent this GPS's values.
                s.arincGpsSource[gps] = source;
                s.arincGpsSlot[gps] = slot;
                gpsSlot = slot;
            }
            ReceivedGpsDeviation& g = gRelayedGpsDeviation[gps];
            const std::uint8_t* r = p + at + 2;
            for (int n = 0; n < 6; ++n) {
                if (!(presence & (1u << n))) continue;
                if (n == 2) {
                    // The vertical deviation is stored as its raw signed integer and always counts
                    // as valid.
                    storeNavValue(g.verticalDeviation, static_cast<std::int16_t>(linkbytes::le16(r)), true, now);
                    r += 2;
                    continue;
                }
                const float value = linkbytes::leFloat(r);
                r += 4;
                // A value that is no number counts as not received: no steering or deviation from it.
                if (!std::isfinite(value)) continue;
                if (n == 0) storeNavValue(g.crossTrack, value, true, now);
                if (n == 1) storeNavValue(g.lateralFullScale, value, true, now);
                if (n == 3) storeNavValue(g.verticalFullScale, value, true, now);
                if (n == 5) storeNavValue(g.label122Command, value, true, now);
                if (n == 4) {
                    RelayedRollSteering& rs = gRelayedRollSteering[gps];
                    rs.command.store(value, kRelaxed);
                    // The roll steering remembers the receiver slot named by the same message, -1
                    // when none.
                    rs.navReceiver.store(gpsSlot, kRelaxed);
                    rs.tick.store(now, kRelease);
                }
            }
            at += size;
        } else if (kind == 7) {
            if (left < 2) return;
            const std::uint8_t flags = p[at + 1];
            // 9 bytes when bit 3 carries date and time, 2 otherwise.
            const std::size_t size = flags & 0x8 ? 9 : 2;
            if (left < size) return;
            const int gps = flags & 1;
            bool offer = false;
            {
                std::lock_guard lock(s.mutex);
                if (flags & 0x2) {
                    s.arincStatusValue[gps] = (flags & 0x4) != 0;
                    s.arincStatusTick[gps] = now;
                }
                if (flags & 0x8) {
                    const int seconds = p[at + 8];
                    // Time is offered only when the seconds byte differs from the last record of
                    // this GPS, so repeats within one second offer once.
                    offer = seconds != s.arincLastSeconds[gps];
                    s.arincLastSeconds[gps] = seconds;
                }
            }
            if (flags & 0x2) link.noteReceived(gps ? LinkReceived::ArincGpsStatus2 : LinkReceived::ArincGpsStatus1);
            if (offer) offerArincTime(gps, p + at + 2);
            at += size;
        } else {
            // An unknown kind has no known size, so the rest of the message is dropped.
            return;
        }
    }
}

LinkArincTrafficSlot linkArincTrafficSlot(int index)
{
    // An index outside the table gives an empty slot.
    if (index < 0 || index >= kLinkArincTrafficSlots) return {};
    std::lock_guard lock(gArincTrafficStore.mutex);
    return gArincTrafficStore.slots[index];
}

// Returns the table to its first state, in which copyRelayedArincTraffic reports nothing.
void clearLinkArincTraffic()
{
    std::lock_guard lock(gArincTrafficStore.mutex);
    for (auto& slot : gArincTrafficStore.slots) slot = {};
    gArincTrafficStore.statusReceived = gArincTrafficStore.trafficReceived = false;
    gArincTrafficStore.statusFlags = gArincTrafficStore.statusByte = 0;
    gArincTrafficStore.statusTick = gArincTrafficStore.trafficTick = 0;
}

bool copyRelayedArincTraffic(RelativeTarget* out, int count, RelayedTrafficStatus& status)
{
    const host::Tick now = host::tick();
    std::lock_guard lock(gArincTrafficStore.mutex);
    const ArincTrafficStore& st = gArincTrafficStore;
    // False until a status or target record has arrived since start or the last clear.
    if (!st.statusReceived && !st.trafficReceived) return false;
    status = {};
    status.present = 1;
    status.valid = st.statusFlags & 0x8 ? 1 : 0;
    status.operating = st.statusFlags & 0x1 ? 1 : 0;
    status.standby = st.statusFlags & 0x2 ? 1 : 0;
    status.aged = st.statusFlags & 0x4 ? 1 : 0;
    status.age = st.statusByte;
    status.statusTick = st.statusTick;
    // Fresh only when a target record came within 15 s.
    status.fresh = st.trafficReceived && arincRecent(now, st.trafficTick, kArincTargetMs) ? 1 : 0;
    // With a null out only the status is filled.
    if (!out) return true;
    for (int i = 0; i < count && i < kLinkArincTrafficSlots; ++i) {
        const LinkArincTrafficSlot& s = st.slots[i];
        RelativeTarget& t = out[i];
        // Each copied entry is cleared first, so slots that are missing or gone read as empty.
        t.clear();
        // A slot that has not been updated for 15 s counts as gone.
        if (!s.present || !arincRecent(now, s.tick, kArincTargetMs)) continue;
        t.rangeValid.store(1, kRelaxed);
        t.bearingValid.store(1, kRelaxed);
        t.altitudeValid.store(s.flag ? 1 : 0, kRelaxed);
        t.range.store(s.range, kRelaxed);
        t.rawRange.store(s.rawRange, kRelaxed);
        t.bearing.store(s.bearing, kRelaxed);
        t.rawBearing.store(s.rawBearing, kRelaxed);
        t.relativeAltitude.store(s.relativeAltitude, kRelaxed);
        t.threatLevel.store(s.status1, kRelaxed);
        t.status2.store(s.status2, kRelaxed);
        t.verticalTrend.store(s.trend, kRelaxed);
        t.updateTick.store(s.tick, kRelaxed);
    }
    return true;
}

void refreshRelayedBearings(bool nav1Fresh, bool nav2Fresh)
{
    // Sets the fresh flags of the two relayed bearings, slot 0 for the first receiver and slot 1
    // for the second.
    gRelayedBearings[0].fresh.store(nav1Fresh ? 1 : 0, kRelaxed);
    gRelayedBearings[1].fresh.store(nav2Fresh ? 1 : 0, kRelaxed);
}
