/*
 * Keeps a ring of kCapacity 16-bit samples for each trace and draws a window of that ring as one
 * polyline per trace, over two axes and their texts. The data thread calls setSample for each
 * trace and then advance. advance carries every value into the next slot before it publishes the
 * new write index. scrollTo and setSpan move the window, and draw reads the index, window, rect
 * and scale without a lock. Window offsets count samples back from the write index (0 is the
 * newest, negative is older) and are shown in seconds at four samples a second.
 */
#include "engine/trend_graph.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/saved_draw_state.h"
#include "settings/general_settings.h"

#include <algorithm>

std::atomic<int> gTrendTimeKnobActive{0};

namespace {

// Trace colours by trace number: white, green, orange, cyan, light blue, magenta, then white.
constexpr host::Colour kTrendTraceColours[TrendGraph::kMaxTraces] = {
    host::rgb(255, 255, 255), host::rgb(0, 255, 0),   host::rgb(224, 128, 64),
    host::rgb(0, 255, 255),   host::rgb(102, 102, 255), host::rgb(255, 0, 255),
    host::rgb(255, 255, 255), host::rgb(255, 255, 255), host::rgb(255, 255, 255),
};

// Start goes in the low 16 bits and end in the high 16 bits, each cut to a signed 16-bit value.
// For the first window (-480, 0) the word is 0x0000FE20.
std::uint32_t packWindow(int start, int end)
{
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(start)) |
           (static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(end))) << 16);
}

void unpackWindow(std::uint32_t w, int& start, int& end)
{
    start = static_cast<std::int16_t>(static_cast<std::uint16_t>(w & 0xFFFF));
    end = static_cast<std::int16_t>(static_cast<std::uint16_t>(w >> 16));
}

}  // namespace

TrendGraph::TrendGraph(int left, int top, int right, int bottom, int traceCount)
    : traceCount_(std::clamp(traceCount, 0, kMaxTraces)), left_(left), top_(top), right_(right), bottom_(bottom)
{
    // At least one row is allocated, so a graph with no traces still owns a buffer. Every slot
    // starts at 0.
    const std::size_t count = static_cast<std::size_t>(std::max(traceCount_, 1)) * kCapacity;
    samples_ = std::make_unique<std::atomic<std::int16_t>[]>(count);
    for (std::size_t i = 0; i < count; ++i) samples_[i].store(0, kRelaxed);
    for (int i = 0; i < traceCount_; ++i) {
        colours_[i] = kTrendTraceColours[i];
        pens_[i] = host::Pen::solid(1, colours_[i]);
    }
    // The first window is the newest 480 samples, 120 s, ending at the write index.
    storeWindow(-480, 0);
}

void TrendGraph::setRect(int left, int top, int right, int bottom)
{
    left_.store(left, kRelaxed);
    top_.store(top, kRelaxed);
    right_.store(right, kRelaxed);
    bottom_.store(bottom, kRelaxed);
}

host::Rect TrendGraph::rect() const
{
    return {left_.load(kRelaxed), top_.load(kRelaxed), right_.load(kRelaxed), bottom_.load(kRelaxed)};
}

void TrendGraph::setScale(int minimum, int maximum)
{
    scaleMinimum_.store(minimum, kRelaxed);
    scaleMaximum_.store(maximum, kRelaxed);
}

// Overwrites the slot at the current write index, so several calls for one trace before advance
// keep only the last. The value is narrowed to 16 bits.
void TrendGraph::setSample(int trace, int value)
{
    if (trace < 0 || trace >= traceCount_) return;
    const int slot = writeIndex_.load(kRelaxed);
    samples_[static_cast<std::size_t>(trace) * kCapacity + slot].store(static_cast<std::int16_t>(value), kRelaxed);
}

void TrendGraph::advance()
{
    // The slot after the write index holds the oldest sample. Copying each trace's current value
    // there before storing the new index means a draw that sees the new index reads that value,
    // not a ten-minute-old one. From slot 2399 the next slot is 0.
    const int old = writeIndex_.load(kRelaxed);
    const int next = (old + 1) % kCapacity;
    for (int t = 0; t < traceCount_; ++t) {
        std::atomic<std::int16_t>* row = &samples_[static_cast<std::size_t>(t) * kCapacity];
        row[next].store(row[old].load(kRelaxed), kRelaxed);
    }
    writeIndex_.store(next, kRelaxed);
}

std::int16_t TrendGraph::sampleAt(int trace, int age) const
{
    if (trace < 0 || trace >= traceCount_) return 0;
    // The second modulo turns a negative remainder into a slot. With write index 5 and age 10, (5
    // - 10) % 2400 is -5, and adding 2400 gives slot 2395. Ages of kCapacity or more wrap round.
    const int slot = ((writeIndex_.load(kRelaxed) - age) % kCapacity + kCapacity) % kCapacity;
    return samples_[static_cast<std::size_t>(trace) * kCapacity + slot].load(kRelaxed);
}

void TrendGraph::storeWindow(int start, int end) { window_.store(packWindow(start, end), kRelaxed); }

int TrendGraph::windowStart() const
{
    int start = 0, end = 0;
    unpackWindow(window_.load(kRelaxed), start, end);
    return start;
}

int TrendGraph::windowEnd() const
{
    int start = 0, end = 0;
    unpackWindow(window_.load(kRelaxed), start, end);
    return end;
}

std::int16_t TrendGraph::span() const
{
    int start = 0, end = 0;
    unpackWindow(window_.load(kRelaxed), start, end);
    return static_cast<std::int16_t>(end - start);
}

