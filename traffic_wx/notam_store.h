#pragma once
// The FIS-B NOTAMs (product 8): NOTAM-TFR texts and the graphic overlays of temporary flight
// restrictions, kept by report in gNotamStore. The ADSB::reader thread stores them
// (decodeNotamProduct); the map draws the overlays and offers their points for cursor selection,
// details and altitude labels on the UI thread. Both sides hold gNotamStoreMutex; findNotam and
// the point accessors rely on the caller holding it (drawNotamGraphics and countNotamPoints take
// it themselves).
//
// Overlay offsets (geometry types 1, 2, 5 and 6) and radii of types 5 and 6 are metres: drawing
// and positions use the same unit.

#include "host/mutex.h"
#include "plan/map_selection.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace host { class DrawContext; }
class ADSB;
class NavRecord;

// NotamPointKey (report key · 1024 + overlay record identifier · 64 + element index):
// plan/map_selection.h.

struct TwgoHeader {
    std::uint32_t recordFormat = 0;
    std::uint32_t productVersion = 0;
    std::uint32_t recordCount = 0;
    char locationId[5] = {};
    std::uint32_t recordReference = 0;
    std::uint32_t referenceHigh = 0;  // reference >> 2 for 1..254, else 0
    std::uint32_t referenceLow = 0;   // reference & 3 for 1..254, else 0
};

struct NotamText {
    std::atomic<std::uint32_t> refs{1};
    std::uint32_t recordLength = 0;
    std::uint32_t reportNumber = 0;
    std::uint32_t reportYear = 0;
    std::uint32_t reportStatus = 0;  // 1 active, 0 cancelled
    std::string text;
    bool hasText = false;
    void addRef() { refs.fetch_add(1, std::memory_order_relaxed); }
    void release();
};

struct NotamElement {
    // Longitude and latitude (degrees) or, for types 1, 2, 5 and 6, east and north offsets (metres).
    float lon = 0.0f, lat = 0.0f;
    float lon2 = 0.0f, lat2 = 0.0f;
    float radius1 = 0.0f, radius2 = 0.0f;  // metres (types 5, 6) or nautical miles (7, 8)
    float orientation = 0.0f;              // degrees
    float lower = 0.0f, upper = 0.0f;      // altitudes
    std::uint8_t sameCentre = 0;
    std::uint8_t circle = 0;
};

inline constexpr int kNotamMaxElements = 64;

struct NotamOverlay {
    std::atomic<std::uint32_t> refs{1};
    char locationId[5] = {};
    std::uint32_t recordReference = 0;
    NavRecord* referencePoint = nullptr;  // a counted reference, or null
    int referenceGeneration = 0;
    std::uint32_t recordLength = 0;
    std::uint32_t reportNumber = 0;
    std::uint32_t reportYear = 0;
    std::uint32_t overlayId = 0;
    std::uint32_t labelFlag = 0;
    char label[13] = {};
    std::uint32_t labelNumber = 0;
    std::uint32_t elementFlag = 0;
    std::uint32_t qualifierFlag = 0;
    std::uint32_t parameterFlag = 0;
    std::uint32_t objectType = 0;
    std::uint32_t objectElement = 0;
    std::uint32_t objectStatus = 0;
    std::uint32_t qualifier = 0;
    std::uint32_t parameterType = 0, parameterValue = 0;
    std::uint32_t applicability = 0;
    std::uint32_t dateTimeFormat = 0;
    std::uint32_t start[4] = {};  // month, day, hours, minutes
    std::uint32_t end[4] = {};
    std::uint32_t geometryType = 0;
    std::uint32_t overlayOperator = 0;
    std::uint32_t elementCount = 0;
    NotamElement elements[kNotamMaxElements];
    NotamOverlay* next = nullptr;  // the report's list, ordered by identifier

    void addRef() { refs.fetch_add(1, std::memory_order_relaxed); }
    void release();
    ~NotamOverlay();
};

struct NotamReport {
    std::atomic<std::uint32_t> refs{1};
    std::uint32_t key = 0;  // report year · 16384 + report number
    NotamText* text = nullptr;
    NotamOverlay* overlays = nullptr;

    std::uint32_t reportYear() const { return key >> 14; }
    std::uint32_t reportNumber() const { return key & 16383u; }
    bool hasOverlay() const { return overlays != nullptr; }
    // The text, or null.
    const char* textOrNull() const { return text && text->hasText ? text->text.c_str() : nullptr; }
    void addRef() { refs.fetch_add(1, std::memory_order_relaxed); }
    void release();
    ~NotamReport();
};

struct NotamStore {
    std::map<std::uint32_t, NotamReport*> reports;
    ~NotamStore();
    // Releases every report (tests).
    void clear();
};
extern host::Mutex gNotamStoreMutex;
extern NotamStore gNotamStore;

inline std::uint32_t notamReportKey(std::uint32_t year, std::uint32_t number) { return year * 16384u + number; }
inline NotamPointKey notamPointKey(std::uint32_t reportKey, std::uint32_t overlayId, std::uint32_t element)
{
    return reportKey * 1024u + overlayId * 64u + element;
}

// Product 8: the header, then as many records as it counts (at least one). Throws bit_stream_eof
// for a record cut short; records stored before stay.
void decodeNotamProduct(const std::uint8_t* bytes, std::size_t count);
TwgoHeader readTwgoHeader(class BitReader& reader);
int countNotams();
// The report of point key >> 10, or null (caller holds the mutex).
const NotamReport* findNotam(NotamPointKey key);
// Under the mutex. storeNotamText takes the caller's reference or releases it.
void storeNotamText(std::uint32_t key, NotamText* text);
void storeNotamOverlay(std::uint32_t key, NotamOverlay* overlay);
void removeNotam(std::uint32_t key);

// ---- the map's side -------------------------------------------------------------------------

void drawNotamGraphics(ADSB* adsb, host::DrawContext& dc);
void drawNotamOverlay(host::DrawContext& dc, const NotamReport& report, NotamOverlay& overlay);
// Looks the reference point of offset geometries up when the map's view generation changed.
void resolveOverlayReference(NotamOverlay& overlay);
// The point's position (degrees); false when unknown (caller holds the mutex).
bool getNotamPointPosition(NotamPointKey key, float* latitude, float* longitude);
bool getOverlayPointPosition(const NotamReport* report, NotamPointKey key, const NotamOverlay* overlay,
                             float* latitude, float* longitude);
bool getVertexPosition(const NotamOverlay& overlay, NotamPointKey key, float* latitude, float* longitude);
int countNotamPoints();
int countOverlayPoints(const NotamOverlay& overlay);
// Calls visit(key, report, overlay, context) for every selectable point (caller holds the mutex).
using NotamPointVisitor = void (*)(NotamPointKey key, const NotamReport* report, const NotamOverlay* overlay,
                                   void* context);
void forEachNotamPoint(NotamPointVisitor visit, void* context);
void visitOverlayPoints(const NotamReport& report, const NotamOverlay& overlay, NotamPointVisitor visit,
                        void* context);
// The point's altitudes (feet) and whether they are above mean sea level (caller holds the mutex).
bool getNotamPointAltitudes(NotamPointKey key, int* lower, int* upper, bool* msl);
bool getOverlayAltitudes(const NotamOverlay& overlay, NotamPointKey key, int* lower, int* upper, bool* msl);

// Map window tests of the overlay drawing: the square of half-size `margin` around the point, or
// around both points, meets the map window.
bool isCircleOnMap(int x, int y, int margin);
bool isPairOnMap(int x1, int y1, int x2, int y2, int margin);
