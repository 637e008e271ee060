/*
 * Turns each 432-byte FIS-B uplink payload into products. handleUplink decodes the uplink header,
 * records the ground station under the table's mutex and hands each type-0 information frame to
 * decodeApdu. decodeApdu reads the APDU header and either dispatches an unsegmented product at
 * once or hands an ApduSegment to handleApduSegment. That function groups segments by
 * ApduSegmentKey on an age list, frees expired groups, and joins a group into one file once it is
 * complete.
 */
#include "traffic_wx/fisb_uplink.h"

#include "traffic_wx/adsb.h"
#include "traffic_wx/bit_reader.h"
#include "traffic_wx/nexrad_store.h"
#include "traffic_wx/notam_store.h"

#include <cstring>
#include <new>
#include <tuple>

GroundStationTable gGroundStations;
ApduSegmentStore gApduSegments;

namespace {

// Example: 0x7FFFFF as 23 bits has sign 0x400000, and (0x7FFFFF ^ 0x400000) - 0x400000 wraps to
// -1.
std::int32_t signExtend(std::uint32_t value, int bits)
{
    const std::uint32_t sign = 1u << (bits - 1);
    return static_cast<std::int32_t>((value ^ sign) - sign);
}

bool expired(host::Tick now, host::Tick expiry) { return !host::isAhead(now, expiry); }

// Relinks the neighbours and moves head or tail when the segment was at an end. The segment is
// left detached so that touch can reinsert it.
void unlink(ApduSegmentStore& s, ApduSegment* seg)
{
    if (seg->newer) seg->newer->older = seg->older;
    else if (s.head == seg) s.head = seg->older;
    if (seg->older) seg->older->newer = seg->newer;
    else if (s.tail == seg) s.tail = seg->newer;
    seg->newer = seg->older = nullptr;
}

// Expiry now + 900000 ms, moved to the head of the age list.
void touch(ApduSegmentStore& s, ApduSegment* seg, host::Tick now)
{
    unlink(s, seg);
    // From here on the expiry is 900000 ms after the last arrival, which replaces the value copied
    // from the APDU header.
    seg->expiry = now + kSegmentWaitMs;
    seg->older = s.head;
    if (s.head) s.head->newer = seg;
    s.head = seg;
    if (!s.tail) s.tail = seg;
}

void freeGroup(ApduSegmentStore& s, std::map<ApduSegmentKey, std::vector<ApduSegment*>>::iterator it)
{
    // Each segment is unlinked and deleted before the map entry is erased, so neither the age list
    // nor the map keeps a freed pointer.
    for (ApduSegment* seg : it->second) {
        unlink(s, seg);
        delete seg;
    }
    s.groups.erase(it);
}

void dropExpiredGroups(ApduSegmentStore& s, host::Tick now)
{
    // At most two expired tails are handled per call. The whole group of an expired oldest segment
    // is freed, including members touched later.
    for (int i = 0; i < 2; ++i) {
        ApduSegment* tail = s.tail;
        if (!tail || !expired(now, tail->expiry)) return;
        const auto it = s.groups.find(makeSegmentKey(*tail));
        if (it != s.groups.end()) {
            freeGroup(s, it);
        } else {
            unlink(s, tail);
            delete tail;
        }
    }
}

}  // namespace

// ---- the segment key ----------------------------------------------------------------------

bool ApduSegmentKey::operator<(const ApduSegmentKey& o) const
{
    const auto fields = [](const ApduSegmentKey& k) {
        return std::tie(k.productId, k.segmented, k.productFileId, k.productFileLength, k.flags, k.applicationField0,
                        k.applicationField1, k.geographicField, k.timeOption, k.month, k.day, k.hours, k.minutes,
                        k.seconds);
    };
    // Two strict comparisons of the tied fields, then the six leading bytes, give the map a strict
    // weak order.
    if (fields(*this) < fields(o)) return true;
    if (fields(o) < fields(*this)) return false;
    return std::memcmp(leading, o.leading, sizeof leading) < 0;
}

