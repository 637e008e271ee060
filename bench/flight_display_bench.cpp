// The flight display: computeFlightData once per attitude packet, the attitude indicator's draw
// time per frame in a level and a banked state, and whole flight-display pages through the frame's
// page dispatch (page Pfd and the split page PfdEngine), each also as a multiple of one
// full-screen copy (400 x 240) in the counter "copies"; the pages count heap allocations a frame.
// On a nav.db built from the public airport data (RZ_OURAIRPORTS_DIR, else
// ../shared/data/ourairports, else the sample's regional extract in sample/ourairports, as the
// map's point layers bench does): page Pfd on an approach with the annunciators, the VSI, the AOA gauge, the
// runways around Seattle and a message, and queryAirportsInBox for a 20 nm box.
#include "app/page_dispatch.h"
#include "base/back_buffer.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "bench/support/allocation_counter.h"
#include "bench/support/screen_copy.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "pfd/attitude_indicator.h"
#include "pfd/heading_tape.h"
#include "pfd/pfd_drawing.h"
#include "pfd/pfd_geometry.h"
#include "pfd/servo_link.h"
#include "pfd/wind_vector.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data.h"
#include "sensors/air_data_values.h"
#include "sensors/flight_data.h"
#include "sensors/gps_receivers.h"
#include "sensors/steering_outputs.h"
#include "sensors/vertical_steering.h"
#include "sensors/waypoint_hold.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"

#include "engine/engine_monitor_reader.h"
#include "pfd/data_fields.h"

#include "base/geo/geodesy.h"
#include "host/files.h"
#include "host/options.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "pfd/area_queries.h"
#include "pfd/pfd_messages.h"
#include "pfd/pfd_runways.h"
#include "pfd/runway_advisory.h"
#include "sensors/angle_of_attack.h"
#include "settings/autopilot_function_settings.h"
#include "tools/navdb-build/navdb_build.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

void setAttitude(float rollDeg, float pitchDeg)
{
    AhrsData data;
    data.attitudeValid = true;
    data.altitudeValid = true;
    data.airspeedValid = true;
    data.softwareMajor = 1;
    data.roll = rollDeg * 0.017453292f;
    data.pitch = pitchDeg * 0.017453292f;
    data.airspeed = 200.0f;
    data.pressureAltitude = 5000;
    data.accelRoll = 0.02f;
    gAhrsData.publish(data);
    gAhrsCurrent.store(1);
    computeAirData();
}


// Argument 0: steering idle (no usable heading, vertical functions not engaged). Argument 1:
// steering active: GPS course mode with its probe, an altitude capture in progress, both servos
// engaged (through another display's reports, so the servo-tuned laws run).
void BM_ComputeFlightData(benchmark::State& state)
{
    const bool active = state.range(0) != 0;
    setAttitude(10.0f, 3.0f);
    static ServoLink* link = new ServoLink();
    if (active) {
        setOwnPosition(45.0f, 7.0f);
        gPositionValid.store(1);
        gDestinationValid.store(1);
        gNavSource.store(kNavGps1);
        gLateralApMode.store(0);
        gWaypointHoldState.store(1);
        gSelectedCourse.store(0.3f);
        GpsWaypoint w;
        w.destinationLatPresent = w.destinationLonPresent = 1;
        w.destinationLat = 44.9f;  // behind the aircraft: the probe walks several steps
        w.destinationLon = 7.0f;
        gGpsDestination = w;
        std::uint8_t engaged[8] = {4, 0, 0, 0, 0, 0, 0, 0};
        link->acceptRemoteState(kServoPitch, engaged);
        link->acceptRemoteState(kServoRoll, engaged);
        gServoLink.store(link);
        gAutopilotTargetAltitude.store(5040);
    } else {
        gServoLink.store(nullptr);
        gDestinationValid.store(0);
    }
    std::uint64_t packets = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        if (active) {
            link->noteRemotePresence();
            gAltitudeCaptureState.store(3);
            gAltitudeCaptureTarget.store(5040);
        }
        computeFlightData();
        ++packets;
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_packet"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(packets ? packets : 1);
    gServoLink.store(nullptr);
}
BENCHMARK(BM_ComputeFlightData)->Arg(0)->Arg(1);

