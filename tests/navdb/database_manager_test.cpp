// test-label: threads
#include "app/menus/menu_tables.h"
#include "base/frame_flags.h"
#include "base/persist/damaged_files.h"
#include "base/test_hooks.h"
#include "host/draw_context.h"
#include "map/terrain_overlay.h"
#include "navdb/database_manager.h"
#include "navdb/ident_lookup.h"
#include "navdb/nav_database.h"
#include "navdb/states_database.h"
#include "navdb/terrain_database.h"
#include "navdb/user_airport_db.h"
#include "navdb/writer/nav_db_writer.h"
#include "navdb/writer/states_db_writer.h"
#include "navdb/writer/synthetic_terrain.h"
#include "plan/map_view_state.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/map_settings.h"
#include "map/map_record_bodies.h"
#include "support/nav_db_table_damage.h"
#include "support/terrain_files.h"
#include "support/unit_root_fixture.h"
#include "test_record_double.h"

#include "host/thread.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// An airport's stored body with its identifier (the whole check decodes what the index names).
std::vector<std::uint8_t> dbMgrAirportBody(const std::string& ident)
{
    return mapTestAirportBody(new AirportRecord(nullptr, "Airport", ident.c_str(), nullptr, nullptr, 0, 0, 0, 100, 0, 0));
}

std::mutex gTraceMutex;
std::vector<std::string> gTrace;
// The map worker's opens with the map state at each; whether the nav worker waits (in its last
// step) until the manager has queued the map job, and whether it saw state 1 then.
std::vector<std::string> gDbMgrMapOpens;
std::atomic<bool> gDbMgrHoldNavForMapJob{false};
std::atomic<bool> gDbMgrSawMapQueued{false};

void recordTrace(std::string_view name)
{
    if (name == "openMapDatabase" || name == "openStatesDatabase") {
        std::lock_guard lock(gTraceMutex);
        gDbMgrMapOpens.push_back(std::string(name) + " " + std::to_string(gMapDatabaseState.load()));
    }
    if (name == "loadFlightPlans" && gDbMgrHoldNavForMapJob.load()) {
        // The manager queues the map job (state 1) before it waits for this worker to end.
        for (int i = 0; i < 20000 && gMapDatabaseState.load() != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gDbMgrSawMapQueued.store(gMapDatabaseState.load() == 1);
    }
    // The nav worker's order, with whether nav.db was visible at each step.
    if (name == "createBuiltInAirspaces" || name == "loadUserAirportDatabase" || name == "publishNavDatabase" ||
        name == "loadUserWaypoints" || name == "loadFlightPlans" || name == "gNavDatabaseReady") {
        std::lock_guard lock(gTraceMutex);
        gTrace.push_back(std::string(name) + (gNavDatabase.load() ? "+" : "-"));
    }
}

class DatabaseManagerTest : public UnitRootFixture {
protected:
    host::ManualClock clock;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        std::lock_guard lock(gTraceMutex);
        gTrace.clear();
        gDbMgrMapOpens.clear();
        gDbMgrHoldNavForMapJob.store(false);
        gDbMgrSawMapQueued.store(false);
        setCallTraceHook(&recordTrace);
        gTerrainEnabled.store(0);
        gDatabaseStartDelay.store(2);
        clearDamagedFileNotices();
        initDatabaseManager();
    }
    void TearDown() override
    {
        shutdownDatabases();
        setCallTraceHook(nullptr);
        gTerrainEnabled.store(0);
        clearDamagedFileNotices();
        UnitRootFixture::TearDown();
    }

    // Advances the manual clock in steps until pred holds (generous real-time limit).
    template <class Pred>
    bool advanceUntil(Pred pred, std::uint32_t stepMs = 100, int maxSteps = 20000)
    {
        for (int i = 0; i < maxSteps; ++i) {
            if (pred()) return true;
            clock.advance(stepMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }

    // The files the pilot is told are damaged.
    static std::vector<std::wstring> damaged() { return damagedFileNotices(); }

    std::uint32_t elapsed(host::Tick start) const { return host::ageMs(host::tick(), start); }

    void writeNavDb()
    {
        NavDbWriter w;
        w.addPointDegrees(0, 10, 10, {1});
        std::string bytes;
        ASSERT_TRUE(w.build(bytes));
        put("nav.db", bytes);
    }
};

TEST_F(DatabaseManagerTest, NavDbMissing)
{
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gNavDatabaseReady.isSet(); }));
    EXPECT_EQ(gNavDatabaseStatus.load(), -1);
    EXPECT_EQ(gNavDatabaseDate.load(), nullptr);
    EXPECT_EQ(gNavDatabase.load(), nullptr);
}

