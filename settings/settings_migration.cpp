/*
 * Rewrites settings from an older layout into the current items. While values are read,
 * SettingsMigrationRecord::note captures the old keys. Then, if key 53 was the later of keys 53
 * and 573, migrateOldSettings rebuilds the four engine dials and the bar graph order and restarts
 * the engine statistics. Separately, it scales the autopilot gains by ten when key 986 was seen
 * without key 1000.
 */
#include "settings/settings_migration.h"

#include "base/clock/takeoff_time.h"
#include "host/numbers.h"
#include "settings/analog_input_settings.h"
#include "settings/autopilot_gain_settings.h"
#include "settings/choice_item.h"
#include "settings/colour_item.h"
#include "settings/engine_display_settings.h"
#include "settings/engine_limit_settings.h"
#include "settings/engine_statistics.h"
#include "settings/integer_item.h"

#include <climits>
#include <cstdint>

namespace {

// Multiplies in 64 bits and clamps to the int range, so 400000000 gives INT_MAX instead of
// wrapping.
int times10(int v)
{
    const std::int64_t x = static_cast<std::int64_t>(v) * 10;
    if (x > INT_MAX)
        return INT_MAX;
    if (x < INT_MIN)
        return INT_MIN;
    return static_cast<int>(x);
}

int relaxed(const std::atomic<int>& v) { return v.load(std::memory_order_relaxed); }

// The fields of one dial's item table.
enum DialField {
    // These are indexes into one dial's row of gEngineDialItems; bug positions occupy 13 to 18 and
    // bug colours 19 to 24.
    kSource = 0, kScale, kUnitsLabel, kStart, kEnd, kLabelIncrement, kTickIncrement,
    kGreenStart, kGreenEnd, kYellowStart, kYellowEnd, kRedStart, kRedEnd,
    kBugPosition = 13,  // six entries
    kBugColour = 19,    // six entries
};

SetupItem* dialItem(int dial, int field) { return gEngineDialItems[dial][field]; }

// Does nothing when the entry is null or of another item type, and setNumber and setColourIndex
// behave the same way.
void setChoice(int dial, int field, int value)
{
    if (auto* item = dynamic_cast<ChoiceItem*>(dialItem(dial, field)))
        item->setValue(value);
}

// Sets a range or bug item; returns the value it now holds (held in its limits), or the value
// asked for when the item is missing.
int setNumber(int dial, int field, int value)
{
    if (auto* item = dynamic_cast<IntegerItem*>(dialItem(dial, field))) {
        item->setValue(value);
        // Returning the held value lets later ranges follow a clamped end, as the RPM dial's green
        // and red ends do.
        return item->value();
    }
    return value;
}

void setColourIndex(int dial, int field, int index)
{
    if (auto* item = dynamic_cast<ColourItem*>(dialItem(dial, field)))
        item->setIndex(index);
}

void clearBugs(int dial, int fromBug)
{
    for (int b = fromBug; b < 6; ++b)
        setNumber(dial, kBugPosition + b, 0);
}

void setCommonRanges(int dial, int labelIncrement, int tickIncrement)
{
    setNumber(dial, kLabelIncrement, labelIncrement);
    setNumber(dial, kTickIncrement, tickIncrement);
    setNumber(dial, kYellowStart, 0);
    setNumber(dial, kYellowEnd, 0);
}

bool analogInputIsAux(int k)
{
    return relaxed(gAnalogFunction[k]) == 6 && relaxed(gAnalogAuxFunction[k]) == 4;
}

}  // namespace

// Returns true only for keys this migration takes. Whichever of keys 53 and 573 is noted last
// decides oldDialLayout, and keys 986 and 1000 only set bits 1 and 2 of gainKeysSeen.
bool SettingsMigrationRecord::note(SettingKey key, const char* text)
{
    const int v = host::toInt32(text != nullptr ? text : "");
    switch (key) {
    case 53: oldDialLayout = 1; key53 = v; return true;
    case 573: oldDialLayout = 0; return true;
    case 54: key54 = v; return true;
    case 55: key55 = v; return true;
    case 56: key56 = v; return true;
    case 57: key57 = v; return true;
    case 107: key107 = v; return true;
    case 108: key108 = v; return true;
    case 111: key111 = v; return true;
    case 112: key112 = v; return true;
    case 482: key482 = v; return true;
    case 113: key113 = v; return true;
    case 322: key322 = v; return true;
    case 361: key361 = v; return true;
    case 362: key362 = v; return true;
    case 363: key363 = v; return true;
    case 374: key374 = v; return true;
    case 570: key570 = v; return true;
    case 632: key632 = v; return true;
    case 516: key516 = v; return true;
    case 517: key517 = v; return true;
    case 986: gainKeysSeen |= 1u; return true;
    case 1000: gainKeysSeen |= 2u; return true;
    default: return false;
    }
}

