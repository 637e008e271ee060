// unity: alone (its file-local names clash with its neighbours')
// The engine page's drawing: the full page (variant 0) and the split strips beside the map
// (variant 1) and the flight display (variant 2), the split-screen data boxes, the fixed columns
// of fuel pressure, outside air temperature and fuel flow, and the statistics boxes. The draw
// takes no lock of the page: it reads atomic words that the update, the refreshes and the key
// handlers write (the statistics read one count of the air data under its trip mutex).

#include "engine/engine_page.h"

#include "base/clock/calendar_time.h"
#include "base/clock/takeoff_time.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/gdi_resources.h"
#include "engine/alarm_flags.h"
#include "engine/bar_views.h"
#include "engine/cylinder_bar_graph.h"
#include "engine/dial_gauge.h"
#include "engine/flap_trim_positions.h"
#include "engine/fuel_power.h"
#include "engine/gauge_items.h"
#include "engine/gauge_text.h"
#include "engine/trend_graph.h"
#include "engine/trim_flap_indicators.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "menus/soft_key_bar.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/engine_data.h"
#include "settings/analog_input_settings.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_state_values.h"
#include "settings/engine_statistics.h"
#include "settings/general_settings.h"
#include "settings/general_setup_settings.h"
#include "settings/navigation_settings.h"
#include "settings/units.h"

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <string>
#include <string_view>

namespace {

constexpr host::Colour kWhite = host::rgb(255, 255, 255);
constexpr host::Colour kRed = host::rgb(255, 0, 0);
// kWhitePen, kHollowBrush, kRedBrush, kSmallFont and kLargeFont are indexes into gGdi's pen, brush
// and font arrays, not sizes or colours.
constexpr int kWhitePen = 1;
constexpr int kHollowBrush = 2;
constexpr int kRedBrush = 6;
constexpr int kSmallFont = 5;
constexpr int kLargeFont = 6;
// kText is the capacity in wchar_t that put passes for every buffer, so every buffer handed to
// put, itemText or formatValue here must hold at least kText characters.
constexpr std::size_t kText = 40;

// Relaxed loads impose no ordering, so two words read in one frame may come from different
// updates; each box reads its own words and does not assume they match.
int get(const std::atomic<int>& v) { return v.load(kRelaxed); }
bool on(const std::atomic<int>& v) { return v.load(kRelaxed) != 0; }
// A null alarm word reads as off, so callers may pass a pointer that was never set.
bool on(const AlarmWord* w) { return w && w->load(kRelaxed) != 0; }

// Every write is bounded by kText; the result of writeGaugeText is passed back unchanged, and
// formatDataBox returns it to its caller.
template <class... Args>
int put(wchar_t* buffer, const wchar_t* format, Args... args)
{
    return writeGaugeText(buffer, kText, format, args...);
}

int putDashes(wchar_t* buffer) { return put(buffer, L"---"); }

// Red while in alarm and flashing on, or acknowledged; white otherwise.
host::Colour alarmColour(bool active, bool acknowledged)
{
    // Inactive is always white, even if acknowledged; active and unacknowledged follows gBlinkOn
    // (white when it is 0, red when it is 1); active and acknowledged stays red.
    return active && (acknowledged || on(gBlinkOn)) ? kRed : kWhite;
}

host::Size measure(host::DrawContext& dc, std::wstring_view text) { return dc.textExtent(text); }

// Centred in the column x0 .. x1 (inclusive).
void drawCentred(host::DrawContext& dc, int x0, int x1, int y, std::wstring_view text)
{
    // The column is x1 - x0 + 1 wide: for x0 0, x1 38 and text 21 wide, x is 0 + (39 - 21) / 2 =
    // 9; text wider than the column starts left of x0.
    const int w = measure(dc, text).cx;
    dc.drawTextAt(x0 + ((x1 - x0 + 1) - w) / 2, y, text);
}

int speedInUnit(int rpm)
{
    const int reference = get(gPercentRpmReference);
    // Percent of the reference only when gTachometerUnit is 1 and the reference is positive, which
    // also rules out division by zero: 2400 with reference 2700 gives 240000 / 2700 = 88,
    // truncated.
    if (get(gTachometerUnit) == 1 && reference > 0) return rpm * 100 / reference;
    return rpm;
}

int oilPressureInUnit(int psi)
{
    // The product is widened to 64 bits before the division so that it cannot overflow int; with
    // units 1 a reading of 60 gives 60000000 / 14225778 = 4, truncated toward zero.
    if (get(gPressureUnits) == 1) return static_cast<int>(static_cast<long long>(psi) * 1000000 / 14225778);
    return psi;
}

// The percent power text ("%.0f%%" of the clamped fraction x 100), or "---".
void formatPercentPower(wchar_t* text)
{
    float fraction = 0.0f;
    if (!computePercentPower(fraction)) {
        putDashes(text);
        return;
    }
    // Clamping to 0 .. 9.99 keeps the text between 0% and 999%: a fraction of 0.734 gives "73%",
    // and 12.0 gives "999%".
    put(text, L"%.0f%%", static_cast<double>(std::clamp(fraction, 0.0f, 9.99f) * 100.0f));
}

// The economy unit: M or K, P, G or L.
void economyUnit(wchar_t* out)
{
    // out needs four characters; distance unit 2 with volume unit 1 gives "KPL", and any other
    // pair of values gives "MPG", "MPL" or "KPG".
    out[0] = get(gDistanceUnit) == 2 ? L'K' : L'M';
    out[1] = L'P';
    out[2] = get(gVolumeUnit) == 1 ? L'L' : L'G';
    out[3] = L'\0';
}

bool economyShown(float flow)
{
    // A flow at or below 0.001 shows dashes even when the position, engine data and in-flight
    // flags are all set.
    return on(gPositionValid) && on(gEngineDataValid) && on(gInFlight) && flow > 0.001f;
}

// A distance accumulator (distance x 3 600 000) as "%u.%u".
void formatDistance(wchar_t* text, std::uint64_t value)
{
    // Both digits are truncated, not rounded: 45000000 gives 45000000 / 3600000 = 12 and (45000000
    // / 360000) % 10 = 125 % 10 = 5, so "12.5".
    put(text, L"%llu.%llu", static_cast<unsigned long long>(value / 3600000ULL),
        static_cast<unsigned long long>((value / 360000ULL) % 10ULL));
}

// An average: "---" while its count is 0 and its value 0 or below.
void formatAverage(wchar_t* text, const wchar_t* format, float value, std::int64_t count)
{
    // Only both conditions give dashes: a count of 0 with a positive value, or a nonzero count
    // with value 0, still prints the value.
    if (count == 0 && value <= 0.0f) putDashes(text);
    else put(text, format, static_cast<double>(value));
}

// The item's text, "---" when its data are not current.
void itemText(wchar_t* text, const GaugeItem* item)
{
    // A null item gives dashes, just as stale data does.
    if (item && item->isDataValid()) item->formatValue(text, kText);
    else putDashes(text);
}

// A cursor that moves down one column: x0 and x1 are inclusive bounds, y is the top of the next
// pair, and h is the height of one text line in the selected font.
struct Column {
    host::DrawContext& dc;
    int x0;
    int x1;
    int y;
    int h;

