/*
 * Tests the map rose and its companion boxes by drawing into a 400x240 RGB32 context whose
 * recorder captures every draw call, then checking the recorded texts, pens, brushes and point
 * coordinates. The fixture resets the shared map view and global flight state around each test,
 * because these are globals that would otherwise carry over between tests. The parameterised
 * tables drive label placement, heading bug pinning, the altitude arc distance, the lubber line
 * per layout and the range box units.
 */
#include "map/map_rose.h"

#include "app/paint_frame.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "map/map_page.h"
#include "map/map_view.h"
#include "navdb/database_manager.h"
#include "plan/map_view_state.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "settings/autopilot_state.h"
#include "settings/general_settings.h"
#include "settings/pfd_state_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace map_rose_test {

// Degrees-to-radians factor: cases give angles in degrees and multiply by this before calling the
// drawing code, which takes radians.
constexpr float kRoseTestDeg = 0.017453292f;

// Each test starts on the Map page with a heading-up rose, valid heading and position, and no
// course steering.
class MapRoseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        setCurrentPage(PageId::Map);
        initMapView(*dc_, 0, 0, 399, 239);
        setMapLayout(*dc_, 0, 0, 399, 239, 0);  // the view is static: no layout left from another test
        gMagneticVariation = 0.0f;
        gMagneticVariationDeg = 0.0f;
        gHeadingValid = 1;
        gPositionValid = 1;
        gMapTrackUp = 0;
        gCourseSteering = 0;
        gNavDatabaseStatus = 0;
        // The recorder is attached only after layout, so SetUp's own drawing is never among the
        // recorded calls.
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
    }
    void TearDown() override
    {
        // The recorder is detached before the view and GDI resources are freed.
        dc_->attachRecorder(nullptr);
        freeMapView();
        deleteGdiResources();
        // The globals are static and outlive the test, so each value a test may change goes back
        // to zero here.
        gHeadingValid = 0;
        gPositionValid = 0;
        gMagneticHeadingValid = 0;
        gAhrsCurrent = 0;
        gAhrsData.publish(AhrsData{});
        gHeadingBug = 0.0f;
        gSelectedCourse = 0.0f;
        gSelectedAltitude = 0;
        gBaroAltitude = 0;
        gGroundSpeed = 0.0f;
        gTrueHeading = 0.0f;
        gTrack = 0.0f;
        gCourseSteering = 0;
        gNavDatabaseStatus = 0;
        gDistanceUnit = 0;
        gRangeKnobTurned = 0;
        setCurrentPage(PageId::Boot);
    }
    // Switches page, relays out the full view with the given layout flags, then clears the
    // recorder so only the drawing that follows is checked.
    void layout(PageId page, int flags)
    {
        setCurrentPage(page);
        setMapLayout(*dc_, 0, 0, 399, 239, flags);
        recorder_->clear();
    }
    std::vector<host::DrawCall> calls() const { return recorder_->calls(); }
    // The recorded text calls, in order.
    std::vector<host::DrawCall> texts() const
    {
        // Only calls that carry text are kept; shapes and lines have an empty text.
        std::vector<host::DrawCall> out;
        for (const host::DrawCall& c : calls())
            if (!c.text.empty()) out.push_back(c);
        return out;
    }
    // Returns the first exact match, so with duplicate texts later ones are never seen; returns
    // nullopt when nothing matches.
    std::optional<host::DrawCall> findText(const std::wstring& text) const
    {
        for (const host::DrawCall& c : texts())
            if (c.text == text) return c;
        return std::nullopt;
    }
    bool has(const std::wstring& text) const { return findText(text).has_value(); }
    // Polygons filled with brush index b (or outlined with pen index p when b is -1).
    int countShapes(const char* name, int b, int p = -1) const
    {
        int n = 0;
        for (const host::DrawCall& c : calls()) {
            if (c.name != name) continue;
            if (b >= 0 && c.brush != gGdi.brushes[static_cast<std::size_t>(b)]) continue;
            if (p >= 0 && c.pen != gGdi.pens[static_cast<std::size_t>(p)]) continue;
            ++n;
        }
        return n;
    }
    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
};

// The text's box centre x (drawTextInRect records left, top, right, bottom first).
int roseTestCentreX(const host::DrawCall& c) { return static_cast<int>((c.args[0] + c.args[2]) / 2); }

