// The map cursor and the nearest lists on writer-made nav.db files:
//
// - updateMapCursor's rebuild of its candidate list with 3,000 fixes inside the window (the list
//   is collected, then sorted by the pass sort, which is quadratic) as a multiple of one
//   full-screen copy ("copies"), since it runs inside the map page's frame;
// - one NEAREST AIRPORTS load (query of the 200 nm box around the centre, distances, the pass
//   sort) as a multiple of the plain queryAirportsInBox of the same box ("query_ratio"), which
//   shows what the sort costs. The box holds 1,800 airports: the count of the public US airport
//   table's densest 200 nm box (around 41N 87W), spread evenly.

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "bench/support/screen_copy.h"
#include "host/draw_context.h"
#include "host/file.h"
#include "host/options.h"
#include "host/picture.h"
#include "host/time.h"
#include "map/map_cursor.h"
#include "map/map_layer_cache.h"
#include "map/map_view.h"
#include "map/navaid_layer.h"
#include "map/nearest_lists.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/obj_buf.h"
#include "navdb/writer/nav_db_writer.h"
#include "pfd/area_queries.h"
#include "plan/map_projection.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "settings/map_settings.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace map_cursor_nearest_bench {

constexpr float kCursorBenchLat = 47.45f;
constexpr float kCursorBenchLon = -122.31f;
constexpr float kNearestBenchLat = 41.0f;
constexpr float kNearestBenchLon = -87.0f;
constexpr int kCursorBenchFixes = 3000;
constexpr int kNearestBenchAirports = 1800;
const wchar_t* const kCursorBenchDbPath = L"\\FlashFX Disk\\nav.db";

// An identifier: a letter and a number.
std::string benchIdent(char letter, int number)
{
    char text[16];  // room for any int
    std::snprintf(text, sizeof text, "%c%d", letter, number);
    return text;
}

std::vector<std::uint8_t> cursorBenchFixBody(const std::string& ident)
{
    // Length, identifier, flags 0, no pairs.
    std::vector<std::uint8_t> b(ident.size() + 3, 0);
    b[0] = static_cast<std::uint8_t>(ident.size());
    std::copy(ident.begin(), ident.end(), b.begin() + 1);
    return b;
}

std::vector<std::uint8_t> nearestBenchAirportBody(const std::string& ident, float lat, float lon)
{
    auto* record = new AirportRecord(nullptr, "FIELD", ident.c_str(), nullptr, nullptr, lat, lon, 0.0f, 600, 0, 0, 2);
    std::vector<std::uint8_t> body(record->size());
    ObjBufWriter w(body.data());
    record->serialise(w);
    record->release();
    return body;
}

// A unit root in the temporary folder with one nav.db holding both sets; made once and kept (the
// view's lists hold the database's records until exit).
struct CursorBenchScene {
    std::filesystem::path root;
    std::unique_ptr<NavDatabase> db;
    std::unique_ptr<host::DrawContext> dc;
};

