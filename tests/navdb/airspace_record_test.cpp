/*
 * Checks that airspace record bodies decode into the right fields and serialise back to the same
 * bytes. Small builders assemble the bodies field by field with RecordBodyBytes.
 * airspaceTestDecode runs the decoder registered for a kind and maps both an end-of-stream
 * exception and an unloaded record to nullptr, so one refusal test covers both kinds of failure.
 * Round trips size a buffer from size() or addSize and compare the serialised bytes with the
 * input. Other tests cover lone boundary elements, arc bounding boxes, records built in code, kind
 * 16 areas, and a reference body that resolves across cells of a written nav.db.
 */
#include "navdb/airspace_record.h"
#include "navdb/nav_database.h"
#include "navdb/writer/nav_db_writer.h"
#include "record_body_bytes.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A position as the stream holds it: two GeoAngle32 words, latitude first.
RecordBodyBytes& airspaceTestPosition(RecordBodyBytes& b, double lat, double lon)
{
    // Eight bytes in all, so a point element is its type byte plus this, 9 bytes.
    return b.i32(geoAngleFromLatitude(lat)).i32(geoAngleFromLongitude(lon));
}

// Rows 3 to 9 of an airspace body (after the subtype byte), with F floats given.
RecordBodyBytes airspaceTestCommon(const std::string& ident, unsigned floatCount, std::int32_t ceiling,
                                   unsigned ceilingRef, std::int32_t floor, unsigned floorRef)
{
    RecordBodyBytes b;
    // Strings carry a one-byte length prefix, so "KMSP" takes 5 bytes and the empty second string
    // takes 1 and decodes to nullptr.
    b.str(ident).u8('B').str("");
    b.u8(floatCount);
    // Float i holds 1.5 × (i + 1), so the tests can expect 1.5 at index 0 and 3.0 at index 1.
    for (unsigned i = 0; i < floatCount; ++i) b.f32(1.5f * static_cast<float>(i + 1));
    // Each limit is a 4-byte altitude followed by a 1-byte reference code, 10 bytes for the pair.
    b.i32(ceiling).u8(ceilingRef).i32(floor).u8(floorRef);
    return b;
}

RecordBodyBytes airspaceTestPointElement(double lat, double lon)
{
    RecordBodyBytes b;
    b.u8(0);
    return airspaceTestPosition(b, lat, lon);
}

// A whole class airspace body (subtype 0) with one point and the class letter.
std::vector<std::uint8_t> airspaceTestClassBody(const std::string& ident, char letter, double lat, double lon)
{
    RecordBodyBytes b;
    // A ceiling reference of 4 and a floor reference of 1 decode as kAltitudeFlightLevel and
    // kAltitudeMsl in the first test.
    b.u8(0).append(airspaceTestCommon(ident, 1, 18000, 4, 0, 1));
    b.u16(1).append(airspaceTestPointElement(lat, lon));
    // Tail of 7 bytes; the letter in its second byte is what airspaceClass() returns.
    b.u8(7).u8(static_cast<unsigned>(letter)).u8(9).f32(2.5f);
    return b.bytes;
}

NavRecord* airspaceTestDecode(std::uint32_t kind, const std::vector<std::uint8_t>& body)
{
    NavDecodeContext context;
    context.kind = kind;
    ObjBufReader reader(body.data(), static_cast<std::uint32_t>(body.size()));
    NavRecord* record = nullptr;
    try {
        // The decoder reads straight from the buffer and throws obj_buf_eof when a field runs past
        // the end, so cut bodies surface here.
        record = navRecordDecoder(kind)(context, reader);
    } catch (const obj_buf_eof&) {
        return nullptr;
    }
    // A decoder can return a record that refused its own contents; it is released here so a
    // refusal never leaks a reference.
    if (record && !record->loaded()) {
        record->release();
        return nullptr;
    }
    return record;
}

std::vector<std::uint8_t> airspaceTestSerialised(const NavRecord& r)
{
    std::vector<std::uint8_t> out(r.size());
    ObjBufWriter w(out.data());
    r.serialise(w);
    // The writer must stop exactly at size(), which shows that size() and serialise agree byte for
    // byte.
    EXPECT_EQ(static_cast<std::size_t>(w.position() - out.data()), out.size());
    return out;
}

