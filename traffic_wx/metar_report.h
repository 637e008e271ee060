#pragma once
// Decoded surface observations (METAR, SPECI) and terminal forecasts (TAF). Both roads, the
// satellite weather products and the FIS-B text parsers, produce these two reference-counted
// records. A report is created with one reference; every holder gives its reference back through
// the releasing operation of the store or list it came from, and the last release frees it.
// The counts are 32-bit atomics: holders on several threads and several stores may share one.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// One sky-cover layer: cover code (0 clear without height, 2 clear with a height, 3 few,
// 4 scattered, 5 broken, 6 overcast, 86 vertical visibility), its base in hundreds of feet (0 when
// written "///") and the cloud type (0 none, 1 TCU, 2 CB).
struct SkyLayer {
    std::uint8_t cover = 0;
    std::uint16_t baseHundredsFt = 0;
    std::uint8_t cloudType = 0;
};
inline constexpr std::uint8_t kSkyCoverClear = 0;
inline constexpr std::uint8_t kSkyCoverClearWithHeight = 2;
inline constexpr std::uint8_t kSkyCoverFew = 3;
inline constexpr std::uint8_t kSkyCoverScattered = 4;
inline constexpr std::uint8_t kSkyCoverBroken = 5;
inline constexpr std::uint8_t kSkyCoverOvercast = 6;
inline constexpr std::uint8_t kSkyCoverVerticalVisibility = 86;  // 'V'

// One present-weather item: intensity (0 moderate, 1 light, 2 heavy, 3 in the vicinity),
// descriptor (0 none, 1 MI, 2 PR/PI, 3 BC, 4 DR, 5 BL, 6 SH, 7 TS, 8 FZ) and phenomenon (0 none,
// 1 DZ, 2 RA, 3 SN, 4 SG, 5 IC, 6 PE/PL, 7 GR, 8 GS, 9 UP, 10 BR, 11 FG, 12 FU, 13 VA, 14 DU,
// 15 SA, 16 HZ, 17 PY, 18 PO, 19 SQ, 20 FC, 21 SS, 22 DS).
struct WeatherGroup {
    std::uint8_t intensity = 0;
    std::uint8_t descriptor = 0;
    std::uint8_t phenomenon = 0;
};

