// The airspace layer on writer-made nav.db files with recorded drawing calls (letter order, second
// pass, blinking, labels, chains, circles, the draw cache) and the built-in special areas.

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "map/airspace_layer.h"
#include "map/map_view.h"
#include "navdb/airspace_record.h"
#include "navdb/built_in_airspaces.h"
#include "navdb/database_manager.h"
#include "navdb/geo_angle.h"
#include "navdb/nav_database.h"
#include "navdb/nav_record_factory.h"
#include "navdb/obj_buf.h"
#include "navdb/writer/nav_db_writer.h"
#include "plan/map_projection.h"
#include "plan/map_selection.h"
#include "plan/map_view_state.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "support/unit_root_fixture.h"
#include "support/writer_nav_db.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace map_airspace_layer_test {

// The test centre: own position and every test circle are placed relative to this latitude and
// longitude, and open() queries a box of plus or minus one degree of latitude and 1.5 degrees of
// longitude around it.
constexpr float kAirspaceTestLat = 47.45f;
constexpr float kAirspaceTestLon = -122.31f;
// One nautical mile is one arc minute of latitude, so 1/60 degree; east offsets are additionally
// divided by the cosine of the latitude.
constexpr double kAirspaceTestDegPerNm = 1.0 / 60.0;

// ---- Record bodies, byte by byte from the airspace body layout ----

