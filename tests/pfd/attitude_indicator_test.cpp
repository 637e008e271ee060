// The attitude indicator: sky and ground at the pitch and roll limits, ladder rows, slip ball,
// alignment countdown, failure box, flight-director cue, flight path marker, the GPS strip's
// TO/FROM flag, and one reviewed
// picture of a fixed state on the full page and on the split pages.

#include "pfd/attitude_indicator.h"

#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "host/time.h"
#include "pfd/pfd_geometry.h"
#include "plan/route.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "sensors/steering_outputs.h"
#include "settings/pfd_settings.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr host::Colour kSky = host::rgb(0, 0, 128);
constexpr host::Colour kGround = host::rgb(127, 127, 0);
constexpr host::Colour kBlack = host::rgb(0, 0, 0);
constexpr float kRadPerDeg = 0.017453292f;

class AttitudeIndicatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_unique<host::ManualClock>(100000);
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc_);
        initPfdGeometry(*dc_);
        gAhrsCurrent.store(1);
        data_.attitudeValid = true;
        data_.altitudeValid = true;
        data_.airspeedValid = true;
        data_.softwareMajor = 1;
        data_.normalAcceleration = 1.0f;  // level flight: the automatic g-meter stays hidden
        gAhrsData.publish(data_);
        setAttitude(0.0f, 0.0f);
        // The flight-director words of an earlier test (or repetition) start cleared.
        gFlightDirectorOn.store(0);
        gRollSteeringValid.store(0);
        gPitchSteeringValid.store(0);
        gFlightDirectorShown.store(0);
    }
    void TearDown() override { deleteGdiResources(); }

    void setAttitude(float rollDeg, float pitchDeg)
    {
        const float roll = rollDeg * kRadPerDeg;
        gRoll.store(roll);
        gPitch.store(pitchDeg * kRadPerDeg);
        gSinRoll.store(std::sin(roll));
        gCosRoll.store(std::cos(roll));
    }
    void draw(bool split = false)
    {
        dc_->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        const AttitudeGeometry& g = split ? gAttitudeGeometrySplit : gAttitudeGeometry;
        drawAttitudeIndicator(*dc_, g, split ? gHeadingTapeGeometrySplit : gHeadingTapeGeometry);
    }
    host::Colour at(int x, int y) const { return dc_->pixelAt(x, y); }
    std::shared_ptr<host::DrawRecorder> record()
    {
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder);
        return recorder;
    }

    std::unique_ptr<host::ManualClock> clock_;
    std::unique_ptr<host::DrawContext> dc_;
    AhrsData data_;
};

TEST_F(AttitudeIndicatorTest, SkyAndGroundAtThePitchAndRollLimits)
{
    struct Case { float roll, pitch, cosOverride; host::Point sky, ground; bool allSky, allGround; };
    const Case cases[] = {
        {0, 40, 1, {}, {}, true, false},
        {0, -40, 1, {}, {}, false, true},
        {0, 0, 1, {60, 60}, {60, 180}, false, false},
        {90, 0, 1, {60, 30}, {340, 30}, false, false},
        {90, 0, 0, {60, 30}, {340, 30}, false, false},    // cosine exactly 0: left and right sides not tested
        {-90, 0, 0, {340, 30}, {60, 30}, false, false},
        {0, 10, 1, {60, 150}, {60, 165}, false, false},  // pitch up moves the line down 40 pixels
    };
    for (const Case& c : cases) {
        setAttitude(c.roll, c.pitch);
        if (c.cosOverride == 0) gCosRoll.store(0.0f);
        draw();
        const host::Point corners[] = {{40, 3}, {355, 3}, {40, 230}, {355, 230}};
        if (c.allSky || c.allGround) {
            for (const host::Point& p : corners)
                EXPECT_EQ(at(p.x, p.y), c.allSky ? kSky : kGround) << c.roll << "/" << c.pitch << " at " << p.x;
        } else {
            EXPECT_EQ(at(c.sky.x, c.sky.y), kSky) << c.roll << "/" << c.pitch;
            EXPECT_EQ(at(c.ground.x, c.ground.y), kGround) << c.roll << "/" << c.pitch;
        }
        EXPECT_EQ(at(20, 100), kBlack);  // outside the area
    }
}

