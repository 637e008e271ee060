// The texts of the air-data outputs, byte for byte: the altitude sentences, the Gillham lines and
// their row choice, the fuel/air blocks and record, and the "V-Speed" record. Blocks are also read
// back through the simulated receivers' own decoders.
#include "io/alt_enc_writer.h"
#include "io/discrete_alt_encoder.h"
#include "io/fuel_air_writer.h"
#include "io/vspeed_writer.h"
#include "sim/fuel_air_sim.h"
#include "sim/transponder_sim.h"
#include "sim/vspeed_sim.h"

#include "support/gillham_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <utility>

namespace {

// ---- Serial altitude sentences ----

std::string withSum(const std::string& body, std::size_t from)
{
    // Sums the bytes from index `from` to the end, keeps the low byte as two upper-case hex digits
    // and ends with CR; the cases pass 1 to leave the Magellan '$' out of the sum and 0 to count
    // the UPS '#'.
    unsigned sum = 0;
    for (std::size_t i = from; i < body.size(); ++i) sum += static_cast<unsigned char>(body[i]);
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", sum & 0xFF);
    return body + hex + "\r";
}

// The temperature is given in Fahrenheit and the sentences show Celsius: 59 reads +15, 14 reads
// -10 and 300 (148.9 C) reads +149.
AltEncInputs good(std::int32_t altitude, int oatF)
{
    AltEncInputs in;
    in.ahrsCurrent = true;
    in.altitudeValid = true;
    in.altitude = altitude;
    in.outsideAirTempF = oatF;
    return in;
}

struct SentenceCase {
    const char* name;
    int format;
    AltEncInputs in;
    std::string expected;
};

class AltitudeSentence : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(AltitudeSentence, IsSentAsWritten)
{
    const SentenceCase& c = GetParam();
    char out[kAltEncSentenceSize];
    const std::size_t n = AltEncWriter::formatSentence(c.format, c.in, out);
    EXPECT_EQ(std::string(out, n), c.expected);
    if (n > 0) {
        // The transponder reads it back as well formed.
        const sim::TransponderReading r = sim::decodeAltitudeSentence(std::string(out, n - 1));
        EXPECT_TRUE(r.valid) << r.text;
    }
}

AltEncInputs notCurrent()
{
    AltEncInputs in = good(4500, 59);
    in.ahrsCurrent = false;
    return in;
}
AltEncInputs failed(bool first)
{
    AltEncInputs in = good(4500, 59);
    (first ? in.altimeterFailed : in.temperatureFailed) = true;
    return in;
}
AltEncInputs invalidAltitude()
{
    // 23 F gives the T-05 the invalid-altitude case expects, which shows that this code keeps the
    // temperature while the not-current and failed codes send +00.
    AltEncInputs in = good(4500, 23);
    in.altitudeValid = false;
    return in;
}

// Formats 0 and 3 end in a checksum, 1 and 2 do not. Magellan and UPS send -09980 when the AHRS is
// not current and -09981 for a failed sensor, Magellan -09982 for an invalid or out-of-range
// altitude; Garmin sends 99900 for missing data but ignores the failure flags, Northstar sends
// -2500, and format 7 sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, AltitudeSentence,
    ::testing::Values(
        SentenceCase{"Magellan4500At15C", 3, good(4500, 59), withSum("$MGL+04500T+15", 1)},
        SentenceCase{"Ups4500At15C", 0, good(4500, 59), withSum("#AL +04500T+15", 0)},
        SentenceCase{"MagellanNegativeAndCold", 3, good(-500, 14), withSum("$MGL-00500T-10", 1)},
        SentenceCase{"MagellanHotThreeDigits", 3, good(100, 300), withSum("$MGL+00100T+149", 1)},
        SentenceCase{"GarminMinus500", 1, good(-500, 59), "ALT -0500\r"},
        SentenceCase{"Northstar4500", 2, good(4500, 59), "ALT 04500\r"},
        SentenceCase{"Garmin100000IsNoData", 1, good(100000, 59), "ALT 99900\r"},
        SentenceCase{"NorthstarNoData", 2, good(-10000, 59), "ALT -2500\r"},
        SentenceCase{"Magellan100000IsNotValid", 3, good(100000, 59), withSum("$MGL-09982T+15", 1)},
        SentenceCase{"MagellanAltitudeInvalid", 3, invalidAltitude(), withSum("$MGL-09982T-05", 1)},
        SentenceCase{"MagellanNotCurrent", 3, notCurrent(), withSum("$MGL-09980T+00", 1)},
        SentenceCase{"UpsNotCurrent", 0, notCurrent(), withSum("#AL -09980T+00", 0)},
        SentenceCase{"MagellanAltimeterFailed", 3, failed(true), withSum("$MGL-09981T+00", 1)},
        SentenceCase{"UpsTemperatureFailed", 0, failed(false), withSum("#AL -09981T+00", 0)},
        SentenceCase{"GarminNotCurrent", 1, notCurrent(), "ALT 99900\r"},
        SentenceCase{"GarminIgnoresTheFailureFlags", 1, failed(true), "ALT 04500\r"},
        SentenceCase{"UnknownFormatSendsNothing", 7, good(4500, 59), ""}),
    [](const ::testing::TestParamInfo<SentenceCase>& info) { return std::string(info.param.name); });

