#pragma once
// The moving map's view record: where on the screen the map is drawn (window, rose centre and
// radius), at which range and scale, around which geographic point and with which rotation, the
// cursor, and the layer lists of the render pass; the range steps and the view's words. One static
// instance, gMapView. The view's layout, range changes, start-up and shut-down: map/map_view.h.
//
// Threads: the UI thread lays the view out (setMapLayout, only while holding the map render
// thread's render mutex) and re-centres it; the key panel's thread steps the range, pans and moves
// the cursor; the map render thread reads the view while it renders and writes the rotations, the
// frame counter, lastDrawnViewChange and the layer lists (each list under its own mutex). Every
// single word that one thread writes while another reads it is an atomic (relaxed unless noted):
// setMapScale raises viewChangeCount with release after the scale words, and the render pass
// reads it once, with acquire, at its start. The layout-only data (rose points, regions, text
// extents) change only under the render mutex.

#include "host/geometry.h"
#include "host/mutex.h"
#include "host/picture.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class Dib8;
class NavQueryResult;
class NavRecord;
class MapObjectList;

// A layer cache's origin: the point around which its shapes were last converted to offsets.
struct LayerCacheOrigin {
    float latDeg = 0.0f;
    float lonDeg = 0.0f;
    int gridMode = 0;
    int generation = 0;
};

// The label declutter grid: one bit per 16 x 16 pixel cell, 25 columns by 15 rows.
struct DeclutterGrid {
    static constexpr int kColumns = 25;
    static constexpr int kRows = 15;
    static constexpr int kWords = 12;
    std::array<std::uint32_t, kWords> bits{};

    // True when no cell under the rectangle holds a label. The right and bottom edges count as
    // inside, so a rectangle ending exactly on a cell border also covers the next cell; parts off
    // the screen are clipped, and a rectangle starting right of or below the screen is never free.
    bool isFree(int x, int y, int width, int height) const;
    // Marks the cells under the rectangle (the same cells isFree tests).
    void mark(int x, int y, int width, int height);
};

inline constexpr int kMapRoseArcPoints = 65;
inline constexpr int kNavaidSymbolCount = 9;

struct MapView {
    MapView();
    ~MapView();
    MapView(const MapView&) = delete;
    MapView& operator=(const MapView&) = delete;

    // Rotations (radians clockwise from true north): written by the render pass and the HSI.
    // Kept in State.dat as keys 16 and 17.
    std::atomic<float> headingRotation{0.0f};
    std::atomic<float> trackRotation{0.0f};

    // The rose outline (computed with the layout).
    float arcStartAngle = 0.0f;
    float arcEndAngle = 0.0f;
    host::Point* arcPoints = nullptr;  // the static array of kMapRoseArcPoints below
    int arcPointCount = 0;
    std::atomic<int> roseRadius{0};
    int tickLength = 0;
    int shortTickLength = 0;

    // The map window (inclusive bounds), the picture bounds and the layers' visibility bounds.
    std::atomic<int> windowTop{0}, windowLeft{0}, windowRight{0}, windowBottom{0};
    std::atomic<int> innerLeft{0}, innerRight{0};
    std::atomic<int> drawLeft{0}, drawRight{0};
    // Screen position of the map centre (the aircraft unless panned).
    std::atomic<int> centreX{0}, centreY{0};

    // Range (display units the window height spans; the rose radius on the WX-500 page), scale and
    // the radii derived from them.
    std::atomic<int> range{0};
    std::atomic<float> pixelsPerUnit{0.0f};
    std::atomic<float> viewRadius{0.0f};
    std::atomic<int> queryRadius{0};

    // Text extents measured with the layout: "888" in font 0, "888" in the rose label font,
    // "NORTH-UP (WWW 888)" in font 0.
    host::Size digitsExtent{};
    host::Size labelDigitsExtent{};
    host::Size titleExtent{};

    // Symbol sizes.
    std::atomic<int> airportSymbolRadius{0};
    std::atomic<int> airportSymbolInnerRadius{0};
    int waypointSymbolRadius = 0;

    // Rose shapes.
    std::array<host::Point, 3> lubberPointer{};
    std::array<host::Point, 20> aircraftOutline{};
    int lubberLineStart = 0;
    int lubberLineEnd = 0;

    // Clip "regions" are rectangles (exclusive right and bottom): the window and the picture
    // bounds; clipRegion points at the one in use.
    host::Rect windowRegion{};
    host::Rect innerRegion{};
    std::atomic<const host::Rect*> clipRegion{nullptr};

    // Cursor and details state (the map cursor, the object details page).
    std::atomic<int> cursorShown{0};
    std::atomic<int> cursorX{0}, cursorY{0};
    std::atomic<float> cursorLatDeg{0.0f}, cursorLonDeg{0.0f};
    std::atomic<int> cursorKnobRepeat{0};
    std::atomic<std::uint32_t> cursorKnobTick{0};
    std::atomic<int> detailsScroll{0};
    std::atomic<int> detailsShowTaf{0};
    std::atomic<int> objectsUnderCursorRequest{0};
    std::atomic<int> cursorLastKnobCode{4};

    // Airport list (under airportListMutex), navaid list (under navaidListMutex), and the
    // obstacle layer's list. Each array holds counted references.
    std::unique_ptr<host::Mutex> airportListMutex;
    NavRecord** airportRecords = nullptr;
    int airportCount = 0;
    std::unique_ptr<host::Mutex> navaidListMutex;
    NavRecord** navaidRecords = nullptr;
    int navaidCount = 0;
    std::uint32_t* navaidVisible = nullptr;  // bit i of word i / 32: entry i drawn this render
    NavRecord** obstacleList = nullptr;
    int obstacleCount = 0;

