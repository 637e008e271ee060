// The map's vector feature layers over the sample map databases (navdb/writer/sample_map_dbs.h;
// states.db from Debian's gmt-dcw when this build reads it, else the invented states) around the
// sample start (47.45N 122.31W), at range 100 on the 400 x 240 picture, each as a multiple of one
// full-screen copy ("copies") with heap allocations per render:
//
// - the five layers, warm (every record projected) and after an origin reset of each layer (every
//   record projected again);
// - the whole map frame, renderMapContent plus drawMapPage, with the vector layers, the airports,
//   navaids and fixes of navdb-build's nav.db (from the airport data when at hand), its invented
//   airspaces and obstacles, the lightning layer over a full ring of discharges, and the route: an
//   internal plan of 20 waypoints with the GPS's active leg, and 20 user waypoints: within 100
//   copies;
// - DeclutterGrid::isFree with DeclutterGrid::mark per label.

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "bench/support/allocation_counter.h"
#include "bench/support/screen_copy.h"
#include "host/draw_context.h"
#include "host/files.h"
#include "host/options.h"
#include "host/picture.h"
#include "host/time.h"
#include "map/lightning_layer.h"
#include "map/map_page.h"
#include "map/map_render_pass.h"
#include "map/map_view.h"
#include "map/navaid_layer.h"
#include "map/vector_layers.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/states_database.h"
#include "navdb/writer/sample_map_dbs.h"
#include "plan/flight_plan.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"
#include "sensors/ahrs_data.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_function_settings.h"
#include "settings/map_settings.h"
#include "tools/mapdb-build/dcw_states.h"
#include "tools/navdb-build/navdb_build.h"
#include "tools/netcdf_file.h"
#include "traffic_wx/wx500.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace map_vector_layers_bench {

constexpr float kCentreLat = 47.45f;
constexpr float kCentreLon = -122.31f;

class BenchWx500 : public WX500 {
public:
    bool hasReader() const override { return true; }
};

// The unit root with the databases, the map picture and the view; made once, never destroyed
// (the view's lists hold the databases' records until exit).
struct Scene {
    std::filesystem::path root;
    std::unique_ptr<host::DrawContext> dc;
    std::unique_ptr<NavDatabase> features[4];
    std::unique_ptr<StatesDatabase> states;
    std::unique_ptr<NavDatabase> nav;
    BenchWx500 wx;
    bool ok = false;
};

host::File openFile(const std::filesystem::path& folder, const char* name, const std::string& bytes)
{
    std::ofstream(folder / name, std::ios::binary) << bytes;
    const std::wstring path = L"\\FlashFX Disk\\" + std::wstring(name, name + std::char_traits<char>::length(name));
    return host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
}

std::string airportData()
{
    namespace fs = std::filesystem;
    const fs::path source = RZ_SOURCE_DIR;
    for (const fs::path& c : {source / ".." / "shared" / "data" / "ourairports",
                              source / ".." / ".." / "shared" / "data" / "ourairports", source / "sample" / "ourairports"})
        if (fs::exists(c / navdbbuild::kAirportsFile)) return c.string();
    return {};
}

