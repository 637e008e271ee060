// The obstacle layer with 2,000 obstacles around the sample start (47.45N 122.31W) on the 400 x 240
// map picture: one render of the layer over its list (no reload), as a multiple of one full-screen
// copy ("copies") with heap allocations per render, and the flight display's obstacle lines
// (every second call reloads the shared list, as on the unit).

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
#include "map/map_view.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/writer/nav_db_writer.h"
#include "pfd/obstacle_layer.h"
#include "pfd/pfd_geometry.h"
#include "plan/map_view_state.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "settings/map_settings.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace obstacle_layer_bench {

// The start position is used twice: as the centre of the obstacle spread and as the own position
// set in the scene. The bounds passed to drawObstacleLayer (47 to 48 and -123 to -121.6) therefore
// contain the whole spread, which reaches about ±0.33° of latitude and ±0.49° of longitude from
// here.
constexpr float kObstacleBenchLat = 47.45f;
constexpr float kObstacleBenchLon = -122.31f;
constexpr int kObstacleBenchCount = 2000;

// The scene holds the temporary unit root, the 400 x 240 draw context and the open database. db
// stays null when the build or the open fails, and obstacleBenchScene then hands out nullptr.
struct ObstacleBenchScene {
    std::filesystem::path root;
    std::unique_ptr<host::DrawContext> dc;
    std::unique_ptr<NavDatabase> db;
};

// A unit root with a nav.db of obstacles spread over 20 nm around the start; made once, never freed
// (the lists hold the database's records until exit).
ObstacleBenchScene* obstacleBenchScene()
{
    // The lambda runs once per process, so a failed build is not retried. Every later call sees
    // the same null db and every benchmark skips.
    static ObstacleBenchScene* scene = [] {
        auto* s = new ObstacleBenchScene;
        NavDbWriter w;
        w.header.version = 2;
        for (int i = 0; i < kObstacleBenchCount; ++i) {
            const double angle = i * 2.399963;  // golden angle: an even spread
            // The radius grows with the square root of the index, so each point covers an equal
            // share of the disc's area. For example, i = 0 gives 20·√(0.5/2000) ≈ 0.32 nm and i =
            // 1999 gives about 20 nm.
            const double nm = 20.0 * std::sqrt((i + 0.5) / kObstacleBenchCount);
            // One degree of latitude is taken as 60 nm. Longitude is widened by dividing by
            // 0.6757, close to the cosine of the start latitude, so the spread stays round on the
            // ground.
            const double lat = kObstacleBenchLat + nm * std::cos(angle) / 60.0;
            const double lon = kObstacleBenchLon + nm * std::sin(angle) / (60.0 * 0.6757);
            // Heights run from 100 to 1599 and top = 300 + height + 0..399, so top is always above
            // height. For example, i = 1 gives height 137 and top 300 + 137 + 13 = 450. Both fit
            // in 16 bits and are written low byte first.
            const int height = 100 + (i * 37) % 1500;
            const int top = 300 + height + (i * 13) % 400;
            w.addPointDegrees(2, lat, lon,
                              {static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8),
                               static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(top >> 8)});
        }
        std::string bytes;
        // If the build fails, the scene returns without a root or database.
        if (!w.build(bytes)) return s;
        // The process id in the directory name keeps concurrent runs apart. The directory is left
        // in place.
        s->root = std::filesystem::temp_directory_path() / ("rz-obstacle-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(s->root / "fs" / "FlashFX Disk");
        std::ofstream(s->root / "fs" / "FlashFX Disk" / "nav.db", std::ios::binary) << bytes;
        host::HostOptions o;
        o.unitRoot = s->root.string();
        // The options must be set before the open, so that the unit path below resolves under this
        // root's fs directory, where nav.db was just written.
        host::setOptions(o);
        host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        s->db = std::make_unique<NavDatabase>();
        // On a failed open the database is dropped, so the scene counts as unavailable.
        if (!s->db->open(f)) {
            s->db.reset();
            return s;
        }
        // GDI resources are created on the context before any drawing. The map view then spans the
        // whole picture, with 0..399 and 0..239 as inclusive corners.
        s->dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*s->dc);
        setCurrentPage(PageId::Map);
        initMapView(*s->dc, 0, 0, 399, 239);
        setMapScale(20);
        // The own position is set in degrees, in radians (0.017453292 = π/180) and as the cosine
        // of the latitude. updateMapCentre runs after these are set.
        gOwnLat = kObstacleBenchLat;
        gOwnLon = kObstacleBenchLon;
        gOwnLatRad = kObstacleBenchLat * 0.017453292f;
        gOwnLonRad = kObstacleBenchLon * 0.017453292f;
        gCosOwnLat = std::cos(kObstacleBenchLat * 0.017453292f);
        updateMapCentre();
        // Valid altitude, a valid position, barometric altitude, vertical speed and ground speed
        // make up the aircraft state the obstacle code sees.
        AhrsData ahrs;
        ahrs.altitudeValid = true;
        gAhrsData.publish(ahrs);
        gAhrsCurrent = 1;
        gPositionValid = 1;
        gBaroAltitude = 1200;
        gVerticalSpeed = 500.0f;
        gGroundSpeed = 120.0f;
        // The figure 20 is the same as the spread's radius in nm.
        gMaxObstructionsDistance = 20;
        // Only a raw pointer is published. It stays valid because the scene and its database are
        // never freed.
        gNavDatabase.store(s->db.get());
        return s;
    }();
    return scene->db ? scene : nullptr;
}

