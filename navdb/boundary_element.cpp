/*
 * Implements the boundary element types. Each one reads its fields from an ObjBufReader in its
 * constructor and writes a type byte plus the same fields in serialise, with positions carried as
 * two GeoAngle32 integers converted to and from float degrees. boundingBox gives each element's
 * box in degrees. readBoundaryElement picks the type from the first byte. BoundaryElementList owns
 * a heap array of elements and streams them as a 2-byte count followed by each element in order.
 */
#include "navdb/boundary_element.h"

#include "navdb/geo_angle.h"

#include <cmath>
#include <initializer_list>
#include <new>

namespace {

constexpr double kNmToRadians = 0.0002908882086657216;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr float kMinutesToDegrees = 0.016666668f;

void readPosition(ObjBufReader& r, float& lat, float& lon)
{
    const std::int32_t a = r.readI32();
    const std::int32_t b = r.readI32();
    lat = static_cast<float>(geoAngleToLatitude(a));
    lon = static_cast<float>(geoAngleToLongitude(b));
}

void writePosition(ObjBufWriter& w, float lat, float lon)
{
    w.writeI32(geoAngleFromLatitude(lat));
    w.writeI32(geoAngleFromLongitude(lon));
}

// ((a + 540 - b) mod 360) - 180: the signed difference a - b folded into -180..180.
double longitudeOffset(double a, double b)
{
    double d = std::fmod(a + 540.0 - b, 360.0);
    if (d < 0) d += 360.0;
    return d - 180.0;
}

BoundaryBox circleBox(float lat, float lon, float radius)
{
    // Half-height is radius/60 degrees of latitude, and half-width grows by 1/cos(lat) as
    // meridians converge. Example: radius 30 at latitude 60 gives dLat 0.5 and dLon 30 / (0.5 *
    // 60) = 1.0.
    const float dLat = radius * kMinutesToDegrees;
    const float dLon = radius / (std::cos(lat * static_cast<float>(kDegToRad)) * 60.0f);
    return {lat - dLat, lon - dLon, lat + dLat, lon + dLon};
}

// Bearing b's offset from start along the arc's direction (degrees, 0..360).
double arcOffset(double start, double b, bool clockwise)
{
    // Clockwise example: start 350, bearing 10 gives 10 + 360 - 350 = 20. Counter-clockwise
    // example: start 10, bearing 350 gives 10 + 360 - 350 = 20.
    if (clockwise) return b < start ? b + 360.0 - start : b - start;
    return b > start ? start + 360.0 - b : start - b;
}

}  // namespace

void boundaryDestinationPoint(double latitude, double longitude, double bearingDeg, double distanceNm,
                              double& outLatitude, double& outLongitude)
{
    const double phi1 = latitude * kDegToRad;
    const double lambda1 = longitude * kDegToRad;
    const double theta = bearingDeg * kDegToRad;
    const double d = distanceNm * kNmToRadians;
    const double phi2 = std::asin(std::sin(phi1) * std::cos(d) + std::cos(phi1) * std::sin(d) * std::cos(theta));
    const double lambda2 =
        lambda1 + std::atan2(std::sin(theta) * std::sin(d) * std::cos(phi1), std::cos(d) - std::sin(phi1) * std::sin(phi2));
    outLatitude = phi2 / kDegToRad;
    double lon = lambda2 / kDegToRad;
    // Folds into -180..180, so a raw 190 becomes fmod(730, 360) = 10, minus 180 = -170.
    lon = std::fmod(lon + 540.0, 360.0);
    if (lon < 0) lon += 360.0;
    outLongitude = lon - 180.0;
}

// Every constructor ends with setLoaded, and BoundaryElementList::read refuses any element whose
// loaded flag is still false.
BoundaryPoint::BoundaryPoint(float latitude, float longitude) : lat_(latitude), lon_(longitude) { setLoaded(); }
BoundaryPoint::BoundaryPoint(ObjBufReader& r)
{
    readPosition(r, lat_, lon_);
    setLoaded();
}
void BoundaryPoint::serialise(ObjBufWriter& w) const
{
    w.writeU8(kBoundaryPoint);
    writePosition(w, lat_, lon_);
}
BoundaryBox BoundaryPoint::boundingBox() const { return {lat_, lon_, lat_, lon_}; }

