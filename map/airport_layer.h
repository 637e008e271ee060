#pragma once
// The airport layer of the moving map: the airport list of the view box with a draw cache on
// every airport, the range and declutter gates, the symbols (METAR flight-category colours),
// labels, runway lines and METAR boxes, the runways of close airports, and the airport nearest
// the map centre.
//
// Threads: everything runs on the map render thread. The render pass holds the view's airport
// list mutex around queryMapAirports; drawAirportLayer runs without it (only the render thread
// replaces the list). The map cursor reads the caches' screen position, drawn flag and symbol
// flags on the UI thread under the list mutex: those are relaxed atomics.

#include "host/geometry.h"
#include "map/map_layer_cache.h"

#include <atomic>
#include <cstdint>

namespace host { class DrawContext; }
class AirportRecord;

// Symbol flag bits: shape (0 none, 1 small disc, 2 large disc with runway line), label under the
// symbol, drawn only for its METAR, METAR box label.
inline constexpr int kAirportShapeMask = 3;
inline constexpr int kAirportShapeSmall = 1;
inline constexpr int kAirportShapeLarge = 2;
inline constexpr int kAirportFlagLabel = 4;
inline constexpr int kAirportFlagMetarOnly = 8;
inline constexpr int kAirportFlagMetarBox = 16;

// Style modes of setAirportSymbolStyle.
inline constexpr int kAirportStyleWithin20 = 1;
inline constexpr int kAirportStyleMetarColours = 2;
inline constexpr int kAirportStyleMetarCandidate = 4;

// The station model (filled and drawn by the station model code).
struct AirportStationModel {
    wchar_t ceilingText[16] = {};
    int ceilingLength = 0;
    wchar_t visibilityText[16] = {};
    int visibilityLength = 0;
    host::Point points[26] = {};
    std::uint8_t polygonCounts[12] = {};
    int pointCount = 0;
    int polygonCount = 0;
    float windDirection = 0.0f;  // radians
};

class AirportLayerCache final : public MapLayerCache {
public:
    float latitude = 0.0f, longitude = 0.0f;  // degrees
    float runwayCourse = -1.0f;               // the longest runway's first end, degrees; -1 none
    float runwayCourseRadians = -1.0f;
    wchar_t ident[6] = {};
    int identLength = 0;
    std::atomic<int> screenX{0}, screenY{0};
    NavRecord* record = nullptr;  // the owner (not a counted reference)
    int sizeClass = 0;            // 0 small, 1 medium, 2 large; -1 private use
    bool privateUse = false;      // use code 2 or 3: the letter R over the symbol
    std::atomic<int> drawn{0};    // drawn in the current render
    std::atomic<int> routeMark{0};  // once a waypoint of the drawn route: shown always
    std::atomic<int> symbolFlags{0};
    int labelWidth = -1, labelHeight = 0;
    int symbolBrush = -1;
    int metarFlag = 0;
    int metarStamp = -1;  // the METAR store generation last checked (-1: never)
    AirportStationModel stationModel{};
};

// The cache of a record (null when it has none or another kind's).
AirportLayerCache* airportLayerCache(const NavRecord* record);
// A new cache filled from an airport record.
AirportLayerCache* makeAirportLayerCache(const AirportRecord& airport);
// The METAR station of a cache: "K" and the identifier for 2 or 3 characters, else its first 4;
// false for identifiers below 2 characters.
bool airportStationName(const AirportLayerCache& cache, char (&station)[8]);

// Level of auto declutter: airports of a smaller size class are hidden (-1: all shown).
extern std::atomic<int> gAirportDeclutterLevel;
// Tick of the next declutter recount (counts run at most every 5000 ms).
extern std::atomic<std::uint32_t> gAirportRecountTime;
inline constexpr std::uint32_t kAirportRecountIntervalMs = 5000;
inline constexpr int kAirportDeclutterCount = 50;

// Queries the airports of the box into the view's list (the caller holds the airport list mutex).
// Nothing happens without a database; a query without result keeps the list.
void queryMapAirports(float north, float west, float south, float east, NavRecord**& list, int& count);
// Draws the airports of the current list into the map picture (rotation: the map's, radians).
void drawAirportLayer(host::DrawContext& dc, float rotation);
// Sets a cache's symbol flags and brush for a style mode (kAirportStyle* bits).
void setAirportSymbolStyle(AirportLayerCache& cache, int mode);
