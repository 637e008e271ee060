/*
 * Computes invented elevations from four round hills and one north–south ridge, and passes that
 * function to TerrainDatWriter to make the whole file. Each hill rises as peak·(1 − d²) inside its
 * radius, the ridge falls off linearly, and a point takes the highest of these, or 0 ft.
 */
#include "navdb/writer/synthetic_terrain.h"

#include "navdb/writer/terrain_dat_writer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSyntheticRadPerDeg = 3.14159265358979 / 180.0;

struct SyntheticHill {
    double lat, lon, peakFt, radiusNm;
};

constexpr SyntheticHill kSyntheticHills[] = {
    {kSyntheticHillLat, kSyntheticHillLon, kSyntheticHillFeet, 2.0},  // on the climb-out
    {47.60, -122.55, 1800.0, 3.0},
    {47.20, -122.70, 1200.0, 4.0},
    {47.75, -122.15, 900.0, 2.5},
};

double syntheticDistanceNm(double lat1, double lon1, double lat2, double lon2)
{
    const double dLat = (lat2 - lat1) * 60.0;
    // A degree of latitude counts as 60 nm, and a degree of longitude is shortened by the cosine
    // of the first latitude.
    const double dLon = (lon2 - lon1) * 60.0 * std::cos(lat1 * kSyntheticRadPerDeg);
    return std::sqrt(dLat * dLat + dLon * dLon);
}

}  // namespace

std::optional<double> syntheticTerrainElevation(double lat, double lon)
{
    // The square without data.
    if (lat >= 48.0 && lat < 48.5 && lon >= -123.5 && lon < -123.0) return std::nullopt;
    double feet = 0.0;
    for (const SyntheticHill& h : kSyntheticHills) {
        const double d = syntheticDistanceNm(h.lat, h.lon, lat, lon) / h.radiusNm;
        // Halfway out (d = 0.5), the climb-out hill stands at 2500 · 0.75 = 1875 ft.
        if (d < 1.0) feet = std::max(feet, h.peakFt * (1.0 - d * d));
    }
    // The ridge: 4000 ft along 121.6 W, falling off over 6 nm either side.
    const double ridge = std::abs(lon + 121.6) * 60.0 * std::cos(lat * kSyntheticRadPerDeg) / 6.0;
    // The ridge also drops 30% per degree away from 47.5 N, so its crest is 2800 ft at 48.5 N.
    if (ridge < 1.0) feet = std::max(feet, 4000.0 * (1.0 - ridge) * (1.0 - 0.3 * std::abs(lat - 47.5)));
    return feet;
}

std::string buildSyntheticTerrainDat()
{
    TerrainDatWriter w;
    w.addBox(46.5, 48.5, -123.5, -121.0, syntheticTerrainElevation);
    return w.build();
}
