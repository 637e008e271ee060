// User waypoints: the table's operations, relative positions and WP.dat.
#include "plan_store_fixture.h"

#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "base/test_hooks.h"
#include "settings/general_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using UserWaypoints = PlanStoreFixture;

// Builds a heap user waypoint. The reference fields are filled only when a reference identifier is
// given, so a fixed waypoint keeps the UserWaypoint defaults there. Both identifiers are copied
// with strcpy, so callers pass identifiers that fit those arrays.
std::unique_ptr<UserWaypoint> makeUser(const char* ident, float lat, float lon, int elevation = 0,
                                       const char* reference = nullptr, int range = 0, int bearing = 0, int magnetic = 0)
{
    auto w = std::make_unique<UserWaypoint>();
    std::strcpy(w->ident, ident);
    w->latitude = lat;
    w->longitude = lon;
    w->elevation = elevation;
    if (reference) {
        w->hasReference = 1;
        std::strcpy(w->referenceIdent, reference);
        w->range = range;
        w->bearing = bearing;
        w->magneticBearing = magnetic;
    }
    return w;
}

// Gives the table's identifiers in table order, joined by single spaces, read under the table
// mutex. An empty table gives "", which the tests use to check that nothing was stored.
std::string identsInTable()
{
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    std::string s;
    for (const auto& w : gUserWaypoints.entries) {
        if (!s.empty()) s += ' ';
        s += w->ident;
    }
    return s;
}

// Appends the trailer the loader checks: CHECKTYPE, UPDATE, then CHECKSIZE and CHECKSUM. For body
// "1\n" and update 2, the text before CHECKSIZE is 2 + 14 + 9 = 25 bytes, so the line reads
// "CHECKSIZE=25".
std::string wpTrailer(const std::string& body, unsigned update, const char* type = "UWP")
{
    std::string text = body + "CHECKTYPE=" + type + "\nUPDATE=" + std::to_string(update) + "\n";
    // The size is taken before its own line is appended, so it counts only the body, type and
    // update lines.
    text += std::string("CHECKSIZE=").append(std::to_string(text.size())) + "\n";
    unsigned sum = 0;
    // The sum runs over the unsigned bytes after the CHECKSIZE line was added, so that line is
    // covered too.
    for (unsigned char c : text) sum += c;
    return text + "CHECKSUM=" + std::to_string(sum) + "\n";
}

// Closes and reopens the plan files around the load, so each call starts from a fresh open of
// whatever put wrote. It reports success only when loadUserWaypoints answers 1.
bool reloadUserWaypoints()
{
    closeFlightPlanFiles();
    initFlightPlanFiles();
    return loadUserWaypoints() == 1;
}

TEST_F(UserWaypoints, IdenticalInsertAnswersZeroAndKeepsOneRecord)
{
    EXPECT_EQ(addUserWaypoint(makeUser("ONE", 1.0f, 2.0f, 100)), kUserWaypointStored);
    EXPECT_EQ(addUserWaypoint(makeUser("ONE", 1.0f, 2.0f, 100)), kUserWaypointUnchanged);
    // A changed elevation counts as a change, so this insert is stored again under the same
    // identifier rather than added beside it.
    EXPECT_EQ(addUserWaypoint(makeUser("ONE", 1.0f, 2.0f, 101)), kUserWaypointStored);
    // Without a reference the reference fields do not count.
    auto same = makeUser("ONE", 1.0f, 2.0f, 101);
    // hasReference stays 0 here, so this differing range must not make the record count as new.
    same->range = 5;
    EXPECT_EQ(addUserWaypoint(std::move(same)), kUserWaypointUnchanged);
    EXPECT_EQ(identsInTable(), "ONE");
}

// The table cannot grow: the record is dropped with its own answer, and the file reader goes on.
TEST_F(UserWaypoints, FullTableDropsTheRecordAndSaysSo)
{
    // Fills the table to eight entries, so the capacity assertion holds before growth is refused.
    for (int i = 0; i < 8; ++i) addUserWaypoint(makeUser((std::string("W").append(std::to_string(i))).c_str(), 1.0f, 1.0f));
    ASSERT_EQ(gUserWaypoints.capacity(), 8);
    // A filter that refuses every growth request stands for a full table. It is cleared before the
    // assertions, so later tests can grow the table.
    setTableGrowthFilter([](std::string_view) { return false; });
    EXPECT_EQ(addUserWaypoint(makeUser("NINTH", 1.0f, 1.0f)), kUserWaypointDropped);
    // Replacing a known identifier needs no new slot, so it is stored even though the table cannot
    // grow.
    EXPECT_EQ(addUserWaypoint(makeUser("W3", 3.0f, 3.0f)), kUserWaypointStored);  // a known identifier still goes in
    std::string body = "1\n";
    for (int i = 0; i < 8; ++i) body += std::string("W").append(std::to_string(i)) + "\t1.0\t1.0\t0\n";
    // EXTRA would be a ninth entry and is dropped. The W7 line after it replaces the earlier W7,
    // which the elevation 70 checked below proves.
    body += "EXTRA\t1.0\t1.0\t0\nW7\t7.0\t7.0\t70\n";
    put("WP.dat", wpTrailer(body, 2));
    EXPECT_TRUE(reloadUserWaypoints());
    setTableGrowthFilter(nullptr);
    EXPECT_EQ(identsInTable(), "W0 W1 W2 W3 W4 W5 W6 W7");
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    EXPECT_EQ(findUserWaypoint("W7")->elevation, 70);  // the line after the dropped one was read
}

