/*
 * Derives a METAR's flight category: visibility is reduced to whole statute miles, the ceiling to
 * the lowest broken or overcast base, and flightCategoryBrush tests these from LIFR down to MVFR,
 * falling back to VFR.
 */
#include "map/flight_category.h"

#include "traffic_wx/metar_report.h"

#include <cstdint>

int metarVisibilityMiles(const MetarReport& report)
{
    switch (report.visibilityKind) {
    case kVisibilityNone:
        return -1;
    case kVisibilityMetres: {
        const std::int64_t metres = report.visibilityNumerator;
        // A mile is 1609.344 m, and the 64-bit product keeps metres x 1000 from overflowing; 9999
        // m gives 9999000 / 1609344 = 6.2, truncated to 6.
        return static_cast<int>(metres * 1000 / 1609344);
    }
    default:
        break;
    }
    const std::int32_t whole = report.visibilityWhole;
    const std::int32_t numerator = report.visibilityNumerator;
    const std::int32_t denominator = report.visibilityDenominator;
    // A fraction adds its truncated quotient to the whole part, so 1 1/2 gives 1 and 3/4 alone
    // gives 0; a denominator below 1 makes the numerator the miles.
    if (numerator >= 1) {
        if (denominator < 1) return numerator;
        return numerator / denominator + (whole >= 1 ? whole : 0);
    }
    return whole >= 1 ? whole : -1;
}

int metarCeilingHundreds(const MetarReport& report)
{
    int ceiling = -1;
    for (const SkyLayer& layer : report.skyLayers)
        if ((layer.cover == kSkyCoverBroken || layer.cover == kSkyCoverOvercast) &&
            (ceiling < 0 || layer.baseHundredsFt < ceiling))
            ceiling = layer.baseHundredsFt;
    return ceiling;
}

int flightCategoryBrush(const MetarReport& report)
{
    const int visibility = metarVisibilityMiles(report);
    if (visibility < 0) return kCategoryBrushUnknown;
    const int ceiling = metarCeilingHundreds(report);
    const bool hasCeiling = ceiling >= 0;
    // With a ceiling of 8 (800 ft) and 6 miles, this test fails and the IFR test passes because 8
    // < 10.
    if ((hasCeiling && ceiling <= 4) || visibility < 1) return kCategoryBrushLifr;
    if ((hasCeiling && ceiling < 10) || visibility < 3) return kCategoryBrushIfr;
    if ((hasCeiling && ceiling <= 30) || visibility <= 5) return kCategoryBrushMvfr;
    return kCategoryBrushVfr;
}
