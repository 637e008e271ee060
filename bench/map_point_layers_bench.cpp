// The map's point layers on a nav.db made by navdb-build from the public airport data (the folder
// in RZ_OURAIRPORTS_DIR, else the shared data folder next to the source tree, else the sample
// unit's extract in sample/ourairports), around the sample start (47.45N 122.31W), at ranges 20
// and 50 on the 400 x 240 picture:
//
// - one render of the airport, navaid and fix layers after their queries, as a multiple of one
//   full-screen copy ("copies") and as a fraction of the frame's 100 ms map wait
//   ("fraction_of_100ms"), with heap allocations per render;
// - each layer's rebuild stage (the airport query of stage 1; the navaid and fix layer calls of
//   stages 2 and 3, which query and then draw) as a fraction of the same wait;
// - a cold NavDatabase::getRecord of an airport (a database just opened: its block loads and the
//   record decodes) as a multiple of zlib's unpack of that block divided by its record count
//   ("unpack_per_record").
//
// The builder writes airports and navaids only: the fix layer's list stays empty on this data.

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "bench/support/allocation_counter.h"
#include "bench/support/screen_copy.h"
#include "host/draw_context.h"
#include "host/file.h"
#include "host/options.h"
#include "host/picture.h"
#include "map/airport_layer.h"
#include "map/map_view.h"
#include "map/navaid_layer.h"
#include "navdb/database_manager.h"
#include "navdb/geo_angle.h"
#include "navdb/nav_database.h"
#include "navdb/nav_query_result.h"
#include "navdb/nav_record.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "settings/units.h"
#include "tools/navdb-build/navdb_build.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace map_point_layers_bench {

constexpr float kCentreLat = 47.45f;
constexpr float kCentreLon = -122.31f;
constexpr double kMapWaitNs = 100e6;
const wchar_t* const kNavDbPath = L"\\FlashFX Disk\\nav.db";

std::string dataFolder()
{
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates;
    if (const char* env = std::getenv("RZ_OURAIRPORTS_DIR")) candidates.emplace_back(env);
    const fs::path source = RZ_SOURCE_DIR;
    candidates.push_back(source / ".." / "shared" / "data" / "ourairports");
    candidates.push_back(source / ".." / ".." / "shared" / "data" / "ourairports");
    candidates.push_back(source / "sample" / "ourairports");
    for (const fs::path& c : candidates)
        if (fs::exists(c / navdbbuild::kAirportsFile)) return c.string();
    return {};
}

