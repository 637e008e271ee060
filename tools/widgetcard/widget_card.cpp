/*
 * Draws the engine widgets onto a black 400 x 240 picture from fixed data. On entry,
 * drawEngineWidgetCard overwrites the global words the widgets read (blink, validity, display
 * mode, trim channels, calibration voltages and marks) through RestoredWord guards. It then
 * publishes a made-up EngineData record, draws the trends, dials, bar graphs and flap and trim
 * widgets in that order, and republishes the snapshot taken before. The guards restore the globals
 * in reverse declaration order when the function returns. The alarm words the widgets point to are
 * statics, so those pointers never dangle.
 */
#include "widget_card.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "engine/cylinder_bar_graph.h"
#include "engine/dial_gauge.h"
#include "engine/flap_trim_positions.h"
#include "engine/trend_graph.h"
#include "engine/trim_flap_indicators.h"
#include "sensors/engine_data.h"
#include "settings/engine_state_values.h"
#include "settings/flap_trim_settings.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace widgetcard {

namespace {

// Puts an atomic word back when the card is done.
template <typename T>
class RestoredWord {
public:
    // The old value is read before the new one is stored, and the destructor writes it back.
    // Copying is deleted so that each word is restored exactly once.
    RestoredWord(std::atomic<T>& word, T value) : word_(word), old_(word.load()) { word.store(value); }
    ~RestoredWord() { word_.store(old_); }
    RestoredWord(const RestoredWord&) = delete;
    RestoredWord& operator=(const RestoredWord&) = delete;

private:
    std::atomic<T>& word_;
    T old_;
};

// A smooth, fixed EGT history: each cylinder climbs, then leans past its peak.
int cardEgt(int cylinder, int sample)
{
    // The 37-sample offset per cylinder staggers the peaks. rise climbs from 0 to 120 and back
    // over a 240-sample cycle, so the EGT runs from 1250 + 20c to 1490 + 20c. For cylinder 1 at
    // sample 0: phase 37, rise 37, result 1250 + 20 + 74 = 1344.
    const int phase = (sample + 37 * cylinder) % 240;
    const int rise = phase < 120 ? phase : 240 - phase;
    return 1250 + 20 * cylinder + rise * 2;
}

void drawTrends(host::DrawContext& dc)
{
    TrendGraph egt(4, 4, 150, 110, 4);
    egt.setTitle(L"EGT");
    egt.setScale(1100, 1700);
    TrendGraph cht(158, 4, 300, 110, 2);
    cht.setTitle(L"CHT");
    cht.setScale(100, 500);
    // 600 steps fill both graphs' histories. The EGT values (1250 to 1550) stay inside the
    // 1100–1700 scale. The CHT values form a 300–349 sawtooth for channel 0 and 330–379 for
    // channel 1.
    for (int i = 0; i < 600; ++i) {
        for (int c = 0; c < 4; ++c) egt.setSample(c, cardEgt(c, i));
        for (int c = 0; c < 2; ++c) cht.setSample(c, 300 + 30 * c + (i % 100) / 2);
        egt.advance();
        cht.advance();
    }
    // After the span is set, the CHT window is moved 80 back from its start, so it shows older
    // samples than the EGT graph.
    cht.setSpan(240);
    cht.scrollTo(cht.windowStart() - 80);
    egt.draw(dc);
    cht.draw(dc);
}

void drawDials(host::DrawContext& dc)
{
    // These are static because the configuration keeps their addresses. With inAlarm 1 and
    // acknowledged 0, the RPM dial is drawn in an unacknowledged alarm.
    static AlarmWord rpmAlarm{1}, rpmAck{0};
    DialConfiguration rpm;
    rpm.caption = L"RPM";
    rpm.unit = L"x100";
    rpm.numberFormat = 2;
    rpm.minimum = 0;
    rpm.maximum = 2700;
    rpm.majorStep = 500;
    rpm.minorStep = 100;
    rpm.greenLow = 700;
    rpm.greenHigh = 2400;
    rpm.yellowLow = 2400;
    rpm.yellowHigh = 2500;
    rpm.redLow = 2500;
    rpm.redHigh = 2700;
    rpm.marks[0] = {1, 2300, static_cast<std::int32_t>(host::rgb(0, 255, 255))};
    rpm.alarm.kind = 0;
    rpm.alarm.inAlarm = &rpmAlarm;
    rpm.alarm.acknowledged = &rpmAck;
    DialGauge first;
    first.configure(dc, 304, 4, 395, 95, rpm);
    first.setName(L"Left engine");
    // 2610 falls in the red band, 2500–2700.
    first.setValue(2610);
    first.draw(dc);

    DialConfiguration oil;
    oil.small = true;
    oil.caption = L"Oil Prs";
    oil.minimum = 0;
    oil.maximum = 100;
    oil.majorStep = 20;
    oil.minorStep = 10;
    oil.greenLow = 25;
    oil.greenHigh = 90;
    oil.redLow = 0;
    oil.redHigh = 10;
    DialGauge second;
    second.configure(dc, 304, 100, 363, 159, oil);
    // 62 lies in the green band, 25–90.
    second.setValue(62);
    second.draw(dc);
}

void drawBars(host::DrawContext& dc)
{
    static const wchar_t* const kLabels[4] = {L"1", L"2", L"3", L"4"};
    // Only the second CHT bar is in alarm, and neither bar is acknowledged. Its value of 440 is
    // also above the 420 red line.
    static AlarmWord chtAlarm[2] = {{0}, {1}};
    static AlarmWord chtAck[2] = {{0}, {0}};
    CylinderBarGraph egt;
    CylinderBarGraph::Configuration config;
    config.title = L"EGT";
    config.labels = kLabels;
    config.barCount = 4;
    config.cylinderCount = 4;
    config.minimum = 1000;
    config.maximum = 1800;
    config.labelStep = 200;
    config.tickStep = 100;
    config.redLine = 1650;
    egt.configure(dc, 4, 116, 150, 236, config);
    // Lean finding is selected before any value is given, so the bar graph sees every value that
    // follows.
    selectLeanFind(egt);
    // Every cylinder has peaked: cylinder 3 first (boxed white), cylinder 2 last (boxed green).
    const int peaks[4] = {1460, 1480, 1500, 1470};
    const int now[4] = {1445, 1465, 1420, 1455};
    // Each cylinder first gets its peak, then a lower current value, so all four read as past
    // their peak. The order of the second loop sets which cylinder peaked first and which last.
    for (int c = 0; c < 4; ++c) egt.setValue(c, peaks[c]);
    for (int c : {2, 0, 3, 1}) egt.setValue(c, now[c]);
    egt.draw(dc);

    CylinderBarGraph cht;
    CylinderBarGraph::Configuration compact;
    compact.compact = true;
    compact.title = L"CHT";
    compact.barCount = 2;
    compact.cylinderCount = 2;
    compact.minimum = 100;
    compact.maximum = 500;
    compact.tickStep = 100;
    compact.redLine = 420;
    // These pointer arrays live on the stack and exist only until drawBars returns.
    const AlarmWord* alarms[2] = {&chtAlarm[0], &chtAlarm[1]};
    const AlarmWord* acks[2] = {&chtAck[0], &chtAck[1]};
    compact.alarms = alarms;
    compact.acknowledged = acks;
    cht.configure(dc, 158, 130, 230, 236, compact);
    cht.setValue(0, 380);
    cht.setValue(1, 440);
    cht.draw(dc);
}

void drawFlapAndTrims(host::DrawContext& dc)
{
    // Each widget reads its surface's channel and calibration words, which drawEngineWidgetCard
    // sets before this runs.
    FlapIndicator flap(372, 166, 387, 214, 0);
    ElevatorTrimIndicator elevator(242, 120, 257, 168, 0);
    AileronTrimIndicator aileron(268, 176, 316, 194, 0);
    RudderTrimIndicator rudder(268, 196, 316, 214, 0);
    FlapIndicator monoFlap(242, 176, 257, 224, 1);
    flap.draw(dc);
    elevator.draw(dc);
    aileron.draw(dc);
    rudder.draw(dc);
    monoFlap.draw(dc);
    ElevatorTrimIndicator monoElevator(330, 166, 345, 214, 1);
    monoElevator.draw(dc);
}

}  // namespace

