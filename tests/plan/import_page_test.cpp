// The flight-plan import page on a temporary "\Hard Disk": listing, keys, folders, the importer
// chain, replacing the active plan, messages, and paths too long to follow.
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "import_test_support.h"
#include "menus/menu_engine.h"
#include "navdb/ident_lookup.h"
#include "plan/flight_plan_page_model.h"
#include "plan/import_page.h"
#include "plan/plan_menu_actions.h"
#include "plan_store_fixture.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

class ImportPageTest : public PlanStoreFixture {
protected:
    std::unique_ptr<host::DrawContext> dc;
    std::shared_ptr<host::DrawRecorder> recorder = std::make_shared<host::DrawRecorder>();

    void SetUp() override
    {
        PlanStoreFixture::SetUp();
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        setCurrentPage(PageId::FlightPlan);
        setFlightPlanPageState(19);
        resetImportPage();
    }
    void TearDown() override
    {
        dc.reset();
        deleteGdiResources();
        setFlightPlanPageState(2);
        setCurrentPage(PageId::Pfd);
        {
            std::lock_guard<host::Mutex> lock(gImportMutex);
            delete gImportFiles;
            gImportFiles = nullptr;
        }
        PlanStoreFixture::TearDown();
    }

    std::filesystem::path usb(const std::string& rel = "") const { return root / "fs" / "Hard Disk" / rel; }
    void folder(const std::string& rel) const { std::filesystem::create_directories(usb(rel)); }
    void file(const std::string& rel, const std::string& bytes = "x") const
    {
        std::filesystem::create_directories(usb(rel).parent_path());
        std::ofstream(usb(rel), std::ios::binary) << bytes;
    }

    // One frame; the recorded calls' summary.
    std::string frame()
    {
        recorder->clear();
        dc->attachRecorder(recorder);
        dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        runImportPage(*dc, 0, 0, 399, 239);
        dc->attachRecorder(nullptr);
        return recorder->summaries();
    }
    // Frames until the list is shown (at most a few).
    void browse()
    {
        for (int i = 0; i < 6 && gImportState.load() != kImportBrowse; ++i) frame();
        ASSERT_EQ(gImportState.load(), kImportBrowse);
    }
    std::vector<std::wstring> names()
    {
        std::vector<std::wstring> out;
        std::lock_guard<host::Mutex> lock(gImportMutex);
        if (gImportFiles)
            for (const ImportFileEntry& e : gImportFiles->entries) out.push_back(e.name + (e.isFolder ? L"/" : L""));
        return out;
    }
    std::wstring path()
    {
        std::lock_guard<host::Mutex> lock(gImportMutex);
        return gImportPath;
    }
    void moveTo(int row)
    {
        while (gImportCursor.load() < row) importDownKey();
    }
    // Load on the row, then frames until the page settles (a list, a message or the legs page).
    void load(int row)
    {
        moveTo(row);
        importLoadKey();
        for (int i = 0; i < 6 && flightPlanPageState() == 19; ++i) {
            const int s = gImportState.load();
            if (s == kImportBrowse || s >= kImportOpenFailed) break;
            frame();
        }
    }
};

TEST_F(ImportPageTest, WaitsForTheDriveThenListsFoldersFirstIgnoringCase)
{
    EXPECT_NE(frame().find("Waiting for USB storage device..."), std::string::npos);
    EXPECT_NE(frame().find("Waiting for USB storage device..."), std::string::npos);
    EXPECT_EQ(gImportState.load(), kImportWaitDrive);

    folder("");  // an empty drive
    EXPECT_NE(frame().find("Searching for files..."), std::string::npos);
    browse();
    EXPECT_NE(frame().find("USB storage device is empty."), std::string::npos);

    file("C.FPL");
    file("b.gpx");
    file("a.txt");
    folder("zeta");
    folder("Alpha");
    resetImportPage();
    browse();
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Alpha/", L"zeta/", L"a.txt", L"b.gpx", L"C.FPL"}));
    const std::string drawn = frame();
    EXPECT_NE(drawn.find("SELECT FILE FOR IMPORT"), std::string::npos);
    EXPECT_LT(drawn.find("zeta"), drawn.find("b.gpx"));
}

TEST_F(ImportPageTest, CursorScrollsAtTheSeventhRow)
{
    for (int i = 0; i < 8; ++i) file(std::string("f").append(std::to_string(i)) + ".txt");
    browse();
    for (int i = 1; i <= 5; ++i) {
        importDownKey();
        EXPECT_EQ(gImportFirstRow.load(), 0) << i;
    }
    onImportSelectKnob(1);  // the sixth Down: the seventh row
    EXPECT_EQ(gImportCursor.load(), 6);
    EXPECT_EQ(gImportFirstRow.load(), 1);
    importDownKey();
    importDownKey();  // no ninth row
    EXPECT_EQ(gImportCursor.load(), 7);
    EXPECT_EQ(gImportFirstRow.load(), 2);
    for (int i = 0; i < 5; ++i) onImportSelectKnob(2);
    EXPECT_EQ(gImportCursor.load(), 2);
    EXPECT_EQ(gImportFirstRow.load(), 2);
    importUpKey();  // Up on the first visible row scrolls back
    EXPECT_EQ(gImportCursor.load(), 1);
    EXPECT_EQ(gImportFirstRow.load(), 1);
    importUpKey();
    importUpKey();
    importUpKey();
    EXPECT_EQ(gImportCursor.load(), 0);
    EXPECT_EQ(gImportFirstRow.load(), 0);
}

