#include "pfd/aoa_indicator.h"

#include "app/menus/main_menu.h"
#include "app/menus/run_time_menus.h"
#include "base/frame_flags.h"
#include "base/page_id.h"
#include "dulink/du_link.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/saved_draw_state.h"
#include "host/time.h"
#include "menus/soft_key_bar.h"
#include "pfd/airspeed_tape.h"
#include "pfd/attitude_indicator.h"
#include "pfd/autopilot_mode_strip.h"
#include "pfd/pfd_draw.h"
#include "pfd/pfd_drawing.h"
#include "sensors/ahrs_combination.h"
#include "sensors/ahrs_data.h"
#include "sensors/ahrs_units.h"
#include "sensors/air_data_values.h"
#include "sensors/angle_of_attack.h"
#include "sensors/steering_outputs.h"
#include "settings/choice_item.h"
#include "settings/float_item.h"
#include "settings/integer_item.h"
#include "settings/pfd_settings.h"
#include "settings/settings_store.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

std::atomic<bool> gPitchLimitShown{false};

namespace {

constexpr host::Colour kAoaBlack = host::rgb(0, 0, 0);
constexpr host::Colour kAoaWhite = host::rgb(255, 255, 255);
constexpr host::Colour kAoaRed = host::rgb(255, 0, 0);
constexpr int kAoaUnset = -151;

enum AoaPen : int { kAoaBlackPen = 2, kAoaRedPen3 = 11, kAoaGreyFramePen = 40 };
enum AoaBrush : int { kAoaBlackBrush = 3, kAoaRedBrush = 6, kAoaYellowBrush = 8, kAoaGreenBrush = 14 };
enum AoaFont : int { kAoaFont0 = 0, kAoaFont9 = 9, kAoaFont13 = 13 };

AhrsUnit* aoaSelectedUnit()
{
    const int selected = gAhrsSelectedUnit.load(kRelaxed);
    return selected == 0 || selected == 1 ? gAhrsUnits[selected] : nullptr;
}

// The pitch limit indicator: two red bars with feathers, lifted by u pixels.
void drawPitchLimitBars(host::DrawContext& dc, const AttitudeGeometry& g, int u)
{
    const int cx = g.centreX;
    const int cy = g.centreY - u;
    static constexpr std::array<std::array<int, 4>, 5> kLeft = {{
        {-62, 0, -32, 0},
        {-32, -1, -32, 8},
        {-62, 0, -68, -6},
        {-54, 0, -60, -6},
        {-46, 0, -52, -6},
    }};
    dc.selectPen(gdiPen(kAoaRedPen3));
    for (const auto& s : kLeft) {
        drawSegment(dc, {cx + s[0], cy + s[1]}, {cx + s[2], cy + s[3]});
        drawSegment(dc, {cx - s[0], cy + s[1]}, {cx - s[2], cy + s[3]});
    }
}

void drawChevron(host::DrawContext& dc, const std::array<host::Point, 6>& points, int dy, int brush)
{
    std::array<host::Point, 6> moved = points;
    for (host::Point& p : moved) p.y += dy;
    dc.selectBrush(gdiBrush(brush));
    dc.drawPolygon(moved);
}

// The gauge's anchor: r plays the airspeed tape's right edge (the chevrons span r + 12 to r + 48),
// y0 is the circle's top row.
struct AoaGaugeAnchor {
    int r;
    int y0;
};

// On the full page the annunciators hold the top left of the attitude area (the two strips down to
// the digital airspeed box, the single column from below the heading tape), so the gauge stands
// under the digital airspeed box (at its larger size, whose bottom is 23 rows below the pointer's
// row, with room above the circle for the triangle of the highest level, 20 rows) and right of the
// side column (the flap and trim widgets end at the tape's right + 59, the g-meter's readout a few
// pixels further). On the split pages the single column runs down the left of the narrow
// attitude area, so the gauge stands at its top right: left of the vertical speed scale's labels
// (8 pixels left of the scale), below the AHRS source label (one line of the 11-pixel font from 20
// rows below the top) and the heading readout's "HDG", above the aircraft symbol's right wing.
// The Large "Track/Heading display size" readout's "HDG" reaches 58 rows down beside the gauge:
// there the marks above the circle (levels 1 to 3, up to 20 rows above it) need the gauge 22 rows
// lower, where the chevrons under it (levels -1 and -2, down to 48 rows under its top) would
// reach the symbol's right wing; so at level 0 and below it stands only 2 rows lower.
// With the two strips the split pages' upper attitude area holds the strips (the lateral one down
// the left, the vertical one down the right, the armed altitude between them): the gauge stands
// centred under the aircraft symbol, the same at every level, low enough that the strips' rows
// that go on under the symbol while a message shows pass beside and above it, its lowest chevrons
// above the digital airspeed's and the altitude's rows.
AoaGaugeAnchor aoaGaugeAnchor(const AttitudeGeometry& g, int level)
{
    if (!g.split) {
        const AirspeedTapeGeometry& tape = gAirspeedTapeGeometry;
        return {tape.right + 52, tape.referenceOffset + 23 + 1 + 20 + 1};
    }
    if (gApAnnunciatorTwoStrips.load(kRelaxed) != 0) return {g.centreX - 30, g.centreY + 52};
    const int lower = gTrackHeadingDisplaySize.load(kRelaxed) == 0 ? 0 : level > 0 ? 22 : 2;
    return {gVsiGeometrySplit.x0 - 8 - 2 - 48, g.top + 57 + lower};
}

void drawAoaGauge(host::DrawContext& dc, const AttitudeGeometry& g, int level)
{
    const auto [r, y0] = aoaGaugeAnchor(g, level);
    const host::Rect circle{r + 15, y0, r + 46, y0 + 31};
    dc.selectPen(gdiPen(kAoaBlackPen));
    dc.selectBrush(gdiBrush(level == -2 ? kAoaYellowBrush : level >= 2 ? kAoaRedBrush : kAoaGreenBrush));
    dc.drawEllipse(circle);
    if (gAoaMeasured.load(kRelaxed) == 0) {
        dc.selectFont(gdiFont(kAoaFont9));
        dc.setTextColour(kAoaBlack);
        dc.setBackgroundMode(host::BackgroundMode::Transparent);
        host::Rect box = circle;
        dc.drawTextInRect(L"Est", box, host::dt::kCenter | host::dt::kVCenter | host::dt::kSingleLine);
    }

    const int x = r + 30;
    if (level < 0) {
        const std::array<host::Point, 6> below = {{
            {x, y0 + 15}, {r + 48, y0 + 33}, {r + 48, y0 + 38}, {x, y0 + 20}, {r + 12, y0 + 38}, {r + 12, y0 + 33},
        }};
        drawChevron(dc, below, 0, kAoaYellowBrush);
        if (level == -2) drawChevron(dc, below, 10, kAoaYellowBrush);
    } else if (level > 0) {
        const std::array<host::Point, 6> above = {{
            {x, y0 + 15}, {r + 48, y0 - 3}, {r + 48, y0 - 8}, {x, y0 + 10}, {r + 12, y0 - 8}, {r + 12, y0 - 3},
        }};
        drawChevron(dc, above, 0, kAoaRedBrush);
        if (level >= 2) drawChevron(dc, above, -10, kAoaRedBrush);
        if (level == 3) {
            // "PUSH" stands alone: the single-column annunciators are left out from the next frame.
            gAnnunciatorsHidden.store(1, kRelaxed);
            const std::array<host::Point, 3> triangle = {{{x, y0 - 7}, {x + 13, y0 - 20}, {x - 13, y0 - 20}}};
            dc.selectBrush(gdiBrush(kAoaRedBrush));
            dc.drawPolygon(triangle);
            dc.selectFont(gdiFont(kAoaFont13));
            dc.setTextColour(kAoaRed);
            dc.setBackgroundMode(host::BackgroundMode::Transparent);
            const host::Rect push = aoaPushArea(dc, g);
            dc.drawTextAt(push.left, push.top, L"PUSH");
        }
    }
}

// The calibration's result goes into the set-up items (under the calibration mutex, only after
// this frame's own 7 -> 8 move).
void commitAoaCalibration()
{
    std::lock_guard lock(gAoaCalibrationMutex);
    if (!moveAoaCalibrationState(7, 8)) return;
    if (gMeasuredAoaScaleItem) gMeasuredAoaScaleItem->setValue(gMeasuredAoaScale.load(kRelaxed));
    if (gMeasuredAoaOffsetItem) gMeasuredAoaOffsetItem->setValue(gMeasuredAoaOffset.load(kRelaxed));
    if (gUseMeasuredAoaItem) gUseMeasuredAoaItem->setValue(gUseMeasuredAoa.load(kRelaxed));
    if (gSettingsStore) gSettingsStore->markDirty();
    if (gMeasuredAoaSource.load(kRelaxed) != 0) {
        if (DULink* link = gDULink.load(std::memory_order_acquire)) link->sendAoaCalibration();
    }
}

}  // namespace

