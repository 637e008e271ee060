// Page dispatch, the drawing table, the upgrade console, the registry walk and the waits of the
// program entry, without the start-up's threads.
#include "app/page_dispatch.h"
#include "app/paint_frame.h"
#include "app/program_entry.h"
#include "app/validity_flags.h"
#include "base/back_buffer.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/storage_volumes.h"
#include "base/test_hooks.h"
#include "dulink/logbook.h"
#include "host/options.h"
#include "host/record.h"
#include "host/system.h"
#include "host/time.h"
#include "io/pic_programmer.h"
#include "pfd/pfd_geometry.h"
#include "sensors/gps_receivers.h"
#include "setup_pages/upgrade_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Guards the trace list filled by the call trace hook; EntryTest also takes it around the records
// its record hook collects.
std::mutex traceMutex;
std::vector<std::string> traced;

// The call trace hook SetUp installs: each traced routine name is appended in call order, under
// the mutex.
void collect(std::string_view name)
{
    std::lock_guard lock(traceMutex);
    traced.emplace_back(name);
}

// Exact whole-string match, so names that carry arguments must be given in full, e.g.
// "drawEnginePage(2)" or "drawSetComPage(0,0,399,239)".
bool tracedName(const std::string& name) { return std::find(traced.begin(), traced.end(), name) != traced.end(); }

// The value a pixel filled with host::rgb(255, 255, 255) reads back as from the bitmap view.
constexpr host::Pixel32 kWhite = 0xFFFFFF;

class PagesTest : public ::testing::Test {
protected:
    // The 400x240 back buffer must exist first, because the drawing table is created on its
    // context; a failed ASSERT here ends the test before the hook is set.
    void SetUp() override
    {
        ASSERT_TRUE(createBackBuffer(nullptr, 400, 240));
        createGdiResources(*gBackBuffer.dc);
        setCallTraceHook(collect);
    }
    // Undoes SetUp in reverse order. It also deletes the logbook one test allocates (deleting null
    // does nothing) and clears the loader state another test sets.
    void TearDown() override
    {
        setCallTraceHook(nullptr);
        deleteGdiResources();
        destroyBackBuffer();
        delete gLogbook;
        gLogbook = nullptr;
        gPicFirmwareState = 0;
    }
    // Fills white, draws the page, returns what was traced.
    void draw(PageId page)
    {
        // The white fill lets a page that paints no black background be told apart at the corner
        // pixel.
        gBackBuffer.dc->fillSolid({0, 0, 400, 240}, host::rgb(255, 255, 255));
        // Cleared before each draw, so every check sees only the calls of this one page.
        traced.clear();
        drawPage(*gBackBuffer.dc, page, host::tick());
    }
    host::Pixel32 pixel(int x, int y) const { return gBackBuffer.bitmap->view().at(x, y); }
    // Looks for any white pixel in the 100x16 band at the top left. This only shows text after a
    // black fill: on a page left white it is true at once.
    bool textInTopLeft() const
    {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 100; ++x)
                if (pixel(x, y) == kWhite) return true;
        return false;
    }
};

// The page is a plain int so that values with no page, such as 10, -1 or 1000, can be cast and
// dispatched.
struct PageCase {
    int page;
    const char* routine;  // traced by the dispatch ("" for none)
    // Whether the dispatch traces "black" and the bottom-right pixel ends at 0.
    bool black;
};

