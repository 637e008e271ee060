/*
 * Colours terrain against the aircraft's altitude into an 800-pixel-square 8-bit picture, shows it
 * on the map pages and sets gTerrainThreat when a red pixel lies within reach of the map centre.
 * Building is spread over frames by the overlay's state: 0 loads the terrain region around the
 * view and starts a build, 1 draws whole blocks until a one-second slice runs out, and any other
 * value marks the pixels the build never wrote and goes back to 0. Each slice runs under
 * gTerrainMutex inside a fault guard, and the database manager can drop the region through the
 * registered release hook. Grid mode puts one cell per 1/120 degree at a fixed pixel factor, while
 * projected mode scales east-west distances by the cosine of latitude; with the map hidden but the
 * alarm on, a grid build at the alarm scale serves only the threat test.
 */
#include "map/terrain_overlay.h"

#include "base/frame_flags.h"
#include "base/page_id.h"
#include "base/raster/dib8.h"
#include "base/raster/dib8_rotate.h"
#include "base/raster/palette_table.h"
#include "base/raster/terrain_colours.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "host/draw_context.h"
#include "host/geometry.h"
#include "host/memory_order.h"
#include "host/time.h"
#include "map/map_page.h"
#include "map/map_view.h"
#include "menus/status_window.h"
#include "navdb/database_manager.h"
#include "navdb/terrain_database.h"
#include "plan/map_projection.h"
#include "plan/map_view_state.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "sensors/gps_receivers.h"
#include "settings/map_settings.h"
#include "settings/map_state_values.h"
#include "settings/units.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

TerrainOverlay gTerrainOverlay;
// 1 when threatTest finds a red pixel inside its circle; set to 0 by a test that finds none and
// whenever the overlay is off.
std::atomic<int> gTerrainThreat{0};

