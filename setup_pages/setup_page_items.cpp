// Drawing and stepping of the flight display, altimeter calibration and autopilot maintenance
// items whose settings are built whole.
#include "host/format.h"
#include "pfd/aoa_indicator.h"
#include "setup_pages/altimeter_calibration_items.h"
#include "setup_pages/autopilot_maintenance_items.h"
#include "setup_pages/pfd_setup_items.h"

#include <cmath>

std::wstring AoaCalibrationItem::displayText() const
{
    // The kUncalibrated value shows as a word. Other values are tenths, e.g. 37 gives "3.7 -
    // Change to Calibrate".
    if (value() == kUncalibrated)
        return host::format(L"Uncalibrated - %s", L"Change to Calibrate");
    return host::format(L"%.1f - %s", static_cast<double>(static_cast<float>(value()) * 0.1f),
                        L"Change to Calibrate");
}

void AoaCalibrationItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, displayText());
}

// Selecting the line starts the AOA calibration at once and returns 1.
int AoaCalibrationItem::select()
{
    startAoaCalibration();
    return 1;
}

// Every 4 steps double or halve the gain. Step 4 gives 200 and step 2 gives 141.9, rounded to 141.
// Negative steps truncate without rounding: step -4 gives 50 and step -2 gives 70.
int ServoGainItem::percentage(int step)
{
    if (step == 0)
        return 100;
    if (step > 0)
        return static_cast<int>(100.0 * std::pow(2.0, step / 4.0) + 0.5);
    return static_cast<int>(100.0 / std::pow(2.0, -step / 4.0));
}

void ServoGainItem::driveGains()
{
    // Both gain items get the same percentage after every step; a missing one is skipped.
    const int p = percentage();
    if (rateGain_ != nullptr)
        rateGain_->setValue(p);
    if (errorGain_ != nullptr)
        errorGain_->setValue(p);
}

void ServoGainItem::increment()
{
    // The base class steps first so that driveGains reads the new step.
    IntegerItem::increment();
    driveGains();
}

void ServoGainItem::decrement()
{
    IntegerItem::decrement();
    driveGains();
}

std::wstring ServoGainItem::displayText() const { return host::format(L"%d%%", percentage()); }

void ServoGainItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, displayText());
}

