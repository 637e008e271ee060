/*
 * Builds the value text, enable state and visibility of the AHRS Maintenance status lines.
 * AhrsStatusItem lines format one snapshot of gAhrsData per draw through each subclass's
 * valueText, and are enabled while gAhrsCurrent is set. AhrsSensorItem lines format the
 * magnetometer data of the unit that -1 resolves to, and are enabled by that unit's sensor
 * freshness flag. Version gates compare gAhrsData's version. SelectedAhrsItem steps gAhrsSource.
 * The page asks both units for extended output on activate and cancels it on deactivate.
 */
#include "setup_pages/ahrs_status_items.h"

#include "setup_pages/ahrs_item_support.h"
#include "setup_pages/ahrs_maintenance_page.h"

#include "base/frame_flags.h"
#include "pfd/data_fields.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_menu_actions.h"
#include "sensors/ahrs_units.h"
#include "settings/general_settings.h"

#include "host/format.h"
#include "host/memory_order.h"
#include "host/time.h"

#include <cmath>

namespace {

constexpr wchar_t kStatusDegreeSign = L'\u00B0';
constexpr double kStatusRadiansToDegrees = 57.29577951308232;
// 2π as a float, the period the heading wrap uses.
constexpr float kStatusTwoPi = 6.2831855f;

std::wstring statusAngleText(float radians, const wchar_t* above, const wchar_t* below)
{
    const double degrees = static_cast<double>(radians) * kStatusRadiansToDegrees;
    // The sign picks the word and fabs drops it from the number: roll -0.2 rad gives "11.5° Left",
    // and exactly 0 gives "Level".
    const wchar_t* word = radians > 0.0f ? above : radians < 0.0f ? below : L"Level";
    return host::format(L"%.1f%c %s", std::fabs(degrees), kStatusDegreeSign, word);
}

// A heading in radians as 0 to 360 degrees.
double statusHeadingDegrees(float radians)
{
    // Adding 2π before fmod maps small negative headings into range: -0.1 rad becomes 6.1832 rad,
    // shown as 354.3°. Inputs below -2π would stay negative.
    return static_cast<double>(std::fmod(radians + kStatusTwoPi, kStatusTwoPi) * 57.295776f);
}

}  // namespace

// ---- Selected AHRS ----

bool SelectedAhrsItem::isHidden() { return !secondAhrsHasInputPort() || SetupItem::isHidden(); }

std::wstring SelectedAhrsItem::valueTextNow()
{
    // Units 0 and 1 are shown as 1 and 2.
    const int unit = static_cast<int>(gAhrsSelectedUnit.load(kRelaxed)) + 1;
    // A fixed source (1 or 2) shows only the unit number. In automatic mode the text is "Dual",
    // followed by "Dual" while gAhrsCombined is set, or else by the selected unit.
    if (gAhrsSource.load(kRelaxed) != 0) return host::format(L"%d", unit);
    if (gAhrsCombined.load(kRelaxed) != 0) return L"Dual (Dual)";
    return host::format(L"Dual (%d)", unit);
}

void SelectedAhrsItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueTextNow());
}

void SelectedAhrsItem::increment()
{
    const std::int32_t source = gAhrsSource.load(kRelaxed);
    // Steps stop at 2 and 0; there is no wrap.
    if (source < 2) gAhrsSource.store(source + 1, kRelaxed);
}

void SelectedAhrsItem::decrement()
{
    const std::int32_t source = gAhrsSource.load(kRelaxed);
    if (source > 0) gAhrsSource.store(source - 1, kRelaxed);
}

// ---- AHRS Communication Status ----

std::wstring AhrsCommStatusItem::valueTextNow()
{
    return gAhrsCurrent.load(kRelaxed) != 0 ? L"Valid data detected" : L"No valid data detected";
}

void AhrsCommStatusItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueTextNow());
}

// ---- Bases ----

bool AhrsStatusItem::isEnabled() { return gAhrsCurrent.load(kRelaxed) != 0; }

