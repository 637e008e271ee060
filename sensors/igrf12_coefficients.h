#pragma once
// The built-in IGRF-12 coefficient tables of the geomagnetic model, [degree n][order m], n and m
// from 0 to 13.

inline constexpr int kIgrfTableSize = 14;

extern const double kIgrf12G[kIgrfTableSize][kIgrfTableSize];     // main field g, nT (2015.0)
extern const double kIgrf12H[kIgrfTableSize][kIgrfTableSize];     // main field h, nT (2015.0)
extern const double kIgrf12GDot[kIgrfTableSize][kIgrfTableSize];  // secular variation of g, nT/year
extern const double kIgrf12HDot[kIgrfTableSize][kIgrfTableSize];  // secular variation of h, nT/year
