/*
 * Shared SetupItem behaviour: a grey label for a disabled item, the value's text as a string, and
 * one-line value drawing.
 */
#include "settings/setup_item.h"

#include "host/draw_context.h"
#include "host/font.h"

void SetupItem::setLabelColour(host::DrawContext& dc)
{
    dc.setTextColour(isEnabled() ? host::rgb(255, 255, 255) : host::rgb(127, 127, 127));
}

std::string SetupItem::valueText()
{
    char buffer[kValueTextSize] = {};
    int n = formatValue(buffer, sizeof buffer);
    if (n <= 0)
        return {};
    // A reported length of the buffer size or more is cut to 127, the most bytes the buffer holds
    // before its NUL.
    if (static_cast<std::size_t>(n) >= sizeof buffer)
        n = static_cast<int>(sizeof buffer - 1);
    return std::string(buffer, static_cast<std::size_t>(n));
}

void SetupItem::drawValueText(host::DrawContext& dc, const host::Rect& valueRect, const std::wstring& text,
                              unsigned extraFlags)
{
    host::Rect r = valueRect;
    dc.drawTextInRect(text, r, host::dt::kSingleLine | host::dt::kNoPrefix | extraFlags);
}
