#pragma once
// A line of a set-up page: a label on the left, a value on the right, bound to the global that
// the rest of the system reads. The item steps its value (the knob), draws it, writes it as 8-bit
// text (Settings.dat, the display-unit link, recordings) and takes it back from text.

#include "host/geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace host { class DrawContext; }

// Names a setting in Settings.dat, on the display-unit link and in recordings; 0: never saved.
using SettingKey = std::uint32_t;
// Non-zero hides the item that holds it.
using HidePredicate = int (*)();

// Room for a value's text form, its terminating NUL included (a line holds at most 127 bytes).
inline constexpr std::size_t kValueTextSize = 128;

class SetupItem {
public:
    SetupItem(SettingKey key, const wchar_t* label) : label_(label), key_(key) {}
    virtual ~SetupItem() = default;
    SetupItem(const SetupItem&) = delete;
    SetupItem& operator=(const SetupItem&) = delete;

    virtual const wchar_t* label() { return label_; }
    // Takes the value from its text form.
    virtual void parseValue(const char* text) = 0;
    // Writes the text form into buffer (at most size - 1 bytes and a NUL); returns its length.
    virtual int formatValue(char* buffer, std::size_t size) = 0;
    // True when the text form stands for the value the item holds.
    virtual bool valueEquals(const char* text) = 0;
    // White while enabled, grey otherwise.
    virtual void setLabelColour(host::DrawContext& dc);
    virtual bool isEnabled() { return true; }
    virtual bool isHidden() { return hide_ != nullptr && hide_() != 0; }
    virtual void setHidePredicate(HidePredicate predicate) { hide_ = predicate; }
    virtual void drawValue(host::DrawContext& dc, const host::Rect& valueRect) = 0;
    virtual void increment() = 0;
    virtual void decrement() = 0;
    // 0: the page enters edit mode on the item; non-zero: the item handled the push itself.
    virtual int select() { return 0; }
    // The item's action, after the pilot answered YES.
    virtual void execute() {}
    // The page leaves edit mode on the item.
    virtual void endEdit() {}
    // A status line to show under the page, or none.
    virtual std::optional<std::wstring> statusText() { return std::nullopt; }
    virtual const char* helpText() { return help_; }
    virtual void setHelpText(const char* text) { help_ = text; }

    SettingKey key() const { return key_; }

    // The text form as a string (for the store, the link and tests).
    std::string valueText();

protected:
    // One line of text in the value rectangle, no prefix processing, plus extra flags.
    static void drawValueText(host::DrawContext& dc, const host::Rect& valueRect, const std::wstring& text,
                              unsigned extraFlags = 0);

private:
    const wchar_t* label_;
    SettingKey key_;
    HidePredicate hide_ = nullptr;
    const char* help_ = nullptr;
};
