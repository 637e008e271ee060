// The flap and trim positions, their sources in order (analog board, the other display's record,
// an engine-monitor channel, the VP-X), sensor presence, and the four widgets' drawing.
#include "engine/flap_trim_positions.h"
#include "engine/trim_flap_indicators.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "dulink/du_link.h"
#include "host/draw_context.h"
#include "host/time.h"
#include "io/analog_input_board.h"
#include "sensors/engine_data.h"
#include "settings/analog_input_settings.h"
#include "settings/flap_trim_settings.h"
#include "settings/general_setup_settings.h"

#include "io/vpower_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A link that reports the other display's indicator record and its freshness as the test sets them.
class FlapTrimTestLink : public DULink {
public:
    // The record is returned by value on every call, so a test can change record or fresh after
    // installing the link and the next query sees the new words.
    DULinkIndicatorRecord receivedIndicators() const override { return record; }
    // Starts true, so an installed link counts as current until a test clears it to show that
    // stale link data gives neither presence nor a position.
    bool sensorDataFresh() const override { return fresh; }
    DULinkIndicatorRecord record;
    bool fresh = true;
};

// SetUp leaves every source off: no input has a function, no surface has an engine channel (-1)
// and engine data is invalid. Only the analog board's data is marked valid, so attaching a board
// is enough to read it. Each test then turns on just the sources it needs. TearDown puts all of
// these globals back for the other tests in the binary.
class FlapTrimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // -1 means no channel. Channel 0 is a real assignment, as the rudder test shows when it
        // gives the aileron trim channel 0.
        for (auto& f : gAnalogFunction) f.store(0);
        for (auto& c : gEngineTrimChannel) c.store(-1);
        gAnalogDataValid.store(1);
        // Engine data stays invalid until a test sets it, so an assigned engine channel is
        // skipped; the source-order test relies on this.
        gEngineDataValid.store(0);
    }
    void TearDown() override
    {
        // These globals point at objects the fixture or the test body owns. Clearing them keeps
        // the next test from reaching destroyed objects.
        gAnalogInputBoard.store(nullptr);
        gDULink.store(nullptr);
        gVPower = nullptr;
        for (auto& f : gAnalogFunction) f.store(0);
        for (auto& c : gEngineTrimChannel) c.store(-1);
        gAnalogDataValid.store(0);
        gEngineDataValid.store(0);
        gEngineData.publish(EngineData{});
        // Calibration volts and aileron marks go back to 0. That is the uncalibrated state the
        // flap test expects at its start (span 0).
        for (auto* w : {&gFlapsUpVolts, &gFlapsDownVolts, &gElevatorDownVolts, &gElevatorMidVolts, &gElevatorUpVolts,
                        &gAileronLeftVolts, &gAileronMidVolts, &gAileronRightVolts, &gAileronLeftMark,
                        &gAileronRightMark})
            w->store(0);
        gFlapsInput.store(0);
        // GDI resources exist only if drawContext() was called during the test, so they are
        // deleted only in that case.
        if (dc) deleteGdiResources();
    }
    // An analog board whose input 1 has the flaps function (code 7).
    void attachFlapBoard()
    {
        gAnalogFunction[0].store(7);
        board = std::make_unique<AnalogInputBoard>();
        // The fixture keeps ownership in board. The global only borrows it until TearDown clears
        // it.
        gAnalogInputBoard.store(board.get());
    }
    // Builds the 200×200 RGB32 context lazily, on first use. It creates the GDI resources once and
    // attaches the recorder, so tests can check both pixels and the names and arguments of the
    // draw calls.
    host::DrawContext& drawContext()
    {
        if (!dc) {
            dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(200, 200));
            createGdiResources(*dc);
            dc->attachRecorder(recorder);
        }
        return *dc;
    }

    std::unique_ptr<AnalogInputBoard> board;
    std::unique_ptr<host::DrawContext> dc;
    // The recorder is shared with the draw context. Tests clear it before a draw so that only that
    // draw's calls are inspected.
    std::shared_ptr<host::DrawRecorder> recorder = std::make_shared<host::DrawRecorder>();
};

// Calibration readings at the first end, middle and last end, plus a live reading. The case also
// holds whether a position is expected and, if so, the signed position from the middle and the
// span on the reading's side.
struct TrimCalibrationCase {
    const char* name;
    int first, middle, last, reading;
    bool answers;
    int position, span;
};

class TrimCalibrationTest : public ::testing::TestWithParam<TrimCalibrationCase> {};