// Each page draws with its routine into the whole screen; the black pages are filled first. The
// upgrade thread is refused, so page Upgrade leaves no thread and no console behind it.
TEST_F(PagesTest, EachPageDrawsWithItsRoutine)
{
    // Threads named "Upgrade" are refused, so page 12 traces startUpgrade but leaves no thread
    // running.
    setThreadStartFilter([](std::string_view name) { return name != "Upgrade"; });
    // Clears the thread filter on any exit from the test body, so later tests can start threads
    // again.
    struct FilterOff {
        ~FilterOff() { setThreadStartFilter(nullptr); }
    } filterOff;
    // Page 39 draws through the logbook, so one must exist; TearDown deletes it.
    gLogbook = new Logbook;
    // The suffix the full-screen routines trace: the inclusive corners of the 400x240 screen.
    const std::string full = "(0,0,399,239)";
    const PageCase cases[] = {
        {0, "drawPowerUpStatusPage", true},
        {1, "drawAttitudeIndicator", true},
        {2, "drawEnginePage(0)", true},
        {4, "drawEnginePage(2)", true},
        {8, "drawSettingsMenu", true},
        {9, "drawCurrentSetupPage", true},
        {11, "Configuring...", true},
        {12, "startUpgrade", true},
        {13, "", false},
        {15, "updateMagCalPage", true},
        {16, "drawObjectDetailsPage", true},
        {17, "drawSetComPage", true},
        {23, "drawSetNavPage", true},
        {24, "drawSelectObjectPage", true},
        {25, "drawDemoSelectPage", true},
        {26, "Configuring...", true},
        {27, "drawFlightPlanPages", true},
        {28, "drawNearestPage", true},
        {29, "drawNearestPage", true},
        {30, "drawNearestPage", true},
        {31, "drawGpsStatusPage", true},
        {32, "drawCurrentSetupPage", true},
        {35, "drawNearestPage", true},
        {36, "drawChecklistPage", true},
        {39, "Logbook::drawPage", true},
        {46, "drawFeedbackPage", true},
        {49, "", true},
        // Values without a page draw Boot.
        {10, "Configuring...", true},
        {14, "Configuring...", true},
        {47, "Configuring...", true},
        {-1, "Configuring...", true},
        {1000, "Configuring...", true},
    };
    // These routines trace their rectangle; the loop below appends the full-screen suffix to them
    // before matching.
    const char* fullScreenRoutines[] = {"drawObjectDetailsPage", "drawSetComPage", "drawSetNavPage",
                                        "drawSelectObjectPage", "drawDemoSelectPage", "drawFlightPlanPages",
                                        "drawNearestPage", "drawGpsStatusPage", "drawChecklistPage",
                                        "Logbook::drawPage", "drawFeedbackPage"};
    // SCOPED_TRACE labels each failure with its page number. Page 17, for example, is matched as
    // "drawSetComPage(0,0,399,239)".
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.page);
        draw(static_cast<PageId>(c.page));
        std::string routine = c.routine;
        for (const char* f : fullScreenRoutines) {
            if (routine == f) routine += full;
        }
        // Pages 13 and 49 name no routine, so only their black fill is checked.
        if (!routine.empty()) {
            EXPECT_TRUE(tracedName(routine)) << routine;
        }
        EXPECT_EQ(tracedName("black"), c.black);
        // Black pages end at 0 in the corner; page 13 keeps the white fill.
        EXPECT_EQ(pixel(399, 239), c.black ? 0u : kWhite);
        // The "Configuring..." pages (11, 26 and the values with no page) are filled black, so a
        // white pixel at the top left can only be their text.
        if (routine == "Configuring...") {
            EXPECT_TRUE(textInTopLeft());
        }
    }
}

TEST_F(PagesTest, BootShowsTheLoaderScreenWhileTheLoaderRuns)
{
    // Loader state 3 makes Boot draw the loader screen in place of the black fill and
    // "Configuring..."; TearDown resets it to 0.
    gPicFirmwareState = 3;
    draw(PageId::Boot);
    EXPECT_TRUE(tracedName("drawPicLoaderScreen"));
    EXPECT_FALSE(tracedName("black"));
    EXPECT_FALSE(tracedName("Configuring..."));
}

// Without a render thread: layout 0 is in force from the start, but there is no picture (black
// and the loading banner); another layout cannot be applied (black and the banner, no map page).
TEST_F(PagesTest, MapPagesWithoutRenderThreadShowTheBanner)
{
    // Page Map runs without a render thread: it still reaches drawMapPage and the dim level, over
    // black and the loading banner.
    draw(PageId::Map);
    EXPECT_TRUE(tracedName("black"));
    EXPECT_TRUE(tracedName("drawMapLoadingBanner"));
    EXPECT_TRUE(tracedName("drawMapPage"));
    EXPECT_TRUE(tracedName("drawDimLevel"));

    // Another layout cannot be applied, so there is no map page at all and the centre stays black.
    draw(PageId::MapCircle);
    EXPECT_TRUE(tracedName("black"));
    EXPECT_TRUE(tracedName("drawMapLoadingBanner"));
    EXPECT_FALSE(tracedName("setMapLayout"));
    EXPECT_FALSE(tracedName("drawMapPage"));
    EXPECT_EQ(pixel(200, 120), 0u);
}

