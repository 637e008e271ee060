#include "pfd/lateral_mode.h"

#include "pfd/pfd_state_values.h"

void setLateralMode(int mode, int, int)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    gLateralApMode.store(mode == kLateralModeHdg ? 1 : 0, relaxed);
    gAutopilotModeB.store(mode == kLateralModeGnav ? 1 : 0, relaxed);
}

void selectApproachOff()
{
    gApproachMode.store(0, std::memory_order_relaxed);
    gApproachExecuted.store(0, std::memory_order_relaxed);
}
