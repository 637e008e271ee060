#pragma once
// The Earth's main magnetic field (IGRF-12, epoch 2015.0, degree and order 13, linear secular
// variation without limit) and the declination it gives at a position.
//
// Declination is positive east; everywhere else the system uses the magnetic variation, its
// negative (positive west): magnetic = true + variation.

#include "sensors/igrf12_coefficients.h"

#include <cstdint>

class GeomagModel {
public:
    static constexpr std::uint32_t kMaxDegree = 13;

    // Epoch 2015, degree 13, the built-in tables and the Schmidt factors.
    GeomagModel();

    // The whole series in one call: decimal year, geodetic latitude and longitude (degrees, east
    // positive), altitude (feet). Radians, positive east. Reads only the model; any thread.
    double computeDeclination(double decimalYear, double latitudeDeg, double longitudeDeg, double altitudeFeet) const;

    std::uint32_t epochYear;
    std::uint32_t maxDegree;
    double g[kIgrfTableSize][kIgrfTableSize];
    double h[kIgrfTableSize][kIgrfTableSize];
    double gDot[kIgrfTableSize][kIgrfTableSize];
    double hDot[kIgrfTableSize][kIgrfTableSize];
    double schmidt[kIgrfTableSize][kIgrfTableSize];
};

// The one model, built before start-up and never changed.
extern const GeomagModel gGeomagModel;
