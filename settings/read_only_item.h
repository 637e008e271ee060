#pragma once
// A line without a saved value (key 0): the base of status lines and actions, which draw their
// own value.

#include "settings/setup_item.h"

class ReadOnlyItem : public SetupItem {
public:
    explicit ReadOnlyItem(const wchar_t* label) : SetupItem(0, label) {}

    void parseValue(const char*) override {}
    // Writes nothing.
    int formatValue(char*, std::size_t) override { return 0; }
    bool valueEquals(const char*) override { return false; }
    void increment() override {}
    void decrement() override {}
};