// One runway visual range: designator (two digits and L, C or R; a two-character designator has
// its third character 0), low qualifier (0 none, 1 less than, 2 more than), form (0 single value,
// 1 variable range, 2 variable range whose upper value is "more than"), values in feet.
struct RunwayRange {
    char runway[4] = {};
    std::uint8_t lowQualifier = 0;
    std::uint8_t form = 0;
    std::uint16_t lowFt = 0;
    std::uint16_t highFt = 0;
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
inline constexpr std::uint16_t kWindNone = 361;
inline constexpr std::uint16_t kWindVariable = 362;

// Visibility kinds. Visibility = whole + numerator / denominator (metres: the numerator).
inline constexpr std::uint8_t kVisibilityNone = 0;
inline constexpr std::uint8_t kVisibilityStatuteMiles = 1;
inline constexpr std::uint8_t kVisibilityLessThanMiles = 2;
inline constexpr std::uint8_t kVisibilityMetres = 3;  // the numerator holds the metres
inline constexpr std::uint8_t kVisibilityMoreThanMiles = 4;

inline constexpr std::int8_t kTemperatureMissing = -128;

// A report's reference count: 32-bit and atomic. A copied report starts with its own single
// reference (copies are made by tests and by hand, never of a shared report's holders).
class ReportRefCount {
public:
    ReportRefCount() = default;
    ReportRefCount(const ReportRefCount&) noexcept {}
    ReportRefCount& operator=(const ReportRefCount&) noexcept { return *this; }
    void add() noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
    // True when this was the last reference.
    bool drop() noexcept { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    std::uint32_t value() const noexcept { return count_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> count_{1};
};

struct MetarReport {
    ReportRefCount refCount;
    std::uint8_t parseErrors = 0;  // syntax errors counted by the text parser
    std::string text;              // the raw text (c_str() is always NUL-terminated)
    int reportKind = 1;            // 1 routine (METAR), 0 special (SPECI)
    std::string station;           // four identifier characters
    std::uint8_t day = 0, hour = 0, minute = 0;
    std::uint8_t modifier = 0;  // 0 none, 1 AUTO, 2 COR, 3 RTD
    MetarWind wind{};
    std::uint8_t visibilityKind = kVisibilityNone;
    // Amounts stay below 10^9 (numbers saturate at nine digits), so they fit the signed width.
    std::int32_t visibilityWhole = 0;
    std::int32_t visibilityNumerator = 0;
    std::int32_t visibilityDenominator = 0;
    std::vector<RunwayRange> runwayRanges;
    std::vector<WeatherGroup> weather;
    std::vector<SkyLayer> skyLayers;
    std::int8_t temperatureC = kTemperatureMissing;
    std::int8_t dewpointC = kTemperatureMissing;
    std::uint16_t altimeterHundredthsInHg = 0;  // 0 missing
    std::uint32_t located = 0;
    float latitude = 0.0f, longitude = 0.0f;

    // A new report with one reference, no text, empty lists, not located.
    static MetarReport* create();
    void addRef() { refCount.add(); }
    // Frees the text and every list, clears located and the parse error count; the count stays.
    void reset();
    // Drops one reference and frees the report at the last; true when it was freed.
    static bool releaseRef(MetarReport* report);
};

// One forecast group. Kind 0 initial conditions, 1 FM, 2 BECMG, 3 TEMPO, 4 PROB; times in
// minutes after midnight UTC.
struct TafGroup {
    std::uint8_t kind = 0;
    std::uint8_t fromDay = 0;
    std::uint8_t toDay = 0;
    std::uint16_t fromTime = 0;
    std::uint16_t toTime = 0;
    std::uint8_t probability = 0;
    MetarWind wind{};
    std::uint16_t windShearHeight = 0;  // hundreds of feet; 0 no wind shear group
    MetarWind windShear{};
    std::uint8_t visibilityKind = kVisibilityNone;  // 0, 1, 2 (M) or 4 (P)
    std::uint32_t visibilityWhole = 0;
    std::uint32_t visibilityNumerator = 0;
    std::uint32_t visibilityDenominator = 0;
    std::vector<WeatherGroup> weather;
    std::vector<SkyLayer> skyLayers;
};
inline constexpr std::uint8_t kTafInitial = 0;
inline constexpr std::uint8_t kTafFrom = 1;
inline constexpr std::uint8_t kTafBecoming = 2;
inline constexpr std::uint8_t kTafTempo = 3;
inline constexpr std::uint8_t kTafProb = 4;

// A group's prevailing conditions: the group itself with its missing parts filled from earlier
// groups. The lists it borrows are shared with the report, never owned: the view stays valid
// while the caller holds its reference on the report.
struct TafConditions {
    TafGroup group;  // its own lists stay empty; read the lists below
    const std::vector<WeatherGroup>* weather = nullptr;
    const std::vector<SkyLayer>* skyLayers = nullptr;
};

struct TafReport {
    ReportRefCount refCount;
    std::string text;
    std::uint8_t parseErrors = 0;
    std::string station;
    std::uint8_t issueDay = 0, issueHour = 0, issueMinute = 0;
    std::uint8_t validFromDay = 0, validFromHour = 0;
    std::uint8_t validToDay = 0, validToHour = 0;  // day 0: six-digit period form, satellite road
    std::uint8_t amFlag = 0;
    std::vector<TafGroup> groups;  // text order; the first is the initial conditions
    std::uint32_t located = 0;
    float latitude = 0.0f, longitude = 0.0f;

    static TafReport* create();
    void addRef() { refCount.add(); }
    void reset();
    static bool releaseRef(TafReport* report);
    // The conditions that prevail in the group at `index` (false when there is no such group).
    static bool effectiveGroup(const TafReport& report, std::size_t index, TafConditions& out);
};

// Item list appends: each copies the item into the list.
void appendRunwayRange(std::vector<RunwayRange>& list, const RunwayRange& item);
void appendWeather(std::vector<WeatherGroup>& list, const WeatherGroup& item);
void appendSkyLayer(std::vector<SkyLayer>& list, const SkyLayer& item);
void appendForecastGroup(std::vector<TafGroup>& list, TafGroup&& group);
template <class T>
void appendList(std::vector<T>& to, const std::vector<T>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}
