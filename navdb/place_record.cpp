/*
 * Decodes and re-encodes populated-place records: a class byte, a length-byte name and a 32-bit
 * population, matching size() as 1 + name + 4 bytes.
 */
#include "navdb/place_record.h"

#include <new>

PlaceRecord::PlaceRecord(GeoAngle32 latitude, GeoAngle32 longitude, ObjBufReader& body)
    : latitudeWord_(latitude),
      longitudeWord_(longitude),
      latitude_(static_cast<float>(geoAngleToLatitude(latitude))),
      longitude_(static_cast<float>(geoAngleToLongitude(longitude)))
{
    class_ = body.readU8();
    if (!readRecordText(body, name_)) return;  // no memory for the name: not loaded
    // Reached only after the name is read, so population is 0 on a record that is not loaded.
    population_ = body.readI32();
    setLoaded();
}

void PlaceRecord::serialise(ObjBufWriter& w) const
{
    w.writeU8(class_);
    w.writeString(name_.get());
    w.writeI32(population_);
}

NavRecord* decodePlaceRecord(const NavDecodeContext& context, ObjBufReader& body)
{
    return new (std::nothrow) PlaceRecord(context.latitude, context.longitude, body);
}
