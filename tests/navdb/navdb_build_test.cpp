// test-cost: long
// The nav.db builder on the invented rows of tests/data/navdb_build (every choice it makes has a
// row there), and on the public data when they lie beside the clone.
#include "navdb/airport_record.h"
#include "navdb/airspace_record.h"
#include "navdb/database_manager.h"
#include "navdb/ident_lookup.h"
#include "navdb/nav_database.h"
#include "navdb/navaid_record.h"
#include "navdb/obstacle_record.h"
#include "navdb/user_airport_db.h"
#include "base/geo/own_position.h"
#include "plan/user_waypoints.h"
#include "settings/general_settings.h"
#include "sim/flight_path.h"
#include "sensors/geomag_model.h"
#include "support/unit_root_fixture.h"
#include "tools/navdb-build/navdb_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// The invented fixture rows, found under RZ_SOURCE_DIR, a source-tree root fixed when the tests
// are compiled.
const std::string kNavDbBuildFixture = std::string(RZ_SOURCE_DIR) + "/tests/data/navdb_build";

// Compares C strings through std::string with null mapped to "(null)", so an expected nullptr
// equals a null field and a mismatch prints readably; the navaid table keys its identifier-less
// navaid by that text.
std::string navDbBuildText(const char* s) { return s ? s : "(null)"; }

// Reads every table in the folder. A failed read is recorded as a non-fatal failure with the
// reason printed, and whatever was read is still returned.
navdbbuild::SourceTables navDbBuildTables(const std::string& folder)
{
    navdbbuild::SourceTables tables;
    std::string why;
    EXPECT_TRUE(navdbbuild::readSourceTables(folder, tables, &why)) << why;
    return tables;
}

class NavDbBuildTest : public UnitRootFixture {
protected:
    NavDatabase db;
    // Filled by the latest openBuilt, so each test reads the tallies of its own build.
    navdbbuild::BuildCounts counts;

    // Builds with the given options, writes the bytes as nav.db, opens them into db and runs
    // verify(). counts receives the build's tallies.
    void openBuilt(const navdbbuild::SourceTables& tables, const navdbbuild::BuildOptions& options = {})
    {
        std::string bytes, why;
        ASSERT_TRUE(navdbbuild::buildNavDb(tables, options, bytes, &counts, &why)) << why;
        put("nav.db", bytes);
        host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        ASSERT_TRUE(db.open(f));
        ASSERT_TRUE(db.verify());
    }

    // Every record of a kind in a box (degrees), decoded; each holds one reference (released by
    // the caller through releaseAll).
    std::vector<NavRecord*> recordsIn(double north, double west, double south, double east, std::uint32_t kind)
    {
        std::vector<NavRecord*> out;
        NavQueryResultPtr r(db.queryArea(geoAngleFromLatitude(north), geoAngleFromLongitude(west),
                                         geoAngleFromLatitude(south), geoAngleFromLongitude(east), kind));
        EXPECT_TRUE(r);
        if (!r) return out;
        NavQueryIterator it;
        for (it.begin(*r); !it.atEnd(); it.next()) {
            // A null record is reported with its cell and index and then left out, so the list can
            // be shorter than the query's count.
            NavRecord* rec = db.getRecord(it.cell(), kind, it.index());
            EXPECT_NE(rec, nullptr) << "cell " << it.cell() << " index " << it.index();
            if (rec) out.push_back(rec);
        }
        return out;
    }
    // Clears the vector after releasing it, so it can be refilled, as the airport list is reused
    // for navaids.
    static void releaseAll(std::vector<NavRecord*>& records)
    {
        for (NavRecord* r : records) r->release();
        records.clear();
    }
};

// Declination at the model's own epoch year, turned from radians to degrees by 57.295776 (180/pi);
// airports must carry exactly this value as a float.
double navDbBuildVariation(double lat, double lon, double elevation)
{
    return gGeomagModel.computeDeclination(gGeomagModel.epochYear, lat, lon, elevation) * 57.295776;
}

// ---------------------------------------------------------------------------------------------
// The choices, read back from the database.

struct ExpectedFrequencyGroup {
    int type;
    const char* name;
    std::vector<float> mhz;
};
// flags is compared whole. The position fields count only when kEndHasPosition is set, and lit
// means exactly one lighting entry.
struct ExpectedEnd {
    const char* ident;
    std::uint16_t flags;
    double course;  // NAN: the variation's course, given as designator x 10 below
    int designatorTimesTen;
    float lat, lon, elevation;
    std::uint16_t displaced;
    bool lit;
};
struct ExpectedRunway {
    const char* designator;
    const char* surface;
    std::uint16_t length, width;
    int usable;
    ExpectedEnd ends[2];
};
// second is the identifier records are matched by (secondIdent); first, state and city are null
// where the field is absent.
struct ExpectedAirport {
    const char* second;
    const char* first;
    const char* name;
    const char* state;
    const char* city;
    float lat, lon;
    std::int16_t elevation;
    std::vector<ExpectedFrequencyGroup> frequencies;
    std::vector<ExpectedRunway> runways;
};