TEST_F(ImportPageTest, FoldersDownAndUpOneLevel)
{
    file("One/Two/deep.gpx");
    file("One/note.txt");
    browse();
    load(0);  // "One"
    browse();
    EXPECT_EQ(path(), L"\\Hard Disk\\One");
    EXPECT_EQ(gImportInSubfolder.load(), 1);
    EXPECT_NE(frame().find("Up One Level"), std::string::npos);
    load(1);  // "Two" (row 0 is Up One Level)
    browse();
    EXPECT_EQ(path(), L"\\Hard Disk\\One\\Two");
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"deep.gpx"}));

    load(0);  // Up One Level: one level below the top, still with Up One Level
    browse();
    EXPECT_EQ(path(), L"\\Hard Disk\\One");
    EXPECT_EQ(gImportInSubfolder.load(), 1);
    EXPECT_EQ(names(), (std::vector<std::wstring>{L"Two/", L"note.txt"}));
    load(0);
    browse();
    EXPECT_EQ(path(), L"\\Hard Disk");
    EXPECT_EQ(gImportInSubfolder.load(), 0);
    EXPECT_EQ(frame().find("Up One Level"), std::string::npos);

    // An empty subfolder shows only Up One Level; Down does nothing there.
    folder("Empty");
    resetImportPage();
    browse();
    load(0);  // "Empty" sorts before "One"
    browse();
    EXPECT_EQ(path(), L"\\Hard Disk\\Empty");
    importDownKey();
    EXPECT_EQ(gImportCursor.load(), 0);
    const std::string drawn = frame();
    EXPECT_NE(drawn.find("Up One Level"), std::string::npos);
    EXPECT_EQ(drawn.find("USB storage device is empty."), std::string::npos);
}

TEST_F(ImportPageTest, OnePointGpxBecomesThePlanAndTheOldPlanTheLastPlan)
{
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gActivePlanHead = makeChain({{"OLD1", 45.0f, -122.0f}, {"OLD2", 45.5f, -122.5f}});
        gActivePlanTail = planChainTail(gActivePlanHead);
        gActivePlanWaypoint = gActivePlanTail;
        gLastFlightPlan = makeChain({{"GONE", 1.0f, 1.0f}});
    }
    file("one.gpx", "<gpx><rte><rtept lat=\"47.25\" lon=\"-122.5\"><name>KTACOMA</name></rtept></rte></gpx>");
    browse();
    load(0);
    EXPECT_EQ(flightPlanPageState(), 2);  // back to the legs
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        EXPECT_EQ(describeChain(gActivePlanHead, gActivePlanWaypoint), "[KTACO||47.250000|-122.500000|0|1|ACTIVE]");
        EXPECT_EQ(chainIdents(gLastFlightPlan), "OLD1 OLD2");
        EXPECT_EQ(gArrivalTarget, nullptr);
        EXPECT_EQ(describeRoute(gPlanRoute), "*KTACO@47.2500,-122.5000");
    }
    EXPECT_EQ(link.marks, (std::vector<unsigned>{0x10000}));
    // Plan.dat holds the imported plan.
    waitForSaves();
    EXPECT_NE((get("Plan.dat") + get("Plan.bak")).find("KTACO\t"), std::string::npos);
}

// With the direct-to inactive the page shows its own copy of the direct-to history and target;
// an import frees that copy (its nodes give back their record references) before it shows the
// next one.
TEST_F(ImportPageTest, ImportFreesThePagesOwnCopyOfTheShownChain)
{
    installDb({{0, "KSEA", 47.45, -122.31, 0, "SEATTLE-TACOMA INTL"}});
    NavRecord* record = nullptr;
    ASSERT_TRUE(findNearestRecordByIdent(record, "KSEA", 47.45f, -122.31f, 0.0f));
    gPlanViewChoice.store(1);
    std::uint32_t heldByTarget = 0;
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gPlanMode = kPlanModeInactive;
        gDirectToWaypoint.setNavRecord(record);
        gDirectToWaypoint.fillFromRecord();
        gDirectToHistory = makeChain({{"KBFI", 47.53f, -122.30f}});
        heldByTarget = record->refCount();
        rebuildActiveLegs();
        ASSERT_NE(gShownPlanHead, nullptr);
        ASSERT_NE(gShownPlanHead, gActivePlanHead);  // the page's own copy
        EXPECT_EQ(record->refCount(), heldByTarget + 1);
    }
    file("one.gpx", "<gpx><rte><rtept lat=\"47.25\" lon=\"-122.5\"><name>KTACOMA</name></rtept></rte></gpx>");
    browse();
    load(0);
    EXPECT_EQ(flightPlanPageState(), 2);
    waitForSaves();  // the saver holds copies of the store while it writes
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        EXPECT_EQ(chainIdents(gActivePlanHead), "KTACO");
        ASSERT_NE(gShownPlanHead, nullptr);  // still inactive: the page shows a new copy
        releaseShownChain();
        EXPECT_EQ(record->refCount(), heldByTarget) << "the copy shown before the import was not freed";
        gDirectToWaypoint.setNavRecord(nullptr);
    }
    record->release();
    gPlanViewChoice.store(0);
}

