/*
 * Builds states files with StatesDbWriter, or from hand-written blocks and bodies, stores them
 * under the flash root, and checks what StatesDatabase makes of them. The fixture's openWritten
 * builds, stores and opens a file, optionally verifying it. query lists (cell, index) pairs for an
 * area, and classOf fetches one polygon, reads its class byte and releases it. The tests cover
 * header statuses, failed opens that leave the file open, the order of the cell grid, one-level
 * references, damaged blocks beside sound ones, verify, and how long cached records live.
 */
#include "navdb/obj_buf.h"
#include "navdb/states_database.h"
#include "navdb/writer/states_db_writer.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using StatesBytes = std::vector<std::uint8_t>;
using StatesRun = StatesDbWriter::Run;

// Read-only and only for a file that already exists, so a name that was never stored cannot be
// created here.
host::File openStatesFlash(const std::wstring& name)
{
    return host::File::open(L"\\FlashFX Disk\\" + name, host::Access::read, host::Share::read,
                            host::Disposition::openExisting);
}

// A kind-0 block of boxed records (all boxes the same small square near 0/0).
NavDbWriter::RawBlock statesRawBlock(const std::vector<StatesBytes>& bodies, std::uint32_t kind = 0)
{
    // The record count is passed as both counts, so every record in the block gets a box.
    NavDbWriter::RawBlock rb;
    rb.kind = kind;
    std::vector<std::array<GeoAngle32, 4>> boxes(bodies.size(), {0, 1000, 0, 1000});
    rb.unpacked = NavDbWriter::blockBytes(static_cast<std::uint32_t>(bodies.size()),
                                          static_cast<std::uint32_t>(bodies.size()), {}, boxes, bodies);
    return rb;
}

// A whole polygon body of one polygon, one part, one run from `start` to `end`.
StatesBytes statesOneRunBody(std::uint8_t classByte, std::uint32_t start, std::uint32_t end)
{
    return StatesDbWriter::outlineBody(classByte, {{{{start, end}}}});
}

class StatesDatabaseTest : public UnitRootFixture {
protected:
    // Shared by the fixture's helpers; each test starts with a new fixture and so a new database.
    StatesDatabase db;

    // Builds, installs and opens the writer's file; the open's result.
    bool openWritten(StatesDbWriter& w, bool verify = true)
    {
        std::string bytes, why;
        // A failed build is recorded as a test failure, but the open is still attempted.
        EXPECT_TRUE(w.build(bytes, &why)) << why;
        put("states.db", bytes);
        host::File f = openStatesFlash(L"states.db");
        const bool opened = db.open(f);
        // A successful open leaves f closed, with the database now holding the file; a failed one
        // leaves f open.
        EXPECT_EQ(f.isOpen(), !opened);
        // verify runs only when it is requested and the open succeeded.
        return opened && (!verify || db.verify());
    }

    // A writer with ten shared points along the equator, 0.1 degree apart.
    static StatesDbWriter equatorWriter()
    {
        StatesDbWriter w;
        // Latitude first: every point is at 0.5 N, from 0.5 E to 1.4 E. Runs can therefore name
        // indices 0 to 9, and an index of 10 is past the table.
        for (int i = 0; i < 10; ++i) w.addSharedPointDegrees(0.5, 0.1 * i + 0.5);
        return w;
    }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> query(double n, double w, double s, double e,
                                                               std::uint32_t kind = 0)
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        // Arguments go north, west, south, east, with latitude and longitude converted separately.
        NavQueryResultPtr r(db.queryArea(geoAngleFromLatitude(n), geoAngleFromLongitude(w), geoAngleFromLatitude(s),
                                         geoAngleFromLongitude(e), kind));
        EXPECT_TRUE(r);
        if (!r) return out;
        NavQueryIterator it;
        for (it.begin(*r); !it.atEnd(); it.next()) out.emplace_back(it.cell(), it.index());
        // The iterator must visit exactly as many entries as the result reports.
        EXPECT_EQ(out.size(), r->total());
        return out;
    }

    StatesPolygon* polygon(std::uint32_t cell, std::uint32_t index)
    {
        // Always asks for kind 0, and treats whatever comes back as a polygon.
        return static_cast<StatesPolygon*>(db.getRecord(cell, 0, index));
    }

    // The class byte of a record (-1 when there is none), releasing it again.
    int classOf(std::uint32_t cell, std::uint32_t index)
    {
        StatesPolygon* p = polygon(cell, index);
        if (!p) return -1;
        const int c = p->classByte();
        // Released after the class byte has been read, so the helper leaves the reference count as
        // it found it.
        releaseStateOutline(p);
        return c;
    }
};

