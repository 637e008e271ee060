/*
 * Tests gauge items and the bar views that draw them, in three groups. A table of named cases runs
 * each check as its own parameterised test, covering limit tests, scale fractions, value texts and
 * the globals the items read. Row-layout tests record the rectangles that GaugeRow and
 * TankBarsViewFactory ask for. Drawing tests render views into a 200 by 200 picture through a
 * recording draw context, then compare the recorded calls and the pixels. Both fixtures reset the
 * shared globals the items read, such as gEngineDataValid and the alarm flags, so one test's state
 * does not leak into the next.
 */
#include "engine/bar_views.h"
#include "engine/gauge_items.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "engine/alarm_flags.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/engine_state_values.h"

#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Formats the item's value into a fixed 32-character buffer and returns it as a string. Truncation
// by a small buffer is tested separately in ValueTextIsCutToTheBuffer.
std::wstring gaugeItemText(const GaugeItem& item)
{
    wchar_t buffer[32];
    item.formatValue(buffer, 32);
    return buffer;
}

// One named check from the case table. gaugeItemCaseName turns the name into the test's suffix, so
// each name must be unique and a valid test identifier.
struct GaugeItemCase {
    const char* name;
    std::function<void()> check;
};

class GaugeItemCases : public ::testing::TestWithParam<GaugeItemCase> {
protected:
    // Each case starts with no flight-time limit, no fuel and no tank channels. Engine data is
    // marked valid, which ValidityFollowsItsFlag relies on for an item built with no validity flag
    // of its own.
    void SetUp() override
    {
        gMaxFlightTime.store(0);
        gFuelRemaining.store(0.0f);
        gTankChannelCount.store(0);
        gTankFuelSum.store(0.0f);
        gEngineDataValid.store(1);
    }
    // gTankChannelCount and gTankFuelSum are not reset here, but SetUp zeroes them before the next
    // case. Cases that change the fuel-flow settings restore those settings themselves.
    void TearDown() override
    {
        gMaxFlightTime.store(0);
        gFuelRemaining.store(0.0f);
        gEngineDataValid.store(0);
        clearAlarmFlags();
    }
};

// A 0 to 100 item with no acknowledge word, for cases where only the value and the limits matter.
RangeGaugeItem gaugeRange(float value) { return RangeGaugeItem(L"Oil Pres", L"%.0f", 0.0f, 100.0f, value, nullptr); }