// The fixture airports as they must read back, with frequency groups and runways in stored order.
// The H1 runway has only a first end, and ZZ3 lies outside the box of the options test.
const std::vector<ExpectedAirport>& navDbBuildExpectedAirports()
{
    // Courses: 270.0 and the two of the positioned runway at WZ02 are great-circle courses between
    // the ends (a tenth of a degree off the plane figure at most).
    static const std::vector<ExpectedAirport> airports = {
        {"ZZA", "KZZA", "Zedville Regional Airport", "53", "Zedville", 47.25f, -122.5f, 300,
         {{6, nullptr, {118.3f, 118.35f}},
          {7, nullptr, {121.9f}},
          {8, "SEATTLE RADIO", {122.2f, 122.55f}},
          {8, "BOEING RADIO", {122.4f}},
          {9, "UNICOM", {122.95f}},
          {13, nullptr, {135.0f}},
          {2, nullptr, {119.2f, 119.25f}},
          {4, nullptr, {125.1f}},
          {10, nullptr, {127.0f}},
          {14, nullptr, {122.9f}}},
         {{"09/27", "ASPH", 5000, 100, 1,
           {{"09", 0x13, 90.5, 0, 47.25f, -122.51f, 290, 300, true},
            {"27", 0x03, 270.0, 0, 47.25f, -122.49f, 310, 0, true}}},
          {"02/20", "TURF-DIRT", 0, 0, 0,
           {{"02", 0x00, NAN, 20, 0, 0, 0, 0, false}, {"20", 0x10, NAN, 200, 0, 0, 0, 65535, false}}},
          {"H1/", "GVL", 1200, 60, 1, {{"H1", 0x00, 0.0, 0, 0, 0, 0, 0, false}, {nullptr, 0x00, 0.0, 0, 0, 0, 0, 0, false}}}}},
        {"WZ02", nullptr, "Caf\xE9 ?mega \"Field\"", "41", nullptr, 47.6f, -121.9f, 0,
         {{0, nullptr, {122.1f}},
          {1, nullptr, {125.6f, 126.4f, 128.0f}},
          {3, nullptr, {120.1f}},
          {4, nullptr, {124.6f}},
          {5, nullptr, {122.8f}},
          {9, nullptr, {122.7f}},
          {12, nullptr, {135.875f}},
          {15, nullptr, {132.0f}},
          {16, nullptr, {133.0f}},
          {20, nullptr, {135.075f}},
          {21, nullptr, {123.0f}},
          {10, nullptr, {121.75f}},
          {2, nullptr, {119.9f}},
          {13, nullptr, {118.525f}}},
         {{"05L/23R", "GRS", 2100, 75, 1,
           {{"05L", 0x01, 33.98, 0, 47.59f, -121.91f, 0, 0, true}, {"23R", 0x01, 214.0, 0, 47.61f, -121.89f, 0, 0, true}}},
          {"N/S", "CONC", 4000, 75, 1, {{"N", 0x02, 0.0, 0, 0, 0, 100, 0, false}, {"S", 0x00, 0.0, 0, 0, 0, 0, 0, false}}},
          {"1/19", "ASPH-CONC", 1000, 40, 1,
           {{"1", 0x10, NAN, 10, 0, 0, 0, 12, false}, {"19", 0x00, NAN, 190, 0, 0, 0, 0, false}}}}},
        {"ZZ3", nullptr, "Outside Strip", nullptr, "Far Town", 40.0f, -100.0f, -50, {},
         {{"12W/30W", "WATER", 3000, 200, 1,
           {{"12W", 0x00, NAN, 120, 0, 0, 0, 0, false}, {"30W", 0x00, NAN, 300, 0, 0, 0, 0, false}}}}},
    };
    return airports;
}

void navDbBuildCheckEnd(const RunwayEnd* end, const ExpectedEnd& e, double variation, const std::string& where)
{
    SCOPED_TRACE(where);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(navDbBuildText(end->ident()), navDbBuildText(e.ident));
    EXPECT_EQ(end->flags(), e.flags);
    // A missing course is derived from the designator. Designator 20 (runway 02) with variation
    // 15.3 gives fmod(20 + 15.3 + 360, 360) = 35.3. The added 360 keeps a west variation larger
    // than the designator from going negative: 20 - 25 + 360 gives 355.
    double course = e.course;
    if (std::isnan(course)) course = std::fmod(e.designatorTimesTen + variation + 360.0, 360.0);
    // Courses given by the data or the designator exactly; computed ones to a tenth.
    EXPECT_NEAR(end->course(), course, (e.flags & kEndHasPosition) && e.course != 90.5 ? 0.1 : 1e-3);
    // Without kEndHasPosition the stored position must be zero, whatever the expected row lists.
    EXPECT_FLOAT_EQ(end->latitude(), (e.flags & kEndHasPosition) ? e.lat : 0.0f);
    EXPECT_FLOAT_EQ(end->longitude(), (e.flags & kEndHasPosition) ? e.lon : 0.0f);
    EXPECT_FLOAT_EQ(end->elevation(), e.elevation);
    EXPECT_EQ(end->displacedThresholdDistance(), e.displaced);
    ASSERT_EQ(end->lightingCount(), e.lit ? 1u : 0u);
    if (e.lit) {
        EXPECT_EQ(end->lighting(0), 55u);
    }
    // Fields the builder never fills must read back empty.
    EXPECT_EQ(end->carried1(), 0u);
    EXPECT_EQ(end->carried2(), 0u);
    EXPECT_TRUE(end->points().empty());
}

