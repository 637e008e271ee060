// The engine page's widgets: the trend graph (window arithmetic, texts, traces, an empty scale),
// the dial (angles, pinned needle, bands, tick numbers, digits and their colour, the name), the
// cylinder bar graph with lean finding and NORM (peaks, boxes, references, bar colours, bar count,
// no data) and the LEAN menu's keys without an engine page.
#include "engine/cylinder_bar_graph.h"
#include "engine/dial_gauge.h"
#include "engine/engine_menu_actions.h"
#include "engine/gauge_items.h"
#include "engine/trend_graph.h"
#include "settings/engine_state_values.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/palette.h"
#include "settings/engine_limit_settings.h"
#include "settings/general_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Fixture for every test here: SetUp draws into a 400 by 240 RGB32 picture with GDI resources and
// a recorder attached, and sets data valid, blink on, unit 0, display mode 0 and the time knob
// idle. TearDown resets the flags and the stored NORM references, so no test sees another's
// globals.
class EngineWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        dc->attachRecorder(recorder);
        gEngineDataValid.store(1);
        gBlinkOn.store(1);
        gTemperatureUnit.store(0);
        gEngineDisplayMode.store(0);
        gTrendTimeKnobActive.store(0);
    }
    void TearDown() override
    {
        deleteGdiResources();
        gEngineDataValid.store(0);
        gBlinkOn.store(0);
        gEngineDisplayMode.store(0);
        gMaxEgtIncrease.store(0);
        // NORM stores its references in the global gEgtNormReference, so they would otherwise
        // carry over into the next test.
        clearEgtNormReference();
    }
    std::vector<std::wstring> texts() const
    {
        // Returns the text of each recorded drawTextAt call in call order; hasText searches this
        // list.
        std::vector<std::wstring> out;
        for (const host::DrawCall& c : recorder->calls())
            if (c.name == "drawTextAt") out.push_back(c.text);
        return out;
    }
    int callCount(const std::string& name) const
    {
        int n = 0;
        // The comparison adds 1 for each call of that name and 0 for any other.
        for (const host::DrawCall& c : recorder->calls()) n += c.name == name;
        return n;
    }
    bool hasText(const std::wstring& t) const
    {
        for (const std::wstring& s : texts())
            if (s == t) return true;
        return false;
    }

    // Collects every call made through dc after SetUp attaches it, until a test calls clear().
    std::shared_ptr<host::DrawRecorder> recorder = std::make_shared<host::DrawRecorder>();
    std::unique_ptr<host::DrawContext> dc;
};

// ---- Trend graph -----------------------------------------------------------------------------

TEST_F(EngineWidgetsTest, NewTrendGraphShowsItsSpanAndScale)
{
    // Default span is 480 samples, shown as "120 s", so the texts count four samples to a second.
    // The scale text is "900-1600" followed by F for temperature unit 0 or C for unit 1.
    TrendGraph graph(10, 10, 300, 200, 4);
    graph.setTitle(L"EGT");
    EXPECT_EQ(graph.span(), 480);
    graph.draw(*dc);
    EXPECT_TRUE(hasText(L"120 s"));
    EXPECT_TRUE(hasText(L"900-1600 F"));
    EXPECT_TRUE(hasText(L"EGT"));
    recorder->clear();
    gTemperatureUnit.store(1);
    graph.draw(*dc);
    EXPECT_TRUE(hasText(L"900-1600 C"));
    // SetUp also stores unit 0, so this reset only matters for the rest of this test body.
    gTemperatureUnit.store(0);
}

// One trend window scenario, applied in this order: an optional absolute scroll, then each span in
// turn, then an optional scroll relative to the window start. Start and end are the expected
// window, counted in samples back from the newest (0).
struct TrendWindowCase {
    const char* name;
    int scrollFirst;  // 0: no scroll
    std::vector<int> spans;
    int scrollAfter;  // applied relative to the start: 0 none
    int start, end;
};

class TrendWindowTest : public ::testing::TestWithParam<TrendWindowCase> {};

TEST_P(TrendWindowTest, KeepsTheWindowInsideTheRing)
{
    const TrendWindowCase& c = GetParam();
    // Positions are relative to the newest sample at 0, with negative values further back.
    TrendGraph graph(0, 0, 100, 100, 1);
    if (c.scrollFirst != 0) graph.scrollTo(c.scrollFirst);
    for (int s : c.spans) graph.setSpan(s);
    // scrollTo takes the new window start, so this moves the window by scrollAfter. For example,
    // -40 from a start of -480 gives -520 to -40.
    if (c.scrollAfter != 0) graph.scrollTo(graph.windowStart() + c.scrollAfter);
    EXPECT_EQ(graph.windowStart(), c.start);
    EXPECT_EQ(graph.windowEnd(), c.end);
}

