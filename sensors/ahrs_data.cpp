/*
 * Holds the program-wide AHRS copy and source values, and reaches the 22 failure flags by index
 * through a table of member pointers. The index order is the one the status decoder writes, bit by
 * bit: d7 to 0..7, d8 to 8..14 and d9 to 15..21. Reads of the source fold any stored value outside
 * 0..2 to DUAL.
 */
#include "sensors/ahrs_data.h"

#include "base/frame_flags.h"
#include "settings/ahrs_settings.h"

SharedAhrsData gAhrsData;
std::atomic<std::int32_t> gAhrsSource{0};
std::atomic<std::int32_t> gAhrsSelectedUnit{0};
std::atomic<std::int32_t> gAhrsCombined{0};
std::atomic<std::uint32_t> gAhrsAgreeCount[2] = {0, 0};

namespace {
// The position in this table is the flag index: a reordering here changes which field every status
// bit sets.
constexpr bool AhrsData::*kFailureFlags[AhrsData::kFailureFlagCount] = {
    &AhrsData::invalidCoarseMagCal,     &AhrsData::invalidFineMagCal,     &AhrsData::fineMagCalFailed,
    &AhrsData::magnetometerFailed,      &AhrsData::builtInTestVoltageFailed, &AhrsData::pitchGyroOverRate,
    &AhrsData::rollGyroOverRate,        &AhrsData::yawGyroOverRate,       &AhrsData::movementDuringAlignment,
    &AhrsData::magnetometerXFailed,     &AhrsData::magnetometerYFailed,   &AhrsData::magnetometerZFailed,
    &AhrsData::gyroXNotAligned,         &AhrsData::gyroYNotAligned,       &AhrsData::gyroZNotAligned,
    &AhrsData::accelerometerXFailed,    &AhrsData::accelerometerYFailed,  &AhrsData::accelerometerZFailed,
    &AhrsData::altimeterSensorFailed,   &AhrsData::airspeedValid,         &AhrsData::internalTemperatureSensorFailed,
    &AhrsData::badOrientationData,
};
}  // namespace

bool AhrsData::failureFlag(int index) const
{
    // An out-of-range index reads as false and never reaches the table; for example, index 22 or
    // -1 gives false.
    return index >= 0 && index < kFailureFlagCount && this->*kFailureFlags[index];
}

void AhrsData::setFailureFlag(int index, bool value)
{
    // A write with an out-of-range index is ignored.
    if (index >= 0 && index < kFailureFlagCount) this->*kFailureFlags[index] = value;
}

int getAhrsSource()
{
    const std::int32_t source = gAhrsSource.load(std::memory_order_relaxed);
    // A stray stored value such as 3 or -1 reads as 0 (DUAL).
    return (source >= 0 && source <= 2) ? source : 0;
}

void setAhrsSourceDual() { gAhrsSource.store(0, std::memory_order_relaxed); }
void setAhrsSource1() { gAhrsSource.store(1, std::memory_order_relaxed); }
void setAhrsSource2() { gAhrsSource.store(2, std::memory_order_relaxed); }

bool isAoaDisplaySpeedReached()
{
    // One whole-record copy, so the airspeed comes from a record that no reader thread is
    // rewriting.
    const float airspeed = gAhrsData.snapshot().airspeed;
    const bool newSoftware = gAhrsNewVersion.load(std::memory_order_relaxed) != 0;
    float threshold;
    // The four thresholds in ft/s: hardware 1 gives 81 with the new-software flag and 105 without;
    // any other hardware gives 50.550003 or 75.
    if (gAirspeedSensorHardware.load(std::memory_order_relaxed) == 1) {
        threshold = newSoftware ? 81.0f : 105.0f;
    } else {
        threshold = newSoftware ? 50.550003f : 75.0f;
    }
    // The comparison is inclusive: an airspeed exactly at the threshold counts as reached.
    return airspeed >= threshold;
}
