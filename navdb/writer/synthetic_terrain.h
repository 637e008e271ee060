#pragma once
// The synthetic Terrain.dat of terrain-build, shared with the tests and the benchmark that draw
// over it. The relief is invented: no digital elevation model is available here. Around the
// sample flight's field (47.45 N, 122.31 W) it holds a hill of 2500 ft 3.5 nm out along the
// take-off heading of 340 degrees, where the scripted flight begins its climbing left turn at about
// 2000 ft (the aircraft passes within two minutes of it), a few lower hills, a north-south ridge
// of 4000 ft to the east, one half-degree square without data (north-west), and 0 ft elsewhere,
// from 46.5 to 48.5 N and 123.5 to 121.0 W.

#include <optional>
#include <string>

// The hill on the climb-out: its top (degrees) and height (feet).
constexpr double kSyntheticHillLat = 47.505;
constexpr double kSyntheticHillLon = -122.340;
constexpr double kSyntheticHillFeet = 2500.0;

// Feet at a point (degrees), nothing in the square without data.
std::optional<double> syntheticTerrainElevation(double latitude, double longitude);
// The whole file.
std::string buildSyntheticTerrainDat();
