/*
 * Builds one AHRS unit's adjustment page and its lines. The page reads live accelerometer roll and
 * pitch, and offers the orientation lock with digit entry, the mounting orientation choice and
 * three angle adjustments kept in the unit's parameter memory. activate publishes the lock item
 * through gOrientationLockItem and starts a worker that reads the orientation and adjustments.
 * Ending an edit starts the edited item's own worker to write it. deactivate writes everything
 * back and, if an adjustment changed, raises the unit's restart request. draw copies the lock
 * state onto the orientation line every frame, so the orientation cannot be edited while the page
 * is locked.
 */
#include "setup_pages/ahrs_adjustment_page.h"

#include "app/menus/main_menu.h"
#include "app/menus/run_time_menus.h"
#include "base/frame_flags.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "menus/menu_engine.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"
#include "settings/item_list.h"
#include "settings/option_list.h"
#include "setup_pages/ahrs_item_support.h"
#include "setup_pages/setup_menu_actions.h"

#include <cmath>

// Stored with release in activate; the soft key functions load it with acquire, so they act on the
// lock item of the page shown last.
std::atomic<OrientationLockItem*> gOrientationLockItem{nullptr};

namespace {

// 180/π, which converts the unit's radians to degrees.
constexpr double kAdjRadToDeg = 57.29577951308232;
// FAULT.LOG ranges of the page's workers.
constexpr int kAdjustRegionFirst = 1220;
constexpr int kAdjustRegionLast = 1223;

// Red marks a locked orientation or one that is NOT SET; green marks an unlocked one.
const host::Colour kAdjRed = host::rgb(255, 0, 0);
const host::Colour kAdjGreen = host::rgb(0, 255, 0);

// "12.5° Right": the absolute value, the degree sign and the side word.
std::wstring sidedDegrees(double degrees, const wchar_t* positive, const wchar_t* negative, const wchar_t* level)
{
    // Exactly zero takes the level word; for example, roll -12.5 gives "12.5° Left".
    const wchar_t* side = degrees > 0.0 ? positive : degrees < 0.0 ? negative : level;
    return host::format(L"%.1f\u00B0 %s", std::fabs(degrees), side);
}

}  // namespace

// ---- Accelerometer roll and pitch ----

std::wstring AccelRollItem::valueTextNow() const
{
    // Unit -1 reads the shared gAhrsData; a unit with no AhrsUnit falls back to a default
    // AhrsData.
    const AhrsData d = unit_ == -1 ? gAhrsData.snapshot()
                                   : (ahrsUnitFor(unit_) ? ahrsUnitFor(unit_)->snapshot() : AhrsData{});
    return sidedDegrees(d.accelRoll * kAdjRadToDeg, L"Right", L"Left", L"Level");
}

void AccelRollItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueTextNow());
}

bool AccelRollItem::isEnabled() { return ahrsUnitCurrent(unit_); }

std::wstring AccelPitchItem::valueTextNow() const
{
    const AhrsUnit* u = ahrsUnitFor(unit_);
    const MagnetometerData m = u ? u->magnetometerData() : MagnetometerData{};
    const double ax = m.acceleration[0], ay = m.acceleration[1], az = m.acceleration[2];
    // The pitch comes from the last magnetometer packet's accelerometer vector. For example, ax =
    // 1, ay = 0 and az = 1 gives atan(1) = 45° and "45.0° Up".
    const double across = std::sqrt(az * az + ay * ay);
    // The ax == 0 guard avoids 0/0 when the whole vector is zero; a nonzero ax over zero gives
    // atan(±infinity), which is ±90°.
    const double pitch = ax == 0.0 ? 0.0 : std::atan(ax / across);
    return sidedDegrees(pitch * kAdjRadToDeg, L"Up", L"Down", L"Level");
}

void AccelPitchItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueTextNow());
}

// Uses ahrsSensorCurrent, unlike roll, which uses ahrsUnitCurrent.
bool AccelPitchItem::isEnabled() { return ahrsSensorCurrent(unit_); }

// ---- Orientation lock ----