// Both strike rings full of strikes from the last three minutes, the detector in weather mode.
void fillLightning(WX500& wx, std::uint32_t now)
{
    // STX "%IPA@@" CR '.' checksum ETX: an I group reporting mode 'A'.
    const std::string groups = "%IPA@@\r";
    unsigned sum = 0;
    for (unsigned char c : groups) sum += c;
    const char hex[] = "0123456789ABCDEF";
    const std::string message = "\x02" + groups + '.' + hex[(sum >> 4) & 15] + hex[sum & 15] + '\x03';
    wx.receive(reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
    wx.ensureStrikeRings();
    for (Wx500StrikeRing* ring : {&wx.aheadRing, &wx.behindRing}) {
        for (std::uint32_t i = 0; i < ring->capacity; ++i)
            ring->at(i) = {5 + i % 40, 3 + i % 45, (i * 37) % 3600, now - (i % 1800) * 100};
        ring->oldest = 1;
        ring->next = 0;
    }
}

Scene& scene()
{
    static Scene& s = *new Scene;
    static bool made = false;
    if (made) return s;
    made = true;
    s.root = std::filesystem::temp_directory_path() / ("rz-vector-layers-bench-" + std::to_string(::getpid()));
    const std::filesystem::path flash = s.root / "fs" / "FlashFX Disk";
    std::filesystem::create_directories(flash);
    host::HostOptions o;
    o.unitRoot = s.root.string();
    host::setOptions(o);

    SampleMapDatabases dbs;
    std::string error;
    if (!buildSampleMapDatabases(dbs, &error)) {
        std::fprintf(stderr, "sample map databases: %s\n", error.c_str());
        return s;
    }
    std::string dcwStates;
    if (netcdfReaderAvailable() && std::filesystem::exists(kDcwDefaultPath) &&
        buildDcwStatesDb(kDcwDefaultPath, dcwStates, error)) {
        dbs.states = std::move(dcwStates);
        std::fprintf(stderr, "states.db from %s (%.1f MB)\n", kDcwDefaultPath, dbs.states.size() / 1e6);
    } else {
        std::fprintf(stderr, "states.db: the invented states\n");
    }
    const std::pair<const char*, const std::string*> files[4] = {
        {"water.db", &dbs.water}, {"roads.db", &dbs.roads}, {"railroad.db", &dbs.railroad}, {"popplace.db", &dbs.places}};
    for (int slot = 5; slot <= 8; ++slot) {
        host::File f = openFile(flash, files[slot - 5].first, *files[slot - 5].second);
        s.features[slot - 5] = std::make_unique<NavDatabase>();
        s.features[slot - 5]->setMagic(mapDatabaseMagic(slot));
        if (!s.features[slot - 5]->open(f)) return s;
        gMapDatabases.features[slot - 5].store(s.features[slot - 5].get());
    }
    host::File sf = openFile(flash, "states.db", dbs.states);
    s.states = std::make_unique<StatesDatabase>();
    if (!s.states->open(sf)) return s;
    gMapDatabases.states.store(s.states.get());

    const std::string data = airportData();
    navdbbuild::SourceTables tables;
    std::string navBytes;
    navdbbuild::BuildOptions options;
    options.inventedHazards = true;
    if (!data.empty() && navdbbuild::readSourceTables(data, tables, &error) &&
        navdbbuild::buildNavDb(tables, options, navBytes, nullptr, &error)) {
        host::File nf = openFile(flash, "nav.db", navBytes);
        s.nav = std::make_unique<NavDatabase>();
        if (s.nav->open(nf)) gNavDatabase.store(s.nav.get());
    } else {
        std::fprintf(stderr, "nav.db: none (%s)\n", error.c_str());
    }

    s.dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
    createGdiResources(*s.dc);
    setCurrentPage(PageId::MapNorthUp);
    initMapView(*s.dc, 0, 0, 399, 239);
    createNavaidSymbols(*s.dc);
    setMapLayout(*s.dc, 0, 0, 399, 239, kMapLayoutFullCircle | kMapLayoutNorthUp);
    setOwnPosition(kCentreLat, kCentreLon);
    gPositionValid.store(1);
    gHeadingValid.store(1);
    updateMapCentre();
    setMapScale(100);
    fillLightning(s.wx, host::tick());
    s.ok = true;
    return s;
}

template <class Step>
void againstCopy(benchmark::State& state, Step step)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no databases");
        return;
    }
    step(*s.dc);  // the first call makes what later calls reuse
    const double copy = bench::fullScreenCopyNs();
    const std::uint64_t allocations = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        step(*s.dc);
        benchmark::ClobberMemory();
    }
    const auto end = std::chrono::steady_clock::now();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["copies"] = std::chrono::duration<double, std::nano>(end - start).count() / iterations / copy;
    state.counters["allocs_per_render"] = static_cast<double>(bench::allocationCount() - allocations) / iterations;
}

// The five layers as the render pass calls them, each list loaded once by its stage.
void fiveLayers(host::DrawContext& dc)
{
    static bool loaded = false;
    MapView& v = gMapView;
    for (int stage : {5, 6, 7, 8, 9}) {
        v.rebuildStage.store(loaded ? 0 : stage);
        v.frameCounter.fetch_add(1);
        v.declutterGrid.bits.fill(0);
        switch (stage) {
        case 5: drawStateOutlineLayer(dc); break;
        case 6: drawWaterLayer(dc); break;
        case 7: drawRoadLayer(dc); break;
        case 8: drawRailroadLayer(dc); break;
        default: drawPlaceLayer(dc); break;
        }
    }
    loaded = true;
}