BoundarySegment::BoundarySegment(float firstLatitude, float firstLongitude, float secondLatitude, float secondLongitude)
    : lat1_(firstLatitude), lon1_(firstLongitude), lat2_(secondLatitude), lon2_(secondLongitude)
{
    setLoaded();
}
BoundarySegment::BoundarySegment(ObjBufReader& r)
{
    readPosition(r, lat1_, lon1_);
    readPosition(r, lat2_, lon2_);
    setLoaded();
}
void BoundarySegment::serialise(ObjBufWriter& w) const
{
    w.writeU8(kBoundarySegment);
    writePosition(w, lat1_, lon1_);
    writePosition(w, lat2_, lon2_);
}
BoundaryBox BoundarySegment::boundingBox() const
{
    BoundaryBox b;
    b.south = lat1_ < lat2_ ? lat1_ : lat2_;
    b.north = lat1_ < lat2_ ? lat2_ : lat1_;
    // Along the shorter way between the two longitudes.
    if (longitudeOffset(lon2_, lon1_) >= 0) {
        // Here lon2 is east of lon1 the short way. Example: lon1 = 179, lon2 = -179 gives 182 mod
        // 360 - 180 = 2, so west is 179 and east is -179, a box across the date line.
        b.west = lon1_;
        b.east = lon2_;
    } else {
        b.west = lon2_;
        b.east = lon1_;
    }
    return b;
}

BoundaryCircle::BoundaryCircle(float latitude, float longitude, float radius)
    : lat_(latitude), lon_(longitude), radius_(radius)
{
    setLoaded();
}
BoundaryCircle::BoundaryCircle(ObjBufReader& r)
{
    readPosition(r, lat_, lon_);
    radius_ = r.readFloat();
    setLoaded();
}
void BoundaryCircle::serialise(ObjBufWriter& w) const
{
    w.writeU8(kBoundaryCircle);
    writePosition(w, lat_, lon_);
    w.writeFloat(radius_);
}
BoundaryBox BoundaryCircle::boundingBox() const { return circleBox(lat_, lon_, radius_); }

BoundaryRing::BoundaryRing(float latitude, float longitude, float innerRadius, float outerRadius)
    : lat_(latitude), lon_(longitude), inner_(innerRadius), outer_(outerRadius)
{
    setLoaded();
}
BoundaryRing::BoundaryRing(ObjBufReader& r)
{
    readPosition(r, lat_, lon_);
    inner_ = r.readFloat();
    outer_ = r.readFloat();
    setLoaded();
}
void BoundaryRing::serialise(ObjBufWriter& w) const
{
    w.writeU8(kBoundaryRing);
    writePosition(w, lat_, lon_);
    w.writeFloat(inner_);
    w.writeFloat(outer_);
}
BoundaryBox BoundaryRing::boundingBox() const { return circleBox(lat_, lon_, outer_); }

// Stores 1 for direction 1 or more and 0 otherwise. The stream constructor keeps the raw byte, and
// direction() tests only bit 0, so a read byte of 3 is clockwise and 2 is counter-clockwise.
BoundaryArc::BoundaryArc(float latitude, float longitude, float radius, float startAngle, float endAngle, int direction)
    : lat_(latitude), lon_(longitude), radius_(radius), start_(startAngle), end_(endAngle),
      directionByte_(direction >= 1 ? 1 : 0)
{
    setLoaded();
}
BoundaryArc::BoundaryArc(ObjBufReader& r)
{
    readPosition(r, lat_, lon_);
    radius_ = r.readFloat();
    start_ = r.readFloat();
    end_ = r.readFloat();
    directionByte_ = r.readU8();
    setLoaded();
}
void BoundaryArc::serialise(ObjBufWriter& w) const
{
    w.writeU8(kBoundaryArc);
    writePosition(w, lat_, lon_);
    w.writeFloat(radius_);
    w.writeFloat(start_);
    w.writeFloat(end_);
    w.writeU8(directionByte_);
}