// A unit root in the temporary folder with the built nav.db, made once.
class PointLayersRoot {
public:
    PointLayersRoot()
    {
        folder_ = dataFolder();
        navdbbuild::SourceTables tables;
        std::string error;
        if (folder_.empty() || !navdbbuild::readSourceTables(folder_, tables, &error) ||
            !navdbbuild::buildNavDb(tables, {}, bytes_, &counts_, &error)) {
            std::fprintf(stderr, "navdb-build (%s): %s\n", folder_.c_str(), error.c_str());
            bytes_.clear();
            return;
        }
        std::fprintf(stderr, "nav.db from %s: %u airports, %u navaids, %.1f MB\n", folder_.c_str(), counts_.airports,
                     counts_.navaids, static_cast<double>(bytes_.size()) / 1e6);
        root_ = std::filesystem::temp_directory_path() / ("rz-point-layers-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "fs" / "FlashFX Disk");
        std::ofstream(root_ / "fs" / "FlashFX Disk" / "nav.db", std::ios::binary).write(bytes_.data(), bytes_.size());
        host::HostOptions o;
        o.unitRoot = root_.string();
        host::setOptions(o);
    }
    ~PointLayersRoot()
    {
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    bool ok() const { return !bytes_.empty(); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string folder_;
    std::filesystem::path root_;
    std::string bytes_;
    navdbbuild::BuildCounts counts_;
};

PointLayersRoot& pointLayersRoot()
{
    static PointLayersRoot root;
    return root;
}

std::unique_ptr<NavDatabase> openDatabase()
{
    if (!pointLayersRoot().ok()) return nullptr;
    host::File f = host::File::open(kNavDbPath, host::Access::read, host::Share::read, host::Disposition::openExisting);
    auto db = std::make_unique<NavDatabase>();
    if (!db->open(f)) return nullptr;
    return db;
}

void closeDatabase(std::unique_ptr<NavDatabase>& db)
{
    if (!db) return;
    host::File back = db->takeFileHandle();
    db.reset();
}

// The map picture and view around the centre with the database published; made once.
struct MapScene {
    std::unique_ptr<host::DrawContext> dc;
    std::unique_ptr<NavDatabase> db;
};

MapScene* mapScene()
{
    // Never destroyed: the view's lists and caches hold the database's records until exit.
    static MapScene& scene = *new MapScene;
    static bool made = false;
    if (!made) {
        made = true;
        scene.db = openDatabase();
        if (!scene.db) return nullptr;
        scene.dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*scene.dc);
        setCurrentPage(PageId::Map);
        initMapView(*scene.dc, 0, 0, 399, 239);
        createNavaidSymbols(*scene.dc);
        gMapView.northUp.store(1);
        setOwnPosition(kCentreLat, kCentreLon);
        gPositionValid.store(1);
        gHeadingValid.store(1);
        gFixFilter = 1;  // ALL
        gNavDatabase.store(scene.db.get());
    }
    return scene.db ? &scene : nullptr;
}

// The render pass's view box of the current range (at least 20).
struct Box {
    float north = 0, west = 0, south = 0, east = 0;
};
Box queryBox()
{
    Box b;
    const int q = std::max(gMapView.queryRadius.load(), 20);
    getMapViewBox(convertDistanceFromUser(static_cast<float>(q)), &b.north, &b.west, &b.south, &b.east);
    return b;
}

void queryAirportsStage(const Box& b)
{
    MapView& v = gMapView;
    v.rebuildStage.store(1);
    queryMapAirports(b.north, b.west, b.south, b.east, v.airportRecords, v.airportCount);
}
void navaidStage(host::DrawContext& dc, const Box& b)
{
    gMapView.rebuildStage.store(2);
    drawNavaidLayer(dc, b.north, b.west, b.south, b.east);
}
void fixStage(host::DrawContext& dc, const Box& b)
{
    gMapView.rebuildStage.store(3);
    drawFixLayer(dc, b.north, b.west, b.south, b.east);
}

// Sets the range and runs the three queries; false without a database.
bool prepareRange(benchmark::State& state, Box& box)
{
    MapScene* scene = mapScene();
    if (!scene) {
        state.SkipWithError("no nav.db (navdb-build failed or no data folder)");
        return false;
    }
    setMapScale(static_cast<int>(state.range(0)));
    updateMapCentre();
    box = queryBox();
    queryAirportsStage(box);
    navaidStage(*scene->dc, box);
    fixStage(*scene->dc, box);
    gMapView.rebuildStage.store(0);
    return true;
}

void renderLayers(host::DrawContext& dc, const Box& b)
{
    drawAirportLayer(dc, 0.0f);
    drawNavaidLayer(dc, b.north, b.west, b.south, b.east);
    drawFixLayer(dc, b.north, b.west, b.south, b.east);
}

void BM_PointLayersRender(benchmark::State& state)
{
    Box box;
    if (!prepareRange(state, box)) return;
    host::DrawContext& dc = *mapScene()->dc;
    renderLayers(dc, box);  // labels measured once
    const double copy = bench::fullScreenCopyNs();
    const std::uint64_t allocations = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        renderLayers(dc, box);
        benchmark::ClobberMemory();
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    state.counters["airports"] = gMapView.airportCount;
    state.counters["navaids"] = gMapView.navaidCount;
    state.counters["fixes"] = gMapView.fixCount;
    state.counters["copies"] = ns / copy;
    state.counters["fraction_of_100ms"] = ns / kMapWaitNs;
    state.counters["allocs_per_render"] =
        static_cast<double>(bench::allocationCount() - allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PointLayersRender)->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);

// Layer 0 airports (query only), 1 navaids and 2 fixes (the stage call: query, then draw).
template <int Layer>
void BM_PointLayerStage(benchmark::State& state)
{
    Box box;
    if (!prepareRange(state, box)) return;
    host::DrawContext& dc = *mapScene()->dc;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (Layer == 0) queryAirportsStage(box);
        if (Layer == 1) navaidStage(dc, box);
        if (Layer == 2) fixStage(dc, box);
        benchmark::ClobberMemory();
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    gMapView.rebuildStage.store(0);
    state.counters["listed"] = Layer == 0 ? gMapView.airportCount : Layer == 1 ? gMapView.navaidCount : gMapView.fixCount;
    state.counters["fraction_of_100ms"] = ns / kMapWaitNs;
}
BENCHMARK_TEMPLATE(BM_PointLayerStage, 0)->Name("BM_AirportQueryStage")->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_PointLayerStage, 1)->Name("BM_NavaidStage")->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_PointLayerStage, 2)->Name("BM_FixStage")->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);

