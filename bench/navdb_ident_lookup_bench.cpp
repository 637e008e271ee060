// Identifier lookups and grid MORA on a nav.db of about 300,000 identifiers: the public airports
// and navaids (../shared/data/ourairports, or RZ_OURAIRPORTS_DIR) and writer-made fixes with
// five-letter names, each record with its index entry.
//
// - findNearestRecordByIdent per lookup (airport, navaid and fix identifiers), and as a ratio to
//   one plain pass over the unpacked index that visits every entry ("ratio_to_plain_pass"): the
//   search skips groups and runs by their sizes, so it must be far below 1;
// - gridMoraAtPresentPosition warm, per call;
// - a userdb.xml of 500 new airports loaded into that database (parse, lookups, insertions with
//   their renumbering), per load and in plain passes over the unpacked index ("passes").
//
// Records are decoded by a small decoder of this program's own.

#include "base/geo/own_position.h"
#include "host/file.h"
#include "host/options.h"
#include "navdb/database_manager.h"
#include "navdb/ident_lookup.h"
#include "navdb/mora_grid.h"
#include "navdb/nav_database.h"
#include "navdb/nav_record_factory.h"
#include "navdb/user_airport_db.h"
#include "navdb/writer/nav_db_writer.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A record with only a kind, returned by the decoder registered below.
class IdentBenchRecord : public NavRecord {
public:
    explicit IdentBenchRecord(std::uint32_t kind) : kind_(kind) { setLoaded(); }
    std::uint32_t kind() const override { return kind_; }
    float latitude() const override { return 0; }
    float longitude() const override { return 0; }
    void serialise(ObjBufWriter&) const override {}
    std::uint32_t size() const override { return 1; }

private:
    std::uint32_t kind_;
};

// Every body written by this benchmark is the single byte {1}, which is read and ignored.
NavRecord* decodeIdentBenchRecord(const NavDecodeContext& context, ObjBufReader& body)
{
    body.readU8();
    return new IdentBenchRecord(context.kind);
}

