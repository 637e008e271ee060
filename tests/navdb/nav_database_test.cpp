/*
 * Tests of NavDatabase against files built by NavDbWriter: area queries and their order, record
 * fetching and caching, header parsing, the open and spot-check outcomes on damaged files, grid
 * MORA look-ups, damaged blocks, one-level references, and the whole check against damage the spot
 * check lets through. The fixture builds bytes with the writer, puts them on the test flash
 * volume, opens them and spot-checks them. query walks a NavQueryIterator and collects (cell,
 * index) pairs, and tagOf fetches a record and reads its TestRecord tag. A successful open takes
 * the host::File out of the caller's hands, so tests call takeFileHandle before the database goes
 * away, and every record got from getRecord is released by its caller.
 */
#include "navdb/nav_database.h"
#include "map/map_record_bodies.h"
#include "navdb/writer/nav_db_writer.h"
#include "support/unit_root_fixture.h"
#include "test_record_double.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

namespace {

// Every test file lives on the flash volume; it is opened read-only, shared for reading, and only
// if it already exists.
host::File openFlash(const std::wstring& name)
{
    return host::File::open(L"\\FlashFX Disk\\" + name, host::Access::read, host::Share::read,
                            host::Disposition::openExisting);
}

class NavDatabaseTest : public UnitRootFixture {
protected:
    // Kinds 0, 3, 9 and 13 are read through these scopes for the fixture's lifetime; tagOf casts
    // each fetched record to TestRecord, so a test reading kind 1 opens its own scope, as
    // DamagedBlock does.
    TestDecoderScope k0{0}, k3{3}, k9{9}, k13{13};
    NavDatabase db;

    // Returns true only when both the open and the spot check pass; a failed build still puts its
    // bytes, and its reason is shown through the EXPECT.
    bool openWritten(NavDbWriter& w)
    {
        std::string bytes, why;
        EXPECT_TRUE(w.build(bytes, &why)) << why;
        put("nav.db", bytes);
        host::File f = openFlash(L"nav.db");
        return db.open(f) && db.verify();
    }

    // Arguments run north, west, south, east in degrees and become GeoAngle32 values; the pairs
    // come in iterator order, which the order tests depend on.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> query(double n, double w, double s, double e, std::uint32_t kind)
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        NavQueryResultPtr r(db.queryArea(geoAngleFromLatitude(n), geoAngleFromLongitude(w), geoAngleFromLatitude(s),
                                         geoAngleFromLongitude(e), kind));
        EXPECT_TRUE(r);
        if (!r) return out;
        NavQueryIterator it;
        for (it.begin(*r); !it.atEnd(); it.next()) out.emplace_back(it.cell(), it.index());
        // The iterator must visit exactly as many entries as the result's total, or the order
        // checks below would pass on a short walk.
        EXPECT_EQ(out.size(), r->total());
        return out;
    }

    // Returns 0 when there is no record, so every test body uses nonzero tags and 0 reads as
    // "nothing there"; the reference getRecord took is released before returning.
    std::uint8_t tagOf(std::uint32_t cell, std::uint32_t kind, std::uint32_t index)
    {
        NavRecord* r = db.getRecord(cell, kind, index);
        if (!r) return 0;
        const std::uint8_t tag = static_cast<TestRecord*>(r)->tag();
        r->release();
        return tag;
    }
};

// One point and the one-byte body the writer stores for it, which tagOf reads back.
struct Placed {
    double lat, lon;
    std::uint8_t tag;
};

// Runs each round-trip test for header versions 1 and 3.
class WriterToReader : public NavDatabaseTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(WriterToReader, DateLineRowsAndEdges)
{
    NavDbWriter w;
    w.header.version = GetParam();
    // Tags 1 and 2 straddle the date line at 175E and 175W; 4, 8, 3 and 5 sit on the prime
    // meridian at 9S, 3S, 0 and 9N; 6 lies at 20N, outside every query; 7 sits on the corner (10N,
    // 10E).
    const std::vector<Placed> points = {{0, 175, 1}, {0, -175, 2}, {0, 0, 3}, {-9, 0, 4}, {-3, 0, 8}, {9, 0, 5}, {20, 0, 6}, {10, 10, 7}};
    for (const Placed& p : points) w.addPointDegrees(0, p.lat, p.lon, {p.tag});
    ASSERT_TRUE(openWritten(w));
    // 170E to 170W across the date line: both sides, nothing between.
    std::set<std::uint8_t> tags;
    // West 170 is greater than east -170, so the box wraps across the date line: tags 1 and 2 are
    // found, while tag 3 at longitude 0 lies in the gap and is not.
    for (auto [c, i] : query(5, 170, -5, -170, 0)) tags.insert(tagOf(c, 0, i));
    EXPECT_EQ(tags, (std::set<std::uint8_t>{1, 2}));
    // 10S to 10N: south first; a point exactly on an edge is included.
    std::vector<std::uint8_t> order;
    for (auto [c, i] : query(10, -1, -10, 10, 0)) order.push_back(tagOf(c, 0, i));
    // Tag 7 at exactly 10N, 10E lies on two edges and still comes back, while tag 6 at 20N does
    // not.
    EXPECT_EQ(order, (std::vector<std::uint8_t>{4, 8, 3, 5, 7}));
    // Versions 2 and 3 visit rows 30, 31, 0, 1 in that order.
    if (GetParam() >= 2) {
        std::vector<std::uint32_t> rows;
        // A cell's row is its number divided by 64; the four meridian points at 9S, 3S, 0 and 9N
        // come back in rows 30, 31, 0 and 1, and tag 7 at 10E lies outside the east edge of 1.
        for (auto [c, i] : query(10, -1, -10, 1, 0)) rows.push_back(c / 64);
        EXPECT_EQ(rows, (std::vector<std::uint32_t>{30, 31, 0, 1}));
    }
}