// The cases show the rules. The span is kept within 120 to 960. A shorter span keeps the end. The
// window never passes the newest sample at 0 or the oldest at -2399. A span grown while pinned at
// the oldest keeps the start and moves the end: -2399 plus 960 gives -1439.
INSTANTIATE_TEST_SUITE_P(
    Windows, TrendWindowTest,
    ::testing::Values(TrendWindowCase{"SpanBelowTheLeastBecomes120", 0, {100}, 0, -120, 0},
                      TrendWindowCase{"SpanAboveTheMostBecomes960", 0, {1500}, 0, -960, 0},
                      TrendWindowCase{"ShorterSpanKeepsTheEnd", 0, {960, 480}, 0, -480, 0},
                      TrendWindowCase{"GrowingAtTheOldestSampleMovesTheEnd", -5000, {960}, 0, -2399, -1439},
                      TrendWindowCase{"ScrollingPastTheNewestStays", 0, {}, 40, -480, 0},
                      TrendWindowCase{"ScrollingPastTheOldestStops", 0, {}, -5000, -2399, -1919},
                      TrendWindowCase{"ScrollBackForty", 0, {}, -40, -520, -40}),
    [](const ::testing::TestParamInfo<TrendWindowCase>& info) { return std::string(info.param.name); });

TEST_F(EngineWidgetsTest, TrendGraphRepeatsTheLastSampleAfterAdvance)
{
    // Two traces. In sampleAt(trace, age), age 0 is the newest sample. Each advance copies a
    // trace's last value forward, and a slot never written reads 0. Trace 0 reads 1200 at ages 0
    // to 2 and 0 at age 3. Trace 1 reads 1310 newest, overwriting the repeat, and 1300 before it.
    TrendGraph graph(0, 0, 100, 100, 2);
    graph.setSample(0, 1200);
    graph.setSample(1, 1300);
    graph.setSample(2, 999);  // beyond the trace count: ignored
    graph.advance();
    graph.advance();
    graph.setSample(1, 1310);
    EXPECT_EQ(graph.sampleAt(0, 0), 1200);
    EXPECT_EQ(graph.sampleAt(0, 1), 1200);
    EXPECT_EQ(graph.sampleAt(0, 2), 1200);
    EXPECT_EQ(graph.sampleAt(1, 0), 1310);
    EXPECT_EQ(graph.sampleAt(1, 1), 1300);
    EXPECT_EQ(graph.sampleAt(0, 3), 0);
}

TEST_F(EngineWidgetsTest, TrendWindowInThePastReadsItsTimes)
{
    TrendGraph graph(10, 10, 300, 200, 1);
    // The window -520 to -40 reads at four samples a second as "-130 s to -10 s". The span text
    // stays "120 s".
    graph.scrollTo(-520);
    graph.draw(*dc);
    EXPECT_TRUE(hasText(L"-130 s to -10 s"));
    EXPECT_TRUE(hasText(L"120 s"));
}

TEST_F(EngineWidgetsTest, TrendTracesOnlyWithEngineDataAndAScale)
{
    TrendGraph graph(10, 10, 300, 200, 3);
    // 600 advances fill more than the 480-sample window, so every trace has points across the
    // whole graph.
    for (int i = 0; i < 600; ++i) {
        for (int t = 0; t < 3; ++t) graph.setSample(t, 1000 + 100 * t + i % 50);
        graph.advance();
    }
    graph.draw(*dc);
    // One polyline and one plot call per trace, three traces.
    EXPECT_EQ(callCount("polyline"), 3);
    EXPECT_EQ(callCount("plot"), 3);
    // The traces are clipped to the graph, and the clip is gone afterwards.
    for (const host::DrawCall& c : recorder->calls())
        if (c.name == "polyline") {
            // The graph was made at (10, 10, 300, 200); the expected clip starts one pixel right
            // of that left edge.
            EXPECT_EQ(c.clip, (host::Rect{11, 10, 301, 200}));
        }
    // The clip must be removed after the traces, or later drawing on the same context would be cut
    // to the graph.
    EXPECT_FALSE(dc->clip().has_value());

    // No engine data: frame, texts and title, no traces.
    gEngineDataValid.store(0);
    recorder->clear();
    graph.draw(*dc);
    EXPECT_EQ(callCount("polyline"), 0);
    EXPECT_TRUE(hasText(L"120 s"));

    // An empty scale (both ends equal) has no room for a trace: nothing drawn, nothing undefined.
    gEngineDataValid.store(1);
    // Equal scale ends leave no height range to map values into. No polyline is drawn, but the
    // scale text still shows both ends.
    graph.setScale(1000, 1000);
    recorder->clear();
    graph.draw(*dc);
    EXPECT_EQ(callCount("polyline"), 0);
    EXPECT_TRUE(hasText(L"1000-1000 F"));
}

