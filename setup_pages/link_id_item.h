#pragma once
// "Link ID": the unit number on the display-unit link, 0 "Auto" or 1 "Primary" to 254.

#include "settings/integer_item.h"

class LinkIdItem : public IntegerItem {
public:
    explicit LinkIdItem(SettingKey key, const wchar_t* label, std::atomic<int>* bound);

    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // "Auto", "Auto (n)" with the number the link chose, "Primary" or the number.
    std::wstring displayText() const;
};