std::wstring OrientationLockItem::valueTextNow()
{
    if (locked()) {
        const AhrsUnit* u = ahrsUnitFor(unit_);
        // Drawing can unlock as a side effect: bad orientation data reported by the unit drops the
        // lock, and nothing here locks it again.
        if (u != nullptr && u->snapshot().badOrientationData) locked_.store(false, kRelaxed);
    }
    if (!isDigitEntryMenu()) return locked() ? L"Locked" : L"Unlocked";
    std::wstring text;
    const int c = cursor();
    // Shows the digits from the first through the cursor. The cursor digit is left off while
    // gBlinkOn is 0, so with digits 1, 2, 3 and the cursor at 2 the text blinks between "123" and
    // "12".
    for (int i = 0; i <= c && i < 5; ++i) {
        if (i == c && gBlinkOn.load(kRelaxed) == 0) break;
        text += static_cast<wchar_t>(L'0' + digits_[i].load(kRelaxed));
    }
    return text;
}

void OrientationLockItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const std::wstring text = valueTextNow();
    // The red or green colour applies only outside digit entry; digits use the default colour.
    if (!isDigitEntryMenu()) dc.setTextColour(locked() ? kAdjRed : kAdjGreen);
    drawValueText(dc, valueRect, text);
}

bool OrientationLockItem::isEnabled()
{
    const AhrsUnit* u = ahrsUnitFor(unit_);
    // Enabled only once the unit reports a non-negative identification, the serial number that
    // checkOrientationCode compares against.
    return u != nullptr && u->unitIdentification.load(kRelaxed) >= 0;
}

bool OrientationLockItem::isHidden() { return ahrsUnitVersionBelow(unit_, 0, 54) || SetupItem::isHidden(); }

int OrientationLockItem::select()
{
    // Entry restarts at the first digit, but the digits keep their earlier values until they are
    // overwritten.
    if (locked()) {
        cursor_.store(0, kRelaxed);
        showDigitEntryMenu();
    }
    return 0;
}

void OrientationLockItem::endEdit()
{
    if (locked()) {
        // Checks whatever has been entered so far before returning to the page menu.
        checkOrientationCode();
        showPageMenu();
    }
}

void OrientationLockItem::enterDigit(int group, int key)
{
    // For example, group 1 and key 2 give digit 7; any result outside 0..9 is ignored.
    const int digit = group * 5 + key;
    if (digit < 0 || digit > 9) return;
    digits_[cursor()].store(digit, kRelaxed);
}

void OrientationLockItem::previousDigit()
{
    const int c = cursor();
    // The cursor stops at 0, but the digit menu is shown again either way.
    if (c > 0) cursor_.store(c - 1, kRelaxed);
    showDigitEntryMenu();
}

void OrientationLockItem::nextDigit()
{
    // Checking before advancing lets a code unlock at any length. Once unlocked, the knob is
    // released and entry ends at once.
    checkOrientationCode();
    if (!locked()) {
        releaseKnob();
        showPageMenu();
        return;
    }
    const int c = cursor();
    // The cursor stops at 4, the last of the five digits.
    if (c < 4) cursor_.store(c + 1, kRelaxed);
    showDigitEntryMenu();
}

void OrientationLockItem::checkOrientationCode()
{
    if (!locked()) return;
    // Only the unit's own serial number unlocks: no fixed or derived code is built in.
    const AhrsUnit* u = ahrsUnitFor(unit_);
    if (u == nullptr) return;
    const std::int32_t serial = u->unitIdentification.load(kRelaxed);
    // A negative identification means the unit has not been identified, so nothing can match it.
    if (serial < 0) return;
    std::int32_t code = 0;
    // Builds a decimal number from the digits up to the cursor; for example, 0, 4, 2 with the
    // cursor at 2 gives 42, so leading zeros do not stop a match.
    for (int i = 0; i <= cursor() && i < 5; ++i) code = code * 10 + digits_[i].load(kRelaxed);
    if (code == serial) locked_.store(false, kRelaxed);
}

void checkOrientationCode()
{
    // Does nothing before any adjustment page has been shown.
    if (OrientationLockItem* item = gOrientationLockItem.load(kAcquire)) item->checkOrientationCode();
}

// ---- Orientation ----