TEST_F(UserWaypoints, DeletingKeepsTheCursorInTheTableAndSaves)
{
    for (const char* id : {"A", "B", "C", "D"}) addUserWaypoint(makeUser(id, 1.0f, 1.0f));
    gUserWaypointCursor.store(3);
    gUserWaypointFirstRow.store(3);
    // The cursor and first row point at D, the last of four entries. After D is gone only indices
    // 0 to 2 exist, so both are pulled back to 2.
    deleteUserWaypoint("D");
    EXPECT_EQ(gUserWaypointCursor.load(), 2);
    EXPECT_EQ(gUserWaypointFirstRow.load(), 2);
    EXPECT_EQ(identsInTable(), "A B C");
    // Each record line follows a newline, so "\nC\t" matches the C record itself and not a C
    // inside another field. The save after a delete lands in WP.bak.
    EXPECT_NE(get("WP.bak").find("\nC\t"), std::string::npos);
    EXPECT_EQ(get("WP.bak").find("\nD\t"), std::string::npos);
    // An identifier that is not in the table removes nothing and writes no file.
    const std::string dat = get("WP.dat");
    const std::string bak = get("WP.bak");
    deleteUserWaypoint("NONE");
    EXPECT_EQ(get("WP.dat"), dat);
    EXPECT_EQ(get("WP.bak"), bak);
    // Emptying the table brings the cursor down to 0.
    for (const char* id : {"A", "B", "C"}) deleteUserWaypoint(id);
    EXPECT_EQ(gUserWaypointCursor.load(), 0);
    EXPECT_EQ(identsInTable(), "");
}

TEST_F(UserWaypoints, SortIsByteWise)
{
    // Byte-wise order puts uppercase before lowercase, a prefix before its extensions (A before
    // A1), and the byte 0xC4 after all ASCII letters, as an unsigned comparison does.
    for (const char* id : {"b", "B", "A1", "A", "\xC4"}) addUserWaypoint(makeUser(id, 1.0f, 1.0f));
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    // The sort is called while holding the table mutex.
    sortUserWaypoints();
    std::string s;
    for (const auto& w : gUserWaypoints.entries) s += std::string(w->ident) + ",";
    EXPECT_EQ(s, "A,A1,B,b,\xC4,");
}

TEST_F(UserWaypoints, RelativePositionFollowsItsReference)
{
    // The range is in tenths of the unit and the bearing in tenths of a degree, so 600 means 60.0
    // and 900 means 090.0. Unit 0 reads the range in nautical miles.
    gDistanceUnit.store(0);
    gMagneticVariationDeg.store(10.0f);
    addUserWaypoint(makeUser("BASE", 47.0f, -122.0f));
    addUserWaypoint(makeUser("REL", 0.0f, 0.0f, 0, "BASE", 600, 900, 0));   // 60 nm east, true
    // With a variation of 10 degrees, 100 magnetic works out to 090 true, so both waypoints must
    // land on the same point.
    addUserWaypoint(makeUser("MAG", 0.0f, 0.0f, 0, "BASE", 600, 1000, 1));  // 60 nm, 100 magnetic = 090 true
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    for (const char* id : {"REL", "MAG"}) {
        UserWaypoint* w = findUserWaypoint(id);
        UserWaypoint::resolvePosition(*w, 0);
        float lat = 47.0f, lon = -122.0f;
        // The expected point comes from the same geodesy routine, started at BASE's position, so
        // the check is agreement with computeDestination rather than fixed coordinates.
        computeDestination(60.0, 0.0, &lat, &lon);
        EXPECT_NEAR(w->latitude, lat, 1e-4) << id;
        EXPECT_NEAR(w->longitude, lon, 1e-4) << id;
    }
    // The variation is a shared global, so it is put back for later tests.
    gMagneticVariationDeg.store(0.0f);
}

