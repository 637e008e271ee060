// test-label: threads
// The navigation database lines of "Database Maintenance": the information lines for scripted
// databases and clocks, and the load from the USB drive on a temporary unit root and the manual
// clock, with files made by the database writer.

#include "setup_pages/nav_database_items.h"

#include "base/clock/utc_clock.h"
#include "base/demo_mode.h"
#include "base/persist/shared_file_buffer.h"
#include "host/record.h"
#include "host/sync_record.h"
#include "host/time.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/writer/nav_db_writer.h"
#include "settings/maintenance_settings.h"
#include "map/map_record_bodies.h"
#include "support/nav_db_table_damage.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every value in the MORA quadrant; a look-up that returns it shows the installed file is still
// open and readable.
constexpr std::int16_t kNavItemsMora = 123;

// Builds a database that holds only a header, plus the MORA quadrant when asked; a failed build
// fails the test and returns whatever bytes there are.
std::string navItemsDbBytes(const std::string& title, std::uint32_t flags = 0, unsigned cycle = 2401,
                            unsigned endYear = 2024, unsigned endMonth = 2, unsigned endDay = 21, bool mora = false)
{
    NavDbWriter w;
    // A grid-MORA quadrant (north-west) read from the file at the first look-up.
    if (mora) w.setMoraQuadrant(0, std::vector<std::int16_t>(90 * 180, kNavItemsMora));
    w.header.title = title;
    w.header.flags = flags;
    w.header.cycle = cycle;
    w.header.endYear = endYear;
    w.header.endMonth = endMonth;
    w.header.endDay = endDay;
    std::string bytes, why;
    EXPECT_TRUE(w.build(bytes, &why)) << why;
    return bytes;
}

// A provider's update with records in several cells: big enough that half of it keeps its header
// and offset table whole.
std::string navItemsUpdateBytes()
{
    NavDbWriter w;
    w.header.title = "Jeppesen Update";
    std::uint32_t noise = 5;
    for (int i = 0; i < 300; ++i) {
        std::vector<std::uint8_t> body(120);
        // A fixed-seed linear congruential sequence fills each 120-byte body, so the same file is
        // built on every run.
        for (std::uint8_t& x : body) x = static_cast<std::uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
        // The points spread over latitudes -60 to 50 in steps of 10 and longitudes -170 to 149 in
        // steps of 11.
        w.addPointDegrees(0, -60 + (i % 12) * 10, -170 + (i % 30) * 11, std::move(body));
    }
    std::string bytes, why;
    EXPECT_TRUE(w.build(bytes, &why)) << why;
    return bytes;
}

// A provider's update whose airports the identifier index names, in three cells.
std::string navItemsIndexedUpdateBytes()
{
    NavDbWriter w;
    w.header.title = "Jeppesen Update";
    for (int i = 0; i < 60; ++i) {
        const std::string ident = std::string("K").append(std::to_string(i));
        // Latitudes 47, 57 and 67 put the airports in three cells, and each identifier K0 to K59
        // is added to the index with its point.
        const double lat = 47 + (i % 3) * 10, lon = -122 + i * 0.01;
        w.addIdent(w.addPointDegrees(0, lat, lon,
                                     mapTestAirportBody(new AirportRecord(nullptr, "Airport", ident.c_str(), nullptr, nullptr,
                                                                          static_cast<float>(lat), static_cast<float>(lon),
                                                                          0, 100, 0, 0))),
                   ident);
    }
    std::string bytes, why;
    EXPECT_TRUE(w.build(bytes, &why)) << why;
    return bytes;
}

