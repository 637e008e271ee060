// unity: alone (its file-local names clash with its neighbours')
#include "traffic_wx/notam_store.h"

#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "navdb/database_manager.h"
#include "navdb/ident_lookup.h"
#include "navdb/nav_record.h"
#include "plan/map_projection.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "settings/units.h"
#include "traffic_wx/bit_reader.h"
#include "traffic_wx/fisb_uplink.h"
#include "traffic_wx/tfr_store.h"

#include "host/draw_context.h"
#include "host/memory_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

// Guards gNotamStore.reports. countNotams, the store and remove functions, countNotamPoints and
// drawNotamGraphics lock it themselves. findNotam, forEachNotamPoint and the point lookups built
// on findNotam do not lock it.
host::Mutex gNotamStoreMutex;
NotamStore gNotamStore;

namespace {

constexpr double kPi = 3.14159265358979323846;
// One nautical mile is one arc minute of latitude, so metres / 1852 / 60 gives degrees of
// latitude.
constexpr double kMetresPerNm = 1852.0;

// Two's-complement sign extension of the low `bits` bits. For example, with bits 19 and value
// 0x7FFFF the sign is 0x40000 and the XOR gives 0x3FFFF. Subtracting the sign wraps that to -1,
// and 0x40000 becomes -262144.
std::int32_t signExtend(std::uint32_t value, int bits)
{
    const std::uint32_t sign = 1u << (bits - 1);
    return static_cast<std::int32_t>((value ^ sign) - sign);
}

// Reads `chars` DLAC characters into out (NUL-ended).
void readDlacChars(BitReader& r, char* out, int chars)
{
    // `out` must hold chars + 1 bytes, because the terminator is written at out[chars].
    for (int i = 0; i < chars; ++i) out[i] = dlacCharacter(r.read(6));
    out[chars] = '\0';
}

// The text of a record: `bytes` data bytes as 8-bit characters (format 1) or DLAC (format 2).
// The DLAC text is bounded by its decoded characters (a TAB runs up to 63 spaces).
void readNotamText(BitReader& r, NotamText& t, std::uint32_t format, std::size_t bytes)
{
    // The whole record body must already be in the reader, or it throws before consuming anything.
    if (r.remaining() / 8 < bytes) throw bit_stream_eof();
    if (format == 1) {
        t.text.reserve(bytes);
        for (std::size_t i = 0; i < bytes; ++i) {
            const char c = static_cast<char>(r.read(8));
            if (c == '\0') {
                // After a NUL the rest of the record is still consumed, so the reader stays at the
                // start of the next record.
                for (std::size_t k = i + 1; k < bytes; ++k) r.read(8);
                break;
            }
            t.text.push_back(c);
        }
        t.hasText = true;
    } else if (format == 2) {
        // Format 2 counts down the record's bits six at a time. For example, 4 bytes give 32 bits,
        // which is five characters (30 bits) and then a skip of the last 2 bits.
        std::uint32_t bits = static_cast<std::uint32_t>(bytes * 8);
        while (bits >= 6) {
            const char c = dlacCharacter(r.read(6));
            bits -= 6;
            if (c == '\t') {
                // A TAB with no room left for its 6-bit count ends the text. Otherwise the count
                // (0..63) becomes that many spaces.
                if (bits < 6) break;
                const std::uint32_t n = r.read(6);
                bits -= 6;
                t.text.append(n, ' ');
            } else if (c == '\r') {
                t.text.push_back('\n');
            } else if (c == '\0') {
                // padding
            } else {
                t.text.push_back(c);
            }
        }
        r.skip(bits);
        t.hasText = true;
    } else {
        // Other formats keep no text and leave hasText unset, but the body is still stepped over.
        r.skip(static_cast<std::uint32_t>(bytes * 8));
    }
}

void handleNotamTextRecord(BitReader& r, std::uint32_t format)
{
    auto* t = new NotamText;
    try {
        // The header is 16 + 14 + 7 + 1 + 2 bits, which is 5 bytes. That is why the text length is
        // recordLength - 5.
        t->recordLength = r.read(16);
        t->reportNumber = r.read(14);
        t->reportYear = r.read(7);
        t->reportStatus = r.read(1);
        r.skip(2);
        if (t->recordLength < 5) {  // no room for its own header: dropped
            t->release();
            return;
        }
        // On any exception the new record is released and the exception goes on to
        // decodeNotamProduct's caller.
        readNotamText(r, *t, format, t->recordLength - 5);
    } catch (...) {
        t->release();
        throw;
    }
    const std::uint32_t key = notamReportKey(t->reportYear, t->reportNumber);
    // Only an active (status 1) record whose text begins with "NOTAM-TFR" is kept; a shorter text
    // fails the compare. storeNotamText then takes over this function's reference.
    if (t->reportStatus == 1 && t->text.compare(0, 9, "NOTAM-TFR") == 0) {
        storeNotamText(key, t);
        return;
    }
    // A status 0 record with a report number below 10000 drops the whole stored report, text and
    // overlays. The record itself is never kept.
    if (t->reportStatus == 0 && t->reportNumber < 10000) removeNotam(key);
    t->release();
}

void readElements(BitReader& r, NotamOverlay& o)
{
    // The layout per element depends on geometryType, and each case reads a fixed bit count.
    for (std::uint32_t i = 0; i < o.elementCount; ++i) {
        NotamElement& e = o.elements[i];
        switch (o.geometryType) {
        case 1:
            // These are north and east offsets in metres from the reference point: (0..4095 -
            // 2048) * 5 gives -10240..10235. The draw margin of 10240 metres comes from this
            // range.
            e.lon = (static_cast<float>(r.read(12)) - 2048.0f) * 5.0f;
            e.lat = (static_cast<float>(r.read(12)) - 2048.0f) * 5.0f;
            break;
        case 2:
            // (0..16383 - 8192) * 1.25 gives -10240..10238.75 metres. The 4-bit altitude maps
            // 0..15 to -5..40.
            e.lon = (static_cast<float>(r.read(14)) - 8192.0f) * 1.25f;
            e.lat = (static_cast<float>(r.read(14)) - 8192.0f) * 1.25f;
            e.lower = e.upper = static_cast<float>(r.read(4)) * 3.0f - 5.0f;
            break;
        case 3:
        case 4:
        case 9:
            // Absolute degrees: a signed 19-bit value times 360 / 2^19. The 10-bit altitude spans
            // 0..102300.
            e.lon = static_cast<float>(signExtend(r.read(19), 19) * (360.0 / 524288.0));
            e.lat = static_cast<float>(signExtend(r.read(19), 19) * (360.0 / 524288.0));
            e.lower = e.upper = static_cast<float>(r.read(10)) * 100.0f;
            break;
        case 5:
            e.lon = (static_cast<float>(r.read(12)) - 2048.0f) * 5.0f;
            e.lat = (static_cast<float>(r.read(12)) - 2048.0f) * 5.0f;
            // 8-bit radii times 5 give 0..1275 metres. Drawing adds that to 10240 for its margin
            // of 11515.
            e.radius1 = static_cast<float>(r.read(8)) * 5.0f;
            e.radius2 = static_cast<float>(r.read(8)) * 5.0f;
            e.orientation = static_cast<float>(r.read(8));
            e.circle = e.radius1 == e.radius2;
            break;
        case 6:
            e.lon = (static_cast<float>(r.read(14)) - 8192.0f) * 1.25f;
            e.lat = (static_cast<float>(r.read(14)) - 8192.0f) * 1.25f;
            e.lower = static_cast<float>(r.read(4)) * 3.0f - 5.0f;
            e.upper = static_cast<float>(r.read(4)) * 3.0f - 5.0f;
            // 10-bit radii times 1.25 give 0..1278.75. 10240 + 1278.75 is the 11518.75 margin used
            // when drawing.
            e.radius1 = static_cast<float>(r.read(10)) * 1.25f;
            e.radius2 = static_cast<float>(r.read(10)) * 1.25f;
            e.orientation = static_cast<float>(r.read(8));
            e.circle = e.radius1 == e.radius2;
            break;
        case 7:
        case 8: {
            constexpr double k = 360.0 / 262144.0;
            // Two absolute centres in signed 18-bit units of 360 / 2^18 degrees. Altitudes are
            // 0..63500 in steps of 500, and radii are 0..102.2 in steps of 0.2.
            e.lon = static_cast<float>(signExtend(r.read(18), 18) * k);
            e.lat = static_cast<float>(signExtend(r.read(18), 18) * k);
            e.lon2 = static_cast<float>(signExtend(r.read(18), 18) * k);
            e.lat2 = static_cast<float>(signExtend(r.read(18), 18) * k);
            e.lower = static_cast<float>(r.read(7)) * 500.0f;
            e.upper = static_cast<float>(r.read(7)) * 500.0f;
            e.radius1 = static_cast<float>(r.read(9)) * 0.2f;
            e.radius2 = static_cast<float>(r.read(9)) * 0.2f;
            e.orientation = static_cast<float>(r.read(8));
            e.sameCentre = e.lon == e.lon2 && e.lat == e.lat2;
            e.circle = e.radius1 == e.radius2;
            break;
        }
        // For types 10..15 no bits are read and elements keep their defaults. usable and
        // countOverlayPoints later exclude those types.
        default: return;  // no element layout
        }
    }
}

void readNotamOverlay(BitReader& r, const TwgoHeader& h, NotamOverlay& o)
{
    std::memcpy(o.locationId, h.locationId, sizeof o.locationId);
    o.recordReference = h.recordReference;
    // recordLength is stored but not used to step over the record; the reader position comes only
    // from the fields parsed.
    o.recordLength = r.read(10);
    o.reportNumber = r.read(14);
    o.reportYear = r.read(7);
    r.skip(4);
    o.overlayId = r.read(4);
    o.labelFlag = r.read(1);
    // The label is either 12 DLAC characters (72 bits) or a 16-bit number.
    if (o.labelFlag) readDlacChars(r, o.label, 12);
    else o.labelNumber = r.read(16);
    o.elementFlag = r.read(1);
    o.qualifierFlag = r.read(1);
    o.parameterFlag = r.read(1);
    o.objectType = r.read(5);
    o.objectElement = r.read(4);
    o.objectStatus = r.read(4);
    if (o.qualifierFlag) o.qualifier = r.read(24);
    if (o.parameterFlag) {
        o.parameterType = r.read(5);
        o.parameterValue = r.read(11);
    }
    o.applicability = r.read(2);
    o.dateTimeFormat = r.read(2);
    // dateTimeFormat chooses which of the four bytes are present. Format 0 reads only t[2]; 1
    // reads t[0..3]; 2 reads t[1..3]; 3 reads t[2] and t[3].
    const auto readTime = [&](std::uint32_t* t) {
        if (o.dateTimeFormat == 1) t[0] = r.read(8);
        if (o.dateTimeFormat == 1 || o.dateTimeFormat == 2) t[1] = r.read(8);
        t[2] = r.read(8);
        if (o.dateTimeFormat != 0) t[3] = r.read(8);
    };
    if (o.applicability == 1 || o.applicability == 3) readTime(o.start);
    if (o.applicability == 2 || o.applicability == 3) readTime(o.end);
    o.geometryType = r.read(4);
    o.overlayOperator = r.read(2);
    const std::uint32_t n = r.read(6);
    // The 6-bit count is one less than the number of elements, so 1..64. Geometry type 0 has no
    // elements.
    o.elementCount = o.geometryType != 0 ? n + 1 : 0;
    readElements(r, o);
}

void handleNotamGraphicRecord(BitReader& r, const TwgoHeader& h)
{
    auto* o = new NotamOverlay;
    try {
        readNotamOverlay(r, h, *o);
    } catch (...) {
        o->release();
        throw;
    }
    // Only overlays that carry elements and have object type 0 are kept. The others are released
    // at once.
    if (o->elementFlag && o->objectType == 0) {
        storeNotamOverlay(notamReportKey(o->reportYear, o->reportNumber), o);
        return;
    }
    o->release();
}

const NotamOverlay* findOverlay(const NotamReport& report, std::uint32_t id)
{
    // The list is kept in ascending overlayId by storeNotamOverlay, and each id appears at most
    // once.
    for (const NotamOverlay* o = report.overlays; o; o = o->next)
        if (o->overlayId == id) return o;
    return nullptr;
}

// The view change count. An overlay whose saved generation differs resolves its reference point
// again.
int viewGeneration() { return gMapView.viewChangeCount.load(std::memory_order_acquire); }

}  // namespace