void BM_AttitudeIndicator(benchmark::State& state)
{
    static std::unique_ptr<host::DrawContext> dc;
    if (!dc) {
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        initPfdGeometry(*dc);
    }
    gSlipIndicator.store(1);
    gTurnRateIndicator.store(1);
    setAttitude(static_cast<float>(state.range(0)), 4.0f);
    const double copy = bench::fullScreenCopyNs();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        drawAttitudeIndicator(*dc, gAttitudeGeometry, gHeadingTapeGeometry);
        benchmark::ClobberMemory();
    }
    const auto end = std::chrono::steady_clock::now();
    const double perFrame =
        std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(state.iterations());
    state.counters["copies"] = perFrame / copy;
}
// Roll 0 (ladder in the stock font) and 20 degrees (a rotated ladder font made every frame).
BENCHMARK(BM_AttitudeIndicator)->Arg(0)->Arg(20);

// A whole flight-display page as the frame draws it, in a climbing turn with the wind shown, the
// bug off scale and the track marker on. Argument: the page (1 Pfd, 4 PfdEngine).
void BM_FlightDisplayPage(benchmark::State& state)
{
    static bool made = false;
    if (!made) {
        createBackBuffer(nullptr, 400, 240);
        createGdiResources(*gBackBuffer.dc);
        initPfdGeometry(*gBackBuffer.dc);
        made = true;
    }
    const auto page = static_cast<PageId>(state.range(0));
    setCurrentPage(page);
    setAttitude(15.0f, 5.0f);
    gHeadingValid.store(1);
    gMagneticHeadingValid.store(1);
    gPositionValid.store(1);
    gTrueHeading.store(0.6f);
    gTrack.store(0.65f);
    gHeadingBug.store(2.5f);
    gSelectedCourse.store(0.7f);
    gWindValid.store(1);
    gWindIndicatorMode.store(2);
    gDigitalHeadCrossWindDisplay.store(1);
    gWindDirection.store(4.0f);
    gWindSpeed.store(18.0f);
    host::DrawContext& dc = *gBackBuffer.dc;
    drawPage(dc, page, host::tick());  // lays the tapes out for the page
    const double copy = bench::fullScreenCopyNs();
    const std::uint64_t before = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        drawPage(dc, page, host::tick());
        benchmark::ClobberMemory();
    }
    const auto end = std::chrono::steady_clock::now();
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocationCount() - before) / frames;
    state.counters["copies"] = std::chrono::duration<double, std::nano>(end - start).count() / frames / copy;
    setCurrentPage(PageId::Boot);
}
// The heading tape and the wind vector alone on page Pfd.
void BM_HeadingTapeAndWind(benchmark::State& state)
{
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    initPfdGeometry(dc);
    setCurrentPage(PageId::Pfd);
    gHeadingValid.store(1);
    gPositionValid.store(1);
    gTrueHeading.store(0.6f);
    gTrack.store(0.65f);
    gHeadingBug.store(2.5f);
    gWindValid.store(1);
    gWindIndicatorMode.store(2);
    gDigitalHeadCrossWindDisplay.store(1);
    gWindDirection.store(4.0f);
    gWindSpeed.store(18.0f);
    drawHeadingTape(dc, gHeadingTapeGeometry);
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        drawHeadingTape(dc, gHeadingTapeGeometry);
        drawWindVector(dc, gWindArrowPfd);
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(state.iterations());
    setCurrentPage(PageId::Boot);
}
BENCHMARK(BM_HeadingTapeAndWind);

BENCHMARK(BM_FlightDisplayPage)->Arg(static_cast<int>(PageId::Pfd))->Arg(static_cast<int>(PageId::PfdEngine));