host::Rect aoaGaugeArea(const AttitudeGeometry& g)
{
    const auto [r, high] = aoaGaugeAnchor(g, -2);
    const int low = aoaGaugeAnchor(g, 3).y0;
    return {r + 11, std::min(high, low) - 21, r + 50, std::max(high, low) + 50};
}

host::Rect aoaPushArea(host::DrawContext& dc, const AttitudeGeometry& g)
{
    const host::SavedDrawState saved(dc);
    const auto [r, y0] = aoaGaugeAnchor(g, 3);
    dc.selectFont(gdiFont(kAoaFont13));
    const host::Size size = dc.textExtent(L"PUSH");
    if (g.split && gApAnnunciatorTwoStrips.load(kRelaxed) != 0) {
        // Under the circle, centred, where the lower chevrons stand at the levels that show them.
        const int x = r + 30;
        return {x - size.cx / 2, y0 + 33, x - size.cx / 2 + size.cx, y0 + 33 + size.cy};
    }
    if (g.split) {
        // Left of the circle, level with its middle: above the gauge stand the heading readout
        // and the tape's labels, right of it the vertical speed scale's labels, under it the
        // aircraft symbol; the single column it stands over is left out while it shows.
        // (Under the bank scale's roll pointer, which the circle's middle row stands just below.)
        const int right = r + 12 - 2;
        const int top = std::max(y0 + 15 - size.cy / 2, attitudeRollMarksArea(g).bottom);
        return {right - size.cx, top, right, top + size.cy};
    }
    // Above the triangle, its bottom 4 rows above the triangle's top (its letters then end 2 rows
    // above the flight director's left bar), moved right where centring on the gauge would put it
    // on the digital airspeed's box or unit letters.
    const int x = r + 30;
    const int left = std::max(x - size.cx / 2, digitalAirspeedArea(dc, true).right + 2);
    return {left, y0 - 24 - size.cy, left + size.cx, y0 - 24};
}

