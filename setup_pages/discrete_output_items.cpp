/*
 * Implements the discrete output test lines and the backlight line. A switch item writes one word
 * of gPicDiscreteBlock under the block's mutex and then asks the co-processor controller, when one
 * is registered, to send the outputs. The test item runs the controller's output test and records
 * when it finished, and drawing later turns that record into "Done" for 5 s. The dimmer item steps
 * the global backlight level and sends each new level. discreteOutputWord maps a page index to its
 * word.
 */
#include "setup_pages/discrete_output_items.h"

#include "host/format.h"
#include "io/pic_controller.h"
#include "settings/backlight_level.h"

#include <mutex>

void DiscreteOutputItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    // A null word always draws "Off".
    const bool on = word_ != nullptr && word_->load(std::memory_order_relaxed) != 0;
    drawValueText(dc, valueRect, on ? L"On" : L"Off");
}

void DiscreteOutputItem::write(std::uint32_t value)
{
    if (word_ == nullptr)
        return;
    // The store and the send both happen under the block's mutex, so another writer holding the
    // same mutex cannot come in between them.
    std::lock_guard lock(gPicDiscreteBlock.mutex);
    word_->store(value, std::memory_order_relaxed);
    // When no controller is registered, the value is only stored and nothing is sent.
    if (PicController* pic = gPicController.load(std::memory_order_acquire))
        pic->sendDiscreteOutputs();
}

void DiscreteOutputTestItem::start()
{
    if (PicController* pic = gPicController.load(std::memory_order_acquire))
        pic->runOutputTest();
    // finished_ is written before done_ is released. A reader that acquires done_ as true will
    // therefore see this finish tick.
    finished_.store(host::tick(), std::memory_order_relaxed);
    done_.store(true, std::memory_order_release);
}

const wchar_t* DiscreteOutputTestItem::valueTextNow()
{
    if (!done_.load(std::memory_order_acquire))
        return L"(Change to activate)";
    // The first call at or after 5000 ms clears done_ but still returns "Done". The call after
    // that shows the prompt again.
    if (host::ageMs(host::tick(), finished_.load(std::memory_order_relaxed)) >= 5000)
        done_.store(false, std::memory_order_relaxed);
    return L"Done";
}

void DiscreteOutputTestItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueTextNow());
}

void DimmerItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, host::format(L"%u", static_cast<unsigned>(gBacklightLevel.load(std::memory_order_relaxed))));
}

void DimmerItem::increment()
{
    const std::uint8_t level = gBacklightLevel.load(std::memory_order_relaxed);
    // Stops at 255, because adding 1 would wrap the 8-bit level to 0.
    if (level >= 255)
        return;
    gBacklightLevel.store(static_cast<std::uint8_t>(level + 1), std::memory_order_relaxed);
    if (PicController* pic = gPicController.load(std::memory_order_acquire))
        pic->setBrightness(static_cast<std::uint8_t>(level + 1));
}

void DimmerItem::decrement()
{
    const std::uint8_t level = gBacklightLevel.load(std::memory_order_relaxed);
    // Stops at 0, because subtracting 1 would wrap the level to 255.
    if (level == 0)
        return;
    gBacklightLevel.store(static_cast<std::uint8_t>(level - 1), std::memory_order_relaxed);
    if (PicController* pic = gPicController.load(std::memory_order_acquire))
        pic->setBrightness(static_cast<std::uint8_t>(level - 1));
}

std::atomic<std::uint32_t>* discreteOutputWord(int index)
{
    PicDiscreteBlock& b = gPicDiscreteBlock;
    // The array order is the page order. An index outside 0 to 13 gives null, which
    // DiscreteOutputItem draws as "Off" and never writes.
    std::atomic<std::uint32_t>* const words[14] = {&b.Warning, &b.A1, &b.A2, &b.A4, &b.B1, &b.B2, &b.B4,
                                                   &b.C1,      &b.C2, &b.C4, &b.D4, &b.User1, &b.User2, &b.User3};
    return index >= 0 && index < 14 ? words[index] : nullptr;
}
