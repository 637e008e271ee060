/*
 * Runs the altimeter calibration page. The Calibrate item starts a worker that asks the chosen
 * AHRS unit for its report and copies the values into the value items. Once data is in, each knob
 * step on the page copies every value item into the shared request record and has a send worker
 * write it to the unit. The global item pointers tie the page, the items and the AHRS menu
 * callbacks together. gAltimeterCalAhrs picks unit 0 or 1, and every AHRS choice, page entry and
 * page exit first turns Calibrate down. busy_ and pending_, changed under the record's mutex, let
 * one worker carry a burst of changes.
 */
#include "setup_pages/altimeter_calibration_page.h"

#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "sensors/ahrs_data.h"
#include "settings/item_list.h"
#include "settings/pfd_settings.h"
#include "settings/pfd_state_values.h"
#include "settings/setup_drawing.h"
#include "setup_pages/ahrs_item_support.h"
#include "setup_pages/altimeter_calibration_items.h"
#include "setup_pages/setup_page_menus.h"

#include <memory>
#include <mutex>
#include <thread>

// Null until the item tree is built; each use in this file tests for null first.
AirDataCalibrateItem* gAltimeterCalibrateItem = nullptr;
AirDataCalPointItem* gAltimeterBiasItem = nullptr;
AirDataScaleItem* gAltimeterScaleFactorItem = nullptr;
AirDataCalPointItem* gAltimeterCorrectionItems[7] = {};
AirspeedBiasItem* gAirspeedBiasItem = nullptr;
// Any value other than 1 is treated as unit 0 by altimeterCalUnit and by draw.
std::atomic<int> gAltimeterCalAhrs{0};

namespace {

// Region bounds handed to both workers this page starts, the read worker and the send worker.
constexpr int kAltCalRegionFirst = 1228;
constexpr int kAltCalRegionLast = 1229;

// True only after a read has filled the items; the value lines, cursor movement and sending all
// depend on it.
bool altimeterCalHasData()
{
    const AirDataCalibrateItem* c = gAltimeterCalibrateItem;
    return c != nullptr && c->hasData();
}

// Maps the choice to index 0 or 1; the returned unit may be null, and callers test for that.
AhrsUnit* altimeterCalUnit() { return ahrsUnitFor(gAltimeterCalAhrs.load(kRelaxed) == 1 ? 1 : 0); }

// The read worker's step 2: the reported values into the lines (clamped to their ranges).
void fillAltimeterCalItems(const AltimeterCalibration& c)
{
    if (gAltimeterBiasItem) gAltimeterBiasItem->setValue(c.bias);
    // Absent items are skipped, so a partly built tree still takes the values it has.
    for (int i = 0; i < 7; ++i)
        if (gAltimeterCorrectionItems[i]) gAltimeterCorrectionItems[i]->setValue(c.corrections[i]);
    if (gAltimeterScaleFactorItem) gAltimeterScaleFactorItem->setValue(c.scaleFactor);
    if (gAirspeedBiasItem) gAirspeedBiasItem->setValue(c.airspeedBias);
}

// Clamps v into lo..hi: 200 with -128..127 gives 127, so the int8_t cast below cannot wrap.
int altCalNarrow(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// ---- Calibrate ----

const wchar_t* AirDataCalibrateItem::valueTextNow() const
{
    // The order sets precedence: ERROR shows even with data in, and On wins over a read still
    // marked running.
    if (error()) return L"ERROR";
    if (hasData()) return L"On";
    if (running()) return L"Initiate";
    return L"Off";
}

void AirDataCalibrateItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueTextNow());
}

void AirDataCalibrateItem::increment()
{
    // Returns early while data is shown or a read is in progress, so a second knob step cannot
    // start a second read.
    if (hasData() || running()) return;
    // Set before the worker starts, so the line reads "Initiate" at once and a repeated step
    // returns early.
    running_.store(true, kRelaxed);
    const bool started = worker_.start(
        "Altimeter Cal Read",
        [this](SetupWorker&) {
            // On the worker: a missing unit or a failed request leaves hasData_ false and the line
            // falls back to Off. The items are filled before hasData_ is set.
            AhrsUnit* u = altimeterCalUnit();
            const bool ok = u != nullptr && u->requestSensorData();
            if (ok) fillAltimeterCalItems(u->calibrationReport());
            hasData_.store(ok, kRelaxed);
            running_.store(false, kRelaxed);
        },
        kAltCalRegionFirst, kAltCalRegionLast);
    // If the worker could not start, running_ is cleared so the line shows Off and the next step
    // can try again.
    if (!started) running_.store(false, kRelaxed);
}

