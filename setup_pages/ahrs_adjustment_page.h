#pragma once
// The orientation and alignment page of one AHRS unit ("Set AHRS #1 Orientation", "Set AHRS #2
// Orientation"): the roll and pitch the unit computes from its accelerometers, the orientation lock,
// the mounting orientation and the roll, pitch and yaw adjustments, all held in the unit's
// parameter memory. The page reads them on a worker when it opens and writes them back when an
// edit ends and when it closes.
//
// The orientation is locked at every start of the program. It unlocks when the pilot enters the
// unit's serial number digit by digit (the digit soft keys act on gOrientationLockItem), or when the
// unit itself reports bad orientation data; it then stays unlocked until the program restarts.
//
// Threads: the key panel's thread runs the knob and key handlers, the UI thread draws, the workers
// run the blocking AHRS commands. Fields a worker writes and the drawing reads are atomics.

#include "settings/choice_item.h"
#include "settings/formatted_integer_item.h"
#include "settings/read_only_item.h"
#include "settings/setup_list_page.h"
#include "settings/submenu_item.h"
#include "setup_pages/setup_worker.h"

#include <atomic>
#include <cstdint>

// "Indicated Roll" / "Accelerometer Roll": the unit's accelerometer roll. Unit 0, 1 or -1 (the data
// behind gAhrsData).
class AccelRollItem : public ReadOnlyItem {
public:
    explicit AccelRollItem(const wchar_t* label, int unit = -1) : ReadOnlyItem(label), unit_(unit) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    bool isEnabled() override;
    std::wstring valueTextNow() const;

private:
    int unit_;
};

// "Indicated Pitch" / "Accelerometer Pitch": atan(ax / sqrt(az² + ay²)) of the unit's last sensor
// packet.
class AccelPitchItem : public ReadOnlyItem {
public:
    explicit AccelPitchItem(const wchar_t* label, int unit = -1) : ReadOnlyItem(label), unit_(unit) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    bool isEnabled() override;
    std::wstring valueTextNow() const;

private:
    int unit_;
};

// "Orientation Lock": locked at construction; five digits entered with the soft keys.
class OrientationLockItem : public ReadOnlyItem {
public:
    OrientationLockItem(const wchar_t* label, int unit) : ReadOnlyItem(label), unit_(unit) {}

    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    bool isEnabled() override;
    bool isHidden() override;
    int select() override;
    void endEdit() override;

    // group 0: keys "01234", group 1: "56789"; key 0..4 within the group.
    void enterDigit(int group, int key);
    void previousDigit();
    void nextDigit();
    // Unlocks when the digits up to the cursor form the unit's serial number (only while locked).
    void checkOrientationCode();

    bool locked() const { return locked_.load(std::memory_order_relaxed); }
    int cursor() const { return cursor_.load(std::memory_order_relaxed); }
    // The text drawn now (during digit entry: the digits, the cursor's left off while gBlinkOn is 0).
    std::wstring valueTextNow();

private:
    int unit_;
    std::atomic<bool> locked_{true};
    std::atomic<int> digits_[5] = {0, 0, 0, 0, 0};
    std::atomic<int> cursor_{0};
};

// "Orientation": the mounting orientation, code byte at 453 and its complement at 454.
class OrientationItem : public ChoiceItem {
public:
    static constexpr int kNotSet = 238;

    OrientationItem(const wchar_t* label, int unit);

    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    bool isEnabled() override { return valueRead(); }
    bool isHidden() override;
    void increment() override;
    void decrement() override;
    int select() override;
    void endEdit() override;

    // Blocking (workers): reads the pair from the unit; writes it when changed, then pulses the
    // unit's restart request for 5000 ms (the worker pauses meanwhile; a stop ends the pulse early).
    void read();
    void write(SetupWorker& worker);

    bool valueRead() const { return valueRead_.load(std::memory_order_relaxed); }
    bool changed() const { return changed_.load(std::memory_order_relaxed); }
    void setLocked(bool locked) { locked_.store(locked, std::memory_order_relaxed); }
    bool locked() const { return locked_.load(std::memory_order_relaxed); }
    bool writing() const { return worker_.running(); }

private:
    int unit_;
    std::atomic<bool> valueRead_{false};
    std::atomic<bool> changed_{false};
    std::atomic<bool> locked_{true};
    SetupWorker worker_;  // last: ends before the fields it uses go
};

// "Roll Adjustment", "Pitch Adjustment", "Yaw Adjustment", "Magnetometer Yaw Offset": an angle word
// in tenths of a degree. Limited: -30.0 to 30.0, held at the ends; otherwise -180.0 to 179.9,
// wrapping.
class AngleAdjustmentItem : public FormattedIntegerItem {
public:
    AngleAdjustmentItem(const wchar_t* label, std::uint16_t address, int unit, const wchar_t* positive,
                        const wchar_t* negative, bool limited);

    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void increment() override;
    void decrement() override;
    bool isEnabled() override { return valueRead(); }
    void endEdit() override;

    // Blocking (workers).
    void read();
    bool write();

    bool valueRead() const { return valueRead_.load(std::memory_order_relaxed); }
    bool changed() const { return changed_.load(std::memory_order_relaxed); }
    void clearChanged() { changed_.store(false, std::memory_order_relaxed); }
    std::uint16_t address() const { return address_; }
    bool writing() const { return worker_.running(); }
    std::wstring valueTextNow() const;

private:
    std::uint16_t address_;
    int unit_;
    const wchar_t* positive_;
    const wchar_t* negative_;
    std::atomic<bool> valueRead_{false};
    std::atomic<bool> changed_{false};
    SetupWorker worker_;  // last
};

// "Set AHRS #n Orientation", "Set Magnetometer #n Orientation": hidden without an output port to the
// unit or below its software 0.50.
class AhrsSubmenuItem : public SubmenuItem {
public:
    AhrsSubmenuItem(const wchar_t* label, int unit, SetupPage* page) : SubmenuItem(label, page), unit_(unit) {}
    bool isHidden() override;

private:
    int unit_;
};

class AhrsAdjustmentPage : public SetupListPage {
public:
    AhrsAdjustmentPage(int unit, int left, int top, int right, int bottom);

    void draw(host::DrawContext& dc) override;
    void activate() override;
    void deactivate() override;

    int unit() const { return unit_; }
    AccelRollItem* rollItem() const { return roll_; }
    AccelPitchItem* pitchItem() const { return pitch_; }
    OrientationLockItem* lockItem() const { return lock_; }
    OrientationItem* orientationItem() const { return orientation_; }
    AngleAdjustmentItem* adjustment(int axis) const { return adjustments_[axis]; }
    // The page's read/write worker (tests wait for it).
    const SetupWorker& worker() const { return worker_; }

private:
    int unit_;
    AccelRollItem* roll_;
    AccelPitchItem* pitch_;
    OrientationLockItem* lock_;
    OrientationItem* orientation_;
    AngleAdjustmentItem* adjustments_[3];
    SetupWorker worker_;  // last
};

// The lock item of the adjustment page shown last (null before one was shown).
extern std::atomic<OrientationLockItem*> gOrientationLockItem;
// The digit soft keys' work, on gOrientationLockItem (nothing without one).
void checkOrientationCode();
