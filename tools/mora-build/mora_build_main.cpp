// mora-build: writes the source file of the program's built-in grid MORA quadrants.
//
//   mora-build [--terrain=FILE] OUT
//
// Each one-degree cell gets its highest terrain plus 1,000 ft (plus 2,000 ft where that terrain
// is above 5,000 ft), rounded up to 100 ft, from the Terrain.dat given; a cell without data, and
// every cell when no terrain file is given, gets -32768 (no value). OUT is normally
// navdb/builtin_mora_data.cpp.
// The sample units' terrain files (terrain-build --sample-size) are refused: ETOPO5's cell
// averages put summits far too low, and a clearance altitude below a summit is worse than none.
// Exit status 0 when written, 1 when the terrain file does not load, is a sample unit's, or OUT
// cannot be written, 2 for bad arguments.

#include "host/file.h"
#include "host/options.h"
#include "host/text.h"
#include "navdb/terrain_database.h"
#include "navdb/writer/mora_writer.h"
#include "setup_pages/map_database_items.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    std::string terrainPath, output;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--terrain=", 0) == 0) terrainPath = a.substr(10);
        else if (a.rfind("-", 0) == 0 || !output.empty()) output.clear(), i = argc;
        else output = a;
    }
    if (output.empty()) {
        std::fprintf(stderr, "usage: mora-build [--terrain=FILE] OUT\n");
        return 2;
    }
    std::array<MoraQuadrantValues, 4> values;
    std::string origin = "no terrain data (every cell without a value)";
    if (!terrainPath.empty()) {
        // The file's folder stands in for the internal flash volume.
        const std::filesystem::path file = std::filesystem::absolute(terrainPath);
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        if (!ec && (size == kSampleTerrainFileSize || size == kSampleEtopoTerrainFileSize)) {
            std::fprintf(stderr, "mora-build: %s is a sample unit's terrain (%s): no clearance altitude comes from it\n",
                         terrainPath.c_str(), host::narrow(terrainRegionBySize(size)).c_str());
            return 1;
        }
        host::HostOptions options;
        options.unitRoot = file.parent_path().string();
        options.flashDir = file.parent_path().string();
        host::setOptions(options);
        host::File f = host::File::open(L"\\FlashFX Disk\\" + host::widen(file.filename().string()), host::Access::read,
                                        host::Share::read, host::Disposition::openExisting);
        std::unique_ptr<TerrainDatabase> terrain(f.isOpen() ? new TerrainDatabase(f) : nullptr);
        if (!terrain || !terrain->valid()) {
            std::fprintf(stderr, "mora-build: %s is not a usable terrain file\n", terrainPath.c_str());
            return 1;
        }
        values = moraFromTerrain(terrain.get());
        origin = file.filename().string();
    } else {
        values = moraFromTerrain(nullptr);
    }
    std::array<std::vector<std::uint8_t>, 4> packed;
    for (int q = 0; q < 4; ++q) packed[static_cast<std::size_t>(q)] = packMoraQuadrant(values[static_cast<std::size_t>(q)]);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    const std::string text = moraSourceText(packed, origin);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "mora-build: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
