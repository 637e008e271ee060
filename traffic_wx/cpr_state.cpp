// unity: alone (its file-local names clash with its neighbours')
#include "traffic_wx/cpr_state.h"

#include "base/geo/geodesy.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr double kMetresPerNm = 1851.9999463263084;
// Longest gap between the even and the odd frame that a global decode accepts. Airborne pairs get
// 10000 ms and surface pairs 25000 ms. Surface pairs get 50000 ms when both speeds are known and
// below 26 knots.
constexpr std::uint32_t kAirborneGlobalMs = 10000;
constexpr std::uint32_t kSurfaceSlowGlobalMs = 50000;
constexpr std::uint32_t kSurfaceGlobalMs = 25000;
// After this long without a fix, the tracking state drops back to kNoFix and decodeLocal no longer
// limits the jump distance.
constexpr std::uint32_t kTrackLostMs = 30000;

float wrap180(float d)
{
    while (d > 180.0f) d -= 360.0f;
    while (d < -180.0f) d += 360.0f;
    return d;
}

// Tick distance between two frames, either order.
std::uint32_t apart(host::Tick a, host::Tick b)
{
    // The 32-bit difference is read as signed, so a tick count that wrapped between the frames
    // still gives the short distance.
    const std::uint32_t d = a - b;
    return static_cast<std::int32_t>(d) < 0 ? 0u - d : d;
}

}  // namespace

// A floor-based remainder that is never negative for a positive y: cprMod(-1, 60) = -1 - 60 *
// floor(-1/60) = 59.
float cprMod(float x, float y) { return x - y * std::floor(x / y); }

int cprNL(float lat)
{
    const float a = std::fabs(lat);
    // The equator and ±87 degrees have fixed counts. The formula's result is clamped to 1..59, and
    // a NaN also ends at 1 because the negated comparisons catch it.
    if (lat == 0.0f) return 59;
    if (a == 87.0f) return 2;
    if (a > 87.0f) return 1;
    const float c = std::cos(kPi / 180.0f * lat);
    const float x = 1.0f - (1.0f - std::cos(kPi / 30.0f)) / (c * c);
    if (!(x >= -1.0f && x <= 1.0f)) return 1;
    const float nl = std::floor(2.0f * kPi / std::acos(x));
    if (!(nl >= 1.0f)) return 1;
    if (nl > 59.0f) return 59;
    return static_cast<int>(nl);
}

void CprState::init()
{
    reset();
    setBits(17);
}

void CprState::reset()
{
    state = kNoFix;
    frameTick[0] = frameTick[1] = 0;
}

void CprState::setBits(std::uint32_t b)
{
    bits = bitsAgain = b;
    // The divisor is 2^bits, which is 131072 for the default 17 bits. It is the scale of the
    // encoded latitude and longitude.
    divisor = divisorAgain = std::ldexp(1.0f, static_cast<int>(b));
}

void CprState::setReference(std::uint32_t airborne, float lat, float lon)
{
    referenceAirborne = airborne;
    referenceLat = lat;
    referenceLon = lon;
}

void CprState::addFrame(std::uint32_t format, std::uint32_t b, bool isSurface, std::int32_t knots, host::Tick tick,
                        std::uint32_t lon, std::uint32_t lat)
{
    // The low bit of format picks the slot, so an even frame and an odd frame wait side by side. A
    // newer frame of the same parity overwrites the older one.
    const std::uint32_t i = format & 1;
    encodedLon[i] = static_cast<float>(lon);
    encodedLat[i] = static_cast<float>(lat);
    // A tick of 0 marks "no frame": a frame that arrives at tick 0 counts as tick 1.
    frameTick[i] = tick == 0 ? 1 : tick;
    speed[i] = knots;
    surface[i] = isSurface ? 1 : 0;
    latestFormat = i;
    zoneSpan = isSurface ? 90.0f : 360.0f;
    setBits(b);
}