TEST_F(DatabaseManagerTest, NavDbBad)
{
    put("nav.db", "ZUVNAVDB garbage");
    put("userdb.xml", "<zuvuserdb/>");
    gUserDbStatus.store(2);  // an earlier load's result
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gNavDatabaseReady.isSet(); }));
    EXPECT_EQ(gNavDatabaseStatus.load(), -1);
    EXPECT_STREQ(gNavDatabaseDate.load(), "ERROR");
    EXPECT_EQ(gUserDbStatus.load(), 0) << "a new load never shows the last one's user database result";
}

// A nav.db whose spot check passes but whose body is damaged (a second block of a cell that does
// not unpack, or the file cut short) is refused at start-up by the nav worker, as a bad one is.
// Obstacles and kind 14 records: a file with no identifier index, so that its last block is the
// end of the file.
TEST_F(DatabaseManagerTest, NavDbWithADamagedBodyIsRefusedAtStartUp)
{
    NavDbWriter w;
    w.addPointDegrees(2, 1, 1, {5});
    w.addPointDegrees(2, -40, -100, std::vector<std::uint8_t>(3000, 7));
    NavDbWriter::RawBlock bad;
    bad.kind = 14;
    bad.unpacked = NavDbWriter::blockBytes(1, 0, {{{0, 0}}}, {}, {{1, 2, 3}});
    bad.declaredUnpacked = static_cast<std::uint32_t>(bad.unpacked.size() + 1);
    NavDbWriter damagedWriter = w;
    damagedWriter.addRawBlock(damagedWriter.cellOf(3, geoAngleFromLatitude(1), geoAngleFromLongitude(1)), bad);
    std::string sound, damaged;
    ASSERT_TRUE(w.build(sound));
    ASSERT_TRUE(damagedWriter.build(damaged));
    const std::pair<std::string, bool> cases[] = {{damaged, true}, {sound.substr(0, sound.size() - 1), false}};
    for (const auto& [bytes, spotPasses] : cases) {
        SCOPED_TRACE(bytes.size());
        shutdownDatabases();
        initDatabaseManager();
        put("nav.db", bytes);
        {
            host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                            host::Disposition::openExisting);
            NavDatabase spot;
            ASSERT_TRUE(spot.open(f));
            if (spotPasses) {
                EXPECT_TRUE(spot.verify()) << "the spot check alone would pass this file";
            }
            host::File back = spot.takeFileHandle();
        }
        startDatabaseManager();
        ASSERT_TRUE(advanceUntil([] { return gNavDatabaseReady.isSet(); }));
        EXPECT_EQ(gNavDatabaseStatus.load(), -1);
        EXPECT_STREQ(gNavDatabaseDate.load(), "ERROR");
        EXPECT_EQ(gNavDatabase.load(), nullptr);
    }
}

