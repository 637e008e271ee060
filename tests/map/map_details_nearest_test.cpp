// The object details page's texts and the nearest lists' cells, knob and loader, through the
// drawing recorder and tables of values.

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "io/radio_link.h"
#include "map/airspace_layer.h"
#include "map/map_view.h"
#include "map/nearest_lists.h"
#include "map/object_details_page.h"
#include "menus/soft_key_bar.h"
#include "navdb/airport_record.h"
#include "navdb/airspace_record.h"
#include "navdb/database_manager.h"
#include "navdb/geo_angle.h"
#include "navdb/navaid_record.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "sensors/air_data_values.h"
#include "support/recording_port.h"
#include "traffic_wx/metar_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace map_details_nearest_test {

TEST(DetailsTexts, OrdinalSuffix)
{
    // Numbers 11 to 13 take "th" even though they end in 1, 2 or 3, while 21, 22, 23 and 31 follow
    // their last digit again.
    const std::pair<int, const wchar_t*> cases[] = {{1, L"st"},  {2, L"nd"},  {3, L"rd"},  {4, L"th"},
                                                    {11, L"th"}, {12, L"th"}, {13, L"th"}, {20, L"th"},
                                                    {21, L"st"}, {22, L"nd"}, {23, L"rd"}, {31, L"st"}};
    // The streamed number names the failing case in the test output.
    for (const auto& [n, suffix] : cases) EXPECT_STREQ(ordinalSuffix(n), suffix) << n;
}