void TrendGraph::scrollTo(int start)
{
    const int s = span();
    // The lowest start is the oldest slot, -2399, and the highest is -span, which puts the end at
    // the newest sample. With span 480, start -100 becomes -480 (end 0) and start -3000 becomes
    // -2399 (end -1919).
    const int newStart = std::clamp(start, 1 - kCapacity, -s);
    storeWindow(newStart, newStart + s);
}

void TrendGraph::setSpan(int span)
{
    int start = 0, end = 0;
    unpackWindow(window_.load(kRelaxed), start, end);
    const int s = std::clamp(span, kMinSpan, kMaxSpan);
    // Only a longer span can push the start past the oldest slot; a shorter one keeps the end and
    // moves the start later. Growing -2399..-2279 to 960 first gives start -3239. The start is
    // then pinned at -2399 and the end moves to -1439.
    const bool growing = end - start < s;
    start = end - s;
    if (growing && start < 1 - kCapacity) {
        start = 1 - kCapacity;
        end = start + s;
    }
    storeWindow(start, end);
}

void TrendGraph::draw(host::DrawContext& dc)
{
    host::SavedDrawState saved(dc);
    int start = 0, end = 0;
    unpackWindow(window_.load(kRelaxed), start, end);
    const int n = end - start;
    const int left = left_.load(kRelaxed), top = top_.load(kRelaxed);
    const int right = right_.load(kRelaxed), bottom = bottom_.load(kRelaxed);
    const int minimum = scaleMinimum_.load(kRelaxed), maximum = scaleMaximum_.load(kRelaxed);

    // Axes.
    dc.selectPen(gGdi.pens[1]);
    dc.setPosition({left, top});
    dc.drawLineTo({left, bottom});
    dc.drawLineTo({right + 1, bottom});

    // Texts.
    dc.selectFont(gGdi.fonts[5]);
    dc.setTextColour(host::rgb(255, 255, 255));
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    wchar_t text[48];
    // A window that ends before the newest sample shows its range in seconds: -960..-480 gives
    // "-240 s to -120 s". A window ending at the newest sample shows the scale and its unit
    // instead, C when gTemperatureUnit is 1 and F otherwise.
    if (end != 0)
        host::formatTo(text, std::size(text), L"%d s to %d s", start / 4, end / 4);
    else
        host::formatTo(text, std::size(text), L"%d-%d %c", minimum, maximum,
                              gTemperatureUnit.load(kRelaxed) == 1 ? L'C' : L'F');
    host::Size extent = dc.textExtent(text);
    dc.drawTextAt(left + 2, bottom - extent.cy - 2, text);

    host::formatTo(text, std::size(text), L"%d s", n / 4);
    extent = dc.textExtent(text);
    // The box around the span text is drawn only on frames where gBlinkOn is set, so it blinks.
    if (gTrendTimeKnobActive.load(kRelaxed) != 0 && gBlinkOn.load(kRelaxed) != 0) {
        dc.selectPen(gGdi.pens[14]);
        dc.selectBrush(host::Brush::hollowBrush());
        dc.drawRectangle({right - extent.cx - 4, bottom - extent.cy - 4, right, bottom});
    }
    dc.drawTextAt(right - extent.cx - 2, bottom - extent.cy - 2, text);

    // Traces. An empty scale (or a window the knobs never make) has nowhere to put them.
    if (gEngineDataValid.load(kRelaxed) != 0 && maximum != minimum && n > 0 && n <= kMaxSpan) {
        const float xStep = static_cast<float>(right - left) / static_cast<float>(n);
        // With the scale 900 to 1600 and a graph 101 pixels high, yScale is 100/700, so a sample
        // of 1250 is drawn at bottom - 51.
        const float yScale = static_cast<float>(bottom - top - 1) / static_cast<float>(maximum - minimum);
        // Finds the slot of the window's first sample. With write index 100 and start -480, (-480
        // + 100 + 2400) % 2400 is slot 2020.
        const int first = ((start + writeIndex_.load(kRelaxed) + kCapacity) % kCapacity + kCapacity) % kCapacity;
        const std::optional<host::Rect> previousClip = dc.clip();
        // Clips to the inside of the axes, within any clip already set, so samples beyond the
        // scale are cut at the frame. The earlier clip is put back after the traces.
        host::Rect clip{left + 1, top, right + 1, bottom};
        if (previousClip) clip = clip.intersect(*previousClip);
        dc.setClip(clip);
        for (int t = 0; t < traceCount_; ++t) {
            const std::atomic<std::int16_t>* row = &samples_[static_cast<std::size_t>(t) * kCapacity];
            int slot = first;
            for (int i = 0; i < n; ++i) {
                const int sample = row[slot].load(kRelaxed);
                points_[i] = {left + 1 + static_cast<int>(static_cast<float>(i) * xStep),
                              bottom - static_cast<int>(static_cast<float>(sample - minimum) * yScale) - 1};
                if (++slot == kCapacity) slot = 0;
            }
            dc.selectPen(pens_[t]);
            dc.drawPolyline(std::span<const host::Point>(points_.data(), static_cast<std::size_t>(n)));
            dc.plot(points_[n - 1], colours_[t]);
        }
        if (previousClip)
            dc.setClip(*previousClip);
        else
            dc.clearClip();
    }

    dc.selectPen(gGdi.pens[1]);
    if (const wchar_t* title = title_.load(kRelaxed)) dc.drawTextAt(left + 2, top, title);
}
