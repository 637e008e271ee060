#pragma once
// The "WX-500 Status" page's lines: the detector's software, mode, heading and antenna, and the
// three settings the pilot sends to it.
//
// Wx500ConfigItem ("Mode Select" 0, "Heading Stabilization" 1, "Antenna Mount" 2) has a phase:
// 0 shows what the detector reports, 1 is being edited (yellow), 2 waits for the detector to
// report the value sent (red) until it does or 7000 ms pass. The lines are enabled while the
// detector's last I group is under 7000 ms old. Everything is read from single words that the
// detector's reader thread writes.

#include "settings/choice_item.h"
#include "setup_pages/status_text_item.h"

#include <atomic>
#include <cstdint>
#include <string>

class WX500;

class Wx500ConfigItem final : public ChoiceItem {
public:
    enum Phase : int { kShowing = 0, kEditing = 1, kWaiting = 2 };
    static constexpr std::uint32_t kConfirmMs = 7000;

    Wx500ConfigItem(const wchar_t* label, int index);

    int select() override;
    void endEdit() override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    bool isEnabled() override;

    // Moves the phase on (detector confirmed or 7000 ms passed) and in phase 0 takes the
    // detector's value; drawValue does this before it draws.
    void refresh();
    int phase() const { return phase_.load(std::memory_order_relaxed); }
    int index() const { return index_; }
    // The value the detector reports for this line (0 while there is no detector).
    int detectorValue() const;

private:
    int index_;
    std::atomic<int> phase_{kShowing};
    std::atomic<std::uint32_t> commandTick_{0};
};

// "Software Version" 0, "Current Heading" 1, "Heading Source" 2, "Heading Status" 3.
class Wx500StatusLineItem final : public StatusTextItem {
public:
    Wx500StatusLineItem(const wchar_t* label, int index) : StatusTextItem(label), index_(index) {}
    int index() const { return index_; }
    std::wstring text() override;
    bool isEnabled() override;

private:
    int index_;
};
