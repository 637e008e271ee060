#pragma once
// The "WX-500 System Data" page: one line, "Page", chooses which of the detector's maintenance
// pages to show ("Software Versions" 'V', "Config Inputs and Heading" 'C',
// "Environmental/Power Status" 'E', "Fault Log" 'F'). While the page is drawn it asks the detector
// for that page every 3000 ms (the D command) and shows the last copy received as 14 lines of at
// most 24 characters, from y = 48 down, read under the detector's system-data mutex.

#include "settings/setup_list_page.h"

#include <atomic>
#include <cstdint>

class ChoiceItem;

class Wx500SystemDataPage : public SetupListPage {
public:
    static constexpr std::uint32_t kRequestEveryMs = 3000;
    static constexpr int kLines = 14;
    static constexpr int kLineBytes = 25;
    static constexpr int kFirstLineY = 48;

    Wx500SystemDataPage(int left, int top, int right, int bottom);

    void draw(host::DrawContext& dc) override;

    // The page letter chosen ('V' at first).
    int selectedPage() const { return selected_.load(std::memory_order_relaxed); }
    ChoiceItem* pageItem() const { return pageItem_; }

private:
    std::atomic<int> selected_{'V'};
    ChoiceItem* pageItem_ = nullptr;
    bool requested_ = false;
    std::uint32_t requestTick_ = 0;
};
