// test-label: threads
// unity: alone (its helpers share names with other tests of the folder)
// The co-processor firmware loader end to end: riduzeru runs headless on a temporary unit root
// whose "COM2:" is the simulated co-processor starting in its boot loader, with a PICPROG.HEX and
// its checksum file on the internal volume. The boot loader takes every record; then the unit binds
// its drivers and leaves the Boot page.
#include "host/png.h"

#include "support/intel_hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PicLoaderEndToEnd, BootLoaderTakesEveryRecordThenTheUnitLeavesTheBootPage)
{
    const fs::path root = fs::temp_directory_path() / (std::string("rz-e2e-picload-").append(std::to_string(::getpid())));
    fs::remove_all(root);
    const fs::path flash = root / "fs" / "FlashFX Disk";
    fs::create_directories(flash / "CHECKSUM");
    fs::create_directories(root / "fs" / "Storage Card");
    fs::create_directories(root / "host");
    const std::string image = test_hex::program(24);
    std::ofstream(flash / "PICPROG.HEX", std::ios::binary) << image;
    std::uint32_t sum = 0;
    for (unsigned char c : image) sum += c;
    std::ofstream(flash / "CHECKSUM" / "PICPROG.HEX", std::ios::binary) << image.size() << "\r\n" << sum << "\r\n";

    // The loader listens 1 s, sends 25 records, shows its result 3 s; the rest is margin for a slow
    // machine (the run's length is the only clock here).
    const std::string command = std::string("ASAN_OPTIONS=allow_user_segv_handler=1 ") + RZ_BINARY_DIR +
                                "/riduzeru --host-root='" + root.string() +
                                "' --host-display=headless --host-fps=20 --host-store-free=0 "
                                "--host-com1=none --host-com2=sim:coprocessor-boot --host-com3=none "
                                "--host-run-ms=20000 --host-snapshot-exit > '" +
                                (root / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << readFile(root / "out.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(root / "out.txt");

    // Every record reached the boot loader, the end-of-file record last.
    std::string expected;
    for (std::size_t start = 0; start < image.size();) {
        const std::size_t end = image.find("\r\n", start);
        expected += image.substr(start, end - start) + "\n";
        start = end + 2;
    }
    EXPECT_EQ(readFile(root / "host" / "coprocessor-boot.log"), expected + "loaded\n");

    // The last picture is not the Boot page (white text at the top left on black): the drivers were
    // bound and a page with more on it is shown.
    std::vector<fs::path> snapshots;
    for (const auto& entry : fs::directory_iterator(root / "host" / "snapshots")) snapshots.push_back(entry.path());
    ASSERT_FALSE(snapshots.empty());
    std::sort(snapshots.begin(), snapshots.end());
    host::Image picture;
    std::string error;
    ASSERT_TRUE(host::readPng(snapshots.back().string(), picture, error)) << error;
    int outside = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.at(x, y) != 0 && !(x < 100 && y < 16)) ++outside;
    EXPECT_GT(outside, 500);
    EXPECT_FALSE(fs::exists(flash / "FAULT.LOG"));
    fs::remove_all(root);
}

}  // namespace