    // A value and its label, then a line across the column.
    void pair(std::wstring_view value, host::Colour colour, std::wstring_view label, bool line = true)
    {
        dc.setTextColour(colour);
        drawCentred(dc, x0, x1, y, value);
        dc.setTextColour(kWhite);
        // The label colour is reset to white, so only the value takes the alarm colour.
        drawCentred(dc, x0, x1, y + h, label);
        if (line) {
            dc.selectPen(gGdi.pens[kWhitePen]);
            dc.setPosition({x0, y + 2 * h + 2});
            dc.drawLineTo({x1 + 1, y + 2 * h + 2});
        }
        // y moves by 2h + 4 whether or not the line is drawn, so the pitch stays fixed: with h 14
        // and y 0, value at 0, label at 14, line at 30, next pair at 32.
        y += 2 * h + 4;
    }
};

}  // namespace

// Builds the value and label of one split box from its code, along with its alarm state; it
// returns the result of put for the value text, or 0 when a buffer is null or the code is unknown.
// Each case sets the label and then either writes the value directly, names a textItem whose
// formatValue replaces it, or names an alarmItem or a pair of alarm words for the colour. The
// shared tail then applies validity, so invalid data give "---".
int EnginePage::formatDataBox(wchar_t* valueText, wchar_t* labelText, int& labelLength, int code, bool& alarmActive,
                              bool& acknowledged) const
{
    // Outputs are reset first, so an early return leaves empty texts, cleared flags and length 0.
    labelLength = 0;
    alarmActive = false;
    acknowledged = false;
    if (!valueText || !labelText) return 0;
    valueText[0] = L'\0';
    labelText[0] = L'\0';
    AlarmFlags& a = gAlarmFlags;
    const bool atm = get(gPressureUnits) == 1;
    const bool engine = on(gEngineDataValid);
    const bool analog = on(gAnalogDataValid);
    // Validity defaults to the engine data flag; cases fed from other sources replace it.
    bool valid = engine;
    const AlarmWord* inAlarm = nullptr;
    const AlarmWord* ack = nullptr;
    const GaugeItem* alarmItem = nullptr;
    const GaugeItem* textItem = nullptr;
    // One snapshot, so all the fields that one box reads come from the same copy.
    const EngineData data = gEngineData.snapshot();
    wchar_t value[kText] = {};

    // Binds the text and the alarm to the same item, with the validity that the caller passes.
    auto useItem = [&](const GaugeItem* item, bool itemValid) {
        textItem = item;
        alarmItem = item;
        valid = itemValid;
    };

    switch (code) {
    case 1: case 2: case 39: {
        static constexpr const wchar_t* kLabels[] = {L"RPM", L"RPM2", L"RPM3"};
        // Maps codes 1, 2 and 39 to indexes 0, 1 and 2 of the label, reading and alarm-word
        // tables.
        const int k = code == 39 ? 2 : code - 1;
        put(labelText, kLabels[k]);
        const int rpm = k == 0 ? data.rpm : k == 1 ? data.rpm2 : data.rpm3;
        put(value, L"%d", speedInUnit(rpm));
        inAlarm = k == 0 ? &a.rpmAlarm : k == 1 ? &a.rpm2Alarm : &a.rpm3Alarm;
        ack = k == 0 ? &a.rpmHighAck : k == 1 ? &a.rpm2HighAck : &a.rpm3HighAck;
        break;
    }
    case 3: case 4: case 40: {
        static constexpr const wchar_t* kLabels[] = {L"N1", L"N2", L"N3"};
        const int k = code == 40 ? 2 : code - 3;
        put(labelText, kLabels[k]);
        put(value, L"%d", static_cast<int>(k == 0 ? data.turbineN1 : k == 1 ? data.turbineN2 : data.turbineN3));
        inAlarm = k == 0 ? &a.n1Alarm : k == 1 ? &a.n2Alarm : &a.n3Alarm;
        ack = k == 0 ? &a.n1HighAck : k == 1 ? &a.n2HighAck : &a.n3HighAck;
        break;
    }
    case 5: {
        put(labelText, L"MAP");
        const std::int32_t m = manifoldPressure.load(kRelaxed);
        // A decimal setting of 1 means that the word holds tenths: 295 prints as "29.5".
        if (manifoldPressureDecimal.load(kRelaxed) == 1) put(value, L"%.1f", static_cast<double>(m) * 0.1);
        else put(value, L"%d", m);
        const std::atomic<int>* flag = manifoldPressureValid.load(kRelaxed);
        // MAP validity comes from a flag reached through a pointer; a null pointer makes the box
        // invalid.
        valid = flag && on(*flag);
        inAlarm = &a.mapAlarm;
        ack = &a.mapAck;
        break;
    }
    case 6:
        put(labelText, L"Oil T");
        put(value, L"%d%s", convertTempToUserInt(data.oilTemp), get(gTemperatureUnit) == 1 ? L"\u00b0C" : L"\u00b0F");
        // Only the alarm comes from the item here; the value is written directly, because textItem
        // stays null.
        alarmItem = oilTemperature;
        break;
    case 7:
        put(labelText, L"Oil P");
        put(value, L"%d", oilPressureInUnit(data.oilPressure));
        alarmItem = oilPressure;
        break;
    case 8:
        put(labelText, L"Cool");
        textItem = alarmItem = coolantTemperature;
        break;
    case 9: case 10:
        put(labelText, code == 9 ? (atm ? L"H-atm1" : L"H-Psi1") : (atm ? L"H-atm2" : L"H-Psi2"));
        useItem(code == 9 ? hydPressure1 : hydPressure2, false);
        // The false passed to useItem is replaced at once, so validity is the item's own data
        // validity, false when the item is null.
        valid = textItem && textItem->isDataValid();
        break;
    case 11:
        put(labelText, atm ? L"W-atm" : L"W-Psi");
        useItem(waterPressure, waterPressure && waterPressure->isDataValid());
        break;
    case 12:
        put(labelText, atm ? L"A-atm" : L"A-Psi");
        useItem(airPressure, airPressure && airPressure->isDataValid());
        break;
    case 13:
        put(labelText, L"OKU V");
        textItem = alarmItem = monitorVolts;
        break;
    case 14: case 15: {
        const GaugeItem* item = code == 14 ? amps : amps2;
        put(labelText, code == 14 ? L"Amp" : L"Amp2");
        useItem(item, item && item->isDataValid());
        break;
    }
    case 33:
        put(labelText, L"GBT");
        useItem(gearboxTemperature, gearboxTemperature && gearboxTemperature->isDataValid());
        break;
    case 34: {
        put(labelText, L"Hi CHT");
        const int cylinders = std::clamp(get(gNumberCylinders), 0, kEngineEgtCount);
        // The count is clamped to the EGT count first, and above 6 it becomes 12 minus the count:
        // 4 stays 4, 8 gives 4, then the result is clamped to kEngineChtCount; with 0 cylinders
        // the box shows 0 converted.
        const int c = std::clamp(cylinders <= 6 ? cylinders : 12 - cylinders, 0, kEngineChtCount);
        int m = 0;
        // The first cylinder seeds the maximum, so negative readings are kept rather than lifted
        // to 0.
        for (int i = 0; i < c; ++i) m = i == 0 ? data.cht[i] : std::max<int>(m, data.cht[i]);
        put(value, L"%d", convertTempToUserInt(m));
        break;
    }
    case 35: {
        put(labelText, L"Hi EGT");
        const int cylinders = std::clamp(get(gNumberCylinders), 0, kEngineEgtCount);
        int m = 0;
        for (int i = 0; i < cylinders; ++i) m = i == 0 ? data.egt[i] : std::max<int>(m, data.egt[i]);
        put(value, L"%d", convertTempToUserInt(m));
        break;
    }
    case 36: {
        put(labelText, L"Hi TIT");
        bool any = false;
        int m = 0;
        for (int i = 0; i < kEngineAuxChannelCount; ++i) {
            const int f = get(gAuxFunction[i]);
            if (f != 11 && f != 12) continue;
            if (!any || data.aux[i] > m) m = data.aux[i];
            any = true;
        }
        // The box shows highestTit's value only when at least one aux channel has function 11 or
        // 12 and highestTit exists; otherwise it shows dashes.
        if (any && highestTit) put(value, L"%d", static_cast<int>(highestTit->value()));
        else valid = false;
        break;
    }
    case 37: {
        // The label goes through put as a format, so "%%" prints as a single '%'.
        put(labelText, L"%%Pwr");
        formatPercentPower(value);
        // Always valid, because formatPercentPower writes its own dashes when power cannot be
        // computed.
        valid = true;
        break;
    }
    case 38:
        put(labelText, L"TRQ");
        useItem(torque, torque && torque->isDataValid());
        break;
    default:
        // Aux codes 16..21 map to indexes 0..5 (18 gives 2), keeping the engine data validity;
        // analog codes 22..29 map to 0..7 and use the analog flag.
        if (code >= 16 && code <= 21) {
            const int i = code - 16;
            // Passing the label as an argument of "%s" keeps any '%' in it from being read as a
            // format.
            put(labelText, L"%s", auxLabels[i]);
            textItem = auxItems[i];
            inAlarm = &a.auxAlarm[i];
            ack = &a.auxAck[i];
        } else if (code >= 22 && code <= 29) {
            const int i = code - 22;
            put(labelText, L"%s", analogLabels[i]);
            textItem = analogItems[i];
            valid = analog;
            inAlarm = &a.analogAlarm[i];
            ack = &a.analogAck[i];
        } else if (code >= 30 && code <= 32) {
            static constexpr const wchar_t* kLabels[] = {L"EFIS V1", L"EFIS V2", L"EFIS V3"};
            const int i = code - 30;
            put(labelText, kLabels[i]);
            textItem = alarmItem = busVoltageItems[i];
            valid = analog;
        } else {
            // Unknown codes leave both texts empty and return 0; callers still draw the box.
            return 0;
        }
        break;
    }

    // The item's text replaces a direct value only when valid; cases without a textItem keep what
    // they wrote.
    if (textItem && valid) textItem->formatValue(value, kText);
    int n = 0;
    if (valid) n = put(valueText, L"%s", value);
    else n = putDashes(valueText);
    // An alarm item takes precedence over alarm words; its alarm counts only with valid data, but
    // its acknowledgement is read either way.
    if (alarmItem) {
        alarmActive = valid && alarmItem->isInAlarm();
        acknowledged = alarmItem->isAlarmAcknowledged();
    } else if (inAlarm) {
        alarmActive = on(inAlarm);
        acknowledged = on(ack);
    }
    labelLength = static_cast<int>(std::wcslen(labelText));
    return n;
}

