// The database container on a synthetic worldwide nav.db from the writer: about 300,000 point
// records of realistic sizes (airports, navaids and fixes, denser where airports are dense) and
// 5,000 boxed areas.
//
// - open with verify;
// - area queries over 50 nm and 300 nm boxes with the position of each result, cold (a database
//   just opened: cells and blocks load) and warm;
// - a cold block load as a ratio to zlib's own uncompress of the same bytes ("ratio_to_uncompress");
// - the warm 300 nm query with each result's record as a fraction of the frame's 100 ms map wait
//   ("fraction_of_100ms"), within which one rebuild stage of a render pass must fit.
//
// Records are decoded by a small decoder of this program's own (the record kinds' decoders read
// their bodies the same way: once, on first request).

#include "bench/support/allocation_counter.h"
#include "host/file.h"
#include "host/options.h"
#include "navdb/nav_database.h"
#include "navdb/nav_record_factory.h"
#include "navdb/writer/nav_db_writer.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace {

// Host path of the database file; the unit root set in NavDbBenchRoot's constructor places it
// under that root's fs folder, where the constructor writes nav.db.
const wchar_t* const kNavDbBenchPath = L"\\FlashFX Disk\\nav.db";

// A stand-alone record that carries only its kind and the number of body bytes its decoder read,
// with no position and nothing to serialise.
class NavDbBenchRecord : public NavRecord {
public:
    // setLoaded is called at construction, so the record is complete as soon as the decoder
    // returns it.
    NavDbBenchRecord(std::uint32_t kind, std::uint32_t bytes) : kind_(kind), bytes_(bytes) { setLoaded(); }
    std::uint32_t kind() const override { return kind_; }
    float latitude() const override { return 0; }
    float longitude() const override { return 0; }
    void serialise(ObjBufWriter&) const override {}
    std::uint32_t size() const override { return bytes_; }

private:
    std::uint32_t kind_;
    std::uint32_t bytes_;
};

// Decoder registered for every kind in this benchmark. A leading 255 marks a reference: a cell and
// an index follow, and context resolves them to a record held elsewhere. Any other body is read to
// its end in 512-byte pieces, so the decode cost grows with the record's size. For example, a
// 90-byte body reads its first byte, then one piece of 89, giving total 90.
NavRecord* decodeNavDbBenchRecord(const NavDecodeContext& context, ObjBufReader& body)
{
    const std::uint8_t first = body.readU8();
    if (first == 255) {
        const std::uint16_t cell = body.readU16();
        const std::uint16_t index = body.readU16();
        return context.resolveReference(cell, index);
    }
    std::uint8_t copy[512];
    // Starts at 1 to count the leading byte already read.
    std::uint32_t total = 1;
    while (body.remaining() > 0) {
        const std::uint32_t n = body.remaining() < sizeof copy ? body.remaining() : sizeof copy;
        body.readBytes(copy, n);
        total += n;
    }
    return new NavDbBenchRecord(context.kind, total);
}

// Centre of a cluster of records, its spread in degrees, and the share of records drawn from it.
struct NavDbBenchCentre {
    double lat, lon, spread, weight;
};

// Where airports are dense: North America, Europe, then the rest.
const NavDbBenchCentre kNavDbBenchCentres[] = {
    {39, -95, 9, 0.40}, {48, 8, 6, 0.25}, {-28, 140, 8, 0.07}, {-15, -50, 10, 0.07},
    {35, 110, 10, 0.06}, {20, 78, 7, 0.05}, {5, 20, 15, 0.05}, {60, 60, 20, 0.05},
};

