/*
 * Keeps eight airspeed calibration points, each an indicated speed and a correction held in
 * atomics bound to setting items, and turns them into a sorted table that readers copy through a
 * sequence counter and interpolate in applyAirspeedCorrection. The page draws the points as a
 * table over the flight display and runs the flight-test wizard. The soft-key functions at the end
 * find the page through gCurrentSetupPage and call its key handlers. draw() also drives the
 * wizard: after drawing it calls runWizard, which ends a leg after 30 s and, after the second leg,
 * stores the measured point. Edits reach the published table when deactivate rebuilds it.
 */
#include "setup_pages/tas_corrections_page.h"

#include "app/menus/main_menu.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "engine/interpolation.h"
#include "sensors/ahrs_combination.h"
#include "sensors/ahrs_menu_actions.h"
#include "sensors/airspeed_conversions.h"
#include "sensors/gps_receivers.h"
#include "settings/settings_store.h"
#include "settings/setup_menu_state.h"
#include "settings/units.h"
#include "setup_pages/setup_page_menus.h"

#include "host/draw_context.h"
#include "host/font.h"
#include "host/format.h"
#include "host/memory_order.h"

#include <atomic>
#include <cmath>

// The editable points, changed by the page's items through their bound pointers; the published
// arrays below are copied from these by rebuildTasCorrectionTable.
std::atomic<int> gTasCalIas[kTasCalPoints];
std::atomic<int> gTasCalCorrection[kTasCalPoints];
std::atomic<std::int32_t> gTasCorrectionSpeeds[kTasCalPoints];
std::atomic<std::int32_t> gTasCorrectionValues[kTasCalPoints];
std::atomic<std::int32_t> gTasCorrectionCount{0};
// Even while the table is stable, odd while a rebuild writes it; readers retry while it is odd or
// has moved.
std::atomic<std::uint32_t> gTasCorrectionSequence{0};

namespace {

constexpr wchar_t kTasCalFailedText[] = L"Airspeed calibration failed: no data.";
// About 0.05925, so a stored 1000 (100 ft/s) becomes about 59.25 knots.
constexpr double kTasFeetPerSecondTenthsToKnots = 0.1 * 3600.0 * 0.00016457884;

TasCorrectionsPage* activeTasPage()
{
    // Null while the current setup page is any other page, so the soft keys then do nothing.
    return dynamic_cast<TasCorrectionsPage*>(gCurrentSetupPage.load(kAcquire));
}

}  // namespace

// ---- The published table ----

void rebuildTasCorrectionTable()
{
    // Works on local copies so the published arrays are written only once the order is final.
    std::int32_t speeds[kTasCalPoints];
    std::int32_t values[kTasCalPoints];
    std::int32_t count = 0;
    for (int i = 0; i < kTasCalPoints; ++i) {
        speeds[i] = gTasCalIas[i].load(kRelaxed);
        values[i] = gTasCalCorrection[i].load(kRelaxed);
        // Only positive speeds count; a point whose speed is 0 or below is treated as empty.
        if (speeds[i] > 0) ++count;
    }
    // Bubble passes until nothing moves: non-empty points by ascending speed (equal speeds keep
    // their order), empty points after them in point order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int j = 0; j < kTasCalPoints - 1; ++j) {
            // Moves a point forward when it is non-empty and either slower than its neighbour or
            // its neighbour is empty. Two empty points never swap, so empties keep their order.
            // Example: {0, 900, 0, 600} passes through {900, 0, 600, 0} and {900, 600, 0, 0} to
            // {600, 900, 0, 0}, with count 2.
            if (speeds[j + 1] > 0 && (speeds[j + 1] < speeds[j] || speeds[j] <= 0)) {
                std::swap(speeds[j], speeds[j + 1]);
                std::swap(values[j], values[j + 1]);
                swapped = true;
            }
        }
    }
    // One writer (the UI thread): odd sequence while the entries change.
    const std::uint32_t seq = gTasCorrectionSequence.load(kRelaxed);
    gTasCorrectionSequence.store(seq + 1, kRelaxed);
    // Orders the odd value ahead of the entry stores: a reader that sees any new entry, after its
    // own acquire fence, also sees the sequence moved and retries.
    std::atomic_thread_fence(kRelease);
    for (int i = 0; i < kTasCalPoints; ++i) {
        gTasCorrectionSpeeds[i].store(speeds[i], kRelaxed);
        gTasCorrectionValues[i].store(values[i], kRelaxed);
    }
    gTasCorrectionCount.store(count, kRelaxed);
    // The release store publishes every entry and the count to a reader whose acquire load sees
    // seq + 2.
    gTasCorrectionSequence.store(seq + 2, kRelease);
}

