/*
 * A line whose knob actions activate its page and whose value area shows a fixed prompt.
 */
#include "settings/submenu_item.h"

#include "settings/setup_page.h"

void SubmenuItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, L"(Change to activate menu)");
}

void SubmenuItem::open()
{
    // With a null page, every knob action does nothing.
    if (page_ != nullptr)
        page_->activate();
}
