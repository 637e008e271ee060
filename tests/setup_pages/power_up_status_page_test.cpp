// The power-up status page for scripted states: the lines it draws (recorded drawing calls), the
// WX-500 intro, the backlight rule on the manual clock, leaving for the main page once the
// aircraft moves, the program integrity check, and a reviewed picture of one state.

#include "setup_pages/maintenance_pages.h"

#include "app/menus/main_menu.h"
#include "app/menus/menu_tables.h"
#include "base/back_buffer.h"
#include "base/clock/utc_clock.h"
#include "base/demo_mode.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "base/persist/damaged_files.h"
#include "common/checksum_file.h"
#include "common/file_checksum.h"
#include "dulink/analog_dimmer.h"
#include "dulink/du_link.h"
#include "dulink/link_nav_stores.h"
#include "host/draw_context.h"
#include "host/files.h"
#include "host/time.h"
#include "io/analog_input_board.h"
#include "io/pic_controller.h"
#include "io/vpower_test_support.h"
#include "menus/menu_engine.h"
#include "menus/soft_key_bar.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/writer/nav_db_writer.h"
#include "sensors/ahrs_data.h"
#include "sensors/gps_receivers.h"
#include "settings/backlight_level.h"
#include "settings/port_settings.h"
#include "settings/settings_store.h"
#include "settings/state_saver.h"
#include "support/counting_port.h"
#include "support/golden.h"
#include "support/power_up_page_fixture.h"
#include "support/wx500_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class PowerUpStatusPageTest : public PowerUpPageFixture {
protected:
    void SetUp() override
    {
        PowerUpPageFixture::SetUp();
        clearDamagedFileNotices();  // a damaged file of an earlier test is not this page's
        gBrightnessOrigin.store(0);
        gBacklightLevel.store(255);  // a unit starts bright
        gNavDatabaseStatus.store(0);
        gCurrentPage.store(PageId::Status);
    }
    void TearDown() override
    {
        closePage();
        gProgramIntegrity.store(0);
        gBrightnessOrigin.store(0);
        gBacklightLevel.store(0);
        gAnalogDimmerAssigned.store(0);
        gAnalogDimmerUntil.store(0);
        gPositionValid.store(0);
        gAhrsData.publish(AhrsData{});
        {
            std::lock_guard lock(gGpsNavMutex);
            gGpsNav = GpsNavRecord{};
        }
        gCurrentPage.store(PageId::Map);
        gWX500 = nullptr;
        gVPower = nullptr;
        gDULink.store(nullptr);
        gAdsbGpsAssignment.store(0);
        for (GpsNavRecord* nav : {&gGps1Nav, &gGps2Nav}) {
            std::lock_guard lock(nav == &gGps1Nav ? gGps1RecordMutex : gGps2RecordMutex);
            *nav = GpsNavRecord{};
        }
        gNavDatabase.store(nullptr);
        navDb_.reset();
        gDemoMode.store(0);
        gUtcClock.syncFromSystem();
        resetMenuEngine();
        UnitRootFixture::TearDown();
    }

    static bool has(const std::vector<std::wstring>& lines, const std::wstring& text)
    {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    static long startingWith(const std::vector<std::wstring>& lines, const std::wstring& start)
    {
        return std::count_if(lines.begin(), lines.end(), [&](const std::wstring& l) { return l.find(start) == 0; });
    }
    // The receiver's navigation record with its fix tick `age` ms before now.
    static void setGpsFix(int receiver, std::int64_t age, bool valid)
    {
        std::lock_guard lock(receiver == 0 ? gGps1RecordMutex : gGps2RecordMutex);
        GpsNavRecord& nav = receiver == 0 ? gGps1Nav : gGps2Nav;
        nav.tick = static_cast<host::Tick>(static_cast<std::int64_t>(host::tick()) - age);
        nav.valid = valid;
    }
    // "\FlashFX Disk\nav.db" from the database writer, in force as gNavDatabase.
    void installPowerUpDb(const std::string& title, unsigned cycle, unsigned endYear, unsigned endMonth,
                          unsigned endDay)
    {
        NavDbWriter w;
        w.header.title = title;
        w.header.cycle = cycle;
        w.header.endYear = endYear;
        w.header.endMonth = endMonth;
        w.header.endDay = endDay;
        gNavDatabase.store(nullptr);
        navDb_.reset();
        std::string bytes, why;
        ASSERT_TRUE(w.build(bytes, &why)) << why;
        put("nav.db", bytes);
        host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        navDb_ = std::make_unique<NavDatabase>();
        ASSERT_TRUE(navDb_->open(f));
        gNavDatabase.store(navDb_.get());
        gNavDatabaseStatus.store(1);
    }
    static void setUtc(int year, int month, int day, int hour, int minute, int second)
    {
        host::SystemTime t;
        t.year = year;
        t.month = month;
        t.day = day;
        t.hour = hour;
        t.minute = minute;
        t.second = second;
        gUtcClock.setTime(t, false);
    }

    host::ManualClock clock_{100000};
    std::unique_ptr<NavDatabase> navDb_;
};

}  // namespace

