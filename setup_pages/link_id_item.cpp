/*
 * Link ID is an integer setting with a range of 0 to 254, bound to an atomic and drawn with its
 * own text instead of the bare number.
 */
#include "setup_pages/link_id_item.h"

#include "dulink/du_link.h"
#include "host/format.h"

LinkIdItem::LinkIdItem(SettingKey key, const wchar_t* label, std::atomic<int>* bound)
    : IntegerItem(key, label, 1, 0, 254, 0, bound)
{
}

std::wstring LinkIdItem::displayText() const
{
    const int v = value();
    if (v == 0) {
        const DULink* link = gDULink.load(std::memory_order_acquire);
        const unsigned unit = link != nullptr ? link->unitNumber() : 0;
        // For example, value 0 with the link reporting unit 3 shows "Auto (3)". With no link, or a
        // link reporting unit 0, it shows just "Auto".
        return unit == 0 ? std::wstring(L"Auto") : host::format(L"Auto (%u)", unit);
    }
    if (v == 1)
        return L"Primary";
    return host::format(L"%d", v);
}

void LinkIdItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, displayText());
}