    // Staged rebuild of the database layers after a view change (render pass).
    std::atomic<int> rebuildStage{0};

    // Airport circles: 2 x airportSymbolRadius and 2 x airportSymbolInnerRadius across.
    host::PictureRef airportSymbolLarge;
    host::PictureRef airportSymbolSmall;

    // Navaid symbols by navaid type less 1 (null: no symbol) and their square sizes.
    std::array<host::PictureRef, kNavaidSymbolCount> navaidSymbols{};
    std::array<int, kNavaidSymbolCount> navaidSymbolSizes{};
    int navaidSymbolsMade = 0;
    int navaidSymbolFont = 0;

    // Hysteresis of the altitude range arc.
    std::atomic<int> altitudeArcShown{1};

    // Airspace list (under airspaceListMutex) with its origin, the render pass's frame counter,
    // and the fix list (under fixListMutex).
    std::unique_ptr<host::Mutex> airspaceListMutex;
    NavRecord** airspaceRecords = nullptr;
    int airspaceCount = 0;
    LayerCacheOrigin airspaceOrigin{};
    std::atomic<int> frameCounter{0};
    std::unique_ptr<host::Mutex> fixListMutex;
    NavRecord** fixRecords = nullptr;
    int fixCount = 0;
    std::uint32_t* fixVisible = nullptr;

    // Layout flags.
    std::atomic<int> roundLayout{0};
    std::atomic<int> hsiLayout{0};
    // The HSI needles' dead bands: lateral, vertical and scale deviation units.
    std::array<int, 3> hsiThresholds{};

    // Objects under the cursor (owned, may be null), the cursor's candidate stamp, and the airport
    // drawn nearest the centre in the last render (a counted reference, may be null).
    MapObjectList* objectsUnderCursor = nullptr;
    std::atomic<int> candidateStamp{0};
    std::atomic<NavRecord*> nearestAirport{nullptr};

    // View changes: raised (release) by every change of range, scale, layout or pan; the count the
    // render pass last finished (-1 at start-up); the tick of the last completed rebuild.
    std::atomic<int> viewChangeCount{0};
    std::atomic<int> lastDrawnViewChange{-1};
    std::atomic<std::uint32_t> viewChangeTick{0};

    std::atomic<int> northUp{0};
    std::atomic<int> centreOffsetY{0};

    // The map centre: degrees, radians and the cosine of its latitude.
    std::atomic<float> centreLatDeg{0.0f}, centreLonDeg{0.0f};
    std::atomic<float> centreLatRad{0.0f}, centreLonRad{0.0f};

    // Pan offset of the centre from the aircraft (page MapCursor), arc minutes north and east.
    std::atomic<int> panActive{0};
    std::atomic<float> panNorthArcMin{0.0f}, panEastArcMin{0.0f};
    std::atomic<float> cosCentreLat{1.0f};

    // Render and traffic words: the render pass's background flag and stage flag, and the four
    // traffic sources' availability (rewritten every frame).
    std::atomic<int> backgroundFilled{0};
    std::atomic<int> renderStageFlag{0};
    std::atomic<int> arincTrafficAvailable{0};
    std::atomic<int> gtx330TrafficAvailable{0};
    std::atomic<int> zaonTrafficAvailable{0};
    std::atomic<int> adsbTrafficAvailable{0};

    // 1 while the page frame shows traffic beside a full-circle rose (moves the rose right).
    std::atomic<int> trafficPanelShown{0};

    // Layer query results (each the last query's result list, owned) and origins of the vector
    // and point layers; the place threshold is -1 at start-up.
    NavQueryResult* stateList = nullptr;
    LayerCacheOrigin stateOrigin{};
    NavQueryResult* waterAreaList = nullptr;
    NavQueryResult* waterLineList = nullptr;
    LayerCacheOrigin waterOrigin{};
    NavQueryResult* roadList = nullptr;
    LayerCacheOrigin roadOrigin{};
    NavQueryResult* railroadList = nullptr;
    LayerCacheOrigin railroadOrigin{};
    NavQueryResult* placeList = nullptr;
    DeclutterGrid declutterGrid{};
    int placeThreshold = -1;

    // The static outline array arcPoints points at.
    std::array<host::Point, kMapRoseArcPoints> arcPointStore{};
};

extern MapView gMapView;

// Range steps in display units (12 steps, then 0), and the WX-500 page's (5 steps, then 0).
inline constexpr int kMapRangeSteps = 12;
inline constexpr int kWx500RangeSteps = 5;
extern const int MapRangeTable[kMapRangeSteps + 1];
extern const int Wx500RangeTable[kWx500RangeSteps + 1];

// The current range steps gMapRangeIndex and gWx500RangeIndex: settings/map_state_values.h.
// The terrain grid view's scale: 0 = 4 pixels per nm, 1 = 2, 2 = 1 (1 at load).
extern std::atomic<int> gMapZoomMode;
// 1 while the terrain grid view is in force (projections in grid mode).
extern std::atomic<int> gMapGridMode;
// 1 while heading-up pages turn with the track instead of the heading (chosen every frame by the
// map page frame).
extern std::atomic<int> gMapTrackUp;

// Two 800 x 800 paletted pictures for the raster overlays; null when memory ran out at start-up.
extern std::atomic<Dib8*> gMapRasterA;
extern std::atomic<Dib8*> gMapRasterB;
inline constexpr int kMapRasterSide = 800;

// Releases every counted reference of a record array, then the array (null and 0 after).
void releaseRecordArray(NavRecord**& records, int& count);
// Frees a layer query result (null after).
void freeQueryResult(NavQueryResult*& result);
// Drops the view's reference on nearestAirport.
void releaseNearestAirport(MapView& v);