ApduSegmentKey makeSegmentKey(const ApduSegment& segment)
{
    const ApduHeader& h = segment.header;
    // These are the conditions handleApduSegment checks before it makes a key.
    if (h.productId < 8 || h.productId > 13 || segment.data.size() < 6) throw apdu_segment_key_exception();
    ApduSegmentKey k{};
    k.productId = h.productId;
    k.segmented = h.segmented;
    k.productFileId = h.productFileId;
    k.productFileLength = h.productFileLength;
    k.flags = h.flags;
    k.applicationField0 = h.applicationField[0];
    k.applicationField1 = h.applicationField[1];
    k.geographicField = h.geographicField;
    k.timeOption = h.timeOption;
    k.month = h.month;
    k.day = h.day;
    k.hours = h.hours;
    k.minutes = h.minutes;
    k.seconds = h.seconds;
    std::memcpy(k.leading, segment.data.data(), 6);
    return k;
}

ApduSegmentStore::~ApduSegmentStore() { clear(); }

void ApduSegmentStore::clear()
{
    for (auto& g : groups)
        for (ApduSegment* seg : g.second) delete seg;
    groups.clear();
    head = tail = nullptr;
}

std::size_t ApduSegmentStore::segmentCount() const
{
    std::size_t n = 0;
    for (const auto& g : groups) n += g.second.size();
    return n;
}

// ---- ground stations ------------------------------------------------------------------------

int countGroundStations()
{
    const host::Tick now = host::tick();
    std::lock_guard lock(gGroundStations.mutex);
    int count = 0;
    for (auto it = gGroundStations.stations.begin(); it != gGroundStations.stations.end();) {
        // Stations silent for 60000 ms are erased while counting, under the mutex the reader takes
        // when it records a station.
        if (host::isOlderThan(now, it->second.lastHeard, kGroundStationMs)) {
            it = gGroundStations.stations.erase(it);
        } else {
            ++count;
            ++it;
        }
    }
    return count;
}

int countGroundStations(const ADSB*) { return countGroundStations(); }

// ---- the uplink ---------------------------------------------------------------------------

void ADSB::handleUplink(std::int64_t receptionTimeNs, const std::uint8_t* p, std::size_t count)
{
    if (!p || count != kUplinkPayloadBytes) return;
    UplinkHeader u;
    u.receptionTimeNs = receptionTimeNs < 0 || receptionTimeNs > INT32_MAX ? -1 : static_cast<std::int32_t>(receptionTimeNs);
    const std::uint32_t first = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    // The first 24 bits hold the 23-bit latitude, and their low bit is the top bit of the 24-bit
    // longitude. The longitude continues through the upper seven bits of p[5], whose low bit is
    // the position-valid flag.
    u.latitude = signExtend(first >> 1, 23);
    const std::uint32_t lon = ((first & 1u) << 23) | (std::uint32_t{p[3]} << 15) | (std::uint32_t{p[4]} << 7) | (p[5] >> 1);
    u.longitude = signExtend(lon, 24);
    u.positionValid = p[5] & 1u;
    u.utcCoupled = (p[6] >> 7) & 1u;
    u.appDataValidAndSlot = static_cast<std::uint16_t>(((p[6] >> 5) & 1u) | ((p[6] & 0x1Fu) << 8));
    u.tisbSiteId = static_cast<std::uint8_t>(p[7] >> 4);

    // first > 1 means the latitude bits are not all zero.
    if (first > 1 && u.longitude != 0) {
        const host::Tick now = host::tick();
        std::lock_guard lock(gGroundStations.mutex);
        GroundStation& g = gGroundStations.stations[{u.latitude, u.longitude}];
        g.latitude = u.latitude;
        g.longitude = u.longitude;
        g.lastHeard = now;
    }

    std::size_t at = 8;
    while (at + 2 <= kUplinkPayloadBytes) {
        // Each frame starts with a 9-bit length and a 4-bit type. Example: bytes 0x10 0x80 give 16
        // * 2 + 1 = 33 bytes of type 0. A zero length, or a frame running past byte 432, ends the
        // walk.
        const std::size_t length = std::size_t{p[at]} * 2 + (p[at + 1] >> 7);
        const unsigned type = p[at + 1] & 0x0Fu;
        if (length == 0) break;
        if (at + 2 + length > kUplinkPayloadBytes) break;
        if (type == 0) decodeApdu(*this, u, p + at + 2, length);
        at += 2 + length;
    }
}

