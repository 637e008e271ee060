/*
 * Merges the two AHRS units' latest records into gAhrsData, with each unit's reader thread calling
 * combineAhrsData with its own index. Each call counts how long the units have agreed on roll,
 * pitch and heading use. When source 0 is set and both counts are full, the midpoint of the two
 * records is published; otherwise one unit's record is chosen by source, usability and the link
 * id. Air data is then computed under the combine mutex. Flight data is computed only by the
 * reader of the selected unit. getAhrsAverages merges the two units' averaging sums.
 */
#include "sensors/ahrs_combination.h"

#include "sensors/ahrs_data.h"
#include "sensors/ahrs_protocol.h"
#include "sensors/ahrs_units.h"
#include "sensors/air_data.h"
#include "sensors/flight_data.h"

#include "base/frame_flags.h"
#include "host/memory_order.h"
#include "io/vspeed_writer.h"
#include "settings/ahrs_settings.h"

#include <cmath>
#include <mutex>

namespace {
constexpr double kRollLimit = 0.1308996938995747;   // 7.5 degrees
constexpr double kPitchLimit = 0.08726646259971647; // 5 degrees
// Each reader raises only its own count, up to 150. Any disagreement seen by either reader resets
// both counts to zero.
constexpr std::uint32_t kAgreeCount = 150;

// Both reader threads combine; one at a time, so that gAhrsData is always built from the latest
// records and published in the order built.
std::mutex gCombineMutex;
// The flight-data computation that follows a combination, one at a time.
std::mutex gFlightDataMutex;

// Any set bit in the low two status bits makes the heading usable.
bool headingUsable(std::uint8_t status) { return (status & 0x03) != 0; }

bool unitUsable(int k, const AhrsData& d)
{
    return isAhrsUnitCurrent(k) && d.attitudeValid && headingUsable(d.headingStatus);
}

// Half of the wrapped difference b minus a is added to a, and the sum is wrapped again.
float midpoint(float a, float b)
{
    return wrapAngle(a + wrapAngle(static_cast<double>(b) - a) / 2.0);
}

bool hasInput(int k)
{
    const AhrsUnit* unit = gAhrsUnits[k];
    return unit && unit->hasReadPort();
}
}  // namespace

// Any k other than 0 reads unit 2's flag.
bool isAhrsUnitCurrent(int k)
{
    return (k == 0 ? gAhrs1Current : gAhrs2Current).load(kRelaxed) != 0;
}

