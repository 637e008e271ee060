// The whole check and the identifier index: a nav.db that holds airports, navaids or fixes has an
// index (an offset of 0 there is a lost one, not a file without); a used cell's directory lists at
// least one block; every index entry's identifier is padded as a search pads the sought one.
#include "map/map_record_bodies.h"
#include "navdb/nav_database.h"
#include "navdb/writer/nav_db_writer.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class IdentCheckTest : public UnitRootFixture {
protected:
    NavDatabase db;

    ~IdentCheckTest() override
    {
        if (db.isOpen()) host::File back = db.takeFileHandle();
    }

    // Opens the bytes as nav.db; the open and the spot check must pass.
    void openBytes(const std::string& bytes)
    {
        put("nav.db", bytes);
        host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        ASSERT_TRUE(db.open(f));
        ASSERT_TRUE(db.verify());
    }

    std::size_t countOfKind(std::uint32_t kind)
    {
        NavQueryResultPtr r(db.queryArea(INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, kind));
        return r ? r->total() : 0;
    }
};

std::vector<std::uint8_t> airportBody(const char* ident)
{
    return mapTestAirportBody(new AirportRecord(nullptr, "Airport", ident, nullptr, nullptr, 47, -122, 0, 100, 0, 0));
}

// Files written without an identifier index (offset 0): whole only when nothing in them is
// found by identifier.
struct IndexNeed {
    const char* name;
    std::function<void(NavDbWriter&)> fill;
    bool whole;
};

class IdentIndexNeed : public IdentCheckTest, public ::testing::WithParamInterface<IndexNeed> {};

