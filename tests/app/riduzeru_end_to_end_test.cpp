// test-label: threads
// The display application end to end: riduzeru runs headless on a temporary unit root for a few
// hundred frames, shuts down in order with exit code 0, and its last snapshot shows the Boot page
// ("Configuring..." on black).
#include "host/png.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() /
               ("rz-e2e-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "fs" / "FlashFX Disk");
        fs::create_directories(root / "fs" / "Storage Card");
    }
    void TearDown() override { fs::remove_all(root); }

    int run(const std::string& extra)
    {
        const std::string command = std::string("ASAN_OPTIONS=allow_user_segv_handler=1 ") + RZ_BINARY_DIR +
                                    "/riduzeru --host-root='" + root.string() +
                                    "' --host-display=headless --host-fps=0 --host-store-free=0 "
                                    "--host-com1=none --host-com2=none --host-com3=none " +
                                    extra + " > '" + (root / "out.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        if (status == -1 || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    fs::path root;
};

TEST_F(EndToEndTest, HeadlessRunShowsConfiguringAndExitsCleanly)
{
    ASSERT_EQ(run("--host-frames=300 --host-snapshot-exit"), 0);
    const fs::path snapshot = root / "host" / "snapshots" / "efis-000300.png";
    ASSERT_TRUE(fs::exists(snapshot));
    host::Image image;
    std::string error;
    ASSERT_TRUE(host::readPng(snapshot.string(), image, error)) << error;
    ASSERT_EQ(image.width, 400);
    ASSERT_EQ(image.height, 240);
    int white = 0;
    int other = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 400; ++x) {
            const host::Pixel32 p = image.at(x, y);
            if (p == 0xFFFFFF && x < 100 && y < 16) {
                ++white;
            } else if (p != 0) {
                ++other;
            }
        }
    }
    EXPECT_GT(white, 50);  // the text at the top left
    EXPECT_EQ(other, 0);   // everything else black
    // No fault was captured.
    EXPECT_FALSE(fs::exists(root / "fs" / "FlashFX Disk" / "FAULT.LOG"));
}

}  // namespace
