// test-label: threads
// unity: alone (its helpers share names with other tests of the folder)
// The USB file chooser on a test client: the listing order, "Up One Level", the six-entry window,
// the knob handlers, the path limit, the drive appearing after the scan started, and one reviewed
// picture of the page with a name longer than the page shows.
#include "base/file_browser.h"

#include "app/menus/run_time_menus.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "support/golden.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lists the ".dat" files with a description, and keeps what was chosen.
class TestClient : public FileBrowserClient {
public:
    bool acceptFile(const std::wstring& fullPath, std::wstring& description) override
    {
        accepted.push_back(fullPath);
        if (fullPath.size() < 4 || fullPath.substr(fullPath.size() - 4) != L".dat") return false;
        description = L"Data file";
        return true;
    }
    void fileChosen(const std::wstring& fullPath) override { chosen.push_back(fullPath); }

    std::vector<std::wstring> accepted;
    std::vector<std::wstring> chosen;
};

// Waits (generously) for a condition the scan thread brings about.
template <class Condition>
bool eventually(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class FileBrowserTest : public UnitRootFixture {
protected:
    void TearDown() override
    {
        gActiveFileBrowser.store(nullptr);
        UnitRootFixture::TearDown();
    }

    fs::path usb() const { return root / "fs" / "Hard Disk"; }
    void folder(const std::string& relative) const { fs::create_directories(usb() / relative); }
    void file(const std::string& relative) const
    {
        fs::create_directories((usb() / relative).parent_path());
        std::ofstream(usb() / relative) << "x";
    }

    // Starts the scan and waits for the first listing.
    void scan()
    {
        browser.startScan();
        ASSERT_TRUE(eventually([&] { return browser.state() == FileBrowser::kListed; }));
    }
    // Opens the selection and waits for the new folder's listing.
    void open()
    {
        browser.openSelected();
        ASSERT_TRUE(eventually([&] { return browser.state() == FileBrowser::kListed; }));
    }
    void select(int index)
    {
        for (int i = 0; i < 100 && browser.selection() > index; ++i) browser.selectPrevious();
        for (int i = 0; i < 100 && browser.selection() < index; ++i) browser.selectNext();
        ASSERT_EQ(browser.selection(), index);
    }
    std::vector<std::wstring> names()
    {
        std::vector<std::wstring> out;
        for (const FileBrowserEntry& e : browser.entries()) out.push_back(e.name);
        return out;
    }

    TestClient client;
    FileBrowser browser{&client, "SELECT UPGRADE FILE"};
};

TEST_F(FileBrowserTest, ListsFoldersFirstThenFilesByNameWithoutCase)
{
    folder("b");
    folder("A");
    file("c.dat");
    file("B.dat");
    file("notes.txt");  // refused by the client
    scan();
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"A", L"b", L"B.dat", L"c.dat"}));
    const std::vector<FileBrowserEntry> entries = browser.entries();
    EXPECT_TRUE(entries[0].folder);
    EXPECT_TRUE(entries[1].folder);
    EXPECT_FALSE(entries[2].folder);
    EXPECT_EQ(entries[2].description, L"Data file");
    // The client sees the full path of every file, never a folder.
    EXPECT_EQ(client.accepted.size(), 3u);
    EXPECT_NE(std::find(client.accepted.begin(), client.accepted.end(), L"\\Hard Disk\\notes.txt"),
              client.accepted.end());
}

TEST_F(FileBrowserTest, UpOneLevelOnlyBelowTheRootAndItReturnsToTheParent)
{
    folder("A/B");
    file("A/B/c.dat");
    scan();
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"A"}));  // no "Up One Level" at the root

    open();  // A
    EXPECT_EQ(browser.path(), L"\\Hard Disk\\A");
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"..", L"B"}));
    EXPECT_EQ(browser.entries()[0].description, L"Up One Level");

    select(1);
    open();  // B
    EXPECT_EQ(browser.path(), L"\\Hard Disk\\A\\B");
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"..", L"c.dat"}));
    EXPECT_EQ(browser.selection(), 0);

    open();  // Up One Level
    EXPECT_EQ(browser.path(), L"\\Hard Disk\\A");
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"..", L"B"}));
    open();
    EXPECT_EQ(browser.path(), L"\\Hard Disk");
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"A"}));
}