TEST_P(WriterToReader, IdentityReferencesAndPositions)
{
    NavDbWriter w;
    w.header.version = GetParam();
    // The writer's returned handle is turned into the record's cell and index by location.
    const std::size_t point = w.addPointDegrees(9, 45, 7, {42});
    w.addBoxDegrees(3, 40, 50, 0, 12, {77});
    ASSERT_TRUE(openWritten(w));
    const auto loc = w.location(point);
    NavRecord* a = db.getRecord(loc.cell, 9, loc.index);
    NavRecord* b = db.getRecord(loc.cell, 9, loc.index);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount(), 3u);  // two callers and the cache
    a->release();
    b->release();
    // The area is listed in every cell its box overlaps; each listing is the same object.
    std::set<NavRecord*> objects;
    const auto found = query(50, 0, 40, 12, 3);
    EXPECT_GE(found.size(), 2u);
    for (auto [c, i] : found) {
        NavRecord* r = db.getRecord(c, 3, i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(static_cast<TestRecord*>(r)->tag(), 77);
        objects.insert(r);
        r->release();
    }
    EXPECT_EQ(objects.size(), 1u);
    // Positions exist only for point records: the next index, the area (kind 3), an absent kind,
    // and cell 2048 past the last cell 2047 all give false.
    GeoAngle32 lat = 0, lon = 0;
    EXPECT_TRUE(db.getRecordPosition(loc.cell, 9, loc.index, lat, lon));
    EXPECT_EQ(lat, geoAngleFromLatitude(45));
    EXPECT_EQ(lon, geoAngleFromLongitude(7));
    EXPECT_FALSE(db.getRecordPosition(loc.cell, 9, loc.index + 1, lat, lon));
    EXPECT_FALSE(db.getRecordPosition(found[0].first, 3, found[0].second, lat, lon));
    EXPECT_FALSE(db.getRecordPosition(loc.cell, 1, 0, lat, lon));
    EXPECT_FALSE(db.getRecordPosition(2048, 9, 0, lat, lon));
    // No kind 4 block in this cell and no cell 2048 both give a null record, not a failure.
    EXPECT_EQ(db.getRecord(loc.cell, 4, 0), nullptr);
    EXPECT_EQ(db.getRecord(2048, 9, 0), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Versions, WriterToReader, ::testing::Values(1u, 3u),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

TEST_F(NavDatabaseTest, CellZeroAreasComeLastAndOnce)
{
    // Cell 0 holds a wide area listed nowhere else, and a small one that stays near it.
    NavDbWriter::RawBlock rb;
    // A raw block puts both areas in cell 0 and nowhere else, with bodies 10 and 11; the writer's
    // own box with body 20 lies at 30N to 31N.
    rb.kind = 3;
    const std::array<GeoAngle32, 4> wide = {0, geoAngleFromLatitude(40), 0, geoAngleFromLongitude(40)};
    const std::array<GeoAngle32, 4> small = {0, geoAngleFromLatitude(1), 0, geoAngleFromLongitude(1)};
    rb.unpacked = NavDbWriter::blockBytes(2, 2, {}, {wide, small}, {{10}, {11}});
    NavDbWriter w;
    w.addRawBlock(0, rb);
    w.addBoxDegrees(3, 30, 31, 30, 31, {20});
    ASSERT_TRUE(openWritten(w));
    // Near 30N, 30E the query finds the box of body 20 in its own cell and, last, the wide cell-0
    // area; the small one does not reach that far.
    const auto far = query(32, 29, 29, 32, 3);
    ASSERT_EQ(far.size(), 2u);
    EXPECT_EQ(tagOf(far[0].first, 3, far[0].second), 20);
    EXPECT_EQ(far[1], std::make_pair(0u, 0u));  // after all other entries
    // Both cell-0 areas overlap this box, and each is listed exactly once.
    const auto near = query(2, 0, 0, 2, 3);
    EXPECT_EQ(near, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {0, 1}}));  // never twice
    EXPECT_EQ(query(32, 29, 29, 32, 0).size(), 0u);  // other kinds never look at cell 0 from afar
}