bool CprState::decodeGlobal()
{
    if (frameTick[0] == 0 || frameTick[1] == 0 || surface[0] != surface[1]) return false;
    const bool isSurface = surface[0] != 0;
    std::uint32_t limit = kAirborneGlobalMs;
    if (isSurface) {
        const bool slow = speed[0] >= 0 && speed[1] >= 0 && speed[0] < 26 && speed[1] < 26;
        limit = slow ? kSurfaceSlowGlobalMs : kSurfaceGlobalMs;
    }
    if (apart(frameTick[0], frameTick[1]) > limit) return false;

    const float z = zoneSpan;
    const float nb = divisor;
    // j is the latitude zone index. Example: both encoded latitudes 65536 with divisor 131072 give
    // floor(-0.5 + 0.5) = 0, so rlat = {6 * 0.5, 360/59 * 0.5} = {3, about 3.05} degrees.
    const float j = std::floor((59.0f * encodedLat[0] - 60.0f * encodedLat[1]) / nb + 0.5f);
    float rlat[2] = {z / 60.0f * (cprMod(j, 60.0f) + encodedLat[0] / nb),
                     z / 59.0f * (cprMod(j, 59.0f) + encodedLat[1] / nb)};
    // An airborne result at or above 180 is a southern latitude. A surface result moves down 90
    // degrees when that lands nearer the reference latitude.
    for (float& r : rlat) {
        if (!isSurface) {
            if (r >= 180.0f) r -= 360.0f;
        } else if (std::fabs(r - 90.0f - referenceLat) < std::fabs(r - referenceLat)) {
            r -= 90.0f;
        }
    }
    const int nl = cprNL(rlat[0]);
    // Different zone counts mean the pair straddles a zone boundary, so the pair gives no
    // position.
    if (nl != cprNL(rlat[1])) return false;
    const std::uint32_t i = latestFormat;
    const int n = nl - static_cast<int>(i) > 1 ? nl - static_cast<int>(i) : 1;
    const float m = std::floor((static_cast<float>(nl - 1) * encodedLon[0] - static_cast<float>(nl) * encodedLon[1]) / nb + 0.5f);
    float lon = z / static_cast<float>(n) * (cprMod(m, static_cast<float>(n)) + encodedLon[i] / nb);
    if (isSurface) {
        float best = lon;
        float bestDiff = std::fabs(wrap180(lon - referenceLon));
        // A surface longitude is ambiguous by 90 degrees, and the candidate nearest the reference
        // longitude wins.
        for (int k = 1; k < 4; ++k) {
            const float candidate = lon + 90.0f * static_cast<float>(k);
            const float diff = std::fabs(wrap180(candidate - referenceLon));
            if (diff < bestDiff) {
                best = candidate;
                bestDiff = diff;
            }
        }
        lon = best;
    }
    while (lon >= 180.0f) lon -= 360.0f;
    const float lat = rlat[i];
    // A result 360 or more from the reference is rejected. The unit is the one update converts
    // with metres per nautical mile.
    if (computeGreatCircle(referenceLat, referenceLon, lat, lon, nullptr) >= 360.0) return false;
    globalLat = lat;
    globalLon = lon;
    return true;
}

bool CprState::decodeLocal()
{
    const std::uint32_t i = latestFormat;
    const float z = zoneSpan;
    const float nb = divisor;
    const float dlat = z / (60.0f - static_cast<float>(i));
    // The current position is the reference: j picks the latitude zone whose decode lies nearest
    // positionLat, and m does the same for longitude.
    const float j = std::floor(positionLat / dlat) +
                    std::floor(0.5f + cprMod(positionLat, dlat) / dlat - encodedLat[i] / nb);
    const float lat = dlat * (j + encodedLat[i] / nb);
    int n = cprNL(lat) - static_cast<int>(i);
    if (n <= 0) n = 1;
    const float dlon = z / static_cast<float>(n);
    const float m = std::floor(positionLon / dlon) +
                    std::floor(0.5f + cprMod(positionLon, dlon) / dlon - encodedLon[i] / nb);
    float lon = dlon * (m + encodedLon[i] / nb);
    while (lon >= 180.0f) lon -= 360.0f;
    const host::Tick tick = frameTick[i];
    // Within 30000 ms of the last fix, the new point must stay near the position. The limit is
    // 0.75 for a surface target while the reference is airborne, 6.0 for an airborne target while
    // the reference is on the ground, and 2.5 otherwise.
    if (host::ageMs(tick, lastFixTick) < kTrackLostMs) {
        const bool frameSurface = surface[i] != 0;
        double radius = 2.5;
        if (referenceAirborne && frameSurface) radius = 0.75;
        else if (!referenceAirborne && !frameSurface) radius = 6.0;
        if (computeGreatCircle(positionLat, positionLon, lat, lon, nullptr) > radius) return false;
    }
    localLat = lat;
    localLon = lon;
    return true;
}

void CprState::update()
{
    const host::Tick latest = frameTick[latestFormat];
    switch (state) {
    case kNoFix:
        if (decodeGlobal()) {
            positionLat = globalLat;
            positionLon = globalLon;
            // Clearing both slots makes the confirming global decode wait for a fresh even and odd
            // pair.
            frameTick[0] = frameTick[1] = 0;
            lastFixTick = latest;
            state = kGlobalFix;
        }
        break;
    case kGlobalFix:
        if (decodeLocal()) {
            positionLat = localLat;
            positionLon = localLon;
            lastFixTick = latest;
            if (decodeGlobal()) {
                // Tracking starts only when the local decode and a new global decode agree within
                // 1.25 m on the surface or 5 m airborne. On disagreement the global result
                // replaces the position and a new pair is needed.
                const double limitM = surface[latestFormat] ? 1.25 : 5.0;
                const double metres = computeGreatCircle(localLat, localLon, globalLat, globalLon, nullptr) * kMetresPerNm;
                if (metres <= limitM) {
                    state = kTracking;
                } else {
                    positionLat = globalLat;
                    positionLon = globalLon;
                    frameTick[0] = frameTick[1] = 0;
                }
            }
        }
        break;
    default:
        if (host::ageMs(latest, lastFixTick) >= kTrackLostMs) {
            state = kNoFix;
            frameTick[0] = frameTick[1] = 0;
        } else if (decodeLocal()) {
            positionLat = localLat;
            positionLon = localLon;
            lastFixTick = latest;
        }
        break;
    }
}
