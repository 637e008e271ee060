// unity: alone (its file-local names clash with its neighbours')
// The engine page's arrangement: the dials from their settings, the cylinder bar graphs, the flap
// and trim widgets, the bar rows and tank columns, and the trend graphs, which are only built
// again when the cylinder or TIT count changed (so a settings change keeps their history).

#include "engine/engine_page.h"

#include "base/frame_flags.h"
#include "engine/alarm_flags.h"
#include "engine/bar_views.h"
#include "engine/cylinder_bar_graph.h"
#include "engine/dial_gauge.h"
#include "engine/flap_trim_positions.h"
#include "engine/gauge_items.h"
#include "engine/trend_graph.h"
#include "engine/trim_flap_indicators.h"
#include "host/memory_order.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/engine_state_values.h"

#include <algorithm>
#include <mutex>

namespace {

// Reads a shared setting with the relaxed order that every load in this file uses.
int get(const std::atomic<int>& v) { return v.load(kRelaxed); }

// CHT count for a cylinder count: one per cylinder up to six, then 12 minus the count, so 7
// cylinders give 5, 8 give 4 and 9 give 3.
int chtCount(int cylinders) { return cylinders <= 6 ? cylinders : 12 - cylinders; }

struct DialRect {
    int left, top, right, bottom;
};
// Dial n is placed in entry n. The four rectangles form two columns (x 143–265 and 276–399) by two
// rows (y 0–119 and 120–239).
constexpr DialRect kDialRects[EnginePage::kDialCount] = {
    {143, 0, 265, 119}, {276, 0, 399, 119}, {143, 120, 265, 239}, {276, 120, 399, 239}};

// The number of TIT bars beside the EGT bars.
int titBars(int titCount) { return gShowTitEgt.load(kRelaxed) != 0 ? titCount : 0; }

// Kind 0 pairs with the word pointer. Kind 1 pairs with the item pointer, and dialSources sets
// kind 2 with a function pointer.
DialValiditySource wordValidity(const std::atomic<int>* word)
{
    DialValiditySource v;
    v.kind = 0;
    v.word = word;
    return v;
}

DialValiditySource itemValidity(const GaugeItem* item)
{
    DialValiditySource v;
    v.kind = 1;
    v.item = item;
    return v;
}

DialAlarmSource wordAlarm(const AlarmWord& inAlarm, const AlarmWord& acknowledged)
{
    DialAlarmSource a;
    a.kind = 0;
    a.inAlarm = &inAlarm;
    a.acknowledged = &acknowledged;
    return a;
}

// A null item gets kind -1 instead of 1, so no item alarm is ever built around a null pointer.
DialAlarmSource itemAlarm(const GaugeItem* item)
{
    DialAlarmSource a;
    a.kind = item ? 1 : -1;
    a.item = item;
    return a;
}

// Gives isPowerAvailable the shape of the function pointer that a kind-2 validity stores.
bool isPowerAvailableSource() { return isPowerAvailable(); }

// The validity and alarm of a dial source code.
void dialSources(const EnginePage& page, int code, DialValiditySource& validity, DialAlarmSource& alarm)
{
    // Every code starts valid on gEngineDataValid with a default alarm. Codes that no case names,
    // such as 15 to 17, keep both.
    AlarmFlags& a = gAlarmFlags;
    validity = wordValidity(&gEngineDataValid);
    alarm = DialAlarmSource{};
    switch (code) {
    case 1: alarm = wordAlarm(a.rpmAlarm, a.rpmHighAck); break;
    case 2: alarm = wordAlarm(a.rpm2Alarm, a.rpm2HighAck); break;
    case 52: alarm = wordAlarm(a.rpm3Alarm, a.rpm3HighAck); break;
    case 3:
        // The page field holds a pointer to the word, so the load yields the pointer that
        // wordValidity stores.
        validity = wordValidity(page.manifoldPressureValid.load(kRelaxed));
        alarm = wordAlarm(a.mapAlarm, a.mapAck);
        break;
    case 4: alarm = wordAlarm(a.fuelFlowHigh, a.fuelFlowAck); break;
    case 5:
        // The percent-power dial has no alarm; its validity is asked of isPowerAvailable each
        // time.
        validity.kind = 2;
        validity.function = &isPowerAvailableSource;
        break;
    case 6: alarm = wordAlarm(a.n1Alarm, a.n1HighAck); break;
    case 7: alarm = wordAlarm(a.n2Alarm, a.n2HighAck); break;
    case 53: alarm = wordAlarm(a.n3Alarm, a.n3HighAck); break;
    case 8: alarm = wordAlarm(a.fuelPressureAlarm, a.fuelPressureAck); break;
    // Paired codes index from zero: code 10 uses chtAlarm[1]. Likewise 12 uses egtAlarm[1] and 14
    // uses titAlarm[1].
    case 9: case 10: alarm = wordAlarm(a.chtAlarm[code - 9], a.chtAck[code - 9]); break;
    case 11: case 12: alarm = wordAlarm(a.egtAlarm[code - 11], a.egtAck[code - 11]); break;
    case 13: case 14: alarm = wordAlarm(a.titAlarm[code - 13], a.titAck[code - 13]); break;
    case 18: alarm = itemAlarm(page.oilTemperature); break;
    case 19: alarm = itemAlarm(page.oilPressure); break;
    case 20: alarm = wordAlarm(a.torqueAlarm, a.torqueAck); break;
    case 21: alarm = wordAlarm(a.leftFuelAlarm, a.leftFuelAck); break;
    case 22: alarm = wordAlarm(a.centerFuelAlarm, a.centerFuelAck); break;
    case 23: alarm = wordAlarm(a.rightFuelAlarm, a.rightFuelAck); break;
    case 24: alarm = wordAlarm(a.lowFuel, a.lowFuelAck); break;
    case 25: alarm = wordAlarm(a.monitorVoltageAlarm, a.monitorVoltageAck); break;
    // Bus codes 26–28 map to bus 0–2 and are valid only while the analog data is.
    case 26: case 27: case 28:
        validity = wordValidity(&gAnalogDataValid);
        alarm = wordAlarm(a.busAlarm[code - 26], a.busAck[code - 26]);
        break;
    // These codes take both validity and alarm from the same page item. The inner default branch
    // serves only code 37.
    case 29: case 30: case 33: case 34: case 35: case 36: case 37: {
        const GaugeItem* item = nullptr;
        switch (code) {
        case 29: item = page.amps; break;
        case 30: item = page.amps2; break;
        case 33: item = page.gearboxTemperature; break;
        case 34: item = page.hydPressure1; break;
        case 35: item = page.hydPressure2; break;
        case 36: item = page.waterPressure; break;
        default: item = page.airPressure; break;
        }
        validity = itemValidity(item);
        alarm = itemAlarm(item);
        break;
    }
    case 31: alarm = wordAlarm(a.coolantAlarm, a.coolantAck); break;
    case 32: alarm = wordAlarm(a.carbTemp, a.carbTempAck); break;
    default:
        // Codes 38–43 map to auxiliary alarms 0–5 on the engine validity. Codes 44–51 map to
        // analog alarms 0–7 on the analog validity.
        if (code >= 38 && code <= 43) {
            alarm = wordAlarm(a.auxAlarm[code - 38], a.auxAck[code - 38]);
        } else if (code >= 44 && code <= 51) {
            validity = wordValidity(&gAnalogDataValid);
            alarm = wordAlarm(a.analogAlarm[code - 44], a.analogAck[code - 44]);
        }
        break;
    }
}

// Builds dial n's configuration from its settings and places it in its fixed rectangle. A dial the
// page lacks is skipped.
void configureDial(EnginePage& page, host::DrawContext& dc, int n)
{
    DialGauge* dial = page.dials[n];
    if (!dial) return;
    const EngineDialSettings& s = gEngineDials[n];
    const int source = s.source.load(kRelaxed);
    DialConfiguration c;
    c.small = false;
    c.caption = dialSourceLabel(source);
    // The unit is set only when dialUnitText gives text, so any other units label leaves the
    // configuration's own default.
    if (const wchar_t* unit = dialUnitText(s.unitsLabel.load(kRelaxed))) c.unit = unit;
    c.numberFormat = s.scale.load(kRelaxed);
    const int start = s.start.load(kRelaxed);
    const int end = s.end.load(kRelaxed);
    c.minimum = start;
    c.maximum = end;
    c.majorStep = s.labelIncrement.load(kRelaxed);
    c.minorStep = s.tickIncrement.load(kRelaxed);
    // Each band edge raised to Start, then lowered to End.
    auto clampBand = [start, end](const std::atomic<std::int32_t>& v) { return std::min(std::max(v.load(kRelaxed), start), end); };
    // With Start 0 and End 2700, a green start of -50 becomes 0 and a red end of 3000 becomes
    // 2700.
    c.greenLow = clampBand(s.greenStart);
    c.greenHigh = clampBand(s.greenEnd);
    c.yellowLow = clampBand(s.yellowStart);
    c.yellowHigh = clampBand(s.yellowEnd);
    c.redLow = clampBand(s.redStart);
    c.redHigh = clampBand(s.redEnd);
    // Position 0 leaves a bug mark unset, so a bug cannot be shown at the value 0.
    for (int b = 0; b < 6; ++b) {
        const int position = s.bugPosition[b].load(kRelaxed);
        if (position == 0) continue;
        c.marks[b].enabled = 1;
        c.marks[b].value = position;
        c.marks[b].colour = s.bugColor[b].load(kRelaxed);
    }
    // Source 0 keeps the configuration's default validity and alarm.
    if (source != 0) dialSources(page, source, c.validity, c.alarm);
    const DialRect& r = kDialRects[n];
    dial->configure(dc, r.left, r.top, r.right, r.bottom, c);
}

constexpr const wchar_t* kChtLabels[] = {L"1", L"2", L"3", L"4", L"5", L"6"};
// Nine cylinder numbers come first, and the TIT labels follow at indexes 9 and 10.
constexpr const wchar_t* kEgtLabels[] = {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"T1", L"T2"};

}  // namespace

