/*
 * Checks the identifier index in five ways: lookups by identifier and ordinal over bytes from the
 * writer, lookups and walks over hand-built damaged bytes, run-time registration that renumbers
 * packed entries, refusal of bad indexes when a database is opened, and record insertion into an
 * opened database. The byte tests feed NavIdentIndex directly. The open and insertion tests build
 * a whole database with NavDbWriter, store it with put(), reopen it with NavDatabase and reach the
 * index through identIndex(). Every answer is a (cell, kind, index) triple that must lead back to
 * a record through getRecord. Run-time entries are read back with findAdded, which counts its
 * ordinal down over the matches it passes.
 */
#include "navdb/airport_record.h"
// unity: alone (its helpers share names with other tests of the folder)
#include "navdb/ident_lookup.h"
#include "navdb/nav_database.h"
#include "navdb/nav_ident_index.h"
#include "navdb/writer/nav_db_writer.h"
#include "support/unit_root_fixture.h"
#include "test_record_double.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using IdentEntry = NavDbWriter::IdentEntry;

// Each entry reads as kind, identifier, cell and index, as the FindCase answers show: {1, "ABC",
// 5, 6} is found as cell 5, kind 1, index 6. The list holds identifiers of one to five characters,
// ABC twice in kind 0 and once in kind 1, ABCD beside the longer ABCDE and ABCDF, and ZZZ sorting
// last, so each FindCase has something to tell apart.
const std::vector<IdentEntry> kIdentIndexTestEntries = {
    {0, "AB", 1, 2},   {0, "ABC", 1, 3},  {1, "ABC", 5, 6},   {0, "ABCD", 2, 1}, {1, "ABCDE", 3, 4},
    {9, "ABCDF", 3, 5}, {9, "A", 7, 7},    {0, "ZZZ", 8, 1},   {0, "ABC", 1, 9},  {1, "ABCD", 4, 4},
};

// Reorders a match into (cell, kind, index) so gtest can compare and print it as one value; the
// kind widens from its byte to unsigned.
std::tuple<std::uint32_t, unsigned, std::uint32_t> identIndexTestTriple(const NavIdentMatch& m)
{
    return {m.cell, m.kind, m.index};
}

// Builds a kind-0 record with only the identifier and position of interest; the caller holds its
// reference and must release it.
AirportRecord* identIndexTestAirport(const char* ident, double lat, double lon)
{
    return new AirportRecord(nullptr, "TEST FIELD", ident, nullptr, nullptr, static_cast<float>(lat),
                             static_cast<float>(lon), 0.0f, 100, 0, 0, 3);
}

// One lookup case: every match expected for ident, in answer order, so that matches[n] is the
// answer for ordinal n.
struct FindCase {
    const char* name;
    const char* ident;
    std::vector<std::tuple<std::uint32_t, unsigned, std::uint32_t>> matches;  // n = 0, 1, ...
};

class IdentIndexFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(IdentIndexFind, MatchesInOrderThenNothing)
{
    NavIdentIndex index(NavDbWriter::identIndexBytes(kIdentIndexTestEntries));
    ASSERT_TRUE(index.wellFormed());
    const FindCase& c = GetParam();
    // Each ordinal is asked on its own call, so the n-th answer must come out right without the
    // earlier calls having been made in a row.
    for (std::uint32_t n = 0; n < c.matches.size(); ++n)
        EXPECT_EQ(identIndexTestTriple(index.find(c.ident, n)), c.matches[n]) << "n = " << n;
    // One past the last expected match, find must return its not-found value, with 0xFFFFFFFF for
    // cell and index and 255 for the kind byte.
    const NavIdentMatch past = index.find(c.ident, static_cast<std::uint32_t>(c.matches.size()));
    EXPECT_EQ(past.cell, 0xFFFFFFFFu);
    EXPECT_EQ(past.kind, 255);
    EXPECT_EQ(past.index, 0xFFFFFFFFu);
}