namespace {

OptionList* makeOrientationOptions()
{
    // Values and labels are parallel arrays of 9 entries; the first pairs kNotSet with "NOT SET",
    // and the rest pair codes 0..7 with their mounting descriptions.
    static const int values[] = {OrientationItem::kNotSet, 0, 1, 2, 3, 4, 5, 6, 7};
    static const wchar_t* const labels[] = {
        L"NOT SET",
        L"Top Forward, Connector Right",
        L"Top Up, Connector Aft",
        L"Top Up, Connector Forward",
        L"Top Aft, Connector Right",
        L"Top Left, Connector Aft",
        L"Top Left, Connector Forward",
        L"Top Right, Connector Aft",
        L"Top Down, Connector Aft",
    };
    return new OptionList(9, values, labels);
}

}  // namespace

OrientationItem::OrientationItem(const wchar_t* label, int unit)
    : ChoiceItem(0, label, makeOrientationOptions(), 0, nullptr), unit_(unit)
{
}

void OrientationItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    // A NOT SET value is drawn in red.
    if (value() == kNotSet) dc.setTextColour(kAdjRed);
    ChoiceItem::drawValue(dc, valueRect);
}

bool OrientationItem::isHidden() { return ahrsUnitVersionBelow(unit_, 0, 54) || SetupItem::isHidden(); }

void OrientationItem::increment()
{
    // Turns are ignored while the lock is on or before the unit's value has been read; any
    // accepted turn marks the line for writing.
    if (locked() || !valueRead()) return;
    ChoiceItem::increment();
    changed_.store(true, kRelaxed);
}

void OrientationItem::decrement()
{
    if (locked() || !valueRead()) return;
    ChoiceItem::decrement();
    changed_.store(true, kRelaxed);
}

int OrientationItem::select()
{
    // Returns 0 to allow editing. Otherwise it releases the knob and returns 1.
    if (!locked() && valueRead()) return 0;
    releaseKnob();
    return 1;
}

void OrientationItem::endEdit()
{
    // Writes on the item's own worker only after a change, so just opening and closing the line
    // sends nothing.
    if (!valueRead() || !changed()) return;
    worker_.start("AHRS Orientation", [this](SetupWorker& w) { write(w); }, kAdjustRegionFirst,
                  kAdjustRegionLast);
}

void OrientationItem::read()
{
    AhrsUnit* u = ahrsUnitFor(unit_);
    std::uint8_t b[2] = {};
    if (u == nullptr || !u->readParameterMemory(ahrsparam::kOrientation, 2, b)) return;
    // The byte pair is valid only when the code is 0..7 and the second byte is its bitwise
    // complement; for example, 3 and 0xFC give 3, and anything else gives kNotSet. A failed read
    // leaves the value and valueRead_ untouched.
    const int code = b[0] <= 7 && b[1] == static_cast<std::uint8_t>(~b[0]) ? b[0] : kNotSet;
    setValue(code);
    valueRead_.store(true, kRelaxed);
    changed_.store(false, kRelaxed);
}

void OrientationItem::write(SetupWorker& worker)
{
    if (!valueRead() || !changed()) return;
    AhrsUnit* u = ahrsUnitFor(unit_);
    if (u == nullptr) return;
    const int v = value();
    // NOT SET is written as kNotSet in both bytes, not as a code and its complement.
    const auto first = static_cast<std::uint8_t>(v == kNotSet ? kNotSet : v);
    const auto second = static_cast<std::uint8_t>(v == kNotSet ? kNotSet : static_cast<std::uint8_t>(~first));
    // changed_ is cleared only on a successful write, but the restart pulse below runs whether or
    // not the write succeeded.
    if (writeAhrsParameterPair(*u, ahrsparam::kOrientation, first, second)) changed_.store(false, kRelaxed);
    // The unit takes a new orientation at its next start: ask it to restart for 5 s.
    u->restartAfterChange.store(0, kRelaxed);
    u->restartRequest.store(1, kRelaxed);
    // The request is held high only for this pause, unlike deactivate, which leaves it set.
    worker.pause(5000);
    u->restartRequest.store(0, kRelaxed);
}

// ---- Angle adjustments ----