BoundaryBox BoundaryArc::boundingBox() const
{
    // The box starts from the start point's latitude and the centre's longitude (both offsets 0),
    // then widens with each cardinal bearing from the centre that the arc passes.
    const bool clockwise = direction() > 0;
    const double start = start_, end = end_;
    double lat = 0, lon = 0;
    boundaryDestinationPoint(lat_, lon_, start, radius_, lat, lon);
    double south = lat, north = lat, westOffset = 0, eastOffset = 0;
    double sweep;
    // Sweep is the arc's length in its own direction. Example, clockwise from 300 to 60: 60 + 360
    // - 300 = 120, so bearing 0 (offset 60) is added but 90 (offset 150) is not.
    if (clockwise)
        sweep = end < start ? end + 360.0 - start : end - start;
    else
        sweep = end > start ? start + 360.0 - end : start - end;
    for (double bearing : {0.0, 90.0, 180.0, 270.0}) {
        if (!(arcOffset(start, bearing, clockwise) < sweep)) continue;
        boundaryDestinationPoint(lat_, lon_, bearing, radius_, lat, lon);
        if (lat < south)
            south = lat;
        else if (lat > north)
            north = lat;
        // Longitudes compare as signed offsets from the centre, so west and east stay ordered
        // across the date line. The returned edges are lon_ plus an offset, without normalising.
        const double offset = longitudeOffset(lon, lon_);
        if (offset < westOffset)
            westOffset = offset;
        else if (offset > eastOffset)
            eastOffset = offset;
    }
    return {static_cast<float>(south), static_cast<float>(lon_ + westOffset), static_cast<float>(north),
            static_cast<float>(lon_ + eastOffset)};
}

BoundaryElement* readBoundaryElement(ObjBufReader& r)
{
    // A type outside 0..4 returns null with only the type byte consumed. If a constructor throws,
    // the nothrow new frees its memory and the exception propagates.
    switch (r.readU8()) {
    case kBoundaryPoint: return new (std::nothrow) BoundaryPoint(r);
    case kBoundarySegment: return new (std::nothrow) BoundarySegment(r);
    case kBoundaryCircle: return new (std::nothrow) BoundaryCircle(r);
    case kBoundaryRing: return new (std::nothrow) BoundaryRing(r);
    case kBoundaryArc: return new (std::nothrow) BoundaryArc(r);
    default: return nullptr;
    }
}

bool BoundaryElementList::read(ObjBufReader& r)
{
    clear();
    const std::uint16_t n = r.readU16();
    if (n == 0) return true;
    // Every element takes at least 9 bytes: a count that cannot fit is refused before allocating.
    if (static_cast<std::uint32_t>(n) * kMinimumElementSize > r.remaining()) return false;
    // The array is value-initialised to null, and count_ grows only as each slot is filled, so
    // clear() deletes exactly the elements stored so far.
    items_ = new (std::nothrow) BoundaryElement*[n]();
    if (!items_) return false;
    try {
        for (std::uint32_t i = 0; i < n; ++i) {
            BoundaryElement* e = readBoundaryElement(r);
            if (!e) {
                clear();
                return false;
            }
            items_[count_++] = e;
            // The element is stored before this check, so clear() frees it too.
            if (!e->loaded()) {
                clear();
                return false;
            }
        }
    } catch (...) {
        // The partial list is freed before rethrowing, so the caller is left with an empty list.
        clear();
        throw;
    }
    return true;
}

void BoundaryElementList::write(ObjBufWriter& w) const
{
    w.writeU16(count_);
    for (std::uint32_t i = 0; i < count_; ++i) items_[i]->serialise(w);
}

std::uint32_t BoundaryElementList::streamSize() const
{
    // Starts at 2 for the count. Example: a point (type byte plus two 4-byte angles, 9) and an arc
    // (1 + 8 + three floats + direction byte, 22) total 33.
    std::uint32_t n = 2;
    for (std::uint32_t i = 0; i < count_; ++i) items_[i]->addSize(n);
    return n;
}

bool BoundaryElementList::append(BoundaryElement* element)
{
    // 0xFFFF is the largest 16-bit count. On any false return the caller still owns element.
    if (!element || count_ == 0xFFFF) return false;
    BoundaryElement** grown = new (std::nothrow) BoundaryElement*[count_ + 1u];
    if (!grown) return false;
    for (std::uint32_t i = 0; i < count_; ++i) grown[i] = items_[i];
    grown[count_] = element;
    delete[] items_;
    items_ = grown;
    ++count_;
    return true;
}

void BoundaryElementList::clear()
{
    // On an empty list (null array, count 0) only the reset happens.
    for (std::uint32_t i = 0; i < count_; ++i) delete items_[i];
    delete[] items_;
    items_ = nullptr;
    count_ = 0;
}
