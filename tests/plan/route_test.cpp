// Routes: short names, the waypoint and route operations, the database match of route waypoints
// on a writer-made nav.db, and the landing waypoint.

#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/nav_record.h"
#include "navdb/writer/nav_db_writer.h"
#include "plan/route.h"
#include "support/route_probe.h"
#include "support/unit_root_fixture.h"
#include "support/writer_nav_db.h"

#include "runway_airport_body.h"

#include "../map/map_record_bodies.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace route_test {

// Up to 7 characters are held inline with capacity 0. A heap buffer, once taken, is kept for any
// later string that fits.
TEST(ShortStringTest, InlineBelowEightHeapWithRoundedCapacityReusedWhileItFits)
{
    ShortString s;
    EXPECT_STREQ(s.c_str(), "");
    s.assign("ABCDEFG");  // 7: inline
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_STREQ(s.c_str(), "ABCDEFG");
    s.assign("ABCDEFGH");  // 8: heap of (8 + 32) rounded down to 32
    EXPECT_EQ(s.capacity(), 32u);
    EXPECT_STREQ(s.c_str(), "ABCDEFGH");
    const std::string forty(40, 'x');
    // 40 + 32 = 72, rounded down to 64.
    s.assign(forty.c_str());
    EXPECT_EQ(s.capacity(), 64u);
    EXPECT_EQ(std::string(s.c_str()), forty);
    s.assign("0123456789");  // fits: the buffer stays
    EXPECT_EQ(s.capacity(), 64u);
    EXPECT_EQ(s.length(), 10u);
    s.assign("AB");
    EXPECT_STREQ(s.c_str(), "AB");
    // A null pointer empties the string.
    s.assign(nullptr);
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(s.equals(""));
    // The length form copies only the first 3 characters of HELLO.
    s.assign("HELLO", 3);
    EXPECT_STREQ(s.c_str(), "HEL");
}

TEST(RouteWaypointTest, NamePositionKindAndEquality)
{
    RouteWaypoint a("AAA", 10.0f, 20.0f);
    a.kind = kRouteWaypointNavaid;
    a.resolved = 1;
    a.setPosition(10.0f, 20.0f);
    EXPECT_EQ(a.resolved, 1u) << "the same position changes nothing";
    // A different latitude clears resolved, so the database match is tried again.
    a.setPosition(10.5f, 20.0f);
    EXPECT_EQ(a.resolved, 0u);
    a.setName("AAA");
    EXPECT_EQ(a.hasPosition, 1u) << "the same name changes nothing";
    // Renaming clears hasPosition and resets kind to kRouteWaypointUnspecified, although kind was
    // set to navaid above.
    a.setName("BBB");
    EXPECT_EQ(a.hasPosition, 0u);
    EXPECT_EQ(a.kind, kRouteWaypointUnspecified);

    // A non-zero kind stays on assign; a zero kind takes the source's.
    RouteWaypoint src("CCC", 1.0f, 2.0f);
    src.kind = kRouteWaypointAirport;
    RouteWaypoint dst("CCC", 1.0f, 2.0f);
    dst.kind = kRouteWaypointMarkF;
    dst.assign(src);
    EXPECT_EQ(dst.kind, kRouteWaypointMarkF);
    RouteWaypoint fresh;
    fresh.assign(src);
    EXPECT_EQ(fresh.kind, kRouteWaypointAirport);
    // equals compares name and position: moved differs only in longitude, and a waypoint without a
    // position equals nothing, in either direction.
    EXPECT_TRUE(fresh.equals(src));
    RouteWaypoint moved("CCC", 1.0f, 2.5f);
    EXPECT_FALSE(moved.equals(src));
    RouteWaypoint unpositioned;
    unpositioned.setName("CCC");
    EXPECT_FALSE(unpositioned.equals(src));
    EXPECT_FALSE(src.equals(unpositioned));

    // An unknown letter returns the given default unchanged, here kRouteWaypointMarkI.
    EXPECT_EQ(routeWaypointKindFromLetter('a', kRouteWaypointUnspecified), kRouteWaypointAirport);
    EXPECT_EQ(routeWaypointKindFromLetter('v', kRouteWaypointUnspecified), kRouteWaypointNavaid);
    EXPECT_EQ(routeWaypointKindFromLetter('M', kRouteWaypointUnspecified), kRouteWaypointMarkM);
    EXPECT_EQ(routeWaypointKindFromLetter('x', kRouteWaypointMarkI), kRouteWaypointMarkI);
}

