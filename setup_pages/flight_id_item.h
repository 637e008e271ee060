#pragma once
// "Flight ID": eight characters of 8-bit text without terminator (gFlightId), eight blanks at
// first. Its text form is the eight characters; the Flight ID editor changes it.
#include "settings/setup_item.h"

class FlightIdItem : public SetupItem {
public:
    FlightIdItem(SettingKey key, const wchar_t* label);
    // Up to eight characters (ending at a NUL or a line end), padded with blanks.
    void parseValue(const char* text) override;
    int formatValue(char* buffer, std::size_t size) override;
    bool valueEquals(const char* text) override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // Each opens the Flight ID editor.
    void increment() override { select(); }
    void decrement() override { select(); }
    int select() override;
    std::string text() const;
};
