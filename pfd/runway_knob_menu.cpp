/*
 * Installs the RUNWAY/CANCEL knob menu through the menu engine and draws the ranked runway
 * candidates as a column of names above the soft-key bar. It also publishes these entry points and
 * two state readers to the menu services, so the bar can call them. The drawing reads the shared
 * candidate list under the advisory lock, sizes the column from the widest label and the tallest
 * line, and restores each GDI selection it changed.
 */
#include "pfd/runway_knob_menu.h"

#include "app/menus/main_menu.h"
#include "app/menus/run_time_menus.h"
#include "host/draw_context.h"
#include "host/memory_order.h"
#include "menus/menu_engine.h"
#include "menus/menu_services.h"
#include "menus/soft_key_bar.h"
#include "pfd/navigation_source.h"
#include "pfd/pfd_draw.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/pilot_set_values.h"
#include "pfd/runway_advisory.h"
#include "pfd/runway_candidates.h"
#include "sensors/angle_of_attack.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int kBarBottom = 239;
constexpr int kTailwindWarning = 10;

MenuItem gRunwayKnobs[] = {
    {kMenuKnob1Function, L"RUNWAY", &onRunwayKnob},
    {kMenuKnob2Function, L"CANCEL", &cancelRunwayChoice},
    {kMenuEnd},
};
MenuItem gRunwayEmptyKeys[] = {{kMenuEnd}};

// The candidate's name as a wide string (the runway name is 8-bit text).
std::wstring candidateName(const RunwayCandidate& c)
{
    std::wstring out;
    // Each byte is widened as unsigned, so 8-bit characters above 127 map to code points 128..255
    // rather than to negative values.
    for (const char* p = c.label; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
    return out;
}

}  // namespace

void showRunwayKnobMenu()
{
    // While an angle-of-attack calibration is in progress, its menu takes the knobs instead of the
    // runway choice.
    if (gAoaCalibrationState.load(kRelaxed) != 0) {
        showAoaCalibrationMenu();
        return;
    }
    std::lock_guard lock(gMenuEngine.mutex);
    setMenu(gRunwayEmptyKeys, gRunwayKnobs);
    // The pin, the engaged item, knob 1 and the page mode all change under the engine's lock
    // together with the menu itself.
    gMenuEngine.pinned = true;
    gMenuEngine.engagedItem = 0;
    gMenuEngine.engagedKnob1 = 0;
    gMenuEngine.mode = kMenuPage;
}

void refreshRunwayKnobMenu()
{
    std::lock_guard lock(gMenuEngine.mutex);
    // Comparing against this file's knob array leaves any menu installed since then alone.
    if (gMenuEngine.knobMenu == gRunwayKnobs) showPageMenu();
}

void drawRunwayChoices(host::DrawContext& dc)
{
    auto lock = lockRunwayAdvisory();
    const int count = gRunwayCandidates.count.load(kRelaxed);
    // An empty list draws nothing, not even the frame.
    if (count <= 0 || !gRunwayCandidates.items) return;
    const int current = gRunwayCandidates.selected.load(kRelaxed);
    const host::FontRef oldFont = dc.selectFont(gdiFont(8));
    const host::PenRef oldPen = dc.selectPen(gdiPen(18));
    const host::BrushRef oldBrush = dc.selectBrush(gdiBrush(3));
    const host::BackgroundMode oldMode = dc.setBackgroundMode(host::BackgroundMode::Transparent);
    const host::Colour oldText = dc.textColour();

    int width = 0;
    int lineHeight = 0;
    for (int i = 0; i < count; ++i) {
        const host::Size s = dc.textExtent(candidateName(*gRunwayCandidates.items[i]));
        width = std::max(width, s.cx + 2);
        lineHeight = std::max(lineHeight, s.cy);
    }
    lineHeight += 1;
    // RUNWAY is a knob-1 function: the column stands beside the left knob column.
    const int keyWidth = softKeyWidth();
    const int x0 = keyWidth;
    const int x1 = x0 + width + 4;
    // The column is stacked upward from the bar's bottom: 3 candidates with text 14 pixels high
    // (lineHeight 15) give top = 239 - 16 * 3 - 1 = 190.
    const int top = kBarBottom - (lineHeight + 1) * count - 1;
    dc.fillWithBrush({x0, top, x1, kBarBottom + 1}, gdiBrush(3));
    // The outer fill with brush 3, followed by an inner fill inset by 2 pixels, leaves a 2-pixel
    // border on three sides.
    dc.fillWithBrush({x0 + 2, top + 2, x1 - 2, kBarBottom + 1}, gdiBrush(1));
    int y = top + 2;
    for (int i = 0; i < count; ++i) {
        const RunwayCandidate& c = *gRunwayCandidates.items[i];
        const std::wstring name = candidateName(c);
        // kTailwindWarning is 10 kt, so a tailwind of exactly 10 is flagged.
        const bool tailwind = c.tailwind >= kTailwindWarning;
        const host::Rect row{x0 + 2, y, x1 - 2, y + lineHeight};
        if (tailwind) {
            dc.selectPen(gdiPen(14));
            dc.selectBrush(gdiBrush(8));
            dc.drawRectangle(row);
        }
        // The selected row is drawn after the tailwind rectangle, so its frame overlays it, in pen
        // 12 on a tailwind row.
        if (i == current) {
            dc.selectPen(gdiPen(tailwind ? 12 : 1));
            dc.selectBrush(gdiBrush(2));
            dc.drawRectangle(row);
        }
        dc.setTextColour(tailwind ? host::rgb(0, 0, 0) : host::rgb(0, 255, 0));
        dc.drawTextAt(x0 + 3, y, name);
        y += lineHeight + 1;
    }
    dc.setTextColour(oldText);
    dc.setBackgroundMode(oldMode);
    dc.selectBrush(oldBrush);
    dc.selectPen(oldPen);
    dc.selectFont(oldFont);
}

void registerRunwayKnobServices()
{
    MenuServices& s = gMenuServices;
    s.runwayKnobMenu = gRunwayKnobs;
    // These lambdas read the atomics with relaxed order on each call, not once at registration.
    s.sapActive = [] { return gSapState.load(std::memory_order_relaxed) != 0; };
    s.runwayAdvisoryState = [] { return gRunwayChoiceState.load(std::memory_order_relaxed); };
    s.showRunwayKnobMenu = &showRunwayKnobMenu;
    s.drawRunwayChoices = &drawRunwayChoices;
}
