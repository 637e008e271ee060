#pragma once
// The engine page's cylinder bar graph: one narrow bar per cylinder (and optional further bars)
// with its number above it, a scale, a red line and, on the EGT graph, lean finding: LEAN forgets
// the peaks and then marks each cylinder peaked once its EGT has fallen 10 degrees below the
// highest value it reached (numbers then read degrees below the peak; the first cylinder to peak
// is boxed white, the last green); NORM stores every cylinder's present EGT as its reference
// (numbers and bars then show the deviation, and the EGT-deviation alarms read the references);
// OFF shows plain values.
//
// Threads: configure and draw run on the UI thread; setValue on the thread that updates the engine
// page (under its mutex); the LEAN menu's keys on the key panel's thread, without a lock. Values,
// peaks, flags, references, the lean counters and the mode are relaxed atomics.

#include "base/raster/dib8.h"
#include "engine/alarm_flags.h"
#include "host/draw_context.h"

#include <atomic>
#include <cstdint>
#include <memory>

// The references NORM stored, one per cylinder (the largest cylinder choice is 9): one fixed
// array for the program's life, so that the EGT-deviation alarms and NORM never meet a freed or
// shorter array. The engine page zeroes it whenever it rebuilds its graphs.
inline constexpr int kEgtNormReferenceCount = 9;
extern std::atomic<std::int32_t> gEgtNormReference[kEgtNormReferenceCount];
void clearEgtNormReference();

class CylinderBarGraph {
public:
    static constexpr int kMaxBars = 11;
    static constexpr int kModeOff = 0;
    static constexpr int kModeLean = 1;
    static constexpr int kModeNorm = 3;

    CylinderBarGraph();
    CylinderBarGraph(const CylinderBarGraph&) = delete;
    CylinderBarGraph& operator=(const CylinderBarGraph&) = delete;

    struct Configuration {
        bool compact = false;
        const wchar_t* title = nullptr;              // not copied
        const wchar_t* const* labels = nullptr;      // barCount pointers (not copied) or null
        int barCount = 0;                            // above 11 is cut to 11
        int cylinderCount = 0;                       // bars that take part in lean finding
        int minimum = 0;
        int maximum = 1;
        int labelStep = 0;
        int tickStep = 0;
        int redLine = 0;                             // 0: none
        bool divideBy100 = false;                    // scale numbers shown / 100
        const AlarmWord* const* alarms = nullptr;    // barCount pointers or null
        const AlarmWord* const* acknowledged = nullptr;
    };
    // Stores the configuration, sizes the pictures to the rectangle and draws the face.
    void configure(host::DrawContext& dc, int left, int top, int right, int bottom, const Configuration& config);
    void moveTo(int x, int y);
    int requiredWidth() const;
    // The latest value of a bar (ignored outside 0 .. bar count - 1); a cylinder's peak follows it.
    void setValue(int bar, int value);
    void startLeanFind();
    // With enable and at least one cylinder: every cylinder's value becomes its reference (also in
    // gEgtNormReference), the mode NORM. Otherwise the mode OFF.
    void setNormReference(bool enable);
    void setMode(int mode) { mode_.store(mode, std::memory_order_relaxed); }
    int mode() const { return mode_.load(std::memory_order_relaxed); }
    void draw(host::DrawContext& dc);

    int barCount() const { return barCount_; }
    const wchar_t* title() const { return title_; }
    int cylinderCount() const { return cylinderCount_; }
    int value(int bar) const { return inBars(bar) ? values_[bar].load(std::memory_order_relaxed) : 0; }
    int peak(int bar) const { return inBars(bar) ? peaks_[bar].load(std::memory_order_relaxed) : 0; }
    bool peaked(int bar) const { return inBars(bar) && peaked_[bar].load(std::memory_order_relaxed) != 0; }
    int reference(int bar) const { return inBars(bar) ? references_[bar].load(std::memory_order_relaxed) : 0; }
    int firstPeaked() const { return firstPeaked_.load(std::memory_order_relaxed); }
    int lastPeaked() const { return lastPeaked_.load(std::memory_order_relaxed); }
    int peakedCount() const { return peakedCount_.load(std::memory_order_relaxed); }
    int referenceAverage() const { return referenceAverage_.load(std::memory_order_relaxed); }
    // The number a bar shows (in the present mode), and the value its bar is drawn to.
    int shownNumber(int bar) const;
    int barValue(int bar) const;
    // The bar's height above the base row in pixels for a value.
    int heightOf(int value) const;
    host::Rect rect() const { return {left_, top_, right_, bottom_}; }
    int baseRow() const;
    int columnX(int bar) const { return numbersWidth_ + 16 + bar * (pitch_ + 5); }
    int textHeight() const { return textHeight_; }
    const Dib8* workPicture() const { return work_.get(); }

private:
    // barCount_ never exceeds kMaxBars; the second bound lets the compiler see the arrays are safe.
    bool inBars(int bar) const { return bar >= 0 && bar < kMaxBars && bar < barCount_; }
    void drawFace(host::DrawContext& faceDc);

    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    int width_ = 0, height_ = 0;
    int numbersWidth_ = 0, scaleTextWidth_ = 0, textHeight_ = 0, pitch_ = 5;
    bool compact_ = false;
    std::uint8_t normalIndex_ = 0, redIndex_ = 0, lastPeakIndex_ = 0;
    std::uint8_t cylinderIndex_[6] = {};
    const wchar_t* title_ = nullptr;
    const wchar_t* labels_[kMaxBars] = {};
    const AlarmWord* alarms_[kMaxBars] = {};
    const AlarmWord* acknowledged_[kMaxBars] = {};
    int barCount_ = 0, cylinderCount_ = 0;
    int minimum_ = 0, maximum_ = 1, areaHeight_ = 0, redLine_ = 0;
    int labelStep_ = 0, tickStep_ = 0;
    bool divideBy100_ = false;
    std::unique_ptr<Dib8> face_;
    std::unique_ptr<Dib8> work_;
    std::unique_ptr<host::DrawContext> workDc_;
    std::atomic<std::int32_t> values_[kMaxBars] = {};
    std::atomic<std::int32_t> peaks_[kMaxBars] = {};
    std::atomic<std::int32_t> peaked_[kMaxBars] = {};
    std::atomic<std::int32_t> references_[kMaxBars] = {};
    int threshold_ = 10;
    std::atomic<std::int32_t> firstPeaked_{-1};
    std::atomic<std::int32_t> lastPeaked_{-1};
    std::atomic<std::int32_t> peakedCount_{0};
    std::atomic<std::int32_t> referenceAverage_{0};
    std::atomic<std::int32_t> mode_{kModeOff};
};

// The LEAN menu of the engine page, acting on its EGT bar graph (they run on the key panel's
// thread): LEAN starts lean finding, NORM stores the references, OFF shows plain values. Each
// takes a graph; the menu's handlers pass the engine page's EGT graph.
void selectLeanFind(CylinderBarGraph& egt);
void selectLeanNorm(CylinderBarGraph& egt);
void selectLeanOff(CylinderBarGraph& egt);
// 0 while lean finding, 1 in NORM, 2 otherwise.
int leanMenuChoice(const CylinderBarGraph& egt);
