// FileChecksum throughput over a multi-megabyte file, against a plain read of the same file in the
// same 512 KB blocks (the difference is the cost of summing).

#include "common/file_checksum.h"
#include "host/file.h"
#include "host/options.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kFileSize = 16u << 20;  // a database-sized file
const wchar_t* const kPath = L"\\FlashFX Disk\\bench.db";

// A unit root in the temporary folder with one file of random bytes, made once.
class BenchRoot {
public:
    BenchRoot()
    {
        // The folder name carries the process id so that concurrent runs do not share it; the file
        // sits under fs/FlashFX Disk to match kPath once unitRoot is set.
        root_ = std::filesystem::temp_directory_path() / ("rz-checksum-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "fs" / "FlashFX Disk");
        std::vector<char> bytes(kFileSize);
        // The fixed seed 1 makes the 16 MiB contents identical on every run; each 32-bit draw
        // keeps only its low byte as a char.
        std::mt19937 random(1);
        for (char& b : bytes) b = static_cast<char>(random());
        std::ofstream(root_ / "fs" / "FlashFX Disk" / "bench.db", std::ios::binary).write(bytes.data(), bytes.size());
        host::HostOptions o;
        o.unitRoot = root_.string();
        host::setOptions(o);
    }
    // As a function-local static, the root is destroyed at exit, which deletes the folder and the
    // file.
    ~BenchRoot() { std::filesystem::remove_all(root_); }

private:
    std::filesystem::path root_;
};

BenchRoot& benchRoot()
{
    // Each benchmark calls this before its timed loop, so building the file never falls inside a
    // timing.
    static BenchRoot root;
    return root;
}

void BM_FileChecksum(benchmark::State& state)
{
    benchRoot();
    for (auto _ : state) {
        // Constructed afresh each iteration; the sum is kept live, and an invalid checksum ends
        // the run with an error.
        const FileChecksum checksum(kPath);
        benchmark::DoNotOptimize(checksum.sum());
        if (!checksum.isValid()) state.SkipWithError("file not read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(BM_FileChecksum)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state)
{
    benchRoot();
    const std::unique_ptr<unsigned char[]> block(new unsigned char[FileChecksum::kBlockSize]);
    for (auto _ : state) {
        host::File file = host::File::open(kPath, host::Access::read, host::Share::read, host::Disposition::openExisting);
        std::size_t total = 0;
        for (;;) {
            const host::IoResult r = file.read(block.get(), FileChecksum::kBlockSize);
            // Stops on a failed read or on a zero-byte read at end of file; a total other than
            // 16,777,216 bytes then skips with an error.
            if (!r || r.bytes == 0) break;
            total += r.bytes;
        }
        benchmark::DoNotOptimize(block.get());
        if (total != kFileSize) state.SkipWithError("file not read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

// The summing alone, over memory.
void BM_ByteSum(benchmark::State& state)
{
    // One block of 0xA5 bytes summed from 0 with no file I/O, isolating the cost of summing.
    std::vector<unsigned char> bytes(FileChecksum::kBlockSize, 0xA5);
    for (auto _ : state) benchmark::DoNotOptimize(addByteSum(0, bytes.data(), bytes.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ByteSum);

}  // namespace
