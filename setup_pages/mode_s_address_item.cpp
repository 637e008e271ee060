/*
 * Stores the Mode S address as a number in gModeSAddress, shows and saves it as six hexadecimal
 * digits, and hands editing to the Mode S address editor page.
 */
#include "setup_pages/mode_s_address_item.h"

#include "host/format.h"
#include "host/numbers.h"
#include "settings/port_settings.h"
#include "setup_pages/text_editor_pages.h"

ModeSAddressItem::ModeSAddressItem(SettingKey key, const wchar_t* label) : SetupItem(key, label)
{
    // The address stays 0 until parseValue is given a saved value.
    gModeSAddress.store(0, std::memory_order_relaxed);
}

void ModeSAddressItem::parseValue(const char* text)
{
    // Null text is parsed as an empty string, in base 16.
    gModeSAddress.store(host::parseUInt32(text != nullptr ? text : "", 16).value, std::memory_order_relaxed);
}

int ModeSAddressItem::formatValue(char* buffer, std::size_t size)
{
    // %06X pads to six digits: 0xABC becomes "000ABC".
    return host::formatTo(buffer, size, "%06X", gModeSAddress.load(std::memory_order_relaxed));
}

bool ModeSAddressItem::valueEquals(const char* text)
{
    // Numbers are compared, not text, so "abc" and "000ABC" both match 0xABC.
    return host::parseUInt32(text != nullptr ? text : "", 16).value == gModeSAddress.load(std::memory_order_relaxed);
}

int ModeSAddressItem::select()
{
    // The editor opens only if its page exists; the result is 1 either way.
    if (ModeSAddressEditorPage* editor = gModeSAddressEditorPage)
        editor->open(&gModeSAddress);
    return 1;
}

void ModeSAddressItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, host::format(L"%06X", gModeSAddress.load(std::memory_order_relaxed)));
}