// Waypoint i gets latitude 10 + i and longitude 20, so index 2 lies at 12, 20.
void fill(Route& r, std::initializer_list<const char*> names)
{
    int i = 0;
    for (const char* n : names) {
        r.setWaypoint(i, n, 10.0f + i, 20.0f);
        ++i;
    }
}

// findByName tests indices from the hint upward and wraps to 0. On success it writes the index
// back and makes it active. On failure it writes the index before the start and clears the active
// index.
TEST(RouteTest, FindByNameWrapsFromTheHint)
{
    Route r;
    int hint = 3;
    EXPECT_FALSE(r.findByName(hint, "A"));
    EXPECT_EQ(hint, 3) << "an empty route leaves the hint";

    fill(r, {"A", "B", "C", "D", "E"});
    // Hint 3 tests 3, 4, 0, 1, 2: the first "B" after the hint is found, and only then.
    hint = 3;
    EXPECT_TRUE(r.findByName(hint, "B"));
    EXPECT_EQ(hint, 1);
    EXPECT_EQ(r.activeIndex(), 1);
    r.setWaypoint(4, "A", 0.0f, 0.0f);  // a second "A" at 4 is found before the one at 0
    hint = 3;
    EXPECT_TRUE(r.findByName(hint, "A"));
    EXPECT_EQ(hint, 4);
    hint = 3;
    EXPECT_FALSE(r.findByName(hint, "Z"));
    EXPECT_EQ(hint, 2) << "the index before the start";
    EXPECT_EQ(r.activeIndex(), -1);
    hint = 99;  // out of range: from 0
    EXPECT_TRUE(r.findByName(hint, "A"));
    EXPECT_EQ(hint, 0);

    RouteWaypoint w("C", 55.0f, 66.0f);
    hint = 0;
    // updatePositionByName searches the same way and then overwrites the position it finds: C at
    // index 2 moves from latitude 12 to 55.
    EXPECT_TRUE(r.updatePositionByName(hint, w));
    EXPECT_EQ(hint, 2);
    EXPECT_FLOAT_EQ(routeWaypointAt(r, 2).lat, 55.0f);
}

// Index 40 needs 41 slots, and capacity comes in steps of 32 (five waypoints give 32 below), so it
// becomes 64. Indices 0 to 39 stay gaps, which navigation skips and setters refuse.
TEST(RouteTest, SetWaypointFarOutGrowsInStepsAndLeavesGaps)
{
    Route r;
    r.setWaypoint(40, "FAR", 1.0f, 2.0f);
    EXPECT_EQ(r.capacity(), 64);
    EXPECT_EQ(r.lastIndex(), 40);
    EXPECT_EQ(r.positionedCount(), 1);
    int i = -1;
    RouteWaypoint w;
    // nextWaypoint moves to the next present index and leaves the index unchanged when none
    // follows; previousWaypoint works the same way in reverse.
    ASSERT_TRUE(r.nextWaypoint(i, w));
    EXPECT_EQ(i, 40);
    EXPECT_FALSE(r.nextWaypoint(i, w));
    EXPECT_EQ(i, 40);
    i = 41;
    ASSERT_TRUE(r.previousWaypoint(i, w));
    EXPECT_EQ(i, 40);
    EXPECT_FALSE(r.previousWaypoint(i, w));
    EXPECT_FALSE(r.getWaypoint(39, w));
    // Only a present index can become active, and -1 is accepted as well.
    EXPECT_FALSE(r.setActiveIndex(39));
    EXPECT_TRUE(r.setActiveIndex(-1));
    EXPECT_TRUE(r.setActiveIndex(40));

    r.setWaypointName(40, "OTHER");
    EXPECT_EQ(r.positionedCount(), 0) << "a new name loses the position";
    EXPECT_FALSE(r.setWaypointKind(39, kRouteWaypointMarkF));
    EXPECT_TRUE(r.setWaypointKind(40, kRouteWaypointMarkF));
    EXPECT_EQ(r.markIndex(kRouteWaypointMarkF), 40);
    // A negative index is ignored: nothing is added and lastIndex stays 40.
    r.setWaypointName(-1, "NEG");
    EXPECT_EQ(r.lastIndex(), 40);
}