void decodeApdu(ADSB& receiver, const UplinkHeader& uplink, const std::uint8_t* bytes, std::size_t count)
{
    try {
        BitReader r = BitReader::ofBytes(bytes, count);
        ApduHeader h;
        h.uplink = uplink;
        h.flags = r.read(3);
        h.productId = r.read(11);
        // Flag 4 adds the application fields and flag 2 the geographic field. Time option bit 2
        // adds month and day, and bit 1 adds seconds.
        if (h.flags & 4) {
            h.applicationField[0] = r.read(4);
            h.applicationField[1] = r.read(4);
        }
        if (h.flags & 2) h.geographicField = r.read(20);
        h.segmented = r.read(1);
        h.timeOption = r.read(2);
        if (h.timeOption & 2) {
            h.month = r.read(4);
            h.day = r.read(5);
        }
        h.hours = r.read(5);
        h.minutes = r.read(6);
        if (h.timeOption & 1) h.seconds = r.read(6);

        const host::Tick now = host::tick();
        const std::int32_t heard = receiver.heartbeatTime.load(std::memory_order_relaxed);
        if (heard >= 0) {
            const std::int64_t t = (std::int64_t{h.hours} * 60 + h.minutes) * 60 + h.seconds;
            // The product time minus the heartbeat time, brought into 1..86400 seconds. Example:
            // heartbeat 3600 and product 00:30:00 give 1800 - 3600 + 86400 = 84600 s, while
            // product 02:00:00 gives 3600 s.
            const std::int64_t s = t - heard - (t > heard ? 86400 : 0) + 86400;
            h.expiry = now + static_cast<host::Tick>(s * 1000);
        } else {
            h.expiry = now + 86400000u;
        }

        if (!h.segmented) {
            r.align();
            // After align, the bytes consumed are the header length. Example: with no optional
            // fields, 28 bits align to 4 bytes.
            const std::size_t used = count - r.remaining() / 8;
            dispatchFisbProduct(receiver, h, bytes + used, count - used);
            return;
        }
        // Products 8 to 13 have 10/9/9-bit fields and other products 12/12-bit fields.
        // handleApduSegment deletes the segments of other products.
        if (h.productId >= 8 && h.productId <= 13) {
            h.productFileId = r.read(10);
            h.productFileLength = r.read(9);
            h.apduNumber = r.read(9);
        } else {
            h.productFileLength = r.read(12);
            h.apduNumber = r.read(12);
        }
        r.align();
        const std::size_t used = count - r.remaining() / 8;
        auto* seg = new (std::nothrow) ApduSegment;
        if (!seg) return;
        seg->uplink = uplink;
        seg->header = h;
        try {
            seg->data.assign(bytes + used, bytes + count);
        } catch (...) {
            delete seg;
            return;
        }
        seg->expiry = h.expiry;
        handleApduSegment(receiver, seg);
    } catch (...) {
        // The rest of this APDU is dropped; the walk goes on with the next frame.
    }
}