TEST_F(NavDbBuildTest, EveryAirportRunwayEndFrequencyAndNavaidReadsBackWithTheChoices)
{
    openBuilt(navDbBuildTables(kNavDbBuildFixture));
    // Header fields that a build with no options must write.
    EXPECT_EQ(db.version(), 3u);
    EXPECT_EQ(db.flags(), 0u);
    EXPECT_EQ(navDbBuildText(db.title()), "OurAirports");
    EXPECT_EQ(db.effectiveYear(), 2024u);  // the newest last_updated
    EXPECT_EQ(db.effectiveMonth(), 2u);
    EXPECT_EQ(db.effectiveDay(), 3u);
    EXPECT_EQ(db.endDateText(), nullptr);
    EXPECT_EQ(db.cycle(), 0u);
    EXPECT_EQ(db.sharedTableOffset(), 0u);
    EXPECT_NE(db.identIndexOffset(), 0u);  // airports and navaids by identifier
    for (int q = 0; q < 4; ++q) EXPECT_EQ(db.moraOffset(q), 0) << q;
    EXPECT_EQ(counts.airports, 3u);
    EXPECT_EQ(counts.runways, 7u);
    EXPECT_EQ(counts.frequencyGroups, 24u);
    EXPECT_EQ(counts.navaids, 12u);
    EXPECT_EQ(counts.skipped, 2u);  // an airport and a navaid without a position

    // Every kind-0 record in the world. The pointers stay held until releaseAll, and the map below
    // points into them.
    std::vector<NavRecord*> records = recordsIn(90, -180, -90, 180, 0);
    ASSERT_EQ(records.size(), navDbBuildExpectedAirports().size());
    std::map<std::string, const AirportRecord*> byIdent;
    for (NavRecord* r : records) {
        ASSERT_EQ(r->kind(), 0u);
        const auto* a = static_cast<const AirportRecord*>(r);
        // Keyed by secondIdent, the identifier each expected airport lists first.
        byIdent[navDbBuildText(a->secondIdent())] = a;
    }
    for (const ExpectedAirport& e : navDbBuildExpectedAirports()) {
        SCOPED_TRACE(e.second);
        ASSERT_TRUE(byIdent.count(e.second));
        const AirportRecord* a = byIdent[e.second];
        EXPECT_EQ(navDbBuildText(a->firstIdent()), navDbBuildText(e.first));
        EXPECT_EQ(navDbBuildText(a->name()), navDbBuildText(e.name));
        EXPECT_EQ(navDbBuildText(a->stateCode()), navDbBuildText(e.state));
        EXPECT_EQ(navDbBuildText(a->city()), navDbBuildText(e.city));
        EXPECT_EQ(a->spare(), nullptr);
        EXPECT_NEAR(a->latitude(), e.lat, 1e-5);
        EXPECT_NEAR(a->longitude(), e.lon, 1e-5);
        EXPECT_EQ(a->elevation(), e.elevation);
        // Derived runway courses below use this same airport variation.
        const double variation = navDbBuildVariation(e.lat, e.lon, e.elevation);
        EXPECT_FLOAT_EQ(a->magneticVariation(), static_cast<float>(variation));
        if (e.lon < -120) {
            EXPECT_GT(a->magneticVariation(), 14.0f) << "east declination near Seattle, positive";
        }
        EXPECT_EQ(a->use(), 0u);
        EXPECT_EQ(a->secondValue(), 0u);
        EXPECT_EQ(a->fuelCount(), 0u);
        EXPECT_EQ(a->serviceCount(), 0u);
        EXPECT_EQ(a->patternFlags(), 0u);
        EXPECT_EQ(a->chainItemCount(), 0u);
        EXPECT_EQ(a->sharedSubRecords(), nullptr);
        EXPECT_TRUE(a->entryTables().empty());

        // Groups and runways must come back in the expected order, since they are compared index
        // by index.
        ASSERT_EQ(a->frequencyCount(), e.frequencies.size());
        for (std::uint32_t i = 0; i < a->frequencyCount(); ++i) {
            const AirportFrequency* f = a->frequency(i);
            const ExpectedFrequencyGroup& g = e.frequencies[i];
            SCOPED_TRACE(std::string("frequency group ").append(std::to_string(i)));
            EXPECT_EQ(f->type(), g.type);
            EXPECT_EQ(navDbBuildText(f->name()), navDbBuildText(g.name));
            ASSERT_EQ(f->count(), g.mhz.size());
            for (std::uint32_t k = 0; k < f->count(); ++k) EXPECT_FLOAT_EQ(f->frequency(k), g.mhz[k]);
        }
        ASSERT_EQ(a->runwayCount(), e.runways.size());
        for (std::uint32_t i = 0; i < a->runwayCount(); ++i) {
            const Runway* rw = a->runway(i);
            const ExpectedRunway& x = e.runways[i];
            SCOPED_TRACE(x.designator);
            EXPECT_EQ(navDbBuildText(rw->designator()), x.designator);
            EXPECT_EQ(navDbBuildText(rw->surface()), x.surface);
            EXPECT_EQ(rw->length(), x.length);
            EXPECT_EQ(rw->width(), x.width);
            EXPECT_EQ(rw->usable(), x.usable);
            navDbBuildCheckEnd(rw->firstEnd(), x.ends[0], variation, "first end");
            navDbBuildCheckEnd(rw->secondEnd(), x.ends[1], variation, "second end");
        }
    }
    releaseAll(records);

    struct ExpectedNavaid {
        const char* ident;
        std::uint8_t type;
        bool hasFrequency;
        float mhz;
        float lat, lon;
        float variation;  // east positive: the slaved variation where given, else the magnetic one, else 0
    };
    // ZN's -4.5 is a west variation. ZM has neither frequency nor variation. The navaid with no
    // identifier is keyed "(null)". ZFAR lies far from the rest, and the options test's box leaves
    // it out.
    const ExpectedNavaid navaids[] = {
        {"ZVR", 1, true, 113.9f, 47.3f, -122.3f, 15.0f},    {"ZVT", 2, true, 116.8f, 47.31f, -122.31f, 19.0f},
        {"ZTC", 3, true, 111.8f, 47.32f, -122.32f, 15.0f},  {"ZVD", 4, true, 112.5f, 47.33f, -122.33f, 15.0f},
        {"ZN", 5, true, 0.365f, 47.34f, -122.34f, -4.5f},   {"ZND", 7, true, 0.4f, 47.35f, -122.35f, 15.0f},
        {"ZD", 9, true, 108.0f, 47.36f, -122.36f, 15.0f},   {"ZX", 0, true, 108.2f, 47.37f, -122.37f, 15.0f},
        {"ZM", 5, false, 0, 47.38f, -122.38f, 0.0f},        {"ZNEG", 5, false, 0, 47.39f, -122.39f, 15.0f},
        {"(null)", 1, true, 110.0f, 47.4f, -122.4f, 15.0f}, {"ZFAR", 1, true, 117.0f, 40.0f, -100.0f, 15.0f},
    };
    records = recordsIn(90, -180, -90, 180, 1);
    ASSERT_EQ(records.size(), std::size(navaids));
    std::map<std::string, const NavaidRecord*> navaidByIdent;
    for (NavRecord* r : records) {
        ASSERT_EQ(r->kind(), 1u);
        const auto* n = static_cast<const NavaidRecord*>(r);
        navaidByIdent[navDbBuildText(n->ident())] = n;
    }
    for (const ExpectedNavaid& e : navaids) {
        SCOPED_TRACE(e.ident);
        ASSERT_TRUE(navaidByIdent.count(e.ident));
        const NavaidRecord* n = navaidByIdent[e.ident];
        EXPECT_EQ(n->navaidType(), e.type);
        EXPECT_FLOAT_EQ(n->value(), e.variation);
        // flags holds kNavaidHasFrequency exactly when a frequency exists. frequency() must write
        // mhz even when it returns false, since the starting -1 has to become the expected 0 for
        // ZM and ZNEG.
        EXPECT_EQ(n->flags(), e.hasFrequency ? kNavaidHasFrequency : 0);
        float mhz = -1;
        EXPECT_EQ(n->frequency(mhz), e.hasFrequency);
        EXPECT_FLOAT_EQ(mhz, e.mhz);
        EXPECT_NEAR(n->latitude(), e.lat, 1e-5);
        EXPECT_NEAR(n->longitude(), e.lon, 1e-5);
        EXPECT_EQ(n->sharedSubRecords(), nullptr);
        EXPECT_EQ(n->navFixSubRecords(), nullptr);
    }
    releaseAll(records);
}

