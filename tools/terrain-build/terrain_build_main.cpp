// terrain-build: writes a synthetic Terrain.dat around the sample flight.
//
//   terrain-build OUT
//
// The relief is invented (navdb/writer/synthetic_terrain.h): hills, one on the sample flight's
// climb-out, a ridge, a half-degree square without data, 0 ft elsewhere.
// Exit status 0 when written, 1 when the file cannot be written, 2 for bad arguments.

#include "navdb/writer/synthetic_terrain.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2 || std::string(argv[1]).rfind("-", 0) == 0) {
        std::fprintf(stderr,
                     "usage: terrain-build OUT\n"
                     "Writes a synthetic Terrain.dat around the sample flight. The relief is invented\n"
                     "(hills, a ridge, a square without data, 0 ft elsewhere): it is not real terrain.\n");
        return 2;
    }
    const std::string bytes = buildSyntheticTerrainDat();
    std::ofstream out(argv[1], std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "terrain-build: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