// Takes ownership of seg: each path either files it in a group or deletes it. Expired groups are
// freed first.
void handleApduSegment(ADSB& receiver, ApduSegment* seg)
{
    ApduSegmentStore& s = gApduSegments;
    const host::Tick now = host::tick();
    dropExpiredGroups(s, now);

    const ApduHeader& h = seg->header;
    if (h.productId < 8 || h.productId > 13 || seg->data.size() < 6 || h.apduNumber > h.productFileLength) {
        delete seg;
        return;
    }
    const ApduSegmentKey key = makeSegmentKey(*seg);
    auto it = s.groups.find(key);
    if (it == s.groups.end()) {
        try {
            s.groups.emplace(key, std::vector<ApduSegment*>{seg});
        } catch (...) {
            delete seg;
            return;
        }
        touch(s, seg, now);
        return;
    }
    std::vector<ApduSegment*>& group = it->second;
    auto pos = group.begin();
    while (pos != group.end() && (*pos)->header.apduNumber < h.apduNumber) ++pos;
    if (pos != group.end() && (*pos)->header.apduNumber == h.apduNumber) {
        delete seg;
        return;
    }
    try {
        group.insert(pos, seg);
    } catch (...) {
        delete seg;
        return;
    }
    touch(s, seg, now);

    bool complete = false;
    // The group is complete when the numbers run 1, 2, ... without a gap up to a segment whose
    // file length equals its number. Example: numbers 1, 2, 3 with length 3 finish at i = 2, while
    // numbers 1, 3 stop at i = 1.
    for (std::size_t i = 0; i < group.size(); ++i) {
        const ApduHeader& g = group[i]->header;
        if (g.apduNumber != i + 1) break;
        if (g.productFileLength == i + 1) {
            complete = true;
            break;
        }
    }
    if (!complete) return;

    // The six leading bytes are equal across the group through the key, so the file keeps them
    // once, from the first segment.
    std::size_t total = 6;
    for (const ApduSegment* g : group) total += g->data.size() - 6;
    std::vector<std::uint8_t> file;
    // Copied because freeGroup deletes the segments that hold the header.
    ApduHeader first = group.front()->header;
    // A file over 2097152 bytes, or one whose copy fails, is discarded, but the group is still
    // freed.
    if (total <= kMaxProductFileBytes) {
        try {
            file.reserve(total);
            file.insert(file.end(), group.front()->data.begin(), group.front()->data.end());
            for (std::size_t i = 1; i < group.size(); ++i)
                file.insert(file.end(), group[i]->data.begin() + 6, group[i]->data.end());
        } catch (...) {
            file.clear();
            total = 0;
        }
    } else {
        total = 0;
    }
    freeGroup(s, it);
    if (total != 0) dispatchFisbProduct(receiver, first, file.data(), file.size());
}

void dispatchFisbProduct(ADSB& receiver, const ApduHeader& header, const std::uint8_t* bytes, std::size_t count)
{
    switch (header.productId) {
    case 8: decodeNotamProduct(bytes, count); break;
    case 63: decodeNexradProduct(header, bytes, count); break;
    case 413:
        if (header.applicationField[0] == 0) decodeDlacText(receiver, bytes, count);
        break;
    default: break;
    }
}

char dlacCharacter(std::uint32_t code)
{
    // 0 is NUL and 1..26 are A..Z. Codes 27..31 map to the listed characters, and 32..63 stand for
    // themselves, so 48 gives '0'.
    code &= 63u;
    if (code == 0) return '\0';
    if (code <= 26) return static_cast<char>('A' + code - 1);
    switch (code) {
    case 27: return '_';
    case 28: return '\t';
    case 29: return '\n';
    case 30: return '\r';
    case 31: return '|';
    default: return static_cast<char>(code);
    }
}

void decodeDlacRecords(const std::uint8_t* bytes, std::size_t count, DlacRecordSink sink, void* context)
{
    BitReader r = BitReader::ofBytes(bytes, count);
    char record[kDlacRecordChars + 1];
    std::size_t length = 0;
    const auto append = [&](char c) {
        if (length < kDlacRecordChars) record[length++] = c;
    };
    // Characters beyond 417 are dropped by append. A record still open when the bits run out is
    // never delivered.
    while (r.remaining() >= 6) {
        const char c = dlacCharacter(r.read(6));
        // A line feed ends the record and realigns to a byte boundary.
        if (c == '\n') {
            r.align();
            record[length] = '\0';
            if (length >= 5 && std::memcmp(record, "METAR", 5) == 0)
                sink(context, true, record, length);
            else if (length >= 3 && std::memcmp(record, "TAF", 3) == 0)
                sink(context, false, record, length);
            length = 0;
        } else if (c == '\t') {
            // A TAB is followed by a 6-bit count of spaces, and without those bits the walk ends.
            if (r.remaining() < 6) break;
            for (std::uint32_t n = r.read(6); n > 0; --n) append(' ');
        } else if (c == '\r') {
            append('\n');
        } else {
            append(c);
        }
    }
}

void decodeDlacText(ADSB& receiver, const std::uint8_t* bytes, std::size_t count)
{
    decodeDlacRecords(
        bytes, count,
        [](void* context, bool metar, const char* text, std::size_t length) {
            auto* adsb = static_cast<ADSB*>(context);
            if (metar) adsb->addFisbMetar(text, length);
            else adsb->addFisbTaf(text, length);
        },
        &receiver);
}