TEST_F(AttitudeIndicatorTest, InvalidOrStaleAttitudeKeepsTheAreaBlack)
{
    gAhrsCurrent.store(0);
    auto recorder = record();
    draw();
    EXPECT_EQ(at(60, 60), kBlack);
    const std::string calls = recorder->summaries();
    EXPECT_EQ(calls.find("polyline"), std::string::npos);  // no ladder
    EXPECT_NE(calls.find("line(32, 240, 32, 0)"), std::string::npos) << calls;

    gAhrsCurrent.store(1);
    data_.attitudeValid = false;
    gAhrsData.publish(data_);
    recorder->clear();
    draw();
    EXPECT_EQ(at(60, 60), kBlack);
    bool failBox = false;
    for (const host::DrawCall& call : recorder->calls())
        if (call.text == L"ATTITUDE FAIL\nPUSH STATUS" && call.name == "drawTextInRect") failBox = true;
    EXPECT_TRUE(failBox) << recorder->summaries();
}

TEST_F(AttitudeIndicatorTest, LadderRows)
{
    int top = 0, bottom = 0;
    ladderRange(-3.0f, top, bottom);
    EXPECT_EQ(top, 5);
    EXPECT_EQ(bottom, -15);
    ladderRange(3.0f, top, bottom);
    EXPECT_EQ(top, 10);
    EXPECT_EQ(bottom, -10);

    // Pitch -3 at zero roll: rungs 5 (y = 120 - 8 * 4 = 88), -5 (128), -10 (148), -15 (168).
    setAttitude(0.0f, -3.0f);
    auto recorder = record();
    draw();
    std::vector<std::string> rungs;
    std::vector<std::wstring> labels;
    for (const host::DrawCall& call : recorder->calls()) {
        if (call.name == "polyline") rungs.push_back(call.summary());
        if (call.name == "drawTextAt") labels.push_back(call.text);
        if (call.name == "line" && call.args[0] == 198 - 15) rungs.push_back(call.summary());
    }
    ASSERT_EQ(rungs.size(), 4u) << recorder->summaries();
    EXPECT_EQ(rungs[0], "line(183, 88, 213, 88)");
    EXPECT_EQ(rungs[1], "line(183, 128, 213, 128)");
    EXPECT_EQ(rungs[2], "polyline(168, 140, 168, 148, 228, 148, 228, 140)");
    EXPECT_EQ(rungs[3], "line(183, 168, 213, 168)");
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"10", L"10"}));
}

TEST_F(AttitudeIndicatorTest, SlipBallOffsets)
{
    EXPECT_EQ(slipBallOffset(4.0f * kRadPerDeg), 10);
    EXPECT_EQ(slipBallOffset(-4.0f * kRadPerDeg), -10);
    EXPECT_EQ(slipBallOffset(0.0f), 0);
    EXPECT_EQ(slipBallOffset(0.21f * kRadPerDeg), 1);    // s = 5: a half goes up
    EXPECT_EQ(slipBallOffset(-0.21f * kRadPerDeg), 0);   // s = -5: a half goes up
    EXPECT_EQ(slipBallOffset(-0.25f * kRadPerDeg), -1);  // s = -6
    EXPECT_EQ(slipBallOffset(10.5f * kRadPerDeg), 25);
    EXPECT_EQ(slipBallOffset(-30.0f * kRadPerDeg), -25);
}

TEST_F(AttitudeIndicatorTest, AlignmentCountdown)
{
    EXPECT_EQ(alignmentText(0, 17, 50, 0, 5000), L"ALIGN 0:50");
    EXPECT_EQ(alignmentText(0, 17, 50, 1000, 21000), L"ALIGN 0:30");
    EXPECT_EQ(alignmentText(0, 17, 50, 1000, 51000), L"ALIGN 0:00");
    EXPECT_EQ(alignmentText(0, 17, 50, 1000, 52000), L"ALIGN 1:29");  // counts down again in 90 s cycles
    EXPECT_EQ(alignmentText(0, 17, 50, 1000, 52000 + 90000), L"ALIGN 1:29");
    EXPECT_EQ(alignmentText(0, 50, 50, 1000, 21000), L"ALIGNING");
    EXPECT_EQ(alignmentText(1, 0, 50, 1000, 21000), L"ALIGNING");
}

TEST_F(AttitudeIndicatorTest, FlightDirectorCueTurnsOverAtA180DegreeBankError)
{
    gFlightDirectorOn.store(1);
    gHeadingValid.store(1);
    gRollSteeringValid.store(1);
    gFlightDirectorRoll.store(3.14159265f);  // 180 degrees from wings level
    gFlightDirectorPitch.store(30.0f * kRadPerDeg);  // beyond the 10-degree limit
    auto recorder = record();
    draw();
    EXPECT_EQ(gFlightDirectorShown.load(), 1);
    // The first magenta triangle: apex 40 pixels above the centre (10 degrees x 4, the offset
    // truncated after + 0.5: -39.5 -> -39), the wing turned upside down ((-40, 15) -> (40, -15),
    // rounded the same way).
    bool found = false;
    for (const host::DrawCall& call : recorder->calls())
        if (call.name == "polygon" && call.brush == gGdi.brushes[10]) {
            EXPECT_EQ(call.summary(), "polygon(198, 81, 238, 67, 246, 72)");
            found = true;
            break;
        }
    EXPECT_TRUE(found) << recorder->summaries();

    gRollSteeringValid.store(0);
    draw();
    EXPECT_EQ(gFlightDirectorShown.load(), 0);
    gFlightDirectorOn.store(0);
}