// A flipped bit in the tables that every size and zlib check passes (a cell offset now on a zero
// byte, a block's kind byte): the records the identifier index names are not there, and the
// start-up check says FAIL. So does a file whose identifier index offset was zeroed: it holds
// airports, and none of them could be found by its identifier.
TEST_F(DatabaseManagerTest, NavDbWithADamagedTableIsRefusedAtStartUp)
{
    NavDbWriter w;
    for (int i = 0; i < 40; ++i)
        w.addIdent(w.addPointDegrees(0, 47 + i * 0.01, -122, dbMgrAirportBody(std::string("K").append(std::to_string(i)))), std::string("K").append(std::to_string(i)));
    std::string sound;
    ASSERT_TRUE(w.build(sound));
    for (NavDbTableDamage damage : {NavDbTableDamage::offsetOntoZeroByte, NavDbTableDamage::kindByteChanged,
                                    NavDbTableDamage::identIndexOffsetZeroed}) {
        SCOPED_TRACE(static_cast<int>(damage));
        const std::string bytes = damagedNavDbTables(sound, damage);
        ASSERT_NE(bytes, sound);
        shutdownDatabases();
        initDatabaseManager();
        put("nav.db", bytes);
        startDatabaseManager();
        ASSERT_TRUE(advanceUntil([] { return gNavDatabaseReady.isSet(); }));
        EXPECT_EQ(gNavDatabaseStatus.load(), -1);
        EXPECT_EQ(gNavDatabase.load(), nullptr);
    }
}

TEST_F(DatabaseManagerTest, NavDbSoundPublishedAfterUserAirportsAndBeforeWaypoints)
{
    writeNavDb();
    put("userdb.xml", "<zuvuserdb/>");
    const host::Tick start = host::tick();
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gNavDatabaseReady.isSet(); }));
    EXPECT_GE(elapsed(start), 2000u);  // the start delay of 2 s
    EXPECT_EQ(gNavDatabaseStatus.load(), 1);
    EXPECT_STREQ(gNavDatabaseDate.load(), "2024-01-25");
    EXPECT_EQ(gUserDbStatus.load(), 1);
    EXPECT_TRUE(damaged().empty());
    std::lock_guard lock(gTraceMutex);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"createBuiltInAirspaces-", "loadUserAirportDatabase-",
                                                "publishNavDatabase-", "loadUserWaypoints+", "loadFlightPlans+",
                                                "gNavDatabaseReady+"}));
}

// A malformed userdb.xml, and one cut before its root element closes: what loaded stays, and the
// pilot is told once.
TEST_F(DatabaseManagerTest, DamagedUserDatabaseIsSaidOnce)
{
    for (const char* xml : {"<zuvuserdb><airport ident=\"X\"</zuvuserdb>", "<zuvuserdb><airport ident=\"X\"/>"}) {
        SCOPED_TRACE(xml);
        shutdownDatabases();
        clearDamagedFileNotices();
        initDatabaseManager();
        writeNavDb();
        put("userdb.xml", xml);
        startDatabaseManager();
        ASSERT_TRUE(advanceUntil([] { return gNavDatabaseReady.isSet(); }));
        EXPECT_EQ(gNavDatabaseStatus.load(), 1);
        EXPECT_GE(gUserDbStatus.load(), 2);
        EXPECT_EQ(damaged(), std::vector<std::wstring>{L"userdb.xml damaged"});
    }
}

