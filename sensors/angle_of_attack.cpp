/*
 * Derives the displayed angle of attack for each attitude packet and takes the points of the
 * in-flight sensor calibration. computeAngleOfAttack smooths an estimate, then chooses the
 * calibrated sensor, another display's value or the estimate; during a calibration it shows the
 * estimate and calls captureAoaCalibrationPoint. The capture turns the selected unit's running
 * sums into a point and, at the second point, into a scale and offset, written only once its state
 * move succeeds under gAoaCalibrationMutex.
 */
#include "sensors/angle_of_attack.h"

#include "host/memory_order.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"
#include "sensors/air_data_values.h"
#include "sensors/airspeed_conversions.h"
#include "sensors/steering_outputs.h"
#include "settings/pfd_settings.h"
#include "settings/units.h"

#include <cmath>
#include <cstdint>
#include <mutex>

std::atomic<int> gAoaCalibrationState{0};
std::atomic<float> gAoaEstimate{0.0f};
std::atomic<float> gMeasuredAoaAverage{0.0f};
std::atomic<float> gLinkedAoa{0.0f};
std::atomic<host::Tick> gLinkedAoaValidUntil{0};
host::Mutex gAoaCalibrationMutex;

namespace {

constexpr double kSteepBank = 0.2617993877991494;  // 15 degrees
// Both the unit's sample count and its sensor sample count must reach this before a point is
// taken.
constexpr std::uint32_t kAoaCalibrationSamples = 150;

// Written under gAoaCalibrationMutex.
AoaCalibrationPoint gAoaPoints[2];

// "AOA Pitch Offset" in degrees; -151 (never set) counts as 0.
double aoaPitchOffsetDegrees()
{
    // Stored in tenths of a degree: 25 gives 2.5 degrees.
    const int offset = gAoaPitchOffset.load(kRelaxed);
    return offset == -151 ? 0.0 : offset * 0.1;
}

// The failed calibration's settings: the sensor off.
void clearMeasuredAoa()
{
    // A scale of 0 also keeps computeAngleOfAttack off the sensor, since it needs a scale of at
    // least 0.001.
    gMeasuredAoaScale.store(0.0f, kRelaxed);
    gMeasuredAoaOffset.store(0.0f, kRelaxed);
    gUseMeasuredAoa.store(0, kRelaxed);
}

}  // namespace

AoaCalibrationPoint aoaCalibrationPoint(int index)
{
    std::lock_guard lock(gAoaCalibrationMutex);
    // Any index other than 0 returns point 1.
    return gAoaPoints[index == 0 ? 0 : 1];
}