// The update with four bytes flipped past its header and tables, 1 kB apart.
std::string navItemsFlipped(std::string bytes)
{
    // Flips the lowest bit of the bytes at 9000, 10000, 11000 and 12000.
    for (std::size_t at = 9000; at < 13000; at += 1000) bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

class NavDatabaseItemsTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        // Status 1 means a database is in force; Force Reload and demo mode both start off.
        gNavDatabaseStatus.store(1);
        gForceReload.store(0);
        gDemoMode.store(0);
    }
    void TearDown() override
    {
        // The item is destroyed before the installed database is closed and the shared flags are
        // reset.
        item_.reset();
        closeInstalled();
        gNavDatabaseStatus.store(0);
        gForceReload.store(0);
        gTerrainStatus.store(0);
        UnitRootFixture::TearDown();
    }

    void closeInstalled()
    {
        // The global is cleared first, and the file handle is taken out of the database before the
        // database is deleted; f holds the handle until the end of the block.
        if (NavDatabase* db = gNavDatabase.exchange(nullptr)) {
            host::File f = db->takeFileHandle();
            delete db;
        }
    }

    // Writes "\FlashFX Disk\nav.db" and puts it in force as gNavDatabase, open.
    void install(const std::string& bytes)
    {
        // Any database in force is closed first, so nav.db is not held by an old database while it
        // is rewritten.
        closeInstalled();
        put("nav.db", bytes);
        host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        auto* db = new NavDatabase;
        // The test stops here if the written bytes do not open as a database.
        ASSERT_TRUE(db->open(f));
        gNavDatabase.store(db);
    }

    std::filesystem::path usb(const std::string& name) const { return root / "fs" / "Hard Disk" / name; }
    // The file appears on the drive whole, and a drive that appears holds it already: a load
    // waiting for the drive must never see the folder before the file, nor half a file.
    void putUsb(const std::string& name, const std::string& bytes) const
    {
        const std::filesystem::path staging = root / "usb-staging";
        std::filesystem::create_directories(staging);
        std::ofstream(staging / name, std::ios::binary) << bytes;
        const std::filesystem::path drive = root / "fs" / "Hard Disk";
        // If the drive is present, only the file is moved in; otherwise the whole staging folder
        // is renamed into place as the drive.
        if (std::filesystem::exists(drive)) {
            std::filesystem::rename(staging / name, usb(name));
            std::filesystem::remove(staging);
        } else {
            std::filesystem::create_directories(drive.parent_path());
            std::filesystem::rename(staging, drive);
        }
    }

    // Moves the manual clock in steps until the load stops running.
    bool runToEnd(host::ManualClock& clock)
    {
        // Each try moves the clock 250 ms and sleeps 1 ms, with 4000 tries at most.
        for (int i = 0; i < 4000; ++i) {
            if (!item_->workerRunning()) return true;
            clock.advance(250);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !item_->workerRunning();
    }

    std::unique_ptr<NavDatabaseLoadItem> item_ = std::make_unique<NavDatabaseLoadItem>(L"Load Navigation Database");
};

}  // namespace

TEST_F(NavDatabaseItemsTest, InformationLinesFollowTheDatabase)
{
    // The const lines check the value texts and the non-const ones check hiding; the number passed
    // picks which field a line shows.
    const NavDatabaseInfoItem integrity(L"Nav. database integrity check", 0), title(L"Title", 1),
        cycle(L"Cycle", 2), effective(L"Effective date", 3), expiration(L"Expiration date", 4);
    NavDatabaseInfoItem cycleLine(L"Cycle", 2), expirationLine(L"Expiration date", 4), titleLine(L"Title", 1);

    // No database.
    gNavDatabaseStatus.store(0);
    // With status 0 the integrity line reads running and every other field shows its empty text.
    EXPECT_EQ(integrity.valueString(), L"(running)");
    EXPECT_EQ(title.valueString(), L"Untitled");
    EXPECT_EQ(cycle.valueString(), L"Unknown");
    EXPECT_EQ(effective.valueString(), L"Unknown");
    EXPECT_EQ(expiration.valueString(), L"Unknown");
    EXPECT_TRUE(cycleLine.isHidden());
    EXPECT_TRUE(expirationLine.isHidden());
    // The title line is shown even when there is no database.
    EXPECT_FALSE(titleLine.isHidden());
    gNavDatabaseStatus.store(-1);
    EXPECT_EQ(integrity.valueString(), L"FAIL");
    gNavDatabaseStatus.store(1);
    EXPECT_EQ(integrity.valueString(), L"PASS");

    // Cycle 0 and no expiration year.
    install(navItemsDbBytes("", 0, 0, 0, 0, 0));
    EXPECT_EQ(title.valueString(), L"Untitled");
    EXPECT_EQ(cycle.valueString(), L"Unknown");
    EXPECT_TRUE(cycleLine.isHidden());
    EXPECT_TRUE(expirationLine.isHidden());
    EXPECT_EQ(effective.valueString(), L"2024-01-25");

    // A 200-character title is cut at 127; cycle 7 keeps four digits.
    install(navItemsDbBytes(std::string(200, 'T'), 0, 7));
    // Titles are cut to 127 characters, and the cycle is zero-padded to four digits.
    EXPECT_EQ(title.valueString(), std::wstring(127, L'T'));
    EXPECT_EQ(cycle.valueString(), L"0007");
    EXPECT_FALSE(cycleLine.isHidden());
    EXPECT_FALSE(expirationLine.isHidden());
}

