/*
 * Builds the single geomagnetic model from the built-in coefficient tables, and gives a one-call
 * declination.
 */
#include "sensors/geomag_model.h"

#include "sensors/mag_var_calculator.h"

#include <cmath>
#include <cstring>

const GeomagModel gGeomagModel;

GeomagModel::GeomagModel() : epochYear(2015), maxDegree(kMaxDegree)
{
    // The coefficient tables are copied whole, so the model's arrays must match the sizes of the
    // constant tables.
    std::memcpy(g, kIgrf12G, sizeof g);
    std::memcpy(h, kIgrf12H, sizeof h);
    std::memcpy(gDot, kIgrf12GDot, sizeof gDot);
    std::memcpy(hDot, kIgrf12HDot, sizeof hDot);
    // Entries with m > n, and row 0, stay 0.
    std::memset(schmidt, 0, sizeof schmidt);

    // Schmidt quasi-normalisation factors; they multiply the Legendre functions in the sums.
    schmidt[1][0] = 1.0;
    for (std::uint32_t n = 2; n <= maxDegree; ++n)
        schmidt[n][0] = schmidt[n - 1][0] * static_cast<double>(2 * n - 1) / static_cast<double>(n);
    for (std::uint32_t n = 1; n <= maxDegree; ++n) {
        for (std::uint32_t m = 1; m <= n; ++m) {
            // The extra factor 2 applies only to m = 1. For example, schmidt[1][1] = 1 × sqrt(1 ×
            // 2/2) = 1, and schmidt[2][1] = 1.5 × sqrt(2 × 2/3), about 1.732.
            const double j = m == 1 ? 2.0 : 1.0;
            schmidt[n][m] = schmidt[n][m - 1] *
                            std::sqrt(static_cast<double>(n - m + 1) * j / static_cast<double>(n + m));
        }
    }
}

double GeomagModel::computeDeclination(double decimalYear, double latitudeDeg, double longitudeDeg,
                                       double altitudeFeet) const
{
    // The same evaluation as the per-receiver calculator, all 17 steps at once in a local object.
    MagVarCalculator calculator(*this);
    calculator.decimalYear = decimalYear;
    // Degrees become radians through π/180, and feet become kilometres through 0.0003048.
    calculator.latitude = latitudeDeg * 0.017453292519943295;
    calculator.longitude = longitudeDeg * 0.017453292519943295;
    calculator.altitude = altitudeFeet * 0.0003048;
    // Runs steps until nextStep returns to 0, which means one full pass through the series.
    do {
        calculator.step();
    } while (calculator.nextStep() != 0);
    return calculator.lastDeclination();
}
