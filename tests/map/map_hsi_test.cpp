/*
 * Tests the map page's HSI drawing, deviation bar, vertical scale, bearing pointers and CRS knob
 * against a recording draw context, counting and inspecting the primitives drawn with a given pen
 * or brush. The MapHsiTest fixture builds a 400 by 240 picture in HSI layout, installs two radio
 * links and a recording DU link, and lets the tests set inputs straight into shared globals. Its
 * TearDown puts those globals back, so the order the tests run in does not matter. Parameterised
 * suites cover pointer colours per source, the approach receiver's pointer over the GPS course,
 * and where bearings come from.
 */
#include "map/map_hsi.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "base/geo/own_position.h"
#include "base/page_id.h"
#include "dulink/du_link.h"
#include "dulink/relayed_bearings.h"
#include "dulink/relayed_radio_data.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/time.h"
#include "io/arinc_labels.h"
#include "io/radio_link.h"
#include "map/map_page.h"
#include "map/map_view.h"
#include "pfd/approach_inputs.h"
#include "pfd/navigation_source.h"
#include "plan/map_view_state.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/map_settings.h"
#include "settings/nav_source_settings.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "support/recording_port.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Degrees to radians as a float, so that courses written in whole degrees convert the same way in
// every test.
constexpr float kHsiTestDeg = 0.017453292f;

// Records the link's dirty bits.
class HsiTestLink : public DULink {
public:
    void markDirty(unsigned bits) override { dirty |= bits; }
    unsigned dirty = 0;
};

// Holds gGpsDestinationMutex while it rewrites the whole waypoint, then sets
// gGpsDestinationCurrent to match valid. The range is always present at 10, so only validity,
// bearing and leg vary between cases.
void hsiTestSetDestination(bool current, bool bearing, float bearingDeg, bool leg = false)
{
    std::lock_guard<host::Mutex> lock(gGpsDestinationMutex);
    gGpsDestination = GpsWaypoint{};
    gGpsDestination.valid = current;
    gGpsDestination.bearingPresent = bearing;
    gGpsDestination.bearing = bearingDeg;
    gGpsDestination.desiredTrackPresent = leg ? 1 : 0;
    gGpsDestination.rangePresent = 1;
    gGpsDestination.range = 10.0f;
    gGpsDestinationCurrent = current;
}

// Resets every field of gCdi, so no deviation, flag or reminder from an earlier test leaks into
// the next draw.
void hsiTestClearCdi()
{
    CdiOutput& c = gCdi;
    c.source = 0;
    c.kind = 0;
    c.lateralDeviation = 0;
    c.verticalDeviation = 0;
    c.lateralValid = false;
    c.verticalValid = false;
    c.analog = false;
    c.from = false;
    c.to = false;
    c.showOnPfdScales = false;
    c.courseReminder = 0;
    c.found = false;
}

class MapHsiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        initMapView(*dc_, 0, 0, 399, 239);
        // The HSI flags must give a non-zero hsiLayout, or drawMapHsi would draw the deviation bar
        // that DeviationBar tests instead.
        layout(PageId::MapHsi, kMapLayoutFullCircle | kMapLayoutHsi);
        ASSERT_NE(gMapView.hsiLayout.load(), 0);
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
        resetMapHsiState();
        hsiTestClearCdi();
        gPositionValid = 1;
        // Two real RadioLink objects are installed so sendCourseToNavRadio has somewhere to queue
        // output, and CourseToTheNavRadiosAsObs can read it back with writeTurn.
        links_[0] = std::make_unique<RadioLink>(0);
        links_[1] = std::make_unique<RadioLink>(1);
        gRadioLinks[0] = links_[0].get();
        gRadioLinks[1] = links_[1].get();
        gDULink = &link_;
    }
    void TearDown() override
    {
        dc_->attachRecorder(nullptr);
        gDULink = nullptr;
        gRadioLinks[0] = nullptr;
        gRadioLinks[1] = nullptr;
        // Clears the relayed radio data and bearing flags that MapHsiBearings cases set, or a
        // later case would still see a pointer.
        for (int i = 0; i < kRelayedRadioCount; ++i) storeRelayedRadioData(i, {});
        for (RelayedBearing& b : gRelayedBearings) b.received = b.valid = b.fresh = 0;
        gArincBearingSelect = 0;
        gArincData.vorBearingValid = 0;
        gArincData.vorBearingFresh = 0;
        freeMapView();
        deleteGdiResources();
        hsiTestClearCdi();
        hsiTestSetDestination(false, false, 0);
        resetMapHsiState();
        gPositionValid = 0;
        gNavSource = 0;
        gApproachMode = 0;
        gApproachNavSource = 0;
        gSelectedCourse = 0.0f;
        for (auto& c : gNavSourceCourses) c = 0.0f;
        gTrueHeading = 0.0f;
        gTrack = 0.0f;
        gMagneticVariation = 0.0f;
        gCrossTrackDeviation = 0.0f;
        gCdiFullScale = 0;
        gGpsCdi = 0;
        gSapState = 0;
        gConnectBearingPointers = 0;
        gCourseChangeTick = 0;
        gLastCourseKnobTick = 0;
        gShowGpsCdiLocGs = 0;
        setCurrentPage(PageId::Boot);
    }
    void layout(PageId page, int flags)
    {
        setCurrentPage(page);
        setMapLayout(*dc_, 0, 0, 399, 239, flags);
    }
    std::vector<host::DrawCall> calls() const { return recorder_->calls(); }
    // Matches by pen handle: the index is looked up in gGdi.pens, so a draw call counts only if it
    // used exactly that created pen.
    std::vector<host::DrawCall> withPen(const char* name, int p) const
    {
        std::vector<host::DrawCall> out;
        for (const host::DrawCall& c : calls())
            if (c.name == name && c.pen == gGdi.pens[static_cast<std::size_t>(p)]) out.push_back(c);
        return out;
    }
    int count(const char* name) const
    {
        int n = 0;
        for (const host::DrawCall& c : calls()) n += c.name == name;
        return n;
    }
    bool hasText(const std::wstring& t) const
    {
        for (const host::DrawCall& c : calls())
            if (c.text == t) return true;
        return false;
    }
    // Sets gNavSource and the CDI source together, with NAV1 and NAV2 as VOR and any other source
    // as GPS, so the drawing code sees a found, laterally valid deviation.
    void setNavCdi(int source, int lateral, bool to, bool from)
    {
        gNavSource = source;
        gCdi.source = source;
        gCdi.kind = source == kNavNav1 || source == kNavNav2 ? kNavKindVor : kNavKindGps;
        gCdi.found = true;
        gCdi.lateralDeviation = lateral;
        gCdi.lateralValid = true;
        gCdi.to = to;
        gCdi.from = from;
    }
    int cx() const { return gMapView.centreX.load(); }
    int cy() const { return gMapView.centreY.load(); }
    int radius() const { return gMapView.roseRadius.load(); }

    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
    std::unique_ptr<RadioLink> links_[2];
    HsiTestLink link_;
    host::ManualClock clock_;
};

// Each pair is deviation in, pixels out. Both ends saturate at 51, and +100 gives 23 while -100
// gives -22, so any change to the scaling or rounding shows here.
TEST(MapHsiDeviation, PixelsTable)
{
    const int cases[][2] = {{300, 51}, {-150, -34}, {100, 23}, {-100, -22}, {200, 45}, {-200, -45}, {0, 0}, {-1000, -51}};
    for (const auto& c : cases) EXPECT_EQ(hsiDeviationPixels(c[0]), c[1]) << c[0];
}

// shown is carried between calls: a value moves the display only once it differs from shown by at
// least the threshold. Here 9 and -9 stay at 0, 10 moves it to 10, and then 15 (only 5 away) keeps
// 10.
TEST(MapHsiDeviation, DeadBandHoldsUntilTheThreshold)
{
    int shown = 0;
    EXPECT_EQ(hsiDeadBand(9, shown, 10, true), 0);
    EXPECT_EQ(hsiDeadBand(-9, shown, 10, true), 0);
    EXPECT_EQ(hsiDeadBand(10, shown, 10, true), 10);
    EXPECT_EQ(hsiDeadBand(15, shown, 10, true), 10);
    EXPECT_EQ(hsiDeadBand(15, shown, 10, false), 15);  // not in force: every value shows
}

