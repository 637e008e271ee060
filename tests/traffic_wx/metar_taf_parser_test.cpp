// The METAR and TAF text parsers: accepted texts with their coded fields, rejected texts, the
// runway visual range qualifiers, the unusable "n/0" visibility, saturating numbers and the parse
// budget against hostile text (the crafted worst texts of the parsers' fuzz corpora).
#include "traffic_wx/report_parsers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

// Has one overload per report type, so each unique_ptr gives its reference back through that
// type's own releaseRef rather than delete.
struct ReportDeleter {
    void operator()(MetarReport* r) const { MetarReport::releaseRef(r); }
    void operator()(TafReport* r) const { TafReport::releaseRef(r); }
};
using MetarPtr = std::unique_ptr<MetarReport, ReportDeleter>;
using TafPtr = std::unique_ptr<TafReport, ReportDeleter>;

// Creates a fresh report, puts the text on it and points the parser at it before parsing. The
// result goes out through result, and the report is returned even when rejected, so tests can read
// the fields stored before the failure. The same parser can be reused over many calls.
MetarPtr parseMetar(MetarParser& parser, const std::string& text, int& result)
{
    MetarPtr r(MetarReport::create());
    r->text = text;
    parser.setReport(r.get());
    result = parser.parse();
    return r;
}

// Uses a new parser on every call, so error and step counts never carry over between texts. On
// failure the message shows the text.
MetarPtr acceptedMetar(const std::string& text)
{
    MetarParser parser;
    int result = -1;
    MetarPtr r = parseMetar(parser, text, result);
    EXPECT_EQ(result, 0) << text;
    return r;
}

TafPtr parseTaf(TafParser& parser, const std::string& text, int& result)
{
    TafPtr r(TafReport::create());
    r->text = text;
    parser.setReport(r.get());
    result = parser.parse();
    return r;
}

TafPtr acceptedTaf(const std::string& text)
{
    TafParser parser;
    int result = -1;
    TafPtr r = parseTaf(parser, text, result);
    EXPECT_EQ(result, 0) << text;
    return r;
}

void expectSky(const SkyLayer& s, int cover, int type, int height)
{
    EXPECT_EQ(s.cover, cover);
    EXPECT_EQ(s.cloudType, type);
    EXPECT_EQ(s.baseHundredsFt, height);
}

void expectWeather(const WeatherGroup& w, int intensity, int descriptor, int phenomenon)
{
    EXPECT_EQ(w.intensity, intensity);
    EXPECT_EQ(w.descriptor, descriptor);
    EXPECT_EQ(w.phenomenon, phenomenon);
}

TEST(MetarParser, RoutineReportEveryField)
{
    MetarPtr r = acceptedMetar("METAR KSEA 121853Z 18010KT 10SM FEW050 SCT250 12/08 A3012 RMK AO2=");
    EXPECT_EQ(r->station, "KSEA");
    EXPECT_EQ(r->day, 12);
    EXPECT_EQ(r->hour, 18);
    EXPECT_EQ(r->minute, 53);
    // A plain "121853Z" gives reportKind 1; the "ZSP" suffix further down gives 0.
    EXPECT_EQ(r->reportKind, 1);
    EXPECT_EQ(r->modifier, 0);
    EXPECT_EQ(r->wind.direction, 180);
    EXPECT_EQ(r->wind.speedKt, 10);
    EXPECT_EQ(r->wind.gustKt, 0);
    // 361 stands for "no value": it appears here with no variable-direction group, and below as
    // the wind direction when no wind group exists at all.
    EXPECT_EQ(r->wind.variableFrom, 361);
    EXPECT_EQ(r->visibilityKind, kVisibilityStatuteMiles);
    // "10SM" is stored as 10 over 1 with a whole part of 0. The whole part is set only for mixed
    // numbers such as "1 1/2SM".
    EXPECT_EQ(r->visibilityWhole, 0);
    EXPECT_EQ(r->visibilityNumerator, 10);
    EXPECT_EQ(r->visibilityDenominator, 1);
    ASSERT_EQ(r->skyLayers.size(), 2u);
    // FEW maps to cover 3 and SCT to 4, with heights in hundreds of feet, so FEW050 gives 50.
    expectSky(r->skyLayers[0], 3, 0, 50);
    expectSky(r->skyLayers[1], 4, 0, 250);
    EXPECT_TRUE(r->weather.empty());
    EXPECT_TRUE(r->runwayRanges.empty());
    EXPECT_EQ(r->temperatureC, 12);
    EXPECT_EQ(r->dewpointC, 8);
    EXPECT_EQ(r->altimeterHundredthsInHg, 3012);
    EXPECT_EQ(r->parseErrors, 0);
}