namespace {

void drawDial(EnginePage& page, host::DrawContext& dc, int n)
{
    DialGauge* dial = page.dials[n];
    const int source = gEngineDials[n].source.load(kRelaxed);
    // A missing dial or source 0 draws nothing; source 1 renames the dial every frame before
    // drawing it.
    if (!dial || source == 0) return;
    if (source == 1) {
        wchar_t name[kText];
        // Engine hours to one decimal, with printf rounding: 1234.56 becomes "1234.6".
        if (on(gEngineDataValid)) put(name, L"%.1f", static_cast<double>(gEngineData.snapshot().engineHours));
        else putDashes(name);
        dial->setName(name);
    }
    dial->draw(dc);
}

// The statistics boxes (STATS mode).
void drawStatistics(EnginePage& page, host::DrawContext& dc)
{
    dc.selectFont(gGdi.fonts[kSmallFont]);
    dc.selectPen(gGdi.pens[kWhitePen]);
    dc.selectBrush(gGdi.brushes[kHollowBrush]);
    dc.setTextColour(kWhite);
    // With h 12 the rows fall at 120, 149, 176 and 205: the gaps alternate 2h + 5 and 2h + 3.
    const int h = measure(dc, L"8").cy;
    const int y1 = 120;
    const int y2 = y1 + 2 * h + 5;
    const int y3 = y2 + 2 * h + 3;
    const int y4 = y3 + 2 * h + 5;
    const int rows[4] = {y1, y2, y3, y4};
    // Columns are 69 pixels apart, and each box spans x + 1 .. x + 68.
    const int columns[3] = {133, 202, 271};

    const EngineStatistics& s = gEngineStatistics;
    const bool km = get(gDistanceUnit) == 2;
    wchar_t unit[4];
    economyUnit(unit);
    const float flow = page.fuelFlow.load(kRelaxed);
    // Zeroed, so any cell left unfilled draws as empty text.
    wchar_t values[4][3][kText] = {};
    wchar_t labels[4][3][kText] = {};

    if (economyShown(flow)) put(values[0][0], L"%.1f", static_cast<double>(page.smoothedEconomy.load(kRelaxed)));
    else putDashes(values[0][0]);
    put(labels[0][0], L"%s", unit);
    formatDistance(values[0][1], s.groundDistance.load(kRelaxed));
    put(labels[0][1], km ? L"GND KM" : L"GND MILES");
    formatAverage(values[0][2], L"%.1f", s.fuelFlowAverage.load(kRelaxed), s.fuelFlowCount.load(kRelaxed));
    put(labels[0][2], L"AVG FLOW");

    float fraction = 0.0f;
    float horsepower = 0.0f;
    // SFC appears only when power computes, horsepower is at least 1 and the fraction is at least
    // 0.4; otherwise dashes.
    if (computePercentPower(fraction, &horsepower) && horsepower >= 1.0f && fraction >= 0.4f)
        put(values[1][0], L"%.2f", static_cast<double>(page.smoothedSpecificConsumption.load(kRelaxed)));
    else putDashes(values[1][0]);
    put(labels[1][0], L"SFC");
    formatDistance(values[1][1], s.airDistance.load(kRelaxed));
    put(labels[1][1], km ? L"AIR KM" : L"AIR MILES");
    put(values[1][2], L"%.1f", static_cast<double>(s.fuelUsed.load(kRelaxed)));
    put(labels[1][2], L"USED");

    formatAverage(values[2][0], L"%.1f", s.speedPerFuelAverage.load(kRelaxed), s.speedPerFuelCount.load(kRelaxed));
    put(labels[2][0], L"AVG %s", unit);
    // The ground-speed samples are this (the UI) thread's own; the airspeed ones are counted on the
    // AHRS thread under the trip mutex.
    formatAverage(values[2][1], L"%.0f", s.averageGroundSpeed.load(kRelaxed), gTripSums.gsCount);
    put(labels[2][1], L"AVG GS");
    // A takeoff time of 0 means none and shows "--:--"; otherwise hours and minutes only.
    const std::uint32_t takeoff = gTakeoffTime.load(kRelaxed);
    if (takeoff != 0) {
        CalendarTime t;
        secondsToCalendar(takeoff, t);
        put(values[2][2], L"%d:%02d", t.hours, t.minutes);
    } else {
        put(values[2][2], L"--:--");
    }
    put(labels[2][2], L"TO TIME");

    const AhrsData ahrs = gAhrsData.snapshot();
    // Density altitude needs the AHRS data current and its altitude valid.
    if (on(gAhrsCurrent) && ahrs.altitudeValid) put(values[3][0], L"%d", static_cast<int>(gDensityAltitude.load(kRelaxed)));
    else putDashes(values[3][0]);
    put(labels[3][0], L"D ALT");
    std::uint32_t tasCount = 0;
    {
        // The lock is held only while tasCount is copied, not while the text is formatted.
        std::lock_guard lock(*tripMutex());
        tasCount = gTripSums.tasCount;
    }
    formatAverage(values[3][1], L"%.0f", s.averageTrueAirspeed.load(kRelaxed), tasCount);
    put(labels[3][1], L"AVG ASPD");
    const std::uint32_t tenths = gEngineTimeTenths.load(kRelaxed);
    // Tenths split into whole and tenth: 12345 gives "1234.5".
    put(values[3][2], L"%u.%u", tenths / 10, tenths % 10);
    put(labels[3][2], L"OIL HRS");

    for (int r = 0; r < 4; ++r) {
        const int y = rows[r];
        // Boxes in the second and fourth rows start 2 pixels higher, closing the smaller gap above
        // them.
        const int top = (r == 1 || r == 3) ? y - 2 : y;
        for (int c = 0; c < 3; ++c) {
            const int x = columns[c];
            dc.drawRectangle({x + 1, top, x + 68, y + 2 * h + 1});
            drawCentred(dc, x, x + 68, y, values[r][c]);
            drawCentred(dc, x, x + 68, y + h, labels[r][c]);
        }
    }
}

// The split strip's data boxes (variants 1 and 2).
void drawSplitBoxes(EnginePage& page, host::DrawContext& dc, int x0)
{
    dc.selectFont(gGdi.fonts[kLargeFont]);
    dc.setTextColour(kWhite);
    const host::Size big = measure(dc, L"8888");
    const int W = big.cx;
    const int H = big.cy;
    wchar_t value[kText];
    wchar_t label[kText];
    int labelLength = 0;
    bool active = false;
    bool ack = false;

    if (const int code = get(gSplitBox[0]); code != 0) {
        page.formatDataBox(value, label, labelLength, code, active, ack);
        const host::Colour colour = alarmColour(active, ack);
        // The large font is selected again for each box, because the previous one ended with the
        // small font.
        dc.selectFont(gGdi.fonts[kLargeFont]);
        dc.setTextColour(colour);
        dc.drawTextAt(x0 + W - measure(dc, value).cx, 0, value);
        dc.selectFont(gGdi.fonts[kSmallFont]);
        dc.drawTextAt(x0 + W + 2, (H - measure(dc, label).cy) / 2, label);
    }
    if (const int code = get(gSplitBox[1]); code != 0) {
        page.formatDataBox(value, label, labelLength, code, active, ack);
        const host::Colour colour = alarmColour(active, ack);
        dc.selectFont(gGdi.fonts[kLargeFont]);
        dc.setTextColour(colour);
        const int w = measure(dc, value).cx;
        dc.drawTextAt(x0 + 132 - w, 0, value);
        dc.selectFont(gGdi.fonts[kSmallFont]);
        const host::Size l = measure(dc, label);
        dc.drawTextAt(x0 + 132 - w - l.cx - 2, (H - l.cy) / 2, label);
    }

    dc.selectFont(gGdi.fonts[kSmallFont]);
    dc.selectPen(gGdi.pens[kWhitePen]);
    const int h = measure(dc, L"8").cy;
    // MAP/ENG: the layout pop-up of a page change stands in the first two neighbouring empty
    // boxes of the strip, not over the two values along the top edge.
    bool popupPlaced = x0 != 0;
    for (int row = 0; row < 3; ++row) {
        // Grid rows start below the top values at pitch 2h + 5: with H 24 and h 12, at 24, 53 and
        // 82.
        const int y = H + row * (2 * h + 5);
        for (int col = 0; col + 1 < 3 && !popupPlaced; ++col) {
            if (get(gSplitBox[2 + row * 3 + col]) == 0 && get(gSplitBox[2 + row * 3 + col + 1]) == 0) {
                placeLayoutPopup(x0 + col * 44 + 1, y);
                popupPlaced = true;
            }
        }
        for (int col = 0; col < 3; ++col) {
            const int code = get(gSplitBox[2 + row * 3 + col]);
            if (code == 0) continue;
            page.formatDataBox(value, label, labelLength, code, active, ack);
            const int left = x0 + col * 44;
            // The same rule as alarmColour, but it fills the box with the red brush while the text
            // stays white.
            const bool red = active && (on(gBlinkOn) || ack);
            dc.selectBrush(gGdi.brushes[red ? kRedBrush : kHollowBrush]);
            dc.drawRectangle({left + 1, row == 0 ? y : y - 2, left + 43, y + 2 * h + 1});
            dc.setTextColour(kWhite);
            drawCentred(dc, left, left + 43, y, value);
            drawCentred(dc, left, left + 43, y + h, label);
        }
    }
    // The tank column drawn is index 1 on the map strip and index 2 on the other strip.
    GaugeRow* column = page.tankColumns[x0 == 0 ? 1 : 2];
    if (column) column->draw(dc);
}

// The outside air temperature in degrees F by "Outside Air Temperature Source"; false: none.
bool outsideAirTemperature(int& value)
{
    const AhrsData ahrs = gAhrsData.snapshot();
    const bool ahrsCurrent = on(gAhrsCurrent);
    const bool engine = on(gEngineDataValid);
    switch (get(gOutsideAirTemperatureSource)) {
    case 0:
        if (ahrsCurrent && ahrs.outsideAirTemp >= -40) {
            value = ahrs.outsideAirTemp;
            return true;
        }
        if (engine) {
            value = gEngineData.snapshot().oat;
            return true;
        }
        return false;
    case 1:
        if (!ahrsCurrent) return false;
        value = ahrs.outsideAirTemp;
        return true;
    case 2:
        if (!engine) return false;
        value = gEngineData.snapshot().oat;
        return true;
    default: return false;
    }
}

// The fixed columns of every variant.
void drawFixedColumns(EnginePage& page, host::DrawContext& dc, int variant)
{
    dc.selectFont(gGdi.fonts[0]);
    dc.selectPen(gGdi.pens[kWhitePen]);
    const int h = measure(dc, L"8").cy;
    const int top = variant == 0 ? 0 : 120;
    wchar_t text[kText];
    const int columnBLeft = variant == 2 ? 350 : 87;
    const int columnBRight = variant == 2 ? 399 : 122;
    // The full page's top-left corner holds the fuel pressure: the layout pop-up stands right of
    // the two columns instead, in the gap before the first dial's ring.
    if (variant == 0) placeLayoutPopup(columnBRight + 2, 0);

    // Column A.
    Column a{dc, variant == 2 ? 256 : 0, variant == 2 ? 298 : 38, top, h};
    const RangeGaugeItem* fuelPressure = page.fuelPressure;
    itemText(text, fuelPressure);
    const bool fpValid = fuelPressure && fuelPressure->isDataValid();
    // The alarm colour needs valid data, but the acknowledgement is read either way.
    a.pair(text, alarmColour(fpValid && fuelPressure->isInAlarm(), fuelPressure && fuelPressure->isAlarmAcknowledged()),
           get(gPressureUnits) == 1 ? L"F-atm" : L"F-Psi");
    switch (get(gPerformanceFuelBox2)) {
    case 1: {
        const RangeGaugeItem* carb = page.carbTemperature;
        itemText(text, carb);
        const bool valid = carb && carb->isDataValid();
        a.pair(text, alarmColour(valid && carb->isInAlarm(), carb && carb->isAlarmAcknowledged()), L"Carb");
        break;
    }
    case 2:
        if (on(gAhrsCurrent) && gAhrsData.snapshot().airspeedValid)
            put(text, L"%.0f", static_cast<double>(convertSpeedToUser(gTrueAirspeed.load(kRelaxed))));
        else putDashes(text);
        a.pair(text, kWhite, L"TAS");
        break;
    case 3: {
        wchar_t unit[4];
        economyUnit(unit);
        if (economyShown(page.fuelFlow.load(kRelaxed)))
            put(text, L"%.1f", static_cast<double>(page.smoothedEconomy.load(kRelaxed)));
        else putDashes(text);
        a.pair(text, kWhite, unit);
        break;
    }
    default: break;
    }
    int oat = 0;
    wchar_t celsius[kText];
    if (outsideAirTemperature(oat)) {
        put(text, L"%d\u00b0F", oat);
        // 50 degrees F gives (50 - 32) x 0.5555556 = 10, so "10°C"; -40 gives -40.
        put(celsius, L"%.0f\u00b0C", static_cast<double>((static_cast<float>(oat) - 32.0f) * 0.5555556f));
    } else {
        put(text, L"--\u00b0F");
        put(celsius, L"--\u00b0C");
    }
    dc.setTextColour(kWhite);
    // OAT starts at a.y after the pairs, so it sits one pair higher when no second box is chosen.
    drawCentred(dc, a.x0, a.x1, a.y, text);
    drawCentred(dc, a.x0, a.x1, a.y + h, celsius);
    drawCentred(dc, a.x0, a.x1, a.y + 2 * h, L"OAT");

    // Column B.
    if (get(gFuelFlowData) == 0) return;
    Column b{dc, columnBLeft, columnBRight, top, h};
    const bool engine = on(gEngineDataValid);
    if (engine) put(text, L"%.1f", static_cast<double>(page.fuelFlow.load(kRelaxed)));
    else putDashes(text);
    // Flow alarm state comes from the global alarm words, not from an item.
    b.pair(text, alarmColour(on(&gAlarmFlags.fuelFlowHigh), on(&gAlarmFlags.fuelFlowAck)), L"Flow");
    itemText(text, page.endurance);
    b.pair(text, kWhite, L"Endur");
    if (engine && on(gPositionValid)) {
        // Multiplying by 0.016666668 divides by 60: a speed of 120 with a smoothed endurance of
        // 180 gives 360, converted only when the distance unit is 1 or 2.
        float range = gGroundSpeed.load(kRelaxed) * page.smoothedEndurance.load(kRelaxed) * 0.016666668f;
        const int units = get(gDistanceUnit);
        if (units == 1 || units == 2) range = convertDistanceToUser(range);
        put(text, L"%.0f", static_cast<double>(range));
    } else {
        putDashes(text);
    }
    b.pair(text, kWhite, L"Range");
}

}  // namespace

