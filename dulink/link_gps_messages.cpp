/*
 * Encodes this display's GPS data into kLinkGpsData messages and decodes those from other displays
 * into the gLinkGps stores. A message is a sequence of tagged records: position (0, 20 or 21
 * bytes), waypoint (1, 47), route (2, rest of message), time (3, 7) and fix (4, 12). On the
 * sending side, buildGpsDataMessages writes the header once into one buffer, and each builder
 * fills its record after it and queues it. On the receiving side, receiveGpsData walks the
 * records, and each decoder updates gLinkGps under its mutex, then publishes and notifies the
 * autopilot writer when the link GPS is selected.
 */
#include "dulink/link_gps_messages.h"

#include "base/clock/utc_clock.h"
#include "base/demo_mode.h"
#include "dulink/link_byte_order.h"
#include "dulink/link_message_builders.h"
#include "dulink/link_nav_stores.h"
#include "host/memory_order.h"
#include "io/autopilot_gps_writer.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "sensors/link_route.h"
#include "sensors/wind_estimate.h"
#include "settings/port_settings.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// For this long after a time record, position records stop offering their time to the UTC clock.
constexpr std::uint32_t kGpsTimeRecordMs = 10000;
constexpr std::size_t kGpsRouteRecord = 20;

// Rounds and clamps to 0..65535. Example: a track of 359.96 times 10 gives 3600, and a negative
// value gives 0.
std::uint32_t gpsScaled(float value, float factor)
{
    const long v = std::lround(value * factor);
    return static_cast<std::uint32_t>(std::clamp<long>(v, 0, 0xFFFF));
}

std::uint32_t gpsScaledSigned(float value, float factor)
{
    // Clamps to the int16 range and keeps the two's-complement word. Example: -3.25 times 100
    // gives -325, sent as 0xFEBB.
    const long v = std::lround(value * factor);
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767))));
}

// Two-digit years pivot at 70: 69 becomes 2069, 70 becomes 1970.
int fullYear(int twoDigits) { return twoDigits < 70 ? 2000 + twoDigits : 1900 + twoDigits; }

struct PackedGpsTime {
    int month, day, hour, minute, second;
    bool valid;
};

PackedGpsTime unpackGpsTime(std::uint32_t v)
{
    // The exact inverse of packLinkGpsTime's layout: month in bits 0-3, day 4-8, hour 9-13, minute
    // 14-19, second 20-25, valid bit 26.
    return {static_cast<int>(v & 0xF), static_cast<int>(v >> 4 & 0x1F), static_cast<int>(v >> 9 & 0x1F),
            static_cast<int>(v >> 14 & 0x3F), static_cast<int>(v >> 20 & 0x3F), (v >> 26 & 1) != 0};
}

void queueGps(DULink& link, std::uint8_t* m, std::size_t payload) { link.queueMessage(m, kLinkHeaderSize + payload, kLinkOwnTag); }

void buildGpsTime(DULink& link, std::uint8_t* m, int index)
{
    // Index 0 reads the first receiver's record and 1 the second, so the receiving side knows
    // which receiver the time came from.
    const GpsNavRecord r = copyGpsNav(index == 0 ? &gGps1Nav : &gGps2Nav);
    std::uint8_t* p = m + kLinkHeaderSize;
    p[0] = 3;
    p[1] = static_cast<std::uint8_t>(index);
    p[2] = r.year;
    linkbytes::putLe32(p + 3, packLinkGpsTime(r));
    queueGps(link, m, 7);
}