// In the default layout, arc point 17 sits at the top centre (199, 0) and points 0 and 34 mirror
// each other about x = 199.
TEST_F(MapRoseTest, ArcOutlineAndShapes)
{
    const MapView& v = gMapView;
    // Asserted rather than expected, so indexing point 34 below cannot run past the array.
    ASSERT_EQ(v.arcPointCount, 35);
    EXPECT_NEAR(v.arcStartAngle, 3.14159265f + 0.09817477f, 1e-5f);
    EXPECT_NEAR(v.arcEndAngle, -0.09817477f, 1e-5f);
    // pi + s: x = 199 + trunc(-178.1), y = 179 - trunc(-17.5).
    EXPECT_EQ(v.arcPoints[0], (host::Point{199 - 178, 179 + 17}));
    EXPECT_EQ(v.arcPoints[17], (host::Point{199, 0}));
    EXPECT_EQ(v.arcPoints[34], (host::Point{199 + 178, 179 + 17}));
    EXPECT_EQ(v.lubberPointer[0], (host::Point{199, 2}));
    EXPECT_EQ(v.lubberPointer[1], (host::Point{194, 12}));
    EXPECT_EQ(v.aircraftOutline[0], (host::Point{-2, -5}));
    EXPECT_EQ(v.aircraftOutline[19], (host::Point{2, -5}));
    EXPECT_EQ(v.aircraftOutline[10], (host::Point{2, 13}));
    EXPECT_EQ(v.lubberLineStart, -6);
    // The lubber line end depends on the label font's digit height.
    EXPECT_EQ(v.lubberLineEnd, 12 + v.labelDigitsExtent.cy + 1);
    // v refers to gMapView, so after the relayout it shows the full-circle values.
    layout(PageId::MapCircle, kMapLayoutFullCircle);
    EXPECT_EQ(v.arcPointCount, 65);
    EXPECT_FLOAT_EQ(v.arcStartAngle, 6.2831855f);
}

// box is the heading text expected centred on the nose; each side lists labels nearest first.
struct RoseLabelCase {
    const char* name;
    float headingDeg;
    const wchar_t* box;
    std::vector<std::wstring> leftOfNose;   // nearest first
    std::vector<std::wstring> rightOfNose;  // nearest first
};

class RoseLabelTable : public MapRoseTest, public ::testing::WithParamInterface<RoseLabelCase> {};

TEST_P(RoseLabelTable, ArcLabelsAndHeadingBox)
{
    const RoseLabelCase& c = GetParam();
    drawMapRose(*dc_, c.headingDeg * kRoseTestDeg);
    const auto box = findText(c.box);
    ASSERT_TRUE(box.has_value()) << recorder_->summaries();
    EXPECT_EQ(roseTestCentreX(*box), 199);
    // Each label must lie strictly beyond the previous one, so for Heading123 the order is 199 >
    // x(120) > x(110) > x(100).
    int previousX = 199;
    for (const std::wstring& label : c.leftOfNose) {
        const auto t = findText(label);
        // Narrows each wide character to char for the failure message.
        ASSERT_TRUE(t.has_value()) << std::string(label.begin(), label.end());
        EXPECT_LT(roseTestCentreX(*t), previousX);
        previousX = roseTestCentreX(*t);
    }
    previousX = 199;
    for (const std::wstring& label : c.rightOfNose) {
        const auto t = findText(label);
        ASSERT_TRUE(t.has_value()) << std::string(label.begin(), label.end());
        EXPECT_GT(roseTestCentreX(*t), previousX);
        previousX = roseTestCentreX(*t);
    }
}

// Heading005 checks the wrap through north: 000, 350 and 340 lie left of the 005 box.
const RoseLabelCase kRoseLabelCases[] = {
    {"Heading123", 123.0f, L"123", {L"120", L"110", L"100"}, {L"130", L"140"}},
    {"Heading005", 5.0f, L"005", {L"000", L"350", L"340"}, {L"010", L"020"}},
};