// True only when fewer than five EGT and TIT bars are shown, the mode is not EGT, and dial mode
// does not use a fourth dial. For example, 4 cylinders plus 1 shown TIT makes 5, which gives
// false.
bool EnginePage::cornerPanelCondition()
{
    const int cylinders = get(gNumberCylinders);
    const int t = titBars(auxTitCount());
    const int mode = gEngineDisplayMode.load(kRelaxed);
    const bool dialsWithFourth = mode == kEngineDials && gEngineDials[3].source.load(kRelaxed) != 0;
    return cylinders + t < 5 && mode != kEngineEgt && !dialsWithFourth;
}

// The whole pass holds the page mutex, which update and the analog refreshes also take. Steps run
// in order: the corner panel flag is stored before the EGT placement and the flap and trim step
// read it.
void EnginePage::layout(host::DrawContext& dc)
{
    std::lock_guard lock(mutex);
    bindInputChannels();

    // 2. TIT count.
    const int tits = auxTitCount();
    // Stored for update, which builds the highest-TIT readout only when this count is non-zero.
    titCount.store(tits, kRelaxed);
    // t counts the TIT bars actually shown. The raw count tits is what decides whether the trends
    // are rebuilt.
    const int t = titBars(tits);

    // 3. Dials.
    for (int n = 0; n < kDialCount; ++n)
        configureDial(*this, dc, n);

    // 4. Counts.
    const int cylinders = std::clamp(get(gNumberCylinders), 0, 9);
    const int c = std::clamp(chtCount(cylinders), 0, 6);
    // Compared with the last layout's counts before they are overwritten. A settings change that
    // keeps both counts therefore keeps the trend graphs and their history.
    const bool rebuild = cylinders != laidOutCylinders.load(kRelaxed) || tits != laidOutTitCount.load(kRelaxed);
    laidOutCylinders.store(cylinders, kRelaxed);
    laidOutTitCount.store(tits, kRelaxed);

    // 5. and 6.
    cornerPanel.store(cornerPanelCondition() ? 1 : 0, kRelaxed);
    // Narrow means six or more cylinders and at least seven bars in all. For example, 6 cylinders
    // plus 1 TIT shortens the titles to one letter and divides the bar values by 100.
    const bool narrow = cylinders >= 6 && cylinders + t >= 7;

    AlarmFlags& a = gAlarmFlags;
    // 7. CHT bar graph.
    if (chtBars) {
        // Entries past c stay null.
        const AlarmWord* alarms[6] = {};
        const AlarmWord* acks[6] = {};
        for (int i = 0; i < c; ++i) {
            alarms[i] = &a.chtAlarm[i];
            acks[i] = &a.chtAck[i];
        }
        CylinderBarGraph::Configuration config;
        config.compact = false;
        config.title = narrow ? L"C" : L"CHT";
        config.labels = kChtLabels;
        config.barCount = c;
        config.cylinderCount = 0;
        config.minimum = get(gChtVerticalGraphMin);
        config.maximum = get(gChtVerticalGraphMax);
        config.labelStep = get(gChtVerticalGraphIncrement);
        config.tickStep = get(gChtVerticalGraphTicks);
        config.redLine = get(gMaxCht);
        config.divideBy100 = narrow;
        config.alarms = alarms;
        config.acknowledged = acks;
        chtBars->configure(dc, 133, 120, 265, 239, config);
    }

    // 8. EGT bar graph.
    if (egtBars) {
        // The EGT bars start 138 px past the CHT graph's width and never further right than 266.
        // When that start falls left of 266, few bars are shown, and either the corner panel is
        // off or no sensor is present, they move back to 266. For example, a width of 100 gives
        // 238, and with 4 cylinders and the corner panel off it becomes 266.
        int left = 266;
        if (chtBars) {
            left = chtBars->requiredWidth() + 138;
            const bool anySensor = isFlapSensorPresent() || isElevatorTrimSensorPresent() ||
                                   isAileronTrimSensorPresent() || isRudderTrimSensorPresent();
            if (left < 266 && cylinders + t <= 4 && (cornerPanel.load(kRelaxed) != 1 || !anySensor)) left = 266;
        }
        // More than six cylinders shift the graph 5 px further left.
        if (cylinders > 6) left -= 5;
        const AlarmWord* alarms[CylinderBarGraph::kMaxBars] = {};
        const AlarmWord* acks[CylinderBarGraph::kMaxBars] = {};
        const wchar_t* labels[CylinderBarGraph::kMaxBars] = {};
        // Cylinder bars come first and TIT bars follow. With 6 cylinders and 2 TITs, bars 6 and 7
        // are T1 and T2 and watch titAlarm[0] and [1].
        for (int i = 0; i < cylinders; ++i) {
            labels[i] = kEgtLabels[i];
            alarms[i] = &a.egtAlarm[i];
            acks[i] = &a.egtAck[i];
        }
        for (int k = 0; k < t; ++k) {
            labels[cylinders + k] = kEgtLabels[9 + k];
            alarms[cylinders + k] = &a.titAlarm[k];
            acks[cylinders + k] = &a.titAck[k];
        }
        // The labels array must outlive the configuration: the graph keeps the text pointers,
        // which are the static literals above.
        CylinderBarGraph::Configuration config;
        config.compact = false;
        config.title = narrow ? L"E" : L"EGT";
        config.labels = labels;
        config.barCount = cylinders + t;
        config.cylinderCount = cylinders;
        config.minimum = get(gEgtVerticalGraphMin);
        config.maximum = get(gEgtVerticalGraphMax);
        config.labelStep = get(gEgtVerticalGraphIncrement);
        config.tickStep = get(gEgtVerticalGraphTicks);
        config.redLine = get(gMaxEgt);
        config.divideBy100 = narrow;
        config.alarms = alarms;
        config.acknowledged = acks;
        egtBars->configure(dc, left, 120, 399, 239, config);
    }

    // 9. Flap and trim widgets.
    if (cornerPanel.load(kRelaxed) == 1) {
        if (flap) flap->setRect(384, 151, 399, 199);
        if (elevatorTrim) elevatorTrim->setRect(361, 151, 376, 199);
        if (aileronTrim) aileronTrim->setRect(346, 207, 394, 225);
        const int y = isAileronTrimSensorPresent() ? 227 : 207;
        if (rudderTrim) rudderTrim->setRect(346, y, 394, y + 18);
    } else {
        if (flap) flap->setRect(263, 20, 278, 68);
        if (elevatorTrim) elevatorTrim->setRect(125, 41, 140, 89);
        const bool aileron = isAileronTrimSensorPresent();
        const int y = isRudderTrimSensorPresent() && aileron ? 91 : 101;
        if (aileronTrim) aileronTrim->setRect(105, y, 153, y + 18);
        const int y2 = aileron ? y + 20 : y;
        if (rudderTrim) rudderTrim->setRect(105, y2, 153, y2 + 18);
    }

    // 10. Rows.
    buildGaugeRows();

    // 11. Trend graphs.
    if (!rebuild) {
        if (chtTrend) chtTrend->setRect(133, 120, 233, 239);
        if (egtTrend) egtTrend->setRect(238, 120, 338, 239);
    } else {
        // The time span is read before the old graph is deleted. It is carried over to both new
        // graphs only when positive.
        const std::int16_t span = egtTrend ? egtTrend->span() : 0;
        delete egtTrend;
        delete chtTrend;
        // The EGT trend has one series per cylinder and the CHT trend one per CHT.
        egtTrend = new TrendGraph(238, 120, 338, 239, cylinders);
        egtTrend->setTitle(L"EGT");
        chtTrend = new TrendGraph(133, 120, 233, 239, c);
        chtTrend->setTitle(L"CHT");
        if (span > 0) {
            egtTrend->setSpan(span);
            chtTrend->setSpan(span);
        }
        clearEgtNormReference();
    }

    // 12. EGT mode: the bar graph at the right of the EGT trend.
    if (gEngineDisplayMode.load(kRelaxed) == kEngineEgt && egtBars) {
        const int w = egtBars->requiredWidth();
        egtBars->moveTo(399 - w, 120);
        if (egtTrend) egtTrend->setRect(133, 120, 394 - w, 239);
    }

    // 13. Scales.
    if (egtTrend) egtTrend->setScale(get(gEgtVerticalGraphMin), get(gEgtVerticalGraphMax));
    if (chtTrend) chtTrend->setScale(get(gChtVerticalGraphMin), get(gChtVerticalGraphMax));

    // 14. Fuel.
    if (fuelTotal) {
        // The capacity setting is held in tenths: 500 gives 50.0. The reserve is used as it
        // stands.
        fuelTotal->setCapacity(static_cast<float>(get(gFuelFlowMaxFuel)) * 0.1f);
        fuelTotal->setReserve(static_cast<float>(get(gMinFuel)));
    }
    if (fuelFlowItem) fuelFlowItem->reloadSettings();
}