TEST(DetailsTexts, PositionLineCarriesRoundedMinutesIntoTheDegrees)
{
    // Each case pairs a position in degrees with the exact line expected. For 47.5 the fraction
    // 0.5 gives 30.00 minutes. For 47.99999 the minutes come to 59.9994, which round to 60.00 and
    // carry into the degrees as N48-00.00. Southern latitudes read S, and longitudes pad to three
    // digits, as in E021. Zero reads N and E.
    const struct {
        float lat, lon;
        const wchar_t* text;
    } cases[] = {
        {47.5f, -122.3f, L"Lat: N47-30.00 Lon: W122-18.00"},
        {47.99999f, -122.99999f, L"Lat: N48-00.00 Lon: W123-00.00"},
        {-10.99999f, 20.999999f, L"Lat: S11-00.00 Lon: E021-00.00"},
        {0.0f, 0.0f, L"Lat: N00-00.00 Lon: E000-00.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(positionLine(c.lat, c.lon), c.text) << c.lat << " " << c.lon;
}

TEST(DetailsTexts, FrequenciesLoseUpToTwoTrailingZeros)
{
    // Shown to three decimals, 118.300 becomes 118.3 and 122.950 becomes 122.95. 118.000 keeps one
    // decimal as 118.0, so at most two zeros are dropped.
    const float values[] = {118.3f, 118.0f, 122.95f};
    EXPECT_EQ(formatDetailsFrequencies(values, 3), L"118.3, 118.0, 122.95");
    // A count of zero gives "N/A" rather than an empty string.
    EXPECT_EQ(formatDetailsFrequencies(values, 0), L"N/A");
}

// Builds an end "16" that has only its displaced threshold. The flag is set only for a nonzero
// length, so zero gives an end without one. The capture-less lambda converts to the plain function
// pointer that the deleter type needs.
std::unique_ptr<RunwayEnd, void (*)(RunwayEnd*)> detailsTestEnd(std::uint16_t displaced)
{
    return {new RunwayEnd("16", displaced ? kEndHasDisplacedThreshold : 0, 0, 0, 0, 0, 0, 0, displaced, 0, nullptr, 0, 0),
            [](RunwayEnd* e) { delete e; }};
}

TEST(DetailsTexts, UsableLengthTakesTheLongerThresholdAndNeverWraps)
{
    auto e300 = detailsTestEnd(300), e500 = detailsTestEnd(500), none = detailsTestEnd(0), e5000 = detailsTestEnd(5000);
    // 4000 less the longer of 300 and 500 is 3500.
    EXPECT_EQ(usableRunwayLength(4000, e300.get(), e500.get()), 3500u);
    // Only one end is displaced, so 4000 - 300 = 3700.
    EXPECT_EQ(usableRunwayLength(4000, e300.get(), none.get()), 3700u);
    EXPECT_EQ(usableRunwayLength(4000, none.get(), none.get()), 4000u);
    // A 5000 ft threshold on a 4000 ft runway clamps to 0 instead of wrapping to a huge unsigned
    // value.
    EXPECT_EQ(usableRunwayLength(4000, e5000.get(), none.get()), 0u);
}

// The name becomes the instance's test name, and lines holds the exact strings expected in order.
struct AirspaceLinesCase {
    const char* name;
    AirspaceDetailValues values;
    std::vector<std::wstring> lines;
};

// An empty fixture, there only so the table below can be run through the test.
class AirspaceLines : public ::testing::TestWithParam<AirspaceLinesCase> {};

TEST_P(AirspaceLines, FollowTheReferences)
{
    EXPECT_EQ(airspaceDetailLines(GetParam().values), GetParam().lines);
}

// Read by position, the first value 0 gives controlled airspace with the class letter, and 1 gives
// special use with its type letter. As reference codes, 1 reads ft AMSL, 2 ft AGL, 3 unlimited and
// 4 a flight level in hundreds (18000 is FL 180). Codes 7 and 9 read unknown, and a zero lower
// value at codes 1 or 4 reads surface.
INSTANTIATE_TEST_SUITE_P(
    Table, AirspaceLines,
    ::testing::Values(
        AirspaceLinesCase{"ClassAmslOverSurface", {0, 0, 'C', 1, 4500, 1, 0},
                          {L"Controlled Airspace", L"Class C", L"Upper Limit: 4500 ft AMSL", L"Lower Limit: surface"}},
        AirspaceLinesCase{"RestrictedAglOverAgl", {1, 'R', 0, 2, 3000, 2, 500},
                          {L"Special Use Airspace", L"Restricted", L"Upper Limit: 3000 ft AGL", L"Lower Limit: 500 ft AGL"}},
        AirspaceLinesCase{"MoaFlightLevels", {1, 'M', 0, 4, 18000, 4, 11000},
                          {L"Special Use Airspace", L"Military Operations Area", L"Upper Limit: FL 180", L"Lower Limit: FL 110"}},
        AirspaceLinesCase{"UnlimitedOverFlightLevelZero", {1, 'X', 0, 3, 0, 4, 0},
                          {L"Special Use Airspace", L"Type X", L"Upper Limit: unlimited", L"Lower Limit: surface"}},
        AirspaceLinesCase{"UnknownCodes", {0, 0, 'B', 7, 0, 9, 0},
                          {L"Controlled Airspace", L"Class B", L"Upper Limit: unknown", L"Lower Limit: unknown"}}),
    [](const auto& info) { return std::string(info.param.name); });

// One table row: a reference code, an altitude in feet, and the short text expected for it.
struct AltitudeLimitCase {
    int reference;
    int value;
    const wchar_t* text;
};

TEST(DetailsTexts, AltitudeLimitTextsFollowTheReference)
{
    // MSL values print in hundreds (4500 gives "45"), and AGL values truncate toward zero, so 399
    // gives "3" and -150 gives "-1". Code 3 is always "UNLTD", 0 at codes 1 and 4 is "SFC", and
    // 18000 at code 4 is "FL180". Codes 0 and 7 give an empty string.
    const AltitudeLimitCase cases[] = {{1, 0, L"SFC"},      {1, 4500, L"45"},      {2, 399, L"3"},  {2, -150, L"-1"},
                                       {3, 0, L"UNLTD"},    {3, 9000, L"UNLTD"},   {4, 0, L"SFC"},  {4, 18000, L"FL180"},
                                       {0, 5000, L""},      {7, 5000, L""}};
    for (const AltitudeLimitCase& c : cases) {
        // Starting from "junk" proves that an empty result really writes a terminator and doesn't
        // just leave the buffer alone.
        wchar_t text[16] = L"junk";
        formatAltitudeLimit(c.reference, c.value, text, 16);
        EXPECT_STREQ(text, c.text) << c.reference << " " << c.value;
    }
    // The three slots start with no terminator, so only the formatter can put one in.
    wchar_t small[3] = {L'x', L'x', L'x'};
    formatAltitudeLimit(3, 0, small, 3);  // "UNLTD" cut, still terminated
    EXPECT_EQ(small[2], L'\0');
}

// ---- Nearest METAR cells ----

struct MetarCellsCase {
    // One row for the METAR cell table: the report, the display unit, the three cell strings
    // expected, and the flight category.
    const char* name;
    MetarReport report;
    int unit;
    const wchar_t* ceiling;
    const wchar_t* visibility;
    const wchar_t* winds;
    int category;
};

// Fills only the visibility parts, the sky layers and the wind, leaving every other field of the
// report at its default.
MetarReport nearestTestMetar(std::uint8_t visKind, int w, int n, int d, std::vector<SkyLayer> sky, MetarWind wind = {})
{
    MetarReport r;
    r.visibilityKind = visKind;
    r.visibilityWhole = w;
    r.visibilityNumerator = n;
    r.visibilityDenominator = d;
    r.skyLayers = std::move(sky);
    r.wind = wind;
    return r;
}

class MetarCells : public ::testing::TestWithParam<MetarCellsCase> {};

TEST_P(MetarCells, FormatAndCategory)
{
    const MetarCellsCase& c = GetParam();
    // The unit argument selects how visibility is shown; the metric case below uses 2.
    const NearestMetarCells cells = nearestMetarCells(&c.report, c.unit);
    EXPECT_EQ(cells.ceiling, c.ceiling);
    EXPECT_EQ(cells.visibility, c.visibility);
    EXPECT_EQ(cells.winds, c.winds);
    EXPECT_EQ(cells.category, c.category);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MetarCells,
    ::testing::Values(
        MetarCellsCase{"OneAndAHalfUnderOvercast800", nearestTestMetar(kVisibilityStatuteMiles, 1, 1, 2, {{6, 8}}), 0,
                       L"800", L"1 1/2", L"---", 2},
        MetarCellsCase{"LessThanAQuarter", nearestTestMetar(kVisibilityLessThanMiles, 0, 1, 4, {}), 0, L"---", L"<1/4",
                       L"---", 1},
        MetarCellsCase{"NineNineNineNineMetres", nearestTestMetar(kVisibilityMetres, 0, 9999, 0, {}), 0, L"---",
                       L"9999m", L"---", 4},
        MetarCellsCase{"TenMilesWithoutCeilingIsVfr", nearestTestMetar(kVisibilityStatuteMiles, 10, 0, 0, {{4, 30}}), 0,
                       L"---", L"10", L"---", 4},
        MetarCellsCase{"MetricVisibility", nearestTestMetar(kVisibilityStatuteMiles, 1, 1, 2, {}), 2, L"---", L"2.4km",
                       L"---", 2},
        MetarCellsCase{"WindWithGust", nearestTestMetar(kVisibilityNone, 0, 0, 0, {}, {270, 15, 25, 361, 0}), 0, L"---",
                       L"", L"270\u00b0/15 G25", 0},
        MetarCellsCase{"NoDirectionNoSpeed", nearestTestMetar(kVisibilityNone, 0, 0, 0, {}, {361, 0, 0, 361, 0}), 0,
                       L"---", L"", L"---", 0},
        MetarCellsCase{"VariableWind", nearestTestMetar(kVisibilityNone, 0, 0, 0, {}, {362, 3, 0, 361, 0}), 0, L"---",
                       L"", L"VRB/3", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NearestCells, NoReportReadsDashes)
{
    // With no report at all, every cell reads "---", unlike kVisibilityNone above, whose
    // visibility cell is empty.
    const NearestMetarCells c = nearestMetarCells(nullptr, 0);
    EXPECT_EQ(c.ceiling, L"---");
    EXPECT_EQ(c.visibility, L"---");
    EXPECT_EQ(c.winds, L"---");
    EXPECT_EQ(c.category, 0);
}

TEST(NearestCells, StationNamesAndUseSuffix)
{
    // Identical records except for a three-letter and a five-character identifier and the tenth
    // argument, which differs in the use suffix.
    auto* three = new AirportRecord(nullptr, "FIELD", "SEA", nullptr, nullptr, 47.0f, -122.0f, 0.0f, 0, 2, 0, 2);
    auto* five = new AirportRecord(nullptr, "FIELD", "WA123", nullptr, nullptr, 47.0f, -122.0f, 0.0f, 0, 0, 0, 2);
    // Eight chars are enough for a four-letter station and its terminator.
    char station[8];
    // A three-letter identifier gains a K prefix, so SEA gives KSEA, while WA123 gives no station
    // and a false return.
    ASSERT_TRUE(nearestMetarStation(*three, station));
    EXPECT_STREQ(station, "KSEA");
    EXPECT_FALSE(nearestMetarStation(*five, station));
    EXPECT_STREQ(airportUseSuffix(*three), L"(R)");
    EXPECT_STREQ(airportUseSuffix(*five), L"");
    // Drops the references the test took with new.
    three->release();
    five->release();
}

// ---- Nearest knob ----

TEST(NearestKnob, AcceleratesAfterThreeQuickDetentsAndKeepsTheHighlightInView)
{
    // The manual clock lets the test set the time between detents exactly.
    host::ManualClock clock(50000);
    // The knob works on global list state, so it is set to a 30-row list with the first row
    // highlighted and no previous detent.
    gNearestCount = 30;
    gNearestRow = 0;
    gNearestFirstRow = 0;
    gNearestKnobLastCode = 0;
    // The first three quick detents move one row each, and later ones move five rows, so 3 leads
    // to 8 and then 13.
    const int expected[] = {1, 2, 3, 8, 13};
    for (int row : expected) {
        onNearestSelectKnob(2);
        EXPECT_EQ(gNearestRow.load(), row);
        // The highlight must stay inside the ten rows shown from the first visible row.
        EXPECT_LE(gNearestFirstRow.load(), row);
        EXPECT_GT(gNearestFirstRow.load() + 10, row);
        // 70 clock units between detents count as quick.
        clock.advance(70);
    }
    // After a 200-unit pause the next detent moves a single row again.
    clock.advance(200);
    onNearestSelectKnob1(2);  // the first knob exchanges the directions
    // The same code 2 on the other knob moves back up, from 13 to 12.
    EXPECT_EQ(gNearestRow.load(), 12);
    // Resets the globals so later tests start from an empty list.
    gNearestCount = 0;
    gNearestRow = 0;
    gNearestFirstRow = 0;
}

// ---- Details page drawing ----

class DetailsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A 400×240 picture with the recorder attached, so each draw call is captured with its
        // name, text and arguments.
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
        // Stored before each test so the page treats a database as present; TearDown stores null
        // again.
        gNavDatabase.store(reinterpret_cast<NavDatabase*>(&fakeDatabaseWord_));
    }
    void TearDown() override
    {
        // Restores every global that the tests change, with softKeyTop back at the bottom of the
        // 240-pixel picture, and then frees the GDI resources made in SetUp.
        gPositionValid = 0;
        gGroundSpeed = 0.0f;
        softKeyTop = 240;
        clearMapSelection();
        gNavDatabase.store(nullptr);
        gMapView.detailsScroll = 0;
        deleteGdiResources();
    }
    std::vector<std::wstring> texts()
    {
        // Clearing first means only this draw's calls are collected.
        recorder_->clear();
        // Draws over the whole picture; the right and bottom coordinates are the last pixel, 399
        // and 239.
        drawObjectDetailsPage(*dc_, 0, 0, 399, 239);
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : recorder_->calls())
            if ((c.name == "drawTextAt" || c.name == "drawTextInRect") && !c.text.empty()) out.push_back(c.text);
        return out;
    }
    static bool has(const std::vector<std::wstring>& t, const std::wstring& s)
    {
        // Matches whole strings only; prefix checks use startsWith in the fuel test.
        return std::find(t.begin(), t.end(), s) != t.end();
    }

    // The aircraft at 47N 122W, valid, at the given ground speed.
    static void placeAircraft(float speed)
    {
        // π/180, degrees to radians.
        constexpr double deg = 0.017453292519943295;
        // Degrees, radians and the latitude's cosine are all set together, so whichever form the
        // page reads agrees.
        gOwnLat = 47.0f;
        gOwnLon = -122.0f;
        gOwnLatRad = static_cast<float>(47.0 * deg);
        gOwnLonRad = static_cast<float>(-122.0 * deg);
        gCosOwnLat = static_cast<float>(std::cos(47.0 * deg));
        gPositionValid = 1;
        gGroundSpeed = speed;
    }
    static std::vector<std::uint8_t> navaidBody(const char* ident, std::uint8_t type, float mhz)
    {
        // Length, identifier, type, value 0.0, flags (has a frequency), the frequency: sized whole
        // and filled in place.
        const std::size_t length = std::strlen(ident);
        // One length byte, the identifier, and then ten bytes: the type, a four-byte value left at
        // zero, the flag byte, and the four-byte frequency.
        std::vector<std::uint8_t> b(1 + length + 10, 0);
        // The cast keeps only the low byte, so identifiers must be shorter than 256 chars.
        b[0] = static_cast<std::uint8_t>(length);
        std::copy(ident, ident + length, b.begin() + 1);
        b[1 + length] = type;
        b[1 + length + 5] = 1;
        // The float is copied in the host's byte order.
        std::memcpy(b.data() + 1 + length + 6, &mhz, 4);
        return b;
    }

    int fakeDatabaseWord_ = 0;  // the page only tests the database pointer for null
    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
};

TEST_F(DetailsPageTest, AirportFrequenciesRunwaysAndInformation)
{
    // Elevation 21 and magnetic variation -3.0 are expected as "Elev 21'" and "3.0W".
    auto* a = new AirportRecord(nullptr, "BOEING FIELD", "KBFI", nullptr, nullptr, 47.5f, -122.3f, -3.0f, 21, 0, 0, 2);
    const float twr[] = {118.3f, 118.0f};
    const float unicom[] = {122.95f};
    // The tower frequency has no name and is labelled TWR. Its two values are joined with ", ".
    a->addFrequency(std::make_unique<AirportFrequency>(kFreqTwr, nullptr, twr, 2));
    a->addFrequency(std::make_unique<AirportFrequency>(kFreqUnicom, "UNICOM", unicom, 1));
    // Runway ends that differ only in identifier, flags, gradient and displaced length.
    auto end = [](const char* id, std::uint16_t flags, float gradient, std::uint16_t displaced) {
        return std::make_unique<RunwayEnd>(id, flags, 0, 0, 0, 0, gradient, 0, displaced, 0, nullptr, 0, 0);
    };
    // Ends 13 and 31 are displaced 300 and 500, so the length shown is 4000 - 500 = 3500, as
    // usableRunwayLength gives. End 31 also has the -0.6 slope.
    a->addRunway(std::make_unique<Runway>("13/31", "ASP", 4000, 100, 1, end("13", kEndHasDisplacedThreshold, 0, 300),
                                          end("31", kEndHasDisplacedThreshold | kEndHasGradient, -0.6f, 500)));
    a->addRunway(std::make_unique<Runway>("14/32", "ASP", 3000, 75, 0, end("14", kEndHasGradient, 0.4f, 0), end("32", 0, 0, 0)));
    selectMapRecord(a);
    const std::vector<std::wstring> t = texts();
    EXPECT_TRUE(has(t, L"DETAILS"));
    EXPECT_TRUE(has(t, L"KBFI - Elev 21' BOEING FIELD"));
    EXPECT_TRUE(has(t, L"TWR - 118.3, 118.0"));
    // Either label is accepted for the named UNICOM frequency.
    EXPECT_TRUE(has(t, L"UNICOM - 122.95") || has(t, L"UNIC - 122.95"));
    EXPECT_TRUE(has(t, L"31-13"));
    EXPECT_TRUE(has(t, L"3500 x 100 Hard"));
    EXPECT_TRUE(has(t, L"No Lights"));
    EXPECT_TRUE(has(t, L"*** UNUSABLE ***"));
    EXPECT_TRUE(has(t, L"Mag Var: 3.0W"));
    EXPECT_TRUE(has(t, L"Slope: 31:-0.6"));
    EXPECT_TRUE(has(t, L"Lat: N47-30.00 Lon: W122-18.00"));
    // A scroll of one hides the frequency, runway and position lines checked above, while the
    // magnetic variation line stays.
    gMapView.detailsScroll = 1;
    const std::vector<std::wstring> scrolled = texts();
    EXPECT_FALSE(has(scrolled, L"TWR - 118.3, 118.0"));
    EXPECT_FALSE(has(scrolled, L"31-13"));
    EXPECT_FALSE(has(scrolled, L"Lat: N47-30.00 Lon: W122-18.00"));
    EXPECT_TRUE(has(scrolled, L"Mag Var: 3.0W"));
    a->release();
}

TEST_F(DetailsPageTest, NavaidHeaderAndFrequencyInKilohertzBelowOneMegahertz)
{
    struct Case {
        const char* ident;
        float mhz;
        std::uint8_t type;
        const wchar_t* line;
        // The type-6 case has no type text, so its header is the bare identifier.
        const wchar_t* header;  // the identifier followed by the type text, which brings its own blank
    } cases[] = {{"BF", 0.365f, 5, L"Frequency: 365 kHz", L"BF NDB"},
                 {"SEA", 113.9f, 2, L"Frequency: 113.900", L"SEA VORTAC"},
                 {"XYZ", 113.9f, 6, L"Frequency: 113.900", L"XYZ"}};
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> body = navaidBody(c.ident, c.type, c.mhz);
        auto* n = new NavaidRecord(geoAngleFromLatitude(47.5), geoAngleFromLongitude(-122.3), body.data(),
                                   static_cast<std::uint32_t>(body.size()), 2);
        // Confirms that the hand-built body parsed before it is used.
        ASSERT_TRUE(n->loaded());
        selectMapRecord(n);
        // The test drops its reference before drawing; the page reads the navaid through the map
        // selection.
        n->release();
        const std::vector<std::wstring> t = texts();
        EXPECT_TRUE(has(t, c.line)) << c.ident;
        EXPECT_TRUE(has(t, c.header)) << c.ident;
    }
}