// The flight-display block lays the tapes out again, once, when the page's layout mode or the
// AHRS software flag differs from the one they were laid out with.
TEST_F(PagesTest, FlightDisplayTapesAreLaidOutOncePerChange)
{
    // Lays the tapes out for page Pfd, which the first step expects to need no new layout.
    initPfdGeometry(*gBackBuffer.dc);
    gAhrsNewVersion = 0;
    // "layouts" is the expected count of both layoutPfdTapes and freePfdTapeRegions in one draw;
    // the tape bottom is 220 in the full layout and 200 in the split one.
    struct Step { PageId page; int newVersion; int layouts; int mode; int tapeBottom; };
    const Step steps[] = {
        {PageId::Pfd, 0, 0, kPfdLayoutFull, 220},     // laid out at start-up for page Pfd
        {PageId::PfdMap, 0, 1, kPfdLayoutSplit, 200},
        {PageId::PfdMap, 0, 0, kPfdLayoutSplit, 200},
        {PageId::PfdHsi, 0, 0, kPfdLayoutSplit, 200},
        {PageId::Pfd, 0, 1, kPfdLayoutFull, 220},
        {PageId::Pfd, 0, 0, kPfdLayoutFull, 220},
        {PageId::Pfd, 1, 1, kPfdLayoutFull, 220},     // an AHRS unit with newer software
        {PageId::Pfd, 1, 0, kPfdLayoutFull, 220},
        {PageId::PfdEngine, 1, 1, kPfdLayoutSplit, 200},
    };
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(index++);
        gAhrsNewVersion = s.newVersion;
        draw(s.page);
        // Each layout is paired with one free. Step 1 switches to split, so it traces one of each
        // and the bottom becomes 200; step 2, on the same page, traces none.
        EXPECT_EQ(std::count(traced.begin(), traced.end(), "layoutPfdTapes"), s.layouts);
        EXPECT_EQ(std::count(traced.begin(), traced.end(), "freePfdTapeRegions"), s.layouts);
        EXPECT_EQ(gPfdLayoutMode.load(), s.mode);
        EXPECT_EQ(gPfdLayoutAhrsFlag.load(), s.newVersion);
        EXPECT_EQ(gAirspeedTapeGeometry.bottom, s.tapeBottom);
    }
    gAhrsNewVersion = 0;
    // Puts the geometry back to the full layout with the flag at 0, which is the state the first
    // step assumes.
    layoutPfdTapes(*gBackBuffer.dc, kPfdLayoutFull, 0);
}

TEST_F(PagesTest, DrawingTable)
{
    // Of 22 brushes only 16 and 19 are null; all 52 pens exist; of 16 fonts only 11 and 12 are
    // null.
    for (int i = 0; i < 22; ++i) EXPECT_EQ(gGdi.brushes[i] == nullptr, i == 16 || i == 19) << i;
    for (int i = 0; i < 52; ++i) EXPECT_NE(gGdi.pens[i], nullptr) << i;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(gGdi.fonts[i] == nullptr, i == 11 || i == 12) << i;
    EXPECT_EQ(gGdi.brushes[5]->colour(), host::rgb(234, 19, 131));
    EXPECT_TRUE(gGdi.brushes[2]->isHollow());
    EXPECT_TRUE(gGdi.pens[0]->isNull());
    EXPECT_EQ(gGdi.pens[39]->style(), host::PenStyle::Dashed);
    EXPECT_EQ(gGdi.pens[26]->width(), 9);
    EXPECT_EQ(gGdi.pens[26]->colour(), host::rgb(255, 0, 255));
    EXPECT_EQ(gGdi.pens[51]->colour(), host::rgb(153, 153, 153));
    // Font 0 is the context's font from before (the stock font) and is selected again.
    EXPECT_EQ(gGdi.fonts[0], host::stockFont());
    EXPECT_EQ(gBackBuffer.dc->font(), gGdi.fonts[0]);
    EXPECT_EQ(gGdi.fonts[13]->spec().face, L"Times");
    EXPECT_EQ(gGdi.fonts[13]->spec().height, -20);
    EXPECT_EQ(gGdi.fonts[3]->spec().height, 0);
    EXPECT_EQ(gGdi.fonts[1]->spec().width, 12);
    // The narrower forms of the digit fonts 7 and 1.
    EXPECT_EQ(gGdi.fonts[14]->spec().height, -42);
    EXPECT_EQ(gGdi.fonts[14]->spec().width, 14);
    EXPECT_EQ(gGdi.fonts[15]->spec().height, -30);
    EXPECT_EQ(gGdi.fonts[15]->spec().width, 11);
}