void readTasCorrectionTable(TasCorrectionTable& out)
{
    for (;;) {
        const std::uint32_t before = gTasCorrectionSequence.load(kAcquire);
        // Spins without yielding while a rebuild is in progress.
        if (before & 1u) continue;
        for (int i = 0; i < kTasCalPoints; ++i) {
            out.speeds[i] = gTasCorrectionSpeeds[i].load(kRelaxed);
            out.values[i] = gTasCorrectionValues[i].load(kRelaxed);
        }
        out.count = gTasCorrectionCount.load(kRelaxed);
        // Pairs with the writer's release fence, so a copy that mixed old and new entries shows a
        // changed sequence.
        std::atomic_thread_fence(kAcquire);
        // An unchanged, even sequence means no rebuild overlapped the copy.
        if (gTasCorrectionSequence.load(kRelaxed) == before) break;
    }
    // Keeps count within 0 to kTasCalPoints whatever was loaded, so callers can index with it.
    if (out.count < 0) out.count = 0;
    if (out.count > kTasCalPoints) out.count = kTasCalPoints;
}

float applyAirspeedCorrection(float v)
{
    TasCorrectionTable t;
    readTasCorrectionTable(t);
    // With no point or one point there is no segment, so the speed passes through unchanged.
    if (t.count < 2) return v;
    // The segment (s, s + 1): s the largest index from 1 to count - 2 whose speed is at or below v.
    int s = 0;
    // Example with points at 60, 90 and 120 ft/s (count 3): only index 1 is tested, so v = 100
    // gives s = 1 (the 90 to 120 segment) and v = 70 gives s = 0. A speed below the first point
    // uses the first segment, one above the last point the last segment.
    for (int i = 1; i <= t.count - 2; ++i)
        if (static_cast<float>(t.speeds[i]) / 10.0f <= v) s = i;
    // Table entries are in 0.1 ft/s, so both the speeds and the corrections are divided by 10
    // before interpolating at v.
    return v + interpolateLinear(static_cast<float>(t.speeds[s]) / 10.0f, static_cast<float>(t.speeds[s + 1]) / 10.0f,
                                 static_cast<float>(t.values[s]) / 10.0f, static_cast<float>(t.values[s + 1]) / 10.0f, v);
}

float tasCalValueToUser(int tenths)
{
    // The tenths are converted to knots first, then to the pilot's unit by convertSpeedToUser.
    return convertSpeedToUser(static_cast<float>(tenths * kTasFeetPerSecondTenthsToKnots));
}

// ---- Items ----

TasIasItem::TasIasItem(SettingKey key, std::atomic<int>* bound)
    : FormattedIntegerItem(key, L"IAS", L"%.1f", 0.1f, 1, 0, 32767, 0, bound)
{
}

std::wstring TasIasItem::displayTextNow() const
{
    // An empty point gives empty text, so drawValue leaves its cell blank.
    if (value() < 1) return {};
    return host::format(L"%.1f", static_cast<double>(tasCalValueToUser(value())));
}

void TasIasItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const std::wstring text = displayTextNow();
    if (!text.empty()) drawValueText(dc, valueRect, text, host::dt::kCenter);
}