TEST(AltitudeSentenceChecksum, MagellanExampleByHand)
{
    char out[kAltEncSentenceSize];
    const std::size_t n = AltEncWriter::formatSentence(3, good(4500, 59), out);
    // "MGL+04500T+15": 77+71+76+43+48+52+53+48+48+84+43+49+53 = 745, 745 mod 256 = 233 = 0xE9.
    EXPECT_EQ(std::string(out, n), "$MGL+04500T+15E9\r");
}

// ---- Gillham lines ----

int decodeGillham(const GillhamRow& row)
{
    // The table keeps the ten lines in an array indexed by the kLine constants while the decoder
    // takes named fields, so each is copied across; 99999999 on a failed decode can match no table
    // altitude.
    GillhamLines l;
    l.A1 = row.lines[kLineA1], l.A2 = row.lines[kLineA2], l.A4 = row.lines[kLineA4];
    l.B1 = row.lines[kLineB1], l.B2 = row.lines[kLineB2], l.B4 = row.lines[kLineB4];
    l.C1 = row.lines[kLineC1], l.C2 = row.lines[kLineC2], l.C4 = row.lines[kLineC4], l.D4 = row.lines[kLineD4];
    int altitude = 99999999;
    return decodeGillhamLines(l, altitude) ? altitude : 99999999;
}

TEST(GillhamTable, EveryRowDecodesToItsAltitude)
{
    // 100-foot steps from -1200 to 62700 give (62700 + 1200) / 100 + 1 = 640 rows.
    ASSERT_EQ(gGillhamTable.size(), 640u);
    EXPECT_EQ(gGillhamTable.front().altitude, -1200);
    EXPECT_EQ(gGillhamTable.back().altitude, 62700);
    for (int n = 0; n < kGillhamRows; ++n) {
        const GillhamRow& row = gGillhamTable[static_cast<std::size_t>(n)];
        EXPECT_EQ(row.altitude, -1200 + 100 * n);
        EXPECT_EQ(decodeGillham(row), row.altitude) << "row " << n;
        for (std::uint8_t v : row.lines) EXPECT_LE(v, 1);
    }
    // Row 2 is -1000 feet, encoded by the C2 line alone.
    const GillhamRow& row2 = gGillhamTable[2];
    for (int line = 0; line < 10; ++line) EXPECT_EQ(row2.lines[line], line == kLineC2 ? 1 : 0) << line;
}

TEST(GillhamTable, NeighbouringRowsDifferInOneLine)
{
    // Rows 100 feet apart must differ in exactly one line, the Gray-code property.
    for (int n = 1; n < kGillhamRows; ++n) {
        int changed = 0;
        for (int line = 0; line < 10; ++line)
            changed += gGillhamTable[static_cast<std::size_t>(n)].lines[line] !=
                       gGillhamTable[static_cast<std::size_t>(n - 1)].lines[line];
        EXPECT_EQ(changed, 1) << "row " << n;
    }
}

// Table index of a row altitude, e.g. 1000 gives (1000 + 1200) / 100 = 22; the truncating division
// is only right for the row altitudes the cases pass.
int rowOf(std::int32_t altitude) { return (altitude + 1200) / 100; }

struct HysteresisCase {
    const char* name;
    std::int32_t fromRowAltitude;
    std::int32_t h;
    std::int32_t expectedRowAltitude;
};

class RowSelection : public ::testing::TestWithParam<HysteresisCase> {};