void AirDataCalibrateItem::decrement()
{
    // Stops the unit's reports even when no read ran. Clearing both flags makes the line read Off
    // unless a read is still running.
    if (AhrsUnit* u = altimeterCalUnit()) u->stopSensorData();
    hasData_.store(false, kRelaxed);
    error_.store(false, kRelaxed);
}

// ---- Value lines ----

bool AirDataCalPointItem::isEnabled() { return altimeterCalHasData(); }

// Enabled only after a read, so the draw loop leaves its value blank until then.
bool AirDataScaleItem::isEnabled() { return altimeterCalHasData(); }

// Draws the factor, not the stored step: step 5 gives 5 x 0.0002 + 1 = 1.0010.
std::wstring AirDataScaleItem::displayText() const { return host::format(L"%.4f", factor()); }

void AirDataScaleItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, displayText());
}

bool AirspeedBiasItem::isEnabled() { return altimeterCalHasData(); }

// The base class's own hiding rule still applies above version 0.27.
bool AirspeedBiasItem::isHidden() { return ahrsDataVersionBelow(0, 27) || SetupItem::isHidden(); }

// ---- The AHRS choice ----

int selectAltimeterCalAhrs1(int)
{
    // Turning Calibrate down also clears its data flag, so the value lines stay locked until the
    // newly chosen unit is read.
    if (gAltimeterCalibrateItem) gAltimeterCalibrateItem->decrement();
    gAltimeterCalAhrs.store(0, kRelaxed);
    return 0;
}

int selectAltimeterCalAhrs2(int)
{
    if (gAltimeterCalibrateItem) gAltimeterCalibrateItem->decrement();
    gAltimeterCalAhrs.store(1, kRelaxed);
    return 0;
}

int getAltimeterCalAhrs(int) { return gAltimeterCalAhrs.load(kRelaxed); }

// ---- The page ----

AltimeterCalibrationPage::AltimeterCalibrationPage(ItemList* items, int left, int top, int right, int bottom)
    : SetupPage(items, left, top, right, bottom)
{
}

void AltimeterCalibrationPage::activate()
{
    // Each entry resets the choice to unit 0 before the base activation and the menu.
    gAltimeterCalAhrs.store(0, kRelaxed);
    SetupPage::activate();
    showAhrsSetupMenu();
    // Runs after the reset, so it stops unit 0's reports and the page opens with Calibrate Off.
    if (gAltimeterCalibrateItem) gAltimeterCalibrateItem->decrement();
}

void AltimeterCalibrationPage::deactivate()
{
    // Turned down before the base deactivation, so the unit's reports stop whenever the page is
    // left.
    if (gAltimeterCalibrateItem) gAltimeterCalibrateItem->decrement();
    SetupPage::deactivate();
}

void AltimeterCalibrationPage::cursorDown()
{
    // Without data the cursor is walked back to row 0 in either direction, so the value lines
    // cannot be reached.
    if (!altimeterCalHasData()) {
        while (cursor() > 0) SetupPage::cursorUp();
        return;
    }
    SetupPage::cursorDown();
}

void AltimeterCalibrationPage::cursorUp()
{
    if (!altimeterCalHasData()) {
        while (cursor() > 0) SetupPage::cursorUp();
        return;
    }
    SetupPage::cursorUp();
}

void AltimeterCalibrationPage::incrementCurrent()
{
    // The base steps the item first, so the send copies the new value. A step up on Calibrate with
    // data in also sends.
    SetupPage::incrementCurrent();
    if (altimeterCalHasData()) sendAltimeterCalibration();
}

void AltimeterCalibrationPage::decrementCurrent()
{
    SetupPage::decrementCurrent();
    if (altimeterCalHasData()) sendAltimeterCalibration();
}

