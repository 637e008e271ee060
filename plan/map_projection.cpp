// unity: alone (its file-local names clash with its neighbours')
#include "plan/map_projection.h"

#include "base/geo/geodesy.h"
#include "host/memory_order.h"
#include "plan/map_view_state.h"
#include "settings/units.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// Earth radius in nautical miles, so one radian of arc; 3437.75 x pi/180 gives 60 nm per degree.
constexpr double kNmPerRadian = 3437.7467707849396;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;
// One nautical mile is one arc minute of latitude.
constexpr double kRadiansPerArcMinute = kPi / 10800.0;
// Below 75 display units the flat estimate is used; from there on the great-circle one.
constexpr float kGreatCircleFrom = 75.0f;   // display units
// The layer cache is queried again once the map centre is more than this far from the cache
// origin.
constexpr double kRequeryDistanceNm = 50.0;
constexpr double kGridPixelsPerDegree = 120.0;
constexpr double kFlatOffsetPerDegree = 61440.0;   // 60 nm per degree x 1024
constexpr double kGridOffsetPerDegree = 122880.0;  // 120 pixels per degree x 1024

float toRadians(float degrees) { return degrees * static_cast<float>(kRadiansPerDegree); }

int load(const std::atomic<int>& w) { return w.load(kRelaxed); }
float load(const std::atomic<float>& w) { return w.load(kRelaxed); }

double gridFactor()
{
    // Zoom mode 0 doubles and 2 halves the grid scale; gridShift matches it, since grid offsets
    // carry 122880 per degree: >>10 gives 120 pixels, >>9 gives 240 and >>11 gives 60.
    switch (load(gMapZoomMode)) {
    case 0: return 2.0;
    case 2: return 0.5;
    default: return 1.0;
    }
}

int gridShift()
{
    switch (load(gMapZoomMode)) {
    case 0: return 9;
    case 2: return 11;
    default: return 10;
    }
}

// The grid placement around the map centre.
void placeOnGrid(float lat, float lon, int* x, int* y)
{
    const MapView& v = gMapView;
    const double f = kGridPixelsPerDegree * gridFactor();
    *x = load(v.centreX) + saturatingTrunc((static_cast<double>(lon) - load(v.centreLonDeg)) * f);
    *y = load(v.centreY) - saturatingTrunc((static_cast<double>(lat) - load(v.centreLatDeg)) * f);
}

bool insideDrawBounds(int x, int y)
{
    const MapView& v = gMapView;
    return x >= load(v.drawLeft) && x <= load(v.drawRight) && y >= load(v.windowTop) && y <= load(v.windowBottom);
}

// The screen angle of a bearing on a map turned by rotation.
double screenAngle(double bearing, double rotation)
{
    // Adds the map rotation to a bearing counted counter-clockwise from east: rotation 0 gives
    // 5pi/2 mod 2pi = pi/2 and leaves it unchanged; rotation pi/2 gives 0 and adds pi/2. One wrap
    // suffices for bearings in [0, 2pi).
    double a = bearing - std::fmod(5.0 * kPi / 2.0 - rotation, kTwoPi) + kPi / 2.0;
    if (a < 0.0) a += kTwoPi;
    else if (a >= kTwoPi) a -= kTwoPi;
    return a;
}

// Screen y grows downwards, hence the minus on the sine.
void placePolar(int cx, int cy, double s, double a, int* x, int* y)
{
    *x = saturatingTrunc(cx + s * std::cos(a));
    *y = saturatingTrunc(cy - s * std::sin(a));
}

enum class Formula { Switching, Flat, GreatCircle };

// Distance in display units and bearing from the map centre by the given formula.
float userDistanceBearing(float lat, float lon, Formula formula, double* bearing)
{
    if (formula == Formula::GreatCircle)
        return convertDistanceToUser(static_cast<float>(greatCircleDistanceBearing(lat, lon, bearing)));
    float d = convertDistanceToUser(static_cast<float>(flatDistanceBearing(lat, lon, bearing)));
    if (formula == Formula::Switching && d >= kGreatCircleFrom)
        d = convertDistanceToUser(static_cast<float>(greatCircleDistanceBearing(lat, lon, bearing)));
    return d;
}

