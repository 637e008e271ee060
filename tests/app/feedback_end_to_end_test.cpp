// test-label: threads
// The feedback report end to end: riduzeru runs headless on a temporary unit root with a fault log
// on the internal flash and a USB stick, the simulated co-processor carries an input script's keys;
// FEED BACK on the power-up Status page, then SAVE: FEEDBACK.DAT appears on the stick and inflates
// to the log, and the snapshot shows the page with "Save complete.  Send FEEDBACK.DAT to ZUV.".
#include "app/feedback_report.h"
#include "base/back_buffer.h"
#include "base/gdi_resources.h"
#include "host/png.h"

#include "support/inflate_whole.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string inflateAll(const std::string& compressed)
{
    return testsupport::inflateWhole(compressed).value_or("(not one whole zlib stream)");
}

class FeedbackEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() /
               ("rz-e2e-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "fs" / "FlashFX Disk");
        fs::create_directories(root / "fs" / "Storage Card");
        fs::create_directories(root / "fs" / "Hard Disk");
        fs::create_directories(root / "host");
    }
    void TearDown() override { fs::remove_all(root); }

    int run(const std::string& extra)
    {
        const std::string command = std::string("ASAN_OPTIONS=allow_user_segv_handler=1 ") + RZ_BINARY_DIR +
                                    "/riduzeru --host-root='" + root.string() +
                                    "' --host-display=headless --host-fps=30 --host-run-ms=120000 "
                                    "--host-store-free=0 --host-com1=none --host-com2=sim:coprocessor "
                                    "--host-com3=none " +
                                    extra + " > '" + (root / "out.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        if (status == -1 || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    fs::path root;
};

// The page as this build draws it with the save complete: the expected top of the snapshot.
host::Image expectedFeedbackPage()
{
    EXPECT_TRUE(createBackBuffer(nullptr, 400, 240));
    createGdiResources(*gBackBuffer.dc);
    gBackBuffer.dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    gFeedbackStatus.store(kFeedbackSaved);
    drawFeedbackPage(*gBackBuffer.dc, 0, 0, 399, 239);
    gFeedbackStatus.store(kFeedbackIdle);
    host::Image image(400, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x) image.at(x, y) = host::toPixel32(gBackBuffer.dc->pixelAt(x, y));
    deleteGdiResources();
    destroyBackBuffer();
    return image;
}

TEST_F(FeedbackEndToEndTest, FeedBackThenSaveWritesTheReportToTheStick)
{
    std::string log;
    for (int i = 0; i < 40; ++i)
        log += "<fault>ver 36.00 code C0000005 pc 00401000 lr 00401200 sp 0012FF00 range 3002-3271\r\n</fault>\r\n";
    std::ofstream(root / "fs" / "FlashFX Disk" / "FAULT.LOG", std::ios::binary) << log;
    // FEED BACK once the Status page offers it (the key shows once the fault log is seen), SAVE
    // once the feedback page offers it, and the snapshot four seconds later.
    std::ofstream(root / "host" / "input.txt") << "at 2000 wait F4 FEED BACK\n"
                                                  "at 2000 tap F4\n"
                                                  "at 2000 wait F1 SAVE\n"
                                                  "at 2500 tap F1\n"
                                                  "at 6500 snapshot\n"
                                                  "at 7000 close\n";
    ASSERT_EQ(run("--host-input='" + (root / "host" / "input.txt").string() + "'"), 0) << readFile(root / "out.txt");

    const std::string report = readFile(root / "fs" / "Hard Disk" / "FEEDBACK.DAT");
    const std::string header = feedbackReportHeader();
    ASSERT_EQ(report.compare(0, header.size(), header), 0) << "no FEEDBACK.DAT with its header";
    EXPECT_EQ(inflateAll(report.substr(header.size())), log);
    EXPECT_EQ(readFile(root / "fs" / "FlashFX Disk" / "FAULT.LOG"), log);  // SAVE keeps the log

    // The last snapshot: the page's text with the status line, as this build draws it.
    fs::path snapshot;
    for (const auto& entry : fs::directory_iterator(root / "host" / "snapshots"))
        if (snapshot.empty() || entry.path().filename() > snapshot.filename()) snapshot = entry.path();
    ASSERT_FALSE(snapshot.empty());
    host::Image image;
    std::string error;
    ASSERT_TRUE(host::readPng(snapshot.string(), image, error)) << error;
    ASSERT_EQ(image.width, 400);
    ASSERT_EQ(image.height, 240);
    const host::Image expected = expectedFeedbackPage();
    int lastTextRow = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x)
            if (expected.at(x, y) != 0) lastTextRow = y;
    ASSERT_GT(lastTextRow, 100);  // eleven lines of text
    int differing = 0;
    for (int y = 0; y <= lastTextRow; ++y)
        for (int x = 0; x < 400; ++x)
            if (image.at(x, y) != expected.at(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << snapshot;
}

}  // namespace