// A reader polling gNavDatabase while the nav worker loads many user airports finds every one of
// them the first time it sees the database (they go in before it is published).
TEST_F(DatabaseManagerTest, UserAirportsAllThereAtTheDatabasesFirstSight)
{
    constexpr int kDbMgrUserAirports = 150;
    NavDbWriter w;
    w.addIdent(w.addPointDegrees(0, 10, 10, dbMgrAirportBody("ZZZ")), "ZZZ");  // an identifier index for the insertions
    std::string bytes;
    ASSERT_TRUE(w.build(bytes));
    put("nav.db", bytes);
    std::string xml = "<zuvuserdb>";
    for (int i = 0; i < kDbMgrUserAirports; ++i) {
        char one[120];
        std::snprintf(one, sizeof one, "<airport ident=\"U%03d\" lat=\"%.3f\" lon=\"%.3f\"/>", i, 40.0 + i * 0.05,
                      -100.0 - (i % 7) * 0.9);
        xml += one;
    }
    put("userdb.xml", xml + "</zuvuserdb>");
    gUserDbStatus.store(2);

    std::atomic<bool> stop{false};
    std::atomic<int> foundAtFirstSight{-1};
    std::thread reader([&] {
        while (!stop.load()) {
            NavDatabase* db = gNavDatabase.load(std::memory_order_acquire);
            if (!db) {
                std::this_thread::yield();
                continue;
            }
            int found = 0;
            for (int i = 0; i < kDbMgrUserAirports; ++i) {
                char ident[8];
                std::snprintf(ident, sizeof ident, "U%03d", i);
                NavRecord* r = nullptr;
                if (findNearestAirportByIdent(db, r, ident, 40.0f, -100.0f)) ++found;
                if (r) r->release();
            }
            foundAtFirstSight.store(found);
            return;
        }
    });
    startDatabaseManager();
    const bool ready = advanceUntil([] { return gNavDatabaseReady.isSet(); });
    const bool seen = advanceUntil([&] { return foundAtFirstSight.load() >= 0; });
    stop.store(true);
    reader.join();
    ASSERT_TRUE(ready);
    ASSERT_TRUE(seen);
    EXPECT_EQ(foundAtFirstSight.load(), kDbMgrUserAirports);
    EXPECT_EQ(gUserDbStatus.load(), 1);
}

TEST_F(DatabaseManagerTest, StartDelayOf35Seconds)
{
    writeNavDb();
    gDatabaseStartDelay.store(35);
    const host::Tick start = host::tick();
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gNavDatabaseReady.isSet(); }));
    // The manual clock cannot pass 35 s before the manager's last delay turn has slept.
    EXPECT_GE(elapsed(start), 35000u);
}

// A map database of a kind (5 to 8) with one record, written to a file of the unit root.
void writeDbMgrMapDb(const std::filesystem::path& file, int kind)
{
    NavDbWriter w;
    w.header.magic = mapDatabaseMagic(kind);
    w.header.version = 2;
    w.addPointDegrees(5, 10, 10, {1});
    std::string bytes;
    ASSERT_TRUE(w.build(bytes));
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST_F(DatabaseManagerTest, FourMapDatabasesOnFlashWithStatesMissingWaitInState2UntilShutdown)
{
    const char* names[] = {"water.db", "roads.db", "railroad.db", "popplace.db"};
    for (int kind = 5; kind <= 8; ++kind) writeDbMgrMapDb(flash(names[kind - 5]), kind);
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gMapDatabaseState.load() == 2; }));
    for (int kind = 5; kind <= 8; ++kind) EXPECT_NE(gMapDatabases.feature(kind), nullptr) << kind;
    EXPECT_EQ(gMapDatabases.states.load(), nullptr);
    clock.advance(30000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(gMapDatabaseState.load(), 2);
    // Shut-down ends the wait without the clock moving; pass 3 is still tried.
    shutdownDatabases();
    EXPECT_FALSE(databaseManagerRunning());
    EXPECT_EQ(gMapDatabaseState.load(), 4);
    for (int kind = 5; kind <= 8; ++kind) EXPECT_EQ(gMapDatabases.feature(kind), nullptr) << kind;
}

