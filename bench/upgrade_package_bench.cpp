// Installing a 64 MiB upgrade package (half stored, half compressed) through the reader's two
// 256 KiB buffers, against a plain copy of the same bytes in the same blocks; and the integrity
// pass alone (a package whose end CRC is wrong installs nothing) against a plain read. The
// "allocations" counter is the heap allocations of one install: it does not grow with the package.

#include "bench/support/allocation_counter.h"
#include "common/upgrade_package.h"
#include "host/file.h"
#include "host/options.h"
#include "tools/upgrade-pack/upgrade_package_writer.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <vector>

namespace {

// 32 MiB (32 << 20 = 33554432 bytes) for each of the two files, 64 MiB of file content in all.
constexpr std::size_t kUpgradeBenchHalf = 32u << 20;

// Built once: writes a good and a bad package under the root's Hard Disk folder, records the good
// one's size and points the host layer at the root.
class UpgradeBenchRoot {
public:
    UpgradeBenchRoot()
    {
        root_ = std::filesystem::temp_directory_path() / ("rz-upgrade-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "fs" / "FlashFX Disk");
        std::filesystem::create_directories(root_ / "fs" / "Hard Disk");
        upgrade_pack::Bytes stored(kUpgradeBenchHalf), compressible(kUpgradeBenchHalf);
        std::mt19937 random(1);
        // Seeded with 1, so both files hold the same bytes in every run; the stored half is random
        // bytes.
        for (auto& b : stored) b = static_cast<std::uint8_t>(random());
        // Text-like data that compresses about 3:1, so the compressed half stores ~1/3 of its size.
        for (std::size_t i = 0; i < compressible.size(); ++i)
            compressible[i] = static_cast<std::uint8_t>('a' + (random() % 8));
        upgrade_pack::UpgradePackageWriter good;
        good.addFile("Stored.bin", stored, false);
        good.addFile("Compressed.bin", compressible, true);
        // The bad package is copied after both files are added but before either end. The two
        // packages then share their file entries and differ only in the end record: the bad one's
        // is given 0, which the integrity pass must reject.
        upgrade_pack::UpgradePackageWriter bad = good;
        good.addEnd();
        bad.addEnd(0);
        upgrade_pack::writeBytesToFile((root_ / "fs" / "Hard Disk" / "VUpgrade.dat").string(), good.bytes());
        upgrade_pack::writeBytesToFile((root_ / "fs" / "Hard Disk" / "Bad.dat").string(), bad.bytes());
        // The good package's size is the byte count that every benchmark here reports, including
        // the ones that read the bad package.
        packageBytes = good.bytes().size();
        host::HostOptions o;
        o.unitRoot = root_.string();
        // The options are set after the files are written, because those writes go straight to the
        // file system, not through the host layer.
        host::setOptions(o);
    }
    ~UpgradeBenchRoot() { std::filesystem::remove_all(root_); }
    std::size_t packageBytes = 0;

private:
    std::filesystem::path root_;
};

// A function-local static: the packages are written on the first call and the directory is removed
// at program exit.
UpgradeBenchRoot& upgradeBenchRoot()
{
    static UpgradeBenchRoot root;
    return root;
}

host::File openUpgradeBenchFile(const wchar_t* path)
{
    return host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
}

void BM_UpgradeInstallPackage(benchmark::State& state)
{
    // Touching the root first makes sure the packages exist and the unit root is set before any
    // host path is opened.
    const std::size_t bytes = upgradeBenchRoot().packageBytes;
    UpgradePackageClient client;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // The file is opened anew on each pass, so each install reads from the start; it is closed
        // when the pass ends.
        host::File file = openUpgradeBenchFile(L"\\Hard Disk\\VUpgrade.dat");
        UpgradeStatus status;
        // Only the install itself is counted, not the open; allocations holds the last pass's
        // count.
        const std::uint64_t before = bench::allocationCount();
        if (runUpgradePackage(status, file, client) != 1) state.SkipWithError("package not installed");
        allocations = bench::allocationCount() - before;
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_UpgradeInstallPackage)->Unit(benchmark::kMillisecond);

void BM_UpgradePlainCopy(benchmark::State& state)
{
    const std::size_t bytes = upgradeBenchRoot().packageBytes;
    // The buffer has the reader's buffer size, so the copy moves the same block sizes as an
    // install.
    std::vector<std::uint8_t> buffer(kUpgradeBufferSize);
    for (auto _ : state) {
        host::File in = openUpgradeBenchFile(L"\\Hard Disk\\VUpgrade.dat");
        // Copy.bin is made afresh with createAlways on each pass.
        host::File out = host::File::open(L"\\FlashFX Disk\\Copy.bin", host::Access::write, host::Share::none,
                                          host::Disposition::createAlways);
        for (;;) {
            host::IoResult r = in.read(buffer.data(), buffer.size());
            // The loop stops on a failed read or on zero bytes at end of file. Only r.bytes are
            // written, so a short last block is copied exactly.
            if (!r || r.bytes == 0) break;
            out.write(buffer.data(), r.bytes);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_UpgradePlainCopy)->Unit(benchmark::kMillisecond);

void BM_UpgradeIntegrityPassOnly(benchmark::State& state)
{
    const std::size_t bytes = upgradeBenchRoot().packageBytes;
    UpgradePackageClient client;
    for (auto _ : state) {
        host::File file = openUpgradeBenchFile(L"\\Hard Disk\\Bad.dat");
        UpgradeStatus status;
        // A return of 0 means nothing was installed; any other value ends the run with an error.
        if (runUpgradePackage(status, file, client) != 0) state.SkipWithError("bad package installed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_UpgradeIntegrityPassOnly)->Unit(benchmark::kMillisecond);

void BM_UpgradePlainRead(benchmark::State& state)
{
    const std::size_t bytes = upgradeBenchRoot().packageBytes;
    std::vector<std::uint8_t> buffer(kUpgradeBufferSize);
    for (auto _ : state) {
        // Reads the same file as the integrity pass, in the same block size, with nothing done to
        // the data.
        host::File in = openUpgradeBenchFile(L"\\Hard Disk\\Bad.dat");
        for (;;) {
            host::IoResult r = in.read(buffer.data(), buffer.size());
            if (!r || r.bytes == 0) break;
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_UpgradePlainRead)->Unit(benchmark::kMillisecond);

}  // namespace