void AltimeterCalibrationPage::sendAltimeterCalibration()
{
    {
        // All ten values are written under the mutex the command copies them under, so a copy sees
        // one whole set.
        std::lock_guard lock(record_.mutex);
        AltimeterCalibration& c = record_.calibration;
        // An absent item sends 0. The int16 casts take the -2500..2500 lines unchanged.
        c.bias = static_cast<std::int16_t>(gAltimeterBiasItem ? gAltimeterBiasItem->value() : 0);
        for (int i = 0; i < 7; ++i)
            c.corrections[i] = static_cast<std::int16_t>(gAltimeterCorrectionItems[i] ? gAltimeterCorrectionItems[i]->value() : 0);
        // The scale and airspeed lines are clamped to int8 range before the cast.
        c.scaleFactor = static_cast<std::int8_t>(
            altCalNarrow(gAltimeterScaleFactorItem ? gAltimeterScaleFactorItem->value() : 0, -128, 127));
        c.airspeedBias = static_cast<std::int8_t>(altCalNarrow(gAirspeedBiasItem ? gAirspeedBiasItem->value() : 0, -128, 127));
        if (busy()) {
            // A send that has not yet taken the record sends these values; one that has, sends
            // them again when it ends.
            if (record_.sent.load(kRelaxed) != 0) pending_.store(true, kRelaxed);
            return;
        }
        // Both flags are set under the lock before the worker starts, so a change arriving
        // meanwhile sees busy and only sets pending.
        pending_.store(true, kRelaxed);
        busy_.store(true, kRelaxed);
    }
    // The last worker may still be on its way out after it found nothing more to send.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (worker_.start("Altimeter Cal Send", [this](SetupWorker&) { sendLoop(); }, kAltCalRegionFirst,
                          kAltCalRegionLast))
            return;
        // A start that fails while the previous worker is still running is retried, up to 1000
        // yields. If no worker is running, the failure stands and the loop stops.
        if (!worker_.running()) break;
        std::this_thread::yield();
    }
    // On failure both flags are cleared under the lock so the next change can start again. The
    // values stay in the record unsent.
    std::lock_guard lock(record_.mutex);
    busy_.store(false, kRelaxed);
    pending_.store(false, kRelaxed);
}

void AltimeterCalibrationPage::sendLoop()
{
    for (;;) {
        {
            // Pending is taken and sent reset under the lock. Busy is cleared under the same lock
            // only when nothing is pending, so a concurrent change either sees busy and sets
            // pending, or finds busy clear and starts a new worker.
            std::lock_guard lock(record_.mutex);
            if (!pending_.load(kRelaxed)) {
                busy_.store(false, kRelaxed);
                return;
            }
            pending_.store(false, kRelaxed);
            record_.sent.store(0, kRelaxed);
        }
        AhrsUnit* u = altimeterCalUnit();
        // The write runs outside the lock so the knob handler can keep writing. Each round sets or
        // clears ERROR, so a later good send clears it.
        const bool ok = u != nullptr && u->writeSensorCalibration(record_);
        if (gAltimeterCalibrateItem) gAltimeterCalibrateItem->setError(!ok);
    }
}

std::wstring AltimeterCalibrationPage::altitudeText(bool current, std::int32_t pressureAltitude, float setting)
{
    if (!current) return L"--- ft";
    // The setting is held as a float: compare and subtract in float, so that 29.92 is exactly zero.
    const double delta = static_cast<double>(setting - 29.92f);
    // Setting 30.12 gives a delta of about 0.20, times 910 is about +182 ft, so pressure altitude
    // 5000 shows about 5182. Setting 29.72 uses 945, about -189, giving about 4811. The int cast
    // truncates toward zero.
    const double feet = pressureAltitude + delta * (setting > 29.92f ? 910.0 : 945.0);
    return host::format(L"%d ft", static_cast<int>(feet));
}

std::wstring AltimeterCalibrationPage::settingText(float setting, bool hpa)
{
    // For hPa the inch value is scaled by 33.86388: 29.92 gives 1013.2, padded to six characters.
    if (hpa) return host::format(L"%6.1f", setting * 33.86388);
    return host::format(L"%05.2f", static_cast<double>(setting));
}