TEST(MetarParser, PublicCorrectedReport)
{
    MetarPtr r = acceptedMetar(
        "METAR KPIT 091955Z COR 22015G25KT 3/4SM R28L/2600FT TSRA OVC010CB 18/16 A2992 RMK SLP045 T01820159=");
    // COR gives modifier 2; AUTO gives 1 in the special report below.
    EXPECT_EQ(r->modifier, 2);
    EXPECT_EQ(r->wind.direction, 220);
    EXPECT_EQ(r->wind.speedKt, 15);
    EXPECT_EQ(r->wind.gustKt, 25);
    EXPECT_EQ(r->visibilityKind, 1);
    EXPECT_EQ(r->visibilityWhole, 0);
    EXPECT_EQ(r->visibilityNumerator, 3);
    EXPECT_EQ(r->visibilityDenominator, 4);
    ASSERT_EQ(r->runwayRanges.size(), 1u);
    EXPECT_STREQ(r->runwayRanges[0].runway, "28L");
    EXPECT_EQ(r->runwayRanges[0].lowQualifier, 0);
    EXPECT_EQ(r->runwayRanges[0].lowFt, 2600);
    ASSERT_EQ(r->weather.size(), 1u);
    // TSRA gives descriptor 7 with phenomenon 2, the same phenomenon that -RA yields. Intensity 0
    // means no sign.
    expectWeather(r->weather[0], 0, 7, 2);
    ASSERT_EQ(r->skyLayers.size(), 1u);
    // OVC maps to cover 6, and the CB suffix gives cloud type 2.
    expectSky(r->skyLayers[0], 6, 2, 10);
    EXPECT_EQ(r->temperatureC, 18);
    EXPECT_EQ(r->dewpointC, 16);
    EXPECT_EQ(r->altimeterHundredthsInHg, 2992);
}

// Expected decode of one runway visual range group. qualifier comes from the letter before the low
// value (none 0, M 1, P 2). form is 0 for a single value, 1 for "low V high", and 2 in the case
// whose high end has P.
struct RangeCase {
    const char* group;
    int qualifier, form, low, high;
};

TEST(MetarParser, RunwayVisualRangeQualifierComesFromTheLetterRead)
{
    const RangeCase cases[] = {
        {"R16L/2400FT", 0, 0, 2400, 0},      {"R16L/M2400FT", 1, 0, 2400, 0},
        {"R16L/P6000FT", 2, 0, 6000, 0},     {"R16L/1200V1800FT", 0, 1, 1200, 1800},
        {"R16L/M1200VP6000FT", 1, 2, 1200, 6000}, {"R04/0600FT", 0, 0, 600, 0},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.group);
        // Each group sits between the visibility and "FG VV002", so it is parsed in the
        // runway-range position.
        MetarPtr r = acceptedMetar(std::string("METAR KSEA 121853Z 18010KT 1/2SM ") + c.group + " FG VV002 12/12 A3012=");
        ASSERT_EQ(r->runwayRanges.size(), 1u);
        const RunwayRange& rr = r->runwayRanges[0];
        EXPECT_EQ(rr.lowQualifier, c.qualifier);
        EXPECT_EQ(rr.form, c.form);
        EXPECT_EQ(rr.lowFt, c.low);
        EXPECT_EQ(rr.highFt, c.high);
    }
    MetarPtr two = acceptedMetar("METAR KSEA 121853Z 18010KT 1/2SM R04/0600FT FG 12/12=");
    // A two-character runway such as "04" is terminated at index 2, so runway reads as the C
    // string "04". "0600" is stored as 600.
    EXPECT_EQ(two->runwayRanges[0].runway[2], 0);
}

struct VisibilityCase {
    const char* group;
    int kind;
    int whole, numerator, denominator;
};

