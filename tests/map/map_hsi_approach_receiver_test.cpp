// The HSI's approach receiver through the navigation logic: after an approach captured on NAV2
// and ended, a new localizer approach flown from GPS1 with the localizer on NAV1 shows NAV1's
// pointer, colour and course, and the CRS knob turns NAV1's course, before it captures.

#include "map/map_hsi.h"

#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "map/map_page.h"
#include "map/map_view.h"
#include "pfd/approach_inputs.h"
#include "pfd/nav_source_fixture.h"
#include "plan/map_view_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace navtest;

class MapHsiApproachReceiverTest : public NavSourceFixture {
protected:
    void SetUp() override
    {
        NavSourceFixture::SetUp();
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        initMapView(*dc_, 0, 0, 399, 239);
        setCurrentPage(PageId::MapHsi);
        setMapLayout(*dc_, 0, 0, 399, 239, kMapLayoutFullCircle | kMapLayoutHsi);
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
        resetMapHsiState();
    }
    void TearDown() override
    {
        dc_->attachRecorder(nullptr);
        freeMapView();
        deleteGdiResources();
        resetMapHsiState();
        gCourseChangeTick = 0;
        gLastCourseKnobTick = 0;
        setCurrentPage(PageId::Boot);
        NavSourceFixture::TearDown();
    }
    // Frames every 100 ms for ms with the ARINC localizer (on the receiver its setting names)
    // centred, or without it.
    void fly(std::uint32_t ms, bool localizer)
    {
        for (std::uint32_t t = 0; t < ms; t += 100) {
            if (localizer) {
                const host::Tick now = host::tick();
                arincFrequency(110300.0f, now);
                arincLocalizerValue(0.0f, now);
                arincGlideslopeValue(0.0f, now);
            } else {
                gArincData.navFrequencyValid = 0;
            }
            frame(100);
        }
    }
    std::size_t polylines(int pen) const
    {
        std::size_t n = 0;
        for (const host::DrawCall& c : recorder_->calls())
            n += c.name == "polyline" && c.pen == gGdi.pens[static_cast<std::size_t>(pen)];
        return n;
    }
    // The head shaft's tip of the pointer drawn with pen, as an angle clockwise from up (degrees).
    double pointerAngle(int pen) const
    {
        const int cx = gMapView.centreX.load(), cy = gMapView.centreY.load();
        const int r = gMapView.roseRadius.load();
        for (const host::DrawCall& c : recorder_->calls()) {
            if (c.name != "polyline" || c.pen != gGdi.pens[static_cast<std::size_t>(pen)]) continue;
            const double dx = static_cast<double>(c.args[0] - cx), dy = static_cast<double>(cy - c.args[1]);
            if (std::abs(std::hypot(dx, dy) - (r - 10)) > 1.5) continue;  // the shaft starts at R - 10
            double a = std::atan2(dx, dy) / kDeg;
            if (a < 0) a += 360.0;
            return a;
        }
        return -1.0;
    }
    int courseDeg(int slot) const { return static_cast<int>(std::lround(gNavSourceCourses[slot].load() / kDeg)); }

    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
};

TEST_F(MapHsiApproachReceiverTest, NewApproachFromGpsFollowsTheStableLocalizerBeforeItCaptures)
{
    gNavSourceCourses[kCourseSlotGps1] = 10.0f * kDeg;
    gNavSourceCourses[kCourseSlotNav1] = 100.0f * kDeg;
    gNavSourceCourses[kCourseSlotNav2] = 200.0f * kDeg;
    gSelectedCourse = 10.0f * kDeg;

    // An ILS on NAV2, armed from GPS1, captures: the source becomes NAV2.
    gArincVorIlsInputs = 2;
    fly(2100, true);
    gApproachMode = kApproachIls;
    gApproachExecuted = 1;
    fly(3200, true);
    ASSERT_TRUE(gApproachCaptured.load());
    ASSERT_EQ(gNavSource.load(), kNavNav2);
    ASSERT_EQ(gApproachNavSource.load(), kNavNav2);

    // The approach ends and the pilot goes back to GPS1; the localizer is now tuned on NAV1.
    gApproachMode = kApproachOff;
    gApproachExecuted = 0;
    fly(100, true);
    ASSERT_FALSE(gApproachCaptured.load());
    selectNavSourceGps1();
    fly(2100, false);
    gArincVorIlsInputs = 1;
    fly(2100, true);
    ASSERT_EQ(gStableLocalizerSource.load(), kNavNav1);

    // A new ILS armed from GPS1, not yet captured.
    gApproachMode = kApproachIls;
    gApproachExecuted = 1;
    fly(1000, true);
    ASSERT_FALSE(gApproachCaptured.load());
    ASSERT_EQ(gNavSource.load(), kNavGps1);
    EXPECT_EQ(gApproachNavSource.load(), kNavNav1);

    // The approach pointer is NAV1's: white, along NAV1's course (heading 000, no variation).
    drawMapHsi(*dc_);
    EXPECT_EQ(polylines(34), 0u) << "no NAV2 pointer";
    EXPECT_GE(polylines(4), 4u);
    EXPECT_NEAR(pointerAngle(4), 100.0, 1.0);
    EXPECT_NEAR(pointerAngle(10), 10.0, 1.0) << "the GPS pointer under it";

    // The course box shows NAV1's course.
    recorder_->clear();
    drawCourseBox(*dc_);
    bool shown = false;
    for (const host::DrawCall& c : recorder_->calls()) shown = shown || c.text == L"LOC CRS\n100\u00B0";
    EXPECT_TRUE(shown);

    // The CRS knob turns NAV1's course.
    onCourseKnob(1);
    EXPECT_EQ(courseDeg(kCourseSlotNav1), 101);
    EXPECT_EQ(courseDeg(kCourseSlotNav2), 200);
    EXPECT_EQ(courseDeg(kCourseSlotGps1), 10);

    // The capture itself is unchanged: on NAV1, which becomes the source.
    fly(2200, true);
    ASSERT_TRUE(gApproachCaptured.load());
    EXPECT_EQ(gNavSource.load(), kNavNav1);
    EXPECT_EQ(gApproachNavSource.load(), kNavNav1);
}

}  // namespace
