/*
 * Checks that TerrainDatabase opens a Terrain.dat built by TerrainDatWriter, reports damaged files
 * as bad, and loads regions made of half-degree quarter blocks that regions share and release.
 * Each test builds the bytes with the writer, puts them in the fixture's root and opens them
 * through host::File. The parameterised table changes one writer field per case. The last tests
 * pin down the decoding rule: a sample maps to sample × 100 + base − 25500, and 0 means no data.
 * They also cover the writer's quantisation that produces those samples.
 */
#include "navdb/terrain_database.h"

#include "host/file.h"
#include "navdb/writer/terrain_dat_writer.h"
#include "support/terrain_files.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace terrain_database_test {

// Keeps the opened handle as a member, so it stays open for the database's later calls and
// TearDown can close it.
class TerrainDatabaseTest : public UnitRootFixture {
protected:
    // Writes the bytes as Terrain.dat and opens the database on them.
    std::unique_ptr<TerrainDatabase> open(const std::string& bytes, std::atomic<float>* progress = nullptr)
    {
        put("Terrain.dat", bytes);
        file = host::File::open(L"\\FlashFX Disk\\Terrain.dat", host::Access::read, host::Share::read,
                                host::Disposition::openExisting);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(file.isOpen());
        return std::make_unique<TerrainDatabase>(file, progress);
    }

    void TearDown() override
    {
        // Closed before the base fixture's TearDown runs, so the file is no longer open when the
        // base cleans up.
        file.close();
        UnitRootFixture::TearDown();
    }

    host::File file;
};

// Four quarters around 45.5 N 93.5 W (sub-tile 56 of tile 476) and one far away.
TerrainDatWriter terrainDatabaseTestWriter()
{
    // Row 270 starts at 45 N and column 172 at 94 W, counted in half degrees from 90 S and 180 W.
    // The four quarters therefore cover 45–46 N and 93–94 W, each with sample 200 on base 3000.
    TerrainDatWriter w;
    for (int row : {270, 271})
        for (int column : {172, 173}) w.setQuarter(row, column, terrainTestQuarter(row, column, 3000, 200));
    w.setQuarter(100, 600, terrainTestQuarter(100, 600, 500, 1));
    return w;
}

// One file case: bytes builds it, and valid and bad are the flags the opened database must report.
struct TerrainFileCase {
    const char* name;
    std::function<std::string()> bytes;
    bool valid;
    bool bad;
};

class TerrainFileTest : public TerrainDatabaseTest, public ::testing::WithParamInterface<TerrainFileCase> {};

TEST_P(TerrainFileTest, FlagsGiveTheManagersStatus)
{
    const auto db = open(GetParam().bytes());
    EXPECT_EQ(db->valid(), GetParam().valid);
    EXPECT_EQ(db->bad(), GetParam().bad);
}

// Applies damage to the standard five-quarter writer before building, so each case differs from
// the good file by one setting.
std::string terrainDatabaseTestBuild(const std::function<void(TerrainDatWriter&)>& damage)
{
    TerrainDatWriter w = terrainDatabaseTestWriter();
    damage(w);
    return w.build();
}

// Bytes up to the middle of block 2 (the offset table).
std::string terrainDatabaseTestCutInBlock2()
{
    const std::string whole = terrainDatabaseTestWriter().build();
    std::uint32_t bitmapStored = 0;
    // Reads the 32-bit value at offset 21, in host byte order, as the bitmap's stored length. The
    // cut keeps those 4 bytes, the bitmap and 6 bytes past it.
    std::memcpy(&bitmapStored, whole.data() + 21, 4);
    return whole.substr(0, 21 + 4 + bitmapStored + 6);
}

// Every damaged case must give valid false and bad true, whether the file has the wrong header, is
// cut short or has counts that disagree.
INSTANTIATE_TEST_SUITE_P(
    Files, TerrainFileTest,
    ::testing::Values(
        TerrainFileCase{"Good", [] { return terrainDatabaseTestBuild([](TerrainDatWriter&) {}); }, true, false},
        TerrainFileCase{"BadMagic", [] { return terrainDatabaseTestBuild([](TerrainDatWriter& w) { w.magic = "ZURIRODEVUZOX"; }); },
                        false, true},
        TerrainFileCase{"Version2", [] { return terrainDatabaseTestBuild([](TerrainDatWriter& w) { w.version = 2; }); }, false,
                        true},
        // A file cut short is damaged, not short of memory: bad (the manager's "Bad database").
        TerrainFileCase{"CutInsideBlock2", terrainDatabaseTestCutInBlock2, false, true},
        TerrainFileCase{"CutToHalf", [] { const std::string b = terrainDatabaseTestWriter().build(); return b.substr(0, b.size() / 2); }, false,
                        true},
        TerrainFileCase{"N0NotTheTileCount",
                        [] { return terrainDatabaseTestBuild([](TerrainDatWriter& w) { w.n0Override = 648 + 100 * 3; }); },
                        false, true},
        TerrainFileCase{"BitmapLongerThanItsCounts",
                        [] { return terrainDatabaseTestBuild([](TerrainDatWriter& w) { w.extraBitmapBytes = 2; }); }, false,
                        true},
        TerrainFileCase{"OneOffsetTooFew",
                        [] { return terrainDatabaseTestBuild([](TerrainDatWriter& w) { w.offsetCountChange = -1; }); },
                        false, true},
        TerrainFileCase{"OneOffsetTooMany",
                        [] { return terrainDatabaseTestBuild([](TerrainDatWriter& w) { w.offsetCountChange = 1; }); },
                        false, true},
        TerrainFileCase{"NotZlib",
                        [] {
                            std::string b = terrainDatabaseTestWriter().build();
                            // Overwrites the start of the compressed stream while the header and
                            // counts still read, so only the zlib decoding can fail.
                            b[21 + 8] = 'x';  // first byte of block 1's stream
                            b[21 + 9] = 'x';
                            return b;
                        },
                        false, true}),
    [](const ::testing::TestParamInfo<TerrainFileCase>& info) { return std::string(info.param.name); });