// A unit root in the temporary folder with the synthetic nav.db, made once.
class NavDbBenchRoot {
public:
    NavDbBenchRoot()
    {
        // Decoders for the three point kinds (0, 1, 9) and the area kind 3 must be registered
        // before any database is opened and decoded.
        for (std::uint32_t kind : {0u, 1u, 3u, 9u}) registerNavRecordDecoder(kind, &decodeNavDbBenchRecord);
        // The process id keeps concurrent runs in separate folders.
        root_ = std::filesystem::temp_directory_path() / ("rz-navdb-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "fs" / "FlashFX Disk");
        NavDbWriter w;
        w.header.title = "Synthetic worldwide";
        // A fixed seed makes the same file on every run.
        std::mt19937 random(26);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::normal_distribution<double> normal(0.0, 1.0);
        // Picks a cluster by its weight: pick is uniform in [0, 1), and each weight is subtracted
        // until pick is no longer above 0. With pick 0.5, 0.5 − 0.40 = 0.10 passes North America,
        // and 0.10 − 0.25 falls in Europe. Latitude is clamped to ±85 and longitude is wrapped
        // into [−180, 180). If rounding leaves pick above 0 after the last weight, the point is
        // spread uniformly instead.
        auto place = [&](double& lat, double& lon) {
            double pick = unit(random);
            for (const NavDbBenchCentre& c : kNavDbBenchCentres) {
                if ((pick -= c.weight) > 0) continue;
                lat = std::fmax(-85, std::fmin(85, c.lat + normal(random) * c.spread));
                // Longitude is spread 1.5 times wider than latitude.
                lon = c.lon + normal(random) * c.spread * 1.5;
                if (lon >= 180) lon -= 360;
                if (lon < -180) lon += 360;
                return;
            }
            lat = unit(random) * 170 - 85;
            lon = unit(random) * 360 - 180;
        };
        // Body length is uniform in [min, max). Bytes fall in 32..95, and the first is set to 1,
        // so generated bodies take the decoder's copying path rather than the reference path.
        auto body = [&](std::size_t min, std::size_t max) {
            std::vector<std::uint8_t> b(min + static_cast<std::size_t>(unit(random) * static_cast<double>(max - min)));
            for (std::uint8_t& x : b) x = static_cast<std::uint8_t>(random() % 64 + 32);  // text-like
            b[0] = 1;
            return b;
        };
        // 40,000 airports (with runways and frequencies), 12,000 navaids, 248,000 fixes.
        const struct {
            std::uint32_t kind;
            int count;
            std::size_t min, max;
        } kinds[] = {{0, 40000, 90, 400}, {1, 12000, 35, 60}, {9, 248000, 14, 26}};
        for (const auto& k : kinds)
            for (int i = 0; i < k.count; ++i) {
                double lat = 0, lon = 0;
                place(lat, lon);
                w.addPointDegrees(k.kind, lat, lon, body(k.min, k.max));
            }
        for (int i = 0; i < 5000; ++i) {
            double lat = 0, lon = 0;
            place(lat, lon);
            // Half-height falls in [0.1, 1.6) degrees and half-width in [0.1, 2.1) degrees.
            const double h = 0.1 + unit(random) * 1.5, wdt = 0.1 + unit(random) * 2.0;
            // Latitude edges are clamped to ±89. A west or east edge that would pass ±180 is
            // replaced by the centre longitude, so boxes never cross the antimeridian.
            w.addBoxDegrees(3, std::fmax(-89, lat - h), std::fmin(89, lat + h), lon - wdt < -180 ? lon : lon - wdt,
                            lon + wdt >= 180 ? lon : lon + wdt, body(60, 600));
        }
        std::string error;
        // On failure the writer's error is printed, and the file below is written from whatever
        // bytes_ holds.
        if (!w.build(bytes_, &error)) std::fprintf(stderr, "writer: %s\n", error.c_str());
        std::ofstream(root_ / "fs" / "FlashFX Disk" / "nav.db", std::ios::binary).write(bytes_.data(), bytes_.size());
        host::HostOptions o;
        o.unitRoot = root_.string();
        // Points host file paths at this temporary root; it must run before any host::File::open.
        host::setOptions(o);
    }
    // Runs at process exit for the static instance and deletes the whole folder.
    ~NavDbBenchRoot() { std::filesystem::remove_all(root_); }
    const std::string& bytes() const { return bytes_; }

private:
    std::filesystem::path root_;
    std::string bytes_;
};

NavDbBenchRoot& navDbBenchRoot()
{
    // Built on the first call only, so the roughly 300,000-record file is generated once per
    // process, whichever benchmark runs first.
    static NavDbBenchRoot root;
    return root;
}

std::unique_ptr<NavDatabase> openNavDbBench(bool verify)
{
    // Called first so the file and host options exist before the open.
    navDbBenchRoot();
    host::File f = host::File::open(kNavDbBenchPath, host::Access::read, host::Share::read, host::Disposition::openExisting);
    auto db = std::make_unique<NavDatabase>();
    // Returns null when the open or the requested verify fails; only BM_NavDbOpenAndVerify checks
    // for this.
    if (!db->open(f)) return nullptr;
    if (verify && !db->verify()) return nullptr;
    return db;
}

void closeNavDbBench(std::unique_ptr<NavDatabase>& db)
{
    if (!db) return;
    // The file handle is taken out before the database is destroyed and held in back until return,
    // so it outlives the database.
    host::File back = db->takeFileHandle();
    db.reset();
}

// A box of half-size `nm` around the centre of the densest area (Kansas).
struct NavDbBenchBox {
    GeoAngle32 north, west, south, east;
};
NavDbBenchBox navDbBenchBox(double nm)
{
    const double lat = 39, lon = -95;
    // One nautical mile is one minute of latitude, and a degree of longitude shrinks by
    // cos(latitude). At 39° with 50 nm: dLat = 0.833°, dLon = 50 / (60 × 0.777) ≈ 1.07°. With 300
    // nm: 5° and about 6.43°.
    const double dLat = nm / 60.0, dLon = nm / (60.0 * std::cos(lat * M_PI / 180));
    return {geoAngleFromLatitude(lat + dLat), geoAngleFromLongitude(lon - dLon), geoAngleFromLatitude(lat - dLat),
            geoAngleFromLongitude(lon + dLon)};
}

// Query of the point kinds and the areas; positions of the points, records when asked.
std::size_t navDbBenchQuery(NavDatabase& db, const NavDbBenchBox& box, bool records)
{
    std::size_t found = 0;
    // Point kinds first, then areas (kind 3). Positions are asked only for points.
    for (std::uint32_t kind : {0u, 1u, 9u, 3u}) {
        NavQueryResultPtr result(db.queryArea(box.north, box.west, box.south, box.east, kind));
        // A null result means nothing to iterate, and that kind is skipped.
        if (!result) continue;
        NavQueryIterator it;
        for (it.begin(*result); !it.atEnd(); it.next()) {
            GeoAngle32 lat = 0, lon = 0;
            if (kind != 3) benchmark::DoNotOptimize(db.getRecordPosition(it.cell(), kind, it.index(), lat, lon));
            if (records) {
                // Each record got here is released at once, so only the decode cost is counted and
                // no references pile up.
                if (NavRecord* r = db.getRecord(it.cell(), kind, it.index())) r->release();
            }
            ++found;
        }
    }
    return found;
}

void BM_NavDbOpenAndVerify(benchmark::State& state)
{
    navDbBenchRoot();
    for (auto _ : state) {
        auto db = openNavDbBench(true);
        if (!db) state.SkipWithError("nav.db does not open");
        // Closing is timed too, and it also runs when the open failed, since closeNavDbBench
        // accepts null.
        closeNavDbBench(db);
    }
    state.counters["file_MB"] = static_cast<double>(navDbBenchRoot().bytes().size()) / 1e6;
}
BENCHMARK(BM_NavDbOpenAndVerify)->Unit(benchmark::kMillisecond);

void BM_NavDbQueryCold(benchmark::State& state)
{
    const NavDbBenchBox box = navDbBenchBox(static_cast<double>(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) {
        // Opening and closing are paused, so only the first query over a fresh database is timed,
        // including its cell and block loads.
        state.PauseTiming();
        auto db = openNavDbBench(false);
        state.ResumeTiming();
        found = navDbBenchQuery(*db, box, false);
        state.PauseTiming();
        closeNavDbBench(db);
        state.ResumeTiming();
    }
    state.counters["results"] = static_cast<double>(found);
}
BENCHMARK(BM_NavDbQueryCold)->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_NavDbQueryWarm(benchmark::State& state)
{
    const NavDbBenchBox box = navDbBenchBox(static_cast<double>(state.range(0)));
    auto db = openNavDbBench(false);
    // One untimed query first loads every cell the box needs; the allocation count starts after
    // it, so allocs_per_query shows the warm steady state.
    std::size_t found = navDbBenchQuery(*db, box, false);
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) found = navDbBenchQuery(*db, box, false);
    state.counters["results"] = static_cast<double>(found);
    state.counters["allocs_per_query"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(state.iterations());
    closeNavDbBench(db);
}
BENCHMARK(BM_NavDbQueryWarm)->Arg(50)->Arg(300)->Unit(benchmark::kMicrosecond);

// The densest cell's fix block: its directory entry read from the file bytes.
struct NavDbBenchBlock {
    std::uint32_t cell = 0;
    std::vector<std::uint8_t> packed;
    std::uint32_t unpacked = 0;
};
// Walks each cell's directory straight from the file bytes. At cellOffset there is a count byte,
// then per block: a kind byte, a 4-byte stored size and a 4-byte unpacked size read in host byte
// order, then the stored bytes. An entry at byte a has its sizes at a+1 and a+5 and its data from
// a+9. The result keeps the fix block (kind 9) with the largest unpacked size.
NavDbBenchBlock navDbBenchDensestFixBlock(NavDatabase& db)
{
    const std::string& file = navDbBenchRoot().bytes();
    NavDbBenchBlock best;
    for (std::uint32_t c = 0; c < kNavCellCount; ++c) {
        const std::int32_t offset = db.cellOffset(c);
        // Zero or negative offsets are treated as cells with no data.
        if (offset <= 0) continue;
        std::size_t at = static_cast<std::size_t>(offset);
        const std::uint32_t count = static_cast<std::uint8_t>(file[at++]);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t stored = 0, unpacked = 0;
            const std::uint8_t kind = static_cast<std::uint8_t>(file[at]);
            std::memcpy(&stored, file.data() + at + 1, 4);
            std::memcpy(&unpacked, file.data() + at + 5, 4);
            at += 9;
            if (kind == 9 && unpacked > best.unpacked) {
                best.cell = c;
                best.unpacked = unpacked;
                best.packed.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                                   file.begin() + static_cast<std::ptrdiff_t>(at + stored));
            }
            at += stored;
        }
    }
    return best;
}