TEST_F(NavDbBuildTest, SameInputSameBytesAndTheOptions)
{
    // Two fresh reads and builds; any byte difference means the output depends on something
    // besides the input.
    std::string first, second, why;
    ASSERT_TRUE(navdbbuild::buildNavDb(navDbBuildTables(kNavDbBuildFixture), {}, first, nullptr, &why)) << why;
    ASSERT_TRUE(navdbbuild::buildNavDb(navDbBuildTables(kNavDbBuildFixture), {}, second, nullptr, &why)) << why;
    EXPECT_TRUE(first == second) << "two runs on the same files differ";

    // The box keeps what lies inside; the date and cycle options go into the header.
    navdbbuild::BuildOptions options;
    navdbbuild::LatLonBox box;
    // The box text gives two latitudes, then two longitudes: 45 to 50 north and 125 to 120 west,
    // as the date-line case below confirms.
    ASSERT_TRUE(navdbbuild::parseBox("45,50,-125,-120", box));
    options.box = box;
    navdbbuild::Date date;
    ASSERT_TRUE(navdbbuild::parseDate("2025-06-12", date));
    options.effectiveDate = date;
    options.cycle = 2506;
    openBuilt(navDbBuildTables(kNavDbBuildFixture), options);
    // Two airports and 11 navaids remain. ZZ3 and ZFAR, at 40 N 100 W, fall outside, so the skip
    // count grows from 2 to 4.
    EXPECT_EQ(counts.airports, 2u);
    EXPECT_EQ(counts.navaids, 11u);
    EXPECT_EQ(counts.skipped, 4u);
    EXPECT_EQ(db.effectiveYear(), 2025u);
    EXPECT_EQ(db.effectiveMonth(), 6u);
    EXPECT_EQ(db.effectiveDay(), 12u);
    EXPECT_EQ(db.cycle(), 2506u);
    std::vector<NavRecord*> far = recordsIn(41, -101, 39, -99, 0);
    EXPECT_TRUE(far.empty());
    releaseAll(far);

    // Boxes across the date line, and texts that are no box.
    ASSERT_TRUE(navdbbuild::parseBox("-10,10,170,-170", box));
    EXPECT_TRUE(box.contains(0, 175));
    EXPECT_TRUE(box.contains(0, -175));
    EXPECT_FALSE(box.contains(0, 0));
    // Refused: empty text, three or five numbers, a non-number, a first latitude above the second,
    // and a latitude below -90.
    for (const char* bad : {"", "1,2,3", "10,5,0,1", "1,2,3,x", "1,2,3,4,5", "-91,0,0,1"})
        EXPECT_FALSE(navdbbuild::parseBox(bad, box)) << bad;
}