TEST_F(DetailsPageTest, TimeToGoFollowsTheGroundSpeed)
{
    struct Case {
        // The target is placed nm / 60 degrees due north of the aircraft, one minute of latitude
        // per mile.
        double nm;
        float speed;
        const wchar_t* suffix;  // "" none
    } cases[] = {{50.1, 60.0f, L" 0:50"}, {150.2, 60.0f, L" 2:30"}, {50.1, 0.0f, L""}};
    for (const Case& c : cases) {
        placeAircraft(c.speed);
        auto* a = new AirportRecord(nullptr, "FIELD", "KXYZ", nullptr, nullptr, static_cast<float>(47.0 + c.nm / 60.0),
                                    -122.0f, 0.0f, 100, 0, 0, 2);
        selectMapRecord(a);
        a->release();
        const std::wstring expected = std::wstring(L"KXYZ - Elev 100' FIELD") + c.suffix;
        EXPECT_TRUE(has(texts(), expected)) << c.nm << " nm at " << c.speed;
    }
}

TEST_F(DetailsPageTest, InformationBoxIndicesCountTheTrafficLineAndBoxesEndAtTheSoftKeys)
{
    auto end = [](const char* id, std::uint16_t flags) {
        return std::make_unique<RunwayEnd>(id, flags, 0, 0, 0, 0, 0.0f, 0, 0, 0, nullptr, 0, 0);
    };
    for (const bool traffic : {false, true}) {
        // Only the far end's right-traffic flag changes between the two passes.
        auto* a = new AirportRecord(nullptr, "FIELD", "KXYZ", nullptr, nullptr, 47.5f, -122.3f, 3.0f, 100, 0, 0, 2);
        a->addRunway(std::make_unique<Runway>("16/34", "ASP", 3000, 75, 1, end("16", 0),
                                              end("34", traffic ? kEndRightTraffic : 0)));
        selectMapRecord(a);
        a->release();
        // Lines: [traffic,] position, mag var; a scroll of 1 hides the first of them.
        gMapView.detailsScroll = 1;
        // Without traffic the scroll hides the position line; with traffic it hides the traffic
        // line, and position stays.
        const std::vector<std::wstring> t = texts();
        EXPECT_FALSE(has(t, L"Right hand traffic to 34"));
        EXPECT_EQ(has(t, L"Lat: N47-30.00 Lon: W122-18.00"), traffic) << traffic;
        EXPECT_TRUE(has(t, L"Mag Var: 3.0E"));
        gMapView.detailsScroll = 0;
        EXPECT_EQ(has(texts(), L"Right hand traffic to 34"), traffic);
    }
    // Every box ends at the soft-key bar's top.
    softKeyTop = 200;
    texts();
    int lowest = 0;
    for (const host::DrawCall& c : recorder_->calls())
        if (c.name == "rectangle") lowest = std::max(lowest, static_cast<int>(c.args[3]));
    EXPECT_EQ(lowest, 200);
}