namespace {

// The bounds handed to runGuardedRegion.
constexpr int kFaultFirst = 8462, kFaultLast = 9117;
// createTerrainOverlayBuffers is called with 400 by 240, and twice the larger of the two gives a
// picture side of 800, matching kSide.
constexpr int kSide = 800;
constexpr int kCentre = 400;
// Checked before each block in host::tick units; a block already begun is finished even if the
// slice has run out.
constexpr std::uint32_t kSliceMs = 1000;
// Pixels per display unit of the build made only for the alarm.
const float kAlarmScale = std::bit_cast<float>(0x4081CFABu);
constexpr float kTwoPiFloat = 6.2831855f;
constexpr double kPi = 3.14159265358979323846;
// Arc minutes per radian (180 × 60 / π); one arc minute of latitude is one nautical mile.
constexpr double kNmPerRadian = 3437.7467707849396;

template <class T>
T get(const std::atomic<T>& a)
{
    return a.load(kRelaxed);
}

// Band numbers: the higher wins where cells merge.
constexpr std::uint8_t kBandDeep = 0, kBandNoData = 1, kBandGreen = 2, kBandYellow = 3, kBandRed = 4;

// With an altitude of 5000: terrain at 4600 is red, 4200 yellow, 3500 green, 2000 deep. Missing
// data has its own band.
std::uint8_t bandOf(int height, int altitude)
{
    if (height == kTerrainNoData) return kBandNoData;
    const int d = height - altitude;
    if (d >= -500) return kBandRed;
    if (d >= -1000) return kBandYellow;
    if (d >= -2000) return kBandGreen;
    return kBandDeep;
}

struct SliceContext {
    bool shown = false;
    bool grid = false;
    // 4 gives 2 pixels per cell, 2 gives 1, and 1 merges 2 by 2 cells into one pixel.
    int factorTimes2 = 2;  // the grid factor f, times 2
    float scale = 0.0f;
    int altitude = 0;
    std::uint8_t colours[5] = {};
};

// The overlay appears only on these map pages, and only while the terrain background is chosen.
bool shownOnPage(PageId page)
{
    switch (page) {
    case PageId::Map:
    case PageId::MapCircle:
    case PageId::MapNorthUp:
    case PageId::MapCursor:
    case PageId::MapEngine:
    case PageId::PfdMap:
        return get(gMapBackground) == kMapBackgroundTerrain;
    default:
        return false;
    }
}

// AHRS altitude, else the GPS antenna altitude in whole feet, else nothing.
std::optional<int> aircraftAltitude()
{
    // When the AHRS is current with a valid altitude, the barometric altitude is used. A GPS
    // altitude in metres is converted to feet and clamped before the cast, so that a huge value
    // cannot overflow int.
    if (get(gAhrsCurrent) && gAhrsData.snapshot().altitudeValid) return get(gBaroAltitude);
    if (!get(gGpsFixCurrent)) return std::nullopt;
    const GpsFixRecord fix = copyGpsFix(&gGpsFix);
    if (fix.fixQuality < 1 || !fix.antennaAltitudePresent || !std::isfinite(fix.antennaAltitude)) return std::nullopt;
    float feet = fix.antennaAltitude;
    if (fix.altitudeUnit == 'M') feet *= 3.28084f;
    return static_cast<int>(std::clamp(feet, -1.0e6f, 1.0e6f));
}

// Signed difference b - a of two angles (radians), in nm, folded into [-pi, pi).
double angleDifferenceNm(double a, double b)
{
    // Adding 3π before fmod lets the result minus π land in [-π, π). Example: a = 3.1, b = -3.1
    // (across the antimeridian) gives 3.2248 - π = 0.0832 rad, about 286 nm east rather than
    // 21,000 west.
    double d = std::fmod(b + 3.0 * kPi - a, 2.0 * kPi);
    if (d < 0) d += 2.0 * kPi;
    return (d - kPi) * kNmPerRadian;
}

double radians(double degrees) { return degrees * kPi / 180.0; }

// Offset (pixels, x right, y up, unrotated) of a point from the overlay centre in the projected
// drawing, in double precision.
void projectedOffset(const TerrainOverlay& o, double latDeg, double lonDeg, double* ex, double* ey)
{
    // Centres are kept in 1/120-degree units. East offsets are scaled by the cosine of the centre
    // latitude, then both offsets go to user distance units and to pixels by builtScale.
    const double lonO = radians(o.centreLon120 / 120.0), latO = radians(o.centreLat120 / 120.0);
    const double dLambda = angleDifferenceNm(lonO, radians(lonDeg));
    const double dPhi = angleDifferenceNm(latO, radians(latDeg));
    *ex = convertDistanceToUser(static_cast<float>(dLambda)) * std::cos(latO) * o.builtScale;
    *ey = convertDistanceToUser(static_cast<float>(dPhi)) * static_cast<double>(o.builtScale);
}

// The map centre in the unrotated picture.
void centreInPicture(const TerrainOverlay& o, const SliceContext& c, int* px, int* py)
{
    const double lat = get(gMapView.centreLatDeg), lon = get(gMapView.centreLonDeg);
    // Grid offsets are 1/120-degree steps times f/2 pixels; picture y grows downward, so latitude
    // is subtracted from the centre row.
    if (c.grid) {
        *px = saturatingTrunc((lon * 120.0 - o.centreLon120) * c.factorTimes2 / 2.0) + kCentre;
        *py = kCentre - saturatingTrunc((lat * 120.0 - o.centreLat120) * c.factorTimes2 / 2.0);
        return;
    }
    double ex = 0, ey = 0;
    projectedOffset(o, lat, lon, &ex, &ey);
    *px = saturatingTrunc(ex + kCentre);
    *py = saturatingTrunc(kCentre - ey);
}

void snappedCentre(int* lat120, int* lon120)
{
    // Shifting by +90 and +180 before floor rounds negative coordinates down to their cell;
    // subtracting 10800 (90 × 120) and 21600 (180 × 120) undoes the shift. Latitude -0.004 gives
    // floor(10799.52) - 10800 = -1.
    const float lat = get(gMapView.centreLatDeg), lon = get(gMapView.centreLonDeg);
    *lat120 = static_cast<int>(std::floor((lat + 90.0f) * 120.0f)) - 10800;
    *lon120 = static_cast<int>(std::floor((lon + 180.0f) * 120.0f)) - 21600;
}

void hatch(TerrainOverlay& o)
{
    if (o.picture) o.picture->fillNoDataHatch();
}

// ---- Pixels ----

class PixelWriter {
public:
    // Writes a palette index into the picture and records the pixel as drawn in the build's mask.
    explicit PixelWriter(TerrainOverlay& o) : o_(o), bits_(o.picture->bits()), stride_(o.picture->stride()) {}
    // x and y inside the picture.
    void put(int x, int y, std::uint8_t colour)
    {
        // Picture rows are stored bottom-up, so picture row y lives at memory row kSide - 1 - y.
        bits_[static_cast<std::size_t>(kSide - 1 - y) * stride_ + x] = colour;
        const int i = y * kSide + x;
        // One mask bit per pixel, row by row from the top, least significant bit first;
        // finishBuild reads these bits to find pixels this build never wrote.
        o_.mask[i >> 3] = static_cast<std::uint8_t>(o_.mask[i >> 3] | (1u << (i & 7)));
    }

private:
    TerrainOverlay& o_;
    std::uint8_t* bits_;
    std::int32_t stride_;
};

// ---- Grid drawing ----

void drawBlockGrid(TerrainOverlay& o, const SliceContext& c, const TerrainBlock& b)
{
    PixelWriter px(o);
    const int f2 = c.factorTimes2;
    // Block bounds are in half degrees: times 60 gives 1/120-degree units, and each cell spans one
    // such unit.
    const int x0 = (b.west * 60 - o.centreLon120) * f2 / 2 + kCentre;
    const int y0 = kCentre - (b.north * 60 - o.centreLat120) * f2 / 2;
    const int rows = b.rows, columns = b.columns;
    // With factor 1 each pixel takes the highest of up to four cells, so a higher band is never
    // lost to the merge.
    if (f2 == 1) {
        for (int r = o.row; r < rows; r += 2) {
            const int y = y0 + r / 2;
            if (y < 0 || y >= kSide) continue;
            for (int col = 0; col < columns; col += 2) {
                const int x = x0 + col / 2;
                if (x < 0 || x >= kSide) continue;
                int h = kTerrainNoData;
                for (int dr = 0; dr < 2 && r + dr < rows; ++dr)
                    for (int dc = 0; dc < 2 && col + dc < columns; ++dc) h = std::max<int>(h, b.height(r + dr, col + dc));
                px.put(x, y, c.colours[bandOf(h, c.altitude)]);
            }
        }
        return;
    }
    const int size = f2 / 2;  // 2 or 1 pixels a cell
    for (int r = o.row; r < rows; ++r) {
        const int yTop = y0 + size * r;
        if (yTop + size <= 0 || yTop >= kSide) continue;
        const int colFirst = std::max(0, (-x0 + size - 1) / size);
        for (int col = colFirst; col < columns; ++col) {
            const int xLeft = x0 + size * col;
            // Later columns lie further right, so the first one past the picture ends the row.
            if (xLeft >= kSide) break;
            const std::uint8_t colour = c.colours[bandOf(b.height(r, col), c.altitude)];
            for (int dy = 0; dy < size; ++dy) {
                const int y = yTop + dy;
                if (y < 0 || y >= kSide) continue;
                for (int dx = 0; dx < size; ++dx) {
                    const int x = xLeft + dx;
                    if (x >= 0 && x < kSide) px.put(x, y, colour);
                }
            }
        }
    }
}

// ---- Projected drawing ----

int latitudeLine(const TerrainOverlay& o, float latDeg)
{
    const float centre = static_cast<float>(o.centreLat120) / 120.0f;
    // The latitude difference is wrapped into [-180, 180) degrees; times 60 gives nautical miles,
    // mapped to a picture row with north up.
    const float d = std::fmod(latDeg + 540.0f - centre, 360.0f) - 180.0f;
    return saturatingTrunc(kCentre - convertDistanceToUser(d * 60.0f) * o.builtScale);
}

int longitudeColumn(const TerrainOverlay& o, float lonDeg, float k)
{
    const float centre = static_cast<float>(o.centreLon120) / 120.0f;
    const float d = std::fmod(lonDeg + 540.0f - centre, 360.0f) - 180.0f;
    // k is the cosine of the row's latitude, which shrinks east-west distances as in
    // projectedOffset.
    return saturatingTrunc(kCentre + convertDistanceToUser(d * 60.0f) * k * o.builtScale);
}

// One pixel line of row r: the cells' bands, merged with the previous line when mergeLine.
void drawProjectedLine(TerrainOverlay& o, const SliceContext& c, const TerrainBlock& b, int r, int y, bool mergeLine,
                       float k, std::uint8_t* current, const std::uint8_t* previous)
{
    PixelWriter px(o);
    const int xLeft = longitudeColumn(o, b.west * 0.5f, k);
    const int xRight = longitudeColumn(o, b.east * 0.5f, k);
    // Each column ends at xLeft plus col × colStep, truncated. With colStep 2.5 and xLeft 100,
    // column 0 covers pixel 100, column 1 pixels 101 to 102 and column 2 pixels 103 to 105; with
    // colStep 0.4, column 1 ends at 100 and merges onto that pixel.
    const float colStep = convertDistanceToUser(0.5f) * k * o.builtScale;
    long long x = static_cast<long long>(xLeft) - 1;
    std::uint8_t previousBand = kBandDeep;
    const int columns = b.columns;
    for (int col = 0; col < columns; ++col) {
        long long xEnd = saturatingTrunc(static_cast<double>(col) * colStep) + static_cast<long long>(xLeft);
        // The last column is stretched to the block's right edge so that rounding leaves no gap
        // before the next block.
        if (col == columns - 1) xEnd = std::max<long long>(xEnd, static_cast<long long>(xRight) - 1);
        std::uint8_t band = bandOf(b.height(r, col), c.altitude);
        long long first = x + 1, last = xEnd;
        if (xEnd <= x) {
            // The cell falls on the pixel already drawn.
            band = std::max(band, previousBand);
            first = last = x;
        } else {
            x = xEnd;
        }
        previousBand = band;
        // Only the pixels inside the picture are walked.
        first = std::max<long long>(first, 0);
        last = std::min<long long>(last, kSide - 1);
        for (long long xi = first; xi <= last; ++xi) {
            std::uint8_t pixelBand = band;
            // When a later row falls on a pixel line already drawn, each pixel keeps the higher of
            // the two rows' bands.
            if (mergeLine) pixelBand = std::max(pixelBand, previous[xi]);
            current[xi] = pixelBand;
            previousBand = pixelBand;
            px.put(static_cast<int>(xi), y, c.colours[pixelBand]);
        }
        if (x > kSide - 1) break;  // every later cell lies right of the picture
    }
}

void drawBlockProjected(TerrainOverlay& o, const SliceContext& c, const TerrainBlock& b)
{
    const int rows = b.rows;
    // Degrees of latitude per row, used for the cosine of each row's latitude.
    const float cellHeight = static_cast<float>(b.north - b.south) * 0.5f / static_cast<float>(rows);
    const int yTop = latitudeLine(o, b.north * 0.5f);
    const int yBottom = latitudeLine(o, b.south * 0.5f);
    const float rowStep = convertDistanceToUser(0.5f) * o.builtScale;
    // y is the last pixel line already covered, starting one line above row o.row.
    long long y = saturatingTrunc(static_cast<double>(o.row) * rowStep) + static_cast<long long>(yTop) - 1;
    for (int r = o.row; r < rows; ++r) {
        // The two kSide-byte halves of rowBuffer swap each row: the current half is cleared to the
        // deep band and filled, and the previous half keeps the last row's bands for merging.
        o.rowToggle ^= 1;
        std::uint8_t* current = o.rowBuffer + o.rowToggle * kSide;
        const std::uint8_t* previous = o.rowBuffer + (o.rowToggle ^ 1) * kSide;
        std::memset(current, 0, kSide);
        long long yEnd = saturatingTrunc(static_cast<double>(r) * rowStep) + static_cast<long long>(yTop);
        if (r == rows - 1) yEnd = std::max<long long>(yEnd, static_cast<long long>(yBottom) - 1);
        const float latDeg = b.north * 0.5f - static_cast<float>(r) * cellHeight;
        const float k = std::cos(latDeg * 0.017453292f);
        // A row too thin for a new pixel line is merged into line y.
        if (yEnd <= y) {
            if (y >= 0 && y < kSide) drawProjectedLine(o, c, b, r, static_cast<int>(y), true, k, current, previous);
            continue;
        }
        // Lines y + 1 to yEnd, clipped to the picture; rows wholly outside cost nothing.
        const long long first = std::max<long long>(y + 1, 0);
        const long long last = std::min<long long>(yEnd, kSide - 1);
        for (long long line = first; line <= last; ++line)
            drawProjectedLine(o, c, b, r, static_cast<int>(line), false, k, current, previous);
        y = yEnd;
    }
}

// ---- Build ----

void drawBlock(TerrainOverlay& o, const SliceContext& c, const TerrainBlock& b)
{
    traceCall("drawTerrainBlock");
    if (c.grid)
        drawBlockGrid(o, c, b);
    else
        drawBlockProjected(o, c, b);
}

void releaseRegion(TerrainOverlay& o)
{
    delete o.region;
    o.region = nullptr;
}

// The release hook of the database manager (under gTerrainMutex).
void releaseOverlayRegion()
{
    releaseRegion(gTerrainOverlay);
    // State 0 makes the next slice start a fresh build.
    gTerrainOverlay.state = 0;
}

void startBuild(TerrainOverlay& o, const SliceContext& c, TerrainDatabase& db)
{
    float radius = 0.0f;
    // While shown, the view's query radius is converted from user units and capped at 300; for the
    // alarm alone it is ground speed / 30 + 1, so 120 gives 5.
    if (c.shown)
        radius = std::min(convertDistanceFromUser(static_cast<float>(get(gMapView.queryRadius))), 300.0f);
    else
        radius = get(gGroundSpeed) / 30.0f + 1.0f;
    float north = 0, west = 0, south = 0, east = 0;
    getMapViewBox(radius, &north, &west, &south, &east);
    // The new region is loaded before the old one is released and replaced.
    TerrainRegion* region = db.loadRegion(north, west, south, east);
    releaseRegion(o);
    o.region = region;
    // With no region the picture is hatched and the state stays 0, so the next slice tries again.
    if (!region) {
        hatch(o);
        return;
    }
    // At an unchanged scale the old picture is shifted to the new centre so that terrain already
    // drawn stays in place while the rebuild runs; shiftTerrainOverlay measures against the old
    // centre, so it must run before the centre is updated.
    if (c.shown && c.scale == o.builtScale)
        shiftTerrainOverlay(c.grid, c.factorTimes2);
    else
        hatch(o);
    snappedCentre(&o.centreLat120, &o.centreLon120);
    o.row = o.block = 0;
    o.builtScale = c.scale;
    std::memset(o.rowBuffer, 0, static_cast<std::size_t>(2 * o.width));
    // A cleared mask makes every pixel count as undrawn until this build writes it.
    std::memset(o.mask, 0, static_cast<std::size_t>(o.maskBytes));
    o.state = 1;
}

void drawBlocks(TerrainOverlay& o, const SliceContext& c)
{
    // A scale change while shown abandons the build: hatch and restart on the next slice.
    if (c.shown && c.scale != o.builtScale) {
        hatch(o);
        o.state = 0;
        return;
    }
    const host::Tick start = host::tick();
    for (;;) {
        if (o.state != 1 || (c.shown && c.scale != o.builtScale)) return;
        if (host::tick() - start >= kSliceMs) return;
        if (!o.region || o.block >= o.region->count()) {
            o.state = 2;
            return;
        }
        drawBlock(o, c, o.region->block(o.block));
        o.row = 0;
        // After the last block the state becomes 2, so the next slice finishes the build.
        if (++o.block >= o.region->count()) o.state = 2;
    }
}

void finishBuild(TerrainOverlay& o, const SliceContext& c)
{
    if (c.shown && c.scale != o.builtScale) {
        hatch(o);
        o.state = 0;
        return;
    }
    // For the alarm alone no picture pass is needed; the build simply ends.
    if (!c.shown) {
        o.state = 0;
        return;
    }
    // Undrawn pixels become the hatch colour at odd x and odd y and 0 elsewhere, giving a sparse
    // dot pattern; bytes with all 8 bits set are skipped whole.
    const std::uint8_t dot = o.colourHatch;
    std::uint8_t* bits = o.picture->bits();
    const std::int32_t stride = o.picture->stride();
    for (int i = 0; i < o.maskBytes; ++i) {
        if (o.mask[i] == 0xFF) continue;
        for (int b = 0; b < 8; ++b) {
            if ((o.mask[i] >> b) & 1) continue;
            const int p = i * 8 + b;
            const int x = p % kSide, y = p / kSide;
            // The mask's last byte may hold bits past the picture's final pixel.
            if (y >= kSide) break;
            bits[static_cast<std::size_t>(kSide - 1 - y) * stride + x] = (x & 1) && (y & 1) ? dot : 0;
        }
    }
    o.state = 0;
}

// ---- Drawing into the map ----

void drawIntoMap(TerrainOverlay& o, const SliceContext& c, host::DrawContext& dc)
{
    const bool northUp = get(gMapView.northUp) != 0;
    const float rotation = northUp ? 0.0f : mapRotation();
    const Dib8* shownPicture = o.picture;
    // In track-up mode the picture is rotated by 2π minus the map rotation into gMapRasterA, and
    // that copy is shown instead.
    if (!northUp) {
        Dib8* raster = gMapRasterA.load(std::memory_order_acquire);
        if (!raster) return;  // no memory for the rotated copy: nothing drawn
        rotateDib8(*raster, *o.picture, kTwoPiFloat - rotation, 0, 0, kSide, kSide, 0, 0, kSide, kSide);
        shownPicture = raster;
    }
    int dx = 0, dy = 0;
    if (c.grid) {
        dx = saturatingTrunc((get(gMapView.centreLonDeg) * 120.0 - o.centreLon120) * c.factorTimes2 / 2.0);
        dy = saturatingTrunc((get(gMapView.centreLatDeg) * 120.0 - o.centreLat120) * c.factorTimes2 / 2.0);
    } else {
        double ex = 0, ey = 0;
        projectedOffset(o, get(gMapView.centreLatDeg), get(gMapView.centreLonDeg), &ex, &ey);
        const int ix = saturatingTrunc(ex), iy = saturatingTrunc(ey);
        // In projected mode the centre's offset is rotated by the map rotation so that it matches
        // the rotated copy.
        const double cr = std::cos(static_cast<double>(rotation)), sr = std::sin(static_cast<double>(rotation));
        dx = saturatingTrunc(cr * ix - sr * iy);
        dy = saturatingTrunc(cr * iy + sr * ix);
    }
    long long w = get(gMapView.drawRight) - get(gMapView.drawLeft);
    long long h = get(gMapView.windowBottom) - get(gMapView.windowTop);
    const long long offsetY = get(gMapView.centreOffsetY);
    // u and v are the source corner: the picture centre moved by the map centre's offset and by
    // centreOffsetY, less half the draw area. A 480-pixel-wide area with no offset gives u = 160.
    long long u = kCentre + static_cast<long long>(dx) - w / 2;
    long long v = kCentre - static_cast<long long>(dy) - offsetY - h / 2;
    long long destX = get(gMapView.drawLeft), destY = get(gMapView.windowTop);
    // A negative source corner is clipped by moving the destination right or down and shrinking
    // the copy by the same amount.
    if (u < 0) {
        destX -= u;
        w += u;
        u = 0;
    }
    if (v < 0) {
        destY -= v;
        h += v;
        v = 0;
    }
    // The copy is also cut where it would run past the picture's right or bottom edge.
    w = std::min<long long>(w, kSide - u);
    h = std::min<long long>(h, kSide - v);
    if (w <= 0 || h <= 0 || !shownPicture->picture()) return;
    dc.copyKeyedFrom(static_cast<int>(destX), static_cast<int>(destY), static_cast<int>(w), static_cast<int>(h),
                     *shownPicture->picture(), static_cast<int>(u), static_cast<int>(v), host::rgb(0, 0, 0));
}

void threatTest(TerrainOverlay& o, const SliceContext& c)
{
    int px = 0, py = 0;
    centreInPicture(o, c, &px, &py);
    // The radius is the converted ground speed times builtScale / 30, rounded; it is clamped to 0
    // to 1600 pixels, and a non-finite value gives 0.
    const float radiusF = convertDistanceToUser(get(gGroundSpeed)) * o.builtScale * 0.033333335f + 0.5f;
    const long long r = std::isfinite(radiusF) ? std::clamp<long long>(static_cast<long long>(radiusF), 0, 2 * kSide) : 0;
    const long long r2 = r * r;
    const std::uint8_t red = o.colourRed;
    const std::uint8_t* bits = o.picture->bits();
    const std::int32_t stride = o.picture->stride();
    int threat = 0;
    const long long yFirst = std::max<long long>(0, static_cast<long long>(py) - r);
    const long long yLast = std::min<long long>(kSide - 1, static_cast<long long>(py) + r);
    // Only pixels within the circle count, and the scan stops at the first pixel whose index
    // equals the red colour.
    for (long long y = yFirst; y <= yLast && !threat; ++y) {
        const long long dy = y - py;
        const long long xFirst = std::max<long long>(0, static_cast<long long>(px) - r);
        const long long xLast = std::min<long long>(kSide - 1, static_cast<long long>(px) + r);
        const std::uint8_t* line = bits + static_cast<std::size_t>(kSide - 1 - y) * stride;
        for (long long x = xFirst; x <= xLast; ++x) {
            const long long ddx = x - px;
            if (ddx * ddx + dy * dy <= r2 && line[x] == red) {
                threat = 1;
                break;
            }
        }
    }
    gTerrainThreat.store(threat, kRelaxed);
}

void freeBuffers(TerrainOverlay& o)
{
    delete o.picture;
    delete o.copyPicture;
    delete[] o.rowBuffer;
    delete[] o.mask;
    o.picture = o.copyPicture = nullptr;
    o.rowBuffer = o.mask = nullptr;
}

// The slice, under the terrain mutex.
void runSlice(host::DrawContext& dc, int altitude)
{
    TerrainDatabase* db = gTerrainDatabase.load(std::memory_order_acquire);
    if (!db) return;
    TerrainOverlay& o = gTerrainOverlay;
    // Buffers are created on the first slice; if creation fails, rowBuffer stays null and every
    // slice returns here.
    if (!o.rowBuffer) createTerrainOverlayBuffers(dc, 400, 240);
    if (!o.rowBuffer) return;
    SliceContext c;
    c.shown = shownOnPage(currentPage());
    // With the map hidden and the alarm off the slice does nothing, and the build state is left as
    // it is.
    if (!c.shown && !get(gTerrainAlarm)) return;
    c.grid = get(gMapGridMode) != 0 || !c.shown;
    const int zoom = get(gMapZoomMode);
    // The alarm-only build always uses grid mode at factor 2; otherwise zoom 0 gives 4, zoom 1
    // gives 2, and any other zoom gives 1.
    c.factorTimes2 = !c.shown ? 2 : zoom == 0 ? 4 : zoom == 1 ? 2 : 1;
    c.scale = c.shown ? get(gMapView.pixelsPerUnit) : kAlarmScale;
    c.altitude = altitude;
    c.colours[kBandDeep] = o.colourBlack;
    c.colours[kBandNoData] = o.colourBlue;
    c.colours[kBandGreen] = o.colourGreen;
    c.colours[kBandYellow] = o.colourYellow;
    c.colours[kBandRed] = o.colourRed;

    // One build step per call; the picture is drawn every frame whatever the state, so a partial
    // build shows on the map.
    switch (o.state) {
    case 0: startBuild(o, c, *db); break;
    case 1: drawBlocks(o, c); break;
    default: finishBuild(o, c); break;
    }
    if (c.shown) drawIntoMap(o, c, dc);
    // The threat test runs only between builds, and only when the picture's scale matches the
    // current one or the map is hidden.
    if (get(gTerrainAlarm) && o.state == 0 && (c.scale == o.builtScale || !c.shown)) threatTest(o, c);
}

}  // namespace

