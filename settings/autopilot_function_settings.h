#pragma once
// Settings read by the main menus and the per-frame flight logic. Each holds its declared default
// until Settings.dat or its set-up item changes it.

#include <atomic>

// "Lateral Autopilot Functions" (743), "Vertical Autopilot Functions" (744): 0 Off, 1 On.
// Default On.
extern std::atomic<int> gLateralAutopilotFunctions;
extern std::atomic<int> gVerticalAutopilotFunctions;
// "G-Meter Mode" (746): 3 Off, 0 Auto, 1 On, 2 On with Min/Max. Default Auto.
extern std::atomic<int> gGMeterMode;
// "Show Lightning (Stormscope)" (909): 1 On all MAP pages, 0 On WX-500 page only. Default 1.
extern std::atomic<int> gShowLightningStormscope;
// "Up reference" (156): 0 Heading, 1 Track. Default Heading.
extern std::atomic<int> gPfdUpReference;