TEST_F(DetailsPageTest, AirspaceRecordListsItsTypeAndLimits)
{
    // Upper 3000 AGL over a lower limit of 0 MSL, which the page shows as surface.
    auto* r = new SpecialUseAirspaceRecord("R1234", nullptr, "RESTRICTED AREA", "R1234", 'R', 0, nullptr, 0, nullptr, 3000,
                                           kAltitudeAgl, 0, kAltitudeMsl, nullptr);
    selectMapRecord(r);
    r->release();
    const std::vector<std::wstring> t = texts();
    EXPECT_TRUE(has(t, L"Special Use Airspace"));
    EXPECT_TRUE(has(t, L"Restricted"));
    EXPECT_TRUE(has(t, L"Upper Limit: 3000 ft AGL"));
    EXPECT_TRUE(has(t, L"Lower Limit: surface"));
}

// The information box's lines in order: [right-hand traffic,] [fuel,] position, mag var. A scroll
// of k hides the first k lines, so each line's index is found by the scroll that hides it.
TEST_F(DetailsPageTest, InformationBoxIndicesCountTheTrafficAndFuelLines)
{
    auto end = [](const char* id, std::uint16_t flags) {
        return std::make_unique<RunwayEnd>(id, flags, 0, 0, 0, 0, 0.0f, 0, 0, 0, nullptr, 0, 0);
    };
    auto startsWith = [](const std::vector<std::wstring>& t, const std::wstring& prefix) {
        // rfind with position 0 matches only at the start, so this is a prefix test.
        return std::any_of(t.begin(), t.end(), [&](const std::wstring& s) { return s.rfind(prefix, 0) == 0; });
    };
    const std::wstring position = L"Lat: N47-30.00 Lon: W122-18.00";
    for (const bool traffic : {false, true}) {
        for (const bool fuel : {false, true}) {
            auto* a = new AirportRecord(nullptr, "FIELD", "KXYZ", nullptr, nullptr, 47.5f, -122.3f, 3.0f, 100, 0, 0, 2);
            a->addRunway(std::make_unique<Runway>("16/34", "ASP", 3000, 75, 1, end("16", 0),
                                                  end("34", traffic ? kEndRightTraffic : 0)));
            if (fuel) {
                // The fuel codes must be accepted, or the fuel line the test looks for would not
                // exist.
                ASSERT_TRUE(a->setFuelCodes("AB"));
            }
            selectMapRecord(a);
            a->release();
            const int fuelIndex = traffic ? 1 : 0;
            const int positionIndex = (traffic ? 1 : 0) + (fuel ? 1 : 0);
            // Labels failures with the combination under test.
            const std::string where = std::string(traffic ? "traffic " : "") + (fuel ? "fuel" : "");
            if (fuel) {
                gMapView.detailsScroll = fuelIndex;
                EXPECT_TRUE(startsWith(texts(), L"Fuel ")) << where;
                gMapView.detailsScroll = fuelIndex + 1;
                EXPECT_FALSE(startsWith(texts(), L"Fuel ")) << where;
            }
            gMapView.detailsScroll = positionIndex;
            EXPECT_TRUE(has(texts(), position)) << where;
            EXPECT_TRUE(has(texts(), L"Mag Var: 3.0E")) << where;
            gMapView.detailsScroll = positionIndex + 1;
            EXPECT_FALSE(has(texts(), position)) << where;
            EXPECT_TRUE(has(texts(), L"Mag Var: 3.0E")) << where;
            gMapView.detailsScroll = 0;
        }
    }
}

