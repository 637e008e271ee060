/*
 * Checks the object-buffer reader and writer and the geo-angle conversions. Variable-length
 * unsigned integers are decoded from byte vectors, and reads throw obj_buf_eof when the bytes run
 * out. The writer's output length must agree with varUIntSize. Length-prefixed strings round-trip,
 * with null and empty text each taking one byte. Fixed-width reads are little-endian and consume
 * nothing when they fail. Angles convert to and from int32 and saturate at the limits.
 */
#include "navdb/geo_angle.h"
#include "navdb/obj_buf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One decoding vector: name becomes the test-name suffix, and value is ignored when throws is set.
struct VarCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool throws;
    std::uint32_t value;
};

class VarUIntRead : public ::testing::TestWithParam<VarCase> {};

TEST_P(VarUIntRead, DecodesOrThrows)
{
    const VarCase& c = GetParam();
    ObjBufReader r(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()));
    if (c.throws) {
        EXPECT_THROW(r.readVarUInt(), obj_buf_eof);
    } else {
        EXPECT_EQ(r.readVarUInt(), c.value);
        // remaining() of zero proves the decoder consumed exactly the listed bytes, no more and no
        // fewer.
        EXPECT_EQ(r.remaining(), 0u);
    }
}

// Seven bits per byte, low group first, top bit meaning another byte follows: {0x80, 0x80, 0x02}
// gives 0 + 0 + 2<<14 = 32768. A lone 0x80 promises a byte that is not there, so it throws like
// the empty input.
INSTANTIATE_TEST_SUITE_P(Vectors, VarUIntRead,
                         ::testing::Values(VarCase{"Three_bytes", {0x80, 0x80, 0x02}, false, 32768},
                                           VarCase{"One_byte", {0x7F}, false, 127},
                                           VarCase{"Five_bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, false, 4294967295u},
                                           VarCase{"Lone_continuation", {0x80}, true, 0},
                                           VarCase{"Empty", {}, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ObjBufWriter, VarUIntAndSizes)
{
    std::uint8_t buf[8] = {};
    ObjBufWriter w(buf);
    // 16383 is 2^14 - 1, two full seven-bit groups: 0x7F with the continuation bit (0xFF), then
    // 0x7F.
    w.writeVarUInt(16383);
    EXPECT_EQ(w.position() - buf, 2);
    EXPECT_EQ(buf[0], 0xFF);
    EXPECT_EQ(buf[1], 0x7F);
    // Each value sits at or just past a group boundary (2^7, 2^14, 2^21, 2^28) or is the maximum,
    // so encoded lengths 1 to 5 are all compared with varUIntSize.
    for (std::uint32_t v : {0u, 127u, 128u, 16384u, 1u << 21, 1u << 28, 0xFFFFFFFFu}) {
        std::uint8_t b[8];
        ObjBufWriter ww(b);
        ww.writeVarUInt(v);
        std::uint32_t size = 0;
        varUIntSize(size, v);
        EXPECT_EQ(static_cast<std::uint32_t>(ww.position() - b), size) << v;
        ObjBufReader r(b, size);
        EXPECT_EQ(r.readVarUInt(), v);
    }
    // varUIntSize adds to its first argument rather than overwriting it: 10 plus the 3 bytes that
    // 2^14 needs gives 13.
    std::uint32_t acc = 10;
    varUIntSize(acc, 1u << 14);
    EXPECT_EQ(acc, 13u);
    acc = 0;
    varUIntSize(acc, 1u << 28);
    EXPECT_EQ(acc, 5u);
}

TEST(ObjBufStrings, NullEmptyAndLong)
{
    std::vector<std::uint8_t> buf(600);
    ObjBufWriter w(buf.data());
    w.writeString(nullptr);
    w.writeString("");
    const std::string longText(300, 'x');
    w.writeString(longText.c_str());
    const auto written = static_cast<std::uint32_t>(w.position() - buf.data());
    // Null and empty take one byte each; the 300-character text is cut to a length byte plus 255
    // characters, 256 bytes.
    EXPECT_EQ(written, 1u + 1u + 256u);
    EXPECT_EQ(stringFieldSize(longText.c_str()), 256u);
    EXPECT_EQ(stringFieldSize(nullptr), 1u);
    ObjBufReader r(buf.data(), written);
    // A non-null dummy value, so the test shows readString really stores nullptr for the empty
    // field.
    char* s = reinterpret_cast<char*>(1);
    ASSERT_TRUE(r.readString(s));
    EXPECT_EQ(s, nullptr);
    ASSERT_TRUE(r.readStringNew(s));
    EXPECT_EQ(s, nullptr);
    ASSERT_TRUE(r.readString(s));
    EXPECT_EQ(std::string(s), std::string(255, 'x'));
    // The test releases the text returned by readString with std::free.
    std::free(s);
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ObjBufReader, ShortReadsThrowAndZeroReadsDoNot)
{
    const std::uint8_t three[3] = {1, 2, 3};
    ObjBufReader r(three, 3);
    // The failed four-byte read leaves remaining() at 3, so the following readU16 still sees bytes
    // 1 and 2, little-endian 0x0201.
    EXPECT_THROW(r.readU32(), obj_buf_eof);
    EXPECT_EQ(r.remaining(), 3u);
    EXPECT_EQ(r.readU16(), 0x0201);
    const std::uint8_t str[5] = {5, 'a', 'b', 'c', 'd'};
    ObjBufReader rs(str, 5);
    char* s = nullptr;
    // The length prefix promises five characters but only four follow.
    EXPECT_THROW(rs.readString(s), obj_buf_eof);
    ObjBufReader empty(nullptr, 0);
    EXPECT_NO_THROW(empty.readBytes(nullptr, 0));
    // The 'z' shows that a zero-length readChars still writes a terminator into out[0].
    char out[1] = {'z'};
    EXPECT_NO_THROW(empty.readChars(out, 0));
    EXPECT_EQ(out[0], '\0');
    EXPECT_THROW(empty.require(1), obj_buf_eof);
    // These four bytes are the little-endian IEEE-754 single for 1.0.
    const std::uint8_t f[4] = {0x00, 0x00, 0x80, 0x3F};
    ObjBufReader rf(f, 4);
    EXPECT_EQ(rf.readFloat(), 1.0f);
}

TEST(GeoAngle32, FactorsAndSaturation)
{
    // The int32 range spans the full latitude or longitude range, so 1 degree of latitude is
    // 2^31/90 = 23860929.4, truncated to 23860929, and of longitude 2^31/180, truncated to
    // 11930464. The end points saturate at INT32_MAX and INT32_MIN. One unit back is 90/2^31
    // degrees of latitude.
    EXPECT_EQ(geoAngleFromLatitude(90.0), INT32_MAX);
    EXPECT_EQ(geoAngleFromLatitude(-90.0), INT32_MIN);
    EXPECT_EQ(geoAngleFromLongitude(180.0), INT32_MAX);
    EXPECT_EQ(geoAngleFromLongitude(-180.0), INT32_MIN);
    EXPECT_EQ(geoAngleFromLatitude(1.0), 23860929);
    EXPECT_EQ(geoAngleFromLongitude(1.0), 11930464);
    EXPECT_EQ(geoAngleFromLatitude(-1.0), -23860929);
    EXPECT_DOUBLE_EQ(geoAngleToLatitude(INT32_MIN), -90.0);
    EXPECT_DOUBLE_EQ(geoAngleToLongitude(INT32_MIN), -180.0);
    EXPECT_NEAR(geoAngleToLatitude(1), 4.190951585769653e-8, 1e-20);
    EXPECT_NEAR(geoAngleToLongitude(1), 8.381903171539307e-8, 1e-20);
}

}  // namespace