TEST_P(RowSelection, KeepsStepsOrSearches)
{
    const HysteresisCase& c = GetParam();
    int row = rowOf(c.fromRowAltitude);
    // selectRow takes the altitude h and moves row in place, so each case starts from the row of
    // fromRowAltitude.
    DiscreteAltEncoder::selectRow(c.h, row);
    EXPECT_EQ(gGillhamTable[static_cast<std::size_t>(row)].altitude, c.expectedRowAltitude);
}

// A row is kept while h stays within 50 feet of it: 1000 holds at 1050 and steps up at 1051, 1100
// holds at 1050 and steps down at 1049. Larger moves search, a tie at exactly 50 feet going to the
// upper row (5050 gives 5100), and heights off the table land on row 0 or row 639.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowSelection,
    ::testing::Values(HysteresisCase{"Keeps1000At1050", 1000, 1050, 1000},
                      HysteresisCase{"StepsUpAt1051", 1000, 1051, 1100},
                      HysteresisCase{"StepsBackDownAt1049", 1100, 1049, 1000},
                      HysteresisCase{"KeepsWithin50Below", 1100, 1050, 1100},
                      HysteresisCase{"JumpSearchesTo5000", 1000, 5000, 5000},
                      HysteresisCase{"SearchFinds5000For5030", 1000, 5030, 5000},
                      HysteresisCase{"SearchFinds5100For5050", 1000, 5050, 5100},
                      HysteresisCase{"BelowTheTableIsRow0", 0, -5000, -1200},
                      HysteresisCase{"AboveTheTableIsTheLastRow", 1000, 90000, 62700},
                      HysteresisCase{"TopRowKeepsAbove", 62700, 62790, 62700},
                      HysteresisCase{"BottomRowStepsUp", -1200, -1140, -1100}),
    [](const ::testing::TestParamInfo<HysteresisCase>& info) { return std::string(info.param.name); });

TEST(RowSelection, FindAltitudeRowTakesTheNextRowWithin50Feet)
{
    // A row exactly 50 feet below h is passed over for the one 50 above: -1151 is 49 feet above
    // row 0 and keeps it, -1150 is 50 above and takes row 1 (-1100); the largest int still lands
    // on the last row.
    EXPECT_EQ(DiscreteAltEncoder::findAltitudeRow(-100000), 0);
    EXPECT_EQ(DiscreteAltEncoder::findAltitudeRow(-1200), 0);
    EXPECT_EQ(DiscreteAltEncoder::findAltitudeRow(-1151), 0);
    EXPECT_EQ(DiscreteAltEncoder::findAltitudeRow(-1150), 1);
    EXPECT_EQ(DiscreteAltEncoder::findAltitudeRow(62700), 639);
    EXPECT_EQ(DiscreteAltEncoder::findAltitudeRow(2147483647), 639);
}

// ---- Fuel and air data ----

TEST(FuelAirRounding, HalvesGoUpward)
{
    struct Case {
        double quantity, unit;
        std::int32_t expected;
    };
    // roundFuelAir divides by unit and rounds halves toward plus infinity: 12.5 gives 13 but -12.5
    // gives -12, and 0.05 in units of 0.1 gives 1.
    const Case cases[] = {{12.5, 1, 13}, {-12.5, 1, -12}, {12.4, 1, 12}, {-12.4, 1, -12}, {-12.6, 1, -13},
                          {0.049, 0.1, 0},  {0.05, 0.1, 1},  {999.5, 1, 1000}, {0.0, 1, 0}};
    for (const Case& c : cases) EXPECT_EQ(roundFuelAir(c.quantity, c.unit), c.expected) << c.quantity;
    EXPECT_EQ(roundFuelAir(std::numeric_limits<double>::quiet_NaN()), 0);
    // roundTens divides by ten with the same upward halves: 123456 is 12345.6, giving 12346, and
    // -1235 is -123.5, giving -123.
    EXPECT_EQ(roundTens(123456), 12346);
    EXPECT_EQ(roundTens(1234), 123);
    EXPECT_EQ(roundTens(-1234), -123);
    EXPECT_EQ(roundTens(-1235), -123);
    EXPECT_EQ(roundTens(-1236), -124);
    EXPECT_EQ(roundTens(15), 2);
}