// The airport block of a cell: its directory entry read from the file bytes.
struct AirportBlock {
    std::vector<std::uint8_t> packed;
    std::uint32_t unpacked = 0;
};
AirportBlock airportBlockOf(NavDatabase& db, std::uint32_t cell)
{
    const std::string& file = pointLayersRoot().bytes();
    AirportBlock block;
    const std::int32_t offset = db.cellOffset(cell);
    if (offset <= 0) return block;
    std::size_t at = static_cast<std::size_t>(offset);
    if (at >= file.size()) return block;
    const std::uint32_t count = static_cast<std::uint8_t>(file[at++]);
    for (std::uint32_t i = 0; i < count && at + 9 <= file.size(); ++i) {
        std::uint32_t stored = 0, unpacked = 0;
        const std::uint8_t kind = static_cast<std::uint8_t>(file[at]);
        std::memcpy(&stored, file.data() + at + 1, 4);
        std::memcpy(&unpacked, file.data() + at + 5, 4);
        at += 9;
        if (at + stored > file.size()) break;
        if (kind == 0) {
            block.unpacked = unpacked;
            block.packed.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                                file.begin() + static_cast<std::ptrdiff_t>(at + stored));
            return block;
        }
        at += stored;
    }
    return block;
}

void BM_AirportGetRecordCold(benchmark::State& state)
{
    auto probe = openDatabase();
    if (!probe) {
        state.SkipWithError("no nav.db (navdb-build failed or no data folder)");
        return;
    }
    // The airport nearest the centre's first query result, and its cell's record count.
    const float d = 0.05f;
    NavQueryResultPtr near(probe->queryArea(geoAngleFromLatitude(kCentreLat + d), geoAngleFromLongitude(kCentreLon - d),
                                            geoAngleFromLatitude(kCentreLat - d), geoAngleFromLongitude(kCentreLon + d), 0));
    NavQueryIterator it;
    if (!near || (it.begin(*near), it.atEnd())) {
        closeDatabase(probe);
        state.SkipWithError("no airport at the centre");
        return;
    }
    const std::uint32_t cell = it.cell(), index = it.index();
    std::uint32_t inCell = 0;
    NavQueryResultPtr all(probe->queryArea(geoAngleFromLatitude(89.0), geoAngleFromLongitude(-180.0),
                                           geoAngleFromLatitude(-89.0), geoAngleFromLongitude(179.99), 0));
    if (all)
        for (it.begin(*all); !it.atEnd(); it.next()) inCell += it.cell() == cell ? 1 : 0;
    const AirportBlock block = airportBlockOf(*probe, cell);
    closeDatabase(probe);
    if (block.packed.empty() || inCell == 0) {
        state.SkipWithError("airport block not found");
        return;
    }
    std::vector<std::uint8_t> out(block.unpacked);
    constexpr int kZlibRounds = 50;
    const auto z0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kZlibRounds; ++i) {
        uLongf size = block.unpacked;
        uncompress(out.data(), &size, block.packed.data(), static_cast<uLong>(block.packed.size()));
        benchmark::ClobberMemory();
    }
    const double unpackNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - z0).count() / kZlibRounds;
    double totalNs = 0;
    for (auto _ : state) {
        auto db = openDatabase();
        const auto t0 = std::chrono::steady_clock::now();
        NavRecord* r = db->getRecord(cell, 0, index);
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(ns / 1e9);
        totalNs += ns;
        if (r) r->release();
        closeDatabase(db);
    }
    state.counters["block_records"] = inCell;
    state.counters["block_kB"] = block.unpacked / 1000.0;
    state.counters["unpack_per_record"] =
        totalNs / static_cast<double>(state.iterations()) / (unpackNs / static_cast<double>(inCell));
}
BENCHMARK(BM_AirportGetRecordCold)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace map_point_layers_bench
