// terrain-build: writes a synthetic Terrain.dat around the sample flight.
//
//   terrain-build [--sample-size] OUT
//
// The relief is invented (navdb/writer/synthetic_terrain.h): hills, one on the sample flight's
// climb-out, a ridge, a half-degree square without data, 0 ft elsewhere. The unit names a terrain
// file by its size ("Terrain Title" under Database Maintenance): with --sample-size the file is
// padded with zero bytes after its last block to the size it titles "Sample: invented relief".
// Exit status 0 when written, 1 when the file cannot be written, 2 for bad arguments.

#include "navdb/writer/synthetic_terrain.h"
#include "setup_pages/map_database_items.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    bool sampleSize = false, bad = false;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sample-size") sampleSize = true;
        else if (a.rfind("-", 0) == 0 || out) bad = true;
        else out = argv[i];
    }
    if (bad || !out) {
        std::fprintf(stderr,
                     "usage: terrain-build [--sample-size] OUT\n"
                     "Writes a synthetic Terrain.dat around the sample flight. The relief is invented\n"
                     "(hills, a ridge, a square without data, 0 ft elsewhere): it is not real terrain.\n"
                     "--sample-size pads it to the size the unit titles \"Sample: invented relief\".\n");
        return 2;
    }
    std::string bytes = buildSyntheticTerrainDat();
    if (sampleSize) {
        if (bytes.size() > kSampleTerrainFileSize) {
            std::fprintf(stderr, "terrain-build: the relief takes %zu bytes, more than the sample size\n", bytes.size());
            return 1;
        }
        bytes.resize(static_cast<std::size_t>(kSampleTerrainFileSize), '\0');
    }
    std::ofstream file(out, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "terrain-build: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