TEST_F(NavDatabaseItemsTest, ExpiredOnlyFromTheNextDayOnAValidClockOutsideDemoPlayback)
{
    // The database expires on 2024-02-21.
    install(navItemsDbBytes("World", 0, 2402, 2024, 2, 21));
    const NavDatabaseInfoItem expiration(L"Expiration date", 4);
    struct Case {
        int day, hour, minute, second;
        bool demo;
        int year;
        const wchar_t* text;
        bool red;
    };
    const Case cases[] = {
        {21, 23, 59, 59, false, 2024, L"2024-02-21", false},         // the expiry day itself
        {22, 0, 0, 0, false, 2024, L"2024-02-21", false},            // its end, exactly
        {22, 0, 0, 1, false, 2024, L"2024-02-21 EXPIRED", true},     // the day after
        {22, 12, 0, 0, true, 2024, L"2024-02-21", false},            // demo playback
        {22, 12, 0, 0, false, 2000, L"2024-02-21", false},           // no valid clock
    };
    for (const Case& c : cases) {
        host::SystemTime t;
        t.year = c.year;
        t.month = 2;
        t.day = c.day;
        t.hour = c.hour;
        t.minute = c.minute;
        t.second = c.second;
        // Each case sets the UTC clock; with the year 2000 the clock counts as not valid and
        // nothing is marked expired.
        gUtcClock.setTime(t, false);
        gDemoMode.store(c.demo ? 1 : 0);
        bool red = false;
        // valueString sets red only when it appends EXPIRED. That happens from one second after
        // the midnight that follows the expiry day, on a valid clock and outside demo playback.
        EXPECT_EQ(expiration.valueString(&red), c.text) << c.day << " " << c.hour << ":" << c.second;
        EXPECT_EQ(red, c.red) << c.day << " " << c.hour << ":" << c.second;
    }
    gDemoMode.store(0);
    // Demo mode and the clock are put back for the tests that follow.
    gUtcClock.syncFromSystem();
}

TEST_F(NavDatabaseItemsTest, ProviderDatabaseByFlagOrTitle)
{
    // No database is never a provider's; a flag value of 2 or a recognised title makes a database
    // one.
    EXPECT_FALSE(isProviderDatabase(nullptr));
    install(navItemsDbBytes("Other data"));
    EXPECT_FALSE(isProviderDatabase(gNavDatabase.load()));
    install(navItemsDbBytes("Other data", 2));
    EXPECT_TRUE(isProviderDatabase(gNavDatabase.load()));
    install(navItemsDbBytes("Jeppesen NavData"));
    EXPECT_TRUE(isProviderDatabase(gNavDatabase.load()));
}

TEST_F(NavDatabaseItemsTest, TerrainStatusTexts)
{
    const wchar_t* const expected[] = {L"Disabled", L"Reloading...", L"Not ready", L"Waiting for USB device...",
                                       L"No database found", L"Loading...", L"OK", L"Low memory",
                                       L"Bad database", L"ERROR"};
    // Statuses 0 to 9 have texts, and anything outside that range gives nullptr.
    for (int s = 0; s < 10; ++s) EXPECT_STREQ(TerrainStatusItem::statusText(s), expected[s]);
    EXPECT_EQ(TerrainStatusItem::statusText(10), nullptr);
    EXPECT_EQ(TerrainStatusItem::statusText(-1), nullptr);
    TerrainStatusItem line(L"Terrain database status");
    gTerrainStatus.store(0);
    // Of the values tried, only status 0 hides the line.
    EXPECT_TRUE(line.isHidden());
    gTerrainStatus.store(6);
    EXPECT_FALSE(line.isHidden());
}