TEST(AirspaceRecord, ClassBodyDecodesAndWritesBackTheSameBytes)
{
    const std::vector<std::uint8_t> body = airspaceTestClassBody("KMSP", 'B', 45.0, -93.0);
    NavRecord* r = airspaceTestDecode(3, body);
    ASSERT_NE(r, nullptr);
    auto* a = static_cast<ClassAirspaceRecord*>(r);
    EXPECT_EQ(a->kind(), 3u);
    EXPECT_EQ(a->subtype(), kAirspaceClass);
    EXPECT_STREQ(a->ident(), "KMSP");
    EXPECT_EQ(a->codeLetter(), 'B');
    EXPECT_EQ(a->secondText(), nullptr);
    EXPECT_EQ(a->floatCount(), 1);
    EXPECT_EQ(a->floatValue(0), 1.5f);
    // An index past floatCount reads as 0 instead of failing.
    EXPECT_EQ(a->floatValue(1), 0.0f);
    EXPECT_EQ(a->ceilingAltitude(), 18000);
    EXPECT_EQ(a->ceilingReference(), kAltitudeFlightLevel);
    EXPECT_EQ(a->floorAltitude(), 0);
    EXPECT_EQ(a->floorReference(), kAltitudeMsl);
    EXPECT_EQ(a->airspaceClass(), 'B');
    EXPECT_EQ(a->boundaryElementCount(), 1);
    EXPECT_EQ(a->boundaryElement(1), nullptr);  // index equal to the count
    EXPECT_EQ(a->boundaryElement(-1), nullptr);
    // Elements read from a stream have no owner, while elements added with addBoundaryElement
    // point back to their record.
    EXPECT_EQ(a->boundaryElement(0)->owner(), nullptr);  // read from a stream
    // The record's position comes from its first boundary element.
    EXPECT_NEAR(a->latitude(), 45.0f, 1e-5f);
    EXPECT_NEAR(a->longitude(), -93.0f, 1e-5f);
    EXPECT_EQ(a->code(), nullptr);
    EXPECT_EQ(a->numericCode(), 0);  // a database airspace has no code
    // 1 + 5 + 1 + 1 + 1 + 4 + 12 + 9 + 7.
    EXPECT_EQ(a->size(), 41u);
    EXPECT_EQ(airspaceTestSerialised(*a), body);
    r->release();
}

TEST(AirspaceRecord, SpecialUseBodyAndItsTexts)
{
    RecordBodyBytes b;
    // Subtype 1 with two floats and a boundary count of 0, followed by the special-use tail of a
    // text, a type letter and a second text.
    b.u8(1).append(airspaceTestCommon("R-4001", 2, 5000, 2, 0, 3)).u16(0);
    b.str("ABC").u8('X').str("second");
    NavRecord* r = airspaceTestDecode(3, b.bytes);
    ASSERT_NE(r, nullptr);
    auto* s = static_cast<SpecialUseAirspaceRecord*>(r);
    EXPECT_EQ(s->subtype(), kAirspaceSpecialUse);
    EXPECT_EQ(s->typeLetter(), 'X');
    EXPECT_EQ(specialUseTypeText(s->typeLetter()), nullptr);  // shown as "Type %hc"
    EXPECT_STREQ(specialUseTypeText('M'), "Military Operations Area");
    EXPECT_STREQ(s->tailText(), "ABC");
    EXPECT_STREQ(s->tailSecondText(), "second");
    EXPECT_EQ(s->floatCount(), 2);
    EXPECT_EQ(s->floatValue(1), 3.0f);
    // No elements: position 0, bounds untouched.
    EXPECT_EQ(s->latitude(), 0.0f);
    EXPECT_EQ(s->longitude(), 0.0f);
    EXPECT_EQ(s->boundaryElement(0), nullptr);
    s->computeBounds();
    // With no elements, computeBounds leaves the box as it was, so north stays 0.
    EXPECT_EQ(s->bounds().north, 0.0f);
    EXPECT_EQ(airspaceTestSerialised(*s), b.bytes);
    r->release();
}

struct AirspaceRefusal {
    const char* name;
    std::vector<std::uint8_t> body;
};