const GaugeItemCase kGaugeItemCases[] = {
    {"LimitZeroNeverAlarmsLow",
     [] {
         // A low limit of 0 counts as unset, so -5 is not an alarm even though it is below 0. The
         // high limit of 50 still counts as set, so hasAlarmLimit is true.
         RangeGaugeItem item = gaugeRange(-5.0f);
         item.setLimits(0.0f, 50.0f);
         EXPECT_FALSE(item.isInAlarm());
         EXPECT_FALSE(item.hasLowLimit());
         EXPECT_TRUE(item.hasHighLimit());
         EXPECT_TRUE(item.hasAlarmLimit());
     }},
    {"ValueEqualToALimitIsInAlarm",
     [] {
         // Both limits are inclusive: 20 at the low limit and 80 at the high limit each alarm,
         // while 50 between them does not.
         RangeGaugeItem item = gaugeRange(20.0f);
         item.setLimits(20.0f, 80.0f);
         EXPECT_TRUE(item.isInAlarm());
         item.setValue(80.0f);
         EXPECT_TRUE(item.isInAlarm());
         item.setValue(50.0f);
         EXPECT_FALSE(item.isInAlarm());
     }},
    {"LimitsNotEnabledNeverAlarm",
     [] {
         // Without a setLimits call the item has no limits, so even a full-scale value of 100 does
         // not alarm.
         RangeGaugeItem item = gaugeRange(100.0f);
         EXPECT_FALSE(item.isInAlarm());
         EXPECT_FALSE(item.hasAlarmLimit());
         EXPECT_FALSE(item.hasLowLimit());
     }},
    {"BandItemAlarmsOnBothEdges",
     [] {
         // A band item has the opposite sense to a range item: it alarms inside [20, 40],
         // including both edges, and is quiet just outside at 19.5 and 40.5.
         BandAlarmGaugeItem item(L"Carb Temp", L"%.0f", -30.0f, 120.0f, 20.0f, nullptr);
         item.setLimits(20.0f, 40.0f);
         EXPECT_TRUE(item.isInAlarm());
         item.setValue(40.0f);
         EXPECT_TRUE(item.isInAlarm());
         item.setValue(40.5f);
         EXPECT_FALSE(item.isInAlarm());
         item.setValue(19.5f);
         EXPECT_FALSE(item.isInAlarm());
     }},
    {"SwappedLimitsAreTestedAsSet",
     [] {
         // The limits are kept in the order given: low is 80 and high is 20. The fractions are (80
         // - 0) / 100 = 0.8 and 20 / 100 = 0.2.
         RangeGaugeItem item = gaugeRange(50.0f);
         item.setLimits(80.0f, 20.0f);
         EXPECT_TRUE(item.isInAlarm());  // 50 <= 80 (low) and 50 >= 20 (high)
         EXPECT_FLOAT_EQ(item.lowLimitFraction(), 0.8f);
         EXPECT_FLOAT_EQ(item.highLimitFraction(), 0.2f);
     }},
    {"FractionsOnTheScale",
     [] {
         // Fractions are (v - min) / (max - min): the value gives (150 - 100) / 200 = 0.25 and the
         // mark gives (200 - 100) / 200 = 0.5. The "%.1f" format gives "150.0".
         RangeGaugeItem item(L"Oil Temp", L"%.1f", 100.0f, 300.0f, 150.0f, nullptr);
         item.setMark(200.0f);
         EXPECT_FLOAT_EQ(item.valueFraction(), 0.25f);
         EXPECT_TRUE(item.hasMark());
         EXPECT_FLOAT_EQ(item.markFraction(), 0.5f);
         EXPECT_EQ(gaugeItemText(item), L"150.0");
     }},
    {"AcknowledgedWordIsRead",
     [] {
         // The acknowledge word is read live through the pointer, so storing 1 later is seen at
         // once. An item built with a null word never reports an acknowledged alarm.
         AlarmWord ack{0};
         RangeGaugeItem item(L"Oil", L"%.0f", 0.0f, 1.0f, 0.0f, &ack);
         EXPECT_FALSE(item.isAlarmAcknowledged());
         ack.store(1);
         EXPECT_TRUE(item.isAlarmAcknowledged());
         EXPECT_FALSE(gaugeRange(0.0f).isAlarmAcknowledged());
     }},
    {"EmptyRangeScaleGivesFractionZero",
     [] {
         // With min equal to max, every fraction is 0 rather than the result of a division by
         // zero. This holds even for a value of 20, which is outside the scale.
         RangeGaugeItem item(L"Volts", L"%.1f", 14.0f, 14.0f, 14.0f, nullptr);
         item.setLimits(14.0f, 14.0f);
         item.setMark(14.0f);
         for (float f : {item.valueFraction(), item.lowLimitFraction(), item.highLimitFraction(), item.markFraction()}) {
             EXPECT_EQ(f, 0.0f);
         }
         item.setValue(20.0f);
         EXPECT_EQ(item.valueFraction(), 0.0f);
     }},
    {"ClampTurnsNanIntoZero",
     [] {
         // Clamps to [0, 1]. NaN maps to 0 and infinity maps to 1.
         EXPECT_EQ(clampGaugeFraction(std::numeric_limits<float>::quiet_NaN()), 0.0f);
         EXPECT_EQ(clampGaugeFraction(std::numeric_limits<float>::infinity()), 1.0f);
         EXPECT_EQ(clampGaugeFraction(-2.0f), 0.0f);
         EXPECT_EQ(clampGaugeFraction(0.5f), 0.5f);
     }},
    {"Endurance125MinutesIs2h05",
     [] {
         // 125 minutes is 2 h 5 min, so the text is "2:05" with the minutes zero-padded. The
         // fraction is on a 180-minute scale, 125 / 180, about 0.694. Endurance never alarms.
         EnduranceItem item;
         item.setMinutes(125);
         EXPECT_EQ(gaugeItemText(item), L"2:05");
         EXPECT_FLOAT_EQ(item.valueFraction(), 125.0f / 180.0f);
         EXPECT_FALSE(item.isInAlarm());
         EXPECT_FALSE(item.hasAlarmLimit());
     }},
    {"FlightTime1h07",
     [] {
         // setTime takes hours and minutes, and the minutes are padded to two digits.
         FlightTimeItem item;
         item.setTime(1, 7);
         EXPECT_EQ(gaugeItemText(item), L"1:07");
         EXPECT_FALSE(item.isInAlarm());
     }},
    {"FlightTimeLimitZeroIsOff",
     [] {
         // With gMaxFlightTime at 0 from SetUp, the fraction is 0 and nothing alarms. With a limit
         // of 120, three hours gives 180 / 120 = 1.5 with no clamping, and the item alarms. The
         // acknowledgement is read from gAlarmFlags.flightTimeAck.
         FlightTimeItem item;
         item.setTime(3, 0);
         EXPECT_EQ(item.valueFraction(), 0.0f);
         EXPECT_FALSE(item.isInAlarm());
         gMaxFlightTime.store(120);
         EXPECT_TRUE(item.isInAlarm());
         EXPECT_FLOAT_EQ(item.valueFraction(), 1.5f);
         gAlarmFlags.flightTimeAck.store(1);
         EXPECT_TRUE(item.isAlarmAcknowledged());
     }},
    {"EngineHoursAboveScale",
     [] {
         // 123.46 is shown with one decimal as "123.5". The fraction is expected to come back as
         // 100, well outside 0 to 1, as the case name says.
         EngineHoursItem item;
         item.setHours(123.46f);
         EXPECT_EQ(gaugeItemText(item), L"123.5");
         EXPECT_EQ(item.valueFraction(), 100.0f);
         EXPECT_FALSE(item.isInAlarm());
     }},
    {"FuelTotalDecimalsByCapacity",
     [] {
         // The value comes from gFuelRemaining. The decimals depend on capacity: below 100, one
         // decimal (42.26 gives "42.3"); at 100 or more, none ("42").
         FuelTotalItem item;
         gFuelRemaining.store(42.26f);
         item.setCapacity(99.9f);
         EXPECT_EQ(gaugeItemText(item), L"42.3");
         item.setCapacity(100.0f);
         EXPECT_EQ(gaugeItemText(item), L"42");
     }},
    {"FuelTotalReserveAndExtraMark",
     [] {
         // The reserve works as an inclusive low limit: 8 remaining against a reserve of 8 alarms,
         // and its fraction is 8 / 40 = 0.2. The extra mark exists only while gTankChannelCount is
         // nonzero, and sits at the tank sum over capacity, 10 / 40 = 0.25. setRemaining writes
         // through to gFuelRemaining.
         FuelTotalItem item;
         item.setCapacity(40.0f);
         gFuelRemaining.store(8.0f);
         EXPECT_FALSE(item.isInAlarm());
         item.setReserve(8.0f);
         EXPECT_TRUE(item.isInAlarm());
         EXPECT_TRUE(item.hasLowLimit());
         EXPECT_FLOAT_EQ(item.lowLimitFraction(), 0.2f);
         EXPECT_FALSE(item.hasExtraMark());
         gTankChannelCount.store(2);
         gTankFuelSum.store(10.0f);
         EXPECT_TRUE(item.hasExtraMark());
         EXPECT_FLOAT_EQ(item.extraMarkFraction(), 0.25f);
         item.setRemaining(20.0f);
         EXPECT_EQ(gFuelRemaining.load(), 20.0f);
     }},
    {"EmptyFuelScalesGiveFractionZero",
     [] {
         // With a capacity of 0, and a fuel-flow bar maximum and maximum flow of 0, every fraction
         // is 0 and fuel flow does not alarm.
         FuelTotalItem total;
         total.setCapacity(0.0f);
         total.setReserve(5.0f);
         gFuelRemaining.store(10.0f);
         TankFuelItem tank(L"L Fuel", nullptr, 0);
         tank.setCapacity(0.0f);
         tank.setQuantity(4.0f);
         tank.setLowThreshold(2.0f);
         gFlowRateBarGraphMax.store(0);
         gMaxFuelFlow.store(0);
         // FuelFlowItem reads the flow through this atomic's address, so the atomic must outlive
         // the item.
         std::atomic<float> flow{12.0f};
         FuelFlowItem fuelFlow(&flow);
         for (float f : {total.valueFraction(), total.lowLimitFraction(), total.extraMarkFraction(),
                         tank.valueFraction(), tank.lowLimitFraction(), fuelFlow.valueFraction(),
                         fuelFlow.alarmLimitFraction()}) {
             EXPECT_EQ(f, 0.0f);
         }
         EXPECT_FALSE(fuelFlow.isInAlarm());
         // Puts the bar-graph maximum back to 36, the value FuelFlowAgainstItsSettings also
         // restores, because the fixture's TearDown does not touch it.
         gFlowRateBarGraphMax.store(36);
     }},
    {"TankWithNullLabelIsFuel",
     [] {
         // A null label becomes "Fuel". The value text shows whole units until setShowTenths(1) is
         // called, then "12.3". The compact form stays whole, while the narrow char form follows
         // the tenths setting.
         TankFuelItem tank(nullptr, nullptr, 1);
         EXPECT_STREQ(tank.label(), L"Fuel");
         tank.setQuantity(12.34f);
         EXPECT_EQ(gaugeItemText(tank), L"12");
         tank.setShowTenths(1);
         EXPECT_EQ(gaugeItemText(tank), L"12.3");
         wchar_t compact[8];
         tank.formatCompactValue(compact, 8);
         EXPECT_STREQ(compact, L"12");
         char narrow[8];
         tank.formatValueNarrow(narrow, 8);
         EXPECT_STREQ(narrow, "12.3");
     }},
    {"TankRawLevelWithoutTableIsTheQuantity",
     [] {
         // With no table (the null second argument), the raw level is taken as the quantity one to
         // one.
         TankFuelItem tank(L"R Fuel", nullptr, 2);
         tank.setRawLevel(7.5f);
         EXPECT_EQ(tank.quantity(), 7.5f);
         EXPECT_EQ(tank.rawLevel(), 7.5f);
     }},
    {"FuelFlowAgainstItsSettings",
     [] {
         // The fraction is 15 / 20 = 0.75. A flow equal to the maximum of 15 alarms, so the test
         // is inclusive. The alarm line sits at 15 / 20, and the text has one decimal.
         gFlowRateBarGraphMax.store(20);
         gMaxFuelFlow.store(15);
         std::atomic<float> flow{15.0f};
         FuelFlowItem item(&flow);
         EXPECT_FLOAT_EQ(item.valueFraction(), 0.75f);
         EXPECT_TRUE(item.isInAlarm());
         EXPECT_FLOAT_EQ(item.alarmLimitFraction(), 0.75f);
         EXPECT_EQ(gaugeItemText(item), L"15.0");
         gFlowRateBarGraphMax.store(36);
         gMaxFuelFlow.store(0);
     }},
    {"ValidityFollowsItsFlag",
     [] {
         // An item with no flag of its own is valid while gEngineDataValid is 1. Pointing it at a
         // flag holding 0 makes it invalid. An AnalogGaugeItem follows gAnalogDataValid instead.
         RangeGaugeItem item = gaugeRange(1.0f);
         EXPECT_TRUE(item.isDataValid());
         std::atomic<int> other{0};
         item.setValidityFlag(&other);
         EXPECT_EQ(item.validityFlag(), &other);
         EXPECT_FALSE(item.isDataValid());
         AnalogGaugeItem bus(L"EFIS Vlt1", L"%.1f", 10.0f, 16.0f, 0.0f, nullptr);
         gAnalogDataValid.store(1);
         EXPECT_TRUE(bus.isDataValid());
         gAnalogDataValid.store(0);
         EXPECT_FALSE(bus.isDataValid());
         VpxGaugeItem vpx(L"Volt A", L"%.1f", 10.0f, 16.0f, 0.0f, nullptr, 0);
         EXPECT_FALSE(vpx.isDataValid());  // no power unit
     }},
    {"ValueTextIsCutToTheBuffer",
     [] {
         // 123456 into a 4-character buffer keeps 3 characters plus the terminator, and the call
         // returns 3, the count written.
         RangeGaugeItem item(L"Big", L"%.0f", 0.0f, 1.0f, 123456.0f, nullptr);
         wchar_t small[4];
         EXPECT_EQ(item.formatValue(small, 4), 3);
         EXPECT_STREQ(small, L"123");
     }},
};