TEST_F(StatesDatabaseTest, WriterMadeOutlineSpansCellsAsOneObjectAndWritesBackItsBody)
{
    StatesDbWriter w;
    w.header.title = "Invented states";
    w.header.year = 2024;
    w.header.month = 1;
    w.header.day = 5;
    // A square from 1 to 9 degrees east across the cell border at 5.625.
    const std::uint32_t a = w.addSharedPointDegrees(1, 1), b = w.addSharedPointDegrees(1, 9);
    const std::uint32_t c = w.addSharedPointDegrees(4, 9), d = w.addSharedPointDegrees(4, 1);
    // Polygon 0 has one part with runs a to c and d to d. Polygon 1 has two parts: c to b, then an
    // empty part.
    const StatesDbWriter::Outline outline = {{{{a, c}, {d, d}}}, {{{c, b}}, {}}};
    // Class byte 7; id is used later to find the home cell and index the writer gave the outline.
    const std::size_t id = w.addOutline(7, outline);
    ASSERT_TRUE(openWritten(w));
    EXPECT_STREQ(db.title(), "Invented states");
    // The date is written year-month-day with zero padding, so 2024, 1 and 5 become "2024-01-05".
    EXPECT_STREQ(db.dateText(), "2024-01-05");
    EXPECT_EQ(db.sharedPointCount(), 4u);
    EXPECT_EQ(db.sharedPoints()[b].longitude, geoAngleFromLongitude(9));

    // This box covers both cells the square crosses, so the one outline is listed twice.
    const auto found = query(5, 0, 0, 10);
    ASSERT_EQ(found.size(), 2u);
    // The first entry listed is the outline's home cell.
    EXPECT_EQ(found[0].first, w.location(id).cell);
    std::set<StatesRecord*> objects;
    for (auto [cell, index] : found) {
        StatesRecord* r = db.getRecord(cell, 0, index);
        ASSERT_NE(r, nullptr);
        objects.insert(r);
        releaseStateOutline(r);
    }
    ASSERT_EQ(objects.size(), 1u);

    StatesPolygon* p = polygon(w.location(id).cell, w.location(id).index);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind(), 0u);
    EXPECT_EQ(p->refCount(), 3u);  // the caller and the caches of both cells
    EXPECT_EQ(p->classByte(), 7);
    ASSERT_EQ(p->polygonCount(), 2u);
    ASSERT_EQ(p->polygon(0).partCount, 1u);
    ASSERT_EQ(p->polygon(0).parts[0].runCount, 2u);
    EXPECT_EQ(p->polygon(0).parts[0].runs[0].end, c);
    EXPECT_EQ(p->polygon(0).parts[0].runs[1].start, d);
    EXPECT_EQ(p->polygon(0).parts[0].projected, nullptr);
    EXPECT_EQ(p->polygon(1).partCount, 2u);
    EXPECT_EQ(p->polygon(1).parts[1].runCount, 0u);
    EXPECT_EQ(p->drawnFrameMark, 0);
    EXPECT_EQ(p->originGeneration, 0);
    EXPECT_FALSE(p->referenceSet());

    // Written back: the full body while at home, the reference form elsewhere.
    const StatesBytes body = StatesDbWriter::outlineBody(7, outline);
    // Pointing the reference at the record's own cell and index makes it write its full body; size
    // must match before serialising, since the buffer is sized from it.
    p->setReference(w.location(id).cell, w.location(id).index);
    ASSERT_EQ(p->size(), body.size());
    StatesBytes out(p->size());
    ObjBufWriter writer(out.data());
    p->serialise(writer);
    EXPECT_EQ(out, body);
    p->setReference(w.location(id).cell + 1, 0);
    // Giving a reference to another cell does not move the home cell.
    EXPECT_EQ(p->homeCell(), w.location(id).cell);
    ASSERT_EQ(p->size(), 5u);
    StatesBytes ref(5);
    ObjBufWriter refWriter(ref.data());
    p->serialise(refWriter);
    EXPECT_EQ(ref, StatesDbWriter::referenceBody(w.location(id).cell, w.location(id).index));
    releaseStateOutline(p);
}