class AirspaceTestBytes {
public:
    // Appends one byte; every writer returns *this so a body can be built as one chain of calls.
    AirspaceTestBytes& u8(unsigned v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    // Little-endian: the low byte goes first, so 0x1234 is written as 0x34 then 0x12.
    AirspaceTestBytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
    // Written as two little-endian halves, so the whole value is little-endian; a negative value
    // goes through its two's complement bits, e.g. -1 gives four 0xFF bytes.
    AirspaceTestBytes& i32(std::int32_t v)
    {
        const auto u = static_cast<std::uint32_t>(v);
        return u16(u & 0xFFFF).u16(u >> 16);
    }
    // The float's bit pattern is copied with memcpy and written as an int32, so the body holds the
    // raw IEEE bits in little-endian order.
    AirspaceTestBytes& f32(float f)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return i32(static_cast<std::int32_t>(bits));
    }
    // One length byte, then the characters with no terminator; an empty string writes a single
    // zero byte.
    AirspaceTestBytes& str(const std::string& s)
    {
        u8(static_cast<unsigned>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // Latitude first, then longitude, each converted to the database's integer angle by the same
    // helpers the code under test uses.
    AirspaceTestBytes& position(double lat, double lon)
    {
        return i32(geoAngleFromLatitude(lat)).i32(geoAngleFromLongitude(lon));
    }
    // The body built so far; callers take it when the chain ends.
    std::vector<std::uint8_t> bytes;
};

// One boundary element: circles carry a radius, points do not (see airspaceTestBody).
struct AirspaceTestShape {
    int type = kBoundaryCircle;  // kBoundaryCircle or kBoundaryPoint
    double lat = 0, lon = 0;     // degrees
    float radius = 0.0f;         // nm
};

// The defaults give a class C area from 0 AGL up to 4000 MSL; the second-pass cases rely on this
// 4000 ft ceiling (1500 ft inside it, 4500 ft above it).
struct AirspaceTestArea {
    int subtype = kAirspaceClass;
    char letter = 'C';
    std::int32_t ceiling = 4000;
    unsigned ceilingRef = kAltitudeMsl;
    std::int32_t floor = 0;
    unsigned floorRef = kAltitudeAgl;
    std::vector<AirspaceTestShape> shapes;
};

// Serialises an area in field order: subtype, "ID", the byte 'B', an empty string and a zero byte,
// then ceiling and floor with their reference bytes, a 16-bit shape count, the shapes, and a tail
// that differs by subtype.
std::vector<std::uint8_t> airspaceTestBody(const AirspaceTestArea& a)
{
    AirspaceTestBytes b;
    b.u8(static_cast<unsigned>(a.subtype)).str("ID").u8('B').str("").u8(0);
    b.i32(a.ceiling).u8(a.ceilingRef).i32(a.floor).u8(a.floorRef);
    b.u16(static_cast<unsigned>(a.shapes.size()));
    for (const AirspaceTestShape& s : a.shapes) {
        // Every shape starts with its type byte and position; only a circle is followed by its
        // float radius.
        b.u8(static_cast<unsigned>(s.type)).position(s.lat, s.lon);
        if (s.type == kBoundaryCircle) b.f32(s.radius);
    }
    // Class areas end with a zero byte, the letter, a zero byte and a float 0; all other subtypes
    // end with the string "ZSE", the letter and an empty string.
    if (a.subtype == kAirspaceClass)
        b.u8(0).u8(static_cast<unsigned>(a.letter)).u8(0).f32(0.0f);
    else
        b.str("ZSE").u8(static_cast<unsigned>(a.letter)).str("");
    return b.bytes;
}

// A circle of radius nm whose centre lies east and north of the test centre (nm).
AirspaceTestShape airspaceTestCircle(double eastNm, double northNm, float radius)
{
    // Example: northNm 2 adds 2/60 = 0.0333 degree; eastNm 3 adds 0.05 / cos(47.45 degrees), about
    // 0.05 / 0.676 = 0.074 degree of longitude.
    const double lat = kAirspaceTestLat + northNm * kAirspaceTestDegPerNm;
    const double lon = kAirspaceTestLon + eastNm * kAirspaceTestDegPerNm / std::cos(kAirspaceTestLat * 0.017453292);
    return {kBoundaryCircle, lat, lon, radius};
}

// Decodes a body with the kind-3 decoder, the same kind open() writes; returns nullptr when
// decoding fails or yields an unloaded record, which is then released. A non-null result carries a
// reference the caller must release.
NavRecord* airspaceTestDecode(const AirspaceTestArea& a)
{
    const std::vector<std::uint8_t> body = airspaceTestBody(a);
    NavDecodeContext context;
    context.kind = 3;
    ObjBufReader reader(body.data(), static_cast<std::uint32_t>(body.size()));
    // navRecordDecoder returns the decoding function for the kind, which is then called on the
    // reader over the body bytes.
    NavRecord* r = navRecordDecoder(3)(context, reader);
    if (r && !r->loaded()) {
        r->release();
        return nullptr;
    }
    return r;
}

// ---- Limits labels ----

struct AirspaceLabelCase {
    const char* name;
    AirspaceTestArea area;
    // Expected drawn strings in the order they are drawn; there are two entries when the area has
    // no type letter.
    std::vector<std::wstring> texts;  // ceiling, floor, letters (when any)
};

// Only a recording draw context is needed: the label is drawn directly at a fixed point, with no
// map view or database.
class AirspaceLabelTable : public ::testing::TestWithParam<AirspaceLabelCase> {
protected:
    void SetUp() override
    {
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(200, 100));
        createGdiResources(*dc_);
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
    }
    void TearDown() override { deleteGdiResources(); }
    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
};

// Draws the label centred on (100, 50), collects the texts actually drawn and checks for a single
// horizontal divider line at y 50 in pen 1.
TEST_P(AirspaceLabelTable, CeilingOverFloorWithLetters)
{
    const AirspaceLabelCase& c = GetParam();
    NavRecord* r = airspaceTestDecode(c.area);
    ASSERT_NE(r, nullptr);
    drawAirspaceLabel(*dc_, static_cast<const AirspaceRecord&>(*r), 100, 50);
    r->release();
    std::vector<std::wstring> drawn;
    int lines = 0;
    for (const host::DrawCall& call : recorder_->calls()) {
        // Calls flagged kCalcRect only measure text, so they are skipped; otherwise each measured
        // string would appear twice.
        if (call.name == "drawTextInRect" && !(call.args[4] & host::dt::kCalcRect)) drawn.push_back(call.text);
        if (call.name == "drawTextAt") drawn.push_back(call.text);
        if (call.name == "line") {
            ++lines;
            EXPECT_EQ(call.args.size(), 4u);
            EXPECT_EQ(call.args[1], 50);
            EXPECT_EQ(call.args[3], 50);
            EXPECT_EQ(call.pen, gGdi.pens[1]);
        }
        if (call.name == "drawTextInRect" && !(call.args[4] & host::dt::kCalcRect) && call.text == c.texts[0]) {
            // The ceiling text rectangle must end at y 49, directly above the divider at y 50.
            EXPECT_EQ(call.args[3], 49);  // the ceiling's bottom one pixel above the line
        }
    }
    EXPECT_EQ(drawn, c.texts);
    EXPECT_EQ(lines, 1);
}

// Gives every label case a single one-mile circle at the centre so the record decodes; only the
// limits and letter vary between cases.
AirspaceTestArea airspaceLabelArea(int subtype, char letter, std::int32_t ceiling, unsigned ceilingRef,
                                   std::int32_t floor, unsigned floorRef)
{
    AirspaceTestArea a;
    a.subtype = subtype;
    a.letter = letter;
    a.ceiling = ceiling;
    a.ceilingRef = ceilingRef;
    a.floor = floor;
    a.floorRef = floorRef;
    a.shapes = {airspaceTestCircle(0, 0, 1.0f)};
    return a;
}

// Worked values from the table: 17999 shows as 179 and 1250 as 12 (hundreds of feet, cut off),
// 18000 with reference 4 as FL180, a floor of 0 as SFC, ceiling reference 3 as UNLTD and floor
// reference 0 as an empty string; subtype 1 letters A, C and D become AL, CA and DA.
INSTANTIATE_TEST_SUITE_P(
    Table, AirspaceLabelTable,
    ::testing::Values(
        AirspaceLabelCase{"RestrictedAmslOverSurface", airspaceLabelArea(1, 'R', 17999, 1, 0, 2), {L"179", L"SFC", L"R"}},
        AirspaceLabelCase{"ClassBFlightLevel", airspaceLabelArea(0, 'B', 18000, 4, 0, 4), {L"FL180", L"SFC", L"B"}},
        AirspaceLabelCase{"AlertUnlimited", airspaceLabelArea(1, 'A', 0, 3, 500, 1), {L"UNLTD", L"5", L"AL"}},
        AirspaceLabelCase{"CautionAgl", airspaceLabelArea(1, 'C', 2500, 2, 1250, 2), {L"25", L"12", L"CA"}},
        AirspaceLabelCase{"DangerFlightLevels", airspaceLabelArea(1, 'D', 24000, 4, 18000, 4), {L"FL240", L"FL180", L"DA"}},
        AirspaceLabelCase{"NoTypeLetter", airspaceLabelArea(1, 0, 3000, 1, 0, 1), {L"30", L"SFC"}},
        AirspaceLabelCase{"UndefinedFloor", airspaceLabelArea(0, 'D', 2600, 1, 100, 0), {L"26", L"", L"D"}}),
    [](const ::testing::TestParamInfo<AirspaceLabelCase>& info) { return std::string(info.param.name); });

// ---- The layer ----

class AirspaceLayerTest : public UnitRootFixture {
protected:
    // Puts own position at the test centre, north-up with track 0 at map scale 10, with no AHRS
    // and no GPS fix, so no altitude is known until a test supplies one.
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        setCurrentPage(PageId::Map);
        initMapView(*dc_, 0, 0, 399, 239);
        gMapView.northUp.store(1);
        gOwnLat = kAirspaceTestLat;
        gOwnLon = kAirspaceTestLon;
        // The radian values use the same degree factor as airspaceTestCircle, so circles and own
        // position agree.
        gOwnLatRad = kAirspaceTestLat * 0.017453292f;
        gOwnLonRad = kAirspaceTestLon * 0.017453292f;
        gCosOwnLat = std::cos(kAirspaceTestLat * 0.017453292f);
        gTrack = 0.0f;
        // Called only after own position and track are set, and before the scale is applied.
        updateMapCentre();
        setMapScale(10);
        gAhrsCurrent = 0;
        gGpsFixValid = 0;
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
    }
    // Resets every global the tests change (grid mode, blink, AHRS, baro altitude) so later tests
    // start from the SetUp state.
    void TearDown() override
    {
        clearMapSelection();
        gNavDatabase.store(nullptr);
        freeMapView();
        db_.reset();
        deleteGdiResources();
        gMapGridMode = 0;
        gBlinkOn = 0;
        gAhrsCurrent = 0;
        gBaroAltitude = 0;
        setCurrentPage(PageId::Boot);
        UnitRootFixture::TearDown();
    }

