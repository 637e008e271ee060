/*
 * Tests identifier lookups, grid MORA lookups and the decoding of kind 14 and 15 records, using
 * databases written by NavDbWriter and reopened through NavDatabase. IdentLookupTable builds one
 * database per case in SetUp from the case's places. Its tests then run the nearest-match search
 * or a visitor over it. GridMoraTable writes an optional MORA quadrant and compares gridMoraAt
 * against a packed grid. Decode counts come from the shared TestRecord::decoded counter, so each
 * test compares the counter before and after its lookup.
 */
#include "base/geo/geodesy.h"
#include "navdb/ident_lookup.h"
#include "navdb/kind14_15_records.h"
#include "navdb/mora_grid.h"
#include "navdb/nav_database.h"
#include "navdb/writer/mora_writer.h"
#include "navdb/writer/nav_db_writer.h"
#include "record_body_bytes.h"
#include "support/unit_root_fixture.h"
#include "test_record_double.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reference point for every lookup; each place is built on this meridian, north of it.
constexpr double kLookupTestLat = 40.0;
constexpr double kLookupTestLon = -100.0;

struct LookupPlace {
    std::uint32_t kind;
    // Converted to degrees by dividing by 60, so 300 gives latitude 45 and 20 gives about 40.333.
    double northNm;  // distance north of the reference point
    std::uint8_t tag;
    const char* ident;
    bool boxed = false;  // a boxed record (a small square around the point): it has no position
};

struct LookupCase {
    const char* name;
    std::vector<LookupPlace> places;
    const char* ident;
    bool airportsOnly;
    float limitNm;
    int expectedTag;  // 0: none
    // Counts every record decoded during the lookup, so cases can show that farther or boxed
    // matches are skipped without decoding.
    int decodes;      // records decoded by the lookup (-1: not checked)
};

class IdentLookupTable : public UnitRootFixture, public ::testing::WithParamInterface<LookupCase> {
protected:
    // One scope for each record kind the cases write (0, 1 and 9); as members declared before db,
    // they are destroyed after it.
    TestDecoderScope k0{0}, k1{1}, k9{9};
    NavDatabase db;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        NavDbWriter w;
        for (const LookupPlace& p : GetParam().places) {
            const double lat = kLookupTestLat + p.northNm / 60.0, lon = kLookupTestLon;
            // A boxed place gets a square 0.01 degrees on each side of the point instead of a
            // position.
            w.addIdent(p.boxed ? w.addBoxDegrees(p.kind, lat - 0.01, lat + 0.01, lon - 0.01, lon + 0.01, {p.tag})
                               : w.addPointDegrees(p.kind, lat, lon, {p.tag}),
                       p.ident);
        }
        // A match without a position (an index past the points) is skipped.
        w.addIdentEntry({0, "XYZ", NavDbWriter::cellOf(3, geoAngleFromLatitude(40), geoAngleFromLongitude(-100)), 999});
        std::string bytes;
        // An ASSERT failure here stops SetUp, so the test body never runs on a half-built
        // database.
        ASSERT_TRUE(w.build(bytes));
        put("nav.db", bytes);
        host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        ASSERT_TRUE(db.open(f));
    }
};

TEST_P(IdentLookupTable, NearestWinsAndOnlyBetterCandidatesAreDecoded)
{
    const LookupCase& c = GetParam();
    // The counter only grows across tests, so only the difference from this snapshot is checked.
    const int decodedBefore = TestRecord::decoded.load();
    NavRecord* found = nullptr;
    if (c.airportsOnly)
        findNearestAirportByIdent(&db, found, c.ident, static_cast<float>(kLookupTestLat), static_cast<float>(kLookupTestLon));
    else
        findNearestRecordByIdent(&db, found, c.ident, static_cast<float>(kLookupTestLat),
                                 static_cast<float>(kLookupTestLon), c.limitNm);
    if (c.expectedTag == 0) {
        EXPECT_EQ(found, nullptr);
    } else {
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(static_cast<TestRecord*>(found)->tag(), c.expectedTag);
        // The caller owns the record it gets back and must release it.
        found->release();
    }
    if (c.decodes >= 0) {
        EXPECT_EQ(TestRecord::decoded.load() - decodedBefore, c.decodes);
    }
}