// Draws one frame of the page: the full page (variant 0), or a split strip, which is the map strip
// for variant 1 and the other strip for any other nonzero variant. The caller's font is saved and
// restored on both exits.
void EnginePage::draw(host::DrawContext& dc, int variant)
{
    // 1. The layout-changed handshake.
    if (layoutChanged.load(kRelaxed) != 0) {
        // The flag is cleared before layout runs, so a request made during the layout survives
        // until the next frame.
        layoutChanged.store(0, kRelaxed);
        layout(dc);
    }
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const host::FontRef ownFont = dc.font();

    if (variant == 0) {
        // 2. The full page.
        drawDial(*this, dc, 0);
        drawDial(*this, dc, 1);
        switch (gEngineDisplayMode.load(kRelaxed)) {
        case kEngineTemps:
            if (egtBars) egtBars->draw(dc);
            if (chtBars) chtBars->draw(dc);
            break;
        case kEngineEgt:
            if (egtTrend) egtTrend->draw(dc);
            if (egtBars) egtBars->draw(dc);
            break;
        case kEngineHist:
            if (chtTrend) chtTrend->draw(dc);
            if (egtTrend) egtTrend->draw(dc);
            break;
        case kEngineBars:
            if (barRowB) barRowB->draw(dc);
            break;
        case kEngineStats: drawStatistics(*this, dc); break;
        case kEngineDials:
            drawDial(*this, dc, 2);
            drawDial(*this, dc, 3);
            break;
        default: break;
        }
        refreshVpxGauges();
        if (barRowA) barRowA->draw(dc);
        // Tank column 0 belongs to the full page; the split strips draw columns 1 and 2.
        if (tankColumns[0]) tankColumns[0]->draw(dc);
    } else {
        // 3. The split strip.
        drawSplitBoxes(*this, dc, variant == 1 ? 0 : 256);
    }
    dc.setBackgroundMode(host::BackgroundMode::Transparent);

    // 4. The fixed columns.
    drawFixedColumns(*this, dc, variant);
    // Split strips end after the fixed columns; flight time, power and the widgets belong to the
    // full page only.
    if (variant != 0) {
        dc.selectFont(ownFont);
        return;
    }

    // 5. Flight time and percent power.
    dc.selectFont(gGdi.fonts[0]);
    const EngineData data = gEngineData.snapshot();
    std::uint32_t s = 0;
    if (on(gEngineDataValid))
        s = static_cast<std::uint32_t>(std::max(0, (data.flightHours * 60 + data.flightMinutes) * 60 + data.flightSeconds));
    const std::uint32_t system = gFlightTime.load(kRelaxed) / 1000;
    if (system > s) s = system;
    wchar_t text[kText];
    put(text, L"%u:%02u FT", s / 3600, (s % 3600) / 60);
    dc.setTextColour(alarmColour(on(&gAlarmFlags.flightTime), on(&gAlarmFlags.flightTimeAck)));
    // Flight time is centred on x 266 at the top; the percent power below is centred on x 274,
    // with its bottom at y 109.
    dc.drawTextAt(266 - measure(dc, text).cx / 2, 0, text);
    formatPercentPower(text);
    dc.setTextColour(kWhite);
    const host::Size p = measure(dc, text);
    dc.drawTextAt(274 - p.cx / 2, 109 - p.cy, text);

    // 6. The flap and trim widgets; the corner panel follows the sensors on the next frame.
    const bool flapPresent = isFlapSensorPresent();
    const bool elevatorPresent = isElevatorTrimSensorPresent();
    const bool aileronPresent = isAileronTrimSensorPresent();
    const bool rudderPresent = isRudderTrimSensorPresent();
    // A change in the corner panel condition only sets the flag, so this frame still draws with
    // the old layout, and layout runs at the start of the next draw.
    if ((cornerPanelCondition() ? 1 : 0) != cornerPanel.load(kRelaxed)) layoutChanged.store(1, kRelaxed);
    // Each widget is drawn only when its sensor is present and the widget exists.
    if (flapPresent && flap) flap->draw(dc);
    if (aileronPresent && aileronTrim) aileronTrim->draw(dc);
    if (rudderPresent && rudderTrim) rudderTrim->draw(dc);
    if (elevatorPresent && elevatorTrim) elevatorTrim->draw(dc);
    dc.selectFont(ownFont);
}