// The needle is the white polyline that runs from cy - (R - 50) to cy + (R - 50), and its x offset
// from the centre is the displayed deviation.
TEST_F(MapHsiTest, AnalogNeedleKeepsItsPlaceInsideTheDeadBand)
{
    gMapView.hsiThresholds = {50, 50, 50};
    setNavCdi(kNavNav1, 100, true, false);
    gCdi.analog = true;
    const int top = cy() - (radius() - 50);
    auto needleX = [&]() {
        for (const host::DrawCall& c : withPen("polyline", 4))
            if (c.args[1] == top && c.args[3] == cy() + (radius() - 50)) return static_cast<int>(c.args[0]) - cx();
        return -999;
    };
    // With a threshold of 50, starting from 100 (23 px): 120 and 149 are held, 150 is 50 away so
    // it moves to 34 px, 101 is 49 away so it holds 34, and 100 is 50 away again so it drops back
    // to 23.
    const int values[][2] = {{100, 23}, {120, 23}, {149, 23}, {150, 34}, {101, 34}, {100, 23}};
    for (const auto& v : values) {
        recorder_->clear();
        gCdi.lateralDeviation = v[0];
        drawMapHsi(*dc_);
        EXPECT_EQ(needleX(), v[1]) << v[0];
    }
}

struct HsiColourCase {
    const char* name;
    int source;
    int pointerPen;
    int triangleBrush;
};

class MapHsiColours : public MapHsiTest, public ::testing::WithParamInterface<HsiColourCase> {};

// Each source must draw four polylines in its pointer pen and one triangle in its fill brush.
TEST_P(MapHsiColours, PointerAndTriangleBySource)
{
    const HsiColourCase& c = GetParam();
    setNavCdi(c.source, 0, true, false);
    drawMapHsi(*dc_);
    // Needle, shaft, cross bar, tail.
    EXPECT_EQ(withPen("polyline", c.pointerPen).size(), 4u);
    int triangles = 0;
    for (const host::DrawCall& call : calls())
        if (call.name == "polygon" && call.brush == gGdi.brushes[static_cast<std::size_t>(c.triangleBrush)]) ++triangles;
    EXPECT_EQ(triangles, 1);
    EXPECT_EQ(withPen("polygon", 22).size(), 1u);  // the black outline first
}