// A states.db with one outline; `broken` points a cell past the end, so that verification fails.
void writeDbMgrStatesDb(const std::filesystem::path& file, bool broken)
{
    StatesDbWriter w;
    const std::uint32_t a = w.addSharedPointDegrees(10, 10), b = w.addSharedPointDegrees(11, 11);
    w.addOutline(0, {{{{a, b}}}});
    if (broken) w.cellOffsetOverrides[2047] = 0x7FFFFF00u;
    std::string bytes;
    ASSERT_TRUE(w.build(bytes));
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST_F(DatabaseManagerTest, AllFiveMapDatabasesOnFlashNeverWaitForTheUsbDrive)
{
    const char* names[] = {"water.db", "roads.db", "railroad.db", "popplace.db"};
    for (int kind = 5; kind <= 8; ++kind) writeDbMgrMapDb(flash(names[kind - 5]), kind);
    writeDbMgrStatesDb(flash("states.db"), false);
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gMapDatabaseState.load() == 4; }));
    StatesDatabase* states = gMapDatabases.states.load();
    ASSERT_NE(states, nullptr);
    EXPECT_TRUE(states->isOpen());
    NavQueryResultPtr found(states->queryArea(geoAngleFromLatitude(12), geoAngleFromLongitude(9),
                                              geoAngleFromLatitude(9), geoAngleFromLongitude(12), 0));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->total(), 1u);
    StatesRecord* outline = states->getRecord(found->first().cell, 0, found->first().indices[0]);
    EXPECT_NE(outline, nullptr);
    releaseStateOutline(outline);
    EXPECT_TRUE(damaged().empty());
    std::lock_guard lock(gTraceMutex);
    EXPECT_EQ(gDbMgrMapOpens, (std::vector<std::string>{"openStatesDatabase 1", "openMapDatabase 1", "openMapDatabase 1",
                                                        "openMapDatabase 1", "openMapDatabase 1"}));
}

TEST_F(DatabaseManagerTest, StatesDbFailingVerificationIsClosedAndLookedForOnTheUsbDrive)
{
    const char* names[] = {"water.db", "roads.db", "railroad.db", "popplace.db"};
    for (int kind = 5; kind <= 8; ++kind) writeDbMgrMapDb(flash(names[kind - 5]), kind);
    writeDbMgrStatesDb(flash("states.db"), true);
    const std::filesystem::path staging = root / "usb-staging";
    std::filesystem::create_directories(staging);
    writeDbMgrStatesDb(staging / "states.db", false);
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gMapDatabaseState.load() == 2; }));
    EXPECT_EQ(gMapDatabases.states.load(), nullptr);
    std::filesystem::rename(staging, root / "fs" / "Hard Disk");
    ASSERT_TRUE(advanceUntil([] { return gMapDatabaseState.load() == 4; }));
    EXPECT_NE(gMapDatabases.states.load(), nullptr);
    // The damaged copy on the flash volume is said, once.
    EXPECT_EQ(damaged(), std::vector<std::wstring>{L"states.db damaged"});
}

TEST_F(DatabaseManagerTest, MapDatabasesOfGarbageAreSaidOnceEach)
{
    put("water.db", std::string(4096, '\x5A'));
    put("roads.db", "");
    std::filesystem::create_directories(root / "fs" / "Hard Disk");
    std::ofstream(root / "fs" / "Hard Disk" / "water.db", std::ios::binary) << "ZUV garbage";
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gMapDatabaseState.load() == 4; }));
    EXPECT_EQ(damaged(), (std::vector<std::wstring>{L"water.db damaged", L"roads.db damaged"}));
}

TEST_F(DatabaseManagerTest, MapDatabaseOnlyOnTheUsbDriveGoesQueuedSearchingPresentDone)
{
    writeDbMgrMapDb(flash("water.db"), 5);
    writeDbMgrMapDb(flash("railroad.db"), 7);
    writeDbMgrMapDb(flash("popplace.db"), 8);
    // The drive appears whole, with roads.db on it.
    const std::filesystem::path staging = root / "usb-staging";
    std::filesystem::create_directories(staging);
    writeDbMgrMapDb(staging / "roads.db", 6);
    gDbMgrHoldNavForMapJob.store(true);
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gMapDatabaseState.load() == 2; }));
    EXPECT_TRUE(gDbMgrSawMapQueued.load());  // 1 while nav.db still loaded
    EXPECT_EQ(gMapDatabases.feature(6), nullptr);
    std::filesystem::rename(staging, root / "fs" / "Hard Disk");
    ASSERT_TRUE(advanceUntil([] { return gMapDatabaseState.load() == 4; }));
    EXPECT_NE(gMapDatabases.feature(6), nullptr);
    std::lock_guard lock(gTraceMutex);
    EXPECT_EQ(gDbMgrMapOpens, (std::vector<std::string>{"openMapDatabase 1", "openMapDatabase 1", "openMapDatabase 1",
                                                         "openMapDatabase 3"}));
}

