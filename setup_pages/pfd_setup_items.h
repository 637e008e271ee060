#pragma once
// The angle-of-attack calibration lines of the "Primary Flight Display" page. Selecting "AOA Pitch
// Offset" starts the calibration on the flight display; sending it to the other displays comes
// later.

#include "settings/formatted_integer_item.h"
#include "setup_pages/label_only_item.h"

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
    // Starts the AOA calibration (the flight display page with its calibration keys); the page
    // does not enter edit mode.
    int select() override;
};

// "Send AOA Calibration": an action (sends to the displays with the same "Measured AOA Source").
class AoaSendItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