    // Writes one kind-3 record per area into a fresh nav.db, installs it, then fills the map
    // view's airspace list with a query around the test centre.
    void open(const std::vector<AirspaceTestArea>& areas)
    {
        NavDbWriter w;
        for (const AirspaceTestArea& a : areas) {
            // Extremes start inverted so the first shape sets all four sides.
            double s = 90, n = -90, west = 180, e = -180;
            for (const AirspaceTestShape& sh : a.shapes) {
                // Each shape's box is padded by twice its radius in degrees: a 1 nm circle adds
                // 2/60, about 0.033 degree, on every side; points, with radius 0, add nothing.
                const double r = sh.radius * kAirspaceTestDegPerNm * 2.0;
                s = std::min(s, sh.lat - r);
                n = std::max(n, sh.lat + r);
                west = std::min(west, sh.lon - r);
                e = std::max(e, sh.lon + r);
            }
            w.addBoxDegrees(3, s, n, west, e, airspaceTestBody(a));
        }
        installWriterNavDb(w, flash("nav.db"), db_);
        MapView& v = gMapView;
        queryMapAirspaces(kAirspaceTestLat + 1.0f, kAirspaceTestLon - 1.5f, kAirspaceTestLat - 1.0f,
                          kAirspaceTestLon + 1.5f, v.airspaceRecords, v.airspaceCount);
    }
    // The database records of the list (built-in areas, far away, never listed here).
    void draw()
    {
        // Clears earlier calls so named() and labelTexts() see only this frame, and advances the
        // view's frame counter before drawing.
        recorder_->clear();
        gMapView.frameCounter.fetch_add(1);
        drawAirspaceLayer(*dc_, 0, 0, 0, 0);
    }
    // Keeps the recorded calls with this name in their drawing order, which the ordering tests
    // rely on.
    std::vector<host::DrawCall> named(const char* name) const
    {
        std::vector<host::DrawCall> out;
        for (const host::DrawCall& c : recorder_->calls())
            if (c.name == name) out.push_back(c);
        return out;
    }
    // Uses the same filter as the label table: measuring calls are left out.
    std::vector<std::wstring> labelTexts() const
    {
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : recorder_->calls())
            if ((c.name == "drawTextInRect" && !(c.args[4] & host::dt::kCalcRect)) || c.name == "drawTextAt")
                out.push_back(c.text);
        return out;
    }
    // Publishes AHRS data with a valid altitude and marks it current; the feet themselves go into
    // gBaroAltitude, not into the published record.
    void setAhrsAltitude(int feet)
    {
        AhrsData ahrs;
        ahrs.altitudeValid = true;
        gAhrsData.publish(ahrs);
        gAhrsCurrent = 1;
        gBaroAltitude = feet;
    }
    // True when the call used the GDI pen at this index.
    static bool pen(const host::DrawCall& c, int index) { return c.pen == gGdi.pens[static_cast<std::size_t>(index)]; }
    // Ellipse centre y of a call.
    static long long centreY(const host::DrawCall& c) { return (c.args[1] + c.args[3]) / 2; }

    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
    std::unique_ptr<NavDatabase> db_;
};

// Fields not passed keep the AirspaceTestArea defaults, including the 4000 MSL ceiling and 0
// floor.
AirspaceTestArea airspaceTestArea(int subtype, char letter, std::vector<AirspaceTestShape> shapes,
                                  unsigned floorRef = kAltitudeAgl)
{
    AirspaceTestArea a;
    a.subtype = subtype;
    a.letter = letter;
    a.shapes = std::move(shapes);
    a.floorRef = floorRef;
    return a;
}