TEST(RouteTest, TruncateDropsIndicesAboveAndKeepsObjects)
{
    Route r;
    fill(r, {"A", "B", "C", "D", "E"});
    r.setWaypointKind(4, kRouteWaypointMarkF);
    r.setActiveIndex(3);
    host::ManualClock clock(1000);
    // truncate(-2) drops no index, yet the change tick takes the manual clock's 1000.
    r.truncate(-2);
    EXPECT_EQ(r.lastIndex(), 4);
    EXPECT_EQ(r.markIndex(kRouteWaypointMarkF), 4);
    EXPECT_EQ(r.activeIndex(), 3);
    EXPECT_EQ(r.changeTick(), 1000u) << "only the tick moves";
    // truncate(2) keeps indices 0 to 2. The MarkF at 4 and the active index 3 fall away to -1,
    // while capacity stays 32.
    r.truncate(2);
    EXPECT_EQ(r.lastIndex(), 2);
    EXPECT_EQ(r.positionedCount(), 3);
    EXPECT_EQ(r.markIndex(kRouteWaypointMarkF), -1);
    EXPECT_EQ(r.activeIndex(), -1);
    EXPECT_EQ(r.capacity(), 32);
    // After clear, getLandingWaypoint fails and writes -1 over the 7.
    r.clear();
    EXPECT_EQ(r.lastIndex(), -1);
    EXPECT_EQ(r.positionedCount(), 0);
    RouteWaypoint w;
    EXPECT_FALSE(r.getLastWaypoint(w));
    int index = 7;
    EXPECT_FALSE(r.getLandingWaypoint(index, w));
    EXPECT_EQ(index, -1);
}

// A mark kind belongs to one index at a time: giving it to another waypoint moves it, and turning
// index 3 from MarkM into MarkI leaves MarkM with none.
TEST(RouteTest, MarksOneIndexPerKindAndKind4Flags)
{
    Route r;
    fill(r, {"A", "B", "C", "D"});
    r.setWaypointKind(1, kRouteWaypointMarkF);
    r.setWaypointKind(2, kRouteWaypointMarkF);  // the last one given the kind wins
    r.setWaypointKind(3, kRouteWaypointMarkM);
    EXPECT_EQ(r.markIndex(kRouteWaypointMarkF), 2);
    r.setWaypointKind(3, kRouteWaypointMarkI);
    EXPECT_EQ(r.markIndex(kRouteWaypointMarkM), -1);
    EXPECT_EQ(r.markIndex(kRouteWaypointMarkI), 3);

    RouteWaypoint f;
    bool before = true, after = true;
    r.setActiveIndex(1);
    // getKind4Waypoint returns C, the MarkF waypoint at index 2, and reports whether the active
    // index lies before it (active 1) or after it (active 3).
    ASSERT_TRUE(r.getKind4Waypoint(f, before, after));
    EXPECT_EQ(std::string(f.name.c_str()), "C");
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    r.setActiveIndex(3);
    ASSERT_TRUE(r.getKind4Waypoint(f, before, after));
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    RouteWaypoint m;
    // No waypoint in this route satisfies getKind5Waypoint.
    EXPECT_FALSE(r.getKind5Waypoint(m));
}