TEST_F(EngineWidgetsTest, TrendSpanBlinksInAYellowBoxWhileTimeIsTurned)
{
    TrendGraph graph(10, 10, 300, 200, 1);
    gTrendTimeKnobActive.store(1);
    // With the time knob active, the yellow box is drawn only while blink is on: one box for blink
    // 1 and none for blink 0.
    for (int blink : {1, 0}) {
        gBlinkOn.store(blink);
        recorder->clear();
        graph.draw(*dc);
        int yellowBoxes = 0;
        for (const host::DrawCall& c : recorder->calls())
            yellowBoxes += c.name == "rectangle" && c.pen && c.pen->colour() == host::rgb(255, 255, 0);
        EXPECT_EQ(yellowBoxes, blink);
    }
    gTrendTimeKnobActive.store(0);
}

// ---- Dial gauge ------------------------------------------------------------------------------

DialConfiguration engineWidgetsDial(int minimum, int maximum)
{
    // Shared dial setup: major steps of 500, minor steps of 100 and a green band from 500 to 2000.
    // Only the scale ends vary between tests.
    DialConfiguration c;
    c.caption = L"RPM";
    c.unit = L"x100";
    c.minimum = minimum;
    c.maximum = maximum;
    c.majorStep = 500;
    c.minorStep = 100;
    c.greenLow = 500;
    c.greenHigh = 2000;
    return c;
}

TEST_F(EngineWidgetsTest, DialAnglesPutTheMiddleTopLeftAndTheMaximumAtThreeOClock)
{
    DialGauge dial;
    dial.configure(*dc, 0, 0, 120, 120, engineWidgetsDial(0, 2700));
    EXPECT_EQ(dial.angleOf(0), 0);
    // Angles are fixed point: 135° is 3 << 28, so 45° is 1 << 28 and the 270° scale is 3 << 29.
    // The checks use screen coordinates, with y growing down. The minimum points straight down,
    // the middle up-left at 45° diagonals (offset r·√0.5 on both axes, rounded), and the maximum
    // right.
    EXPECT_EQ(dial.angleOf(1350), 3LL << 28);  // 135°
    EXPECT_EQ(dial.angleOf(2700), 3LL << 29);  // 270°
    const host::Point c = dial.centre();
    const int r = dial.radius() - 10;
    const int d = static_cast<int>(std::lround(r * std::sqrt(0.5)));
    EXPECT_EQ(dial.pointAt(r, dial.angleOf(1350)), (host::Point{c.x - d, c.y - d}));
    EXPECT_EQ(dial.pointAt(r, dial.angleOf(2700)), (host::Point{c.x + r, c.y}));
    EXPECT_EQ(dial.pointAt(r, dial.angleOf(0)), (host::Point{c.x, c.y + r}));
}

TEST_F(EngineWidgetsTest, DialPinsTheNeedleFivePercentPastTheEndsButShowsTheValue)
{
    DialGauge dial;
    dial.configure(*dc, 0, 0, 120, 120, engineWidgetsDial(0, 2700));
    // The needle is held within the scale widened by 5% of (maximum − minimum + 1) at each end.
    // That is 2701 × 5 / 100 = 135 in integer division, giving 2835 at the top and −135 at the
    // bottom. The digits still show the unclamped 2970.
    EXPECT_EQ(dial.needleValue(2970), 2835);  // 2700 + 2701 × 5 / 100
    EXPECT_EQ(dial.needleValue(-500), -135);
    EXPECT_EQ(dial.needleValue(1234), 1234);
    dial.setValue(2970);
    wchar_t digits[32];
    dial.formatDigits(digits, std::size(digits));
    EXPECT_STREQ(digits, L"2970");
}

int engineWidgetsCountIndex(const Dib8& picture, std::uint8_t index)
{
    // Counts the pixels of an 8-bit picture that hold the given palette index.
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) n += picture.getPixel(x, y) == index;
    return n;
}

TEST_F(EngineWidgetsTest, DialBandWithEqualEndsDrawsNothing)
{
    DialGauge dial;
    DialConfiguration c = engineWidgetsDial(0, 2700);
    // The band colour is looked up as the palette index nearest to rgb(0, 128, 0), the index the
    // face's band pixels are compared against.
    const std::uint8_t green = host::nearestPaletteIndex(host::rgb(0, 128, 0));
    dial.configure(*dc, 0, 0, 120, 120, c);
    ASSERT_NE(dial.facePicture(), nullptr);
    EXPECT_GT(engineWidgetsCountIndex(*dial.facePicture(), green), 0);
    // With both band ends at 1000 the band has zero width, so no pixel of the band colour remains
    // on the rebuilt face.
    c.greenLow = c.greenHigh = 1000;
    dial.configure(*dc, 0, 0, 120, 120, c);
    EXPECT_EQ(engineWidgetsCountIndex(*dial.facePicture(), green), 0);
}