INSTANTIATE_TEST_SUITE_P(Sources, MapHsiColours,
                         ::testing::Values(HsiColourCase{"Nav2Cyan", kNavNav2, 34, 11},
                                           HsiColourCase{"Nav1White", kNavNav1, 4, 4},
                                           HsiColourCase{"Gps1Green", kNavGps1, 10, 7},
                                           HsiColourCase{"Gps2Green", kNavGps2, 10, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// The triangle's first vertex sits 15 px left of centre, at the head's end (cy - (R - 50)) for TO
// and at the tail's end (cy + (R - 50)) for FROM.
TEST_F(MapHsiTest, ToAtTheHeadFromAtTheTail)
{
    const int r = radius();
    for (bool from : {false, true}) {
        recorder_->clear();
        setNavCdi(kNavNav1, 0, !from, from);
        drawMapHsi(*dc_);
        const auto outline = withPen("polygon", 22);
        ASSERT_EQ(outline.size(), 1u);
        EXPECT_EQ(outline[0].args[0], cx() - 15);
        EXPECT_EQ(outline[0].args[1], from ? cy() + (r - 50) : cy() - (r - 50));
    }
    // With neither TO nor FROM, no polygon is drawn at all, outline included.
    recorder_->clear();
    setNavCdi(kNavNav1, 0, false, false);
    drawMapHsi(*dc_);
    EXPECT_EQ(count("polygon"), 0);
}

// Heading is 000, so the selected course is also the angle from the lubber line. The vertical dots
// and needle appear at 0 and 44 degrees, but not at 50 or 180: eight dots against four, and five
// white polylines against four.
TEST_F(MapHsiTest, VerticalItemsOnlyWithinFortyFiveDegrees)
{
    setNavCdi(kNavNav1, 0, false, false);
    gCdi.verticalValid = true;
    gCdi.verticalDeviation = 100;
    for (const auto& [courseDeg, vertical] : {std::pair{0.0f, true}, std::pair{44.0f, true}, std::pair{50.0f, false},
                                             std::pair{180.0f, false}}) {
        recorder_->clear();
        gSelectedCourse = courseDeg * kHsiTestDeg;
        drawMapHsi(*dc_);
        EXPECT_EQ(count("ellipse"), vertical ? 8 : 4) << courseDeg;
        EXPECT_EQ(withPen("polyline", 4).size(), vertical ? 5u : 4u) << courseDeg;
    }
}

struct ApproachPointerCase {
    const char* name;
    int receiver;
    int pen;    // every element of the receiver's pointer
    int brush;  // the triangle's fill
};

class MapHsiApproachPointer : public MapHsiTest, public ::testing::WithParamInterface<ApproachPointerCase> {};

// The approach receiver's pointer is layered over the GPS course pointer only while an ILS
// approach is set and gShowGpsCdiLocGs is off. The receiver's pen comes from gApproachNavSource,
// not from gNavSource.
TEST_P(MapHsiApproachPointer, DrawnOverTheGpsCourseInTheReceiversPen)
{
    const ApproachPointerCase& c = GetParam();
    setNavCdi(kNavGps1, 0, true, false);
    gCdi.kind = kNavKindLocalizer;  // the CDI output carries the approach receiver's deviation
    gCdi.verticalValid = true;
    gCdi.verticalDeviation = 50;
    gApproachMode = kApproachIls;
    gApproachNavSource = c.receiver;
    gShowGpsCdiLocGs = 0;
    hsiTestSetDestination(true, true, 0.0f);
    drawMapHsi(*dc_);

    // The GPS pointer underneath: green dots, its shadows, the green pointer, the triangle with
    // its black pass.
    EXPECT_EQ(withPen("ellipse", 9).size(), 4u);
    EXPECT_EQ(withPen("polyline", 37).size(), 3u) << "shadows under the GPS pointer only";
    EXPECT_EQ(withPen("polyline", 10).size(), 4u);
    EXPECT_EQ(withPen("polygon", 22).size(), 1u) << "the black pass under the GPS triangle only";
    EXPECT_EQ(withPen("polygon", 9).size(), 1u);

    // The receiver's pointer over it: lateral and vertical dots hollow, needle, shaft, cross bar,
    // tail and vertical needle, and the triangle, all in the receiver's pen.
    const auto dots = withPen("ellipse", c.pen);
    ASSERT_EQ(dots.size(), 8u);
    for (const host::DrawCall& d : dots) EXPECT_EQ(d.brush, gGdi.brushes[2]) << "hollow";
    EXPECT_EQ(withPen("polyline", c.pen).size(), 5u);
    const auto triangle = withPen("polygon", c.pen);
    ASSERT_EQ(triangle.size(), 1u);
    EXPECT_EQ(triangle[0].brush, gGdi.brushes[static_cast<std::size_t>(c.brush)]);
    // Three polygons: the black outline pass and the green GPS triangle, then the receiver's
    // triangle, which gets no black pass of its own.
    EXPECT_EQ(count("polygon"), 3);
    EXPECT_EQ(withPen("ellipse", 1).size(), 0u) << "no white 1-pixel dots";
    EXPECT_EQ(withPen("polygon", 33).size(), 0u);
    // Drawn after the GPS pointer.
    const auto all = calls();
    // Finds the last call in either GPS pen and the first in the receiver's pen. Every GPS element
    // must come before any receiver element, so the receiver's pointer is painted on top.
    std::size_t lastGps = 0, firstReceiver = all.size();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].pen == gGdi.pens[10] || all[i].pen == gGdi.pens[9]) lastGps = i;
        if (all[i].pen == gGdi.pens[static_cast<std::size_t>(c.pen)] && i < firstReceiver) firstReceiver = i;
    }
    EXPECT_LT(lastGps, firstReceiver);

    // "Show GPS CDI on Loc/GS" on: the GPS pointer alone.
    recorder_->clear();
    gShowGpsCdiLocGs = 1;
    drawMapHsi(*dc_);
    EXPECT_EQ(withPen("ellipse", c.pen).size(), 0u);
    EXPECT_EQ(withPen("polyline", c.pen).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Receivers, MapHsiApproachPointer,
                         ::testing::Values(ApproachPointerCase{"Nav2Cyan", kNavNav2, 34, 11},
                                           ApproachPointerCase{"Nav1White", kNavNav1, 4, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two polylines mark the track, in pen 32 while steering by course and pen 3 otherwise.
TEST_F(MapHsiTest, TrackMarkerColourFollowsTheSteering)
{
    gTrack = 10.0f * kHsiTestDeg;
    for (int steering : {0, 1}) {
        recorder_->clear();
        gSteeringByCourse = steering;
        drawMapHsi(*dc_);
        EXPECT_EQ(withPen("polyline", steering ? 32 : 3).size(), 2u);
    }
    // TearDown does not reset gSteeringByCourse, so the test sets it back itself.
    gSteeringByCourse = 1;
}

TEST_F(MapHsiTest, DeviationBar)
{
    // A plain map layout leaves hsiLayout at 0, which makes drawMapHsi draw the horizontal GPS
    // deviation bar at the bottom of the window.
    layout(PageId::Map, 0);
    ASSERT_EQ(gMapView.hsiLayout.load(), 0);
    gGpsCdi = 1;
    gCdiFullScale = 100;
    recorder_->clear();
    drawMapHsi(*dc_);
    EXPECT_TRUE(calls().empty()) << "no destination, no bar";

    hsiTestSetDestination(true, true, 0.0f);
    const int y0 = gMapView.windowBottom.load() - 17;
    // Cross-track deviation against the needle's x offset, with full scale 100. The sign is
    // inverted: +0.5 puts the needle 22 px left. Beyond full scale it stops at 50 px either side.
    const float cases[][2] = {{0.5f, -22}, {-0.5f, 22}, {5.0f, -50}, {-5.0f, 50}};
    for (const auto& c : cases) {
        recorder_->clear();
        gCrossTrackDeviation = c[0];
        drawMapHsi(*dc_);
        const auto needle = withPen("polyline", 35);
        ASSERT_EQ(needle.size(), 1u);
        EXPECT_EQ(needle[0].args[0], cx() + static_cast<int>(c[1])) << c[0];
        EXPECT_EQ(needle[0].args[1], y0 + 2);
    }
    // Full scale 100 is labelled 1.0, and the source label reads GPS while no GPS record is
    // selected.
    EXPECT_TRUE(hasText(L"1.0"));
    EXPECT_TRUE(hasText(L"GPS"));
    // TO: the triangle's point at the top; FROM at the bottom; neither: the diamond.
    for (const auto& [bearingPresent, bearing, firstY, points] :
         {std::tuple{true, 0.0f, y0 + 16, 6u}, std::tuple{true, 180.0f, y0 + 7, 6u}, std::tuple{false, 0.0f, y0 + 7, 8u}}) {
        recorder_->clear();
        hsiTestSetDestination(true, bearingPresent, bearing);
        drawMapHsi(*dc_);
        std::optional<host::DrawCall> marker;
        for (const host::DrawCall& call : calls())
            if (call.name == "polygon") marker = call;
        ASSERT_TRUE(marker.has_value());
        EXPECT_EQ(marker->brush, gGdi.brushes[5]);
        EXPECT_EQ(marker->args[1], firstY);
        EXPECT_EQ(marker->args.size(), points);
    }
    // A second GPS in use: the source the position comes from.
    recorder_->clear();
    // The label follows gSelectedGpsRecord rather than gNavSource: with the source left at GPS2,
    // selecting the GPS1 record shows GPS1.
    gNavSource = kNavGps2;
    gSelectedGpsRecord = &gGps2Nav;
    drawMapHsi(*dc_);
    EXPECT_TRUE(hasText(L"GPS2"));
    recorder_->clear();
    gSelectedGpsRecord = &gGps1Nav;
    drawMapHsi(*dc_);
    EXPECT_TRUE(hasText(L"GPS1"));
    gSelectedGpsRecord = nullptr;
    // The synthetic approach: full scale 0.3.
    recorder_->clear();
    // A non-zero gSapState changes the full-scale label to 0.3, whatever gCdiFullScale holds.
    gSapState = 1;
    drawMapHsi(*dc_);
    EXPECT_TRUE(hasText(L"0.3"));
}

TEST_F(MapHsiTest, VerticalScaleMarkerAndFlag)
{
    // s is the spacing between dots, a sixth of the rose's diameter, and the scale stands 20 px
    // right of the rose at x.
    const int r = radius(), s = (2 * r) / 6, x = cx() + r + 20;
    // With gCdi.found false, nothing is drawn.
    drawVerticalDeviationScale(*dc_);
    EXPECT_TRUE(calls().empty());
    gCdi.found = true;
    gCdi.kind = kNavKindGps;
    gCdi.verticalValid = true;
    gCdi.verticalDeviation = 100;
    drawVerticalDeviationScale(*dc_);
    EXPECT_EQ(withPen("ellipse", 14).size(), 4u);
    std::optional<host::DrawCall> marker;
    for (const host::DrawCall& c : calls())
        if (c.name == "fillWithBrush") marker = c;
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(marker->brush, gGdi.brushes[8]);
    // A vertical deviation of 100 centres the marker one dot spacing above centre, at cy - s, in a
    // box from x - 17 to x - 4.
    EXPECT_EQ(marker->args, (std::vector<long long>{x - 17, cy() - s - 4, x - 4, cy() - s + 5}));
    // Shown for the approach receiver without a valid deviation: the flag line.
    recorder_->clear();
    gCdi.verticalValid = false;
    gCdi.kind = kNavKindVor;
    gCdi.showOnPfdScales = true;
    gNavSource = kNavNav1;
    gApproachNavSource = kNavNav1;
    drawVerticalDeviationScale(*dc_);
    const auto flag = withPen("polyline", 14);
    ASSERT_EQ(flag.size(), 1u);
    // The flag is one vertical line, 2.25 dot spacings above and below centre, drawn only because
    // NAV1 is both the source and the approach receiver and asks to show on the PFD scales.
    EXPECT_EQ(flag[0].args, (std::vector<long long>{x, cy() - static_cast<int>(2.25 * s), x, cy() + static_cast<int>(2.25 * s)}));
}

struct BearingCase {
    const char* name;
    std::function<void()> set;
    int pointer;  // 0 none
};

// ARINC bearings need both the valid and fresh flags and use the select value as the pointer
// number. A relayed bearing uses its array index plus one. Relayed radio data gives pointer 1 for
// radio 0 active, and pointer 2 for radio 1 active or for radio 0's standby radial.
std::vector<BearingCase> bearingCases()
{
    auto arinc = [](int select, bool both) {
        return [=] {
            gArincBearingSelect = select;
            gArincData.vorBearing = 90.0f;
            gArincData.vorBearingValid = 1;
            gArincData.vorBearingFresh = both ? 1 : 0;
        };
    };
    auto relayed = [](int pointer) {
        return [=] {
            RelayedBearing& b = gRelayedBearings[pointer - 1];
            b.bearing = 90.0f;
            b.received = b.valid = b.fresh = 1;
        };
    };
    auto radio = [](int index, bool active) {
        return [=] {
            RelayedRadioData d;
            d.received = true;
            d.tick = host::tick();
            d.activeRadialValid = active;
            d.standbyRadialValid = !active;
            d.activeRadial = 2700;  // from the station's 270: the station lies at 090
            d.standbyRadial = 2700;
            storeRelayedRadioData(index, d);
        };
    };
    return {{"ArincSelect1", arinc(1, true), 1},   {"ArincSelect2", arinc(2, true), 2},
            {"ArincOneFlag", arinc(1, false), 0},  {"Relayed1", relayed(1), 1},
            {"Relayed2", relayed(2), 2},           {"Radio1Active", radio(0, true), 1},
            {"Radio2Active", radio(1, true), 2},   {"Radio1Standby", radio(0, false), 2},
            {"Nothing", [] {}, 0}};
}

class MapHsiBearings : public MapHsiTest, public ::testing::WithParamInterface<BearingCase> {};

TEST_P(MapHsiBearings, SourceAndShape)
{
    const BearingCase& c = GetParam();
    c.set();
    const int r = radius();
    for (int connect : {0, 1}) {
        recorder_->clear();
        gConnectBearingPointers = connect;
        drawBearingPointers(*dc_);
        // Pointer 1 is drawn as three polylines in pen 5 and pointer 2 as four in pen 30. Any
        // other source or pointer draws neither.
        const auto one = withPen("polyline", 5);
        const auto two = withPen("polyline", 30);
        EXPECT_EQ(one.size(), c.pointer == 1 ? 3u : 0u);
        EXPECT_EQ(two.size(), c.pointer == 2 ? 4u : 0u);
        if (c.pointer == 1) {
            // Bearing 090 with heading 000: the head at the right of the rose.
            EXPECT_EQ(one[0].args[0], cx() + r + 3);
            EXPECT_EQ(one[0].args[1], cy());
            // The shaft from the tail to the head, or to 12 - R, leaving a gap.
            EXPECT_EQ(one[2].args[2], connect ? cx() + r + 3 : cx() + 12 - r);
        }
        if (c.pointer == 2) {
            // Pointer 2's shaft ends at R - 10 right of centre when connected, and leaves its gap
            // at 20 - R otherwise.
            EXPECT_EQ(two[2].args[2], connect ? cx() + r - 10 : cx() + 20 - r);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, MapHsiBearings, ::testing::ValuesIn(bearingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The GPS course pointer is three polylines in pen 31. It needs both a valid own position and a
// current destination, and missing either draws nothing.
TEST_F(MapHsiTest, GpsCoursePointerNeedsPositionAndDestination)
{
    hsiTestSetDestination(true, true, 90.0f);
    drawGpsCoursePointer(*dc_);
    EXPECT_EQ(withPen("polyline", 31).size(), 3u);
    recorder_->clear();
    gPositionValid = 0;
    drawGpsCoursePointer(*dc_);
    EXPECT_TRUE(calls().empty());
    gPositionValid = 1;
    hsiTestSetDestination(false, true, 90.0f);
    drawGpsCoursePointer(*dc_);
    EXPECT_TRUE(calls().empty());
}

// Reads a course slot back in whole degrees, rounded so float error in the radian value does not
// change the count.
int hsiTestCourseDeg(int slot) { return static_cast<int>(std::lround(gNavSourceCourses[slot].load() / kHsiTestDeg)); }

TEST_F(MapHsiTest, CourseKnobAcceleratesAndResets)
{
    gNavSource = kNavNav1;
    gNavSourceCourses[kCourseSlotNav1] = 10.0f * kHsiTestDeg;
    // Detents less than 75 ms apart accelerate: the first three step by 1 and the next two by 5,
    // giving 11, 12, 13, 18, 23 from 10.
    const int expected[] = {11, 12, 13, 18, 23};
    for (int want : expected) {
        EXPECT_EQ(onCourseKnob(1), 1);
        EXPECT_EQ(hsiTestCourseDeg(kCourseSlotNav1), want);
        clock_.advance(74);
    }
    clock_.advance(1);  // 75 ms since the last detent: the count starts again
    onCourseKnob(1);
    EXPECT_EQ(hsiTestCourseDeg(kCourseSlotNav1), 24);
    clock_.advance(10);
    // Code 2 turns the other way by one degree. The new course is copied to gSelectedCourse, and
    // NAV1 marks DU link bit 13.
    onCourseKnob(2);  // another code: step 1
    EXPECT_EQ(hsiTestCourseDeg(kCourseSlotNav1), 23);
    EXPECT_NEAR(gSelectedCourse.load(), 23.0f * kHsiTestDeg, 1e-5f);
    EXPECT_EQ(link_.dirty, 1u << 13);
    EXPECT_EQ(gLastCourseKnobTick.load(), clock_.now());
    EXPECT_EQ(gCourseChangeTick.load(), clock_.now());
}

TEST_F(MapHsiTest, CourseKnobCodes)
{
    gNavSource = kNavNav2;
    gNavSourceCourses[kCourseSlotNav2] = 100.0f * kHsiTestDeg;
    gCourseChangeTick = 5;
    gCdi.courseReminder = 2;
    // Code 3 clears gCourseChangeTick but leaves the course reminder at 2.
    onCourseKnob(3);
    EXPECT_EQ(gCourseChangeTick.load(), 0u);
    EXPECT_EQ(gCdi.courseReminder.load(), 2) << "a push does not confirm the external OBS";
    // Code 4 leaves the course unchanged.
    onCourseKnob(4);
    EXPECT_EQ(hsiTestCourseDeg(kCourseSlotNav2), 100);
    gTrueHeading = 1.0f;
    gMagneticVariation = 0.1f;
    // Code 5 sets the course from the heading and variation: 1.0 and 0.1 rad give 1.1. It sets the
    // reminder to 1, and NAV2 marks bit 14.
    onCourseKnob(5);
    EXPECT_NEAR(gNavSourceCourses[kCourseSlotNav2].load(), 1.1f, 1e-5f);
    EXPECT_EQ(gCdi.courseReminder.load(), 1);
    EXPECT_EQ(link_.dirty, 1u << 14);
    EXPECT_NE(gCourseChangeTick.load(), 0u);
}

TEST_F(MapHsiTest, CourseKnobLeavesAnActiveGpsLegAlone)
{
    gNavSource = kNavGps1;
    gNavSourceCourses[kCourseSlotGps1] = 50.0f * kHsiTestDeg;
    // The GPS1 course moves only when the destination has no bearing, no desired-track leg and no
    // synthetic approach. The knob still returns 1 in every case, and GPS1 marks bit 12.
    for (const auto& [bearing, leg, sap, moves] : {std::tuple{true, false, 0, false}, std::tuple{false, true, 0, false},
                                                   std::tuple{false, false, 1, false}, std::tuple{false, false, 0, true}}) {
        hsiTestSetDestination(true, bearing, 10.0f, leg);
        gSapState = sap;
        const int before = hsiTestCourseDeg(kCourseSlotGps1);
        EXPECT_EQ(onCourseKnob(1), 1);
        EXPECT_EQ(hsiTestCourseDeg(kCourseSlotGps1), moves ? before + 1 : before);
        // 100 ms between turns keeps every turn an unaccelerated single step.
        clock_.advance(100);
    }
    EXPECT_EQ(link_.dirty, 1u << 12);
}

TEST_F(MapHsiTest, CourseToTheNavRadiosAsObs)
{
    RecordingPort port;
    // NAV1 returns 0 for 359.6 degrees, so the course is rounded and wrapped to 000, and the
    // sentence is queued only on link 0. Link 1 writes nothing.
    EXPECT_EQ(sendCourseToNavRadio(kNavNav1, 359.6f * kHsiTestDeg), 0);
    links_[0]->writeTurn(port);
    const std::vector<std::string> first = port.take();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].rfind("$PMRRV34000", 0), 0u) << first[0];
    links_[1]->writeTurn(port);
    EXPECT_TRUE(port.take().empty());

    gNavSource = kNavNav2;
    gNavSourceCourses[kCourseSlotNav2] = 44.0f * kHsiTestDeg;
    // One knob detent on NAV2 takes 44 to 45 and queues the course on link 1, with 045 at the end
    // of the expected prefix.
    onCourseKnob(1);
    links_[1]->writeTurn(port);
    const std::vector<std::string> second = port.take();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].rfind("$PMRRV34045", 0), 0u) << second[0];
    // For a GPS source the call still returns the course in whole degrees.
    EXPECT_EQ(sendCourseToNavRadio(kNavGps1, 123.4f * kHsiTestDeg), 123);
}

}  // namespace