TEST(RouteTest, CopiesFollowTheSourceAndReuseObjects)
{
    host::ManualClock clock(5000);
    Route src;
    fill(src, {"A", "B", "C"});
    src.setWaypointName(5, "F");  // gaps at 3 and 4, no position at 5
    src.setWaypointKind(2, kRouteWaypointMarkM);
    src.setActiveIndex(1);
    const host::Tick srcTick = src.changeTick();

    clock.advance(700);
    Route dst;
    fill(dst, {"X", "Y", "Z", "W", "V", "U", "T", "S"});
    // dst had eight waypoints. After the copy its length, gaps, active index, mark and change tick
    // all follow the source, and the tick is srcTick, taken before the clock moved 700 on.
    dst.copyFrom(src);
    EXPECT_EQ(dst.lastIndex(), 5);
    EXPECT_EQ(dst.positionedCount(), 3);
    EXPECT_EQ(dst.activeIndex(), 1);
    EXPECT_EQ(dst.changeTick(), srcTick);
    EXPECT_EQ(dst.markIndex(kRouteWaypointMarkM), 2);
    EXPECT_FALSE(routeWaypointAt(dst, 3).present) << "the source's gaps are copied";
    EXPECT_EQ(routeWaypointAt(dst, 5).name, "F");
    EXPECT_FALSE(routeWaypointAt(dst, 5).hasPosition);

    // Names only: positions stay where the names match, the active index is not copied.
    Route names;
    names.setWaypointName(0, "A");
    names.setWaypointName(1, "NEW");
    dst.setActiveIndex(0);
    // copyNamesFrom takes the source's length and names. A keeps its position because its name is
    // unchanged, while NEW at 1 has none.
    dst.copyNamesFrom(names);
    EXPECT_EQ(dst.lastIndex(), 1);
    EXPECT_TRUE(routeWaypointAt(dst, 0).hasPosition);
    EXPECT_FALSE(routeWaypointAt(dst, 1).hasPosition);
    EXPECT_EQ(dst.positionedCount(), 1);
    EXPECT_EQ(dst.activeIndex(), 0);

    // Append after the last index.
    RouteWaypoint w("APP", 3.0f, 4.0f);
    w.kind = kRouteWaypointMarkF;
    // append writes at lastIndex + 1, here index 2, with its position and its MarkF mark.
    EXPECT_TRUE(dst.append(w));
    EXPECT_EQ(dst.lastIndex(), 2);
    EXPECT_EQ(dst.positionedCount(), 2);
    EXPECT_EQ(dst.markIndex(kRouteWaypointMarkF), 2);
}

// ---- The database match ---------------------------------------------------------------------------

constexpr float kFtDeg = 1.0f / 6076.12f / 60.0f;  // one foot of latitude in degrees

// db_ owns the database built for each test, and gNavDatabase is the pointer that waypoints match
// against.
class RouteResolveTest : public UnitRootFixture {
protected:
    void TearDown() override
    {
        // The global pointer is cleared before db_ is destroyed, so it never refers to a freed
        // database.
        gNavDatabase.store(nullptr);
        db_.reset();
        UnitRootFixture::TearDown();
    }
    // Each test calls open once, after adding every record to the writer.
    void open(NavDbWriter& w) { installWriterNavDb(w, flash("nav.db"), db_); }
    std::unique_ptr<NavDatabase> db_;
};