void createTerrainOverlayBuffers(host::DrawContext&, int width, int height)
{
    TerrainOverlay& o = gTerrainOverlay;
    // The release hook is registered before any buffer is made, so the database manager can drop
    // the region from then on.
    gTerrainReleaseHook.store(&releaseOverlayRegion, std::memory_order_release);
    // Both sides are twice the larger input: 400 by 240 gives 800 by 800.
    o.width = o.height = 2 * std::max(width, height);
    auto makePicture = [&]() -> Dib8* {
        auto* p = new (std::nothrow) Dib8(o.width, o.height);
        if (p && !p->valid()) {
            delete p;
            p = nullptr;
        }
        return p;
    };
    o.picture = makePicture();
    o.colourRed = findNearestPaletteIndex(host::rgb(255, 0, 0));
    o.colourGreen = findNearestPaletteIndex(host::rgb(0, 102, 0));
    o.colourYellow = findNearestPaletteIndex(host::rgb(255, 255, 0));
    o.colourBlue = findNearestPaletteIndex(host::rgb(0, 0, 255));
    // The hatch colour is the low byte of the no-data colour setting, used as a palette index.
    o.colourHatch = static_cast<std::uint8_t>(gTerrainNoDataColour.load(kRelaxed) & 0xFF);
    o.colourBlack = findNearestPaletteIndex(host::rgb(0, 0, 0));
    o.copyPicture = makePicture();
    hatch(o);
    o.state = 0;
    o.rowBuffer = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(2 * o.width)]();
    o.maskBytes = (o.width * o.height + 7) / 8;
    o.mask = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(o.maskBytes)]();
    o.rowToggle = 0;
    // If any allocation fails, all of them are freed, and the null rowBuffer tells runSlice to try
    // again later.
    if (!o.picture || !o.copyPicture || !o.rowBuffer || !o.mask) freeBuffers(o);
}

