#pragma once
// Record bodies of the map feature databases (water.db, roads.db, railroad.db, popplace.db) for
// tests, tools and the database builders, written from the body layouts alone (not by the
// records' own serialisers). Not part of the display application.
//
// Little-endian words, counts as variable-length integers (7 bits a byte, low first, the high bit
// set on every byte but the last), names as a length byte and at most 255 bytes (none: length 0).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A part: positions as (latitude, longitude) in degrees.
using FeaturePartDegrees = std::vector<std::pair<double, double>>;

// A lake (kind 10), stream (kind 11) or road (kind 12): class byte, anchor (the label's
// position), part count, name, parts. For a lake the first part is its shore, every further part
// an island.
std::vector<std::uint8_t> classedFeatureBody(std::uint8_t classByte, double anchorLat, double anchorLon,
                                             const std::string& name, const std::vector<FeaturePartDegrees>& parts);
// A railroad (kind 13): part count (at least 1), anchor, name, parts.
std::vector<std::uint8_t> railroadFeatureBody(double anchorLat, double anchorLon, const std::string& name,
                                              const std::vector<FeaturePartDegrees>& parts);
// A populated place (kind 5; its position is the record's point): class byte, name, population.
std::vector<std::uint8_t> placeFeatureBody(std::uint8_t classByte, const std::string& name, std::int32_t population);

// The box {south, north, west, east} of parts, in degrees.
struct FeatureBoxDegrees {
    double south = 0, north = 0, west = 0, east = 0;
};
FeatureBoxDegrees featureBox(const std::vector<FeaturePartDegrees>& parts);