// A runway-named waypoint matches a runway end within 2000 feet. near is 1500 feet north of KAAA's
// end 16, that is 1500 / 364567 ≈ 0.0041 degrees, and far is 2500 feet south of KBBB's.
TEST_F(RouteResolveTest, RunwayEndsWithin2000FeetElseThePointPhase)
{
    NavDbWriter w;
    // KAAA's runway end 16 at 47.0 N; KBBB (far from the first) with its end 16 at 48.0 N.
    w.addPointDegrees(0, 47.01, -122.0, airportWithRunway16("KAAA", 47.01f, -122.0f, 47.0f, -122.0f));
    w.addPointDegrees(0, 48.01, -122.0, airportWithRunway16("KBBB", 48.01f, -122.0f, 48.0f, -122.0f));
    open(w);

    RouteWaypoint near("RW16", 47.0f + 1500 * kFtDeg, -122.0f);
    EXPECT_TRUE(near.isRunway());
    int runway = -1, first = -1;
    // runwayEnd reports runway 0 with first set to 1, and the waypoint keeps holding KAAA's
    // record.
    ASSERT_TRUE(near.runwayEnd(runway, first));
    EXPECT_EQ(runway, 0);
    EXPECT_EQ(first, 1);
    ASSERT_NE(near.heldNavRecord(), nullptr);
    EXPECT_STREQ(static_cast<AirportRecord*>(near.heldNavRecord())->firstIdent(), "KAAA");

    RouteWaypoint far("RW16", 48.0f - 2500 * kFtDeg, -122.0f);
    EXPECT_FALSE(far.isRunway());
    // The point phase also finds nothing within 0.1 nm, about 608 feet. KBBB's reference point at
    // 48.01 lies about 1 nm away: 0.0169 degrees × 60.
    EXPECT_EQ(far.resolved, 1u) << "tried, and nothing within 0.1 nm either";
    EXPECT_EQ(far.heldNavRecord(), nullptr);
    EXPECT_EQ(far.runwayIndex, -1);

    RouteWaypoint other("RW34", 47.0f + 1500 * kFtDeg, -122.0f);
    // RW34 lies at the same spot near KAAA's end 16 and still fails.
    EXPECT_FALSE(other.isRunway()) << "the end's identifier must match";

    // Without a database nothing is tried (and it is tried again later).
    gNavDatabase.store(nullptr);
    RouteWaypoint later("RW16", 47.0f + 1500 * kFtDeg, -122.0f);
    // resolve with no database leaves resolved at 0, so isRunway tries again once the database is
    // back.
    later.resolve();
    EXPECT_EQ(later.resolved, 0u);
    gNavDatabase.store(db_.get());
    EXPECT_TRUE(later.isRunway());
}

// Records are added with kind 0 for airports, 1 for navaids and 9 for fixes. off is 0.05 nm in
// degrees, so P's airport and navaid fall within the 0.1 nm point search together, as do T's
// navaid and fix.
TEST_F(RouteResolveTest, PointPhaseByKind)
{
    NavDbWriter w;
    // At P: an airport and 0.05 nm away a navaid. At Q: a navaid alone. At S: a fix alone. At T: a
    // navaid and a fix.
    const float p = 30.0f, q = 31.0f, s = 32.0f, t = 33.0f, lon = -100.0f, off = 0.05f / 60.0f;
    w.addPointDegrees(0, p, lon, airportWithRunway16("KPPP", p, lon, p + 0.1f, lon));
    w.addPointDegrees(1, p + off, lon, mapTestNavaidBody("PPP", 1));
    w.addPointDegrees(1, q, lon, mapTestNavaidBody("QQQ", 1));
    w.addPointDegrees(9, s, lon, mapTestFixBody("SSSSS", 0xC0));
    w.addPointDegrees(1, t, lon, mapTestNavaidBody("TTT", 1));
    w.addPointDegrees(9, t + off, lon, mapTestFixBody("TTTTT", 0xC0));
    open(w);

    struct Case {
        float lat;
        RouteWaypointKind kind;
        std::uint32_t recordKind;  // 99: none
        RouteWaypointKind kindAfter;
    };
    // recordKind 99 means no record is expected. An unspecified kind takes the airport or navaid
    // kind of the record found but stays unspecified for a fix. A given kind limits which records
    // count and is the same afterwards in every row.
    const Case cases[] = {
        {p, kRouteWaypointUnspecified, 0, kRouteWaypointAirport},  // the airport wins over the navaid
        {q, kRouteWaypointUnspecified, 1, kRouteWaypointNavaid},
        {s, kRouteWaypointUnspecified, 9, kRouteWaypointUnspecified},
        {p, kRouteWaypointNavaid, 1, kRouteWaypointNavaid},  // never the airport
        {s, kRouteWaypointNavaid, 99, kRouteWaypointNavaid},   // never a fix
        {p, kRouteWaypointMarkI, 1, kRouteWaypointMarkI},    // navaids and fixes only
        {p, kRouteWaypointMarkF, 1, kRouteWaypointMarkF},
        {t, kRouteWaypointMarkF, 1, kRouteWaypointMarkF},  // the first acceptance stops
        {q, kRouteWaypointAirport, 99, kRouteWaypointAirport},
    };
    for (const Case& c : cases) {
        RouteWaypoint wp("XYZ", c.lat, lon);
        wp.kind = c.kind;
        // navRecord runs the match, and resolved is 1 after it in every row, whether or not a
        // record is found.
        NavRecord* record = wp.navRecord();
        SCOPED_TRACE(std::to_string(c.lat) + " kind " + std::to_string(c.kind));
        EXPECT_EQ(wp.resolved, 1u);
        if (c.recordKind == 99) {
            EXPECT_EQ(record, nullptr);
        } else {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->kind(), c.recordKind);
        }
        EXPECT_EQ(wp.kind, c.kindAfter);
        // No case lies at a runway end, so isRunway is false throughout.
        EXPECT_FALSE(wp.isRunway());
    }

    // Every reference taken is given back: the record's count is the same after a waypoint that
    // held it is gone.
    std::uint32_t held = 0;
    {
        RouteWaypoint wp("XYZ", q, lon);
        ASSERT_NE(wp.navRecord(), nullptr);
        // held is the count while wp holds its reference, and the copy adds one more.
        held = wp.heldNavRecord()->refCount();
        RouteWaypoint copy;
        copy.assign(wp);
        EXPECT_EQ(wp.heldNavRecord()->refCount(), held + 1) << "a copy holds its own reference";
    }
    // Once wp and its copy are gone, a fresh match of the same navaid sees the count held
    // recorded, so both references were given back.
    RouteWaypoint again("XYZ", q, lon);
    ASSERT_NE(again.navRecord(), nullptr);
    EXPECT_EQ(again.heldNavRecord()->refCount(), held);
    again.setPosition(q + 1.0f, lon);
    EXPECT_EQ(again.heldNavRecord(), nullptr) << "a new position drops the match";
}