TEST_F(EngineWidgetsTest, DialTickNumbersFollowTheNumberFormat)
{
    struct Case {
        int format;
        std::int64_t n;
        const wchar_t* text;
    } cases[] = {{0, 500, L"500"}, {1, 0, L"0"}, {1, 500, L"50"}, {1, 1000, L"100"}, {2, 2500, L"25"},
                 {3, 25, L"2.5"}, {4, 1234, L"12.34"}, {1, -15, L"-1"}};
    for (const Case& k : cases) {
        DialGauge dial;
        DialConfiguration c = engineWidgetsDial(0, 2700);
        c.numberFormat = k.format;
        dial.configure(*dc, 0, 0, 60, 60, c);
        wchar_t text[32];
        dial.formatTickNumber(text, std::size(text), k.n);
        EXPECT_STREQ(text, k.text) << "format " << k.format << " n " << k.n;
    }
}

// The tick numbers on the engine page's dials (the manifold pressure dial of 10 to 40 inches by
// 5.0 and the RPM dial of 1000 to 3000 by 200, their default scales) stand where no tick touches
// them: no pixel of their text lies on or beside a tick's pixel.
TEST_F(EngineWidgetsTest, DialTickNumbersStandClearOfTheTicks)
{
    struct Case {
        const wchar_t* caption;
        const wchar_t* unit;
        int format, minimum, maximum, major, minor;
    };
    // MAP covers 100 to 400 in format 3, so its numbers read 10.0 to 40.0. RPM covers 1000 to 3000
    // in format 2, so its numbers read 10 to 30. Both scales are tried at each of the two upper
    // dial positions.
    const Case cases[] = {{L"MAP", L"in Hg", 3, 100, 400, 50, 10}, {L"RPM", L"x100", 2, 1000, 3000, 200, 100}};
    for (const Case& k : cases)
    for (const host::Rect& rect : {host::Rect{143, 0, 265, 119}, host::Rect{276, 0, 399, 119}}) {
        SCOPED_TRACE(testing::Message() << std::string(k.caption, k.caption + std::wcslen(k.caption)) << " at x " << rect.left);
        DialConfiguration c;
        c.caption = k.caption;
        c.unit = k.unit;
        c.numberFormat = k.format;
        c.minimum = k.minimum;
        c.maximum = k.maximum;
        c.majorStep = k.major;
        c.minorStep = k.minor;
        DialGauge dial;
        dial.configure(*dc, rect.left, rect.top, rect.right, rect.bottom, c);  // the engine page's upper dials
        ASSERT_NE(dial.facePicture(), nullptr);
        const Dib8& face = *dial.facePicture();
        // The ticks alone, drawn as the face draws them.
        Dib8 ticks(face.width(), face.height());
        ASSERT_TRUE(ticks.valid());
        std::fill(ticks.bits(), ticks.bits() + ticks.size(), std::uint8_t{0});
        const int R = dial.radius();
        for (const auto& [step, inner] : {std::pair{k.minor, R - 14}, std::pair{k.major, R - 18}}) {
            // The angle of one step, with the tick walk starting from angle 0 at the minimum.
            const std::int64_t angle = dial.angleOf(k.minimum + step);
            // The 256 of slack still lets the last tick at kScaleAngle be drawn if the step angle
            // rounds up slightly. Minor ticks run from R−10 in to R−14, and major ticks in to
            // R−18.
            for (std::int64_t a = 0; a <= DialGauge::kScaleAngle + 256; a += angle) {
                const host::Point p0 = dial.pointAt(R - 10, a), p1 = dial.pointAt(inner, a);
                ticks.drawLine(p0.x, p0.y, p1.x, p1.y, 255);
            }
        }
        const host::Point centre = dial.centre();
        int touching = 0, text = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x) {
                const int dx = x - centre.x, dy = y - centre.y;
                // A pixel counts as text only if the face has ink there, the tick picture has
                // none, and it lies strictly inside radius R−11, within the tick ring.
                if (face.getPixel(x, y) == 0 || ticks.getPixel(x, y) != 0 || dx * dx + dy * dy >= (R - 11) * (R - 11))
                    continue;  // text lies inside the scale arc and off the ticks
                ++text;
                bool beside = false;
                // Checks the eight neighbours and the pixel itself, skipping any outside the
                // picture, so a number touching a tick diagonally also fails.
                for (int ny = y - 1; ny <= y + 1; ++ny)
                    for (int nx = x - 1; nx <= x + 1; ++nx)
                        beside = beside || (nx >= 0 && ny >= 0 && nx < face.width() && ny < face.height() &&
                                            ticks.getPixel(nx, ny) != 0);
                if (beside) {
                    ++touching;
                    ADD_FAILURE() << "text at (" << x << ", " << y << ") touches a tick";
                    // Returns after the sixth touching pixel to limit the output; this also skips
                    // every remaining case.
                    if (touching > 5) return;
                }
            }
        // Requires more than 100 text pixels, so an empty face cannot pass the check by having
        // nothing to test.
        EXPECT_GT(text, 100);
    }
}