// The generator names each instance after its case name.
INSTANTIATE_TEST_SUITE_P(Headings, RoseLabelTable, ::testing::ValuesIn(kRoseLabelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a valid heading the box shows dashes and no degree labels are drawn.
TEST_F(MapRoseTest, NoTicksWithoutHeadingReference)
{
    gHeadingValid = 0;
    drawMapRose(*dc_, 0.0f);
    EXPECT_TRUE(has(L"---"));
    EXPECT_FALSE(has(L"000"));
    EXPECT_FALSE(has(L"010"));
}

TEST_F(MapRoseTest, FullCircleLabelsAndTicks)
{
    layout(PageId::MapCircle, kMapLayoutFullCircle);
    drawMapRose(*dc_, 0.0f);
    // Labels are checked for n = 0, 3, ..., 33, twelve in all; other numbers such as 1 must not
    // appear.
    for (int n = 0; n <= 33; n += 3) EXPECT_TRUE(has(std::to_wstring(n))) << n;
    EXPECT_FALSE(has(L"1"));
    // 36 long ticks with pen 3, 36 short ones with the white pen (the lines of the rose only:
    // no outline polyline on a full circle).
    int longTicks = 0, shortTicks = 0;
    for (const host::DrawCall& c : calls()) {
        // A tick is a two-point polyline (four args), which keeps the longer polylines out of the
        // count.
        if (c.name != "polyline" || c.args.size() != 4) continue;
        if (c.pen == gGdi.pens[3]) ++longTicks;
        if (c.pen == gGdi.pens[1]) ++shortTicks;
    }
    EXPECT_EQ(longTicks, 36);
    EXPECT_EQ(shortTicks, 36);
}

// bugRightDeg is the bug's angle right of the nose; pinned expects the bug held at the arc's right
// end.
struct RoseBugCase {
    const char* name;
    float bugRightDeg;
    int courseSteering;
    bool pinned;
};

class RoseBugTable : public MapRoseTest, public ::testing::WithParamInterface<RoseBugCase> {};

TEST_P(RoseBugTable, HeadingBugPinningAndHighlight)
{
    const RoseBugCase& c = GetParam();
    gPositionValid = 0;  // no course pointer or track marker: the bug is the only 4-point shape
    gCourseSteering = c.courseSteering;
    gHeadingBug = c.bugRightDeg * kRoseTestDeg;
    drawMapRose(*dc_, 0.0f);
    const std::vector<host::DrawCall> all = calls();
    std::vector<host::DrawCall> boxes;
    // Eight args means a four-point polygon.
    for (const host::DrawCall& call : all)
        if (call.name == "polygon" && call.args.size() == 8) boxes.push_back(call);
    if (c.pinned) {
        // A pinned bug yields two four-point polygons: the first with pen 22 and brush 2, the
        // second with pen 1.
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].pen, gGdi.pens[22]);
        EXPECT_EQ(boxes[1].pen, gGdi.pens[1]);
        EXPECT_EQ(boxes[0].brush, gGdi.brushes[2]);
        // Pinned 3 degrees inside the right end (-s): the box's mid angle is -s + 3 degrees.
        const double a = -0.09817477 + 0.05235988;
        // a = -0.04581489, a - 0.04886922 = -0.09468411, cos is about 0.99552, 169 times that is
        // 168.24, giving x = 199 + 168 = 367.
        const int x = 199 + static_cast<int>(169.0 * std::cos(a - 0.04886922));
        EXPECT_EQ(boxes[0].args[0], x);
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].pen, gGdi.pens[2]);
        // An unpinned bug uses pen 2, with brush 5 when not course steering and brush 4 when
        // steering.
        EXPECT_EQ(boxes[0].brush, gGdi.brushes[c.courseSteering == 0 ? 5 : 4]);
    }
    // The lubber pointer (heading-up map) wears the heading side's highlight.
    ASSERT_GE(countShapes("polygon", -1), 1);
    // Relies on the lubber pointer being the last call of the rose.
    const host::DrawCall& lubber = all.back();
    EXPECT_EQ(lubber.name, "polygon");
    EXPECT_EQ(lubber.brush, gGdi.brushes[c.courseSteering == 0 ? 5 : 4]);
}