TEST_F(PowerUpStatusPageTest, FixedLinesAndTheIntegrityStates)
{
    gProgramIntegrity.store(0);
    std::vector<std::wstring> lines = drawLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], L"EFIS Vantrel Series I JL Power Up");
    EXPECT_EQ(lines[1], L"EFIS software integrity check: (running)");
    EXPECT_EQ(lines[2], L"EFIS software version: 36.00  Date: 2018-02-27");
    EXPECT_TRUE(has(lines, L"Navigation database integrity check: (running)"));
    EXPECT_TRUE(has(lines, L"Loading database..."));
    EXPECT_TRUE(has(lines, L"Speed/Distance units: Knots, nautical miles"));
    gProgramIntegrity.store(-1);
    gNavDatabaseStatus.store(-1);
    lines = drawLines();
    EXPECT_EQ(lines[1], L"EFIS software integrity check: FAIL");
    EXPECT_TRUE(has(lines, L"NO NAVIGATION DATABASE"));
    EXPECT_FALSE(has(lines, L"*** Feedback Report Generated -- Push FEED BACK for options ***"));
    put("FAULT.LOG", "x");
    lines = drawLines();
    EXPECT_TRUE(has(lines, L"*** Feedback Report Generated -- Push FEED BACK for options ***"));
}

// A fault log written while the page shows (its menu installed without one) makes FEED BACK act
// from the next frame, as the line says.
TEST_F(PowerUpStatusPageTest, AFaultLogWrittenWhileThePageShowsMakesFeedBackAct)
{
    resetMenuEngine();
    showPageMenu();
    ASSERT_NE(gMenuEngine.softKeyMenu, nullptr);
    EXPECT_EQ(gMenuEngine.softKeyMenu[3].kind, kMenuBlank);
    put("FAULT.LOG", "x");
    drawLines();
    EXPECT_EQ(gMenuEngine.softKeyMenu[3].kind, kMenuButton);
    host::deleteFile(L"\\FlashFX Disk\\FAULT.LOG");
    showPageMenu();
    EXPECT_EQ(gMenuEngine.softKeyMenu[3].kind, kMenuBlank);
    resetMenuEngine();
}

// A damaged Settings.dat: the first line names it and says the factory settings are in use, in
// red; each damaged file's notice follows in red; then the page's own lines as ever. Drawn once,
// they are not told yet; once the pilot accepted the page, they are, each kept copy by its own
// mark, and a newer damaged copy is kept beside them under a name of its own.
TEST_F(PowerUpStatusPageTest, DamagedFilesComeFirstInRed)
{
    put("Settings.dat", "garbage\n");
    put("Logbook.bak", "garbage too\n");
    SettingsStore store(L"\\FlashFX Disk\\Settings.dat", L"\\FlashFX Disk\\Settings.bak");
    ASSERT_FALSE(store.load());
    gSettingsStore = &store;
    keepDamagedFile(L"\\FlashFX Disk\\Logbook.bak");
    std::vector<std::wstring> lines = drawLines();
    gSettingsStore = nullptr;
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], L"Settings.dat damaged: FACTORY SETTINGS IN USE");
    EXPECT_EQ(lines[1], L"Settings.dat damaged: kept as Settings.dat.bad");
    EXPECT_EQ(lines[2], L"Logbook.bak damaged: kept as Logbook.bak.bad");
    EXPECT_EQ(lines[3], L"EFIS Vantrel Series I JL Power Up");
    EXPECT_EQ(lines[4], L"EFIS software integrity check: (running)");
    EXPECT_TRUE(has(lines, L"Speed/Distance units: Knots, nautical miles"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(colourOf(lines[static_cast<std::size_t>(i)]), host::rgb(255, 0, 0)) << i;

    // Told once accepted: each kept copy gets its mark.
    acceptPowerUpStatus();
    EXPECT_TRUE(std::filesystem::exists(flash("Settings.dat.bad.told")));
    EXPECT_TRUE(std::filesystem::exists(flash("Logbook.bak.bad.told")));

    // Damaged again: the newer copy is kept beside the first, which stays with its mark; the page
    // names the new copy, and accepting it marks that one.
    put("Logbook.bak", "newer\n");
    EXPECT_TRUE(keepDamagedFile(L"\\FlashFX Disk\\Logbook.bak"));
    EXPECT_EQ(get("Logbook.bak.bad"), "garbage too\n");
    EXPECT_EQ(get("Logbook.bak.bad2"), "newer\n");
    EXPECT_TRUE(std::filesystem::exists(flash("Logbook.bak.bad.told")));
    gSettingsStore = &store;
    lines = drawLines();
    gSettingsStore = nullptr;
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], L"Logbook.bak damaged: kept as Logbook.bak.bad2");
    EXPECT_EQ(colourOf(lines[3]), host::rgb(255, 0, 0));
    EXPECT_FALSE(std::filesystem::exists(flash("Logbook.bak.bad2.told")));
    acceptPowerUpStatus();
    EXPECT_TRUE(std::filesystem::exists(flash("Logbook.bak.bad2.told")));

    // Settings from a good file, or none at all: no settings line.
    clearDamagedFileNotices();
    SettingsStore fresh(L"\\FlashFX Disk\\Settings.dat", L"\\FlashFX Disk\\Settings.bak");
    EXPECT_FALSE(fresh.load());
    gSettingsStore = &fresh;
    lines = drawLines();
    gSettingsStore = nullptr;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], L"EFIS Vantrel Series I JL Power Up");
}