TEST_F(EngineWidgetsTest, DialWithoutDataShowsDashesAndTheHubButNoNeedle)
{
    DialGauge dial;
    dial.configure(*dc, 0, 0, 120, 120, engineWidgetsDial(0, 2700));
    dial.setValue(1350);
    const host::Point c = dial.centre();
    // A point 25 pixels out along the needle's angle at the shown value.
    const host::Point onNeedle = dial.pointAt(25, dial.angleOf(1350));
    dial.draw(*dc);
    // In the work picture the needle is 255, the centre pixel is 0 because the hub is cut out, and
    // the hub ring 5 pixels right of the centre is 255.
    EXPECT_EQ(dial.workPicture()->getPixel(onNeedle.x, onNeedle.y), 255);
    EXPECT_EQ(dial.workPicture()->getPixel(c.x, c.y), 0);  // the hub is cut out
    EXPECT_EQ(dial.workPicture()->getPixel(c.x + 5, c.y), 255);

    gEngineDataValid.store(0);
    dial.draw(*dc);
    // Without data the needle is not drawn, but the hub ring still is, and the digits read "---".
    EXPECT_NE(dial.workPicture()->getPixel(onNeedle.x, onNeedle.y), 255);
    EXPECT_EQ(dial.workPicture()->getPixel(c.x + 5, c.y), 255);  // hub circle, valid or not
    wchar_t digits[32];
    dial.formatDigits(digits, std::size(digits));
    EXPECT_STREQ(digits, L"---");
    // One copyKeyed call for each of the two draws.
    EXPECT_EQ(callCount("copyKeyed"), 2);
}

TEST_F(EngineWidgetsTest, DialDigitsRedWhenAcknowledgedAndFlashingWhenNot)
{
    AlarmWord inAlarm{0}, acknowledged{0};
    DialConfiguration c = engineWidgetsDial(0, 2700);
    // Alarm kind 0 reads the two AlarmWords given here directly.
    c.alarm.kind = 0;
    c.alarm.inAlarm = &inAlarm;
    c.alarm.acknowledged = &acknowledged;
    DialGauge dial;
    dial.configure(*dc, 0, 0, 120, 120, c);
    const host::Colour red = host::rgb(255, 0, 0), white = host::rgb(255, 255, 255);
    struct Case {
        int valid, alarm, ack, blink;
        host::Colour colour;
    } cases[] = {{1, 0, 0, 1, white}, {1, 1, 1, 0, red}, {1, 1, 1, 1, red}, {1, 1, 0, 1, red},
                 {1, 1, 0, 0, white}, {0, 1, 1, 1, white}};
    for (const Case& k : cases) {
        gEngineDataValid.store(k.valid);
        inAlarm.store(k.alarm);
        acknowledged.store(k.ack);
        gBlinkOn.store(k.blink);
        EXPECT_EQ(dial.digitsColour(), k.colour) << k.valid << k.alarm << k.ack << k.blink;
    }
}