// A limitNm of 0 puts no bound on distance, since NearerOf300And20 still finds the place 20 nm
// away; the decode counts show a match no nearer than the best so far is not decoded, and equal
// distances keep the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentLookupTable,
    ::testing::Values(
        LookupCase{"NearerOf300And20", {{0, 300, 1, "XYZ"}, {0, 20, 2, "XYZ"}}, "XYZ", false, 0, 2, -1},
        LookupCase{"NoneWithin10", {{0, 300, 1, "XYZ"}, {0, 20, 2, "XYZ"}}, "XYZ", false, 10, 0, 0},
        LookupCase{"AirportFormNoLimit", {{0, 300, 1, "XYZ"}, {0, 20, 2, "XYZ"}}, "XYZ", true, 0, 2, -1},
        LookupCase{"EqualDistancesKeepTheFirst", {{0, 20, 1, "XYZ"}, {0, 20, 2, "XYZ"}}, "XYZ", false, 0, 1, 1},
        LookupCase{"NavaidAndFixGiveTheNearer", {{1, 50, 3, "ABC"}, {9, 30, 4, "ABC"}}, "ABC", false, 0, 4, -1},
        LookupCase{"AirportFormSkipsNavaidAndFix", {{1, 50, 3, "ABC"}, {9, 30, 4, "ABC"}}, "ABC", true, 0, 0, 0},
        LookupCase{"FartherNeverDecoded", {{0, 20, 1, "XYZ"}, {0, 300, 2, "XYZ"}, {0, 200, 3, "XYZ"}}, "XYZ", false, 0, 1, 1},
        LookupCase{"UnknownIdent", {{0, 20, 1, "XYZ"}}, "QQQ", false, 0, 0, 0},
        // The nearer match is boxed: skipped without being decoded, in both forms.
        LookupCase{"BoxedMatchSkipped", {{0, 5, 1, "XYZ", true}, {0, 20, 2, "XYZ"}}, "XYZ", false, 0, 2, 1},
        LookupCase{"BoxedMatchSkippedByTheAirportForm", {{0, 5, 1, "XYZ", true}, {0, 20, 2, "XYZ"}}, "XYZ", true, 0, 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

class IdentLookupVisitorRecorder : public NavIdentVisitor {
public:
    void visit(NavRecord* record, float distanceNm) override
    {
        // Records each match's tag and reported distance in visiting order.
        seen.emplace_back(static_cast<TestRecord*>(record)->tag(), distanceNm);
    }
    std::vector<std::pair<int, float>> seen;
};

class IdentLookupVisitor : public IdentLookupTable {};

TEST_P(IdentLookupVisitor, SeesEveryMatchWithItsDistance)
{
    IdentLookupVisitorRecorder v;
    // Reports only the two placed XYZ records; the extra XYZ entry with index 999 has no position
    // and is not visited.
    visitRecordsByIdent(&db, "XYZ", static_cast<float>(kLookupTestLat), static_cast<float>(kLookupTestLon), v);
    // TestRecord keeps no position, so the distance is to (0, 0).
    const double expected = computeGreatCircle(static_cast<float>(kLookupTestLat), static_cast<float>(kLookupTestLon), 0, 0, nullptr);
    ASSERT_EQ(v.seen.size(), 2u);
    EXPECT_EQ(v.seen[0].first, 2);  // the index's order: the southern point comes first in the block
    EXPECT_EQ(v.seen[1].first, 1);
    for (const auto& [tag, d] : v.seen) EXPECT_NEAR(d, expected, 0.01) << tag;
    NavRecord* none = nullptr;
    // A null database yields false rather than a lookup.
    EXPECT_FALSE(findNearestRecordByIdent(nullptr, none, "XYZ", 0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Visit, IdentLookupVisitor,
                         ::testing::Values(LookupCase{"TwoAirports", {{0, 300, 1, "XYZ"}, {0, 20, 2, "XYZ"}}, "XYZ", false, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Grid MORA: a database table (hundreds of feet) over a grid (feet).
struct MoraCase {
    const char* name;
    double lat, lon;
    // The database stores hundreds of feet: a value of 35 reads as 3500 feet.
    int dbQuadrant, dbIndex, dbValue;      // dbQuadrant -1: the database has no table
    int gridQuadrant, gridIndex, gridValue;
    bool expectedFound;
    int expectedFeet;
};

class GridMoraTable : public UnitRootFixture, public ::testing::WithParamInterface<MoraCase> {};

TEST_P(GridMoraTable, Cell)
{
    const MoraCase& c = GetParam();
    NavDbWriter w;
    if (c.dbQuadrant >= 0) {
        // Each quadrant holds 16200 cells (90 rows by 180 columns), all set to -32768 except the
        // one under test, which the cases treat as holding no value.
        std::vector<std::int16_t> values(16200, -32768);
        // Cell index is row * 180 + column; for 45.5, -93.2 that is 45 * 180 + 86, the column
        // being floor(-93.2) + 180.
        values[static_cast<std::size_t>(c.dbIndex)] = static_cast<std::int16_t>(c.dbValue);
        w.setMoraQuadrant(c.dbQuadrant, values);
    }
    std::string bytes;
    ASSERT_TRUE(w.build(bytes));
    put("nav.db", bytes);
    host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                    host::Disposition::openExisting);
    NavDatabase db;
    ASSERT_TRUE(db.open(f));
    std::array<std::vector<std::uint8_t>, 4> packed;
    for (int q = 0; q < 4; ++q) {
        MoraQuadrantValues values(16200, -32768);
        if (q == c.gridQuadrant) values[static_cast<std::size_t>(c.gridIndex)] = static_cast<std::int16_t>(c.gridValue);
        // Packs this quadrant so MoraGrid can read it; the packed vectors must outlive grid, which
        // only points into them.
        packed[static_cast<std::size_t>(q)] = packMoraQuadrant(values);
    }
    const MoraGrid::PackedQuadrant quadrants[4] = {{packed[0].data(), packed[0].size()},
                                                   {packed[1].data(), packed[1].size()},
                                                   {packed[2].data(), packed[2].size()},
                                                   {packed[3].data(), packed[3].size()}};
    MoraGrid grid(quadrants);
    std::int32_t feet = -1;
    // The database value wins where it has one (DatabaseHundreds gives 3500 over the grid's 9900);
    // otherwise the grid's value in feet is used.
    EXPECT_EQ(gridMoraAt(&db, grid, c.lat, c.lon, feet), c.expectedFound);
    EXPECT_EQ(feet, c.expectedFeet);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridMoraTable,
    ::testing::Values(
        MoraCase{"NorthWestRow45Column86", 45.5, -93.2, -1, 0, 0, 0, 45 * 180 + 86, 4100, true, 4100},
        MoraCase{"SouthernRow89", -0.5, 10.3, -1, 0, 0, 3, 89 * 180 + 10, 2200, true, 2200},
        MoraCase{"DatabaseHundreds", 45.5, -93.2, 0, 45 * 180 + 86, 35, 0, 45 * 180 + 86, 9900, true, 3500},
        MoraCase{"BuiltInWhereDatabaseHasNone", 45.5, -93.2, 1, 0, 12, 0, 45 * 180 + 86, 3500, true, 3500},
        MoraCase{"NeitherHasAValue", 45.5, -93.2, -1, 0, 0, 0, 0, 1000, false, 0},
        MoraCase{"Latitude90HasNoCell", 90.0, 10.0, 1, 89 * 180 + 10, 50, 1, 89 * 180 + 10, 5000, false, 0},
        MoraCase{"WholeNegativeDegreeIsItself", -1.0, -1.0, -1, 0, 0, 2, 89 * 180 + 179, 1700, true, 1700},
        MoraCase{"Longitude180IsMinus180", 10.5, 180.0, -1, 0, 0, 0, 10 * 180 + 0, 2500, true, 2500},
        MoraCase{"SouthPole", -90.0, 0.5, -1, 0, 0, 3, 0, 12000, true, 12000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridMoraBuiltIn, CommittedTableHoldsNoValuesAndRuleRoundsUp)
{
    // The built-in grid holds no value for any of these cells.
    for (auto [lat, lon] : {std::pair{45, -94}, std::pair{-1, -1}, std::pair{0, 0}, std::pair{89, 179}})
        EXPECT_EQ(gBuiltInMoraGrid.lookup(lat, lon), kNoMora);
    // The expected values fit a rule: up to 5000 feet, add 1000 and round up to a hundred (1234
    // gives 2300); above it, add 2000 (5001 gives 7001, rounded to 7100).
    EXPECT_EQ(moraForHighestTerrain(1234), 2300);
    EXPECT_EQ(moraForHighestTerrain(5000), 6000);
    EXPECT_EQ(moraForHighestTerrain(5001), 7100);
    EXPECT_EQ(moraForHighestTerrain(0), 1000);
}

// Supplies the position the kind 15 record reports: its latitude comes back as 45.
NavDecodeContext kindTestContext()
{
    NavDecodeContext context;
    context.latitude = geoAngleFromLatitude(45);
    context.longitude = geoAngleFromLongitude(-93);
    return context;
}

TEST(Kind14And15Records, EmptyTextsAndCutBodies)
{
    // Kind 15 with both texts empty: 22 bytes.
    RecordBodyBytes k15;
    // Each empty text takes one byte, so 20 bytes of fields plus two empty texts give 22.
    k15.str("").raw({'U', 'S'}).u8(7).raw({'A', 'B', 'C', 'D'}).f32(1.5f).u32(123456).u16(999).raw({'X', 'Y', 'Z'}).str("");
    ASSERT_EQ(k15.bytes.size(), 22u);
    ObjBufReader r15(k15.bytes.data(), static_cast<std::uint32_t>(k15.bytes.size()));
    NavRecord* rec = decodeKind15Record(kindTestContext(), r15);
    ASSERT_NE(rec, nullptr);
    ASSERT_TRUE(rec->loaded());
    auto* k = static_cast<Kind15Record*>(rec);
    // An empty text decodes as null, not as an empty string.
    EXPECT_EQ(k->firstText(), nullptr);
    EXPECT_EQ(k->secondText(), nullptr);
    EXPECT_EQ(k->valueC(), 123456u);
    EXPECT_NEAR(k->latitude(), 45.0f, 1e-4f);
    EXPECT_EQ(k->size(), 22u);
    std::vector<std::uint8_t> out(k->size());
    ObjBufWriter w15(out.data());
    k->serialise(w15);
    // Serialising must reproduce the input bytes exactly.
    EXPECT_EQ(out, k15.bytes);
    rec->release();

    RecordBodyBytes k14;
    k14.str("ONE").str("TWO").u16(1).u8(2).i32(-3).raw({'A', 'B', 'C'}).u8(0xFF).f32(2.5f).u32(4).u8(5).u32(6).u8(7)
        .u32(8).u8(9).str("THREE").raw({'Q', 'R'}).u8(1).u8(2).str("FOUR");
    ObjBufReader r14(k14.bytes.data(), static_cast<std::uint32_t>(k14.bytes.size()));
    rec = decodeKind14Record(kindTestContext(), r14);
    ASSERT_NE(rec, nullptr);
    ASSERT_TRUE(rec->loaded());
    auto* k4 = static_cast<Kind14Record*>(rec);
    EXPECT_STREQ(k4->fourthText(), "FOUR");
    EXPECT_EQ(k4->valueB(), -3);
    // The 0xFF byte written after ABC is expected back as -1.
    EXPECT_EQ(k4->codeB(), -1);
    EXPECT_EQ(k4->size(), static_cast<std::uint32_t>(k14.bytes.size()));
    // The four texts take 4 + 4 + 6 + 5 bytes with their length bytes, and the fixed fields 34,
    // for 53 in all.
    EXPECT_EQ(k4->size(), 4u + 4 + 6 + 5 + 34);
    out.assign(k4->size(), 0);
    ObjBufWriter w14(out.data());
    k4->serialise(w14);
    EXPECT_EQ(out, k14.bytes);
    rec->release();

    // Cut inside the fourth text: no record.
    ObjBufReader cut(k14.bytes.data(), static_cast<std::uint32_t>(k14.bytes.size() - 2));
    // Dropping two bytes cuts into FOUR; the decoder throws obj_buf_eof rather than returning a
    // partial record.
    EXPECT_THROW(decodeKind14Record(kindTestContext(), cut), obj_buf_eof);
    // 21 of 22 bytes cuts off the last empty text's length byte.
    ObjBufReader cut15(k15.bytes.data(), 21);
    EXPECT_THROW(decodeKind15Record(kindTestContext(), cut15), obj_buf_eof);
    // The decoder table must map kinds 14 and 15 to these functions.
    EXPECT_EQ(navRecordDecoder(14), &decodeKind14Record);
    EXPECT_EQ(navRecordDecoder(15), &decodeKind15Record);
}

}  // namespace