// Files found damaged while loading: each a red line at the top of the page, once however often
// it was found; the STATUS window lists it too, with any found later.
TEST_F(PowerUpStatusPageTest, DamagedFilesAreSaidOnceInRed)
{
    clearDamagedFileNotices();
    gNavDatabaseStatus.store(-1);
    std::vector<std::wstring> lines = drawLines();
    EXPECT_EQ(startingWith(lines, L"Terrain.dat"), 0) << "nothing damaged, nothing said";
    noteDamagedFile(L"Terrain.dat");
    noteDamagedFile(L"water.db");
    noteDamagedFile(L"TERRAIN.DAT");
    lines = drawLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], L"Terrain.dat damaged");
    EXPECT_EQ(lines[1], L"water.db damaged");
    EXPECT_EQ(startingWith(lines, L"Terrain.dat"), 1);
    EXPECT_EQ(colourOf(L"Terrain.dat damaged"), host::rgb(255, 0, 0));
    noteDamagedFile(L"userdb.xml");
    EXPECT_EQ(damagedFileNotices(),
              (std::vector<std::wstring>{L"Terrain.dat damaged", L"water.db damaged", L"userdb.xml damaged"}));
    clearDamagedFileNotices();
}

// A kept copy is told only when a pilot could have read its line: the pilot accepted the page, or
// the line stood on the page for 10 s in all (frames more than 1 s apart count as two showings).
// A line drawn for a blink (the page left by itself as the aircraft moved) is not told: the next
// start says it again.
TEST_F(PowerUpStatusPageTest, AKeptCopyIsToldOnlyWhenThePilotCouldHaveReadIt)
{
    struct Case {
        const char* what;
        std::vector<std::uint32_t> frames;  // ms after the first frame at which the page is drawn
        bool accept;                        // the pilot presses ACCEPT after the last frame
        bool told;
    };
    std::vector<std::uint32_t> tenSeconds, justUnder, twoShowings;
    for (std::uint32_t t = 0; t <= 10000; t += 250) tenSeconds.push_back(t);
    for (std::uint32_t t = 0; t < 10000; t += 250) justUnder.push_back(t);
    for (std::uint32_t t = 0; t <= 5000; t += 250) twoShowings.push_back(t);  // 5 s, gone for 3 s, 4.75 s
    for (std::uint32_t t = 8000; t <= 12750; t += 250) twoShowings.push_back(t);
    const Case cases[] = {
        {"one frame, then the page is left", {0}, false, false},
        {"three frames in 300 ms, then the page is left", {0, 100, 300}, false, false},
        {"accepted after one frame", {0}, true, true},
        {"10 s on the page", tenSeconds, false, true},
        {"9.75 s on the page", justUnder, false, false},
        {"9.75 s in two showings with a gap between", twoShowings, false, false},
    };
    const std::wstring notice = L"Settings.dat damaged: kept as Settings.dat.bad";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"Settings.dat.bad", "Settings.dat.bad.told"}) std::filesystem::remove(flash(name));
        put("Settings.dat", "garbage\n");
        clearDamagedFileNotices();
        resetPowerUpStatusPage();
        {
            SettingsStore store(L"\\FlashFX Disk\\Settings.dat", L"\\FlashFX Disk\\Settings.bak");
            ASSERT_FALSE(store.load());
        }
        const host::Tick start = host::tick();
        for (std::uint32_t at : c.frames) {
            clock_.advance(at - (host::tick() - start));
            ASSERT_EQ(drawLines().front(), notice);
        }
        if (c.accept) acceptPowerUpStatus();
        EXPECT_EQ(std::filesystem::exists(flash("Settings.dat.bad.told")), c.told);

        // The next start finds no settings file but the kept copy: said again unless told.
        clearDamagedFileNotices();
        resetPowerUpStatusPage();
        SettingsStore next(L"\\FlashFX Disk\\Settings.dat", L"\\FlashFX Disk\\Settings.bak");
        EXPECT_FALSE(next.load());
        EXPECT_EQ(damagedFileNotices(), c.told ? std::vector<std::wstring>{} : std::vector<std::wstring>{notice});
        EXPECT_EQ(drawLines().front() == notice, !c.told);
    }
}

