// test-label: threads
#include "host/file.h"
#include "host/files.h"
#include "host/last_error.h"
#include "host/options.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace host;

// Threads appending records to one log, each opening it unshared: an open either gets the file to
// itself or fails with a sharing violation (that record is lost); no record is ever torn.
TEST(FilesThreads, UnsharedOpensExcludeEachOther)
{
    const fs::path root = fs::temp_directory_path() / (std::string("rz-files-threads-").append(std::to_string(::getpid())));
    fs::remove_all(root);
    fs::create_directories(root / "fs" / "FlashFX Disk");
    HostOptions o;
    o.unitRoot = root.string();
    setOptions(o);

    constexpr int kThreads = 4, kTries = 100;
    const std::string record = "0123456789abcdef\r\n";
    std::atomic<int> holders{0}, written{0}, refused{0}, overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kTries; ++i) {
                File f = File::open(L"\\FlashFX Disk\\FAULT.LOG", Access::write, Share::none, Disposition::openAlways);
                if (!f) {
                    if (lastError() == err::sharingViolation) ++refused;
                    continue;
                }
                if (++holders != 1) ++overlaps;
                f.seek(0, SeekFrom::end);
                if (f.write(record.data(), record.size()).ok) ++written;
                --holders;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(written + refused, kThreads * kTries);
    EXPECT_EQ(fs::file_size(root / "fs/FlashFX Disk/FAULT.LOG"), written * record.size());
    fs::remove_all(root);
}
