// Projection onto the attitude display and the approach deviation display: the centre point, the
// pitch shift, the roll rotation, the pinned drift; needles and scales at full scale and beyond,
// the analog hysteresis, the glide-path part, "Needles" drawn as "Scales" with the flight director
// and the course scale narrowed beside the trim widgets.

#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "pfd/approach_deviation.h"
#include "pfd/attitude_indicator.h"
#include "pfd/attitude_projection.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_geometry.h"
#include "sensors/air_data_values.h"
#include "sensors/course_deviation.h"
#include "settings/pfd_settings.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace attitude_overlays_test {

constexpr float kOverlayRadPerDeg = 0.017453292f;

class AttitudeOverlaysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        initPfdGeometry(*dc_);
        setAttitude(0.0f, 0.0f);
        gBaroAltitude.store(3000);
        setCurrentPage(PageId::Pfd);
    }
    void TearDown() override
    {
        dc_->attachRecorder(nullptr);
        deleteGdiResources();
        setAttitude(0.0f, 0.0f);
        gDisplayDriftLimited.store(0);
        gTrackMarkerExcess.store(0.0f);
        gIlsType.store(0);
        gFlightDirectorShown.store(0);
        gSideWideIndicatorRight.store(0);
        gCdiShownLateral = gCdiShownVertical = 0;
        gCdi.analog = false;
        setCdi(false, 0, 0, 0, false, false);  // the annunciator tests read the same record
        setCurrentPage(PageId::Boot);
    }
    static void setAttitude(float rollDeg, float pitchDeg)
    {
        gRoll.store(rollDeg * kOverlayRadPerDeg);
        gPitch.store(pitchDeg * kOverlayRadPerDeg);
        gSinRoll.store(std::sin(rollDeg * kOverlayRadPerDeg));
        gCosRoll.store(std::cos(rollDeg * kOverlayRadPerDeg));
    }
    host::Point project(float dFeet, float bearingDeg, float altitude, bool simple = false)
    {
        host::Point p;
        if (simple)
            projectToAttitudeDisplaySimple(gAttitudeGeometry, gHeadingTapeGeometry, dFeet, bearingDeg * kOverlayRadPerDeg,
                                           altitude, p.x, p.y);
        else
            projectToAttitudeDisplay(gAttitudeGeometry, gHeadingTapeGeometry, dFeet, bearingDeg * kOverlayRadPerDeg,
                                     altitude, p.x, p.y);
        return p;
    }
    static void setCdi(bool localizer, int kind, int lateral, int vertical, bool lateralValid, bool verticalValid)
    {
        gCdi.isLocalizer = localizer;
        gCdi.kind = kind;
        gCdi.lateralDeviation = lateral;
        gCdi.verticalDeviation = vertical;
        gCdi.lateralValid = lateralValid;
        gCdi.verticalValid = verticalValid;
        gCdi.from = false;
        gCdi.to = false;
    }
    std::shared_ptr<host::DrawRecorder> draw()
    {
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder);
        drawApproachDeviation(*dc_, gAttitudeGeometry);
        dc_->attachRecorder(nullptr);
        return recorder;
    }
    // The x of the upright course needle (pen 15 "polyline" with equal x), or -1.
    static int courseNeedleX(const host::DrawRecorder& r)
    {
        for (const host::DrawCall& c : r.calls())
            if ((c.name == "polyline" || c.name == "line") && c.pen == gGdi.pens[15] && c.args.size() >= 4 && c.args[0] == c.args[2])
                return static_cast<int>(c.args[0]);
        return -1;
    }
    static int countCalls(const host::DrawRecorder& r, const char* name)
    {
        int n = 0;
        for (const host::DrawCall& c : r.calls()) n += c.name == name;
        return n;
    }
    // Rectangles drawn with brush 8 (box pointers): their left edges.
    static std::vector<host::Rect> boxes(const host::DrawRecorder& r)
    {
        std::vector<host::Rect> out;
        for (const host::DrawCall& c : r.calls())
            if (c.name == "rectangle" && c.brush == gGdi.brushes[8])
                out.push_back({static_cast<int>(c.args[0]), static_cast<int>(c.args[1]), static_cast<int>(c.args[2]),
                               static_cast<int>(c.args[3])});
        return out;
    }

    std::unique_ptr<host::DrawContext> dc_;
};