// Loads that end before anything is replaced: the installed database stays open, unchanged and
// in use (a look-up still reads its file).
TEST_F(NavDatabaseItemsTest, RefusedLoadsKeepTheInstalledDatabase)
{
    host::ManualClock clock;
    // The installed database carries the MORA quadrant, so a look-up after each case shows it was
    // neither closed nor replaced.
    const std::string installed = navItemsDbBytes("Jeppesen NavData", 0, 2401, 2024, 2, 21, true);
    std::string version4 = navItemsDbBytes("New");
    // Byte 8 is set to 4 so the header reports another version.
    version4[8] = 4;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        NavLoadState result;
    };
    const Case cases[] = {
        {"no file", [&] { std::filesystem::create_directories(root / "fs" / "Hard Disk"); }, NavLoadState::NoUpdate},
        {"version 4", [&] { putUsb("nav.db", version4); }, NavLoadState::IncompatibleVersion},
        {"wrong magic", [&] { putUsb("nav.db", "ZUVSTATESDB" + navItemsDbBytes("New")); },
         NavLoadState::UnreadableDatabase},
        {"cut header", [&] { putUsb("nav.db", navItemsDbBytes("New").substr(0, 14)); },
         NavLoadState::UnreadableDatabase},
        {"other provider", [&] { putUsb("nav.db", navItemsDbBytes("Other data")); }, NavLoadState::NotProviderData},
        // Damaged bodies behind a sound header: refused before anything is replaced.
        {"cut to half",
         [&] {
             const std::string update = navItemsUpdateBytes();
             // Half of the update keeps its header and tables whole, so only record bodies are
             // missing.
             putUsb("nav.db", update.substr(0, update.size() / 2));
         },
         NavLoadState::UnreadableDatabase},
        {"cut by one byte",
         [&] {
             const std::string update = navItemsUpdateBytes();
             // Being one byte short is enough to refuse the load.
             putUsb("nav.db", update.substr(0, update.size() - 1));
         },
         NavLoadState::UnreadableDatabase},
        {"four bytes flipped", [&] { putUsb("nav.db", navItemsFlipped(navItemsUpdateBytes())); },
         NavLoadState::UnreadableDatabase},
        // One flipped bit in the tables that every size and zlib check passes: the cell the index
        // names airports in reads as empty, or its airports as another kind.
        {"cell offset on a zero byte",
         [&] { putUsb("nav.db", damagedNavDbTables(navItemsIndexedUpdateBytes(), NavDbTableDamage::offsetOntoZeroByte)); },
         NavLoadState::UnreadableDatabase},
        {"block kind changed",
         [&] { putUsb("nav.db", damagedNavDbTables(navItemsIndexedUpdateBytes(), NavDbTableDamage::kindByteChanged)); },
         NavLoadState::UnreadableDatabase},
        // Airports and no identifier index: the offset was lost, and with it every identifier.
        {"identifier index offset zeroed",
         [&] { putUsb("nav.db", damagedNavDbTables(navItemsIndexedUpdateBytes(), NavDbTableDamage::identIndexOffsetZeroed)); },
         NavLoadState::UnreadableDatabase},
        {"write fails halfway",
         [&] {
             putUsb("nav.db", navItemsDbBytes("Jeppesen Other"));
             // A 1000-byte budget on the flash makes the copy fail part way; it is cleared after
             // each run.
             host::setWriteBudget(host::Volume::flash, 1000);
         },
         NavLoadState::CopyFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no drive, a Map.dat on the flash and the installed database
        // freshly written, so no case sees another's files.
        std::filesystem::remove_all(root / "fs" / "Hard Disk");
        put("Map.dat", "map");
        install(installed);
        c.prepare();
        item_->execute();
        ASSERT_TRUE(runToEnd(clock));
        // The budget is cleared before the checks so the next case runs without it.
        host::setWriteBudget(host::Volume::flash, std::nullopt);
        EXPECT_EQ(item_->loadState(), c.result);
        EXPECT_TRUE(gNavDatabase.load()->isOpen());
        // The MORA look-up reads the installed file, so it returns the value only while that file
        // is still open.
        EXPECT_EQ(gNavDatabase.load()->gridMora(47, -122), kNavItemsMora);
        EXPECT_EQ(gNavDatabaseStatus.load(), 1);
        EXPECT_EQ(get("nav.db"), installed);
        EXPECT_TRUE(std::filesystem::exists(flash("Map.dat")));
        // No half-written nav.db.new is left behind.
        EXPECT_FALSE(std::filesystem::exists(flash("nav.db.new")));
        // After a restart the installed database still passes the start-up checks.
        host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        // Opening a fresh copy and running both checks shows the installed file would still pass
        // at start-up; the handle is taken back out before the next case.
        NavDatabase again;
        ASSERT_TRUE(again.open(f));
        EXPECT_TRUE(again.verify());
        EXPECT_TRUE(again.checkWhole());
        host::File back = again.takeFileHandle();
    }
}

