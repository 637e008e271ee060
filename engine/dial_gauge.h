#pragma once
// A round engine dial: a 270° scale (minimum at 6 o'clock, turning clockwise to the maximum at
// 3 o'clock) with green, yellow and red bands, minor and numbered major ticks, up to six coloured
// pointer marks, a needle, caption, unit, digits and an optional name.
//
// The face is drawn once into an 8-bit picture by configure; every draw copies it into a work
// picture, adds the needle, hub and texts and puts that on the screen with index 0 transparent.
//
// Threads: configure and draw run on the UI thread; setValue runs on the thread that updates the
// engine page (under its mutex). The value is a relaxed atomic.

#include "base/frame_flags.h"
#include "base/raster/dib8.h"
#include "engine/alarm_flags.h"
#include "host/draw_context.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class GaugeItem;

// Where a dial learns whether its data are current: kind 0 a validity word, kind 1 a gauge item
// (its isDataValid), kind 2 a function; any other kind is never valid. By default the engine data.
struct DialValiditySource {
    int kind = 0;
    const std::atomic<int>* word = &gEngineDataValid;
    const GaugeItem* item = nullptr;
    bool (*function)() = nullptr;
};

// Where a dial learns whether it is in alarm: kind 0 an in-alarm and an acknowledged word, kind 1
// a gauge item, kind 2 a function writing both; any other kind gives neither.
struct DialAlarmSource {
    int kind = -1;
    const AlarmWord* inAlarm = nullptr;
    const AlarmWord* acknowledged = nullptr;
    const GaugeItem* item = nullptr;
    void (*function)(bool& inAlarm, bool& acknowledged) = nullptr;
};

// A coloured pointer mark on the scale.
struct DialMark {
    std::int32_t enabled = 0;
    std::int32_t value = 0;
    std::int32_t colour = 0;  // RGB (0x00BBGGRR)
};

struct DialConfiguration {
    bool small = false;
    std::wstring caption;  // empty: none
    std::wstring unit;     // empty: none
    int numberFormat = 0;  // 0 "%d", 1 n / 10, 2 n / 100, 3 "%.1f" n × 0.1, 4 "%.2f" n × 0.01
    int minimum = 0;
    int maximum = 100;
    int majorStep = 0;
    int minorStep = 0;
    int greenLow = 0, greenHigh = 0;
    int yellowLow = 0, yellowHigh = 0;
    int redLow = 0, redHigh = 0;
    DialMark marks[6] = {};
    DialValiditySource validity{};
    DialAlarmSource alarm{};
};

class DialGauge {
public:
    // A full turn is 2^31 binary-angle units; 270° is 3 × 2^29.
    static constexpr std::int64_t kScaleAngle = 3LL << 29;
    static constexpr int kMaxNameLength = 31;

    // Validity from gEngineDataValid, value 0, no pictures, empty name.
    DialGauge();
    DialGauge(const DialGauge&) = delete;
    DialGauge& operator=(const DialGauge&) = delete;

    // Stores the rectangle (right and bottom inclusive) and the configuration, makes the pictures
    // when their size changed (leaving them null when they cannot be made) and draws the face.
    void configure(host::DrawContext& dc, int left, int top, int right, int bottom, const DialConfiguration& config);
    void setValue(int value) { value_.store(value, std::memory_order_relaxed); }
    int value() const { return value_.load(std::memory_order_relaxed); }
    // Copies at most 31 characters.
    void setName(const wchar_t* text);
    const wchar_t* name() const { return name_; }
    // True when the validity source is this word, directly or through its item.
    bool isBoundTo(const std::atomic<int>* validityWord) const;
    void draw(host::DrawContext& dc);

    // The binary angle of a value (may lie outside the scale) and the point at a radius and angle
    // in picture coordinates; for the drawing and for tests.
    std::int64_t angleOf(std::int64_t value) const;
    host::Point pointAt(int radius, std::int64_t angle) const;
    // The value the needle points at: pinned 5 % past either end of the scale.
    int needleValue(int value) const;
    // The digits the draw shows ("---" without data) and their colour.
    void formatDigits(wchar_t* buffer, std::size_t size) const;
    host::Colour digitsColour() const;
    // The number of the k-th major tick (minimum + k × major step) in the number format.
    void formatTickNumber(wchar_t* buffer, std::size_t size, std::int64_t n) const;
    int radius() const { return radius_; }
    host::Point centre() const { return {centreX_, centreY_}; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    const Dib8* facePicture() const { return face_.get(); }
    const Dib8* workPicture() const { return work_.get(); }

private:
    bool isValid() const;
    void alarmState(bool& inAlarm, bool& acknowledged) const;
    void drawFace(const DialConfiguration& config);
    // Draws a tick's number on the face where nothing already on it touches the text.
    void placeTickNumber(host::DrawContext& dc, std::wstring_view text, std::int64_t angle);
    // Whether the text centred on (x, y) in the work picture's font has no pixel beside or under
    // one already on the face (the work picture serves as scratch: draw() refills it each frame).
    bool clearOfFace(std::wstring_view text, int x, int y);

    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    int width_ = 0, height_ = 0;
    bool small_ = false;
    std::wstring caption_;
    std::wstring unit_;
    int numberFormat_ = 0;
    int minimum_ = 0, maximum_ = 1;
    int centreX_ = 0, centreY_ = 0;
    int radius_ = 0;
    DialValiditySource validity_{};
    DialAlarmSource alarm_{};
    std::atomic<std::int32_t> value_{0};
    std::unique_ptr<Dib8> face_;
    std::unique_ptr<Dib8> work_;
    std::unique_ptr<host::DrawContext> workDc_;  // draws the texts into the work picture
    wchar_t name_[kMaxNameLength + 1] = {};
};

// The caption of a dial source code (codes 38 to 43 the engine monitor's auxiliary channel names,
// 44 to 51 the analog inputs' aux names, read now); empty for an unknown code.
std::wstring dialSourceLabel(int code);
// The unit text of a unit code; null for an unknown code.
const wchar_t* dialUnitText(int code);
