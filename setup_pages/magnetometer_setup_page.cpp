/*
 * Drives the magnetometer lines of the AHRS maintenance list from the per-unit state that
 * ahrsUnitFor returns, treating a null unit as absent everywhere. Slow reads and writes of unit
 * parameters run on SetupWorker threads started from activate, draw, deactivate and start. Drawing
 * polls atomics that the items share with those threads. The roll/pitch item steps a small state
 * machine on each draw from the unit's status byte, and raises a done flag that makes the page
 * read the measured pitch again. Every deadline is a tick value in which 0 means "no deadline".
 */
#include "setup_pages/magnetometer_setup_page.h"

#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "sensors/ahrs_calibration_image.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"
#include "sensors/mag_cal_page.h"
#include "settings/item_list.h"
#include "settings/maintenance_settings.h"
#include "setup_pages/ahrs_adjustment_page.h"
#include "setup_pages/ahrs_item_support.h"

#include <cmath>
#include <cstdlib>

namespace {

// This region range is passed to every worker started in this file.
constexpr int kMagSetupRegionFirst = 1224;
constexpr int kMagSetupRegionLast = 1227;
const host::Colour kMagRed = host::rgb(255, 0, 0);
const host::Colour kMagYellow = host::rgb(255, 255, 0);
const host::Colour kMagGreen = host::rgb(0, 255, 0);

const char kMagInterferenceHelp[] = "Magnetic interference detected at magnetometer location.";

// The difference is read as a signed 32-bit number, so the test still holds across a wrap of the
// tick counter, as long as the two ticks are less than 2^31 apart.
bool tickReached(host::Tick now, host::Tick deadline) { return static_cast<std::int32_t>(now - deadline) >= 0; }

}  // namespace

std::uint8_t magnetometerStatusByte(int unit)
{
    const AhrsUnit* u = ahrsUnitFor(unit);
    // Returning 0 for a missing unit makes both status bits read clear, so the roll/pitch line
    // shows "None - Select to set".
    return u == nullptr ? 0 : u->magnetometerData().extra[0];
}

// ---- Roll/pitch auto-set ----

std::wstring MagRollPitchItem::updateAndText()
{
    const std::uint8_t status = magnetometerStatusByte(unit_);
    int s = state();
    // While bit 1 (auto-set running) is set, the state is forced to In progress and the start
    // timeout is dropped.
    if (status & 0x02) {
        s = kInProgress;
        deadline_.store(0, kRelaxed);
    } else if (s == kInProgress) {
        s = kDone;
        done_.store(true, kRelaxed);
    } else if (s == kStarting) {
        // If the unit never reports the run before the start deadline, the run counts as failed.
        // Done and Failed states persist until start is called again.
        const host::Tick deadline = deadline_.load(kRelaxed);
        if (deadline != 0 && tickReached(host::tick(), deadline)) {
            s = kFailedToStart;
            deadline_.store(0, kRelaxed);
        }
    }
    setState(s);
    switch (s) {
    case kStarting: return L"Starting...";
    case kInProgress: return L"In progress...";
    case kDone: return L"Done.";
    case kFailedToStart: return L"Failed to start.";
    // Only the idle state reaches here. Its text depends on bit 0 (roll/pitch set).
    default: return (status & 0x01) ? L"Valid - Select to change" : L"None - Select to set";
    }
}

void MagRollPitchItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, updateAndText());
}

void MagRollPitchItem::start()
{
    setState(kStarting);
    host::Tick deadline = host::tick() + 5000;
    // Zero means "no deadline", so a sum that wraps to exactly 0 is moved to 1. The same guard
    // appears in MagCalDataItem.
    if (deadline == 0) deadline = 1;
    deadline_.store(deadline, kRelaxed);
    const int unit = unit_;
    // The worker captures only the unit number, so the write itself does not touch this item.
    worker_.start(
        "Mag Auto Set",
        [unit](SetupWorker&) {
            if (AhrsUnit* u = ahrsUnitFor(unit)) u->writeParameterByteOnce(ahrsparam::kMagAutoSet, 1);
        },
        kMagSetupRegionFirst, kMagSetupRegionLast);
}