TasCorrectionItem::TasCorrectionItem(SettingKey key, std::atomic<int>* bound, TasIasItem* row)
    : FormattedIntegerItem(key, L"Correction", L"%.1f", 0.1f, 1, -32768, 32767, 0, bound), row_(row)
{
}

std::wstring TasCorrectionItem::displayTextNow() const
{
    // Blank for an empty row or a missing row item, whatever its own value is.
    if (!row_ || row_->value() < 1) return {};
    return host::format(L"%.1f", static_cast<double>(tasCalValueToUser(value())));
}

void TasCorrectionItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const std::wstring text = displayTextNow();
    if (!text.empty()) drawValueText(dc, valueRect, text, host::dt::kCenter);
}

// ---- The page ----

TasCorrectionsPage::TasCorrectionsPage(int left, int top, int right, int bottom)
    : SetupListPage(nullptr, left, top, right, bottom)
{
    for (int i = 0; i < kTasCalPoints; ++i) {
        // Row i uses keys 551 + i and 559 + i; the IAS item is handed to the correction item for
        // its blank check.
        auto* ias = new TasIasItem(static_cast<SettingKey>(551 + i), &gTasCalIas[i]);
        iasList_.add(ias);
        correctionList_.add(new TasCorrectionItem(static_cast<SettingKey>(559 + i), &gTasCalCorrection[i], ias));
    }
    if (gSettingsStore) {
        gSettingsStore->addItemList(&iasList_);
        gSettingsStore->addItemList(&correctionList_);
    }
}

TasCorrectionsPage::~TasCorrectionsPage() = default;

TasIasItem* TasCorrectionsPage::iasItem(int row) const
{
    // Clamps the row to 0..7 so any row index stays inside the eight-item lists.
    return static_cast<TasIasItem*>(iasList_.at(row < 0 ? 0 : row > 7 ? 7 : row));
}

TasCorrectionItem* TasCorrectionsPage::correctionItem(int row) const
{
    return static_cast<TasCorrectionItem*>(correctionList_.at(row < 0 ? 0 : row > 7 ? 7 : row));
}

int TasCorrectionsPage::selectedRow() const
{
    const int c = tasCursor();
    // In cell mode the cursor runs over 16 cells, 2r for a row's IAS and 2r + 1 for its
    // correction, so cursor 5 is row 2.
    return cellMode() ? c / 2 : c;
}

void TasCorrectionsPage::activate()
{
    cellMode_.store(0, kRelaxed);
    state_.store(static_cast<int>(TasCalState::Idle), kRelaxed);
    select(false);
    SetupPage* previous = gCurrentSetupPage.load(kAcquire);
    // Keeps the earlier return page when this page is activated again while already current.
    if (previous != this) returnPage_ = previous;
    refreshTasCalKeys();
    showTasCalMenu();
    // Published after the menus are set up, so the soft-key functions find this page.
    gCurrentSetupPage.store(this, kRelease);
    // Shows the flight display, over which draw() lays the table.
    setCurrentPage(PageId::Pfd);
}

void TasCorrectionsPage::deactivate()
{
    state_.store(static_cast<int>(TasCalState::Idle), kRelaxed);
    gCurrentSetupPage.store(returnPage_, kRelease);
    showPageMenu();
    // The published table is rebuilt from the points here, on leaving the page.
    rebuildTasCorrectionTable();
}

void TasCorrectionsPage::cursorDown()
{
    // Moves are ignored while the wizard runs.
    if (state() != TasCalState::Idle) return;
    // 16 cells in cell mode, 8 rows otherwise.
    const int last = cellMode() ? 15 : 7;
    const int c = tasCursor();
    if (c < last) cursor_.store(c + 1, kRelaxed);
    refreshTasCalKeys();
}