TEST_F(TerrainDatabaseTest, ProgressEndsAt100)
{
    // Starts at -1 so that reading 100 shows open wrote the final progress value.
    std::atomic<float> progress{-1.0f};
    const auto db = open(terrainDatabaseTestWriter().build(), &progress);
    ASSERT_TRUE(db->valid());
    EXPECT_EQ(progress.load(), 100.0f);
    // Five present quarters are the four near ones and the far one, and opening loads no blocks
    // until a region asks for them.
    EXPECT_EQ(db->presentQuarterCount(), 5);
    EXPECT_EQ(db->loadedBlockCount(), 0);
}

// The half-degree rows and columns of a region's blocks.
std::set<std::pair<int, int>> terrainDatabaseTestCells(const TerrainRegion& region)
{
    std::set<std::pair<int, int>> cells;
    // Row = south + 180 and column = west + 360 in half degrees; for example, south 90 and west
    // -188 give cell (270, 172).
    for (int i = 0; i < region.count(); ++i) cells.emplace(region.block(i).south + 180, region.block(i).west + 360);
    return cells;
}

TEST_F(TerrainDatabaseTest, RegionTakesTheFourQuartersOfItsSubTile)
{
    auto db = open(terrainDatabaseTestWriter().build());
    ASSERT_TRUE(db->valid());
    // Arguments are north, west, south, east: 45.2–45.7 N spans rows 270 and 271, and 93.9–93.1 W
    // spans columns 172 and 173.
    std::unique_ptr<TerrainRegion> region(db->loadRegion(45.7f, -93.9f, 45.2f, -93.1f));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->count(), 4);
    const std::set<std::pair<int, int>> expected{{270, 172}, {270, 173}, {271, 172}, {271, 173}};
    EXPECT_EQ(terrainDatabaseTestCells(*region), expected);
    // Base 3000: sample 200 is 200 x 100 + 3000 - 25500.
    EXPECT_EQ(region->block(0).height(0, 0), -2500);
}

TEST_F(TerrainDatabaseTest, RegionAcrossTheDateLine)
{
    TerrainDatWriter w;
    for (int column : {718, 719, 0, 1, 2}) w.setQuarter(180, column, terrainTestQuarter(180, column, 1000, 10));
    auto db = open(w.build());
    ASSERT_TRUE(db->valid());
    // The west edge 179.5 E lies east of the east edge -179.5, so the region wraps. It takes
    // column 719, then column 0 at 180 W, and column 1, whose west edge is -179.5; columns 718 and
    // 2 are left out.
    std::unique_ptr<TerrainRegion> region(db->loadRegion(0.4f, 179.5f, 0.1f, -179.5f));
    ASSERT_NE(region, nullptr);
    const std::set<std::pair<int, int>> expected{{180, 719}, {180, 0}, {180, 1}};
    EXPECT_EQ(terrainDatabaseTestCells(*region), expected);
}

TEST_F(TerrainDatabaseTest, SamplesDecodeWithTheBase)
{
    TerrainDatWriter w;
    TerrainDatWriter::Quarter q = terrainTestQuarter(270, 172, 3000, 1);
    // Only sample index 1 is 255; every other sample is 1, the lowest value that is not no-data.
    q.samples[1] = 255;
    w.setQuarter(270, 172, q);
    w.setQuarter(270, 173, terrainTestQuarter(270, 173, 3000, 0));  // no data anywhere
    auto db = open(w.build());
    ASSERT_TRUE(db->valid());
    std::unique_ptr<TerrainRegion> region(db->loadRegion(45.2f, -93.9f, 45.1f, -93.1f));
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(region->count(), 2);
    // Blocks come in no guaranteed order, so the column-172 block is picked by its west edge, -188
    // half degrees.
    const TerrainBlock& a = region->block(0).west == -188 ? region->block(0) : region->block(1);
    const TerrainBlock& zero = &a == &region->block(0) ? region->block(1) : region->block(0);
    // Sample 1 with base 3000 gives 1 × 100 + 3000 − 25500 = −22400, and sample 255 gives the base
    // itself.
    EXPECT_EQ(a.height(0, 0), -22400);
    EXPECT_EQ(a.height(0, 1), 3000);
    EXPECT_EQ(a.base, 3000);
    // All 3600 (60 × 60) heights of the quarter written with sample 0 read as kTerrainNoData.
    EXPECT_TRUE(std::all_of(zero.heights.get(), zero.heights.get() + 3600, [](std::int16_t h) { return h == kTerrainNoData; }));
}