TEST(FuelAirRecordField, ReversedWithCheckDigit)
{
    struct Case {
        const char* text;
        std::size_t width;
        const char* expected;
    };
    // The last width characters are written reversed, then the sum of their decimal digits mod 10,
    // other characters adding nothing: "-1234" gives "4321-" and 1+2+3+4 = 10, digit 0; "12345.6"
    // keeps "2345.6", reversed "6.5432", sum 20, digit 0; the empty text gives just "0".
    const Case cases[] = {
        {"-12", 3, "21-3"}, {"-1234", 5, "4321-0"}, {"+99999", 6, "99999+5"}, {"0012.5", 6, "5.21008"},
        {"12345.6", 6, "6.54320"}, {"", 6, "0"}, {"R05", 3, "50R5"},
    };
    for (const Case& c : cases) {
        char out[16] = {};
        const std::size_t n = appendReversedWithCheckDigit(out, 0, sizeof out, c.text, c.width);
        EXPECT_EQ(std::string(out, n), c.expected) << c.text;
    }
    // The returned count stops at the capacity, here 3.
    char small[3] = {};
    EXPECT_EQ(appendReversedWithCheckDigit(small, 0, sizeof small, "-1234", 5), 3u) << "bounded by the capacity";
}

// Angles are in radians, and some values lie past their field's range to test clamping, such as a
// true airspeed of 1234 and a pressure altitude of 123456.
FuelAirInputs sampleInputs()
{
    FuelAirInputs in;
    in.indicatedAirspeed = 120.5f;
    in.trueAirspeed = 1234.0f;
    in.mach = 0.2345f;
    in.pressureAltitude = 123456;
    in.densityAltitude = -1234;
    in.baroAltitude = 5120;
    in.outsideAirTempC = -12.4f;
    in.windDirection = 3.14159265f;  // from the south
    in.windSpeed = 25.5f;
    in.turnRate = -0.0523599f;       // -3 degrees per second
    in.accelRoll = -0.1f;            // 5.7 degrees left
    in.verticalSpeed = -1234.9f;
    in.trueHeading = 1.5707963f;     // east
    in.magneticVariationDeg = -10.0f;
    in.altimeterSetting = 29.92f;
    in.fuelFlowValid = false;
    in.fuelFlow = 12.34f;
    in.fuelUsed = 10.25f;
    in.fuelRemaining = 40.0f;
    in.fuelUsedGallons = 10.25f;
    in.fuelRemainingGallons = 40.0f;
    return in;
}

TEST(FuelAirLetteredLines, ZBlockCarriesEveryLineAndItsChecksum)
{
    char out[kFuelAirBlockSize];
    const std::size_t n = FuelAirWriter::composeLetteredLines('Z', sampleInputs(), out);
    const std::string block(out, n);
    const sim::FuelAirBlock b = sim::decodeFuelAirBlock(block);
    ASSERT_TRUE(b.valid) << block;
    EXPECT_EQ(b.format, 'Z');
    EXPECT_EQ(std::string(b.lineOrder.begin(), b.lineOrder.end()), "ABCDEFGHIJKLMNOPQ") << "no R line in Z";
    // A 121 is 120.5 with the half rounded up, C 235 is Mach 0.2345 in thousandths, D +9999 is
    // 123456 in tens (12346) clamped, E -0123 is -1234 in tens, J -03 is -0.0523599 rad/s, L 080
    // is east (90) plus the -10 variation, N 00103 is 10.25 in tenths rounded up, and M is 0000
    // because fuel flow is not valid.
    const std::pair<char, const char*> expected[] = {
        {'A', "121"},  {'B', "999"},  {'C', "235"},  {'D', "+9999"}, {'E', "-0123"}, {'F', "-12"},
        {'G', "-12"},  {'H', "170"},  {'I', "026"},  {'J', "-03"},   {'K', "-123"},  {'L', "080"},
        {'M', "0000"}, {'N', "00103"}, {'O', "0000"}, {'P', "00000"}, {'Q', "000"},
    };
    for (const auto& [letter, value] : expected) EXPECT_EQ(b.lines.at(letter), value) << letter;
    // The checksum line is "ZR" and the byte sum of STX and every line before it.
    const std::size_t at = block.find("ZR", 1);
    ASSERT_NE(at, std::string::npos);
    unsigned sum = 0;
    for (std::size_t i = 0; i < at; ++i) sum += static_cast<unsigned char>(block[i]);
    char line[16];
    // The sum goes out as three decimal digits, then CR LF and the ETX byte 0x03.
    std::snprintf(line, sizeof line, "ZR%03u\r\n\x03", sum & 0xFF);
    EXPECT_EQ(block.substr(at), line);
}

