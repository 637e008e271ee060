// terrain-build: writes a synthetic Terrain.dat around the sample flight.
//
//   terrain-build OUT
//
// The relief is invented: no digital elevation model is available here. Around the sample
// flight's field (47.45 N, 122.31 W) the file holds a hill of 2500 ft about four miles along the
// climb-out (the aircraft passes within two minutes of it), a few lower hills, a north-south ridge
// of 4000 ft to the east, one half-degree square without data (north-west), and 0 ft elsewhere,
// from 46.5 to 48.5 N and 123.5 to 121.0 W.
// Exit status 0 when written, 1 when the file cannot be written, 2 for bad arguments.

#include "navdb/writer/terrain_dat_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

namespace {

struct Hill {
    double lat, lon, peakFt, radiusNm;
};

constexpr Hill kHills[] = {
    {47.387, -122.276, 2500.0, 2.0},  // on the climb-out
    {47.60, -122.55, 1800.0, 3.0},
    {47.20, -122.70, 1200.0, 4.0},
    {47.75, -122.15, 900.0, 2.5},
};

double distanceNm(double lat1, double lon1, double lat2, double lon2)
{
    const double dLat = (lat2 - lat1) * 60.0;
    const double dLon = (lon2 - lon1) * 60.0 * std::cos(lat1 * 3.14159265358979 / 180.0);
    return std::sqrt(dLat * dLat + dLon * dLon);
}

std::optional<double> inventedElevation(double lat, double lon)
{
    // The square without data.
    if (lat >= 48.0 && lat < 48.5 && lon >= -123.5 && lon < -123.0) return std::nullopt;
    double feet = 0.0;
    for (const Hill& h : kHills) {
        const double d = distanceNm(h.lat, h.lon, lat, lon) / h.radiusNm;
        if (d < 1.0) feet = std::max(feet, h.peakFt * (1.0 - d * d));
    }
    // The ridge: 4000 ft along 121.6 W, falling off over 6 nm either side.
    const double ridge = std::abs(lon + 121.6) * 60.0 * std::cos(lat * 3.14159265358979 / 180.0) / 6.0;
    if (ridge < 1.0) feet = std::max(feet, 4000.0 * (1.0 - ridge) * (1.0 - 0.3 * std::abs(lat - 47.5)));
    return feet;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || std::string(argv[1]).rfind("-", 0) == 0) {
        std::fprintf(stderr,
                     "usage: terrain-build OUT\n"
                     "Writes a synthetic Terrain.dat around the sample flight. The relief is invented\n"
                     "(hills, a ridge, a square without data, 0 ft elsewhere): it is not real terrain.\n");
        return 2;
    }
    TerrainDatWriter w;
    w.addBox(46.5, 48.5, -123.5, -121.0, inventedElevation);
    const std::string bytes = w.build();
    std::ofstream out(argv[1], std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "terrain-build: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