std::optional<std::wstring> MagRollPitchItem::statusText()
{
    // The limit is inclusive on both signs. For example, a measured pitch of 601 or -601 shows the
    // warning, while 600 does not.
    if (std::abs(measuredPitch()) >= kPitchLimitTenths)
        return std::wstring(L"Magnetometer Pitch Limit Exceeded - Check Mounting");
    return std::nullopt;
}

const char* MagRollPitchItem::helpText()
{
    // Help is suppressed while the pitch warning occupies the status line.
    return std::abs(measuredPitch()) >= kPitchLimitTenths ? nullptr : ActionItem::helpText();
}

// ---- The set-up page ----

MagnetometerSetupPage::MagnetometerSetupPage(int unit, int left, int top, int right, int bottom)
    : SetupListPage(new ItemList(true), left, top, right, bottom), unit_(unit)
{
    yawOffset_ = new AngleAdjustmentItem(L"Magnetometer Yaw Offset", ahrsparam::kMagnetometerYawOffset, unit,
                                         L"Right", L"Left", false);
    yawOffset_->setHelpText("This setting is normally set to 0.0.  This manual setting is used if the magnetometer "
                            "is mounted offset to the airplane centerline.  See manual.");
    rollPitch_ = new MagRollPitchItem(L"Magnetometer Roll/Pitch", unit);
    rollPitch_->setHelpText("Use this function to automatically set the magnetometer roll and pitch.");
    items()->add(yawOffset_);
    items()->add(rollPitch_);
}

void MagnetometerSetupPage::activate()
{
    SetupListPage::activate();
    // The yaw offset and measured pitch are read off the drawing thread. tenths starts at the
    // current pitch, and only a successful read replaces it.
    worker_.start(
        "Mag Setup Read",
        [this](SetupWorker&) {
            yawOffset_->read();
            int tenths = rollPitch_->measuredPitch();
            if (readAhrsParameterAngle(unit_, ahrsparam::kMagnetometerPitch, tenths)) rollPitch_->setMeasuredPitch(tenths);
        },
        kMagSetupRegionFirst, kMagSetupRegionLast);
}

void MagnetometerSetupPage::draw(host::DrawContext& dc)
{
    // A finished reader is joined before a new one can start. The done flag is only taken while no
    // reader runs, so a run that ends during a read is picked up on a later frame.
    if (pitchReader_.started() && !pitchReader_.running()) pitchReader_.join();
    if (!pitchReader_.running() && rollPitch_->takeDone()) {
        pitchReader_.start(
            "Mag Pitch Read",
            [this](SetupWorker&) {
                int tenths = rollPitch_->measuredPitch();
                if (readAhrsParameterAngle(unit_, ahrsparam::kMagnetometerPitch, tenths))
                    rollPitch_->setMeasuredPitch(tenths);
            },
            kMagSetupRegionFirst, kMagSetupRegionLast);
    }
    SetupListPage::draw(dc);
}

void MagnetometerSetupPage::deactivate()
{
    // The yaw offset is written in the background when the page is left, and before the base page
    // deactivates.
    worker_.start("Mag Setup Write", [this](SetupWorker&) { yawOffset_->write(); }, kMagSetupRegionFirst,
                  kMagSetupRegionLast);
    SetupListPage::deactivate();
}

// ---- Field strength ----

