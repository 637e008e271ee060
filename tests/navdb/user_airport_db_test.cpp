/*
 * Tests the user airport loader, which reads an XML document and merges its airports and runways
 * into a NavDatabase. That database is opened on a writer-made nav.db holding KUDB and KOTH. Each
 * table case loads one XML file and compares gUserDbStatus: 1 when the load completes, 2 when the
 * parse fails, 3 for another root element. It then runs a check that finds airports through
 * UdbFound. Further tests cover the locale-free number parser, the check entry that validates
 * without building, and faults thrown inside either entry.
 */
#include "base/geo/geodesy.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "navdb/airport_record.h"
#include "navdb/geo_angle.h"
#include "navdb/ident_lookup.h"
#include "navdb/nav_database.h"
#include "navdb/nav_query_result.h"
#include "navdb/obj_buf.h"
#include "navdb/user_airport_db.h"
#include "navdb/writer/nav_db_writer.h"
#include "sensors/geomag_model.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

namespace {

// The known airport of the writer-made nav.db: KUDB at 47 N 122 W, runway 16/34 (ends positioned,
// no elevation, no lights) and a second airport KOTH far away.
constexpr float kUdbKnownLat = 47.0f;
// The known airport's record and its indexed point both use this position, so a
// nearest-by-identifier search from here finds it.
constexpr float kUdbKnownLon = -122.0f;

std::vector<std::uint8_t> udbAirportBody(const char* icao, float lat, float lon, bool withRunway)
{
    // The record is built only to be serialised; release drops the reference once its bytes are in
    // the buffer.
    AirportRecord* a = new AirportRecord(nullptr, "KNOWN FIELD", icao, "N", nullptr, lat, lon, 15.0f, 200, 0, 0, 3);
    if (withRunway) {
        // Ends lie 0.01 degrees north and south of the airport and carry only kEndHasPosition,
        // which the cases check is kept or extended.
        auto e16 = std::make_unique<RunwayEnd>("16", kEndHasPosition, 160.0f, lat + 0.01f, lon, 0.0f, 0.0f, 0.0f, 0,
                                               0.0f, nullptr, 0, 0);
        auto e34 = std::make_unique<RunwayEnd>("34", kEndHasPosition, 340.0f, lat - 0.01f, lon, 0.0f, 0.0f, 0.0f, 0,
                                               0.0f, nullptr, 0, 0);
        a->addRunway(std::make_unique<Runway>("16/34", "ASP", 4000, 100, 1, std::move(e16), std::move(e34)));
    }
    // The buffer is sized by size() before serialise writes into it, so the two must agree.
    std::vector<std::uint8_t> body(a->size());
    ObjBufWriter w(body.data());
    a->serialise(w);
    a->release();
    return body;
}

// An airport of the database by identifier, nearest to a point (one reference held).
struct UdbFound {
    AirportRecord* airport = nullptr;
    // Searches from (lat, lon), which defaults to the known airport; airport stays null when no
    // airport has that identifier.
    UdbFound(NavDatabase& db, const char* ident, float lat = kUdbKnownLat, float lon = kUdbKnownLon)
    {
        NavRecord* r = nullptr;
        findNearestAirportByIdent(&db, r, ident, lat, lon);
        airport = static_cast<AirportRecord*>(r);
    }
    // Releases the reference the search returned, and copies are deleted so it is released only
    // once.
    ~UdbFound()
    {
        if (airport) airport->release();
    }
    UdbFound(const UdbFound&) = delete;
    UdbFound& operator=(const UdbFound&) = delete;
    // Returns null when the airport or runway is missing, so checks can ASSERT on the result
    // instead of crashing.
    const RunwayEnd* end(std::uint32_t runway, int i) const
    {
        const Runway* r = airport ? airport->runway(runway) : nullptr;
        return r ? r->end(i) : nullptr;
    }
};

std::string udbDoc(const std::string& body) { return "<zuvuserdb>" + body + "</zuvuserdb>"; }

// Builds a runway with two positioned ends, and runwayAtts goes into the runway tag unchanged.
// snprintf cuts the text at 399 characters rather than writing past text.
std::string udbRunway(const char* a, float alat, float alon, const char* b, float blat, float blon,
                      const std::string& runwayAtts = "")
{
    char text[400];
    std::snprintf(text, sizeof text,
                  "<runway %s><runwayend ident=\"%s\" lat=\"%.6f\" lon=\"%.6f\"/>"
                  "<runwayend ident=\"%s\" lat=\"%.6f\" lon=\"%.6f\"/></runway>",
                  runwayAtts.c_str(), a, alat, alon, b, blat, blon);
    return text;
}

// One table row: the XML to load, the gUserDbStatus it must leave, and a check run on the database
// afterwards.
struct UserDbCase {
    const char* name;
    std::string xml;
    int status;
    std::function<void(NavDatabase&)> check;
};

class UserAirportDbTable : public UnitRootFixture, public ::testing::WithParamInterface<UserDbCase> {
protected:
    NavDatabase db;