void BM_ObstacleLayerRender(benchmark::State& state)
{
    ObstacleBenchScene* scene = obstacleBenchScene();
    if (!scene) {
        state.SkipWithError("no obstacle database");
        return;
    }
    // One untimed render with rebuildStage at 1 lets the layer fill its list. Setting it back to 0
    // means the timed renders only draw over that list.
    gMapView.rebuildStage.store(1);
    drawObstacleLayer(*scene->dc, 48.0f, -123.0f, 47.0f, -121.6f);
    gMapView.rebuildStage.store(0);
    const double copy = bench::fullScreenCopyNs();
    // The allocation count is taken after the warm-up render, so the list's own allocations are
    // not charged to the timed renders.
    const std::uint64_t allocations = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) drawObstacleLayer(*scene->dc, 48.0f, -123.0f, 47.0f, -121.6f);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    state.counters["listed"] = gMapView.obstacleCount;
    // This is the render time as a multiple of a full-screen copy. For example, 50,000 ns per
    // render against a 25,000 ns copy gives 2.0.
    state.counters["copies"] = ns / copy;
    state.counters["allocs_per_render"] =
        static_cast<double>(bench::allocationCount() - allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ObstacleLayerRender)->Unit(benchmark::kMicrosecond);

void BM_PfdObstacleLines(benchmark::State& state)
{
    ObstacleBenchScene* scene = obstacleBenchScene();
    if (!scene) {
        state.SkipWithError("no obstacle database");
        return;
    }
    // The attitude centre (200, 120) is the middle of the 400 x 240 picture, and the heading tape
    // is centred on the same x.
    AttitudeGeometry attitude;
    attitude.centreX = 200;
    attitude.centreY = 120;
    attitude.pixelsPerDegree = 8;
    HeadingTapeGeometry heading;
    heading.centreX = 200;
    heading.pixelsPerDegree = 5.0f;
    const double copy = bench::fullScreenCopyNs();
    const auto start = std::chrono::steady_clock::now();
    // Unlike the render benchmark, this one has no warm-up call before timing and counts no
    // allocations.
    for (auto _ : state) drawPfdObstacles(*scene->dc, attitude, heading);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    // The count is read after the loop, so it reflects the list left by the last call.
    state.counters["listed"] = gNearbyObstacleCount;
    state.counters["copies"] = ns / copy;
}
BENCHMARK(BM_PfdObstacleLines)->Unit(benchmark::kMicrosecond);

}  // namespace obstacle_layer_bench
