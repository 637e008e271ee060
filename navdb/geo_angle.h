#pragma once
// GeoAngle32: database positions as signed 32-bit angles. 2^32 units are half a turn of latitude
// or a full turn of longitude; longitudes wrap at the date line, so their differences are taken
// as unsigned 32-bit differences.

#include <cmath>
#include <cstdint>

using GeoAngle32 = std::int32_t;

inline constexpr double kGeoAngleLatitudeToDegrees = 180.0 / 4294967296.0;
inline constexpr double kGeoAngleLongitudeToDegrees = 360.0 / 4294967296.0;
inline constexpr double kGeoAngleLatitudeFromDegrees = 23860929.422222223;
inline constexpr double kGeoAngleLongitudeFromDegrees = 11930464.711111112;

// Scaled degrees truncated toward zero and held to the range: +90 and +180 (2^31, one past the
// largest value) become 2^31 - 1, anything below -2^31 becomes -2^31, NaN becomes 0.
inline std::int32_t saturateGeoAngle(double units)
{
    if (!(units == units)) return 0;
    if (units >= 2147483647.0) return INT32_MAX;
    if (units <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(units);
}

inline std::int32_t geoAngleFromLatitude(double degrees)
{
    return saturateGeoAngle(degrees * kGeoAngleLatitudeFromDegrees);
}
inline std::int32_t geoAngleFromLongitude(double degrees)
{
    return saturateGeoAngle(degrees * kGeoAngleLongitudeFromDegrees);
}
inline double geoAngleToLatitude(std::int32_t value) { return value * kGeoAngleLatitudeToDegrees; }
inline double geoAngleToLongitude(std::int32_t value) { return value * kGeoAngleLongitudeToDegrees; }
