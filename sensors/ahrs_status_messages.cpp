/*
 * Builds the status-window lines for the two AHRS units and judges magnetometer field strength for
 * old unit software. addAhrsStatusMessages walks both unit slots and skips any unit that is
 * missing or not current. For each remaining unit it takes one snapshot and adds a line per active
 * condition and failure flag. checkFieldStrength maintains the interference counter and the last
 * bad strength that produce the interference lines.
 */
#include "sensors/ahrs_status_messages.h"

#include "sensors/ahrs_units.h"

#include "base/frame_flags.h"
#include "menus/status_window.h"
#include "settings/maintenance_settings.h"

#include "host/format.h"
#include "host/memory_order.h"

#include <cmath>

namespace {

// The failure flags' lines in the order of the flags (AhrsData::failureFlag 0..21); the airspeed
// flag (19) gives none.
constexpr const wchar_t* kFailureLines[AhrsData::kFailureFlagCount] = {
    L"%s: Invalid coarse magnetometer calibration data",
    L"%s: Invalid fine magnetometer calibration data",
    L"%s: Fine magnetometer calibration failed",
    L"%s: Magnetometer failed",
    L"%s: Bit voltage failed",
    L"%s: Pitch gyro exceeded maximum rate",
    L"%s: Roll gyro exceeded maximum rate",
    L"%s: Yaw gyro exceeded maximum rate",
    L"%s: Movement during alignment -- restarted",
    L"%s: Magnetometer X-axis failed",
    L"%s: Magnetometer Y-axis failed",
    L"%s: Magnetometer Z-axis failed",
    L"%s: X-axis gyro not aligned",
    L"%s: Y-axis gyro not aligned",
    L"%s: Z-axis gyro not aligned",
    L"%s: X-axis accelerometer failed",
    L"%s: Y-axis accelerometer failed",
    L"%s: Z-axis accelerometer failed",
    L"%s: Altimeter sensor failed",
    nullptr,
    L"%s: Internal temperature sensor failed",
    L"%s: Bad orientation data",
};

// Index 0 reads gAhrs1Current; any other index reads gAhrs2Current.
bool unitCurrent(int index) { return (index == 0 ? gAhrs1Current : gAhrs2Current).load(kRelaxed) != 0; }
}  // namespace

void addAhrsStatusMessages()
{
    for (int index = 0; index < 2; ++index) {
        const AhrsUnit* unit = gAhrsUnits[index];
        if (!unit || !unitCurrent(index)) continue;
        const wchar_t* n = index == 0 ? L"AHRS-1" : L"AHRS-2";
        // One snapshot makes every line come from the same state.
        const AhrsData d = unit->snapshot();
        auto line = [n](const wchar_t* format) { addStatusMessage(host::format(format, n)); };
        // The version is compared as major * 256 + minor: 0.16 gives 16 and warns, while 1.00
        // gives 256 and does not.
        if (d.softwareMajor * 256 + d.softwareMinor < 17)
            addStatusMessage(host::format(L"%s: %s", n, L"AHRS SOFTWARE IS OLD.  UPGRADE TO 0.17"));
        if (d.aligning && d.airAlign) line(L"%s: Air align in progress");
        if (d.aligning && !d.airAlign) line(L"%s: Ground align in progress");
        if (d.factoryCalibrationMode) line(L"%s: Factory calibration mode");
        if (d.gyroBiasAveraging) line(L"%s: Gyro bias being averaged");
        if (d.fineMagCalInProgress) line(L"%s: Fine magnetometer calibration in progress");
        if (!d.attitudeValid) line(L"%s: Riduzeru invalid");
        if (!d.altitudeValid) line(L"%s: Altitude invalid");
        for (int flag = 0; flag < AhrsData::kFailureFlagCount; ++flag) {
            // The null entry for flag 19 produces no line even when the flag is set.
            if (kFailureLines[flag] && d.failureFlag(flag)) line(kFailureLines[flag]);
        }
        // Any nonzero counter shows all four interference lines, together with the last
        // out-of-range strength.
        if (unit->interferenceCounter() != 0) {
            line(L"%s: Magnetic interference detected at magnetometer");
            line(L"%s: Bad magnetometer location");
            line(L"%s: Wind display inhibited");
            addStatusMessage(host::format(L"%s: Field strength = %d.  Normal range 2200-3800.", n,
                                          static_cast<int>(unit->lastOutOfRangeStrength())));
        }
    }
}

void AhrsUnit::checkFieldStrength(const MagnetometerData& m)
{
    // Only software 0.01 to 0.49 reports a field the display must judge.
    if (data_.softwareMajor != 0 || data_.softwareMinor < 1 || data_.softwareMinor > 49) return;
    // Only every 15th call that passes the version check is judged, and the counter restarts at 0
    // each time.
    if (++fieldStrengthCounter_ < 15) return;
    fieldStrengthCounter_ = 0;
    const double x = m.raw[0], y = m.raw[1], z = m.raw[2];
    // The strength is the vector length, truncated: raw (3000, 0, 4000) gives 5000, which is above
    // 4200 and so bad.
    const auto strength = static_cast<std::int32_t>(std::sqrt(x * x + y * y + z * z));
    // gLowMfs lowers the accepted minimum from 1800 to 1000; the maximum is 4200 either way.
    const std::int32_t lower = gLowMfs.load(kRelaxed) != 0 ? 1000 : 1800;
    const std::int32_t counter = interferenceCounter_.load(kRelaxed);
    // A good reading lowers the counter by one. A bad one records the strength and sets the
    // counter to 1 if it was 0, otherwise to 20, so a repeated bad reading needs 20 good ones to
    // clear.
    if (strength >= lower && strength <= 4200) {
        if (counter > 0) interferenceCounter_.store(counter - 1, kRelaxed);
    } else {
        lastBadStrength_.store(strength, kRelaxed);
        interferenceCounter_.store(counter != 0 ? 20 : 1, kRelaxed);
    }
}