int aoaGaugeLevel(float aoa, int multiplier)
{
    const float m = static_cast<float>(multiplier);
    const float optimal = 15.0f / (m * m * 0.0001f);
    const float q = (15.0f - optimal) * 0.25f;
    if (!(aoa >= optimal - 2.5f * q)) return -3;
    if (aoa < optimal - 1.5f * q) return -2;
    if (aoa < optimal - 0.5f * q) return -1;
    if (aoa > optimal + 2.5f * q) return 3;
    if (aoa > optimal + 1.5f * q) return 2;
    if (aoa > optimal + 0.5f * q) return 1;
    return 0;
}

int aoaCalibrationSecondsLeft()
{
    AhrsUnit* unit = aoaSelectedUnit();
    std::int64_t airspeedSamples = 0;
    std::int64_t aoaSamples = 0;
    if (unit) {
        std::lock_guard lock(unit->averagingMutex());
        airspeedSamples = unit->averagingSumsLocked().count;
        aoaSamples = unit->averagingSumsLocked().aoaSampleCount;
    }
    const std::int64_t left = std::max<std::int64_t>(150 - airspeedSamples, 150 - aoaSamples);
    return static_cast<int>((std::max<std::int64_t>(left, 0) + 14) / 15);
}

void drawAoaCalibration(host::DrawContext& dc, const AttitudeGeometry& g)
{
    switch (gAoaCalibrationState.load(std::memory_order_acquire)) {
    case 4:
        if (moveAoaCalibrationState(4, 5)) showPageMenu();
        break;
    case 7:
        commitAoaCalibration();
        showPageMenu();
        break;
    case 9:
        if (moveAoaCalibrationState(9, 10)) showPageMenu();
        break;
    default: break;
    }

    wchar_t text[200];
    const int state = gAoaCalibrationState.load(std::memory_order_acquire);
    switch (state) {
    case 1:
        host::formatTo(text, std::size(text), L"%ls",
                       L"Adjust offset until the pitch limit indicator lowers to meet the pitch reference bars or "
                       L"nose at stall.");
        break;
    case 2:
        host::formatTo(text, std::size(text), L"%ls",
                       L"Fly at a steady airspeed within 5 knots of stall, and level or with a steady vertical "
                       L"speed.  When stable, push START.");
        break;
    case 3:
    case 6: host::formatTo(text, std::size(text), L"Collecting Data - %d Seconds", aoaCalibrationSecondsLeft()); break;
    case 5:
        host::formatTo(text, std::size(text), L"%ls",
                       L"Fly at a steady airspeed at approximately 1.5 x stall speed, and level or with a steady "
                       L"vertical speed.  When stable, push START.");
        break;
    case 8:
        host::formatTo(text, std::size(text), L"AOA Calibration Successful: Scale Factor %f, Offset %f",
                       static_cast<double>(gMeasuredAoaScale.load(kRelaxed)),
                       static_cast<double>(gMeasuredAoaOffset.load(kRelaxed)));
        break;
    case 10: host::formatTo(text, std::size(text), L"%ls", L"AOA Calibration Failed"); break;
    default: return;
    }
    text[std::size(text) - 1] = 0;

    host::SavedDrawState saved(dc);
    dc.selectFont(gdiFont(kAoaFont9));
    const int digitsWidth = dc.textExtent(L"1888").cx;
    dc.selectFont(gdiFont(kAoaFont0));
    host::Rect box{gAirspeedTapeGeometry.right + 10, g.centreY + (g.bottom - g.top) / 8,
                   gVsiGeometry.x1 - digitsWidth - 8, 0};
    box.bottom = box.top;
    host::Rect measure = box;
    dc.drawTextInRect(text, measure, host::dt::kWordBreak | host::dt::kCalcRect);
    box.bottom = measure.bottom;
    dc.fillWithBrush({box.left - 2, box.top - 2, box.right + 2, box.bottom + 2}, gdiBrush(kAoaBlackBrush));
    dc.setTextColour(kAoaWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.drawTextInRect(text, box, host::dt::kWordBreak);
}

void drawAoaIndicator(host::DrawContext& dc, const PfdGeometry& g)
{
    const int running = gAoaCalibrationState.load(std::memory_order_acquire);
    if (running != 0) drawAoaCalibration(dc, g);
    gAnnunciatorsHidden.store(0, kRelaxed);

    if (gAngleAttackAoa.load(kRelaxed) == 0 || gAhrsCurrent.load(kRelaxed) == 0) return;
    const AhrsData ahrs = gAhrsData.snapshot();
    if (!ahrs.attitudeValid || !ahrs.altitudeValid || !ahrs.airspeedValid || !isAoaDisplaySpeedReached()) return;
    const int state = gAoaCalibrationState.load(std::memory_order_acquire);
    if (gAoaPitchOffset.load(kRelaxed) == kAoaUnset && state != 1) return;
    if (state >= 2) return;

    host::SavedDrawState saved(dc);
    const float a = gAngleOfAttack.load(kRelaxed);
    bool shown = gPitchLimitShown.load(kRelaxed);
    if (state == 1) {
        shown = true;
    } else if (gPitchLimitIndicator.load(kRelaxed) == 0 || a + 9.0f < 15.0f) {
        shown = false;
    } else if (a + 8.0f > 15.0f) {
        shown = true;
    }
    gPitchLimitShown.store(shown, kRelaxed);
    if (shown) {
        const double theta = gPitch.load(kRelaxed) * 57.29577951308232;
        const double lift = g.pixelsPerDegree * std::min<double>(15.0 - a, 30.0 - theta);
        const int u = std::isfinite(lift) ? static_cast<int>(std::clamp(lift, -1000.0, 1000.0)) : 0;
        drawPitchLimitBars(dc, g, u);
    }
    if (state == 1) return;

    const int level = aoaGaugeLevel(a, gOptimalAoaMultiplier.load(kRelaxed));
    if (level == -3) return;
    drawAoaGauge(dc, g, level);
}

int onAoaAdjust(int code)
{
    const int offset = gAoaPitchOffset.load(kRelaxed);
    if (code == 1 && offset > -150) gAoaPitchOffset.store(offset - 1, kRelaxed);
    if (code == 2 && offset < 150) gAoaPitchOffset.store(offset + 1, kRelaxed);
    return 0;
}

int onAoaSave(int)
{
    const AhrsData ahrs = gAhrsData.snapshot();
    const bool sensor = (ahrs.aoaStatus & 1) != 0 && ahrs.aoaTick != 0 && host::isWithin(host::tick(), ahrs.aoaTick, 2000);
    if (moveAoaCalibrationState(1, sensor ? 2 : 0)) {
        if (gAoaPitchOffsetItem) gAoaPitchOffsetItem->setValue(gAoaPitchOffset.load(kRelaxed));
        if (gSettingsStore) gSettingsStore->markDirty();
    }
    showPageMenu();
    return 0;
}

int onAoaStart(int)
{
    const int state = gAoaCalibrationState.load(std::memory_order_acquire);
    if (state != 2 && state != 5) return onAoaAck();
    restartAhrsAveraging();
    host::sleep(100);
    moveAoaCalibrationState(state, state + 1);
    showAoaCalibrationMenu();
    return 0;
}

int onAoaAck(int)
{
    {
        std::lock_guard lock(gAoaCalibrationMutex);
        // Whatever the calibration got to, the settings go back to what the set-up items hold.
        if (gAoaPitchOffsetItem) gAoaPitchOffset.store(gAoaPitchOffsetItem->value(), kRelaxed);
        if (gMeasuredAoaScaleItem) gMeasuredAoaScale.store(gMeasuredAoaScaleItem->value(), kRelaxed);
        if (gMeasuredAoaOffsetItem) gMeasuredAoaOffset.store(gMeasuredAoaOffsetItem->value(), kRelaxed);
        if (gUseMeasuredAoaItem) gUseMeasuredAoa.store(gUseMeasuredAoaItem->value(), kRelaxed);
        gAoaCalibrationState.store(0, std::memory_order_release);
    }
    showPageMenu();
    return 0;
}

int startAoaCalibration(int)
{
    if (gAoaPitchOffset.load(kRelaxed) == kAoaUnset) gAoaPitchOffset.store(0, kRelaxed);
    moveAoaCalibrationState(0, 1);
    setCurrentPage(PageId::Pfd);
    showAoaCalibrationMenu();
    return 0;
}

void drawAoaOffsetKeyValue(host::DrawContext& dc)
{
    wchar_t text[16];
    host::formatTo(text, std::size(text), L"%.1f", gAoaPitchOffset.load(kRelaxed) * 0.1);
    text[std::size(text) - 1] = 0;
    host::SavedDrawState saved(dc);
    const host::Size size = dc.textExtent(text);
    const int width = softKeyWidth();
    const int left = softKeyCentre(4) - width / 2 - 2;
    const int bottom = softKeyTop.load(kRelaxed);
    host::Rect box{left, bottom - size.cy, left + width + 4, bottom};
    dc.selectPen(gdiPen(kAoaGreyFramePen));
    dc.selectBrush(gdiBrush(kAoaBlackBrush));
    dc.drawRectangle(box);
    dc.setTextColour(kAoaWhite);
    dc.setBackgroundMode(host::BackgroundMode::Transparent);
    dc.drawTextInRect(text, box, host::dt::kCenter | host::dt::kVCenter | host::dt::kSingleLine);
}