// The heavy fonts (the digit fonts' narrower forms too) take 700 when "0" of "Tahoma" -11 at
// 900 is wider than 7 pixels.
TEST_F(PagesTest, HeavyWeightFollowsTheWidthOfZero)
{
    // The boundary: a width of 7 keeps 900, while 8 drops to 700.
    EXPECT_EQ(heavyFontWeight(7), 900);
    EXPECT_EQ(heavyFontWeight(8), 700);
    host::FontSpec spec;
    spec.face = L"Tahoma";
    spec.height = -11;
    spec.weight = 900;
    host::DrawContext dc;
    dc.selectFont(host::createFont(spec));
    host::Rect r{0, 0, 0, 0};
    // Measures "0" with kCalcRect, which sets r to the text's extent. The expected weight is
    // derived from that same measurement, so the check holds whatever width the host font gives.
    dc.drawTextInRect(L"0", r, host::dt::kCalcRect | host::dt::kSingleLine | host::dt::kNoPrefix);
    const int heavy = heavyFontWeight(r.width());
    for (int i : {1, 6, 7, 8, 14, 15}) EXPECT_EQ(gGdi.fonts[i]->spec().weight, heavy) << i;
    // Font 9 is always light at 100 and font 4 always 700, whatever the measurement.
    EXPECT_EQ(gGdi.fonts[9]->spec().weight, 100);
    EXPECT_EQ(gGdi.fonts[4]->spec().weight, 700);
}

TEST_F(PagesTest, DirectToArrow)
{
    // With (10, 20) the points span x from -2 to 16, giving a width of 18. The tip sits at y 10,
    // half the height, with the head at y 6 and 14 and the shaft at y 9 and 11.
    const DirectToArrow a = makeDirectToArrow(10, 20);
    const std::array<host::Point, 7> expected = {
        {{-2, 9}, {10, 9}, {10, 6}, {16, 10}, {10, 14}, {10, 11}, {-2, 11}}};
    EXPECT_EQ(a.points, expected);
    EXPECT_EQ(a.width, 18);
    EXPECT_EQ(a.height, 20);
    // Odd sizes round toward zero.
    const DirectToArrow b = makeDirectToArrow(7, 13);
    // With a height of 13, the tip y is 6, since 13/2 is truncated.
    EXPECT_EQ(b.points[3], (host::Point{11, 6}));
    EXPECT_EQ(b.points[2], (host::Point{7, 4}));
    EXPECT_EQ(b.width, 13);
    // The two prebuilt arrows: both have a height, and the second is taller.
    EXPECT_GT(gDirectToArrow[0].height, 0);
    EXPECT_GT(gDirectToArrow[1].height, gDirectToArrow[0].height);
}

TEST_F(PagesTest, ConsoleLineThatWouldEndAtTheBottomClearsFirst)
{
    UpgradeConsole* console = createUpgradeConsole();
    ASSERT_NE(console, nullptr);
    host::DrawContext& dc = *console->dc;
    // The position is the next free row; each drawn line advances it by one line height.
    int position = 0;
    drawConsoleLine(dc, L"first", position);
    // The first line starts at 0, so its end gives the line height.
    const int lineHeight = position;
    ASSERT_GT(lineHeight, 0);
    EXPECT_EQ(dc.font(), host::stockFont());  // the previous font is back

    // A one-row mark on row 200, which only a clear of the console would remove.
    dc.fillSolid({0, 200, 400, 201}, host::rgb(255, 255, 255));  // a mark the clear removes
    // This line ends at 239, one row short of 240, so it draws in place and the mark stays.
    position = 239 - lineHeight;  // ends one row above the bottom: no clear
    drawConsoleLine(dc, L"x", position);
    EXPECT_EQ(position, 239);
    EXPECT_EQ(dc.pixelAt(399, 200), host::rgb(255, 255, 255));

    // This line would end at 240, the bottom, so the console clears first and the line is drawn at
    // 0, leaving the position at one line height.
    position = 240 - lineHeight;  // would end exactly at the bottom: clear, restart at 0
    drawConsoleLineColored(dc, L"y", position, host::rgb(255, 0, 0));
    EXPECT_EQ(position, lineHeight);
    EXPECT_EQ(dc.pixelAt(399, 200), 0u);
    destroyUpgradeConsole(console);
}