TEST_P(IdentIndexNeed, ANavDbOfNamedRecordsHasAnIndex)
{
    NavDbWriter w;
    GetParam().fill(w);
    w.identIndexOffsetOverride = 0;
    std::string bytes;
    ASSERT_TRUE(w.build(bytes));
    openBytes(bytes);
    ASSERT_EQ(db.identIndex(), nullptr);
    EXPECT_EQ(db.checkWhole(), GetParam().whole);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdentIndexNeed,
    ::testing::Values(
        IndexNeed{"Airports", [](NavDbWriter& w) { w.addPointDegrees(0, 47, -122, airportBody("KSEA")); }, false},
        IndexNeed{"Navaids", [](NavDbWriter& w) { w.addPointDegrees(1, 47, -122, mapTestNavaidBody("SEA", 1)); }, false},
        IndexNeed{"Fixes", [](NavDbWriter& w) { w.addPointDegrees(9, 47, -122, mapTestFixBody("ALPHA", 0)); }, false},
        // Airports in one cell, obstacles in another: the cell of obstacles comes first.
        IndexNeed{"AirportsBehindObstacles",
                  [](NavDbWriter& w) {
                      w.addPointDegrees(2, -40, -100, {1, 2, 3});
                      w.addPointDegrees(0, 47, -122, airportBody("KSEA"));
                  },
                  false},
        IndexNeed{"ObstaclesOnly", [](NavDbWriter& w) { w.addPointDegrees(2, 47, -122, {1, 2, 3}); }, true},
        IndexNeed{"AirspacesOnly", [](NavDbWriter& w) { w.addBoxDegrees(3, 46, 48, -123, -121, {1, 2, 3}); }, true},
        IndexNeed{"NoRecords", [](NavDbWriter&) {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The writer gives a nav.db of airports an index even without entries: such a file is whole.
TEST_F(IdentCheckTest, WriterGivesAirportsAnEmptyIndex)
{
    NavDbWriter w;
    w.addPointDegrees(0, 47, -122, airportBody("KSEA"));
    std::string bytes;
    ASSERT_TRUE(w.build(bytes));
    openBytes(bytes);
    ASSERT_NE(db.identIndex(), nullptr);
    EXPECT_TRUE(db.identIndex()->bytes().empty());
    EXPECT_TRUE(db.checkWhole());
}

// A used cell whose block count reads 0: its blocks are gone, even those of kinds the index names
// none of (obstacles here), which no index entry would miss.
TEST_F(IdentCheckTest, EmptiedDirectoryOfACellTheIndexDoesNotName)
{
    NavDbWriter w;
    w.addIdent(w.addPointDegrees(0, 47, -122, airportBody("KSEA")), "KSEA");
    w.addPointDegrees(2, 10, 10, {1, 2, 3});
    w.addPointDegrees(2, 10.5, 10, {4, 5, 6});
    std::string bytes;
    ASSERT_TRUE(w.build(bytes));
    const std::uint32_t obstacles = NavDbWriter::cellOf(3, geoAngleFromLatitude(10), geoAngleFromLongitude(10));
    {
        openBytes(bytes);
        EXPECT_TRUE(db.checkWhole());
        EXPECT_EQ(countOfKind(2), 2u);
        const std::int32_t at = db.cellOffset(obstacles);
        ASSERT_GT(at, 0);
        ASSERT_EQ(bytes[static_cast<std::size_t>(at)], 1);  // one block
        bytes[static_cast<std::size_t>(at)] = 0;
        host::File back = db.takeFileHandle();
    }
    NavDatabase damaged;
    put("nav.db", bytes);
    host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                    host::Disposition::openExisting);
    ASSERT_TRUE(damaged.open(f));
    EXPECT_TRUE(damaged.verify());  // the spot check reads the directory whole
    NavQueryResultPtr r(damaged.queryArea(INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, 2));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->total(), 0u);  // the obstacles are gone
    EXPECT_FALSE(damaged.checkWhole());
    host::File back = damaged.takeFileHandle();
}

// One index entry, of length class `length`, with these identifier bytes, naming the navaid "K".
struct Padding {
    const char* name;
    std::uint8_t length;
    std::vector<std::uint8_t> ident;
    bool padded;  // a sound identifier of its length class, "K" or another
    bool whole;
};

std::vector<std::uint8_t> oneEntryGroup(std::uint8_t kind, std::uint8_t length, const std::vector<std::uint8_t>& ident,
                                        std::uint32_t cell, std::uint32_t index)
{
    const std::size_t p = length == 5 ? 3 : 2;
    std::vector<std::uint8_t> run(ident.begin(), ident.begin() + static_cast<long>(p));
    run.push_back(1);  // one entry
    run.insert(run.end(), ident.begin() + static_cast<long>(p), ident.end());
    for (std::uint32_t v : {cell, index}) {
        run.push_back(static_cast<std::uint8_t>(v));
        run.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    std::vector<std::uint8_t> group{kind, length};
    for (int i = 0; i < 4; ++i) group.push_back(static_cast<std::uint8_t>(run.size() >> (8 * i)));
    group.insert(group.end(), run.begin(), run.end());
    return group;
}

class IdentPadding : public IdentCheckTest, public ::testing::WithParamInterface<Padding> {};

TEST_P(IdentPadding, IsCheckedAsPartOfTheEntry)
{
    NavDbWriter w;
    w.addPointDegrees(1, 10, 10, mapTestNavaidBody("K", 1));
    const std::uint32_t cell = NavDbWriter::cellOf(3, geoAngleFromLatitude(10), geoAngleFromLongitude(10));
    NavDbWriter::RawIdentIndex raw;
    raw.unpacked = oneEntryGroup(1, GetParam().length, GetParam().ident, cell, 0);
    w.rawIdentIndex = raw;
    std::string bytes;
    ASSERT_TRUE(w.build(bytes));
    openBytes(bytes);
    ASSERT_NE(db.identIndex(), nullptr);
    ASSERT_TRUE(db.identIndex()->wellFormed());
    // An entry the whole check takes is one a search for "K" finds.
    EXPECT_EQ(db.identIndex()->find("K", 0).found(), GetParam().whole);
    EXPECT_EQ(db.identIndex()->identifiersPadded(), GetParam().padded);
    EXPECT_EQ(db.checkWhole(), GetParam().whole);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdentPadding,
    ::testing::Values(Padding{"Sound", 3, {'K', 0, 0}, true, true},
                      // The suffix's padding byte: "K" up to the first NUL, found by no search.
                      Padding{"LastPaddingByteFlipped", 3, {'K', 0, 0x01}, false, false},
                      Padding{"LastPaddingByteHighBit", 3, {'K', 0, 0x80}, false, false},
                      // "K" and 0x04: a sound identifier, but not the navaid's.
                      Padding{"PaddingInThePrefixFlipped", 3, {'K', 0x04, 0}, true, false},
                      Padding{"OneCharacterInLengthClass4", 4, {'K', 0, 0, 0}, false, false},
                      Padding{"OneCharacterInLengthClass5", 5, {'K', 0, 0, 0, 0}, false, false},
                      Padding{"NoCharacterBeforeIt", 3, {0, 'K', 0}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// What the writer makes: identifiers of one to five characters, NUL-padded in length class 3.
TEST(IdentIndexWriter, PadsShortIdentifiersWithNulBytes)
{
    const std::vector<std::uint8_t> bytes =
        NavDbWriter::identIndexBytes({{1, "K", 1, 0}, {1, "AB", 1, 1}, {1, "ABC", 1, 2}, {1, "ABCD", 1, 3}, {1, "ABCDE", 1, 4}});
    NavIdentIndex index{std::vector<std::uint8_t>(bytes)};
    EXPECT_TRUE(index.identifiersPadded());
    std::vector<std::string> seen;
    index.forEachPacked([&](std::uint8_t, const char* ident, std::uint32_t, std::uint32_t) { seen.emplace_back(ident); });
    EXPECT_EQ(seen, (std::vector<std::string>{"AB", "ABC", "K", "ABCD", "ABCDE"}));
    // "K": prefix 'K' NUL, count 1, suffix NUL.
    const std::vector<std::uint8_t> k = oneEntryGroup(1, 3, {'K', 0, 0}, 1, 0);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), k.begin() + 6, k.end()), bytes.end());
    // An identifier with a NUL inside is left out: it would read as a shorter one.
    EXPECT_TRUE(NavDbWriter::identIndexBytes({{1, std::string("A\0B", 3), 1, 0}}).empty());
}

}  // namespace
