// Airport, navaid and fix bodies through the record factory's decoders: round trips (decode,
// serialise back, same bytes, size = length) in versions 2 and 3; every truncation gives no record
// (LeakSanitizer checks that what was built is freed); the bodies that must fail.
#include "navdb/airport_record.h"
#include "navdb/fix_record.h"
#include "navdb/nav_database.h"
#include "navdb/navaid_record.h"
#include "navdb/writer/nav_db_writer.h"
#include "record_body_bytes.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Positions inside bodies that survive float degrees and back (multiples of 2^12).
constexpr std::int32_t kPointCodecLat = 0x21C3A000;
// Both values are multiples of 4096, so the ±4096 and ±8192 offsets in pointCodecEnd stay on the
// same exactly representable grid.
constexpr std::int32_t kPointCodecLon = -0x57F0F000;

// A shared sub-record: one text field set among fixed-width 8, 16 and 32-bit fields. The test
// checks none of these values; the round trip compares bytes only.
RecordBodyBytes pointCodecShared(const std::string& text)
{
    RecordBodyBytes b;
    b.u8(1).u8(2).str(text).raw({'X', 'Y'}).u8(0xFE).u8(3).u16(0x1234).u8(4).u16(0x5678).u8(5);
    b.u32(0xDEADBEEF).u8(6).u32(7).u8(8).u16(9).u16(10).i32(-11);
    return b;
}

// A nav-fix sub-record: two strings (the second one decodes as secondText), fixed raw runs, six
// u16 values and trailing fields ending in 0xFFFF.
RecordBodyBytes pointCodecNavFix(const std::string& first, const std::string& second)
{
    RecordBodyBytes b;
    b.str(first).u16(300).u8(1).raw({'A', 'B', 'C', 'D'}).u8(0x80).u8(2).raw({'E', 'F'}).str(second).raw({'G', 'H'});
    for (int i = 0; i < 6; ++i) b.u16(100 + i);
    b.u32(1).u8(2).u32(3).u8(4).u32(5).u8(6).u16(0xFFFF);
    return b;
}

// The frequency follows the flags only when bit 0 is set. The shared and nav-fix lists exist only
// in version 3, and only when flags bits 1 and 2 are set. Each list is a count byte followed by
// its nodes. The first shared node has empty text, which decodes to nullptr.
RecordBodyBytes pointCodecNavaid(const std::string& ident, unsigned flags, unsigned version, int shared, int navfix)
{
    RecordBodyBytes b;
    b.str(ident).u8(1).f32(12.5f).u8(flags);
    if (flags & 1) b.f32(113.9f);
    if (version >= 3 && (flags & 2)) {
        b.u8(shared);
        for (int i = 0; i < shared; ++i) b.append(pointCodecShared(i ? "S2" : ""));
    }
    if (version >= 3 && (flags & 4)) {
        b.u8(navfix);
        for (int i = 0; i < navfix; ++i) b.append(pointCodecNavFix("NF", i ? "" : "SECOND"));
    }
    return b;
}

RecordBodyBytes pointCodecFix(const std::string& ident, unsigned pairs, unsigned version, int shared, int navfix)
{
    RecordBodyBytes b;
    // Ident, flags 0xF3, a pair count and that many u16 pairs, pair i being (i + 1, 0xF000 + i).
    // In version 3 both list counts always follow, even when zero.
    b.str(ident).u8(0xF3).u8(pairs);
    for (unsigned i = 0; i < pairs; ++i) b.u16(i + 1).u16(0xF000 + i);
    if (version >= 3) {
        b.u8(shared);
        for (int i = 0; i < shared; ++i) b.append(pointCodecShared("FS"));
        b.u8(navfix);
        for (int i = 0; i < navfix; ++i) b.append(pointCodecNavFix("", "N2"));
    }
    return b;
}