// ---- records ----------------------------------------------------------------------------

void NotamText::release()
{
    // fetch_sub returns the prior count, so 1 means this was the last reference. acq_rel makes the
    // other holders' writes visible before the delete.
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void NotamOverlay::release()
{
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

NotamOverlay::~NotamOverlay()
{
    // Releases the navigation record found by resolveOverlayReference.
    if (referencePoint) referencePoint->release();
}

void NotamReport::release()
{
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

NotamReport::~NotamReport()
{
    if (text) text->release();
    // The next link is read before release, because release may delete the overlay.
    while (overlays) {
        NotamOverlay* o = overlays;
        overlays = o->next;
        o->release();
    }
}

NotamStore::~NotamStore() { clear(); }

void NotamStore::clear()
{
    // Does not lock gNotamStoreMutex.
    for (auto& r : reports) r.second->release();
    reports.clear();
}

// ---- the product ------------------------------------------------------------------------

TwgoHeader readTwgoHeader(BitReader& r)
{
    TwgoHeader h;
    // The header is 4 + 4 + 4 + 4 + 24 + 8 = 48 bits. The reference byte is split into high and
    // low parts only for 1..254; for example, 13 gives high 3 and low 1.
    h.recordFormat = r.read(4);
    h.productVersion = r.read(4);
    h.recordCount = r.read(4);
    r.skip(4);
    readDlacChars(r, h.locationId, 4);
    h.recordReference = r.read(8);
    if (h.recordReference >= 1 && h.recordReference <= 254) {
        h.referenceHigh = h.recordReference >> 2;
        h.referenceLow = h.recordReference & 3u;
    }
    return h;
}

void decodeNotamProduct(const std::uint8_t* bytes, std::size_t count)
{
    BitReader r = BitReader::ofBytes(bytes, count);
    const TwgoHeader h = readTwgoHeader(r);
    // A record count of 0 is handled as one record.
    const std::uint32_t records = std::max<std::uint32_t>(h.recordCount, 1);
    for (std::uint32_t i = 0; i < records; ++i) {
        // Formats 3 and 4 still parse the text header, but readNotamText skips their bodies. A
        // reader exception leaves the earlier records of this product already stored.
        if (h.recordFormat >= 1 && h.recordFormat <= 4) handleNotamTextRecord(r, h.recordFormat);
        else if (h.recordFormat == 8) handleNotamGraphicRecord(r, h);
        else return;  // no layout to step over
    }
}

int countNotams()
{
    std::lock_guard lock(gNotamStoreMutex);
    return static_cast<int>(gNotamStore.reports.size());
}

const NotamReport* findNotam(NotamPointKey key)
{
    // A point key holds the element in its low 6 bits and the overlay id in the next 4 bits, with
    // the report key above them. Shifting by 10 leaves the report key.
    const auto it = gNotamStore.reports.find(key >> 10);
    return it == gNotamStore.reports.end() ? nullptr : it->second;
}

void storeNotamText(std::uint32_t key, NotamText* text)
{
    std::lock_guard lock(gNotamStoreMutex);
    auto& reports = gNotamStore.reports;
    const auto it = reports.find(key);
    if (it == reports.end()) {
        // The function always takes over the caller's reference to `text`. If allocation fails,
        // text is released. If emplace throws, releasing the report frees text through
        // ~NotamReport.
        auto* r = new (std::nothrow) NotamReport;
        if (!r) {
            text->release();
            return;
        }
        r->key = key;
        r->text = text;
        try {
            reports.emplace(key, r);
        } catch (...) {
            r->release();
        }
        return;
    }
    // A report first created by an overlay has no text, so it takes this one. A later text for the
    // same key is dropped.
    if (!it->second->text) {
        it->second->text = text;
        return;
    }
    text->release();
}

void storeNotamOverlay(std::uint32_t key, NotamOverlay* overlay)
{
    // One behind the current generation, so the first resolveOverlayReference call always looks up
    // the reference point.
    overlay->referenceGeneration = viewGeneration() - 1;
    std::lock_guard lock(gNotamStoreMutex);
    auto& reports = gNotamStore.reports;
    const auto it = reports.find(key);
    if (it == reports.end()) {
        auto* r = new (std::nothrow) NotamReport;
        if (!r) {
            overlay->release();
            return;
        }
        r->key = key;
        r->overlays = overlay;
        overlay->next = nullptr;
        try {
            reports.emplace(key, r);
        } catch (...) {
            r->release();
        }
        return;
    }
    NotamOverlay** link = &it->second->overlays;
    // The walk stops at the first larger id. For example, with ids 1 and 3, an id 2 is linked
    // between them. A second id 3 is released, and the first one stays.
    while (*link && (*link)->overlayId <= overlay->overlayId) {
        if ((*link)->overlayId == overlay->overlayId) {
            overlay->release();
            return;
        }
        link = &(*link)->next;
    }
    overlay->next = *link;
    *link = overlay;
}

void removeNotam(std::uint32_t key)
{
    std::lock_guard lock(gNotamStoreMutex);
    const auto it = gNotamStore.reports.find(key);
    if (it == gNotamStore.reports.end()) return;
    NotamReport* r = it->second;
    // Erased before release, because release may delete the report.
    gNotamStore.reports.erase(it);
    r->release();
}

// ---- map window tests -----------------------------------------------------------------------

bool isCircleOnMap(int x, int y, int margin) { return isPairOnMap(x, y, x, y, margin); }

bool isPairOnMap(int x1, int y1, int x2, int y2, int margin)
{
    const MapView& v = gMapView;
    // Computed in long long, so adding the margin to an int coordinate cannot overflow. The test
    // checks the margin-grown bounding box of both points against the window.
    const long long left = std::min(x1, x2) - static_cast<long long>(margin);
    const long long right = std::max(x1, x2) + static_cast<long long>(margin);
    const long long top = std::min(y1, y2) - static_cast<long long>(margin);
    const long long bottom = std::max(y1, y2) + static_cast<long long>(margin);
    return right >= v.windowLeft.load(kRelaxed) && left <= v.windowRight.load(kRelaxed) &&
           bottom >= v.windowTop.load(kRelaxed) && top <= v.windowBottom.load(kRelaxed);
}

// ---- reference points and positions -------------------------------------------------------

void resolveOverlayReference(NotamOverlay& o)
{
    const int generation = viewGeneration();
    // The lookup runs at most once per view generation.
    if (o.referenceGeneration == generation) return;
    // A nearest-by-ident lookup only happens for reference 0 with a loaded database. The
    // generation is still updated, so a missing database is tried again after the next view
    // change. `found` may be null.
    if (o.recordReference == 0 && gNavDatabase.load(std::memory_order_acquire)) {
        NavRecord* found = nullptr;
        findNearestRecordByIdent(found, o.locationId, gOwnLat.load(kRelaxed), gOwnLon.load(kRelaxed), 0.0f);
        if (o.referencePoint) o.referencePoint->release();
        o.referencePoint = found;
    }
    o.referenceGeneration = generation;
}

namespace {

// The reference point plus an offset in metres (north, east).
bool offsetPosition(const NotamOverlay& o, const NotamElement& e, float* lat, float* lon)
{
    if (!o.referencePoint) return false;
    const double refLat = o.referencePoint->latitude();
    const double refLon = o.referencePoint->longitude();
    // The north offset in metres becomes degrees; 111120 m is 1 degree. The east offset is divided
    // by the cosine of the new latitude. For example, 1111.2 m at 60 degrees gives 1111.2 /
    // (111120 * 0.5) = 0.02 degrees. Near a pole the longitude stays at the reference.
    const double la = refLat + e.lat / kMetresPerNm / 60.0;
    const double c = std::cos(la * kPi / 180.0);
    *lat = static_cast<float>(la);
    *lon = static_cast<float>(c >= 0.0001 ? refLon + e.lon / (kMetresPerNm * 60.0 * c) : refLon);
    return true;
}

// Overlays with operator 2, no elements or a geometry type above 9 give no positions, altitudes or
// drawing.
bool usable(const NotamOverlay& o) { return o.elementCount != 0 && o.overlayOperator != 2 && o.geometryType <= 9; }

}  // namespace

bool getVertexPosition(const NotamOverlay& o, NotamPointKey key, float* lat, float* lon)
{
    if (!usable(o)) return false;
    // The element index comes from the low 6 bits of the point key.
    const std::uint32_t element = key & 63u;
    switch (o.geometryType) {
    case 1:
    // Types 1 and 2 have a single point: the reference plus the first element's offset. It is
    // false until a reference point is resolved.
    case 2: return offsetPosition(o, o.elements[0], lat, lon);
    case 5:
    case 6:
        if (element >= o.elementCount) return false;
        return offsetPosition(o, o.elements[element], lat, lon);
    case 3:
    // Types 3 and 4 also have a single point: the first element's absolute position.
    case 4:
        *lat = o.elements[0].lat;
        *lon = o.elements[0].lon;
        return true;
    case 7:
    case 8:
    case 9:
        if (element >= o.elementCount) return false;
        *lat = o.elements[element].lat;
        *lon = o.elements[element].lon;
        return true;
    default: return false;
    }
}

bool getOverlayPointPosition(const NotamReport*, NotamPointKey key, const NotamOverlay* overlay, float* lat, float* lon)
{
    // The report argument is not consulted.
    return overlay && getVertexPosition(*overlay, key, lat, lon);
}

bool getNotamPointPosition(NotamPointKey key, float* lat, float* lon)
{
    const NotamReport* r = findNotam(key);
    if (!r) return false;
    const NotamOverlay* o = findOverlay(*r, (key >> 6) & 15u);
    return o && getVertexPosition(*o, key, lat, lon);
}

bool getOverlayAltitudes(const NotamOverlay& o, NotamPointKey key, int* lower, int* upper, bool* msl)
{
    if (!usable(o)) return false;
    const std::uint32_t element = key & 63u;
    // Types 2..4 report the lowest `lower` and highest `upper` across all elements. The
    // float-to-int conversions truncate toward zero.
    const auto range = [&] {
        float lo = o.elements[0].lower, hi = o.elements[0].upper;
        for (std::uint32_t i = 1; i < o.elementCount; ++i) {
            lo = std::min(lo, o.elements[i].lower);
            hi = std::max(hi, o.elements[i].upper);
        }
        *lower = static_cast<int>(lo);
        *upper = static_cast<int>(hi);
    };
    switch (o.geometryType) {
    case 2:
        range();
        *msl = false;
        return true;
    case 3:
    case 4:
        range();
        *msl = o.geometryType == 3;
        return true;
    case 6:
    case 7:
    case 8:
    case 9: {
        if (element >= o.elementCount) return false;
        const NotamElement& e = o.elements[element];
        *lower = static_cast<int>(e.lower);
        *upper = static_cast<int>(e.upper);
        // msl is false for types 6 and 8 and true for type 7. Type 9 leaves *msl as the caller set
        // it. Types 1 and 5 have no altitudes.
        if (o.geometryType == 6) *msl = false;
        else if (o.geometryType != 9) *msl = o.geometryType == 7;
        return true;
    }
    default: return false;
    }
}

bool getNotamPointAltitudes(NotamPointKey key, int* lower, int* upper, bool* msl)
{
    const NotamReport* r = findNotam(key);
    if (!r) return false;
    const NotamOverlay* o = findOverlay(*r, (key >> 6) & 15u);
    return o && getOverlayAltitudes(*o, key, lower, upper, msl);
}

int countOverlayPoints(const NotamOverlay& o)
{
    if (o.elementCount == 0 || o.overlayOperator == 2) return 0;
    // Types 1..4 give one point, element 0. Types 5..9 give one point per element. This matches
    // the indices that getVertexPosition accepts.
    if (o.geometryType >= 1 && o.geometryType <= 4) return 1;
    if (o.geometryType >= 5 && o.geometryType <= 9) return static_cast<int>(o.elementCount);
    return 0;
}

int countNotamPoints()
{
    std::lock_guard lock(gNotamStoreMutex);
    int n = 0;
    for (const auto& r : gNotamStore.reports)
        for (const NotamOverlay* o = r.second->overlays; o; o = o->next) n += countOverlayPoints(*o);
    return n;
}

void visitOverlayPoints(const NotamReport& report, const NotamOverlay& o, NotamPointVisitor visit, void* context)
{
    const int n = countOverlayPoints(o);
    // Point keys use indices 0..n-1 within this overlay.
    for (int i = 0; i < n; ++i) visit(notamPointKey(report.key, o.overlayId, static_cast<std::uint32_t>(i)), &report, &o, context);
}

void forEachNotamPoint(NotamPointVisitor visit, void* context)
{
    // Does not lock the store mutex.
    for (const auto& r : gNotamStore.reports)
        for (const NotamOverlay* o = r.second->overlays; o; o = o->next) visitOverlayPoints(*r.second, *o, visit, context);
}

// ---- drawing ------------------------------------------------------------------------------

namespace {

// Filled by drawNotamGraphics before each pass and read by choosePen while drawing.
struct DrawState {
    bool selectionShown = false;
    NotamPointKey selected = 0;
    bool hasSelection = false;
};
DrawState gDrawState;

void choosePen(host::DrawContext& dc, NotamPointKey key)
{
    // Pen 30 is used only for the selected point while the cursor is shown; any other point gets
    // pen 11.
    const bool highlight = gDrawState.hasSelection && gDrawState.selectionShown && gDrawState.selected == key;
    dc.selectPen(gGdi.pens[highlight ? 30 : 11]);
}

// 73 points around (cx, cy) with half-axes a and b (pixels), the a axis at `angle` radians
// clockwise from screen up.
void drawEllipse(host::DrawContext& dc, double cx, double cy, double a, double b, double angle)
{
    host::Point pts[73];
    const double ca = std::cos(angle), sa = std::sin(angle);
    for (int i = 0; i < 73; ++i) {
        // Steps of 5 degrees from 0 to 360 inclusive, so the 73rd point repeats the first and
        // closes the outline.
        const double t = i * 5.0 * kPi / 180.0;
        const double u = a * std::cos(t), w = b * std::sin(t);
        // u along the axis (screen up rotated by angle), w across it.
        const double x = cx + u * sa + w * ca;
        const double y = cy - u * ca + w * sa;
        pts[i] = {saturatingTrunc(x), saturatingTrunc(y)};
    }
    dc.drawPolyline(pts);
}

}  // namespace

void drawNotamOverlay(host::DrawContext& dc, const NotamReport& report, NotamOverlay& o)
{
    if (o.elementCount == 0 || o.overlayOperator == 2) return;
    dc.selectPen(gGdi.pens[11]);
    dc.selectBrush(gGdi.brushes[2]);
    const double theta = mapRotation();
    const double ct = std::cos(theta), st = std::sin(theta);
    const double ppu = gMapView.pixelsPerUnit.load(kRelaxed);
    // The element count is capped at kNotamMaxElements for drawing.
    const std::uint32_t n = std::min<std::uint32_t>(o.elementCount, kNotamMaxElements);
    const auto key0 = [&](std::uint32_t i) { return notamPointKey(report.key, o.overlayId, i); };
    switch (o.geometryType) {
    case 1:
    case 2: {
        resolveOverlayReference(o);
        if (!o.referencePoint) return;
        int cx = 0, cy = 0;
        projectToMapUnclipped(o.referencePoint->latitude(), o.referencePoint->longitude(), &cx, &cy);
        // s is pixels per metre. The offsets are rotated by the map rotation about the projected
        // reference point.
        const double s = convertDistanceToUser(static_cast<float>(1.0 / kMetresPerNm)) * ppu;
        // The margin is the largest offset of 10240 metres, in pixels plus one. The overlay is
        // skipped when that circle is off the window.
        if (!isCircleOnMap(cx, cy, saturatingTrunc(10240.0 * s + 1.0))) return;
        std::vector<host::Point> pts(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const double e = o.elements[i].lon, no = o.elements[i].lat;
            pts[i] = {saturatingTrunc(cx + (e * ct - no * st) * s), saturatingTrunc(cy - (no * ct + e * st) * s)};
        }
        choosePen(dc, key0(0));
        dc.drawPolyline(pts);
        break;
    }
    case 3:
    case 4: {
        std::vector<host::Point> pts(n);
        for (std::uint32_t i = 0; i < n; ++i) projectToMapUnclipped(o.elements[i].lat, o.elements[i].lon, &pts[i].x, &pts[i].y);
        choosePen(dc, key0(0));
        dc.drawPolyline(pts);
        break;
    }
    case 5:
    case 6: {
        resolveOverlayReference(o);
        if (!o.referencePoint) return;
        int cx = 0, cy = 0;
        projectToMapUnclipped(o.referencePoint->latitude(), o.referencePoint->longitude(), &cx, &cy);
        const double s = convertDistanceToUser(static_cast<float>(1.0 / kMetresPerNm)) * ppu;
        // The largest offset plus the largest radius: 10240 + 1275 for type 5 and 10240 + 1278.75
        // for type 6.
        const double half = o.geometryType == 5 ? 11515.0 : 11518.75;
        if (!isCircleOnMap(cx, cy, saturatingTrunc(half * s + 1.0))) return;
        for (std::uint32_t i = 0; i < n; ++i) {
            const NotamElement& el = o.elements[i];
            const double x = cx + (el.lon * ct - el.lat * st) * s;
            const double y = cy - (el.lat * ct + el.lon * st) * s;
            choosePen(dc, key0(i));
            // The element's orientation in degrees is turned against the map rotation.
            drawEllipse(dc, x, y, el.radius1 * s, el.radius2 * s, theta - el.orientation * kPi / 180.0);
        }
        break;
    }
    case 7:
    case 8: {
        // These radii are scaled by one whole display distance unit rather than per metre.
        const double s = convertDistanceToUser(1.0f) * ppu;
        for (std::uint32_t i = 0; i < n; ++i) {
            const NotamElement& el = o.elements[i];
            const int margin = saturatingTrunc(std::max(el.radius1, el.radius2) * s + 1.0);
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            projectToMapUnclipped(el.lat, el.lon, &x1, &y1);
            if (!el.sameCentre) projectToMapUnclipped(el.lat2, el.lon2, &x2, &y2);
            // The margin is the larger radius. When the two centres differ, the box around both
            // centres is tested.
            const bool visible = el.sameCentre ? isCircleOnMap(x1, y1, margin) : isPairOnMap(x1, y1, x2, y2, margin);
            if (!visible) continue;
            choosePen(dc, key0(i));
            // A circle on one centre needs no rotation. Otherwise the ellipse is drawn at each
            // distinct centre.
            if (el.sameCentre && el.radius1 == el.radius2) {
                drawEllipse(dc, x1, y1, el.radius1 * s, el.radius1 * s, 0.0);
            } else {
                const double angle = theta - el.orientation * kPi / 180.0;
                drawEllipse(dc, x1, y1, el.radius1 * s, el.radius2 * s, angle);
                if (!el.sameCentre) drawEllipse(dc, x2, y2, el.radius1 * s, el.radius2 * s, angle);
            }
        }
        break;
    }
    case 9: {
        // The square's half side is one distance unit in pixels plus one. Only a centre inside the
        // window (with no margin) is drawn.
        const int half = saturatingTrunc(convertDistanceToUser(1.0f) * ppu + 1.0);
        const MapView& v = gMapView;
        for (std::uint32_t i = 0; i < n; ++i) {
            int x = 0, y = 0;
            projectToMapUnclipped(o.elements[i].lat, o.elements[i].lon, &x, &y);
            if (x < v.windowLeft.load(kRelaxed) || x > v.windowRight.load(kRelaxed) || y < v.windowTop.load(kRelaxed) ||
                y > v.windowBottom.load(kRelaxed))
                continue;
            choosePen(dc, key0(i));
            dc.drawRectangle({x - half, y - half, x + half, y + half});
        }
        break;
    }
    default: break;
    }
}

void drawNotamGraphics(ADSB*, host::DrawContext& dc)
{
    {
        // The selection is read before the store lock is taken, and is applied to every overlay of
        // this pass.
        MapSelection s = mapSelection();
        gDrawState.hasSelection = s.kind == kSelectionNotamPoint;
        gDrawState.selected = s.notamPoint;
        gDrawState.selectionShown = gMapView.cursorShown.load(kRelaxed) != 0;
    }
    // Overlays are drawn under the store lock. resolveOverlayReference may update an overlay's
    // reference point during this pass.
    std::lock_guard lock(gNotamStoreMutex);
    for (auto& r : gNotamStore.reports)
        for (NotamOverlay* o = r.second->overlays; o; o = o->next) drawNotamOverlay(dc, *r.second, *o);
}