// Cells are numbered row * 64 + column, with 5.625-degree steps. Row 0 starts at the equator and
// southern rows wrap to the top, so 9 N is row 1 and 9 S (-1.6 steps) is row 30. Columns wrap the
// same way: 175 E is column 31, 175 W is column 32, and 9 W is column 62.
TEST_F(StatesDatabaseTest, RowsFromTheSouthAndColumnsWrapping)
{
    StatesDbWriter w = equatorWriter();
    const StatesBytes body = statesOneRunBody(1, 0, 1);
    for (double lat : {9.0, 3.0, -3.0, -9.0}) w.addBoxDegrees(0, lat - 0.5, lat + 0.5, 0.2, 0.8, body);
    for (double lon : {175.0, -175.0, 0.0}) w.addBoxDegrees(0, 20, 21, lon, lon + 0.5, body);
    for (double lon : {9.0, 3.0, -3.0, -9.0}) w.addBoxDegrees(0, 40, 41, lon, lon + 0.5, body);
    ASSERT_TRUE(openWritten(w));
    // 10S to 10N: rows 30, 31, 0, 1 in that order.
    std::vector<std::uint32_t> rows;
    // Dividing by 64 gives the row of each entry, in the order the query lists them.
    for (auto [cell, index] : query(10, 0, -10, 1)) rows.push_back(cell / 64);
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{30, 31, 0, 1}));
    // 170E to 170W: both sides of the date line (columns 31 and 32), nothing between.
    std::vector<std::uint32_t> columns;
    // West is 170 E and east is 170 W, so the box crosses the date line; the box at 0 must not
    // appear.
    for (auto [cell, index] : query(25, 170, 15, -170)) columns.push_back(cell % 64);
    EXPECT_EQ(columns, (std::vector<std::uint32_t>{31, 32}));
    // 10W to 10E: the last columns, then the first.
    columns.clear();
    // The query walks west to east through the wrap, so the columns for 9 W and 3 W come before
    // those for 3 E and 9 E.
    for (auto [cell, index] : query(45, -10, 35, 10)) columns.push_back(cell % 64);
    EXPECT_EQ(columns, (std::vector<std::uint32_t>{62, 63, 0, 1}));
}

// damage fills the bytes, usually by building after a change. status is what readHeader must
// return, and titleNull says whether title() is then null.
struct StatesHeaderCase {
    const char* name;
    std::function<void(StatesDbWriter&, std::string&)> damage;
    int status;
    bool titleNull;
};

class StatesHeader : public StatesDatabaseTest, public ::testing::WithParamInterface<StatesHeaderCase> {};