// ---- Nearest rows and keys over a list set up as the loader leaves it ----

class NearestRowsTest : public DetailsPageTest {
protected:
    void TearDown() override
    {
        // Releases the radio links, the list array and the records held by the test before the
        // base TearDown, and sets the page back to Boot.
        gRadioLinks[0] = nullptr;
        gRadioLinks[2] = nullptr;
        // Only the pointer array is freed here; the records are released through held_.
        delete[] gNearestList;
        gNearestList = nullptr;
        gNearestCount = 0;
        gNearestRow = 0;
        gNearestFirstRow = 0;
        gNearestState = 0;
        for (NavRecord* r : held_) r->release();
        held_.clear();
        setCurrentPage(PageId::Boot);
        DetailsPageTest::TearDown();
    }
    // The shown list: the records (the test's references kept until tear-down), row 0 highlighted.
    void showList(PageId page, std::vector<NavRecord*> records)
    {
        setCurrentPage(page);
        held_ = std::move(records);
        // The array holds raw pointers, and the references stay in held_ until TearDown. State 2
        // is the one the loader leaves when a list is ready.
        gNearestList = new NavRecord*[held_.size()];
        for (std::size_t i = 0; i < held_.size(); ++i) gNearestList[i] = held_[i];
        gNearestCount = static_cast<int>(held_.size());
        gNearestRow = 0;
        gNearestFirstRow = 0;
        gNearestState = 2;
    }
    std::vector<std::wstring> pageTexts()
    {
        // Same collection as texts(), but over the nearest page.
        recorder_->clear();
        drawNearestPage(*dc_, 0, 0, 399, 239);
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : recorder_->calls())
            if ((c.name == "drawTextAt" || c.name == "drawTextInRect") && !c.text.empty()) out.push_back(c.text);
        return out;
    }
    std::vector<NavRecord*> held_;
};