// Four 0.4 nm circles 3 nm east of the centre at -1.5, -0.5, 0.5 and 1.5 nm north, listed P, R, B,
// C; the y order of the ellipses shows C, B, R, P drawing order.
TEST_F(AirspaceLayerTest, LettersDrawInTheOrderCBRWithProhibitedLast)
{
    // Listed P, R, B, C, all east of the track line; each at its own latitude.
    open({airspaceTestArea(1, 'P', {airspaceTestCircle(3, -1.5, 0.4f)}),
          airspaceTestArea(1, 'R', {airspaceTestCircle(3, -0.5, 0.4f)}),
          airspaceTestArea(0, 'B', {airspaceTestCircle(3, 0.5, 0.4f)}),
          airspaceTestArea(0, 'C', {airspaceTestCircle(3, 1.5, 0.4f)})});
    // All four boxes fall inside the query box built by open().
    ASSERT_EQ(gMapView.airspaceCount, 4);
    draw();
    const std::vector<host::DrawCall> e = named("ellipse");
    ASSERT_EQ(e.size(), 4u);
    // C is northmost (smallest y), P southmost.
    EXPECT_TRUE(pen(e[0], 49));
    EXPECT_TRUE(pen(e[1], 48));
    EXPECT_TRUE(pen(e[2], 11));
    EXPECT_TRUE(pen(e[3], 11));
    EXPECT_LT(centreY(e[0]), centreY(e[1]));
    EXPECT_LT(centreY(e[1]), centreY(e[2]));
    EXPECT_LT(centreY(e[2]), centreY(e[3]));
    // Every outline is drawn with brush 2.
    for (const host::DrawCall& c : e) EXPECT_EQ(c.brush, gGdi.brushes[2]);
    // With track 0 the track line runs north through the centre; the circles reach only from 2.6
    // to 3.4 nm east, so none crosses it.
    EXPECT_TRUE(labelTexts().empty());  // none lies across the track line
}

// Fields for one second-pass case: the area's letter, subtype and floor reference, the altitude to
// set, the blink state, the expected ellipse pens and whether a label is drawn.
struct AirspaceSecondPassCase {
    const char* name;
    char letter;
    int subtype;
    unsigned floorRef;
    int altitude;  // -1: no altitude
    int blink;
    std::vector<int> pens;  // the ellipses' pens in order
    bool label;
};

// Combines the layer fixture with a parameter so each table row runs with the full map setup.
class AirspaceSecondPassTable : public AirspaceLayerTest, public ::testing::WithParamInterface<AirspaceSecondPassCase> {};

// One 1 nm circle centred 2 nm north lies across the track line ahead; the pens show whether a
// second outline follows the first.
TEST_P(AirspaceSecondPassTable, AcrossTheTrackLine)
{
    const AirspaceSecondPassCase& c = GetParam();
    open({airspaceTestArea(c.subtype, c.letter, {airspaceTestCircle(0, 2, 1.0f)}, c.floorRef)});
    if (c.altitude >= 0) setAhrsAltitude(c.altitude);
    gBlinkOn = c.blink;
    draw();
    const std::vector<host::DrawCall> e = named("ellipse");
    ASSERT_EQ(e.size(), c.pens.size());
    for (std::size_t i = 0; i < e.size(); ++i) EXPECT_TRUE(pen(e[i], c.pens[i])) << i;
    const std::vector<std::wstring> texts = labelTexts();
    EXPECT_EQ(!texts.empty(), c.label);
    if (c.label) {
        // The ceiling of 4000 is the first label text, shown as 40.
        EXPECT_EQ(texts[0], L"40");
    }
    // The label follows the last outline.
    if (c.label && c.pens.size() == 2) {
        const auto all = recorder_->calls();
        std::size_t lastEllipse = 0, firstText = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].name == "ellipse") lastEllipse = i;
            if (!firstText && all[i].name == "drawTextInRect") firstText = i;
        }
        EXPECT_GT(firstText, lastEllipse);
    }
}

// Prohibited at 1500 ft redraws in pen 11 with blink on and pen 2 with blink off, but not at 4500
// ft, above the ceiling; restricted at exactly 4000 ft still gets pen 15; C and D without altitude
// get pen 15; unlimited or undefined floors never get a second outline.
INSTANTIATE_TEST_SUITE_P(
    Table, AirspaceSecondPassTable,
    ::testing::Values(
        AirspaceSecondPassCase{"ProhibitedBlinksRed", 'P', 1, kAltitudeAgl, 1500, 1, {11, 11}, true},
        AirspaceSecondPassCase{"ProhibitedBlinksBlack", 'P', 1, kAltitudeAgl, 1500, 0, {11, 2}, true},
        AirspaceSecondPassCase{"ProhibitedAboveCeiling", 'P', 1, kAltitudeAgl, 4500, 1, {11}, true},
        AirspaceSecondPassCase{"RestrictedHighlighted", 'R', 1, kAltitudeMsl, 4000, 0, {11, 15}, true},
        AirspaceSecondPassCase{"ClassCWithoutAltitude", 'C', 0, kAltitudeAgl, -1, 0, {49, 15}, true},
        AirspaceSecondPassCase{"FlightLevelFloorWithoutAltitude", 'D', 0, kAltitudeFlightLevel, -1, 0, {48, 15}, true},
        AirspaceSecondPassCase{"UnlimitedFloorNeverSecond", 'C', 0, kAltitudeUnlimited, 1500, 0, {49}, true},
        AirspaceSecondPassCase{"UndefinedFloorNeverSecond", 'B', 0, kAltitudeUndefined, -1, 0, {48}, true}),
    [](const ::testing::TestParamInfo<AirspaceSecondPassCase>& info) { return std::string(info.param.name); });