// Waypoints 0 and 2 lie on the 16 ends of KAAA and KBBB. The landing index follows the active
// index: none or 0 gives 0, 1 gives 2, and 3, past the last runway, still gives 2.
TEST_F(RouteResolveTest, ResolveAllChoosesTheLandingWaypoint)
{
    NavDbWriter w;
    w.addPointDegrees(0, 47.01, -122.0, airportWithRunway16("KAAA", 47.01f, -122.0f, 47.0f, -122.0f));
    w.addPointDegrees(0, 48.01, -122.0, airportWithRunway16("KBBB", 48.01f, -122.0f, 48.0f, -122.0f));
    open(w);
    Route r;
    r.setWaypoint(0, "RW16", 47.0f, -122.0f);
    r.setWaypoint(1, "MID", 47.5f, -122.0f);
    r.setWaypoint(2, "RW16", 48.0f, -122.0f);
    r.setWaypoint(3, "END", 48.5f, -122.0f);

    struct Case {
        int active;
        int landing;
    };
    for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{1, 2}, Case{3, 2}}) {
        r.setActiveIndex(c.active);
        // resolveAll runs again after each change of the active index, and landingIndex agrees
        // with getLandingWaypoint.
        r.resolveAll();
        EXPECT_EQ(r.landingIndex(), c.landing) << "active " << c.active;
        int index = -1;
        RouteWaypoint landing;
        ASSERT_TRUE(r.getLandingWaypoint(index, landing));
        EXPECT_EQ(index, c.landing);
    }
    // Without a runway the last waypoint stands in.
    Route plain;
    plain.setWaypoint(0, "A", 10.0f, 10.0f);
    plain.setWaypoint(1, "B", 11.0f, 10.0f);
    plain.resolveAll();
    RouteWaypoint landing;
    int index = -1;
    ASSERT_TRUE(plain.getLandingWaypoint(index, landing));
    // B, the last index, is chosen because neither name matches a runway end.
    EXPECT_EQ(index, 1);
}

}  // namespace route_test