TEST(MetarParser, VisibilityForms)
{
    // Kind 1 is statute miles, 2 is the M (less than) form, and 3 is the four-digit "9999" stored
    // over 1. Zero denominators and groups that do not fit any form still let the report be
    // accepted, but leave kind and all three numbers at 0. A 12-digit value saturates to
    // 999999999.
    const VisibilityCase cases[] = {
        {"1 1/2SM", 1, 1, 1, 2}, {"M1/4SM", 2, 0, 1, 4}, {"9999", 3, 0, 9999, 1},
        {"10SM", 1, 0, 10, 1},   {"1/0SM", 0, 0, 0, 0},  {"5/0", 0, 0, 0, 0},
        {"M M", 0, 0, 0, 0},     {"2.5SN", 0, 0, 0, 0},  {"123456789012SM", 1, 0, 999999999, 1},
    };
    for (const VisibilityCase& c : cases) {
        SCOPED_TRACE(c.group);
        MetarPtr r = acceptedMetar(std::string("METAR KSEA 121853Z 18010KT ") + c.group + " SKC 12/08 A3012=");
        EXPECT_EQ(r->visibilityKind, c.kind);
        EXPECT_EQ(r->visibilityWhole, c.whole);
        EXPECT_EQ(r->visibilityNumerator, c.numerator);
        EXPECT_EQ(r->visibilityDenominator, c.denominator);
    }
}

// With the visibility, weather and sky groups all absent, "26/25" before the altimeter group is
// the temperature and dew point, not a visibility of 26/25 miles.
TEST(MetarParser, TwoDigitPairBeforeTheAltimeterIsTheTemperature)
{
    MetarPtr r = acceptedMetar("METAR KMFV 131555Z AUTO 06013G20KT 26/25 A3013 RMK AO2 T02620245=");
    EXPECT_EQ(r->visibilityKind, 0);
    EXPECT_EQ(r->temperatureC, 26);
    EXPECT_EQ(r->dewpointC, 25);
    EXPECT_EQ(r->altimeterHundredthsInHg, 3013);
    // A fraction that is no temperature group stays a visibility.
    MetarPtr miles = acceptedMetar("METAR KSEA 121853Z 18010KT 3/4 12/08 A3012=");
    EXPECT_EQ(miles->visibilityNumerator, 3);
    EXPECT_EQ(miles->visibilityDenominator, 4);
    EXPECT_EQ(miles->temperatureC, 12);
}

TEST(MetarParser, SkyWeatherTemperatureAndKind)
{
    // SKC alone gives one layer with cover 0 and height 0; SKC with a height gives cover 2.
    MetarPtr skc = acceptedMetar("METAR KSEA 121853Z 18010KT 10SM SKC 12/08=");
    ASSERT_EQ(skc->skyLayers.size(), 1u);
    expectSky(skc->skyLayers[0], 0, 0, 0);
    MetarPtr skcHeight = acceptedMetar("METAR KSEA 121853Z 18010KT 10SM SKC050 12/08=");
    expectSky(skcHeight->skyLayers.at(0), 2, 0, 50);

    // Weather after the sky groups is still parsed. -SHRA gives intensity 1, descriptor 6 and
    // phenomenon 2, and BR gives phenomenon 10.
    MetarPtr skyFirst = acceptedMetar("METAR KSEA 121853Z 18010KT 10SM SKC050 -SHRA 12/08=");
    ASSERT_EQ(skyFirst->weather.size(), 1u);
    expectWeather(skyFirst->weather[0], 1, 6, 2);
    ASSERT_EQ(skyFirst->skyLayers.size(), 1u);
    MetarPtr weatherFirst = acceptedMetar("METAR KSEA 121853Z 18010KT 3SM -RA BR SCT010 12/08=");
    ASSERT_EQ(weatherFirst->weather.size(), 2u);
    expectWeather(weatherFirst->weather[0], 1, 0, 2);
    expectWeather(weatherFirst->weather[1], 0, 0, 10);
    expectSky(weatherFirst->skyLayers.at(0), 4, 0, 10);

    // -128 marks a missing temperature or dew point, and an M prefix makes a value negative.
    MetarPtr missingDew = acceptedMetar("METAR KSEA 121853Z 18010KT 10SM CLR 25/ A3012=");
    EXPECT_EQ(missingDew->temperatureC, 25);
    EXPECT_EQ(missingDew->dewpointC, -128);
    MetarPtr cold = acceptedMetar("METAR KSEA 121853Z 18010KT 10SM CLR M05/M07 A3012=");
    EXPECT_EQ(cold->temperatureC, -5);
    EXPECT_EQ(cold->dewpointC, -7);
    // A report with only station and time is accepted, and every unset field keeps its default:
    // temperature -128, direction 361, altimeter 0.
    MetarPtr none = acceptedMetar("METAR KSEA 121853Z=");
    EXPECT_EQ(none->temperatureC, -128);
    EXPECT_EQ(none->wind.direction, 361);
    EXPECT_EQ(none->altimeterHundredthsInHg, 0);

    MetarPtr special = acceptedMetar("METAR KSEA 121853ZSP AUTO VRB03KT 10SM CLR 12/08 A3012=");
    EXPECT_EQ(special->reportKind, 0);
    EXPECT_EQ(special->modifier, 1);
    // VRB gives wind direction 362.
    EXPECT_EQ(special->wind.direction, 362);
    MetarPtr variable = acceptedMetar("METAR KSEA 121853Z 18010KT 150V210 10SM CLR 12/08=");
    EXPECT_EQ(variable->wind.variableFrom, 150);
    EXPECT_EQ(variable->wind.variableTo, 210);

    // Any run of spaces, tabs, CR or LF separates groups, and a line end after "=" is allowed.
    MetarPtr spaced = acceptedMetar("METAR  KSEA\r\n121853Z   18010KT\n10SM\tFEW050 12/08 A3012=\r\n");
    EXPECT_EQ(spaced->station, "KSEA");
    EXPECT_EQ(spaced->altimeterHundredthsInHg, 3012);
}