// Without the AHRS the GPS antenna altitude decides: metres for unit 'M', feet for any other
// unit. 1300 m (4265 ft) lies above a 4000 ft ceiling (no second pass); 1300 ft inside it.
TEST_F(AirspaceLayerTest, GpsAltitudeInMetresOnlyForUnitM)
{
    // A restricted area with an MSL floor, 2 nm ahead on the track line.
    open({airspaceTestArea(1, 'R', {airspaceTestCircle(0, 2, 1.0f)}, kAltitudeMsl)});
    struct {
        char unit;
        std::size_t ellipses;
    } const cases[] = {{'M', 1}, {'F', 2}, {'f', 2}, {0, 2}};
    // AHRS stays off from SetUp, so the GPS fix is the only altitude source here.
    gGpsFixValid = 1;
    for (const auto& c : cases) {
        GpsFixRecord fix;
        fix.fixQuality = 1;
        fix.antennaAltitudePresent = 1;
        fix.antennaAltitude = 1300.0f;
        fix.altitudeUnit = c.unit;
        {
            // The fix is shared state, so it is written only under its mutex.
            std::lock_guard lock(gGpsFixMutex);
            gGpsFix = fix;
        }
        draw();
        EXPECT_EQ(named("ellipse").size(), c.ellipses) << "unit " << static_cast<int>(c.unit);
    }
    {
        std::lock_guard lock(gGpsFixMutex);
        gGpsFix = GpsFixRecord{};
    }
    gGpsFixValid = 0;
}

// C lies 2 nm north, crossing the track line, and R 2 nm south; the first listed record is
// selected, and which one that is is taken from the record rather than assumed.
TEST_F(AirspaceLayerTest, CursorOrPanLeavesOnlyTheCursorAirspaceLabelled)
{
    open({airspaceTestArea(0, 'C', {airspaceTestCircle(0, 2, 1.0f)}),
          airspaceTestArea(1, 'R', {airspaceTestCircle(0, -2, 1.0f)})});
    MapView& v = gMapView;
    ASSERT_EQ(v.airspaceCount, 2);
    NavRecord* chosen = v.airspaceRecords[0];
    const bool chosenIsC = static_cast<const AirspaceRecord*>(chosen)->subtype() == kAirspaceClass;
    selectMapRecord(chosen);

    // While panning both outlines are drawn but no label, even for the C area that crosses the
    // track line.
    v.panActive = 1;
    draw();
    EXPECT_EQ(named("ellipse").size(), 2u);
    EXPECT_TRUE(labelTexts().empty());
    v.panActive = 0;

    // With the cursor shown, the chosen area is outlined a third time in pen 30 and its letter is
    // the last of three label texts.
    v.cursorShown = 1;
    draw();
    const std::vector<host::DrawCall> e = named("ellipse");
    ASSERT_EQ(e.size(), 3u);
    EXPECT_TRUE(pen(e[2], 30));
    EXPECT_TRUE(pen(e[chosenIsC ? 0 : 1], 49));
    const std::vector<std::wstring> texts = labelTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2], chosenIsC ? L"C" : L"R");
    v.cursorShown = 0;
}

// 150 points in a gentle wave from 0.05 to about 0.125 degree east; the chain is drawn as 99
// points, then the remaining 51 plus the 99th point repeated, so 52, joining the two lines.
TEST_F(AirspaceLayerTest, ChainOf150PointsDrawsAs99ThenTheRestJoined)
{
    AirspaceTestArea a = airspaceTestArea(0, 'D', {});
    for (int i = 0; i < 150; ++i)
        a.shapes.push_back({kBoundaryPoint, kAirspaceTestLat + 0.02 * std::sin(i * 0.05),
                            kAirspaceTestLon + 0.05 + 0.0005 * i, 0.0f});
    open({a});
    draw();
    const std::vector<host::DrawCall> p = named("polyline");
    ASSERT_EQ(p.size(), 2u);
    ASSERT_EQ(p[0].args.size(), 2u * 99);
    ASSERT_EQ(p[1].args.size(), 2u * 52);
    // Entries 196 and 197 hold x and y of point index 98, the last of the first polyline, which
    // starts the second.
    EXPECT_EQ(p[1].args[0], p[0].args[196]);
    EXPECT_EQ(p[1].args[1], p[0].args[197]);
    // The class D outline uses pen 48, as in the second-pass table.
    EXPECT_TRUE(pen(p[0], 48));
}

// After one draw the record's cache holds the projected points, stamped with the view origin's
// generation.
TEST_F(AirspaceLayerTest, CacheIsRebuiltOnlyWhenTheOriginGenerationChanges)
{
    open({airspaceTestArea(0, 'C', {airspaceTestCircle(3, 0, 1.0f)})});
    draw();
    MapView& v = gMapView;
    AirspaceLayerCache* cache = airspaceLayerCache(v.airspaceRecords[0]);
    ASSERT_NE(cache, nullptr);
    ASSERT_NE(cache->points, nullptr);
    const int generation = cache->originGeneration;
    EXPECT_EQ(generation, v.airspaceOrigin.generation);
    // Mark the cached centre: a rebuild would overwrite it.
    const LayerOffset kept = cache->points[0];
    // The cached centre is shifted by 2048 so a rebuild would show up as the original value coming
    // back.
    cache->points[0].x += 1024 * 2;
    // Same generation: the shifted point must survive the draw.
    draw();
    EXPECT_EQ(cache->originGeneration, generation);
    EXPECT_EQ(cache->points[0].x, kept.x + 2048);
    // Resetting the origin advances the generation by one, so the next draw rebuilds the points
    // and restores the centre.
    resetLayerCacheOrigin(&v.airspaceOrigin);
    draw();
    EXPECT_EQ(cache->originGeneration, generation + 1);
    EXPECT_EQ(cache->points[0].x, kept.x);
}