std::string gaugeItemCaseName(const ::testing::TestParamInfo<GaugeItemCase>& info) { return info.param.name; }

}  // namespace

// Each instance just runs its case's lambda, so all the setup lives in the lambda and the fixture.
TEST_P(GaugeItemCases, Behaves) { GetParam().check(); }

// Creates one test per table entry under the prefix Items, named by gaugeItemCaseName.
INSTANTIATE_TEST_SUITE_P(Items, GaugeItemCases, ::testing::ValuesIn(kGaugeItemCases), gaugeItemCaseName);

// ---- Rows

namespace {

// Records every rectangle it is asked for, in order, and returns a plain BarView with no item. The
// test can then read the layout GaugeRow chose without drawing anything.
class RecordingViewFactory : public BarViewFactory {
public:
    RecordingViewFactory() : BarViewFactory(nullptr) {}
    BarView* createView(int left, int top, int right, int bottom, bool largeFont) override
    {
        rects.push_back({left, top, right, bottom});
        return new BarView(left, top, right, bottom, largeFont, nullptr);
    }
    std::vector<host::Rect> rects;
};

bool sameRect(const host::Rect& a, const host::Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// A row 200 wide with two views gives 40-pixel cells: the views are inset to 5..34 and 45..74,
// keeping the top and bottom of the row.
TEST(GaugeRowLayout, TwoViewsOver200PixelsUse40PixelCells)
{
    RecordingViewFactory a, b;
    BarViewFactory* factories[] = {&a, &b};
    GaugeRow row(0, 10, 200, 100, false, 0, factories, 2);
    ASSERT_EQ(a.rects.size(), 1u);
    EXPECT_TRUE(sameRect(a.rects[0], {5, 10, 34, 100}));
    EXPECT_TRUE(sameRect(b.rects[0], {45, 10, 74, 100}));
    EXPECT_EQ(row.count(), 2);

    RecordingViewFactory c, d, e;
    BarViewFactory* second[] = {&c, &d, &e};
    // For a 90-pixel row at x 100 with three views, the expected rectangles are 102..127, 135..154
    // and 165..184.
    GaugeRow other(100, 0, 190, 50, false, second, 3);  // w = 30
    EXPECT_TRUE(sameRect(c.rects[0], {102, 0, 127, 50}));
    EXPECT_TRUE(sameRect(d.rects[0], {135, 0, 154, 50}));
    EXPECT_TRUE(sameRect(e.rects[0], {165, 0, 184, 50}));

    RecordingViewFactory alone;
    BarViewFactory* one[] = {&alone};
    // A single view in a 100-wide row lands at 5..34, the same place as the first view of the
    // 200-wide row.
    GaugeRow single(0, 0, 100, 50, false, one, 1);
    EXPECT_TRUE(sameRect(alone.rects[0], {5, 0, 34, 50}));

    // An empty row has count 0, and view(0) is expected to return null rather than index past the
    // end.
    GaugeRow empty(0, 0, 100, 50, false, 0, nullptr, 0);
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.view(0), nullptr);
}

// The factory reports the first tank as its item. Each view it creates is widened so the bar
// columns divide the width evenly.
TEST(GaugeRowLayout, TankBarsWidenSoColumnsDivideEvenly)
{
    TankFuelItem left(L"L Fuel", nullptr, 0), right(L"R Fuel", nullptr, 2);
    TankFuelItem* items[] = {&left, &right};
    const wchar_t* letters[] = {L"L", L"R"};
    TankBarsViewFactory factory(2, letters, items);
    EXPECT_EQ(factory.item(), &left);
    // createView hands back a newly allocated view, so the test owns it through unique_ptr. The
    // view 10..41 is widened by one on the right, to 10..42.
    std::unique_ptr<BarView> view(factory.createView(10, 0, 41, 60, false));  // 31 - 2 = 29, r 1
    EXPECT_EQ(view->left(), 10);
    EXPECT_EQ(view->right(), 42);
    // For 10..40 there is no remainder, and the view grows by one pixel on each side, to 9..41.
    std::unique_ptr<BarView> even(factory.createView(10, 0, 40, 60, false));  // r 0: widened by 2
    EXPECT_EQ(even->left(), 9);
    EXPECT_EQ(even->right(), 41);
}

// ---- Views drawn

namespace {

// Expected colours, compared with recorded background colours and with pixels read back from the
// picture.
constexpr host::Colour kGaugeRed = host::rgb(255, 0, 0);
constexpr host::Colour kGaugeGreen = host::rgb(0, 128, 0);
constexpr host::Colour kGaugeYellow = host::rgb(255, 255, 0);

class GaugeViewDrawing : public ::testing::Test {
protected:
    // Creates a 200 by 200 RGB picture and the GDI resources in gGdi, then attaches the recorder.
    // Engine data is marked valid, blinking on, fuel-flow data present and the maximum fuel 200,
    // so views draw values and alarm backgrounds by default.
    void SetUp() override
    {
        dc_ = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(200, 200));
        createGdiResources(*dc_);
        recorder_ = std::make_shared<host::DrawRecorder>();
        dc_->attachRecorder(recorder_);
        gEngineDataValid.store(1);
        gBlinkOn.store(1);
        gFuelFlowData.store(1);
        gFuelFlowMaxFuel.store(200);
    }
    void TearDown() override
    {
        // Frees the GDI resources and clears the flags that SetUp and the tests set.
        // gFuelFlowMaxFuel goes back to 200, the value SetUp uses.
        deleteGdiResources();
        gEngineDataValid.store(0);
        gBlinkOn.store(0);
        clearAlarmFlags();
        gFuelFlowMaxFuel.store(200);
    }
    void draw(BarView& view)
    {
        // Clears the recorder and paints the picture black (0) first, so the calls and pixels
        // checked afterwards come only from this one frame.
        recorder_->clear();
        dc_->fillSolid({0, 0, 200, 200}, 0);
        view.draw(*dc_);
    }
    std::vector<host::DrawCall> calls(const char* name) const
    {
        // Keeps the recorded calls with this name, in drawing order.
        std::vector<host::DrawCall> out;
        for (const auto& c : recorder_->calls()) {
            if (c.name == name) out.push_back(c);
        }
        return out;
    }
    std::vector<std::wstring> texts() const
    {
        std::vector<std::wstring> out;
        // The texts of every drawTextAt call, in drawing order.
        for (const auto& c : calls("drawTextAt")) out.push_back(c.text);
        return out;
    }
    // The text call with this text, or null.
    const host::DrawCall* textCall(const std::vector<host::DrawCall>& all, const std::wstring& text) const
    {
        for (const auto& c : all) {
            if (c.text == text) return &c;
        }
        return nullptr;
    }
    host::Colour pixel(int x, int y) const { return dc_->pixelAt(x, y); }
    // The height of a text in the views' small font (font 5).
    int smallTextHeight(const wchar_t* text)
    {
        const host::FontRef old = dc_->selectFont(gGdi.fonts[5]);
        const int h = dc_->textExtent(text).cy;
        dc_->selectFont(old);
        return h;
    }
    // A 2-pixel line covers its row or a neighbour.
    bool rowHasColour(int x, int y, host::Colour c) const
    {
        return pixel(x, y - 1) == c || pixel(x, y) == c || pixel(x, y + 1) == c;
    }