void TasCorrectionsPage::cursorUp()
{
    if (state() != TasCalState::Idle) return;
    const int c = tasCursor();
    if (c > 0) cursor_.store(c - 1, kRelaxed);
    refreshTasCalKeys();
}

void TasCorrectionsPage::incrementCurrent()
{
    // The current item is the one draw() last framed, so edits act on what the cursor shows.
    if (SetupItem* item = currentItem()) item->increment();
}

void TasCorrectionsPage::decrementCurrent()
{
    if (SetupItem* item = currentItem()) item->decrement();
}

std::optional<std::wstring> TasCorrectionsPage::statusText()
{
    // The failure text stays until a new calibration starts from Idle and clears the flag.
    if (state() == TasCalState::Idle && calibrationFailed()) return std::wstring(kTasCalFailedText);
    return SetupListPage::statusText();
}

void TasCorrectionsPage::onEditKey()
{
    if (state() != TasCalState::Idle) return;
    if (!cellMode()) {
        // Entering cell mode puts the cursor on the row's IAS cell (row 3 becomes cell 6).
        cursor_.store(2 * tasCursor(), kRelaxed);
        cellMode_.store(1, kRelaxed);
        showTasCalDoneMenu();
    } else {
        select(false);
        cellMode_.store(0, kRelaxed);
        // Leaving maps any cell back to its row (cell 7 becomes row 3).
        cursor_.store(tasCursor() / 2, kRelaxed);
        refreshTasCalKeys();
        showTasCalMenu();
    }
}

void TasCorrectionsPage::startLeg(TasCalState next)
{
    // Restarting both averages makes the leg's averages cover only this leg.
    restartAhrsAveraging();
    restartGpsSpeedAverage();
    // runWizard ends the leg kLegMs after this tick.
    legStart_.store(host::tick(), kRelaxed);
    state_.store(static_cast<int>(next), kRelaxed);
    showTasCalRunningMenu();
}

void TasCorrectionsPage::onStartKey()
{
    switch (state()) {
    case TasCalState::Idle: {
        const int row = selectedRow();
        // A calibration starts only on a row whose speed and correction are both 0 or less; a set
        // row has to be deleted first.
        if (iasItem(row)->value() <= 0 && correctionItem(row)->value() <= 0) {
            // Clears an earlier failure so its text goes away.
            failed_.store(false, kRelaxed);
            state_.store(static_cast<int>(TasCalState::EstablishHeading), kRelaxed);
            showTasCalReadyMenu();
        }
        break;
    }
    case TasCalState::EstablishHeading: startLeg(TasCalState::FirstLeg); break;
    case TasCalState::Reverse: startLeg(TasCalState::SecondLeg); break;
    // While a leg is timing, START does nothing.
    default: break;
    }
}

void TasCorrectionsPage::onCancelKey()
{
    // Leaves failed_, the points and any leg data as they are.
    state_.store(static_cast<int>(TasCalState::Idle), kRelaxed);
    showTasCalMenu();
}

void TasCorrectionsPage::onDeleteConfirmed()
{
    // The delete only acts on the table; in any state the menu still returns to the table's.
    if (state() == TasCalState::Idle) {
        const int row = selectedRow();
        iasItem(row)->setValue(0);
        correctionItem(row)->setValue(0);
        if (gSettingsStore) gSettingsStore->markDirty();
        refreshTasCalKeys();
    }
    showTasCalMenu();
}

void TasCorrectionsPage::refreshTasCalKeys()
{
    const int speed = iasItem(selectedRow())->value();
    // Passes whether the selected row is empty and whether it holds a point.
    setTasCalMenuKeys(speed < 1, speed > 0);
}

int TasCorrectionsPage::reciprocalHeading() const
{
    // Radians to degrees; 540 is 180 for the reciprocal plus 360, which keeps the sum positive for
    // headings down to -360 degrees before roundHeadingDeg.
    return static_cast<int>(roundHeadingDeg(first_.heading.load(kRelaxed) * 57.29578f + 540.0f));
}

