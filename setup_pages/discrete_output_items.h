#pragma once
// The lines of the "Discrete Outputs" test page and the backlight line of "Display Unit
// Maintenance": a manual switch per discrete output of the co-processor, the walking-bit output
// test, and the backlight level.

#include "setup_pages/action_item.h"

#include "host/time.h"

#include <atomic>
#include <cstdint>

// One output word of gPicDiscreteBlock: "Off" while 0, else "On". Knob up writes 1 and knob down
// 0, each sent to the co-processor at once under the block's mutex. The A1 to D4 words are the
// altitude encoder's lines too: a manual setting lasts until the encoder writes again.
class DiscreteOutputItem final : public ReadOnlyItem {
public:
    DiscreteOutputItem(const wchar_t* label, std::atomic<std::uint32_t>* word) : ReadOnlyItem(label), word_(word) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void increment() override { write(1); }
    void decrement() override { write(0); }

private:
    void write(std::uint32_t value);
    std::atomic<std::uint32_t>* word_;
};

// "Discrete Output Test": asks first; YES, or a knob turn either way, walks a bit over the
// outputs (200 ms a step) on the calling thread, then shows "Done" for 5 s.
class DiscreteOutputTestItem final : public ActionItem {
public:
    explicit DiscreteOutputTestItem(const wchar_t* label) : ActionItem(label) {}
    void start() override;
    void decrement() override { start(); }
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // The text drawValue shows now (the first call 5 s after the finish clears done).
    const wchar_t* valueTextNow();

private:
    std::atomic<host::Tick> finished_{0};
    std::atomic<bool> done_{false};
};

// "Dimmer": the backlight level 0 to 255, one step a knob click, each change sent.
class DimmerItem final : public ReadOnlyItem {
public:
    explicit DimmerItem(const wchar_t* label) : ReadOnlyItem(label) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void increment() override;
    void decrement() override;
};

// The fourteen output words in page order: Warning, A1, A2, A4, B1, B2, B4, C1, C2, C4, D4,
// User 1 to 3.
std::atomic<std::uint32_t>* discreteOutputWord(int index);
