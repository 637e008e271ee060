// Flight display geometry: the numbers of the full-page and split layouts, the airspeed tape's
// ranges and V-speed rows, the bank scale sizes and the side widgets.

#include "pfd/pfd_geometry.h"

#include "base/gdi_resources.h"
#include "engine/trim_flap_indicators.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "settings/ahrs_settings.h"
#include "settings/pfd_settings.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a fresh 400 by 240 RGB32 context with GDI resources created and initPfdGeometry
// run on it. Neither SetUp nor TearDown resets any setting, so a test that stores a setting puts
// it back itself.
class PfdGeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        initPfdGeometry(*dc_);
    }
    void TearDown() override { deleteGdiResources(); }
    std::unique_ptr<host::DrawContext> dc_;
};

TEST_F(PfdGeometryTest, HeadingTapes)
{
    const HeadingTapeGeometry& full = gHeadingTapeGeometry;
    // Half span is width / pixelsPerDegree / 2: 276 / 4 / 2 = 34.5 full-page and 168 / 4.8 / 2 =
    // 17.5 split. Both tick spacings are 10240 times their pixels per degree.
    EXPECT_EQ(full.width, 276);
    EXPECT_EQ(full.centreX, 200);
    EXPECT_FLOAT_EQ(full.pixelsPerDegree, 4.0f);
    EXPECT_FLOAT_EQ(full.halfSpan, 34.5f);
    EXPECT_EQ(full.tickSpacing, 40960);
    const HeadingTapeGeometry& split = gHeadingTapeGeometrySplit;
    EXPECT_EQ(split.width, 168);
    EXPECT_EQ(split.centreX, 120);
    EXPECT_FLOAT_EQ(split.pixelsPerDegree, 4.8f);
    EXPECT_FLOAT_EQ(split.halfSpan, 17.5f);
    EXPECT_EQ(split.tickSpacing, 49152);
}

TEST_F(PfdGeometryTest, AttitudeRecords)
{
    const AttitudeGeometry& full = gAttitudeGeometry;
    // The centre x is the middle of the whole area: (32 + 364) / 2 = 198, and (32 + 204) / 2 = 118
    // when split. The ladder clip is the centre plus or minus 70 on both axes.
    EXPECT_EQ(full.centreX, 198);
    EXPECT_EQ(full.centreY, 120);
    EXPECT_EQ(full.pixelsPerDegree, 4);
    EXPECT_EQ(full.bankRadius, 72);
    EXPECT_EQ(full.lateralHysteresis, 3);
    EXPECT_EQ(full.verticalHysteresis, 3);
    EXPECT_EQ(full.ladderClip, (host::Rect{128, 50, 268, 190}));
    EXPECT_EQ(full.wholeArea, (host::Rect{32, 0, 364, 240}));
    EXPECT_FALSE(full.split);
    const AttitudeGeometry& split = gAttitudeGeometrySplit;
    EXPECT_EQ(split.centreX, 118);
    EXPECT_EQ(split.centreY, 120);
    EXPECT_EQ(split.wholeArea, (host::Rect{32, 0, 204, 240}));
    EXPECT_TRUE(split.split);

    // Ticks: 30 degrees right (radius 72, length 10), its mirror, and the widened 10-degree tick.
    const BankTick& r30 = full.bankTicks[0];
    EXPECT_EQ(r30.inner, (host::Point{198 + 36, 120 - 62}));  // 72 sin 30, -72 cos 30 truncated
    EXPECT_EQ(r30.outer, (host::Point{198 + 41, 120 - 71}));  // radius 82
    // The left tick mirrors the right one about the centre column: x' = 2 * 198 - x.
    EXPECT_EQ(full.bankTicks[1].inner.x, 2 * 198 - r30.inner.x);
    // The widened tick lies one pixel right of the exact mirror of tick 4.
    EXPECT_EQ(full.bankTicks[2].outer.x, 2 * 198 - full.bankTicks[4].outer.x + 1);
    EXPECT_EQ(full.bankTickPoints, 20);
}

TEST_F(PfdGeometryTest, BankScaleFollowsTheDisplaySize)
{
    // Size 1 shrinks the radius from 72 to 60 and records the size used. The setting is stored
    // back to 0 and recomputed so the tests after it see the default.
    gTrackHeadingDisplaySize.store(1);
    computeAttitudeGeometry(gAttitudeGeometry);
    EXPECT_EQ(gAttitudeGeometry.bankRadius, 60);
    EXPECT_EQ(gBankScaleSizeUsed.load(), 1);
    gTrackHeadingDisplaySize.store(0);
    computeAttitudeGeometry(gAttitudeGeometry);
    EXPECT_EQ(gAttitudeGeometry.bankRadius, 72);
}