TEST_F(TerrainDatabaseTest, ShortOrEmptyQuarterBlocksGiveNoEntry)
{
    TerrainDatWriter w;
    w.setQuarter(270, 172, terrainTestQuarter(270, 172, 3000, 100));
    TerrainDatWriter::Quarter shortBlock = terrainTestQuarter(270, 173, 3000, 100);
    // One sample short of the 60 × 60 a quarter needs.
    shortBlock.samples.resize(60 * 60 - 1);
    w.setQuarter(270, 173, shortBlock);
    TerrainDatWriter::Quarter empty = terrainTestQuarter(271, 172, 3000, 100);
    // Zero rows makes the quarter empty.
    empty.rows = 0;
    w.setQuarter(271, 172, empty);
    auto db = open(w.build());
    ASSERT_TRUE(db->valid());
    std::unique_ptr<TerrainRegion> region(db->loadRegion(45.7f, -93.9f, 45.2f, -93.1f));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(terrainDatabaseTestCells(*region), (std::set<std::pair<int, int>>{{270, 172}}));
    // Only the complete quarter was loaded; the short and empty ones add no block.
    EXPECT_EQ(db->loadedBlockCount(), 1);
    EXPECT_EQ(db->loadRegion(45.9f, -93.4f, 45.6f, -93.1f), nullptr);  // only the empty quarter and none
}

TEST_F(TerrainDatabaseTest, RegionsShareBlocksAndFreeThem)
{
    TerrainDatWriter w;
    for (int column : {172, 173, 174}) w.setQuarter(270, column, terrainTestQuarter(270, column, 3000, 100));
    auto db = open(w.build());
    ASSERT_TRUE(db->valid());
    auto* first = db->loadRegion(45.2f, -93.9f, 45.1f, -93.1f);  // columns 172, 173
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(db->loadedBlockCount(), 2);
    auto* second = db->loadRegion(45.2f, -93.4f, 45.1f, -92.6f);  // columns 173, 174
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->count(), 2);
    // Column 173 is shared with the first region, so only column 174 is new: three distinct
    // blocks, not four.
    EXPECT_EQ(db->loadedBlockCount(), 3);
    delete first;
    // Deleting a region releases its blocks: 172 is freed, while 173 stays loaded for the second
    // region.
    EXPECT_EQ(db->loadedBlockCount(), 2);
    delete second;
    EXPECT_EQ(db->loadedBlockCount(), 0);
    // A later region loads the blocks again.
    std::unique_ptr<TerrainRegion> again(db->loadRegion(45.2f, -93.9f, 45.1f, -93.1f));
    EXPECT_EQ(db->loadedBlockCount(), 2);
}

TEST(TerrainSampleTest, ZeroIsNoDataAndTheRestIsLinear)
{
    // Sample 0 is no data whatever the base, and 255 always gives the base, so 255 with base 100
    // is 100.
    EXPECT_EQ(terrainSampleFeet(0, 3000), kTerrainNoData);
    EXPECT_EQ(terrainSampleFeet(1, 3000), -22400);
    EXPECT_EQ(terrainSampleFeet(255, 3000), 3000);
    EXPECT_EQ(terrainSampleFeet(255, 100), 100);
}

TEST(TerrainWriterTest, SamplesRoundUpAndTheBaseIsTheHighestToTheNext100Feet)
{
    std::vector<std::optional<double>> feet(3600, 0.0);
    feet[0] = 1234.0;
    feet[1] = 1199.5;
    feet[2] = std::nullopt;
    feet[3] = -30000.0;
    const TerrainDatWriter::Quarter q = TerrainDatWriter::quantise(270, 172, feet);
    // The highest height, 1234, rounded up to the next 100 gives base 1300.
    EXPECT_EQ(q.base, 1300);
    EXPECT_EQ(terrainSampleFeet(q.samples[0], q.base), 1300);
    // 1199.5 rounds up to 1200, the next step of 100 at base 1300.
    EXPECT_EQ(terrainSampleFeet(q.samples[1], q.base), 1200);
    // A missing height is stored as sample 0, the no-data value.
    EXPECT_EQ(q.samples[2], 0);
    // −30000 is below the lowest height at base 1300 (1 × 100 + 1300 − 25500 = −24100), so it is
    // held at sample 1.
    EXPECT_EQ(q.samples[3], 1);
    // Rounding up never puts 0.0 feet below zero; at base 1300, sample 242 decodes to exactly 0
    // (24200 + 1300 − 25500).
    EXPECT_GE(terrainSampleFeet(q.samples[4], q.base), 0);
}

}  // namespace terrain_database_test
