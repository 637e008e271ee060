#pragma once
// "Mode S Address": the 24-bit ICAO address (gModeSAddress), 0 at first; its text form is six
// upper-case hexadecimal digits and it is read back as hexadecimal; the Mode S address editor
// changes it.
#include "settings/setup_item.h"

class ModeSAddressItem : public SetupItem {
public:
    ModeSAddressItem(SettingKey key, const wchar_t* label);
    void parseValue(const char* text) override;
    int formatValue(char* buffer, std::size_t size) override;
    bool valueEquals(const char* text) override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // Each opens the Mode S address editor.
    void increment() override { select(); }
    void decrement() override { select(); }
    int select() override;
};