TEST_F(PfdGeometryTest, AltitudeAndVerticalSpeedScales)
{
    EXPECT_EQ(gAltitudeTapeGeometry.referenceOffset, 100);
    EXPECT_EQ(gAltitudeTapeGeometrySplit.referenceOffset, 90);
    EXPECT_FLOAT_EQ(gAltitudeTapeGeometry.pixelsPerFoot, 0.25f);
    EXPECT_FLOAT_EQ(gAltitudeTapeGeometrySplit.pixelsPerFoot, 0.25f);
    EXPECT_EQ(gAltitudeTapeGeometry.tickSpacing, 25);
    EXPECT_EQ(gAltitudeTapeGeometry.firstTick, 100);
    EXPECT_EQ(gAltitudeTapeGeometry.clip, (host::Rect{365, 20, 401, 220}));
    EXPECT_GT(gAltitudeTapeGeometry.digitWidth, 0);
    EXPECT_GT(gAltitudeTapeGeometry.modeTextWidth, 0);

    // The scale ends at x 364, the attitude whole area's right edge, or at 204 when split. Its
    // zero marks at y 100 and 90 match the two altitude tapes' reference offsets.
    EXPECT_EQ(gVsiGeometry.x0, 350);
    EXPECT_EQ(gVsiGeometry.x1, 364);
    EXPECT_EQ(gVsiGeometry.zeroMark[0], (host::Point{350, 100}));
    EXPECT_EQ(gVsiGeometry.top, 40);
    EXPECT_EQ(gVsiGeometry.bottom, 160);
    EXPECT_EQ(gVsiGeometrySplit.x0, 190);
    EXPECT_EQ(gVsiGeometrySplit.x1, 204);
    EXPECT_EQ(gVsiGeometrySplit.zeroMark[1], (host::Point{199, 90}));
    EXPECT_EQ(gVsiGeometry.ticks[0][1], (host::Point{356, 145}));

    EXPECT_EQ(gWindArrowSplit.head[2], (host::Point{173, 180}));
    EXPECT_EQ(gWindArrowPfd.shaft[1], (host::Point{330, 175}));
    EXPECT_TRUE(gWindArrowMap.map);
}

TEST_F(PfdGeometryTest, AirspeedTapeRangesAndResolution)
{
    // t refers to the global, so the checks after each layoutPfdTapes call below see the
    // recomputed values.
    const AirspeedTapeGeometry& t = gAirspeedTapeGeometry;
    EXPECT_EQ(t.referenceOffset, 100);
    EXPECT_FLOAT_EQ(t.pixelsPerUnit, 2.0f);
    EXPECT_EQ(t.minimum, 25);
    EXPECT_EQ(t.maximum, 247);
    EXPECT_EQ(t.vne, 191);
    EXPECT_EQ(t.vso, t.vs1);  // Vso setting 0: the Vs1 line stands for it
    EXPECT_EQ(t.vsoOffset, t.vs1Offset);
    // At 2 pixels per unit: (191 - 109) * 2 = 164.
    EXPECT_EQ(t.vnoOffset, (191 - 109) * 2);
    EXPECT_EQ(t.firstLabel, 200);
    EXPECT_EQ(t.labelSpacing, 40);
    EXPECT_GT(t.tasBoxWidth, t.speedBoxWidth);

    // Resolution 5 gives 4 pixels per unit and a label step of 10. The fixture does not reset
    // these settings or the sensor hardware flag stored below.
    gAirspeedResolution.store(5);
    gNeverExceedSpeedVne.store(400);
    freePfdTapeRegions();
    layoutPfdTapes(*dc_, kPfdLayoutSplit, 1);
    EXPECT_EQ(t.top, 0);
    EXPECT_EQ(t.bottom, 200);
    EXPECT_FLOAT_EQ(t.pixelsPerUnit, 4.0f);
    EXPECT_EQ(t.labelStep, 10);
    EXPECT_EQ(t.minimum, 20);
    EXPECT_EQ(t.maximum, 283);
    EXPECT_EQ(t.vne, 283);  // above the tape: drawn at the maximum
    EXPECT_EQ(gPfdLayoutMode.load(), kPfdLayoutSplit);
    EXPECT_EQ(gPfdLayoutAhrsFlag.load(), 1);

    // With the sensor hardware flag set, layout 2 moves the tape top to 20 and the range to
    // 43..551, and layout 0 gives 32..434.
    gAirspeedSensorHardware.store(1);
    layoutPfdTapes(*dc_, 2, 0);
    EXPECT_EQ(t.top, 20);
    EXPECT_EQ(t.minimum, 43);
    EXPECT_EQ(t.maximum, 551);
    layoutPfdTapes(*dc_, 0, 1);
    EXPECT_EQ(t.minimum, 32);
    EXPECT_EQ(t.maximum, 434);
}

TEST_F(PfdGeometryTest, SideWidgetsBesideTheAirspeedTape)
{
    ASSERT_NE(gFlapIndicator, nullptr);
    // No trim sensors: y0 = 100 + 33, rudder below at y0 + 50.
    EXPECT_EQ(gElevatorTrimIndicator->area(), (host::Rect{41, 133, 56, 181}));
    // The elevator and flap columns are 15 pixels wide and 10 apart. The aileron and rudder share
    // one strip two pixels below them, and that strip's right edge, 89, is the side column's.
    EXPECT_EQ(gFlapIndicator->area(), (host::Rect{66, 133, 81, 181}));
    EXPECT_EQ(gAileronTrimIndicator->area(), (host::Rect{41, 183, 89, 201}));
    EXPECT_EQ(gRudderTrimIndicator->area(), (host::Rect{41, 183, 89, 201}));
    EXPECT_EQ(gSideColumnRight.load(), 89);
    FlapIndicator* const flap = gFlapIndicator;
    layoutPfdSideIndicators();
    EXPECT_EQ(gFlapIndicator, flap);  // moved, not made again
}

}  // namespace