    std::unique_ptr<host::DrawContext> dc_;
    std::shared_ptr<host::DrawRecorder> recorder_;
};

}  // namespace

// A value of 95 is above the high limit of 90, so the item is in alarm. The value's background is
// opaque red while blinking is on, transparent in the blink-off phase, and steady opaque once
// acknowledged. The label text is always transparent.
TEST_F(GaugeViewDrawing, ValueBackgroundFlashesUntilAcknowledged)
{
    AlarmWord ack{0};
    RangeGaugeItem item(L"Oil Pres", L"%.0f", 0.0f, 100.0f, 95.0f, &ack);
    item.setLimits(10.0f, 90.0f);
    BarView view(20, 10, 50, 150, false, &item);
    struct Phase {
        int blink;
        int ack;
        host::BackgroundMode mode;
    };
    for (const Phase p : {Phase{1, 0, host::BackgroundMode::Opaque}, Phase{0, 0, host::BackgroundMode::Transparent},
                          Phase{0, 1, host::BackgroundMode::Opaque}}) {
        gBlinkOn.store(p.blink);
        ack.store(static_cast<std::uint32_t>(p.ack));
        draw(view);
        const auto all = calls("drawTextAt");
        const host::DrawCall* value = textCall(all, L"95");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->backgroundMode, p.mode) << "blink " << p.blink << " ack " << p.ack;
        if (p.mode == host::BackgroundMode::Opaque) {
            EXPECT_EQ(value->backgroundColour, kGaugeRed);
        }
        const host::DrawCall* label = textCall(all, L"Oil");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->backgroundMode, host::BackgroundMode::Transparent);
    }
}