// For ABC the two kind-0 answers, index 3 then 9, must come before the kind-1 one, though the
// entry list holds the kind-1 entry between them. A match needs the whole identifier: ABCD gives
// neither ABCDE nor ABCDF, and lower-case abc, the empty string and six characters give nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentIndexFind,
    ::testing::Values(FindCase{"TwoCharactersInThreeClass", "AB", {{1, 0, 2}}},
                      FindCase{"OneCharacter", "A", {{7, 9, 7}}},
                      FindCase{"ThreeCharactersTwoKindsAndTwice", "ABC", {{1, 0, 3}, {1, 0, 9}, {5, 1, 6}}},
                      FindCase{"FourOnlyInFourClass", "ABCD", {{2, 0, 1}, {4, 1, 4}}},
                      FindCase{"FiveWithThreeCharacterPrefix", "ABCDE", {{3, 1, 4}}},
                      FindCase{"FiveOtherSuffix", "ABCDF", {{3, 9, 5}}},
                      FindCase{"AbsentFive", "ABCDX", {}}, FindCase{"CaseSensitive", "abc", {}},
                      FindCase{"Empty", "", {}}, FindCase{"SixCharacters", "ABCDEF", {}},
                      FindCase{"LastRun", "ZZZ", {{8, 0, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Damaged or unusual bytes: what a search for "ABC" finds.
struct DamageCase {
    const char* name;
    // A factory, so each case builds fresh bytes for its own index object.
    std::function<std::vector<std::uint8_t>()> bytes;
    // Whether find("ABC", 0) must succeed; when it does, the answer must be cell 1, kind 0, index
    // 2.
    bool finds;
};

// Lays out one group: a kind byte, a length byte, a 32-bit little-endian byte count, then the
// runs. The default 0xFFFFFFFF means the true size is declared, so kSoundAbcRun gives 6 + 8 = 14
// bytes with 8 declared; passing 9 declares one byte more than follows.
std::vector<std::uint8_t> identIndexTestGroup(unsigned kind, unsigned length, std::vector<std::uint8_t> runs,
                                              std::uint32_t declared = 0xFFFFFFFF)
{
    const std::uint32_t size = declared == 0xFFFFFFFF ? static_cast<std::uint32_t>(runs.size()) : declared;
    std::vector<std::uint8_t> g{static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(length),
                                static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
    g.insert(g.end(), runs.begin(), runs.end());
    return g;
}

// Concatenates groups, so a damaged or foreign group can be placed before a sound one.
std::vector<std::uint8_t> identIndexTestJoin(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The one run the Sound case expects to yield ABC at cell 1, index 2; other cases put damage
// before it or change a copy of it.
const std::vector<std::uint8_t> kSoundAbcRun = {'A', 'B', 1, 'C', 1, 0, 2, 0};

class IdentIndexDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(IdentIndexDamage, FindsOnlyInsideTheBytes)
{
    // No wellFormed check is made: damaged bytes must still load and be searched without reading
    // outside them.
    NavIdentIndex index(GetParam().bytes());
    const NavIdentMatch m = index.find("ABC", 0);
    EXPECT_EQ(m.found(), GetParam().finds);
    if (m.found()) {
        EXPECT_EQ(identIndexTestTriple(m), std::make_tuple(1u, 0u, 2u));
    }
    // walked turns true only if the walk reports an entry named ABC with the same triple as m.
    // When m is not found, no ABC entry may be reported at all, so find and forEachPacked must
    // stop at the same damage.
    bool walked = false;
    index.forEachPacked([&](std::uint8_t kind, const char* ident, std::uint32_t cell, std::uint32_t i) {
        walked = walked || (std::string(ident) == "ABC" && identIndexTestTriple({cell, kind, i}) == identIndexTestTriple(m));
    });
    EXPECT_EQ(walked, m.found());
    // Renumbering walks the same bytes and stops at the damage.
    index.registerRecord(nullptr, 1, 0, 0);
    // No expectation follows. The case passes if the renumbering and the second walk both finish
    // on the damaged bytes.
    index.forEachPacked([](std::uint8_t, const char*, std::uint32_t, std::uint32_t) {});
}

// GroupPastEnd declares 9 bytes where 8 follow, and GroupSizeHuge declares a size near 2^32, far
// beyond the bytes. The run cases damage the count or the run itself, and TruncatedGroupHeader
// ends on three bytes of a second header.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentIndexDamage,
    ::testing::Values(
        DamageCase{"Sound", [] { return identIndexTestGroup(0, 3, kSoundAbcRun); }, true},
        DamageCase{"GroupPastEnd", [] { return identIndexTestGroup(0, 3, kSoundAbcRun, 9); }, false},
        DamageCase{"GroupSizeHuge", [] { return identIndexTestGroup(0, 3, kSoundAbcRun, 0xFFFFFFF0u); }, false},
        DamageCase{"RunPastEnd",
                   [] { return identIndexTestGroup(0, 3, {'A', 'B', 2, 'C', 1, 0, 2, 0}); }, false},
        DamageCase{"RunCountOverflows",
                   [] { return identIndexTestGroup(0, 3, {'A', 'B', 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'C', 1, 0, 2, 0}); },
                   false},
        DamageCase{"CountWithoutEnd", [] { return identIndexTestGroup(0, 3, {'A', 'B', 0x80}); }, false},
        DamageCase{"TruncatedGroupHeader",
                   [] { return identIndexTestJoin(identIndexTestGroup(0, 3, {}), {0, 3, 1}); }, false},
        DamageCase{"UnknownLengthClassSkipped",
                   [] {
                       // A group of length 7 whose five 0xFF bytes hold no valid run is passed
                       // over by its declared size, so the ABC group after it is still reached.
                       return identIndexTestJoin(identIndexTestGroup(0, 7, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                                                 identIndexTestGroup(0, 3, kSoundAbcRun));
                   },
                   true},
        DamageCase{"UnknownLengthClassWithTheLength",
                   [] {
                       // A length-9 group of two bytes is passed over in the same way.
                       return identIndexTestJoin(identIndexTestGroup(0, 9, {0xFF, 0xFF}),
                                                 identIndexTestGroup(0, 3, kSoundAbcRun));
                   },
                   true},
        DamageCase{"OtherLengthGroupSkipped",
                   [] {
                       // A sound length-4 group before the length-3 one: the search passes it and
                       // still finds ABC.
                       return identIndexTestJoin(identIndexTestGroup(0, 4, {'W', 'X', 1, 'Y', 'Z', 3, 0, 4, 0}),
                                                 identIndexTestGroup(0, 3, kSoundAbcRun));
                   },
                   true},
        // The walk over every entry stops in the damaged group, so the search does too: it
        // answers nothing the index does not really hold.
        DamageCase{"DamagedGroupOfOtherLengthEndsTheSearch",
                   [] {
                       // Unlike the length-7 and length-9 groups, this length-4 group's bad bytes
                       // stop the walk before the ABC group is reached.
                       return identIndexTestJoin(identIndexTestGroup(0, 4, {0xFF, 0xFF, 0xFF}),
                                                 identIndexTestGroup(0, 3, kSoundAbcRun));
                   },
                   false},
        DamageCase{"DamagedRunAfterAHigherPrefixEndsTheSearch",
                   [] {
                       // The first group's run for AZ is sound, but the run after it has a count
                       // byte with no end. The search stops there and never reaches the later
                       // group that holds ABC.
                       return identIndexTestJoin(identIndexTestGroup(0, 3, {'A', 'Z', 1, 'C', 1, 0, 2, 0, 'Z', 'Z', 0x80}),
                                                 identIndexTestGroup(0, 3, kSoundAbcRun));
                   },
                   false},
        DamageCase{"Empty", [] { return std::vector<std::uint8_t>{}; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IdentIndexRunTime, RunTimeEntryComesFirstAndRenumbers)
{
    NavIdentIndex index(NavDbWriter::identIndexBytes(kIdentIndexTestEntries));
    AirportRecord* airport = identIndexTestAirport("ABC", 1, 1);
    // Takes index 3 in the block of cell 1, kind 0: packed entries at 3 and up move by one.
    index.registerRecord(airport, 1, 0, 3);
    // Ordinal 0 is the run-time entry itself, answered before the packed ones. The packed ABC that
    // stood at index 3 now answers as 4, and the one at 9 as 10.
    EXPECT_EQ(identIndexTestTriple(index.find("ABC", 0)), std::make_tuple(1u, 0u, 3u));
    EXPECT_EQ(identIndexTestTriple(index.find("ABC", 1)), std::make_tuple(1u, 0u, 4u));
    EXPECT_EQ(identIndexTestTriple(index.find("ABC", 2)), std::make_tuple(1u, 0u, 10u));
    EXPECT_EQ(identIndexTestTriple(index.find("AB", 0)), std::make_tuple(1u, 0u, 2u));  // below: kept
    EXPECT_EQ(identIndexTestTriple(index.find("ABC", 3)), std::make_tuple(5u, 1u, 6u));  // other kind: kept
    // A second one before it moves the first run-time entry too.
    AirportRecord* second = identIndexTestAirport("ABC", 1, 1);
    // Registered at index 0, the second entry moves the first run-time entry from 3 to 4. The
    // first-registered one still answers at ordinal 0 and the new one at ordinal 1.
    index.registerRecord(second, 1, 0, 0);
    EXPECT_EQ(identIndexTestTriple(index.find("ABC", 0)), std::make_tuple(1u, 0u, 4u));
    EXPECT_EQ(identIndexTestTriple(index.find("ABC", 1)), std::make_tuple(1u, 0u, 0u));
    // findAdded looks only at run-time entries. With two ABC entries registered, asking for
    // ordinal 5 must fail.
    std::uint32_t n = 5;
    EXPECT_FALSE(index.findAdded("ABC", n).found());
    EXPECT_EQ(n, 3u);  // lowered by the two matches passed
    airport->release();
    second->release();
}

// Opens an existing file read-only, with reads shared, by name under a fixed volume folder; the
// tests pair it with a put() of the same name.
host::File identIndexTestOpen(const std::wstring& name)
{
    return host::File::open(L"\\FlashFX Disk\\" + name, host::Access::read, host::Share::read,
                            host::Disposition::openExisting);
}

// damage edits the writer before the build; opens is what NavDatabase::open must return for the
// result.
struct IndexOpenCase {
    const char* name;
    std::function<void(NavDbWriter&)> damage;
    bool opens;
};

class IdentIndexOpen : public UnitRootFixture, public ::testing::WithParamInterface<IndexOpenCase> {};

TEST_P(IdentIndexOpen, OpenFailsOnEachBadIndex)
{
    // One kind-0 point with tag 1, indexed as ABC, so a sound build has an index for open to
    // accept or refuse.
    NavDbWriter w;
    w.addIdent(w.addPointDegrees(0, 10, 10, {1}), "ABC");
    GetParam().damage(w);
    std::string bytes;
    // The build must succeed in every case, so the damage shows only when the file is opened.
    ASSERT_TRUE(w.build(bytes));
    put("n.db", bytes);
    host::File f = identIndexTestOpen(L"n.db");
    NavDatabase db;
    EXPECT_EQ(db.open(f), GetParam().opens);
    // An index object must exist exactly when the open succeeds and the file has an index. NoIndex
    // opens without one, while EmptyIndex opens with one.
    EXPECT_EQ(db.identIndex() != nullptr, GetParam().opens && GetParam().name != std::string("NoIndex"));
    // Takes the file handle back from db into a local before both go out of scope.
    host::File back = db.takeFileHandle();
}

// A raw index whose unpacked form holds one kind-0 ABC entry at cell 1, index 2; cases change its
// declared sizes or stored bytes and leave the rest at defaults.
NavDbWriter::RawIdentIndex identIndexTestRaw()
{
    NavDbWriter::RawIdentIndex raw;
    raw.unpacked = NavDbWriter::identIndexBytes({{0, "ABC", 1, 2}});
    return raw;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdentIndexOpen,
    ::testing::Values(
        IndexOpenCase{"Sound", [](NavDbWriter&) {}, true},
        // Opens (an offset of 0 reads as none; the whole check is what refuses it with airports).
        IndexOpenCase{"NoIndex",
                      [](NavDbWriter& w) {
                          w = NavDbWriter();
                          w.addPointDegrees(0, 10, 10, {1});
                          w.identIndexOffsetOverride = 0;
                      },
                      true},
        IndexOpenCase{"EmptyIndex", [](NavDbWriter& w) { w.rawIdentIndex = NavDbWriter::RawIdentIndex{}; }, true},
        IndexOpenCase{"NegativeOffset", [](NavDbWriter& w) { w.identIndexOffsetOverride = -8; }, false},
        IndexOpenCase{"OffsetPastEnd", [](NavDbWriter& w) { w.identIndexOffsetOverride = 0x7000000; }, false},
        IndexOpenCase{"StoredSizeAboveLimit",
                      [](NavDbWriter& w) {
                          auto raw = identIndexTestRaw();
                          raw.declaredStored = 0xA00001;
                          w.rawIdentIndex = raw;
                      },
                      false},
        IndexOpenCase{"UnpackedSizeAboveLimit",
                      [](NavDbWriter& w) {
                          auto raw = identIndexTestRaw();
                          raw.declaredUnpacked = 0xA00001;
                          w.rawIdentIndex = raw;
                      },
                      false},
        IndexOpenCase{"StoredSizePastEnd",
                      [](NavDbWriter& w) {
                          auto raw = identIndexTestRaw();
                          // 0x9FFFFF is two below the value the AboveLimit cases use, so the size
                          // limit passes it and only the file's end can refuse it.
                          raw.declaredStored = 0x9FFFFF;
                          w.rawIdentIndex = raw;
                      },
                      false},
        IndexOpenCase{"UnpackError",
                      [](NavDbWriter& w) {
                          auto raw = identIndexTestRaw();
                          // Stored bytes that the unpacking step must reject.
                          raw.storedBytes = std::vector<std::uint8_t>{9, 9, 9, 9};
                          w.rawIdentIndex = raw;
                      },
                      false},
        IndexOpenCase{"WrongUnpackedSize",
                      [](NavDbWriter& w) {
                          auto raw = identIndexTestRaw();
                          // Declares one byte more than the unpacked index really has, so the
                          // unpacked result disagrees with its declared size.
                          raw.declaredUnpacked = static_cast<std::uint32_t>(raw.unpacked.size() + 1);
                          w.rawIdentIndex = raw;
                      },
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

// Opens written databases into db and reads back its index and blocks; each helper releases every
// record it gets.
class IdentIndexInsertion : public UnitRootFixture {
protected:
    TestDecoderScope k0{0}, k1{1};
    NavDatabase db;

    // Writes the built bytes as nav.db and opens them into db; a failed build prints the writer's
    // reason.
    void openWritten(NavDbWriter& w)
    {
        std::string bytes, why;
        ASSERT_TRUE(w.build(bytes, &why)) << why;
        put("nav.db", bytes);
        host::File f = identIndexTestOpen(L"nav.db");
        ASSERT_TRUE(db.open(f));
    }
    // The tag of a file record, or the identifier of an inserted airport.
    std::string describe(std::uint32_t cell, std::uint32_t kind, std::uint32_t index)
    {
        // getRecord hands over a reference, released below once the text is taken; a missing
        // record reads as "none".
        NavRecord* r = db.getRecord(cell, kind, index);
        if (!r) return "none";
        std::string out;
        if (auto* a = dynamic_cast<AirportRecord*>(r)) out = a->displayIdent();
        else out = std::string("tag ").append(std::to_string(static_cast<TestRecord*>(r)->tag()));
        r->release();
        return out;
    }
    // Every packed and run-time entry, walked, as (identifier, what it leads to).
    std::multiset<std::pair<std::string, std::string>> walk()
    {
        std::multiset<std::pair<std::string, std::string>> out;
        db.identIndex()->forEachPacked([&](std::uint8_t kind, const char* ident, std::uint32_t cell, std::uint32_t index) {
            out.emplace(ident, describe(cell, kind, index));
        });
        for (const char* ident : {"NEW", "NEWB", "TWIN"})
            for (std::uint32_t k = 0;; ++k) {
                std::uint32_t n = k;
                const NavIdentMatch m = db.identIndex()->findAdded(ident, n);
                if (!m.found()) break;
                out.emplace(ident, describe(m.cell, m.kind, m.index));
            }
        return out;
    }
    // Searches a one-degree box centred on the point for one kind and lists (cell, index) in the
    // iterator's order; a null result gives an empty list.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> queryAround(double lat, double lon, std::uint32_t kind)
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        NavQueryResultPtr r(db.queryArea(geoAngleFromLatitude(lat + 0.5), geoAngleFromLongitude(lon - 0.5),
                                         geoAngleFromLatitude(lat - 0.5), geoAngleFromLongitude(lon + 0.5), kind));
        if (!r) return out;
        NavQueryIterator it;
        for (it.begin(*r); !it.atEnd(); it.next()) out.emplace_back(it.cell(), it.index());
        return out;
    }
    // Inserts a fresh airport as kind 0 at its own position and drops this function's reference
    // whether or not the insertion succeeded; returns insertRecord's answer.
    bool insertAirport(const char* ident, double lat, double lon)
    {
        AirportRecord* a = identIndexTestAirport(ident, lat, lon);
        const bool ok = db.insertRecord(0, geoAngleFromLatitude(lat), geoAngleFromLongitude(lon), a);
        a->release();
        return ok;
    }
};

TEST_F(IdentIndexInsertion, EveryEntryLeadsToTheSameRecordAfterAnInsertionBeforeTheBlock)
{
    NavDbWriter w;
    // Five kind-0 points at 10.1 to 10.5 degrees, tags 1 to 5, each under the two identifiers APn
    // and KnX; the kind-1 NAV point lies in a separate block.
    for (std::uint8_t tag = 1; tag <= 5; ++tag) {
        const std::size_t id = w.addPointDegrees(0, 10 + 0.1 * tag, 10, {tag});
        w.addIdent(id, std::string("AP").append(std::to_string(tag)));
        w.addIdent(id, std::string("K").append(std::to_string(tag)) + "X");
    }
    w.addIdent(w.addPointDegrees(1, 10.05, 10, {9}), "NAV");
    openWritten(w);
    insertAirport("NEWB", 10.35, 10);  // between tags 3 and 4: a run-time entry to renumber later
    const auto before = walk();
    ASSERT_TRUE(insertAirport("NEW", 10.0, 10));  // before every airport of the block
    auto after = walk();
    // With the one NEW entry removed, the multiset must equal the old one: every packed and
    // run-time entry, shifted or not, still describes the same record.
    after.erase(after.find({"NEW", "NEW"}));
    EXPECT_EQ(after, before);
    // These make sure the compared sets really hold a packed airport, the run-time entry and a
    // record of the other kind.
    EXPECT_EQ(before.count({"AP3", "tag 3"}), 1u);
    EXPECT_EQ(before.count({"NEWB", "NEWB"}), 1u);
    EXPECT_EQ(before.count({"NAV", "tag 9"}), 1u);
}

TEST_F(IdentIndexInsertion, NewBlockAndNewCellAreFoundByAreaAndByIdentifier)
{
    NavDbWriter w;
    // Only a kind-1 point exists. NEW at 20.1, 20.1 therefore needs a new kind-0 block, and NEWB,
    // far away, also needs a new cell.
    w.addIdent(w.addPointDegrees(1, 20, 20, {7}), "VOR");
    openWritten(w);
    for (auto [ident, lat, lon] : {std::tuple{"NEW", 20.1, 20.1}, std::tuple{"NEWB", -40.0, -100.0}}) {
        SCOPED_TRACE(ident);
        ASSERT_TRUE(insertAirport(ident, lat, lon));
        const auto found = queryAround(lat, lon, 0);
        ASSERT_EQ(found.size(), 1u);
        const NavIdentMatch m = db.identIndex()->find(ident, 0);
        ASSERT_TRUE(m.found());
        // The identifier lookup and the area query must name the same (cell, index).
        EXPECT_EQ(std::make_pair(m.cell, m.index), found[0]);
        EXPECT_EQ(describe(m.cell, m.kind, m.index), ident);
    }
    EXPECT_EQ(queryAround(20, 20, 1).size(), 1u);  // the cell's other block stays
    // The kind-1 record must still sit at index 0 of the cell that VOR is found in.
    EXPECT_EQ(describe(db.identIndex()->find("VOR", 0).cell, 1, 0), "tag 7");
}

TEST_F(IdentIndexInsertion, TwoAtOnePositionKeepTheLaterFirst)
{
    NavDbWriter w;
    w.addPointDegrees(0, 30, 30, {1});
    openWritten(w);
    ASSERT_TRUE(insertAirport("TWIN", 31, 31));
    // Its displayed identifier is LATE; it goes in after TWIN at the same position.
    AirportRecord* later = new AirportRecord(nullptr, "LATER", "LATE", nullptr, nullptr, 31, 31, 0, 0, 0, 0, 3);
    ASSERT_TRUE(db.insertRecord(0, geoAngleFromLatitude(31), geoAngleFromLongitude(31), later));
    later->release();
    const auto found = queryAround(31, 31, 0);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(describe(found[0].first, 0, found[0].second), "LATE");
    EXPECT_EQ(describe(found[1].first, 0, found[1].second), "TWIN");
}

TEST_F(IdentIndexInsertion, WithoutAnIndexInsertionSkipsRegistration)
{
    NavDbWriter w;
    w.addPointDegrees(0, 30, 30, {1});
    // An offset of 0 writes no index, as in the NoIndex open case.
    w.identIndexOffsetOverride = 0;
    openWritten(w);
    ASSERT_EQ(db.identIndex(), nullptr);
    ASSERT_TRUE(insertAirport("NEW", 30, 29.9));
    // Both the file's point at 30, 30 and NEW at 30, 29.9 lie in the box, so the insertion took
    // place without an index.
    EXPECT_EQ(queryAround(30, 30, 0).size(), 2u);
    NavRecord* found = nullptr;
    // Both identifier searches must fail, since no index holds NEW.
    EXPECT_FALSE(findNearestRecordByIdent(&db, found, "NEW", 30, 30, 0));
    EXPECT_FALSE(findNearestAirportByIdent(&db, found, "NEW", 30, 30));
}

TEST_F(IdentIndexInsertion, FullBlockRefuses)
{
    NavDbWriter w;
    // 65536 kind-0 points, one GeoAngle32 unit apart in latitude near 50, 50, fill one block, so
    // one more insertion there must be refused.
    for (std::uint32_t i = 0; i < 65536; ++i)
        w.addPoint(0, geoAngleFromLatitude(50) + static_cast<GeoAngle32>(i), geoAngleFromLongitude(50), {1});
    openWritten(w);
    AirportRecord* a = identIndexTestAirport("FULL", 50, 50);
    EXPECT_FALSE(db.insertRecord(0, geoAngleFromLatitude(50), geoAngleFromLongitude(50), a));
    EXPECT_EQ(a->refCount(), 1u);  // the database kept no reference
    a->release();
}

// Boxed records are named by other cells' references (cell, index); a point inserted before them
// would move them, so a block that holds any refuses the insertion and stays as it was.
TEST_F(IdentIndexInsertion, BlockWithBoxedRecordsRefuses)
{
    NavDbWriter w;
    w.addPointDegrees(3, 40, 40, {1});
    w.addBoxDegrees(3, 39.5, 40.5, 39.5, 40.5, {2});
    openWritten(w);
    // Kind 3 holds one point and one box here, and both show in the query before the attempt.
    const auto before = queryAround(40, 40, 3);
    ASSERT_EQ(before.size(), 2u);
    AirportRecord* a = identIndexTestAirport("BOX", 39.9, 40);
    EXPECT_FALSE(db.insertRecord(3, geoAngleFromLatitude(39.9), geoAngleFromLongitude(40), a));
    EXPECT_EQ(a->refCount(), 1u);
    a->release();
    // Equal (cell, index) lists show that the refused insertion moved nothing.
    EXPECT_EQ(queryAround(40, 40, 3), before);
}

}  // namespace
