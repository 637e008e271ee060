// The terrain overlay's heavy parts: rotateDib8 of the 800 x 800 overlay as a ratio to the
// full-screen copy; one whole overlay build (every slice) at ranges 20, 50 and 300 over
// terrain-build's synthetic file, in full-screen copies; the slowest single block at range 1 (a
// block far larger than the picture) as a fraction of the overlay's 1000 ms slice; and a cold
// TerrainDatabase::loadRegion of a 300 nm box over the synthetic relief's layout (every quarter
// present) as a ratio to zlib's uncompress of the same blocks.
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "base/raster/dib8.h"
#include "base/raster/dib8_rotate.h"
#include "base/test_hooks.h"
#include "bench/support/screen_copy.h"
#include "host/draw_context.h"
#include "host/file.h"
#include "host/options.h"
#include "map/map_view.h"
#include "map/terrain_overlay.h"
#include "navdb/database_manager.h"
#include "navdb/terrain_database.h"
#include "navdb/writer/synthetic_terrain.h"
#include "navdb/writer/terrain_dat_writer.h"
#include "plan/map_view_state.h"
#include "sensors/gps_receivers.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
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

// terrain-build's Terrain.dat under a temporary unit root, published as the manager publishes it,
// with the north-up Map page laid out around the sample field and the aircraft at 2200 ft.
struct TerrainOverlayBenchSetup {
    std::filesystem::path root;
    host::File file;
    std::unique_ptr<TerrainDatabase> db;
    std::unique_ptr<host::DrawContext> dc;
    TerrainOverlayBenchSetup()
    {
        root = std::filesystem::temp_directory_path() / ("rz-terrain-overlay-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "fs" / "FlashFX Disk");
        host::HostOptions o;
        o.unitRoot = root.string();
        host::setOptions(o);
        std::ofstream(root / "fs" / "FlashFX Disk" / "Terrain.dat", std::ios::binary) << buildSyntheticTerrainDat();
        file = host::File::open(L"\\FlashFX Disk\\Terrain.dat", host::Access::read, host::Share::read,
                                host::Disposition::openExisting);
        db = std::make_unique<TerrainDatabase>(file);
        gTerrainDatabase.store(db.get());
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        setCurrentPage(PageId::MapNorthUp);
        initMapView(*dc, 0, 0, 399, 239);
        setMapLayout(*dc, 0, 0, 399, 239, kMapLayoutFullCircle | kMapLayoutNorthUp);
        const float lat = 47.42f, lon = -122.29f;
        gMapView.centreLatDeg = lat;
        gMapView.centreLonDeg = lon;
        gMapView.centreLatRad = lat * 0.017453292f;
        gMapView.centreLonRad = lon * 0.017453292f;
        gMapView.cosCentreLat = std::cos(lat * 0.017453292f);
        gTerrainEnabled = 1;
        gTerrainAlarm = 1;
        gTerrainStatus = 6;
        gMapBackground = kMapBackgroundTerrain;
        gMapGridMode = 0;
        {
            std::lock_guard<std::mutex> lock(gGpsFixMutex);
            gGpsFix.fixQuality = 1;
            gGpsFix.antennaAltitudePresent = 1;
            gGpsFix.antennaAltitude = 2200.0f;
            gGpsFix.altitudeUnit = 'F';
        }
        gGpsFixValid = 1;
    }
    ~TerrainOverlayBenchSetup()
    {
        freeTerrainOverlayBuffers();
        gTerrainDatabase.store(nullptr);
        db.reset();
        file.close();
        freeMapView();
        deleteGdiResources();
        std::filesystem::remove_all(root);
    }
    bool valid() const { return db && db->valid(); }
    // Calls the overlay until a build has run through; the number of calls.
    int build()
    {
        bool started = false;
        for (int calls = 1; calls < 10000; ++calls) {
            drawTerrainOverlay(*dc);
            if (gTerrainOverlay.state != 0) started = true;
            if (started && gTerrainOverlay.state == 0) return calls;
        }
        return -1;
    }
};

// range index: 5 = 20, 7 = 50, 10 = 300.
void BM_TerrainOverlayWholeBuild(benchmark::State& state)
{
    // Made for each run (not static: its tear-down takes host locks, which must outlive it).
    TerrainOverlayBenchSetup s;
    if (!s.valid()) {
        state.SkipWithError("terrain file not valid");
        return;
    }
    setMapRangeIndex(static_cast<int>(state.range(0)));
    s.build();  // settles the scale and loads the region once
    int calls = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) calls = s.build();
    const auto t1 = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
    state.counters["range"] = gMapView.range.load();
    state.counters["calls"] = calls;
    state.counters["blocks"] = gTerrainOverlay.region ? gTerrainOverlay.region->count() : 0;
    state.counters["x_screen_copy"] = ns / bench::fullScreenCopyNs();
}
BENCHMARK(BM_TerrainOverlayWholeBuild)->Arg(5)->Arg(7)->Arg(10)->Unit(benchmark::kMillisecond);

// Start times of the blocks of one call.
std::vector<std::chrono::steady_clock::time_point> gTerrainBenchBlockStarts;

void terrainBenchTrace(std::string_view name)
{
    if (name == "drawTerrainBlock") gTerrainBenchBlockStarts.push_back(std::chrono::steady_clock::now());
}

void BM_TerrainOverlayWorstBlockRange1(benchmark::State& state)
{
    // Made for each run (not static: its tear-down takes host locks, which must outlive it).
    TerrainOverlayBenchSetup s;
    if (!s.valid()) {
        state.SkipWithError("terrain file not valid");
        return;
    }
    setMapRangeIndex(0);
    s.build();
    gTerrainBenchBlockStarts.reserve(1024);
    const CallTraceHook previous = setCallTraceHook(&terrainBenchTrace);
    double worstNs = 0.0;
    for (auto _ : state) {
        bool started = false;
        for (int calls = 0; calls < 10000; ++calls) {
            gTerrainBenchBlockStarts.clear();
            drawTerrainOverlay(*s.dc);
            const auto end = std::chrono::steady_clock::now();
            for (std::size_t i = 0; i < gTerrainBenchBlockStarts.size(); ++i) {
                const auto blockEnd = i + 1 < gTerrainBenchBlockStarts.size() ? gTerrainBenchBlockStarts[i + 1] : end;
                worstNs = std::max(worstNs, std::chrono::duration<double, std::nano>(blockEnd - gTerrainBenchBlockStarts[i]).count());
            }
            if (gTerrainOverlay.state != 0) started = true;
            if (started && gTerrainOverlay.state == 0) break;
        }
    }
    setCallTraceHook(previous);
    state.counters["worst_block_ms"] = worstNs / 1e6;
    state.counters["of_slice"] = worstNs / 1e9;
}
BENCHMARK(BM_TerrainOverlayWorstBlockRange1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
