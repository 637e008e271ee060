// The dump tool on writer-made files: the whole text against a reviewed expected text, and the
// exit status of files that fail.
#include "navdb/writer/nav_db_writer.h"
#include "record_body_bytes.h"
#include "support/unit_root_fixture.h"
#include "tools/navdb-dump/navdb_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reviewed: rows and columns of 5.625 degrees; the box of 40-50N 0-12E in six cells, its body
// (4 bytes) in the south-west one and 5-byte references elsewhere; the query from 45N visits row 8
// only; across the date line the southern row (31) comes first; longitude 180 reads the
// north-west table's column 0. The file holds airports and navaids, so the writer gives it an
// identifier index, empty here (16 bytes, before the grid-MORA table).
const char* const kNavDbDumpExpected = R"(file: \FlashFX Disk\dump.db
magic: ZUVNAVDB
header: 0 (ok)
version: 3
flags: 0x00000001 (16 extra bytes)
title: "Dump sample"
effective date: 2024-01-25
end date: 2024-02-22
cycle: 2402
identifier index: at 8670
grid MORA north-west: at 8686
grid MORA north-east: none
grid MORA south-west: none
grid MORA south-east: none
shared table: at 8751, 2 entries
verify: passed
cells: 10
cell 31 row 0 column 31: kind 1 stored 22 unpacked 18 N 1 B 0
cell 65 row 1 column 1: kind 0 stored 34 unpacked 30 N 2 B 0
cell 448 row 7 column 0: kind 3 stored 33 unpacked 29 N 1 B 1
cell 449 row 7 column 1: kind 3 stored 34 unpacked 30 N 1 B 1
cell 450 row 7 column 2: kind 3 stored 34 unpacked 30 N 1 B 1
cell 512 row 8 column 0: kind 3 stored 34 unpacked 30 N 1 B 1
cell 513 row 8 column 1: kind 3 stored 34 unpacked 30 N 1 B 1
cell 514 row 8 column 2: kind 3 stored 34 unpacked 30 N 1 B 1
cell 1690 row 26 column 26: kind 1 stored 19 unpacked 19 N 1 B 0
cell 2016 row 31 column 32: kind 1 stored 22 unpacked 18 N 1 B 0
query north 11.000000 west 9.000000 south 9.000000 east 11.000000 kind 0: 2 records
  cell 65 index 0 point 10.000000 10.000000
    does not decode
  cell 65 index 1 point 10.500000 10.250000
    does not decode
query north 55.000000 west -5.000000 south 45.000000 east 20.000000 kind 3: 3 records
  cell 512 index 0 box south 40.000000 north 50.000000 west 0.000000 east 12.000000
    does not decode
  cell 513 index 0 box south 40.000000 north 50.000000 west 0.000000 east 12.000000
    does not decode
  cell 514 index 0 box south 40.000000 north 50.000000 west 0.000000 east 12.000000
    does not decode
query north 5.000000 west 170.000000 south -5.000000 east -170.000000 kind 1: 2 records
  cell 2016 index 0 point -0.500000 -179.500000
    does not decode
  cell 31 index 0 point 0.500000 179.500000
    does not decode
grid MORA 10 180: 33
grid MORA -10 10: none
)";

// Each test builds a file with the writer, stores it as dump.db through the inherited put, and
// dumps it by its device path, which the dump echoes as its first line.
class NavDbDumpTest : public UnitRootFixture {
protected:
    // Returns the dump's exit status; a failed build is only recorded as a test failure, and
    // whatever bytes it left are still stored and dumped.
    int dumpWritten(NavDbWriter& w, const navdbdump::Options& options, std::string& out)
    {
        std::string bytes, why;
        EXPECT_TRUE(w.build(bytes, &why)) << why;
        put("dump.db", bytes);
        return navdbdump::dumpContainer(L"\\FlashFX Disk\\dump.db", options, out);
    }
};