TEST(NavDbBuildChoices, TextConversions)
{
    struct {
        const char* in;
        const char* surface;
    } surfaces[] = {{"asph-g", "ASPH"}, {"Turf/Dirt", "TURF-DIRT"}, {"GRVL", "GVL"},      {"Grass", "GRS"},
                    {"GRASS / SOD", "GRASS-SOD"}, {"CONC-E", "CONC"}, {"TURF-GRVL", "TURF-GRVL"}, {"WATER-P", "WATER"},
                    {"Piçarra", "PIçARRA"}, {"G", "G"}, {"", ""}};
    for (const auto& s : surfaces) EXPECT_EQ(navdbbuild::surfaceCode(s.in), s.surface) << s.in;

    // toLatin1 turns UTF-8 into single Latin-1 bytes. It writes ? for what it cannot map and for
    // broken or overlong sequences, maps some signs and letters to near ones, and drops a
    // combining mark.
    EXPECT_EQ(navdbbuild::toLatin1("Caf\xC3\xA9"), "Caf\xE9");
    EXPECT_EQ(navdbbuild::toLatin1("\xE2\x82\xAC 5"), "? 5");   // the euro sign
    EXPECT_EQ(navdbbuild::toLatin1("\xF0\x9F\x9B\xA9x"), "?x");  // four bytes
    EXPECT_EQ(navdbbuild::toLatin1("a\xC3"), "a?");              // cut short
    EXPECT_EQ(navdbbuild::toLatin1("\xC1\x81"), "?");            // overlong
    EXPECT_EQ(navdbbuild::toLatin1("Seattle\xE2\x80\x93Tacoma"), "Seattle-Tacoma");  // en dash
    EXPECT_EQ(navdbbuild::toLatin1("\xC5\x81\xC3\xB3" "d\xC5\xBA"), "L\xF3" "dz");          // Latin Extended-A
    EXPECT_EQ(navdbbuild::toLatin1("\xE2\x80\x9C" "A\xE2\x80\x9D \xE2\x80\x99"), "\"A\" '");
    EXPECT_EQ(navdbbuild::toLatin1("e\xCC\x81"), "e");                                 // combining mark

    // Lower and mixed case both map, and a type not known gives -1.
    EXPECT_EQ(navdbbuild::frequencyTypeCode("awos-3p"), 13);
    EXPECT_EQ(navdbbuild::frequencyTypeCode("Unicom"), 9);
    EXPECT_EQ(navdbbuild::frequencyTypeCode("A/G"), -1);
    // A US state or the District gives a two-digit code; other regions and empty input give empty
    // text.
    EXPECT_EQ(navdbbuild::stateCodeOfRegion("California"), "06");
    EXPECT_EQ(navdbbuild::stateCodeOfRegion("District of Columbia"), "11");
    EXPECT_EQ(navdbbuild::stateCodeOfRegion("Ontario"), "");
    EXPECT_EQ(navdbbuild::stateCodeOfRegion(""), "");

    navdbbuild::CsvTable t;
    // One header and one row. The second field is quoted and holds a comma, doubled quotes and a
    // newline, and the empty line at the end gives no row.
    ASSERT_TRUE(navdbbuild::parseCsv("a,b\r\n1,\"x,\"\"y\"\"\nz\"\r\n\r\n", t));
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0].fields[1], "x,\"y\"\nz");
    // formatCsv writes CRLF line ends and quotes the field again, so the text returns without the
    // empty line.
    EXPECT_EQ(navdbbuild::formatCsv(t), "a,b\r\n1,\"x,\"\"y\"\"\nz\"\r\n");
    // A quote left open to the end makes the parse fail.
    EXPECT_FALSE(navdbbuild::parseCsv("a\n\"open", t));
}

TEST(NavDbBuildChoices, ExtractKeepsRowsWithinTheRadiusAsTheyAre)
{
    const navdbbuild::SourceTables all = navDbBuildTables(kNavDbBuildFixture);
    // Keeps rows within 300 of 47.45, -122.31. Kept airport rows must be the source rows
    // unchanged.
    const navdbbuild::SourceTables cut = navdbbuild::extractRegion(all, 47.45, -122.31, 300);
    ASSERT_EQ(cut.airports.rows.size(), 2u);
    EXPECT_EQ(cut.airports.rows[0].text, all.airports.rows[0].text);
    EXPECT_EQ(cut.airports.rows[1].text, all.airports.rows[1].text);
    EXPECT_EQ(cut.runways.rows.size(), 6u);      // not those of ZZ3 nor of an unknown airport
    EXPECT_EQ(cut.frequencies.rows.size(), 33u);  // not the unknown airport's
    EXPECT_EQ(cut.navaids.rows.size(), 11u);
    // The formatted table must start with the source header text and its CRLF.
    EXPECT_EQ(navdbbuild::formatCsv(cut.airports).substr(0, all.airports.headerText.size() + 2),
              all.airports.headerText + "\r\n");
}

// The sample's regional extract (what `make run` builds nav.db from on a clone of its own) builds,
// and the sample flight's start at 47.45 N 122.31 W lies among its airports and navaids.
TEST_F(NavDbBuildTest, SampleExtractBuildsAroundTheSampleFlight)
{
    openBuilt(navDbBuildTables(std::string(RZ_SOURCE_DIR) + "/sample/ourairports"));
    EXPECT_EQ(counts.skipped, 0u);
    EXPECT_GT(counts.airports, 100u);
    EXPECT_GT(counts.navaids, 20u);
    std::vector<NavRecord*> near = recordsIn(47.5, -122.4, 47.4, -122.2, 0);
    bool runwaysThere = false;
    // At least one airport in the small box around the start must have three or more runways.
    for (NavRecord* r : near) runwaysThere = runwaysThere || static_cast<AirportRecord*>(r)->runwayCount() >= 3;
    EXPECT_TRUE(runwaysThere) << near.size() << " airports within 0.1 degree, none with three runways";
    releaseAll(near);
    std::vector<NavRecord*> navaids = recordsIn(48.5, -123.5, 46.5, -121.0, 1);
    EXPECT_GE(navaids.size(), 3u);
    releaseAll(navaids);
}

// A user waypoint by a magnetic radial and a distance from a VOR lands where the station's own
// variation puts it: OLM (slaved 19.0 E, local 17.3 E) 090 magnetic, 20 nm, is 20 nm from the
// station on the true bearing 109.0, computed here on the sphere by itself; written as a true
// bearing (variation 0) it would lie about 6.5 nm away.
TEST_F(NavDbBuildTest, WaypointByRadialAndDistanceFromAVorUsesItsVariation)
{
    openBuilt(navDbBuildTables(std::string(RZ_SOURCE_DIR) + "/sample/ourairports"));
    // The global database points at db only for the resolvePosition call and is cleared right
    // after it.
    gNavDatabase.store(&db);
    gOwnLat.store(47.45f);
    gOwnLon.store(-122.31f);
    gDistanceUnit.store(0);
    UserWaypoint wp;
    std::strcpy(wp.ident, "OLM20");
    std::strcpy(wp.referenceIdent, "OLM");
    wp.hasReference = 1;
    wp.magneticBearing = 1;
    // Bearing 900 and range 200 are 090 and 20 nm in tenths, as the comment above states them.
    wp.bearing = 900;
    wp.range = 200;
    UserWaypoint::resolvePosition(wp, 0);
    gNavDatabase.store(nullptr);

    // OLM's stored position. The expected point comes from the great-circle destination formula on
    // a sphere of 3437.7467707849396 nm radius, which makes d the 20 nm as an angle.
    const double rad = M_PI / 180.0, lat1 = 46.97159957885742 * rad, lon1 = -122.9020004272461 * rad;
    // 90 magnetic plus the slaved 19.001 east gives the true bearing.
    const double brg = (90.0 + 19.001) * rad, d = 20.0 / 3437.7467707849396;
    const double lat2 = std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(brg));
    const double lon2 =
        lon1 + std::atan2(std::sin(brg) * std::sin(d) * std::cos(lat1), std::cos(d) - std::sin(lat1) * std::sin(lat2));
    // The error is measured in nm on a flat local grid, 60 nm per degree of latitude and cos(lat)
    // times that per degree of longitude; it must stay under 0.1 nm.
    const double northNm = (wp.latitude - lat2 / rad) * 60.0;
    const double eastNm = (wp.longitude - lon2 / rad) * 60.0 * std::cos(lat2);
    EXPECT_LT(std::hypot(northNm, eastNm), 0.1) << wp.latitude << " " << wp.longitude;
}