TEST_F(NavDatabaseItemsTest, WaitsForTheDriveThenLoadsAndRestartsUnderTheFileLock)
{
    host::ManualClock clock;
    // It is installed with flag 2, so it counts as a provider's database.
    install(navItemsDbBytes("Jeppesen NavData", 2));
    std::filesystem::create_directories(flash("CHECKSUM"));
    // The load is expected to delete each of these files.
    for (const char* name : {"Map.dat", "Coord.idx", "ID.idx", "CHECKSUM/Map.dat", "CHECKSUM/Coord.idx"})
        put(name, "x");
    std::mutex recordMutex;
    int restarts = 0;
    bool rebootingAtRestart = false;
    // The guard puts back the previous record hook however the test ends.
    struct HookGuard {
        host::RecordHook previous;
        ~HookGuard() { host::setRecordHook(previous); }
    } hookGuard;
    hookGuard.previous = host::setRecordHook([&](const std::string& line) {
        // Only lines starting with "restart: " are counted, and the load state at that moment is
        // noted under the mutex.
        if (line.rfind("restart: ", 0) != 0) return;
        std::lock_guard<std::mutex> lock(recordMutex);
        ++restarts;
        rebootingAtRestart = item_->loadState() == NavLoadState::Rebooting;
    });

    item_->execute();
    // With no drive, the load waits for one.
    EXPECT_EQ(item_->valueString(), L"Waiting for USB device...");
    for (int i = 0; i < 5; ++i) {
        clock.advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(item_->loadState(), NavLoadState::WaitingForUsb);
    // A second start while one runs changes nothing, and the push does not ask.
    item_->execute();
    EXPECT_EQ(item_->select(), 1);

    // Another provider's data with Force Reload.
    gForceReload.store(1);
    const std::string update = navItemsDbBytes("Other data 2403", 0, 2403);
    putUsb("nav.db", update);
    // Steps the clock 100 ms at a time until the load reaches RebootPending, for up to 4000 tries.
    for (int i = 0; i < 4000 && item_->loadState() != NavLoadState::RebootPending; ++i) {
        clock.advance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(item_->loadState(), NavLoadState::RebootPending);
    EXPECT_EQ(item_->valueString(), L"Rebooting in 5 seconds.");
    // nav.db now holds the update, and the listed map files are gone.
    EXPECT_EQ(get("nav.db"), update);
    for (const char* name : {"Map.dat", "Coord.idx", "ID.idx", "CHECKSUM/Map.dat", "CHECKSUM/Coord.idx"})
        EXPECT_FALSE(std::filesystem::exists(flash(name))) << name;
    EXPECT_FALSE(std::filesystem::exists(flash("nav.db.new")));
    EXPECT_EQ(gNavDatabaseStatus.load(), -1);  // the manager was stopped

    // The checked files' buffer is held from here until "Reboot failed.".
    auto taken = std::make_shared<std::atomic<bool>>(false);
    // This thread blocks on gSharedFileBuffer while the load holds it, so taken becomes true only
    // after the load releases it.
    std::thread taker([taken] {
        gSharedFileBuffer.lock();
        taken->store(true);
        gSharedFileBuffer.unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken->load());
    const bool ended = runToEnd(clock);
    // If the load never ended, the taker may still be blocked, so it is detached rather than
    // joined before the assertion stops the test.
    if (!ended) taker.detach();
    ASSERT_TRUE(ended);
    taker.join();
    EXPECT_TRUE(taken->load());
    EXPECT_EQ(item_->valueString(), L"Reboot failed.");
    std::lock_guard<std::mutex> lock(recordMutex);
    // Exactly one restart was recorded, made while the state was Rebooting.
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(rebootingAtRestart);
}

TEST_F(NavDatabaseItemsTest, ValueTextsAndANewLoadAfterAFinishedOne)
{
    host::ManualClock clock;
    EXPECT_EQ(item_->valueString(), L"(Change to start)");
    std::filesystem::create_directories(root / "fs" / "Hard Disk");
    item_->increment();  // the knob never starts a load
    EXPECT_EQ(item_->loadState(), NavLoadState::Idle);
    // With an empty drive folder, the load ends with no update found.
    item_->execute();
    ASSERT_TRUE(runToEnd(clock));
    EXPECT_EQ(item_->valueString(), L"No update found.");
    // A file that is not a database ends the next load as unreadable, so a finished load can be
    // followed by another.
    putUsb("nav.db", "garbage");
    item_->execute();
    ASSERT_TRUE(runToEnd(clock));
    EXPECT_EQ(item_->valueString(), L"Unable to read database.");
}

// The loaded copy's data is on the medium before nav.db names it, and the folder's entry after:
// a power cut never leaves nav.db over missing data.
TEST_F(NavDatabaseItemsTest, TheCopysDataIsOnTheMediumBeforeItsNameAndTheFolderAfter)
{
    host::ManualClock clock;
    install(navItemsDbBytes("Jeppesen NavData"));
    struct Event {
        host::SyncCall call;
        std::string path, to;
    };
    std::mutex eventsMutex;
    std::vector<Event> events;
    struct HookGuard {
        ~HookGuard() { host::setSyncRecordHookForTest(nullptr); }
    } hookGuard;
    // Every sync call from any thread is recorded, with its paths made canonical so they compare
    // equal to the paths built below.
    host::setSyncRecordHookForTest([&](host::SyncCall call, const std::string& path, const std::string& to) {
        std::lock_guard lock(eventsMutex);
        events.push_back({call, std::filesystem::weakly_canonical(path).string(),
                          to.empty() ? std::string() : std::filesystem::weakly_canonical(to).string()});
    });
    const std::string update = navItemsIndexedUpdateBytes();
    putUsb("nav.db", update);
    item_->execute();
    for (int i = 0; i < 4000 && item_->loadState() != NavLoadState::RebootPending; ++i) {
        clock.advance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(item_->loadState(), NavLoadState::RebootPending);
    EXPECT_EQ(get("nav.db"), update);

    std::lock_guard lock(eventsMutex);
    const std::string copy = std::filesystem::weakly_canonical(flash("nav.db.new")).string();
    const std::string target = std::filesystem::weakly_canonical(flash("nav.db")).string();
    const std::string folder = std::filesystem::weakly_canonical(flash("nav.db").parent_path()).string();
    // Returns the index of the first matching event, or -1 when there is none.
    auto at = [&](host::SyncCall call, const std::string& path, const std::string& to) {
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i].call == call && events[i].path == path && events[i].to == to) return static_cast<long>(i);
        return -1L;
    };
    const long synced = at(host::SyncCall::fileData, copy, "");
    const long replaced = at(host::SyncCall::replace, copy, target);
    ASSERT_GE(replaced, 0);
    EXPECT_GE(synced, 0) << "the copy's data was never synced";
    // The copy's data must be synced before nav.db.new replaces nav.db.
    EXPECT_LT(synced, replaced);
    bool folderAfter = false;
    // A folder sync anywhere after the replace is enough.
    for (std::size_t i = static_cast<std::size_t>(replaced) + 1; i < events.size(); ++i)
        folderAfter = folderAfter || (events[i].call == host::SyncCall::folder && events[i].path == folder);
    EXPECT_TRUE(folderAfter) << "the folder was not synced after the rename";
}