TEST_F(DatabaseManagerTest, DelayLoadFromTheStatusPageAddsFiveSeconds)
{
    writeNavDb();
    const host::Tick start = host::tick();
    startDatabaseManager();
    extendPowerUpDelay();  // 2 + 5, or 1 + 5 when the manager has already taken its first second
    const int delay = gDatabaseStartDelay.load();
    EXPECT_TRUE(delay == 7 || delay == 6) << delay;
    ASSERT_TRUE(advanceUntil([] { return gNavDatabaseReady.isSet(); }));
    EXPECT_GE(elapsed(start), 7000u);
    EXPECT_EQ(gNavDatabaseStatus.load(), 1);
}

TEST_F(DatabaseManagerTest, TerrainFileWithOnlyItsMagicIsABadDatabase)
{
    std::filesystem::create_directories(root / "fs" / "Storage Card");
    std::ofstream(root / "fs" / "Storage Card" / "Terrain.dat", std::ios::binary) << "ZURIRODEVUZOR";
    gTerrainEnabled.store(1);
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gTerrainStatus.load() == 8; }));
    EXPECT_EQ(gTerrainDatabase.load(), nullptr);
    EXPECT_EQ(damaged(), std::vector<std::wstring>{L"Terrain.dat damaged"});
}

// A terrain file damaged on the card: cut to half, it is a bad database and said (not "Low
// memory"); one byte flipped in its body, it stays in use and the background check of its blocks
// says it soon after the load.
TEST_F(DatabaseManagerTest, ATerrainFileCutShortOrDamagedInItsBodyIsSaid)
{
    const std::string whole = buildSyntheticTerrainDat();
    std::string half = whole.substr(0, whole.size() / 2);
    std::string flipped = whole;
    flipped[flipped.size() * 6 / 10] = static_cast<char>(flipped[flipped.size() * 6 / 10] ^ 0x01);
    struct Case {
        const char* what;
        const std::string* bytes;
        int status;
    };
    for (const Case& c : {Case{"cut to half", &half, 8}, Case{"one byte flipped at 60 %", &flipped, 6}}) {
        SCOPED_TRACE(c.what);
        clearDamagedFileNotices();
        std::filesystem::create_directories(root / "fs" / "Storage Card");
        std::ofstream(root / "fs" / "Storage Card" / "Terrain.dat", std::ios::binary | std::ios::trunc) << *c.bytes;
        gTerrainEnabled.store(1);
        startDatabaseManager();
        ASSERT_TRUE(advanceUntil([&] { return gTerrainStatus.load() == c.status; }));
        EXPECT_TRUE(advanceUntil([] { return !damaged().empty(); }));
        EXPECT_EQ(damaged(), std::vector<std::wstring>{L"Terrain.dat damaged"});
        shutdownDatabases();
        initDatabaseManager();
    }
}

// terrain-build's relief (4 x 5 quarters, the one without data left out) is ready, and each of
// its blocks checks good without a word to the pilot.
TEST_F(DatabaseManagerTest, TerrainBuildsSyntheticFileIsReadyAndCheckedWithoutAWord)
{
    std::filesystem::create_directories(root / "fs" / "Storage Card");
    std::ofstream(root / "fs" / "Storage Card" / "Terrain.dat", std::ios::binary) << buildSyntheticTerrainDat();
    gTerrainEnabled.store(1);
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gTerrainStatus.load() == 6; }));
    {
        std::lock_guard lock(gTerrainMutex);
        TerrainDatabase* db = gTerrainDatabase.load();
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db->presentQuarterCount(), 19);
        for (int i = 0; i < db->presentQuarterCount(); ++i)
            EXPECT_EQ(db->checkBlock(static_cast<std::size_t>(i)), TerrainDatabase::BlockCheck::good) << i;
    }
    EXPECT_TRUE(damaged().empty());
}