void buildGpsPosition(DULink& link, std::uint8_t* m)
{
    const GpsNavRecord r = gpsNavSnapshot();
    std::uint8_t* p = m + kLinkHeaderSize;
    p[0] = 0;
    p[1] = r.year;
    linkbytes::putLe32(p + 2, packLinkGpsTime(r));
    linkbytes::putLeFloat(p + 6, r.latitude);
    linkbytes::putLeFloat(p + 10, r.longitude);
    linkbytes::putBe16(p + 14, gpsScaled(r.track, 10.0f));
    linkbytes::putBe16(p + 16, gpsScaledSigned(r.magneticVariation, 100.0f));
    linkbytes::putBe16(p + 18, gpsScaled(r.groundSpeed, 10.0f));
    GpsReceiver* gps2 = gGpsReceivers[1];
    // A second GPS counts as present if its receiver has a read port or the ADS-B GPS assignment
    // is 2.
    const bool hasGps2 = (gps2 && gps2->hasReadPort()) || gAdsbGpsAssignment.load(kRelaxed) == 2;
    const bool selectedGps2 = gSelectedGpsRecord.load(kRelaxed) == &gGps2Nav;
    // Flag byte: bit 0 second GPS present, bit 1 second GPS selected, bits 2-7 the low six
    // integrity bits.
    p[20] = static_cast<std::uint8_t>((hasGps2 ? 1 : 0) | (selectedGps2 ? 2 : 0) | (r.integrityFlags & 0x3F) << 2);
    queueGps(link, m, 21);
}

bool fixAltitudeMetres(std::uint32_t present, float value, char unit, float& metres)
{
    if (!present) return false;
    if (unit == 'F') {
        // Feet are converted so the record always carries metres; for example, 1000 ft gives 304.8
        // m. Any other unit counts as absent.
        metres = value * 0.3048f;
        return true;
    }
    if (unit == 'M') {
        metres = value;
        return true;
    }
    return false;
}

void buildGpsFix(DULink& link, std::uint8_t* m)
{
    const GpsFixRecord f = gpsFixSnapshot();
    // A fix whose altitude unit is neither feet nor metres is not sent at all. The geoid
    // separation is converted by its own unit.
    if (f.altitudeUnit != 'F' && f.altitudeUnit != 'M') return;
    float antenna = 0.0f, geoid = 0.0f;
    const bool hasAntenna = fixAltitudeMetres(f.antennaAltitudePresent, f.antennaAltitude, f.altitudeUnit, antenna);
    const bool hasGeoid = fixAltitudeMetres(f.geoidSeparationPresent, f.geoidSeparation, f.geoidUnit, geoid);
    std::uint8_t* p = m + kLinkHeaderSize;
    p[0] = 4;
    p[1] = static_cast<std::uint8_t>((hasAntenna ? 1 : 0) | (hasGeoid ? 2 : 0));
    p[2] = static_cast<std::uint8_t>(f.fixQuality);
    p[3] = f.satellites;
    linkbytes::putLeFloat(p + 4, hasAntenna ? antenna : 0.0f);
    linkbytes::putLeFloat(p + 8, hasGeoid ? geoid : 0.0f);
    queueGps(link, m, 12);
}

void buildGpsWaypoint(DULink& link, std::uint8_t* m)
{
    // The destination is copied under its mutex, so encoding happens without holding the lock.
    GpsWaypoint w;
    {
        std::lock_guard lock(gGpsDestinationMutex);
        w = gGpsDestination;
    }
    std::uint8_t* p = m + kLinkHeaderSize;
    p[0] = 1;
    // A position bit is set only when both its latitude and longitude are present.
    p[1] = static_cast<std::uint8_t>((w.valid ? 0x1 : 0) | (w.destinationLatPresent && w.destinationLonPresent ? 0x2 : 0) |
                                     (w.originLatPresent && w.originLonPresent ? 0x4 : 0) | (w.rangePresent ? 0x8 : 0) |
                                     (w.routeDistancePresent ? 0x10 : 0) | (w.bearingPresent ? 0x20 : 0) |
                                     (w.desiredTrackPresent ? 0x40 : 0) | (w.closingSpeedPresent ? 0x80 : 0));
    // Bit 1 marks a desired-track flag of 2, which the receiver restores from this bit.
    p[2] = static_cast<std::uint8_t>((w.arrival ? 0x1 : 0) | (w.desiredTrackPresent == 2 ? 0x2 : 0));
    linkbytes::putLeFloat(p + 3, w.destinationLat);
    linkbytes::putLeFloat(p + 7, w.destinationLon);
    linkbytes::putLeFloat(p + 11, w.originLat);
    linkbytes::putLeFloat(p + 15, w.originLon);
    linkbytes::putBe16(p + 19, gpsScaled(w.range, 10.0f));
    linkbytes::putBe16(p + 21, gpsScaled(w.routeDistance, 10.0f));
    linkbytes::putBe16(p + 23, gpsScaled(w.bearing, 10.0f));
    linkbytes::putBe16(p + 25, gpsScaledSigned(w.crossTrackError, 100.0f));
    linkbytes::putBe16(p + 27, gpsScaledSigned(w.closingSpeed, 10.0f));
    linkbytes::putBe16(p + 29, gpsScaled(w.desiredTrack, 10.0f));
    linkbytes::putFixedText(p + 31, 8, w.destination.text);
    linkbytes::putFixedText(p + 39, 8, w.origin.text);
    queueGps(link, m, 47);
}