// A runway end with every optional field (flags 1 to 0x200), or with none.
RecordBodyBytes pointCodecEnd(const std::string& ident, bool everything, unsigned version, int points,
                              unsigned lights = 2)
{
    // With everything set, flags 0x3FF are followed by every optional field. Otherwise flags are 0
    // and only the course follows.
    RecordBodyBytes b;
    b.str(ident);
    if (everything) {
        b.u16(0x3FF).f32(163.5f).i32(kPointCodecLat).i32(kPointCodecLon).f32(432.0f).f32(0.5f).f32(430.0f);
        b.u16(300).f32(431.0f).u16(325).f32(163.0f).i32(kPointCodecLat + 4096).i32(kPointCodecLon - 4096);
        b.f32(110.3f).i32(kPointCodecLat - 8192).i32(kPointCodecLon + 8192);
    } else {
        b.u16(0).f32(343.5f);
    }
    // Lighting count, then one byte per code. Nine codes are one too many and make the airport
    // fail to decode (NineLightingCodes).
    b.u8(lights);
    for (unsigned i = 0; i < lights; ++i) b.u8(i + 1);
    b.u16(7).u16(8);
    // Version 3 adds a point list: a count byte, then fixed-layout entries, each beginning with
    // the text "P".
    if (version >= 3) {
        b.u8(points);
        for (int i = 0; i < points; ++i) b.str("P").u8(1).i32(kPointCodecLat).i32(-5).u32(9).u16(10).i32(-11);
    }
    return b;
}

// A chain item whose u16 after the first string holds the flags; bit 9 (0x200) marks where a chain
// ends.
RecordBodyBytes pointCodecChainItem(unsigned flags)
{
    RecordBodyBytes b;
    b.str("T1").u16(flags).u8(1).str("").str("T3").raw({2, 3}).u8(4).u8(5).raw({6, 7, 8, 9}).u8(10).u16(11);
    b.str("T4").raw({12, 13}).u8(14).u8(15).i32(-16).u16(17).u16(18).u16(19).u16(20).u8(21).u32(22).u8(23);
    b.u32(24).u8(25).u32(26).u16(27).u16(0xFFE4).str("T5").u8(0x81).raw({29, 30}).raw({31, 32, 33, 34, 35, 36});
    return b;
}

// The defaults are the "AirportV2" shape: two frequencies, a fully populated first end, and no
// chains or entry tables.
struct PointCodecAirportShape {
    std::string firstIdent = "KSEA";
    int frequencies = 2;
    bool everythingEnd = true;
    int chainItems = 0;        // version 3
    int closeAt = 3;           // 1-based item carrying bit 9
    int entryTables = 0;       // version 3
    unsigned lights = 2;
};

RecordBodyBytes pointCodecAirport(const PointCodecAirportShape& s, unsigned version)
{
    RecordBodyBytes b;
    b.str("SEATTLE TACOMA").str(s.firstIdent).str("SEA").str("53").str("SEATTLE");
    // Elevation -20 is stored as its 16-bit two's complement and decodes back to -20. The bytes 2
    // and 0x77 follow; the decoder reports them as use() and secondValue().
    b.f32(15.25f).u16(static_cast<unsigned>(-20) & 0xFFFF).u8(2).u8(0x77);
    b.u8(s.frequencies);
    for (int i = 0; i < s.frequencies; ++i) {
        // Types cycle 8, 9, 6, and only 8 and 9 carry a name string. Frequency 0 is named "SEATTLE
        // RADIO", and its type name is "RDO".
        const unsigned type = (i % 3 == 0) ? 8 : (i % 3 == 1) ? 9 : 6;
        b.u8(type);
        if (type == 8 || type == 9) b.str(i == 0 ? "SEATTLE RADIO" : "");
        const unsigned count = i == 1 ? 7 : 1;  // more than 5 in one frequency
        b.u8(count);
        // Values step by 0.025 MHz, so index 6 of the seven-value frequency is 118.0 + 6 × 0.025 =
        // 118.15.
        for (unsigned k = 0; k < count; ++k) b.f32(118.0f + static_cast<float>(k) * 0.025f);
    }
    // Two runways. The first, 16L/34R, has usable byte 0xFF, which decodes as -1. The second has
    // empty idents, zero sizes and plain ends.
    b.u8(2);
    b.str("16L/34R").str("CONC").u16(11901).u16(150).u8(0xFF);
    b.append(pointCodecEnd("16L", s.everythingEnd, version, 2, s.lights)).append(pointCodecEnd("34R", false, version, 0));
    b.str("").str("").u16(0).u16(0).u8(0);
    b.append(pointCodecEnd("", false, version, 0)).append(pointCodecEnd("", false, version, 0));
    // Fuel codes "LJ" and service codes "KN", then a byte 1 and pattern altitude 1200, which
    // patternAltitude reports.
    b.str("LJ").str("KN").u8(1).u16(1200);
    if (version >= 3) {
        b.u8(s.chainItems);  // a variable-length integer below 128
        // Item 1 and item closeAt get bit 9. With five items and closeAt 3, the decoder gives
        // chains {1,2,3} and {4,5}, because it ignores the bit on item 1.
        for (int i = 1; i <= s.chainItems; ++i) b.append(pointCodecChainItem(i == s.closeAt ? 0x200 : (i == 1 ? 0x200 : 0)));
        // Exactly one shared node follows the chains.
        b.u8(1).append(pointCodecShared("AS"));
        b.u8(s.entryTables);
        for (int t = 0; t < s.entryTables; ++t) {
            b.str(t ? "" : "ET").raw({1, 2}).u8(3).u8(4).u8(0xFB).u8(6);
            const int entries = t == 0 ? 7 : 2;  // seven non-zero, or ended by a zero first value
            // In table 1 the second entry's first value is 0, so the decoder stops there with two
            // entries; table 0 runs all seven.
            for (int e = 0; e < entries; ++e) b.u16(t == 1 && e == 1 ? 0 : 100 + e).u16(2).u16(3).u8(4);
        }
    }
    return b;
}

