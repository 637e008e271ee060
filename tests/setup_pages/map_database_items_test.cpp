// test-label: threads
// The terrain and map database lines on a temporary unit root and the manual clock: the terrain
// region by size, the terrain copy (only "Terrain.dat.zip" on the drive; a card that fills up
// keeps the old file), the listing of database files by magic and version, the user database's
// size limit and the lines hidden without a memory card.

#include "setup_pages/map_database_items.h"

#include "base/storage_volumes.h"
#include "host/time.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/writer/nav_db_writer.h"
#include "navdb/writer/sample_map_dbs.h"
#include "support/terrain_files.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

class MapDatabaseItemsTest : public UnitRootFixture {
protected:
    // Both volumes exist as folders: "Hard Disk" for the USB drive and "Storage Card" for the
    // memory card.
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        std::filesystem::create_directories(root / "fs" / "Hard Disk");
        std::filesystem::create_directories(root / "fs" / "Storage Card");
    }
    void TearDown() override
    {
        // The write budget and the card flag are global, so they are cleared before the next test.
        host::setWriteBudget(host::Volume::card, std::nullopt);
        gStorageCardPresent.store(0);
        UnitRootFixture::TearDown();
    }
    std::filesystem::path at(const std::string& volume, const std::string& name) const
    {
        return root / "fs" / volume / name;
    }
    void write(const std::string& volume, const std::string& name, const std::string& bytes) const
    {
        // Writes the bytes exactly, in binary mode, so no line-ending translation changes the
        // file.
        std::ofstream(at(volume, name), std::ios::binary) << bytes;
    }
    std::string read(const std::string& volume, const std::string& name) const
    {
        std::ifstream in(at(volume, name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    template <class Item>
    static bool runToEnd(Item& item, host::ManualClock& clock)
    {
        // The worker waits on the manual clock, so each try moves the clock 250 ms and gives the
        // thread a millisecond; after 4000 tries it reports whether the worker stopped.
        for (int i = 0; i < 4000; ++i) {
            if (!item.workerRunning()) return true;
            clock.advance(250);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !item.workerRunning();
    }
    static std::string terrainBytes(std::uint8_t sample)
    {
        // One quarter of the grid near 47.2, -122.2 is filled from the sample value, so calls with
        // different samples give distinct, valid terrain files.
        TerrainDatWriter w;
        w.setQuarter(terrainTestRow(47.2), terrainTestColumn(-122.2),
                     terrainTestQuarter(terrainTestRow(47.2), terrainTestColumn(-122.2), 0, sample));
        return w.build();
    }
};

}  // namespace

TEST(TerrainRegion, BySize)
{
    // Regions match on exact sizes only: one byte more, as in 7734199, or the largest 32-bit size
    // gives "Unknown".
    EXPECT_STREQ(terrainRegionBySize(7734198), L"Europe");
    EXPECT_STREQ(terrainRegionBySize(7734199), L"Unknown");
    EXPECT_STREQ(terrainRegionBySize(4959478), L"48 Contiguous United States");
    EXPECT_STREQ(terrainRegionBySize(33787541), L"World Northeast");
    EXPECT_STREQ(terrainRegionBySize(0xFFFFFFFFu), L"Unknown");
    EXPECT_STREQ(terrainRegionBySize(kSampleTerrainFileSize), L"Sample: invented relief");
    EXPECT_STREQ(terrainRegionBySize(kSampleEtopoTerrainFileSize), L"Sample: ETOPO5 relief, coarse");
}

TEST_F(MapDatabaseItemsTest, TerrainCopyTakesTheZipNameAndKeepsTheOldFileWhenTheCardFills)
{
    host::ManualClock clock;
    const std::string old = terrainBytes(10), update = terrainBytes(200);
    write("Storage Card", "Terrain.dat", old);
    write("Hard Disk", "Terrain.dat.zip", update);
    {
        TerrainCopyItem item(L"Copy Terrain Database");
        EXPECT_EQ(item.valueString(), L"(Change to start)");
        // A budget of half the update makes the card fill in the middle of the copy.
        host::setWriteBudget(host::Volume::card, update.size() / 2);
        item.increment();
        ASSERT_TRUE(runToEnd(item, clock));
        EXPECT_EQ(item.valueString(), L"Copy failed.");
        // After the failure the old file is intact and the partly written .new copy is removed.
        EXPECT_EQ(read("Storage Card", "Terrain.dat"), old);
        EXPECT_FALSE(std::filesystem::exists(at("Storage Card", "Terrain.dat.new")));

        host::setWriteBudget(host::Volume::card, std::nullopt);
        // execute starts a new copy after a failed one; with no budget it completes and replaces
        // the old file.
        item.execute();
        ASSERT_TRUE(runToEnd(item, clock));
        EXPECT_EQ(item.valueString(), L"Complete.");
        EXPECT_EQ(read("Storage Card", "Terrain.dat"), update);
        EXPECT_FALSE(std::filesystem::exists(at("Storage Card", "Terrain.dat.new")));
    }
    {
        TerrainCopyItem item(L"Copy Terrain Database");
        write("Hard Disk", "Terrain.dat", "not terrain");  // the first name wins
        item.execute();
        ASSERT_TRUE(runToEnd(item, clock));
        // A Terrain.dat that fails the check ends the copy with "Bad terrain data." and leaves the
        // card's file alone.
        EXPECT_EQ(item.valueString(), L"Bad terrain data.");
        EXPECT_EQ(read("Storage Card", "Terrain.dat"), update);
    }
    {
        TerrainCopyItem item(L"Copy Terrain Database");
        std::filesystem::remove(at("Hard Disk", "Terrain.dat"));
        std::filesystem::remove(at("Hard Disk", "Terrain.dat.zip"));
        // With neither name on the drive, the copy reports that no file was found.
        item.execute();
        ASSERT_TRUE(runToEnd(item, clock));
        EXPECT_EQ(item.valueString(), L"No TERRAIN.DAT on USB device.");
        std::filesystem::remove_all(root / "fs" / "Storage Card");
        // With the card folder gone, the refusal comes at once, without waiting for a worker.
        item.execute();
        EXPECT_EQ(item.valueString(), L"No storage card installed.");
    }
}

TEST_F(MapDatabaseItemsTest, ListsDatabaseFilesByMagicAndVersion)
{
    SampleMapDatabases dbs;
    std::string why;
    // The sample builder reports in why what went wrong.
    ASSERT_TRUE(buildSampleMapDatabases(dbs, &why)) << why;
    write("Hard Disk", "water.db", dbs.water);
    write("Hard Disk", "STATES.DB", dbs.states);
    std::string water4 = dbs.water;
    const std::string magic = mapDatabaseMagic(5);
    // The byte right after the magic is set to 4, so water4.db has the water magic with another
    // version.
    water4[magic.size()] = 4;
    write("Hard Disk", "water4.db", water4);
    write("Hard Disk", "water.txt", dbs.water);

    MapDatabaseLoadItem water(L"Load Water Database", 5), states(L"Load States Database", 4),
        user(L"Update User Database", 9);
    std::wstring d;
    // acceptFile fills d with a line describing the file when the file suits the kind asked for.
    EXPECT_TRUE(water.acceptFile(L"\\Hard Disk\\water.db", d));
    EXPECT_FALSE(d.empty());
    EXPECT_NE(d, L"Incompatible version");
    d.clear();
    // A file with the right magic but another version is still listed, with "Incompatible version"
    // as its description.
    EXPECT_TRUE(water.acceptFile(L"\\Hard Disk\\water4.db", d));
    EXPECT_EQ(d, L"Incompatible version");
    EXPECT_FALSE(water.acceptFile(L"\\Hard Disk\\STATES.DB", d));  // another kind's magic
    EXPECT_FALSE(water.acceptFile(L"\\Hard Disk\\water.txt", d));
    EXPECT_TRUE(states.acceptFile(L"\\Hard Disk\\STATES.DB", d));
    EXPECT_FALSE(states.acceptFile(L"\\Hard Disk\\water.db", d));
    d.clear();
    // The user database line, kind 9, takes a file whatever its magic and gives no description.
    EXPECT_TRUE(user.acceptFile(L"\\Hard Disk\\water.txt", d));
    EXPECT_TRUE(d.empty());

    // No memory card: only the user database line is shown.
    gStorageCardPresent.store(0);
    EXPECT_TRUE(water.isHidden());
    EXPECT_TRUE(states.isHidden());
    EXPECT_FALSE(user.isHidden());
    gStorageCardPresent.store(1);
    EXPECT_FALSE(water.isHidden());
}

TEST_F(MapDatabaseItemsTest, CopiesAChosenDatabaseAndKeepsTheOldOneWhenTheCopyFails)
{
    host::ManualClock clock;
    SampleMapDatabases dbs;
    std::string why;
    ASSERT_TRUE(buildSampleMapDatabases(dbs, &why)) << why;
    write("Hard Disk", "roads.db", dbs.roads);
    write("Storage Card", "roads.db", "old roads");
    MapDatabaseLoadItem roads(L"Load Roads Database", 6);

    // As with terrain, half a budget fills the card part way through the copy.
    host::setWriteBudget(host::Volume::card, dbs.roads.size() / 2);
    roads.fileChosen(L"\\Hard Disk\\roads.db");
    ASSERT_TRUE(runToEnd(roads, clock));
    EXPECT_EQ(roads.valueString(), L"Copy failed.");
    EXPECT_EQ(read("Storage Card", "roads.db"), "old roads");
    EXPECT_FALSE(std::filesystem::exists(at("Storage Card", "roads.db.new")));

    host::setWriteBudget(host::Volume::card, std::nullopt);
    roads.fileChosen(L"\\Hard Disk\\roads.db");
    ASSERT_TRUE(runToEnd(roads, clock));
    EXPECT_EQ(roads.valueString(), L"Done. Reboot to activate.");
    EXPECT_EQ(read("Storage Card", "roads.db"), dbs.roads);

    // A file that cannot be read as a database is refused at once, before any worker is started.
    write("Hard Disk", "bad.db", "ZUVROADDBgarbage");
    roads.fileChosen(L"\\Hard Disk\\bad.db");
    EXPECT_EQ(roads.valueString(), L"Unable to read database.");
    EXPECT_FALSE(roads.workerRunning());
}

TEST_F(MapDatabaseItemsTest, UserDatabaseSizeLimit)
{
    host::ManualClock clock;
    std::string xml = "<?xml version=\"1.0\"?>\n<zuvuserdb>\n<!--";
    const std::string tail = "-->\n</zuvuserdb>\n";
    // The XML comment is padded so that fits is exactly 102400 bytes and tooLarge is one byte
    // more.
    std::string fits = xml + std::string(102400 - xml.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(fits.size(), 102400u);
    std::string tooLarge = xml + std::string(102401 - xml.size() - tail.size(), 'x') + tail;
    write("Hard Disk", "fits.xml", fits);
    write("Hard Disk", "large.xml", tooLarge);
    MapDatabaseLoadItem user(L"Update User Database", 9);
    user.fileChosen(L"\\Hard Disk\\large.xml");
    // The size check happens when the file is chosen, before any worker runs.
    EXPECT_EQ(user.valueString(), L"Database too large.");
    user.fileChosen(L"\\Hard Disk\\fits.xml");
    ASSERT_TRUE(runToEnd(user, clock));
    EXPECT_EQ(user.valueString(), L"Done. Reboot to activate.");
    // The file is installed as userdb.xml, byte for byte.
    EXPECT_TRUE(get("userdb.xml") == fits);
}

// The copy loop ends on a read that fails or brings 0 bytes before the size it was told: it must
// neither spin nor report a complete copy. A watcher asks the loop to stop should it not end.
TEST_F(MapDatabaseItemsTest, CopyLoopEndsOnAFailedOrEmptyRead)
{
    const std::string bytes(3000, 'd');
    write("Hard Disk", "source.db", bytes);
    struct Case {
        const char* name;
        std::uint64_t size;
        host::Access access;
        bool stop;
        bool complete;
        std::size_t copied;
    };
    // The empty-read case claims five blocks more than the 3000 bytes on disk. The failed-read
    // case opens the source for writing only, so reading it fails. The stop case asks the worker
    // to stop before the copy starts.
    const Case cases[] = {
        {"whole file", 3000, host::Access::read, false, true, 3000},
        {"empty read before the size", 3000 + 5 * TerrainCopyItem::kBlockSize, host::Access::read, false, false, 3000},
        {"failed read", 3000, host::Access::write, false, false, 0},
        {"stop asked", 3000, host::Access::read, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::File source =
            host::File::open(L"\\Hard Disk\\source.db", c.access, host::Share::read, host::Disposition::openExisting);
        ASSERT_TRUE(source);
        std::atomic<float> percent{0.0f};
        SetupWorker worker;
        if (c.stop) worker.requestStop();
        std::atomic<bool> ended{false};
        bool complete = false;
        // The copy runs on its own thread, so a loop that never ends shows as a timeout rather
        // than a hung test.
        std::thread copier([&] {
            complete = copyIntoNewFile(source, c.size, L"\\Storage Card\\target.db", percent, worker);
            ended.store(true);
        });
        // Waits up to about 20 s for the copy to end on its own.
        for (int i = 0; i < 2000 && !ended.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool endedByItself = ended.load();
        // Asking the worker to stop after the wait lets join return even when the loop did not
        // end, so the test reports a failure instead of hanging.
        worker.requestStop();
        copier.join();
        ASSERT_TRUE(endedByItself) << "the copy loop did not end";
        EXPECT_EQ(complete, c.complete);
        // Only the bytes read before the loop ended are in the target.
        EXPECT_EQ(read("Storage Card", "target.db"), bytes.substr(0, c.copied));
        if (c.copied > 0) {
            // Progress is copied * 100 / size: 3000 of 3000 gives 100, while in the empty-read
            // case 3000 of the larger claimed size gives less.
            EXPECT_FLOAT_EQ(percent.load(), static_cast<float>(c.copied * 100.0 / c.size));
        }
    }
}

// A terrain copy that waits for the USB drive refuses a second start; once the drive is there the
// one copy runs to its end.
TEST_F(MapDatabaseItemsTest, TerrainCopyRefusesASecondStartWhileOneRuns)
{
    host::ManualClock clock;
    // There is no drive, so the copy started next waits for one.
    std::filesystem::remove_all(root / "fs" / "Hard Disk");
    TerrainCopyItem item(L"Copy Terrain Database");
    item.execute();
    // The line says it waits once the worker's thread runs (late on a loaded machine).
    for (int i = 0; i < 5000 && (i < 3 || item.valueString() != L"Waiting for USB device..."); ++i) {
        clock.advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(item.valueString(), L"Waiting for USB device...");
    // A second execute and a knob step while the copy waits both leave the line as it was.
    item.execute();
    item.increment();
    EXPECT_EQ(item.valueString(), L"Waiting for USB device...");

    // The drive appears holding its file already: the waiting copy must not see the folder first.
    const std::string update = terrainBytes(77);
    const std::filesystem::path staging = root / "usb-staging";
    std::filesystem::create_directories(staging);
    std::ofstream(staging / "Terrain.dat", std::ios::binary) << update;
    // Renaming the staging folder makes the drive appear already holding Terrain.dat.
    std::filesystem::rename(staging, root / "fs" / "Hard Disk");
    ASSERT_TRUE(runToEnd(item, clock));
    EXPECT_EQ(item.valueString(), L"Complete.");
    EXPECT_EQ(read("Storage Card", "Terrain.dat"), update);
}