// The value is taken again from a fresh snapshot at every draw.
std::wstring AhrsStatusItem::valueTextNow() const { return valueText(gAhrsData.snapshot()); }

void AhrsStatusItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueTextNow());
}

// -1 resolves to gAhrsSelectedUnit, so this follows that unit's sensor flag.
bool AhrsSensorItem::isEnabled() { return ahrsSensorCurrent(-1); }

std::wstring AhrsSensorItem::valueTextNow() const
{
    AhrsUnit* unit = ahrsUnitFor(-1);
    // Without a unit object a default-constructed MagnetometerData is formatted.
    return valueText(unit ? unit->magnetometerData() : MagnetometerData{});
}

void AhrsSensorItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueTextNow());
}

// ---- gAhrsData lines ----

std::wstring AhrsModeItem::valueText(const AhrsData& d) const
{
    // Alignment wins over every other mode; airAlign only chooses which alignment text shows.
    if (d.aligning) return d.airAlign ? L"Air Align" : L"Ground Align";
    return L"Normal";
}

std::wstring AhrsSoftwareVersionItem::valueText(const AhrsData& d) const
{
    // Major 0 prints the minor alone: 0.49 shows "49", and 1.2 shows "1.2".
    if (d.softwareMajor == 0) return host::format(L"%u", static_cast<unsigned>(d.softwareMinor));
    return host::format(L"%u.%u", static_cast<unsigned>(d.softwareMajor), static_cast<unsigned>(d.softwareMinor));
}

bool ahrsStatusFails(const AhrsData& d)
{
    // The gyro-rate, movement-during-alignment and calibration flags do not count.
    return d.magnetometerFailed || d.builtInTestVoltageFailed || d.magnetometerXFailed || d.magnetometerYFailed ||
           d.magnetometerZFailed || d.gyroXNotAligned || d.gyroYNotAligned || d.gyroZNotAligned ||
           d.accelerometerXFailed || d.accelerometerYFailed || d.accelerometerZFailed || d.altimeterSensorFailed ||
           d.internalTemperatureSensorFailed || d.badOrientationData;
}

std::wstring AhrsStatusLineItem::valueText(const AhrsData& d) const { return ahrsStatusFails(d) ? L"FAIL" : L"OK"; }

std::wstring GyroRollItem::valueText(const AhrsData& d) const { return statusAngleText(d.roll, L"Right", L"Left"); }

std::wstring GyroPitchItem::valueText(const AhrsData& d) const { return statusAngleText(d.pitch, L"Up", L"Down"); }

std::wstring GyroHeadingItem::valueText(const AhrsData& d) const
{
    std::wstring text = host::format(L"%.1f%c", statusHeadingDegrees(d.heading), kStatusDegreeSign);
    // ahrsVersion(0, 45) is 45. Bit 1 wins over bit 2, and bit 4 wins over bit 8. Example: status
    // 5 gives " HDG EMAG", and status 10 gives " TRK IMAG".
    if (ahrsVersion(d.softwareMajor, d.softwareMinor) >= ahrsVersion(0, 45)) {
        if (d.headingStatus & 1)
            text += L" HDG";
        else if (d.headingStatus & 2)
            text += L" TRK";
        if (d.headingStatus & 4)
            text += L" EMAG";
        else if (d.headingStatus & 8)
            text += L" IMAG";
    }
    return text;
}

std::wstring NormalAccelerationItem::valueText(const AhrsData& d) const
{
    return host::format(L"%.3f", static_cast<double>(d.normalAcceleration));
}

std::wstring AltitudeItem::valueText(const AhrsData& d) const
{
    return host::format(L"%d ft", static_cast<int>(d.pressureAltitude));
}

std::wstring AirspeedItem::valueText(const AhrsData& d) const
{
    return host::format(L"%.1f ft/sec", static_cast<double>(d.airspeed));
}

std::wstring InternalTemperatureItem::valueText(const AhrsData& d) const
{
    wchar_t number[32];
    formatTemperatureText(number, std::size(number), static_cast<float>(d.internalTemperature));
    std::wstring text = number;
    // 1 selects the Celsius sign; any other value gives Fahrenheit.
    text += gTemperatureUnit.load(kRelaxed) == 1 ? L"\u00B0C" : L"\u00B0F";
    return text;
}

