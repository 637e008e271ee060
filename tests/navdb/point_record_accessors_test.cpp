// The accessors of airport, runway, runway-end, frequency and navaid records, on records built in
// memory (the stream forms are covered by point_record_codec_test.cpp).
#include "navdb/airport_record.h"
#include "navdb/fix_record.h"
#include "navdb/navaid_record.h"
#include "record_body_bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records are freed through release(), not delete, so this deleter calls release for each owned
// airport.
struct AccessorRelease {
    void operator()(NavRecord* r) const { r->release(); }
};
using AccessorAirportPtr = std::unique_ptr<AirportRecord, AccessorRelease>;

// An airport whose first and second identifiers and optional state code come from the caller.
// Every other field is fixed.
AccessorAirportPtr accessorAirport(const char* first, const char* second, const char* state = nullptr)
{
    return AccessorAirportPtr(new AirportRecord(nullptr, "FIELD", first, second, state, 47.0f, -122.0f, 15.0f, 100, 0, 0));
}

// A runway end "16" with course 163, position 47.5/-122.25 and no lighting text; only the flags
// vary.
std::unique_ptr<RunwayEnd> accessorEnd(std::uint16_t flags = 0)
{
    return std::make_unique<RunwayEnd>("16", flags, 163.0f, 47.5f, -122.25f, 0.0f, 0.0f, 0.0f, 0, 0.0f, nullptr, 0, 0);
}

// A runway "16/34" with surface "ASP" and width 75; the caller sets length and the usable value,
// and both ends are plain.
std::unique_ptr<Runway> accessorRunway(std::uint16_t length, int usable)
{
    return std::make_unique<Runway>("16/34", "ASP", length, 75, usable, accessorEnd(), accessorEnd());
}

struct DisplayIdentCase {
    const char* name;
    const char* first;
    const char* second;
    const char* expected;
};

class AirportDisplayIdent : public ::testing::TestWithParam<DisplayIdentCase> {};

TEST_P(AirportDisplayIdent, PicksTheIdentifier)
{
    AccessorAirportPtr a = accessorAirport(GetParam().first, GetParam().second);
    if (GetParam().expected) {
        EXPECT_STREQ(a->displayIdent(), GetParam().expected);
    } else {
        EXPECT_EQ(a->displayIdent(), nullptr);
    }
}

