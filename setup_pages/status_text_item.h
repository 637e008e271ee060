#pragma once
// A read-only line whose value is one text made when the page draws it. text() is public so the
// page tests read exactly what the line would show.

#include "setup_pages/maintenance_status_items.h"

#include <string>

class StatusTextItem : public StatusLineItem {
public:
    using StatusLineItem::StatusLineItem;

    // The value as drawn now.
    virtual std::wstring text() = 0;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override
    {
        drawValueText(dc, valueRect, text());
    }
};
