/*
 * Builds four fixed special-use airspace records from hard-coded circles, arcs and segments and
 * registers each in the global table with its box as geo angles. It then answers box queries
 * against the enabled slots. Each record is held by its slot's counted reference and also stored
 * uncounted in areas, so the enable pass can match settings by record pointer. Slots are published
 * through the count with release and read with acquire. releaseBuiltInAirspaces drops every
 * reference and resets the made flag so creation can run again.
 */
#include "navdb/built_in_airspaces.h"

#include "base/geo/geodesy.h"
#include "base/test_hooks.h"
#include "host/memory_order.h"
#include "navdb/airspace_record.h"
#include "settings/map_settings.h"

#include <cmath>
#include <new>

BuiltInAirspaceTable gBuiltInAirspaces;

namespace {

constexpr double kBuiltInTwoPi = 6.283185307179586;

// The area code's centre (the SFRA rings and the Leesburg area's outer arc).
constexpr float kDcaLat = 38.8594437f;
constexpr float kDcaLon = -77.0363922f;

// Set by the first createBuiltInAirspaces call. Later calls only reapply the enables until
// releaseBuiltInAirspaces clears it.
std::atomic<bool> gBuiltInAirspacesMade{false};

// The enable settings of the four areas, in table order.
std::atomic<int>* const kBuiltInAreaSettings[BuiltInAirspaceTable::kSlots] = {&gDcSfra60nmiRing, &gDcSfra30nmiRing,
                                                                               &gDcLeesburgTfr, &gP40ExpandedTfr};

// The bearing (degrees clockwise from north, 0 up to 360) from a centre to a point.
float builtInArcBearing(float centreLat, float centreLon, float lat, float lon)
{
    // Folds (2.5 pi - c) into 0..2 pi and converts it to degrees. Example: c = pi/2 gives 2 pi,
    // which folds to 0, and c = 0 gives pi/2, or 90 degrees.
    const double c = computeInitialCourse(centreLat, centreLon, lat, lon);
    double b = std::fmod(2.5 * 3.141592653589793 - c, kBuiltInTwoPi);
    if (b < 0) b += kBuiltInTwoPi;
    return static_cast<float>(b * 180.0 / 3.141592653589793);
}

SpecialUseAirspaceRecord* makeBuiltInRecord(const char* code, const char* name, const char* ident, char type)
{
    auto* r = new (std::nothrow) SpecialUseAirspaceRecord(code, "ZDC", name, ident, static_cast<std::int8_t>(type), 'B',
                                                          "", 0, nullptr, 17999, kAltitudeMsl, 0, kAltitudeAgl, "");
    // A record that did not load is released at once, so callers get either null or a loaded
    // record.
    if (r && !r->loaded()) {
        r->release();
        return nullptr;
    }
    return r;
}

// Adds an element the record takes; false (the element freed) when it cannot.
bool addBuiltInElement(SpecialUseAirspaceRecord& r, BoundaryElement* element)
{
    if (!element) return false;
    if (r.addBoundaryElement(element)) return true;
    delete element;
    return false;
}

bool addLeesburgOutline(SpecialUseAirspaceRecord& r)
{
    const float aLat = 39.0275002f, aLon = -77.640831f;   // the outer arc's start
    const float bLat = 39.2116661f, bLon = -77.4916687f;  // its end
    const float cLat = 39.0508347f, cLon = -77.476944f;   // the inner arc's start
    const float dLat = 39.0275002f, dLon = -77.5569458f;  // its end
    const float iLat = 38.9347229f, iLon = -77.4666672f;  // the inner arc's centre
    // Chained with && so the first failure stops the rest. The outline runs as a clockwise 30 nm
    // arc about the DCA centre from a to b, a segment from b to c, a counter-clockwise 7 nm arc
    // about i from c to d, and a segment from d back to a.
    return addBuiltInElement(r, new (std::nothrow) BoundaryArc(kDcaLat, kDcaLon, 30.0f,
                                                               builtInArcBearing(kDcaLat, kDcaLon, aLat, aLon),
                                                               builtInArcBearing(kDcaLat, kDcaLon, bLat, bLon), 1)) &&
           addBuiltInElement(r, new (std::nothrow) BoundarySegment(bLat, bLon, cLat, cLon)) &&
           addBuiltInElement(r, new (std::nothrow) BoundaryArc(iLat, iLon, 7.0f, builtInArcBearing(iLat, iLon, cLat, cLon),
                                                               builtInArcBearing(iLat, iLon, dLat, dLon), 0)) &&
           addBuiltInElement(r, new (std::nothrow) BoundarySegment(dLat, dLon, aLat, aLon));
}

SpecialUseAirspaceRecord* makeBuiltInArea(int area)
{
    SpecialUseAirspaceRecord* r = nullptr;
    bool ok = false;
    switch (area) {
    case 0:
        r = makeBuiltInRecord("DCSFRA60", "Washington DC SFRA 60NM", "KDCA", 'R');
        ok = r && addBuiltInElement(*r, new (std::nothrow) BoundaryCircle(kDcaLat, kDcaLon, 60.0f));
        break;
    case 1:
        r = makeBuiltInRecord("DCSFRA30", "Washington DC SFRA 30NM", "KDCA", 'R');
        ok = r && addBuiltInElement(*r, new (std::nothrow) BoundaryCircle(kDcaLat, kDcaLon, 30.0f));
        break;
    case 2:
        r = makeBuiltInRecord("DCLEESBURG", "Leesburg Maneuvering Area", "KJYO", 'R');
        ok = r && addLeesburgOutline(*r);
        break;
    default:
        r = makeBuiltInRecord("P40EXP", "P-40 Expanded", "KMRB", 'P');
        ok = r && addBuiltInElement(*r, new (std::nothrow) BoundaryCircle(39.648056f, -77.4666672f, 10.0f));
        break;
    }
    // A record missing any element is released whole rather than published with a partial outline.
    if (r && !ok) {
        r->release();
        return nullptr;
    }
    return r;
}

// Longitude overlap as unsigned differences from the west edges (across the date line too).
bool builtInLongitudesMeet(GeoAngle32 areaWest, GeoAngle32 areaEast, GeoAngle32 boxWest, GeoAngle32 boxEast)
{
    // Unsigned subtraction wraps, so each difference is the eastward distance around the circle.
    // Example with box 10..20 and area 5..30: 5 - 10 wraps huge and 30 - 10 = 20 > 10, but 10 - 5
    // = 5 <= 25, so a box inside the area still counts.
    auto u = [](GeoAngle32 a, GeoAngle32 b) { return static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b); };
    const std::uint32_t boxSpan = u(boxEast, boxWest);
    const std::uint32_t areaSpan = u(areaEast, areaWest);
    return u(areaWest, boxWest) <= boxSpan || u(areaEast, boxWest) <= boxSpan || u(boxWest, areaWest) <= areaSpan;
}

}  // namespace

