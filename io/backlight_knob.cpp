/*
 * Turns knob codes into backlight changes and shows the chosen level in a small box for about 3 s.
 * adjustBacklight doubles or halves the shared gBacklightLevel, sends it, marks the display link
 * dirty, and stamps dimShownSince and dimLevelShownFlag. drawDimLevel, called each frame, reads
 * both stamps and gBacklightLevel to draw the box, and clears the flag once the time is up.
 */
#include "io/backlight_knob.h"

#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "dulink/du_link.h"
#include "io/pic_controller.h"
#include "menus/menu_engine.h"
#include "settings/backlight_level.h"

#include "host/draw_context.h"
#include "host/font.h"
#include "host/format.h"

#include <atomic>
#include <algorithm>
#include <bit>

namespace {

std::atomic<host::Tick> dimShownSince{0};
std::atomic<bool> dimLevelShownFlag{false};

}  // namespace

unsigned dimLevelNumber(std::uint8_t level)
{
    if (level == 255) return 10;
    if (level == 0) return 1;
    // Worked values: 1 has bit_width 1, so it shows 2; 4 shows 4; 128 has bit_width 8, so it shows
    // 9.
    return 1 + static_cast<unsigned>(std::bit_width(static_cast<unsigned>(level)));
}

bool dimLevelShown() { return dimLevelShownFlag.load(std::memory_order_relaxed); }

int adjustBacklight(int code)
{
    dimShownSince.store(host::tick(), std::memory_order_relaxed);
    // Enter and exit codes hide the box; any other code shows it and restarts the 3 s count from
    // now.
    dimLevelShownFlag.store(code != kKnobEnter && code != kKnobExit, std::memory_order_relaxed);
    const unsigned level = gBacklightLevel.load(std::memory_order_relaxed);
    unsigned next = level;
    // Stepping one way runs 0→1, 64→128 and 128→255 (256 is capped). Stepping the other way runs
    // 255→128 and 1→0. A step at either end leaves the level as it was, so nothing is sent.
    if (code == kKnobStepOneWay && level < 255) next = level == 0 ? 1 : std::min(2 * level, 255u);
    else if (code == kKnobStepOtherWay && level != 0) next = level == 255 ? 128 : level / 2;
    if (next != level) {
        gBacklightLevel.store(static_cast<std::uint8_t>(next), std::memory_order_relaxed);
        sendBacklightLevel();
        // The other displays follow the brightness ("Dimmer Link" decides when the writer builds).
        if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markDirty(kLinkDirtyBrightness);
    }
    // Every code gets 1, including ones that change nothing.
    return 1;
}

void drawDimLevel(host::DrawContext& dc)
{
    if (!dimLevelShownFlag.load(std::memory_order_relaxed)) return;
    const host::Tick now = host::tick();
    const host::Tick since = dimShownSince.load(std::memory_order_relaxed);
    // The box hides only when the stamp is not ahead of now, at least 3000 ms have passed, and
    // releaseKnobUnlessPending returns true. If any of these fails, the box keeps drawing.
    if (!host::isAhead(now, since) && host::ageMs(now, since) >= 3000) {
        if (releaseKnobUnlessPending()) {
            dimLevelShownFlag.store(false, std::memory_order_relaxed);
            return;
        }
    }
    const std::wstring value = host::format(L"%u", dimLevelNumber(gBacklightLevel.load(std::memory_order_relaxed)));
    const host::Rect box{0, 0, 40, 40};
    if (gGdi.brushes[3]) dc.fillWithBrush(box, gGdi.brushes[3]);
    // The border is drawn only while gBlinkOn is set, so it blinks with it.
    if (gBlinkOn.load(std::memory_order_relaxed) && gGdi.pens[14] && gGdi.brushes[2]) {
        auto oldPen = dc.selectPen(gGdi.pens[14]);
        auto oldBrush = dc.selectBrush(gGdi.brushes[2]);
        dc.drawRectangle(box);
        // The previous pen and brush are put back so the context leaves in the state it came in.
        if (oldPen) dc.selectPen(oldPen);
        if (oldBrush) dc.selectBrush(oldBrush);
    }
    auto oldFont = dc.selectFont(gGdi.fonts[1]);
    dc.setTextColour(host::rgb(255, 255, 255));
    dc.setBackgroundColour(host::rgb(0, 0, 0));
    dc.setBackgroundMode(host::BackgroundMode::Opaque);
    host::Rect r = box;
    dc.drawTextInRect(value, r, host::dt::kCenter | host::dt::kVCenter | host::dt::kSingleLine | host::dt::kNoPrefix);
    if (oldFont) dc.selectFont(oldFont);
}