TEST_F(AirspaceLayerTest, RecordListedTwiceIsDrawnOnce)
{
    open({airspaceTestArea(0, 'C', {airspaceTestCircle(3, 0, 1.0f)})});
    MapView& v = gMapView;
    ASSERT_EQ(v.airspaceCount, 1);
    // Replaces the list with one holding the same record twice; addRef gives the second entry its
    // own reference.
    auto** twice = new NavRecord*[2];
    twice[0] = twice[1] = v.airspaceRecords[0];
    twice[1]->addRef();
    delete[] v.airspaceRecords;
    v.airspaceRecords = twice;
    v.airspaceCount = 2;
    draw();
    // The duplicate entry must not produce a second outline.
    EXPECT_EQ(named("ellipse").size(), 1u);
}

// Outside grid mode a circle is one ellipse; in grid mode it is a 73-point polyline whose last
// point, entries 144 and 145, repeats the first.
TEST_F(AirspaceLayerTest, CirclesAreEllipsesOutsideGridModeAndPolylinesInIt)
{
    open({airspaceTestArea(0, 'C', {airspaceTestCircle(3, 0, 1.0f)})});
    draw();
    ASSERT_EQ(named("ellipse").size(), 1u);
    EXPECT_TRUE(named("polyline").empty());
    gMapGridMode = 1;
    draw();
    EXPECT_TRUE(named("ellipse").empty());
    const std::vector<host::DrawCall> p = named("polyline");
    ASSERT_EQ(p.size(), 1u);
    ASSERT_EQ(p[0].args.size(), 2u * 73);
    EXPECT_EQ(p[0].args[0], p[0].args[144]);
    EXPECT_EQ(p[0].args[1], p[0].args[145]);

    // The direct projection: 73 points around the centre, the last closing the circle.
    recorder_->clear();
    AirspaceScreenBounds bounds;
    // Radius 2 units at 10 pixels per unit around (200, 120): the first point is due north at y
    // 120 - 20 = 100, and the last returns to x 200.
    drawProjectedCircle(*dc_, kAirspaceTestLat, kAirspaceTestLon, 2.0f, 10.0f, 200, 120, bounds);
    const std::vector<host::DrawCall> q = named("polyline");
    ASSERT_EQ(q.size(), 1u);
    ASSERT_EQ(q[0].args.size(), 2u * 73);
    EXPECT_EQ(q[0].args[0], 200);
    EXPECT_EQ(q[0].args[1], 100);  // north: 2 units x 10 pixels
    EXPECT_EQ(q[0].args[144], 200);
    // Drawing anything marks the screen bounds as used.
    EXPECT_TRUE(bounds.any);
}

// Angles come back in radians, so they are multiplied by 57.29578 to compare in degrees.
TEST(AirspaceArcAngles, FiveDegreeStepsWithTheExactEnd)
{
    float a[73];
    // Clockwise 350 to 12: 350, 355, 360, 365, 370, then the end (372 degrees).
    const int n = airspaceArcAngles(350.0f, 12.0f, 1, a);
    // 350, 355, 360, 365 and 370 plus the end, unwrapped to 372, make six.
    ASSERT_EQ(n, 6);
    EXPECT_NEAR(a[0] * 57.29578f, 350.0f, 1e-3f);
    EXPECT_NEAR(a[4] * 57.29578f, 370.0f, 1e-3f);
    EXPECT_NEAR(a[5] * 57.29578f, 372.0f, 1e-3f);
    // Counter-clockwise 12 to 350 goes down through 0: 372, 367, ..., 352, then 350.
    const int m = airspaceArcAngles(12.0f, 350.0f, -1, a);
    // Counter-clockwise the start is unwrapped to 372 and the steps go 372, 367, 362, 357, 352,
    // then the exact end 350.
    ASSERT_EQ(m, 6);
    EXPECT_NEAR(a[0] * 57.29578f, 372.0f, 1e-3f);
    EXPECT_NEAR(a[4] * 57.29578f, 352.0f, 1e-3f);
    EXPECT_NEAR(a[5] * 57.29578f, 350.0f, 1e-3f);
    // Nearly a whole turn is capped at 73 points; equal angles give the end alone.
    EXPECT_EQ(airspaceArcAngles(0.0f, 1.0f, -1, a), 73);
    EXPECT_EQ(airspaceArcAngles(30.0f, 30.0f, 1, a), 1);
}

// Recreates the built-in areas, then queries a box from 38 to 48 N and 76 to 123 W that holds both
// the test database record and the DC areas.
TEST_F(AirspaceLayerTest, MapQueryListsTheEnabledBuiltInAreasAfterTheDatabaseRecords)
{
    releaseBuiltInAirspaces();
    createBuiltInAirspaces();
    open({airspaceTestArea(0, 'C', {airspaceTestCircle(3, 0, 1.0f)})});
    std::vector<std::string> codes;
    auto query = [&] {
        MapView& v = gMapView;
        queryMapAirspaces(48.0f, -123.0f, 38.0f, -76.0f, v.airspaceRecords, v.airspaceCount);
        codes.clear();
        for (int i = 0; i < v.airspaceCount; ++i) {
            const char* code = static_cast<const AirspaceRecord*>(v.airspaceRecords[i])->code();
            codes.push_back(code ? code : "-");
        }
    };
    query();
    // The database record, which has no code and so shows as "-", comes first, then the built-ins
    // in table order.
    EXPECT_EQ(codes, (std::vector<std::string>{"-", "DCSFRA60", "DCSFRA30", "DCLEESBURG", "P40EXP"}));
    // Turning P40 off takes effect only through updateBuiltInAirspaceEnables.
    gP40ExpandedTfr = 0;
    updateBuiltInAirspaceEnables();
    query();
    EXPECT_EQ(codes, (std::vector<std::string>{"-", "DCSFRA60", "DCSFRA30", "DCLEESBURG"}));
    gP40ExpandedTfr = 1;
    updateBuiltInAirspaceEnables();
    // Without a database the list stays as it is.
    gNavDatabase.store(nullptr);
    NavRecord** before = gMapView.airspaceRecords;
    queryMapAirspaces(40.0f, -78.5f, 38.0f, -76.0f, gMapView.airspaceRecords, gMapView.airspaceCount);
    EXPECT_EQ(gMapView.airspaceRecords, before);
    // Four is the count from the previous query: the database record and three built-ins.
    EXPECT_EQ(gMapView.airspaceCount, 4);
    releaseBuiltInAirspaces();
}