// After takeFileHandle the database has no file, so only cells loaded before it can still answer.
TEST_F(NavDatabaseTest, QueryAfterTakeFileHandleUsesLoadedCellsOnly)
{
    NavDbWriter w;
    w.addPointDegrees(0, 10, 10, {1});
    w.addPointDegrees(0, -40, -100, {2});
    ASSERT_TRUE(openWritten(w));
    // This query loads the cell of the point at 10N, 10E while the file is still there.
    EXPECT_EQ(query(11, 9, 9, 11, 0).size(), 1u);
    host::File f = db.takeFileHandle();
    EXPECT_TRUE(f.isOpen());
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(query(11, 9, 9, 11, 0).size(), 1u);
    // The point at 40S, 100W was never loaded, so it is missing now.
    EXPECT_EQ(query(-39, -101, -41, -99, 0).size(), 0u);
}

TEST_F(NavDatabaseTest, HeaderFieldsAndDates)
{
    NavDbWriter w;
    w.header.title = "Test title";
    w.header.flags = 1;
    w.header.cycle = 2401;
    // openWritten also checks that the spot check passes on a file without cells.
    ASSERT_TRUE(openWritten(w));
    EXPECT_STREQ(db.title(), "Test title");
    EXPECT_STREQ(db.effectiveDateText(), "2024-01-25");
    // Without an end date set in the header the end date text is null, not an empty string.
    EXPECT_EQ(db.endDateText(), nullptr);
    EXPECT_EQ(db.cycle(), 2401u);
    NavDbWriter w2;
    w2.header.endYear = 2024;
    w2.header.endMonth = 2;
    w2.header.endDay = 22;
    NavDatabase d2;
    std::string bytes;
    ASSERT_TRUE(w2.build(bytes));
    put("b.db", bytes);
    host::File f = openFlash(L"b.db");
    // The second file is only opened, not spot-checked; its end date text comes from the three
    // end-date fields.
    ASSERT_TRUE(d2.open(f));
    EXPECT_STREQ(d2.endDateText(), "2024-02-22");
    host::File back = d2.takeFileHandle();
}

struct HeaderCase {
    const char* name;
    int expected;
    std::function<std::string()> make;
};

// The build's result is ignored here; each header case only needs the bytes it gives.
std::string soundFile(std::uint32_t version, std::uint32_t flags)
{
    NavDbWriter w;
    w.header.version = version;
    w.header.flags = flags;
    w.header.title = "title";
    std::string s;
    w.build(s);
    return s;
}

class ReadHeader : public UnitRootFixture, public ::testing::WithParamInterface<HeaderCase> {};

// readHeader gives 0 for a sound header, 1 when the file ends inside it, 2 for a wrong magic and 3
// for an unsupported version, as the cases below pin.
TEST_P(ReadHeader, Status)
{
    put("h.db", GetParam().make());
    host::File f = openFlash(L"h.db");
    NavDatabase db;
    EXPECT_EQ(db.readHeader(f), GetParam().expected);
}

