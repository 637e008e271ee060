// test-label: threads
// nav.db end to end: riduzeru runs headless with the simulated co-processor on a temporary unit
// root with a writer-made nav.db and water.db in "\FlashFX Disk" (and no USB drive, so the map
// databases' worker is still waiting for one at shut-down). The run lasts 4 s, past the manager's
// 2 s start delay; it ends with exit code 0 and leaves no FAULT.LOG.
#include "navdb/writer/nav_db_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string navDbE2eRead(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small nav.db: points of three kinds, an area over several cells, MORA, a shared table and a
// damaged block.
std::string navDbE2eFile()
{
    NavDbWriter w;
    w.header.title = "End to end";
    w.header.endYear = 2024;
    w.header.endMonth = 2;
    w.header.endDay = 22;
    for (int i = 0; i < 200; ++i) {
        const double lat = -60 + (i * 7) % 120, lon = -180 + (i * 13) % 360;
        w.addPointDegrees(0, lat, lon, std::vector<std::uint8_t>(40, static_cast<std::uint8_t>(i)));
        w.addPointDegrees(1, lat + 0.5, lon + 0.5, std::vector<std::uint8_t>(20, 1));
        w.addPointDegrees(9, lat - 0.5, lon - 0.5, std::vector<std::uint8_t>(12, 9));
    }
    w.addBoxDegrees(3, 30, 45, -100, -80, std::vector<std::uint8_t>(60, 3));
    w.setMoraQuadrant(0, std::vector<std::int16_t>(90 * 180, 45));
    std::vector<std::uint8_t> shared{1, 0, 'A', 'B', 0};
    w.setSharedTable(shared);
    NavDbWriter::RawBlock rb;
    rb.kind = 2;
    rb.storedBytes = std::vector<std::uint8_t>{1, 2, 3, 4};
    rb.declaredUnpacked = 64;
    w.addRawBlock(700, rb);
    std::string bytes;
    EXPECT_TRUE(w.build(bytes));
    return bytes;
}

std::string navDbE2eWaterDb()
{
    NavDbWriter w;
    w.header.magic = "ZUVWATERDB";
    w.addBoxDegrees(10, 40, 42, -90, -85, std::vector<std::uint8_t>(30, 1));
    std::string bytes;
    EXPECT_TRUE(w.build(bytes));
    return bytes;
}

class NavDbEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() /
               (std::string("rz-e2e-navdb-").append(std::to_string(::getpid())));
        fs::remove_all(root);
        fs::create_directories(root / "fs" / "FlashFX Disk");
        fs::create_directories(root / "fs" / "Storage Card");
        fs::create_directories(root / "host");
    }
    void TearDown() override { fs::remove_all(root); }

    int run(const std::string& extra)
    {
        const std::string command = std::string("ASAN_OPTIONS=allow_user_segv_handler=1 ") + RZ_BINARY_DIR +
                                    "/riduzeru --host-root='" + root.string() +
                                    "' --host-display=headless --host-fps=30 --host-store-free=0 "
                                    "--host-com1=none --host-com2=sim:coprocessor --host-com3=none " +
                                    extra + " > '" + (root / "out.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        if (status == -1 || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    fs::path root;
};

TEST_F(NavDbEndToEnd, RunsPastTheLoadAndShutsDownCleanly)
{
    std::ofstream(root / "fs" / "FlashFX Disk" / "nav.db", std::ios::binary) << navDbE2eFile();
    std::ofstream(root / "fs" / "FlashFX Disk" / "water.db", std::ios::binary) << navDbE2eWaterDb();
    ASSERT_EQ(run("--host-run-ms=4000"), 0) << navDbE2eRead(root / "out.txt");
    EXPECT_FALSE(fs::exists(root / "fs" / "FlashFX Disk" / "FAULT.LOG"))
        << navDbE2eRead(root / "fs" / "FlashFX Disk" / "FAULT.LOG");
    // nav.db itself is left as it was.
    EXPECT_EQ(navDbE2eRead(root / "fs" / "FlashFX Disk" / "nav.db"), navDbE2eFile());
}

}  // namespace