TEST(FrameFlagsTest, BlinkPhase)
{
    host::ManualClock clock(5000);
    // The clock is advanced cumulatively to 5000, 5499, 5500, 5999 and 6000, giving on, on, off,
    // off, on: the phase turns at 5500 and again at 6000.
    for (const auto& [advance, on] : {std::pair{0u, 1}, {499u, 1}, {1u, 0}, {499u, 0}, {1u, 1}}) {
        clock.advance(advance);
        updateBlinkPhase();
        EXPECT_EQ(gBlinkOn.load(), on) << clock.now();
    }
}

// Freshness windows: below N ms, or a stamp from the future, is fresh; 0 means never received.
TEST(FrameFlagsTest, PositionAndFixValidity)
{
    const host::Tick now = 100000;
    struct Case {
        host::Tick stamp;
        bool valid;
    };
    // The window is strict. A stamp 9999 ms old is valid but 10000 ms old is not; a stamp 500 ms
    // in the future is fresh; a stamp of 0 is never valid. Position and fix are both checked on
    // each case.
    for (const Case c : {Case{now - 9999, true}, Case{now - 10000, false}, Case{now + 500, true}, Case{0, false}}) {
        {
            // The navigation record is written under its mutex.
            std::lock_guard lock(gGpsNavMutex);
            gGpsNav.valid = true;
            gGpsNav.tick = c.stamp;
        }
        gGpsFix.fixQuality = 1;
        gGpsFix.tick = c.stamp;
        updateValidityFlags(now);
        EXPECT_EQ(gPositionValid.load(), c.valid ? 1 : 0) << c.stamp;
        EXPECT_EQ(gGpsFixValid.load(), c.valid ? 1 : 0) << c.stamp;
    }
    // Fix quality 0 makes the fix invalid even with a current stamp.
    gGpsFix.fixQuality = 0;
    gGpsFix.tick = now;
    updateValidityFlags(now);
    EXPECT_EQ(gGpsFixValid.load(), 0);

    // Staleness starts at 30000 ms: 29999 ms old is still fresh.
    gLastPositionFixTick = now - 29999;
    updateValidityFlags(now);
    EXPECT_EQ(gPositionStale.load(), 0);
    gLastPositionFixTick = now - 30000;
    updateValidityFlags(now);
    EXPECT_EQ(gPositionStale.load(), 1);
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav = {};
    }
    gGpsFix = {};
    gLastPositionFixTick = 0;
}

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random seed and the test name give each run its own unit root.
        root = std::filesystem::temp_directory_path() /
               (std::string("rz-entry-").append(std::to_string(::testing::UnitTest::GetInstance()->random_seed())) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "fs");
        host::HostOptions o;
        o.unitRoot = root.string();
        host::setOptions(o);
        // The registry is cleared before and after each test, so every test starts from an empty
        // registry.
        host::registry::clear();
        // Collects each record line under traceMutex, as deactivated() reads the list under it.
        host::setRecordHook([this](const std::string& line) {
            std::lock_guard lock(traceMutex);
            records.push_back(line);
        });
    }
    void TearDown() override
    {
        host::setRecordHook(nullptr);
        host::registry::clear();
        std::filesystem::remove_all(root);
    }
    // Keeps the records that begin with "device: ", with those 8 characters stripped.
    std::vector<std::string> deactivated()
    {
        std::lock_guard lock(traceMutex);
        std::vector<std::string> out;
        for (const std::string& r : records)
            if (r.rfind("device: ", 0) == 0) out.push_back(r.substr(8));
        return out;
    }
    std::filesystem::path root;
    std::vector<std::string> records;
};

