// test-label: threads
// The SELECT DEMO page with its two search threads: flash files first, the wait for the USB drive,
// the drive's files, "No Demo files found on USB storage device.", the 10-line window over 25
// files, and the page drawn while a search thread fills the list (the list is copied under its
// mutex; the older thread ends before the list is emptied).
#include "dulink/demo_select_page.h"

#include "dulink/demo_recorder.h"

#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "support/golden.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

class DemoSelectPageTest : public UnitRootFixture {
protected:
    std::unique_ptr<host::DrawContext> dc;
    std::shared_ptr<host::DrawRecorder> calls;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        calls = std::make_shared<host::DrawRecorder>();
        gCurrentPage.store(PageId::Pfd);
    }
    void TearDown() override
    {
        joinDemoSearchThread();
        cancelDemoSelect();
        dc.reset();
        deleteGdiResources();
        UnitRootFixture::TearDown();
    }
    void flashFile(const std::string& name) const { std::ofstream(flash(name)) << "x"; }
    void usbFile(const std::string& name) const
    {
        std::filesystem::create_directories(root / "fs" / "Hard Disk");
        std::ofstream(root / "fs" / "Hard Disk" / name) << "x";
    }
    std::string draw()
    {
        dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        calls->clear();
        dc->attachRecorder(calls);
        drawDemoSelectPage(*dc, 0, 0, 399, 239);
        dc->attachRecorder(nullptr);
        return calls->summaries();
    }
    // Draws frames until the search reaches the state, however long the search threads take on a
    // loaded machine (bounded at 30 s only so that a broken search cannot hang the run).
    bool drawUntil(int state)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (demoSearchState() != state && std::chrono::steady_clock::now() < limit) draw();
        return demoSearchState() == state;
    }
    static bool has(const std::string& s, const char* text) { return s.find(text) != std::string::npos; }
};

TEST_F(DemoSelectPageTest, FlashFilesThenTheDriveThenItsFiles)
{
    flashFile("DEMO0001.LOG");
    flashFile("notademo.txt");
    openSelectDemoPage();
    EXPECT_EQ(currentPage(), PageId::SelectDemo);
    EXPECT_TRUE(has(draw(), "Searching for Demo files..."));
    ASSERT_TRUE(drawUntil(kDemoSearchWaitUsb));
    const std::string waiting = draw();  // no drive: the list and the wait
    EXPECT_TRUE(has(waiting, "DEMO0001.LOG"));
    EXPECT_TRUE(has(waiting, "Waiting for USB storage device..."));
    EXPECT_EQ(demoSearchState(), kDemoSearchWaitUsb);

    usbFile("DEMO-20210304-050607.LOG");
    ASSERT_TRUE(drawUntil(kDemoSearchDone));
    const std::string done = draw();
    EXPECT_TRUE(has(done, "DEMO0001.LOG"));
    EXPECT_TRUE(has(done, "DEMO-20210304-050607.LOG"));
    EXPECT_FALSE(has(done, "No Demo files found"));
    EXPECT_EQ(demoFileListCopy(), (std::vector<std::wstring>{L"\\FlashFX Disk\\DEMO0001.LOG",
                                                              L"\\Hard Disk\\DEMO-20210304-050607.LOG"}));
    EXPECT_EQ(demoUsbFileCount(), 1u);

    cancelDemoSelect();
    EXPECT_EQ(currentPage(), PageId::Pfd);
}

TEST_F(DemoSelectPageTest, EmptyDriveSaysNoFilesFound)
{
    usbFile("readme.txt");
    openSelectDemoPage();
    ASSERT_TRUE(drawUntil(kDemoSearchDone));
    EXPECT_TRUE(has(draw(), "No Demo files found on USB storage device."));
    selectDemoKnob(3);  // nothing to load: the page stays
    EXPECT_EQ(currentPage(), PageId::SelectDemo);
}

TEST_F(DemoSelectPageTest, TwentyFiveFilesScrollAtTheEleventhStep)
{
    for (int i = 0; i < 25; ++i) usbFile("DEMO" + std::string(i < 10 ? "000" : "00") + std::to_string(i) + ".LOG");
    openSelectDemoPage();
    ASSERT_TRUE(drawUntil(kDemoSearchDone));
    for (int step = 1; step <= 9; ++step) {
        selectDemoKnob(2);
        EXPECT_EQ(demoSelectedIndex(), step);
        EXPECT_EQ(demoFirstVisibleIndex(), 0) << step;
    }
    selectDemoKnob(2);
    EXPECT_EQ(demoSelectedIndex(), 10);
    EXPECT_EQ(demoFirstVisibleIndex(), 1);
    for (int step = 0; step < 30; ++step) selectDemoKnob(2);
    EXPECT_EQ(demoSelectedIndex(), 24);
    EXPECT_EQ(demoFirstVisibleIndex(), 15);
    for (int step = 0; step < 10; ++step) selectDemoKnob(1);
    EXPECT_EQ(demoSelectedIndex(), 14);
    EXPECT_EQ(demoFirstVisibleIndex(), 14);

    // The page with both triangles filled: files above and below the window.
    for (int step = 0; step < 3; ++step) selectDemoKnob(1);
    draw();
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "dulink/select-demo-scrolled"));
}

TEST_F(DemoSelectPageTest, ReopeningWhileASearchRunsNeverReadsAFreedList)
{
    for (int i = 0; i < 200; ++i) flashFile(std::string("DEMO").append(std::to_string(1000 + i)) + ".LOG");
    for (int round = 0; round < 20; ++round) {
        openSelectDemoPage();
        draw();  // starts the flash search
        draw();  // draws while it may still run
    }
    ASSERT_TRUE(drawUntil(kDemoSearchWaitUsb));
    EXPECT_EQ(demoFileListCopy().size(), 200u);
}

}  // namespace