void freeTerrainOverlayBuffers()
{
    // Takes gTerrainMutex itself, so a caller must not already hold it.
    std::lock_guard lock(gTerrainMutex);
    TerrainOverlay& o = gTerrainOverlay;
    releaseRegion(o);
    freeBuffers(o);
    o.state = 0;
}

void shiftTerrainOverlay(bool grid, int factorTimes2)
{
    TerrainOverlay& o = gTerrainOverlay;
    int lat120 = 0, lon120 = 0;
    snappedCentre(&lat120, &lon120);
    long long px = 0, py = 0;
    if (grid) {
        // (sx, sy) is the new centre's offset from the old one in picture pixels; content is
        // copied through copyPicture and then back.
        px = kCentre + static_cast<long long>(lon120 - o.centreLon120) * factorTimes2 / 2;
        py = kCentre - static_cast<long long>(lat120 - o.centreLat120) * factorTimes2 / 2;
    } else {
        double ex = 0, ey = 0;
        projectedOffset(o, lat120 / 120.0, lon120 / 120.0, &ex, &ey);
        px = saturatingTrunc(ex + kCentre);
        py = saturatingTrunc(kCentre - ey);
    }
    const long long sx = px - kCentre, sy = py - kCentre;
    // A shift of a whole side or more in either direction leaves the picture unchanged.
    if (sx <= -kSide || sx >= kSide || sy <= -kSide || sy >= kSide) return;  // no overlap
    o.copyPicture->copyRect(*o.picture, static_cast<int>(sx), static_cast<int>(sy), kSide, kSide, 0, 0);
    o.picture->copyRect(*o.copyPicture, 0, 0, kSide, kSide, 0, 0);
}