TEST_F(EngineWidgetsTest, DialFedByAGaugeItemTakesItsValidityAndAlarm)
{
    GaugeValidityFlag itemValid{0};
    AlarmWord acknowledged{0};
    RangeGaugeItem item(L"Amps", L"%.0f", 0.0f, 100.0f, 90.0f, &acknowledged);
    item.setValidityFlag(&itemValid);
    item.setLimits(0.0f, 80.0f);
    DialConfiguration c = engineWidgetsDial(0, 100);
    // Kind 1 for validity and for alarm takes both from the item rather than from gEngineDataValid
    // and the raw AlarmWords.
    c.validity.kind = 1;
    c.validity.item = &item;
    c.alarm.kind = 1;
    c.alarm.item = &item;
    DialGauge dial;
    dial.configure(*dc, 0, 0, 120, 120, c);
    dial.setValue(90);
    const host::Colour red = host::rgb(255, 0, 0), white = host::rgb(255, 255, 255);
    wchar_t digits[32];

    // The engine data are current, but the item's own source is not.
    dial.formatDigits(digits, std::size(digits));
    EXPECT_STREQ(digits, L"---");
    // isBoundTo shows which validity flag the dial watches: the item's, not the global one.
    EXPECT_TRUE(dial.isBoundTo(&itemValid));
    EXPECT_FALSE(dial.isBoundTo(&gEngineDataValid));

    itemValid.store(1);
    dial.formatDigits(digits, std::size(digits));
    EXPECT_STREQ(digits, L"90");
    gBlinkOn.store(0);
    // With limits 0 to 80 the item is in alarm, and until acknowledged the red digits follow the
    // blink.
    EXPECT_EQ(dial.digitsColour(), white);  // unacknowledged: flashing
    gBlinkOn.store(1);
    EXPECT_EQ(dial.digitsColour(), red);
    acknowledged.store(1);
    gBlinkOn.store(0);
    EXPECT_EQ(dial.digitsColour(), red);
    item.setValue(50.0f);
    // Setting the item to 50, inside its limits, ends the alarm, so the digits turn white even
    // though acknowledged is still set.
    EXPECT_EQ(dial.digitsColour(), white);
}

TEST_F(EngineWidgetsTest, DialNameIsCutTo31Characters)
{
    DialGauge dial;
    const std::wstring forty(40, L'N');
    dial.setName(forty.c_str());
    // A 40-character name keeps its first 31 characters.
    EXPECT_EQ(std::wstring(dial.name()), std::wstring(31, L'N'));
    dial.setName(L"Left");
    EXPECT_STREQ(dial.name(), L"Left");
}

TEST_F(EngineWidgetsTest, DialSourceAndUnitTexts)
{
    // Source labels are defined for numbers 1 to 53, and 0 and 54 give an empty text. Unit 7 has
    // no text and returns null.
    EXPECT_EQ(dialSourceLabel(1), L"RPM");
    EXPECT_EQ(dialSourceLabel(24), L"F-Total");
    EXPECT_EQ(dialSourceLabel(37), L"Air Prs");
    EXPECT_EQ(dialSourceLabel(52), L"RPM3");
    EXPECT_EQ(dialSourceLabel(53), L"N3");
    EXPECT_EQ(dialSourceLabel(0), L"");
    EXPECT_EQ(dialSourceLabel(54), L"");
    EXPECT_STREQ(dialUnitText(2), L"in Hg");
    EXPECT_STREQ(dialUnitText(6), L"\u00B0C");
    EXPECT_EQ(dialUnitText(7), nullptr);
}

TEST_F(EngineWidgetsTest, DialMinimumEqualToMaximumIsMovedApart)
{
    DialGauge dial;
    dial.configure(*dc, 0, 0, 60, 60, engineWidgetsDial(100, 100));
    // Equal ends would give the scale zero width, so the maximum is raised by one. The draw after
    // this must complete with that one-unit scale.
    EXPECT_EQ(dial.maximum(), 101);
    dial.setValue(100);
    dial.draw(*dc);
}

// ---- Cylinder bar graph ----------------------------------------------------------------------

void configureEngineWidgetsBars(CylinderBarGraph& graph, host::DrawContext& dc, int bars, int cylinders,
                                int redLine = 1650)
{
    // Shared bar setup on a 160 by 120 area, with a scale from 1000 to 1800 and a red line at 1650
    // unless a test gives another.
    CylinderBarGraph::Configuration c;
    c.title = L"EGT";
    c.barCount = bars;
    c.cylinderCount = cylinders;
    c.minimum = 1000;
    c.maximum = 1800;
    c.labelStep = 200;
    c.tickStep = 100;
    c.redLine = redLine;
    graph.configure(dc, 0, 0, 160, 120, c);
}

TEST_F(EngineWidgetsTest, CylinderPeaksTenDegreesBelowItsHighest)
{
    CylinderBarGraph graph;
    configureEngineWidgetsBars(graph, *dc, 4, 4);
    selectLeanFind(graph);
    // The highest value is 1450. 1441 is only 9 below it, so the cylinder has not peaked and its
    // raw value shows.
    for (int v : {1400, 1450, 1441}) graph.setValue(0, v);
    EXPECT_FALSE(graph.peaked(0));
    EXPECT_EQ(graph.shownNumber(0), 1441);
    // 1440 is 10 below the highest, so the cylinder counts as peaked, and its number becomes the
    // fall from that peak, −10.
    graph.setValue(0, 1440);
    EXPECT_TRUE(graph.peaked(0));
    EXPECT_EQ(graph.shownNumber(0), -10);
    EXPECT_EQ(graph.firstPeaked(), 0);
}

