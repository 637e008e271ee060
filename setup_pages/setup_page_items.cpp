// Drawing and stepping of the flight display, altimeter calibration and autopilot maintenance
// items whose settings are built whole.
#include "app/menus/menu_tables.h"
#include "dulink/du_link.h"
#include "host/format.h"
#include "navdb/user_airport_db.h"
#include "settings/setup_confirm.h"
#include "pfd/aoa_indicator.h"
#include "setup_pages/altimeter_calibration_items.h"
#include "setup_pages/autopilot_maintenance_items.h"
#include "setup_pages/pfd_setup_items.h"

#include <cmath>

std::wstring AoaCalibrationItem::displayText() const
{
    if (value() == kUncalibrated)
        return host::format(L"Uncalibrated - %s", L"Change to Calibrate");
    return host::format(L"%.1f - %s", static_cast<double>(static_cast<float>(value()) * 0.1f),
                        L"Change to Calibrate");
}

void AoaCalibrationItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, displayText());
}

int AoaCalibrationItem::select()
{
    gPendingConfirmItem.store(this, std::memory_order_release);
    showConfirmPrompt();
    return 1;
}

void AoaCalibrationItem::execute() { startAoaCalibration(); }

std::wstring AoaSendItem::displayText() const
{
    switch (sendState()) {
    case 0: return L"(Change to send)";
    case 1: return L"Sending...";
    default: return L"Sent.";
    }
}

void AoaSendItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, displayText());
}

int AoaSendItem::select()
{
    gPendingConfirmItem.store(this, std::memory_order_release);
    showConfirmPrompt();
    return 1;
}

void AoaSendItem::execute()
{
    sendState_.store(1, std::memory_order_relaxed);
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->sendAoaCalibration();
    sendState_.store(2, std::memory_order_relaxed);
}

const wchar_t* UserDbStatusItem::text(int status)
{
    switch (status) {
    case 1: return L"Loaded";
    case 2: return L"Error";
    case 3: return L"Incomplete";
    default: return L"Not Loaded";
    }
}

void UserDbStatusItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, text(gUserDbStatus.load(std::memory_order_relaxed)));
}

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
    const int p = percentage();
    if (rateGain_ != nullptr)
        rateGain_->setValue(p);
    if (errorGain_ != nullptr)
        errorGain_->setValue(p);
}

void ServoGainItem::increment()
{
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

