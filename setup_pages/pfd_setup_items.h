#pragma once
// The angle-of-attack calibration lines of the "Primary Flight Display" page. Both ask first
// ("-- ARE YOU SURE?"): YES on "AOA Pitch Offset" starts the calibration on the flight display, YES
// on "Send AOA Calibration" sends the calibration to the other displays.

#include "settings/formatted_integer_item.h"
#include "settings/read_only_item.h"

#include <atomic>
#include <string>

// "AOA Pitch Offset": tenths of a degree -151..150, drawn "%.1f - %s" (x0.1), or
// "Uncalibrated - %s" while it holds -151; the %s is "Change to Calibrate".
class AoaCalibrationItem : public FormattedIntegerItem {
public:
    static constexpr int kUncalibrated = -151;

    AoaCalibrationItem(SettingKey key, const wchar_t* label, std::atomic<int>* bound)
        : FormattedIntegerItem(key, label, L"%.1f", 0.1f, kUncalibrated, 150, kUncalibrated, bound)
    {
    }

    std::wstring displayText() const;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // Asks first (gPendingConfirmItem, the YES/NO prompt); the page does not enter edit mode.
    int select() override;
    // YES: starts the AOA calibration (the flight display page with its calibration keys).
    void execute() override;
};

// "Send AOA Calibration": asks first; YES sends the calibration to the displays with the same
// "Measured AOA Source". "(Change to send)", "Sending...", then "Sent." until the program restarts.
class AoaSendItem : public ReadOnlyItem {
public:
    using ReadOnlyItem::ReadOnlyItem;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    int select() override;
    void execute() override;
    std::wstring displayText() const;
    int sendState() const { return sendState_.load(std::memory_order_relaxed); }

private:
    std::atomic<int> sendState_{0};  // 0 idle, 1 sending, 2 sent
};

// "User Database Status": "Loaded", "Error", "Incomplete" or "Not Loaded" (gUserDbStatus).
class UserDbStatusItem : public ReadOnlyItem {
public:
    using ReadOnlyItem::ReadOnlyItem;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    static const wchar_t* text(int status);
};