// Cut offsets count 8 bytes of magic, 4 of version and 4 of flags, 10 version-3 bytes and the
// title length byte: 27 bytes, so cutting at 29 keeps 2 of "title"'s 5 bytes, and 27 + 5 + 3 stops
// 3 bytes into the extra bytes. Byte 8 is the low byte of the version, so 0 and 4 both fall
// outside versions 1 to 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadHeader,
    ::testing::Values(HeaderCase{"Sound", 0, [] { return soundFile(3, 0); }},
                      HeaderCase{"SoundWithExtraBytes", 0, [] { return soundFile(3, 1); }},
                      HeaderCase{"SoundVersion1", 0, [] { return soundFile(1, 0); }},
                      HeaderCase{"CutInsideTitle", 1, [] { return soundFile(3, 0).substr(0, 8 + 8 + 10 + 1 + 2); }},
                      HeaderCase{"CutInsideExtraBytes", 1, [] { return soundFile(3, 1).substr(0, 8 + 8 + 10 + 1 + 5 + 3); }},
                      HeaderCase{"WrongMagic", 2, [] { auto s = soundFile(3, 0); s[0] = 'X'; return s; }},
                      HeaderCase{"Version0", 3, [] { auto s = soundFile(3, 0); s[8] = 0; return s; }},
                      HeaderCase{"Version4", 3, [] { auto s = soundFile(3, 0); s[8] = 4; return s; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct OpenCase {
    const char* name;
    bool opens;
    bool verifies;
    std::function<void(NavDbWriter&)> damage;
    // Zero means the built bytes are kept whole; any other value is the length the file is cut to.
    std::size_t cut = 0;
};

class OpenAndVerify : public UnitRootFixture, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenAndVerify, Outcome)
{
    NavDbWriter w;
    w.addPointDegrees(0, 10, 10, {1});
    w.addPointDegrees(0, -40, -100, {2});
    GetParam().damage(w);
    std::string bytes;
    ASSERT_TRUE(w.build(bytes));
    // Cutting after the build lets a case end a sound file inside one of its tables.
    if (GetParam().cut) bytes.resize(GetParam().cut);
    put("n.db", bytes);
    host::File f = openFlash(L"n.db");
    NavDatabase db;
    const bool opened = db.open(f);
    EXPECT_EQ(opened, GetParam().opens);
    EXPECT_EQ(f.isOpen(), !opened);  // the file stays with the caller on failure
    if (opened) {
        EXPECT_EQ(db.verify(), GetParam().verifies);
        // Each of these files is whole exactly when its spot check passes.
        EXPECT_EQ(db.checkWhole(), GetParam().verifies);
    }
    // On a failed open this still runs; the returned handle closes when it leaves scope.
    host::File back = db.takeFileHandle();
}

std::vector<std::uint8_t> badSharedTable()
{
    return {3, 0, 'A', 'B', 1};  // three entries announced, one cut short
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenAndVerify,
    ::testing::Values(
        OpenCase{"Sound", true, true, [](NavDbWriter&) {}},
        OpenCase{"NoCells", true, true, [](NavDbWriter& w) { w = NavDbWriter(); }},
        OpenCase{"IdentIndexOffsetIntoTheHeader", false, false, [](NavDbWriter& w) { w.identIndexOffsetOverride = 100; }},
        OpenCase{"SoundSharedTable", true, true,
                 [](NavDbWriter& w) {
                     // A table that announces one entry, followed by 20 filler bytes, opens and
                     // passes, unlike badSharedTable's three announced entries.
                     std::vector<std::uint8_t> t{1, 0, 'A', 'B', 1};
                     t.resize(t.size() + 20, 7);
                     w.setSharedTable(t);
                 }},
        OpenCase{"BadSharedTable", false, false, [](NavDbWriter& w) { w.setSharedTable(badSharedTable()); }},
        OpenCase{"SharedTablePastEnd", false, false, [](NavDbWriter& w) { w.sharedTableOffsetOverride = 0x7000000; }},
        OpenCase{"CutOffsetTable", false, false, [](NavDbWriter&) {}, 8 + 8 + 10 + 1 + 4000},
        OpenCase{"NegativeOffset", true, false, [](NavDbWriter& w) { w.cellOffsetOverrides[100] = -5; }},
        OpenCase{"BadSmallestCell", true, false,
                 [](NavDbWriter& w) {
                     // The raw cell-0 block declares 99 unpacked bytes for 3, and the writer is
                     // reset so cell 0 and the cell at 40S, 100W are the only cells.
                     NavDbWriter::RawBlock rb;
                     rb.kind = 0;
                     rb.unpacked = {1, 2, 3};
                     rb.declaredUnpacked = 99;
                     w = NavDbWriter();
                     w.addRawBlock(0, rb);
                     w.addPointDegrees(0, -40, -100, {2});
                 }},
        OpenCase{"BadLargestCell", true, false,
                 [](NavDbWriter& w) {
                     NavDbWriter::RawBlock rb;
                     rb.kind = 0;
                     // Four stored bytes that are not a zlib stream, placed in cell 2047, the last
                     // cell number.
                     rb.storedBytes = std::vector<std::uint8_t>{9, 9, 9, 9};
                     w.addRawBlock(2047, rb);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Each quadrant is a 90 by 180 table of int16 read at row * 180 + column.
TEST_F(NavDatabaseTest, GridMora)
{
    NavDbWriter w;
    std::vector<std::int16_t> ne(16200, 0), nw(16200, 0), sw(16200, 0);
    ne[0 * 180 + 179] = 11;
    sw[89 * 180 + 179] = 22;
    nw[10 * 180 + 0] = 33;
    nw[11 * 180 + 0] = 44;
    w.setMoraQuadrant(1, ne);
    w.setMoraQuadrant(0, nw);
    w.setMoraQuadrant(2, sw);
    ASSERT_TRUE(openWritten(w));
    // (0, 179) reads quadrant 1 at row 0, column 179; (-1, -1) reads quadrant 2 at row 89, column
    // 179; (10, 180) reads quadrant 0 at row 10, column 0, and not the 44 one row further.
    EXPECT_EQ(db.gridMora(0, 179), 11);
    EXPECT_EQ(db.gridMora(-1, -1), 22);
    EXPECT_EQ(db.gridMora(90, 0), kNoGridMora);
    EXPECT_EQ(db.gridMora(10, 180), 33);
    EXPECT_EQ(db.gridMora(-10, 10), kNoGridMora);  // no south-east table
    EXPECT_EQ(db.gridMora(10, 181), kNoGridMora);
}

TEST_F(NavDatabaseTest, QuadrantAtOffsetZeroIsTriedAgain)
{
    NavDbWriter w;
    ASSERT_TRUE(openWritten(w));
    // A file without quadrants keeps offset zero; the look-up is tried again on each call, and the
    // second one must give kNoGridMora as the first did.
    EXPECT_EQ(db.gridMora(5, 5), kNoGridMora);
    EXPECT_EQ(db.gridMora(5, 5), kNoGridMora);
}

// Damaged blocks: no record, no crash, tried again later, a sound block beside it still loads.
struct DamageCase {
    const char* name;
    std::function<NavDbWriter::RawBlock()> block;
};

class DamagedBlock : public NavDatabaseTest, public ::testing::WithParamInterface<DamageCase> {};

// Wraps unpacked bytes as a block of kind 1, the kind each damage case spoils.
NavDbWriter::RawBlock raw(std::vector<std::uint8_t> bytes)
{
    NavDbWriter::RawBlock rb;
    rb.kind = 1;
    rb.unpacked = std::move(bytes);
    return rb;
}

TEST_P(DamagedBlock, GivesNothingAndSparesItsNeighbour)
{
    TestDecoderScope k1(1);
    NavDbWriter w;
    w.addPointDegrees(0, 1, 1, {5});
    w.addPointDegrees(0, -40, -100, {6});
    // The damaged kind-1 block goes into the same cell as the sound kind-0 point at 1N, 1E.
    w.addRawBlock(w.cellOf(3, geoAngleFromLatitude(1), geoAngleFromLongitude(1)), GetParam().block());
    ASSERT_TRUE(openWritten(w));
    const std::uint32_t cell = w.cellOf(3, geoAngleFromLatitude(1), geoAngleFromLongitude(1));
    // Indexes 0 to 2 cover every record count the damaged blocks announce up to their tables'
    // ends, and none of them yields a record.
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(db.getRecord(cell, 1, i), nullptr);
    EXPECT_EQ(query(89, -179, -89, 179, 1).size(), 0u);
    GeoAngle32 lat, lon;
    EXPECT_FALSE(db.getRecordPosition(cell, 1, 0, lat, lon));
    // The sound kind-0 block in the same cell still loads, so the failure stays with its own
    // block.
    EXPECT_EQ(tagOf(cell, 0, 0), 5);
    // The spot check unpacks only the first block of the cell; the whole check finds this one.
    EXPECT_TRUE(db.verify());
    EXPECT_FALSE(db.checkWhole());
}

std::vector<std::uint8_t> block(std::uint32_t n, std::uint32_t b, std::vector<std::uint8_t> tail)
{
    // A block header with counts n and b and empty tables, followed by a raw tail that the counts
    // claim far more or less of than the tail holds.
    std::vector<std::uint8_t> v = NavDbWriter::blockBytes(n, b, {}, {}, {});
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedBlock,
    ::testing::Values(
        DamageCase{"BoxesMoreThanRecords", [] { return raw(block(1, 2, std::vector<std::uint8_t>(40, 0))); }},
        DamageCase{"PointTablePastEnd", [] { return raw(block(1000, 0, std::vector<std::uint8_t>(16, 0))); }},
        DamageCase{"HugeCountOverflow", [] { return raw(block(0x20000000, 0, std::vector<std::uint8_t>(16, 0))); }},
        DamageCase{"BoxTablePastEnd", [] { return raw(block(2, 2, std::vector<std::uint8_t>(20, 0))); }},
        DamageCase{"PrefixPastEnd",
                   [] { return raw(NavDbWriter::blockBytes(1, 0, {{{0, 0}}}, {}, {})); }},
        DamageCase{"BodyPastEnd",
                   [] {
                       // The last body byte is dropped, so the body announced for record 0 ends
                       // past the block.
                       auto v = NavDbWriter::blockBytes(1, 0, {{{0, 0}}}, {}, {{1, 2, 3}});
                       v.pop_back();
                       return raw(v);
                   }},
        DamageCase{"FourBytePrefix",
                   [] {
                       auto v = NavDbWriter::blockBytes(1, 0, {{{0, 0}}}, {}, {});
                       // A body length prefix spread over four bytes, followed by one more byte.
                       v.insert(v.end(), {0x81, 0x80, 0x80, 0x00, 1});
                       return raw(v);
                   }},
        DamageCase{"StoredSizeTooLarge",
                   [] {
                       auto rb = raw(NavDbWriter::blockBytes(1, 0, {{{0, 0}}}, {}, {{1}}));
                       // A stored size of 0xA00001 is declared, larger than the bytes that follow.
                       rb.declaredStored = 0xA00001;
                       return rb;
                   }},
        DamageCase{"UnpackedSizeTooLarge",
                   [] {
                       auto rb = raw(NavDbWriter::blockBytes(1, 0, {{{0, 0}}}, {}, {{1}}));
                       rb.declaredUnpacked = 0xA00001;
                       return rb;
                   }},
        DamageCase{"UnpackOfWrongLength",
                   [] {
                       auto rb = raw(NavDbWriter::blockBytes(1, 0, {{{0, 0}}}, {}, {{1}}));
                       // The declared unpacked size is one byte more than the stream unpacks to.
                       rb.declaredUnpacked = static_cast<std::uint32_t>(rb.unpacked.size() + 1);
                       return rb;
                   }},
        DamageCase{"NotZlib",
                   [] {
                       // Five stored bytes that are not a zlib stream, with 20 unpacked bytes
                       // declared.
                       auto rb = raw({});
                       rb.storedBytes = std::vector<std::uint8_t>{1, 2, 3, 4, 5};
                       rb.declaredUnpacked = 20;
                       return rb;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavDatabaseTest, BlockThatFailedIsTriedAgainOnTheNextRequest)
{
    NavDbWriter w;
    w.addPointDegrees(0, 1, 1, {5});
    w.addPointDegrees(0, -40, -100, {6});
    std::string sound;
    ASSERT_TRUE(w.build(sound));
    const std::uint32_t cell = w.location(0).cell;
    // The block's zlib bytes spoiled in place: the same size, so only the block differs.
    std::string damaged = sound;
    // The search starts past a 27-byte header with an empty title and the 2048 four-byte cell
    // offsets, so the first zlib header found opens the first block in the file.
    const std::size_t at = sound.find("\x78\xDA", 8 + 8 + 10 + 1 + 2048 * 4);
    ASSERT_NE(at, std::string::npos);
    // Six bytes after the zlib header are inverted in place, so the file keeps its size and every
    // offset stays valid.
    for (std::size_t i = at + 2; i < at + 8; ++i) damaged[i] = static_cast<char>(~damaged[i]);
    put("nav.db", damaged);
    host::File f = openFlash(L"nav.db");
    ASSERT_TRUE(db.open(f));
    const std::uint32_t other = w.location(1).cell;
    // The spoiled block belongs to whichever of the two cells starts at or after it: if it lies
    // before the second point's cell, it is the first point's.
    const std::uint32_t failing = at < static_cast<std::size_t>(db.cellOffset(other)) ? cell : other;
    const std::uint8_t tag = failing == cell ? 5 : 6;
    EXPECT_EQ(tagOf(failing, 0, 0), 0);
    // A second request fails the same way, so a failure is read again from the file each time.
    EXPECT_EQ(tagOf(failing, 0, 0), 0);
    // The file mended under the open handle: the next request loads the block.
    put("nav.db", sound);
    // Restoring the sound bytes under the same open handle lets the next request unpack the block
    // and give its tag, 5 or 6.
    EXPECT_EQ(tagOf(failing, 0, 0), tag);
}

TEST_F(NavDatabaseTest, ReferencesGoOneLevelOnly)
{
    // Cell 5, kind 3: 0 self-reference, 1 reference to 2, 2 reference to 3, 3 a whole body,
    // 4 reference to 3, 5 a body that fails to load, 6 and 7 references to each other.
    auto ref = [](std::uint16_t cell, std::uint16_t index) {
        // A reference body: byte 255, then the target's cell and index, each as two little-endian
        // bytes.
        return std::vector<std::uint8_t>{255, static_cast<std::uint8_t>(cell), static_cast<std::uint8_t>(cell >> 8),
                                         static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8)};
    };
    // All eight records share one box, so the boxes play no part in what resolves.
    std::vector<std::array<GeoAngle32, 4>> boxes(8, {0, 1000, 0, 1000});
    NavDbWriter::RawBlock rb;
    rb.kind = 3;
    rb.unpacked = NavDbWriter::blockBytes(8, 8, {}, boxes,
                                          {ref(5, 0), ref(5, 2), ref(5, 3), {9}, ref(5, 3), {0xEE}, ref(5, 7), ref(5, 6)});
    NavDbWriter w;
    w.addRawBlock(5, rb);
    ASSERT_TRUE(openWritten(w));
    EXPECT_EQ(db.getRecord(5, 3, 0), nullptr);
    EXPECT_EQ(db.getRecord(5, 3, 1), nullptr);  // two hops
    NavRecord* whole = db.getRecord(5, 3, 3);
    NavRecord* viaRef = db.getRecord(5, 3, 4);
    EXPECT_EQ(whole, viaRef);
    EXPECT_EQ(db.getRecord(5, 3, 1), nullptr);  // still nothing once its target's target is cached
    EXPECT_EQ(db.getRecord(5, 3, 5), nullptr);
    EXPECT_EQ(db.getRecord(5, 3, 6), nullptr);  // a two-hop cycle
    EXPECT_EQ(db.getRecord(5, 3, 7), nullptr);
    // Record 2 points straight at record 3, one hop, so it resolves to the same object as records
    // 3 and 4.
    NavRecord* two = db.getRecord(5, 3, 2);
    EXPECT_EQ(two, whole);
    // The three pointers are the same object held three times, so each reference is released.
    for (NavRecord* r : {whole, viaRef, two})
        if (r) r->release();
}

TEST_F(NavDatabaseTest, CachedRecordLivesUntilTheDatabaseIsDeleted)
{
    NavDbWriter w;
    w.addPointDegrees(0, 1, 1, {5});
    // The destroyed counter is shared by all tests, so only its growth within this test is
    // checked.
    const int before = TestRecord::destroyed.load();
    {
        auto* d = new NavDatabase;
        std::string bytes;
        ASSERT_TRUE(w.build(bytes));
        put("c.db", bytes);
        host::File f = openFlash(L"c.db");
        ASSERT_TRUE(d->open(f));
        NavRecord* r = d->getRecord(w.location(0).cell, 0, 0);
        ASSERT_NE(r, nullptr);
        // The one reference left after release is the cache's, so the record must still be alive.
        EXPECT_EQ(r->release(), 1u);
        EXPECT_EQ(TestRecord::destroyed.load(), before);
        // The handle is taken back before delete, and deleting the database drops the cache's
        // reference and destroys the record.
        host::File back = d->takeFileHandle();
        delete d;
    }
    EXPECT_EQ(TestRecord::destroyed.load(), before + 1);
}

TEST(MapDatabaseMagic, Kinds)
{
    EXPECT_STREQ(mapDatabaseMagic(5), "ZUVWATERDB");
    EXPECT_STREQ(mapDatabaseMagic(6), "ZUVROADDB");
    EXPECT_STREQ(mapDatabaseMagic(7), "ZUVRAILDB");
    EXPECT_STREQ(mapDatabaseMagic(8), "ZUVPOPPLACEDB");
    EXPECT_EQ(mapDatabaseMagic(4), nullptr);
}

}  // namespace

namespace {

// A file with records in five cells, a grid-MORA quadrant and identifiers: the whole check passes
// it, and finds each damage the spot check (smallest and largest cell only) lets through.
struct WholeCheckDamage {
    const char* name;
    // Changes the built bytes; db is the sound file opened, for where things lie.
    std::function<void(std::string& bytes, NavDatabase& db, std::uint32_t middleCell)> damage;
    int spotCheck;  // 1 passes, 0 fails, -1 either (where the cut falls)
};

class WholeCheck : public UnitRootFixture, public ::testing::WithParamInterface<WholeCheckDamage> {};

TEST_P(WholeCheck, FindsDamageTheSpotCheckMisses)
{
    // Five cells at 10N, 60 degrees apart, each get 40 airports with identifiers, and quadrant 0
    // gets a MORA table.
    NavDbWriter w;
    const double longitudes[] = {-120, -60, 0, 60, 120};
    std::uint32_t noise = 61;
    std::vector<std::uint32_t> cells;
    for (int i = 0; i < 5; ++i) {
        cells.push_back(w.cellOf(3, geoAngleFromLatitude(10), geoAngleFromLongitude(longitudes[i])));
        for (int j = 0; j < 40; ++j) {
            // An airport whose name is noise, so that blocks do not pack small.
            std::string name(150, ' ');
            // A linear congruential step updates noise, and its top byte modulo 26 picks a letter,
            // so the names do not pack small.
            for (char& x : name) x = static_cast<char>('A' + ((noise = noise * 1103515245u + 12345u) >> 24) % 26);
            // The identifier joins K and 100 * i + j, so i = 2, j = 7 gives K207 and no two are
            // alike.
            const std::string ident = std::string("K").append(std::to_string(100 * i + j));
            // Airports 0.01 degrees apart stay inside their cell at 10N.
            w.addIdent(w.addPointDegrees(0, 10 + j * 0.01, longitudes[i],
                                         mapTestAirportBody(new AirportRecord(nullptr, name.c_str(), ident.c_str(), nullptr,
                                                                              nullptr, 0, 0, 0, 100, 0, 0))),
                       ident);
        }
    }
    w.setMoraQuadrant(0, std::vector<std::int16_t>(90 * 180, 45));
    std::string bytes;
    ASSERT_TRUE(w.build(bytes));

    put("whole.db", bytes);
    {
        host::File f = openFlash(L"whole.db");
        NavDatabase sound;
        ASSERT_TRUE(sound.open(f));
        EXPECT_TRUE(sound.verify());
        EXPECT_TRUE(sound.checkWhole());
        // The cell whose directory lies between the others: the spot check never reads it.
        std::sort(cells.begin(), cells.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return sound.cellOffset(a) < sound.cellOffset(b); });
        // Sorted by directory offset, the third of the five cells lies between the others, so
        // neither the smallest nor the largest is it.
        const std::uint32_t middle = cells[2];
        ASSERT_NE(sound.cellOffset(middle), 0);
        // The damage is computed from the sound file's own offsets, before those bytes are put
        // back as damaged.db.
        GetParam().damage(bytes, sound, middle);
        host::File back = sound.takeFileHandle();
    }
    put("damaged.db", bytes);
    host::File f = openFlash(L"damaged.db");
    NavDatabase db;
    // Only the cut cases may fail to open; every other damage must open and reach the checks
    // below.
    if (!db.open(f)) {
        // A cut that reaches the identifier index fails the open already.
        EXPECT_EQ(GetParam().spotCheck, -1) << "only a cut file may fail to open";
        return;
    }
    const bool spot = db.verify();
    // A spotCheck of -1 leaves the spot check's result unasserted, because where the cut falls
    // decides it.
    if (GetParam().spotCheck >= 0) {
        EXPECT_EQ(spot, GetParam().spotCheck == 1);
    }
    // Every kind of damage here must fail the whole check.
    EXPECT_FALSE(db.checkWhole());
    host::File back = db.takeFileHandle();
}

// Flips bit 4 of one byte, after asserting the position lies inside the bytes.
void flipAt(std::string& bytes, std::size_t at)
{
    ASSERT_LT(at, bytes.size());
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeCheck,
    ::testing::Values(
        WholeCheckDamage{"MiddleBlockByteFlipped",
                         [](std::string& b, NavDatabase& db, std::uint32_t middle) {
                             // As these offsets take it, a cell's directory starts with a one-byte
                             // block count, then a nine-byte entry whose block bytes follow it;
                             // this flips the 21st byte of the middle cell's first block, which
                             // the spot check never reads.
                             flipAt(b, static_cast<std::size_t>(db.cellOffset(middle)) + 1 + 9 + 20);
                         },
                         1},
        WholeCheckDamage{"MiddleBlockStatedSizeWrong",
                         [](std::string& b, NavDatabase& db, std::uint32_t middle) {
                             // The low byte of the entry's unpacked size.
                             flipAt(b, static_cast<std::size_t>(db.cellOffset(middle)) + 1 + 5);
                         },
                         1},
        WholeCheckDamage{"MiddleBlockZlibCheckWrong",
                         [](std::string& b, NavDatabase& db, std::uint32_t middle) {
                             // at is the directory entry; the stored size is read from the three
                             // bytes at at + 1 as a little-endian number.
                             const std::size_t at = static_cast<std::size_t>(db.cellOffset(middle)) + 1;
                             const std::uint32_t stored = static_cast<std::uint8_t>(b[at + 1]) |
                                                          static_cast<std::uint8_t>(b[at + 2]) << 8 |
                                                          static_cast<std::uint8_t>(b[at + 3]) << 16;
                             // The stream starts at at + 9, so with a stored size of 300 the byte
                             // flipped is at + 308.
                             flipAt(b, at + 9 + stored - 1);  // the last byte of its Adler-32
                         },
                         1},
        WholeCheckDamage{"MoraQuadrantByteFlipped",
                         [](std::string& b, NavDatabase& db, std::uint32_t) {
                             // Flips the byte ten past quadrant 0's offset, which the spot check
                             // does not read.
                             flipAt(b, static_cast<std::size_t>(db.moraOffset(0)) + 4 + 6);
                         },
                         1},
        WholeCheckDamage{"CellDirectoryInTheHeader",
                         [](std::string& b, NavDatabase& db, std::uint32_t middle) {
                             // The middle cell's entry in the offset table now points into the header.
                             const std::int32_t offset = db.cellOffset(middle);
                             std::size_t at = 0;
                             // Scans from byte 8 for the first four-byte word equal to the middle
                             // cell's offset, taken as that cell's entry in the offset table.
                             for (std::size_t i = 8; i + 4 <= b.size() && at == 0; ++i) {
                                 std::int32_t v = 0;
                                 std::memcpy(&v, b.data() + i, 4);
                                 if (v == offset) at = i;
                             }
                             ASSERT_NE(at, 0u);
                             // 12 points inside the header, where no directory can start; the spot
                             // check reads only the smallest and largest cells and still passes.
                             const std::int32_t header = 12;
                             std::memcpy(b.data() + at, &header, 4);
                         },
                         1},
        // Read as "no index", the file's airports are all lost to look-ups by identifier.
        WholeCheckDamage{"IdentIndexOffsetZeroed",
                         [](std::string& b, NavDatabase& db, std::uint32_t) {
                             // After magic, version, flags, the version-3 fields, the title and the
                             // 2048 cell offsets.
                             const std::size_t at = 8 + 4 + 4 + 10 + 1 + static_cast<std::uint8_t>(b[26]) + 4 * 2048;
                             std::uint32_t offset = 0;
                             std::memcpy(&offset, b.data() + at, 4);
                             ASSERT_EQ(offset, db.identIndexOffset());
                             ASSERT_NE(offset, 0u);
                             std::memset(b.data() + at, 0, 4);
                         },
                         1},
        WholeCheckDamage{"CutShortByOneByte", [](std::string& b, NavDatabase&, std::uint32_t) { b.pop_back(); }, -1},
        WholeCheckDamage{"CutToHalf", [](std::string& b, NavDatabase&, std::uint32_t) { b.resize(b.size() / 2); }, -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