// Layout with h as the small text height: the value text sits at the top, y = 10. The frame runs
// from 10 + h down to b = 150 - 2h - 1, and the two label words sit at 150 - 2h and 150 - h + 1.
// The fill rises from b - 1 by the truncated barHeight × fraction. With h = 13, for example: b =
// 123, barHeight = 98, and the fill top is 122 - 49 = 73.
TEST_F(GaugeViewDrawing, BarFillLimitLinesAndLabelLines)
{
    RangeGaugeItem item(L"Oil Pres", L"%.0f", 0.0f, 100.0f, 50.0f, nullptr);
    item.setLimits(10.0f, 90.0f);
    BarView view(20, 10, 50, 150, false, &item);
    draw(view);
    const auto all = calls("drawTextAt");
    const host::DrawCall* value = textCall(all, L"50");
    ASSERT_NE(value, nullptr);
    const int h = smallTextHeight(L"50");
    const int b = 150 - 2 * h - 1;
    const int barHeight = b - (10 + h) - 2;
    const host::DrawCall* first = textCall(all, L"Oil");
    const host::DrawCall* rest = textCall(all, L"Pres");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(first->args[1], 150 - 2 * h);
    EXPECT_EQ(rest->args[1], 150 - h + 1);
    EXPECT_EQ(value->args[1], 10);

    const auto frames = calls("rectangle");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].args, (std::vector<long long>{20, 10 + h, 50, b}));
    const auto fills = calls("fillWithBrush");
    ASSERT_EQ(fills.size(), 1u);
    const int fillTop = (b - 1) - static_cast<int>(static_cast<float>(barHeight) * 0.5f);
    // The fill sits one pixel inside the frame's left and right edges, 20 and 50.
    EXPECT_EQ(fills[0].args, (std::vector<long long>{21, fillTop, 49, b - 1}));
    // The fill is green when not in alarm. Three rows above the fill top, the black background is
    // still showing.
    EXPECT_EQ(pixel(30, b - 2), kGaugeGreen);
    EXPECT_EQ(pixel(30, fillTop - 3), 0u);
    const int lowY = (b - 1) - static_cast<int>(static_cast<float>(barHeight) * 0.1f);
    const int highY = (b - 1) - static_cast<int>(static_cast<float>(barHeight) * 0.9f);
    auto lines = calls("line");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].args[1], lowY);
    EXPECT_EQ(lines[1].args[1], highY);
    // The high-limit line is drawn in red, and the 2-pixel pen is allowed for by rowHasColour.
    EXPECT_TRUE(rowHasColour(25, highY, kGaugeRed));

    item.setValue(95.0f);
    draw(view);
    // 95 is past the high limit, so the fill turns red.
    EXPECT_EQ(pixel(30, b - 2), kGaugeRed);

    // Limits set low above high: drawn swapped, tested as set (50 <= 90 is a low alarm).
    item.setValue(50.0f);
    item.setLimits(90.0f, 10.0f);
    draw(view);
    lines = calls("line");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].args[1], lowY);
    EXPECT_EQ(lines[1].args[1], highY);
    EXPECT_EQ(pixel(30, b - 2), kGaugeRed);
}

