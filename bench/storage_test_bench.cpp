// One pass of "USB and Flash Card Test" (10 MiB written in 128 KiB blocks, read back and compared,
// the file deleted) against a plain write and read of the same 10 MiB in the same blocks through
// the host file layer: the difference is the item's own cost (pattern, compare, thread). The pass
// runs on the item's worker thread, so both are timed on the wall clock, not this thread's CPU.

#include "base/page_id.h"
#include "host/file.h"
#include "host/files.h"
#include "host/options.h"
#include "setup_pages/storage_test_item.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// A unit root with a USB drive and no memory card, made once.
class StorageBenchRoot {
public:
    StorageBenchRoot()
    {
        root_ = std::filesystem::temp_directory_path() / ("rz-storage-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "fs" / "Hard Disk");
        host::HostOptions o;
        o.unitRoot = root_.string();
        host::setOptions(o);
        setCurrentPage(PageId::SetupPage);
    }
    ~StorageBenchRoot() { std::filesystem::remove_all(root_); }

private:
    std::filesystem::path root_;
};

StorageBenchRoot& storageBenchRoot()
{
    static StorageBenchRoot root;
    return root;
}

void BM_StorageTestPass(benchmark::State& state)
{
    storageBenchRoot();
    StorageTestItem item(L"USB and Flash Card Test");
    for (auto _ : state) {
        item.start();
        item.join();
        if (item.usbResult() != StorageTestItem::kGood) state.SkipWithError("the pass failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * StorageTestItem::kTestBytes);
}
BENCHMARK(BM_StorageTestPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWriteAndRead(benchmark::State& state)
{
    storageBenchRoot();
    std::vector<std::uint8_t> block(StorageTestItem::kBlockBytes, 0x5A), back(StorageTestItem::kBlockBytes);
    const wchar_t* path = L"\\Hard Disk\\PLAIN";
    for (auto _ : state) {
        {
            host::File out = host::File::open(path, host::Access::write, host::Share::read, host::Disposition::createAlways);
            for (std::uint32_t i = 0; i < StorageTestItem::kBlocks; ++i) out.write(block.data(), block.size());
        }
        {
            host::File in = host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
            for (std::uint32_t i = 0; i < StorageTestItem::kBlocks; ++i) in.read(back.data(), back.size());
        }
        host::deleteFile(path);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * StorageTestItem::kTestBytes);
}
BENCHMARK(BM_PlainWriteAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