TEST_F(FileBrowserTest, TheSixEntryWindowFollowsTheSelection)
{
    for (int i = 1; i <= 9; ++i) file(std::string("f").append(std::to_string(i)) + ".dat");
    scan();
    select(5);
    EXPECT_EQ(browser.firstVisible(), 0);
    browser.selectNext();
    EXPECT_EQ(browser.selection(), 6);
    EXPECT_EQ(browser.firstVisible(), 1);
    select(1);
    EXPECT_EQ(browser.firstVisible(), 1);
    browser.selectPrevious();
    EXPECT_EQ(browser.selection(), 0);
    EXPECT_EQ(browser.firstVisible(), 0);
    browser.selectPrevious();  // nothing above the first
    EXPECT_EQ(browser.selection(), 0);

    select(8);
    EXPECT_EQ(browser.firstVisible(), 3);
    browser.selectNext();  // the last entry: nothing happens
    EXPECT_EQ(browser.selection(), 8);
    EXPECT_EQ(browser.firstVisible(), 3);
}

TEST_F(FileBrowserTest, KnobsAndLoadActOnTheActiveBrowser)
{
    folder("A");
    file("a.dat");
    file("b.dat");
    scan();
    EXPECT_EQ(onFileBrowserKnob1(1), 0);  // no active browser: nothing
    EXPECT_EQ(browser.selection(), 0);
    gActiveFileBrowser.store(&browser);

    struct Step { int (*handler)(int); int code; int selection; };
    const Step steps[] = {
        {&onFileBrowserKnob1, 1, 1}, {&onFileBrowserKnob1, 1, 2}, {&onFileBrowserKnob1, 2, 1},
        {&onFileBrowserKnob2, 2, 2}, {&onFileBrowserKnob2, 1, 1}, {&onFileBrowserKnob2, 0, 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.handler(s.code), 0);
        EXPECT_EQ(browser.selection(), s.selection);
    }
    // Pushing either knob or LOAD on a file hands its full path to the client; the listing stays.
    onFileBrowserKnob1(3);
    onFileBrowserKnob2(3);
    onFileBrowserLoad();
    EXPECT_EQ(client.chosen, (std::vector<std::wstring>(3, L"\\Hard Disk\\a.dat")));
    EXPECT_EQ(browser.state(), FileBrowser::kListed);
    // On a folder it enters it.
    onFileBrowserKnob2(1);
    onFileBrowserLoad();
    ASSERT_TRUE(eventually([&] { return browser.state() == FileBrowser::kListed; }));
    EXPECT_EQ(browser.path(), L"\\Hard Disk\\A");
}

TEST_F(FileBrowserTest, ThePagesMenuCallsTheBrowserHandlers)
{
    resetMenuEngine();
    showFileBrowserPage();
    EXPECT_EQ(currentPage(), PageId::FileBrowser);
    ASSERT_NE(gMenuEngine.softKeyMenu, nullptr);
    EXPECT_EQ(std::wstring(gMenuEngine.softKeyMenu[0].label), L"LOAD");
    EXPECT_EQ(gMenuEngine.softKeyMenu[0].handler, &onFileBrowserLoad);
    ASSERT_NE(gMenuEngine.knobMenu, nullptr);
    struct Knob { std::uint32_t kind; int (*handler)(int); };
    const Knob knobs[] = {{kMenuKnob2Default, &onFileBrowserKnob2}, {kMenuKnob2Function, &onFileBrowserKnob2},
                          {kMenuKnob1Default, &onFileBrowserKnob1}, {kMenuKnob1Function, &onFileBrowserKnob1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(gMenuEngine.knobMenu[i].kind, knobs[i].kind) << i;
        EXPECT_EQ(gMenuEngine.knobMenu[i].handler, knobs[i].handler) << i;
    }
    EXPECT_EQ(gMenuEngine.knobMenu[4].kind, kMenuEnd);
    resetMenuEngine();
    setCurrentPage(PageId::Boot);
}

TEST_F(FileBrowserTest, NamesThatWouldMakeThePathTooLongAreRefused)
{
    // "\Hard Disk" is 10 characters: with a 248-character name the full path is 259 characters.
    const std::string fits = std::string(244, 'f') + ".dat";
    const std::string tooLong = std::string(245, 'g') + ".dat";
    const std::string longFolder(249, 'F');
    file(fits);
    file(tooLong);
    folder(longFolder);
    scan();
    EXPECT_EQ(names(), (std::vector<std::wstring>{std::wstring(longFolder.begin(), longFolder.end()),
                                                  std::wstring(fits.begin(), fits.end())}));
    browser.openSelected();  // the folder: refused, nothing happens
    EXPECT_EQ(browser.state(), FileBrowser::kListed);
    EXPECT_EQ(browser.path(), L"\\Hard Disk");
    browser.selectNext();
    browser.openSelected();
    ASSERT_EQ(client.chosen.size(), 1u);
    EXPECT_EQ(client.chosen[0].size(), 259u);
}

TEST_F(FileBrowserTest, WithoutAClientEveryFileIsListedAndChoosingDoesNothing)
{
    file("notes.txt");
    FileBrowser plain(nullptr, "T");
    plain.startScan();
    ASSERT_TRUE(eventually([&] { return plain.state() == FileBrowser::kListed; }));
    ASSERT_EQ(plain.entries().size(), 1u);
    plain.openSelected();
    EXPECT_EQ(plain.state(), FileBrowser::kListed);
    plain.stopScan();
    EXPECT_EQ(plain.state(), FileBrowser::kIdle);
}

TEST_F(FileBrowserTest, TheDriveAppearingLaterMovesTwoToThreeToOne)
{
    host::ManualClock clock;
    browser.startScan();
    EXPECT_EQ(browser.state(), FileBrowser::kWaitingForDrive);
    clock.advance(1000);
    EXPECT_EQ(browser.state(), FileBrowser::kWaitingForDrive);

    // Holding the list's mutex keeps the scan thread in state 3 once it has seen the drive: it is
    // taken before the drive appears, or a quick thread could list it first.
    browser.mutex().lock();
    // The drive appears with its file.
    fs::create_directories(root / "staging");
    std::ofstream(root / "staging" / "late.dat") << "x";
    fs::rename(root / "staging", usb());
    ASSERT_TRUE(eventually([&] {
        if (browser.state() == FileBrowser::kListingRequested) return true;
        clock.advance(100);
        return false;
    }));
    EXPECT_EQ(browser.state(), FileBrowser::kListingRequested);
    browser.mutex().unlock();
    ASSERT_TRUE(eventually([&] { return browser.state() == FileBrowser::kListed; }));
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"late.dat"}));
    // Stopping does not wait for the manual clock.
    browser.stopScan();
    EXPECT_EQ(browser.state(), FileBrowser::kIdle);
}

