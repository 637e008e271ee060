// The grid MORA of the present position, looked up once per frame by the altitude tape, over a
// nav.db whose quadrant is damaged: a quadrant that does not unpack is not kept, so every frame
// reads and unpacks it again. The damage is the worst kind for the time: the stored stream's last
// bytes (its check value) are changed, so the whole quadrant is read and inflated before the
// check fails. Reported per call and as a fraction of a 33 ms frame ("fraction_of_frame");
// beside it the same call over a good quadrant.

#include "base/geo/own_position.h"
#include "host/file.h"
#include "host/options.h"
#include "navdb/database_manager.h"
#include "navdb/mora_grid.h"
#include "navdb/nav_database.h"
#include "navdb/writer/nav_db_writer.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

class DamagedMoraRoot {
public:
    DamagedMoraRoot()
    {
        root_ = std::filesystem::temp_directory_path() / ("rz-mora-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "fs" / "FlashFX Disk");
        NavDbWriter w;
        std::vector<std::int16_t> values(90 * 180);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int16_t>(20 + (i * 37) % 140);
        w.setMoraQuadrant(0, values);
        std::string bytes;
        w.build(bytes);
        host::HostOptions o;
        o.unitRoot = root_.string();
        host::setOptions(o);
        write("good.db", bytes);
        good = openDb(L"\\FlashFX Disk\\good.db");
        if (!good) return;
        // The stored quadrant: a 4-byte stored size, then the zlib stream; its last four bytes are
        // the check value.
        const std::int32_t offset = good->moraOffset(0);
        std::uint32_t stored = 0;
        std::memcpy(&stored, bytes.data() + offset, 4);
        for (int i = 1; i <= 4; ++i) bytes[static_cast<std::size_t>(offset) + 4 + stored - i] ^= 0x5A;
        write("damaged.db", bytes);
        damaged = openDb(L"\\FlashFX Disk\\damaged.db");
    }
    ~DamagedMoraRoot()
    {
        // Left to the process's end, as the host layer's lock records are gone at exit.
        (void)good.release();
        (void)damaged.release();
        std::filesystem::remove_all(root_);
    }
    std::unique_ptr<NavDatabase> good, damaged;

private:
    void write(const char* name, const std::string& bytes)
    {
        std::ofstream(root_ / "fs" / "FlashFX Disk" / name, std::ios::binary).write(bytes.data(), bytes.size());
    }
    static std::unique_ptr<NavDatabase> openDb(const wchar_t* path)
    {
        host::File f = host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
        auto db = std::make_unique<NavDatabase>();
        if (!db->open(f)) db.reset();
        return db;
    }
    std::filesystem::path root_;
};

DamagedMoraRoot& moraRoot()
{
    static DamagedMoraRoot root;
    return root;
}

void runMora(benchmark::State& state, NavDatabase* db, bool expectValue)
{
    if (!db) {
        state.SkipWithError("no database");
        return;
    }
    gOwnLat.store(45.5f);
    gOwnLon.store(-93.2f);
    gNavDatabase.store(db);
    std::int32_t feet = 0;
    if (gridMoraAtPresentPosition(feet) != expectValue) {
        state.SkipWithError("unexpected grid MORA answer");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(gridMoraAtPresentPosition(feet));
        benchmark::DoNotOptimize(feet);
    }
    const double perCall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(state.iterations());
    state.counters["fraction_of_frame"] = perCall / 0.033;
    gNavDatabase.store(nullptr);
}

void BM_GridMoraGoodQuadrant(benchmark::State& state) { runMora(state, moraRoot().good.get(), true); }
BENCHMARK(BM_GridMoraGoodQuadrant);

void BM_GridMoraDamagedQuadrantPerFrame(benchmark::State& state) { runMora(state, moraRoot().damaged.get(), false); }
BENCHMARK(BM_GridMoraDamagedQuadrantPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