TEST(FuelAirLetteredLines, SBlockHasTheRLineInsideItsChecksum)
{
    FuelAirInputs in = sampleInputs();
    in.fuelFlowValid = true;
    char out[kFuelAirBlockSize];
    const std::string block(out, FuelAirWriter::composeLetteredLines('S', in, out));
    const sim::FuelAirBlock b = sim::decodeFuelAirBlock(block);
    ASSERT_TRUE(b.valid) << block;
    EXPECT_EQ(std::string(b.lineOrder.begin(), b.lineOrder.end()), "ABCDEFGHIJKLMNOPQR");
    // With fuel flow valid, R carries the remaining 40.0 in tenths and M the flow 12.34 in tenths
    // as 0123.
    EXPECT_EQ(b.lines.at('R'), "00400");
    EXPECT_EQ(b.lines.at('M'), "0123") << "the fuel flow while the engine data is valid";
    // In the S block the line after R begins "S*", so R lies inside the checksum.
    EXPECT_NE(block.find("SR00400\r\nS*"), std::string::npos) << "the checksum line follows R";
}

TEST(FuelAirFixedRecord, FieldsArriveReversedWithTheirCheckDigits)
{
    char out[kFuelAirBlockSize];
    const std::string record(out, FuelAirWriter::composeFixedRecord(sampleInputs(), out));
    ASSERT_GE(record.size(), 3u);
    // The record opens with STX and 'G' and closes with ETX; the decoder returns its 19 fields in
    // reading order.
    EXPECT_EQ(record.substr(0, 2), "\x02G");
    EXPECT_EQ(record.back(), '\x03');
    const sim::FuelAirBlock b = sim::decodeFuelAirBlock(record);
    ASSERT_TRUE(b.valid) << record;
    ASSERT_EQ(b.fields.size(), 19u);
    // Field 1 is fuel remaining, field 4 fuel used, fields 9 and 10 the altitudes at five digits
    // (+99999 clamped, -01234), field 14 the roll of -0.1 rad, about 5.7 degrees left, as L06.
    const char* expected[] = {"0040.0", "0012.3", "**************", "0010.2", "**************", "121", "999",
                              "235",    "+99999", "-01234", "-12", "180", "026", "L06", "-1234", "080", "-12",
                              "29.92",  "+05120"};
    for (std::size_t i = 0; i < 19; ++i) EXPECT_EQ(b.fields[i], expected[i]) << "field " << i + 1;
    // In the raw record each field is reversed with its check digit: "-12" becomes "21-3", the
    // vertical speed "-1234" becomes "4321-0" and "+99999" becomes "99999+5".
    EXPECT_NE(record.find("21-3"), std::string::npos);
    EXPECT_NE(record.find("4321-0"), std::string::npos);
    EXPECT_NE(record.find("99999+5"), std::string::npos);
    EXPECT_NE(record.find("*****" "*********"), std::string::npos);
}

TEST(FuelAirFixedRecord, NegativeFuelUsedIsZeroAndNonFiniteValuesStayInTheirFields)
{
    FuelAirInputs in = sampleInputs();
    in.fuelUsedGallons = -3.0f;
    in.trueAirspeed = std::numeric_limits<float>::quiet_NaN();
    in.altimeterSetting = std::numeric_limits<float>::infinity();
    char out[kFuelAirBlockSize];
    const sim::FuelAirBlock b =
        sim::decodeFuelAirBlock(std::string(out, FuelAirWriter::composeFixedRecord(in, out)));
    ASSERT_TRUE(b.valid);
    // Negative fuel used becomes 0000.0, the NaN airspeed (field 7) 000 and the infinite altimeter
    // setting (field 18) 00.00, each keeping its field's width.
    EXPECT_EQ(b.fields[3], "0000.0");
    EXPECT_EQ(b.fields[6], "000");
    EXPECT_EQ(b.fields[17], "00.00");
}

// ---- V-Speed record ----