    // Builds nav.db afresh for each case, so airports added by one case's load never reach
    // another.
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        NavDbWriter w;
        w.addIdent(w.addPointDegrees(0, kUdbKnownLat, kUdbKnownLon, udbAirportBody("KUDB", kUdbKnownLat, kUdbKnownLon, true)),
                   "KUDB");
        w.addIdent(w.addPointDegrees(0, 30.0, -90.0, udbAirportBody("KOTH", 30.0f, -90.0f, false)), "KOTH");
        std::string bytes;
        ASSERT_TRUE(w.build(bytes));
        put("nav.db", bytes);
        host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        ASSERT_TRUE(db.open(f));
        // Zeroed so the status each case checks is the one its own load set.
        gUserDbStatus.store(0);
    }

    void load(const std::string& xml)
    {
        put("userdb.xml", xml);
        host::File f = host::File::open(L"\\FlashFX Disk\\userdb.xml", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        ASSERT_TRUE(f.isOpen());
        // The load reports through gUserDbStatus rather than a return value, so the test reads
        // that global afterwards.
        loadUserAirportDatabase(db, f);
    }
};

TEST_P(UserAirportDbTable, LoadsIntoTheDatabaseItIsHanded)
{
    const UserDbCase& c = GetParam();
    load(c.xml);
    EXPECT_EQ(gUserDbStatus.load(), c.status);
    c.check(db);
}

std::string udbBillionLaughs()
{
    // Entity l0 is 20 characters, and each of l1 to l12 holds ten references to the one before.
    // &l12; would therefore expand to 20 × 10^12 characters, and the parse must fail with status 2
    // instead.
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE zuvuserdb [<!ENTITY l0 \"laughlaughlaughlaugh\">";
    for (int i = 1; i <= 12; ++i) {
        doc += std::string("<!ENTITY l").append(std::to_string(i)) + " \"";
        for (int k = 0; k < 10; ++k) doc += std::string("&l").append(std::to_string(i - 1)) + ";";
        doc += "\">";
    }
    return doc + "]><zuvuserdb><airport ident=\"&l12;\"/></zuvuserdb>";
}

const UserDbCase kUserDbCases[] = {
    {"KnownIdentUpdatesEndsWhereverItsPositionPoints",
     udbDoc("<airport ident=\"kudb\" lat=\"10\" lon=\"10\"><runway><runwayend ident=\"16\" elevation=\"410\" "
            "tdze=\"405\" dispthr=\"300\" dispthrelev=\"402\" lights=\"yes\"/></runway></airport>"),
     1,
     [](NavDatabase& db) {
         // The lowercase ident kudb matched KUDB, so no airport was made at 10 N 10 E, and the
         // search from there still finds the known one.
         UdbFound k(db, "KUDB", 10.0f, 10.0f);
         ASSERT_NE(k.airport, nullptr);
         EXPECT_EQ(k.airport->latitude(), kUdbKnownLat);  // no airport at 10 N 10 E
         ASSERT_EQ(k.airport->runwayCount(), 1u);
         // The runwayend named 16 matched the existing end, and each given attribute set both its
         // value and its flag.
         const RunwayEnd* e = k.end(0, 0);
         ASSERT_NE(e, nullptr);
         EXPECT_EQ(e->flags(), kEndHasPosition | kEndHasElevation | kEndHasTouchdownZoneElevation |
                                   kEndHasDisplacedThreshold | kEndHasDisplacedThresholdElevation);
         EXPECT_EQ(e->elevation(), 410.0f);
         EXPECT_EQ(e->touchdownZoneElevation(), 405.0f);
         EXPECT_EQ(e->displacedThresholdDistance(), 300);
         EXPECT_EQ(e->displacedThresholdElevation(), 402.0f);
         ASSERT_EQ(e->lightingCount(), 1);
         // lights="yes" becomes a single lighting entry, kUserDbLightsOn.
         EXPECT_EQ(e->lighting(0), kUserDbLightsOn);
         EXPECT_EQ(k.end(0, 1)->flags(), kEndHasPosition);  // the other end untouched
     }},
    {"KnownIdentAddsARunwayAndCreatesNoAirport",
     udbDoc("<Airport IDENT=\"KUDB\">" + udbRunway("09", 47.0f, -122.02f, "27", 47.0f, -121.98f) +
            // both ends named but of two runways: no runway is taken, one end has no position
            "<runway><runwayend ident=\"16\"/><runwayend ident=\"27\"/></runway></Airport>"),
     1,
     [](NavDatabase& db) {
         // Element and attribute names match without regard to case, so <Airport IDENT> names the
         // known airport.
         UdbFound k(db, "KUDB");
         ASSERT_NE(k.airport, nullptr);
         // The 09/27 runway is added, while the runway naming 16 and 27 adds nothing, so the count
         // goes from 1 to 2.
         ASSERT_EQ(k.airport->runwayCount(), 2u);
         EXPECT_STREQ(k.end(1, 0)->ident(), "27");  // course about 90 vs 270: the larger first
         // No elevation was given for the end, so it takes the airport's 200 feet.
         EXPECT_EQ(k.end(1, 0)->elevation(), 200.0f);  // the airport's elevation
         EXPECT_NEAR(k.end(1, 0)->course(), 270.0f, 0.1f);
         EXPECT_EQ(k.end(1, 1)->flags(), kEndHasPosition);
         // No length given: the great-circle length (2.4' of longitude at 47 N, about 9,940 ft).
         const double nm = computeGreatCircle(47.0f, -122.02f, 47.0f, -121.98f, nullptr);
         // The length is the great-circle distance in nautical miles times 6076.115 feet per mile,
         // converted toward zero to 16 bits unsigned.
         EXPECT_EQ(k.airport->runway(1)->length(), static_cast<std::uint16_t>(nm * 6076.115));
     }},
    {"NewAirportGetsTheModelsDeclinationAndAZeroMagvarStays",
     udbDoc("<airport ident=\"w1\" name=\"First\" lat=\"47.2\" lon=\"-122.3\" elevation=\"350\">" +
            udbRunway("16", 47.21f, -122.301f, "34", 47.19f, -122.299f, "length=\"0\" width=\"60\" surface=\"turf\"") +
            "</airport><airport ident=\"W2\" lat=\"47.3\" lon=\"-122.3\" magvar=\"0\"/>"),
     1,
     [](NavDatabase& db) {
         UdbFound w1(db, "W1", 47.2f, -122.3f);
         ASSERT_NE(w1.airport, nullptr);
         EXPECT_STREQ(w1.airport->displayIdent(), "W1");
         EXPECT_STREQ(w1.airport->name(), "First");
         EXPECT_EQ(w1.airport->elevation(), 350);
         // With no magvar attribute, the airport takes the geomagnetic model's declination at its
         // position and elevation, converted at 57.295776 degrees per radian.
         const double declination =
             gGeomagModel.computeDeclination(gGeomagModel.epochYear, 47.2f, -122.3f, 350) * 57.295776;
         EXPECT_FLOAT_EQ(w1.airport->magneticVariation(), static_cast<float>(declination));
         ASSERT_EQ(w1.airport->runwayCount(), 1u);
         // Surface text is stored upper-cased.
         EXPECT_STREQ(w1.airport->runway(0)->surface(), "TURF");
         EXPECT_EQ(w1.airport->runway(0)->width(), 60);
         // End 34 points about 356 degrees, from 47.19 N toward 47.21 N, against about 176 for end
         // 16. The end with the larger course comes first.
         EXPECT_STREQ(w1.end(0, 0)->ident(), "34");
         // length="0" counts as no length: 0.02 degrees of latitude is 1.2 nm, about 7,291 ft,
         // checked within 30 ft.
         EXPECT_NEAR(w1.airport->runway(0)->length(), 0.02 * 60 * 6076.115, 30);
         UdbFound w2(db, "W2", 47.3f, -122.3f);
         ASSERT_NE(w2.airport, nullptr);
         // An explicit magvar of 0 is kept and not replaced by the model's value.
         EXPECT_EQ(w2.airport->magneticVariation(), 0.0f);
     }},
    {"LightsYesPclAndNo",
     udbDoc("<airport ident=\"W3\" lat=\"47.4\" lon=\"-122.3\"><runway>"
            "<runwayend ident=\"a\" lat=\"47.41\" lon=\"-122.3\" lights=\"Y\"/>"
            "<runwayend ident=\"b\" lat=\"47.39\" lon=\"-122.301\" lights=\"pcl\"/></runway><runway>"
            "<runwayend ident=\"c\" lat=\"47.4\" lon=\"-122.31\" lights=\"N\"/>"
            "<runwayend ident=\"d\" lat=\"47.4\" lon=\"-122.29\" lights=\"YES\"/></runway></airport>"),
     1,
     [](NavDatabase& db) {
         UdbFound w(db, "W3", 47.4f, -122.3f);
         ASSERT_NE(w.airport, nullptr);
         ASSERT_EQ(w.airport->runwayCount(), 2u);
         // a (course 180) first, then b (course 0).
         EXPECT_STREQ(w.end(0, 0)->ident(), "a");
         EXPECT_EQ(w.end(0, 0)->lighting(0), kUserDbLightsOn);
         // "pcl" gives kUserDbLightsPcl, while Y, YES and yes all give kUserDbLightsOn regardless
         // of case.
         EXPECT_EQ(w.end(0, 1)->lighting(0), kUserDbLightsPcl);
         EXPECT_STREQ(w.end(1, 0)->ident(), "d");  // course 270 against 90: d first
         EXPECT_EQ(w.end(1, 0)->lighting(0), kUserDbLightsOn);
         // "N" leaves the end without any lighting entry.
         EXPECT_EQ(w.end(1, 1)->lightingCount(), 0);
         // Ends get a glide path of 300 hundredths without any attribute for it.
         EXPECT_EQ(w.end(0, 0)->glidePathHundredths(), 300);
     }},
    {"NinthRunwayAndThirdEndDropped",
     [] {
         std::string body = "<airport ident=\"W4\" lat=\"47.5\" lon=\"-122.3\">";
         for (int i = 0; i < 9; ++i) {
             const std::string n = std::to_string(i);
             // Runway 0 gets a third end, 0C, and nine runways are written, so both the third end
             // and the ninth runway must be dropped.
             body += "<runway><runwayend ident=\"" + n + "A\" lat=\"47.51\" lon=\"-122.3\"/><runwayend ident=\"" + n +
                     "B\" lat=\"47.49\" lon=\"-122.299\"/>" + (i == 0 ? "<runwayend ident=\"0C\" lat=\"1\" lon=\"1\"/>" : "") +
                     "</runway>";
         }
         return udbDoc(body + "</airport>");
     }(),
     1,
     [](NavDatabase& db) {
         UdbFound w(db, "W4", 47.5f, -122.3f);
         ASSERT_NE(w.airport, nullptr);
         ASSERT_EQ(w.airport->runwayCount(), 8u);
         EXPECT_STREQ(w.end(7, 0)->ident(), "7B");  // course about 357 against 177
         // 0A is still runway 0's second end, so the third end 0C was ignored.
         EXPECT_STREQ(w.end(0, 1)->ident(), "0A");
     }},
    {"AnotherRootLoadsNothing",
     "<userdb><airport ident=\"W5\" lat=\"47.6\" lon=\"-122.3\"/></userdb>", 3,
     [](NavDatabase& db) { EXPECT_EQ(UdbFound(db, "W5", 47.6f, -122.3f).airport, nullptr); }},
    {"DocumentCutShortFailsKeepingWholeAirports",
     "<zuvuserdb><airport ident=\"W5\" lat=\"47.6\" lon=\"-122.3\"/>", 2,
     [](NavDatabase& db) { EXPECT_NE(UdbFound(db, "W5", 47.6f, -122.3f).airport, nullptr); }},
    {"MalformedKeepsWhatWasBuilt",
     "<zuvuserdb><airport ident=\"W5\" lat=\"47.6\" lon=\"-122.3\"/><airport ident=\"W6\" lat=\"47.7\" lon=\"-122.3\">"
     "<runway></airport></zuvuserdb>",
     2,
     [](NavDatabase& db) {
         // W5 was closed before the error and is kept, while W6 with its unclosed runway is not
         // added.
         EXPECT_NE(UdbFound(db, "W5", 47.6f, -122.3f).airport, nullptr);
         EXPECT_EQ(UdbFound(db, "W6", 47.7f, -122.3f).airport, nullptr);
     }},
    {"IdentifiersCutTo7UpperAndEndsTo5",
     udbDoc("<airport ident=\"abcdefghij\" lat=\"47.8\" lon=\"-122.3\">" +
            udbRunway("16Left", 47.81f, -122.3f, "34Right", 47.79f, -122.301f) + "</airport>"),
     1,
     [](NavDatabase& db) {
         // Seven characters are beyond the identifier index: found by its position instead.
         NavQueryResultPtr result(db.queryArea(geoAngleFromLatitude(47.9), geoAngleFromLongitude(-122.4),
                                               geoAngleFromLatitude(47.7), geoAngleFromLongitude(-122.2), 0));
         // The query covers 47.7–47.9 N and 122.4–122.2 W, where only this airport lies.
         ASSERT_NE(result, nullptr);
         ASSERT_EQ(result->total(), 1u);
         NavQueryIterator it;
         it.begin(*result);
         NavRecord* record = db.getRecord(it.cell(), 0, it.index());
         ASSERT_NE(record, nullptr);
         // The record from getRecord carries a reference, released by this deleter when the lambda
         // returns.
         std::unique_ptr<NavRecord, void (*)(NavRecord*)> hold(record, [](NavRecord* r) { r->release(); });
         const auto* a = static_cast<const AirportRecord*>(record);
         // The identifier abcdefghij is cut to seven characters and upper-cased.
         EXPECT_STREQ(a->displayIdent(), "ABCDEFG");
         ASSERT_EQ(a->runwayCount(), 1u);
         // End identifiers keep their case and are cut to five characters.
         EXPECT_STREQ(a->runway(0)->firstEnd()->ident(), "16Lef");  // course about 182 against 2
         EXPECT_STREQ(a->runway(0)->secondEnd()->ident(), "34Rig");
     }},
    {"NewAirportWithoutPositionOrBeyondTheWorldSkipped",
     udbDoc("<airport ident=\"W7\"/><airport ident=\"W8\" lat=\"91\" lon=\"-122.3\"/>"
            "<airport ident=\"W9\" lat=\"47\" lon=\"-180.5\"/><airport ident=\"W10\" lat=\"1e999\" lon=\"3\"/>"
            "<airport ident=\"W11\" lat=\" 47.25xyz\" lon=\"-122.5\" elevation=\"99999\"/>"),
     1,
     [](NavDatabase& db) {
         // W7 has no position, W8's latitude 91 and W9's longitude −180.5 are out of range, and
         // W10's 1e999 parses as infinity; none of them is added.
         for (const char* id : {"W7", "W8", "W9", "W10"}) EXPECT_EQ(UdbFound(db, id).airport, nullptr) << id;
         UdbFound w(db, "W11", 47.25f, -122.5f);
         ASSERT_NE(w.airport, nullptr);
         // " 47.25xyz" reads as 47.25: leading spaces are skipped and trailing text is ignored.
         EXPECT_EQ(w.airport->latitude(), 47.25f);
         EXPECT_EQ(w.airport->elevation(), 32767);  // held to 16 bits
     }},
    {"BillionLaughsFailsTheParse", udbBillionLaughs(), 2, [](NavDatabase&) {}},
};

// Each test is named after its case's name field, so a failure shows which document failed.
INSTANTIATE_TEST_SUITE_P(Cases, UserAirportDbTable, ::testing::ValuesIn(kUserDbCases),
                         [](const ::testing::TestParamInfo<UserDbCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

TEST(UserAirportDbNumbers, LeadingNumberWithoutTheLocale)
{
    // Only the leading number counts, and "47,5" stops at the comma whatever the locale. An
    // exponent without digits ("1e") is ignored. "nan" and "inf" are not numbers and give 0, and
    // 1e-999 underflows to 0.
    const std::pair<const char*, double> cases[] = {
        {"12abc", 12}, {"abc", 0}, {"", 0}, {" -3.5", -3.5}, {"+.25", 0.25}, {"1e3", 1000}, {"1e", 1},
        {"7.", 7}, {"-", 0}, {"1e-999", 0}, {"nan", 0}, {"inf", 0}, {"47,5", 47}};
    for (const auto& [text, value] : cases) EXPECT_EQ(userDbNumber(text), value) << text;
    // An overflowing exponent gives infinity rather than 0, so an overflowing latitude such as
    // W10's falls out of range instead of reading as 0.
    EXPECT_TRUE(std::isinf(userDbNumber("1e999")));
}

class UserAirportDbCheck : public UnitRootFixture {};

TEST_F(UserAirportDbCheck, ChecksWithoutBuilding)
{
    // A wrong root, unclosed elements, text that is not XML, an empty file and the entity
    // expansion must all fail the check.
    const std::pair<std::string, bool> cases[] = {
        {"<zuvuserdb><airport ident=\"X1\" lat=\"1\" lon=\"1\"/></zuvuserdb>", true},
        {"<zuvuserdb><airport>", false},
        {"<other/>", false},
        {"not xml", false},
        {"", false},
        {udbBillionLaughs(), false},
    };
    gUserDbStatus.store(3);  // the checking entry leaves the load's status alone
    for (const auto& [xml, ok] : cases) {
        put("check.xml", xml);
        host::File f = host::File::open(L"\\FlashFX Disk\\check.xml", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        ASSERT_TRUE(f.isOpen());
        // substr keeps the failure message short for the long entity document.
        EXPECT_EQ(checkUserAirportDatabase(f), ok) << xml.substr(0, 60);
    }
    EXPECT_EQ(gUserDbStatus.load(), 3);
}

}  // namespace

namespace {

void udbFaultingHook(std::string_view name)
{
    // Throws only for the parseUserAirportFile trace name, so the fault arises inside the parse
    // under both the load and the check.
    if (name == "parseUserAirportFile") throw std::runtime_error("fault inside the parse");
}

// A fault inside either entry is written to FAULT.LOG with the entry's range; the load's status
// becomes 2, the check fails, and the parser is freed all the same (the leak check).
TEST_F(UserAirportDbCheck, FaultsAreWrittenWithTheirRanges)
{
    // Zeroed before and after, so this test neither sees nor leaves a fault count for other tests.
    gFaultCount.store(0);
    put("userdb.xml", "<zuvuserdb/>");
    NavDatabase db;
    // The previous hook is kept and restored before the log is read.
    const CallTraceHook previous = setCallTraceHook(&udbFaultingHook);
    // Set to 1 first, so reading 2 afterwards shows the fault changed it.
    gUserDbStatus.store(1);
    {
        // Each open sits in its own block, so the handle closes before the file is opened again.
        host::File f = host::File::open(L"\\FlashFX Disk\\userdb.xml", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        loadUserAirportDatabase(db, f);
    }
    EXPECT_EQ(gUserDbStatus.load(), 2);
    {
        host::File f = host::File::open(L"\\FlashFX Disk\\userdb.xml", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        EXPECT_FALSE(checkUserAirportDatabase(f));
    }
    setCallTraceHook(previous);
    const std::string log = get("FAULT.LOG");
    // Each entry writes its own range line, so both lines must appear in the log.
    EXPECT_NE(log.find("range 606-609"), std::string::npos) << log;
    EXPECT_NE(log.find("range 648-651"), std::string::npos) << log;
    gFaultCount.store(0);
}

}  // namespace