void BM_VectorLayersWarm(benchmark::State& state) { againstCopy(state, fiveLayers); }

void BM_VectorLayersAfterOriginReset(benchmark::State& state)
{
    againstCopy(state, [](host::DrawContext& dc) {
        MapView& v = gMapView;
        for (LayerCacheOrigin* o : {&v.stateOrigin, &v.waterOrigin, &v.roadOrigin, &v.railroadOrigin})
            resetLayerCacheOrigin(o);
        fiveLayers(dc);
    });
}

// A plan of 20 waypoints on a circle of 30 nm around the centre, flown from the first to the second;
// 20 user waypoints, every other one 2 nm from the one before.
void fillRoute()
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        emptyPlanStore();
        PlanWaypoint* tail = nullptr;
        for (int i = 0; i < 20; ++i) {
            auto* w = new PlanWaypoint;
            char ident[6];
            std::snprintf(ident, sizeof ident, "RT%02d", i);
            w->setIdent(ident);
            const float a = static_cast<float>(i) * 0.31415927f;
            w->lat = kCentreLat + 0.5f * std::cos(a);
            w->lon = kCentreLon + 0.74f * std::sin(a);
            w->valid = 1;
            w->previous = tail;
            (tail ? tail->next : gActivePlanHead) = w;
            tail = w;
        }
        gActivePlanTail = tail;
        gActivePlanWaypoint = gActivePlanHead->next;
        gActivePlanOrigin = PlanOrigin{1, kCentreLat - 0.1f, kCentreLon};
        gPlanMode = kPlanModePlan;
    }
    gInternalPlanActive.store(1);
    for (int i = 0; i < 20; ++i) {
        auto w = std::make_unique<UserWaypoint>();
        std::snprintf(w->ident, sizeof w->ident, "UW%02d", i);
        w->latitude = kCentreLat + 0.02f * static_cast<float>(i - 10);
        w->longitude = kCentreLon - 0.3f;
        if (i % 2) {
            w->hasReference = 1;
            std::snprintf(w->referenceIdent, sizeof w->referenceIdent, "UW%02d", i - 1);
            w->range = 20;
            w->bearing = 450;
        }
        addUserWaypoint(std::move(w));
    }
    std::lock_guard<host::Mutex> lock(gGpsDestinationMutex);
    gGpsDestination = GpsWaypoint{};
    gGpsDestination.destination.assign("RT01");
    gGpsDestination.destinationLatPresent = gGpsDestination.destinationLonPresent = 1;
    gGpsDestination.destinationLat = kCentreLat + 0.5f * std::cos(0.31415927f);
    gGpsDestination.destinationLon = kCentreLon + 0.74f * std::sin(0.31415927f);
    gGpsDestination.originLatPresent = gGpsDestination.originLonPresent = 1;
    gGpsDestination.originLat = kCentreLat + 0.5f;
    gGpsDestination.originLon = kCentreLon;
    gGpsDestinationCurrent.store(1);
}

void BM_MapFrame(benchmark::State& state)
{
    Scene& s = scene();
    if (s.ok) {
        gWX500 = &s.wx;
        fillRoute();
        // Settle the view and run every rebuild stage once.
        renderMapContent(*s.dc);
        gMapView.viewChangeTick.store(host::tick() - kMapSettleMs);
        for (int i = 0; i < 12; ++i) renderMapContent(*s.dc);
    }
    againstCopy(state, [](host::DrawContext& dc) {
        renderMapContent(dc);
        drawMapPage(dc);
    });
    gWX500 = nullptr;
}

void BM_DeclutterIsFreeAndMark(benchmark::State& state)
{
    DeclutterGrid grid;
    unsigned seed = 12345;
    int labels = 0;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        const int x = static_cast<int>(seed >> 8) % 420 - 20;
        const int y = static_cast<int>(seed >> 20) % 250 - 10;
        if (grid.isFree(x, y, 40, 11)) grid.mark(x, y, 40, 11);
        if (++labels == 30) {
            grid.bits.fill(0);
            labels = 0;
        }
        benchmark::DoNotOptimize(grid.bits);
    }
}

BENCHMARK(BM_VectorLayersWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorLayersAfterOriginReset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeclutterIsFreeAndMark);

}  // namespace map_vector_layers_bench
