#pragma once
// The magnetometer lines and pages of the AHRS maintenance list: the per-unit set-up page (yaw
// offset and the automatic roll/pitch alignment), the field strength and calibration status lines,
// and the page that compares the calibration data the AHRS units and the other displays hold.
//
// The unit's magnetometer status byte is the first of the three spare bytes of its magnetometer
// packet (d32): bit 0 roll/pitch set, bit 1 auto-set running.

#include "settings/read_only_item.h"
#include "settings/setup_list_page.h"
#include "settings/submenu_item.h"
#include "setup_pages/action_item.h"
#include "setup_pages/setup_worker.h"

#include "host/time.h"

#include <atomic>
#include <cstdint>

class AngleAdjustmentItem;

// The unit's magnetometer status byte (0 without the unit).
std::uint8_t magnetometerStatusByte(int unit);

// "Magnetometer Roll/Pitch": starts the unit's roll/pitch auto-set after YES and follows it.
class MagRollPitchItem : public ActionItem {
public:
    enum State { kIdle = 0, kStarting = 1, kInProgress = 2, kDone = 3, kFailedToStart = 4 };
    static constexpr std::int32_t kPitchLimitTenths = 601;

    MagRollPitchItem(const wchar_t* label, int unit) : ActionItem(label), unit_(unit) {}

    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void increment() override {}
    void start() override;
    std::optional<std::wstring> statusText() override;
    const char* helpText() override;

    // The state step of the drawing, and its text.
    std::wstring updateAndText();

    std::int32_t measuredPitch() const { return pitch_.load(std::memory_order_relaxed); }
    void setMeasuredPitch(std::int32_t tenths) { pitch_.store(tenths, std::memory_order_relaxed); }
    // The run ended: the page reads the pitch again (the flag is taken once).
    bool takeDone() { return done_.exchange(false, std::memory_order_relaxed); }
    int unit() const { return unit_; }

private:
    int unit_;
    std::atomic<host::Tick> deadline_{0};
    std::atomic<std::int32_t> pitch_{0};
    std::atomic<bool> done_{false};
    SetupWorker worker_;  // last
};

// "Set Magnetometer #n Orientation".
class MagnetometerSetupPage : public SetupListPage {
public:
    MagnetometerSetupPage(int unit, int left, int top, int right, int bottom);

    void activate() override;
    void draw(host::DrawContext& dc) override;
    void deactivate() override;

    int unit() const { return unit_; }
    AngleAdjustmentItem* yawOffsetItem() const { return yawOffset_; }
    MagRollPitchItem* rollPitchItem() const { return rollPitch_; }
    bool pitchReaderRunning() const { return pitchReader_.running(); }
    const SetupWorker& worker() const { return worker_; }

private:
    int unit_;
    AngleAdjustmentItem* yawOffset_;
    MagRollPitchItem* rollPitch_;
    SetupWorker pitchReader_;
    SetupWorker worker_;  // last two
};

// "M1 Magnetic Field Strength", "M2 Magnetic Field Strength".
class MagFieldStrengthItem : public ReadOnlyItem {
public:
    MagFieldStrengthItem(const wchar_t* label, int unit) : ReadOnlyItem(label), unit_(unit) {}

    bool isEnabled() override;
    bool isHidden() override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    const char* helpText() override;

    // The field of raw readings x, y, z, the text and whether a range colour applies (software
    // below 0.50) and which: 0 red, 1 yellow, 2 green.
    struct Look {
        int field = 0;
        std::wstring text;
        int colour = -1;  // -1: the default colour
    };
    static Look look(const std::int16_t raw[3], bool rangeColours, bool lowMfs);
    int index() const { return unit_; }

private:
    int unit_;
};

// "Magnetometer #1 Calibration", "Magnetometer #2 Calibration": opens the calibration procedure.
class MagCalStatusItem : public ReadOnlyItem {
public:
    MagCalStatusItem(const wchar_t* label, int unit) : ReadOnlyItem(label), unit_(unit) {}

    bool isEnabled() override;
    bool isHidden() override;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void increment() override;
    int select() override;
    const char* helpText() override;

    std::wstring valueTextNow() const;
    int index() const { return unit_; }

private:
    int unit_;
};

// "AHRS-1 Mag Cal Data", "AHRS-2 Mag Cal Data": the sync verdict, or the transfer while it runs.
class MagCalDataItem : public ActionItem {
public:
    MagCalDataItem(const wchar_t* label, int unit) : ActionItem(label), unit_(unit) {}

    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void increment() override {}
    void start() override;
    bool isHidden() override;

    std::wstring valueTextNow();

private:
    int unit_;
    std::atomic<host::Tick> deadline_{0};
};

class MagCalDataPage : public SetupListPage {
public:
    MagCalDataPage(int left, int top, int right, int bottom);
};

// "Magnetometer Cal Data Sync": opens the MagCalDataPage.
class MagCalSyncItem : public SubmenuItem {
public:
    using SubmenuItem::SubmenuItem;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // "Not Synchronized" (red) or "OK".
    static bool synchronized();
};
