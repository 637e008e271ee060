/*
 * Builds map feature record bodies byte by byte from the header's layouts, using file-local
 * helpers for words, counts, names and positions. Each body function starts a fresh vector and
 * appends its kind's fields in order, so the order of calls is the layout. featureBox gives the
 * degree box that surrounds every position of a set of parts.
 */
#include "navdb/writer/map_feature_bodies.h"

#include "navdb/geo_angle.h"

#include <algorithm>

namespace {

void put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Example: 300 gives its low seven bits, 44, with the high bit set (0xAC), then 300 >> 7 = 2
// (0x02). The do-loop writes a single 0x00 for a count of 0.
void putCount(std::vector<std::uint8_t>& b, std::uint32_t n)
{
    do {
        b.push_back(static_cast<std::uint8_t>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0)));
        n >>= 7;
    } while (n != 0);
}

void putName(std::vector<std::uint8_t>& b, const std::string& name)
{
    // Longer names are cut to 255 bytes so the length fits its single byte.
    const std::size_t n = std::min<std::size_t>(name.size(), 255);
    b.push_back(static_cast<std::uint8_t>(n));
    b.insert(b.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
}

void putPosition(std::vector<std::uint8_t>& b, double lat, double lon)
{
    // Latitude first, each as its 32-bit geo angle, little-endian.
    put32(b, static_cast<std::uint32_t>(geoAngleFromLatitude(lat)));
    put32(b, static_cast<std::uint32_t>(geoAngleFromLongitude(lon)));
}

void putParts(std::vector<std::uint8_t>& b, const std::vector<FeaturePartDegrees>& parts)
{
    for (const FeaturePartDegrees& part : parts) {
        // Each part is its position count, then its positions; the number of parts is written by
        // the callers.
        putCount(b, static_cast<std::uint32_t>(part.size()));
        for (const auto& [lat, lon] : part) putPosition(b, lat, lon);
    }
}

}  // namespace

std::vector<std::uint8_t> classedFeatureBody(std::uint8_t classByte, double anchorLat, double anchorLon,
                                             const std::string& name, const std::vector<FeaturePartDegrees>& parts)
{
    std::vector<std::uint8_t> b;
    b.push_back(classByte);
    putPosition(b, anchorLat, anchorLon);
    putCount(b, static_cast<std::uint32_t>(parts.size()));
    putName(b, name);
    putParts(b, parts);
    return b;
}

std::vector<std::uint8_t> railroadFeatureBody(double anchorLat, double anchorLon, const std::string& name,
                                              const std::vector<FeaturePartDegrees>& parts)
{
    std::vector<std::uint8_t> b;
    putCount(b, static_cast<std::uint32_t>(parts.size()));
    putPosition(b, anchorLat, anchorLon);
    putName(b, name);
    putParts(b, parts);
    return b;
}

std::vector<std::uint8_t> placeFeatureBody(std::uint8_t classByte, const std::string& name, std::int32_t population)
{
    std::vector<std::uint8_t> b;
    b.push_back(classByte);
    putName(b, name);
    put32(b, static_cast<std::uint32_t>(population));
    return b;
}

FeatureBoxDegrees featureBox(const std::vector<FeaturePartDegrees>& parts)
{
    // The box starts inverted so the first position sets all four sides; with no positions it
    // stays south 90, north -90, west 180, east -180.
    FeatureBoxDegrees box{90, -90, 180, -180};
    for (const FeaturePartDegrees& part : parts) {
        for (const auto& [lat, lon] : part) {
            box.south = std::min(box.south, lat);
            box.north = std::max(box.north, lat);
            box.west = std::min(box.west, lon);
            box.east = std::max(box.east, lon);
        }
    }
    return box;
}