MagFieldStrengthItem::Look MagFieldStrengthItem::look(const std::int16_t raw[3], bool rangeColours, bool lowMfs)
{
    Look l;
    // Doubles are used so the squares of int16 readings cannot overflow. For example, (3000, 0,
    // 4000) gives 5000, which is red with the stray-field suffix. (1200, 1600, 2000) gives 2828,
    // which is green. The yellow bands run from the lower limit to 2199 and from 3801 to 4200.
    const double x = raw[0], y = raw[1], z = raw[2];
    l.field = static_cast<int>(std::sqrt(x * x + y * y + z * z));
    const wchar_t* suffix = L"";
    if (rangeColours) {
        // With lowMfs, the red lower bound drops from 1800 to 1000, widening the lower yellow
        // band.
        const int lower = lowMfs ? 1000 : 1800;
        if (l.field < lower || l.field > 4200) {
            l.colour = 0;
            suffix = L" - Stray Fields Near Mag";
        } else if (l.field >= 2200 && l.field <= 3800) {
            l.colour = 2;
        } else {
            l.colour = 1;
        }
    }
    l.text = host::format(L"%d%s", l.field, suffix);
    return l;
}

bool MagFieldStrengthItem::isEnabled() { return ahrsSensorCurrent(unit_); }

bool MagFieldStrengthItem::isHidden()
{
    const AhrsUnit* u = ahrsUnitFor(unit_);
    return u == nullptr || !u->hasReadPort() || SetupItem::isHidden();
}

void MagFieldStrengthItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const AhrsUnit* u = ahrsUnitFor(unit_);
    if (u == nullptr) return;
    const MagnetometerData m = u->magnetometerData();
    // Range colours apply only to units whose software is below 0.50.
    const Look l = look(m.raw, ahrsUnitVersionBelow(unit_, 0, 50), gLowMfs.load(kRelaxed) != 0);
    // A colour of -1 leaves the text colour unchanged.
    if (l.colour >= 0) dc.setTextColour(l.colour == 0 ? kMagRed : l.colour == 1 ? kMagYellow : kMagGreen);
    drawValueText(dc, valueRect, l.text);
}

const char* MagFieldStrengthItem::helpText()
{
    const AhrsUnit* u = ahrsUnitFor(unit_);
    return u != nullptr && u->interferenceCounter() != 0 ? kMagInterferenceHelp : nullptr;
}

// ---- Calibration status ----

bool MagCalStatusItem::isEnabled() { return ahrsUnitCurrent(unit_); }

bool MagCalStatusItem::isHidden()
{
    const AhrsUnit* u = ahrsUnitFor(unit_);
    return u == nullptr || !u->hasReadPort() || SetupItem::isHidden();
}

std::wstring MagCalStatusItem::valueTextNow() const
{
    const AhrsUnit* u = ahrsUnitFor(unit_);
    // A missing unit, or one whose data is not current, is reported as "Valid".
    if (u == nullptr || !ahrsUnitCurrent(unit_)) return L"Valid";
    const AhrsData d = u->snapshot();
    if (d.fineMagCalInProgress) return L"IN PROGRESS";
    if (d.fineMagCalFailed) return L"INVALID - OVERLIMIT";
    if (d.invalidFineMagCal) {
        // This byte is consulted only when the snapshot flags an invalid fine calibration. Values
        // outside 0 to 2 show plain "INVALID".
        switch (u->calibrationValidByte.load(kRelaxed)) {
        case 0: return L"INVALID - INCOMPLETE";
        case 1: return L"INVALID - OVERLIMIT";
        case 2: return L"INVALID - INSUFFICIENT";
        default: return L"INVALID";
        }
    }
    return u->interferenceCounter() != 0 ? L"Valid - Poor Accuracy" : L"Valid";
}

void MagCalStatusItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueTextNow());
}

// Both the increment and the select action open the calibration procedure for this unit.
void MagCalStatusItem::increment() { openMagCalPage(unit_); }

int MagCalStatusItem::select()
{
    openMagCalPage(unit_);
    return 1;
}

const char* MagCalStatusItem::helpText()
{
    const AhrsUnit* u = ahrsUnitFor(unit_);
    return u != nullptr && u->interferenceCounter() != 0 ? kMagInterferenceHelp : nullptr;
}

