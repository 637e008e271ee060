// "Load Navigation Database" from the USB drive: the copy of "\Hard Disk\nav.db" beside the
// installed database, with the read-back check of the copy's size and header and the replace,
// as a ratio to a plain read of the same file ("ratio_to_plain_read") and to a bare copy of it into a
// new file through the same calls ("ratio_to_bare_copy": what the load adds). The database is a
// writer-made file of about 90,000 point records; both sides read through the host layer's files
// on a temporary unit root (the page cache holds the file after the first pass).

#include "setup_pages/nav_database_items.h"

#include "host/file.h"
#include "host/files.h"
#include "host/options.h"
#include "navdb/writer/nav_db_writer.h"

#include "bench/support/bounded_wait.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

class NavLoadBenchRoot {
public:
    NavLoadBenchRoot()
    {
        root_ = std::filesystem::temp_directory_path() / ("rz-navload-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "fs" / "FlashFX Disk");
        std::filesystem::create_directories(root_ / "fs" / "Hard Disk");
        NavDbWriter w;
        w.header.title = "Synthetic update";
        w.header.cycle = 2402;
        std::mt19937 random(49);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int i = 0; i < 90000; ++i) {
            std::vector<std::uint8_t> body(20 + static_cast<std::size_t>(unit(random) * 200.0));
            for (std::uint8_t& x : body) x = static_cast<std::uint8_t>(random() % 64 + 32);
            body[0] = 1;
            w.addPointDegrees(i % 3 == 0 ? 0 : 9, unit(random) * 170 - 85, unit(random) * 360 - 180, std::move(body));
        }
        std::string bytes, error;
        if (!w.build(bytes, &error)) std::fprintf(stderr, "writer: %s\n", error.c_str());
        size_ = bytes.size();
        std::ofstream(root_ / "fs" / "Hard Disk" / "nav.db", std::ios::binary).write(bytes.data(), bytes.size());
        host::HostOptions o;
        o.unitRoot = root_.string();
        host::setOptions(o);
    }
    ~NavLoadBenchRoot() { std::filesystem::remove_all(root_); }
    std::size_t size() const { return size_; }

private:
    std::filesystem::path root_;
    std::size_t size_ = 0;
};

NavLoadBenchRoot& navLoadBenchRoot()
{
    static NavLoadBenchRoot root;
    return root;
}

// Reads the whole source file in the load's chunk size.
double plainReadNs()
{
    std::vector<char> buffer(NavDatabaseLoadItem::kCopyBufferSize);
    const auto start = std::chrono::steady_clock::now();
    host::File f =
        host::File::open(L"\\Hard Disk\\nav.db", host::Access::read, host::Share::read, host::Disposition::openExisting);
    std::size_t total = 0;
    for (;;) {
        const host::IoResult r = f.read(buffer.data(), buffer.size());
        if (!r || r.bytes == 0) break;
        total += r.bytes;
    }
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Copies the source file into a new file beside the installed database and deletes it again.
double bareCopyNs()
{
    std::vector<char> buffer(NavDatabaseLoadItem::kCopyBufferSize);
    const auto start = std::chrono::steady_clock::now();
    {
        host::File in = host::File::open(L"\\Hard Disk\\nav.db", host::Access::read, host::Share::read,
                                         host::Disposition::openExisting);
        host::File out = host::File::open(L"\\FlashFX Disk\\bare.copy", host::Access::write, host::Share::none,
                                          host::Disposition::createAlways);
        for (;;) {
            const host::IoResult r = in.read(buffer.data(), buffer.size());
            if (!r || r.bytes == 0) break;
            out.write(buffer.data(), r.bytes);
        }
    }
    host::deleteFile(L"\\FlashFX Disk\\bare.copy");  // the load's replace frees the old file too
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void BM_NavDbPlainRead(benchmark::State& state)
{
    const NavLoadBenchRoot& root = navLoadBenchRoot();
    double total = 0;
    for (auto _ : state) total += plainReadNs();
    state.counters["MB"] = static_cast<double>(root.size()) / 1e6;
    state.counters["ms_per_read"] = total / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(BM_NavDbPlainRead)->Unit(benchmark::kMillisecond);

// From the start of the load to the checked copy in place (the state before the restart); the
// worker then ends when the item goes.
void BM_NavDbLoadCopy(benchmark::State& state)
{
    const NavLoadBenchRoot& root = navLoadBenchRoot();
    double plain = 0;
    for (int i = 0; i < 5; ++i) plain += plainReadNs();
    plain /= 5;
    double bare = 0;
    for (int i = 0; i < 5; ++i) bare += bareCopyNs();
    bare /= 5;
    double total = 0;
    bool failed = false;
    for (auto _ : state) {
        auto item = std::make_unique<NavDatabaseLoadItem>(L"Load Navigation Database");
        const auto start = std::chrono::steady_clock::now();
        item->start();
        NavLoadState s = item->loadState();
        const auto giveUp = start + bench::kStallBound;
        while (s == NavLoadState::WaitingForUsb || s == NavLoadState::Searching || s == NavLoadState::Copying) {
            if (std::chrono::steady_clock::now() > giveUp) {
                std::fprintf(stderr, "the load stayed in state %d for %lld s\n", static_cast<int>(s),
                             static_cast<long long>(bench::kStallBound.count()));
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            s = item->loadState();
        }
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        failed = failed || s != NavLoadState::RebootPending;
        state.PauseTiming();
        item.reset();
        state.ResumeTiming();
        if (failed) break;
    }
    if (failed) state.SkipWithError("the load did not reach the restart");
    const double copy = total / static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(root.size()) / 1e6;
    state.counters["ms_per_load"] = copy / 1e6;
    state.counters["ratio_to_plain_read"] = copy / plain;
    state.counters["ratio_to_bare_copy"] = copy / bare;
}
BENCHMARK(BM_NavDbLoadCopy)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