bool moveAoaCalibrationState(int from, int to)
{
    // A strong exchange cannot fail spuriously, so false means the state was not `from` when the
    // exchange ran.
    return gAoaCalibrationState.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

bool computeAngleOfAttack(const AhrsData& ahrs, float trueAirspeedFpm)
{
    // With any validity flag clear the packet is ignored: neither the estimate nor gAngleOfAttack
    // changes, and the result is false.
    if (!ahrs.attitudeValid || !ahrs.altitudeValid || !ahrs.airspeedValid) return false;

    // 1. Estimate: from the flight path while the wings are nearly level, from the load factor of
    // the bank at the stall speed otherwise.
    double estimate;
    if (std::fabs(ahrs.rollRaw) <= kSteepBank) {
        // The pitch and the flight-path angle are combined in radians before the degree
        // conversion: pitch 0.1 with zero vertical speed gives about 5.73 degrees plus the offset.
        estimate = (ahrs.pitchRaw - std::atan2(static_cast<double>(ahrs.verticalSpeed), trueAirspeedFpm)) * 57.2957764 +
                   aoaPitchOffsetDegrees();
    } else {
        const double vs1 = convertSpeedFromUser(static_cast<float>(gStallSpeedCleanConfigVs1.load(kRelaxed)));
        const double ratio = vs1 / gCalibratedAirspeed.load(kRelaxed);
        // Example: a stall speed of 50 at an airspeed of 100 gives ratio 0.5 and 15 × 0.25 = 3.75
        // degrees; a zero airspeed makes the ratio infinite, which the finite check below drops.
        estimate = 15.0 * ratio * ratio;
    }
    // Each finite estimate moves the average 5% of the way: 4.0 old and 6.0 new give 4.1.
    if (std::isfinite(estimate))
        gAoaEstimate.store(static_cast<float>(0.05 * estimate + 0.95 * gAoaEstimate.load(kRelaxed)), kRelaxed);

    const int state = gAoaCalibrationState.load(std::memory_order_acquire);
    if (state != 0) {
        // 3. During a calibration: its points, and the estimate on the indicator.
        if (state == 3 || state == 6) captureAoaCalibrationPoint();
        gAngleOfAttack.store(gAoaEstimate.load(kRelaxed), kRelaxed);
        gAoaMeasured.store(0, kRelaxed);
        return false;
    }

    // 2. Source: this unit's sensor, another display's sensor, the estimate.
    const float scale = gMeasuredAoaScale.load(kRelaxed);
    if ((ahrs.aoaStatus & 1) != 0 && gUseMeasuredAoa.load(kRelaxed) != 0 && std::fabs(scale) >= 0.001f) {
        const float m = ahrs.aoaRatio * scale + gMeasuredAoaOffset.load(kRelaxed);
        // Halves the gap to each new finite reading: 4 old and 6 new give 5; a non-finite reading
        // leaves the average unchanged.
        if (std::isfinite(m)) gMeasuredAoaAverage.store((gMeasuredAoaAverage.load(kRelaxed) + m) / 2.0f, kRelaxed);
        gAngleOfAttack.store(gMeasuredAoaAverage.load(kRelaxed), kRelaxed);
        gAoaMeasured.store(1, kRelaxed);
        return false;
    }
    const host::Tick validUntil = gLinkedAoaValidUntil.load(std::memory_order_acquire);
    // Only this path returns true, telling the caller that the value came from another display.
    if (validUntil != 0 && host::isAhead(ahrs.packetTick, validUntil)) {
        gAngleOfAttack.store(gLinkedAoa.load(kRelaxed), kRelaxed);
        gAoaMeasured.store(1, kRelaxed);
        return true;
    }
    gAngleOfAttack.store(gAoaEstimate.load(kRelaxed), kRelaxed);
    gAoaMeasured.store(0, kRelaxed);
    return false;
}

void captureAoaCalibrationPoint()
{
    const int state = gAoaCalibrationState.load(std::memory_order_acquire);
    // Re-checks the state, so a call outside states 3 and 6 does nothing.
    if (state != 3 && state != 6) return;
    const int selected = gAhrsSelectedUnit.load(kRelaxed);
    // Only units 0 and 1 can be selected; any other value takes no point.
    AhrsUnit* unit = selected == 0 || selected == 1 ? gAhrsUnits[selected] : nullptr;
    if (!unit) return;
    AhrsAveragingSums sums;
    {
        // The sums are copied under the unit's lock so that the counts and sums match each other.
        std::lock_guard lock(unit->averagingMutex());
        sums = unit->averagingSumsLocked();
    }
    if (sums.count < kAoaCalibrationSamples || sums.aoaSampleCount < kAoaCalibrationSamples) return;

    const std::int64_t n = sums.count;
    const double ias = static_cast<double>(sums.airspeedSum) / static_cast<double>(n * 10) * 3600.0 * 0.00016457884;
    // Altitude and vertical speed are integer means, truncated toward zero.
    const auto altitude = static_cast<std::int32_t>(sums.altitudeSum / n);
    const auto verticalSpeed = static_cast<std::int32_t>(sums.verticalSpeedSum / n);
    const double tasFpm = convertIasToTas(static_cast<float>(ias), altitude) * 6076.115 / 60.0;
    const double pitch = static_cast<double>(sums.pitchWordSum / n) * 0.005493164;
    // The angle applies computeAngleOfAttack's level-flight formula to the means; raw is the mean
    // sensor value.
    const AoaCalibrationPoint point{
        static_cast<float>(pitch - std::atan2(static_cast<double>(verticalSpeed), tasFpm) * 57.295776 +
                           aoaPitchOffsetDegrees()),
        static_cast<float>(sums.aoaSum / sums.aoaSampleCount)};

    // The point and the result count only when this thread's move succeeds: an ACK that came
    // first has left state 0 behind and nothing is written.
    std::lock_guard lock(gAoaCalibrationMutex);
    if (state == 3) {
        if (moveAoaCalibrationState(3, 4)) gAoaPoints[0] = point;
        return;
    }
    const AoaCalibrationPoint first = gAoaPoints[0];
    const double d = static_cast<double>(first.raw) - point.raw;
    // Raw means closer than 0.001 define no slope, so the calibration fails.
    if (std::fabs(d) < 0.001) {
        if (moveAoaCalibrationState(6, 9)) {
            gAoaPoints[1] = point;
            clearMeasuredAoa();
        }
        return;
    }
    const double scale = (static_cast<double>(first.angle) - point.angle) / d;
    // This is the line through both points: (2°, 100) and (10°, 300) give scale −8/−200 = 0.04 and
    // offset 10 − 0.04 × 300 = −2.
    const double offset = point.angle - scale * point.raw;
    // The 0.001 floor matches the one computeAngleOfAttack needs before it uses the sensor.
    const bool good = scale >= -1000.0 && scale <= 1000.0 && std::fabs(scale) >= 0.001 && std::isfinite(offset);
    if (!moveAoaCalibrationState(6, good ? 7 : 9)) return;
    gAoaPoints[1] = point;
    if (good) {
        gMeasuredAoaScale.store(static_cast<float>(scale), kRelaxed);
        gMeasuredAoaOffset.store(static_cast<float>(offset), kRelaxed);
        gUseMeasuredAoa.store(1, kRelaxed);
    } else {
        clearMeasuredAoa();
    }
}