// Grid mode clips to the drawing rectangle; otherwise clipping rejects only points beyond
// viewRadius, and only when the layout is not round.
bool project(float lat, float lon, Formula formula, bool clip, int* x, int* y)
{
    const MapView& v = gMapView;
    if (load(gMapGridMode) == 1) {
        placeOnGrid(lat, lon, x, y);
        return !clip || insideDrawBounds(*x, *y);
    }
    const double rotation = mapRotation();
    double bearing = 0.0;
    const float d = userDistanceBearing(lat, lon, formula, &bearing);
    if (clip && load(v.roundLayout) == 0 && d > load(v.viewRadius)) return false;
    const double s = static_cast<double>(load(v.pixelsPerUnit)) * d;
    placePolar(load(v.centreX), load(v.centreY), s, screenAngle(bearing, rotation), x, y);
    return true;
}

}  // namespace

int saturatingTrunc(double value)
{
    // NaN is the only value unequal to itself and maps to 0; values beyond the int range saturate
    // instead of overflowing the conversion.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

float mapRotation()
{
    const MapView& v = gMapView;
    // North-up never turns the map; otherwise gMapTrackUp 1 picks the track rotation and any other
    // value the heading rotation.
    if (load(v.northUp)) return 0.0f;
    return load(gMapTrackUp) == 1 ? load(v.trackRotation) : load(v.headingRotation);
}

double flatDistanceBearing(float lat, float lon, double* bearing)
{
    const MapView& v = gMapView;
    // Radians in single precision, as the centre's own radians are: the centre itself then lies at
    // distance 0 exactly.
    const double dN = (static_cast<double>(toRadians(lat)) - load(v.centreLatRad)) * kNmPerRadian;
    // Flat-earth offsets with east scaled by the cosine of the centre latitude; 1 degree due north
    // gives dN of about 60 nm and a bearing of pi/2.
    const double dE = (static_cast<double>(toRadians(lon)) - load(v.centreLonRad)) * load(v.cosCentreLat) * kNmPerRadian;
    if (bearing) {
        // A point due north or south, or the centre itself, gets an exact pi/2 or 3pi/2.
        if (dE == 0.0) {
            *bearing = dN >= 0.0 ? kPi / 2.0 : 3.0 * kPi / 2.0;
        } else {
            double b = std::atan2(dN, dE);
            if (b < 0.0) b += kTwoPi;
            *bearing = b;
        }
    }
    return std::sqrt(dE * dE + dN * dN);
}

double greatCircleDistanceBearing(float lat, float lon, double* bearing)
{
    const MapView& v = gMapView;
    const double phiC = load(v.centreLatRad), lambdaC = load(v.centreLonRad);
    const double cosC = load(v.cosCentreLat);
    const double phi = toRadians(lat), lambda = toRadians(lon);
    const double p = std::sin((phi - phiC) / 2.0), q = std::sin((lambda - lambdaC) / 2.0);
    // Haversine term, clamped because rounding can push it just outside [0, 1] where sqrt or asin
    // would fail.
    double h = cosC * std::cos(phi) * q * q + p * p;
    if (h < 0.0) h = 0.0;
    if (h > 1.0) h = 1.0;
    const double c = 2.0 * std::asin(std::sqrt(h));
    if (bearing) {
        double theta = 0.0;
        if (c < 1e-6) {
            theta = 0.0;
        } else if (cosC >= 1e-6) {
            // Initial course from the centre, flipped for eastward targets and then turned by pi/2
            // into the counter-clockwise-from-east convention: due east on the equator gives u =
            // 0, theta = 3pi/2, bearing 0; due north gives theta 0, then 2pi, bearing pi/2.
            const double u = (std::sin(phi) - std::cos(c) * std::sin(phiC)) / (cosC * std::sin(c));
            theta = u > 1.0 ? 0.0 : u < -1.0 ? kPi : std::acos(u);
            if (std::sin(lambda - lambdaC) >= 0.0) theta = kTwoPi - theta;
        } else {
            // Centre at a pole: the bearing points south from the north pole and north from the
            // south pole.
            theta = phiC > 0.0 ? kPi : 0.0;
        }
        double b = theta + kPi / 2.0;
        if (b >= kTwoPi) b -= kTwoPi;
        *bearing = b;
    }
    return c * kNmPerRadian;
}

bool projectToMap(float lat, float lon, int* x, int* y) { return project(lat, lon, Formula::Switching, true, x, y); }

void projectToMapUnclipped(float lat, float lon, int* x, int* y) { project(lat, lon, Formula::Switching, false, x, y); }

void projectToMapFlatUnclipped(float lat, float lon, int* x, int* y) { project(lat, lon, Formula::Flat, false, x, y); }

bool projectToMapGreatCircle(float lat, float lon, int* x, int* y)
{
    return project(lat, lon, Formula::GreatCircle, true, x, y);
}

void projectToMapGreatCircleUnclipped(float lat, float lon, int* x, int* y)
{
    project(lat, lon, Formula::GreatCircle, false, x, y);
}

// Like project but with caller-supplied range limit, scale, rotation and centre pixel; distance is
// taken from the map centre or, when fromMapCentre is 0, from the ownship, with the same 75-unit
// switch. Grid mode is not used.
bool projectWithParameters(float lat, float lon, float maxDistance, float scale, int fromMapCentre, float rotation,
                           int cx, int cy, int* x, int* y)
{
    double bearing = 0.0;
    float d = 0.0f;
    if (fromMapCentre) {
        d = userDistanceBearing(lat, lon, Formula::Switching, &bearing);
    } else {
        d = convertDistanceToUser(static_cast<float>(computeFlatRangeFromOwnship(lat, lon, &bearing)));
        if (d >= kGreatCircleFrom)
            d = convertDistanceToUser(static_cast<float>(computeGreatCircleFromOwnship(lat, lon, &bearing)));
    }
    if (load(gMapView.roundLayout) == 0 && d > maxDistance) return false;
    placePolar(cx, cy, static_cast<double>(d) * scale, screenAngle(bearing, rotation), x, y);
    return true;
}

// Pixel offset of point 2 from point 1, unrotated; grid mode uses degrees times the grid scale,
// otherwise flat range and bearing, switched to great circle from 75 display units.
void projectOffsetOnMap(float lat1, float lon1, float lat2, float lon2, int gridMode, int* dx, int* dy)
{
    if (gridMode == 1) {
        const double f = kGridPixelsPerDegree * gridFactor();
        *dx = saturatingTrunc((static_cast<double>(lon2) - lon1) * f);
        *dy = -saturatingTrunc((static_cast<double>(lat2) - lat1) * f);
        return;
    }
    double bearing = 0.0;
    float d = convertDistanceToUser(static_cast<float>(computeFlatRange(lat1, lon1, lat2, lon2, &bearing)));
    if (d >= kGreatCircleFrom)
        d = convertDistanceToUser(static_cast<float>(computeGreatCircle(lat1, lon1, lat2, lon2, &bearing)));
    const double s = static_cast<double>(load(gMapView.pixelsPerUnit)) * d;
    *dx = saturatingTrunc(s * std::cos(bearing));
    *dy = saturatingTrunc(-s * std::sin(bearing));
}

// Inverse of the flat projection for a distance in nm along a bearing counter-clockwise from east:
// 60 nm at pi/2 gives k = 1 degree, so latitude 10 becomes 11; a result past a pole is folded back
// (95 becomes 85).
void positionFromDistanceBearing(double distance, double bearing, float* lat, float* lon)
{
    const MapView& v = gMapView;
    const double k = distance * kRadiansPerArcMinute;
    const double phi = std::sin(bearing) * k + load(v.centreLatRad);
    double latitude = phi * kDegreesPerRadian;
    if (latitude > 90.0) latitude = 180.0 - latitude;
    else if (latitude < -90.0) latitude = -180.0 - latitude;
    // At a pole every longitude is the same point: keep the cosine off zero so the result stays
    // finite.
    double cosPhi = std::cos(phi);
    if (std::fabs(cosPhi) < 1e-9) cosPhi = cosPhi < 0.0 ? -1e-9 : 1e-9;
    double longitude = std::cos(bearing) / cosPhi * k * kDegreesPerRadian + load(v.centreLonDeg);
    // One wrap brings longitude into (-180, 180].
    if (longitude > 180.0) longitude -= 360.0;
    else if (longitude <= -180.0) longitude += 360.0;
    *lat = static_cast<float>(latitude);
    *lon = static_cast<float>(longitude);
}

void screenToPosition(int x, int y, float* lat, float* lon)
{
    const MapView& v = gMapView;
    const double dx = x - load(v.centreX), dy = load(v.centreY) - y;
    const double r = std::sqrt(dx * dx + dy * dy);
    const float ppu = load(v.pixelsPerUnit);
    // With no scale set the distance is 0, which yields the map centre.
    const double distance = convertDistanceFromUser(ppu > 0.0f ? static_cast<float>(r / ppu) : 0.0f);
    const double rotation = mapRotation();
    double bearing = 0.0;
    // Rotation is subtracted here, undoing screenAngle; dy was flipped because screen y grows
    // downwards.
    if (dx == 0.0) bearing = (dy >= 0.0 ? kPi / 2.0 : 3.0 * kPi / 2.0) - rotation;
    else bearing = std::atan2(dy, dx) - rotation;
    positionFromDistanceBearing(distance, bearing, lat, lon);
}

void getMapViewBox(float radius, float* north, float* west, float* south, float* east)
{
    const MapView& v = gMapView;
    const float centreLat = load(v.centreLatDeg), centreLon = load(v.centreLonDeg);
    // The half-height is radius/60 degrees (120 gives 2 degrees); the longitude span divides it by
    // the cosine of the edge nearer a pole, the widest one, and near a pole or past half the world
    // the box covers every longitude.
    const float h = radius * 0.016666668f;
    float n = centreLat + h;
    if (n > 90.0f) n = 90.0f;
    float s = centreLat - h;
    if (s < -90.0f) s = -90.0f;
    const float c = std::fabs(s) > std::fabs(n) ? std::cos(s * 0.017453292f) : std::cos(n * 0.017453292f);
    float w = -180.0f, e = 180.0f;
    if (c >= 0.0001f) {
        const float span = h / c;
        w = centreLon - span;
        // A box wider than the world stops at a whole turn (no endless loop on a huge span).
        for (int i = 0; w < -180.0f && i < 4; ++i) w += 360.0f;
        e = centreLon + span;
        for (int i = 0; e > 180.0f && i < 4; ++i) e -= 360.0f;
        if (span >= 180.0f) {
            w = -180.0f;
            e = 180.0f;
        }
    }
    *north = n;
    *south = s;
    *west = w;
    *east = e;
}

bool layerCacheNeedsRequery(const LayerCacheOrigin* origin)
{
    // Written as !(<=) so a NaN distance also asks for a requery.
    if (origin->gridMode != load(gMapGridMode)) return true;
    return !(flatDistanceBearing(origin->latDeg, origin->lonDeg, nullptr) <= kRequeryDistanceNm);
}

void resetLayerCacheOrigin(LayerCacheOrigin* origin)
{
    const MapView& v = gMapView;
    origin->latDeg = load(v.centreLatDeg);
    origin->lonDeg = load(v.centreLonDeg);
    origin->gridMode = load(gMapGridMode);
    // The generation changes with each reset, so data built from an older origin can be told
    // apart.
    origin->generation += 1;
}

void makeLayerTransform(LayerTransform* t, const LayerCacheOrigin* origin)
{
    const float rotation = mapRotation();
    t->cosRotation = std::cos(rotation);
    t->sinRotation = std::sin(rotation);
    // Pixels per nm: display units per nm times pixels per display unit.
    t->pixelsPerNm = convertDistanceToUser(1.0f) * load(gMapView.pixelsPerUnit);
    t->gridMode = origin->gridMode;
    t->cosOriginLat = std::cos(origin->latDeg * 0.017453292f);
    t->originLatDeg = origin->latDeg;
    t->originLonDeg = origin->lonDeg;
    projectToMapUnclipped(origin->latDeg, origin->lonDeg, &t->originX, &t->originY);
}

// Fixed point with 1024 per nm (60 nm per degree) in flat mode and 1024 per grid pixel at factor 1
// in grid mode; 0.1 degree north gives dy = -6144, up on screen.
void toLayerOffset(const LayerTransform* t, float lat, float lon, std::int32_t* dx, std::int32_t* dy)
{
    const double dLat = static_cast<double>(lat) - t->originLatDeg;
    const double dLon = static_cast<double>(lon) - t->originLonDeg;
    if (t->gridMode == 1) {
        *dx = saturatingTrunc(dLon * kGridOffsetPerDegree);
        *dy = -saturatingTrunc(dLat * kGridOffsetPerDegree);
    } else {
        *dx = saturatingTrunc(dLon * t->cosOriginLat * kFlatOffsetPerDegree);
        *dy = saturatingTrunc(dLat * -kFlatOffsetPerDegree);
    }
}

namespace {

// Single-precision products, truncated (held to the int range) before the arithmetic shift.
inline std::int32_t scaledTrunc(float value) { return saturatingTrunc(value); }

}  // namespace

// Grid offsets shift straight into pixels. Flat offsets are rotated by the map rotation, scaled to
// pixels and the 1024 removed: 6144 (6 nm) at 10 pixels per nm gives 61440 >> 10 = 60 pixels from
// the origin.
void transformLayerPoints(const LayerTransform* t, const LayerOffset* source, LayerPoint* destination, int count)
{
    const int ox = t->originX, oy = t->originY;
    if (t->gridMode == 1) {
        const int s = gridShift();
        for (int i = 0; i < count; ++i) {
            destination[i].x = ox + (source[i].x >> s);
            destination[i].y = oy + (source[i].y >> s);
        }
        return;
    }
    const float c = t->cosRotation, sn = t->sinRotation, k = t->pixelsPerNm;
    for (int i = 0; i < count; ++i) {
        const float x = static_cast<float>(source[i].x), y = static_cast<float>(source[i].y);
        const float rx = y * sn + x * c;
        const float ry = y * c - x * sn;
        // The shift of a negative value rounds towards minus infinity: -1 >> 10 is -1, not 0.
        destination[i].x = ox + (scaledTrunc(rx * k) >> 10);
        destination[i].y = oy + (scaledTrunc(ry * k) >> 10);
    }
}

// Scales flat offsets to pixels but keeps the factor 1024; grid offsets pass through unchanged.
void scaleLayerPoints(const LayerTransform* t, const LayerOffset* source, LayerOffset* destination, int count)
{
    if (t->gridMode == 1) {
        for (int i = 0; i < count; ++i) destination[i] = source[i];
        return;
    }
    const float k = t->pixelsPerNm;
    for (int i = 0; i < count; ++i) {
        destination[i].x = scaledTrunc(static_cast<float>(source[i].x) * k);
        destination[i].y = scaledTrunc(static_cast<float>(source[i].y) * k);
    }
}

// Rotates offsets from scaleLayerPoints and removes the 1024; the origin is not added, so results
// stay relative to it.
void rotateLayerPoints(const LayerTransform* t, const LayerOffset* source, LayerPoint* destination, int count)
{
    if (t->gridMode == 1) {
        const int s = gridShift();
        for (int i = 0; i < count; ++i) {
            destination[i].x = source[i].x >> s;
            destination[i].y = source[i].y >> s;
        }
        return;
    }
    const float c = t->cosRotation, sn = t->sinRotation;
    for (int i = 0; i < count; ++i) {
        const float x = static_cast<float>(source[i].x), y = static_cast<float>(source[i].y);
        destination[i].x = scaledTrunc(y * sn + x * c) >> 10;
        destination[i].y = scaledTrunc(y * c - x * sn) >> 10;
    }
}
