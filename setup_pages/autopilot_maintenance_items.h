#pragma once
// The lines of the "A/P Maintenance" page: the servo gain, which drives the two hidden gain items
// of its axis, and (setup_pages/servo_maintenance_items.h) the servo status lines and software
// updates.

#include "setup_pages/servo_maintenance_items.h"
#include "settings/integer_item.h"

#include <string>

// A servo gain step -19..14 (default 0, value in the item) drawn as its percentage: 100 at 0,
// 100 x 2^(v/4) rounded above 0, 100 / 2^(-v/4) cut below 0. Stepping it writes the percentage
// into the axis's rate and error gain items (held there in 0..1000); loading it from Settings.dat
// leaves them alone.
class ServoGainItem : public IntegerItem {
public:
    ServoGainItem(SettingKey key, const wchar_t* label, IntegerItem* rateGain, IntegerItem* errorGain)
        : IntegerItem(key, label, -19, 14, 0, nullptr), rateGain_(rateGain), errorGain_(errorGain)
    {
    }

    static int percentage(int step);
    int percentage() const { return percentage(value()); }

    void increment() override;
    void decrement() override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    std::wstring displayText() const;

private:
    void driveGains();

    IntegerItem* rateGain_;
    IntegerItem* errorGain_;
};

// "Roll E/D Button Status", the software version and update lines: setup_pages/servo_maintenance_items.h.