std::wstring TasCorrectionsPage::wizardText(host::Tick now) const
{
    // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter.
    const std::uint32_t elapsed = now - legStart_.load(kRelaxed);
    // Whole seconds left, truncated: 12500 ms elapsed shows 17, and it stays at 0 once the leg is
    // over.
    const unsigned seconds = (kLegMs - (elapsed < kLegMs ? elapsed : kLegMs)) / 1000;
    switch (state()) {
    case TasCalState::EstablishHeading:
        return L"Establish a heading so that heading and ground track agree within 5\u00B0 or less.";
    case TasCalState::FirstLeg: return host::format(L"Hold constant heading and altitude for %u seconds.", seconds);
    case TasCalState::Reverse: return host::format(L"Turn to heading of %03d", reciprocalHeading());
    case TasCalState::SecondLeg:
        return host::format(L"Hold constant heading of %03d for %u seconds.", reciprocalHeading(), seconds);
    default: return {};
    }
}

TasLegAverages TasCorrectionsPage::readLegAverages()
{
    TasLegAverages a;
    // The sample counts come back with the averages; a count of 0 later abandons the calibration.
    a.ahrsSamples = getAhrsAverages(&a.ias, &a.altitude, &a.heading);
    a.gpsSamples = getGpsSpeedAverage(a.groundSpeed);
    return a;
}

void TasCorrectionsPage::takeLeg(Leg& leg)
{
    const TasLegAverages a = readLegAverages();
    leg.ahrsSamples.store(a.ahrsSamples, kRelaxed);
    leg.gpsSamples.store(a.gpsSamples, kRelaxed);
    leg.ias.store(a.ias, kRelaxed);
    leg.altitude.store(a.altitude, kRelaxed);
    leg.heading.store(a.heading, kRelaxed);
    leg.groundSpeed.store(a.groundSpeed, kRelaxed);
}

void TasCorrectionsPage::abandonCalibration()
{
    // The failure flag keeps the failure text up until the next start.
    failed_.store(true, kRelaxed);
    state_.store(static_cast<int>(TasCalState::Idle), kRelaxed);
    showTasCalMenu();
    refreshTasCalKeys();
}

void TasCorrectionsPage::finishCalibration()
{
    const float ias1 = first_.ias.load(kRelaxed), ias2 = second_.ias.load(kRelaxed);
    const bool samples = first_.ahrsSamples.load(kRelaxed) > 0 && first_.gpsSamples.load(kRelaxed) > 0 &&
                         second_.ahrsSamples.load(kRelaxed) > 0 && second_.gpsSamples.load(kRelaxed) > 0;
    // The legs' ft/s averages in knots, the unit convertIasToTas is given.
    const double ias1kt = static_cast<double>(ias1) * 3600.0 * 0.00016457884;
    const double ias2kt = static_cast<double>(ias2) * 3600.0 * 0.00016457884;
    const double tas1 = convertIasToTas(static_cast<float>(ias1kt), first_.altitude.load(kRelaxed));
    const double tas2 = convertIasToTas(static_cast<float>(ias2kt), second_.altitude.load(kRelaxed));
    // The sum of the two legs' ground speeds; over reciprocal legs the wind adds on one leg and
    // subtracts on the other.
    const double gs = static_cast<double>(first_.groundSpeed.load(kRelaxed)) + second_.groundSpeed.load(kRelaxed);
    // The mean IAS in 0.1 ft/s: legs of 100 and 102 ft/s store 1010.
    const double speed = (static_cast<double>(ias1) + ias2) * 5.0;
    // Half the gap between the ground speeds and the true airspeeds, scaled by ias1kt / tas1 and
    // by 6076.115 / 3600 (knots to ft/s). Example: gs 210, tas1 = tas2 = 100, ias1kt 90 gives 0.1
    // * 90 * 0.5 = 4.5, times about 1.688 is about 7.6, stored as 7.
    const double correction = (gs - tas1 - tas2) / tas1 * ias1kt * 0.5 * 6076.115 * 0.0027777778;
    // Nothing is stored from a leg without samples or from a first leg without true airspeed.
    if (!samples || !(tas1 > 0.0) || !std::isfinite(speed) || !std::isfinite(correction) || std::fabs(speed) > 1e9 ||
        std::fabs(correction) > 1e9) {
        abandonCalibration();
        return;
    }
    const int row = selectedRow();
    // The casts truncate toward zero.
    iasItem(row)->setValue(static_cast<int>(speed));
    correctionItem(row)->setValue(static_cast<int>(correction));
    state_.store(static_cast<int>(TasCalState::Idle), kRelaxed);
    showTasCalMenu();
    if (gSettingsStore) gSettingsStore->markDirty();
    refreshTasCalKeys();
}