// A notice's time on the page counts only while the screen is lit to be read: after a night
// flight the backlight level kept in State is dim, and the page raises it only after 10 s, so a
// kept copy is told 10 s later, after 10 s on a readable screen. A dim level that the pilot's
// panel dimmer sets, or that the other display sent, is the pilot's own and counts; a dim level
// that a panel dimmer no longer holds (nor the page raises) never does: the pilot's ACCEPT tells it.
TEST_F(PowerUpStatusPageTest, ANoticeCountsOnlyTheTimeTheScreenIsLitToBeRead)
{
    struct Case {
        const char* what;
        std::uint8_t level;    // the backlight as the page starts
        int dimmer;            // 0 none, 1 a panel dimmer in control, 2 one configured but no longer holding
        int origin;            // 2: the level came from the other display
        std::uint32_t toldAt;  // ms after the first frame; 0 not within 30 s
        std::uint8_t levelAt30s;
    };
    const Case cases[] = {
        {"bright", 255, 0, 0, 10000, 255},
        {"at the level the page raises to", 64, 0, 0, 10000, 64},
        {"dim from a night flight, raised at 10 s", 4, 0, 0, 20000, 64},
        {"dim, set by the pilot's panel dimmer", 4, 1, 0, 10000, 4},
        {"dim, a panel dimmer configured that no longer holds", 4, 2, 0, 0, 4},
        {"dim, sent by the other display", 4, 0, 2, 10000, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearDamagedFileNotices();
        resetPowerUpStatusPage();
        put("State.dat", "garbage\n");
        std::filesystem::remove(flash("State.dat.bad"));
        ASSERT_TRUE(keepDamagedFile(L"\\FlashFX Disk\\State.dat"));
        gBacklightLevel.store(c.level);
        gBrightnessOrigin.store(c.origin);
        gAnalogDimmerAssigned.store(c.dimmer != 0 ? 1 : 0);
        gAnalogDimmerUntil.store(c.dimmer == 1 ? host::tick() + 60000 : 0);
        std::uint32_t toldAt = 0;
        const host::Tick start = host::tick();
        for (std::uint32_t at = 0; at <= 30000; at += 250) {
            clock_.advance(at - (host::tick() - start));
            ASSERT_EQ(drawLines().front(), L"State.dat damaged: kept as State.dat.bad");
            if (toldAt == 0 && damagedFileNoticeTold(0)) toldAt = at;
        }
        EXPECT_EQ(toldAt, c.toldAt);
        EXPECT_EQ(gBacklightLevel.load(), c.levelAt30s);
    }
    clearDamagedFileNotices();
}

// More lines than the screen holds: the page's own lines go on below the notices (the screen
// cleared from there down), so that the notices stay in sight and accepting tells them. Notices
// that do not fit themselves clear the screen from the top: the first ones are not on it, and
// accepting that page tells none of them.
TEST_F(PowerUpStatusPageTest, NoticesStayInSightOnAFullPage)
{
    const auto redInFirstLine = [] {
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 200; ++x)
                if (gBackBuffer.bitmap->view().at(x, y) == 0xFF0000u) return true;
        return false;
    };
    put("State.dat", "garbage\n");
    ASSERT_TRUE(keepDamagedFile(L"\\FlashFX Disk\\State.dat"));
    for (int i = 0; i < 11; ++i) noteDamagedFile(L"file" + std::to_wstring(i) + L".db");
    std::vector<std::wstring> lines = drawLines();
    ASSERT_EQ(lines.size(), 12u + 6u) << "twelve notices and six lines of the page's own";
    EXPECT_EQ(lines.back(), L"Speed/Distance units: Knots, nautical miles");
    EXPECT_TRUE(redInFirstLine());
    acceptPowerUpStatus();
    EXPECT_TRUE(std::filesystem::exists(flash("State.dat.bad.told")));

    clearDamagedFileNotices();
    resetPowerUpStatusPage();
    put("Logbook.bak", "garbage\n");
    ASSERT_TRUE(keepDamagedFile(L"\\FlashFX Disk\\Logbook.bak"));
    for (int i = 0; i < 30; ++i) noteDamagedFile(L"file" + std::to_wstring(i) + L".db");
    drawLines();
    acceptPowerUpStatus();
    EXPECT_FALSE(std::filesystem::exists(flash("Logbook.bak.bad.told")));
}

