#pragma once
// A line that opens a set-up page (the page is not owned).

#include "settings/read_only_item.h"

class SetupPage;

class SubmenuItem : public ReadOnlyItem {
public:
    SubmenuItem(const wchar_t* label, SetupPage* page) : ReadOnlyItem(label), page_(page) {}

    // "(Change to activate menu)".
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void increment() override { open(); }
    void decrement() override { open(); }
    // Opens the page; no edit mode starts.
    int select() override
    {
        open();
        return 1;
    }

    SetupPage* page() const { return page_; }

private:
    void open();

    SetupPage* page_;
};
