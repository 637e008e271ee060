#pragma once
// The user airport file (userdb.xml): airports the navigation database lacks, and runways and
// runway ends added to or completed on airports it has.
//
//   <zuvuserdb>
//     <airport ident="W01" name="..." lat="47.5" lon="-122.1" elevation="300" magvar="15.2">
//       <runway length="2400" width="60" surface="TURF">
//         <runwayend ident="16" lat=".." lon=".." elevation=".." tdze=".." dispthr=".."
//                    dispthrelev=".." lights="Y"/>
//         <runwayend ident="34" .../>
//       </runway>
//     </airport>
//   </zuvuserdb>
//
// Element and attribute names are compared without case; other elements and attributes are
// ignored. A number is the value's leading decimal number (read without the locale), 0 when the
// value does not start with one. A latitude beyond +-90, a longitude beyond +-180 or a value that
// is not finite counts as not given. Elevations kept in 16 bits are held to that range, displaced
// thresholds to 0..65535.
//
// The nav worker loads the file into the database it has just opened, before it publishes it, so
// no reader ever sees an airport while its runways change. The parser is Debian's expat, whose
// entity amplification limit turns an expanding file ("billion laughs") into a parse error.

#include <atomic>
#include <cstdint>

#include <expat.h>

namespace host { class File; }
class NavDatabase;

// 0 not loaded, 1 loaded, 2 error, 3 incomplete. The nav worker sets 0 when a load of nav.db
// starts; the loader sets the outcome.
extern std::atomic<int> gUserDbStatus;

inline constexpr int kUserDbLoadRegionFirst = 606;
inline constexpr int kUserDbLoadRegionLast = 609;
inline constexpr int kUserDbCheckRegionFirst = 648;
inline constexpr int kUserDbCheckRegionLast = 651;
inline constexpr std::size_t kUserDbReadPiece = 4096;
inline constexpr std::uint32_t kUserDbMaxRunways = 8;
// The largest userdb.xml the maintenance pages install.
inline constexpr std::uint64_t kUserDbMaxFileBytes = 102400;

inline constexpr float kUserDbNotGiven = -256.0f;
inline constexpr float kUserDbNoElevation = -32768.0f;
inline constexpr std::uint8_t kUserDbLightsOn = 55;  // "Y", "Yes"
inline constexpr std::uint8_t kUserDbLightsPcl = 1;  // "PCL"

struct UserRunwayEnd {
    char ident[6] = {};  // at most 5 characters, case kept
    float latitude = kUserDbNotGiven, longitude = kUserDbNotGiven;
    float elevation = kUserDbNoElevation;
    float touchdownZoneElevation = 0;
    std::int32_t displacedThreshold = 0;  // 0..65535
    float displacedThresholdElevation = 0;
    std::uint8_t lighting = 0;  // 0 none

    bool positioned() const { return latitude != kUserDbNotGiven && longitude != kUserDbNotGiven; }
};

struct UserRunway {
    std::int32_t length = 0;
    std::int32_t width = 0;
    char surface[8] = {};  // at most 7 characters, upper case
    UserRunwayEnd ends[2];
    std::int32_t endCount = 0;
};

// The parse state of one parse (on the parsing thread's stack).
struct UserAirportDb {
    XML_Parser parser = nullptr;
    bool failed = false;
    bool rootClosed = false;
    bool rootOpen = false;
    std::int32_t level = 0;  // 0 outside an airport, 2 airport, 3 runway, 4 runway end
    float latitude = kUserDbNotGiven, longitude = kUserDbNotGiven;
    std::int32_t elevation = 0;  // -32768..32767
    float magneticVariation = kUserDbNotGiven;
    char ident[8] = {};  // at most 7 characters, upper case
    char name[64] = {};  // at most 63 characters
    UserRunway runways[kUserDbMaxRunways];
    UserRunway runway;
    std::int32_t runwayCount = 0;
    UserRunwayEnd end;
    bool checkOnly = false;
    NavDatabase* database = nullptr;  // where airports go (the one being loaded, not yet published)
};

// Loads the open file's airports into the database just opened (not yet published), and sets
// gUserDbStatus: 2 when a parse call failed, 3 when the root element never closed, else 1; left as
// it was when no parser could be made. A fault is written to FAULT.LOG (606-609) and gives 2.
void loadUserAirportDatabase(NavDatabase& database, host::File& file);

// Parses a file without building anything (the maintenance pages, before they install one): true
// when every parse call succeeded and the root element closed. A fault is written to FAULT.LOG
// (648-651) and gives false.
bool checkUserAirportDatabase(host::File& file);

// The parse itself (both entries): reads the file in 4096-byte pieces into a parser set up with
// the state's handlers. False when no parser could be made.
bool parseUserAirportFile(UserAirportDb& state, host::File& file);

// A value's leading decimal number, 0 when it does not start with one; +-infinity beyond the
// double range. Spaces before the number are skipped.
double userDbNumber(const char* text);