// An item whose validity flag is 0 shows "--" as its value text. The fill is left out, but the
// limit lines are still drawn.
TEST_F(GaugeViewDrawing, NoDataShowsDashesNoBarButLimitLines)
{
    std::atomic<int> stale{0};
    RangeGaugeItem item(L"Fuel", L"%.0f", 0.0f, 100.0f, 50.0f, nullptr);
    item.setLimits(10.0f, 90.0f);
    item.setValidityFlag(&stale);
    BarView view(20, 10, 50, 150, false, &item);
    draw(view);
    const auto t = texts();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0], L"--");
    EXPECT_EQ(t.size(), 2u);  // a one-word label is one line
    EXPECT_TRUE(calls("fillWithBrush").empty());
    EXPECT_EQ(calls("line").size(), 2u);
}

// On a -50..50 scale with the mark at 0, the fill spans from the mark to the value. Its top is at
// 25's fraction, 0.75, measured from b - 1, and its bottom at the mark's fraction, 0.5, measured
// from b.
TEST_F(GaugeViewDrawing, MarkRuleAndExtraMarkDiamond)
{
    RangeGaugeItem item(L"Amps", L"%.0f", -50.0f, 50.0f, 25.0f, nullptr);
    item.setMark(0.0f);
    BarView view(20, 10, 50, 150, false, &item);
    draw(view);
    const int h = smallTextHeight(L"25");
    const int b = 150 - 2 * h - 1;
    const int barHeight = b - (10 + h) - 2;
    const auto fills = calls("fillWithBrush");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].args[1], (b - 1) - static_cast<int>(static_cast<float>(barHeight) * 0.75f));
    EXPECT_EQ(fills[0].args[3], b - static_cast<int>(static_cast<float>(barHeight) * 0.5f));
    // A value below the mark fills nothing.
    item.setValue(-25.0f);
    draw(view);
    // Near the bottom of the bar the picture stays black, so no fill was drawn below the mark.
    EXPECT_EQ(pixel(30, b - 5), 0u);

    // A tank sum of 20 on a 40 capacity puts the extra-mark diamond at fraction 0.5. It is centred
    // on the view's middle x, 40, and reaches 10 pixels each way; its inside is expected to be
    // rgb(234, 19, 131).
    FuelTotalItem total;
    total.setCapacity(40.0f);
    gFuelRemaining.store(30.0f);
    gTankChannelCount.store(2);
    gTankFuelSum.store(20.0f);
    BarView fuel(20, 10, 60, 150, false, &total);
    draw(fuel);
    const auto polygons = calls("polygon");
    ASSERT_EQ(polygons.size(), 1u);
    const int y = (b - 1) - static_cast<int>(static_cast<float>(barHeight) * 0.5f);
    EXPECT_EQ(polygons[0].args, (std::vector<long long>{40, y - 10, 50, y, 40, y + 10, 30, y}));
    EXPECT_EQ(pixel(40, y), host::rgb(234, 19, 131));
    // The fixture's TearDown does not reset the tank globals or the remaining fuel, so they are
    // reset here.
    gTankChannelCount.store(0);
    gTankFuelSum.store(0.0f);
    gFuelRemaining.store(0.0f);
}

