// The set-up tree at start-up and at a save: building the whole tree and loading a full
// Settings.dat, and one full save, each also reported as a ratio to a plain read of that file
// (start-up runs the first on the UI thread under its watchdog).
#include "host/options.h"
#include "settings/settings_store.h"
#include "settings/setup_tree.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A unit root with the Settings.dat a fresh unit's first save writes.
struct UnitRoot {
    UnitRoot()
    {
        root = std::filesystem::temp_directory_path() / ("rz-settings-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "fs" / "FlashFX Disk");
        host::HostOptions o = host::options();
        o.unitRoot = root.string();
        host::setOptions(o);
        initSetup(0, 0, 399, 239);
        gSettingsStore->markDirty();
        gSettingsStore->save(false);
        shutdownSetup();
        for (const char* name : {"Settings.dat", "Settings.bak"})
            if (std::filesystem::exists(root / "fs" / "FlashFX Disk" / name) &&
                std::filesystem::file_size(root / "fs" / "FlashFX Disk" / name) > 0)
                file = root / "fs" / "FlashFX Disk" / name;
    }
    ~UnitRoot() { std::filesystem::remove_all(root); }

    // Seconds for one plain read of the file, averaged.
    double plainReadSeconds() const
    {
        constexpr int kReads = 200;
        const auto start = Clock::now();
        for (int i = 0; i < kReads; ++i) {
            std::ifstream in(file, std::ios::binary);
            std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            benchmark::DoNotOptimize(text);
        }
        return std::chrono::duration<double>(Clock::now() - start).count() / kReads;
    }

    std::filesystem::path root;
    std::filesystem::path file;
};

UnitRoot& unitRoot()
{
    static UnitRoot r;
    return r;
}

void BM_PlainReadOfSettingsFile(benchmark::State& state)
{
    UnitRoot& r = unitRoot();
    for (auto _ : state) {
        std::ifstream in(r.file, std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(r.file));
}
BENCHMARK(BM_PlainReadOfSettingsFile);

// initSetup (the whole tree and the load of a full Settings.dat); the shut-down is not timed.
void BM_BuildTreeAndLoad(benchmark::State& state)
{
    UnitRoot& r = unitRoot();
    const double read = r.plainReadSeconds();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool loaded = initSetup(0, 0, 399, 239);
        total += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(loaded);
        state.PauseTiming();
        shutdownSetup();
        state.ResumeTiming();
    }
    state.counters["ratio_to_plain_read"] = total / static_cast<double>(state.iterations()) / read;
}
BENCHMARK(BM_BuildTreeAndLoad)->Unit(benchmark::kMillisecond);

// One full save of every registered setting on the caller's thread.
void BM_FullSave(benchmark::State& state)
{
    UnitRoot& r = unitRoot();
    const double read = r.plainReadSeconds();
    initSetup(0, 0, 399, 239);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        gSettingsStore->markDirty();
        gSettingsStore->save(false);
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    shutdownSetup();
    state.counters["ratio_to_plain_read"] = total / static_cast<double>(state.iterations()) / read;
}
BENCHMARK(BM_FullSave)->Unit(benchmark::kMillisecond);

}  // namespace