CursorBenchScene* cursorBenchScene()
{
    static CursorBenchScene* scene = [] {
        auto* s = new CursorBenchScene;
        NavDbWriter w;
        // 3,000 fixes on a 60 x 50 grid within 5 nm of the cursor centre.
        for (int i = 0; i < kCursorBenchFixes; ++i) {
            const double lat = kCursorBenchLat + ((i / 60) - 24.5) * 0.003;
            const double lon = kCursorBenchLon + ((i % 60) - 29.5) * 0.0035;
            w.addPointDegrees(9, lat, lon, cursorBenchFixBody(benchIdent('F', i)));
        }
        // 1,800 airports spread over the 200 nm box around the nearest centre.
        const double dLat = 200.0 / 60.0, dLon = dLat / std::cos(kNearestBenchLat * 0.017453292519943295);
        for (int i = 0; i < kNearestBenchAirports; ++i) {
            const double lat = kNearestBenchLat - dLat + 2.0 * dLat * ((i / 45) + 0.5) / 40.0;
            const double lon = kNearestBenchLon - dLon + 2.0 * dLon * ((i % 45) + 0.5) / 45.0;
            w.addPointDegrees(0, lat, lon,
                              nearestBenchAirportBody(benchIdent('A', i), static_cast<float>(lat),
                                                      static_cast<float>(lon)));
        }
        w.header.version = 2;
        std::string bytes, why;
        if (!w.build(bytes, &why)) {
            std::fprintf(stderr, "nav.db: %s\n", why.c_str());
            return s;
        }
        s->root = std::filesystem::temp_directory_path() / ("rz-cursor-nearest-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(s->root / "fs" / "FlashFX Disk");
        std::ofstream(s->root / "fs" / "FlashFX Disk" / "nav.db", std::ios::binary).write(bytes.data(), bytes.size());
        host::HostOptions o;
        o.unitRoot = s->root.string();
        host::setOptions(o);
        host::File f = host::File::open(kCursorBenchDbPath, host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        auto db = std::make_unique<NavDatabase>();
        if (!db->open(f)) return s;
        s->db = std::move(db);
        s->dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*s->dc);
        setCurrentPage(PageId::MapNorthUp);
        initMapView(*s->dc, 0, 0, 399, 239);
        gMapView.northUp.store(1);
        gNavDatabase.store(s->db.get());
        return s;
    }();
    return scene->db ? scene : nullptr;
}

void placeBenchCentre(float lat, float lon)
{
    setOwnPosition(lat, lon);
    gPositionValid.store(1);
    updateMapCentre();
}

void BM_MapCursorRebuild3000(benchmark::State& state)
{
    CursorBenchScene* scene = cursorBenchScene();
    if (!scene) {
        state.SkipWithError("no nav.db");
        return;
    }
    placeBenchCentre(kCursorBenchLat, kCursorBenchLon);
    setMapScale(20);
    MapView& v = gMapView;
    if (!replaceLayerList(*scene->db, 9,
                          layerQueryBox(kCursorBenchLat + 0.2f, kCursorBenchLon - 0.3f, kCursorBenchLat - 0.2f,
                                        kCursorBenchLon + 0.3f),
                          [](NavRecord&) -> MapLayerCache* { return new FixLayerCache; }, false, v.fixRecords,
                          v.fixCount, nullptr)) {
        state.SkipWithError("fix query failed");
        return;
    }
    host::ManualClock clock(100000);
    const double copy = bench::fullScreenCopyNs();
    std::chrono::duration<double, std::nano> spent{0};
    for (auto _ : state) {
        // Each step after 10 s: the candidate list is rebuilt, then the selection moves one on.
        clock.advance(11000);
        gCursorCycle.cursorStep.fetch_add(1);
        const auto start = std::chrono::steady_clock::now();
        updateMapCursor(*scene->dc, 0.0f);
        spent += std::chrono::steady_clock::now() - start;
        benchmark::ClobberMemory();
    }
    state.counters["fixes"] = v.fixCount;
    state.counters["candidates"] = gCursorCycle.candidateCount;
    state.counters["copies"] = spent.count() / static_cast<double>(state.iterations()) / copy;
    freeMapCursor();
}
BENCHMARK(BM_MapCursorRebuild3000)->Unit(benchmark::kMicrosecond);

void BM_NearestAirportsLoad(benchmark::State& state)
{
    if (!cursorBenchScene()) {
        state.SkipWithError("no nav.db");
        return;
    }
    placeBenchCentre(kNearestBenchLat, kNearestBenchLon);
    float n = 0, w = 0, s = 0, e = 0;
    getMapViewBox(200.0f, &n, &w, &s, &e);
    AirportRecord** plain = nullptr;
    int plainCount = 0;
    // The plain query of the same box, measured first as the yardstick.
    const auto q0 = std::chrono::steady_clock::now();
    constexpr int kQueries = 20;
    for (int i = 0; i < kQueries; ++i) queryAirportsInBox(n, w, s, e, plain, plainCount);
    const double queryNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - q0).count() / kQueries;
    releaseQueriedRecords(plain, plainCount);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        loadNearestAirports();
        benchmark::ClobberMemory();
    }
    const double loadNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                          static_cast<double>(state.iterations());
    state.counters["airports"] = gNearestCount.load();
    state.counters["query_us"] = queryNs / 1000.0;
    state.counters["query_ratio"] = queryNs > 0.0 ? loadNs / queryNs : 0.0;
    freeNearestLists();
}
BENCHMARK(BM_NearestAirportsLoad)->Unit(benchmark::kMicrosecond);

}  // namespace map_cursor_nearest_bench