TEST_F(NavDbDumpTest, SoundFileAgainstReviewedText)
{
    NavDbWriter w;
    w.header.title = "Dump sample";
    // The dump shows this value as 0x00000001 together with the 16 extra bytes of the identifier
    // index.
    w.header.flags = 1;
    w.header.endYear = 2024;
    w.header.endMonth = 2;
    w.header.endDay = 22;
    w.header.cycle = 2402;
    // In the expected cells, cell = row * 64 + column, with 5.625-degree steps: 10N 10.25E gives
    // row 1, column 1 and cell 65, shared with the next point.
    w.addPointDegrees(0, 10.5, 10.25, {1, 2, 3});
    w.addPointDegrees(0, 10, 10, {4});
    // Negative latitudes wrap into high rows: -33.75 lands in row 26, column 151 / 5.625 = 26,
    // giving cell 26 * 64 + 26 = 1690.
    w.addPointDegrees(1, -33.75, 151, {5, 6});
    // These two points sit on either side of the date line, in cell 31 (row 0, column 31) and cell
    // 2016 (row 31, column 32).
    w.addPointDegrees(1, 0.5, 179.5, {8});
    w.addPointDegrees(1, -0.5, -179.5, {9});
    // Latitudes 40 and 50 fall in rows 7 and 8, and longitudes 0 to 12 fall in columns 0 to 2 (12
    // / 5.625 = 2.1), giving cells 448-450 and 512-514.
    w.addBoxDegrees(3, 40, 50, 0, 12, {7, 7, 7, 7});
    // The north-west quadrant table is 90 rows of 180 columns; only quadrant 0 gets a table, so
    // the lookup at -10,10 answers "none" because that quadrant has no table.
    std::vector<std::int16_t> nw(90 * 180, -32768);
    // Row-major index 10 * 180 + 0 = 1800 is what the lookup at 10N, longitude 180 returns as 33.
    nw[10 * 180 + 0] = 33;
    w.setMoraQuadrant(0, nw);
    std::vector<std::uint8_t> shared{2, 0, 'A', 'B', 1};  // two entries: one of one item, one of none
    // The expected text checks only the table's offset and its count of 2, so these 20 filler
    // bytes affect only the offsets that follow.
    shared.resize(shared.size() + 20, 9);
    shared.insert(shared.end(), {'C', 'D', 0});
    w.setSharedTable(shared);

    navdbdump::Options options;
    // Fields are north, west, south, east and kind, which is how the dump prints each query back.
    options.queries.push_back({11, 9, 9, 11, 0});
    options.queries.push_back({55, -5, 45, 20, 3});
    // West 170 is greater than east -170, so this query crosses the date line.
    options.queries.push_back({5, 170, -5, -170, 1});
    options.mora.push_back({10, 180});
    options.mora.push_back({-10, 10});
    std::string out;
    EXPECT_EQ(dumpWritten(w, options, out), 0);
    // The whole text is compared, so any change in wording, order or offsets fails this test.
    EXPECT_EQ(out, kNavDbDumpExpected);
}

TEST_F(NavDbDumpTest, LinePerAirportNavaidAndFix)
{
    NavDbWriter w;
    RecordBodyBytes airport, navaid, ndb, fix;
    // The dump prints the second string before the quoted first and reads the u16 21 as the
    // elevation; the float does not appear in its line.
    airport.str("BOEING FIELD").str("KBFI").str("BFI").str("53").str("SEATTLE").f32(15.5f).u16(21).u8(0).u8(0);
    airport.u8(0).u8(0).str("").str("").u8(0).u8(0).u8(0).u8(0);
    // The u8 before the frequency acts as its presence flag: 1 here gives "frequency 116.800",
    // while 0 in the NDB body gives "no frequency".
    navaid.str("SEA").u8(4).f32(0).u8(1).f32(116.8f);
    ndb.str("BF").u8(5).f32(0).u8(0);
    fix.str("ALDER").u8(0xE1).u8(0).u8(0).u8(0);
    // A special-use airspace: ident, code letter, second text, no floats, ceiling FL180, floor
    // surface, one circle of 5 nm round 47.5 N 122.5 W, then the tail (text, type letter, text).
    RecordBodyBytes airspace;
    airspace.u8(1).str("R-6701").u8('B').str("").u8(0).i32(18000).u8(4).i32(0).u8(1).u16(1);
    // The printed bounds come from the box handed to addBoxDegrees, slightly off after rounding
    // (47.400002, -122.648018), not from this circle.
    airspace.u8(2).i32(geoAngleFromLatitude(47.5)).i32(geoAngleFromLongitude(-122.5)).f32(6.0f);
    airspace.str("").u8('R').str("");
    w.addPointDegrees(0, 47.53, -122.3, airport.bytes);
    w.addPointDegrees(1, 47.43, -122.31, navaid.bytes);
    w.addPointDegrees(1, 47.44, -122.31, ndb.bytes);
    w.addPointDegrees(9, 47.5, -122.2, fix.bytes);
    w.addBoxDegrees(3, 47.4, 47.6, -122.65, -122.35, airspace.bytes);
    navdbdump::Options options;
    // One 1-degree box, 47-48N by 123-122W, holds every record, so one query per kind reaches each
    // line checked below.
    for (std::uint32_t kind : {0u, 1u, 3u, 9u}) options.queries.push_back({48, -123, 47, -122, kind});
    std::string out;
    EXPECT_EQ(dumpWritten(w, options, out), 0);
    // Lines are searched for rather than compared in full, so other output may change freely.
    EXPECT_NE(out.find("    airport KBFI \"BOEING FIELD\" ids KBFI/BFI state 53 elevation 21 use 0 runways 0 frequencies 0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("    navaid SEA type 4 VOR/DME frequency 116.800\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    navaid BF type 5 NDB no frequency\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    fix ALDER flags 0xE1 pairs 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    airspace kind 3 subtype 1 R-6701 type R ceiling 18000/4 floor 0/1 elements 1 bounds south "
                       "47.400002 west -122.648018 north 47.599998 east -122.351982\n"),
              std::string::npos)
        << out;
}