TEST_F(EngineWidgetsTest, FirstAndLastPeakedCylindersAreBoxed)
{
    CylinderBarGraph graph;
    configureEngineWidgetsBars(graph, *dc, 4, 4);
    selectLeanFind(graph);
    const int order[4] = {2, 0, 3, 1};
    // Every cylinder first reaches 1500, so dropping each to 1480 peaks it, in the order 2, 0, 3,
    // 1.
    for (int c = 0; c < 4; ++c) graph.setValue(c, 1500);
    for (int k = 0; k < 4; ++k) {
        graph.setValue(order[k], 1480);
        EXPECT_EQ(graph.peakedCount(), k + 1);
        EXPECT_EQ(graph.firstPeaked(), 2);
        // The first peaked cylinder is fixed at the first fall. The last stays −1 until every
        // cylinder has peaked, then it is cylinder 1.
        EXPECT_EQ(graph.lastPeaked(), k == 3 ? 1 : -1);
    }
    // Later falls change nothing.
    graph.setValue(2, 1400);
    graph.setValue(1, 1300);
    EXPECT_EQ(graph.firstPeaked(), 2);
    EXPECT_EQ(graph.lastPeaked(), 1);

    // Boxes: white around the first, green around the last, none around the others.
    graph.draw(*dc);
    const Dib8& work = *graph.workPicture();
    const std::uint8_t green = host::nearestPaletteIndex(host::rgb(0, 255, 0));
    auto boxedWith = [&](int bar) {
        // Even bars put their box top at row textHeight and odd bars at row 0, so the numbers sit
        // on alternating rows.
        const int y = bar % 2 == 0 ? graph.textHeight() : 0;
        // The box's top edge runs across the number's column.
        return work.getPixel(graph.columnX(bar) + 2, y);
    };
    // Index 255 is taken as the white box around the first peaked cylinder, and the green index
    // marks the last.
    EXPECT_EQ(boxedWith(2), 255);
    EXPECT_EQ(boxedWith(1), green);
    EXPECT_NE(boxedWith(0), green);
    EXPECT_NE(boxedWith(3), green);

    // LEAN again forgets the peaks.
    selectLeanFind(graph);
    EXPECT_EQ(graph.peakedCount(), 0);
    EXPECT_EQ(graph.firstPeaked(), -1);
    EXPECT_FALSE(graph.peaked(2));
    EXPECT_EQ(leanMenuChoice(graph), 0);
}

TEST_F(EngineWidgetsTest, NormStoresReferencesAndShowsDeviations)
{
    CylinderBarGraph graph;
    configureEngineWidgetsBars(graph, *dc, 5, 4);
    // Five bars but four cylinders, so bar 4 is not a cylinder and gets no reference.
    const int egt[4] = {1400, 1410, 1420, 1430};
    for (int c = 0; c < 4; ++c) graph.setValue(c, egt[c]);
    graph.setValue(4, 1500);  // a bar after the cylinders
    selectLeanNorm(graph);
    EXPECT_EQ(graph.mode(), CylinderBarGraph::kModeNorm);
    EXPECT_EQ(leanMenuChoice(graph), 1);
    // The average of the stored values: (1400 + 1410 + 1420 + 1430) / 4 = 1415.
    EXPECT_EQ(graph.referenceAverage(), 1415);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(gEgtNormReference[c].load(), egt[c]);
    EXPECT_EQ(gEgtNormReference[4].load(), 0);
    graph.setValue(3, 1435);
    // Cylinder 3 shows its deviation from its own reference, 1435 − 1430 = 5. Bar 4 keeps its raw
    // 1500.
    EXPECT_EQ(graph.shownNumber(3), 5);
    EXPECT_EQ(graph.shownNumber(4), 1500);
    // "Max EGT Increase" below 1: the bar is the deviation over the average.
    EXPECT_EQ(graph.barValue(3), 1420);
    selectLeanOff(graph);
    // Off mode shows raw values again, and the menu choice reads 2.
    EXPECT_EQ(graph.shownNumber(3), 1435);
    EXPECT_EQ(leanMenuChoice(graph), 2);
    clearEgtNormReference();
    EXPECT_EQ(gEgtNormReference[3].load(), 0);

    CylinderBarGraph none;
    configureEngineWidgetsBars(none, *dc, 2, 0);
    none.setMode(CylinderBarGraph::kModeLean);
    // With zero cylinders, NORM cannot be chosen and the mode falls to off, even from lean.
    selectLeanNorm(none);  // no cylinders: lean finding off
    EXPECT_EQ(none.mode(), CylinderBarGraph::kModeOff);
}