// 100 degrees right is expected to pin and 90 not; the third case repeats 90 with course steering
// on.
const RoseBugCase kRoseBugCases[] = {
    {"Right100Pinned", 100.0f, 0, true},
    {"Right90Normal", 90.0f, 0, false},
    {"Right90CourseSteering", 90.0f, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Bugs, RoseBugTable, ::testing::ValuesIn(kRoseBugCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Course 20 right, track 10 left and bug 30 right, drawn once with steering off and once with it
// on.
TEST_F(MapRoseTest, CoursePointerAndTrackMarkerTakeTheCourseSide)
{
    gSelectedCourse = 20.0f * kRoseTestDeg;
    gTrack = -10.0f * kRoseTestDeg;
    gHeadingBug = 30.0f * kRoseTestDeg;
    for (int steering : {0, 1}) {
        gCourseSteering = steering;
        // Cleared each pass so the counts cover one draw only.
        recorder_->clear();
        drawMapRose(*dc_, 0.0f);
        int triangles = 0, highlighted = 0;
        for (const host::DrawCall& c : calls()) {
            if (c.name != "polygon" || c.args.size() != 6) continue;
            ++triangles;
            if (c.brush == gGdi.brushes[5]) ++highlighted;
        }
        // Two course triangles, the T marker and the lubber pointer.
        EXPECT_EQ(triangles, 4);
        // With steering on, brush 5 marks the two course triangles and the T marker (the lubber
        // pointer then takes brush 4); with it off only the lubber pointer has brush 5.
        EXPECT_EQ(highlighted, steering == 1 ? 3 : 1) << steering;
        const auto t = findText(L"T");
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->textColour, steering == 1 ? host::rgb(234, 19, 131) : host::rgb(255, 255, 255));
    }
}

// toGo is added to the baro altitude of 3000 to form the selected altitude; expectNm of 0 means no
// arc.
struct AltitudeArcCase {
    const char* name;
    int toGo;
    int verticalSpeed;
    float groundSpeed;
    double expectNm;  // 0: no arc
};

class AltitudeArcTable : public MapRoseTest, public ::testing::WithParamInterface<AltitudeArcCase> {};

TEST_P(AltitudeArcTable, DistanceAhead)
{
    const AltitudeArcCase& c = GetParam();
    gAhrsCurrent = 1;
    AhrsData ahrs;
    ahrs.altitudeValid = true;
    ahrs.verticalSpeed = static_cast<std::int16_t>(c.verticalSpeed);
    gAhrsData.publish(ahrs);
    gBaroAltitude = 3000;
    gSelectedAltitude = 3000 + c.toGo;
    gGroundSpeed = c.groundSpeed;
    // Zero rotation puts the arc's middle straight above the aircraft at x = 199.
    gMapView.trackRotation = 0.0f;
    drawAltitudeRangeArc(*dc_, 0.0f);
    const std::vector<host::DrawCall> all = calls();
    if (c.expectNm == 0.0) {
        EXPECT_TRUE(all.empty()) << recorder_->summaries();
        return;
    }
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].pen, gGdi.pens[9]);
    // 26 args are 13 points; args 12 and 13 are the middle point, index 6.
    ASSERT_EQ(all[0].args.size(), 26u);
    // The middle point lies straight ahead at the distance.
    const int r = static_cast<int>(gMapView.pixelsPerUnit.load() * c.expectNm);
    EXPECT_EQ(all[0].args[12], 199);
    EXPECT_NEAR(static_cast<double>(all[0].args[13]), 179 - r, 1.0);
    EXPECT_EQ(dc_->pixelAt(199, static_cast<int>(all[0].args[13])), host::rgb(0, 255, 0));
}

// First case: 1000 / 500 = 2, and 2 times 120 / 60 gives 4; the last case gives 1000 / 100 times 2
// = 20, which the case name places beyond the view.
const AltitudeArcCase kAltitudeArcCases[] = {
    {"Climb500At120Gives4nm", 1000, 500, 120.0f, 4.0},
    {"LevelDrawsNothing", 1000, 0, 120.0f, 0.0},
    {"ClimbingAwayDrawsNothing", -1000, 500, 120.0f, 0.0},
    {"BeyondTheViewDrawsNothing", 1000, 100, 120.0f, 0.0},
};