void buildGpsRoute(DULink& link, std::uint8_t* m)
{
    Route route;
    // The route sent follows the currently selected GPS record.
    copyGpsRoute(gSelectedGpsRecord.load(kRelaxed) == &gGps2Nav ? &gGps2Route : &gGps1Route, route);
    const int count = std::min(route.lastIndex() + 1, kLinkRouteCapacity);
    const int active = route.activeIndex();
    std::uint8_t* p = m + kLinkHeaderSize;
    p[0] = 2;
    // Every split message carries the same full count, because the tag and count bytes stay in the
    // buffer between messages.
    linkbytes::putBe16(p + 1, static_cast<std::uint32_t>(std::max(count, 0)));
    std::size_t at = 3;
    const std::size_t room = kLinkMaxMessage - kLinkHeaderSize;
    for (int i = 0; i < count; ++i) {
        RouteWaypoint w;
        // A waypoint that cannot be read is skipped without lowering the count; receivers then
        // lack that index.
        if (!route.getWaypoint(i, w)) continue;
        // When the next 20-byte record would pass the message limit, the filled part is queued and
        // filling restarts after the count. With a 4-byte header, 74 records fit in each message.
        if (at + kGpsRouteRecord > room) {
            queueGps(link, m, at);
            at = 3;
        }
        std::uint8_t* r = p + at;
        linkbytes::putBe16(r, static_cast<std::uint32_t>(i));
        r[2] = static_cast<std::uint8_t>((i == active ? 1 : 0) | (w.hasPosition ? 2 : 0));
        linkbytes::putFixedText(r + 3, 8, w.name.c_str());
        linkbytes::putLeFloat(r + 11, w.hasPosition ? w.lat : 0.0f);
        linkbytes::putLeFloat(r + 15, w.hasPosition ? w.lon : 0.0f);
        r[19] = static_cast<std::uint8_t>(w.kind);
        at += kGpsRouteRecord;
    }
    // The last or only part is always queued, even when it holds no records.
    queueGps(link, m, at);
}

}  // namespace

std::uint32_t packLinkGpsTime(const GpsNavRecord& r)
{
    return (r.month & 0xFu) | (r.day & 0x1Fu) << 4 | (r.hour & 0x1Fu) << 9 | (r.minute & 0x3Fu) << 14 |
           (r.second & 0x3Fu) << 20 | (r.valid ? 1u : 0u) << 26;
}

void buildGpsDataMessages(DULink& link, const LinkSnapshot& snap)
{
    // In demo mode the demo-data setting decides; otherwise the GPS-data setting does. With
    // neither allowed, nothing is sent.
    const bool allowed = gDemoMode.load(kRelaxed) ? gSendDemoData.load(kRelaxed) != 0 : gSendGpsData.load(kRelaxed) != 0;
    if (!allowed) return;
    std::uint8_t m[kLinkMaxMessage];
    linkbytes::ownHeader(link, m, kLinkGpsData);
    const std::uint32_t g = snap.gps;
    // The snapshot's GPS bits choose the records: 0x8 and 0x10 the two time records, 0x1 position,
    // 0x20 fix, 0x2 waypoint, 0x4 route.
    if (g & 0x8) buildGpsTime(link, m, 0);
    if (g & 0x10) buildGpsTime(link, m, 1);
    if (g & 0x1) buildGpsPosition(link, m);
    if (g & 0x20) buildGpsFix(link, m);
    if (g & 0x2) buildGpsWaypoint(link, m);
    if (g & 0x4) buildGpsRoute(link, m);
}

