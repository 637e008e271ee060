#pragma once
// Flight categories of a METAR for the airport symbols: visibility in whole statute miles, the
// ceiling, and the brush of the drawing table that colours the category.

struct MetarReport;

// Brushes: no visibility 3 (black), LIFR 10 (magenta), IFR 6 (red), MVFR 12 (blue), VFR 7 (green).
inline constexpr int kCategoryBrushUnknown = 3;
inline constexpr int kCategoryBrushLifr = 10;
inline constexpr int kCategoryBrushIfr = 6;
inline constexpr int kCategoryBrushMvfr = 12;
inline constexpr int kCategoryBrushVfr = 7;

// Whole statute miles, -1 when the report has none. Metres: M x 1000 / 1609344, truncated.
int metarVisibilityMiles(const MetarReport& report);
// Lowest broken or overcast layer in hundreds of feet, -1 when there is none.
int metarCeilingHundreds(const MetarReport& report);
// The category brush. A missing ceiling meets none of the ceiling tests.
int flightCategoryBrush(const MetarReport& report);