// ---- Built-in areas ----

class BuiltInAirspacesTest : public ::testing::Test {
protected:
    // Each built-in test starts with no built-in areas and no database, so the areas are made from
    // the table alone.
    void SetUp() override
    {
        releaseBuiltInAirspaces();
        gNavDatabase.store(nullptr);
    }
    // Releases the areas and turns both flags back on so other tests see all four enabled.
    void TearDown() override
    {
        releaseBuiltInAirspaces();
        gP40ExpandedTfr = 1;
        gDcLeesburgTfr = 1;
    }
    // Record of slot i, cast to the special-use type the built-ins are made as.
    static const SpecialUseAirspaceRecord& area(int i)
    {
        return *static_cast<const SpecialUseAirspaceRecord*>(gBuiltInAirspaces.slots[static_cast<std::size_t>(i)].record);
    }
    // Collects the codes of up to four hits and releases the reference each found record carries.
    static std::vector<std::string> codesIn(float north, float west, float south, float east)
    {
        NavRecord* found[4] = {};
        const int n = queryBuiltInAirspaces(north, west, south, east, found);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            out.push_back(static_cast<const AirspaceRecord*>(found[i])->code());
            found[i]->release();
        }
        return out;
    }
};

// Bearing (degrees clockwise from north) by the spherical initial-course formula.
double builtInTestBearing(double lat1, double lon1, double lat2, double lon2)
{
    // Atan2 gives -180 to 180 degrees; adding 360 to negatives maps the result to 0 to 360.
    const double r = 3.141592653589793 / 180.0;
    const double y = std::sin((lon2 - lon1) * r) * std::cos(lat2 * r);
    const double x = std::cos(lat1 * r) * std::sin(lat2 * r) - std::sin(lat1 * r) * std::cos(lat2 * r) * std::cos((lon2 - lon1) * r);
    double b = std::atan2(y, x) / r;
    if (b < 0) b += 360.0;
    return b;
}

// Checks the four areas against the expected table, then the geometry: the two SFRA circles and
// P-40 as single circles, and Leesburg as two arcs joined by two segments.
TEST_F(BuiltInAirspacesTest, MadeWithoutNavDbAsTheTableGives)
{
    createBuiltInAirspaces();
    ASSERT_EQ(gBuiltInAirspaces.count.load(), 4);
    struct Expected {
        const char* code;
        const char* name;
        const char* ident;
        char type;
    };
    const Expected table[4] = {{"DCSFRA60", "Washington DC SFRA 60NM", "KDCA", 'R'},
                               {"DCSFRA30", "Washington DC SFRA 30NM", "KDCA", 'R'},
                               {"DCLEESBURG", "Leesburg Maneuvering Area", "KJYO", 'R'},
                               {"P40EXP", "P-40 Expanded", "KMRB", 'P'}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const SpecialUseAirspaceRecord& r = area(i);
        EXPECT_STREQ(r.code(), table[i].code);
        EXPECT_STREQ(r.name(), table[i].name);
        EXPECT_STREQ(r.ident(), table[i].ident);
        EXPECT_EQ(r.typeLetter(), table[i].type);
        // All four share the tail text, code letter 'B', a 17999 MSL ceiling and a 0 AGL floor.
        EXPECT_STREQ(r.tailText(), "ZDC");
        EXPECT_EQ(r.codeLetter(), 'B');
        EXPECT_EQ(r.ceilingAltitude(), 17999);
        EXPECT_EQ(r.ceilingReference(), kAltitudeMsl);
        EXPECT_EQ(r.floorAltitude(), 0);
        EXPECT_EQ(r.floorReference(), kAltitudeAgl);
        EXPECT_EQ(gBuiltInAirspaces.slots[static_cast<std::size_t>(i)].enabled.load(), 1);
        // The slot's south limit is the record's south bound in database angle units.
        EXPECT_EQ(gBuiltInAirspaces.slots[static_cast<std::size_t>(i)].south, geoAngleFromLatitude(r.bounds().south));
    }
    // Slots 0 and 1 use 60 and 30 nm; slot 3 is checked against 10 nm directly, so radii[2] is
    // never read.
    const float radii[3] = {60.0f, 30.0f, 0.0f};
    for (int i : {0, 1, 3}) {
        ASSERT_EQ(area(i).boundaryElementCount(), 1);
        const auto* c = static_cast<const BoundaryCircle*>(area(i).boundaryElement(0));
        ASSERT_EQ(c->type(), kBoundaryCircle);
        EXPECT_FLOAT_EQ(c->latitude(), i == 3 ? 39.648056f : 38.8594437f);
        EXPECT_FLOAT_EQ(c->longitude(), i == 3 ? -77.4666672f : -77.0363922f);
        EXPECT_FLOAT_EQ(c->radius(), i == 3 ? 10.0f : radii[i]);
    }
    const SpecialUseAirspaceRecord& leesburg = area(2);
    ASSERT_EQ(leesburg.boundaryElementCount(), 4);
    const int types[4] = {kBoundaryArc, kBoundarySegment, kBoundaryArc, kBoundarySegment};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(leesburg.boundaryElement(i)->type(), types[i]);
    // The outer arc runs clockwise at 30 nm around the SFRA centre, the inner one
    // counter-clockwise at 7 nm around its own centre.
    const auto* outer = static_cast<const BoundaryArc*>(leesburg.boundaryElement(0));
    const auto* inner = static_cast<const BoundaryArc*>(leesburg.boundaryElement(2));
    EXPECT_EQ(outer->direction(), 1);
    EXPECT_EQ(inner->direction(), -1);
    EXPECT_FLOAT_EQ(outer->radius(), 30.0f);
    EXPECT_FLOAT_EQ(inner->radius(), 7.0f);
    EXPECT_FLOAT_EQ(inner->latitude(), 38.9347229f);
    // Arc start and end angles must match the bearing from the arc centre to each end point within
    // 0.05 degree.
    EXPECT_NEAR(outer->startAngle(), builtInTestBearing(38.8594437, -77.0363922, 39.0275002, -77.640831), 0.05);
    EXPECT_NEAR(outer->endAngle(), builtInTestBearing(38.8594437, -77.0363922, 39.2116661, -77.4916687), 0.05);
    EXPECT_NEAR(inner->startAngle(), builtInTestBearing(38.9347229, -77.4666672, 39.0508347, -77.476944), 0.05);
    EXPECT_NEAR(inner->endAngle(), builtInTestBearing(38.9347229, -77.4666672, 39.0275002, -77.5569458), 0.05);
    const auto* joint = static_cast<const BoundarySegment*>(leesburg.boundaryElement(1));
    // The joining segment starts at the outer arc's end latitude and ends at the inner arc's start
    // longitude.
    EXPECT_FLOAT_EQ(joint->firstLatitude(), 39.2116661f);
    EXPECT_FLOAT_EQ(joint->secondLongitude(), -77.476944f);
    // Made once: a second call keeps the same records.
    const NavRecord* first = gBuiltInAirspaces.slots[0].record;
    createBuiltInAirspaces();
    EXPECT_EQ(gBuiltInAirspaces.slots[0].record, first);
    EXPECT_EQ(gBuiltInAirspaces.count.load(), 4);
}