AngleAdjustmentItem::AngleAdjustmentItem(const wchar_t* label, std::uint16_t address, int unit,
                                         const wchar_t* positive, const wchar_t* negative, bool limited)
    : FormattedIntegerItem(0, label, L"%.1f", 0.1f, 1, limited ? -300 : -1800, limited ? 300 : 1799, 0, nullptr),
      address_(address), unit_(unit), positive_(positive), negative_(negative)
{
}

std::wstring AngleAdjustmentItem::valueTextNow() const
{
    // The value is in tenths of a degree; a magnitude under 0.05° shows no side word, and -25
    // gives "2.5° Left".
    const double degrees = value() * 0.1;
    const wchar_t* side = degrees >= 0.05 ? positive_ : degrees <= -0.05 ? negative_ : L"";
    return host::format(L"%.1f\u00B0 %s", std::fabs(degrees), side);
}

void AngleAdjustmentItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueTextNow());
}

void AngleAdjustmentItem::increment()
{
    if (!valueRead()) return;
    // Marked changed even when the value is held at a limit and does not move.
    changed_.store(true, kRelaxed);
    // Only the unlimited range reaches 1799, so wrapping to -1800 applies there; the limited range
    // tops out at 300.
    if (value() == 1799)
        setValue(-1800);
    else
        IntegerItem::increment();
}

void AngleAdjustmentItem::decrement()
{
    if (!valueRead()) return;
    changed_.store(true, kRelaxed);
    if (value() == -1800)
        setValue(1799);
    else
        IntegerItem::decrement();
}

void AngleAdjustmentItem::endEdit()
{
    // Unlike the orientation line, an adjustment is written on every edit end once read, changed
    // or not.
    if (!valueRead()) return;
    worker_.start("AHRS Adjust", [this](SetupWorker&) { write(); }, kAdjustRegionFirst, kAdjustRegionLast);
}

void AngleAdjustmentItem::read()
{
    // Starts from the current value, so a failed read keeps it and leaves valueRead_ false.
    int tenths = value();
    if (!readAhrsParameterAngle(unit_, address_, tenths)) return;
    setValue(tenths);
    valueRead_.store(true, kRelaxed);
}

bool AngleAdjustmentItem::write()
{
    // Nothing is written before a successful read, so a default value is never sent to the unit.
    if (!valueRead()) return false;
    return writeAhrsParameterAngle(unit_, address_, value());
}

// ---- Submenu lines ----

bool AhrsSubmenuItem::isHidden()
{
    const AhrsUnit* u = ahrsUnitFor(unit_);
    // Hidden without a unit, without a port to write to it, or below software 0.50.
    return u == nullptr || !u->hasWritePort() || ahrsUnitVersionBelow(unit_, 0, 50) || SetupItem::isHidden();
}

// ---- The page ----

AhrsAdjustmentPage::AhrsAdjustmentPage(int unit, int left, int top, int right, int bottom)
    : SetupListPage(new ItemList(true), left, top, right, bottom), unit_(unit)
{
    roll_ = new AccelRollItem(L"Indicated Roll", unit);
    roll_->setHelpText("This line displays the roll computed by the AHRS after all adjustments.");
    pitch_ = new AccelPitchItem(L"Indicated Pitch", unit);
    pitch_->setHelpText("This line displays the pitch computed by the AHRS after all adjustments.");
    lock_ = new OrientationLockItem(L"Orientation Lock", unit);
    lock_->setHelpText("The orientation is locked at power up of the display unit if it's valid.  Changing this "
                       "setting will prompt for the unlock code, which is the serial number of the AHRS.");
    orientation_ = new OrientationItem(L"Orientation", unit);
    orientation_->setHelpText(
        "Set this to match the AHRS mounting orientation.  The AHRS must be restarted for this setting to take "
        "effect.  The setting will be locked when the display unit is turned off or rebooted.  It may be unlocked "
        "by following the instructions on the AHRS.  WARNING: AN INCORRECT SETTING MAY NOT BE OBVIOUS AND CAN "
        "CAUSE REVERSED OR INACCURATE ROLL/PITCH/YAW INDICATIONS.");
    adjustments_[0] = new AngleAdjustmentItem(L"Roll Adjustment", ahrsparam::kRollAdjustment, unit, L"Right", L"Left", true);
    adjustments_[0]->setHelpText("Adjusts the AHRS to match the current roll angle of the airplane.  CAUTION: Fine "
                                 "Magnetometer Calibration required if this setting is changed.");
    adjustments_[1] = new AngleAdjustmentItem(L"Pitch Adjustment", ahrsparam::kPitchAdjustment, unit, L"Up", L"Down", true);
    adjustments_[1]->setHelpText("Adjusts the AHRS to match the current pitch angle of the airplane.  CAUTION: Fine "
                                 "Magnetometer Calibration required if this setting is changed.");
    adjustments_[2] = new AngleAdjustmentItem(L"Yaw Adjustment", ahrsparam::kYawAdjustment, unit, L"Right", L"Left", true);
    adjustments_[2]->setHelpText(
        "Adjusts the AHRS to align it with the direction of flight.  If the AHRS is pointing right of the aircraft "
        "centerline, set this to a right adjustment.  When correct, moving the nose up or down should cause the "
        "AHRS to show only a pitch change when the wings are level.  CAUTION: Fine Magnetometer Calibration "
        "required if this setting is changed.");
    // Items are added in display order: live readings first, then lock, orientation and the three
    // adjustments.
    items()->add(roll_);
    items()->add(pitch_);
    items()->add(lock_);
    items()->add(orientation_);
    for (AngleAdjustmentItem* a : adjustments_) items()->add(a);
}