VSpeedInputs vspeedInputs()
{
    VSpeedInputs in;
    in.utcSeconds = 1199145600 + 13 * 3600 + 4 * 60 + 5;  // 13:04:05
    in.tick = 60500;                                      // 500 ms: 32/64
    in.airspeedFps = 200.0f;
    in.pressureAltitude = 5000;
    in.baroAltitude = 5100;
    in.verticalSpeed = -500;
    in.normalAcceleration = 1.0f;
    in.angleOfAttack = 7.5f;
    return in;
}

std::string compose(VSpeedWriter& writer, const VSpeedInputs& in)
{
    char out[kVSpeedRecordLength + 1];
    const std::size_t n = writer.composeRecord(in, out);
    return std::string(out, n);
}

TEST(VSpeedRecord, OddAndEvenRecordsAlternate)
{
    VSpeedWriter writer;
    const std::string first = compose(writer, vspeedInputs());
    const std::string second = compose(writer, vspeedInputs());
    // 49 data characters, two hex checksum digits and CR LF make 53.
    ASSERT_EQ(first.size(), 53u);
    ASSERT_EQ(second.size(), 53u);
    // The odd first record carries the pressure altitude 5000 ft as +1524 metres (5000 x 0.3048)
    // and the vertical speed -500; the even second one carries the baro altitude 5100 ft as +1554
    // with +000 in place of the vertical speed, and the character at 46 goes from 1 to 0.
    EXPECT_EQ(first.substr(0, 49), "13040532+000+00000000609+1524-500+00-1050000001""00");
    EXPECT_EQ(second.substr(0, 49), "13040532+000+00000000609+1554+000+00-1050000000""00");
    for (const std::string& r : {first, second}) {
        unsigned sum = 0;
        // The checksum is the low byte of the 49 data bytes' sum in upper-case hex; the decoder
        // gets the 51 characters before CR LF.
        for (std::size_t i = 0; i < 49; ++i) sum += static_cast<unsigned char>(r[i]);
        char tail[8];
        std::snprintf(tail, sizeof tail, "%02X\r\n", sum & 0xFF);
        EXPECT_EQ(r.substr(49), tail);
        EXPECT_TRUE(sim::decodeVSpeedRecord(r.substr(0, 51)).valid);
    }
}

TEST(VSpeedRecord, LimitsAndSigns)
{
    struct Case {
        const char* name;
        void (*change)(VSpeedInputs&);
        std::size_t at;
        const char* field;
    };
    // Offsets: 20 airspeed, 24 altitude, 29 vertical speed, 36 normal acceleration, 39 angle of
    // attack. -500 ft reads -0152 (-152.4 m), and the acceleration's sign is turned over, so 1 g
    // reads -10 and -0.55 g reads +05.
    const Case cases[] = {
        {"altitude held at 9999 m", [](VSpeedInputs& in) { in.pressureAltitude = 40000; }, 24, "+9999"},
        {"negative altitude", [](VSpeedInputs& in) { in.pressureAltitude = -500; }, 24, "-0152"},
        {"12 g held at 99", [](VSpeedInputs& in) { in.normalAcceleration = 12.0f; }, 36, "-99"},
        {"negative g", [](VSpeedInputs& in) { in.normalAcceleration = -0.55f; }, 36, "+05"},
        {"vertical speed held at 999", [](VSpeedInputs& in) { in.verticalSpeed = 3000; }, 29, "+999"},
        {"airspeed held at 9999", [](VSpeedInputs& in) { in.airspeedFps = 5000.0f; }, 20, "9999"},
        {"negative airspeed is 0", [](VSpeedInputs& in) { in.airspeedFps = -5.0f; }, 20, "0000"},
        {"angle of attack held at 99", [](VSpeedInputs& in) { in.angleOfAttack = 30.0f; }, 39, "99"},
        {"negative angle of attack is 0", [](VSpeedInputs& in) { in.angleOfAttack = -3.0f; }, 39, "00"},
        {"not-a-number g is 0", [](VSpeedInputs& in) { in.normalAcceleration = std::numeric_limits<float>::quiet_NaN(); },
         36, "+00"},
    };
    for (const Case& c : cases) {
        VSpeedWriter writer;  // the first record is odd
        VSpeedInputs in = vspeedInputs();
        c.change(in);
        const std::string r = compose(writer, in);
        ASSERT_EQ(r.size(), 53u) << c.name;
        // Only the field at c.at is compared, so each case shows the change to a single value.
        EXPECT_EQ(r.substr(c.at, std::string(c.field).size()), c.field) << c.name;
    }
}

}  // namespace