void migrateEngineDials(const SettingsMigrationRecord& r)
{
    const int minRpm = relaxed(gMinRpm);
    const int maxRpm = relaxed(gMaxRpm);
    const int maxFuelFlow = relaxed(gMaxFuelFlow);

    // Dial #1: manifold pressure.
    setChoice(0, kSource, 3);
    setChoice(0, kScale, 3);
    setChoice(0, kUnitsLabel, 2);
    setNumber(0, kStart, 100);
    // A positive key 55 is scaled by ten, so 35 gives 350; otherwise the end is 400.
    setNumber(0, kEnd, r.key55 > 0 ? times10(r.key55) : 400);
    setCommonRanges(0, 50, 10);
    setNumber(0, kGreenStart, 0);
    setNumber(0, kGreenEnd, 0);
    setNumber(0, kRedStart, 0);
    setNumber(0, kRedEnd, 0);
    clearBugs(0, 0);

    // Dial #2: RPM.
    setChoice(1, kSource, 1);
    setChoice(1, kScale, 2);
    setChoice(1, kUnitsLabel, 1);
    // A key 53 of 2300 or more starts the dial at 1000, otherwise at 0, and the end is key 53
    // itself or 3000; for example, 2700 gives 1000 to 2700.
    const int start2 = setNumber(1, kStart, r.key53 >= 2300 ? 1000 : 0);
    const int end2 = setNumber(1, kEnd, r.key53 > 0 ? r.key53 : 3000);
    setCommonRanges(1, 200, 100);
    // Green runs from the minimum RPM, or from the dial start when that minimum is 0 or less, up
    // to the dial end; red starts at the maximum RPM and ends at 0 unless that maximum is
    // positive.
    setNumber(1, kGreenStart, minRpm > 0 ? minRpm : start2);
    setNumber(1, kGreenEnd, end2);
    setNumber(1, kRedStart, maxRpm);
    setNumber(1, kRedEnd, maxRpm > 0 ? end2 : 0);
    // Only the first bug is used: its position comes from key 54 with colour index 0, and bugs 2
    // to 6 are cleared.
    setNumber(1, kBugPosition, r.key54);
    setColourIndex(1, kBugColour, 0);
    clearBugs(1, 1);

    // Dial #3: percent power.
    setChoice(2, kSource, 5);
    setChoice(2, kScale, 0);
    setChoice(2, kUnitsLabel, 4);
    setNumber(2, kStart, 0);
    setNumber(2, kEnd, 100);
    setCommonRanges(2, 10, 5);
    setNumber(2, kGreenStart, 0);
    setNumber(2, kGreenEnd, 0);
    setNumber(2, kRedStart, 0);
    setNumber(2, kRedEnd, 0);
    setNumber(2, kBugPosition, r.key57);
    setColourIndex(2, kBugColour, 0);
    clearBugs(2, 1);

    // Dial #4: fuel flow.
    setChoice(3, kSource, 4);
    setChoice(3, kScale, 3);
    setChoice(3, kUnitsLabel, 0);
    setNumber(3, kStart, 0);
    // A key 56 of 0 or less, or of exactly 100, gives 360; any other value gives ten times key 56.
    const int end4 = setNumber(3, kEnd, (r.key56 <= 0 || r.key56 == 100) ? 360 : times10(r.key56));
    setCommonRanges(3, 50, 10);
    setNumber(3, kGreenStart, 0);
    setNumber(3, kGreenEnd, 0);
    setNumber(3, kRedStart, times10(maxFuelFlow));
    setNumber(3, kRedEnd, maxFuelFlow > 0 ? end4 : 0);
    clearBugs(3, 0);
}