TEST_F(PowerUpStatusPageTest, BacklightRaisedOnceAfterTenSecondsUnlessADimmerRules)
{
    struct Case {
        std::uint8_t level;
        int dimmer;
        int origin;
        bool remoteDimmer;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {63, 0, 0, false, 64},  // raised
        {64, 0, 0, false, 64},  // never lowered or touched
        {200, 0, 0, false, 200},
        {63, 1, 0, false, 63},  // an analog "Dimmer" input
        {63, 0, 2, false, 63},  // a brightness came over the link
        {63, 0, 0, true, 63},   // another display says its analog dimmer is in control
    };
    // Another display's analog data over the link, its dimmer bit (0x80 of the second byte) as given.
    DULink link;
    auto analogFromUnit3 = [&link](bool dimmer) {
        std::uint8_t m[] = {3,    0xFF, 10, 0x04, 0, static_cast<std::uint8_t>(dimmer ? 0x80 : 0), 0, 0, 0, 0,
                            0x40, 0,    0,  0,    0, 0,                                            0};
        link.handleMessage(m, sizeof m);
    };
    gDULink.store(&link);
    for (const Case& c : cases) {
        resetPowerUpStatusPage();
        analogFromUnit3(c.remoteDimmer);
        ASSERT_EQ(copyLinkAnalogState(link).dimmerInControl, c.remoteDimmer);
        gBrightnessOrigin.store(c.origin);
        gAnalogDimmerAssigned.store(c.dimmer);
        gBacklightLevel.store(c.level);
        drawLines();
        clock_.advance(9999);
        drawLines();
        EXPECT_EQ(gBacklightLevel.load(), c.level);
        clock_.advance(1);
        drawLines();
        EXPECT_EQ(gBacklightLevel.load(), c.expected)
            << int(c.level) << " " << c.dimmer << " " << c.origin << " " << c.remoteDimmer;
    }
    gDULink.store(nullptr);
    // Once per run: a later lowering stays.
    gBacklightLevel.store(10);
    gAnalogDimmerAssigned.store(0);
    drawLines();
    EXPECT_EQ(gBacklightLevel.load(), 10);
}

TEST_F(PowerUpStatusPageTest, LeavesOnAirspeedOrOnGroundSpeedWithoutAhrs)
{
    gRestoredPage.store(static_cast<int>(PageId::PfdMap));
    AhrsData ahrs;
    ahrs.packetTick = host::tick();
    ahrs.airspeedValid = true;
    ahrs.airspeed = 50.0f;
    gAhrsData.publish(ahrs);
    gPositionValid.store(1);
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav.groundSpeed = 90.0f;  // not used while the AHRS data is current
    }
    drawLines();
    EXPECT_EQ(gCurrentPage.load(), PageId::Status);
    ahrs.airspeed = 50.5f;
    gAhrsData.publish(ahrs);
    drawLines();
    EXPECT_EQ(gCurrentPage.load(), PageId::PfdMap);
    EXPECT_EQ(gLastPfdPage.load(), PageId::PfdMap);

    // No AHRS data for 2 s: the GPS ground speed with a valid position.
    gCurrentPage.store(PageId::Status);
    gRestoredPage.store(static_cast<int>(PageId::MapNorthUp));
    clock_.advance(2000);
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav.groundSpeed = 25.0f;
    }
    drawLines();
    EXPECT_EQ(gCurrentPage.load(), PageId::Status);
    {
        std::lock_guard lock(gGpsNavMutex);
        gGpsNav.groundSpeed = 25.5f;
    }
    gPositionValid.store(0);
    drawLines();
    EXPECT_EQ(gCurrentPage.load(), PageId::Status);
    gPositionValid.store(1);
    drawLines();
    EXPECT_EQ(gCurrentPage.load(), PageId::MapNorthUp);
    EXPECT_EQ(gLastMapPage.load(), PageId::MapNorthUp);
}