void AhrsAdjustmentPage::draw(host::DrawContext& dc)
{
    // Copying the lock state every frame keeps the orientation line read-only for as long as the
    // lock is on.
    orientation_->setLocked(lock_->locked());
    SetupListPage::draw(dc);
}

void AhrsAdjustmentPage::activate()
{
    // Published before activation, so soft keys pressed on this page reach its own lock item.
    gOrientationLockItem.store(lock_, kRelease);
    // Cleared on each opening, so the restart raised in deactivate reflects only edits made during
    // this visit.
    for (AngleAdjustmentItem* a : adjustments_) a->clearChanged();
    SetupListPage::activate();
    // The unit's parameter reads block, so they run on the page worker rather than on the UI
    // thread.
    worker_.start(
        "AHRS Adjust Read",
        [this](SetupWorker&) {
            orientation_->read();
            for (AngleAdjustmentItem* a : adjustments_) a->read();
        },
        kAdjustRegionFirst, kAdjustRegionLast);
}

void AhrsAdjustmentPage::deactivate()
{
    worker_.start(
        "AHRS Adjust Write",
        [this](SetupWorker& w) {
            orientation_->write(w);
            bool anyChanged = false;
            for (AngleAdjustmentItem* a : adjustments_) {
                // write does not clear changed_, so any adjustment edited during the visit counts,
                // whether its write succeeded or not.
                a->write();
                anyChanged = anyChanged || a->changed();
            }
            if (anyChanged) {
                // Held until the unit acknowledges it.
                AhrsUnit* u = ahrsUnitFor(unit_);
                if (u != nullptr) {
                    // Unlike the orientation pulse, restartAfterChange is 1 here and the request
                    // is left raised.
                    u->restartAfterChange.store(1, kRelaxed);
                    u->restartRequest.store(1, kRelaxed);
                }
            }
        },
        kAdjustRegionFirst, kAdjustRegionLast);
    // The base deactivate runs after the write worker has been started.
    SetupListPage::deactivate();
}

// ---- The digit soft keys ----

int orientationCodeDigitKey(int index)
{
    // Group 0 holds digits 0-4 and group 1 digits 5-9; every key handler returns 0 and does
    // nothing without a published lock item.
    if (OrientationLockItem* item = gOrientationLockItem.load(kAcquire)) item->enterDigit(0, index);
    return 0;
}

int orientationCodeHighDigitKey(int index)
{
    if (OrientationLockItem* item = gOrientationLockItem.load(kAcquire)) item->enterDigit(1, index);
    return 0;
}

int orientationCodePrevDigit(int)
{
    if (OrientationLockItem* item = gOrientationLockItem.load(kAcquire)) item->previousDigit();
    return 0;
}

int orientationCodeNextDigit(int)
{
    if (OrientationLockItem* item = gOrientationLockItem.load(kAcquire)) item->nextDigit();
    return 0;
}