struct NavDbDumpFailure {
    const char* name;
    // Gets both the writer and the built bytes, so a case can either edit bytes in place or
    // rebuild with writer overrides.
    std::function<void(NavDbWriter&, std::string&)> damage;
    const char* line;  // a line the text must hold
};

class NavDbDumpFails : public NavDbDumpTest, public ::testing::WithParamInterface<NavDbDumpFailure> {};

TEST_P(NavDbDumpFails, ExitsNonZeroAndSaysWhy)
{
    NavDbWriter w;
    w.header.title = "title";
    w.addPointDegrees(0, 10, 10, {1});
    std::string bytes;
    ASSERT_TRUE(w.build(bytes));
    GetParam().damage(w, bytes);
    put("dump.db", bytes);
    std::string out;
    // Empty options run no queries or lookups, so the exit status 1 comes from reading and
    // checking the file alone.
    EXPECT_EQ(navdbdump::dumpContainer(L"\\FlashFX Disk\\dump.db", {}, out), 1) << out;
    EXPECT_NE(out.find(GetParam().line), std::string::npos) << out;
}

// Cases cut or alter a sound one-point file; resizes to 29 bytes (inside the title) and 132 bytes
// give different failures. Each test takes its name from the case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavDbDumpFails,
    ::testing::Values(
        NavDbDumpFailure{"WrongMagic", [](NavDbWriter&, std::string& b) { b[3] = 'X'; },
                         "magic: unknown\nheader: 2 (wrong magic)\n"},
        NavDbDumpFailure{"Version4", [](NavDbWriter&, std::string& b) { b[8] = 4; }, "header: 3 (unknown version)\n"},
        NavDbDumpFailure{"CutInTitle", [](NavDbWriter&, std::string& b) { b.resize(8 + 8 + 10 + 1 + 2); },
                         "header: 1 (short read)\n"},
        NavDbDumpFailure{"CutOffsetTable", [](NavDbWriter&, std::string& b) { b.resize(8 + 8 + 10 + 1 + 5 + 100); },
                         "open: failed"},
        NavDbDumpFailure{"NegativeOffset",
                         [](NavDbWriter& w, std::string& b) {
                             // Cell 7 gets a negative offset next to the real cell 65, so verify
                             // fails and two cells are listed.
                             w.cellOffsetOverrides[7] = -4;
                             // Overrides take effect only on build, so the bytes are rebuilt here;
                             // the result is not checked.
                             w.build(b);
                         },
                         "verify: FAILED\ncells: 2\ncell 7 row 0 column 7: negative offset -4\n"},
        NavDbDumpFailure{"BadBlock",
                         [](NavDbWriter& w, std::string& b) {
                             NavDbWriter::RawBlock rb;
                             rb.kind = 1;
                             rb.storedBytes = std::vector<std::uint8_t>{1, 2, 3};
                             rb.declaredUnpacked = 20;
                             // Cell 2047 is the last one, row 31 and column 63; three stored bytes
                             // cannot give the 20 unpacked bytes they claim, so the block does not
                             // load.
                             w.addRawBlock(2047, rb);
                             w.build(b);
                         },
                         "cell 2047 row 31 column 63: kind 1 stored 3 unpacked 20 does not load\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavDbDumpTest, MapDatabaseByItsMagic)
{
    NavDbWriter w;
    // A different magic and version are still accepted, and kinds such as 12 are listed without
    // decoding.
    w.header.magic = "ZUVROADDB";
    w.header.version = 2;
    w.addBoxDegrees(12, 1, 2, 1, 2, {1});
    std::string out;
    EXPECT_EQ(dumpWritten(w, {}, out), 0) << out;
    EXPECT_NE(out.find("magic: ZUVROADDB\nheader: 0 (ok)\nversion: 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find(": kind 12 stored "), std::string::npos) << out;
}

TEST(NavDbDumpArguments, QueriesAndMoraPoints)
{
    navdbdump::AreaQuery q;
    EXPECT_TRUE(navdbdump::parseAreaQuery("55,-5,45.5,20,3", q));
    EXPECT_EQ(q.south, 45.5);
    EXPECT_EQ(q.kind, 3u);
    // A query needs exactly five numbers, with no trailing text, and its kind must be a
    // non-negative whole number.
    for (const char* bad : {"", "1,2,3,4", "1,2,3,4,5,6", "1,2,3,4,1.5", "1,2,3,4,-1", "a,2,3,4,5", "1,2,3,4,5 "})
        EXPECT_FALSE(navdbdump::parseAreaQuery(bad, q)) << bad;
    navdbdump::MoraPoint m;
    EXPECT_TRUE(navdbdump::parseMoraPoint("-10,180", m));
    EXPECT_EQ(m.latitude, -10);
    EXPECT_EQ(m.longitude, 180);
    // A MORA point needs exactly two whole numbers; "nan" is rejected.
    for (const char* bad : {"10", "10,1.5", "10,20,30", "nan,1"}) EXPECT_FALSE(navdbdump::parseMoraPoint(bad, m)) << bad;
}

}  // namespace