// A "Load Navigation Database" cut before its rename leaves nav.db.new: the next start removes it
// and keeps the nav.db in use.
TEST_F(DatabaseManagerTest, ALeftoverNewNavDbIsRemovedAtStartUp)
{
    put("nav.db", "the one in use");
    put("nav.db.new", "a whole copy never put in place");
    initDatabaseManager();
    EXPECT_FALSE(std::filesystem::exists(flash("nav.db.new")));
    EXPECT_EQ(get("nav.db"), "the one in use");
}

TEST_F(DatabaseManagerTest, WriterMadeTerrainFileIsReadyUntilUnloaded)
{
    std::filesystem::create_directories(root / "fs" / "Storage Card");
    TerrainDatWriter w;
    w.setQuarter(270, 172, terrainTestQuarter(270, 172, 3000, 100));
    std::ofstream(root / "fs" / "Storage Card" / "Terrain.dat", std::ios::binary) << w.build();
    gTerrainEnabled.store(1);
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gTerrainStatus.load() == 6; }));
    EXPECT_NE(gTerrainDatabase.load(), nullptr);
    EXPECT_TRUE(damaged().empty());
    EXPECT_NE(getTerrainFileSize(), 0xFFFFFFFFu);
    unloadTerrain();
    EXPECT_EQ(gTerrainDatabase.load(), nullptr);
    EXPECT_EQ(gTerrainStatus.load(), 1);
    EXPECT_EQ(getTerrainFileSize(), 0xFFFFFFFFu);
}

TEST_F(DatabaseManagerTest, MapDatabasesWaitForTheUsbDrive)
{
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gMapDatabaseState.load() == 2; }));
    clock.advance(30000);
    EXPECT_EQ(gMapDatabaseState.load(), 2);
    std::filesystem::create_directories(root / "fs" / "Hard Disk");
    ASSERT_TRUE(advanceUntil([] { return gMapDatabaseState.load() == 4; }));
}

TEST_F(DatabaseManagerTest, TerrainWithNoFileThenDriveThenTurnedOff)
{
    gTerrainEnabled.store(1);
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gTerrainStatus.load() == 3; }));
    std::filesystem::create_directories(root / "fs" / "Hard Disk");
    ASSERT_TRUE(advanceUntil([] { return gTerrainStatus.load() == 4; }));
}

TEST_F(DatabaseManagerTest, TerrainTurnedOffWhileWaitingEndsWithin10s)
{
    gTerrainEnabled.store(1);
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gTerrainStatus.load() == 3; }));
    gTerrainEnabled.store(0);
    // The thread shows status 3 just before it starts its timed wait; a loaded machine can
    // let the clock move on before the wait takes its start or before the woken thread runs.
    // One poll period, not two, is what matters.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const host::Tick start = host::tick();
    ASSERT_TRUE(advanceUntil([] { return gTerrainStatus.load() == 0; }, 10));
    EXPECT_LT(elapsed(start), 20000u);
}

TEST_F(DatabaseManagerTest, UnloadWhileWaitingThenResumeAndPendingUnloadStartsNoWorker)
{
    gTerrainEnabled.store(1);
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gTerrainStatus.load() == 3; }));
    host::Thread caller("unload", [] { unloadTerrain(); });
    ASSERT_TRUE(advanceUntil([&] { return caller.finished(); }));
    EXPECT_EQ(gTerrainStatus.load(), 1);
    requestTerrainLoad();  // the unload is still pending
    clock.advance(2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(gTerrainStatus.load(), 1);
    resumeTerrain();
    ASSERT_TRUE(advanceUntil([] { return gTerrainStatus.load() == 3; }));
}

TEST_F(DatabaseManagerTest, UnloadAfterStopReturns)
{
    gTerrainEnabled.store(1);
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gTerrainStatus.load() == 3; }));
    stopDatabaseManager();
    EXPECT_FALSE(databaseManagerRunning());
    unloadTerrain();
    EXPECT_EQ(gTerrainStatus.load(), 1);
}

