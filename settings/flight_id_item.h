#pragma once
// "Flight ID": eight characters of 8-bit text without terminator (gFlightId), eight blanks at
// first. Its text form is the eight characters. The editor page that changes it is not built yet:
// pushing the item is taken and changes nothing.
#include "settings/setup_item.h"

class FlightIdItem : public SetupItem {
public:
    FlightIdItem(SettingKey key, const wchar_t* label);
    // Up to eight characters (ending at a NUL or a line end), padded with blanks.
    void parseValue(const char* text) override;
    int formatValue(char* buffer, std::size_t size) override;
    bool valueEquals(const char* text) override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void increment() override {}
    void decrement() override {}
    int select() override { return 1; }
    std::string text() const;
};
