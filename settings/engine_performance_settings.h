#pragma once
// The "Engine Performance" tables and the "Fuel Data Scale Tables" of the three tanks, edited on
// their set-up pages (setup_pages/engine_performance_page.h, setup_pages/fuel_scale_tables_page.h);
// each word starts at its declared default.

#include <atomic>

inline constexpr int kPowerTableRows = 10;
inline constexpr int kFuelScaleRows = 10;

// "Rated Horsepower:" (167): 0 to 1000. Default 0.
extern std::atomic<int> gRatedHorsepower;
// Sea-level rows (168..177, 178..187, 188..197): engine speed, manifold pressure at 55 % and at
// 75 % power. A row whose speed is 0 or less is empty. Defaults 0.
extern std::atomic<int> gPowerRpm[kPowerTableRows];
extern std::atomic<float> gPowerMap55[kPowerTableRows];
extern std::atomic<float> gPowerMap75[kPowerTableRows];
// Altitude rows (198..207, 208..217): altitude in feet and horsepower change there. A row whose
// altitude is 0 or less is empty. Defaults 0.
extern std::atomic<int> gPowerAltitude[kPowerTableRows];
extern std::atomic<float> gPowerDeltaHp[kPowerTableRows];

// Fuel level tables (258..317), tenths: probe reading and actual quantity of each point; a
// negative probe value marks an empty point. Defaults -1.
extern std::atomic<int> gFuelProbeLeft[kFuelScaleRows];
extern std::atomic<int> gFuelActualLeft[kFuelScaleRows];
extern std::atomic<int> gFuelProbeCenter[kFuelScaleRows];
extern std::atomic<int> gFuelActualCenter[kFuelScaleRows];
extern std::atomic<int> gFuelProbeRight[kFuelScaleRows];
extern std::atomic<int> gFuelActualRight[kFuelScaleRows];

// Sets every word of this file back to its default (start-up state; tests).
void resetEnginePerformanceSettings();