namespace {

bool linkGpsSelected() { return gSelectedGpsRecord.load(kRelaxed) == &gLinkGps.nav; }

AutopilotGpsWriter* autopilotWriter() { return gAutopilotGpsWriter.load(kAcquire); }

void receiveGpsPosition(DULink& link, std::uint8_t source, const std::uint8_t* p, std::size_t left)
{
    LinkNavStores& s = link.navStores();
    const PackedGpsTime t = unpackGpsTime(linkbytes::le32(p + 2));
    const host::Tick now = host::tick();
    bool selectedGps2 = false;
    bool menusChanged = false;
    bool timeRecordRecent = false;
    {
        std::lock_guard lock(s.mutex);
        if (left >= 21) {
            const std::uint8_t b = p[20];
            const bool present = (b & 1) != 0;
            // The first display to report a second GPS owns the flag. A report of absence counts
            // only from the owner or before any owner, so another display without a second GPS
            // cannot clear it.
            if (s.gps2PresentOwner == 0 || s.gps2PresentOwner == source || present) {
                if (present) s.gps2PresentOwner = source;
                menusChanged = s.gps2Present != present;
                s.gps2Present = present;
            }
            s.senderSelectedGps2 = (b & 2) != 0;
            s.extraStatus = static_cast<std::uint8_t>(b >> 2);
        }
        selectedGps2 = s.senderSelectedGps2;
        const int index = selectedGps2 ? 1 : 0;
        // A recent time record for the sender's selected receiver means the clock already got that
        // time directly, so the position's time is not offered below.
        timeRecordRecent = s.timeRecordSeen[index] && host::isWithin(now, s.timeRecordTick[index], kGpsTimeRecordMs);
    }
    // The nav-store and link-GPS locks are taken one after the other, never nested.
    GpsNavRecord nav;
    {
        std::lock_guard lock(gLinkGps.mutex);
        GpsNavRecord& r = gLinkGps.nav;
        r.year = p[1];
        r.month = static_cast<std::uint8_t>(t.month);
        r.day = static_cast<std::uint8_t>(t.day);
        r.hour = static_cast<std::uint8_t>(t.hour);
        r.minute = static_cast<std::uint8_t>(t.minute);
        r.second = static_cast<std::uint8_t>(t.second);
        // A position that is no place on earth is kept out, and the record counts as invalid.
        const float lat = linkbytes::leFloat(p + 6), lon = linkbytes::leFloat(p + 10);
        const bool usable = linkbytes::positionUsable(lat, lon);
        // An unusable position leaves the previous latitude and longitude in place but marks the
        // record invalid.
        r.valid = t.valid && usable;
        if (usable) {
            r.latitude = lat;
            r.longitude = lon;
        }
        r.track = linkbytes::be16(p + 14) * 0.1f;
        r.magneticVariation = linkbytes::sbe16(p + 16) * 0.01f;
        r.groundSpeed = linkbytes::be16(p + 18) * 0.1f;
        if (left >= 21) r.integrityFlags = static_cast<std::uint8_t>(p[20] >> 2);
        r.tick = now;
        nav = r;
    }
    gLinkGps.standsFor.store(selectedGps2 ? 2 : 1, kRelaxed);
    gLinkGps.valid.store(nav.valid, kRelaxed);
    // The tick is stored with release ordering after the other fields, for readers that check it
    // with acquire.
    gLinkGps.tick.store(now, kRelease);
    link.noteReceived(LinkReceived::GpsNav, nav.valid ? 1 : 0);
    if (menusChanged) requestLinkMenuRebuild();
    // Time is offered only for a valid record with a nonzero day; source 4 or 5 says which of the
    // sender's receivers it stands for.
    if (nav.valid && nav.day != 0 && !timeRecordRecent)
        gUtcClock.offerTime(selectedGps2 ? 5 : 4, fullYear(nav.year), nav.month, nav.day, nav.hour, nav.minute,
                            nav.second);
    publishGpsNav(&gLinkGps.nav, &gLinkGps.waypoint, 1);
    updateWindFromGps(&gLinkGps.nav);
    if (linkGpsSelected())
        if (AutopilotGpsWriter* w = autopilotWriter()) w->buildRmc();
}

void receiveGpsWaypoint(DULink& link, const std::uint8_t* p)
{
    const host::Tick now = host::tick();
    bool valid = false;
    {
        std::lock_guard lock(gLinkGps.mutex);
        GpsWaypoint& w = gLinkGps.waypoint;
        const std::uint8_t f = p[1];
        w.valid = f & 0x1;
        // One bit covers both halves of each position, as buildGpsWaypoint encodes it.
        w.destinationLatPresent = w.destinationLonPresent = f & 0x2 ? 1 : 0;
        w.originLatPresent = w.originLonPresent = f & 0x4 ? 1 : 0;
        w.rangePresent = f & 0x8 ? 1 : 0;
        w.routeDistancePresent = f & 0x10 ? 1 : 0;
        w.bearingPresent = f & 0x20 ? 1 : 0;
        // A desired-track flag of 2 is rebuilt from bit 1 of the second flag byte.
        w.desiredTrackPresent = f & 0x40 ? (p[2] & 0x2 ? 2 : 1) : 0;
        w.closingSpeedPresent = f & 0x80 ? 1 : 0;
        w.arrival = p[2] & 0x1;
        w.destinationLat = linkbytes::leFloat(p + 3);
        w.destinationLon = linkbytes::leFloat(p + 7);
        w.originLat = linkbytes::leFloat(p + 11);
        w.originLon = linkbytes::leFloat(p + 15);
        // A position that is no place on earth counts as not sent.
        if (!linkbytes::positionUsable(w.destinationLat, w.destinationLon)) {
            w.destinationLatPresent = w.destinationLonPresent = 0;
            w.destinationLat = w.destinationLon = 0.0f;
        }
        if (!linkbytes::positionUsable(w.originLat, w.originLon)) {
            w.originLatPresent = w.originLonPresent = 0;
            w.originLat = w.originLon = 0.0f;
        }
        // The scaled fields divide back by the sender's factors: 10 for distances, bearings and
        // speeds, 100 for cross-track error.
        w.range = linkbytes::be16(p + 19) / 10.0f;
        w.routeDistance = linkbytes::be16(p + 21) / 10.0f;
        w.bearing = linkbytes::be16(p + 23) / 10.0f;
        w.crossTrackError = linkbytes::sbe16(p + 25) / 100.0f;
        w.closingSpeed = linkbytes::sbe16(p + 27) / 10.0f;
        w.desiredTrack = linkbytes::be16(p + 29) / 10.0f;
        linkbytes::copyFixedText(w.destination.text, sizeof w.destination.text, p + 31, 8);
        linkbytes::copyFixedText(w.origin.text, sizeof w.origin.text, p + 39, 8);
        w.tick = now;
        valid = w.valid;
    }
    link.noteReceived(LinkReceived::GpsDestination, valid ? 1 : 0);
    publishGpsDestination(&gLinkGps.nav, &gLinkGps.waypoint);
    if (linkGpsSelected())
        if (AutopilotGpsWriter* w = autopilotWriter()) w->buildRmb();
}

void receiveGpsRoute(const std::uint8_t* p, std::size_t left)
{
    const int count = std::min<int>(linkbytes::be16(p + 1), kLinkRouteCapacity);
    Route& route = gLinkRoute;
    // The route is first cut to the declared count, so a shorter route drops its old tail even
    // when records follow.
    route.truncate(count - 1);
    // Only whole 20-byte records are read; a partial trailing record is ignored.
    for (std::size_t at = 3; at + kGpsRouteRecord <= left; at += kGpsRouteRecord) {
        const std::uint8_t* r = p + at;
        const int index = linkbytes::be16(r);
        // A record whose index is beyond the declared count is skipped.
        if (index >= count) continue;
        char name[9];
        linkbytes::copyFixedText(name, sizeof name, r + 3, 8);
        const float lat = linkbytes::leFloat(r + 11), lon = linkbytes::leFloat(r + 15);
        // A position that is no place on earth counts as not sent: the name alone is kept.
        if ((r[2] & 2) && linkbytes::positionUsable(lat, lon))
            route.setWaypoint(index, name, lat, lon);
        else
            route.setWaypointName(index, name);
        const std::uint8_t kind = r[19];
        // A waypoint kind beyond the known range becomes kind 0.
        route.setWaypointKind(index, static_cast<RouteWaypointKind>(kind <= kRouteWaypointMarkM ? kind : 0));
        if (r[2] & 1) route.setActiveIndex(index);
    }
    // gLinkRouteArrived is set with release ordering before the route is handed on.
    gLinkRouteArrived.store(1, kRelease);
    receiveRoute(&gLinkGps.waypoint, route);
}

void receiveGpsTime(DULink& link, const std::uint8_t* p)
{
    const int index = p[1];
    // Only receiver indexes 0 and 1 are accepted; an invalid time or day 0 changes nothing, not
    // even the recent-time tick.
    if (index > 1) return;
    const PackedGpsTime t = unpackGpsTime(linkbytes::le32(p + 3));
    if (!t.valid || t.day == 0) return;
    {
        LinkNavStores& s = link.navStores();
        std::lock_guard lock(s.mutex);
        s.timeRecordSeen[index] = true;
        s.timeRecordTick[index] = host::tick();
    }
    gUtcClock.offerTime(index == 0 ? 4 : 5, fullYear(p[2]), t.month, t.day, t.hour, t.minute, t.second);
}

void receiveGpsFix(DULink& link, const std::uint8_t* p)
{
    const host::Tick now = host::tick();
    int quality = 0;
    {
        std::lock_guard lock(gLinkGps.mutex);
        GpsFixRecord& f = gLinkGps.fix;
        // An altitude that is no number counts as left out.
        const float altitude = linkbytes::leFloat(p + 4), separation = linkbytes::leFloat(p + 8);
        const bool altitudeUsable = std::isfinite(altitude), separationUsable = std::isfinite(separation);
        f.antennaAltitudePresent = altitudeUsable ? p[1] & 1 : 0;
        f.geoidSeparationPresent = separationUsable ? p[1] >> 1 & 1 : 0;
        f.fixQuality = static_cast<std::int8_t>(p[2]);
        f.satellites = p[3];
        f.antennaAltitude = altitudeUsable ? altitude : 0.0f;
        // The units are always metres, because the sender converts feet before sending.
        f.altitudeUnit = 'M';
        f.geoidSeparation = separationUsable ? separation : 0.0f;
        f.geoidUnit = 'M';
        // The fix takes its time of day from the last position record, read under the same mutex.
        f.hour = gLinkGps.nav.hour;
        f.minute = gLinkGps.nav.minute;
        f.second = gLinkGps.nav.second;
        f.tick = now;
        quality = f.fixQuality;
    }
    link.noteReceived(LinkReceived::GpsFix, quality);
    publishGpsFix(&gLinkGps.nav, &gLinkGps.fix);
    if (linkGpsSelected())
        if (AutopilotGpsWriter* w = autopilotWriter()) w->buildGga();
}

}  // namespace

void receiveGpsData(DULink& link, std::uint8_t source, const std::uint8_t* p, std::size_t length)
{
    std::size_t at = 0;
    // Records are decoded in order. A short record or unknown tag stops decoding, and records
    // already decoded stay applied.
    while (at < length) {
        const std::uint8_t* r = p + at;
        const std::size_t left = length - at;
        switch (r[0]) {
        case 0:
            if (left < 20) return;
            receiveGpsPosition(link, source, r, left);
            // A position record takes 21 bytes whenever at least 21 remain, and 20 only at the end
            // of a message.
            at += left >= 21 ? 21 : 20;
            break;
        case 1:
            if (left < 47) return;
            receiveGpsWaypoint(link, r);
            at += 47;
            break;
        case 2:
            // A route takes the rest of its message.
            if (left < 3) return;
            receiveGpsRoute(r, left);
            return;
        case 3:
            if (left < 7) return;
            receiveGpsTime(link, r);
            at += 7;
            break;
        case 4:
            if (left < 12) return;
            receiveGpsFix(link, r);
            at += 12;
            break;
        default:
            return;
        }
    }
}
