/*
 * UP, DOWN, AUTO and the HEIGHT knob step the pilot's winds level in gWindsLevel, which runs from
 * 0 to 15, and read gWindsShownLevel when a key leaves AUTO.
 */
#include "map/winds_keys.h"

#include "host/memory_order.h"

std::atomic<int> gWindsLevel{0};
std::atomic<int> gWindsShownLevel{255};

namespace {

constexpr int kTopLevel = 15;

// From AUTO: the shown level when it is one (true), else false.
bool fixShownLevel()
{
    const int shown = gWindsShownLevel.load(kRelaxed);
    if (shown < 1 || shown > kTopLevel) return false;
    gWindsLevel.store(shown, kRelaxed);
    return true;
}

}  // namespace

int selectWindsAuto(int)
{
    gWindsLevel.store(0, kRelaxed);
    return 0;
}

int raiseWindsLevel(int)
{
    // From AUTO with no level shown, UP lands on level 1; otherwise it steps up from the fixed
    // level, so a shown 4 becomes 5.
    if (gWindsLevel.load(kRelaxed) == 0 && !fixShownLevel()) {
        gWindsLevel.store(1, kRelaxed);
        return 0;
    }
    const int level = gWindsLevel.load(kRelaxed);
    if (level < kTopLevel) gWindsLevel.store(level + 1, kRelaxed);
    return 0;
}

int lowerWindsLevel(int)
{
    // From AUTO with nothing shown, DOWN stays in AUTO; a shown 4 is fixed, then stepped to 3.
    if (gWindsLevel.load(kRelaxed) == 0 && !fixShownLevel()) return 0;
    const int level = gWindsLevel.load(kRelaxed);
    if (level >= 2) gWindsLevel.store(level - 1, kRelaxed);
    return 0;
}

int onWindsHeightKnob(int code)
{
    if (code == 1) raiseWindsLevel();
    if (code == 2) lowerWindsLevel();
    return 0;
}