// A -> B -> A: each resolution follows the chain at most count levels deep and ends.
TEST_F(UserWaypoints, ReferenceCycleEnds)
{
    // A and B refer to each other and SELF refers to itself. The only check is that the resolved
    // values are finite, which means resolution returned.
    addUserWaypoint(makeUser("A", 1.0f, 1.0f, 0, "B", 10, 0));
    addUserWaypoint(makeUser("B", 2.0f, 2.0f, 0, "A", 10, 1800));
    addUserWaypoint(makeUser("SELF", 3.0f, 3.0f, 0, "SELF", 10, 900));
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    UserWaypoint::resolvePosition(*findUserWaypoint("A"), 0);
    UserWaypoint::resolvePosition(*findUserWaypoint("SELF"), 0);
    EXPECT_TRUE(std::isfinite(findUserWaypoint("A")->latitude));
    EXPECT_TRUE(std::isfinite(findUserWaypoint("SELF")->longitude));
}

TEST_F(UserWaypoints, DatabaseReferenceWinsOverTheUserTable)
{
    // OLM exists both in the database (47.0, -122.9) and in the user table (10, 10). NEAR has
    // range 0, so it lands on its reference, and its position shows which OLM was taken.
    installDb({{1, "OLM", 47.0, -122.9, 4}});
    setOwnPosition(47.0f, -122.0f);
    addUserWaypoint(makeUser("OLM", 10.0f, 10.0f));
    addUserWaypoint(makeUser("NEAR", 0.0f, 0.0f, 0, "OLM", 0, 0));
    // NOSUCH matches neither source, so NOREF must keep its stored 5, 6.
    addUserWaypoint(makeUser("NOREF", 5.0f, 6.0f, 0, "NOSUCH", 10, 0));
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    UserWaypoint::resolvePosition(*findUserWaypoint("NEAR"), 0);
    EXPECT_FLOAT_EQ(findUserWaypoint("NEAR")->latitude, 47.0f);
    EXPECT_NEAR(findUserWaypoint("NEAR")->longitude, -122.9f, 1e-5);
    UserWaypoint::resolvePosition(*findUserWaypoint("NOREF"), 0);  // nothing matches: unchanged
    EXPECT_FLOAT_EQ(findUserWaypoint("NOREF")->latitude, 5.0f);
}

// The range stays in tenths of the unit in force: after a change to statute miles 12.5 stays 125
// and means 12.5 statute miles.
TEST_F(UserWaypoints, RangeIsReadInTheUnitInForce)
{
    // REL lies 125 tenths from BASE at 0,0 on bearing 0. Its latitude in minutes therefore equals
    // the distance in nautical miles.
    addUserWaypoint(makeUser("BASE", 0.0f, 0.0f));
    addUserWaypoint(makeUser("REL", 0.0f, 0.0f, 0, "BASE", 125, 0));
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    UserWaypoint* w = findUserWaypoint("REL");
    gDistanceUnit.store(0);
    UserWaypoint::resolvePosition(*w, 0);
    EXPECT_NEAR(w->latitude * 60.0, 12.5, 1e-3);
    // In unit 1 the same 125 is read as 12.5 statute miles, which is 12.5 × 0.868976 ≈ 10.86 nm of
    // latitude. The stored range itself is not converted.
    gDistanceUnit.store(1);
    UserWaypoint::resolvePosition(*w, 0);
    // The unit is restored before the assertions, so a failure cannot leave it changed for later
    // tests.
    gDistanceUnit.store(0);
    EXPECT_EQ(w->range, 125);
    EXPECT_NEAR(w->latitude * 60.0, 12.5 * 0.868976, 1e-3);
}

TEST_F(UserWaypoints, PlanWaypointTakesTheRelativePositionOnly)
{
    addUserWaypoint(makeUser("BASE", 10.0f, 20.0f));
    addUserWaypoint(makeUser("REL", 0.0f, 0.0f, 0, "BASE", 0, 0));
    PlanWaypoint rel, base;
    rel.setIdent("REL");
    base.setIdent("BASE");
    // Only a user waypoint with a reference passes its position on. REL has range 0 from BASE and
    // takes BASE's latitude of 10. BASE is fixed, so the plan waypoint keeps its latitude of 0.
    applyUserWaypointPosition(rel);
    applyUserWaypointPosition(base);
    EXPECT_FLOAT_EQ(rel.lat, 10.0f);
    EXPECT_FLOAT_EQ(base.lat, 0.0f);  // a fixed user waypoint is not copied
}

