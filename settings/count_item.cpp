/*
 * Draws the count got through the reader as an unsigned decimal.
 */
#include "settings/count_item.h"

#include "host/format.h"

void CountItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, host::format(L"%u", count()));
}