// The airspeed tape (with the bottom row and both data boxes), the speed box and the altitude
// tape (with its boxes) on page Pfd (argument 0) and on a split page (1), per frame, as a multiple
// of one full-screen copy, and the heap allocations per frame (there should be none).
void BM_Tapes(benchmark::State& state)
{
    static std::unique_ptr<host::DrawContext> dc;
    if (!dc) {
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        initPfdGeometry(*dc);
    }
    const bool split = state.range(0) != 0;
    setCurrentPage(split ? PageId::PfdMap : PageId::Pfd);
    layoutPfdTapes(*dc, split ? kPfdLayoutSplit : kPfdLayoutFull, 1);
    setAttitude(0.0f, 2.0f);
    gDataBoxes.store(1);
    gSpeedBug1X.store(80);
    gAltitudePresets[kDecisionAltitude].store(4400);
    gVerticalSteeringMode.store(4);
    drawAirspeedTape(*dc);  // the first frame fills the glyph caches
    drawSpeedBox(*dc);
    drawAltitudeTape(*dc, gPfdAltitudeBox);
    const double copy = bench::fullScreenCopyNs();
    const std::uint64_t before = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        drawAirspeedTape(*dc);
        drawSpeedBox(*dc);
        drawAltitudeTape(*dc, gPfdAltitudeBox);
        benchmark::ClobberMemory();
    }
    const auto end = std::chrono::steady_clock::now();
    const double frames = static_cast<double>(state.iterations());
    // Counted before the counters map grows.
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocationCount() - before) / frames;
    state.counters["copies"] = std::chrono::duration<double, std::nano>(end - start).count() / frames / copy;
    gAltitudePresets[kDecisionAltitude].store(kAltitudePresetUnset);
    setCurrentPage(PageId::Pfd);
}
BENCHMARK(BM_Tapes)->Arg(0)->Arg(1);