void AltimeterCalibrationPage::draw(host::DrawContext& dc)
{
    SetupDrawingState saved(dc);
    const host::Colour white = host::rgb(255, 255, 255);
    const host::Rect page = rect();
    // Labels end 5 px left of column, which is 100 px left of centre; values start at centre - 95.
    const int centre = (page.left + page.right) / 2 - 5;
    const int column = centre - 100;

    // 1. Title and caution.
    dc.setTextColour(white);
    const wchar_t* title = L"Altimeter Calibration";
    host::Size s = dc.textExtent(title);
    int y = page.top;
    dc.drawTextAt(centre - s.cx / 2, y, title);
    y += s.cy;
    const wchar_t* caution = L"CAUTION: Changing these values will affect altimeter accuracy.";
    s = dc.textExtent(caution);
    dc.setTextColour(host::rgb(255, 255, 0));
    dc.drawTextAt(centre - s.cx / 2, y, caution);
    y += s.cy;

    // 2. Headings and rules.
    dc.setTextColour(white);
    const host::Size setting = dc.textExtent(L"Setting");
    dc.drawTextAt(column - 5 - setting.cx, y, L"Setting");
    dc.drawTextAt(centre - 95, y, L"Value");
    const int ruleY = y + setting.cy + 1;
    dc.selectPen(host::Pen::whitePen());
    drawSetupLine(dc, {page.left, ruleY}, {page.right + 1, ruleY});

    // 3. The window follows the cursor; the upper arrow.
    scrollToCursor();
    const int first = firstRow();
    // The upper arrow is drawn only when rows are scrolled off above.
    drawScrollMark(dc, {{{column, ruleY + 1}, {column - 4, ruleY + 10}, {column + 4, ruleY + 10}}}, first > 0);

    // 4. The rows.
    y = ruleY + 11;
    std::unique_ptr<ItemIterator> visible = items()->iterate(true);
    int index = 0;
    int drawn = 0;
    bool remaining = false;
    SetupItem* currentLine = nullptr;
    // index counts every item from the start, so it matches firstRow and cursor. Items past rows()
    // drawn rows are only counted, which sets remaining for the lower arrow.
    for (SetupItem* item = visible->startAt(0); item != nullptr; item = visible->next(), ++index) {
        if (index < first) continue;
        if (drawn == rows()) {
            remaining = true;
            continue;
        }
        ++drawn;
        item->setLabelColour(dc);
        const wchar_t* label = item->label() ? item->label() : L"";
        // An empty label is measured as a space, so its row still gets a height but no width.
        const host::Size ls = dc.textExtent(label[0] ? label : L" ");
        const int w = label[0] ? ls.cx : 0;
        dc.drawTextAt(column - 5 - w, y + 1, label);
        const host::Rect valueRect{centre - 95, y + 1, page.right - 150, y + ls.cy + 1};
        // A disabled item, such as a value line before data is in, draws only its label.
        if (item->isEnabled()) item->drawValue(dc, valueRect);
        if (index == cursor()) {
            currentLine = item;
            drawCursorMark(dc, {{{column - w - 16, y + 1}, {column - w - 16, y + ls.cy - 1}, {column - w - 10, (2 * y + ls.cy) / 2}}});
            drawFrame(dc, {centre - 97, y + 1, page.right - 148, y + ls.cy + 2},
                      editing() ? host::Pen::whitePen() : host::Pen::solid(1, host::rgb(127, 127, 127)));
        }
        y += ls.cy + 1;
    }
    // Null when the cursor row is outside the window.
    setCurrentItem(currentLine);
    drawScrollMark(dc, {{{column, y + 11}, {column - 4, y + 2}, {column + 4, y + 2}}}, remaining);
    dc.selectPen(host::Pen::whitePen());
    drawSetupLine(dc, {column, ruleY - setting.cy - 1}, {column, y + 2});

    // 5. Altitude and setting, right-aligned.
    const int unit = gAltimeterCalAhrs.load(kRelaxed) == 1 ? 1 : 0;
    const bool current = ahrsUnitCurrent(unit);
    const AhrsUnit* u = ahrsUnitFor(unit);
    // Altitude is read only when the unit is current and exists; otherwise the text is "--- ft".
    const std::int32_t altitude = current && u ? u->snapshot().pressureAltitude : 0;
    const float baro = gAltimeterSetting.load(kRelaxed);
    dc.setTextColour(white);
    const std::wstring altText = altitudeText(current && u, altitude, baro);
    // gBarosetUnits 1 selects hPa.
    const std::wstring setText = settingText(baro, gBarosetUnits.load(kRelaxed) == 1);
    // Both lines end on the page: where font 0 would run past its bottom (ten rows of our font 0
    // leave less room than the unit's) they take the first smaller font in which they fit.
    y += 14;
    for (int font : kFittingFonts) {
        // Each pass tests the font selected so far. The search also stops when the next font is
        // missing.
        if (y + 2 * dc.textMetrics().height <= page.bottom + 1 || !gGdi.fonts[font]) break;
        dc.selectFont(gGdi.fonts[font]);
    }
    s = dc.textExtent(altText);
    dc.drawTextAt(page.right - s.cx, y, altText);
    y += s.cy;
    s = dc.textExtent(setText);
    dc.drawTextAt(page.right - s.cx, y, setText);
}
