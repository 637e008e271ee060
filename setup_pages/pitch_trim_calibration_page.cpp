/*
 * Draws the pitch trim calibration page: a vertical scale whose top and bottom ticks stand for the
 * Max and Min limit items and whose middle tick is the servo's averaged trim position, with a
 * triangle marker for the current pitch position. While gServoTestMode is 2, each frame copies the
 * servo link's tracked range into the two limit items, so the scale and labels follow the run.
 * Leaving the page sets the mode to 0 and restores the test torque from gPitchTorque.
 */
#include "setup_pages/pitch_trim_calibration_page.h"

#include "app/menus/run_time_menus.h"
#include "host/brush.h"
#include "host/draw_context.h"
#include "host/font.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/pen.h"
#include "menus/soft_key_bar.h"
#include "pfd/servo_link.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/settings_store.h"
#include "settings/setup_drawing.h"
#include "setup_pages/setup_grid.h"

#include <algorithm>
#include <array>

PitchTrimCalibrationPage::PitchTrimCalibrationPage(int left, int top, int right, int bottom)
    : SetupListPage(new ItemList(true), left, top, right, bottom),
      max_(new IntegerItem(1008, L"Servo Pitch Trim Max", 0, 1023, 0, &gPitchTrimCalMax)),
      min_(new IntegerItem(1009, L"Servo Pitch Trim Min", 0, 1023, 0, &gPitchTrimCalMin))
{
    setTitle(L"Pitch Trim Calibration");
    items()->add(max_);
    items()->add(min_);
    if (gSettingsStore != nullptr)
        gSettingsStore->addItemList(items());
}

void PitchTrimCalibrationPage::activate()
{
    SetupListPage::activate();
    showPitchTrimCalMenu();
}

void PitchTrimCalibrationPage::deactivate()
{
    // Mode 0 ends the run, since draw treats only 2 as running; the torque goes back to the
    // configured pitch torque so the reduced run torque does not stay in effect.
    gServoTestMode.store(0, kRelaxed);
    gServoTestTorque.store(gPitchTorque.load(kRelaxed), kRelaxed);
    SetupListPage::deactivate();
}

// Each half of the scale is scaled on its own. Example: c=500, max=700, min=300, p=600 gives
// middle + (-100)*50/200 = middle - 25; p=400 gives middle + 100*50/200 = middle + 25.
std::optional<int> PitchTrimCalibrationPage::markerY(int p, int c, int max, int min, int top, int middle, int bottom)
{
    // The result is clamped to the top tick, which is exactly 50 above middle, for p beyond max.
    if (max - c >= 1 && p >= c) {
        const int y = middle + (c - p) * 50 / (max - c);
        return y < top ? top : y;
    }
    // A half with an empty range gives no marker, which also avoids dividing by zero. With max <=
    // c, any p >= c returns none even when min is below c.
    if (c - min >= 1 && p < c) {
        const int y = middle + (c - p) * 50 / (c - min);
        return y > bottom ? bottom : y;
    }
    return std::nullopt;
}

void PitchTrimCalibrationPage::draw(host::DrawContext& dc)
{
    SetupDrawingState saved(dc);
    const host::Rect page = rect();
    const int centre = (page.left + page.right) / 2 - 5;
    const int h = gridLineHeight(dc);
    const ServoLink* link = gServoLink.load(kAcquire);

    // 1. Title and rule.
    const int below = drawGridTitle(dc, L"Pitch Trim Calibration", centre, page.top, page.left, page.right) - 2;

    // 2. The scale.
    const int top = below + 17;
    // These spacings match the 50 in markerY: top, middle and bottom lie 50 px apart.
    const int middle = top + 50;
    const int bottom = top + 100;
    dc.selectPen(host::Pen::whitePen());
    drawSetupLine(dc, {centre, top}, {centre, bottom + 1});
    drawSetupLine(dc, {centre, top}, {centre + 20, top});
    drawSetupLine(dc, {centre, middle}, {centre + 10, middle});
    drawSetupLine(dc, {centre, bottom}, {centre + 20, bottom});

    // 3. While a run is on, the limits follow the servo's tracked extremes.
    const bool running = gServoTestMode.load(kRelaxed) == 2;
    // The limits are only overwritten while a run is on. Otherwise they show the stored values.
    if (running && link != nullptr) {
        max_->setValue(link->pitchTrimRangeMax());
        min_->setValue(link->pitchTrimRangeMin());
    }

    // 4. The marker.
    if (link != nullptr) {
        const int p = link->dataWord(kServoPitch);
        const int c = link->pitchTrimAverage();
        if (auto y = markerY(p, c, max_->value(), min_->value(), top, middle, bottom)) {
            // A left-pointing triangle 20 px tall, with its tip one pixel right of the scale line.
            const std::array<host::Point, 3> marker{{{centre + 1, *y}, {centre + 15, *y - 10}, {centre + 15, *y + 10}}};
            dc.selectPen(host::Pen::whitePen());
            dc.selectBrush(host::Brush::whiteBrush());
            dc.drawPolygon(marker);
        }
    }

    // 5. Labels and values.
    const host::Size maxSize = dc.textExtent(L"Max");
    const host::Size minSize = dc.textExtent(L"Min");
    dc.drawTextAt(centre - 5 - maxSize.cx, top - h / 2, L"Max");
    dc.drawTextAt(centre - 5 - minSize.cx, bottom - h / 2, L"Min");
    dc.drawTextAt(centre + 25, top - h / 2, host::format(L"%d", max_->value()));
    dc.drawTextAt(centre + 25, bottom - h / 2, host::format(L"%d", min_->value()));

    // 6. The instruction.
    std::wstring instruction;
    // A missing link or an unpowered pitch servo outranks a running calibration in choosing the
    // text.
    if (link == nullptr || !link->isServoEngaged(kServoPitch))
        instruction = host::format(L"Turn On %s Servo Power", L"Pitch");
    else if (running)
        instruction = L"Move control stick as per instructions";
    else
        instruction = L"Push START CAL to begin";
    // Near the bottom of the page, raised above the soft keys while they are up (their labels take
    // up to three lines here: "STORE TRIM CAL").
    const int y = std::min(page.bottom - 2 * h - 4, softKeyTop.load(kRelaxed) - h);
    drawCentredText(dc, instruction, page.left, page.right, y, h);
}