void drawTerrainOverlay(host::DrawContext& dc)
{
    const std::optional<int> altitude = aircraftAltitude();
    const int status = gTerrainStatus.load(kRelaxed);
    // Each condition that stops the overlay also clears the threat, so a stale alarm cannot
    // remain.
    if (!gTerrainDatabase.load(std::memory_order_acquire) || !get(gTerrainEnabled) || status == 9 || !altitude) {
        gTerrainThreat.store(0, kRelaxed);
        return;
    }
    runGuardedRegion(
        kFaultFirst, kFaultLast,
        [&] {
            // wait and release enclose the slice; on a fault the handler below runs instead.
            gTerrainMutex.wait();
            runSlice(dc, *altitude);
            gTerrainMutex.release();
        },
        [] {
            gTerrainStatus.store(9, kRelaxed);
            // The guard gave the mutex back; let the region go so that nothing keeps pointing into
            // a database that may be deleted before the overlay runs again.
            std::lock_guard lock(gTerrainMutex);
            releaseOverlayRegion();
        });
}

void addTerrainStatusMessage()
{
    switch (gTerrainStatus.load(kRelaxed)) {
    // Only these status values add a message; any other status adds none.
    case 3: addStatusMessage(L"Terrain: Waiting for USB database..."); break;
    case 4: addStatusMessage(L"Terrain: No database found."); break;
    case 7: addStatusMessage(L"Terrain: Low memory"); break;
    case 8: addStatusMessage(L"Terrain: Bad database."); break;
    case 9: addStatusMessage(L"Terrain: Internal error."); break;
    default: break;
    }
}

std::uint32_t getTerrainFileSize()
{
    std::lock_guard lock(gTerrainMutex);
    const TerrainDatabase* db = gTerrainDatabase.load(std::memory_order_acquire);
    // With no database the all-ones value stands for no size.
    return db ? db->fileSize() : 0xFFFFFFFFu;
}