// ---- Calibration data sync ----

std::wstring MagCalDataItem::valueTextNow()
{
    const int verdict = getMagCalSyncState(unit_);
    const AhrsUnit* u = ahrsUnitFor(unit_);
    // A missing unit and negative progress both read as 0%.
    std::int32_t p = u == nullptr ? -1 : u->copyProgress();
    if (p < 0) p = 0;
    const host::Tick now = host::tick();
    // While the copy thread runs below 100%, each draw pushes the deadline 10000 ticks ahead. So
    // "Transferring..." stays up until 10000 ticks after the thread was last seen running short of
    // completion.
    if (p < 100 && u != nullptr && u->copyThreadRunning()) {
        host::Tick deadline = now + 10000;
        if (deadline == 0) deadline = 1;
        deadline_.store(deadline, kRelaxed);
    }
    const host::Tick deadline = deadline_.load(kRelaxed);
    if (deadline != 0 && !tickReached(now, deadline)) return host::format(L"Transferring... %d%%", p);
    // Once the deadline passes, it is cleared, so later draws go straight to the verdict.
    deadline_.store(0, kRelaxed);
    switch (verdict) {
    case kMagCalNone: return L"Unknown - Check other displays";
    case kMagCalNoCalibration: return L"No calibration data";
    case kMagCalValid: return L"Valid";
    case kMagCalNewerElsewhere:
        // Units below software 0.54 cannot take the update.
        return ahrsUnitVersionBelow(unit_, 0, 54) ? L"Needs software update" : L"Update - Change to Update";
    case kMagCalConflict: return L"Mismatch - Change to Send";
    // An unknown verdict yields an empty text, which drawValue leaves undrawn.
    default: return L"";
    }
}

void MagCalDataItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const std::wstring text = valueTextNow();
    if (!text.empty()) drawValueText(dc, valueRect, text);
}

void MagCalDataItem::start()
{
    // Setting the deadline before the sync starts makes "Transferring... 0%" show at once, before
    // the copy thread is seen.
    host::Tick deadline = host::tick() + 10000;
    if (deadline == 0) deadline = 1;
    deadline_.store(deadline, kRelaxed);
    syncMagCalData(unit_);
}

// The line is hidden for units below software 0.52.
bool MagCalDataItem::isHidden() { return ahrsUnitVersionBelow(unit_, 0, 52) || SetupItem::isHidden(); }

MagCalDataPage::MagCalDataPage(int left, int top, int right, int bottom)
    : SetupListPage(new ItemList(true), left, top, right, bottom)
{
    static const char kHelp[] =
        "Status of shared magnetometer calibration data.  If the line says Update, push the knob to request data "
        "from another AHRS in the system.  If the line says Mismatch, find the AHRS with the correct data on any "
        "display in the system and push the knob on its line to send its data to this AHRS.  If this can't be "
        "determined, the Magnetometer Calibration procedure should be repeated.";
    auto* one = new MagCalDataItem(L"AHRS-1 Mag Cal Data", 0);
    auto* two = new MagCalDataItem(L"AHRS-2 Mag Cal Data", 1);
    one->setHelpText(kHelp);
    two->setHelpText(kHelp);
    items()->add(one);
    items()->add(two);
}

bool MagCalSyncItem::synchronized()
{
    // Slots 0 and 1 are checked. None, no calibration data and valid all count as synchronized;
    // only "newer elsewhere" or "conflict" in either slot fails.
    for (int slot = 0; slot < 2; ++slot) {
        const int v = getMagCalSyncState(slot);
        if (v == kMagCalNewerElsewhere || v == kMagCalConflict) return false;
    }
    return true;
}

void MagCalSyncItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    if (synchronized()) {
        drawValueText(dc, valueRect, L"OK");
        return;
    }
    dc.setTextColour(kMagRed);
    drawValueText(dc, valueRect, L"Not Synchronized");
}