TEST_F(UserWaypoints, FileLinesAreWrittenByteForByte)
{
    addUserWaypoint(makeUser("GRASS", 47.123333f, -122.5f, 450));
    addUserWaypoint(makeUser("REL", 47.0f, -123.0f, -20, "OLM", 125, 2700, 1));
    // Each line is tab-separated: identifier, latitude and longitude with six decimals, elevation,
    // a flags field, reference, range and bearing. The flags field is 0 for a fixed waypoint and 3
    // when there is a reference with a magnetic bearing. The first save is written to WP.bak with
    // UPDATE=1.
    saveUserWaypoints();
    EXPECT_EQ(get("WP.bak"), wpTrailer("1\n"
                                       "GRASS\t47.123333\t-122.500000\t450\t0\t\t0\t0\n"
                                       "REL\t47.000000\t-123.000000\t-20\t3\tOLM\t125\t2700\n",
                                       1));
}

TEST_F(UserWaypoints, FileReadsBackAndKeepsPartialLines)
{
    addUserWaypoint(makeUser("GRASS", 47.123333f, -122.5f, 450));
    addUserWaypoint(makeUser("REL", 47.0f, -123.0f, -20, "OLM", 125, 2700, 1));
    saveUserWaypoints();
    // The table is emptied, so every field checked below must come from the file.
    clearUserWaypoints();
    ASSERT_TRUE(reloadUserWaypoints());
    {
        std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
        UserWaypoint* rel = findUserWaypoint("REL");
        ASSERT_NE(rel, nullptr);
        EXPECT_EQ(rel->hasReference, 1);
        EXPECT_EQ(rel->magneticBearing, 1);
        EXPECT_STREQ(rel->referenceIdent, "OLM");
        EXPECT_EQ(rel->range, 125);
        EXPECT_EQ(rel->bearing, 2700);
        EXPECT_EQ(findUserWaypoint("GRASS")->elevation, 450);
    }
    // Seven characters and four fields: the first five, no reference. Fewer than three tabs, an
    // empty identifier and a later duplicate.
    put("WP.dat", wpTrailer("1\nSEVENCH\t1.5\t2.5\t30\nTWO\t1\t2\n\t1\t2\t3\nDUP\t1\t1\t1\t1\tREFERENCE\nDUP\t2\t2\t2\n", 9));
    ASSERT_TRUE(reloadUserWaypoints());
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    // SEVENCH is cut to SEVEN and has no reference, because four fields stop before the flags. TWO
    // (too few tabs) and the empty identifier are skipped. The second DUP replaces the first,
    // which leaves two records.
    EXPECT_EQ(gUserWaypoints.count(), 2);
    UserWaypoint* seven = findUserWaypoint("SEVEN");
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->hasReference, 0);
    EXPECT_EQ(seven->elevation, 30);
    EXPECT_FLOAT_EQ(findUserWaypoint("DUP")->latitude, 2.0f);
}

TEST_F(UserWaypoints, RefusedFilesLeaveTheTableEmpty)
{
    // Each variant below is refused and leaves the table empty: a wrong CHECKSIZE, a PLAN type, a
    // first line of 2, a file cut in half, and bytes that are not text.
    const std::string good = wpTrailer("1\nA\t1\t1\t1\n", 2);
    std::string badSize = good;
    // Offset 10 is just past "CHECKSIZE=", so the first digit of the size becomes 9.
    badSize[badSize.find("CHECKSIZE=") + 10] = '9';
    for (const std::string& bytes : {badSize, wpTrailer("1\nA\t1\t1\t1\n", 2, "PLAN"), wpTrailer("2\nA\t1\t1\t1\n", 2),
                                      good.substr(0, good.size() / 2), std::string("\xff\xfe garbage")}) {
        put("WP.dat", bytes);
        EXPECT_FALSE(reloadUserWaypoints());
        EXPECT_EQ(identsInTable(), "");
    }
    put("WP.dat", good);
    EXPECT_TRUE(reloadUserWaypoints());
    EXPECT_EQ(identsInTable(), "A");
}

TEST_F(UserWaypoints, NothingIsWrittenBeforeLoadingOrInDemoPlayback)
{
    addUserWaypoint(makeUser("A", 1.0f, 1.0f));
    // With plans not loaded, and then with demo mode on, each save must write nothing. Both files
    // stay empty.
    gPlansLoaded.store(0);
    saveUserWaypoints();
    gPlansLoaded.store(1);
    gDemoMode.store(1);
    saveUserWaypoints();
    gDemoMode.store(0);
    EXPECT_EQ(get("WP.dat") + get("WP.bak"), "");
}

}  // namespace
