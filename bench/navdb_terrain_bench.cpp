// The terrain overlay's heavy parts: rotateDib8 of the 800 x 800 overlay as a ratio to the
// full-screen copy, and a cold TerrainDatabase::loadRegion of a 300 nm box over the synthetic
// relief's layout (every quarter present) as a ratio to zlib's uncompress of the same blocks.
#include "app/raster/dib8.h"
#include "bench/support/screen_copy.h"
#include "host/file.h"
#include "host/options.h"
#include "map/terrain_overlay.h"
#include "navdb/terrain_database.h"
#include "navdb/writer/terrain_dat_writer.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void BM_RotateDib8(benchmark::State& state)
{
    Dib8 source(800, 800), destination(800, 800);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 800; ++x) source.setPixel(x, y, static_cast<std::uint8_t>((x ^ y) & 0xFF));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rotateDib8(destination, source, 0.7f, 0, 0, 800, 800, 0, 0, 800, 800);
        benchmark::DoNotOptimize(destination.bits());
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
    state.counters["x_screen_copy"] = ns / bench::fullScreenCopyNs();
}
BENCHMARK(BM_RotateDib8);

// A terrain file of 12 x 12 quarters (6 degrees square, about 300 nm across at 45 N) of rolling
// relief, written under a temporary unit root.
struct TerrainBenchFile {
    std::filesystem::path root;
    std::vector<std::string> packedBlocks;  // each quarter's stored block, for the zlib yardstick
    TerrainBenchFile()
    {
        root = std::filesystem::temp_directory_path() / ("rz-terrain-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "fs" / "FlashFX Disk");
        host::HostOptions o;
        o.unitRoot = root.string();
        host::setOptions(o);
        TerrainDatWriter w;
        w.addBox(42.0, 48.0, -96.0, -90.0, [](double lat, double lon) -> std::optional<double> {
            return 1500.0 + 1200.0 * std::sin(lat * 9.0) * std::cos(lon * 7.0);
        });
        std::ofstream(root / "fs" / "FlashFX Disk" / "Terrain.dat", std::ios::binary) << w.build();
        for (int i = 0; i < 144; ++i) {
            std::vector<std::uint8_t> bytes(14 + 3600);
            for (std::size_t k = 14; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(120 + (k * 7 + i) % 40);
            packedBlocks.push_back(packTerrainBlock(std::string(bytes.begin(), bytes.end())));
        }
    }
    ~TerrainBenchFile() { std::filesystem::remove_all(root); }
};

double uncompressAllNs(const TerrainBenchFile& f)
{
    std::vector<std::uint8_t> out(14 + 3600);
    const auto t0 = std::chrono::steady_clock::now();
    const int rounds = 20;
    for (int r = 0; r < rounds; ++r) {
        for (const std::string& b : f.packedBlocks) {
            uLongf n = static_cast<uLongf>(out.size());
            uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(b.data() + 8), static_cast<uLong>(b.size() - 8));
            benchmark::DoNotOptimize(out.data());
        }
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / rounds;
}

void BM_TerrainLoadRegionCold(benchmark::State& state)
{
    static TerrainBenchFile file;
    static const double zlibNs = uncompressAllNs(file);
    host::File f = host::File::open(L"\\FlashFX Disk\\Terrain.dat", host::Access::read, host::Share::read,
                                    host::Disposition::openExisting);
    TerrainDatabase db(f);
    if (!db.valid()) {
        state.SkipWithError("terrain file not valid");
        return;
    }
    int blocks = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::unique_ptr<TerrainRegion> region(db.loadRegion(47.5f, -95.5f, 42.5f, -90.5f));
        blocks = region ? region->count() : 0;
        benchmark::DoNotOptimize(region.get());
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
    state.counters["blocks"] = blocks;
    state.counters["x_uncompress"] = ns / (zlibNs * blocks / 144.0);
}
BENCHMARK(BM_TerrainLoadRegionCold)->Unit(benchmark::kMillisecond);

}  // namespace
