#pragma once
// A decoded METAR as the weather stores hand it out: the fields the map, its station models and
// its report pages read. The report decoders that fill it are not built yet; tests and the stores'
// least forms make reports by hand.

#include <cstdint>
#include <string>
#include <vector>

// One sky-cover layer: cover code (0 clear without height, 2 clear with a height, 3 few,
// 4 scattered, 5 broken, 6 overcast; 5 and 6 form a ceiling) and its base in hundreds of feet.
struct SkyLayer {
    std::uint8_t cover = 0;
    std::uint16_t baseHundredsFt = 0;
};
inline constexpr std::uint8_t kSkyCoverBroken = 5;
inline constexpr std::uint8_t kSkyCoverOvercast = 6;

// One present-weather group: intensity (0 none, 1 light, 2 heavy, 3 nearby), descriptor and
// phenomenon codes (0 none).
struct WeatherGroup {
    std::uint8_t intensity = 0;
    std::uint8_t descriptor = 0;
    std::uint8_t phenomenon = 0;
};

// Wind group: direction in degrees (361 none, 362 variable), speed and gust in knots (gust 0
// none), the variable sector's ends in degrees (from 361: none).
struct MetarWind {
    std::uint16_t direction = 361;
    std::uint16_t speedKt = 0;
    std::uint16_t gustKt = 0;
    std::uint16_t variableFrom = 361;
    std::uint16_t variableTo = 0;
};

// Visibility kinds.
inline constexpr std::uint8_t kVisibilityNone = 0;
inline constexpr std::uint8_t kVisibilityStatuteMiles = 1;
inline constexpr std::uint8_t kVisibilityLessThanMiles = 2;
inline constexpr std::uint8_t kVisibilityMetres = 3;  // the numerator holds the metres
inline constexpr std::uint8_t kVisibilityMoreThanMiles = 4;

struct MetarReport {
    std::uint8_t refCount = 1;  // counted under the holding store's mutex
    std::string text;
    int reportKind = 1;  // 0 SPECI, other METAR
    std::string station;
    std::uint8_t day = 0, hour = 0, minute = 0;  // day 0: not given
    MetarWind wind{};
    std::uint8_t visibilityKind = kVisibilityNone;
    std::int32_t visibilityWhole = 0;
    std::int32_t visibilityNumerator = 0;
    std::int32_t visibilityDenominator = 0;
    std::vector<WeatherGroup> weather;
    std::vector<SkyLayer> skyLayers;
    std::int8_t temperatureC = 0;
    std::int8_t dewpointC = 0;
    std::uint16_t altimeterHundredthsInHg = 0;
    int located = 0;
    float latitude = 0.0f, longitude = 0.0f;
};
