#pragma once
// The external dimmer's table (the "External Dimmer Tables" page, setup_pages/dimmer_tables_page.h,
// edits it; each value holds its declared start until then): ten input points in 0.01 V (a
// negative point is not in use),
// their brightness percentages, and the minimum input below which the dimmer lets go.

#include <atomic>

inline constexpr int kDimmerPointCount = 10;
// Point 1 at 0.00 V and 0 %, point 2 at 12.00 V and 100 %, the rest unused (-1, 100 %).
extern std::atomic<int> gDimmerVolts[kDimmerPointCount];
extern std::atomic<int> gDimmerBrightness[kDimmerPointCount];
// 0.01 V, start 0.
extern std::atomic<int> gDimmerMinVolts;
