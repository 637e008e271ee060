// Obstacle, place and line/area feature records: bodies written byte by byte, decoded through the
// factory, written back; the reference forms through a writer-made container.

#include "navdb/feature_record.h"
#include "navdb/nav_database.h"
#include "navdb/nav_record_factory.h"
#include "navdb/obstacle_record.h"
#include "navdb/place_record.h"
#include "navdb/writer/nav_db_writer.h"
#include "record_body_bytes.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace feature_record_test {

// Records are given back through release() rather than deleted, so every decoded or fetched record
// in these tests is owned through this deleter, and a null pointer is skipped.
struct FeatureTestRelease {
    void operator()(NavRecord* r) const
    {
        if (r) r->release();
    }
};
using FeatureTestPtr = std::unique_ptr<NavRecord, FeatureTestRelease>;

// One fixed position is handed to every decode outside a database, so the tests can check that a
// record reports back the position it was given, not one read from its body.
constexpr GeoAngle32 kFeatureTestLat = 0x21C3A000;
constexpr GeoAngle32 kFeatureTestLon = -0x57F0F000;

// Decodes a body of a kind outside any database; null when it throws or does not load.
FeatureTestPtr featureTestDecode(std::uint32_t kind, const std::vector<std::uint8_t>& body)
{
    // Only kind and position are filled in; no database is attached, which is why a reference body
    // cannot be resolved here.
    NavDecodeContext context;
    context.kind = kind;
    context.latitude = kFeatureTestLat;
    context.longitude = kFeatureTestLon;
    ObjBufReader reader(body.data(), static_cast<std::uint32_t>(body.size()));
    NavRecord* record = nullptr;
    try {
        // navRecordDecoder picks the decoding function for the kind. A body that ends early throws
        // obj_buf_eof, which becomes a null result; any other exception still reaches the test.
        record = navRecordDecoder(kind)(context, reader);
    } catch (const obj_buf_eof&) {
        return nullptr;
    }
    // A decoder may return a record that did not load. It is released here so that every failure
    // looks the same to the tests: a null pointer and nothing left allocated.
    if (record && !record->loaded()) {
        record->release();
        return nullptr;
    }
    return FeatureTestPtr(record);
}

std::vector<std::uint8_t> featureTestSerialised(const NavRecord& r)
{
    // The buffer gets eight spare bytes filled with a marker. A serialise that writes past size()
    // then lands in owned memory, and the position check below catches it instead of corrupting
    // the heap.
    std::vector<std::uint8_t> out(r.size() + 8, 0xA5);
    ObjBufWriter w(out.data());
    r.serialise(w);
    EXPECT_EQ(static_cast<std::size_t>(w.position() - out.data()), r.size());
    out.resize(r.size());
    return out;
}