TEST_P(TrimCalibrationTest, GivesThePositionOnTheReadingsSide)
{
    const TrimCalibrationCase& c = GetParam();
    // The outputs start at -1. They are checked only when the call answers, so what a refusing
    // call leaves in them is not asserted.
    int position = -1, span = -1;
    ASSERT_EQ(trimPositionFromCalibration(c.first, c.middle, c.last, c.reading, position, span), c.answers);
    if (!c.answers) return;
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(span, c.span);
}

// Positive means toward the last end. In InOrderUpSide, 300 lies above the middle 250, giving
// 300−250 = 50 of 400−250 = 150. In ElevatorSwappedAndReversed, 175 lies toward the last end
// (100), giving +75 of 150. A middle equal to an end or outside the ends is replaced by the
// half-way point: 100 and 300 give 200, so 250 reads +50 of 100. Ends that are equal, one apart or
// all zero give no answer.
INSTANTIATE_TEST_SUITE_P(
    Points, TrimCalibrationTest,
    ::testing::Values(TrimCalibrationCase{"InOrderUpSide", 100, 250, 400, 300, true, 50, 150},
                      TrimCalibrationCase{"InOrderDownSide", 100, 200, 400, 150, true, -50, 100},
                      TrimCalibrationCase{"ElevatorSwappedAndReversed", 400, 250, 100, 175, true, 75, 150},
                      TrimCalibrationCase{"MiddleEqualToAnEndUsesTheHalfWay", 100, 100, 300, 250, true, 50, 100},
                      TrimCalibrationCase{"MiddleOutsideUsesTheHalfWay", 100, 900, 300, 150, true, -50, 100},
                      TrimCalibrationCase{"EqualEndsGiveNone", 200, 200, 200, 200, false, 0, 0},
                      TrimCalibrationCase{"AdjacentEndsGiveNone", 200, 0, 201, 200, false, 0, 0},
                      TrimCalibrationCase{"Uncalibrated", 0, 0, 0, 5000, false, 0, 0}),
    [](const ::testing::TestParamInfo<TrimCalibrationCase>& info) { return std::string(info.param.name); });

TEST_F(FlapTrimTest, FlapFromTheAnalogBoard)
{
    int position = 0, span = 0;
    // No board is installed and no input has the flaps function yet.
    EXPECT_FALSE(readFlapFromAnalogInputs(position, span));  // no board
    attachFlapBoard();
    EXPECT_FALSE(readFlapFromAnalogInputs(position, span));  // not calibrated: span 0
    gFlapsUpVolts.store(120);
    gFlapsDownVolts.store(480);
    gFlapsInput.store(300);
    ASSERT_TRUE(readFlapFromAnalogInputs(position, span));
    // 300−120 = 180 from flaps up, over a span of 480−120 = 360.
    EXPECT_EQ(position, 180);
    EXPECT_EQ(span, 360);
    // Presence stays true after the board's data goes invalid, while the reading itself is
    // refused.
    EXPECT_TRUE(isFlapSensorPresent());
    gAnalogDataValid.store(0);  // present, but the board's data is old
    EXPECT_FALSE(readFlapFromAnalogInputs(position, span));
    EXPECT_TRUE(isFlapSensorPresent());
}

// Sources are added from the lowest priority to the highest. Each new one must take over from the
// one before, and all of them share the 100–500 flap calibration set here.
TEST_F(FlapTrimTest, SourcesAnswerInOrder)
{
    host::ManualClock clock;
    gFlapsUpVolts.store(100);
    gFlapsDownVolts.store(500);
    int position = 0, span = 0;
    EXPECT_FALSE(getFlapPosition(position, span));
    EXPECT_FALSE(isFlapSensorPresent());

    // 4. The VP-X: flap record up 10, down 110, reading 60.
    PortedVPower unit;
    std::vector<std::uint8_t> positions = {200, 0x90, 60, 66, 77, 0, 0, 0, 10, 110, 3, 4, 5, 6, 7, 8, 9, 10};
    feedFrames(unit, vpxFrame(0x12, 0x02, positions));
    ASSERT_TRUE(unit.hasFlapPosition());
    gVPower = &unit;
    ASSERT_TRUE(getFlapPosition(position, span));
    // The VP-X uses its own up and down points: 60−10 = 50 of 110−10 = 100. The 100/500 volt
    // settings are not used.
    EXPECT_EQ(position, 50);
    EXPECT_EQ(span, 100);
    EXPECT_TRUE(isFlapSensorPresent());

    // 3. An engine-monitor channel: its value (0.01 V) × 100 through the calibration.
    EngineData record;
    record.aux[2] = 3;
    gEngineData.publish(record);
    gEngineTrimChannel[kFlapSurface].store(2);
    // Passes either when the call fails or when the VP-X still answers 50, because the engine
    // channel is ignored while engine data is invalid.
    EXPECT_FALSE(getFlapPosition(position, span) && position == 200);  // no engine data yet: the VP-X
    gEngineDataValid.store(1);
    ASSERT_TRUE(getFlapPosition(position, span));
    // A channel value of 3 times 100 gives 300. Through the 100–500 calibration that is 300−100 =
    // 200 of 400.
    EXPECT_EQ(position, 200);
    EXPECT_EQ(span, 400);

    // 2. The other display's record: a fraction of 16384.
    FlapTrimTestLink link;
    link.record.valid = 1;
    link.record.flapPresent = 1;
    link.record.flap = 4096;
    gDULink.store(&link);
    ASSERT_TRUE(getFlapPosition(position, span));
    // The link's word is returned as-is over a span of 16384, with no calibration: 4096 is a
    // quarter of the travel.
    EXPECT_EQ(position, 4096);
    EXPECT_EQ(span, 16384);

    // 1. The analog board.
    attachFlapBoard();
    gFlapsInput.store(300);
    ASSERT_TRUE(getFlapPosition(position, span));
    // 300 through the 100–500 calibration gives 200 of 400. This replaces the link's 4096, so the
    // board outranks the link.
    EXPECT_EQ(position, 200);
    EXPECT_EQ(span, 400);
}