// One round-trip case: record kind, format version and a builder for the body bytes.
struct PointCodecCase {
    const char* name;
    std::uint32_t kind;
    std::uint32_t version;
    std::function<RecordBodyBytes()> body;
};

// Fills a decode context with version, nav flags, kind and a fixed position, then calls the
// decoder registered for the kind. A kind with no decoder gives nullptr, and obj_buf_eof from the
// reader reaches the caller.
NavRecord* pointCodecDecode(std::uint32_t kind, std::uint32_t version, const std::vector<std::uint8_t>& body,
                            std::uint32_t navFlags = 0)
{
    NavDecodeContext context;
    context.navVersion = version;
    context.navFlags = navFlags;
    context.kind = kind;
    context.latitude = kPointCodecLat;
    context.longitude = kPointCodecLon;
    ObjBufReader reader(body.data(), static_cast<std::uint32_t>(body.size()));
    NavRecordDecoder decoder = navRecordDecoder(kind);
    return decoder ? decoder(context, reader) : nullptr;
}

// Tolerates nullptr, since a failed decode may leave nothing to release.
struct PointCodecRelease {
    void operator()(NavRecord* r) const
    {
        if (r) r->release();
    }
};
using PointCodecRecordPtr = std::unique_ptr<NavRecord, PointCodecRelease>;

// "NavaidV2ListBitsCarried" sets the list bits in version 2 while the body holds no lists: the
// bits are kept in flags, but no lists are read.
const PointCodecCase kPointCodecCases[] = {
    {"NavaidV2Frequency", 1, 2, [] { return pointCodecNavaid("SEA", 1, 2, 0, 0); }},
    {"NavaidV2ListBitsCarried", 1, 2, [] { return pointCodecNavaid("SEA", 0x07, 2, 2, 1); }},
    {"NavaidV3BothLists", 1, 3, [] { return pointCodecNavaid("SEA", 0xF7, 3, 3, 2); }},
    {"NavaidV3EmptyIdent", 1, 3, [] { return pointCodecNavaid("", 0, 3, 0, 0); }},
    {"FixV2FourPairs", 9, 2, [] { return pointCodecFix("ALDER", 4, 2, 0, 0); }},
    {"FixV3NoPairsEmptyLists", 9, 3, [] { return pointCodecFix("ALDER", 0, 3, 0, 0); }},
    {"FixV3BothLists", 9, 3, [] { return pointCodecFix("", 2, 3, 1, 3); }},
    {"AirportV2", 0, 2, [] { return pointCodecAirport({}, 2); }},
    {"AirportV2SixFrequencies", 0, 2, [] {
         PointCodecAirportShape s;
         s.frequencies = 6;
         return pointCodecAirport(s, 2);
     }},
    {"AirportV3ChainsAndTables", 0, 3, [] {
         PointCodecAirportShape s;
         s.chainItems = 5;
         s.entryTables = 2;
         return pointCodecAirport(s, 3);
     }},
    {"AirportV3EmptyIdentPlainEnds", 0, 3, [] {
         PointCodecAirportShape s;
         s.firstIdent = "";
         s.everythingEnd = false;
         return pointCodecAirport(s, 3);
     }},
};

class PointRecordCodec : public ::testing::TestWithParam<PointCodecCase> {};