// Changing a flag alone changes nothing; updateBuiltInAirspaceEnables applies it to the next
// query.
TEST_F(BuiltInAirspacesTest, TurningAnAreaOffRemovesItAtTheNextQuery)
{
    createBuiltInAirspaces();
    EXPECT_EQ(codesIn(40.0f, -78.5f, 38.0f, -76.0f),
              (std::vector<std::string>{"DCSFRA60", "DCSFRA30", "DCLEESBURG", "P40EXP"}));
    gP40ExpandedTfr = 0;
    EXPECT_EQ(codesIn(40.0f, -78.5f, 38.0f, -76.0f).size(), 4u);  // not yet applied
    updateBuiltInAirspaceEnables();
    EXPECT_EQ(codesIn(40.0f, -78.5f, 38.0f, -76.0f), (std::vector<std::string>{"DCSFRA60", "DCSFRA30", "DCLEESBURG"}));
    gDcLeesburgTfr = 0;
    gP40ExpandedTfr = 1;
    updateBuiltInAirspaceEnables();
    EXPECT_EQ(codesIn(40.0f, -78.5f, 38.0f, -76.0f), (std::vector<std::string>{"DCSFRA60", "DCSFRA30", "P40EXP"}));
    // A box touching the pole and the date line: saturated corners, nothing found there.
    EXPECT_TRUE(codesIn(90.0f, 170.0f, 80.0f, 180.0f).empty());
    EXPECT_EQ(codesIn(90.0f, -180.0f, -90.0f, 180.0f).size(), 3u);
}

TEST_F(BuiltInAirspacesTest, OverlapAcrossTheDateLine)
{
    // Builds one record directly and adds it with a box from 10 to 20 N whose west edge, 179 E,
    // lies east of its east edge, 179 W.
    auto* r = new SpecialUseAirspaceRecord("DATELINE", "ZAK", "Across", "X", 'R', 'B', "", 0, nullptr, 100, 1, 0, 2, "");
    // 10 to 20 N, from 179 E to 179 W.
    addBuiltInAirspace(geoAngleFromLatitude(10.0), geoAngleFromLatitude(20.0), geoAngleFromLongitude(179.0),
                       geoAngleFromLongitude(-179.0), r);
    // Drops the reference obtained from new once the record has been added.
    r->release();
    gBuiltInAirspaces.areas[0].store(nullptr);
    struct Box {
        float north, west, south, east;
        bool hit;
    };
    // Each box is given as north, west, south and east, with the expected hit; the fourth box
    // itself crosses the date line.
    const Box boxes[] = {
        {15, 178.0f, 12, 179.5f, true},     // the area's west edge inside the box
        {15, -179.5f, 12, -178.0f, true},   // its east edge inside
        {15, 179.2f, 12, 179.8f, true},     // the box inside the area
        {15, 170.0f, 12, -170.0f, true},    // a box across the date line holding the area
        {15, 170.0f, 12, 178.0f, false},    // west of it
        {15, -178.0f, 12, -170.0f, false},  // east of it
        {30, 178.0f, 21, -178.0f, false},   // north of it
    };
    // Streaming west names the failing box.
    for (const Box& b : boxes) EXPECT_EQ(codesIn(b.north, b.west, b.south, b.east).size(), b.hit ? 1u : 0u) << b.west;
}

}  // namespace map_airspace_layer_test
