#pragma once
// An integer setting drawn as value x factor with a wide format ("%.0f%%", "%.1f").

#include "settings/integer_item.h"

class FormattedIntegerItem : public IntegerItem {
public:
    FormattedIntegerItem(SettingKey key, const wchar_t* label, const wchar_t* format, float factor, int min,
                         int max, int defaultValue, std::atomic<int>* bound);
    FormattedIntegerItem(SettingKey key, const wchar_t* label, const wchar_t* format, float factor, int step,
                         int min, int max, int defaultValue, std::atomic<int>* bound);

    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void setDrawFlags(unsigned flags) { formattedDrawFlags_ = flags; }

    // The text drawn for the value now.
    std::wstring displayText() const;
    const wchar_t* format() const { return format_; }
    float factor() const { return factor_; }

protected:
    void setFormat(const wchar_t* format, float factor)
    {
        format_ = format;
        factor_ = factor;
    }

private:
    const wchar_t* format_;
    float factor_;
    unsigned formattedDrawFlags_ = 0;
};
