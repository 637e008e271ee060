/*
 * Implements the colour setting. setIndex clamps any index into the seven-entry table and writes
 * that entry's RGB value to the bound variable. The index, not the RGB value, is the saved text.
 * Drawing looks up the name and the colour by that same index.
 */
#include "settings/colour_item.h"

#include "host/draw_context.h"
#include "host/numbers.h"
#include "settings/value_text.h"

ColourItem::ColourItem(SettingKey key, const wchar_t* label, const std::atomic<int>* flagA,
                       const std::atomic<int>* flagB, int defaultIndex, std::atomic<int>* bound)
    : SetupItem(key, label), flagA_(flagA), flagB_(flagB), bound_(bound)
{
    // The table has seven entries: a default outside it is held so that no lookup leaves it.
    setIndex(defaultIndex);
}

void ColourItem::setIndex(int index)
{
    // For example, 9 becomes 6 and -2 becomes 0, so increment at 6 stays at 6, with no wrap.
    if (index < 0)
        index = 0;
    else if (index > static_cast<int>(DisplayColourTable.size()) - 1)
        index = static_cast<int>(DisplayColourTable.size()) - 1;
    index_.store(index, std::memory_order_relaxed);
    if (bound_ != nullptr)
        bound_->store(static_cast<int>(DisplayColourTable[static_cast<std::size_t>(index)].rgb),
                      std::memory_order_relaxed);
}

void ColourItem::increment() { setIndex(index() + 1); }
void ColourItem::decrement() { setIndex(index() - 1); }

void ColourItem::parseValue(const char* text) { setIndex(host::toInt32(text != nullptr ? text : "")); }

int ColourItem::formatValue(char* buffer, std::size_t size) { return formatValueText(buffer, size, "%d", index()); }

bool ColourItem::valueEquals(const char* text) { return host::toInt32(text != nullptr ? text : "") == index(); }

bool ColourItem::isHidden()
{
    // The base item's own hiding rule comes first; then either flag being 0 hides the item.
    if (SetupItem::isHidden())
        return true;
    if (flagA_ != nullptr && flagA_->load(std::memory_order_relaxed) == 0)
        return true;
    return flagB_ != nullptr && flagB_->load(std::memory_order_relaxed) == 0;
}

void ColourItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    // setIndex keeps index() in 0 to 6, so this lookup stays in the table.
    const DisplayColour& colour = DisplayColourTable[static_cast<std::size_t>(index())];
    dc.setTextColour(colour.rgb);
    drawValueText(dc, valueRect, colour.name);
}