// A unit started in the air leaves the page in the frame that draws it: the tag of the page it
// goes to ("PFD"), drawn by the soft-key bar at the end of that frame, covers none of its lines.
TEST_F(PowerUpStatusPageTest, TheNextPagesTagCoversNoLineOfTheFrameThatLeaves)
{
    gRestoredPage.store(static_cast<int>(PageId::Pfd));
    AhrsData ahrs;
    ahrs.packetTick = host::tick();
    ahrs.airspeedValid = true;
    ahrs.airspeed = 120.0f;
    gAhrsData.publish(ahrs);
    initSoftKeyBar(400, 239);
    setMenu(nullptr, nullptr);
    setMenuMode(kMenuHidden);
    host::DrawContext& dc = *gBackBuffer.dc;
    drawSoftKeyBar(dc);  // the bar's last page: this one
    dc.fillSolid({0, 0, 400, 240}, host::rgb(0, 0, 0));
    const std::vector<std::wstring> lines = drawLines();
    ASSERT_TRUE(has(lines, L"EFIS Vantrel Series I JL Power Up"));
    ASSERT_EQ(gCurrentPage.load(), PageId::Pfd);
    std::vector<host::Colour> drawn(400 * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x) drawn[static_cast<std::size_t>(y * 400 + x)] = dc.pixelAt(x, y);
    recorder_->clear();
    drawSoftKeyBar(dc);
    const host::DrawCall* tag = nullptr;
    const host::DrawCall* lastFill = nullptr;
    const std::vector<host::DrawCall> barCalls = recorder_->calls();
    for (const host::DrawCall& c : barCalls) {
        if (c.name == "fillWithBrush") lastFill = &c;
        if (c.name == "drawTextAt" && c.text == L"PFD") {
            tag = lastFill;
            break;
        }
    }
    ASSERT_NE(tag, nullptr);
    int drawnUnder = 0;
    for (long long y = std::max(0LL, tag->args[1]); y < std::min(240LL, tag->args[3]); ++y)
        for (long long x = std::max(0LL, tag->args[0]); x < std::min(400LL, tag->args[2]); ++x)
            if ((drawn[static_cast<std::size_t>(y * 400 + x)] & 0xFFFFFF) != 0) ++drawnUnder;
    EXPECT_EQ(drawnUnder, 0) << tag->summary();
}

TEST_F(PowerUpStatusPageTest, ProgramIntegrityCheck)
{
    checkProgramIntegrity();
    EXPECT_EQ(gProgramIntegrity.load(), -1);  // missing program
    const std::string program = "the program";
    put("Riduzeru.exe", program);
    std::filesystem::create_directories(flash("CHECKSUM"));
    const std::uint32_t sum = addByteSum(0, reinterpret_cast<const unsigned char*>(program.data()), program.size());
    put("CHECKSUM/Riduzeru.exe", formatChecksumFile(static_cast<std::uint32_t>(program.size()), sum, 0));
    checkProgramIntegrity();
    EXPECT_EQ(gProgramIntegrity.load(), 1);
    put("Riduzeru.exe", "the progran");
    checkProgramIntegrity();
    EXPECT_EQ(gProgramIntegrity.load(), -1);
    EXPECT_EQ(drawLines()[1], L"EFIS software integrity check: FAIL");
}