// PlainBarView draws its limit lines with pens[16], which come out yellow, and fills with
// brushes[14]. There is only one fill, and it ends at b - 1 = 150 - 2h - 2, so the mark at 14 does
// not split the bar.
TEST_F(GaugeViewDrawing, PlainBarIsYellowLinedAndHasNoMark)
{
    RangeGaugeItem item(L"Volt A", L"%.1f", 10.0f, 16.0f, 13.0f, nullptr);
    item.setLimits(11.0f, 15.0f);
    item.setMark(14.0f);
    PlainBarView view(20, 10, 50, 150, false, &item);
    draw(view);
    const auto lines = calls("line");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].pen, gGdi.pens[16]);
    const auto fills = calls("fillWithBrush");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].brush, gGdi.brushes[14]);
    const int h = smallTextHeight(L"13.0");
    EXPECT_EQ(fills[0].args[3], 150 - 2 * h - 2);
    EXPECT_TRUE(rowHasColour(25, static_cast<int>(lines[0].args[1]), kGaugeYellow));
}

// With two tanks both values sit at y = 10. Then come the joined letters "LR" and the shared label
// "Fuel". The frame's right edge is 62, one wider than the 61 given, matching the factory's
// widening. Layout depends on the compact flag set in the previous frame.
TEST_F(GaugeViewDrawing, TankBarsJoinTextsThenGoCompactOneFrameLate)
{
    TankFuelItem left(L"L Fuel", nullptr, 0), right(L"R Fuel", nullptr, 2);
    left.setQuantity(8.0f);
    right.setQuantity(12.0f);
    left.setLowThreshold(2.0f);
    TankFuelItem* items[] = {&left, &right};
    const wchar_t* letters[] = {L"L", L"R"};
    TankBarsView view(20, 10, 61, 150, false, 2, letters, items);
    draw(view);
    auto t = texts();
    EXPECT_EQ(t, (std::vector<std::wstring>{L"8", L"12", L"LR", L"Fuel"}));
    EXPECT_FALSE(view.compact());
    const auto all = calls("drawTextAt");
    EXPECT_EQ(all[0].args[1], 10);
    EXPECT_EQ(all[1].args[1], 10);
    EXPECT_EQ(calls("line").size(), 3u);  // both tanks' low limits and one separator
    const int h = smallTextHeight(L"8");
    const int b = 150 - 2 * h - 1;
    EXPECT_EQ(pixel(30, b - 1), kGaugeGreen);
    EXPECT_EQ(calls("rectangle")[0].args, (std::vector<long long>{20, 10 + h, 62, 150 - 2 * h}));

    // A text of 3 characters makes the view compact from the next frame on.
    right.setQuantity(123.0f);
    // The frame drawn for this text still uses the normal layout, and compact() becomes true only
    // after it.
    draw(view);
    EXPECT_EQ(calls("rectangle")[0].args[1], 10 + h);
    EXPECT_TRUE(view.compact());
    draw(view);
    // In compact layout the frame starts 2h below the top, and the two tank texts stack: the left
    // one at 10 and the right one at 10 + h.
    EXPECT_EQ(calls("rectangle")[0].args[1], 10 + 2 * h);
    const auto compactTexts = calls("drawTextAt");
    const host::DrawCall* l = textCall(compactTexts, L"8");
    const host::DrawCall* r = textCall(compactTexts, L"123");
    ASSERT_NE(l, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(l->args[1], 10);
    EXPECT_EQ(r->args[1], 10 + h);

    // Without fuel-flow data the view is never compact.
    gFuelFlowData.store(0);
    draw(view);
    EXPECT_FALSE(view.compact());
}

// With three tanks, the right one has invalid data and shows "--". The middle tank's text is drawn
// below the frame at 150 - 2h - 1, and the letters at 150 - h. The order drawn is left, right,
// middle, then the letters.
TEST_F(GaugeViewDrawing, ThreeTanksPutTheMiddleTextUnderTheBox)
{
    TankFuelItem left(L"L Fuel", nullptr, 0), centre(L"C Fuel", nullptr, 1), right(L"R Fuel", nullptr, 2);
    left.setQuantity(5.0f);
    centre.setQuantity(6.0f);
    right.setQuantity(7.0f);
    std::atomic<int> stale{0};
    right.setValidityFlag(&stale);
    TankFuelItem* items[] = {&left, &centre, &right};
    const wchar_t* letters[] = {L"L", L"C", L"R"};
    TankBarsView view(20, 10, 71, 150, false, 3, letters, items);
    draw(view);
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"5", L"--", L"6", L"LCR"}));
    const int h = smallTextHeight(L"8");
    const auto all = calls("drawTextAt");
    EXPECT_EQ(textCall(all, L"6")->args[1], 150 - 2 * h - 1);
    EXPECT_EQ(textCall(all, L"LCR")->args[1], 150 - h);
}

// Draws an empty-range item, a flight-time item and a tank of capacity 0. The test passes if all
// three views draw without failing; SUCCEED only marks that the end was reached.
TEST_F(GaugeViewDrawing, EmptyScalesDrawWithoutUndefinedArithmetic)
{
    RangeGaugeItem item(L"Volts", L"%.1f", 14.0f, 14.0f, 14.0f, nullptr);
    item.setLimits(14.0f, 14.0f);
    item.setMark(14.0f);
    BarView view(20, 10, 50, 150, false, &item);
    draw(view);
    FlightTimeItem flight;
    flight.setTime(2, 0);
    BarView flightView(20, 10, 50, 150, false, &flight);
    draw(flightView);
    TankFuelItem tank(L"L Fuel", nullptr, 0);
    tank.setCapacity(0.0f);
    tank.setQuantity(3.0f);
    TankFuelItem other(L"R Fuel", nullptr, 2);
    TankFuelItem* items[] = {&tank, &other};
    const wchar_t* letters[] = {L"L", L"R"};
    TankBarsView tanks(20, 10, 61, 150, false, 2, letters, items);
    draw(tanks);
    SUCCEED();
}