TEST_F(NearestRowsTest, NavaidFrequenciesInKilohertzBelowOneMegahertz)
{
    std::vector<NavRecord*> records;
    // An NDB on 0.35 MHz and a second navaid on 113.5 MHz, expected as "350 kHz" and "113.500".
    for (const auto& [ident, type, mhz] : {std::tuple{"RZN", std::uint8_t{5}, 0.35f}, std::tuple{"RZV", std::uint8_t{1}, 113.5f}}) {
        const std::vector<std::uint8_t> body = navaidBody(ident, type, mhz);
        auto* n = new NavaidRecord(geoAngleFromLatitude(47.5), geoAngleFromLongitude(-122.3), body.data(),
                                   static_cast<std::uint32_t>(body.size()), 2);
        ASSERT_TRUE(n->loaded());
        records.push_back(n);
    }
    showList(PageId::NearestNavaids, std::move(records));
    const std::vector<std::wstring> t = pageTexts();
    EXPECT_TRUE(has(t, L"350 kHz"));
    EXPECT_TRUE(has(t, L"113.500"));
}

// An ASOS on 108.200 is a NAV frequency: the SL40 (COM only) sends nothing, SL30-1 sets its NAV.
TEST_F(NearestRowsTest, WeatherFrequencyInTheNavBandTunesOnlyANavRadio)
{
    auto* a = new AirportRecord(nullptr, "FIELD", "KXYZ", nullptr, nullptr, 47.5f, -122.3f, 0.0f, 100, 0, 0, 2);
    const float asos[] = {108.2f};
    a->addFrequency(std::make_unique<AirportFrequency>(kFreqAsos, nullptr, asos, 1));
    showList(PageId::NearestWeatherFreq, {a});
    // Each link writes its pending output to the port only on its own turn, so the turns show
    // which radio was tuned.
    RadioLink sl30(kRadioSl30First), sl40(kRadioSl40);
    gRadioLinks[kRadioSl30First] = &sl30;
    gRadioLinks[kRadioSl40] = &sl40;
    RecordingPort port;
    // Tuning returns 0 even when the chosen radio can't take the frequency.
    EXPECT_EQ(tuneNearestWeatherFrequency(kRadioSl40), 0);
    // Neither link has output after the SL40 request.
    sl40.writeTurn(port);
    sl30.writeTurn(port);
    EXPECT_TRUE(port.take().empty());
    // After tuning SL30-1, the SL40 still sends nothing, and the SL30 sends exactly one sentence.
    EXPECT_EQ(tuneNearestWeatherFrequency(kRadioSl30First), 0);
    sl40.writeTurn(port);
    EXPECT_TRUE(port.take().empty());
    sl30.writeTurn(port);
    const std::vector<std::string> sent = port.take();
    ASSERT_EQ(sent.size(), 1u);
    // NAV standby (message 28) on 108.200 ("<8"), mode '0'.
    EXPECT_EQ(sent[0].rfind("$PMRRV28<80", 0), 0u) << sent[0];
}

// A load with no database leaves an empty list, never the last load's count.
TEST(NearestLoad, NoDatabaseEmptiesTheList)
{
    gNavDatabase.store(nullptr);
    // Starts with a nonzero count and a live array, so a stale count or a leftover array would
    // fail the checks.
    gNearestList = new NavRecord*[3]{};
    gNearestCount = 3;
    // Runs without the fixture, so no database pointer is set other than the null stored above.
    loadNearestAirports();
    EXPECT_EQ(gNearestCount.load(), 0);
    EXPECT_EQ(gNearestList, nullptr);
}

}  // namespace map_details_nearest_test