TEST_F(PowerUpStatusPageTest, Wx500IntroShowsTheDetectorPictureForTwoSecondsWithTheKeysHidden)
{
    BoundWx500 wx;
    gWX500 = &wx;
    setMenuMode(kMenuShown);
    const int delay = gDatabaseStartDelay.load();
    const std::vector<std::wstring> intro = {L"WX-500 Stormscope interface"};

    EXPECT_EQ(drawLines(), intro);  // nothing else on the intro's frames
    EXPECT_EQ(gDatabaseStartDelay.load(), delay + 2);
    EXPECT_EQ(menuMode(), kMenuHidden);
    // The picture at x 0 just below the line, and on the back buffer.
    const std::vector<host::DrawCall> calls = recorder_->calls();
    const auto copy =
        std::find_if(calls.begin(), calls.end(), [](const host::DrawCall& c) { return c.name == "copyKeyed"; });
    ASSERT_NE(copy, calls.end());
    const auto text = std::find_if(calls.begin(), calls.end(), [](const host::DrawCall& c) { return !c.text.empty(); });
    ASSERT_GE(copy->args.size(), 4u);
    EXPECT_EQ(copy->args[0], 0);
    EXPECT_GT(copy->args[1], 0);
    EXPECT_EQ(copy->args[2], 180);
    EXPECT_EQ(copy->args[3], 48);
    EXPECT_EQ(text->text, intro[0]);
    const host::FrameView view = gBackBuffer.bitmap->view();
    int lit = 0;
    for (int y = static_cast<int>(copy->args[1]); y < copy->args[1] + 48; ++y)
        for (int x = 0; x < 180; ++x) lit += (view.at(x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 100);
    for (int y = static_cast<int>(copy->args[1]); y < copy->args[1] + 48; ++y)
        ASSERT_EQ(view.at(200, y) & 0xFFFFFF, 0u) << y;  // nothing right of the picture

    clock_.advance(1999);
    EXPECT_EQ(drawLines(), intro);
    clock_.advance(1);
    EXPECT_EQ(drawLines(), intro);  // the frame that ends the intro still shows it
    EXPECT_EQ(menuMode(), kMenuHidden);
    std::vector<std::wstring> lines = drawLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], L"EFIS Vantrel Series I JL Power Up");
    EXPECT_TRUE(has(lines, L"WX-500 Communication: FAIL"));
    EXPECT_EQ(menuMode(), kMenuPage);
    // Once per run: later frames neither show it nor add to the delay.
    clock_.advance(5000);
    EXPECT_EQ(drawLines()[0], L"EFIS Vantrel Series I JL Power Up");
    EXPECT_EQ(gDatabaseStartDelay.load(), delay + 2);
    feedWx500(wx, "%IRA@D\r");
    EXPECT_TRUE(has(drawLines(), L"WX-500 Communication: OK"));
    gDatabaseStartDelay.store(delay);
}

TEST_F(PowerUpStatusPageTest, NoIntroWithoutABoundDetector)
{
    WX500 unbound;
    const int delay = gDatabaseStartDelay.load();
    for (WX500* wx : {static_cast<WX500*>(nullptr), &unbound}) {
        gWX500 = wx;
        setMenuMode(kMenuShown);
        const std::vector<std::wstring> lines = drawLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], L"EFIS Vantrel Series I JL Power Up");
        EXPECT_FALSE(has(lines, L"WX-500 Stormscope interface"));
        EXPECT_FALSE(has(lines, L"WX-500 Communication: FAIL"));
        EXPECT_EQ(gDatabaseStartDelay.load(), delay);
        EXPECT_EQ(menuMode(), kMenuShown);
    }
}

TEST_F(PowerUpStatusPageTest, GpsLinesFromEachReceiversOwnRecord)
{
    struct Case {
        std::int64_t age;
        bool valid;
        const wchar_t* state;
    };
    const Case cases[] = {
        {9999, false, L"FLAGGED"}, {10000, false, L"FAIL"}, {9999, true, L"OK"},
        {10000, true, L"FAIL"},    {0, true, L"OK"},        {-3000, false, L"FLAGGED"},  // a tick ahead of now
    };
    // GPS 1 through the ADS-B receiver, GPS 2 not shown: no suffix.
    gAdsbGpsAssignment.store(1);
    setGpsFix(1, 0, true);
    for (const Case& c : cases) {
        setGpsFix(0, c.age, c.valid);
        const std::vector<std::wstring> lines = drawLines();
        EXPECT_TRUE(has(lines, std::wstring(L"GPS Communication: ") + c.state)) << c.age << " " << c.valid;
        EXPECT_EQ(startingWith(lines, L"GPS"), 1);
    }
    // GPS 2 alone reads its own record.
    gAdsbGpsAssignment.store(2);
    setGpsFix(0, 0, true);
    for (const Case& c : cases) {
        setGpsFix(1, c.age, c.valid);
        const std::vector<std::wstring> lines = drawLines();
        EXPECT_TRUE(has(lines, std::wstring(L"GPS2 Communication: ") + c.state)) << c.age << " " << c.valid;
        EXPECT_EQ(startingWith(lines, L"GPS"), 1);
    }
    // Neither bound nor assigned: no GPS line.
    gAdsbGpsAssignment.store(0);
    const std::vector<std::wstring> lines = drawLines();
    EXPECT_EQ(startingWith(lines, L"GPS"), 0);
}