// formatDataField per cell, by kind, with every source current: the destination identifier, ETE,
// range and bearing (each copies the destination under its mutex), RPM, engine aux 1, outside air
// temperature, vertical speed and a label.
void BM_FormatDataField(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    setAttitude(0.0f, 0.0f);
    GpsWaypoint w;
    w.valid = true;
    w.destination.assign("KOSH");
    w.rangePresent = w.closingSpeedPresent = w.bearingPresent = 1;
    w.range = 42.5f;
    w.closingSpeed = 118.0f;
    w.bearing = 271.3f;
    {
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination = w;
    }
    gDestinationValid.store(1);
    gEngineDataValid.store(1);
    {
        EngineData engine;
        engine.rpm = 2450;
        engine.aux[0] = 245;
        gEngineData.publish(engine);
    }
    std::uint64_t cells = 0;
    const std::uint64_t before = bench::allocationCount();
    wchar_t text[kDataFieldTextSize];
    for (auto _ : state) {
        formatDataField(text, kind);
        benchmark::DoNotOptimize(text);
        ++cells;
    }
    state.counters["allocs_per_cell"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(cells ? cells : 1);
    gEngineDataValid.store(0);
    gDestinationValid.store(0);
}
BENCHMARK(BM_FormatDataField)
    ->Arg(kFieldDestinationId)
    ->Arg(kFieldDestinationEte)
    ->Arg(kFieldDestinationRange)
    ->Arg(kFieldDestinationBearing)
    ->Arg(kFieldRpm)
    ->Arg(kFieldEngineAux1)
    ->Arg(kFieldOutsideAirTemperature)
    ->Arg(kFieldVerticalSpeed)
    ->Arg(kFieldLabelRpm);


constexpr float kFdbCentreLat = 47.45f;  // Seattle: several airports within 20 nm
constexpr float kFdbCentreLon = -122.31f;

// The nav.db built once from the airport data into a unit root in the temporary folder, and
// opened and published; null (the benchmarks skip) without the data.
NavDatabase* fdbNavDatabase()
{
    static NavDatabase* published = nullptr;
    static bool made = false;
    if (made) return published;
    made = true;
    namespace fs = std::filesystem;
    std::vector<fs::path> folders;
    if (const char* env = std::getenv("RZ_OURAIRPORTS_DIR")) folders.emplace_back(env);
    folders.push_back(fs::path(RZ_SOURCE_DIR) / ".." / "shared" / "data" / "ourairports");
    folders.push_back(fs::path(RZ_SOURCE_DIR) / ".." / ".." / "shared" / "data" / "ourairports");
    // A clone on its own: the sample's regional extract, which holds the airports around the centre.
    folders.push_back(fs::path(RZ_SOURCE_DIR) / "sample" / "ourairports");
    std::string folder;
    for (const fs::path& f : folders)
        if (folder.empty() && fs::exists(f / navdbbuild::kAirportsFile)) folder = f.string();
    if (!folder.empty()) std::fprintf(stderr, "flight display bench: nav.db from %s\n", folder.c_str());
    navdbbuild::SourceTables tables;
    navdbbuild::BuildCounts counts;
    std::string bytes, error;
    if (folder.empty() || !navdbbuild::readSourceTables(folder, tables, &error) ||
        !navdbbuild::buildNavDb(tables, {}, bytes, &counts, &error)) {
        std::fprintf(stderr, "navdb-build (%s): %s\n", folder.c_str(), error.c_str());
        return nullptr;
    }
    static const fs::path root = fs::temp_directory_path() / ("rz-flight-display-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "fs" / "FlashFX Disk");
    std::ofstream(root / "fs" / "FlashFX Disk" / "nav.db", std::ios::binary).write(bytes.data(), bytes.size());
    std::atexit([] { std::filesystem::remove_all(root); });
    host::HostOptions o;
    o.unitRoot = root.string();
    host::setOptions(o);
    host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                    host::Disposition::openExisting);
    // Never destroyed: the flight display keeps airport records of it until exit.
    auto* db = new NavDatabase();
    if (!db->open(f)) return nullptr;
    gNavDatabase.store(db);
    published = db;
    return published;
}

// Page Pfd on an ILS approach near Seattle: the annunciator column (HDG, ILS armed), the VSI in a
// descent, the AOA gauge, the artificial runways of the airports around and a message waiting
// for ACK; per frame as a multiple of one full-screen copy, with the heap allocations per frame.
void BM_FlightDisplayApproachPage(benchmark::State& state)
{
    if (!fdbNavDatabase()) {
        state.SkipWithError("no nav.db (navdb-build failed or no data folder)");
        return;
    }
    static bool made = false;
    if (!made) {
        createBackBuffer(nullptr, 400, 240);
        createGdiResources(*gBackBuffer.dc);
        initPfdGeometry(*gBackBuffer.dc);
        made = true;
    }
    setCurrentPage(PageId::Pfd);
    setAttitude(0.0f, -2.5f);
    setOwnPosition(kFdbCentreLat - 0.08f, kFdbCentreLon);
    gPositionValid.store(1);
    gPositionStale.store(0);
    gHeadingValid.store(1);
    gMagneticHeadingValid.store(1);
    gTrueHeading.store(0.0f);
    gTrack.store(0.0f);
    gVerticalSpeed.store(-600.0f);
    gArtificialRunways.store(1);
    gHeadingMode.store(1);
    gApproachMode.store(kApproachIls);
    gAngleAttackAoa.store(1);
    gAoaPitchOffset.store(0);
    gPitchLimitIndicator.store(1);
    gOptimalAoaMultiplier.store(140);
    gAngleOfAttack.store(6.0f);
    host::DrawContext& dc = *gBackBuffer.dc;
    gHitsGlideslopeTick.store(host::tick() | 1);  // waits for ACK: shown every frame
    for (int i = 0; i < 3; ++i) drawPage(dc, PageId::Pfd, host::tick());  // lays out, queries the runways
    const double copy = bench::fullScreenCopyNs();
    const std::uint64_t before = bench::allocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        drawPage(dc, PageId::Pfd, host::tick());
        benchmark::ClobberMemory();
    }
    const auto end = std::chrono::steady_clock::now();
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(bench::allocationCount() - before) / frames;
    state.counters["copies"] = std::chrono::duration<double, std::nano>(end - start).count() / frames / copy;
    gHitsGlideslopeTick.store(0);
    gArtificialRunways.store(0);
    gAngleAttackAoa.store(0);
    gHeadingMode.store(0);
    gApproachMode.store(kApproachOff);
    releasePfdRunwayAirports();
    setCurrentPage(PageId::Boot);
}
BENCHMARK(BM_FlightDisplayApproachPage);

// queryAirportsInBox for a 20 nm box around the centre (the records fetched and released each
// time), with the airports found and the heap allocations per query.
void BM_QueryAirportsInBox20Nm(benchmark::State& state)
{
    if (!fdbNavDatabase()) {
        state.SkipWithError("no nav.db (navdb-build failed or no data folder)");
        return;
    }
    float north = 0, west = 0, south = 0, east = 0;
    computeLatLonBox(20.0f, kFdbCentreLat, kFdbCentreLon, &north, &west, &south, &east);
    AirportRecord** records = nullptr;
    int count = 0;
    std::uint64_t queries = 0;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        queryAirportsInBox(north, west, south, east, records, count);
        benchmark::DoNotOptimize(records);
        releaseQueriedRecords(records, count);
        ++queries;
    }
    state.counters["allocs_per_query"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(queries ? queries : 1);
    queryAirportsInBox(north, west, south, east, records, count);
    state.counters["airports"] = count;
    releaseQueriedRecords(records, count);
}
BENCHMARK(BM_QueryAirportsInBox20Nm);

}  // namespace