// Splits a CSV line at commas outside double quotes and drops the quote characters. For example,
// a,"b,c",d gives a / b,c / d. An empty line gives one empty field.
std::vector<std::string> identBenchSplit(const std::string& line)
{
    std::vector<std::string> out(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

struct IdentBenchPlace {
    std::uint32_t kind;
    std::string ident;
    double lat, lon;
};

class IdentBenchRoot {
public:
    IdentBenchRoot()
    {
        // Registered before the file is opened so records of kinds 0, 1 and 9 can be decoded.
        for (std::uint32_t k : {0u, 1u, 9u}) registerNavRecordDecoder(k, &decodeIdentBenchRecord);
        const char* env = std::getenv("RZ_OURAIRPORTS_DIR");
        // RZ_OURAIRPORTS_DIR, when set, replaces the folder beside the source tree.
        const std::string folder = env ? env : std::string(RZ_SOURCE_DIR) + "/../shared/data/ourairports";
        struct Source {
            const char* file;
            std::uint32_t kind;
            const char* identColumn;
        } sources[] = {{"/us-airports.csv", 0, "ident"}, {"/navaids.csv", 1, "ident"}};
        for (const Source& s : sources) {
            std::ifstream in(folder + s.file);
            std::string line;
            // A file that is missing or empty has no header line and is skipped; the fixes below
            // then make up the count.
            if (!std::getline(in, line)) continue;
            const std::vector<std::string> header = identBenchSplit(line);
            // Columns are found by header name and stay −1 when absent; in that case every row of
            // that file is skipped.
            int identCol = -1, latCol = -1, lonCol = -1;
            for (int i = 0; i < static_cast<int>(header.size()); ++i) {
                if (header[i] == s.identColumn) identCol = i;
                if (header[i] == "latitude_deg") latCol = i;
                if (header[i] == "longitude_deg") lonCol = i;
            }
            while (std::getline(in, line)) {
                const std::vector<std::string> f = identBenchSplit(line);
                // Rows shorter than the needed columns are skipped as well.
                if (identCol < 0 || latCol < 0 || lonCol < 0 || static_cast<int>(f.size()) <= std::max({identCol, latCol, lonCol}))
                    continue;
                if (f[latCol].empty() || f[lonCol].empty()) continue;
                places.push_back({s.kind, f[identCol], std::atof(f[latCol].c_str()), std::atof(f[lonCol].c_str())});
            }
        }
        std::mt19937 random(7);
        std::uniform_real_distribution<double> lat(-60, 70), lon(-180, 179.9);
        // Random five-letter fixes fill the set to 300,000 identifiers. The seed makes them
        // repeatable, and their names may repeat. If the CSV rows alone reach 300,000, no fixes
        // are added.
        while (places.size() < 300000) {
            std::string name(5, 'A');
            for (char& c : name) c = static_cast<char>('A' + random() % 26);
            places.push_back({9, name, lat(random), lon(random)});
        }
        NavDbWriter w;
        // Each identifier is attached to the point just added; every body is the one byte the
        // decoder reads.
        for (const IdentBenchPlace& p : places) w.addIdent(w.addPointDegrees(p.kind, p.lat, p.lon, {1}), p.ident);
        std::string bytes, error;
        if (!w.build(bytes, &error)) std::fprintf(stderr, "writer: %s\n", error.c_str());
        root_ = std::filesystem::temp_directory_path() / ("rz-ident-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(root_ / "fs" / "FlashFX Disk");
        std::ofstream(root_ / "fs" / "FlashFX Disk" / "nav.db", std::ios::binary).write(bytes.data(), bytes.size());
        host::HostOptions o;
        o.unitRoot = root_.string();
        host::setOptions(o);
        host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        db = std::make_unique<NavDatabase>();
        // db stays null when the open fails, and both benchmarks that use it check for that.
        if (!db->open(f)) db.reset();
    }
    ~IdentBenchRoot()
    {
        // At exit the host layer's per-thread lock records are gone: the database is left to the
        // process's end (its file closes with it).
        (void)db.release();
        // Deletes the folder only; the database is released, not destroyed.
        std::filesystem::remove_all(root_);
    }
    std::vector<IdentBenchPlace> places;
    std::unique_ptr<NavDatabase> db;

private:
    std::filesystem::path root_;
};

IdentBenchRoot& identBenchRoot()
{
    static IdentBenchRoot root;
    return root;
}

// Mean time of one full walk over the unpacked index, over 5 walks. The sum keeps the visits from
// being optimised away, and it is the denominator of both ratios below.
double identBenchPlainPassSeconds(const NavIdentIndex& index)
{
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t sum = 0;
    constexpr int kPasses = 5;
    for (int i = 0; i < kPasses; ++i)
        index.forEachPacked([&](std::uint8_t kind, const char* ident, std::uint32_t cell, std::uint32_t n) {
            sum += kind + static_cast<unsigned char>(ident[0]) + cell + n;
        });
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kPasses;
}

void BM_FindNearestRecordByIdent(benchmark::State& state)
{
    IdentBenchRoot& root = identBenchRoot();
    if (!root.db || !root.db->identIndex()) {
        state.SkipWithError("no database");
        return;
    }
    const double plainPass = identBenchPlainPassSeconds(*root.db->identIndex());
    std::size_t i = 0, found = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A stride of 7919 spreads successive lookups across the whole list. With 300,000 places,
        // i = 1 and 2 pick 7919 and 15838, mixing airports, navaids and fixes.
        const IdentBenchPlace& p = root.places[(i * 7919) % root.places.size()];
        ++i;
        NavRecord* r = nullptr;
        // Each lookup uses the place's own position as the reference point.
        findNearestRecordByIdent(root.db.get(), r, p.ident.c_str(), static_cast<float>(p.lat), static_cast<float>(p.lon), 0);
        if (r) {
            ++found;
            // Found records are released, so lookups do not accumulate references.
            r->release();
        }
    }
    const double perLookup =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(state.iterations());
    state.counters["identifiers"] = static_cast<double>(root.places.size());
    // Share of lookups that returned a record.
    state.counters["found_fraction"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    state.counters["ratio_to_plain_pass"] = perLookup / plainPass;
}
BENCHMARK(BM_FindNearestRecordByIdent)->Unit(benchmark::kMicrosecond);

void BM_GridMoraAtPresentPositionWarm(benchmark::State& state)
{
    gOwnLat.store(45.5f);
    gOwnLon.store(-93.2f);
    std::int32_t feet = 0;
    // The untimed first call makes the loop measure warm calls only.
    gridMoraAtPresentPosition(feet);
    for (auto _ : state) {
        benchmark::DoNotOptimize(gridMoraAtPresentPosition(feet));
        benchmark::DoNotOptimize(feet);
    }
}
BENCHMARK(BM_GridMoraAtPresentPositionWarm);

void BM_UserDbLoad500Airports(benchmark::State& state)
{
    IdentBenchRoot& root = identBenchRoot();
    if (!root.db || !root.db->identIndex()) {
        state.SkipWithError("no database");
        return;
    }
    const double plainPass = identBenchPlainPassSeconds(*root.db->identIndex());
    // Builds 500 airports, each with one runway and two runway ends. Airport i lies at latitude 30
    // + 0.03i and longitude −120 + 0.4 × (i mod 50); its runway ends are 0.005° north and south.
    // For i = 1: 30.0300, −119.6000, with ends at 30.035 and 30.025.
    std::string xml = "<zuvuserdb>";
    for (int i = 0; i < 500; ++i) {
        char one[400];
        std::snprintf(one, sizeof one,
                      "<airport ident=\"UB%03d\" name=\"User %d\" lat=\"%.4f\" lon=\"%.4f\" elevation=\"%d\">"
                      "<runway length=\"2600\" width=\"60\" surface=\"TURF\"><runwayend ident=\"16\" lat=\"%.4f\" "
                      "lon=\"%.4f\" lights=\"Y\"/><runwayend ident=\"34\" lat=\"%.4f\" lon=\"%.4f\"/></runway></airport>",
                      i, i, 30.0 + i * 0.03, -120.0 + (i % 50) * 0.4, i, 30.005 + i * 0.03, -120.0 + (i % 50) * 0.4,
                      29.995 + i * 0.03, -120.0 + (i % 50) * 0.4);
        xml += one;
    }
    xml += "</zuvuserdb>";
    // Written under the unit root set when identBenchRoot was first called above, so host paths
    // find it.
    const std::filesystem::path file = std::filesystem::path(host::options().unitRoot) / "fs" / "FlashFX Disk" / "userdb.xml";
    std::ofstream(file, std::ios::binary).write(xml.data(), static_cast<std::streamsize>(xml.size()));
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh database each iteration, since the load inserts into it. Both files are opened
        // while timing is paused.
        auto db = std::make_unique<NavDatabase>();
        host::File navFile = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                              host::Disposition::openExisting);
        host::File userFile = host::File::open(L"\\FlashFX Disk\\userdb.xml", host::Access::read, host::Share::read,
                                               host::Disposition::openExisting);
        const bool opened = db->open(navFile);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        // Only the user database load is clocked by seconds; it runs only when nav.db opened.
        if (opened) loadUserAirportDatabase(*db, userFile);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        // A status other than 1 is reported as a failed load.
        if (gUserDbStatus.load() != 1) state.SkipWithError("load failed");
        db.reset();
        state.ResumeTiming();
    }
    // Mean load time in units of one plain index pass. For example, a 40 ms load against a 2 ms
    // pass gives 20.
    state.counters["passes"] = seconds / static_cast<double>(state.iterations()) / plainPass;
}
// Fixed at three iterations, since each one rebuilds a database.
BENCHMARK(BM_UserDbLoad500Airports)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
