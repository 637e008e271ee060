// terrain-build: writes a Terrain.dat around the sample flight.
//
//   terrain-build [--etopo=FILE | --invented] [--sample-size] OUT
//
// The relief is ETOPO5's (FILE, default /usr/share/ferret-vis/data/etopo5.cdf of Debian's
// ferret-datasets, public domain) from 45.5 to 49.5 N and 124.5 to 119.5 W when that file is there
// and this tool was built with libnetcdf: 5-minute cell averages, so peaks come out far lower than
// they are (etopo_relief.h). Otherwise, or with --invented, it is invented
// (navdb/writer/synthetic_terrain.h): hills, one on the sample flight's climb-out, a ridge, a
// half-degree square without data, 0 ft elsewhere.
// The unit names a terrain file by its size ("Terrain Title" under Database Maintenance): with
// --sample-size the file is padded with zero bytes after its last block to the size it titles
// "Sample: invented relief" or "Sample: ETOPO5 relief, coarse".
// Exit status 0 when written, 1 when the relief cannot be read or the file cannot be written, 2
// for bad arguments.

#include "etopo_relief.h"
#include "navdb/writer/synthetic_terrain.h"
#include "navdb/writer/terrain_dat_writer.h"
#include "setup_pages/map_database_items.h"
#include "tools/netcdf_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The box of the real relief around the sample flight (degrees).
constexpr double kReliefSouth = 45.5, kReliefNorth = 49.5, kReliefWest = -124.5, kReliefEast = -119.5;

int usage()
{
    std::fprintf(stderr,
                 "usage: terrain-build [--etopo=FILE | --invented] [--sample-size] OUT\n"
                 "Writes Terrain.dat around the sample flight: ETOPO5's coarse relief when FILE (default\n"
                 "%s) can be read, else invented relief (hills, a ridge, a square without data,\n"
                 "0 ft elsewhere) that is not real terrain. --sample-size pads it to the size the unit\n"
                 "titles \"Sample: ETOPO5 relief, coarse\" or \"Sample: invented relief\".\n",
                 kEtopo5DefaultPath);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string etopo = kEtopo5DefaultPath, out;
    bool etopoGiven = false, invented = false, sampleSize = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--etopo=", 0) == 0) {
            etopo = a.substr(8);
            etopoGiven = true;
        } else if (a == "--invented") {
            invented = true;
        } else if (a == "--sample-size") {
            sampleSize = true;
        } else if (a.rfind("-", 0) == 0 || !out.empty()) {
            return usage();
        } else {
            out = a;
        }
    }
    if (out.empty() || (invented && etopoGiven)) return usage();

    std::string bytes;
    std::uint64_t paddedSize = kSampleTerrainFileSize;
    std::error_code ec;
    if (!invented && (etopoGiven || (netcdfReaderAvailable() && std::filesystem::exists(etopo, ec)))) {
        ReliefGrid grid;
        std::string error;
        if (!readEtopoRelief(etopo, kReliefSouth, kReliefNorth, kReliefWest, kReliefEast, grid, error)) {
            std::fprintf(stderr, "terrain-build: %s\n", error.c_str());
            return 1;
        }
        TerrainDatWriter w;
        w.addBox(kReliefSouth, kReliefNorth, kReliefWest, kReliefEast,
                 [&grid](double lat, double lon) { return reliefFeet(grid, lat, lon); });
        bytes = w.build();
        paddedSize = kSampleEtopoTerrainFileSize;
        std::printf("terrain-build: ETOPO5 relief from %s (5-minute averages: peaks low)\n", etopo.c_str());
    } else {
        bytes = buildSyntheticTerrainDat();
        std::printf("terrain-build: invented relief\n");
    }
    if (sampleSize) {
        if (bytes.size() > paddedSize) {
            std::fprintf(stderr, "terrain-build: the relief takes %zu bytes, more than the sample size\n", bytes.size());
            return 1;
        }
        bytes.resize(static_cast<std::size_t>(paddedSize), '\0');
    }
    std::ofstream file(out, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "terrain-build: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