// Deletes the previous rows and columns, then builds new ones from the bar settings and tank
// flags. Each factory is deleted as soon as the rows using it are built.
void EnginePage::buildGaugeRows()
{
    for (GaugeRow*& column : tankColumns) {
        delete column;
        column = nullptr;
    }
    delete barRowB;
    barRowB = nullptr;
    delete barRowA;
    barRowA = nullptr;

    // createBarFactory gives null for a code without a bar, and such codes are skipped without
    // leaving a gap.
    BarViewFactory* factoriesA[6] = {};
    BarViewFactory* factoriesB[11] = {};
    int countA = 0;
    int countB = 0;
    for (const auto& code : gBarGraphA)
        if (BarViewFactory* factory = createBarFactory(code.load(kRelaxed))) factoriesA[countA++] = factory;
    for (const auto& code : gBarGraphB)
        if (BarViewFactory* factory = createBarFactory(code.load(kRelaxed))) factoriesB[countB++] = factory;
    // Both rows use the smaller of their cell widths so their bars match. For example, 3 bars in A
    // give 44 and 7 in B give 38, so both use 38; an empty row counts as 40.
    const int cellA = countA > 0 ? 132 / countA : 40;
    const int cellB = countB > 0 ? 266 / countB : 40;
    const int cell = std::min(cellA, cellB);
    barRowA = new GaugeRow(0, 120, 132, 224, false, cell, factoriesA, countA);
    barRowB = new GaugeRow(133, 120, 399, 224, false, cell, factoriesB, countB);
    for (int i = 0; i < countA; ++i)
        delete factoriesA[i];
    for (int i = 0; i < countB; ++i)
        delete factoriesB[i];

    // Holds at most the tank entry and the fuel total entry.
    BarViewFactory* tankFactories[2] = {};
    int tankCount = 0;
    const wchar_t* letters[kTankBarsMax] = {};
    TankFuelItem* tanks[kTankBarsMax] = {};
    int present = 0;
    if (leftTankPresent.load(kRelaxed)) {
        letters[present] = L"L";
        tanks[present++] = leftTank;
    }
    if (centerTankPresent.load(kRelaxed)) {
        letters[present] = L"C";
        tanks[present++] = centerTank;
    }
    if (rightTankPresent.load(kRelaxed)) {
        letters[present] = L"R";
        tanks[present++] = rightTank;
    }
    // The tank group draws two or three tanks; a single tank gets a bar of its own.
    if (present == 1) tankFactories[tankCount++] = new BarViewFactory(tanks[0]);
    else if (present > 1) tankFactories[tankCount++] = new TankBarsViewFactory(present, letters, tanks);
    if (gFuelFlowData.load(kRelaxed) != 0 && fuelTotal) tankFactories[tankCount++] = new BarViewFactory(fuelTotal);
    // The same entries fill three columns: left upper, left lower and right lower.
    tankColumns[0] = new GaugeRow(39, 0, 92, 119, false, tankFactories, tankCount);
    tankColumns[1] = new GaugeRow(39, 120, 92, 239, false, tankFactories, tankCount);
    tankColumns[2] = new GaugeRow(299, 120, 355, 239, false, tankFactories, tankCount);
    for (int i = 0; i < tankCount; ++i)
        delete tankFactories[i];
}