TEST_F(ImportPageTest, EachFormatImportsThroughTheChain)
{
    struct Format {
        const char* file;
        const char* plan;
        int active;
    } formats[] = {
        {"route.gpx", "KSEA 001 KPAE", 0},
        {"routedata.xml", "KBFI ", 0},
        {"route.nmea", "PBRCP PTELG PCOLI", 1},
        {"route.avi", "KSEA SEA KPAE", 1},
        {"plan.fpl", "KSEA SEA KPAE", 0},
    };
    for (const Format& f : formats) {
        std::filesystem::remove_all(usb());
        file(f.file, readTestData(f.file));
        setFlightPlanPageState(19);
        resetImportPage();
        browse();
        load(0);
        EXPECT_EQ(flightPlanPageState(), 2) << f.file;
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        EXPECT_EQ(chainIdents(gActivePlanHead), f.plan) << f.file;
        EXPECT_EQ(gActivePlanWaypoint, nodeAt(gActivePlanHead, f.active)) << f.file;
    }
}

TEST_F(ImportPageTest, NothingFoundAndUnreadableFilesShowAMessageForThreeSeconds)
{
    file("notes.txt", readTestData("notes.txt"));
    browse();
    importLoadKey();
    EXPECT_NE(frame().find("Importing plan..."), std::string::npos);
    frame();  // all five importers run
    EXPECT_EQ(gImportState.load(), kImportNoWaypoints);
    EXPECT_NE(frame().find("No waypoints found."), std::string::npos);
    clock.advance(2999);
    frame();
    EXPECT_EQ(gImportState.load(), kImportNoWaypoints);
    clock.advance(1);
    frame();
    EXPECT_EQ(gImportState.load(), kImportBrowse);
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        EXPECT_EQ(gActivePlanHead, nullptr);
    }
    EXPECT_TRUE(link.marks.empty());

    // The file went away after the listing.
    std::filesystem::remove(usb("notes.txt"));
    importLoadKey();
    frame();
    frame();
    EXPECT_EQ(gImportState.load(), kImportOpenFailed);
    EXPECT_NE(frame().find("Unable to open file."), std::string::npos);
    clock.advance(3000);
    frame();
    EXPECT_EQ(gImportState.load(), kImportBrowse);
}

// A USB drive with long names: a folder whose path would not fit is not entered (the page stays
// in Browse on the same folder), and a file whose path would not fit is not opened.
TEST_F(ImportPageTest, PathsTooLongAreRefused)
{
    const std::string a(200, 'a');
    const std::string b(60, 'b');
    folder(a + "/" + b);
    file(a + "/" + std::string(50, 'f') + ".gpx", "<gpx><wpt lat=\"1\" lon=\"1\"><name>X</name></wpt></gpx>");
    browse();
    load(0);  // \Hard Disk\aaa... (211 characters) is entered
    browse();
    EXPECT_EQ(path().size(), 211u);
    const std::wstring inside = path();
    load(1);  // the 60-character folder would make 272
    EXPECT_EQ(gImportState.load(), kImportBrowse);
    EXPECT_EQ(path(), inside);
    EXPECT_EQ(gImportInSubfolder.load(), 1);
    load(2);  // the file's path would be 266 characters
    EXPECT_EQ(gImportState.load(), kImportOpenFailed);
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    EXPECT_EQ(gActivePlanHead, nullptr);
}

// Two folders and seven files, scrolled by one row, the cursor on a name cut to 127 characters.
TEST_F(ImportPageTest, GoldenImportList)
{
    file("Plans/x.gpx");
    folder("Charts");
    file("b.gpx");
    file("C.FPL");
    file("cross-country-" + std::string(150, 'x') + ".gpx");
    for (int i = 1; i <= 4; ++i) file(std::string("route").append(std::to_string(i)) + ".nmea");
    browse();
    for (int i = 0; i < 6; ++i) importDownKey();
    importUpKey();
    importUpKey();
    ASSERT_EQ(gImportCursor.load(), 4);
    ASSERT_EQ(gImportFirstRow.load(), 1);
    const std::string drawn = frame();
    bool cut = false;
    for (const host::DrawCall& call : recorder->calls())
        if (call.name == "drawTextAt" && call.text.rfind(L"cross-country-", 0) == 0) cut = call.text.size() == 127;
    EXPECT_TRUE(cut);
    EXPECT_EQ(drawn.find("Charts"), std::string::npos);  // scrolled out
    EXPECT_NE(drawn.find("route2.nmea"), std::string::npos);
    EXPECT_EQ(drawn.find("route3.nmea"), std::string::npos);
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "plan/import-list"));
}

}  // namespace