// A part: its point count (variable length) and the points.
RecordBodyBytes& featureTestPart(RecordBodyBytes& b, const std::vector<std::pair<double, double>>& points)
{
    // Counts are written seven bits per byte, low bits first, with the high bit set while more
    // bytes follow. For example, 130 gives 130 & 0x7F = 2 with the flag set, 0x82, then 130 >> 7 =
    // 1, which is 0x01.
    std::uint32_t n = static_cast<std::uint32_t>(points.size());
    do {
        b.u8((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
        n >>= 7;
    } while (n != 0);
    // Each point is two 32-bit angles, latitude then longitude, so a point takes 8 bytes.
    for (const auto& [lat, lon] : points) b.i32(geoAngleFromLatitude(lat)).i32(geoAngleFromLongitude(lon));
    return b;
}

// A water area, water line or road body: class byte, anchor, part count, name, parts.
RecordBodyBytes featureTestClassed(unsigned classByte, const std::string& name,
                                   const std::vector<std::vector<std::pair<double, double>>>& parts)
{
    RecordBodyBytes b;
    // The anchor of 47.5, -122.25 is what the round-trip test expects back from latitude() and
    // longitude().
    b.u8(classByte).i32(geoAngleFromLatitude(47.5)).i32(geoAngleFromLongitude(-122.25));
    std::uint32_t n = static_cast<std::uint32_t>(parts.size());
    do {
        b.u8((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
        n >>= 7;
    } while (n != 0);
    b.str(name);
    // The parts follow the name, each carrying its own variable-length point count.
    for (const auto& p : parts) featureTestPart(b, p);
    return b;
}

// A railroad body: part count (at least 1), anchor, name, parts.
RecordBodyBytes featureTestRailroad(const std::string& name, const std::vector<std::vector<std::pair<double, double>>>& parts)
{
    RecordBodyBytes b;
    // Here the part count is a single plain byte ahead of the anchor, unlike the variable-length
    // count that follows the anchor in the classed bodies.
    b.u8(static_cast<unsigned>(parts.size())).i32(geoAngleFromLatitude(47.5)).i32(geoAngleFromLongitude(-122.25));
    b.str(name);
    for (const auto& p : parts) featureTestPart(b, p);
    return b;
}

// Shared by most cases, this gives a first part of two points, 16 bytes after its one-byte count.
const std::vector<std::pair<double, double>> kFeatureTestTwoPoints = {{47.5, -122.3}, {47.6, -122.2}};

TEST(ObstacleRecord, FourBytesGiveHeightTopAndGround)
{
    const std::vector<std::uint8_t> body = {0x2C, 0x01, 0xF4, 0x01};
    FeatureTestPtr r = featureTestDecode(2, body);
    ASSERT_NE(r, nullptr);
    const auto* o = static_cast<const ObstacleRecord*>(r.get());
    EXPECT_EQ(o->kind(), 2u);
    EXPECT_EQ(o->height(), 300);
    // The expected values show ground as top minus height: 500 - 300 = 200.
    EXPECT_EQ(o->topElevation(), 500);
    EXPECT_EQ(o->groundElevation(), 200);
    EXPECT_FLOAT_EQ(o->latitude(), static_cast<float>(geoAngleToLatitude(kFeatureTestLat)));
    EXPECT_FLOAT_EQ(o->longitude(), static_cast<float>(geoAngleToLongitude(kFeatureTestLon)));
    EXPECT_EQ(featureTestSerialised(*o), body);
    // Three bytes, one short of the four the obstacle body needs, so the read runs out and the
    // decode gives null.
    EXPECT_EQ(featureTestDecode(2, {0x2C, 0x01, 0xF4}), nullptr);
}

TEST(PlaceRecord, NamePopulationAndTheNullName)
{
    RecordBodyBytes b;
    b.u8(7).str("RENTON").i32(50021);
    FeatureTestPtr r = featureTestDecode(5, b.bytes);
    ASSERT_NE(r, nullptr);
    const auto* p = static_cast<const PlaceRecord*>(r.get());
    EXPECT_STREQ(p->name(), "RENTON");
    EXPECT_EQ(p->population(), 50021);
    EXPECT_EQ(p->classByte(), 7);
    EXPECT_EQ(p->labelWidth(), 0);
    // The latitude word is the raw angle from the decode context, unchanged.
    EXPECT_EQ(p->latitudeWord(), kFeatureTestLat);
    // The size counts the class byte, the encoded name and the 4-byte population, and must match
    // exactly for serialise to write the same bytes.
    EXPECT_EQ(p->size(), 12u);
    EXPECT_EQ(featureTestSerialised(*p), b.bytes);

    RecordBodyBytes unnamed;
    // A zero byte where the name goes decodes to a null name and is written back as that same
    // single byte.
    unnamed.u8(1).u8(0).i32(1200);
    FeatureTestPtr u = featureTestDecode(5, unnamed.bytes);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(static_cast<const PlaceRecord*>(u.get())->name(), nullptr);
    EXPECT_EQ(static_cast<const PlaceRecord*>(u.get())->population(), 1200);
    EXPECT_EQ(featureTestSerialised(*u), unnamed.bytes);

    // The body loses the last byte of the population, so the read runs out.
    b.bytes.pop_back();  // cut inside the population
    EXPECT_EQ(featureTestDecode(5, b.bytes), nullptr);
}

struct FeatureRoundTripCase {
    const char* name;
    std::uint32_t kind;
    std::function<RecordBodyBytes()> body;
    // This is the expected partCount(). It also serves as the first index past the end, where
    // part() must give null.
    std::uint32_t parts;
    std::uint32_t pointsOfFirstPart;
};

class FeatureRecordRoundTrip : public ::testing::TestWithParam<FeatureRoundTripCase> {};

TEST_P(FeatureRecordRoundTrip, DecodesAndWritesTheSameBytes)
{
    const FeatureRoundTripCase& c = GetParam();
    // The body is built once and kept, so decoding and the byte comparison both use the same
    // bytes.
    const std::vector<std::uint8_t> body = c.body().bytes;
    FeatureTestPtr r = featureTestDecode(c.kind, body);
    ASSERT_NE(r, nullptr);
    const auto* f = static_cast<const FeatureRecord*>(r.get());
    EXPECT_EQ(f->kind(), c.kind);
    EXPECT_EQ(f->partCount(), c.parts);
    ASSERT_NE(f->part(0), nullptr);
    EXPECT_EQ(f->part(0)->pointCount, c.pointsOfFirstPart);
    // A freshly decoded part has no projected points yet.
    EXPECT_EQ(f->part(0)->projected, nullptr);
    EXPECT_EQ(f->part(c.parts), nullptr);
    EXPECT_EQ(f->drawState().labelWidth, 0);
    EXPECT_NEAR(f->latitude(), 47.5f, 1e-5f);
    EXPECT_NEAR(f->longitude(), -122.25f, 1e-5f);
    // size() must equal the body length. featureTestSerialised relies on it for both the buffer
    // length and the position check.
    EXPECT_EQ(f->size(), body.size());
    EXPECT_EQ(featureTestSerialised(*f), body);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, FeatureRecordRoundTrip,
    ::testing::Values(
        FeatureRoundTripCase{"WaterAreaOfClass254", 10,
                             [] { return featureTestClassed(254, "LAKE WASHINGTON", {kFeatureTestTwoPoints}); }, 1, 2},
        FeatureRoundTripCase{"WaterLineWithAPartOfNoPoints", 11,
                             [] { return featureTestClassed(3, "CEDAR RIVER", {{}, kFeatureTestTwoPoints}); }, 2, 0},
        FeatureRoundTripCase{"RoadOf130Parts", 12,
                             [] {
                                 // With 130 parts the count needs two bytes, which tests the
                                 // continuation flag of the variable-length count.
                                 RecordBodyBytes b = featureTestClassed(
                                     1, "I-5",
                                     std::vector<std::vector<std::pair<double, double>>>(130, kFeatureTestTwoPoints));
                                 // Index 9 follows the 1-byte class and the two 4-byte anchor
                                 // angles.
                                 EXPECT_EQ(b.bytes[9], 0x82);  // the part count after class byte and anchor
                                 EXPECT_EQ(b.bytes[10], 0x01);
                                 return b;
                             },
                             130, 2},
        FeatureRoundTripCase{"UnnamedRoad", 12, [] { return featureTestClassed(0, "", {kFeatureTestTwoPoints}); }, 1,
                             2},
        FeatureRoundTripCase{"Railroad", 13, [] { return featureTestRailroad("BNSF", {kFeatureTestTwoPoints, {}}); },
                             2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct FeatureRefusalCase {
    const char* name;
    std::uint32_t kind;
    std::function<RecordBodyBytes()> body;
};

class FeatureRecordRefused : public ::testing::TestWithParam<FeatureRefusalCase> {};

// No record, and (LeakSanitizer) nothing of what was allocated stays allocated; a count larger
// than the body can hold is refused before anything is allocated for it.
TEST_P(FeatureRecordRefused, GivesNoRecord) { EXPECT_EQ(featureTestDecode(GetParam().kind, GetParam().body().bytes), nullptr); }

INSTANTIATE_TEST_SUITE_P(
    Bodies, FeatureRecordRefused,
    ::testing::Values(
        FeatureRefusalCase{"WaterCutInsideTheSecondPointOfTheLastPart", 10,
                           [] {
                               RecordBodyBytes b =
                                   featureTestClassed(2, "LAKE", {kFeatureTestTwoPoints, kFeatureTestTwoPoints});
                               // The last part's second point takes 8 bytes. Dropping 3 leaves its
                               // latitude and one byte of its longitude.
                               b.bytes.resize(b.bytes.size() - 3);
                               return b;
                           }},
        FeatureRefusalCase{"HugePartCountInAShortBody", 11,
                           [] {
                               RecordBodyBytes b;
                               // This is a five-byte variable-length part count far beyond what
                               // the following one-byte name could hold.
                               b.u8(1).i32(0).i32(0).raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}).str("X");
                               return b;
                           }},
        FeatureRefusalCase{"PartCountOneAboveTheBytesLeft", 12,
                           [] {
                               RecordBodyBytes b;
                               b.u8(1).i32(0).i32(0).u8(3).u8(0).u8(0);  // three parts, two bytes left
                               return b;
                           }},
        FeatureRefusalCase{"HugePointCountInAShortBody", 12,
                           [] {
                               RecordBodyBytes b;
                               // A large point count for the single part is followed by only 16
                               // zero bytes, room for two points.
                               b.u8(1).i32(0).i32(0).u8(1).str("R").raw({0xFF, 0xFF, 0xFF, 0x7F}).fill(16, 0);
                               return b;
                           }},
        FeatureRefusalCase{"HugeRailroadPartCount", 13,
                           [] {
                               RecordBodyBytes b;
                               b.raw({0xFF, 0xFF, 0xFF, 0x0F}).i32(0).i32(0).u8(0).fill(8, 0);
                               return b;
                           }},
        FeatureRefusalCase{"RailroadCutInItsName", 13,
                           [] {
                               RecordBodyBytes b = featureTestRailroad("BURLINGTON", {kFeatureTestTwoPoints});
                               // One count byte plus the 8 anchor bytes put the name at offset 9.
                               // Keeping 14 bytes ends inside the ten letters of BURLINGTON.
                               b.bytes.resize(14);
                               return b;
                           }},
        FeatureRefusalCase{"ReferenceOutsideADatabase", 12, [] {
                               RecordBodyBytes b;
                               // This is the same five bytes a road writes as a reference (see
                               // below). Without a database there is nothing to resolve them
                               // against, so the decode is refused.
                               b.raw({255, 0x10, 0x00, 0x02, 0x00});
                               return b;
                           }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FeatureRecord, ReferenceFormsAreWrittenWhenHeldOutsideTheHomeCell)
{
    FeatureTestPtr road = featureTestDecode(12, featureTestClassed(1, "SR-167", {kFeatureTestTwoPoints}).bytes);
    FeatureTestPtr rail = featureTestDecode(13, featureTestRailroad("UP", {kFeatureTestTwoPoints}).bytes);
    ASSERT_NE(road, nullptr);
    ASSERT_NE(rail, nullptr);
    const std::uint32_t roadBody = road->size();
    for (NavRecord* r : {road.get(), rail.get()}) {
        // The first call sets the home cell 16 and index 2. A later call with the same cell keeps
        // the full body, and the expected bytes below still name index 2, not 5.
        r->setReference(16, 2);
        r->setReference(16, 5);  // still the home cell: the whole body
    }
    EXPECT_EQ(road->size(), roadBody);
    // Held in cell 17, away from home, each record serialises as a five-byte reference naming cell
    // 16 and index 2.
    for (NavRecord* r : {road.get(), rail.get()}) r->setReference(17, 0);
    EXPECT_EQ(featureTestSerialised(*road), (std::vector<std::uint8_t>{255, 0x10, 0x00, 0x02, 0x00}));
    // The first byte marks the reference. It is 255 in the road's class-byte position and 0 in the
    // railroad's part-count position, where a real body has at least 1.
    EXPECT_EQ(featureTestSerialised(*rail), (std::vector<std::uint8_t>{0x00, 0x10, 0x00, 0x02, 0x00}));
}

// References through a writer-made container: cell 16 holds three roads and three railroads,
// cell 17 refers to index 2 of each; cell 18 holds a road that refers to itself and one that
// refers to cell 17's reference.
class FeatureRecordDatabase : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        const std::array<GeoAngle32, 4> box = {geoAngleFromLatitude(1), geoAngleFromLatitude(2),
                                               geoAngleFromLongitude(1), geoAngleFromLongitude(2)};
        NavDbWriter w;
        for (std::uint32_t kind : {12u, 13u}) {
            std::vector<std::vector<std::uint8_t>> bodies;
            for (const char* name : {"A", "B", "C"})
                bodies.push_back(kind == 12 ? featureTestClassed(1, name, {kFeatureTestTwoPoints}).bytes
                                            : featureTestRailroad(name, {kFeatureTestTwoPoints}).bytes);
            // Three records go in cell 16 for each kind, named A, B and C, so index 2 is C.
            w.addRawBlock(16, {kind, NavDbWriter::blockBytes(3, 3, {}, {box, box, box}, bodies)});
            const std::uint8_t mark = kind == 12 ? 255 : 0;
            // The mark byte differs by kind just as in the serialised forms above.
            w.addRawBlock(17, {kind, NavDbWriter::blockBytes(1, 1, {}, {box}, {{mark, 0x10, 0x00, 0x02, 0x00}})});
        }
        // The first record refers to cell 18 index 0, which is itself. The second refers to cell
        // 17 index 0, which is a reference and not a home record.
        w.addRawBlock(18, {12, NavDbWriter::blockBytes(2, 2, {}, {box, box},
                                                       {{255, 18, 0, 0, 0}, {255, 17, 0, 0, 0}})});
        std::string bytes, why;
        ASSERT_TRUE(w.build(bytes, &why)) << why;
        // The built container is written under the fixture's root, then opened through the host
        // path the database reads from.
        put("features.db", bytes);
        host::File f = host::File::open(L"\\FlashFX Disk\\features.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        ASSERT_TRUE(db_.open(f));
    }
    void TearDown() override
    {
        // The handle is taken back out of the database before the fixture's own teardown runs.
        host::File back = db_.takeFileHandle();
        UnitRootFixture::TearDown();
    }
    NavDatabase db_;
};

TEST_F(FeatureRecordDatabase, RoadAndRailroadReferencesGiveTheHomeRecord)
{
    for (std::uint32_t kind : {12u, 13u}) {
        FeatureTestPtr viaReference(db_.getRecord(17, kind, 0));
        FeatureTestPtr home(db_.getRecord(16, kind, 2));
        ASSERT_NE(home, nullptr) << kind;
        // Fetching through the reference gives the very same object as fetching the home record.
        // Each pointer gives back one release for its own getRecord.
        EXPECT_EQ(viaReference.get(), home.get()) << kind;
        EXPECT_STREQ(static_cast<const FeatureRecord*>(home.get())->name(), "C");
    }
    // References are followed only to a home record, so both a reference to itself and a chain of
    // two references give no record.
    EXPECT_EQ(FeatureTestPtr(db_.getRecord(18, 12, 0)), nullptr) << "a reference to itself";
    EXPECT_EQ(FeatureTestPtr(db_.getRecord(18, 12, 1)), nullptr) << "a reference to a reference";
}

}  // namespace feature_record_test