TEST_F(FileBrowserTest, AFolderThatCannotBeListedShowsOnlyUpOneLevel)
{
    folder("A");
    scan();
    fs::remove_all(usb() / "A");
    open();
    EXPECT_EQ(names(), (std::vector<std::wstring>{L".."}));
}

class FileBrowserPageTest : public FileBrowserTest {
protected:
    void SetUp() override
    {
        FileBrowserTest::SetUp();
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
    }
    void TearDown() override
    {
        dc.reset();
        deleteGdiResources();
        FileBrowserTest::TearDown();
    }
    void draw()
    {
        dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        drawFileBrowserPage(browser, *dc, 0, 0, 399);
    }
    std::unique_ptr<host::DrawContext> dc;
};

// In a folder: "Up One Level", a folder, a file with a 200-character name (selected, cut to 127
// characters) and more files below the window.
TEST_F(FileBrowserPageTest, GoldenPageWithALongName)
{
    const std::string longName = "Approach-charts-" + std::string(180, 'x') + ".dat";
    ASSERT_EQ(longName.size(), 200u);
    folder("Update");
    folder("Update/Charts");
    file("Update/" + longName);
    for (int i = 1; i <= 5; ++i) file(std::string("Update/nav").append(std::to_string(i)) + ".dat");
    scan();
    open();
    select(2);

    auto recorder = std::make_shared<host::DrawRecorder>();
    dc->attachRecorder(recorder);
    draw();
    dc->attachRecorder(nullptr);
    bool cut = false;
    for (const host::DrawCall& call : recorder->calls()) {
        if (call.name == "drawTextAt" && call.text.rfind(L"Approach-charts-", 0) == 0) {
            EXPECT_EQ(call.text.size(), 127u);
            cut = true;
        }
    }
    EXPECT_TRUE(cut);
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "app/file-browser-long-name"));
}

TEST_F(FileBrowserPageTest, WaitingEmptyAndIdlePages)
{
    auto recorder = std::make_shared<host::DrawRecorder>();
    dc->attachRecorder(recorder);
    browser.startScan();  // no drive yet
    draw();
    EXPECT_NE(recorder->summaries().find("Waiting for USB storage device..."), std::string::npos);

    recorder->clear();
    folder("");  // an empty drive
    ASSERT_TRUE(eventually([&] { return browser.state() == FileBrowser::kListed; }));
    draw();
    EXPECT_NE(recorder->summaries().find("USB storage device is empty."), std::string::npos);

    browser.stopScan();
    recorder->clear();
    draw();  // idle: the title bar only
    const std::string idle = recorder->summaries();
    EXPECT_NE(idle.find("SELECT UPGRADE FILE"), std::string::npos);
    EXPECT_EQ(idle.find("USB"), std::string::npos);
}

}  // namespace