std::vector<AirspaceRefusal> airspaceRefusals()
{
    std::vector<AirspaceRefusal> out;
    {
        RecordBodyBytes b;
        // A subtype byte of 2 is refused.
        b.u8(2).append(airspaceTestCommon("X", 0, 0, 1, 0, 1)).u16(0).raw({0, 'C', 0}).f32(0);
        out.push_back({"Subtype2", b.bytes});
    }
    {
        RecordBodyBytes b;
        // An element type of 5 is refused, even with 30 bytes of room after it.
        b.u8(0).append(airspaceTestCommon("X", 0, 0, 1, 0, 1)).u16(1).u8(5).fill(30, 0);
        b.raw({0, 'C', 0}).f32(0);
        out.push_back({"ElementType5", b.bytes});
    }
    {
        RecordBodyBytes b;
        // A float count of 3 is refused; records built in code also keep at most two floats.
        b.u8(0).append(airspaceTestCommon("X", 3, 0, 1, 0, 1)).u16(0).raw({0, 'C', 0}).f32(0);
        out.push_back({"ThreeFloats", b.bytes});
    }
    {
        // 65,535 elements announced with room for two.
        RecordBodyBytes b;
        // The count is checked against the bytes present, so a 65,535 count over two 9-byte
        // elements gives no record.
        b.u8(0).append(airspaceTestCommon("X", 0, 0, 1, 0, 1)).u16(0xFFFF);
        b.append(airspaceTestPointElement(1, 1)).append(airspaceTestPointElement(2, 2));
        out.push_back({"HugeElementCount", b.bytes});
    }
    {
        RecordBodyBytes b;
        b.u8(0).append(airspaceTestCommon("X", 0, 0, 1, 0, 1)).u16(1).append(airspaceTestPointElement(1, 1));
        b.raw({0, 'C', 0});  // the tail's float cut off
        out.push_back({"CutInTheTail", b.bytes});
    }
    {
        RecordBodyBytes b;
        // Subtype 0, then an ident length of 10 with only two bytes behind it.
        b.u8(0).u8(10).raw({'A', 'B'});  // ident cut
        out.push_back({"CutInTheIdent", b.bytes});
    }
    out.push_back({"Empty", {}});
    return out;
}

class AirspaceRefused : public ::testing::TestWithParam<AirspaceRefusal> {};

TEST_P(AirspaceRefused, GivesNoRecord) { EXPECT_EQ(airspaceTestDecode(3, GetParam().body), nullptr); }

INSTANTIATE_TEST_SUITE_P(Bodies, AirspaceRefused, ::testing::ValuesIn(airspaceRefusals()),
                         [](const ::testing::TestParamInfo<AirspaceRefusal>& info) { return info.param.name; });

struct AirspaceElementCase {
    const char* name;
    int type;
    std::uint32_t size;
};

class AirspaceElementRoundTrip : public ::testing::TestWithParam<AirspaceElementCase> {};

TEST_P(AirspaceElementRoundTrip, SizeAndBytes)
{
    const AirspaceElementCase& c = GetParam();
    RecordBodyBytes b;
    b.u8(static_cast<unsigned>(c.type));
    airspaceTestPosition(b, 44.5, -93.25);
    // Sizes traced: point 1+8=9, segment adds a second position for 17, circle adds one float for
    // 13, ring two floats for 17, and arc three floats plus a direction byte for 22.
    if (c.type == kBoundarySegment) airspaceTestPosition(b, 45.5, -92.75);
    if (c.type >= kBoundaryCircle) b.f32(10.0f);
    if (c.type >= kBoundaryRing) b.f32(20.0f);
    if (c.type == kBoundaryArc) b.f32(30.0f).u8(1);
    ASSERT_EQ(b.bytes.size(), c.size);
    ObjBufReader r(b.bytes.data(), static_cast<std::uint32_t>(b.bytes.size()));
    BoundaryElement* e = readBoundaryElement(r);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->loaded());
    EXPECT_EQ(e->type(), c.type);
    // Every element type reports 4 here.
    EXPECT_EQ(e->elementConstant(), 4);
    EXPECT_NEAR(e->latitude(), 44.5f, 1e-5f);
    EXPECT_NEAR(e->longitude(), -93.25f, 1e-5f);
    std::uint32_t size = 0;
    // addSize adds to the running total it is given, so it starts at 0.
    e->addSize(size);
    EXPECT_EQ(size, c.size);
    std::vector<std::uint8_t> out(size);
    ObjBufWriter w(out.data());
    e->serialise(w);
    EXPECT_EQ(out, b.bytes);
    delete e;
}