TEST(MetarParser, RejectedTextsCountOneSyntaxError)
{
    const char* rejected[] = {
        "METAR KSEA 121853Z 18010KT 10SM FEW050 12/08 A3012",   // no "="
        "metar KSEA 121853Z 18010KT 10SM FEW050 12/08 A3012=",  // lower case
        "METAR KSEA 121853Z 18010KT 10SM FEW050 12/08 A3012 RMK ao2=",
        "METAR KSEA 121853Z 18010KT 10SM FEW050 12/08 A3012=X",
        "METAR KSEA 121853Z 18010KT 10SM FEW050 #12/08 A3012=",
        "",
    };
    // One parser is reused, so errorCount rises by one per rejected text while each report's own
    // parseErrors is 1.
    MetarParser parser;
    std::uint32_t errors = 0;
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        int result = -1;
        MetarPtr r = parseMetar(parser, text, result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(r->parseErrors, 1);
        EXPECT_EQ(parser.errorCount(), ++errors);
    }
    // What was stored up to the last commit stays in a rejected report.
    int result = -1;
    // This text ends in " x" with no "=", so it is rejected, but the altimeter parsed before the
    // failure is kept.
    MetarPtr partial = parseMetar(parser, "METAR KSEA 121853Z 18010KT 10SM FEW050 12/08 A3012 x", result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(partial->altimeterHundredthsInHg, 3012);
}

TEST(MetarParser, ParseBudgetRejectsHostileTextAndTheNextReportParses)
{
    MetarParser parser;
    // Weather elements that split in many ways, never closed by a valid ending.
    std::string hostile = "METAR KSEA 121853Z 18010KT 10SM";
    // Sixty run-together "TSRATSRA" elements, each splittable in many ways, followed by "!", make
    // the parser try alternatives until the budget runs out. The step count may exceed the budget
    // by the one step that trips it.
    for (int i = 0; i < 60; ++i) hostile += " TSRATSRA";
    hostile += " 12/08 A3012 !";
    int result = -1;
    MetarPtr bad = parseMetar(parser, hostile, result);
    EXPECT_EQ(result, 1);
    EXPECT_LE(parser.lastSteps(), BacktrackingTextParser::kStepBudget + 1);

    std::string longText = "METAR KSEA 121853Z 18010KT 10SM RMK";
    // Five thousand letters in the remarks exhaust the budget through length alone.
    longText.append(5000, 'A');
    longText += "=";
    parseMetar(parser, longText, result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(parser.lastRanOutOfBudget());

    // A text just inside the token limit made of many groups nests deepest; it still parses.
    std::string deep = "METAR KSEA 121853Z 18010KT 10SM";
    while (deep.size() + 8 < BacktrackingTextParser::kMaxTokens) deep += " FEW050";
    // The loop stops while the text plus "=" is still below kMaxTokens. More than 250 sky layers
    // show it reached deep nesting and still parsed.
    MetarPtr many = parseMetar(parser, deep + "=", result);
    EXPECT_EQ(result, 0);
    EXPECT_GT(many->skyLayers.size(), 250u);
    TafParser tafParser;
    std::string deepTaf = "TAF KSEA 121130Z 1212/1312 18010KT P6SM";
    while (deepTaf.size() + 12 < BacktrackingTextParser::kMaxTokens) deepTaf += " FM1800 SKC";
    parseTaf(tafParser, deepTaf + "=", result);
    EXPECT_EQ(result, 0);

    MetarPtr good = parseMetar(parser, "METAR KSEA 121853Z 18010KT 10SM FEW050 12/08 A3012=", result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(good->altimeterHundredthsInHg, 3012);
    // After the exhausted parses, the same parser handles a normal report in under 2000 steps, so
    // no state from the failed runs carries over.
    EXPECT_LT(parser.lastSteps(), 2000u);
}

// A crafted text of a parser's fuzz corpus (the benchmark's worst cases).
std::string corpusText(const char* corpus, const char* name)
{
    // RZ_SOURCE_DIR is a build-supplied path prefix. The file is read whole in binary mode, and a
    // file that cannot be opened yields an empty string.
    std::ifstream in(std::string(RZ_SOURCE_DIR) + "/tests/data/fuzz/" + corpus + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReportParsers, WorstTextsStayWithinTheBudgetThatRealReportsLeaveRoomIn)
{
    // The longest real reports of the test data (228 and 60 choices; no real report there takes
    // more than 228): the budget leaves them forty times that.
    MetarParser metar;
    TafParser taf;
    int result = -1;
    parseTaf(taf, corpusText("taf_parser", "kpit"), result);
    EXPECT_EQ(result, 0);
    // Multiplying by 40 checks that the budget is at least forty times what the longest real
    // report needs.
    EXPECT_LE(taf.lastSteps() * 40, BacktrackingTextParser::kStepBudget);
    parseMetar(metar, corpusText("metar_parser", "kpit"), result);
    EXPECT_EQ(result, 0);
    EXPECT_LE(metar.lastSteps() * 40, BacktrackingTextParser::kStepBudget);
    // The crafted 417-character texts (runs of run-together weather elements that split in many
    // ways, never closed by a valid ending) are rejected within the budget, which holds the
    // receiving thread's worst case to 10000 choices, by either parser.
    for (const char* name : {"worst_metar_417", "worst_taf_417"}) {
        // Both worst texts are read from the TAF corpus and checked to be byte-equal to the METAR
        // corpus copies, so both parsers get the same input.
        const std::string text = corpusText("taf_parser", name);
        ASSERT_EQ(text.size(), 417u) << name;
        EXPECT_EQ(text, corpusText("metar_parser", name)) << name;
        parseMetar(metar, text, result);
        EXPECT_EQ(result, 1) << name;
        EXPECT_LE(metar.lastSteps(), BacktrackingTextParser::kStepBudget + 1) << name;
        // Apart from the budget constant, this caps the worst case at 10000 steps plus the one
        // that trips the limit.
        EXPECT_LE(metar.lastSteps(), 10001u) << name;
        parseTaf(taf, text, result);
        EXPECT_EQ(result, 1) << name;
        EXPECT_LE(taf.lastSteps(), BacktrackingTextParser::kStepBudget + 1) << name;
        EXPECT_LE(taf.lastSteps(), 10001u) << name;
    }
    parseTaf(taf, corpusText("taf_parser", "worst_taf_417"), result);
    EXPECT_TRUE(taf.lastRanOutOfBudget());
    parseMetar(metar, corpusText("metar_parser", "worst_metar_417"), result);
    EXPECT_TRUE(metar.lastRanOutOfBudget());
}

TEST(TafParser, ForecastWithTwoGroups)
{
    TafPtr r = acceptedTaf(
        "TAF KSEA 121130Z 1212/1312 18010KT P6SM SCT020 FM121800 20015G25KT 5SM -RA OVC015=");
    EXPECT_EQ(r->station, "KSEA");
    EXPECT_EQ(r->issueDay, 12);
    EXPECT_EQ(r->issueHour, 11);
    EXPECT_EQ(r->issueMinute, 30);
    EXPECT_EQ(r->validFromDay, 12);
    EXPECT_EQ(r->validFromHour, 12);
    EXPECT_EQ(r->validToDay, 13);
    EXPECT_EQ(r->validToHour, 12);
    EXPECT_EQ(r->amFlag, 0);
    ASSERT_EQ(r->groups.size(), 2u);
    const TafGroup& g0 = r->groups[0];
    EXPECT_EQ(g0.kind, 0);
    EXPECT_EQ(g0.wind.direction, 180);
    EXPECT_EQ(g0.wind.speedKt, 10);
    EXPECT_EQ(g0.wind.variableFrom, 361);
    // P6SM gives visibility kind 4 with numerator 6.
    EXPECT_EQ(g0.visibilityKind, 4);
    EXPECT_EQ(g0.visibilityWhole, 0u);
    EXPECT_EQ(g0.visibilityNumerator, 6u);
    EXPECT_EQ(g0.visibilityDenominator, 1u);
    ASSERT_EQ(g0.skyLayers.size(), 1u);
    expectSky(g0.skyLayers[0], 4, 0, 20);
    const TafGroup& g1 = r->groups[1];
    EXPECT_EQ(g1.kind, 1);
    EXPECT_EQ(g1.fromDay, 12);
    EXPECT_EQ(g1.fromTime, 1080);
    EXPECT_EQ(g1.wind.direction, 200);
    EXPECT_EQ(g1.wind.speedKt, 15);
    EXPECT_EQ(g1.wind.gustKt, 25);
    EXPECT_EQ(g1.visibilityKind, 1);
    ASSERT_EQ(g1.weather.size(), 1u);
    expectWeather(g1.weather[0], 1, 0, 2);
    ASSERT_EQ(g1.skyLayers.size(), 1u);
    expectSky(g1.skyLayers[0], 6, 0, 15);
}

TEST(TafParser, ChangeGroupForms)
{
    // FM1800 with no day leaves fromDay 0 and fromTime 1080.
    TafPtr fm = acceptedTaf("TAF KSEA 121130Z 1212/1312 18010KT P6SM SCT020 FM1800 20015KT=");
    ASSERT_EQ(fm->groups.size(), 2u);
    EXPECT_EQ(fm->groups[1].fromDay, 0);
    EXPECT_EQ(fm->groups[1].fromTime, 1080);

    // In the older "121212" period form there is no end day, so validToDay is 0. TEMPO is kind 3,
    // and "1220" gives 12 × 60 = 720 to 20 × 60 = 1200.
    TafPtr old = acceptedTaf("TAF KSEA 121130Z 121212 18010KT P6SM SCT020 TEMPO 1220 3SM BR=");
    EXPECT_EQ(old->validFromDay, 12);
    EXPECT_EQ(old->validFromHour, 12);
    EXPECT_EQ(old->validToDay, 0);
    EXPECT_EQ(old->validToHour, 12);
    ASSERT_EQ(old->groups.size(), 2u);
    EXPECT_EQ(old->groups[1].kind, 3);
    EXPECT_EQ(old->groups[1].fromDay, 0);
    EXPECT_EQ(old->groups[1].toDay, 0);
    EXPECT_EQ(old->groups[1].fromTime, 720);
    EXPECT_EQ(old->groups[1].toTime, 1200);

    // PROB30 is kind 4 with probability 30, and "1306/1310" gives day 13 from 360 to 600 minutes.
    TafPtr prob = acceptedTaf("TAF KSEA 121130Z 1212/1312 18010KT P6SM SCT020 PROB30 1306/1310 1SM TSRA=");
    ASSERT_EQ(prob->groups.size(), 2u);
    const TafGroup& p = prob->groups[1];
    EXPECT_EQ(p.kind, 4);
    EXPECT_EQ(p.probability, 30);
    EXPECT_EQ(p.fromDay, 13);
    EXPECT_EQ(p.toDay, 13);
    EXPECT_EQ(p.fromTime, 360);
    EXPECT_EQ(p.toTime, 600);

    // WS020/25040KT is stored on the base group: height 20 hundreds of feet, direction 250, 40 kt,
    // with no variable range (361).
    TafPtr shear = acceptedTaf("TAF KSEA 121130Z 1212/1312 18010KT P6SM SCT020 WS020/25040KT=");
    const TafGroup& s = shear->groups.at(0);
    EXPECT_EQ(s.windShearHeight, 20);
    EXPECT_EQ(s.windShear.direction, 250);
    EXPECT_EQ(s.windShear.speedKt, 40);
    EXPECT_EQ(s.windShear.variableFrom, 361);

    // The "ZAM" suffix sets amFlag. "AMD NOT SKED" is accepted and adds no group.
    TafPtr am = acceptedTaf("TAF KSEA 121130ZAM 1212/1312 18010KT P6SM SCT020 AMD NOT SKED=");
    EXPECT_EQ(am->amFlag, 1);
    ASSERT_EQ(am->groups.size(), 1u);

    TafPtr spaced = acceptedTaf("TAF KSEA 121130Z 1212/1312 18010KT P6SM SCT020\r\n  FM121800  20015KT 5SM OVC015=\n");
    EXPECT_EQ(spaced->groups.size(), 2u);
}

TEST(TafParser, PublicForecastNeedsItsEndAndGrammarWords)
{
    const std::string published =
        "TAF KPIT 091730Z 0918/1024 15005KT 5SM HZ FEW020 WS010/31022KT FM091930 30015G25KT 3SM SHRA OVC015 "
        "TEMPO 0920/0922 1/2SM +TSRA OVC008CB FM100100 27008KT 5SM SHRA BKN020 OVC040 PROB30 1004/1007 1SM -RA "
        "BR FM101015 18005KT 6SM -SHRA OVC020 BECMG 1013/1015 P6SM NSW SKC";
    TafParser parser;
    int result = -1;
    parseTaf(parser, published, result);
    EXPECT_EQ(result, 1);
    parseTaf(parser, published + "=", result);
    EXPECT_EQ(result, 1);  // NSW is not in the grammar

    std::string accepted = published;
    // Removing " NSW" (four characters) is the only change needed for the published text, with
    // "=", to be accepted.
    accepted.erase(accepted.find(" NSW"), 4);
    TafPtr r = parseTaf(parser, accepted + "=", result);
    ASSERT_EQ(result, 0);
    // Group kinds in order: base 0, FM 1, TEMPO 3, FM 1, PROB 4, FM 1, BECMG 2.
    const int kinds[] = {0, 1, 3, 1, 4, 1, 2};
    ASSERT_EQ(r->groups.size(), std::size(kinds));
    for (std::size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(r->groups[i].kind, kinds[i]) << i;
    EXPECT_EQ(r->groups[0].windShearHeight, 10);
    EXPECT_EQ(r->groups[0].windShear.direction, 310);
    EXPECT_EQ(r->groups[0].windShear.speedKt, 22);
    // TEMPO 0920/0922 gives 20 × 60 = 1200 and 22 × 60 = 1320; PROB 1004/1007 gives 240 and 420.
    EXPECT_EQ(r->groups[2].fromTime, 1200);
    EXPECT_EQ(r->groups[2].toTime, 1320);
    EXPECT_EQ(r->groups[4].probability, 30);
    EXPECT_EQ(r->groups[4].fromDay, 10);
    EXPECT_EQ(r->groups[4].fromTime, 240);
    EXPECT_EQ(r->groups[4].toDay, 10);
    EXPECT_EQ(r->groups[4].toTime, 420);
    EXPECT_EQ(r->groups[6].visibilityKind, 4);
}

TEST(TafParser, RejectedTexts)
{
    const char* rejected[] = {
        "TAF KSEA 121130Z 1212/1312 18010KT P6SM SCT020",
        "TAF KSEA 121130Z 1212/1312 18010kt P6SM SCT020=",
        "TAF KSEA 121130Z 1212/1312 18010KT P6SM SCT020=X",
    };
    TafParser parser;
    for (const char* text : rejected) {
        int result = -1;
        TafPtr r = parseTaf(parser, text, result);
        EXPECT_EQ(result, 1) << text;
        EXPECT_EQ(r->parseErrors, 1);
    }
    int result = -1;
    // A zero denominator still lets the TAF be accepted, with visibility kind 0.
    TafPtr zero = acceptedTaf("TAF KSEA 121130Z 1212/1312 18010KT 1/0SM SCT020=");
    EXPECT_EQ(zero->groups.at(0).visibilityKind, 0);
    TafPtr big = parseTaf(parser, "TAF KSEA 121130Z 1212/1312 18010KT 123456789012SM SCT020=", result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(big->groups.at(0).visibilityNumerator, 999999999u);
}

}  // namespace