// --invented-hazards: the obstacles and the two airspaces read back, and on the simulated
// scripted flight's climb-out the tall mast comes within one minute, 25 degrees off the track,
// with the climb passing through its band (ground - 100 ft to top + 250 ft).
TEST_F(NavDbBuildTest, InventedHazardsLieAlongTheScriptedClimbOut)
{
    navdbbuild::BuildOptions options;
    options.inventedHazards = true;
    openBuilt(navDbBuildTables(kNavDbBuildFixture), options);
    EXPECT_EQ(counts.obstacles, navdbbuild::inventedObstacles().size());
    EXPECT_EQ(counts.airspaces, 2u);
    std::vector<NavRecord*> obstacles = recordsIn(47.6, -122.5, 47.4, -122.2, 2);
    EXPECT_EQ(obstacles.size(), navdbbuild::inventedObstacles().size());
    releaseAll(obstacles);
    std::vector<NavRecord*> airspaces = recordsIn(47.7, -122.5, 47.4, -122.0, 3);
    ASSERT_EQ(airspaces.size(), 2u);
    std::string letters;
    for (NavRecord* r : airspaces) {
        const auto* a = static_cast<const AirspaceRecord*>(r);
        letters += a->subtype() == kAirspaceClass ? static_cast<const ClassAirspaceRecord*>(a)->airspaceClass()
                                                  : static_cast<const SpecialUseAirspaceRecord*>(a)->typeLetter();
        // The class airspace must have one boundary element and the special-use one four; its
        // letter comes from airspaceClass or typeLetter by subtype.
        EXPECT_EQ(a->boundaryElementCount(), a->subtype() == kAirspaceClass ? 1 : 4);
    }
    std::sort(letters.begin(), letters.end());
    // Once sorted, the letters must be C and R: one class airspace and one special-use airspace.
    EXPECT_EQ(letters, "CR");
    releaseAll(airspaces);

    // Element 0 is taken as the mast.
    const navdbbuild::InventedObstacle& mast = navdbbuild::inventedObstacles()[0];
    sim::FlightPath path;
    bool threatened = false;
    // Steps the scripted flight one second at a time from 80 to 200 s and stops at the first
    // threatening state.
    for (double t = 80; t < 200 && !threatened; t += 1.0) {
        path.advanceTo(t);
        const sim::FlightState& s = path.state();
        // Distance in nm on a flat grid around the aircraft. off is the angle between the bearing
        // to the mast and the track, folded into 0..180 by remainder.
        const double northNm = (mast.latitude - s.latitudeDeg) * 60.0;
        const double eastNm = (mast.longitude - s.longitudeDeg) * 60.0 * std::cos(s.latitudeDeg * M_PI / 180.0);
        const double d = std::hypot(northNm, eastNm);
        const double bearing = std::atan2(eastNm, northNm) * 180.0 / M_PI;
        const double off = std::fabs(std::remainder(bearing - s.trackDeg, 360.0));
        // Altitude on reaching the mast: d / groundspeed is hours, times 60 gives minutes, times
        // vertical speed in ft/min. At 120 kt and 1.5 nm that is 0.75 min, or +750 ft at 1000
        // ft/min.
        const double projected = s.altitudeFt + s.verticalSpeedFpm * (d / s.groundSpeedKt * 60.0);
        // Within one minute means d at most groundspeed / 60, which is 2 nm at 120 kt. The band
        // runs from the mast's ground (top minus height) less 100 ft to its top plus 250 ft.
        threatened = d <= s.groundSpeedKt / 60.0 && off <= 25.0 &&
                     projected >= mast.topElevation - mast.height - 100 && projected <= mast.topElevation + 250;
    }
    EXPECT_TRUE(threatened);
}

