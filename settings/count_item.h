#pragma once
// A read-only line that shows a count the rest of the system keeps (a port's received bytes, the
// display-unit link's valid frames). Turning the knob down clears the count when a clear function
// is given.
#include "settings/read_only_item.h"

#include <cstdint>

class CountItem : public ReadOnlyItem {
public:
    using Reader = std::uint32_t (*)(int argument);
    using Clearer = void (*)(int argument);

    CountItem(const wchar_t* label, Reader reader, Clearer clearer, int argument)
        : ReadOnlyItem(label), reader_(reader), clearer_(clearer), argument_(argument)
    {
    }
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void decrement() override
    {
        if (clearer_) clearer_(argument_);
    }
    std::uint32_t count() const { return reader_ ? reader_(argument_) : 0; }

private:
    Reader reader_;
    Clearer clearer_;
    int argument_;
};