void TasCorrectionsPage::runWizard(host::Tick now)
{
    const TasCalState s = state();
    // Only the two timed legs are handled here; the other states wait for a key.
    if (s != TasCalState::FirstLeg && s != TasCalState::SecondLeg) return;
    // The check runs once per draw, so a leg ends at the first draw after 30 s.
    if (now - legStart_.load(kRelaxed) < kLegMs) return;
    if (s == TasCalState::FirstLeg) {
        takeLeg(first_);
        // A first leg without samples stops at once rather than asking for the second leg.
        if (first_.ahrsSamples.load(kRelaxed) <= 0 || first_.gpsSamples.load(kRelaxed) == 0) {
            abandonCalibration();
            return;
        }
        // Waits in Reverse until START begins the second leg.
        state_.store(static_cast<int>(TasCalState::Reverse), kRelaxed);
        showTasCalReadyMenu();
    } else {
        takeLeg(second_);
        // finishCalibration checks both legs' samples before storing anything.
        finishCalibration();
    }
}

void TasCorrectionsPage::draw(host::DrawContext& dc)
{
    const host::Rect page = rect();
    // Only a loaded font is selected; its predecessor is restored at the end.
    const host::FontRef oldFont = gGdi.fonts[0] ? dc.selectFont(gGdi.fonts[0]) : host::FontRef{};
    const host::Colour oldText = dc.setTextColour(host::rgb(255, 255, 255));
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const int h = dc.textMetrics().height;
    const int cx = (page.left + page.right) / 2;
    const int left = cx - 65;
    const host::Tick now = host::tick();
    const TasCalState s = state();

    if (s == TasCalState::Idle) {
        // The title row, the header row and eight rows end at 10h + 59; the 2 extra pixels are a
        // margin. With h = 16 the panel runs from 55 to 221.
        const int tableBottom = 10 * h + 61;
        dc.fillWithBrush({cx - 69, 55, cx + 69, tableBottom}, gGdi.brushes[3]);
        host::Rect title{left, 55, left + 130, 55 + h};
        dc.drawTextInRect(L"Airspeed Calibration", title, host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoPrefix);
        host::Rect iasHead{cx - 65, h + 57, cx, 2 * h + 57};
        dc.drawTextInRect(L"IAS", iasHead, host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoPrefix);
        host::Rect corrHead{cx, h + 57, cx + 65, 2 * h + 57};
        dc.drawTextInRect(L"Correction", corrHead, host::dt::kCenter | host::dt::kSingleLine | host::dt::kNoPrefix);

        const int cursor = tasCursor();
        const bool cells = cellMode() != 0;
        std::optional<host::Rect> frame;
        for (int r = 0; r < kTasCalPoints; ++r) {
            // With h = 16, row 0 starts at 91 and each row is 16 lower.
            const int y = 2 * h + 59 + r * h;
            const host::Rect iasCell{cx - 65, y, cx, y + h};
            const host::Rect corrCell{cx, y, cx + 65, y + h};
            {
                // Scoped so the pen and brush are restored before the item values are drawn.
                SelectedPenBrush pb(dc, gGdi.pens[21], gGdi.brushes[2]);
                dc.drawRectangle(iasCell);
                dc.drawRectangle(corrCell);
            }
            iasItem(r)->drawValue(dc, iasCell);
            correctionItem(r)->drawValue(dc, corrCell);
            const int speedIndex = cells ? 2 * r : r;
            // In row mode both tests match the cursor's row, so the correction item is set last
            // and is the current item, and the frame spans both cells.
            if (speedIndex == cursor) {
                setCurrentItem(iasItem(r));
                frame = cells ? iasCell : host::Rect{cx - 71, y, cx + 71, y + h};
            }
            if ((cells && 2 * r + 1 == cursor) || (!cells && r == cursor)) {
                setCurrentItem(correctionItem(r));
                frame = cells ? corrCell : host::Rect{cx - 71, y, cx + 71, y + h};
            }
        }
        if (frame) {
            SelectedPenBrush pb(dc, editing() ? gGdi.pens[4] : gGdi.pens[24], gGdi.brushes[2]);
            dc.drawRectangle(*frame);
        }
        // The delete question takes the place of the failure text when both apply.
        const wchar_t* below = isTasCalDeletePrompt() ? L"ARE YOU SURE?" : calibrationFailed() ? kTasCalFailedText : nullptr;
        if (below) {
            const host::Size ext = dc.textExtent(below);
            const int x = (page.left + page.right - ext.cx) / 2;
            const int y = 2 * h + 59 + kTasCalPoints * h + 4;  // 4 pixels below the last row
            dc.fillWithBrush({x - 2, y - 2, x + ext.cx + 2, y + ext.cy + 2}, gGdi.brushes[3]);
            dc.drawTextAt(x, y, below);
        }
    } else {
        const std::wstring text = wizardText(now);
        host::Rect box{page.left + 50, 165, page.right - 100, 165};
        // The first call with kCalcRect grows the zero-height box to fit the wrapped text, so the
        // background can be filled 2 pixels around it before the real drawing.
        dc.drawTextInRect(text, box, host::dt::kWordBreak | host::dt::kNoPrefix | host::dt::kCalcRect);
        dc.fillWithBrush({box.left - 2, box.top - 2, box.right + 2, box.bottom + 2}, gGdi.brushes[3]);
        dc.drawTextInRect(text, box, host::dt::kWordBreak | host::dt::kNoPrefix);
    }

    if (oldFont) dc.selectFont(oldFont);
    dc.setTextColour(oldText);
    dc.setBackgroundMode(oldMode);
    // Uses the same tick as the countdown text, so a leg ends at the draw that showed 0 seconds.
    runWizard(now);
}

// ---- Soft keys ----

int editTasCalibration(int)
{
    // Edit and DONE toggle between row and cell mode.
    if (TasCorrectionsPage* page = activeTasPage()) page->onEditKey();
    return 0;
}

// DONE is offered in cell mode, so it leaves cell mode the same way.
int finishTasCalibration(int) { return editTasCalibration(0); }

int startTasCalibration(int)
{
    if (TasCorrectionsPage* page = activeTasPage()) page->onStartKey();
    return 0;
}

// READY begins the next leg through the same handler as START.
int readyTasCalibration(int) { return startTasCalibration(0); }

int deleteTasCalibration(int)
{
    if (TasCorrectionsPage* page = activeTasPage()) page->onDeleteConfirmed();
    return 0;
}

// EXIT of the table's menu leaves the page; EXIT of the wizard's menus ends the measurement.
int exitTasCalibration(int)
{
    TasCorrectionsPage* page = activeTasPage();
    if (!page) return 0;
    // Deactivating restores the return page and rebuilds the published table.
    if (page->state() == TasCalState::Idle)
        page->deactivate();
    else
        page->onCancelKey();
    return 0;
}