void addBuiltInAirspace(GeoAngle32 south, GeoAngle32 north, GeoAngle32 west, GeoAngle32 east, NavRecord* record)
{
    BuiltInAirspaceTable& t = gBuiltInAirspaces;
    const int n = t.count.load(kRelaxed);
    if (!record || n >= BuiltInAirspaceTable::kSlots) return;
    BuiltInAirspaceSlot& s = t.slots[static_cast<std::size_t>(n)];
    s.south = south;
    s.north = north;
    s.west = west;
    s.east = east;
    record->addRef();
    s.record = record;
    s.enabled.store(1, kRelaxed);
    // Every field of the slot is written before this release store, so a reader that acquires the
    // count sees complete slots below it.
    t.count.store(n + 1, std::memory_order_release);
}

void createBuiltInAirspaces()
{
    traceCall("createBuiltInAirspaces");
    // exchange returns the old value, so only the first caller builds the areas.
    if (gBuiltInAirspacesMade.exchange(true)) {
        applyBuiltInAirspaceEnables();
        return;
    }
    for (int area = 0; area < BuiltInAirspaceTable::kSlots; ++area) {
        // A failed area is skipped, so there may be fewer than four slots and a slot's index need
        // not match its area number. This is why the enable pass matches by pointer.
        SpecialUseAirspaceRecord* r = makeBuiltInArea(area);
        if (!r) continue;
        r->computeBounds();
        const BoundaryBox b = r->bounds();
        addBuiltInAirspace(geoAngleFromLatitude(b.south), geoAngleFromLatitude(b.north), geoAngleFromLongitude(b.west),
                           geoAngleFromLongitude(b.east), r);
        gBuiltInAirspaces.areas[static_cast<std::size_t>(area)].store(r, std::memory_order_release);
        // The slot's reference now keeps the record alive, so the creator's reference is dropped.
        // areas holds the record uncounted.
        r->release();
    }
    applyBuiltInAirspaceEnables();
}

int queryBuiltInAirspaces(float north, float west, float south, float east, NavRecord** records)
{
    const BuiltInAirspaceTable& t = gBuiltInAirspaces;
    const GeoAngle32 n = geoAngleFromLatitude(north), s = geoAngleFromLatitude(south);
    const GeoAngle32 w = geoAngleFromLongitude(west), e = geoAngleFromLongitude(east);
    // Acquire pairs with the release in addBuiltInAirspace.
    const int count = t.count.load(std::memory_order_acquire);
    int found = 0;
    for (int i = 0; i < count; ++i) {
        const BuiltInAirspaceSlot& slot = t.slots[static_cast<std::size_t>(i)];
        if (!slot.enabled.load(kRelaxed) || !slot.record) continue;
        if (slot.south > n || slot.north < s) continue;
        if (!builtInLongitudesMeet(slot.west, slot.east, w, e)) continue;
        // Each returned record carries a new reference that the caller must release.
        slot.record->addRef();
        records[found++] = slot.record;
    }
    return found;
}

void applyBuiltInAirspaceEnables()
{
    BuiltInAirspaceTable& t = gBuiltInAirspaces;
    const int count = t.count.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        BuiltInAirspaceSlot& slot = t.slots[static_cast<std::size_t>(i)];
        for (int area = 0; area < BuiltInAirspaceTable::kSlots; ++area) {
            // A slot whose record matches no area keeps its current enabled byte.
            if (t.areas[static_cast<std::size_t>(area)].load(std::memory_order_acquire) != slot.record) continue;
            slot.enabled.store(kBuiltInAreaSettings[area]->load(kRelaxed) != 0 ? 1 : 0, kRelaxed);
            break;
        }
    }
}

void updateBuiltInAirspaceEnables() { applyBuiltInAirspaceEnables(); }

void releaseBuiltInAirspaces()
{
    BuiltInAirspaceTable& t = gBuiltInAirspaces;
    // The count drops to 0 first, so a later acquire of it sees no slots while their records are
    // released.
    const int count = t.count.exchange(0);
    for (int i = 0; i < count; ++i) {
        BuiltInAirspaceSlot& slot = t.slots[static_cast<std::size_t>(i)];
        if (slot.record) slot.record->release();
        slot.record = nullptr;
        slot.enabled.store(0, kRelaxed);
    }
    for (auto& area : t.areas) area.store(nullptr);
    gBuiltInAirspacesMade.store(false);
}
