#pragma once
// The engine page's trend graph: a ten-minute history (2400 samples, one per 250 ms) of one
// temperature per cylinder, drawn as one coloured line per trace over a window of 30 s to 240 s.
//
// Threads: the engine page writes samples and advances the graph on the thread that delivers
// engine data (under the page's mutex); the knob handlers move the window and the UI thread draws
// without a lock. Samples, the write index, the window and the scale are therefore relaxed
// atomics: a draw that overlaps an update shows a mix of two neighbouring samples for one frame.

#include "host/draw_context.h"
#include "host/geometry.h"
#include "host/pen.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// 1 while the engine page's TIME knob function is engaged or being turned: the graphs then frame
// their span text in a blinking yellow box. Written by the TIME knob handler, read by the draw.
extern std::atomic<int> gTrendTimeKnobActive;

class TrendGraph {
public:
    static constexpr int kCapacity = 2400;
    static constexpr int kMaxTraces = 9;
    static constexpr int kMinSpan = 120;
    static constexpr int kMaxSpan = 960;

    // A trace count above 9 is cut to 9, one below 0 becomes 0.
    TrendGraph(int left, int top, int right, int bottom, int traceCount);
    TrendGraph(const TrendGraph&) = delete;
    TrendGraph& operator=(const TrendGraph&) = delete;

    // The title is not copied (null draws none).
    void setTitle(const wchar_t* title) { title_.store(title, std::memory_order_relaxed); }
    void setRect(int left, int top, int right, int bottom);
    void setScale(int minimum, int maximum);
    // Writes the newest sample of a trace; a trace at or beyond the trace count is ignored.
    void setSample(int trace, int value);
    // Moves to the next slot and repeats every trace's last sample there.
    void advance();
    void draw(host::DrawContext& dc);
    // Moves the window so that it starts at `start` (clamped so that it neither passes the newest
    // sample nor the oldest one), keeping its span.
    void scrollTo(int start);
    // Makes the window `span` samples long (120 to 960), keeping its end where it can.
    void setSpan(int span);
    std::int16_t span() const;

    int traceCount() const { return traceCount_; }
    int windowStart() const;
    int windowEnd() const;
    int scaleMinimum() const { return scaleMinimum_.load(std::memory_order_relaxed); }
    int scaleMaximum() const { return scaleMaximum_.load(std::memory_order_relaxed); }
    host::Rect rect() const;
    // The sample `age` slots before the newest one (0 the newest) of a trace; 0 for a bad trace.
    std::int16_t sampleAt(int trace, int age) const;
    host::Colour traceColour(int trace) const { return trace >= 0 && trace < traceCount_ ? colours_[trace] : 0; }

private:
    void storeWindow(int start, int end);

    std::atomic<const wchar_t*> title_{nullptr};
    // traceCount_ rows of kCapacity samples.
    std::unique_ptr<std::atomic<std::int16_t>[]> samples_;
    std::atomic<std::int32_t> writeIndex_{0};
    std::array<host::Colour, kMaxTraces> colours_{};
    std::array<host::PenRef, kMaxTraces> pens_{};
    int traceCount_ = 0;
    std::atomic<std::int32_t> left_, top_, right_, bottom_;
    std::atomic<std::int32_t> scaleMinimum_{900};
    std::atomic<std::int32_t> scaleMaximum_{1600};
    // The window's start (low half) and end (high half), signed 16-bit each, in one word so that a
    // draw never sees the start of one window with the end of another.
    std::atomic<std::uint32_t> window_{0};
    // The draw's points (one per sample shown; at most kMaxSpan): no allocation per frame.
    std::array<host::Point, kMaxSpan> points_{};
};