void combineAhrsData(int k)
{
    AhrsUnit* unit0 = gAhrsUnits[0];
    AhrsUnit* unit1 = gAhrsUnits[1];
    if (!unit0 || !unit1 || k < 0 || k > 1) return;
    {
        std::lock_guard lock(gCombineMutex);
        const AhrsData u0 = unit0->snapshot();
        const AhrsData u1 = unit1->snapshot();

        const float dRoll = wrapAngle(static_cast<double>(u1.rollRaw) - u0.rollRaw);
        const float dPitch = wrapAngle(static_cast<double>(u1.pitchRaw) - u0.pitchRaw);
        const float dHeading = wrapAngle(static_cast<double>(u1.headingRaw) - u0.headingRaw);

        // The heading statuses are ANDed, so both units must share a set bit. Statuses 0x01 and
        // 0x02 fail this test even though each is usable alone. The heading difference is not part
        // of agreement.
        const bool agree = isAhrsUnitCurrent(0) && isAhrsUnitCurrent(1) && u0.attitudeValid && u1.attitudeValid &&
                           headingUsable(u0.headingStatus & u1.headingStatus) && std::fabs(dRoll) <= kRollLimit &&
                           std::fabs(dPitch) <= kPitchLimit;
        if (!agree) {
            gAhrsAgreeCount[0].store(0, kRelaxed);
            gAhrsAgreeCount[1].store(0, kRelaxed);
        } else if (gAhrsAgreeCount[k].load(kRelaxed) < kAgreeCount) {
            gAhrsAgreeCount[k].fetch_add(1, kRelaxed);
        }

        const std::int32_t source = gAhrsSource.load(kRelaxed);
        if (gAhrsAgreeCount[0].load(kRelaxed) == kAgreeCount && gAhrsAgreeCount[1].load(kRelaxed) == kAgreeCount &&
            source == 0) {
            // Fields other than the attitude angles and rollFilterState come from unit 0.
            AhrsData combined = u0;
            combined.rollRaw = wrapAngle(u0.rollRaw + dRoll / 2.0);
            combined.pitchRaw = wrapAngle(u0.pitchRaw + dPitch / 2.0);
            combined.headingRaw = wrapAngle(u0.headingRaw + dHeading / 2.0);
            combined.roll = midpoint(u0.roll, u1.roll);
            combined.rollFilterState = combined.roll;
            combined.pitch = midpoint(u0.pitch, u1.pitch);
            combined.heading = midpoint(u0.heading, u1.heading);
            if (combined.outsideAirTemp < -40) combined.outsideAirTemp = u1.outsideAirTemp;
            gAhrsData.publish(combined);
            gAhrsSelectedUnit.store(0, kRelaxed);
            gAhrsCombined.store(1, kRelaxed);
        } else {
            gAhrsCombined.store(0, kRelaxed);
            // Without a second input, unit 0's record is published even when unit 0 is not
            // current.
            if (!hasInput(1)) {
                gAhrsData.publish(u0);
                gAhrsSelectedUnit.store(0, kRelaxed);
            } else {
                int chosen;
                // Source 1 picks unit 0 and source 2 picks unit 1, whatever the units' usability.
                if (source == 1) {
                    chosen = 0;
                } else if (source == 2) {
                    chosen = 1;
                } else {
                    // DUAL (and any value outside 0..2): the usable unit, the Primary display's
                    // unit 0 or the other display's unit 1 when both or none are usable.
                    const bool usable0 = unitUsable(0, u0);
                    const bool usable1 = unitUsable(1, u1);
                    if (usable0 != usable1) {
                        chosen = usable0 ? 0 : 1;
                    } else {
                        chosen = gInterDisplayLinkId.load(kRelaxed) == 1 ? 0 : 1;
                    }
                }
                AhrsData record = chosen == 0 ? u0 : u1;
                const AhrsData& other = chosen == 0 ? u1 : u0;
                // The low temperature is replaced only when the other unit has an input.
                if (record.outsideAirTemp < -40 && hasInput(1 - chosen)) record.outsideAirTemp = other.outsideAirTemp;
                gAhrsData.publish(record);
                gAhrsSelectedUnit.store(chosen, kRelaxed);
            }
        }
        computeAirData();
    }
    // The selection is read again after the combine lock is released, so it may already reflect
    // the other reader's combination.
    if (k == gAhrsSelectedUnit.load(kRelaxed)) {
        // While the selection moves from one unit to the other, both readers can find themselves
        // selected: the steering's integrators take one computation at a time.
        std::lock_guard lock(gFlightDataMutex);
        computeFlightData();
        if (VSpeedWriter* writer = gVSpeedWriter) writer->signal();
    }
}

void restartAhrsAveraging()
{
    for (AhrsUnit* unit : gAhrsUnits) {
        if (unit) unit->requestAveragingRestart();
    }
}

// The two averaging mutexes are always taken in the order unit 0, then unit 1. Null output
// pointers are skipped. With either unit absent, or no samples, the outputs are zeroed and 0 is
// returned; otherwise the return value is the total sample count.
std::int32_t getAhrsAverages(float* airspeed, std::int32_t* altitude, float* heading)
{
    AhrsUnit* unit0 = gAhrsUnits[0];
    AhrsUnit* unit1 = gAhrsUnits[1];
    auto zero = [&] {
        if (airspeed) *airspeed = 0.0f;
        if (altitude) *altitude = 0;
        if (heading) *heading = 0.0f;
        return 0;
    };
    if (!unit0 || !unit1) return zero();
    std::lock_guard lock0(unit0->averagingMutex());
    std::lock_guard lock1(unit1->averagingMutex());
    const AhrsAveragingSums& s0 = unit0->averagingSumsLocked();
    const AhrsAveragingSums& s1 = unit1->averagingSumsLocked();
    const std::int64_t n = static_cast<std::int64_t>(s0.count) + s1.count;
    if (n == 0) return zero();
    std::int32_t base;
    if (s0.count > 0) {
        base = s0.startHeadingWord;
        // The difference of the start words is narrowed to 16 bits before halving. For example,
        // start words 100 and 300 give a base of 200.
        if (s1.count > 0) base += static_cast<std::int16_t>(s1.startHeadingWord - s0.startHeadingWord) / 2;
    } else {
        base = s1.startHeadingWord;
    }
    // The airspeed sum is divided by ten times the sample count.
    if (airspeed) *airspeed = static_cast<float>(static_cast<double>(s0.airspeedSum + s1.airspeedSum) / (n * 10));
    if (altitude) *altitude = static_cast<std::int32_t>((s0.altitudeSum + s1.altitudeSum) / n);
    if (heading) {
        const auto word = static_cast<std::int16_t>((s0.unwrappedHeadingSum + s1.unwrappedHeadingSum) / n + base);
        *heading = static_cast<float>(word * 9.58738e-5);
    }
    return static_cast<std::int32_t>(n);
}
