// The pop-up that shows the value being set: a climb or descent target being entered, the
// selected altitude while ALT is turned, or a stored altitude under the SET knob.
#include "pfd/pfd_drawing.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "host/time.h"
#include "menus/soft_key_bar.h"
#include "pfd/climb_descent_targets.h"
#include "pfd/pfd_draw.h"
#include "pfd/pfd_shared.h"
#include "pfd/pilot_set_values.h"
#include "settings/autopilot_state.h"
#include "settings/pfd_state_values.h"
#include "settings/units.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int kFont16 = 6;
constexpr int kHollowBrush = 2;
constexpr int kYellowPen = 14;

// The pop-up's text and whether it is an altitude (whose tens digit may blink).
struct PopupText {
    std::wstring text;
    bool altitude = false;
};

PopupText popupText()
{
    const int entry = gTargetEntryOpen.load(kRelaxed);
    const int value = targetEntryValue();
    // Target entries come first: the stored-altitude and selected-altitude texts are reached only
    // when no entry case matches.
    switch (entry) {
    case kAirspeedEntry:
        return {host::format(L"Indicated Airspeed: %d %hs", value, getSpeedUnitLabelLower()), false};
    case kVerticalSpeedEntry:
        // The sign is printed separately from the magnitude, so a value of 0 shows as +0 fpm.
        return {host::format(L"Vertical Speed: %hc%d fpm", value < 0 ? '-' : '+', std::abs(value)), false};
    case kClimbAirspeedEntry:
        return {host::format(L"%s: %d %hs", L"Climb IAS", value, getSpeedUnitLabelLower()), false};
    // The descent rate is shown negated: an entry value of 500 reads "Vertical Speed: -500 fpm".
    case kDescentRateEntry: return {host::format(L"%s: %d %hs", L"Vertical Speed", -value, "fpm"), false};
    default: break;
    }
    static constexpr const wchar_t* kStoredNames[3] = {L"Decision Altitude", L"Missed App Altitude", L"Preset Altitude"};
    const int stored = gStoredAltitudeBeingSet.load(kRelaxed);
    // Values 1..3 index kStoredNames from 0; any other value falls through to the selected
    // altitude.
    if (stored >= 1 && stored <= 3)
        return {host::format(L"%s: %d", kStoredNames[stored - 1], gStoredAltitudeEditValue.load(kRelaxed)), true};
    const int selected = gSelectedAltitude.load(kRelaxed);
    // The selected altitude is also written to the edit value on each call, so that value follows
    // it while no stored altitude is being set.
    gStoredAltitudeEditValue.store(selected, kRelaxed);
    return {host::format(L"%s: %d", L"Selected Altitude", selected), true};
}

}  // namespace

void drawSelectedValuePopup(host::DrawContext& dc)
{
    const bool open = gTargetEntryOpen.load(kRelaxed) != kNoTargetEntry || isAltitudeEditOpen() ||
                      gStoredAltitudeBeingSet.load(kRelaxed) != 0;
    if (!open) return;
    const PopupText popup = popupText();
    // Only altitudes blink their tens digit, and only when refreshAltitudeOnHundred returns false
    // for the current tick.
    const bool blinkTens = popup.altitude && !refreshAltitudeOnHundred(host::tick());
    const bool blinkOn = gBlinkOn.load(kRelaxed) != 0;

    const host::FontRef previousFont = dc.selectFont(gGdi.fonts[kFont16]);
    const host::Colour previousColour = dc.setTextColour(kWhite);
    const host::BackgroundMode previousMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);

    const host::Size size = dc.textExtent(popup.text);
    host::Rect box{100, 150, 100 + size.cx + 4, 150 + size.cy + 2};
    const int limit = softKeyTop.load(kRelaxed);
    // The box is kept above the soft keys: text 20 pixels high gives a bottom of 172, and with
    // softKeyTop at 160 the box moves up 12, to 138..160.
    if (box.bottom > limit) {
        const int up = box.bottom - limit;
        box.top -= up;
        box.bottom -= up;
    }
    dc.fillWithBrush(box, gGdi.brushes[kBlackBrush]);
    // The yellow frame follows the blink phase, so it flashes in step with the tens digit.
    if (blinkOn) {
        const host::PenRef previousPen = dc.selectPen(gGdi.pens[kYellowPen]);
        const host::BrushRef previousBrush = dc.selectBrush(gGdi.brushes[kHollowBrush]);
        dc.drawRectangle(box);
        dc.selectBrush(previousBrush);
        dc.selectPen(previousPen);
    }

    const int x = box.left + 2;
    const int y = box.top + 1;
    if (!blinkTens) {
        dc.drawTextAt(x, y, popup.text);
    } else {
        // Each character in turn; the tens digit (second to last) only while the blink is on.
        const std::size_t n = popup.text.size();
        int left = x;
        for (std::size_t i = 0; i < n; ++i) {
            const std::wstring_view c(&popup.text[i], 1);
            // i + 2 == n picks the second-to-last character. The position advances by each glyph's
            // width whether or not it is drawn, so the other characters stay in place while that
            // digit blinks.
            if (i + 2 != n || blinkOn) dc.drawTextAt(left, y, c);
            left += dc.textExtent(c).cx;
        }
    }

    dc.setBackgroundMode(previousMode);
    dc.setTextColour(previousColour);
    dc.selectFont(previousFont);
}