TEST_F(FlapTrimTest, LinkTrimsAreSignedAroundNeutralAndOldLinkDataIsNotPresence)
{
    FlapTrimTestLink link;
    link.record.valid = 1;
    link.record.flapPresent = 1;
    link.record.elevatorPresent = 1;
    link.record.elevator = 8192 + 2048;
    gDULink.store(&link);
    int position = 0, span = 0;
    ASSERT_TRUE(getElevatorTrimPosition(position, span));
    // Trims from the link are signed around 8192, the middle of 0..16384: 10240 gives +2048 of a
    // half-span of 8192.
    EXPECT_EQ(position, 2048);
    EXPECT_EQ(span, 8192);
    // The link marks the aileron trim absent, so it gives no position even though the record is
    // valid.
    EXPECT_FALSE(getAileronTrimPosition(position, span));
    EXPECT_TRUE(isFlapSensorPresent());
    EXPECT_TRUE(isElevatorTrimSensorPresent());
    EXPECT_FALSE(isAileronTrimSensorPresent());
    link.fresh = false;  // older than 2 s: whatever its words say
    EXPECT_FALSE(isFlapSensorPresent());
    EXPECT_FALSE(isElevatorTrimSensorPresent());
}

TEST_F(FlapTrimTest, PresenceFromAnEngineChannelAlone)
{
    // Rudder trim presence here comes only from assigning an engine channel. It needs no engine
    // data and no calibration.
    EXPECT_FALSE(isRudderTrimSensorPresent());
    gEngineTrimChannel[kRudderTrimSurface].store(5);
    EXPECT_TRUE(isRudderTrimSensorPresent());
    EXPECT_FALSE(isFlapSensorPresent());
    int position = 0, span = 0;
    gEngineDataValid.store(1);
    // Engine data is valid and the channel is assigned, but the rudder trim is uncalibrated, so
    // there is still no position.
    EXPECT_FALSE(getRudderTrimPosition(position, span));  // not calibrated
}

// Counts the pixels in column x, from y0 to y1 inclusive, that have exactly colour c.
int flapTrimCountColour(const host::DrawContext& dc, int x, int y0, int y1, host::Colour c)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y) n += dc.pixelAt(x, y) == c;
    return n;
}