TEST_F(EngineWidgetsTest, NormBarRedAboveTheLineExceptInTheEgtDisplayMode)
{
    CylinderBarGraph graph;
    configureEngineWidgetsBars(graph, *dc, 4, 4, 1650);
    for (int c = 0; c < 4; ++c) graph.setValue(c, 1300);
    selectLeanNorm(graph);
    gMaxEgtIncrease.store(50);
    // The bar value 1660 is above the red line of 1650.
    graph.setValue(1, 1360);  // 60 above its reference
    EXPECT_EQ(graph.barValue(1), 1660);
    const std::uint8_t red = host::nearestPaletteIndex(host::rgb(255, 0, 0));
    const std::uint8_t cylinder2 = host::nearestPaletteIndex(host::rgb(0, 255, 0));
    // One pixel inside the column, just above the base row: the bottom of bar 1.
    const int x = graph.columnX(1) + 1;
    const int y = graph.baseRow() - 1;
    graph.draw(*dc);
    EXPECT_EQ(graph.workPicture()->getPixel(x, y), red);
    // In display mode 1 the same pixel takes cylinder 2's own colour, pure green, instead of red.
    gEngineDisplayMode.store(1);
    graph.draw(*dc);
    EXPECT_EQ(graph.workPicture()->getPixel(x, y), cylinder2);
}

TEST_F(EngineWidgetsTest, ModeWordStandsOneTextLineAboveTheBottom)
{
    // "LEAN" in the numbers column, its top one face text line (not one of its own) above the
    // bottom: the rows where lean mode differs from off mode there.
    CylinderBarGraph graph;
    configureEngineWidgetsBars(graph, *dc, 4, 4);
    const int height = 120;
    // The area left of the first column, less 16 pixels, is the numbers column compared below.
    const int x0 = graph.columnX(0) - 16;
    graph.draw(*dc);
    std::vector<std::uint8_t> off;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < x0; ++x) off.push_back(graph.workPicture()->getPixel(x, y));
    graph.setMode(CylinderBarGraph::kModeLean);
    graph.draw(*dc);
    const Dib8& lean = *graph.workPicture();
    // Font 9 of the GDI set is the one the word's height is measured with.
    dc->selectFont(gGdi.fonts[9]);
    const int wordHeight = dc->textExtent(L"LEAN").cy;
    int top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < x0; ++x)
            if (lean.getPixel(x, y) != off[static_cast<std::size_t>(y * x0 + x)]) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, 0);
    // Every row that differs between lean and off lies within one face text line above the bottom,
    // between height − textHeight and that plus the word's own height.
    EXPECT_GE(top, height - graph.textHeight());
    EXPECT_LT(bottom, height - graph.textHeight() + wordHeight);
}

TEST_F(EngineWidgetsTest, BarCountIsCutToEleven)
{
    CylinderBarGraph graph;
    configureEngineWidgetsBars(graph, *dc, 14, 14);
    // Bar and cylinder counts are both limited to 11.
    EXPECT_EQ(graph.barCount(), 11);
    EXPECT_EQ(graph.cylinderCount(), 11);
    graph.setValue(13, 1500);  // outside: ignored
    // Index 13 is past the 11 bars, so the value is dropped and reads 0. The draw after it must
    // still complete.
    EXPECT_EQ(graph.value(13), 0);
    graph.draw(*dc);
}

TEST_F(EngineWidgetsTest, BarsWithoutDataShowDashesAndNoBar)
{
    CylinderBarGraph graph;
    configureEngineWidgetsBars(graph, *dc, 4, 4);
    for (int c = 0; c < 4; ++c) graph.setValue(c, 1500);
    // At 1500, below the red line, the bar's bottom pixel has the normal bar colour.
    const std::uint8_t normal = host::nearestPaletteIndex(host::rgb(0, 128, 0));
    const int x = graph.columnX(0) + 1;
    const int y = graph.baseRow() - 1;
    graph.draw(*dc);
    EXPECT_EQ(graph.workPicture()->getPixel(x, y), normal);
    gEngineDataValid.store(0);
    graph.draw(*dc);
    // Without data no bar is drawn, so the pixel is 0.
    EXPECT_EQ(graph.workPicture()->getPixel(x, y), 0);
    EXPECT_GE(graph.requiredWidth(), 3 * (5 + 5));
}

TEST_F(EngineWidgetsTest, LeanMenuWithoutAnEnginePage)
{
    // Without an engine page the choice reads 2, off, and each LEAN key returns 0.
    EXPECT_EQ(getLeanMenuChoice(), 2);
    EXPECT_EQ(onLeanFindKey(), 0);
    EXPECT_EQ(onLeanNormKey(), 0);
    EXPECT_EQ(onLeanOffKey(), 0);
}

}  // namespace