INSTANTIATE_TEST_SUITE_P(Arcs, AltitudeArcTable, ::testing::ValuesIn(kAltitudeArcCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LubberLineCase {
    const char* name;
    PageId page;
    int flags;
    bool drawn;
};

class LubberLineTable : public MapRoseTest, public ::testing::WithParamInterface<LubberLineCase> {};

TEST_P(LubberLineTable, OnlyOnHeadingUpRoses)
{
    const LubberLineCase& c = GetParam();
    layout(c.page, c.flags);
    drawLubberLine(*dc_);
    // The lubber line is a single draw call when drawn and no call otherwise.
    EXPECT_EQ(calls().size(), c.drawn ? 1u : 0u);
    // The north-up page's rose has no lubber pointer either.
    if (c.page == PageId::MapNorthUp) {
        recorder_->clear();
        drawMapRose(*dc_, 0.0f);
        const auto& lubber = gMapView.lubberPointer;
        for (const host::DrawCall& call : calls()) {
            if (call.name != "polygon" || call.args.size() != 6) continue;
            // No triangle may start at the lubber pointer's tip.
            EXPECT_FALSE(call.args[0] == lubber[0].x && call.args[1] == lubber[0].y) << call.summary();
        }
    }
}

// Only Map and MapCircle draw the lubber line; the HSI and north-up layouts do not.
const LubberLineCase kLubberLineCases[] = {
    {"Map", PageId::Map, 0, true},
    {"MapCircle", PageId::MapCircle, kMapLayoutFullCircle, true},
    {"MapHsi", PageId::MapHsi, kMapLayoutFullCircle | kMapLayoutHsi, false},
    {"MapNorthUp", PageId::MapNorthUp, kMapLayoutFullCircle | kMapLayoutNorthUp, false},
};

INSTANTIATE_TEST_SUITE_P(Layouts, LubberLineTable, ::testing::ValuesIn(kLubberLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Status 0 draws nothing; -1 draws the banner with its text top at 179 + 17 + 2, just under the
// arc's end points.
TEST_F(MapRoseTest, NoNavDatabaseBannerWhileStatusNegative)
{
    drawNoNavDatabaseBanner(*dc_);
    EXPECT_TRUE(calls().empty());
    gNavDatabaseStatus = -1;
    drawNoNavDatabaseBanner(*dc_);
    const auto t = findText(L"NO NAV DATABASE");
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->args[1], 179 + 17 + 2);
    EXPECT_EQ(dc_->pixelAt(199, 179 + 18), host::rgb(255, 0, 0));
    recorder_->clear();
    // The HSI layout hides the banner even while the status is negative.
    layout(PageId::MapHsi, kMapLayoutFullCircle | kMapLayoutHsi);
    drawNoNavDatabaseBanner(*dc_);
    EXPECT_TRUE(calls().empty());
}

struct RangeBoxCase {
    const char* name;
    PageId page;
    int unit;
    const wchar_t* text;
};

class RangeBoxTable : public MapRoseTest, public ::testing::WithParamInterface<RangeBoxCase> {};

TEST_P(RangeBoxTable, UnitNames)
{
    const RangeBoxCase& c = GetParam();
    setCurrentPage(c.page);
    gDistanceUnit = c.unit;
    gMapView.range = 20;
    // The return value is the box top, also stored in gRangeBoxTop; the text sits one pixel below
    // it.
    const int top = drawRangeBox(*dc_, 200);
    const auto t = findText(c.text);
    ASSERT_TRUE(t.has_value()) << recorder_->summaries();
    EXPECT_EQ(top, gRangeBoxTop.load());
    EXPECT_EQ(t->args[1], top + 1);
    EXPECT_EQ(dc_->pixelAt(1, 199), host::rgb(204, 204, 204));  // the outline's bottom-left
}

// On Wx500 unit 2 still reads nmi.
const RangeBoxCase kRangeBoxCases[] = {
    {"Nautical", PageId::Map, 0, L"RNG 20 nmi"},
    {"Statute", PageId::Map, 1, L"RNG 20 mi"},
    {"Metric", PageId::Map, 2, L"RNG 20 km"},
    {"Wx500AlwaysNautical", PageId::Wx500, 2, L"RNG 20 nmi"},
};

INSTANTIATE_TEST_SUITE_P(Units, RangeBoxTable, ::testing::ValuesIn(kRangeBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// PfdMap returns 162 and PfdHsi returns 200 unchanged, and neither call records a draw.
TEST_F(MapRoseTest, PartialPagesRangeBoxOnlyWhileHighlighted)
{
    setCurrentPage(PageId::PfdMap);
    EXPECT_EQ(drawRangeBox(*dc_, 200), 162);
    setCurrentPage(PageId::PfdHsi);
    EXPECT_EQ(drawRangeBox(*dc_, 200), 200);
    EXPECT_TRUE(calls().empty());
}

// On the Map page a valid position shows the speed under "GS"; without a position MapEngine shows
// dashes, and PfdMap draws nothing.
TEST_F(MapRoseTest, GroundSpeedBox)
{
    gGroundSpeed = 123.4f;
    drawGroundSpeedBox(*dc_);
    EXPECT_TRUE(has(L"GS\n123"));
    recorder_->clear();
    gPositionValid = 0;
    setCurrentPage(PageId::MapEngine);
    drawGroundSpeedBox(*dc_);
    EXPECT_TRUE(has(L"--- GS"));
    recorder_->clear();
    setCurrentPage(PageId::PfdMap);
    drawGroundSpeedBox(*dc_);
    EXPECT_TRUE(calls().empty());
}

}  // namespace map_rose_test