// As the cases show, a four-character first identifier wins. A three-character first identifier
// gives way to the second one, unless the second is "N". A missing first identifier falls back to
// the second, and when both are missing the result is nullptr.
INSTANTIATE_TEST_SUITE_P(Cases, AirportDisplayIdent,
                         ::testing::Values(DisplayIdentCase{"FourCharactersWin", "KSEA", "SEA", "KSEA"},
                                           DisplayIdentCase{"ThreeThenSecond", "S50", "AUN", "AUN"},
                                           DisplayIdentCase{"SecondN", "S50", "N", "S50"},
                                           DisplayIdentCase{"SecondOnly", nullptr, "0S9", "0S9"},
                                           DisplayIdentCase{"BothAbsent", nullptr, nullptr, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SizeClassCase {
    const char* name;
    std::uint16_t length;  // 0: no runway
    bool tower;
    int expected;
};

class AirportSizeClass : public ::testing::TestWithParam<SizeClassCase> {};

TEST_P(AirportSizeClass, FromRunwaysAndTower)
{
    AccessorAirportPtr a = accessorAirport("KXYZ", nullptr);
    if (GetParam().length) a->addRunway(accessorRunway(GetParam().length, 1));
    if (GetParam().tower) {
        const float mhz = 118.3f;
        a->addFrequency(std::make_unique<AirportFrequency>(kFreqTwr, nullptr, &mhz, 1));
    }
    EXPECT_EQ(a->sizeClass(), GetParam().expected);
}

// From these cases, 8100 ft gives class 2 with or without a tower and 5000 ft gives 1. At 4999 ft
// the class is 1 only when a kFreqTwr frequency is present, otherwise 0, and with no runway it is
// 0.
INSTANTIATE_TEST_SUITE_P(Cases, AirportSizeClass,
                         ::testing::Values(SizeClassCase{"Long8100", 8100, false, 2},
                                           SizeClassCase{"Long8100WithTower", 8100, true, 2},
                                           SizeClassCase{"Medium5000", 5000, false, 1},
                                           SizeClassCase{"Short4999WithTower", 4999, true, 1},
                                           SizeClassCase{"Short4999", 4999, false, 0},
                                           SizeClassCase{"Nothing", 0, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AirportAccessors, LongestRunwaySkipsUnusable)
{
    AccessorAirportPtr a = accessorAirport("KXYZ", nullptr);
    // With usable 0 the runway is skipped even though it is the longest, so longestRunway has
    // nothing to return.
    a->addRunway(accessorRunway(10000, 0));
    EXPECT_EQ(a->longestRunway(), nullptr);
    a->addRunway(accessorRunway(3000, 1));
    a->addRunway(accessorRunway(3000, 1));
    ASSERT_NE(a->longestRunway(), nullptr);
    // Index 0 is the unusable runway, so runway(1), the first of the two equal 3000 ft runways,
    // must win over runway(2).
    EXPECT_EQ(a->longestRunway(), a->runway(1));  // the first of equal lengths
}

TEST(AirportAccessors, StateNames)
{
    // Numeric state codes map to names. "3" maps to none and comes back as given. "XX" parses to
    // 0, which names none, so its text comes back too. Empty or null gives nullptr.
    EXPECT_STREQ(accessorAirport("K", nullptr, "06")->stateName(), "CALIFORNIA");
    EXPECT_STREQ(accessorAirport("K", nullptr, "53")->stateName(), "WASHINGTON");
    EXPECT_STREQ(accessorAirport("K", nullptr, "3")->stateName(), "3");
    EXPECT_STREQ(accessorAirport("K", nullptr, "XX")->stateName(), "XX");  // no digits: 0 names none
    EXPECT_EQ(accessorAirport("K", nullptr, "")->stateName(), nullptr);
    EXPECT_EQ(accessorAirport("K", nullptr, nullptr)->stateName(), nullptr);
}

TEST(AirportAccessors, FuelServiceAndPattern)
{
    AccessorAirportPtr a = accessorAirport("KXYZ", nullptr);
    // Each fuel character is looked up: L gives "100LL", J gives "Jet". An index past the codes or
    // below zero gives nullptr, and so does a code missing from the table, such as E.
    ASSERT_TRUE(a->setFuelCodes("LJ"));
    EXPECT_STREQ(a->fuelTypeName(0), "100LL");
    EXPECT_STREQ(a->fuelTypeName(1), "Jet");
    EXPECT_EQ(a->fuelTypeName(2), nullptr);
    EXPECT_EQ(a->fuelTypeName(-1), nullptr);
    ASSERT_TRUE(a->setFuelCodes("E"));
    EXPECT_EQ(a->fuelTypeName(0), nullptr);  // not in the table
    EXPECT_FALSE(a->hasServiceCode());
    // The two code strings differ only in their last letter, and only "ABP" makes hasServiceCode
    // true.
    ASSERT_TRUE(a->setServiceCodes("ABP"));
    EXPECT_TRUE(a->hasServiceCode());
    ASSERT_TRUE(a->setServiceCodes("ABC"));
    EXPECT_FALSE(a->hasServiceCode());
    std::uint16_t feet = 7;
    // Without a stored pattern altitude the call returns false; after setPatternAltitude it
    // returns true and fills feet.
    EXPECT_FALSE(a->patternAltitude(feet));
    a->setPatternAltitude(1000);
    EXPECT_TRUE(a->patternAltitude(feet));
    EXPECT_EQ(feet, 1000);
}

TEST(AirportAccessors, SurfaceClassesAndFrequencyNames)
{
    // Surface text is matched exactly and case-sensitively: "ASP" and "CONC-ASPH" give 2, "TURF"
    // and "GRAVEL-TUR" give 1, and "asp", "ASPHALT", empty and null give 0.
    const std::pair<const char*, int> surfaces[] = {{"ASP", 2},  {"CONC-ASPH", 2}, {"TURF", 1}, {"GRAVEL-TUR", 1},
                                                    {"asp", 0},  {"ASPHALT", 0},   {"", 0},     {nullptr, 0}};
    for (const auto& [surface, expected] : surfaces) {
        Runway rw("1/19", surface, 3000, 60, 1, accessorEnd(), accessorEnd());
        EXPECT_EQ(rw.surfaceClass(), expected) << (surface ? surface : "(null)");
    }
    const float mhz = 122.8f;
    // Type names are looked up by number: 0, 14 and 21 have names, and 22 gives "UNKNOWN" rather
    // than nullptr.
    EXPECT_STREQ(AirportFrequency(0, nullptr, &mhz, 1).typeName(), "FSS");
    EXPECT_STREQ(AirportFrequency(14, nullptr, &mhz, 1).typeName(), "MULTICOM");
    EXPECT_STREQ(AirportFrequency(21, nullptr, &mhz, 1).typeName(), "INFO");
    EXPECT_STREQ(AirportFrequency(22, nullptr, &mhz, 1).typeName(), "UNKNOWN");
}

TEST(RunwayEndAccessors, GlidePathLocalizerAndAlignmentPoint)
{
    // The outputs start at non-zero values so the test can see which ones each accessor
    // overwrites.
    float deg = 0, course = 0, lat = 1, lon = 1, mhz = 1;
    // In memory: no flag 64, glide path 3.0 and false.
    EXPECT_FALSE(accessorEnd()->glidePathAngle(deg));
    EXPECT_FLOAT_EQ(deg, 3.0f);
    // Without flags 128 and 1: the end's course, (0, 0), frequency 0, false.
    EXPECT_FALSE(accessorEnd()->localizer(course, lat, lon, &mhz));
    EXPECT_FLOAT_EQ(course, 163.0f);
    EXPECT_EQ(lat, 0.0f);
    EXPECT_EQ(lon, 0.0f);
    EXPECT_EQ(mhz, 0.0f);
    // With flag 1 only: the end's position.
    EXPECT_FALSE(accessorEnd(kEndHasPosition)->localizer(course, lat, lon, nullptr));
    EXPECT_FLOAT_EQ(lat, 47.5f);
    EXPECT_FALSE(accessorEnd(kEndHasPosition)->flightPathAlignmentPoint(lat, lon));
    EXPECT_FLOAT_EQ(lon, -122.25f);
    EXPECT_FALSE(accessorEnd()->localizerFrequency(mhz));
    EXPECT_EQ(mhz, 0.0f);

    // Stored: glide path 325 hundredths with flag 64.
    RecordBodyBytes b;
    // Stored form, read as version 2: ident, flags with kEndHasGlidePath, course 343, glide path
    // 325 hundredths, a lighting count of 0 and two u16 fields.
    b.str("34").u16(kEndHasGlidePath).f32(343.0f).u16(325).u8(0).u16(0).u16(0);
    ObjBufReader reader(b.bytes.data(), static_cast<std::uint32_t>(b.bytes.size()));
    RunwayEnd stored;
    stored.read(reader, 2, 0);
    ASSERT_TRUE(stored.loaded());
    EXPECT_TRUE(stored.glidePathAngle(deg));
    EXPECT_FLOAT_EQ(deg, 3.25f);
}

TEST(RunwayEndAccessors, InMemoryLightingStopsAtZeroAndEight)
{
    // Lighting codes are taken from the text until its terminating zero, so this end has two
    // codes, and the first reads back as 55.
    RunwayEnd lit("16", 0, 0, 0, 0, 0, 0, 0, 0, 0, "\x37\x01", 0, 0);
    EXPECT_EQ(lit.lightingCount(), 2);
    EXPECT_EQ(lit.lighting(0), 55);
    // Ten characters, but the count stops at eight. With no stored glide path, the default
    // hundredths are reported.
    RunwayEnd many("16", 0, 0, 0, 0, 0, 0, 0, 0, 0, "ABCDEFGHIJ", 0, 0);
    EXPECT_EQ(many.lightingCount(), 8);
    EXPECT_EQ(many.glidePathHundredths(), kDefaultGlidePathHundredths);
}

TEST(NavaidAccessors, FrequencyOnlyWithBitZero)
{
    RecordBodyBytes with, without;
    // Navaid body: ident, type, a float, a flags byte, and a frequency float only when flags bit 0
    // is set.
    with.str("BF").u8(5).f32(0).u8(1).f32(0.365f);
    without.str("SEA").u8(1).f32(0).u8(0);
    for (const RecordBodyBytes* b : {&with, &without}) {
        // Each record is built straight from the body bytes with version 3 and released by hand at
        // the end of the pass.
        NavaidRecord* n = new NavaidRecord(0, 0, b->bytes.data(), static_cast<std::uint32_t>(b->bytes.size()), 3);
        float mhz = 9;
        // Without bit 0, frequency() returns false and also sets mhz to 0, overwriting the 9.
        const bool has = n->frequency(mhz);
        EXPECT_EQ(has, b == &with);
        EXPECT_FLOAT_EQ(mhz, b == &with ? 0.365f : 0.0f);
        n->release();
    }
    // Type 4 has text with a leading space, while 6 and 8 have none. isVorFamily takes 2 but not
    // 3.
    EXPECT_STREQ(navaidTypeText(4), " VOR/DME");
    EXPECT_EQ(navaidTypeText(6), nullptr);
    EXPECT_EQ(navaidTypeText(8), nullptr);
    EXPECT_TRUE(isVorFamily(2));
    EXPECT_FALSE(isVorFamily(3));
}

TEST(FixAccessors, CategoryTexts)
{
    const std::uint8_t flags = kFixCategoryIntersection | kFixOffRoute | kFixNamed;
    char text[64];
    // fixCategoryFormat gives a printf format with two %s slots, filled by the off-route and named
    // prefixes; with both flags set they compose "Off-route Named Intersection".
    std::snprintf(text, sizeof text, fixCategoryFormat(flags), fixOffRoutePrefix(flags), fixNamedPrefix(flags));
    EXPECT_STREQ(text, "Off-route Named Intersection");
    // Flags with no category bit give no format. The VFR format still expects the two prefix
    // arguments.
    EXPECT_EQ(fixCategoryFormat(kFixEnrouteLow | kFixTerminal), nullptr);
    EXPECT_STREQ(fixCategoryFormat(kFixCategoryVfr), "%s%sVFR Waypoint");
}

}  // namespace
