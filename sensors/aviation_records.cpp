/*
 * Decodes records of the aviation navigator format for both the GPS reader and the log import.
 * keepFirstWord trims identifiers in place. decodeAviationRouteWaypoint turns the binary fields of
 * a 'w' record into a route waypoint. aviationWaypointKind maps a 't' record letter to a route
 * kind.
 */
#include "sensors/aviation_records.h"

#include <cstring>

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Only space and tab count as blanks; for example "  KSEA 1" becomes "KSEA", and an all-blank text
// becomes empty. A null pointer is ignored.
void keepFirstWord(char* text)
{
    if (!text) return;
    std::size_t from = 0;
    while (blank(text[from])) ++from;
    std::size_t n = 0;
    while (text[from + n] != '\0' && !blank(text[from + n])) {
        text[n] = text[from + n];
        ++n;
    }
    text[n] = '\0';
}

AviationWaypointStatus decodeAviationRouteWaypoint(const std::uint8_t* fields, std::size_t length,
                                                   AviationRouteWaypoint& out)
{
    // out is written only on the two successful returns, so a malformed record leaves it as it
    // was.
    if (!fields || (length != kAviationWaypointFields && length != kAviationWaypointShortFields))
        return AviationWaypointStatus::Malformed;
    AviationRouteWaypoint w;
    const std::uint8_t flags = fields[2];
    // A flags byte whose low five bits are 0 gives index -1; 33 gives index 0 and sets active.
    w.index = (flags & 31) - 1;
    w.active = (flags & 32) != 0;
    w.last = (flags & 64) != 0;
    if (length == kAviationWaypointShortFields) {
        w.noRoute = true;
        out = w;
        return AviationWaypointStatus::NoRoute;
    }
    for (std::size_t i = 0; i < 5; ++i) {
        const char c = static_cast<char>(fields[3 + i]);
        // A NUL byte becomes a space so that keepFirstWord cuts the identifier there.
        w.identifier[i] = c == '\0' ? ' ' : c;
    }
    w.identifier[5] = '\0';
    keepFirstWord(w.identifier);

    const std::uint8_t* lat = fields + 8;
    const std::uint8_t* lon = fields + 11;
    // For example, b0 47, b1 30 and b2 50 give 47 + 3050 / 6000, about 47.508 degrees, which is
    // 30.50 minutes.
    const double latitude = (lat[0] & 127) + ((lat[1] & 63) * 100 + (lat[2] & 127)) / 6000.0;
    const double longitude = lon[1] + ((lon[2] & 63) * 100 + (lon[3] & 127)) / 6000.0;
    // The limits are checked before the sign is applied, because the masks allow up to about 128
    // degrees of latitude and 259 of longitude.
    if (latitude > 90.0 || longitude > 180.0) return AviationWaypointStatus::Malformed;
    w.latitude = static_cast<float>((lat[0] & 128) ? -latitude : latitude);
    w.longitude = static_cast<float>(lon[0] >= 128 ? -longitude : longitude);
    out = w;
    return AviationWaypointStatus::Waypoint;
}

int aviationWaypointKind(char letter)
{
    switch (letter) {
    case 'a': return 1;
    case 'n':
    case 'v': return 2;
    case 'I': return 3;
    case 'F': return 4;
    case 'M': return 5;
    default: return 0;
    }
}