// The public data, when present beside the clone (or named by RZ_OURAIRPORTS_DIR): every airport
// and navaid row with a position is found at it, and the counts match. A sample of the rows is
// looked up one by one (every row's count is checked).
TEST_F(NavDbBuildTest, PublicDataEveryRowFoundAtItsPosition)
{
    // RZ_OURAIRPORTS_DIR, when set, names the folder; otherwise the shared data beside the clone
    // is used. Without its airports file the test is skipped.
    const char* env = std::getenv("RZ_OURAIRPORTS_DIR");
    const std::string folder = env ? env : std::string(RZ_SOURCE_DIR) + "/../shared/data/ourairports";
    if (!std::filesystem::exists(folder + "/us-airports.csv"))
        GTEST_SKIP() << "public airport data not found at " << folder << " (shared data not beside the clone)";
    const navdbbuild::SourceTables tables = navDbBuildTables(folder);
    openBuilt(tables);

    // Counts every record of a kind over the whole world, or 0 when the query returns nothing.
    const auto countIn = [&](std::uint32_t kind) {
        NavQueryResultPtr r(db.queryArea(geoAngleFromLatitude(90), geoAngleFromLongitude(-180),
                                         geoAngleFromLatitude(-90), geoAngleFromLongitude(180), kind));
        return r ? r->total() : 0u;
    };
    struct Table {
        const navdbbuild::CsvTable* table;
        std::uint32_t kind;
        std::uint32_t built;
        std::size_t step;
    } checks[] = {{&tables.airports, 0, counts.airports, 13}, {&tables.navaids, 1, counts.navaids, 11}};
    for (const Table& c : checks) {
        const int latCol = c.table->column("latitude_deg"), lonCol = c.table->column("longitude_deg");
        // Airports are matched by local_code, falling back to ident when it is empty; navaids are
        // matched by ident.
        const int identCol = c.table->column(c.kind == 0 ? "local_code" : "ident");
        const int altCol = c.table->column("ident");
        // Rows with both coordinates filled in; the build's tally and a world query must both hold
        // exactly that many.
        std::uint32_t positioned = 0;
        for (const auto& row : c.table->rows)
            if (!row.fields[latCol].empty() && !row.fields[lonCol].empty()) ++positioned;
        EXPECT_EQ(c.built, positioned);
        EXPECT_EQ(countIn(c.kind), positioned) << "kind " << c.kind;

        for (std::size_t i = 0; i < c.table->rows.size(); i += c.step) {
            const auto& f = c.table->rows[i].fields;
            if (f[latCol].empty() || f[lonCol].empty()) continue;
            const double lat = std::atof(f[latCol].c_str()), lon = std::atof(f[lonCol].c_str());
            std::string ident = navdbbuild::toLatin1(f[identCol]);
            if (ident.empty()) ident = navdbbuild::toLatin1(f[altCol]);
            // A box of 1e-4 degrees each way around the row's position. A match must carry the
            // identifier, or null when the row has none, and lie within 1e-5 degrees.
            const double d = 1e-4;
            std::vector<NavRecord*> found = recordsIn(lat + d, lon - d, lat - d, lon + d, c.kind);
            bool match = false;
            for (NavRecord* r : found) {
                const char* id = c.kind == 0 ? static_cast<AirportRecord*>(r)->secondIdent()
                                             : static_cast<NavaidRecord*>(r)->ident();
                match = match || (navDbBuildText(id) == (ident.empty() ? "(null)" : ident) &&
                                  std::fabs(r->latitude() - lat) < 1e-5 && std::fabs(r->longitude() - lon) < 1e-5);
            }
            EXPECT_TRUE(match) << "kind " << c.kind << " row " << i << " " << ident << " at " << lat << " " << lon;
            releaseAll(found);
        }
    }
}

// Every identifier-index entry, walked, leads to a record with that identifier; every airport
// is found by its display identifier and every navaid by its own.
TEST_F(NavDbBuildTest, EveryIdentifierIndexEntryLeadsToARecordWithThatIdentifier)
{
    openBuilt(navDbBuildTables(kNavDbBuildFixture));
    ASSERT_NE(db.identIndex(), nullptr);
    // Every packed entry must be kind 0 or 1 and lead to a record; an airport entry may name any
    // of its three identifiers.
    ASSERT_TRUE(db.identIndex()->wellFormed());
    std::uint32_t airportEntries = 0, navaidEntries = 0;
    db.identIndex()->forEachPacked([&](std::uint8_t kind, const char* ident, std::uint32_t cell, std::uint32_t index) {
        ASSERT_TRUE(kind == 0 || kind == 1) << unsigned(kind);
        NavRecord* r = db.getRecord(cell, kind, index);
        ASSERT_NE(r, nullptr) << ident;
        if (kind == 0) {
            const auto* a = static_cast<AirportRecord*>(r);
            EXPECT_TRUE(navDbBuildText(a->displayIdent()) == ident || navDbBuildText(a->firstIdent()) == ident ||
                        navDbBuildText(a->secondIdent()) == ident)
                << ident;
            ++airportEntries;
        } else {
            EXPECT_EQ(navDbBuildText(static_cast<NavaidRecord*>(r)->ident()), ident);
            ++navaidEntries;
        }
        r->release();
    });
    // At least one entry per airport, since an airport can be indexed under several identifiers.
    // Navaid entries may be fewer than navaids, but there must be some.
    EXPECT_GE(airportEntries, counts.airports);
    EXPECT_LE(navaidEntries, counts.navaids);
    EXPECT_GT(navaidEntries, 0u);
    for (NavRecord* r : recordsIn(90, -180, -90, 180, 0)) {
        const char* display = static_cast<AirportRecord*>(r)->displayIdent();
        // Only display identifiers of up to five characters are searched, the longest that find
        // answers. Ordinals are walked until nothing is found, and one of them must give back this
        // very record object.
        if (display && std::strlen(display) <= 5) {
            bool found = false;
            for (std::uint32_t n = 0;; ++n) {
                const NavIdentMatch m = db.identIndex()->find(display, n);
                if (!m.found()) break;
                NavRecord* back = db.getRecord(m.cell, m.kind, m.index);
                found = found || back == r;
                if (back) back->release();
            }
            EXPECT_TRUE(found) << display;
        }
        r->release();
    }
}