TEST_P(StatesHeader, ReadHeaderStatusAndOpen)
{
    const StatesHeaderCase& k = GetParam();
    StatesDbWriter w = equatorWriter();
    w.header.title = "States";
    w.addOutline(0, {{{{0, 9}}}});
    std::string bytes;
    k.damage(w, bytes);
    put("states.db", bytes);
    {
        // A separate database that only reads the header, closed before the real open below.
        StatesDatabase header;
        host::File f = openStatesFlash(L"states.db");
        EXPECT_EQ(header.readHeader(f), k.status);
        if (k.status == kStatesHeaderOk) {
            EXPECT_EQ(header.title() == nullptr, k.titleNull);
            // None of these cases sets a date, so this is the writer's default.
            EXPECT_STREQ(header.dateText(), "2024-01-25");
        }
    }
    host::File f = openStatesFlash(L"states.db");
    // The statuses as the cases pair them: 0 opens, 1 means cut inside the magic or flags, 2
    // another magic, 3 version 2, 4 a header block ending in the title. Only 0 lets open succeed.
    EXPECT_EQ(db.open(f), k.status == kStatesHeaderOk);
    EXPECT_EQ(f.isOpen(), k.status != kStatesHeaderOk);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatesHeader,
    ::testing::Values(
        StatesHeaderCase{"Sound", [](StatesDbWriter& w, std::string& s) { w.build(s); }, 0, false},
        StatesHeaderCase{"EmptyTitle",
                         [](StatesDbWriter& w, std::string& s) {
                             // An empty title reads back as a null title(), not an empty string.
                             w.header.title.clear();
                             w.build(s);
                         },
                         0, true},
        StatesHeaderCase{"Version2",
                         [](StatesDbWriter& w, std::string& s) {
                             w.header.version = 2;
                             w.build(s);
                         },
                         3, false},
        StatesHeaderCase{"WrongMagic",
                         [](StatesDbWriter& w, std::string& s) {
                             w.header.magic = "ZUVSTATESDC";
                             w.build(s);
                         },
                         2, false},
        StatesHeaderCase{"CutInTheMagic",
                         [](StatesDbWriter& w, std::string& s) {
                             w.build(s);
                             // Seven bytes leaves the file short inside the magic.
                             s.resize(7);
                         },
                         1, false},
        StatesHeaderCase{"CutInTheFlags",
                         [](StatesDbWriter& w, std::string& s) {
                             w.build(s);
                             s.resize(11 + 6);
                         },
                         1, false},
        StatesHeaderCase{"HeaderBlockEndsInTheTitle",
                         [](StatesDbWriter& w, std::string& s) {
                             w.build(s);
                             s.resize(11 + 8 + 5 + 3);
                         },
                         4, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case damages the header's offsets or the shared-point table. open must refuse the file and
// leave the handle open.
TEST_F(StatesDatabaseTest, OpenFailsOnCutOffsetsOrABadSharedPointTable)
{
    struct Case {
        const char* name;
        std::function<void(StatesDbWriter&)> damage;
        std::size_t cutTo;  // 0: whole file
    };
    const Case cases[] = {
        {"cut in the cell offsets", [](StatesDbWriter&) {}, 11 + 8 + 5 + 6 + 100},
        // C x 8 is 2^32 + 8: 8 in 32-bit arithmetic.
        {"count times 8 past 32 bits", [](StatesDbWriter& w) { w.sharedCountOverride = 0x20000001u; }, 0},
        {"count past the limit", [](StatesDbWriter& w) { w.sharedCountOverride = 0xA00000u / 8 + 1; }, 0},
        {"stored size past the limit", [](StatesDbWriter& w) { w.sharedStoredOverride = 0xA00001u; }, 0},
        {"count not what the bytes unpack to", [](StatesDbWriter& w) { w.sharedCountOverride = 11; }, 0},
        {"not zlib", [](StatesDbWriter& w) { w.sharedStoredBytes = StatesBytes{1, 2, 3, 4}; }, 0},
        {"table past the end of the file", [](StatesDbWriter& w) { w.sharedTableOffsetOverride = 0x100000; }, 0},
    };
    for (const Case& k : cases) {
        StatesDbWriter w = equatorWriter();
        w.header.title = "States";
        k.damage(w);
        std::string bytes, why;
        ASSERT_TRUE(w.build(bytes, &why)) << why;
        // Cut only when cutTo is non-zero.
        if (k.cutTo) bytes.resize(k.cutTo);
        put("states.db", bytes);
        host::File f = openStatesFlash(L"states.db");
        StatesDatabase d;
        EXPECT_FALSE(d.open(f)) << k.name;
        EXPECT_TRUE(f.isOpen()) << k.name;
    }
}

// With no shared points added, the offset is 0 and the database opens with no table. A run, even 0
// to 0, then gives no record, while a part with no runs still loads.
TEST_F(StatesDatabaseTest, SharedPointTableOffsetZeroOpensEmptyAndRunsAreThenRefused)
{
    StatesDbWriter w;
    w.addBoxDegrees(0, 0, 1, 0, 1, statesOneRunBody(1, 0, 0));
    w.addBoxDegrees(0, 0, 1, 0, 1, StatesDbWriter::outlineBody(2, {{{}}}));  // a part of no runs
    ASSERT_TRUE(openWritten(w));
    EXPECT_EQ(db.sharedPointTableOffset(), 0u);
    EXPECT_EQ(db.sharedPointCount(), 0u);
    EXPECT_EQ(db.sharedPoints(), nullptr);
    EXPECT_EQ(classOf(w.location(0).cell, w.location(0).index), -1);
    EXPECT_EQ(classOf(w.location(1).cell, w.location(1).index), 2);
}

// The kind-1 record is still listed by a kind-1 query, but getRecord returns records only for kind
// 0.
TEST_F(StatesDatabaseTest, OnlyKindZeroHasRecords)
{
    StatesDbWriter w = equatorWriter();
    w.addBoxDegrees(1, 0, 1, 0, 1, statesOneRunBody(1, 0, 1));
    w.addBoxDegrees(0, 0, 1, 0, 1, statesOneRunBody(3, 0, 1));
    ASSERT_TRUE(openWritten(w));
    EXPECT_EQ(query(1, 0, 0, 1, 1).size(), 1u);
    EXPECT_EQ(db.getRecord(w.location(0).cell, 1, w.location(0).index), nullptr);
    EXPECT_EQ(classOf(w.location(1).cell, w.location(1).index), 3);
    // A cell number equal to the cell count is out of range.
    EXPECT_EQ(db.getRecord(kStatesCellCount, 0, 0), nullptr);
    EXPECT_EQ(db.getRecord(w.location(1).cell, 0, 1), nullptr);  // past N
    EXPECT_EQ(db.getRecord(w.location(1).cell + 1, 0, 0), nullptr);  // empty cell
}

TEST_F(StatesDatabaseTest, ReferencesResolveOneLevel)
{
    // Cell 65 (row 1, column 1) holds eight records, 7 a whole body; cell 3 refers to them.
    StatesDbWriter w = equatorWriter();
    // Eight copies of a plain class-9 body; the entries below overwrite some of them.
    std::vector<StatesBytes> home(8, statesOneRunBody(9, 0, 1));
    home[7] = statesOneRunBody(41, 2, 3);
    home[0] = StatesDbWriter::referenceBody(65, 0);  // itself
    home[1] = StatesDbWriter::referenceBody(65, 2);  // 1 -> 2 -> 3: two hops
    home[2] = StatesDbWriter::referenceBody(65, 3);
    home[4] = StatesDbWriter::referenceBody(65, 5);  // 4 <-> 5: a two-hop cycle
    home[5] = StatesDbWriter::referenceBody(65, 4);
    home[6] = statesOneRunBody(9, 0, 10);  // a run past the shared points
    w.addRawBlock(65, statesRawBlock(home));
    // Entry 0 is a hand-written reference that is expected to resolve to record 7 of cell 65.
    // Entries 1 to 3 point at the bad run, past the eight records, and at an unwritten cell, and
    // entry 4 is cut short.
    w.addRawBlock(3, statesRawBlock({{255, 0x41, 0x00, 0x07, 0x00}, StatesDbWriter::referenceBody(65, 6),
                                     StatesDbWriter::referenceBody(65, 8), StatesDbWriter::referenceBody(70, 0),
                                     {255, 0x41, 0x00}}));
    ASSERT_TRUE(openWritten(w));
    StatesRecord* viaReference = db.getRecord(3, 0, 0);
    StatesRecord* direct = db.getRecord(65, 0, 7);
    ASSERT_NE(viaReference, nullptr);
    // Reached by a reference or directly, it is the same object.
    EXPECT_EQ(viaReference, direct);
    EXPECT_EQ(static_cast<StatesPolygon*>(direct)->classByte(), 41);
    EXPECT_EQ(db.getRecord(3, 0, 0), direct);
    // Three fetches (two direct and one via the reference) need three releases.
    releaseStateOutline(direct);
    releaseStateOutline(direct);
    releaseStateOutline(viaReference);
    for (std::uint32_t i : {0u, 1u, 4u, 5u, 6u}) EXPECT_EQ(db.getRecord(65, 0, i), nullptr) << i;
    // Record 2 refers to record 3, a whole body, so it resolves to class 9.
    EXPECT_EQ(classOf(65, 2), 9);  // one hop, to a whole body
    EXPECT_EQ(db.getRecord(65, 0, 1), nullptr) << "still nothing once the second hop is cached";
    for (std::uint32_t i : {1u, 2u, 3u, 4u}) EXPECT_EQ(db.getRecord(3, 0, i), nullptr) << i;
}

// Fault cases of a block or a body in cell 5 beside a sound record in cell 6.
struct StatesDamageCase {
    const char* name;
    // Makes the block stored in cell 5 for each case.
    std::function<NavDbWriter::RawBlock()> block;
};

class StatesDamagedBlock : public StatesDatabaseTest, public ::testing::WithParamInterface<StatesDamageCase> {};

TEST_P(StatesDamagedBlock, GivesNoRecordAndLeavesOthersAlone)
{
    StatesDbWriter w = equatorWriter();
    w.addRawBlock(6, statesRawBlock({statesOneRunBody(4, 0, 9)}));
    w.addRawBlock(5, GetParam().block());
    // Opened without verify; only the records are checked here.
    ASSERT_TRUE(openWritten(w, false));
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(db.getRecord(5, 0, i), nullptr) << i;
    EXPECT_EQ(classOf(6, 0), 4);
    // The widest box possible, to list every cell's entries.
    NavQueryResultPtr all(db.queryArea(INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, 0));
    ASSERT_TRUE(all);
    int inCell6 = 0;
    NavQueryIterator it;
    for (it.begin(*all); !it.atEnd(); it.next()) {
        if (it.cell() == 6) {
            ++inCell6;
        } else {
            EXPECT_EQ(classOf(it.cell(), it.index()), -1);  // listed only when the block loaded
        }
    }
    EXPECT_EQ(inCell6, 1);
}

// Takes the unpacked bytes as given, with the block's kind left at its default.
NavDbWriter::RawBlock statesRawBytes(StatesBytes unpacked)
{
    NavDbWriter::RawBlock rb;
    rb.unpacked = std::move(unpacked);
    return rb;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatesDamagedBlock,
    ::testing::Values(
        StatesDamageCase{"BoxedCountAboveN",
                         [] {
                             auto rb = statesRawBlock({{1, 0}});
                             rb.unpacked[4] = 2;
                             return rb;
                         }},
        StatesDamageCase{"TablesPastTheBlock", [] { return statesRawBytes({200, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}); }},
        StatesDamageCase{"HugeNWrapsIn32Bits", [] { return statesRawBytes({1, 0, 0, 0x20, 0, 0, 0, 0, 1, 1}); }},
        StatesDamageCase{"LengthPrefixOfFourBytes",
                         [] {
                             StatesBytes b = NavDbWriter::blockBytes(1, 0, {{{0, 0}}}, {}, {});
                             b.insert(b.end(), {0x81, 0x80, 0x80, 0x00, 1});
                             return statesRawBytes(b);
                         }},
        StatesDamageCase{"BodyPastTheBlock",
                         [] {
                             StatesBytes b = NavDbWriter::blockBytes(1, 0, {{{0, 0}}}, {}, {});
                             b.insert(b.end(), {0x10, 1, 1});
                             return statesRawBytes(b);
                         }},
        StatesDamageCase{"UnpackedSizeDeclaredLonger",
                         [] {
                             auto rb = statesRawBlock({statesOneRunBody(1, 0, 1)});
                             // Declares one byte more than the block unpacks to.
                             rb.declaredUnpacked = static_cast<std::uint32_t>(rb.unpacked.size() + 1);
                             return rb;
                         }},
        StatesDamageCase{"StoredSizeAboveTheLimit",
                         [] {
                             auto rb = statesRawBlock({statesOneRunBody(1, 0, 1)});
                             rb.declaredStored = 0xA00001;
                             return rb;
                         }},
        StatesDamageCase{"NotZlib",
                         [] {
                             auto rb = statesRawBlock({statesOneRunBody(1, 0, 1)});
                             rb.storedBytes = StatesBytes{1, 2, 3, 4, 5};
                             return rb;
                         }},
        StatesDamageCase{"BadBodies",
                         [] {
                             return statesRawBlock({
                                 {1, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 1},  // 2^32 - 1 polygons in a short body
                                 {1, 1, 0xFF, 0xFF, 0xFF, 0x7F},        // a huge part count
                                 {1, 1, 1, 0x80, 0x80, 0x80, 0x01, 0, 0, 0, 0},  // 2^21 runs, 4 bytes left
                                 // Cut before the second polygon's part count.
                                 {1, 2, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0},
                             });
                         }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatesDatabaseTest, ClassByte254AndEmptyPolygonsLoad)
{
    StatesDbWriter w = equatorWriter();
    // Four bodies: class 254 with no polygons, one polygon of no parts, a run from 9 back to 0,
    // and a class byte alone.
    w.addRawBlock(5, statesRawBlock({{254, 0}, {1, 1, 0}, statesOneRunBody(1, 9, 0), {0}}));
    ASSERT_TRUE(openWritten(w));
    EXPECT_EQ(classOf(5, 0), 254);
    EXPECT_EQ(classOf(5, 1), 1);
    EXPECT_EQ(classOf(5, 2), 1);  // a run walked backwards
    EXPECT_EQ(classOf(5, 3), -1);  // no polygon count
}

// Cell 5 is loaded before the handle is taken, so it still answers afterwards. Cell 900 was never
// loaded, and without the file it stays unloaded and gives nothing.
TEST_F(StatesDatabaseTest, AfterTakeFileHandleOnlyLoadedCellsAnswer)
{
    StatesDbWriter w = equatorWriter();
    w.addRawBlock(5, statesRawBlock({statesOneRunBody(5, 0, 1)}));
    w.addRawBlock(900, statesRawBlock({statesOneRunBody(6, 0, 1)}));
    w.addRawBlock(901, statesRawBlock({statesOneRunBody(7, 0, 1)}));
    ASSERT_TRUE(openWritten(w, false));
    EXPECT_EQ(classOf(5, 0), 5);
    host::File back = db.takeFileHandle();
    EXPECT_TRUE(back.isOpen());
    // Taking the handle leaves the database closed but keeps the cells it has cached.
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(classOf(5, 0), 5);
    EXPECT_FALSE(db.cellLoaded(900));
    EXPECT_EQ(db.getRecord(900, 0, 0), nullptr);
    EXPECT_FALSE(db.cellLoaded(900));
    EXPECT_EQ(classOf(900, 0), -1);
}

TEST_F(StatesDatabaseTest, VerifyChecksOffsetsAndTheOuterCells)
{
    struct Case {
        const char* name;
        std::function<void(StatesDbWriter&)> change;
        bool verified;
    };
    const Case cases[] = {
        {"sound", [](StatesDbWriter&) {}, true},
        {"no cells at all", [](StatesDbWriter& w) { w = equatorWriter(); }, true},
        {"a negative cell offset", [](StatesDbWriter& w) { w.cellOffsetOverrides[2000] = 0x80000000u; }, false},
        {"the last cell's first block broken",
         [](StatesDbWriter& w) {
             auto rb = statesRawBlock({statesOneRunBody(1, 0, 1)});
             rb.storedBytes = StatesBytes{9, 9, 9};
             // Cell 1500 becomes the highest cell written, and its only block cannot be unpacked.
             w.addRawBlock(1500, rb);
         },
         false},
        {"a cell offset past the end of the file", [](StatesDbWriter& w) { w.cellOffsetOverrides[0] = 0x7FFFFF00u; },
         false},
    };
    for (const Case& k : cases) {
        StatesDbWriter w = equatorWriter();
        w.addRawBlock(100, statesRawBlock({statesOneRunBody(1, 0, 1)}));
        w.addRawBlock(1000, statesRawBlock({statesOneRunBody(1, 0, 1)}));
        k.change(w);
        std::string bytes;
        ASSERT_TRUE(w.build(bytes));
        put("states.db", bytes);
        host::File f = openStatesFlash(L"states.db");
        StatesDatabase d;
        ASSERT_TRUE(d.open(f)) << k.name;
        EXPECT_EQ(d.verify(), k.verified) << k.name;
        EXPECT_FALSE(d.cellLoaded(100)) << k.name << ": trial cells are thrown away";
        // Handed back before d is destroyed.
        host::File back = d.takeFileHandle();
    }
}

TEST_F(StatesDatabaseTest, CachedRecordsLiveUntilTheDatabaseIsDeleted)
{
    StatesDbWriter w = equatorWriter();
    w.addRawBlock(5, statesRawBlock({statesOneRunBody(5, 0, 1)}));
    std::string bytes;
    ASSERT_TRUE(w.build(bytes));
    put("states.db", bytes);
    auto* d = new StatesDatabase;
    host::File f = openStatesFlash(L"states.db");
    ASSERT_TRUE(d->open(f));
    StatesRecord* r = d->getRecord(5, 0, 0);
    ASSERT_NE(r, nullptr);
    // Two references: the caller's and the cell cache's.
    EXPECT_EQ(r->refCount(), 2u);
    host::File back = d->takeFileHandle();
    delete d;
    // Deleting the database drops its cache's reference, so the caller's is the only one left.
    EXPECT_EQ(r->refCount(), 1u);
    releaseStateOutline(r);
    // A null pointer is accepted.
    releaseStateOutline(nullptr);
}

}  // namespace
