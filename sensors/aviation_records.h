#pragma once
// Helpers for the lettered aviation data format that panel GPS navigators send (STX, records of a
// letter, fixed fields and CR, ETX), shared by the GPS reader and the import of recorded logs so
// that a record is decoded in one place.

#include <cstddef>
#include <cstdint>

// In place: drops leading blanks and cuts the text at the next blank.
void keepFirstWord(char* text);

// The route waypoint record 'w' after its letter: 2 characters (not used), a flags byte, 5
// identifier characters, 3 latitude bytes, 4 longitude bytes and 2 characters (not used), then CR.
// The short form (2 characters, the flags byte, CR) says that there is no route.
inline constexpr std::size_t kAviationWaypointFields = 17;
inline constexpr std::size_t kAviationWaypointShortFields = 3;

struct AviationRouteWaypoint {
    bool noRoute = false;  // the short form
    int index = -1;        // 0-based position in the route (flags & 31, less 1); -1 none
    bool active = false;   // flags bit 5
    bool last = false;     // flags bit 6: the route ends here
    char identifier[6] = {};  // trimmed by keepFirstWord
    float latitude = 0.0f;    // degrees, north positive
    float longitude = 0.0f;   // degrees, east positive
};

enum class AviationWaypointStatus : std::uint8_t {
    Waypoint,   // out holds a waypoint
    NoRoute,    // the short form
    Malformed,  // neither length, or a position beyond 90 / 180 degrees: out is unchanged
};

// Decodes the bytes between the letter 'w' and the CR (length 17, or 3 for the short form). The
// flags and position bytes are binary: any value, CR and ETX included, is data here.
// Latitude b0 b1 b2: (b0 & 127) degrees + ((b1 & 63) * 100 + (b2 & 127)) hundredths of a minute,
// south when b0 has bit 7. Longitude c0 c1 c2 c3: c1 degrees + ((c2 & 63) * 100 + (c3 & 127))
// hundredths of a minute, west when c0 is 128 or more.
AviationWaypointStatus decodeAviationRouteWaypoint(const std::uint8_t* fields, std::size_t length,
                                                   AviationRouteWaypoint& out);

// The route kind of a 't' record letter: 'a' 1 airport, 'n' or 'v' 2 navaid, 'I' 3, 'F' 4, 'M' 5;
// 0 for any other letter (the waypoint's kind stays).
int aviationWaypointKind(char letter);

// The 't' record holds at most this many kind letters before its CR.
inline constexpr std::size_t kAviationKindLetters = 22;