void drawEngineWidgetCard(host::DrawContext& dc, bool blinkOn)
{
    // All of these guards live until the function returns, so every widget draw sees the same
    // values.
    RestoredWord<int> blink(gBlinkOn, blinkOn ? 1 : 0);
    RestoredWord<int> valid(gEngineDataValid, 1);
    RestoredWord<int> analogValid(gAnalogDataValid, 0);
    RestoredWord<int> timeKnob(gTrendTimeKnobActive, 1);
    RestoredWord<int> displayMode(gEngineDisplayMode, 0);
    // The flap and trims on engine-monitor channels 0 to 3 (readings in 0.01 V).
    RestoredWord<int> flapChannel(gEngineTrimChannel[kFlapSurface], 0);
    RestoredWord<int> elevatorChannel(gEngineTrimChannel[kElevatorTrimSurface], 1);
    RestoredWord<int> aileronChannel(gEngineTrimChannel[kAileronTrimSurface], 2);
    RestoredWord<int> rudderChannel(gEngineTrimChannel[kRudderTrimSurface], 3);
    RestoredWord<std::int32_t> up(gFlapsUpVolts, 10000), down(gFlapsDownVolts, 40000);
    RestoredWord<std::int32_t> eDown(gElevatorDownVolts, 5000), eMid(gElevatorMidVolts, 25000),
        eUp(gElevatorUpVolts, 45000);
    RestoredWord<std::int32_t> aLeft(gAileronLeftVolts, 5000), aMid(gAileronMidVolts, 25000),
        aRight(gAileronRightVolts, 45000);
    RestoredWord<std::int32_t> rLeft(gRudderLeftVolts, 5000), rMid(gRudderMidVolts, 25000),
        rRight(gRudderRightVolts, 45000);
    RestoredWord<std::int32_t> eUpMark(gElevatorUpMark, 30), eDownMark(gElevatorDownMark, 10);
    RestoredWord<std::int32_t> aLeftMark(gAileronLeftMark, 15), aRightMark(gAileronRightMark, 15);
    RestoredWord<std::int32_t> rLeftMark(gRudderLeftMark, 0), rRightMark(gRudderRightMark, 25);
    // The previous record is kept as a value and republished by hand at the end. The RestoredWord
    // guards do not cover it.
    const EngineData previous = gEngineData.snapshot();
    EngineData record;
    record.aux[0] = 250;  // flap 150 of 300: half way
    record.aux[1] = 350;  // elevator: half way toward Up
    record.aux[2] = 150;  // aileron: half way to the left
    record.aux[3] = 400;  // rudder: three quarters to the right
    gEngineData.publish(record);

    // The whole card is cleared first, because the main program draws both blink phases into the
    // same picture.
    dc.fillSolid({0, 0, kWidth, kHeight}, host::rgb(0, 0, 0));
    drawTrends(dc);
    drawDials(dc);
    drawBars(dc);
    drawFlapAndTrims(dc);
    gEngineData.publish(previous);
}

}  // namespace widgetcard