TEST_F(AttitudeOverlaysTest, ProjectionCentrePitchRollAndPinnedDrift)
{
    const AttitudeGeometry& g = gAttitudeGeometry;
    const HeadingTapeGeometry& h = gHeadingTapeGeometry;
    ASSERT_EQ(h.centreX, 200);
    // Straight ahead at own altitude: the heading tape's centre x on the zero-pitch line.
    EXPECT_EQ(project(30000.0f, 0.0f, 3000.0f), (host::Point{200, g.centreY}));
    EXPECT_EQ(project(30000.0f, 0.0f, 3000.0f, true), (host::Point{200, g.centreY}));
    // 5 degrees of pitch up moves points 20 pixels down.
    const host::Point level = project(20000.0f, 10.0f, 1000.0f);
    setAttitude(0.0f, 5.0f);
    const host::Point pitched = project(20000.0f, 10.0f, 1000.0f);
    EXPECT_EQ(pitched.x, level.x);
    EXPECT_EQ(pitched.y - level.y, 5 * g.pixelsPerDegree);
    EXPECT_EQ(5 * g.pixelsPerDegree, 20);
    // Roll rotates about (cxH, cy): the distance to the centre stays, the angle turns by the bank.
    setAttitude(0.0f, 0.0f);
    const host::Point flat = project(20000.0f, 0.0f, 1000.0f);
    setAttitude(30.0f, 0.0f);
    const host::Point banked = project(20000.0f, 0.0f, 1000.0f);
    const double r0 = std::hypot(flat.x - 200, flat.y - g.centreY);
    const double r1 = std::hypot(banked.x - 200, banked.y - g.centreY);
    EXPECT_NEAR(r0, r1, 1.5);
    EXPECT_NEAR(std::atan2(banked.x - 200, banked.y - g.centreY), 30.0 * kOverlayRadPerDeg, 0.03);
    // Drift pinned at 30 with a real 35: bearings shift by 5 degrees.
    setAttitude(0.0f, 0.0f);
    gDisplayDriftLimited.store(1);
    gTrackMarkerExcess.store(5.0f * kOverlayRadPerDeg);
    EXPECT_EQ(project(30000.0f, 5.0f, 3000.0f, true), (host::Point{200, g.centreY}));
    EXPECT_EQ(project(30000.0f, 5.0f, 3000.0f), (host::Point{200, g.centreY}));
    EXPECT_NEAR(project(30000.0f, 0.0f, 3000.0f, true).x, 200 - 5.0 * h.pixelsPerDegree, 1.0);
}

TEST_F(AttitudeOverlaysTest, NeedlesAtFullScaleBeyondAndWithAnalogJitter)
{
    const AttitudeGeometry& g = gAttitudeGeometry;
    gIlsType.store(1);
    const int s = 30;
    struct Case { int lateral; int expectedX; };
    for (const Case c : {Case{0, g.centreX}, Case{200, g.centreX + 2 * s}, Case{-200, g.centreX - 2 * s},
                         Case{400, g.centreX + (225 * s + 50) / 100}, Case{-300, g.centreX - (225 * s - 50) / 100}}) {
        setCdi(true, kNavKindLocalizer, c.lateral, 0, true, true);
        EXPECT_EQ(courseNeedleX(*draw()), c.expectedX) << c.lateral;
    }
    // An analog localizer jittering by 1 or 2 units leaves the needle still; 3 moves it.
    gCdi.analog = true;
    setCdi(true, kNavKindLocalizer, 100, 0, true, true);
    const int still = courseNeedleX(*draw());
    for (const int jitter : {101, 102, 98, 99}) {
        setCdi(true, kNavKindLocalizer, jitter, 0, true, true);
        EXPECT_EQ(courseNeedleX(*draw()), still) << jitter;
    }
    setCdi(true, kNavKindLocalizer, 103, 0, true, true);
    EXPECT_NE(courseNeedleX(*draw()), still);
}

TEST_F(AttitudeOverlaysTest, GlidePathPartScalesWithTheDirectorAndTheNarrowedCourseScale)
{
    const AttitudeGeometry& g = gAttitudeGeometry;
    gIlsType.store(2);
    // A GPS record without vertical validity: no glide-path part (course dots and mark only).
    setCdi(false, kNavKindGps, 0, 0, true, false);
    auto r = draw();
    EXPECT_EQ(countCalls(*r, "ellipse"), 4);
    // With vertical validity: four more dots, a pointer on the glide-path scale.
    setCdi(false, kNavKindGps, 0, 200, true, true);
    r = draw();
    EXPECT_EQ(countCalls(*r, "ellipse"), 8);
    ASSERT_EQ(boxes(*r).size(), 2u);
    // "Needles" with the flight director shown is drawn as "Scales" (box pointers, no needles).
    gIlsType.store(1);
    gFlightDirectorShown.store(1);
    setCdi(true, kNavKindLocalizer, 200, 0, true, true);
    r = draw();
    EXPECT_EQ(courseNeedleX(*r), -1);
    ASSERT_EQ(boxes(*r).size(), 2u);
    // Course pointer at two dots: x - 4 = cx + 2s - 4.
    host::Rect pointer = boxes(*r)[1];
    EXPECT_EQ(pointer.left, g.centreX + 60 - 4);
    // Trim widgets reaching x = 150: s = (cx - 158) / 2.
    gSideWideIndicatorRight.store(150);
    r = draw();
    pointer = boxes(*r)[1];
    EXPECT_EQ(pointer.left, g.centreX + 2 * ((g.centreX - 158) / 2) - 4);
}

TEST_F(AttitudeOverlaysTest, GoldenScalesOnASplitPage)
{
    setCurrentPage(PageId::PfdMap);
    gIlsType.store(2);
    setCdi(true, kNavKindLocalizer, -120, 80, true, true);
    dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    drawApproachDeviation(*dc_, gAttitudeGeometrySplit);
    EXPECT_TRUE(golden::matches(dc_->picture()->view(), "pfd/deviation-scales-split"));
}

}  // namespace attitude_overlays_test