INSTANTIATE_TEST_SUITE_P(Types, AirspaceElementRoundTrip,
                         ::testing::Values(AirspaceElementCase{"Point", 0, 9}, AirspaceElementCase{"Segment", 1, 17},
                                           AirspaceElementCase{"Circle", 2, 13}, AirspaceElementCase{"Ring", 3, 17},
                                           AirspaceElementCase{"Arc", 4, 22}),
                         [](const ::testing::TestParamInfo<AirspaceElementCase>& info) { return info.param.name; });

TEST(AirspaceRecord, ArcsThroughNorthIncludeBearingZero)
{
    double northLat = 0, northLon = 0;
    // The point 10 units due north of the centre is where both arcs must reach their top.
    boundaryDestinationPoint(45.0, -93.0, 0.0, 10.0, northLat, northLon);
    for (const auto& [start, end, direction] : {std::tuple{350.0f, 10.0f, 1}, std::tuple{10.0f, 350.0f, 0}}) {
        const BoundaryArc arc(45.0f, -93.0f, 10.0f, start, end, direction);
        // A stored direction of 1 stays 1, and 0 becomes -1. 350 to 10 clockwise and 10 to 350 the
        // other way both cross bearing 0.
        EXPECT_EQ(arc.direction(), direction ? 1 : -1);
        const BoundaryBox box = arc.boundingBox();
        EXPECT_NEAR(box.north, static_cast<float>(northLat), 1e-5f) << start;
        EXPECT_LT(box.south, box.north);
        EXPECT_LE(box.west, -93.0f);
        EXPECT_GE(box.east, -93.0f);
    }
    // The long way round (clockwise 10 to 350) passes 90, 180 and 270 and not north's point alone.
    const BoundaryBox wide = BoundaryArc(45.0f, -93.0f, 10.0f, 10.0f, 350.0f, 1).boundingBox();
    // Radius 10 gives a southmost point 10/60 of a degree below 45.
    EXPECT_NEAR(wide.south, 45.0f - 10.0f / 60.0f, 1e-3f);
    EXPECT_LT(wide.west, -93.2f);
    EXPECT_GT(wide.east, -92.8f);
}

TEST(AirspaceRecord, BuiltInAreaValuesElementsAndBounds)
{
    const float floats[3] = {1.0f, 2.0f, 3.0f};
    // Three floats are passed, but only two are kept.
    auto* s = new SpecialUseAirspaceRecord("DCSFRA60", "SFR", "Washington DC SFRA 60NM", "KDCA", 'P', 'B', nullptr, 3,
                                           floats, 18000, 1, 0, 1, "");
    ASSERT_TRUE(s->loaded());
    EXPECT_EQ(s->refCount(), 1u);
    EXPECT_EQ(s->floatCount(), 2);
    // 'D' x 'C' x 'S' + strtol("FRA60") = 68 x 67 x 83 + 0.
    EXPECT_EQ(s->numericCode(), 68 * 67 * 83);
    EXPECT_TRUE(s->addBoundaryElement(new BoundaryCircle(38.85f, -77.04f, 30.0f)));
    EXPECT_TRUE(s->addBoundaryElement(new BoundarySegment(38.0f, -79.0f, 39.0f, -78.5f)));
    EXPECT_EQ(s->boundaryElementCount(), 2);
    EXPECT_EQ(s->boundaryElement(0)->owner(), s);
    s->computeBounds();
    const BoundaryBox b = s->bounds();
    // The circle's radius of 30 adds 0.5° to 38.85 for north, and the segment sets south and west.
    // East lies about 0.5/cos(38.85°) ≈ 0.64° beyond -77.04, near -76.40.
    EXPECT_NEAR(b.north, 39.35f, 1e-3f);
    EXPECT_NEAR(b.south, 38.0f, 1e-5f);
    EXPECT_NEAR(b.west, -79.0f, 1e-5f);
    EXPECT_GT(b.east, -76.5f);
    s->release();

    auto* shortCode = new SpecialUseAirspaceRecord("AB", nullptr, nullptr, nullptr, 'R', 0, nullptr, 0, nullptr, 0, 0,
                                                   0, 0, nullptr);
    // An ident shorter than three characters gives 0.
    EXPECT_EQ(shortCode->numericCode(), 0);
    shortCode->release();
    auto* withNumber = new SpecialUseAirspaceRecord("AAA 12x", nullptr, nullptr, nullptr, 'R', 0, nullptr, 0, nullptr,
                                                    0, 0, 0, 0, nullptr);
    // strtol skips the space and stops at 'x', adding 12 to 'A' × 'A' × 'A'.
    EXPECT_EQ(withNumber->numericCode(), 65 * 65 * 65 + 12);
    withNumber->release();
}