// Of the ten entries, only 0x11, 0x55, 0x77 and 0x88 qualify. "serial5" fails on letter case,
// Serial3 is outside ports 4 to 7, the handle 0x44 is only 2 bytes, entry 06 has no string key,
// 0x99 would be a fifth, and entry 10 has no Key.
TEST_F(EntryTest, SerialDriversOfPorts4To7AreDeactivatedAtMostFour)
{
    const std::string seed =
        "[Drivers\\Active\\01]\nKey = sz:Drivers\\BuiltIn\\Serial4\nHnd = dword:0x11\n"
        "[Drivers\\Active\\02]\nKey = sz:Drivers\\BuiltIn\\serial5\nHnd = dword:0x22\n"    // letter case
        "[Drivers\\Active\\03]\nKey = sz:Drivers\\BuiltIn\\Serial3\nHnd = dword:0x33\n"    // port 3
        "[Drivers\\Active\\04]\nKey = sz:Drivers\\BuiltIn\\Serial5\nHnd = hex(4):44,00\n"  // 2 bytes
        "[Drivers\\Active\\05]\nKey = sz:Drivers\\BuiltIn\\Serial5\nHnd = dword:0x55\n"
        "[Drivers\\Active\\06]\nKey = hex(3):00\nHnd = dword:0x66\n"                       // not a string
        "[Drivers\\Active\\07]\nKey = sz:Drivers\\BuiltIn\\Serial6\nHnd = dword:0x77\n"
        "[Drivers\\Active\\08]\nKey = sz:Drivers\\BuiltIn\\Serial7\nHnd = dword:0x88\n"
        "[Drivers\\Active\\09]\nKey = sz:Drivers\\BuiltIn\\Serial4\nHnd = dword:0x99\n"    // a fifth
        "[Drivers\\Active\\10]\nHnd = dword:0xAA\n";                                       // no Key
    ASSERT_EQ(host::registry::loadSeedText(seed), "");
    deactivateBuiltInSerialDrivers();
    // Each handle is written as 8 hex digits.
    const std::vector<std::string> expected = {"deactivate 0x00000011", "deactivate 0x00000055",
                                               "deactivate 0x00000077", "deactivate 0x00000088"};
    EXPECT_EQ(deactivated(), expected);
}

TEST_F(EntryTest, NoActiveDriversKeyDeactivatesNothing)
{
    // With no Drivers\Active key in the registry, nothing is recorded.
    deactivateBuiltInSerialDrivers();
    EXPECT_TRUE(deactivated().empty());
}

TEST_F(EntryTest, StoreAndCardWaits)
{
    host::ManualClock clock(1000);
    host::HostOptions o = host::options();
    // This is one byte under 5242880, so the store wait returns at once.
    o.storeFreeBytes = 5242879;  // below 5 MB: the store has settled
    host::setOptions(o);
    waitForObjectStore();
    // The manual clock has not moved, so neither wait slept.
    EXPECT_EQ(clock.now(), 1000u);

    std::filesystem::create_directories(root / "fs" / "Storage Card");
    // With a Storage Card folder present, the card wait returns 1 at once.
    EXPECT_EQ(waitForStorageCardAtStart(), 1);
    EXPECT_EQ(clock.now(), 1000u);
}

TEST_F(EntryTest, UsbDriveWaitGivesThePathOrStopsWhenThePageChanges)
{
    // A Hard Disk folder under fs counts as the USB drive, reported as "\Hard Disk".
    std::filesystem::create_directories(root / "fs" / "Hard Disk");
    std::wstring path;
    setCurrentPage(PageId::FileBrowser);
    // While the current page is the one waiting, the wait finds the drive and returns 1.
    EXPECT_EQ(waitForUsbDrive(path, PageId::FileBrowser), 1);
    EXPECT_EQ(path, L"\\Hard Disk");

    std::filesystem::remove_all(root / "fs" / "Hard Disk");
    path.clear();
    // The page is no longer the one waiting: one poll, then give up.
    EXPECT_EQ(waitForUsbDrive(path, PageId::Upgrade), 0);
    EXPECT_TRUE(path.empty());
    // Sets the page back to Boot, since the page outlives the test.
    setCurrentPage(PageId::Boot);
}

}  // namespace