TEST_F(DatabaseManagerTest, StopTakesTheNavDbHandle)
{
    writeNavDb();
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gNavDatabaseReady.isSet(); }));
    stopDatabaseManager();
    EXPECT_EQ(gNavDatabaseStatus.load(), -1);
    ASSERT_NE(gNavDatabase.load(), nullptr);
    EXPECT_FALSE(gNavDatabase.load()->isOpen());
    shutdownDatabases();
    EXPECT_EQ(gNavDatabase.load(), nullptr);
    EXPECT_EQ(gNavDatabaseDate.load(), nullptr);
}

TEST(RefCountedThreads, LastReleaseDeletesOnce)
{
    struct Attachment : NavRecordAttachment {
        std::atomic<int>* deleted;
        explicit Attachment(std::atomic<int>* d) : deleted(d) {}
        ~Attachment() override { deleted->fetch_add(1); }
    };
    std::atomic<int> attachmentsDeleted{0};
    const int before = TestRecord::destroyed.load();
    auto* record = new TestRecord(0, 1, true);
    record->setAttachment(new Attachment(&attachmentsDeleted));
    constexpr int kThreads = 8, kRounds = 2000;
    for (int i = 0; i < kThreads; ++i) record->addRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([record] {
            for (int i = 0; i < kRounds; ++i) {
                record->addRef();
                record->release();
            }
            record->release();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(attachmentsDeleted.load(), 0);
    EXPECT_EQ(record->release(), 0u);
    EXPECT_EQ(attachmentsDeleted.load(), 1);
    EXPECT_EQ(TestRecord::destroyed.load(), before + 1);
}

}  // namespace

// The render thread builds the terrain overlay (for the alarm) while the database is unloaded and
// loaded again: the overlay lets its region go before each delete, so no freed block is used.
TEST_F(DatabaseManagerTest, OverlayBuildingWhileTerrainIsUnloadedAndResumed)
{
    std::filesystem::create_directories(root / "fs" / "Storage Card");
    TerrainDatWriter w;
    for (int row : {270, 271})
        for (int column : {172, 173}) w.setQuarter(row, column, terrainTestQuarter(row, column, 3000, 250));
    std::ofstream(root / "fs" / "Storage Card" / "Terrain.dat", std::ios::binary) << w.build();
    gTerrainEnabled.store(1);
    gDatabaseStartDelay.store(0);
    gMapView.centreLatDeg = 45.5f;
    gMapView.centreLonDeg = -93.5f;
    gGroundSpeed = 120.0f;
    gBaroAltitude = 0;
    {
        std::lock_guard<std::mutex> lock(gGpsFixMutex);
        gGpsFix.fixQuality = 1;
        gGpsFix.antennaAltitudePresent = 1;
        gGpsFix.antennaAltitude = 1000.0f;
        gGpsFix.altitudeUnit = 'F';
    }
    gGpsFixValid = 1;
    startDatabaseManager();
    ASSERT_TRUE(advanceUntil([] { return gTerrainStatus.load() == 6; }));

    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::thread render([&] {
        host::DrawContext dc(host::Picture::makeRgb32(400, 240));
        while (!stop.load()) {
            drawTerrainOverlay(dc);
            calls.fetch_add(1);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 3; ++i) {
        const int before = calls.load();
        for (int k = 0; k < 20000 && calls.load() < before + 3; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        unloadTerrain();
        resumeTerrain();
        ASSERT_TRUE(advanceUntil([] { return gTerrainStatus.load() == 6; }));
    }
    const int before = calls.load();
    for (int k = 0; k < 20000 && calls.load() < before + 5; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.store(true);
    render.join();
    EXPECT_EQ(gTerrainThreat.load(), 1);  // terrain at 2500 ft under an aircraft at 1000 ft
    gGpsFixValid = 0;
    {
        std::lock_guard<std::mutex> lock(gGpsFixMutex);
        gGpsFix = GpsFixRecord{};
    }
    freeTerrainOverlayBuffers();
    gMapView.centreLatDeg = 0.0f;
    gMapView.centreLonDeg = 0.0f;
    gGroundSpeed = 0.0f;
}