TEST_F(PowerUpStatusPageTest, DatabaseLinesAndTheExpiryAfterTheWholeExpiryDay)
{
    installPowerUpDb("North America", 2402, 2024, 2, 21);
    struct Case {
        int day, hour, minute, second;
        int year;
        bool demo;
        bool expired;
    };
    const Case cases[] = {
        {21, 23, 59, 59, 2024, false, false},  // the expiry day itself
        {22, 0, 0, 0, 2024, false, false},     // its very end
        {22, 0, 0, 1, 2024, false, true},      // the day after
        {22, 12, 0, 0, 2024, true, false},     // a demonstration is running
        {22, 12, 0, 0, 2000, false, false},    // the clock is not set
    };
    for (const Case& c : cases) {
        setUtc(c.year, 2, c.day, c.hour, c.minute, c.second);
        gDemoMode.store(c.demo ? 1 : 0);
        const std::vector<std::wstring> lines = drawLines();
        EXPECT_TRUE(has(lines, L"Navigation database integrity check: PASS"));
        EXPECT_TRUE(has(lines, L"North America"));
        EXPECT_TRUE(has(lines, L"Cycle: 2402"));
        EXPECT_EQ(has(lines, L"DATABASE EXPIRED"), c.expired) << c.day << " " << c.hour << ":" << c.second;
        if (c.expired) {
            EXPECT_EQ(colourOf(L"DATABASE EXPIRED"), host::rgb(255, 0, 0));
        }
    }
    const std::vector<std::wstring> lines = drawLines();
    const auto effective =
        std::find_if(lines.begin(), lines.end(), [](const std::wstring& l) { return l.find(L"Effective: ") == 0; });
    ASSERT_NE(effective, lines.end());
    EXPECT_NE(effective->find(L" to "), std::wstring::npos) << *effective;

    // Cycle 0, no title and no expiry date: "Untitled", no cycle line, no " to ", never expired.
    installPowerUpDb("", 0, 0, 0, 0);
    setUtc(2030, 1, 1, 0, 0, 0);
    const std::vector<std::wstring> plain = drawLines();
    EXPECT_TRUE(has(plain, L"Untitled"));
    EXPECT_EQ(startingWith(plain, L"Cycle"), 0);
    EXPECT_FALSE(std::any_of(plain.begin(), plain.end(),
                             [](const std::wstring& l) { return l.find(L" to ") != std::wstring::npos; }));
    EXPECT_FALSE(has(plain, L"DATABASE EXPIRED"));
}

TEST_F(PowerUpStatusPageTest, GoldenPictureOfAScriptedState)
{
    gBackBuffer.dc->attachRecorder(nullptr);
    gProgramIntegrity.store(1);
    installPowerUpDb("North America", 2402, 2024, 2, 21);
    setUtc(2024, 3, 2, 10, 0, 0);
    gAdsbGpsAssignment.store(1);
    setGpsFix(0, 4000, false);
    put("FAULT.LOG", "x");
    gBackBuffer.dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    drawPowerUpStatusPage(*gBackBuffer.dc);
    EXPECT_TRUE(golden::matches(gBackBuffer.bitmap->view(), "setup_pages/power-up-status-page"));
}

TEST_F(PowerUpStatusPageTest, PowerUnitLineByModel)
{
    auto powerLines = [this] {
        std::vector<std::wstring> found;
        for (const std::wstring& l : drawLines())
            if (l.find(L"VP-") == 0) found.push_back(l);
        return found;
    };
    using Lines = std::vector<std::wstring>;
    PortedVPower vp;
    CountingPort port;
    gVPower = &vp;
    EXPECT_EQ(powerLines(), Lines{});  // no port bound

    // VP-200: OK while its status text is held (5000 ms).
    vp.setPorts(&port, nullptr);
    EXPECT_EQ(powerLines(), Lines{L"VP-200 Communication: FAIL"});
    feedText(vp, vp200Block({"MDALL OK", "VA13.7"}));
    EXPECT_EQ(powerLines(), Lines{L"VP-200 Communication: OK"});
    clock_.advance(5000);
    EXPECT_EQ(powerLines(), Lines{L"VP-200 Communication: FAIL"});

    // VP-X: OK while its unit data is within its expiry (3500 ms after a unit status frame).
    vp.setVariant(1);
    EXPECT_EQ(powerLines(), Lines{L"VP-X Communication: FAIL"});
    feedFrames(vp, vpxFrame(0x12, 0x00, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(powerLines(), Lines{L"VP-X Communication: OK"});
    clock_.advance(3499);
    EXPECT_EQ(powerLines(), Lines{L"VP-X Communication: OK"});
    clock_.advance(1);
    EXPECT_EQ(powerLines(), Lines{L"VP-X Communication: FAIL"});
    gVPower = nullptr;
}