TEST(AirspaceRecord, Kind16BodyWithATwelveCharacterText)
{
    RecordBodyBytes b;
    b.str("ABCDEFGHIJKL").str("").str("two").str("three").u8(4);
    b.i32(1000).u8(1).i32(2000).u8(2).i32(-5).u8(4).raw({0xAA, 0xBB});
    b.u16(1).u8(2);
    airspaceTestPosition(b, 10.0, 20.0).f32(5.0f);
    // Confirms the one-byte length prefix: the first text is 12 characters.
    ASSERT_EQ(b.bytes[0], 12);
    NavRecord* r = airspaceTestDecode(16, b.bytes);
    ASSERT_NE(r, nullptr);
    auto* k = static_cast<Kind16AreaRecord*>(r);
    EXPECT_EQ(k->kind(), 16u);
    EXPECT_STREQ(k->text(0), "ABCDEFGHIJKL");
    // An empty text reads back as nullptr.
    EXPECT_EQ(k->text(1), nullptr);
    EXPECT_STREQ(k->text(3), "three");
    EXPECT_EQ(k->altitude(2).value, -5);
    // Three altitude/code pairs follow the texts, so index 1 is (2000, 2) and index 2 is (-5, 4).
    EXPECT_EQ(k->altitude(1).code, 2);
    EXPECT_EQ(k->boundaryElementCount(), 1);
    EXPECT_NEAR(k->latitude(), 10.0f, 1e-5f);
    EXPECT_EQ(k->size(), b.bytes.size());
    EXPECT_EQ(airspaceTestSerialised(*k), b.bytes);
    r->release();
}

class AirspaceDatabaseTest : public UnitRootFixture {};

TEST_F(AirspaceDatabaseTest, ReferenceBodyResolvesToTheHomeRecord)
{
    // Cell 7 holds four airspaces (index 3 a class airspace); cell 8 holds the body 255, 7, 0, 3, 0.
    const GeoAngle32 s = geoAngleFromLatitude(1), n = geoAngleFromLatitude(2);
    const GeoAngle32 w = geoAngleFromLongitude(1), e = geoAngleFromLongitude(2);
    NavDbWriter writer;
    NavDbWriter::RawBlock home;
    home.kind = 3;
    home.unpacked = NavDbWriter::blockBytes(
        4, 4, {}, std::vector<std::array<GeoAngle32, 4>>(4, {s, n, w, e}),
        {airspaceTestClassBody("A", 'C', 1.5, 1.5), airspaceTestClassBody("B", 'C', 1.5, 1.5),
         airspaceTestClassBody("C", 'D', 1.5, 1.5), airspaceTestClassBody("KMSP", 'B', 1.5, 1.5)});
    writer.addRawBlock(7, home);
    NavDbWriter::RawBlock other;
    other.kind = 3;
    // The body 255, 7, 0, 3, 0 is a reference that the database resolves to record 3 of cell 7
    // rather than decoding on its own.
    other.unpacked = NavDbWriter::blockBytes(1, 1, {}, {{s, n, w, e}}, {{255, 7, 0, 3, 0}});
    writer.addRawBlock(8, other);
    std::string bytes, why;
    ASSERT_TRUE(writer.build(bytes, &why)) << why;
    put("nav.db", bytes);
    host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                    host::Disposition::openExisting);
    NavDatabase db;
    ASSERT_TRUE(db.open(f));
    NavRecord* viaReference = db.getRecord(8, 3, 0);
    NavRecord* whole = db.getRecord(7, 3, 3);
    ASSERT_NE(whole, nullptr);
    // Both lookups return the same object, and each holds its own reference, so both are released.
    EXPECT_EQ(viaReference, whole);
    EXPECT_STREQ(static_cast<AirspaceRecord*>(whole)->ident(), "KMSP");
    viaReference->release();
    whole->release();
    host::File back = db.takeFileHandle();
}

}  // namespace
