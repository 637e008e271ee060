// The sample unit's map databases as mapdb-build writes them: each opens and verifies under its
// magic, and the features around the sample start are found by kind, with the lake's island, the
// places on both sides of the 10,000 steps and the two states sharing their border points.

#include "navdb/feature_record.h"
#include "navdb/nav_database.h"
#include "navdb/place_record.h"
#include "navdb/states_database.h"
#include "navdb/writer/sample_map_dbs.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace sample_map_dbs_test {

// Loads each map database and counts its records near the sample start.
class SampleMapDbsTest : public UnitRootFixture {
protected:
    // Stores the bytes under name with put, then opens that name under the flash-disk root for
    // reading, requiring that the file exists.
    host::File file(const std::string& name, const std::string& bytes)
    {
        put(name, bytes);
        return host::File::open(L"\\FlashFX Disk\\" + std::wstring(name.begin(), name.end()), host::Access::read,
                                host::Share::read, host::Disposition::openExisting);
    }
    // The records of a kind within about 30 nm of the start, released after `f`.
    template <typename F>
    int forEachNear(NavDatabase& db, NavRecordKind kind, F f)
    {
        // The box runs from 47.95 N to 46.95 S and from 123 W to 121.5 E: one degree of latitude
        // by one and a half of longitude, asking for the one kind only.
        NavQueryResultPtr r(db.queryArea(geoAngleFromLatitude(47.95), geoAngleFromLongitude(-123.0),
                                         geoAngleFromLatitude(46.95), geoAngleFromLongitude(-121.5),
                                         static_cast<std::uint32_t>(kind)));
        // -1 can never match a count, so a failed query makes the caller's EXPECT_EQ fail.
        if (!r) return -1;
        // A record listed more than once that comes back as the same object is counted, and passed
        // to f, only once.
        std::set<NavRecord*> seen;
        NavQueryIterator it;
        for (it.begin(*r); !it.atEnd(); it.next()) {
            NavRecord* rec = db.getRecord(it.cell(), static_cast<std::uint32_t>(kind), it.index());
            // Entries that give no record are skipped and not counted.
            if (!rec) continue;
            if (seen.insert(rec).second) f(*rec);
            // Each fetch is matched by one release, duplicates included.
            rec->release();
        }
        return static_cast<int>(seen.size());
    }
};

TEST_F(SampleMapDbsTest, EveryFileOpensAndHoldsItsFeatures)
{
    SampleMapDatabases dbs;
    std::string why;
    ASSERT_TRUE(buildSampleMapDatabases(dbs, &why)) << why;
    // One row per kind to check: slot picks the magic, and count is the expected number of
    // distinct records. water.db appears twice, once for each of its two kinds.
    const struct {
        int slot;
        const char* name;
        const std::string* bytes;
        NavRecordKind kind;
        int count;
    } files[] = {{5, "water.db", &dbs.water, NavRecordKind::WaterArea, 1},
                 {5, "water.db", &dbs.water, NavRecordKind::WaterLine, 1},
                 {6, "roads.db", &dbs.roads, NavRecordKind::Road, 2},
                 {7, "railroad.db", &dbs.railroad, NavRecordKind::Railroad, 1},
                 {8, "popplace.db", &dbs.places, NavRecordKind::Place, 14}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        // The file is written again and opened fresh for each row, so the two water.db rows do not
        // share a database.
        host::File h = file(f.name, *f.bytes);
        NavDatabase db;
        // The magic has to be set before open, which checks the file under it.
        db.setMagic(mapDatabaseMagic(f.slot));
        ASSERT_TRUE(db.open(h));
        EXPECT_TRUE(db.verify());
        int named = 0, islands = 0, small = 0, large = 0;
        EXPECT_EQ(forEachNear(db, f.kind,
                              [&](NavRecord& r) {
                                  if (f.kind == NavRecordKind::Place) {
                                      const auto& p = static_cast<PlaceRecord&>(r);
                                      (p.population() < 10000 ? small : large)++;
                                      if (p.name()) ++named;
                                      return;
                                  }
                                  const auto& feature = static_cast<FeatureRecord&>(r);
                                  if (feature.name()) ++named;
                                  // Every part after the first in a water area counts as an
                                  // island, so one lake with two parts gives 1.
                                  if (f.kind == NavRecordKind::WaterArea) islands += static_cast<int>(feature.partCount()) - 1;
                              }),
                  f.count);
        // Every record that was counted must carry a name.
        EXPECT_EQ(named, f.count);
        if (f.kind == NavRecordKind::WaterArea) {
            EXPECT_EQ(islands, 1);
        }
        if (f.kind == NavRecordKind::Place) {
            EXPECT_GE(small, 3);
            EXPECT_GE(large, 3);
        }
        // The handle is taken out of db; back is declared after db, so it is destroyed first.
        host::File back = db.takeFileHandle();
    }
}

TEST_F(SampleMapDbsTest, SyntheticStatesShareTheirBorderPoints)
{
    std::string bytes, why;
    ASSERT_TRUE(buildSyntheticStatesDb(bytes, &why)) << why;
    host::File h = file("states.db", bytes);
    StatesDatabase db;
    ASSERT_TRUE(db.open(h));
    EXPECT_TRUE(db.verify());
    EXPECT_EQ(db.sharedPointCount(), 164u);  // the 160 border points once, and four corners
    // A box from 49.5 N to 45 S and from 126 W to 116 E, asking for kind 0.
    NavQueryResultPtr r(db.queryArea(geoAngleFromLatitude(49.5), geoAngleFromLongitude(-126.0),
                                     geoAngleFromLatitude(45.0), geoAngleFromLongitude(-116.0), 0));
    ASSERT_NE(r, nullptr);
    std::set<StatesRecord*> outlines;
    NavQueryIterator it;
    for (it.begin(*r); !it.atEnd(); it.next()) {
        StatesRecord* rec = db.getRecord(it.cell(), 0, it.index());
        if (rec) outlines.insert(rec);
        // Released even when rec is null; the pointer is kept in the set only for comparison
        // afterwards.
        releaseStateOutline(rec);
    }
    // Both states' outlines are seen, each counted once however many cells list it.
    EXPECT_EQ(outlines.size(), 2u);
    host::File back = db.takeFileHandle();
}

}  // namespace sample_map_dbs_test