bool AoaPressureItem::isEnabled()
{
    if (gAhrsCurrent.load(kRelaxed) == 0) return false;
    // Needs both fresh AHRS data and an AOA packet received within 2000 ms of the current tick.
    return receivedWithin(host::tick(), gAhrsData.snapshot().aoaTick, 2000);
}

// Shown only from version 59 (0.59) on.
bool AoaPressureItem::isHidden() { return ahrsDataVersionBelow(0, 59) || SetupItem::isHidden(); }

std::wstring AoaPressureItem::valueText(const AhrsData& d) const
{
    return host::format(L"%.6f kPa", static_cast<double>(d.aoaPressure1));
}

bool AhrsYauItem::isHidden() { return ahrsDataVersionBelow(0, 64) || SetupItem::isHidden(); }

std::wstring AhrsYauItem::valueText(const AhrsData& d) const
{
    // Both the angle and the rate are converted from radians to degrees.
    return host::format(L"%.3f rate %.2f", static_cast<double>(d.yawAngle) * kStatusRadiansToDegrees,
                        static_cast<double>(d.yawRate) * kStatusRadiansToDegrees);
}

// Shown only while the version is below 50 (0.50).
bool AhrsSupplyVoltageItem::isHidden() { return !ahrsDataVersionBelow(0, 50) || SetupItem::isHidden(); }

std::wstring AhrsSupplyVoltageItem::valueText(const AhrsData& d) const
{
    // The index is clamped to 0..2 before it picks the supply voltage.
    const int n = index() < 0 ? 0 : index() > 2 ? 2 : index();
    return host::format(L"%.2f", static_cast<double>(d.supplyVoltage[n]));
}

// ---- Selected unit's sensor lines ----

namespace {
// Clamps an axis to 0..last.
int statusAxis(int axis, int last) { return axis < 0 ? 0 : axis > last ? last : axis; }
}  // namespace

std::wstring MagnetometerHeadingItem::valueText(const MagnetometerData& m) const
{
    return host::format(L"%.1f%c", statusHeadingDegrees(m.heading), kStatusDegreeSign);
}

const char* MagnetometerHeadingItem::helpText()
{
    AhrsUnit* unit = ahrsUnitFor(-1);
    // A non-zero interference counter on the selected unit replaces the usual help.
    if (unit && unit->interferenceCounter() != 0) return "Magnetic interference detected at magnetometer location.";
    return SetupItem::helpText();
}

std::wstring MagnetometerRawDataItem::valueText(const MagnetometerData& m) const
{
    return host::format(L"%d", static_cast<int>(m.raw[statusAxis(axis(), 2)]));
}

bool MagnetometerBiasDataItem::isHidden() { return !ahrsDataVersionBelow(0, 50) || SetupItem::isHidden(); }

std::wstring MagnetometerBiasDataItem::valueText(const MagnetometerData& m) const
{
    return host::format(L"%d", static_cast<int>(m.bias[statusAxis(axis(), 2)]));
}

std::wstring AccelerometerItem::valueText(const MagnetometerData& m) const
{
    // The axis is clamped to 0..2 like the other sensor lines.
    return host::format(L"%.2f", static_cast<double>(m.acceleration[statusAxis(axis(), 2)]));
}

// ---- The page ----

void AhrsMaintenancePage::activate()
{
    // The base page activates first; the requests then go only to units that exist.
    SetupPage::activate();
    for (int unit = 0; unit < 2; ++unit)
        if (AhrsUnit* u = ahrsUnitFor(unit)) u->requestExtendedOutput();
}

void AhrsMaintenancePage::deactivate()
{
    // Requests are cancelled before the base page deactivates.
    for (int unit = 0; unit < 2; ++unit)
        if (AhrsUnit* u = ahrsUnitFor(unit)) u->cancelExtendedOutput();
    SetupPage::deactivate();
}
