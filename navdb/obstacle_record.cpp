/*
 * Decodes and re-encodes obstacle records, whose body is two signed 16-bit values: height, then
 * top elevation.
 */
#include "navdb/obstacle_record.h"

#include <new>

ObstacleRecord::ObstacleRecord(GeoAngle32 latitude, GeoAngle32 longitude, ObjBufReader& body)
    : latitude_(static_cast<float>(geoAngleToLatitude(latitude))),
      longitude_(static_cast<float>(geoAngleToLongitude(longitude)))
{
    height_ = body.readI16();
    topElevation_ = body.readI16();
    setLoaded();
}

void ObstacleRecord::serialise(ObjBufWriter& w) const
{
    // The unsigned casts keep the bits, so readI16 gets back the same value: -5 is written as
    // 0xFFFB.
    w.writeU16(static_cast<std::uint16_t>(height_));
    w.writeU16(static_cast<std::uint16_t>(topElevation_));
}

NavRecord* decodeObstacleRecord(const NavDecodeContext& context, ObjBufReader& body)
{
    return new (std::nothrow) ObstacleRecord(context.latitude, context.longitude, body);
}