TEST_F(FlapTrimTest, FlapBarHalfWayAndAtLeastThreePixels)
{
    host::DrawContext& d = drawContext();
    attachFlapBoard();
    gFlapsUpVolts.store(120);
    gFlapsDownVolts.store(480);
    gFlapsInput.store(300);
    FlapIndicator flap(20, 20, 35, 100, 0);
    flap.draw(d);
    // The bar starts under the "Flap" title, so its top is the widget top plus the title height in
    // font 5.
    const int h = [&] {
        d.selectFont(gGdi.fonts[5]);
        return d.textExtent(L"Flap").cy;
    }();
    const int y0 = 20 + h;
    const int green = flapTrimCountColour(d, 28, y0, 100, host::rgb(0, 255, 0));
    // 300 is half-way between 120 and 480, so about half of the column from y0 to the bottom (100)
    // is green, allowing one pixel for rounding.
    EXPECT_NEAR(green, (100 - y0) / 2 + 1, 1);

    d.fillSolid({0, 0, 200, 200}, 0);
    gFlapsInput.store(50);  // below "Flaps Up Volts"
    flap.draw(d);
    // A reading below flaps up would give no bar, but the bar is still drawn 3 pixels high.
    EXPECT_EQ(flapTrimCountColour(d, 28, y0, 100, host::rgb(0, 255, 0)), 3);

    // Monochrome: white bar; no position: frame only.
    d.fillSolid({0, 0, 200, 200}, 0);
    FlapIndicator mono(20, 20, 35, 100, 1);
    gFlapsInput.store(480);
    mono.draw(d);
    // 480 is fully down, so the monochrome bar fills most of the column in white and draws nothing
    // green.
    EXPECT_GT(flapTrimCountColour(d, 28, y0, 100, host::rgb(255, 255, 255)), 50);
    EXPECT_EQ(flapTrimCountColour(d, 28, y0, 100, host::rgb(0, 255, 0)), 0);
    // With the board gone there is no position. Only the frame is drawn, so no rectangle call uses
    // a solid brush.
    gAnalogInputBoard.store(nullptr);
    recorder->clear();
    mono.draw(d);
    int filled = 0;
    for (const host::DrawCall& c : recorder->calls())
        filled += c.name == "rectangle" && c.brush && !c.brush->isHollow();
    EXPECT_EQ(filled, 0);
    // area() returns the rectangle given to the constructor, and setRect replaces it.
    EXPECT_EQ(mono.area(), (host::Rect{20, 20, 35, 100}));
    mono.setRect(1, 2, 3, 4);
    EXPECT_EQ(mono.area(), (host::Rect{1, 2, 3, 4}));
    EXPECT_TRUE(mono.monochrome());
}

TEST_F(FlapTrimTest, RudderDropsItsLettersOnceAnAileronTrimExists)
{
    host::DrawContext& d = drawContext();
    // A monochrome rudder trim widget. With no aileron trim present it draws two text calls as its
    // letters.
    RudderTrimIndicator rudder(20, 120, 68, 138, 1);
    auto letters = [&] {
        int n = 0;
        for (const host::DrawCall& c : recorder->calls()) n += c.name == "drawTextAt";
        return n;
    };
    rudder.draw(d);
    EXPECT_EQ(letters(), 2);
    // Assigning engine channel 0 to the aileron trim makes that sensor present. Presence alone is
    // enough for the rudder widget to drop its letters.
    gEngineTrimChannel[kAileronTrimSurface].store(0);
    recorder->clear();
    rudder.draw(d);
    EXPECT_EQ(letters(), 0);
}

TEST_F(FlapTrimTest, TrimPointersFollowThePosition)
{
    host::DrawContext& d = drawContext();
    FlapTrimTestLink link;
    link.record.valid = 1;
    link.record.aileronPresent = link.record.elevatorPresent = 1;
    link.record.aileron = 16384;  // full right
    link.record.elevator = 0;     // full down
    gDULink.store(&link);
    gAileronLeftMark.store(20);
    gAileronRightMark.store(20);
    AileronTrimIndicator aileron(20, 100, 68, 118, 0);
    aileron.draw(d);
    // The loop keeps the arguments of the last polygon drawn, which is the pointer. It also counts
    // rectangles filled mid-grey.
    std::vector<long long> pointer;
    int bands = 0;
    for (const host::DrawCall& c : recorder->calls()) {
        if (c.name == "polygon") pointer = c.args;
        bands += c.name == "rectangle" && c.brush && c.brush->colour() == host::rgb(127, 127, 127);
    }
    ASSERT_EQ(pointer.size(), 6u);
    // The polygon has three points as x,y pairs. Full right (16384) puts the first point's x at
    // 68, the widget's right edge.
    EXPECT_EQ(pointer[0], 68);  // at the right end
    // With both aileron marks set to 20, exactly one grey band is drawn.
    EXPECT_EQ(bands, 1);

    recorder->clear();
    ElevatorTrimIndicator elevator(20, 20, 35, 68, 1);
    elevator.draw(d);
    for (const host::DrawCall& c : recorder->calls())
        if (c.name == "polygon") pointer = c.args;
    // Elevator 0 is full down. With the default orientation the first point's y is the widget top,
    // 20.
    EXPECT_EQ(pointer[1], 20);  // full down points at the "D" at the top
    gElevatorTrimOrientation.store(1);
    recorder->clear();
    elevator.draw(d);
    for (const host::DrawCall& c : recorder->calls())
        if (c.name == "polygon") pointer = c.args;
    EXPECT_EQ(pointer[1], 68);  // "U" at the top: down is at the bottom
    // TearDown does not reset the orientation, so the test puts it back itself.
    gElevatorTrimOrientation.store(0);
}

}  // namespace
