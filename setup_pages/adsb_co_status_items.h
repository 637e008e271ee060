#pragma once
// The "ADS-B Status" and "CO Guardian Status" pages' lines.
//
// AdsbStatusItem: one class, the index selects the line (0 status, 1 time of day, 2 valid frames,
// 3 frame errors, 4 link counters, 5 NEXRAD blocks, 6 METAR locations, 7 TAF locations, 8 frame
// counters, 9 traffic counters, 15 TFRs). It reads the receiver's heartbeat and counters, single
// atomic words its reader thread writes.
//
// The carbon-monoxide detector's lines read gCoGuardianLink's value words (each sentence's tick is
// loaded first). LifeGuardianStatusItem shows finger sensor gCoSensorIndex (0 or 1), which the
// knob on "Location, PID" selects. "Test/Reset" asks the detector to test and reset itself and
// tells the other displays.

#include "setup_pages/action_item.h"
#include "setup_pages/status_text_item.h"

#include <atomic>
#include <cstdint>
#include <string>

// The finger sensor the page shows (0 or 1; not saved).
extern std::atomic<int> gCoSensorIndex;

class AdsbStatusItem final : public StatusTextItem {
public:
    static constexpr std::uint32_t kHeartbeatFreshMs = 10000;
    AdsbStatusItem(const wchar_t* label, int index) : StatusTextItem(label), index_(index) {}
    int index() const { return index_; }
    std::wstring text() override;
    bool isEnabled() override;

private:
    int index_;
};

// The "Status" text of a heartbeat status word (status byte 1 in bits 0-7, byte 2 in 8-15).
std::wstring adsbHeartbeatStatusText(std::uint32_t status);

class CoGuardianStatusItem final : public StatusTextItem {
public:
    CoGuardianStatusItem(const wchar_t* label, int index) : StatusTextItem(label), index_(index) {}
    int index() const { return index_; }
    std::wstring text() override;
    bool isEnabled() override;

private:
    int index_;
};

class LifeGuardianStatusItem final : public StatusTextItem {
public:
    LifeGuardianStatusItem(const wchar_t* label, int index) : StatusTextItem(label), index_(index) {}
    int index() const { return index_; }
    std::wstring text() override;
    bool isEnabled() override;
    // Hidden while no reader is bound or neither sensor has ever reported.
    bool isHidden() override;
    // "Location, PID": increment selects sensor 2, decrement sensor 1; the others do nothing.
    void increment() override;
    void decrement() override;

private:
    int index_;
};

// "Test/Reset": the knob (or YES after a push) sends the reset and marks the detector for the
// other displays. Hidden while the detector has no writer port.
class TestResetItem final : public ActionItem {
public:
    using ActionItem::ActionItem;
    void start() override;
    void decrement() override { start(); }
    bool isHidden() override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
};