TEST_F(AttitudeIndicatorTest, FlightPathMarker)
{
    gPositionValid.store(1);
    data_.verticalSpeed = 0;
    gAhrsData.publish(data_);
    gGroundSpeed.store(100.0f);
    setAttitude(0.0f, 5.0f);
    gDisplayDrift.store(10.0f);
    drawFlightPathMarker(*dc_, gAttitudeGeometry, gHeadingTapeGeometry, gVsiGeometry);
    // 5 degrees of pitch above a level path: 20 pixels down (19.99... truncated after the round
    // trip through radians); 10 degrees of drift: 40 pixels right.
    EXPECT_EQ(gFlightPathMarkerX.load(), 238);
    EXPECT_EQ(gFlightPathMarkerY.load(), 139);
    EXPECT_EQ(at(238, 139), host::rgb(255, 255, 255));
    gDisplayDrift.store(0.0f);
    gPositionValid.store(0);
}

TEST_F(AttitudeIndicatorTest, GpsStripFlagsToOrFromByTheBearingAgainstTheTrack)
{
    gGpsCdi = 1;
    gDestinationValid = 1;
    gCdiFullScale = 500;
    gTrack = 90.0f * kRadPerDeg;
    const int cx = gAttitudeGeometry.centreX;
    // The flag's shape: its first point names it (TO apex down-left, FROM up-left, diamond top).
    auto flag = [&](bool present, float bearingDeg) {
        {
            std::lock_guard lock(gGpsDestinationMutex);
            gGpsDestination.bearingPresent = present ? 1 : 0;
            gGpsDestination.bearing = bearingDeg;
        }
        auto recorder = record();
        draw();
        dc_->attachRecorder(nullptr);
        for (const host::DrawCall& c : recorder->calls()) {
            if (c.name != "polygon") continue;
            if (c.args.size() == 6 && c.args[0] == cx - 6) return c.args[1] == 231 ? 'T' : 'F';
            if (c.args.size() == 8 && c.args[0] == cx && c.args[1] == 218) return 'N';
        }
        return '?';
    };
    EXPECT_EQ(flag(true, 100.0f), 'T');   // ahead of the track
    EXPECT_EQ(flag(true, 270.0f), 'F');   // behind it
    EXPECT_EQ(flag(true, 180.0f), 'T');   // 90 degrees off still reads TO
    EXPECT_EQ(flag(false, 100.0f), 'N');  // no bearing: neither
    {
        std::lock_guard lock(gGpsDestinationMutex);
        gGpsDestination.bearingPresent = 0;
    }
    gGpsCdi = 0;
    gDestinationValid = 0;
    gTrack = 0.0f;
}

// A fixed state: 12 degrees right bank, 4 degrees nose up, slip ball and turn-rate marks, the
// flight-director cue, "Nose" reference off (bars), on both layouts.
TEST_F(AttitudeIndicatorTest, GoldenPictures)
{
    gSlipIndicator.store(1);
    gTurnRateIndicator.store(1);
    gStandardRateBank.store(15.0f * kRadPerDeg);
    data_.accelRoll = 2.0f * kRadPerDeg;
    gAhrsData.publish(data_);
    setAttitude(20.0f, 4.0f);
    draw();
    EXPECT_TRUE(golden::matches(dc_->picture()->view(), "pfd/attitude-full"));
    draw(true);
    EXPECT_TRUE(golden::matches(dc_->picture()->view(), "pfd/attitude-split"));

    gFlightDirectorOn.store(1);
    gHeadingValid.store(1);
    gRollSteeringValid.store(1);
    gPitchSteeringValid.store(1);
    gFlightDirectorRoll.store(10.0f * kRadPerDeg);
    gFlightDirectorPitch.store(6.0f * kRadPerDeg);
    draw();
    EXPECT_TRUE(golden::matches(dc_->picture()->view(), "pfd/attitude-full-director"));
    gFlightDirectorOn.store(0);

    // Current data with the attitude invalid: black area, borders and scale, the failure box.
    data_.attitudeValid = false;
    gAhrsData.publish(data_);
    draw();
    draw();  // the reference symbol comes back one frame after the cue
    EXPECT_TRUE(golden::matches(dc_->picture()->view(), "pfd/attitude-fail"));
}

}  // namespace