TEST_P(PointRecordCodec, RoundTripsToTheSameBytes)
{
    const std::vector<std::uint8_t> body = GetParam().body().bytes;
    PointCodecRecordPtr record(pointCodecDecode(GetParam().kind, GetParam().version, body));
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->loaded());
    EXPECT_EQ(record->kind(), GetParam().kind);
    // The position comes from the decode context, not from the body, and is compared as a float
    // after conversion.
    EXPECT_FLOAT_EQ(record->latitude(), static_cast<float>(geoAngleToLatitude(kPointCodecLat)));
    EXPECT_FLOAT_EQ(record->longitude(), static_cast<float>(geoAngleToLongitude(kPointCodecLon)));
    // size() must equal the byte count that serialise will write.
    EXPECT_EQ(record->size(), body.size());
    // Sixteen spare 0xCC bytes give room to detect serialise writing past the body length, which
    // the position check catches.
    std::vector<std::uint8_t> out(record->size() + 16, 0xCC);
    ObjBufWriter writer(out.data());
    record->serialise(writer);
    ASSERT_EQ(static_cast<std::size_t>(writer.position() - out.data()), body.size());
    out.resize(body.size());
    EXPECT_EQ(out, body);
}

TEST_P(PointRecordCodec, EveryTruncationGivesNoRecord)
{
    const std::vector<std::uint8_t> body = GetParam().body().bytes;
    // Every proper prefix, including the empty one, must throw obj_buf_eof, give nullptr, or give
    // a record that is not loaded. Any record is still owned and released.
    for (std::size_t n = 0; n < body.size(); ++n) {
        const std::vector<std::uint8_t> cut(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n));
        NavRecord* record = nullptr;
        try {
            record = pointCodecDecode(GetParam().kind, GetParam().version, cut);
        } catch (const obj_buf_eof&) {
            record = nullptr;
        }
        PointCodecRecordPtr owned(record);
        EXPECT_TRUE(!record || !record->loaded()) << "length " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, PointRecordCodec, ::testing::ValuesIn(kPointCodecCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PointRecordCodecFields, NavaidAndFixFieldsAsDecoded)
{
    const std::vector<std::uint8_t> navBody = pointCodecNavaid("SEA", 0x07, 2, 2, 1).bytes;
    PointCodecRecordPtr nav(pointCodecDecode(1, 2, navBody));
    const auto* navaid = static_cast<const NavaidRecord*>(nav.get());
    EXPECT_STREQ(navaid->ident(), "SEA");
    EXPECT_EQ(navaid->navaidType(), 1);
    EXPECT_EQ(navaid->flags(), 0x07);
    EXPECT_EQ(navaid->sharedSubRecords(), nullptr);  // version 2: the list bits announce nothing
    EXPECT_EQ(navaid->navFixSubRecords(), nullptr);

    const std::vector<std::uint8_t> v3Body = pointCodecNavaid("SEA", 0xF7, 3, 3, 2).bytes;
    PointCodecRecordPtr nav3(pointCodecDecode(1, 3, v3Body));
    const auto* navaid3 = static_cast<const NavaidRecord*>(nav3.get());
    EXPECT_EQ(sharedSubRecordCount(navaid3->sharedSubRecords()), 3u);
    EXPECT_EQ(navFixSubRecordCount(navaid3->navFixSubRecords()), 2u);
    EXPECT_EQ(navaid3->sharedSubRecords()->text, nullptr);  // empty string: none
    EXPECT_STREQ(navaid3->navFixSubRecords()->secondText.get(), "SECOND");

    const std::vector<std::uint8_t> fixBody = pointCodecFix("", 2, 3, 1, 3).bytes;
    PointCodecRecordPtr fixOwned(pointCodecDecode(9, 3, fixBody));
    const auto* fix = static_cast<const FixRecord*>(fixOwned.get());
    // An empty ident decodes to nullptr, as for the navaid's empty shared text.
    EXPECT_EQ(fix->ident(), nullptr);
    EXPECT_EQ(fix->flags(), 0xF3);
    EXPECT_EQ(fix->pairCount(), 2);
    // pair(1) is the second pair, built as (1 + 1, 0xF000 + 1).
    EXPECT_EQ(fix->pair(1).first, 2);
    EXPECT_EQ(fix->pair(1).second, 0xF001);
    EXPECT_EQ(navFixSubRecordCount(fix->navFixSubRecords()), 3u);
}

TEST(PointRecordCodecFields, ChainsSplitAtBitNineAndEntryTablesStop)
{
    PointCodecAirportShape s;
    s.chainItems = 5;
    s.entryTables = 2;
    const std::vector<std::uint8_t> body = pointCodecAirport(s, 3).bytes;
    PointCodecRecordPtr owned(pointCodecDecode(0, 3, body));
    const auto* airport = static_cast<const AirportRecord*>(owned.get());
    // Bit 9 ends a chain and stays with the item that carries it, which is why the split is 3 then
    // 2 rather than 2 then 3.
    ASSERT_EQ(airport->chains().size(), 2u);  // bit 9 on the first item is not looked at
    EXPECT_EQ(airport->chains()[0].size(), 3u);
    EXPECT_EQ(airport->chains()[1].size(), 2u);
    ASSERT_EQ(airport->entryTables().size(), 2u);
    EXPECT_EQ(airport->entryTables()[0]->entryCount, 7);
    EXPECT_EQ(airport->entryTables()[1]->entryCount, 2);
    // Only the first end of the first runway was given points, two of them.
    EXPECT_EQ(airport->runway(0)->firstEnd()->points().size(), 2u);
}

TEST(PointRecordCodecFields, AirportFieldsAsDecoded)
{
    PointCodecAirportShape s;
    s.frequencies = 6;
    const std::vector<std::uint8_t> body = pointCodecAirport(s, 2).bytes;
    // Decoded with nav flags 2, which gives the first end kEndThresholdAtPosition.
    PointCodecRecordPtr owned(pointCodecDecode(0, 2, body, 2));
    const auto* a = static_cast<const AirportRecord*>(owned.get());
    EXPECT_STREQ(a->name(), "SEATTLE TACOMA");
    EXPECT_STREQ(a->city(), "SEATTLE");
    EXPECT_EQ(a->elevation(), -20);
    EXPECT_EQ(a->use(), 2);
    EXPECT_EQ(a->secondValue(), 0x77);
    ASSERT_EQ(a->frequencyCount(), 6u);
    EXPECT_STREQ(a->frequency(0)->name(), "SEATTLE RADIO");
    EXPECT_STREQ(a->frequency(0)->typeName(), "RDO");
    EXPECT_EQ(a->frequency(1)->name(), nullptr);
    EXPECT_EQ(a->frequency(1)->count(), 7);
    EXPECT_FLOAT_EQ(a->frequency(1)->frequency(6), 118.15f);
    EXPECT_TRUE(a->chains().empty());
    const RunwayEnd* end = a->runway(0)->firstEnd();
    // The stored usable byte 0xFF reads as a signed -1.
    EXPECT_EQ(a->runway(0)->usable(), -1);
    EXPECT_EQ(end->flags(), 0x3FF | kEndThresholdAtPosition);  // nav.db flag bit 1 and a position
    EXPECT_EQ(a->runway(0)->secondEnd()->flags(), 0);          // no position: no 0x800
    EXPECT_EQ(end->displacedThresholdDistance(), 300);
    EXPECT_EQ(end->lightingCount(), 2);
    // carried2 is the second of the trailing u16 pair (7, 8).
    EXPECT_EQ(end->carried2(), 8);
    float mhz = 0;
    EXPECT_TRUE(end->localizerFrequency(mhz));
    EXPECT_FLOAT_EQ(mhz, 110.3f);
    std::uint16_t pattern = 0;
    EXPECT_TRUE(a->patternAltitude(pattern));
    EXPECT_EQ(pattern, 1200);
}

// A body that must not give a loaded record; every one is decoded as version 3.
struct PointCodecFailure {
    const char* name;
    std::uint32_t kind;
    std::function<RecordBodyBytes()> body;
};

class PointRecordFails : public ::testing::TestWithParam<PointCodecFailure> {};

TEST_P(PointRecordFails, GivesNoRecord)
{
    const std::vector<std::uint8_t> body = GetParam().body().bytes;
    NavRecord* record = nullptr;
    try {
        // HugeChainCount is a version 2 body, so in version 3 the appended bytes sit where the
        // chain count is read.
        record = pointCodecDecode(GetParam().kind, 3, body);
    } catch (const obj_buf_eof&) {
        record = nullptr;
    }
    PointCodecRecordPtr owned(record);
    EXPECT_TRUE(!record || !record->loaded());
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, PointRecordFails,
    ::testing::Values(
        PointCodecFailure{"NineLightingCodes", 0,
                          [] {
                              // Nine lighting codes on the first end, one more than the accepted
                              // eight.
                              PointCodecAirportShape s;
                              s.lights = 9;
                              return pointCodecAirport(s, 3);
                          }},
        PointCodecFailure{"FixWithFivePairs", 9, [] { return pointCodecFix("ALDER", 5, 3, 0, 0); }},
        PointCodecFailure{"ThirdSharedNodeEndsEarly", 1,
                          [] {
                              // flags 0x02 means the shared list is last, so dropping five bytes
                              // cuts into the third shared node.
                              RecordBodyBytes b = pointCodecNavaid("SEA", 0x02, 3, 3, 0);
                              b.bytes.resize(b.bytes.size() - 5);
                              return b;
                          }},
        PointCodecFailure{"ThirdNavFixNodeEndsEarly", 9,
                          [] {
                              // The third nav-fix node ends the body; losing its final byte must
                              // fail the fix.
                              RecordBodyBytes b = pointCodecFix("ALDER", 1, 3, 0, 3);
                              b.bytes.resize(b.bytes.size() - 1);
                              return b;
                          }},
        PointCodecFailure{"FrequencyCountBeyondTheBody", 0,
                          [] {
                              // A minimal airport header: five strings, elevation and three bytes.
                              // Then one frequency of type 6 claims 200 values, but only one float
                              // follows.
                              RecordBodyBytes b;
                              b.str("N").str("K").str("").str("").str("").f32(0).u16(0).u8(0).u8(0);
                              b.u8(1).u8(6).u8(200).f32(118.0f);
                              return b;
                          }},
        PointCodecFailure{"HugeChainCount", 0, [] {
                              PointCodecAirportShape s;
                              RecordBodyBytes b = pointCodecAirport(s, 2);
                              // The five bytes encode 2^32 - 1 as a variable-length integer, read
                              // as the version 3 chain count.
                              b.raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
                              return b;
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

// The factory through a writer-made nav.db: kinds 0, 1 and 9 decode, with the point as position.
class PointRecordFactory : public UnitRootFixture {};

// The same bodies written through NavDbWriter as version 3 with flags 2, then read back through
// NavDatabase by cell and index.
TEST_F(PointRecordFactory, KindsZeroOneAndNineDecodeFromTheContainer)
{
    NavDbWriter w;
    w.header.version = 3;
    w.header.flags = 2;
    const std::size_t airport = w.addPointDegrees(0, 47.45, -122.31, pointCodecAirport({}, 3).bytes);
    const std::size_t navaid = w.addPointDegrees(1, 47.43, -122.31, pointCodecNavaid("SEA", 1, 3, 0, 0).bytes);
    const std::size_t fix = w.addPointDegrees(9, 47.5, -122.2, pointCodecFix("ALDER", 1, 3, 0, 0).bytes);
    // A fix body one byte short, stored in the container; getRecord must give nullptr for it.
    std::vector<std::uint8_t> truncated = pointCodecFix("CUT", 1, 3, 0, 0).bytes;
    truncated.pop_back();
    const std::size_t cutFix = w.addPointDegrees(9, 47.6, -122.2, truncated);
    std::string bytes;
    ASSERT_TRUE(w.build(bytes));
    put("point.db", bytes);
    host::File file = host::File::open(L"\\FlashFX Disk\\point.db", host::Access::read, host::Share::read,
                                       host::Disposition::openExisting);
    NavDatabase db;
    ASSERT_TRUE(db.open(file));

    // Records are addressed by the cell and index that the writer assigned to each point.
    auto get = [&](std::uint32_t kind, std::size_t id) {
        return PointCodecRecordPtr(db.getRecord(w.location(id).cell, kind, w.location(id).index));
    };
    PointCodecRecordPtr a = get(0, airport), n = get(1, navaid), f = get(9, fix);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(static_cast<const AirportRecord*>(a.get())->displayIdent(), "KSEA");
    EXPECT_NEAR(a->latitude(), 47.45, 1e-5);
    EXPECT_NEAR(a->longitude(), -122.31, 1e-5);
    // The container's flags 2 mark the first end's threshold at its position, as in the direct
    // decode with nav flags 2.
    EXPECT_TRUE(static_cast<const AirportRecord*>(a.get())->runway(0)->firstEnd()->flags() & kEndThresholdAtPosition);
    float mhz = 0;
    EXPECT_TRUE(static_cast<const NavaidRecord*>(n.get())->frequency(mhz));
    EXPECT_FLOAT_EQ(mhz, 113.9f);
    EXPECT_STREQ(static_cast<const FixRecord*>(f.get())->ident(), "ALDER");
    EXPECT_EQ(get(9, cutFix), nullptr);
    host::File back = db.takeFileHandle();
}

}  // namespace