void BM_NavDbColdBlockLoad(benchmark::State& state)
{
    // This database is opened only to read cell offsets and is closed before any timing.
    auto probe = openNavDbBench(false);
    const NavDbBenchBlock block = navDbBenchDensestFixBlock(*probe);
    closeNavDbBench(probe);
    // zlib's own time for the same bytes.
    std::vector<std::uint8_t> out(block.unpacked);
    // The zlib baseline is averaged over 20 rounds into the buffer sized to the unpacked length.
    constexpr int kZlibRounds = 20;
    const auto z0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kZlibRounds; ++i) {
        uLongf size = block.unpacked;
        uncompress(out.data(), &size, block.packed.data(), static_cast<uLong>(block.packed.size()));
    }
    const double zlibSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - z0).count() / kZlibRounds;
    double loadSeconds = 0;
    for (auto _ : state) {
        // Each iteration opens a fresh database, so the block is never already loaded. With manual
        // time, only the span from t0 to the end of the position call counts.
        auto db = openNavDbBench(false);
        const auto t0 = std::chrono::steady_clock::now();
        GeoAngle32 lat = 0, lon = 0;
        // Asking for the first fix's position in the chosen cell is what makes the block load and
        // unpack.
        benchmark::DoNotOptimize(db->getRecordPosition(block.cell, 9, 0, lat, lon));
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        loadSeconds += s;
        closeNavDbBench(db);
    }
    state.counters["block_kB"] = block.unpacked / 1000.0;
    // Mean load time divided by the zlib time. For example, 300 µs against 250 µs gives 1.2.
    state.counters["ratio_to_uncompress"] = loadSeconds / static_cast<double>(state.iterations()) / zlibSeconds;
}
BENCHMARK(BM_NavDbColdBlockLoad)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_NavDbWarm300nmWithRecords(benchmark::State& state)
{
    const NavDbBenchBox box = navDbBenchBox(300);
    auto db = openNavDbBench(false);
    // The untimed first pass loads the cells, so the loop below is warm.
    std::size_t found = navDbBenchQuery(*db, box, true);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) found = navDbBenchQuery(*db, box, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["results"] = static_cast<double>(found);
    // Per-query seconds over the 0.1 s wait; 20 ms per query gives 0.2.
    state.counters["fraction_of_100ms"] = seconds / static_cast<double>(state.iterations()) / 0.1;
    closeNavDbBench(db);
}
BENCHMARK(BM_NavDbWarm300nmWithRecords)->Unit(benchmark::kMillisecond);

}  // namespace