// The named airports go to userdb.xml instead of nav.db; the file parses, and loaded back into
// the database they come out as they went in.
TEST_F(NavDbBuildTest, UserAirportsGoToUserDbXmlAndLoadBackAsTheyWent)
{
    const navdbbuild::SourceTables tables = navDbBuildTables(kNavDbBuildFixture);
    // A build without user airports, kept open as whole, is what the loaded airports are compared
    // against.
    NavDatabase whole;
    {
        std::string bytes, why;
        ASSERT_TRUE(navdbbuild::buildNavDb(tables, {}, bytes, nullptr, &why)) << why;
        put("whole.db", bytes);
        host::File f = host::File::open(L"\\FlashFX Disk\\whole.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        ASSERT_TRUE(whole.open(f));
    }
    navdbbuild::BuildOptions options;
    // kzza is given in lower case and still takes KZZA out of nav.db.
    options.userAirports = {"kzza", "WZ02"};
    std::string bytes, xml, why;
    ASSERT_TRUE(navdbbuild::buildNavDb(tables, options, bytes, &counts, &why, &xml)) << why;
    EXPECT_EQ(counts.userAirports, 2u);
    // The airport name must appear escaped in the XML, its quotes as &quot;, and no magvar
    // attribute may be written.
    EXPECT_NE(xml.find("name=\"Caf? ?mega &quot;Field&quot;\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("magvar"), std::string::npos);
    put("nav.db", bytes);
    put("userdb.xml", xml);
    host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                    host::Disposition::openExisting);
    ASSERT_TRUE(db.open(f));
    {
        host::File check = host::File::open(L"\\FlashFX Disk\\userdb.xml", host::Access::read, host::Share::read,
                                            host::Disposition::openExisting);
        // The written file must pass the user database check before anything loads it.
        EXPECT_TRUE(checkUserAirportDatabase(check));
    }
    // Before the XML is loaded, nav.db must not find either airport by identifier.
    for (const char* ident : {"KZZA", "WZ02"}) {
        NavRecord* r = nullptr;
        EXPECT_FALSE(findNearestAirportByIdent(&db, r, ident, 47.0f, -122.0f)) << ident;
        if (r) r->release();
    }
    host::File user = host::File::open(L"\\FlashFX Disk\\userdb.xml", host::Access::read, host::Share::read,
                                       host::Disposition::openExisting);
    loadUserAirportDatabase(db, user);
    EXPECT_EQ(gUserDbStatus.load(), 1);
    for (const char* ident : {"KZZA", "WZ02"}) {
        SCOPED_TRACE(ident);
        NavRecord* wasRecord = nullptr;
        NavRecord* isRecord = nullptr;
        ASSERT_TRUE(findNearestAirportByIdent(&whole, wasRecord, ident, 47.0f, -122.0f));
        ASSERT_TRUE(findNearestAirportByIdent(&db, isRecord, ident, 47.0f, -122.0f));
        const auto* was = static_cast<AirportRecord*>(wasRecord);
        const auto* is = static_cast<AirportRecord*>(isRecord);
        EXPECT_STREQ(is->displayIdent(), was->displayIdent());
        EXPECT_EQ(is->latitude(), was->latitude());
        EXPECT_EQ(is->longitude(), was->longitude());
        EXPECT_EQ(is->elevation(), was->elevation());
        EXPECT_NEAR(is->magneticVariation(), was->magneticVariation(), 1e-3);
        // k walks the loaded runways. Only runways with both ends positioned came through, in the
        // same order, and at least one must have.
        std::uint32_t k = 0;
        for (std::uint32_t i = 0; i < was->runwayCount(); ++i) {
            const Runway* w = was->runway(i);
            if (!w->firstEnd()->hasPosition() || !w->secondEnd()->hasPosition()) continue;
            const Runway* r = is->runway(k++);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->length(), w->length());
            EXPECT_EQ(r->width(), w->width());
            EXPECT_EQ(navDbBuildText(r->surface()), navDbBuildText(w->surface()));
            for (int e = 0; e < 2; ++e) {
                // The loader puts the end of the larger course first.
                const RunwayEnd* we = w->end(e);
                const RunwayEnd* re = std::strcmp(r->firstEnd()->ident(), we->ident()) == 0 ? r->firstEnd() : r->secondEnd();
                EXPECT_STREQ(re->ident(), we->ident());
                EXPECT_EQ(re->latitude(), we->latitude());
                EXPECT_EQ(re->longitude(), we->longitude());
                EXPECT_EQ(re->flags() & (kEndHasPosition | kEndHasElevation | kEndHasDisplacedThreshold),
                          we->flags() & (kEndHasPosition | kEndHasElevation | kEndHasDisplacedThreshold));
                // Elevation is compared only where the original end had one.
                if (we->flags() & kEndHasElevation) {
                    EXPECT_EQ(re->elevation(), we->elevation());
                }
                EXPECT_EQ(re->displacedThresholdDistance(), we->displacedThresholdDistance());
                EXPECT_EQ(re->lightingCount(), we->lightingCount());
            }
        }
        EXPECT_EQ(is->runwayCount(), k);
        EXPECT_GT(k, 0u);
        wasRecord->release();
        isRecord->release();
    }
}

TEST(NavDbBuildChoices, UserDbXmlOverTheLimitFailsTheBuild)
{
    navdbbuild::SourceTables tables = navDbBuildTables(kNavDbBuildFixture);
    const int nameCol = tables.airports.column("name");
    const int identCol = tables.airports.column("ident");
    navdbbuild::BuildOptions options;
    // 1200 copies of the first airport row, with identifiers U0 to U1199 and 60-letter names, are
    // all sent to userdb.xml, which makes the XML too large.
    const navdbbuild::CsvTable::Row first = tables.airports.rows[0];
    for (int i = 0; i < 1200; ++i) {
        navdbbuild::CsvTable::Row row = first;
        row.fields[static_cast<std::size_t>(identCol)] = std::string("U").append(std::to_string(i));
        row.fields[static_cast<std::size_t>(nameCol)] = std::string(60, 'N');
        tables.airports.rows.push_back(row);
        options.userAirports.push_back(std::string("U").append(std::to_string(i)));
    }
    std::string bytes, xml, why;
    EXPECT_FALSE(navdbbuild::buildNavDb(tables, options, bytes, nullptr, &why, &xml));
    // The reason text must mention 102400.
    EXPECT_NE(why.find("102400"), std::string::npos) << why;
    // xmlEscaped must turn each of the five XML special characters into its entity.
    EXPECT_EQ(navdbbuild::xmlEscaped("a<b>&\"'"), "a&lt;b&gt;&amp;&quot;&apos;");
}

}  // namespace