void migrateBarGraphs(const SettingsMigrationRecord& r)
{
    const int simpleFirst[] = {r.key107, r.key108, r.key111, r.key112, r.key482};
    const int simpleLast[] = {r.key322, r.key361, r.key362, r.key363, r.key374,
                              r.key570, r.key632, r.key516, r.key517};
    // bars counts the bar graphs the old keys turn on, and its only use is to decide whether slot
    // 5 is skipped.
    int bars = 0;
    for (int v : simpleFirst)
        bars += v != 0;
    for (int v : simpleLast)
        bars += v != 0;
    if (r.key113 != 0) {
        for (int a = 0; a < kAuxInputCount; ++a)
            bars += relaxed(gAuxFunction[a]) == 4;
        for (int k = 0; k < kAnalogInputCount; ++k)
            bars += analogInputIsAux(k);
    }

    int p = 0;
    auto place = [&](int code) {
        if (p >= kBarGraphItemCount)
            return;
        if (gBarGraphItems[p] != nullptr)
            gBarGraphItems[p]->setValue(code);
        ++p;
        // With 15 or fewer bars, slot 5 is set to 0 and skipped; for example, seven bars fill
        // slots 0 to 4, then 6 and 7.
        if (p == 5 && bars <= 15) {
            if (gBarGraphItems[5] != nullptr)
                gBarGraphItems[5]->setValue(0);
            p = 6;
        }
    };
    auto placeKey = [&](int value, int code) {
        if (value != 0)
            place(code);
    };
    // The placement order, which differs from the counting order, fixes the slot order. Each aux
    // input with function 4 takes code 11 plus its index, and each aux analog input takes 17 plus
    // its index.
    placeKey(r.key107, 1);
    placeKey(r.key108, 2);
    placeKey(r.key322, 3);
    placeKey(r.key111, 8);
    placeKey(r.key112, 9);
    placeKey(r.key482, 10);
    if (r.key113 != 0) {
        for (int a = 0; a < kAuxInputCount; ++a)
            if (relaxed(gAuxFunction[a]) == 4)
                place(11 + a);
        for (int k = 0; k < kAnalogInputCount; ++k)
            if (analogInputIsAux(k))
                place(16 + (k + 1));
    }
    placeKey(r.key374, 28);
    placeKey(r.key570, 6);
    placeKey(r.key632, 7);
    placeKey(r.key516, 4);
    placeKey(r.key517, 5);
    placeKey(r.key361, 25);
    placeKey(r.key362, 26);
    placeKey(r.key363, 27);
    // Any slots left are set to 0; bars beyond the last slot were already dropped by place.
    for (; p < kBarGraphItemCount; ++p)
        if (gBarGraphItems[p] != nullptr)
            gBarGraphItems[p]->setValue(0);
}

// Zeroes the engine time, distances, fuel used and averages, sets both average-restart flags to 1
// and clears the takeoff time.
void restartEngineStatistics()
{
    EngineStatistics& s = gEngineStatistics;
    resetEngineTime();
    s.groundDistance.store(0, std::memory_order_relaxed);
    s.airDistance.store(0, std::memory_order_relaxed);
    s.fuelUsed.store(0.0f, std::memory_order_relaxed);
    s.averageGroundSpeed.store(0.0f, std::memory_order_relaxed);
    s.averageTrueAirspeed.store(0.0f, std::memory_order_relaxed);
    s.fuelFlowAverageRestart.store(1, std::memory_order_relaxed);
    s.speedPerFuelAverageRestart.store(1, std::memory_order_relaxed);
    gTakeoffTime.store(0, std::memory_order_relaxed);
}

void migrateAutopilotGains(const SettingsMigrationRecord& r)
{
    // Scales only when key 986 was noted and key 1000 was not; for example, a stored gain of 12 is
    // set to 120.
    if ((r.gainKeysSeen & 1u) == 0 || (r.gainKeysSeen & 2u) != 0)
        return;
    for (IntegerItem* item : {gRollRateGainItem, gRollErrorGainItem, gPitchRateGainItem, gPitchErrorGainItem})
        if (item != nullptr)
            item->setValue(times10(item->value()));
}

void migrateOldSettings(const SettingsMigrationRecord& record)
{
    if (record.oldDialLayout == 1) {
        migrateEngineDials(record);
        migrateBarGraphs(record);
        restartEngineStatistics();
    }
    migrateAutopilotGains(record);
}
